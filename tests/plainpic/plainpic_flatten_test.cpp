// plainpic flattens builder fixtures into one GIF87a image of the screen,
// checked by our structural read, PIL, giftext and gif2rgb.
#include "plainpic/screen_fixture.h"

#include <gtest/gtest.h>

namespace {

using screen_fixture::Ext;
using screen_fixture::ImageSpec;
using screen_fixture::ScreenSpec;
using screen_fixture::pattern;

// The fields not taken as arguments keep their ImageSpec defaults, and callers set them
// afterwards. A caller that picks a smaller colour table must also replace the pixels and the
// minimum code size, as the local table fixture does.
ImageSpec image(int left, int top, int width, int height, int seed, bool interlaced = false)
{
    ImageSpec im;
    im.left = left;
    im.top = top;
    im.width = width;
    im.height = height;
    im.interlaced = interlaced;
    im.pixels = pattern(width, height, seed);
    return im;
}

std::vector<std::pair<const char*, ScreenSpec>> fixtures()
{
    std::vector<std::pair<const char*, ScreenSpec>> all;
    {
        // Several images with offsets and an overlap; extensions of every
        // kind before, between and after the images.
        ScreenSpec s;
        s.width = 40;
        s.height = 30;
        s.global = gif_fixture::make_palette(7, 1);
        // Image a covers columns 0 to 11 and rows 0 to 9, and b starts at 5,4, so they share
        // columns 5 to 11 of rows 4 to 9. Only there does the painting order show in the
        // composite.
        ImageSpec a = image(0, 0, 12, 10, 1);
        a.before = {Ext::kApplication, Ext::kComment};
        ImageSpec b = image(5, 4, 20, 13, 2, true);
        // In GIF89a a graphic control applies to the next graphic block, which is the plain text
        // here and not image b.
        b.before = {Ext::kGraphicControl, Ext::kPlainText};
        // A GIF data sub-block may hold 1 to 255 bytes, so short and uneven blocks show that the
        // input reader joins codes across block borders.
        b.block_sizes = {1, 2, 3, 250};
        // 31 + 9 is 40 and 22 + 8 is 30, so this image ends exactly at the lower right corner of
        // the screen.
        ImageSpec c = image(31, 22, 9, 8, 3);
        c.block_sizes = {17};
        c.before = {Ext::kGraphicControl};
        s.images = {a, b, c};
        s.after = {Ext::kComment, Ext::kApplication, Ext::kPlainText};
        all.push_back({"offsets, overlap and extensions", s});
    }
    {
        // Local tables overwrite the first entries of the output table.
        ScreenSpec s;
        s.width = 24;
        s.height = 20;
        // The first argument is the size field of a GIF color table, which stands for 2 to the
        // power of field + 1 entries: 3 gives 16, 1 gives 4 and 7 gives 256.
        s.global = gif_fixture::make_palette(3, 2);   // 16 entries
        ImageSpec a = image(2, 3, 10, 9, 4);
        a.local = gif_fixture::make_palette(1, 3);    // 4 entries
        // Replaces the pixels made by image(), since the indexes must stay within the 4 entries of
        // this table. The code size of 2 bits below matches that range.
        a.pixels = pattern(10, 9, 4, 4);
        a.min_code_size = 2;
        ImageSpec b = image(8, 6, 16, 14, 5, true);
        // This table is larger than the global one of 16 entries, so b can use indexes the global
        // table lacks.
        b.local = gif_fixture::make_palette(4, 4);    // 32 entries
        b.pixels = pattern(16, 14, 5, 32);
        b.min_code_size = 5;
        s.images = {a, b};
        all.push_back({"local tables", s});
    }
    {
        // No global table at all: only the local one gives colors.
        ScreenSpec s;
        s.width = 17;
        s.height = 11;
        s.signature = "GIF87a";
        // The image fills the whole 17 x 11 screen, so no uncovered pixel is left that would need
        // a color from the absent global table.
        ImageSpec a = image(0, 0, 17, 11, 6, true);
        a.local = gif_fixture::make_palette(7, 5);
        s.images = {a};
        all.push_back({"no global table", s});
    }
    {
        // An image smaller than the screen; the rest stays color 0.
        ScreenSpec s;
        s.width = 33;
        s.height = 21;
        s.global = gif_fixture::make_palette(7, 6);
        // Covers columns 9 to 13 of rows 7 to 9, which is 15 of the 693 screen pixels.
        s.images = {image(9, 7, 5, 3, 7)};
        all.push_back({"small image", s});
    }
    return all;
}

TEST(PlainpicFlatten, BuilderFixturesGiveTheComposite)
{
    for (const auto& [name, spec] : fixtures())
        for (bool interlace : {false, true}) {
            // Names the fixture and the mode in failures reported from inside the shared helper,
            // which runs for all of them.
            SCOPED_TRACE(std::string(name) + (interlace ? " -i" : ""));
            screen_fixture::flatten_and_check(spec, interlace);
        }
}

// GIF interlacing sends rows 0, 8, ... first, then 4, 12, ..., then 2, 6, ..., then the odd rows.
// With one row only the first pass has work, the fourth joins at height 2, the third at 3 and the
// second at 5. Height 9 is the first to give pass one a second row, row 8.
TEST(PlainpicFlatten, InputHeightsOneToNineWithAndWithoutInterlace)
{
    for (int height = 1; height <= 9; ++height)
        for (bool interlaced_input : {false, true})
            for (bool interlace : {false, true}) {
                SCOPED_TRACE("height " + std::to_string(height) + (interlaced_input ? " interlaced" : "") +
                             (interlace ? " -i" : ""));
                ScreenSpec s;
                s.width = 6;
                s.height = height;
                s.global = gif_fixture::make_palette(7, height);
                // The pattern pixels are all overwritten below. The new values run from 1 to 8 *
                // 16 + 5 + 1 = 134, so they fit a byte and the 256-entry palette, none repeats
                // within an image, and none equals color 0 of an uncovered screen.
                ImageSpec im = image(0, 0, 6, height, height, interlaced_input);
                // Every row its own colors, so a row out of place shows.
                for (int r = 0; r < height; ++r)
                    for (int c = 0; c < 6; ++c)
                        im.pixels[static_cast<size_t>(r * 6 + c)] = static_cast<uint8_t>(r * 16 + c + 1);
                s.images = {im};
                // PIL, giftext and gif2rgb for the -i outputs; the others
                // with our own reader.
                screen_fixture::flatten_and_check(s, interlace, interlace);
            }
}

// A search for the last dot in the whole path would stop at "pics.d" and take the names as
// complete. Only the part after the last slash may decide whether .GIF is added.
TEST(PlainpicFlatten, DotInADirectoryNameDoesNotCountAsExtension)
{
    tool_run::Scratch dir;
    std::filesystem::create_directory(dir.path("pics.d"));
    ScreenSpec s;
    s.width = 4;
    s.height = 3;
    s.global = gif_fixture::make_palette(7, 9);
    s.images = {image(0, 0, 4, 3, 1)};
    // The input exists only with its suffix while the command line leaves it out, so a successful
    // run shows that the suffix was supplied.
    tool_run::write_file(dir.path("pics.d/in.GIF"), screen_fixture::build(s));
    tool_run::Result r = tool_run::plainpic(dir, {"pics.d/in", "pics.d/out"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(dir.exists("pics.d/out.GIF"));
    screen_fixture::expect_flattened(dir.path("pics.d/out.GIF"), 4, 3, screen_fixture::composite(s),
                                     screen_fixture::palette(s), false, false);
}

TEST(PlainpicFlatten, ConsoleTextOfARun)
{
    tool_run::Scratch dir;
    ScreenSpec s;
    s.width = 5;
    s.height = 3;
    s.global = gif_fixture::make_palette(0, 1);
    s.images = {image(1, 2, 2, 1, 1)};
    s.images[0].pixels = {1, 0};
    // GIF sets 2 as the smallest minimum code size, even for a table of two colors like this one.
    s.images[0].min_code_size = 2;
    tool_run::write_file(dir.path("in.gif"), screen_fixture::build(s));
    tool_run::Result r = tool_run::plainpic(dir, {"in.gif", "out.gif"});
    EXPECT_EQ(r.exit_code, 0);
    // The whole text is compared, spaces and carriage returns included. Each \r sends the cursor
    // back to the line start, and the run of spaces then blanks the old progress text. The sizes
    // are those of the 5x3 screen, not of the 2x1 image.
    EXPECT_EQ(r.out, " creating a temporary disk file 5x3 bytes long\n"
                     " ... writing line 0 of 3 \r" +
                         std::string(38, ' ') + "\r processing input image at offset 1,2\n"
                         " generating output image of size 5x3 using compress compression\n" +
                         std::string(39, ' ') + "\r done. \n");
}

TEST(PlainpicFlatten, ProgressLinesAndTheMegabyteNote)
{
    struct Case {
        int width, height;
        bool note;
    };
    // 1200 x 1000 is 1,200,000 pixels, above 1,048,576, and 1024 x 768 is 786,432, below it. The
    // pair pins the note to a limit somewhere between the two.
    for (const Case& c : {Case{1200, 1000, true}, Case{1024, 768, false}}) {
        SCOPED_TRACE(c.width);
        tool_run::Scratch dir;
        ScreenSpec s;
        s.width = c.width;
        s.height = c.height;
        s.global = gif_fixture::make_palette(7, 3);
        s.images = {image(100, 50, 30, 20, 2)};
        tool_run::write_file(dir.path("in.gif"), screen_fixture::build(s));
        tool_run::Result r = tool_run::plainpic(dir, {"-i", "in.gif", "out.gif"});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(tool_run::count_of(r.out, " (note that we're talking about a 2+MB file here)\n"),
                  c.note ? 1 : 0);
        // The shorter phrase also catches a note that names some other size, which the exact count
        // above would miss.
        EXPECT_EQ(tool_run::count_of(r.out, "MB file here"), c.note ? 1 : 0);
        // Builds the progress lines as one unbroken string, so the search below fails if a line is
        // absent, out of order or interrupted by other output.
        std::string expect;
        for (int row = 0; row < c.height; row += 10)
            expect += " ... writing line " + std::to_string(row) + " of " + std::to_string(c.height) + " \r";
        EXPECT_NE(r.out.find(expect + std::string(38, ' ') + "\r"), std::string::npos);
        // Rounds up to one line per started group of ten rows: 1000 rows give 100 lines, and 768
        // give 77, the last for row 760. The count rules out extra lines elsewhere in the output.
        EXPECT_EQ(tool_run::count_of(r.out, " ... writing line"), (c.height + 9) / 10);
        if (c.note)
            screen_fixture::expect_flattened(dir.path("out.gif"), c.width, c.height,
                                             screen_fixture::composite(s), screen_fixture::palette(s),
                                             true);
    }
}

}  // namespace
