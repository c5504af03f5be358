/*
 * Steps over a GIF's header and global colour table to its image descriptor and hands the data
 * after it to the LZW decoder.
 */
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
    // The low three bits give the table size: 7 means 3 << 8 = 768 bytes, so the descriptor is
    // expected at 781.
    if (bytes[10] & 0x80)
        at += 3u << ((bytes[10] & 7) + 1);
    if (at + 10 > bytes.size() || bytes[at] != ',')
        return out;
    const int width = bytes[at + 5] | bytes[at + 6] << 8, height = bytes[at + 7] | bytes[at + 8] << 8;
    at += 10;
    std::vector<uint8_t> pixels;
    if (lzw::decode_in_memory(bytes, at, width, pixels) != 0)
        return out;
    // Filled in only after decoding succeeds, so every failure returns 0 x 0.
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
