// Test helper: a plain reader of GIF structure and a dictionary LZW decoder,
// written independently of the codec, to check what the codec writes.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ref_gif {

using Bytes = std::vector<uint8_t>;

struct Image {
    int left = 0, top = 0, width = 0, height = 0;
    int packed = 0;
    Bytes local_table;
    // Stays -1 until the code size byte has been read.
    int min_code_size = -1;
    Bytes data;                 // sub-block contents, concatenated
    // The closing zero block is recorded too, so data in blocks of 255 and 10 bytes gives 255, 10,
    // 0.
    std::vector<int> block_sizes;
};

struct File {
    std::string signature;
    int width = 0, height = 0, packed = 0, background = 0, aspect = 0;
    Bytes global_table;
    std::vector<Image> images;
    int extensions = 0;
    bool trailer = false;
    size_t trailing_bytes = 0;  // bytes after the trailer
    std::string error;          // empty when the structure is sound
};

// Walks the bytes once with the cursor p, checking the remaining length before reading. The first
// fault ends the walk, and the File returned then holds what was read so far plus the error text.
// An image is added only once its data is complete.
inline File parse(const Bytes& b)
{
    File f;
    size_t p = 0;
    auto need = [&](size_t n) { return p + n <= b.size(); };
    // Reads 16 bits low byte first, so 0x28, 0x01 gives 296. It does no length check, so callers
    // must have used need() first.
    auto word = [&](size_t at) { return b[at] | (b[at + 1] << 8); };
    if (!need(13)) {
        f.error = "short header";
        return f;
    }
    f.signature.assign(b.begin(), b.begin() + 6);
    f.width = word(6);
    f.height = word(8);
    f.packed = b[10];
    f.background = b[11];
    f.aspect = b[12];
    p = 13;
    if (f.packed & 0x80) {
        // The size field n means 2 to the power of n + 1 colors of three bytes each: n = 1 gives 3
        // << 2 = 12 bytes for 4 colors.
        size_t n = size_t{3} << ((f.packed & 7) + 1);
        if (!need(n)) {
            f.error = "short global table";
            return f;
        }
        f.global_table.assign(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + n));
        p += n;
    }
    // Leaves p just after the zero block that closes the chain, or returns false if the bytes run
    // out first. Either pointer may be null when the caller only wants to skip the blocks.
    auto read_blocks = [&](Bytes* into, std::vector<int>* sizes) -> bool {
        for (;;) {
            if (!need(1))
                return false;
            int n = b[p++];
            if (sizes)
                sizes->push_back(n);
            if (n == 0)
                return true;
            if (!need(static_cast<size_t>(n)))
                return false;
            if (into)
                into->insert(into->end(), b.begin() + static_cast<long>(p),
                             b.begin() + static_cast<long>(p) + n);
            p += static_cast<size_t>(n);
        }
    };
    while (p < b.size()) {
        int c = b[p++];
        if (c == ';') {
            f.trailer = true;
            // Bytes after the trailer are counted and not treated as an error, so the caller
            // decides whether they matter.
            f.trailing_bytes = b.size() - p;
            return f;
        }
        if (c == '!') {
            ++f.extensions;
            // The ++p steps over the label byte, which is never looked at: extensions of every
            // kind are skipped as a plain chain of sub-blocks.
            if (!need(1) || (++p, !read_blocks(nullptr, nullptr))) {
                f.error = "cut extension";
                return f;
            }
        } else if (c == ',') {
            Image im;
            if (!need(9)) {
                f.error = "cut descriptor";
                return f;
            }
            im.left = word(p);
            im.top = word(p + 2);
            im.width = word(p + 4);
            im.height = word(p + 6);
            im.packed = b[p + 8];
            p += 9;
            if (im.packed & 0x80) {
                size_t n = size_t{3} << ((im.packed & 7) + 1);
                if (!need(n)) {
                    f.error = "cut local table";
                    return f;
                }
                im.local_table.assign(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + n));
                p += n;
            }
            if (!need(1)) {
                f.error = "cut image";
                return f;
            }
            im.min_code_size = b[p++];
            if (!read_blocks(&im.data, &im.block_sizes)) {
                f.error = "cut image data";
                return f;
            }
            f.images.push_back(im);
        } else {
            f.error = "unexpected byte " + std::to_string(c);
            return f;
        }
    }
    // Reached when the bytes end exactly between two blocks without a ';'.
    f.error = "no trailer";
    return f;
}

// Result of decoding one code stream.
struct Decoded {
    // Runs parallel to widths: entry i of both belongs to the same code.
    std::vector<int> codes;     // every code read, clears and end included
    std::vector<int> widths;    // the width each code was read at
    Bytes pixels;
    bool ended = false;         // the end code was met
    std::string error;
};

// Standard GIF LZW decoding with a dictionary of strings.
inline Decoded decode(int min_code_size, const Bytes& data)
{
    Decoded d;
    const int clear = 1 << min_code_size;
    const int end = clear + 1;
    int width = min_code_size + 1;
    std::vector<Bytes> dict;
    auto reset = [&] {
        // The slots of the clear and end codes stay empty but keep their places, so the first
        // string learned gets number clear + 2, which is 6 for a code size of 2.
        dict.assign(static_cast<size_t>(clear + 2), Bytes());
        for (int i = 0; i < clear; ++i)
            dict[static_cast<size_t>(i)] = Bytes{static_cast<uint8_t>(i)};
        width = min_code_size + 1;
    };
    reset();
    size_t bitpos = 0;
    int prev = -1;
    for (;;) {
        if (bitpos + static_cast<size_t>(width) > data.size() * 8) {
            d.error = "data ended before the end code";
            return d;
        }
        int code = 0;
        // Codes are packed from the lowest bit of each byte upwards and may cross byte borders, so
        // the bits are gathered one at a time.
        for (int i = 0; i < width; ++i, ++bitpos)
            code |= ((data[bitpos / 8] >> (bitpos % 8)) & 1) << i;
        d.codes.push_back(code);
        d.widths.push_back(width);
        if (code == clear) {
            reset();
            // The first code after a clear has no predecessor and therefore adds no string.
            prev = -1;
            continue;
        }
        if (code == end) {
            d.ended = true;
            return d;
        }
        Bytes entry;
        if (code < static_cast<int>(dict.size()) && (code < clear || code > end)) {
            entry = dict[static_cast<size_t>(code)];
            // A full table of 4096 strings is frozen, and decoding goes on with it until a clear
            // arrives.
            if (prev >= 0 && dict.size() < 4096) {
                Bytes add = dict[static_cast<size_t>(prev)];
                add.push_back(entry[0]);
                dict.push_back(add);
            }
        } else if (code == static_cast<int>(dict.size()) && prev >= 0) {
            // The code names the string about to be added, which must be the previous string plus
            // its own first byte. With code size 2, codes 1 then 6 give 1 followed by 1, 1. A
            // 12-bit code is at most 4095, so this cannot grow the table past 4096.
            entry = dict[static_cast<size_t>(prev)];
            entry.push_back(entry[0]);
            dict.push_back(entry);
        } else {
            d.error = "code " + std::to_string(code) + " beyond the table";
            return d;
        }
        d.pixels.insert(d.pixels.end(), entry.begin(), entry.end());
        prev = code;
        // The width grows once the next free number no longer fits. With code size 2 the table
        // starts at 6 strings, the second and third codes make it 8, and the fourth code is read
        // with 4 bits.
        if (static_cast<int>(dict.size()) >= (1 << width) && width < 12)
            ++width;
    }
}

// Ideal LZW codes of a pixel string (dictionary encoder), clear first and
// end last, with a clear when the table is full.
inline std::vector<int> ideal_codes(const Bytes& pixels, int min_code_size)
{
    const int clear = 1 << min_code_size;
    std::vector<int> out{clear};
    std::map<std::pair<int, int>, int> table;
    int next = clear + 2;
    if (pixels.empty()) {
        out.push_back(clear + 1);
        return out;
    }
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        int c = pixels[i];
        auto it = table.find({prefix, c});
        if (it != table.end()) {
            // The longer string is already known, so nothing is written yet and the match goes on
            // from its code.
            prefix = it->second;
            continue;
        }
        out.push_back(prefix);
        if (next < 4096) {
            table[{prefix, c}] = next++;
        } else {
            // Number 4095 has been given out, so this pair is not stored. The clear follows the
            // prefix code just written, and the current pixel starts the first string of the new
            // table.
            table.clear();
            next = clear + 2;
            out.push_back(clear);
        }
        prefix = c;
    }
    // The last match is still pending when the loop ends and has to go out before the end code.
    out.push_back(prefix);
    out.push_back(clear + 1);
    return out;
}

}  // namespace ref_gif
