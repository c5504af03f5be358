/*
 * Saves the current image as a BMP file, writing a temporary copy that replaces the target only
 * once it is complete. Headers, colour table and pixels go out in that order, and a failure clears
 * a flag that skips the remaining writes, so closing, reporting and discarding the copy happen in
 * one place. Progress is reported between chunks, where waiting messages are also handled.
 */
#include "shell/bmp_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "state/engine_state.h"
#include "files/program_file_ops.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/windows.h"
#include "services/dib.h"
#include "services/later_routines.h"
#include "services/palette.h"
#include "shell/status_box.h"

namespace {

// BMP fields are little-endian, so the low byte goes first on any host: 0x1234 is stored as 34 12.
void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void show_progress(int32_t file_size, int32_t written)
{
    int32_t total = file_size, done = written;
    // The total travels in 16 bits of WPARAM, so larger sizes are sent in units of 65536: 200000
    // bytes with 131072 written is reported as 3 and 2.
    if (file_size > 65535) {
        total /= 65536;
        done /= 65536;
    }
    if (status_box_window != 0)
        SendMessage(status_box_window, WM_USER, WPARAM(uint16_t(total)), LPARAM(done));
    poll_events();
}

// The first failed write's reason, taken before later calls change errno.
int write_errno = 0;

bool write_all(FILE* file, const uint8_t* data, UINT count)
{
    if (count == 0 || std::fwrite(data, 1, count, file) == count)
        return true;
    if (write_errno == 0)
        write_errno = errno;
    return false;
}

} // namespace

int16_t write_bmp_file(HWND owner, const char* file_name)
{
    std::string temp;
    FILE* file = create_replacement_copy(file_name, temp, "kelvaron.tmp", program_file_ops());
    // errno is read at once, before another call can change it.
    write_errno = file == nullptr ? errno : 0;
    const bool created = file != nullptr;
    bool ok = created;
    bool cancelled = false;
    bool memory_failed = false;

    const int16_t bits = bitmap_header_field16(14);
    const int32_t header_size = bitmap_header_field32(0);
    const int32_t image_size = bitmap_header_field32(20);
    // Four bytes per colour: 8 bits give 1024, and 24-bit images have no table. With a 40-byte
    // information header and the 14-byte file header, the pixels of an 8-bit image start at 1078.
    const int32_t table_bytes = bits == 24 ? 0 : 4 * (1 << bits);
    const int32_t file_size = image_size + header_size + table_bytes + 14;
    int32_t written = 0;

    if (ok) {
        std::vector<uint8_t> head;
        head.push_back('B');
        head.push_back('M');
        put32(head, uint32_t(file_size));
        put16(head, 0);
        put16(head, 0);
        put32(head, uint32_t(table_bytes + header_size + 14));
        // The information header as the bitmap holds it, with the image's
        // own width (the stored rows are padded past it).
        std::vector<uint8_t> header(bitmap_header, bitmap_header + header_size);
        // The width is a 32-bit field at offset 4, low byte first: 800 is stored as 20 03 00 00.
        // The upper two bytes extend the sign.
        header[4] = uint8_t(xdots);
        header[5] = uint8_t(xdots >> 8);
        header[6] = header[7] = uint8_t(xdots < 0 ? 0xFF : 0);
        head.insert(head.end(), header.begin(), header.end());
        ok = write_all(file, head.data(), UINT(head.size()));
        if (ok)
            written += int32_t(head.size());
    }
    if (ok && table_bytes > 0) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, DWORD(table_bytes));
        uint8_t* table = block != 0 ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
        if (table == nullptr) {
            memory_failed = true;
            ok = false;
        } else {
            // BMP colour entries are blue, green, red and a zero byte, the reverse of the
            // palette's order. Components are scaled by 4, so 63 becomes 252.
            for (int i = 0; i < table_bytes / 4; ++i) {
                table[4 * i + 0] = uint8_t(color_palette[i][2] * 4);
                table[4 * i + 1] = uint8_t(color_palette[i][1] * 4);
                table[4 * i + 2] = uint8_t(color_palette[i][0] * 4);
                table[4 * i + 3] = 0;
            }
            ok = write_all(file, table, UINT(table_bytes));
            if (ok)
                written += table_bytes;
        }
        if (block != 0) {
            GlobalUnlock(block);
            GlobalFree(block);
        }
    }
    if (ok)
        show_progress(file_size, written);
    // Without image bits this is skipped; for a non-empty image written then stays below
    // file_size, and the save counts as failed.
    if (ok && written == file_size - image_size && image_bits != nullptr) {
        int32_t left = image_size;
        const uint8_t* bits_at = image_bits;
        while (ok && left >= BMP_CHUNK_BYTES) {
            ok = write_all(file, bits_at, UINT(BMP_CHUNK_BYTES));
            if (!ok)
                break;
            bits_at += BMP_CHUNK_BYTES;
            left -= BMP_CHUNK_BYTES;
            written += BMP_CHUNK_BYTES;
            show_progress(file_size, written);
            // Tested after each full chunk, once show_progress has handled messages. The shorter
            // rest is written without a test, so an image smaller than one chunk cannot be
            // cancelled here.
            if (save_cancel_requested != 0) {
                cancelled = true;
                ok = false;
            }
        }
        if (ok && left > 0) {
            ok = write_all(file, bits_at, UINT(left));
            if (ok)
                written += left;
        }
    }
    // fclose writes out buffered data, so a full disk may show up only now. It also has to come
    // before the copy is put in place.
    if (created && std::fclose(file) != 0) {
        if (write_errno == 0)
            write_errno = errno;
        ok = false;
    }

    bool saved = ok && written == file_size;
    if (saved && commit_replacement_copy(temp.c_str(), file_name, program_file_ops()) != 0) {
        write_errno = errno;
        saved = false;
    }
    // Cancelling and lack of memory also clear ok, so they are told apart before the general file
    // error. A failed commit ends here too, and its copy is discarded.
    if (!saved) {
        if (cancelled) {
            MessageBox(owner, "File save cancelled.", "Save Cancelled", MB_OK);
        } else if (memory_failed) {
            MessageBox(owner, "Insufficient Memory", "Memory Error . . .", MB_ICONEXCLAMATION | MB_OK);
        } else {
            const std::string text = failure_text("File I/O error while saving", file_name, write_errno);
            MessageBox(owner, text.c_str(), "File Error . . .", MB_ICONEXCLAMATION | MB_OK);
        }
        if (created)
            discard_replacement_copy(temp.c_str(), program_file_ops());
    }
    close_status_box();
    return saved ? 1 : 0;
}
