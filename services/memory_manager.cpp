/*
 * Keeps numbered blocks of bytes either in a global memory block or in a temporary file, behind
 * one table of entries. alloc_handle picks the kind, takes the lowest free entry and fills it in;
 * the copy and fill calls all pass through transfer, which checks the range and then works on the
 * block or the file. An entry's kind decides which of its other fields counts, and
 * live_handle_count moves with each entry taken or freed, so release_leaked_handles can tell at
 * once whether something is left.
 */
#include "services/memory_manager.h"

#include <cstring>

#include "state/keyword_state.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "services/cleanup.h"
#include "services/global_blocks.h"
#include "services/messages.h"

HandleEntry handle_table[max_handles];
int16_t live_handle_count = 0;

namespace {

// transfer keeps a buffer of this size on the stack, and check_handle_range refuses disk access
// when 2048 bytes or fewer of stack remain, so the two numbers belong together.
constexpr int32_t transfer_chunk = 2048;

// The program's private directory, made inside `tempdir` when that names one.
const std::string& handle_directory()
{
    return private_temp_dir(tempdir[0] != '\0' ? tempdir : nullptr);
}

const char* const kind_names[6] = {"nowhere", "nowhere", "far", "nowhere", "nowhere", "disk"};

bool valid_handle(int16_t handle) { return handle >= 1 && handle < max_handles; }

// The entry of a handle; a handle outside 1..255 reads as a free entry.
const HandleEntry& entry_of(int16_t handle)
{
    // The shared empty entry has kind 0 and size 0, so callers can read a bad handle's entry
    // without a check of their own and then refuse it as they would a free one.
    static const HandleEntry none;
    return valid_handle(handle) ? handle_table[handle] : none;
}

// The "Handle %u, type %s, size %li" question; Cancel ends the program.
void ask_about_handle(uint16_t number, const char* kind_name, int32_t size)
{
    char text[96];
    std::snprintf(text, sizeof text, "Handle %u, type %s, size %li", unsigned(number), kind_name, long(size));
    if (show_engine_message(MESSAGE_ASK | MESSAGE_NO_BEEP, text) != 0)
        end_program_cleanup(1);
}

void ask_about_handle(int16_t handle)
{
    const HandleEntry& e = entry_of(handle);
    // The number is shown unsigned, so a handle of -1 appears as 65535.
    ask_about_handle(uint16_t(handle), handle_kind_name(e.kind), e.size);
}

// Makes, sizes with zeros and reopens the temporary file of a disk handle.
FILE* make_handle_file(int16_t handle, int32_t total)
{
    const std::string path = handle_file_path(handle);
    if (path.empty())
        return nullptr;
    FILE* f = file_open(path.c_str(), "w+b");
    if (f == nullptr)
        return nullptr;
    std::rewind(f);
    // One byte written at total - 1 gives the file its full length: for 5000 bytes the seek goes
    // to 4999. The total must be at least 1, which alloc_handle ensures. The flush brings a full
    // disk to light here rather than at a later copy.
    bool ok = std::fseek(f, long(total) - 1, SEEK_SET) == 0 && std::fputc(0, f) == 0 &&
              std::fflush(f) == 0 && !std::ferror(f);
    std::fclose(f);
    if (ok) {
        // Mode r+b keeps the length just made; opening with w+b again would cut the file back to
        // nothing.
        f = file_open(path.c_str(), "r+b");
        if (f != nullptr) {
            std::rewind(f);
            return f;
        }
    }
    // Reached when sizing or reopening failed, so that no file without a handle stays behind.
    file_remove(path.c_str());
    return nullptr;
}

enum class Transfer { ToHandle, FromHandle, Fill };

// The common frame of the three copies.
int16_t transfer(Transfer how, void* buffer, int value, uint16_t size, int32_t count, int32_t offset,
                 int16_t handle)
{
    // Offset and count are in records, so both are scaled to bytes, in 64 bits because the
    // products can pass 32. With size 10, offset 2 and count 3, start is 20 and length 30, and the
    // handle must hold at least 50 bytes.
    const int64_t start = int64_t(offset) * size;
    const int64_t length = int64_t(count) * size;

    if (debugflag == 10000 &&
        check_handle_range(int32_t(start), int32_t(length), handle) != 0)
        return 0;

    const HandleEntry& e = entry_of(handle);
    if (e.kind != HANDLE_KIND_FAR && e.kind != HANDLE_KIND_DISK) {
        ask_about_handle(handle);
        return 0;
    }
    // Nothing outside the handle is ever touched.
    if (start < 0 || length < 0 || start + length > e.size)
        return 0;
    // An empty copy counts as success, though with debugflag 10000 check_handle_range has already
    // refused it above.
    if (length == 0)
        return 1;

    bool ok = true;
    if (e.kind == HANDLE_KIND_FAR) {
        uint8_t* area = e.block + start;
        switch (how) {
        case Transfer::ToHandle: std::memcpy(area, buffer, size_t(length)); break;
        case Transfer::FromHandle: std::memcpy(buffer, area, size_t(length)); break;
        case Transfer::Fill: std::memset(area, value, size_t(length)); break;
        }
    } else {
        FILE* f = e.stream;
        // The same stream serves reads and writes, and C requires a reposition between the two.
        // The rewind also clears an error left by an earlier transfer.
        std::rewind(f);
        ok = std::fseek(f, long(start), SEEK_SET) == 0;
        uint8_t chunk[transfer_chunk];
        uint8_t* p = static_cast<uint8_t*>(buffer);
        int64_t left = length;
        if (how == Transfer::Fill)
            std::memset(chunk, value, sizeof chunk);
        // 5000 bytes go as 2048, 2048 and 904. A failure stops the loop, but the chunks before it
        // have already been moved.
        while (ok && left > 0) {
            const size_t n = size_t(left > transfer_chunk ? transfer_chunk : left);
            if (how == Transfer::FromHandle) {
                // Zeroed first so that a read cut short by the end of the file, which is accepted,
                // delivers zeros for the bytes it lacks.
                std::memset(chunk, 0, n);
                ok = std::fread(chunk, n, 1, f) == 1 || std::feof(f);
                std::memcpy(p, chunk, n);
            } else {
                const uint8_t* from = how == Transfer::Fill ? chunk : p;
                ok = std::fwrite(from, n, 1, f) == 1;
            }
            // A fill writes the same chunk again and has no caller's buffer, so its null pointer
            // must not advance.
            p += how == Transfer::Fill ? 0 : n;
            left -= int64_t(n);
        }
        // Flushing makes a buffered write that cannot reach the file count in this call's result.
        if (ok && how != Transfer::FromHandle)
            ok = std::fflush(f) == 0;
    }
    if (!ok && debugflag == 10000)
        ask_about_handle(handle);
    return ok ? 1 : 0;
}

}  // namespace

const char* handle_kind_name(int kind)
{
    return kind >= 0 && kind < 6 ? kind_names[kind] : "nowhere";
}

std::string handle_file_path(int16_t handle)
{
    const std::string& dir = handle_directory();
    if (dir.empty())
        return {};
    char name[16];
    std::snprintf(name, sizeof name, "handle.%03d", int(handle));
    return dir + "/" + name;
}

int64_t free_disk_bytes()
{
    const std::string& dir = handle_directory();
    return disk_free_bytes(dir.empty() ? "." : dir.c_str());
}

int16_t alloc_handle(uint16_t size, int32_t count, int16_t /*kind*/, int16_t may_fail)
{
    // 1: nothing to hold.
    const int64_t total64 = int64_t(size) * count;
    const int32_t total = int32_t(total64);
    if (total64 <= 0 || total64 > INT32_MAX)
        return 0;

    // 2-4: far memory when small enough and a trial block succeeds, else disk.
    int16_t chosen = 0;
    const bool force_disk = debugflag == 420 || debugflag == 422;
    // The trial asks for 8192 bytes more than needed, so that far memory is chosen only when some
    // room remains: a 60000-byte request tries 68192. The block is given back at once, and the
    // real one is taken after a handle is found.
    if (!force_disk && total < 65535) {
        void* trial = alloc_global_block(total + 8192);
        if (trial != nullptr) {
            free_global_block(trial);
            chosen = HANDLE_KIND_FAR;
        }
    }
    if (chosen == 0 && free_disk_bytes() > total)
        chosen = HANDLE_KIND_DISK;

    // 5: neither kind can hold it.
    if (chosen == 0) {
        if (may_fail)
            return 0;
        char text[160];
        std::snprintf(text, sizeof text,
                      "Allocating %ld Bytes of %s memory failed.\nAlternate disk space is also insufficient. Goodbye",
                      long(total), "far");
        show_engine_message(0, text);
        end_program_cleanup(1);
    }

    // 6: the lowest free handle.
    int16_t handle = 0;
    // Numbers are reused: with 1 and 3 in use, the next handle is 2.
    for (int16_t h = 1; h < max_handles; ++h) {
        if (handle_table[h].kind == HANDLE_KIND_NOWHERE) {
            handle = h;
            break;
        }
    }
    if (handle == 0) {
        ask_about_handle(0, handle_kind_name(chosen), total);
        return 0;
    }

    HandleEntry& e = handle_table[handle];
    int16_t result = handle;
    const char* outcome = handle_kind_name(chosen);
    if (chosen == HANDLE_KIND_FAR) {
        // 7: far memory.
        e.block = static_cast<uint8_t*>(alloc_global_block(total));
        // The kind is still 0 here, so a failed allocation leaves the entry free for the next
        // call.
        if (e.block == nullptr) {
            sound_alert(3);
            return 0;
        }
        e.kind = HANDLE_KIND_FAR;
        e.size = total;
        live_handle_count += 1;
    } else {
        // 8: a temporary file of the private directory.
        e.stream = make_handle_file(handle, total);
        if (e.stream == nullptr) {
            sound_alert(3);
            result = 0;
            outcome = handle_kind_name(HANDLE_KIND_NOWHERE);
        } else {
            e.kind = HANDLE_KIND_DISK;
            e.size = total;
            live_handle_count += 1;
        }
    }

    // 9: the report of every outcome but a far handle.
    if (debugflag == 10000 && !(chosen == HANDLE_KIND_FAR && result != 0)) {
        char text[128];
        std::snprintf(text, sizeof text, "Asked for %s, allocated %lu bytes of %s, handle = %u.", "far",
                      static_cast<unsigned long>(uint32_t(total)), outcome, unsigned(handle));
        show_engine_message(MESSAGE_NO_BEEP, text);
    }
    return result;
}

int16_t free_handle(int16_t handle)
{
    if (!valid_handle(handle))
        return int16_t(HANDLE_KIND_NOWHERE - HANDLE_KIND_DISK);
    // Returns -5 for a handle that is free or out of range. The entry is reset last, because its
    // block or stream is needed for the release, and the file is closed before it is removed
    // because Windows does not delete a file that is open in the ordinary way.
    HandleEntry& e = handle_table[handle];
    if (e.kind == HANDLE_KIND_FAR) {
        free_global_block(e.block);
    } else if (e.kind == HANDLE_KIND_DISK) {
        std::fclose(e.stream);
        file_remove(handle_file_path(handle).c_str());
    } else {
        return int16_t(int(e.kind) - HANDLE_KIND_DISK);
    }
    e = HandleEntry{};
    live_handle_count -= 1;
    return 0;
}

int16_t copy_to_handle(const void* buffer, uint16_t size, int32_t count, int32_t offset, int16_t handle)
{
    // Dropping const is sound because the ToHandle path only reads from the buffer.
    return transfer(Transfer::ToHandle, const_cast<void*>(buffer), 0, size, count, offset, handle);
}

int16_t copy_from_handle(void* buffer, uint16_t size, int32_t count, int32_t offset, int16_t handle)
{
    return transfer(Transfer::FromHandle, buffer, 0, size, count, offset, handle);
}

int16_t fill_handle(int16_t value, uint16_t size, int32_t count, int32_t offset, int16_t handle)
{
    // Only the low byte is used, so 0x1234 fills the range with 0x34 whatever the record size.
    return transfer(Transfer::Fill, nullptr, value & 0xFF, size, count, offset, handle);
}

void release_leaked_handles()
{
    if (live_handle_count == 0)
        return;
    show_engine_message(0, "Error - not all memory released, I'll get it.");
    for (int16_t h = 1; h < max_handles; ++h) {
        if (handle_table[h].kind == HANDLE_KIND_NOWHERE)
            continue;
        char text[96];
        std::snprintf(text, sizeof text, "Memory type %s still allocated.  Handle = %i.",
                      handle_kind_name(handle_table[h].kind), int(h));
        show_engine_message(0, text);
        // free_handle also resets the entry and lowers the count, so a second call finds nothing
        // to report.
        free_handle(h);
    }
}

int16_t check_handle_range(int32_t start, int32_t length, int16_t handle)
{
    const HandleEntry& e = entry_of(handle);
    const char* text = nullptr;
    // The first matching text wins. With 100 bytes held, start 90 and length 20 leave -10 and are
    // out of bounds; start -10 with length 20 leaves 90, passes here and is caught by the last
    // test. A free entry has size 0, so a positive length from start 0 fails here.
    if (int64_t(e.size) - length - start < 0)
        text = "Memory reference out of bounds.";
    else if (length >= 65536)
        text = "Tried to move > 65,535 bytes.";
    else if (e.kind == HANDLE_KIND_DISK && stack_bytes_free() <= 2048)
        text = "Stack space insufficient for disk memory.";
    else if (length == 0)
        text = "Zero or negative length.";
    else if (start < 0)
        text = "Negative offset.";
    if (text == nullptr)
        return 0;
    show_engine_message(MESSAGE_NO_BEEP, text);
    ask_about_handle(handle);
    return 1;
}

int16_t handle_kind(int16_t handle) { return int16_t(entry_of(handle).kind); }

int16_t show_handle(int16_t handle)
{
    ask_about_handle(handle);
    return 1;
}

void clear_handle_table()
{
    // Resets the bookkeeping only: no block is freed and no file closed, so handles in use must go
    // through free_handle first.
    for (HandleEntry& e : handle_table)
        e = HandleEntry{};
    live_handle_count = 0;
}

void handle_no_operation() {}
