// Private-profile (INI) files.  A name that is no regular file (a FIFO, a
// socket, a device, a directory) reads as an empty file and is never
// replaced: a write to it fails.  Section and key names ignore case.  A write
// changes only that key's line (else adds the key at the end of its section,
// or a new section at the end of the file); every other byte is kept
// (comments, lines before the first section, CR-LF line ends).  The new text
// goes to a temporary copy that is renamed over the old file; a failed
// rename keeps the old file.
//
// A write holds an advisory lock (flock) on the lock file "<file>.lock"
// beside the file from its read of the file to the rename, so that two
// programs writing the same file at once each apply their change onto the
// other's: the later one reads what the earlier one wrote.  The lock file is
// removed again when the write is done.  A lock file that cannot be made
// (or locked) lets the write go on without it; a lock another program holds
// for longer than the wait (profile_lock_wait) lets it go on without it too,
// and says so through profile_lock_missed.  After such a wait the next
// writes of that file try the lock once without waiting, until one has it.
#pragma once
#include <string>

#include "platform/win_types.h"

// Copies the value (or the default) into `out`, at most size - 1 characters
// and a zero; returns the count copied.  A null key lists the section's keys
// (each zero-terminated, a second zero at the end).
int16_t GetPrivateProfileString(const char* section, const char* key, const char* default_text, char* out,
                                int16_t size, const char* file_name);
// The value read as a decimal integer (leading digits; the default when the
// key is missing or has none).
UINT GetPrivateProfileInt(const char* section, const char* key, int16_t default_value, const char* file_name);
// A null key removes the section, a null value removes the key.  Returns 0
// when the file cannot be written, errno then saying why (0 when unknown).
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file_name);
// The same calls on the system file "win.ini" in the current directory.
int16_t GetProfileString(const char* section, const char* key, const char* default_text, char* out, int16_t size);
UINT GetProfileInt(const char* section, const char* key, int16_t default_value);
BOOL WriteProfileString(const char* section, const char* key, const char* value);

// The wait for a lock another program holds, in milliseconds (5000 unless
// set; 0 tries once).
void set_profile_lock_wait(int32_t milliseconds);
int32_t profile_lock_wait();
// The lock file that the last write waited for in vain and went on without,
// else empty.
const std::string& profile_lock_missed();

// ---- Test controls ----
enum class ProfileWriteStep : uint8_t {
    WaitingForLock,   // another program holds the lock file: the write waits
                      // (again when the file it waited for was replaced)
    FileRead,         // the file is read; its change is made and written next
};
// Called at those steps of every write (null: none).
void set_profile_write_observer(void (*observer)(ProfileWriteStep step, const char* file_name));
