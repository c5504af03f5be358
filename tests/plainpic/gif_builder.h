// Test helper: writes GIF files block by block, including malformed ones.
// It shares no code with the codec: code streams are packed here from
// explicit (code, width) lists.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace gif_fixture {

using Bytes = std::vector<uint8_t>;

// One code of a raw code stream with the width it is written at.
struct Code {
    int code;
    int width;
};

// Packs codes least significant bit first, as GIF data.
inline Bytes pack_codes(const std::vector<Code>& codes)
{
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (const Code& c : codes) {
        acc |= static_cast<uint32_t>(c.code & ((1 << c.width) - 1)) << bits;
        bits += c.width;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(acc & 0xFF));
    return out;
}

// Splits data into sub-blocks: the sizes are used in turn (the last one
// repeats); each size is 1..255.  A terminator 0 is appended when asked.
inline Bytes sub_blocks(const Bytes& data, std::vector<int> sizes = {255}, bool terminator = true)
{
    Bytes out;
    size_t pos = 0;
    size_t k = 0;
    while (pos < data.size()) {
        size_t n = static_cast<size_t>(sizes[std::min(k, sizes.size() - 1)]);
        ++k;
        n = std::min(n, data.size() - pos);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(pos),
                   data.begin() + static_cast<long>(pos + n));
        pos += n;
    }
    if (terminator)
        out.push_back(0);
    return out;
}

// How a literal-only code stream is written.
struct LiteralOptions {
    bool clear_first = true;        // begin with a clear code
    bool double_clear = false;      // begin with two clear codes
    bool clear_before_growth = true;  // a clear whenever the width would grow
    bool clear_when_full = true;    // a clear when all 4096 codes are taken
    bool end_code = true;
};

// A code stream that sends every pixel as its own root code.  The widths
// follow the standard reader: after a clear the first code adds no entry,
// every later code adds one, and the width grows when the next free code
// reaches 2^width (up to 12 bits).
inline std::vector<Code> literal_codes(const std::vector<uint8_t>& pixels, int min_code_size,
                                       LiteralOptions opt = {})
{
    const int clear = 1 << min_code_size;
    const int end = clear + 1;
    int width = min_code_size + 1;
    int next_free = clear + 2;
    bool first = true;
    std::vector<Code> codes;
    auto emit_clear = [&] {
        codes.push_back({clear, width});
        width = min_code_size + 1;
        next_free = clear + 2;
        first = true;
    };
    if (opt.clear_first)
        emit_clear();
    if (opt.double_clear)
        emit_clear();
    for (uint8_t p : pixels) {
        if (!first && opt.clear_before_growth && next_free + 1 >= (1 << width) && width < 12)
            emit_clear();
        if (!first && next_free >= 4096 && opt.clear_when_full)
            emit_clear();
        codes.push_back({p & (clear - 1), width});
        if (!first && next_free < 4096)
            ++next_free;
        first = false;
        if (next_free >= (1 << width) && width < 12)
            ++width;
    }
    if (opt.end_code)
        codes.push_back({end, width});
    return codes;
}

// One color table: entries of 3 bytes.
struct Palette {
    std::vector<uint8_t> rgb;   // 3 * 2^(size_field+1) bytes
    int size_field = 0;         // packed field: 2^(n+1) entries
};

inline Palette make_palette(int size_field, int seed)
{
    Palette p;
    p.size_field = size_field;
    const int entries = 1 << (size_field + 1);
    for (int i = 0; i < entries * 3; ++i)
        p.rgb.push_back(static_cast<uint8_t>((i * 37 + seed * 101 + 7) & 0xFF));
    return p;
}

// Writes GIF files block by block.
class Builder {
public:
    Bytes bytes;

    Builder& raw(const Bytes& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Builder& byte(int b)
    {
        bytes.push_back(static_cast<uint8_t>(b));
        return *this;
    }
    Builder& word(int w)
    {
        byte(w & 0xFF);
        return byte((w >> 8) & 0xFF);
    }

    // Header and logical screen descriptor; a global table when given.
    Builder& header(int width, int height, const Palette* global, const char* sig = "GIF89a",
                    int background = 0, int aspect = 0)
    {
        raw(Bytes(sig, sig + 6));
        word(width);
        word(height);
        int packed = global ? 0x80 | 0x70 | global->size_field : 0x70;
        byte(packed);
        byte(background);
        byte(aspect);
        if (global)
            raw(global->rgb);
        return *this;
    }

    // An extension with its sub-blocks.
    Builder& extension(int label, const std::vector<Bytes>& blocks)
    {
        byte('!');
        byte(label);
        for (const Bytes& b : blocks) {
            byte(static_cast<int>(b.size()));
            raw(b);
        }
        return byte(0);
    }
    Builder& graphic_control(int delay = 10)
    {
        return extension(0xF9, {Bytes{0x04, static_cast<uint8_t>(delay), 0, 0}});
    }
    Builder& comment(const std::string& text)
    {
        return extension(0xFE, {Bytes(text.begin(), text.end())});
    }
    Builder& application()
    {
        std::string id = "NETSCAPE2.0";
        return extension(0xFF, {Bytes(id.begin(), id.end()), Bytes{1, 0, 0}});
    }
    Builder& plain_text()
    {
        Bytes b(12, 1);
        return extension(0x01, {b, Bytes{'h', 'i'}});
    }

    // Image descriptor with an optional local table.
    Builder& descriptor(int left, int top, int width, int height, bool interlaced,
                        const Palette* local = nullptr)
    {
        byte(',');
        word(left);
        word(top);
        word(width);
        word(height);
        byte((local ? 0x80 | local->size_field : 0) | (interlaced ? 0x40 : 0));
        if (local)
            raw(local->rgb);
        return *this;
    }

    // Minimum code size byte, then the packed codes in sub-blocks.
    Builder& image_data(int min_code_size, const std::vector<Code>& codes,
                        std::vector<int> sizes = {255}, bool terminator = true)
    {
        byte(min_code_size);
        return raw(sub_blocks(pack_codes(codes), std::move(sizes), terminator));
    }

    Builder& trailer() { return byte(';'); }

    Bytes truncated(size_t length) const
    {
        return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(std::min(length, bytes.size())));
    }
};

// Row order of an interlaced image of `height` rows: the rows in the order
// they are stored in the file.
inline std::vector<int> interlace_order(int height)
{
    std::vector<int> rows;
    const int starts[4] = {0, 4, 2, 1};
    const int steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int r = starts[pass]; r < height; r += steps[pass])
            rows.push_back(r);
    return rows;
}

// The pixels of an image in file order (interlaced or not).
inline std::vector<uint8_t> file_order(const std::vector<uint8_t>& pixels, int width, int height,
                                       bool interlaced)
{
    if (!interlaced)
        return pixels;
    std::vector<uint8_t> out;
    for (int r : interlace_order(height))
        out.insert(out.end(), pixels.begin() + r * width, pixels.begin() + (r + 1) * width);
    return out;
}

// A byte source over memory; get_bytes returns what is left.
// (The callbacks of a decoder's byte source.)
struct MemSource {
    Bytes bytes;
    size_t pos = 0;
    static int get_byte(void* u)
    {
        auto* s = static_cast<MemSource*>(u);
        return s->pos < s->bytes.size() ? s->bytes[s->pos++] : -1;
    }
    static int get_bytes(void* u, uint8_t* buf, int n)
    {
        auto* s = static_cast<MemSource*>(u);
        size_t k = std::min(static_cast<size_t>(n), s->bytes.size() - s->pos);
        std::memcpy(buf, s->bytes.data() + s->pos, k);
        s->pos += k;
        return static_cast<int>(k);
    }
};

}  // namespace gif_fixture
