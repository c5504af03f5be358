// Test helper: a GIF fixture described as a screen with images, built with
// the block builder, together with the composite the flattened output must
// show, and the checks of a flattened file by every independent reader.
#pragma once
#include "plainpic/gif_builder.h"
#include "plainpic/ref_gif.h"
#include "plainpic/tool_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace screen_fixture {

using gif_fixture::Bytes;
using gif_fixture::Palette;

enum class Ext { kNone, kGraphicControl, kComment, kApplication, kPlainText };

struct ImageSpec {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::optional<Palette> local;
    int min_code_size = 8;
    std::vector<int> block_sizes{255};
    std::vector<Ext> before;     // extensions written before the image
    Bytes pixels;                // natural row order, width * height
};

struct ScreenSpec {
    int width = 0, height = 0;
    std::optional<Palette> global;
    std::vector<ImageSpec> images;
    std::vector<Ext> after;      // extensions after the last image
    const char* signature = "GIF89a";
};

inline void write_ext(gif_fixture::Builder& b, Ext e)
{
    switch (e) {
    case Ext::kGraphicControl: b.graphic_control(); break;
    case Ext::kComment: b.comment("made for a test, with , ; ! inside"); break;
    case Ext::kApplication: b.application(); break;
    case Ext::kPlainText: b.plain_text(); break;
    case Ext::kNone: break;
    }
}

inline Bytes build(const ScreenSpec& s)
{
    gif_fixture::Builder b;
    b.header(s.width, s.height, s.global ? &*s.global : nullptr, s.signature);
    for (const ImageSpec& im : s.images) {
        for (Ext e : im.before)
            write_ext(b, e);
        b.descriptor(im.left, im.top, im.width, im.height, im.interlaced,
                     im.local ? &*im.local : nullptr);
        Bytes ordered = gif_fixture::file_order(im.pixels, im.width, im.height, im.interlaced);
        b.image_data(im.min_code_size, gif_fixture::literal_codes(ordered, im.min_code_size),
                     im.block_sizes);
    }
    for (Ext e : s.after)
        write_ext(b, e);
    b.trailer();
    return b.bytes;
}

// The screen after every image landed where it belongs, clipped to it.
inline Bytes composite(const ScreenSpec& s)
{
    Bytes screen(static_cast<size_t>(s.width) * static_cast<size_t>(s.height), 0);
    for (const ImageSpec& im : s.images)
        for (int r = 0; r < im.height; ++r)
            for (int c = 0; c < im.width; ++c) {
                long y = im.top + r, x = im.left + c;
                if (y < s.height && x < s.width)
                    screen[static_cast<size_t>(y * s.width + x)] =
                        im.pixels[static_cast<size_t>(r * im.width + c)];
            }
    return screen;
}

// The output's color table: all zero, the global table, then each local
// table over its first entries.
inline Bytes palette(const ScreenSpec& s)
{
    Bytes pal(768, 0);
    auto put = [&](const Palette& p) { std::copy(p.rgb.begin(), p.rgb.end(), pal.begin()); };
    if (s.global)
        put(*s.global);
    for (const ImageSpec& im : s.images)
        if (im.local)
            put(*im.local);
    return pal;
}

inline Bytes pattern(int width, int height, int seed, int modulo = 256)
{
    Bytes b;
    for (int i = 0; i < width * height; ++i)
        b.push_back(static_cast<uint8_t>((i * 7 + seed * 31 + (i / width) * 13) % modulo));
    return b;
}

// Deinterlaces an image read in file order.
inline Bytes natural_order(const Bytes& filed, int width, int height, bool interlaced)
{
    if (!interlaced)
        return filed;
    Bytes out(filed.size());
    std::vector<int> order = gif_fixture::interlace_order(height);
    for (size_t k = 0; k < order.size(); ++k)
        std::copy(filed.begin() + static_cast<long>(k) * width,
                  filed.begin() + static_cast<long>(k + 1) * width,
                  out.begin() + static_cast<long>(order[k]) * width);
    return out;
}

// Everything a flattened file must be: our own structural read, PIL,
// giftext and gif2rgb.  `independent` false limits it to the structural read
// (for screens the tools cannot show, such as 0 pixels).
inline void expect_flattened(const std::string& path, int width, int height, const Bytes& pixels,
                             const Bytes& pal, bool interlaced, bool independent = true)
{
    Bytes file = tool_run::read_file(path);
    ref_gif::File f = ref_gif::parse(file);
    ASSERT_TRUE(f.error.empty()) << f.error;
    EXPECT_EQ(f.signature, "GIF87a");
    EXPECT_EQ(f.width, width);
    EXPECT_EQ(f.height, height);
    EXPECT_EQ(f.packed, 0xE7);
    EXPECT_EQ(f.background, 0);
    EXPECT_EQ(f.aspect, 0);
    EXPECT_EQ(f.global_table, pal);
    EXPECT_EQ(f.extensions, 0);
    EXPECT_TRUE(f.trailer);
    EXPECT_EQ(f.trailing_bytes, 0u);
    ASSERT_EQ(f.images.size(), 1u);
    const ref_gif::Image& im = f.images[0];
    EXPECT_EQ(im.left, 0);
    EXPECT_EQ(im.top, 0);
    EXPECT_EQ(im.width, width);
    EXPECT_EQ(im.height, height);
    EXPECT_EQ(im.packed, interlaced ? 0x40 : 0x00);
    EXPECT_EQ(im.min_code_size, 8);
    for (size_t i = 0; i + 1 < im.block_sizes.size(); ++i)
        EXPECT_LE(im.block_sizes[i], 254);
    ref_gif::Decoded d = ref_gif::decode(8, im.data);
    EXPECT_TRUE(d.error.empty()) << d.error;
    EXPECT_TRUE(natural_order(d.pixels, width, height, interlaced) == pixels)
        << "our structural read differs";
    if (!independent)
        return;

    tool_run::PilView v = tool_run::pil_read(path);
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.version, "GIF87a");
    EXPECT_EQ(v.frames, 1);
    EXPECT_EQ(v.width, width);
    EXPECT_EQ(v.height, height);
    EXPECT_TRUE(v.pixels == pixels) << "PIL sees other pixels";
    std::vector<int> expect_pal(pal.begin(), pal.end());
    EXPECT_EQ(v.palette, expect_pal);
    for (const std::string& k : v.info_keys)
        EXPECT_TRUE(k == "version" || k == "background") << "PIL reports " << k;

    std::optional<std::string> text = tool_run::giftext(path);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(tool_run::count_of(*text, "Image #"), 1) << *text;
    EXPECT_EQ(tool_run::count_of(*text, "Extension"), 0) << *text;
    EXPECT_EQ(tool_run::count_of(*text, interlaced ? "Image is Interlaced" : "Image is Non Interlaced"), 1)
        << *text;
    EXPECT_EQ(tool_run::count_of(*text, "Screen Size - Width = " + std::to_string(width) +
                                            ", Height = " + std::to_string(height)),
              1)
        << *text;

    std::optional<Bytes> rgb = tool_run::gif2rgb(path);
    ASSERT_TRUE(rgb.has_value());
    Bytes expect_rgb;
    for (uint8_t p : pixels)
        for (int k = 0; k < 3; ++k)
            expect_rgb.push_back(pal[static_cast<size_t>(p) * 3 + static_cast<size_t>(k)]);
    EXPECT_TRUE(*rgb == expect_rgb) << "gif2rgb sees other colors";
}

// Runs plainpic on the fixture in a fresh scratch directory and checks the
// output against the composite.
inline void flatten_and_check(const ScreenSpec& s, bool interlace_output, bool independent = true)
{
    tool_run::Scratch dir;
    tool_run::write_file(dir.path("in.gif"), build(s));
    std::vector<std::string> args;
    if (interlace_output)
        args.push_back("-i");
    args.push_back("in.gif");
    args.push_back("out.gif");
    tool_run::Result r = tool_run::plainpic(dir, args);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_FALSE(dir.exists("PLAINPIC.TMP"));
    EXPECT_NE(r.out.find(" done. \n"), std::string::npos) << r.out;
    expect_flattened(dir.path("out.gif"), s.width, s.height, composite(s), palette(s),
                     interlace_output, independent);
}

}  // namespace screen_fixture
