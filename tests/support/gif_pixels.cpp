#include "support/gif_pixels.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "files/lzw/lzw.h"

namespace test_support {

GifPixels read_gif_pixels(const std::vector<uint8_t>& bytes)
{
    GifPixels out;
    if (bytes.size() < 13 || std::memcmp(bytes.data(), "GIF", 3) != 0)
        return out;
    size_t at = 13;
    if (bytes[10] & 0x80)
        at += 3u << ((bytes[10] & 7) + 1);
    if (at + 10 > bytes.size() || bytes[at] != ',')
        return out;
    const int width = bytes[at + 5] | bytes[at + 6] << 8, height = bytes[at + 7] | bytes[at + 8] << 8;
    at += 10;
    struct Source {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } source{&bytes, at};
    // Made in place: the decoder keeps pointers into itself, which a copy
    // from a temporary would leave pointing at the temporary.
    const auto decoder = std::make_unique<lzw::Decoder>();
    lzw::Decoder& d = *decoder;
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
    std::vector<uint8_t> pixels;
    d.rows.user = &pixels;
    d.rows.put_row = [](void* user, const uint8_t* row, int length) {
        auto* p = static_cast<std::vector<uint8_t>*>(user);
        p->insert(p->end(), row, row + length);
        return 0;
    };
    if (lzw::decoder(d, width) != 0)
        return out;
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
    return out;
}

GifPixels read_gif_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return read_gif_pixels(bytes);
}

}  // namespace test_support
