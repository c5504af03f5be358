// Speed of the LZW codec on a 1024x768 screen of mixed content.
#include "files/lzw/lzw.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> screen()
{
    std::vector<uint8_t> px(1024 * 768);
    uint32_t state = 1;
    for (size_t i = 0; i < px.size(); ++i) {
        state = state * 214013u + 2531011u;
        size_t x = i % 1024, y = i / 1024;
        px[i] = (x < 512) ? static_cast<uint8_t>((x / 8 + y / 8) % 64) : static_cast<uint8_t>(state >> 24);
    }
    return px;
}

struct Src {
    const std::vector<uint8_t>* px;
    size_t pos;
    static int next(void* u)
    {
        auto* s = static_cast<Src*>(u);
        return s->pos < s->px->size() ? (*s->px)[s->pos++] : -1;
    }
};

bool sink_write(void* u, const uint8_t* d, size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(u);
    out->insert(out->end(), d, d + n);
    return true;
}

std::vector<uint8_t> encoded(const std::vector<uint8_t>& px)
{
    std::vector<uint8_t> out{8};
    Src src{&px, 0};
    lzw::compress(9, lzw::PixelSource{&src, Src::next}, lzw::ByteSink{&out, sink_write, nullptr});
    out.push_back(0);
    return out;
}

void BM_Compress(benchmark::State& state)
{
    const auto px = screen();
    for (auto _ : state)
        benchmark::DoNotOptimize(encoded(px));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(px.size()));
}
BENCHMARK(BM_Compress);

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

int count_row(void* u, const uint8_t*, int len)
{
    *static_cast<int64_t*>(u) += len;
    return 0;
}

void decode_bench(benchmark::State& state, bool fast)
{
    const auto data = encoded(screen());
    auto d = std::make_unique<lzw::Decoder>();
    d->fast_path = fast;
    int64_t pixels = 0;
    for (auto _ : state) {
        Mem m{&data, 0};
        d->source = lzw::ByteSource{&m, Mem::get_byte, Mem::get_bytes};
        d->rows = lzw::RowSink{&pixels, count_row};
        benchmark::DoNotOptimize(lzw::decoder(*d, 1024));
    }
    state.SetItemsProcessed(pixels);
}
void BM_DecodeFast(benchmark::State& state) { decode_bench(state, true); }
void BM_DecodeStack(benchmark::State& state) { decode_bench(state, false); }
BENCHMARK(BM_DecodeFast);
BENCHMARK(BM_DecodeStack);

}  // namespace
