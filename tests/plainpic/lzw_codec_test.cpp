// The LZW codec against an independent dictionary coder and hand-built
// code streams.
#include "files/lzw/lzw.h"
#include "plainpic/gif_builder.h"
#include "plainpic/ref_gif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

using gif_fixture::Bytes;
using gif_fixture::Code;
using gif_fixture::MemSource;

// ---------------------------------------------------------------- helpers

struct VectorPixels {
    const Bytes* pixels;
    size_t pos = 0;
    static int next(void* u)
    {
        auto* s = static_cast<VectorPixels*>(u);
        if (s->pos >= s->pixels->size())
            return -1;
        return (*s->pixels)[s->pos++];
    }
};

struct VectorSink {
    Bytes out;
    int packets = 0;
    int fail_at_packet = -1;   // this packet's write fails
    bool flushed = false;
    static bool write(void* u, const uint8_t* d, size_t n)
    {
        auto* s = static_cast<VectorSink*>(u);
        if (s->packets++ == s->fail_at_packet)
            return false;
        s->out.insert(s->out.end(), d, d + n);
        return true;
    }
    static bool flush(void* u)
    {
        static_cast<VectorSink*>(u)->flushed = true;
        return true;
    }
};

struct Encoded {
    int result = 0;
    Bytes blocks;      // sub-blocks as written (no terminator)
    size_t pixels_read = 0;
    ref_gif::Decoded ref;
    std::vector<int> block_sizes;
};

Encoded encode(const Bytes& pixels, int init_bits, int32_t row_length = 0, lzw::Poll poll = {},
               int fail_at_packet = -1)
{
    VectorPixels src{&pixels};
    VectorSink sink;
    sink.fail_at_packet = fail_at_packet;
    Encoded e;
    e.result = lzw::compress(init_bits, lzw::PixelSource{&src, VectorPixels::next},
                             lzw::ByteSink{&sink, VectorSink::write, VectorSink::flush}, row_length,
                             poll);
    e.blocks = sink.out;
    e.pixels_read = src.pos;
    Bytes data;
    for (size_t p = 0; p < e.blocks.size();) {
        int n = e.blocks[p];
        e.block_sizes.push_back(n);
        data.insert(data.end(), e.blocks.begin() + static_cast<long>(p) + 1,
                    e.blocks.begin() + static_cast<long>(p) + 1 + n);
        p += static_cast<size_t>(n) + 1;
    }
    e.ref = ref_gif::decode(init_bits - 1, data);
    return e;
}

Bytes noise(size_t n, int lo, int hi, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(lo, hi);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(d(rng));
    return b;
}

struct Rows {
    std::vector<Bytes> rows;
    int stop_after = -1;   // return -7 after this many rows
    static int put(void* u, const uint8_t* row, int len)
    {
        auto* r = static_cast<Rows*>(u);
        r->rows.emplace_back(row, row + len);
        if (static_cast<int>(r->rows.size()) == r->stop_after)
            return -7;
        return 0;
    }
};

struct DecodeRun {
    int result = 0;
    std::vector<Bytes> rows;
    uint32_t bad = 0;
    bool terminator = false;
    size_t consumed = 0;
};

int16_t (*g_decoder_poll)() = nullptr;

DecodeRun decode(const Bytes& stream, int linewidth, bool fast, int stop_after = -1,
                 uint8_t stale_fill = 0)
{
    auto d = std::make_unique<lzw::Decoder>();
    MemSource src{stream};
    Rows rows;
    rows.stop_after = stop_after;
    d->source = lzw::ByteSource{&src, MemSource::get_byte, MemSource::get_bytes};
    d->rows = lzw::RowSink{&rows, Rows::put};
    d->poll.poll = g_decoder_poll;
    d->fast_path = fast;
    std::memset(d->own_byte_buff, stale_fill, sizeof d->own_byte_buff);
    DecodeRun r;
    r.result = lzw::decoder(*d, linewidth);
    r.rows = rows.rows;
    r.bad = d->bad_code_count;
    r.terminator = d->terminator_consumed;
    r.consumed = src.pos;
    return r;
}

std::vector<Bytes> rows_of(const Bytes& pixels, int width)
{
    std::vector<Bytes> rows;
    for (size_t p = 0; p + static_cast<size_t>(width) <= pixels.size(); p += static_cast<size_t>(width))
        rows.emplace_back(pixels.begin() + static_cast<long>(p),
                          pixels.begin() + static_cast<long>(p) + width);
    return rows;
}

Bytes stream(int min_code_size, const std::vector<Code>& codes, std::vector<int> sizes = {255},
             bool terminator = true)
{
    Bytes b{static_cast<uint8_t>(min_code_size)};
    Bytes blocks = gif_fixture::sub_blocks(gif_fixture::pack_codes(codes), std::move(sizes), terminator);
    b.insert(b.end(), blocks.begin(), blocks.end());
    return b;
}

// Codes of the ideal coder with the widths a standard reader uses.
std::vector<Code> with_widths(const std::vector<int>& codes, int min_code_size)
{
    std::vector<Code> out;
    const int clear = 1 << min_code_size;
    int width = min_code_size + 1;
    int next = clear + 2;
    bool first = true;
    for (int c : codes) {
        out.push_back({c, width});
        if (c == clear) {
            width = min_code_size + 1;
            next = clear + 2;
            first = true;
            continue;
        }
        if (!first && next < 4096)
            ++next;
        first = false;
        if (next >= (1 << width) && width < 12)
            ++width;
    }
    return out;
}

// ---------------------------------------------------------------- compressor

TEST(LzwCompressor, CodeStreamsMatchTheStandardCoder)
{
    struct Case {
        const char* name;
        Bytes pixels;
        int init_bits;
    };
    Bytes stripes;
    for (int i = 0; i < 3000; ++i)
        stripes.push_back(static_cast<uint8_t>(1 + (i / 7) % 5));
    Bytes two;
    for (int i = 0; i < 500; ++i)
        two.push_back(static_cast<uint8_t>((i * i / 3) & 1));
    const Case cases[] = {
        {"one pixel", Bytes{0}, 9},
        {"one colour", Bytes(20000, 7), 9},
        {"stripes", stripes, 9},
        {"noise without zero pairs", noise(30000, 1, 255, 5), 9},
        {"two colours", two, 3},
        {"sixteen colours", noise(4000, 1, 15, 9), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoded e = encode(c.pixels, c.init_bits);
        EXPECT_EQ(e.result, lzw::kCompressDone);
        ASSERT_TRUE(e.ref.error.empty()) << e.ref.error;
        EXPECT_TRUE(e.ref.ended);
        EXPECT_EQ(e.ref.pixels, c.pixels);
        EXPECT_EQ(e.ref.codes, ref_gif::ideal_codes(c.pixels, c.init_bits - 1));
        EXPECT_EQ(e.ref.widths.front(), c.init_bits);
        // Packets of 254 bytes, the last one shorter.
        for (size_t i = 0; i + 1 < e.block_sizes.size(); ++i)
            EXPECT_EQ(e.block_sizes[i], 254);
        EXPECT_GE(e.block_sizes.back(), 1);
        EXPECT_LE(e.block_sizes.back(), 254);
    }
}

TEST(LzwCompressor, SmallStreamsHaveTheirExactCodes)
{
    // A 1x1 image of color 0; a 2-colour image at width 3 (clear 4, end 5).
    Encoded one = encode(Bytes{0}, 9);
    EXPECT_EQ(one.ref.codes, (std::vector<int>{256, 0, 257}));
    EXPECT_EQ(one.ref.widths, (std::vector<int>{9, 9, 9}));
    EXPECT_EQ(one.blocks, (Bytes{4, 0x00, 0x01, 0x04, 0x04}));

    Encoded two = encode(Bytes{1, 0, 1, 0, 1}, 3);
    EXPECT_EQ(two.ref.codes, (std::vector<int>{4, 1, 0, 6, 1, 5}));
    EXPECT_EQ(two.ref.widths, (std::vector<int>{3, 3, 3, 3, 4, 4}));

    Encoded none = encode(Bytes{}, 9);
    EXPECT_EQ(none.ref.codes, (std::vector<int>{256, 257}));
    EXPECT_EQ(none.result, lzw::kCompressDone);
}

TEST(LzwCompressor, FullTableEmitsClearAndGoesOnAtNineBits)
{
    Bytes pixels = noise(40000, 1, 255, 77);
    Encoded e = encode(pixels, 9);
    ASSERT_TRUE(e.ref.error.empty()) << e.ref.error;
    EXPECT_EQ(e.ref.pixels, pixels);
    int clears = 0;
    for (size_t i = 1; i < e.ref.codes.size(); ++i) {
        if (e.ref.codes[i] != 256)
            continue;
        ++clears;
        // The clear follows 4096 - 258 new codes, is written at 12 bits and
        // the stream goes on at 9 bits.
        EXPECT_EQ(e.ref.widths[i], 12);
        ASSERT_LT(i + 1, e.ref.codes.size());
        EXPECT_EQ(e.ref.widths[i + 1], 9);
    }
    EXPECT_GE(clears, 1);
}

// Strings homed at slot 0 are the pairs (16c, c); the string (0, 0) has the
// key 0.  Worked by hand for the pixels 16 1 0 0 32 2 0 0 5:
//   (16,1) takes slot 0; (0,0) probes from slot 0 to 5002 and takes it;
//   (32,2) homes at slot 0, probes to 5002, finds the key 0 there, which
//   ends the probe as a miss, and overwrites it; the second (0,0) then
//   probes 0 -> 5002 (key of (32,2), goes on) -> 5001 (empty): a miss where
//   the ideal coder finds code 260.
TEST(LzwCompressor, KeyZeroInsideTheProbeEndsItAsAMiss)
{
    const Bytes pixels{16, 1, 0, 0, 32, 2, 0, 0, 5};
    const std::vector<int> ideal{256, 16, 1, 0, 0, 32, 2, 260, 5, 257};
    const std::vector<int> ours{256, 16, 1, 0, 0, 32, 2, 0, 0, 5, 257};
    EXPECT_EQ(ref_gif::ideal_codes(pixels, 8), ideal);
    Encoded e = encode(pixels, 9);
    EXPECT_EQ(e.ref.codes, ours);
    EXPECT_EQ(e.ref.pixels, pixels);

    // Without the colliding pair (32,2) the key 0 stays and is found.
    const Bytes control{16, 1, 0, 0, 33, 2, 0, 0, 5};
    EXPECT_EQ(encode(control, 9).ref.codes, ref_gif::ideal_codes(control, 8));
}

int g_poll_calls = 0;
int g_wait_calls = 0;
int g_poll_stop_at = 0;        // answer `g_poll_answer` at this call
int16_t g_poll_answer = 0;
int16_t test_poll()
{
    ++g_poll_calls;
    return g_poll_calls == g_poll_stop_at ? g_poll_answer : 0;
}
int16_t test_wait()
{
    ++g_wait_calls;
    return 0;
}

TEST(LzwCompressor, PollAfterEachRow)
{
    struct Case {
        int16_t answer;
        int at_row;
        int result;
        size_t pixels_encoded;
        int waits;
    };
    const Case cases[] = {
        {0, 0, lzw::kCompressDone, 200, 0},
        {115, 3, lzw::kCompressDone, 200, 1},      // 's': wait once, go on
        {1, 3, lzw::kCompressInterrupted, 30, 0},  // any other event stops
        {-1, 1, lzw::kCompressInterrupted, 10, 0},
        {1, 20, lzw::kCompressInterrupted, 200, 0},  // after the last row
    };
    const Bytes pixels = noise(200, 0, 3, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer * 100 + c.at_row);
        g_poll_calls = g_wait_calls = 0;
        g_poll_stop_at = c.at_row;
        g_poll_answer = c.answer;
        Encoded e = encode(pixels, 3, 10, lzw::Poll{test_poll, test_wait});
        EXPECT_EQ(e.result, c.result);
        EXPECT_EQ(g_wait_calls, c.waits);
        ASSERT_TRUE(e.ref.error.empty()) << e.ref.error;
        EXPECT_TRUE(e.ref.ended);   // the stream still ends with its end code
        EXPECT_EQ(e.ref.pixels, Bytes(pixels.begin(), pixels.begin() + static_cast<long>(c.pixels_encoded)));
        EXPECT_EQ(g_poll_calls, c.result == lzw::kCompressDone ? 20 : c.at_row);
    }
}

TEST(LzwCompressor, WriteErrorStopsTheCompression)
{
    Bytes pixels = noise(20000, 0, 255, 3);
    Encoded e = encode(pixels, 9, 0, {}, 1);
    EXPECT_EQ(e.result, lzw::kCompressWriteError);
    EXPECT_LT(e.pixels_read, pixels.size());
}

// ------------------------------------------ compressor against a plain coder

// The compressor's stream written plainly, a pixel at a time: the hash of
// 5003 slots with its probe rule (past the home slot a key of 0 ends the
// probe as a miss), the width rule, a clear when the table is full, and
// packets of 254 bytes.
Bytes plain_hash_stream(const Bytes& pixels, int init_bits)
{
    constexpr int kSlots = 5003;
    const int clear = 1 << (init_bits - 1);
    std::vector<int32_t> key(kSlots, -1);
    std::vector<int> code(kSlots, 0);
    int width = init_bits;
    int next = clear + 2;
    bool back_to_first_width = false;
    Bytes data;
    uint32_t acc = 0;
    int bits = 0;
    auto emit = [&](int c) {
        acc |= uint32_t(c) << bits;
        for (bits += width; bits >= 8; bits -= 8) {
            data.push_back(uint8_t(acc));
            acc >>= 8;
        }
        if (back_to_first_width) {
            width = init_bits;
            back_to_first_width = false;
        } else if (next > (width == 12 ? 4096 : (1 << width) - 1)) {
            ++width;
        }
    };
    if (pixels.empty()) {
        emit(clear);
    } else {
        int ent = pixels[0];
        emit(clear);
        for (size_t n = 1; n < pixels.size(); ++n) {
            const int c = pixels[n];
            const int32_t k = (c << 12) + ent;
            int i = (c << 4) ^ ent;
            bool found = key[size_t(i)] == k;
            if (!found && key[size_t(i)] >= 0) {
                const int step = i == 0 ? 1 : kSlots - i;
                do {
                    i = (i - step + kSlots) % kSlots;
                    found = key[size_t(i)] == k;
                } while (!found && key[size_t(i)] > 0);
            }
            if (found) {
                ent = code[size_t(i)];
                continue;
            }
            emit(ent);
            ent = c;
            if (next < 4096) {
                key[size_t(i)] = k;
                code[size_t(i)] = next++;
            } else {
                std::fill(key.begin(), key.end(), -1);
                next = clear + 2;
                back_to_first_width = true;
                emit(clear);
            }
        }
        emit(ent);
    }
    emit(clear + 1);
    for (; bits > 0; bits -= 8) {
        data.push_back(uint8_t(acc));
        acc >>= 8;
    }
    Bytes out;
    for (size_t p = 0; p < data.size(); p += 254) {
        const size_t n = std::min<size_t>(254, data.size() - p);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(p), data.begin() + long(p + n));
    }
    return out;
}

// Runs of at most `most` pixels a call.
struct RunPixels {
    const Bytes* pixels;
    int32_t most;
    size_t pos = 0;
    static int32_t next(void* u, uint8_t* buffer, int32_t count)
    {
        auto* s = static_cast<RunPixels*>(u);
        const size_t n = std::min({size_t(count), size_t(s->most), s->pixels->size() - s->pos});
        if (n > 0)
            std::memcpy(buffer, s->pixels->data() + s->pos, n);
        s->pos += n;
        return int32_t(n);
    }
};

int16_t no_event() { return 0; }

// Bands of one colour, 1 to `longest` pixels each, the colours drifting
// like a fractal's; `zeros` in 16 of them are colour 0.
Bytes bands(size_t n, int colours, int longest, int zeros, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b;
    int colour = 0;
    while (b.size() < n) {
        if (int(rng() % 16) < zeros)
            colour = 0;
        else
            colour = (colour + 1 + int(rng() % 3)) % colours;
        b.insert(b.end(), std::min<size_t>(1 + rng() % unsigned(longest), n - b.size()), uint8_t(colour));
    }
    return b;
}

// Zero stretches among the pairs (16c, c), whose home is slot 0 as that of
// (0, 0): (0, 0) then goes further along and can end other probes.
Bytes zeros_after_home_pairs(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const unsigned pick = rng() % 8;
        if (pick < 3) {
            const int c = 1 + int(rng() % 15);
            b.push_back(uint8_t(16 * c));
            b.push_back(uint8_t(c));
        } else if (pick < 6) {
            b.insert(b.end(), 1 + rng() % 20, 0);
        } else {
            b.insert(b.end(), 1 + rng() % 8, uint8_t(rng() % 256));
        }
    }
    b.resize(n);
    return b;
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

TEST(LzwCompressor, StreamsEqualThePlainHashCoder)
{
    struct Case {
        std::string name;
        Bytes pixels;
        int init_bits;
    };
    const Bytes black_background = zeros_after_home_pairs(200000, 1);
    std::vector<Case> cases = {
        {"no pixels", {}, 9},
        {"one pixel", {0}, 9},
        {"two zeros", {0, 0}, 9},
        {"three zeros at 1 bit", {0, 0, 0}, 3},
        {"(0, 0) hides a string", {16, 1, 0, 0, 32, 2, 0, 0, 5}, 9},
        // The table fills and clears many times, (0, 0) comes and goes.
        {"black background", black_background, 9},
        {"bands with zero stretches", bands(300000, 256, 40, 9, 1), 9},
        {"few zeros", bands(200000, 256, 12, 1, 2), 9},
        {"noise blocks between bands",
         joined({noise(30000, 0, 255, 3), bands(120000, 200, 60, 2, 4), noise(20000, 0, 40, 5),
                 bands(80000, 256, 6, 8, 6)}),
         9},
        // A whole 1024 x 768 screen.
        {"screen", bands(1024 * 768, 256, 90, 3, 7), 9},
    };
    // Every colour depth from 1 to 8 bits, widths from the first to 12.
    for (int depth = 1; depth <= 8; ++depth) {
        const int colours = 1 << depth;
        const int init_bits = depth == 1 ? 3 : depth + 1;
        cases.push_back({std::to_string(depth) + "-bit bands", bands(60000, colours, 30, 5, unsigned(10 + depth)),
                         init_bits});
        cases.push_back({std::to_string(depth) + "-bit noise", noise(50000, 0, colours - 1, unsigned(20 + depth)),
                         init_bits});
    }
    // The black background is where the probe rule shows: its codes are
    // not those of a plain dictionary.
    const Encoded black = encode(black_background, 9);
    ASSERT_TRUE(black.ref.error.empty()) << black.ref.error;
    EXPECT_EQ(black.ref.pixels, black_background);
    EXPECT_NE(black.ref.codes, ref_gif::ideal_codes(black_background, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes want = plain_hash_stream(c.pixels, c.init_bits);
        // One pixel a call, runs of every size, and rows polled after.
        EXPECT_EQ(encode(c.pixels, c.init_bits).blocks, want);
        for (int32_t most : {1, 7, 4096}) {
            for (int32_t row : {0, 33}) {
                SCOPED_TRACE(std::to_string(most) + " pixels a call, rows of " + std::to_string(row));
                RunPixels src{&c.pixels, most};
                VectorSink sink;
                EXPECT_EQ(lzw::compress(c.init_bits, lzw::PixelSource{&src, nullptr, RunPixels::next},
                                        lzw::ByteSink{&sink, VectorSink::write, VectorSink::flush}, row,
                                        lzw::Poll{no_event, nullptr}),
                          lzw::kCompressDone);
                EXPECT_EQ(sink.out, want);
            }
        }
    }
}

// ---------------------------------------------------------------- decoder

struct DecoderCase {
    const char* name;
    Bytes stream;
    int linewidth;
    int result;
    Bytes pixels;        // all decoded pixels; the rows are the complete ones
    uint32_t bad = 0;
    bool terminator = false;
    int stop_after = -1;
};

std::vector<DecoderCase> decoder_cases()
{
    std::vector<DecoderCase> cases;
    const Bytes noise8 = noise(3000, 0, 255, 21);
    const Bytes stripes = [] {
        Bytes b;
        for (int i = 0; i < 6000; ++i)
            b.push_back(static_cast<uint8_t>((i / 13 + i / 97) % 4));
        return b;
    }();

    // Streams of the standard coder, whole and in odd sub-block sizes.
    cases.push_back({"ideal codes", stream(2, with_widths(ref_gif::ideal_codes(stripes, 2), 2)), 60,
                     0, stripes});
    cases.push_back({"odd sub-blocks", stream(2, with_widths(ref_gif::ideal_codes(stripes, 2), 2), {1, 7, 255, 3}),
                     100, 0, stripes});
    cases.push_back({"noise literal codes", stream(8, gif_fixture::literal_codes(noise8, 8)), 50, 0, noise8});
    {
        gif_fixture::LiteralOptions o;
        o.clear_before_growth = false;
        cases.push_back({"literal codes growing to 12 bits", stream(8, gif_fixture::literal_codes(noise8, 8, o)),
                         30, 0, noise8});
        Bytes many = noise(9000, 0, 255, 4);
        o.clear_when_full = false;
        cases.push_back({"at 12 bits no new entries until a clear",
                         stream(8, gif_fixture::literal_codes(many, 8, o)), 90, 0, many});
    }
    {
        // Missing first clear: the ideal stream without its clear decodes
        // the same.
        auto codes = with_widths(ref_gif::ideal_codes(stripes, 2), 2);
        codes.erase(codes.begin());
        cases.push_back({"missing first clear", stream(2, codes), 60, 0, stripes});
    }
    {
        gif_fixture::LiteralOptions o;
        o.double_clear = true;
        Bytes px = noise(500, 0, 15, 8);
        cases.push_back({"double clear", stream(4, gif_fixture::literal_codes(px, 4, o)), 25, 0, px});
        cases.push_back({"clear then end", stream(8, {{256, 9}, {257, 9}}), 4, 0, {}});
        cases.push_back({"clear clear end", stream(8, {{256, 9}, {256, 9}, {257, 9}}), 4, 0, {}});
    }
    // A code above the next free code: after 1, 2 the next free code is
    // 259; 300 is counted and decoded as 259 (the old string 2 and its first
    // pixel 2).
    cases.push_back({"code above next free", stream(8, {{256, 9}, {1, 9}, {2, 9}, {300, 9}, {257, 9}}),
                     2, 0, Bytes{1, 2, 2, 2}, 1});
    cases.push_back({"code above next free after clear",
                     stream(8, {{256, 9}, {400, 9}, {3, 9}, {257, 9}}), 2, 0, Bytes{0, 3}, 0});
    // Code sizes outside 2..9.
    cases.push_back({"code size 1", stream(1, {{2, 2}, {1, 2}, {3, 2}}), 1, lzw::kBadCodeSize, {}});
    cases.push_back({"code size 10", stream(10, {{1024, 11}, {1, 11}, {1025, 11}}), 1, lzw::kBadCodeSize, {}});
    cases.push_back({"no code size byte", Bytes{}, 4, -1, {}});
    {
        // Cut in the middle of the data: complete rows are kept.
        const Bytes px2 = noise(6000, 0, 3, 1);
        Bytes full = stream(2, with_widths(ref_gif::ideal_codes(px2, 2), 2));
        Bytes cut(full.begin(), full.begin() + 300);
        Bytes data;
        for (size_t p = 1; p < cut.size();) {
            size_t n = cut[p];
            data.insert(data.end(), cut.begin() + static_cast<long>(p) + 1,
                        cut.begin() + static_cast<long>(std::min(cut.size(), p + 1 + n)));
            p += n + 1;
        }
        Bytes expect = ref_gif::decode(2, data).pixels;
        cases.push_back({"cut stream (short read)", cut, 64, 0, expect});
        // A zero-length sub-block before the end code ends the data.
        Bytes early = stream(2, with_widths(ref_gif::ideal_codes(px2, 2), 2), {255}, false);
        early.resize(1 + 256 + 256);
        early.push_back(0);
        early.insert(early.end(), full.begin() + 1 + 512, full.end());
        Bytes d2(early.begin() + 2, early.begin() + 257);
        d2.insert(d2.end(), early.begin() + 258, early.begin() + 513);
        cases.push_back({"zero-length sub-block", early, 64, 0, ref_gif::decode(2, d2).pixels, 0, true});
    }
    {
        Bytes px = noise(100, 0, 3, 2);
        cases.push_back({"partial last row", stream(2, gif_fixture::literal_codes(px, 2)), 30, 0, px});
        cases.push_back({"row sink stops", stream(2, gif_fixture::literal_codes(px, 2)), 10, -7,
                         Bytes(px.begin(), px.begin() + 30), 0, false, 3});
    }
    return cases;
}

TEST(LzwDecoder, EdgeCasesOnBothPaths)
{
    for (const DecoderCase& c : decoder_cases()) {
        for (bool fast : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fast ? " fast" : " stack"));
            DecodeRun r = decode(c.stream, c.linewidth, fast, c.stop_after);
            EXPECT_EQ(r.result, c.result);
            std::vector<Bytes> expect = rows_of(c.pixels, c.linewidth);
            EXPECT_EQ(r.rows.size(), expect.size());
            EXPECT_TRUE(r.rows == expect);
            EXPECT_EQ(r.bad, c.bad);
            EXPECT_EQ(r.terminator, c.terminator);
        }
    }
}

TEST(LzwDecoder, FastPathEqualsStackPathOnEveryFixture)
{
    // Every decoder fixture plus our own streams at many row widths, so that
    // strings end exactly at, before and across row ends.
    std::vector<std::pair<Bytes, int>> inputs;
    for (const DecoderCase& c : decoder_cases())
        inputs.push_back({c.stream, c.linewidth});
    Bytes px;
    for (int i = 0; i < 20000; ++i)
        px.push_back(static_cast<uint8_t>((i % 17 < 9 ? 3 : i % 5) + (i / 500) % 2));
    Encoded e = encode(px, 9);
    Bytes s{8};
    s.insert(s.end(), e.blocks.begin(), e.blocks.end());
    s.push_back(0);
    for (int w : {1, 2, 3, 7, 16, 64, 99, 100, 255, 1000})
        inputs.push_back({s, w});
    for (const auto& [bytes, width] : inputs) {
        DecodeRun a = decode(bytes, width, false);
        DecodeRun b = decode(bytes, width, true);
        EXPECT_EQ(a.result, b.result);
        EXPECT_TRUE(a.rows == b.rows) << "width " << width;
        EXPECT_EQ(a.bad, b.bad);
    }
    DecodeRun all = decode(s, 100, true);
    Bytes joined;
    for (const Bytes& r : all.rows)
        joined.insert(joined.end(), r.begin(), r.end());
    EXPECT_EQ(joined, px);
}

int g_rows_before_event = 0;
int16_t row_event_poll() { return --g_rows_before_event == 0 ? 1 : 0; }

TEST(LzwDecoder, EventAfterARowStopsWithMinusOne)
{
    Bytes px = noise(400, 0, 3, 6);
    Bytes s = stream(2, gif_fixture::literal_codes(px, 2));
    for (bool fast : {false, true}) {
        g_rows_before_event = 2;
        g_decoder_poll = row_event_poll;
        DecodeRun r = decode(s, 20, fast);
        g_decoder_poll = nullptr;
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.rows.size(), 2u);
    }
}

TEST(LzwDecoder, ShortReadDecodesOnlyTheBytesRead)
{
    // The second sub-block claims 200 bytes but the source holds 5: stale
    // bytes of the buffer must not be decoded.  The pixels are those of the
    // bytes that were read.
    Bytes px(600, 1);
    auto codes = gif_fixture::literal_codes(px, 2);
    Bytes packed = gif_fixture::pack_codes(codes);
    Bytes s{2, 100};
    s.insert(s.end(), packed.begin(), packed.begin() + 100);
    s.push_back(200);
    s.insert(s.end(), packed.begin() + 100, packed.begin() + 105);
    Bytes read(packed.begin(), packed.begin() + 105);
    Bytes expect = ref_gif::decode(2, read).pixels;
    for (uint8_t stale : {0x00, 0x55, 0xFF}) {
        DecodeRun r = decode(s, 1, true, -1, stale);
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(r.rows == rows_of(expect, 1));
        EXPECT_FALSE(r.terminator);
    }
}

TEST(LzwDecoder, RejectsRowsOfNoPixels)
{
    Bytes s = stream(2, {{4, 3}, {1, 3}, {5, 3}});
    EXPECT_EQ(decode(s, 0, true).result, lzw::kBadLineWidth);
}

}  // namespace
