// LZW compressor: open-addressing hash of (pixel, prefix) keys over 5003
// slots, codes up to 12 bits, data sub-blocks of at most 254 bytes.  The
// pixels come in runs of up to a row and are encoded in one loop over the
// run; each lookup reads one packed slot, key and code together.
#include "files/lzw/lzw.h"

#include <algorithm>
#include <memory>

namespace lzw {
namespace {

constexpr int kHashSize = 5003;     // a prime
constexpr int kMaxBits = 12;
constexpr int kMaxMaxCode = 4096;   // no code of 4096 or more is assigned
constexpr int kHashShift = 4;       // 8 minus the doublings that take 5003 to 65536
constexpr int kPacketLimit = 254;
constexpr int32_t kChunk = 4096;    // pixels asked of the source at a time

constexpr uint32_t masks[17] = {
    0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

// A hash slot: the key (pixel << 12 | prefix, 20 bits) above the code of
// the string (12 bits).  Strings get codes of 4 and above, so the code 0
// marks the empty slot (a lookup that stops there reads the code 0, a
// miss), and a slot below 4096 holds the key 0.
constexpr uint32_t kEmptySlot = 0xFFFFF000u;
constexpr uint32_t key_of(uint32_t slot) { return slot >> 12; }
constexpr int code_of(uint32_t slot) { return static_cast<int>(slot & 0xFFF); }
constexpr bool holds(uint32_t slot, uint32_t fcode) { return key_of(slot) == fcode; }

struct CompressState {
    int g_init_bits = 0;
    int n_bits = 0;
    int maxcode = 0;
    int ClearCode = 0;
    int EOFCode = 0;
    int free_ent = 0;
    bool clear_flg = false;

    uint32_t htab[kHashSize];

    uint32_t cur_accum = 0;
    int cur_bits = 0;

    uint8_t accum[256];   // accum[0] is the count byte of the packet
    int a_count = 0;

    const ByteSink* sink = nullptr;
    bool failed = false;

    uint8_t pixels[kChunk];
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
    std::fill(std::begin(s.htab), std::end(s.htab), kEmptySlot);
}

void cl_block(CompressState& s)
{
    cl_hash(s);
    s.free_ent = s.ClearCode + 2;
    s.clear_flg = true;
    output(s, s.ClearCode);
}

// The probe past the home slot `i` (occupied by another key).  Inside the
// probe only a key above 0 goes on; a key of 0 or an empty slot ends it as
// a miss in that slot.
[[gnu::always_inline]] inline int probe(const CompressState& s, uint32_t fcode, int i, int& slot)
{
    const int disp = i == 0 ? 1 : kHashSize - i;
    for (;;) {
        i -= disp;
        if (i < 0)
            i += kHashSize;
        const uint32_t at = s.htab[i];
        if (holds(at, fcode))
            break;
        if (at == kEmptySlot || key_of(at) == 0) {
            slot = i;
            return 0;
        }
    }
    slot = i;
    return code_of(s.htab[i]);
}

// Looks up `fcode`, the key of (c, ent): the code of the string, with
// `slot` at its slot, or 0 with `slot` at the slot where the probe ended.
[[gnu::always_inline]] inline int find(const CompressState& s, uint32_t fcode, int c, int ent, int& slot)
{
    const int i = (c << kHashShift) ^ ent;
    const uint32_t home = s.htab[i];
    if (holds(home, fcode) || home == kEmptySlot) {
        slot = i;
        return code_of(home);   // 0 for the empty slot
    }
    return probe(s, fcode, i, slot);
}

// Encodes up to `count` pixels from `next` (a pixel, or -1 at the end)
// after the string `ent`.  Returns the pixels taken: fewer than `count` when
// the pixels end or a write failed.
template <typename Next>
int32_t encode_pixels(CompressState& s, int& ent_io, int32_t count, Next next)
{
    int ent = ent_io;
    int32_t taken = 0;
    while (taken < count) {
        const int c = next();
        if (c < 0)
            break;
        ++taken;
        const uint32_t fcode = (static_cast<uint32_t>(c) << kMaxBits) + static_cast<uint32_t>(ent);
        int slot;
        if (const int code = find(s, fcode, c, ent, slot)) {
            ent = code;
            continue;
        }
        output(s, ent);
        ent = c;
        if (s.free_ent < kMaxMaxCode)
            s.htab[slot] = fcode << 12 | static_cast<uint32_t>(s.free_ent++);
        else
            cl_block(s);
        if (s.failed)
            break;
    }
    ent_io = ent;
    return taken;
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
    cl_hash(s);

    // The pixels go in runs that never pass the end of a row, the event
    // test after each row.
    const bool polling = row_length > 0 && poll.poll != nullptr;
    int32_t in_row = 0;
    int ent = -1;
    int result = kCompressDone;
    while (result == kCompressDone && !s.failed) {
        const int32_t want = polling && row_length - in_row < kChunk ? row_length - in_row : kChunk;
        // The first pixel starts the first string after the clear code.
        int32_t taken = 0;
        bool ended = false;
        if (pixels.next_pixels != nullptr) {
            const int32_t got = pixels.next_pixels(pixels.user, s.pixels, want);
            if (got <= 0)
                break;
            const uint8_t* p = s.pixels;
            if (ent < 0) {
                ent = *p++;
                output(s, s.ClearCode);
                taken = 1;
            }
            taken += encode_pixels(s, ent, got - taken, [&p] { return static_cast<int>(*p++); });
        } else {
            int (*const next)(void*) = pixels.next_pixel;
            void* const user = pixels.user;
            auto pixel = [next, user] {
                const int v = next(user);
                return v < 0 ? -1 : v & 0xFF;
            };
            if (ent < 0) {
                ent = pixel();
                if (ent < 0)
                    break;
                output(s, s.ClearCode);
                taken = 1;
            }
            taken += encode_pixels(s, ent, want - taken, pixel);
            ended = taken < want && !s.failed;
        }
        if (polling) {
            in_row += taken;
            if (in_row == row_length) {
                in_row = 0;
                const int16_t event = poll.poll();
                if (event == 115) {
                    if (poll.wait)
                        poll.wait();
                } else if (event != 0) {
                    result = kCompressInterrupted;
                }
            }
        }
        if (ended)
            break;
    }

    if (ent < 0) {
        // No pixels at all: clear and end codes only.
        output(s, s.ClearCode);
        output(s, s.EOFCode);
    } else if (!s.failed) {
        output(s, ent);
        output(s, s.EOFCode);
    }
    return s.failed ? kCompressWriteError : result;
}

}  // namespace lzw
