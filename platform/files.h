// File services.  Every file operation of the program goes through here so
// that tests (which run as root, where permissions stop nothing) can make an
// open, a write, a rename or a remove fail, and can set the free disk space.
//
// Streams are ordinary stdio FILE streams: read and write them with the
// standard calls (fread, fwrite, fprintf, fgets, fseek, fclose ...).  A
// stream opened while a write failure is armed for its path fails its writes
// (the error indicator is set and the write returns short).
#pragma once
#include "platform/win_types.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

// A file name the program takes: any path Linux takes.  Every buffer that
// holds a name has file_name_size bytes (the terminator included); a name
// has at most file_name_limit bytes, each part between "/" at most
// file_name_part_limit.
inline constexpr int file_name_size = PATH_MAX;
inline constexpr int file_name_limit = PATH_MAX - 1;
inline constexpr int file_name_part_limit = NAME_MAX;
// Why a file name is not taken ("the file name is longer than 4095
// characters", "a part of the file name is longer than 255 characters"), or
// "" when it is.
std::string file_name_fault(const char* name);
// "the file name is longer than 4095 characters".
std::string file_name_too_long();
// Copies a name into a buffer of file_name_size bytes (a name past the
// limit, which every reader refuses before, keeps its first
// file_name_limit characters).
void copy_file_name(char* dest, const char* source);

// fopen; null when it fails (or an injected failure matches the path).  A
// text file opened for reading ("r", no "b") starts after its UTF-8
// byte-order mark (EF BB BF, as some editors begin a file) when it has one.
FILE* file_open(const char* path, const char* mode);
// Back to the start of such a text file: after its byte-order mark.
void file_rewind_text(FILE* stream);
// 0 on success, -1 on failure.
int16_t file_remove(const char* path);
// Atomic: the new name refers to the old or the new file, never to neither.
// An existing target is replaced.  0 on success, -1 on failure.
int16_t file_rename(const char* old_path, const char* new_path);
bool file_exists(const char* path);
// Attributes in the DOS bits: 0x01 read-only, 0x10 directory, 0x20 archive
// (a plain file); -1 when the path does not exist.
constexpr uint8_t FA_RDONLY = 0x01, FA_HIDDEN = 0x02, FA_SYSTEM = 0x04, FA_LABEL = 0x08,
                  FA_DIREC = 0x10, FA_ARCH = 0x20;
int16_t file_attributes(const char* path);
int32_t file_size(const char* path);   // -1 when missing

// Directory search: a path whose last part may hold "*" and "?" (matched
// ignoring case; "*.*" also matches names without a dot).  Directories are
// listed only when `attributes` has 0x10.  Names are full names (no 8.3).
struct FileFindData {
    uint8_t attributes = 0;   // FA_DIREC for a directory, else FA_ARCH (| FA_RDONLY)
    uint16_t time = 0;        // DOS packed time and date of the last change
    uint16_t date = 0;
    uint32_t size = 0;
    char name[256] = {};
};
// 0 when an entry was found (the record is filled), else non-zero.
int16_t file_find_first(const char* pattern, uint8_t attributes, FileFindData* found);
int16_t file_find_next(FileFindData* found);

// Current directory ("/..." without a trailing "/" except the root).
bool get_current_directory(char* out, int16_t size);
int16_t set_current_directory(const char* path);   // 0 on success
int16_t make_directory(const char* path);          // 0 on success
// Free bytes on the disk that holds `path` (the test value when set).
int64_t disk_free_bytes(const char* path);

// Environment (TMP, TEMP, PATH ...): a test value when set, else the real one.
const char* get_environment(const char* name);
void set_test_environment(const char* name, const char* value);   // null value: unset it for the program
void clear_test_environment();

// The program file's full name, at most size - 1 characters; returns the length.
int16_t GetModuleFileName(HINSTANCE instance, char* out, int16_t size);
void set_module_file_name(const char* path);   // tests; null back to the real one

// ---- Handle files of the 16-bit system (OpenFile, _lcreat ...) ----
constexpr UINT OF_READ = 0x0000, OF_WRITE = 0x0001, OF_READWRITE = 0x0002, OF_SHARE_COMPAT = 0x0000,
               OF_SHARE_EXCLUSIVE = 0x0010, OF_SHARE_DENY_WRITE = 0x0020, OF_SHARE_DENY_READ = 0x0030,
               OF_SHARE_DENY_NONE = 0x0040, OF_PARSE = 0x0100, OF_DELETE = 0x0200, OF_VERIFY = 0x0400,
               OF_CANCEL = 0x0800, OF_CREATE = 0x1000, OF_PROMPT = 0x2000, OF_EXIST = 0x4000,
               OF_REOPEN = 0x8000;
struct OFSTRUCT {
    BYTE cBytes = 0;
    BYTE fFixedDisk = 1;
    UINT nErrCode = 0;
    char szPathName[256] = {};
};
HFILE OpenFile(const char* path, OFSTRUCT* info, UINT style);
HFILE _lcreat(const char* path, int16_t attribute);
HFILE _lopen(const char* path, int16_t mode);
UINT _lread(HFILE file, void* buffer, UINT count);
UINT _lwrite(HFILE file, const void* buffer, UINT count);   // HFILE_ERROR (0xFFFF) on failure
LONG _llseek(HFILE file, LONG offset, int16_t origin);
HFILE _lclose(HFILE file);

// ---- Test controls ----
enum class FileOp : uint8_t { Open, Write, Rename, Remove };
// The next operation of that kind whose path matches the pattern fails
// (pattern: shell wildcards, matched against the whole path and against its
// last part; for a rename the old or the new name).  `count` failures.
void fail_next_file_op(FileOp op, const char* pattern, int16_t count = 1);
// The same match ends the process with SIGKILL before the operation is done
// (the `count`th match), as a kill at that moment would.
void kill_at_file_op(FileOp op, const char* pattern, int16_t count = 1);
// Free disk space reported for every disk (negative: the real value).
void set_free_disk_space(int64_t bytes);
// Disarms every injected failure and the free-space value.
void reset_file_faults();
// Failures injected so far (all kinds).
int32_t injected_file_failures();
// From now on counts the stream opens (file_open) whose path matches the
// pattern (matched as for the faults), from 0; null stops counting.
void count_file_opens(const char* pattern);
int32_t counted_file_opens();
