// The yardstick of the deep-zoom timings: the Mandelbrot set drawn pixel by
// pixel with MPFR numbers, the plain loop a program written on MPFR would
// run.  It takes the view as pelgrave's center-mag keyword gives it and the
// bits of pelgrave's bignum (8 bnlength), and places the pixel points where
// pelgrave's fixed point puts them (corners cut down to the fixed grid, the
// steps cut toward zero), so that both iterate the same points:
//
//     mpfr_mandel center-mag=0/1/1e20 maxiter=2000 size=320x240 bits=96
//
// It prints the sum of the iteration counts, the inside pixels and a
// checksum of the colours the counts give in a 256-colour image (the
// iteration count, from 256 on folded into 1..255, the inside colour 1),
// FNV-1a over the pixels row by row: the same checksum taken over the
// colour indices of pelgrave's saved image shows that both did the same
// work.  With colours=FILE it also writes the colours, one byte a pixel row
// by row (ImageMagick reads it as -size WxH -depth 8 gray:FILE), for a
// comparison pixel by pixel.
#include <mpfr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/mpfr/mpfr_orbit.h"

namespace {

struct Options {
    std::string cx = "0", cy = "1", mag = "1e20", colours;
    long maxiter = 2000, width = 320, height = 240, bits = 96, intbits = 8;
};

bool split3(const std::string& text, std::string& a, std::string& b, std::string& c)
{
    const size_t p = text.find('/'), q = p == std::string::npos ? p : text.find('/', p + 1);
    if (q == std::string::npos)
        return false;
    a = text.substr(0, p);
    b = text.substr(p + 1, q - p - 1);
    c = text.substr(q + 1);
    return !a.empty() && !b.empty() && !c.empty();
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos)
            return false;
        const std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
        if (key == "center-mag") {
            if (!split3(value, o.cx, o.cy, o.mag))
                return false;
        } else if (key == "maxiter") {
            o.maxiter = std::strtol(value.c_str(), nullptr, 10);
        } else if (key == "size") {
            if (std::sscanf(value.c_str(), "%ldx%ld", &o.width, &o.height) != 2)
                return false;
        } else if (key == "bits") {
            o.bits = std::strtol(value.c_str(), nullptr, 10);
        } else if (key == "colours") {
            o.colours = value;
        } else if (key == "intbits") {
            o.intbits = std::strtol(value.c_str(), nullptr, 10);
        } else {
            return false;
        }
    }
    return o.maxiter > 1 && o.width > 1 && o.height > 1 && o.bits > o.intbits && o.intbits > 0;
}

// v := v cut down to a multiple of 2^-fraction_bits (toward minus infinity,
// as a two's-complement fixed point drops its low bits).
void to_grid(mpfr_t v, long fraction_bits)
{
    mpfr_mul_2si(v, v, fraction_bits, MPFR_RNDN);
    mpfr_floor(v, v);
    mpfr_div_2si(v, v, fraction_bits, MPFR_RNDN);
}

// One axis of the view: low and high := centre -/+ half on the grid, step :=
// (high - low) / (pixels - 1) cut toward zero on the grid.
void axis(mpfr_t low, mpfr_t high, mpfr_t step, mpfr_srcptr centre, long double half, long pixels,
          long fraction_bits)
{
    mpfr_set_ld(step, half, MPFR_RNDN);
    mpfr_sub(low, centre, step, MPFR_RNDN);
    mpfr_add(high, centre, step, MPFR_RNDN);
    to_grid(low, fraction_bits);
    to_grid(high, fraction_bits);
    mpfr_sub(step, high, low, MPFR_RNDN);
    mpfr_div_ui(step, step, static_cast<unsigned long>(pixels - 1), MPFR_RNDZ);
    mpfr_mul_2si(step, step, fraction_bits, MPFR_RNDN);
    mpfr_trunc(step, step);
    mpfr_div_2si(step, step, fraction_bits, MPFR_RNDN);
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: mpfr_mandel center-mag=X/Y/MAG maxiter=N size=WxH bits=B [intbits=8] [colours=FILE]\n");
        return 2;
    }
    const long fraction = o.bits - o.intbits;
    // The corners: the centre plus and minus the half height 1/mag and the
    // half width h / 0.75, both in extended precision as pelgrave takes them.
    const long double mag = std::strtold(o.mag.c_str(), nullptr);
    const long double h = 1.0L / mag, w = h / 0.75L;
    const mpfr_prec_t wide = static_cast<mpfr_prec_t>(o.bits + 256);
    mpfr_t centre_x, centre_y, xmin, xmax, ymin, ymax, xdel, ydel, cx, cy;
    for (mpfr_ptr v : {centre_x, centre_y, xmin, xmax, ymin, ymax, xdel, ydel})
        mpfr_init2(v, wide);
    mpfr_set_str(centre_x, o.cx.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(centre_y, o.cy.c_str(), 10, MPFR_RNDN);
    axis(xmin, xmax, xdel, centre_x, w, o.width, fraction);
    axis(ymin, ymax, ydel, centre_y, h, o.height, fraction);

    // The loop at the bignum's bits from the pixel points xmin + col xdel,
    // ymax - row ydel.
    const mpfr_prec_t p = static_cast<mpfr_prec_t>(o.bits);
    mpfr_init2(cx, p);
    mpfr_init2(cy, p);
    MpfrOrbit orbit(p);
    uint64_t total = 0, inside = 0, hash = 1469598103934665603ull;
    std::vector<uint8_t> image;
    for (long row = 0; row < o.height; ++row) {
        for (long col = 0; col < o.width; ++col) {
            mpfr_mul_ui(cx, xdel, static_cast<unsigned long>(col), MPFR_RNDN);
            mpfr_add(cx, cx, xmin, MPFR_RNDN);
            mpfr_mul_ui(cy, ydel, static_cast<unsigned long>(row), MPFR_RNDN);
            mpfr_sub(cy, ymax, cy, MPFR_RNDN);
            const long n = orbit.count(cx, cy, o.maxiter);
            const bool escaped = n < o.maxiter;
            total += static_cast<uint64_t>(n);
            inside += escaped ? 0 : 1;
            const long colour = !escaped ? 1 : n >= 256 ? ((n - 1) % 255) + 1 : n;
            hash = (hash ^ static_cast<uint8_t>(colour)) * 1099511628211ull;
            image.push_back(static_cast<uint8_t>(colour));
        }
    }
    std::printf("iterations %llu inside %llu checksum %016llx\n", static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(inside), static_cast<unsigned long long>(hash));
    if (!o.colours.empty()) {
        FILE* f = std::fopen(o.colours.c_str(), "wb");
        if (f == nullptr || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "mpfr_mandel: cannot write %s\n", o.colours.c_str());
            return 3;
        }
    }
    for (mpfr_ptr v : {centre_x, centre_y, xmin, xmax, ymin, ymax, xdel, ydel, cx, cy})
        mpfr_clear(v);
    return 0;
}
