/*
 * Stores the state of an interrupted calculation in one memory block and reads it back.
 * resume_alloc starts a block with a version word, resume_put appends at resume_length, and
 * resume_begin_read followed by resume_get walks it from the front. The block holds no field
 * lengths, so the reader must ask for the same lengths in the same order as the writer.
 */
#include "engine/resume.h"

#include <cstdarg>

#include "state/engine_state.h"
#include "services/memory_manager.h"
#include "services/messages.h"

int16_t resume_handle = 0;
int16_t resume_length = 0;
int16_t resume_read_pos = 0;
int16_t resuming = 0;

void resume_free()
{
    if (resume_handle != 0) {
        free_handle(resume_handle);
        resume_handle = 0;
    }
}

int16_t resume_alloc(int16_t size, int16_t version)
{
    resume_free();
    resume_handle = alloc_handle(2, size, 0);
    if (resume_handle == 0) {
        show_engine_message(0,
            "Warning - insufficient free memory to save status.\n"
            "You will not be able to resume calculating this image.");
        calc_status = 3;
        return -1;
    }
    resume_length = 0;
    // The version word is stored little-endian whatever the host order.
    const uint8_t word[2] = {uint8_t(uint16_t(version) & 0xFF), uint8_t(uint16_t(version) >> 8)};
    copy_to_handle(const_cast<uint8_t*>(word), 1, 2, 0, resume_handle);
    resume_length = 2;
    calc_status = 2;
    return 0;
}

namespace {

// Copies the (pointer, length) pairs that follow the first length, up to a
// length of 0, between the variables and the resume block at pos, moving pos.
void copy_resume_fields(bool to_block, int length, va_list args, int16_t& pos)
{
    // resume_put(2, &a, 4, &b, 0) on a new block puts a at byte 2 and b at byte 4, and leaves pos
    // at 8.
    int len = length;
    while (len != 0) {
        void* p = va_arg(args, void*);
        if (to_block)
            copy_to_handle(p, 1, len, pos, resume_handle);
        else
            copy_from_handle(p, 1, len, pos, resume_handle);
        pos = int16_t(pos + len);
        // Read as int, so a caller must pass an int and not a bare size_t.
        len = va_arg(args, int);
    }
}

}  // namespace

int16_t resume_put(int length, ...)
{
    if (resume_handle == 0)
        return -1;
    va_list args;
    va_start(args, length);
    // resume_length goes by reference, so the next call continues where this one ended.
    copy_resume_fields(true, length, args, resume_length);
    va_end(args);
    return 0;
}

int16_t resume_begin_read()
{
    if (resume_handle == 0)
        return -1;
    resume_read_pos = 0;
    uint8_t word[2] = {0, 0};
    copy_from_handle(word, 1, 2, 0, resume_handle);
    resume_read_pos = 2;
    return int16_t(uint16_t(word[0] | (word[1] << 8)));
}

int16_t resume_get(int length, ...)
{
    if (resume_handle == 0)
        return -1;
    va_list args;
    va_start(args, length);
    copy_resume_fields(false, length, args, resume_read_pos);
    va_end(args);
    return 0;
}
