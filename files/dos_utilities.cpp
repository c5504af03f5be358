/*
 * Runs a command shell, measures free stack and heap memory for a printed report, and edits the
 * characters and colours of the text screen in place. The report calls the two measuring functions
 * and then waits for a key. The editor and the sample chart both write straight into the shared
 * text_cells and text_attrs arrays, so a change is followed by a repaint of the whole grid. The
 * chart overwrites both arrays, which is why the editor saves them first and puts them back
 * afterwards.
 */
#include "files/dos_utilities.h"

#include <pthread.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "files/history.h"
#include "platform/files.h"
#include "services/global_blocks.h"
#include "services/machine.h"
#include "services/service_hooks.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "services/video_mode_table.h"
#include "state/keyword_state.h"

namespace {

// The current directory, whole ("" when it cannot be had).
std::string current_directory()
{
    // Tries 512, 1024 and so on up to 16384 bytes; the bound keeps the size within the int16_t
    // that the call takes.
    for (size_t size = 512; size <= 32767; size *= 2) {
        std::vector<char> buffer(size);
        if (get_current_directory(buffer.data(), int16_t(size))) return buffer.data();
    }
    return {};
}

void repaint_cells() { text_window_paint(0, TEXT_COLUMNS - 1, 0, TEXT_ROWS - 1); }

// Takes capitals only, so the caller has to raise a letter's case first; -1 means the key is no
// hex digit.
int16_t hex_digit_value(int16_t key)
{
    if (key >= '0' && key <= '9') return int16_t(key - '0');
    if (key >= 'A' && key <= 'F') return int16_t(key - 'A' + 10);
    return -1;
}

}   // namespace

void shell_to_command_interpreter()
{
    const char* interpreter = get_environment("COMSPEC");
    if (interpreter == nullptr) {
        print_to_console("Cannot find COMMAND.COM.\n");
        return;
    }
    // Copied before PROMPT is set, since changing the environment may invalidate a pointer into
    // it.
    const std::string command = interpreter;
    ::setenv("PROMPT", "'EXIT' returns to KELVARON.$_$p$g", 1);
    const std::string kept = current_directory();
    spawn_command_shell(0, command.c_str(), "");
    if (!kept.empty()) set_current_directory(kept.c_str());
}

int32_t stack_available()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    void* low = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    // The stack grows downwards, so the distance from this local's address to the stack's lowest
    // address is what is left. The result is capped to fit int32_t.
    const char here = 0;
    const auto free_bytes = reinterpret_cast<uintptr_t>(&here) - reinterpret_cast<uintptr_t>(low);
    return free_bytes > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(free_bytes);
}

// Builds the size from halving steps, keeping a step when a block of the sum can be had. If 300000
// bytes were the limit, 262144 succeeds, 393216 and 327680 fail, 294912 succeeds, and so on down
// to single bytes. The result cannot exceed 524287, the sum of all steps.
int32_t largest_far_block()
{
    int32_t size = 0;
    for (int32_t step = 262144; step > 0; step /= 2) {
        void* block = alloc_global_block(size + step);
        if (block == nullptr) continue;
        // Freed before the next probe, so that each one is measured without the last block in the
        // way.
        free_global_block(block);
        size += step;
    }
    return size;
}

void memory_info_screen()
{
    print_to_console("\n CPU type: %d  FPU type: %d  Video: %d", cpu_type, fpu_type, video_display_kind);
    // The adapter list of this host is empty (its first name is blank).
    print_to_console("\n\n");
    // Halved until an allocation succeeds, so the figure is a power of two, or 0 when even one
    // byte fails.
    int near_bytes = 32768;
    for (; near_bytes > 0; near_bytes /= 2) {
        char* block = new (std::nothrow) char[size_t(near_bytes)];
        if (block != nullptr) {
            delete[] block;
            break;
        }
    }
    print_to_console(" %d NEAR bytes free \n", near_bytes);
    print_to_console(" %ld FAR bytes free ", long(largest_far_block()));
    print_to_console("\n %u STACK bytes free", unsigned(stack_available()));
    print_to_console("\n %ld used by HISTORY structure", long(maxhistory) * long(HISTORY_BYTES));
    print_to_console("\n %d video table used", video_table_used());
    print_to_console("\n\n %s...\n", "press any key to continue");
    text_wait_key();
}

void show_attribute_samples()
{
    std::memset(text_cells, ' ', sizeof text_cells);
    std::memset(text_attrs, 0x07, sizeof text_attrs);
    static const char digits[] = "0123456789ABCDEF";
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 16; ++column) {
            // Row 2, column 10 gives attribute 42 (0x2A), shown as "2A" in its own colours in
            // screen columns 20 and 21.
            const int attribute = row * 16 + column;
            const int cell = row * TEXT_COLUMNS + column * 2;
            text_cells[cell] = uint8_t(digits[attribute >> 4]);
            text_cells[cell + 1] = uint8_t(digits[attribute & 15]);
            text_attrs[cell] = text_attrs[cell + 1] = uint8_t(attribute);
        }
    repaint_cells();
}

// Keys: arrows move the cursor; "," marks the block's top-left and "." its
// bottom-right corner (both start at row 0, column 0); Space makes the next
// digit a background colour; "0".."9", "A".."F" colour every cell of the
// block; Enter writes the next key's character at the cursor; "/" shows the
// samples until a key; Escape leaves.
void text_attribute_editor()
{
    // Held at 0 while the editor runs and put back on leaving.
    const int16_t kept_debugflag = debugflag;
    debugflag = 0;
    int16_t row = 0, column = 0;
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    bool background = false;
    for (;;) {
        int16_t key = text_wait_key_at(row, column);
        if (key >= 'a' && key <= 'z') key = int16_t(std::toupper(key));
        if (key == keys::escape) break;
        // Each handled key continues the outer loop; only an unlisted key reaches the colouring
        // below.
        switch (key) {
        case keys::up: if (row > 0) --row; continue;
        case keys::down: if (row < TEXT_ROWS - 1) ++row; continue;
        case keys::left: if (column > 0) --column; continue;
        case keys::right: if (column < TEXT_COLUMNS - 1) ++column; continue;
        case ',': top = row; left = column; continue;
        case '.': bottom = row; right = column; continue;
        case ' ': background = true; continue;
        case keys::enter: {
            const int16_t character = text_wait_key();
            text_cells[row * TEXT_COLUMNS + column] = uint8_t(character);
            repaint_cells();
            continue;
        }
        case '/': {
            std::vector<uint8_t> kept(sizeof text_cells + sizeof text_attrs);   // 4,000 bytes
            std::memcpy(kept.data(), text_cells, sizeof text_cells);
            std::memcpy(kept.data() + sizeof text_cells, text_attrs, sizeof text_attrs);
            show_attribute_samples();
            text_wait_key();
            std::memcpy(text_cells, kept.data(), sizeof text_cells);
            std::memcpy(text_attrs, kept.data() + sizeof text_cells, sizeof text_attrs);
            repaint_cells();
            continue;
        }
        default: break;
        }
        const int16_t value = hex_digit_value(key);
        // Other keys are ignored and leave a pending Space in force.
        if (value < 0) continue;
        // Both corners are included; if the bottom-right mark lies above or left of the other, no
        // cell is coloured.
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) {
                uint8_t& attribute = text_attrs[r * TEXT_COLUMNS + c];
                // Only one half of the byte changes: from 0x07, Space then 1 gives 0x17, and E
                // after that gives 0x1E.
                attribute = background ? uint8_t((attribute & 0x0F) | (value << 4)) : uint8_t((attribute & 0xF0) | value);
            }
        // Space holds for one digit only, even when the block was empty.
        background = false;
        repaint_cells();
    }
    debugflag = kept_debugflag;
    // The column comes first here, unlike in text_wait_key_at.
    text_window_move_caret(column, row, 0);
}
