// The LZW codec: the decoder on any code stream, and a compress/decode round
// trip of any pixels that must give the pixels back.
//   byte 0: bit 7 chooses the round trip; else the decoder's row length is
//           1 + bits 0..6 (and byte 1 when present)
//   rest:   the image data (minimum code size, sub-blocks), or the pixels
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "files/lzw/lzw.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

int get_byte(void* user)
{
    Reader& r = *static_cast<Reader*>(user);
    return r.at < r.size ? r.data[r.at++] : -1;
}

int get_bytes(void* user, uint8_t* buffer, int count)
{
    Reader& r = *static_cast<Reader*>(user);
    int n = 0;
    while (n < count && r.at < r.size)
        buffer[n++] = r.data[r.at++];
    return n;
}

struct Rows {
    std::vector<uint8_t> pixels;
};

int put_row(void* user, const uint8_t* row, int length)
{
    Rows& rows = *static_cast<Rows*>(user);
    rows.pixels.insert(rows.pixels.end(), row, row + length);
    return 0;
}

struct Pixels {
    const std::vector<uint8_t>* pixels;
    size_t at = 0;
};

int next_pixel(void* user)
{
    Pixels& p = *static_cast<Pixels*>(user);
    return p.at < p.pixels->size() ? (*p.pixels)[p.at++] : -1;
}

bool write_packet(void* user, const uint8_t* data, size_t count)
{
    auto& out = *static_cast<std::vector<uint8_t>*>(user);
    out.insert(out.end(), data, data + count);
    return true;
}

std::vector<uint8_t> decode(const uint8_t* data, size_t size, int32_t line_width, int* result)
{
    auto d = std::make_unique<lzw::Decoder>();
    Reader reader{data, size};
    Rows rows;
    d->source = lzw::ByteSource{&reader, get_byte, get_bytes};
    d->rows = lzw::RowSink{&rows, put_row};
    *result = lzw::decoder(*d, line_width);
    return rows.pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if ((data[0] & 0x80) == 0) {
        int32_t width = 1 + (data[0] & 0x7F);
        size_t skip = 1;
        if (size > 1) {
            width += data[1] * 128;
            skip = 2;
        }
        int result = 0;
        decode(data + skip, size - skip, width, &result);
        return 0;
    }
    // Round trip: code size 2..8 from bits 0..2, pixels masked to it, rows of
    // the length in bits 3..6 (1..16 pixels) so the poll between rows runs.
    const int code_size = 2 + (data[0] & 7) % 7;
    const int row_length = 1 + ((data[0] >> 3) & 15);
    std::vector<uint8_t> pixels;
    for (size_t i = 1; i < size; ++i)
        pixels.push_back(uint8_t(data[i] & ((1 << code_size) - 1)));
    // Whole rows only: a partial last row is not delivered by the decoder.
    pixels.resize(pixels.size() - pixels.size() % size_t(row_length));
    if (pixels.empty())
        return 0;
    std::vector<uint8_t> stream{uint8_t(code_size)};
    Pixels source{&pixels};
    lzw::PixelSource ps{&source, next_pixel};
    lzw::ByteSink sink{&stream, write_packet, nullptr};
    if (lzw::compress(code_size + 1, ps, sink, row_length) != lzw::kCompressDone)
        std::abort();
    stream.push_back(0);
    int result = 0;
    std::vector<uint8_t> back = decode(stream.data(), stream.size(), row_length, &result);
    if (result != 0 || back != pixels)
        std::abort();   // the codec lost or changed pixels
    return 0;
}
