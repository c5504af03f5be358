// Speed of the LZW codec on 1024x768 screens: one of mixed content (bands
// beside noise) and the escape-time picture of the default Mandelbrot view;
// the compressor fed a pixel at a time and a row at a time.
#include "files/lzw/lzw.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds two fixed test pictures, compresses them through small callback adapters and decodes the
// result again, timing each direction apart. Src hands out pixels and Mem hands out packed bytes,
// both by moving a cursor over a vector they don't own, while sink_write and count_row take the
// output. The cursors are used up by one run, so each timed round makes a new one.
std::vector<uint8_t> screen()
{
    std::vector<uint8_t> px(1024 * 768);
    uint32_t state = 1;
    for (size_t i = 0; i < px.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same noise on every
        // run. The top byte is used below because the low bits of such a generator repeat after
        // short periods.
        state = state * 214013u + 2531011u;
        size_t x = i % 1024, y = i / 1024;
        // The left half is made of 8 x 8 cells: x = 16, y = 8 gives (2 + 1) % 64 = 3. The right
        // half is noise over all 256 values, which compresses badly.
        px[i] = (x < 512) ? static_cast<uint8_t>((x / 8 + y / 8) % 64) : static_cast<uint8_t>(state >> 24);
    }
    return px;
}

// Escape counts of the Mandelbrot set over -2.5..1.5 x -1.5..1.5, at most
// 1000 iterations, colour count % 256, inside 1: the default batch image.
std::vector<uint8_t> fractal_screen()
{
    std::vector<uint8_t> px(1024 * 768);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            // Pixel (512, 384) lands on cr = -0.5, ci = 0. Row 0 is the top, at ci = 1.5.
            const double cr = -2.5 + 4.0 * x / 1024, ci = 1.5 - 3.0 * y / 768;
            double zr = 0, zi = 0;
            int n = 0;
            while (n < 1000 && zr * zr + zi * zi <= 4.0) {
                // The new real part waits in t because the next line still needs the old zr.
                const double t = zr * zr - zi * zi + cr;
                zi = 2 * zr * zi + ci;
                zr = t;
                ++n;
            }
            // An escape count of 300 is stored as 44, and one of 256 as 0.
            px[size_t(y) * 1024 + size_t(x)] = n == 1000 ? 1 : uint8_t(n % 256);
        }
    return px;
}

const std::vector<uint8_t>& image(int64_t which)
{
    // Both pictures are built on the first call, whichever is asked for, and live until the
    // program ends, so the returned reference stays valid. The benchmarks call image() before
    // their loops to keep this work out of the timing.
    static const std::vector<uint8_t> mixed = screen();
    static const std::vector<uint8_t> fractal = fractal_screen();
    return which == 1 ? fractal : mixed;
}

struct Src {
    const std::vector<uint8_t>* px;
    size_t pos;
    static int next(void* u)
    {
        auto* s = static_cast<Src*>(u);
        // The cast-free byte is 0..255, so -1 can mark the end without clashing with a pixel.
        return s->pos < s->px->size() ? (*s->px)[s->pos++] : -1;
    }
    static int32_t run(void* u, uint8_t* buffer, int32_t count)
    {
        auto* s = static_cast<Src*>(u);
        // The last request may be cut short, and at the end the result is 0. pos never passes the
        // size, so the subtraction can't wrap.
        const size_t n = std::min(static_cast<size_t>(count), s->px->size() - s->pos);
        std::memcpy(buffer, s->px->data() + s->pos, n);
        s->pos += n;
        return static_cast<int32_t>(n);
    }
};

int16_t no_event() { return 0; }

bool sink_write(void* u, const uint8_t* d, size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(u);
    out->insert(out->end(), d, d + n);
    return true;
}

std::vector<uint8_t> encoded(const std::vector<uint8_t>& px)
{
    // The vector starts with an 8 and is closed with a 0 after the compressor's output;
    // decode_bench gives the decoder this whole sequence.
    std::vector<uint8_t> out{8};
    Src src{&px, 0};
    lzw::compress(9, lzw::PixelSource{&src, Src::next}, lzw::ByteSink{&out, sink_write, nullptr});
    out.push_back(0);
    return out;
}

// Argument: 0 the mixed screen, 1 the fractal.
void BM_Compress(benchmark::State& state)
{
    const auto& px = image(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(encoded(px));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(px.size()));
}
BENCHMARK(BM_Compress)->Arg(0)->Arg(1);

// Rows of 1024 pixels with an event test after each, as a save feeds it.
void BM_CompressRows(benchmark::State& state)
{
    const auto& px = image(state.range(0));
    for (auto _ : state) {
        std::vector<uint8_t> out{8};
        Src src{&px, 0};
        // Here the single-pixel callback is null and the run callback supplies the pixels, in
        // contrast to encoded().
        lzw::compress(9, lzw::PixelSource{&src, nullptr, Src::run}, lzw::ByteSink{&out, sink_write, nullptr}, 1024,
                      lzw::Poll{no_event, nullptr});
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(px.size()));
}
BENCHMARK(BM_CompressRows)->Arg(0)->Arg(1);

struct Mem {
    const std::vector<uint8_t>* b;
    size_t pos;
    static int get_byte(void* u)
    {
        auto* m = static_cast<Mem*>(u);
        return m->pos < m->b->size() ? (*m->b)[m->pos++] : -1;
    }
    static int get_bytes(void* u, uint8_t* buf, int n)
    {
        auto* m = static_cast<Mem*>(u);
        size_t k = std::min(static_cast<size_t>(n), m->b->size() - m->pos);
        std::memcpy(buf, m->b->data() + m->pos, k);
        m->pos += k;
        return static_cast<int>(k);
    }
};

// Drops the pixels and adds up their number, so that storing rows doesn't weigh on the decoder's
// time.
int count_row(void* u, const uint8_t*, int len)
{
    *static_cast<int64_t*>(u) += len;
    return 0;
}

void decode_bench(benchmark::State& state, bool fast)
{
    // Encoded once, ahead of the timed loop, from the mixed screen.
    const auto data = encoded(screen());
    auto d = std::make_unique<lzw::Decoder>();
    d->fast_path = fast;
    int64_t pixels = 0;
    for (auto _ : state) {
        Mem m{&data, 0};
        // The decoder object is reused, but m is local to one round, so the source must be set
        // again or it would point to a dead cursor.
        d->source = lzw::ByteSource{&m, Mem::get_byte, Mem::get_bytes};
        d->rows = lzw::RowSink{&pixels, count_row};
        benchmark::DoNotOptimize(lzw::decoder(*d, 1024));
    }
    // Counts what the decoder really delivered to count_row; a complete screen adds 786,432.
    state.SetItemsProcessed(pixels);
}
void BM_DecodeFast(benchmark::State& state) { decode_bench(state, true); }
void BM_DecodeStack(benchmark::State& state) { decode_bench(state, false); }
BENCHMARK(BM_DecodeFast);
BENCHMARK(BM_DecodeStack);

}  // namespace
