// LZW compressor: open-addressing hash of (suffix, prefix) pairs over 5003
// slots, codes up to 12 bits, data sub-blocks of at most 254 bytes.
#include "files/lzw/lzw.h"

#include <cstring>
#include <memory>

namespace lzw {
namespace {

constexpr int kHashSize = 5003;     // a prime
constexpr int kMaxBits = 12;
constexpr int kMaxMaxCode = 4096;   // no code of 4096 or more is assigned
constexpr int kHashShift = 4;       // 8 minus the doublings that take 5003 to 65536
constexpr int kPacketLimit = 254;

constexpr uint32_t masks[17] = {
    0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

struct CompressState {
    int g_init_bits = 0;
    int n_bits = 0;
    int maxcode = 0;
    int ClearCode = 0;
    int EOFCode = 0;
    int free_ent = 0;
    bool clear_flg = false;

    int32_t htab[kHashSize];
    int16_t codetab[kHashSize];

    uint32_t cur_accum = 0;
    int cur_bits = 0;

    uint8_t accum[256];   // accum[0] is the count byte of the packet
    int a_count = 0;

    const ByteSink* sink = nullptr;
    bool failed = false;
};

int max_code_of(int bits) { return (1 << bits) - 1; }

void flush_char(CompressState& s)
{
    if (s.a_count > 0 && !s.failed) {
        s.accum[0] = static_cast<uint8_t>(s.a_count);
        if (!s.sink->write(s.sink->user, s.accum, static_cast<size_t>(s.a_count) + 1))
            s.failed = true;
    }
    s.a_count = 0;
}

void char_out(CompressState& s, uint8_t c)
{
    s.accum[1 + s.a_count++] = c;
    if (s.a_count >= kPacketLimit)
        flush_char(s);
}

void output(CompressState& s, int code)
{
    s.cur_accum &= masks[s.cur_bits];
    if (s.cur_bits > 0)
        s.cur_accum |= static_cast<uint32_t>(code) << s.cur_bits;
    else
        s.cur_accum = static_cast<uint32_t>(code);
    s.cur_bits += s.n_bits;
    while (s.cur_bits >= 8) {
        char_out(s, static_cast<uint8_t>(s.cur_accum & 0xFF));
        s.cur_accum >>= 8;
        s.cur_bits -= 8;
    }

    // Width rule: grow when the next free code no longer fits, return to
    // the first width after a clear.
    if (s.free_ent > s.maxcode || s.clear_flg) {
        if (s.clear_flg) {
            s.n_bits = s.g_init_bits;
            s.maxcode = max_code_of(s.n_bits);
            s.clear_flg = false;
        } else {
            ++s.n_bits;
            s.maxcode = (s.n_bits == kMaxBits) ? kMaxMaxCode : max_code_of(s.n_bits);
        }
    }

    if (code == s.EOFCode) {
        while (s.cur_bits > 0) {
            char_out(s, static_cast<uint8_t>(s.cur_accum & 0xFF));
            s.cur_accum >>= 8;
            s.cur_bits -= 8;
        }
        flush_char(s);
        if (!s.failed && s.sink->flush && !s.sink->flush(s.sink->user))
            s.failed = true;
    }
}

void cl_hash(CompressState& s)
{
    std::memset(s.htab, 0xFF, sizeof s.htab);   // -1 in every slot
}

void cl_block(CompressState& s)
{
    cl_hash(s);
    s.free_ent = s.ClearCode + 2;
    s.clear_flg = true;
    output(s, s.ClearCode);
}

}  // namespace

int compress(int init_bits, const PixelSource& pixels, const ByteSink& sink,
             int32_t row_length, const Poll& poll)
{
    auto state = std::make_unique<CompressState>();
    CompressState& s = *state;
    s.sink = &sink;
    s.g_init_bits = init_bits;
    s.n_bits = init_bits;
    s.maxcode = max_code_of(init_bits);
    s.ClearCode = 1 << (init_bits - 1);
    s.EOFCode = s.ClearCode + 1;
    s.free_ent = s.ClearCode + 2;
    s.clear_flg = false;
    s.cur_accum = 0;
    s.cur_bits = 0;
    s.a_count = 0;

    int32_t in_row = 0;
    int result = kCompressDone;
    auto row_done = [&]() -> bool {
        // Called after each pixel: true when an event stops the compression.
        if (row_length <= 0 || poll.poll == nullptr)
            return false;
        if (++in_row < row_length)
            return false;
        in_row = 0;
        int16_t event = poll.poll();
        if (event == 115) {
            if (poll.wait)
                poll.wait();
            return false;
        }
        return event != 0;
    };

    cl_hash(s);
    int ent = pixels.next_pixel(pixels.user);
    if (ent < 0) {
        // No pixels at all: clear and end codes only.
        output(s, s.ClearCode);
        output(s, s.EOFCode);
        return s.failed ? kCompressWriteError : kCompressDone;
    }
    ent &= 0xFF;
    output(s, s.ClearCode);
    if (row_done())
        result = kCompressInterrupted;

    while (result == kCompressDone && !s.failed) {
        int c = pixels.next_pixel(pixels.user);
        if (c < 0)
            break;
        c &= 0xFF;
        const int32_t fcode = (static_cast<int32_t>(c) << kMaxBits) + ent;
        int i = (c << kHashShift) ^ ent;
        bool hit = false;
        if (s.htab[i] == fcode) {
            hit = true;
        } else if (s.htab[i] >= 0) {
            // Secondary probe.  Inside the probe only a key above 0 goes on;
            // a key of 0 or -1 ends it as a miss in that slot.
            int disp = kHashSize - i;
            if (i == 0)
                disp = 1;
            for (;;) {
                i -= disp;
                if (i < 0)
                    i += kHashSize;
                if (s.htab[i] == fcode) {
                    hit = true;
                    break;
                }
                if (s.htab[i] <= 0)
                    break;
            }
        }
        if (hit) {
            ent = s.codetab[i];
        } else {
            output(s, ent);
            ent = c;
            if (s.free_ent < kMaxMaxCode) {
                s.codetab[i] = static_cast<int16_t>(s.free_ent++);
                s.htab[i] = fcode;
            } else {
                cl_block(s);
            }
        }
        if (row_done())
            result = kCompressInterrupted;
    }

    if (!s.failed) {
        output(s, ent);
        output(s, s.EOFCode);
    }
    return s.failed ? kCompressWriteError : result;
}

}  // namespace lzw
