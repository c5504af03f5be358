// LZW decoder of GIF image data.  Strings are rebuilt from prefix links on
// a stack, or, when they fit, written straight into the row buffer.
#include "files/lzw/lzw.h"

#include <memory>

namespace lzw {
namespace {

constexpr int code_mask[13] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F,
                               0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF, 0x0FFF};

// Reads the next data sub-block into byte_buff.  Returns 0 when bytes are
// available, else a negative value: the end of the source, the end after a
// short read, or a zero-length sub-block (which ends the image's data).
int refill(Decoder& d)
{
    if (d.data_ended)
        return -1;
    int count = d.source.get_byte(d.source.user);
    if (count < 0) {
        d.data_ended = true;
        return count;
    }
    if (count == 0) {
        d.terminator_consumed = true;
        d.data_ended = true;
        return -1;
    }
    int got = d.source.get_bytes(d.source.user, d.byte_buff, count);
    if (got < count) {
        // Only the bytes actually read are decoded; the image ends there.
        d.data_ended = true;
        if (got <= 0)
            return -1;
    }
    d.navail_bytes = got;
    d.pbytes = 0;
    return 0;
}

int take_byte(Decoder& d)
{
    if (d.navail_bytes <= 0) {
        int r = refill(d);
        if (r < 0)
            return r;
    }
    d.b1 = d.byte_buff[d.pbytes++];
    --d.navail_bytes;
    return 0;
}

}  // namespace

void set_decode_buffer(Decoder& d, uint8_t* buffer)
{
    d.byte_buff = buffer ? buffer : d.own_byte_buff;
}

int get_next_code(Decoder& d)
{
    if (d.nbits_left == 0) {
        int r = take_byte(d);
        if (r < 0)
            return r;
        d.nbits_left = 8;
    }
    int ret = d.b1 >> (8 - d.nbits_left);
    while (d.curr_size > d.nbits_left) {
        int r = take_byte(d);
        if (r < 0)
            return r;
        ret |= static_cast<int>(d.b1) << d.nbits_left;
        d.nbits_left += 8;
    }
    d.nbits_left -= d.curr_size;
    return ret & code_mask[d.curr_size];
}

int decoder(Decoder& d, int32_t linewidth)
{
    d.terminator_consumed = false;
    if (linewidth < 1)
        return kBadLineWidth;

    const int size = d.source.get_byte(d.source.user);
    if (size < 0)
        return size;
    if (size < 2 || size > 9)
        return kBadCodeSize;

    d.curr_size = size + 1;
    int top_slot = 1 << d.curr_size;
    const int clear = 1 << size;
    const int ending = clear + 1;
    const int newcodes = ending + 1;
    int slot = newcodes;
    for (int i = 0; i <= newcodes; ++i)
        d.sizeofstring[i] = 0;
    d.nbits_left = 0;
    d.navail_bytes = 0;
    d.pbytes = 0;
    d.data_ended = false;
    int oc = 0;
    int fc = 0;
    int sp = 0;   // stack depth in dstack

    if (d.decoderline.size() < static_cast<size_t>(linewidth))
        d.decoderline.resize(static_cast<size_t>(linewidth));
    uint8_t* const line = d.decoderline.data();
    int32_t bufpos = 0;
    int32_t bufcnt = linewidth;

    // Delivers the full row; returns 0 to go on, else the decoder's result.
    auto deliver = [&]() -> int {
        if (d.rows.put_row) {
            int ret = d.rows.put_row(d.rows.user, line, linewidth);
            if (ret < 0)
                return ret;
        }
        if (d.poll.poll && d.poll.poll() != 0)
            return -1;
        bufpos = 0;
        bufcnt = linewidth;
        return 0;
    };

    // A stream that does not begin with a clear code decodes as if it did.
    bool after_clear = true;

    for (;;) {
        int c = get_next_code(d);
        if (c < 0 || c == ending)
            return 0;

        if (c == clear || after_clear) {
            if (c == clear) {
                d.curr_size = size + 1;
                slot = newcodes;
                d.sizeofstring[slot] = 0;
                top_slot = 1 << d.curr_size;
                do {
                    c = get_next_code(d);
                } while (c == clear);
                if (c < 0 || c == ending)
                    return 0;
            }
            after_clear = false;
            if (c >= slot)
                c = 0;
            oc = fc = c;
            d.dstack[sp++] = static_cast<uint8_t>(c);
        } else {
            int code = c;
            if (code >= slot) {
                if (code > slot) {
                    ++d.bad_code_count;
                    c = slot;
                }
                code = oc;
                d.dstack[sp++] = static_cast<uint8_t>(fc);
            }

            bool direct = false;
            while (code >= newcodes) {
                const int len = d.sizeofstring[code];
                if (d.fast_path && len > 0 && bufcnt - len > 0) {
                    // The whole remaining string fits in the row: write it
                    // backwards, the root pixel first in the row.
                    direct = true;
                    for (int j = len; j > 0; --j) {
                        line[bufpos + j] = d.suffix[code];
                        code = d.prefix[code];
                    }
                    line[bufpos] = static_cast<uint8_t>(code);
                    bufpos += len + 1;
                    bufcnt -= len + 1;
                    if (bufcnt == 0) {
                        int ret = deliver();
                        if (ret != 0)
                            return ret;
                    }
                } else {
                    d.dstack[sp++] = d.suffix[code];
                    code = d.prefix[code];
                }
            }
            if (!direct)
                d.dstack[sp++] = static_cast<uint8_t>(code);

            if (slot < top_slot) {
                d.sizeofstring[slot] = static_cast<int16_t>(d.sizeofstring[oc] + 1);
                fc = code;
                d.suffix[slot] = static_cast<uint8_t>(fc);
                d.prefix[slot] = static_cast<int16_t>(oc);
                ++slot;
                oc = c;
            }
            if (slot >= top_slot && d.curr_size < 12) {
                top_slot <<= 1;
                ++d.curr_size;
            }
        }

        while (sp > 0) {
            line[bufpos++] = d.dstack[--sp];
            if (--bufcnt == 0) {
                int ret = deliver();
                if (ret != 0)
                    return ret;
            }
        }
    }
}

int decode_in_memory(const std::vector<uint8_t>& bytes, size_t at, int32_t linewidth, std::vector<uint8_t>& pixels)
{
    struct Source {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } source{&bytes, at};
    // Made in place: the decoder keeps pointers into itself, which a copy
    // from a temporary would leave pointing at the temporary.
    const auto decoder_made = std::make_unique<Decoder>();
    Decoder& d = *decoder_made;
    d.source.user = &source;
    d.source.get_byte = [](void* user) {
        auto* s = static_cast<Source*>(user);
        return s->at < s->bytes->size() ? int((*s->bytes)[s->at++]) : -1;
    };
    d.source.get_bytes = [](void* user, uint8_t* buffer, int count) {
        auto* s = static_cast<Source*>(user);
        int n = 0;
        while (n < count && s->at < s->bytes->size())
            buffer[n++] = (*s->bytes)[s->at++];
        return n;
    };
    d.rows.user = &pixels;
    d.rows.put_row = [](void* user, const uint8_t* row, int length) {
        auto* p = static_cast<std::vector<uint8_t>*>(user);
        p->insert(p->end(), row, row + length);
        return 0;
    };
    return decoder(d, linewidth);
}

}  // namespace lzw
