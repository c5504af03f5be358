// The piece joiner (makemig): pieces made with the GIF fixture builder are
// joined by the built program in a batch run of its own directory, and the
// joined file is read back by PIL and giftext.  Fatal input ends the run
// with 1, read and write errors with 3, and neither leaves a changed
// kelvmig.gif, a temporary copy or a deleted piece behind.
#include "files/multi_image_join.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_fixture.h"
#include "files/keyword_rows_files.h"
#include "plainpic/gif_builder.h"
#include "plainpic/tool_run.h"
#include "services/service_hooks.h"

namespace {

using gif_fixture::Builder;
using gif_fixture::Bytes;
using gif_fixture::Palette;

// One piece: its size, its global table's size field, a local table's size
// field (-1: none) and whether extension blocks and a stray byte surround
// its image.
struct PieceShape {
    int width = 4, height = 3;
    // A size field f stands for 2 << f entries, so 2 gives the 8 colors named in the messages
    // below.
    int global_bits = 2;
    // Zero is a real size field, a table of two entries, so the absence of a table needs a
    // negative value.
    int local_bits = -1;
    bool extensions = true;
    // Goes into the palettes and the pixel pattern, so that pieces of one grid differ and an image
    // in the wrong place changes the screen.
    int seed = 0;
};

// A built piece and where its parts lie, for cutting it short.
struct Piece {
    Bytes bytes;
    std::vector<uint8_t> pixels;
    // local stays empty when the piece has no local table; expected_screen tells the two kinds
    // apart by that.
    Palette global, local;
    // Each offset is a length for cut: keeping that many bytes ends the piece inside, or just
    // before, the part named.
    size_t in_global_table = 0, in_extension = 0, in_descriptor = 0, in_local_table = 0,
           in_code_size = 0, in_sub_block = 0, before_trailer = 0;
};

Piece make_piece(const PieceShape& s)
{
    Piece p;
    p.global = gif_fixture::make_palette(s.global_bits, 1 + s.seed);
    const bool local = s.local_bits >= 0;
    if (local)
        p.local = gif_fixture::make_palette(s.local_bits, 50 + s.seed);
    // The pixels must fit the table the image is shown with. With an 8-entry global and a 2-entry
    // local table, only the values 0 and 1 may occur, so the local size decides.
    const int bits = local ? s.local_bits : s.global_bits;
    const int entries = 2 << bits;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            p.pixels.push_back(static_cast<uint8_t>((x * 3 + y * 5 + s.seed) % entries));
    Builder b;
    b.header(s.width, s.height, &p.global);
    // A GIF's signature and screen descriptor take 13 bytes, so this cut leaves two bytes of the
    // first color.
    p.in_global_table = 13 + 2;
    if (s.extensions) {
        p.in_extension = b.bytes.size() + 5;
        b.application().comment("before");
    }
    b.byte(0x00);   // a stray byte between blocks
    if (s.extensions)
        b.graphic_control();
    // A descriptor is a separator and nine bytes of fields; four bytes leave the position
    // incomplete.
    p.in_descriptor = b.bytes.size() + 4;
    b.descriptor(0, 0, s.width, s.height, false, local ? &p.local : nullptr);
    // The descriptor call has just written the local table, so two bytes back lies within its last
    // color. Without a local table nothing is subtracted and the offset equals in_code_size.
    p.in_local_table = b.bytes.size() - (local ? 2 : 0);
    p.in_code_size = b.bytes.size();
    // GIF allows no minimum code size below 2, so the two-entry table (bits 0) gets 2 as well;
    // bits 2 gives 3 and bits 7 gives 8.
    const int code_size = std::max(2, bits + 1);
    b.image_data(code_size, gif_fixture::literal_codes(p.pixels, code_size), {7});
    // The image data ends with a zero-length block; dropping it and one byte more leaves the last
    // data sub-block short of its stated length.
    p.in_sub_block = b.bytes.size() - 2;
    if (s.extensions)
        b.plain_text().comment("after");
    p.before_trailer = b.bytes.size();
    b.trailer();
    p.bytes = b.bytes;
    return p;
}

// A piece of nothing but a header of that size (for the size checks).
Bytes header_only(int width, int height)
{
    const Palette global = gif_fixture::make_palette(2, 1);
    return Builder().header(width, height, &global).trailer().bytes;
}

// Column first, then row, one character each: (1, 0) gives kvmig_10.gif and column 35 with row 0
// gives kvmig_z0.gif. An index must stay within 0 to 35, as 36 would run past 'z'.
std::string piece_name(int column, int row)
{
    auto c = [](int i) { return static_cast<char>(i < 10 ? '0' + i : 'a' + (i - 10)); };
    return std::string("kvmig_") + c(column) + c(row) + ".gif";
}

// What PIL sees in the joined file.
struct PilFrames {
    // Set last, after the probe's output has been read; the tests assert it before they look at
    // any other field.
    bool ok = false;
    std::string version;
    int width = 0, height = 0, frames = 0;
    std::vector<std::vector<int>> boxes;   // left, top, right, bottom
    std::vector<std::string> info_keys;
    Bytes screen;                          // RGB after the last frame
};

// Runs the probe script on the joined file and parses its output, in which a key is followed by
// its values. Without a usable Python the result comes back with ok false and no message, while a
// failing script also records its output as a test failure.
PilFrames pil_frames(const std::string& gif)
{
    PilFrames v;
    if (!tool_run::python_ready())
        return v;
    const std::string rgb = gif + ".rgb";
    tool_run::Options o;
    o.merge_stderr = true;
    const tool_run::Result r = tool_run::run(
        {tool_run::kPython, std::string(PELGRAVE_SOURCE_DIR) + "/tests/files/multi_image_probe.py", gif, rgb}, o);
    if (r.exit_code != 0) {
        ADD_FAILURE() << "PIL could not read " << gif << ":\n" << r.out;
        return v;
    }
    std::istringstream in(r.out);
    std::string key;
    while (in >> key) {
        if (key == "version")
            in >> v.version;
        else if (key == "size")
            in >> v.width >> v.height;
        else if (key == "frames")
            in >> v.frames;
        else if (key == "frame") {
            std::vector<int> box(4);
            in >> box[0] >> box[1] >> box[2] >> box[3];
            v.boxes.push_back(box);
        } else if (key == "info") {
            // The count comes before the names; it keeps a name such as "version", which is also a
            // key, from being read as a key by the loop.
            int n;
            in >> n;
            v.info_keys.resize(static_cast<size_t>(n));
            for (std::string& k : v.info_keys)
                in >> k;
        }
    }
    v.screen = tool_run::read_file(rgb);
    std::filesystem::remove(rgb);
    v.ok = true;
    return v;
}

// giftext's image records: left, top, width, height and whether the image
// has its own colour map, in file order.
struct GiftextImage {
    int left, top, width, height;
    bool own_map;
};

struct GiftextView {
    std::vector<GiftextImage> images;
    std::string text;
};

// Picks the image records out of giftext's listing in file order, so the k-th entry can be
// compared with the k-th piece. Gives nullopt when tool_run::giftext returned no text.
std::optional<GiftextView> giftext_view(const std::string& gif)
{
    const std::optional<std::string> text = tool_run::giftext(gif);
    if (!text)
        return std::nullopt;
    GiftextView v;
    v.text = *text;
    // A record's line ends "Left = 0, Top = 0, Width = 64, Height = 48.";
    // the next line is the interlace's, and the one after it begins "Image
    // Has Color Map." or "No Image Color Map.".
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("Left = ");
        if (at == std::string::npos)
            continue;
        GiftextImage image{};
        char stop = 0;
        // All five conversions must succeed: four numbers and the character after the height,
        // which has to be a period. A line that has "Left = " but goes on differently is skipped
        // and not taken for an image.
        if (std::sscanf(line.c_str() + at, "Left = %d, Top = %d, Width = %d, Height = %d%c", &image.left, &image.top,
                        &image.width, &image.height, &stop) != 5 ||
            stop != '.')
            continue;
        // After the interlace line only the first word of the map line is taken, "Image" for an
        // own map or "No" for none. The rest of that line is read by the outer loop and passed
        // over, as it has no "Left = ".
        std::string interlace, map;
        if (!std::getline(in, interlace) || !(in >> map))
            break;
        image.own_map = map == "Image";
        v.images.push_back(image);
    }
    return v;
}

// Adds byte-level access to dir_, where the run finds its pieces and leaves its output. Tests with
// several rounds share this directory, so each round empties it first.
class MultiImageJoin : public BatchRun {
protected:
    void put(const std::string& name, const Bytes& bytes) const { tool_run::write_file(dir_ + "/" + name, bytes); }
    Bytes get(const std::string& name) const { return tool_run::read_file(dir_ + "/" + name); }
    std::string joined() const { return dir_ + "/kelvmig.gif"; }
};

const Bytes old_output = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

// Expected RGB screen of a grid of pieces of one size: an image with a
// local table shows in its own colours, every other one in the first
// piece's global table (the pieces' own global tables differ).
Bytes expected_screen(const std::map<std::pair<int, int>, Piece>& pieces, int columns, int rows, int w, int h)
{
    // Three bytes per pixel, row by row over the whole screen: a 2 by 2 grid of 5 x 3 pieces needs
    // 10 * 6 * 3 = 180 bytes.
    Bytes screen(static_cast<size_t>(columns * w) * static_cast<size_t>(rows * h) * 3);
    const std::vector<uint8_t>& global = pieces.at({0, 0}).global.rgb;
    for (const auto& [at, piece] : pieces) {
        const std::vector<uint8_t>& table = piece.local.rgb.empty() ? global : piece.local.rgb;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t index = piece.pixels[static_cast<size_t>(y * w + x)];
                // at holds column, then row. In a 2 by 2 grid of 5 x 3 pieces, pixel (2, 1) of
                // piece (1, 1) lies on screen row 4 and column 7, so its bytes start at (4 * 10 +
                // 7) * 3 = 141.
                const size_t to = (static_cast<size_t>(at.second * h + y) * static_cast<size_t>(columns * w) +
                                   static_cast<size_t>(at.first * w + x)) * 3;
                for (int k = 0; k < 3; ++k)
                    screen[to + static_cast<size_t>(k)] = table[index * 3 + static_cast<size_t>(k)];
            }
    }
    return screen;
}

// Grids of pieces with extension blocks around their images, some with a
// local table smaller than the global one: every image lands at its place
// with its own table, and no extension survives.
TEST_F(MultiImageJoin, GridsKeepOffsetsAndTablesAndDropExtensions)
{
    struct Grid {
        int columns, rows;
        std::vector<bool> local;   // per piece in reading order
    };
    // Two grids are not square, so swapping columns and rows would give other file names and
    // totals. In the 2 by 2 grid the local tables lie on one diagonal, next to pieces without.
    const Grid grids[] = {{3, 1, {false, true, false}}, {1, 2, {true, false}}, {2, 2, {false, true, true, false}}};
    for (const Grid& g : grids) {
        SCOPED_TRACE(std::to_string(g.columns) + "x" + std::to_string(g.rows));
        for (const std::string& f : files())
            std::filesystem::remove(dir_ + "/" + f);
        std::map<std::pair<int, int>, Piece> pieces;
        int k = 0;
        for (int row = 0; row < g.rows; ++row)
            for (int column = 0; column < g.columns; ++column, ++k) {
                PieceShape s;
                s.width = 5;
                s.height = 3;
                s.local_bits = g.local[static_cast<size_t>(k)] ? 0 : -1;
                s.seed = k;
                Piece p = make_piece(s);
                put(piece_name(column, row), p.bytes);
                pieces.emplace(std::make_pair(column, row), std::move(p));
            }
        const Outcome r = run("batch=yes makemig=" + std::to_string(g.columns) + "/" + std::to_string(g.rows));
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(r.errors.find(" \n Generating multi-image GIF file kelvmig.gif using " + std::to_string(g.columns) +
                                " X and " + std::to_string(g.rows) + " Y components\n\n"),
                  std::string::npos)
            << r.errors;
        EXPECT_NE(r.errors.find("File kelvmig.gif has been created (and its component files deleted)\n"),
                  std::string::npos)
            << r.errors;
        EXPECT_EQ(files(), std::vector<std::string>{"kelvmig.gif"});

        const Bytes out = get("kelvmig.gif");
        // The fixed offsets read below need the 13 bytes of signature and screen descriptor: width
        // at 6, height at 8, aspect at 12.
        ASSERT_GE(out.size(), 13u);
        EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF87a");
        EXPECT_EQ(u16(out, 6), 5 * g.columns);
        EXPECT_EQ(u16(out, 8), 3 * g.rows);
        EXPECT_EQ(out[12], 0);   // aspect

        const std::optional<GiftextView> text = giftext_view(joined());
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(tool_run::count_of(text->text, "Extension"), 0) << text->text;
        ASSERT_EQ(text->images.size(), pieces.size()) << text->text;
        // Counts in the same reading order as when the pieces were built, so the images must
        // appear in the file row by row.
        k = 0;
        for (int row = 0; row < g.rows; ++row)
            for (int column = 0; column < g.columns; ++column, ++k) {
                const GiftextImage& im = text->images[static_cast<size_t>(k)];
                EXPECT_EQ(im.left, 5 * column);
                EXPECT_EQ(im.top, 3 * row);
                EXPECT_EQ(im.width, 5);
                EXPECT_EQ(im.height, 3);
                EXPECT_EQ(im.own_map, g.local[static_cast<size_t>(k)]) << text->text;
            }

        const PilFrames v = pil_frames(joined());
        ASSERT_TRUE(v.ok);
        EXPECT_EQ(v.version, "GIF87a");
        EXPECT_EQ(v.frames, static_cast<int>(pieces.size()));
        // PIL reports these two for a plain GIF with a global table; a surviving extension would
        // add keys such as the comment or the duration.
        for (const std::string& key : v.info_keys)
            EXPECT_TRUE(key == "version" || key == "background") << "PIL sees " << key;
        EXPECT_TRUE(v.screen == expected_screen(pieces, g.columns, g.rows, 5, 3));
    }
}

// Four 320 by 200 pieces make a 640 by 400 screen, and the new file
// replaces an old one.
TEST_F(MultiImageJoin, FourPiecesMakeOneScreen)
{
    put("kelvmig.gif", old_output);
    std::map<std::pair<int, int>, Piece> pieces;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            PieceShape s;
            s.width = 320;
            s.height = 200;
            s.global_bits = 7;
            s.seed = 17 * (row * 2 + column);
            // True for (0, 0) and (1, 1) only, so pieces with and without extension blocks meet in
            // one file.
            s.extensions = column == row;
            Piece p = make_piece(s);
            put(piece_name(column, row), p.bytes);
            pieces.emplace(std::make_pair(column, row), std::move(p));
        }
    const Outcome r = run("batch=yes makemig=2/2");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(files(), std::vector<std::string>{"kelvmig.gif"});
    const Bytes out = get("kelvmig.gif");
    EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF87a");
    EXPECT_EQ(u16(out, 6), 640);
    EXPECT_EQ(u16(out, 8), 400);
    const PilFrames v = pil_frames(joined());
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.width, 640);
    EXPECT_EQ(v.height, 400);
    // Right and bottom lie one past the last pixel, so neighbours share the values 320 and 200
    // without overlapping.
    EXPECT_EQ(v.boxes, (std::vector<std::vector<int>>{
                           {0, 0, 320, 200}, {320, 0, 640, 200}, {0, 200, 320, 400}, {320, 200, 640, 400}}));
    EXPECT_TRUE(v.screen == expected_screen(pieces, 2, 2, 320, 200));
}

// Totals of exactly 65535 pass (the pieces hold no image, only a header).
TEST_F(MultiImageJoin, TotalsOfExactly65535Pass)
{
    // 5 * 13107 = 65535 across, and one row of 65535 down; larger totals are refused, as the
    // failed joins show with 65536 and 65538.
    for (int column = 0; column < 5; ++column)
        put(piece_name(column, 0), header_only(13107, 65535));
    const Outcome r = run("batch=yes makemig=5/1");
    ASSERT_EQ(r.status, 0) << r.errors;
    const Bytes out = get("kelvmig.gif");
    EXPECT_EQ(u16(out, 6), 65535);
    EXPECT_EQ(u16(out, 8), 65535);
}

struct FailedJoin {
    const char* name;
    const char* grid;                          // the makemig value
    std::vector<std::pair<std::string, Bytes>> pieces;
    const char* script;                        // injected failures, "" none
    int status;
    std::string text;
    // Created after the pieces are written, so a name must not be in both lists.
    std::vector<std::string> directories = {};   // made where a piece should be
};

Bytes small_piece(int width = 4, int height = 3, int global_bits = 2, int local_bits = -1)
{
    PieceShape s;
    s.width = width;
    s.height = height;
    s.global_bits = global_bits;
    s.local_bits = local_bits;
    return make_piece(s).bytes;
}

// length must not exceed bytes.size(), or the range runs past the end. The offsets noted by
// make_piece keep within their own piece.
Bytes cut(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)); }

// Every failed join ends the batch run with its status and its text, keeps
// an old kelvmig.gif byte for byte and keeps every piece; no temporary
// copy is left.
TEST_F(MultiImageJoin, FailedJoinsChangeNothing)
{
    const Bytes good = small_piece();
    PieceShape with_local;
    with_local.local_bits = 0;
    // Same size and global table as good, so the comparison with the first piece passes and a cut
    // of this one is what ends the run. Its local table and extension blocks give each of those
    // cuts a part to end in.
    const Piece local = make_piece(with_local);
    const std::string early =
        "\a Process failed = early EOF on input file kvmig_10.gif: the file ends early; render that piece again\n";
    const std::string other = "File kvmig_10.gif doesn't have the same resolution as its predecessors! It is ";
    const std::string pieces_of_two = "; makemig=2/1 joins the pieces kvmig_00.gif to kvmig_10.gif of the current "
                                      "directory, which makemig.sh renders first\n";
    // The order of checks shows in some cases. With header_only(2, 21846) and three rows the total
    // is 65538, and it is refused although the second piece does not exist, so the totals are
    // checked before that piece is opened. Two widths of 32768 make 65536, one above the limit.
    // For 36 columns the message about the missing second piece shows that the count itself was
    // accepted.
    const std::vector<FailedJoin> cases = {
        // Fatal input: status 1.
        {"first piece missing", "1/1", {}, "", 1,
         "Can't open file kvmig_00.gif: No such file or directory; makemig=1/1 joins the piece kvmig_00.gif of "
         "the current directory, which makemig.sh renders first\n"},
        {"piece missing", "2/1", {{"kvmig_00.gif", good}}, "", 1,
         "Can't open file kvmig_10.gif: No such file or directory" + pieces_of_two},
        {"missing in the second row", "2/2", {{"kvmig_00.gif", good}, {"kvmig_10.gif", good}, {"kvmig_01.gif", good}},
         "", 1,
         "Can't open file kvmig_11.gif: No such file or directory; makemig=2/2 joins the pieces kvmig_00.gif to "
         "kvmig_11.gif of the current directory, which makemig.sh renders first\n"},
        {"piece not opened", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", good}}, "fail open *kvmig_10.gif* 1", 1,
         "Can't open file kvmig_10.gif: Permission denied" + pieces_of_two},
        {"other width", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", small_piece(5, 3)}}, "", 1,
         other + "5 x 3 in 8 colors, kvmig_00.gif 4 x 3 in 8; render every piece with the same kvsetup.ini\n"},
        {"other height", "1/2", {{"kvmig_00.gif", good}, {"kvmig_01.gif", small_piece(4, 2)}}, "", 1,
         "File kvmig_01.gif doesn't have the same resolution as its predecessors! It is 4 x 2 in 8 colors, "
         "kvmig_00.gif 4 x 3 in 8; render every piece with the same kvsetup.ini\n"},
        {"other table size", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", small_piece(4, 3, 3)}}, "", 1,
         other + "4 x 3 in 16 colors, kvmig_00.gif 4 x 3 in 8; render every piece with the same kvsetup.ini\n"},
        // Counts of pieces outside 1..36 (one character names each column
        // and row): the argument is refused, status 2; 36 is joined.
        {"no columns", "0/1", {{"kvmig_00.gif", good}}, "", 2, "the argument:\n  makemig=0/1\n"},
        {"negative rows", "1/-2", {{"kvmig_00.gif", good}}, "", 2, "the argument:\n  makemig=1/-2\n"},
        {"37 columns", "37/1", {{"kvmig_00.gif", good}}, "", 2, "the argument:\n  makemig=37/1\n"},
        {"columns cut to 16 bits", "65536/1", {{"kvmig_00.gif", good}}, "", 2, "the argument:\n  makemig=65536/1\n"},
        {"rows cut to 16 bits", "3/70000", {{"kvmig_00.gif", good}}, "", 2, "the argument:\n  makemig=3/70000\n"},
        {"columns past 32 bits", "2147483648/1", {{"kvmig_00.gif", good}}, "", 2,
         "the argument:\n  makemig=2147483648/1\n"},
        {"not a count", "x/1", {{"kvmig_00.gif", good}}, "", 2, "the argument:\n  makemig=x/1\n"},
        {"36 columns, the second missing", "36/1", {{"kvmig_00.gif", good}}, "", 1,
         "Can't open file kvmig_10.gif: No such file or directory; makemig=36/1 joins the pieces kvmig_00.gif to "
         "kvmig_z0.gif of the current directory, which makemig.sh renders first\n"},
        {"total width above 65535", "2/1", {{"kvmig_00.gif", header_only(32768, 2)}, {"kvmig_10.gif", header_only(32768, 2)}},
         "", 1, "Total resolution (X or Y) cannot exceed 65535!\n"},
        {"total height above 65535", "1/3", {{"kvmig_00.gif", header_only(2, 21846)}}, "", 1,
         "Total resolution (X or Y) cannot exceed 65535!\n"},
        // An output that cannot be made (a directory that cannot be
        // written, a rename refused), read and write errors: status 3, the
        // system's reason named.
        {"output not creatable", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", good}}, "fail open *kelvaron.tmp* 1000",
         3, "Cannot create output file kelvmig.gif: Permission denied\n"},
        {"output not renamed into place", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", good}},
         "fail rename *kelvmig.gif* 1000", 3, "\a Process failed = can't write kelvmig.gif: Permission denied\n"},
        {"cut in the header", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", cut(good, 9)}}, "", 3, early},
        {"cut in the global table", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", cut(local.bytes, local.in_global_table)}},
         "", 3, early},
        {"cut in an extension", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", cut(local.bytes, local.in_extension)}},
         "", 3, early},
        {"cut in the descriptor", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", cut(local.bytes, local.in_descriptor)}},
         "", 3, early},
        {"cut in the local table", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", cut(local.bytes, local.in_local_table)}},
         "", 3, early},
        {"cut before the code size", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", cut(local.bytes, local.in_code_size)}},
         "", 3, early},
        {"cut in a data sub-block", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", cut(local.bytes, local.in_sub_block)}},
         "", 3, early},
        {"no trailer", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", cut(local.bytes, local.before_trailer)}}, "", 3,
         early},
        {"write error", "2/1", {{"kvmig_00.gif", good}, {"kvmig_10.gif", good}}, "fail write *kelvaron.tmp* 1000", 3,
         "\a Process failed = can't write kelvmig.gif: No space left on device\n"},
        {"a piece that is a directory", "2/1", {{"kvmig_00.gif", good}}, "", 3,
         "\a Process failed = early EOF on input file kvmig_10.gif: Is a directory; render that piece again\n",
         {"kvmig_10.gif"}},
    };
    for (const FailedJoin& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : files())
            std::filesystem::remove(dir_ + "/" + f);
        put("kelvmig.gif", old_output);
        for (const auto& [name, bytes] : c.pieces)
            put(name, bytes);
        for (const std::string& d : c.directories)
            std::filesystem::create_directory(dir_ + "/" + d);
        // Taken with the old output and the pieces in place, so an equal list afterwards means
        // that no piece was deleted and no temporary copy added.
        const std::vector<std::string> before = files();
        const Outcome r = run(std::string("batch=yes makemig=") + c.grid, c.script);
        for (const std::string& d : c.directories)
            std::filesystem::remove(dir_ + "/" + d);
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_NE(r.errors.find(c.text), std::string::npos) << r.errors;
        EXPECT_EQ(r.errors.find("has been created"), std::string::npos) << r.errors;
        EXPECT_EQ(files(), before);
        EXPECT_EQ(get("kelvmig.gif"), old_output);
        for (const auto& [name, bytes] : c.pieces)
            EXPECT_EQ(get(name), bytes) << name;
    }
}

// At file level because the console hook is a plain function pointer, which cannot carry a buffer
// of its own.
std::string printed;

// Formats into 512 bytes, so a longer message is cut at 511 characters, and appends to what
// earlier calls left; the test clears printed when a new case starts.
int16_t keep_printed(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    printed += text;
    return 0;
}

// The routine behind the keyword reports its outcome instead of ending the
// program, sets gif87a, and is the keyword's default joiner.
TEST(MultiImageJoinRoutine, ReportsItsOutcome)
{
    tool_run::Scratch scratch;
    const std::string dir = scratch.dir() + "/";
    // The hook and gif87a are globals shared with other tests of this process. The checks in
    // between are EXPECTs, which do not leave the function, so a failed one still reaches the
    // restoring lines at the end.
    int16_t (*const console)(const char*, ...) = print_to_console;
    print_to_console = keep_printed;
    const int16_t saved_gif87a = gif87a;
    const Bytes good = small_piece();

    struct Case {
        const char* name;
        int16_t columns;
        bool cut_second;
        JoinOutcome outcome;
    };
    // Two piece files are written for each case, so three columns miss kvmig_20.gif. The cut keeps
    // 20 bytes of the second piece, which ends in its global table, bytes 13 to 36.
    const Case cases[] = {
        {"joined", 2, false, JoinOutcome::written},
        {"missing piece", 3, false, JoinOutcome::fatal_input},
        {"cut short", 2, true, JoinOutcome::not_written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printed.clear();
        // Cleared for each case, so the 1 found afterwards was set by this call, in failed joins
        // as well.
        gif87a = 0;
        // Written anew each time, since a finished join deletes its pieces.
        tool_run::write_file(dir + "kvmig_00.gif", good);
        tool_run::write_file(dir + "kvmig_10.gif", c.cut_second ? cut(good, 20) : good);
        EXPECT_EQ(join_pieces_in(dir.c_str(), c.columns, 1), c.outcome) << printed;
        EXPECT_EQ(gif87a, 1);
        EXPECT_EQ(scratch.exists("kelvmig.gif"), c.outcome == JoinOutcome::written);
        EXPECT_EQ(scratch.exists("kvmig_00.gif"), c.outcome != JoinOutcome::written);
        // The next case expects no output, so one left here would fail it. Removing a file that is
        // not there is no error.
        std::filesystem::remove(dir + "kelvmig.gif");
    }
    gif87a = saved_gif87a;
    print_to_console = console;

    // Puts the default routines into the hooks, so the comparison does not depend on what was set
    // before.
    reset_job_routines();
    EXPECT_EQ(join_piece_images, &assemble_multi_image_gif);
}

}  // namespace
