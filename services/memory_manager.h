// Memory handles: numbered blocks of records kept in far memory when they are
// small enough and memory allows, else in a temporary file of the program's
// private directory.  Callers copy records in and out by record index and
// never see where the data lives.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int16_t HANDLE_KIND_NOWHERE = 0;
constexpr int16_t HANDLE_KIND_FAR = 2;
constexpr int16_t HANDLE_KIND_DISK = 5;
constexpr int max_handles = 256;   // handles 1..255; 0 is never given out

struct HandleEntry {
    uint16_t kind = 0;        // 0 free, 2 far memory, 5 disk file
    int32_t size = 0;         // bytes allocated
    uint8_t* block = nullptr; // kind 2: the global block
    FILE* stream = nullptr;   // kind 5: the open temporary file
};

extern HandleEntry handle_table[max_handles];
extern int16_t live_handle_count;
// "nowhere", "far", "disk" for kinds 0, 2, 5 (other kinds: "nowhere").
const char* handle_kind_name(int kind);

// A handle of size x count bytes, or 0.  The requested kind is ignored.
// When neither memory kind can hold the request the program ends through
// end_program_cleanup after the "Goodbye" message, unless `may_fail` is set:
// then the call returns 0 without a message.
int16_t alloc_handle(uint16_t size, int32_t count, int16_t kind, int16_t may_fail = 0);
// 0 when freed; the kind minus 5 (non-zero) when the handle was not in use.
int16_t free_handle(int16_t handle);
// Copies size x count bytes between the buffer and the handle from byte
// offset x size; 1 on success, 0 on failure (nothing changed when the
// handle or the range is bad).
int16_t copy_to_handle(const void* buffer, uint16_t size, int32_t count, int32_t offset, int16_t handle);
int16_t copy_from_handle(void* buffer, uint16_t size, int32_t count, int32_t offset, int16_t handle);
int16_t fill_handle(int16_t value, uint16_t size, int32_t count, int32_t offset, int16_t handle);
// End of the program: reports and frees every handle still in use.
void release_leaked_handles();
// The reports of debugflag 10000: 0 when the access is sound, 1 after a
// text and the handle question.
int16_t check_handle_range(int32_t start, int32_t length, int16_t handle);

// Operations nothing calls.
int64_t free_disk_bytes();
int16_t handle_kind(int16_t handle);
int16_t show_handle(int16_t handle);
void clear_handle_table();
void handle_no_operation();

// The path of a handle's temporary file ("<private dir>/handle.NNN").
std::string handle_file_path(int16_t handle);
