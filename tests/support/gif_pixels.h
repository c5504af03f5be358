// The colour indexes of a GIF file's one image, as our own LZW decoder reads
// them, for tests that compare a saved image with what a window holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct GifPixels {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;   // row by row
};

// The pixels of the file's one image (empty when it is not a GIF whose
// image data ends with its end code).
GifPixels read_gif_pixels(const std::vector<uint8_t>& bytes);
// The same of a file (empty when it cannot be read).
GifPixels read_gif_file(const std::string& path);

}  // namespace test_support
