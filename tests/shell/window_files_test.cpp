// The file dialogs (filters, save format, cancel, long and relative paths)
// and the BMP writer (read back, cancel, failed writes).
#include "window_test_support.h"

#include <filesystem>
#include <unistd.h>

#include "formulas/type_table.h"
#include <cstring>
#include "state/keyword_state.h"
#include "files/save_names.h"
#include "platform/files.h"
#include "shell/bmp_writer.h"
#include "shell/deferred_executor.h"
#include "services/dib.h"
#include "shell/file_dialogs.h"
#include "shell/file_dispatch.h"
#include "services/palette.h"
#include "shell/status_box.h"
#include "support/test_pattern.h"

namespace {

using namespace window_test;

// Whether a temporary copy of a save ("kelvaron.tmp" and six digits) is left in dir.
bool copy_left_in(const std::string& dir)
{
    // Calling rfind with position 0 can match at index 0 alone, so this is a prefix test:
    // "kelvaron.tmp123456" counts, "my-kelvaron.tmp" does not.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("kelvaron.tmp", 0) == 0)
            return true;
    return false;
}

// Adds nothing to WindowTest but a suite name. The tests call start() themselves, so a test can
// prepare settings before the window exists.
class WindowFiles : public WindowTest {};

// A filter is a run of label|pattern| pairs with a closing bar. The save flag matters for ".gif",
// where saving also offers BMP. An extension without a label of its own, here ".txt", gets the
// "Any File" pair twice.
TEST(FileDialogs, FiltersPerExtension)
{
    struct Case {
        const char* extension;
        bool save;
        const char* filter;
    };
    const Case cases[] = {
        {".gif", false, "GIF Files (*.GIF)|*.gif|Any File (*.*)|*.*|"},
        {".gif", true, "GIF Files (*.GIF)|*.gif|BMP Files (*.BMP)|*.bmp|Any File (*.*)|*.*|"},
        {".bmp", true, "BMP Files (*.BMP)|*.bmp|Any File (*.*)|*.*|"},
        {".map", false, "Palette Files (*.MAP)|*.map|Any File (*.*)|*.*|"},
        {".par", true, "Parameter Files (*.PAR)|*.par|Any File (*.*)|*.*|"},
        {".ifs", false, "IFS Files (*.IFS)|*.ifs|Any File (*.*)|*.*|"},
        {".frm", false, "Formula Files (*.FRM)|*.frm|Any File (*.*)|*.*|"},
        {".l", false, "L-system Files (*.L)|*.l|Any File (*.*)|*.*|"},
        {".txt", false, "Any File (*.*)|*.*|Any File (*.*)|*.*|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file_dialog_filter(c.extension, c.save), c.filter) << c.extension << " " << c.save;
}

TEST(FileDialogs, SaveFormatAndStartDirectory)
{
    EXPECT_EQ(save_format_for("picture.bmp"), SAVE_FORMAT_BMP);
    EXPECT_EQ(save_format_for("PICTURE.BMP"), SAVE_FORMAT_BMP);
    EXPECT_EQ(save_format_for("x.Bmp"), SAVE_FORMAT_BMP);
    // GIF is the fallback. "bmp" has no dot, and ".bmp" is a bare name with nothing before the
    // dot, so neither counts as having the BMP extension.
    EXPECT_EQ(save_format_for("picture.gif"), SAVE_FORMAT_GIF);
    EXPECT_EQ(save_format_for("bmp"), SAVE_FORMAT_GIF);
    EXPECT_EQ(save_format_for(".bmp"), SAVE_FORMAT_GIF);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(file_dialog_start_dir("/srv/images/a.gif"), "/srv/images");
    // A relative name is resolved against the current directory, so the result is absolute in all
    // three forms: absolute path, path with a folder, bare name.
    EXPECT_EQ(file_dialog_start_dir("sub/a.gif"), std::string(cwd) + "/sub");
    EXPECT_EQ(file_dialog_start_dir("a.gif"), std::string(cwd));
}

// 3D Restore and 3D Overlay refuse a file they cannot decode, or a GIF whose
// image stops short, before the first 3D dialog asks how to transform it; a
// whole GIF goes on to the dialogs.
TEST_F(WindowFiles, ThreeDOfAFileThatCannotBeDecodedIsRefusedBeforeTheDialogs)
{
    start();
    spine_test::TempDir dir;
    // The BMP has the right two signature letters and still must be refused, as 3D input has to be
    // a GIF. "header.gif" is 6 signature bytes plus 7 zeros, 13 bytes in all: the length of a GIF
    // header and screen descriptor with no image after it.
    struct Case {
        std::string file;
        const char* said;   // nullptr: decodable
    } cases[] = {
        {dir.write("picture.bmp", "BM" + std::string(60, '\0')), "isn't a file I can decode"},
        {dir.write("picture.gif", spine_test::one_pixel_gif()), nullptr},
        {dir.write("cut.gif", spine_test::one_pixel_gif(4)), "is damaged"},
        {dir.write("header.gif", "GIF89a" + std::string(7, '\0')), "is damaged"},
    };
    for (WPARAM number : {WPARAM(113), WPARAM(114)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << number << " " << c.file);
            // Events and load_requested carry over between rounds, so both are cleared to make the
            // checks below speak for this file and command alone.
            headless::clear_events();
            load_requested = 0;
            script::answer_file(c.file);
            // The 3D mode dialog, when it comes, is cancelled.
            script::answer_dialog("Select3D", {script::DialogAction{script::DialogAction::End, 0, "", 0}});
            // The answers must be queued before this call, because the command opens its dialogs
            // while it runs.
            command(number);
            // Holds in both branches: a refused file requests no load, and neither does a
            // decodable one whose 3D dialog was cancelled.
            EXPECT_EQ(load_requested, 0);
            if (c.said == nullptr) {
                EXPECT_EQ(dialogs_opened(), std::vector<std::string>{"Select3D"});
                EXPECT_EQ(box_texts(), std::vector<std::string>{});
            } else {
                EXPECT_EQ(dialogs_opened(), std::vector<std::string>{});
                // ASSERT rather than EXPECT, since box_texts()[0] below must not be reached with
                // an empty list.
                ASSERT_EQ(box_texts().size(), 1u);
                EXPECT_NE(box_texts()[0].find(c.said), std::string::npos) << box_texts()[0];
                EXPECT_NE(box_texts()[0].find(c.file), std::string::npos);
                // A refused file never opens Select3D, so its queued answer is still waiting.
                // Dropping it keeps it from answering a dialog of the next round.
                script::reset();
            }
        }
    }
}

// The dialogs of the files the program searches for open where the search
// finds the file the setting names, proposing it: the shipped formula,
// parameter and map files beside the program, from a folder that holds
// none of them.  Return there (the proposed name, in that folder) lists the
// file's entries, and the setting keeps its bare name.  A file the search
// finds nowhere is proposed in the current folder.
TEST_F(WindowFiles, SearchedFilesAreProposedWhereTheSearchFindsThem)
{
    start();
    spine_test::TempDir dir;
    char cwd[4096];
    // The working directory belongs to the whole process, so it is kept here and put back on the
    // last line; later tests compare paths against it.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    char program[4096];
    ASSERT_GT(GetModuleFileName(0, program, sizeof program), 0);
    const std::string beside = std::filesystem::path(program).parent_path().string();
    for (const char* name : {"kelvaron.frm", "kelvaron.par", "kelvaron.l", "kelvaron.ifs", "altern.map"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(searched_file_proposal(name), beside + "/" + name);
        EXPECT_EQ(file_dialog_start_dir(searched_file_proposal(name).c_str()), beside);
        // The missing folder is dropped and the bare name searched again: "no/such/kelvaron.frm"
        // gives the same proposal as "kelvaron.frm".
        EXPECT_EQ(searched_file_proposal((std::string("no/such/") + name).c_str()), beside + "/" + name)
            << "a path that does not exist: its name where the search finds it";
    }
    EXPECT_EQ(searched_file_proposal("elsewhere/nosuch.frm"), "nosuch.frm");
    EXPECT_EQ(file_dialog_start_dir("nosuch.frm"), dir.path());
    dir.write("mine.frm", "Mine {\n  z = pixel:\n  z = z*z + pixel\n  |z| <= 4\n}\n");
    // A file found in the current folder is proposed by its bare name, not by a full path as for
    // the files beside the program.
    EXPECT_EQ(searched_file_proposal("mine.frm"), "mine.frm");

    // File -> Read @Batchfile..., Return: kelvaron.par's entries.
    std::strcpy(parmfile, "kelvaron.par");
    // The first answer accepts the proposed name; the empty one stands for Cancel and ends the
    // file dialog if it returns after the list is dismissed.
    script::answer_file("kelvaron.par");
    script::answer_file("");
    const std::string listed = dir.path() + "/listed.txt";
    // Dump writes the contents of list control 171 to the file "listed", which is read back below;
    // the Click then leaves the list without choosing an entry.
    script::answer_dialog("SelectFractal", {script::DialogAction{script::DialogAction::Dump, 171, listed, 0},
                                            script::DialogAction{script::DialogAction::Click, IDCANCEL, {}, 0}});
    headless::clear_events();
    command(118);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(dialogs_opened(), std::vector<std::string>{"SelectFractal"});
    // The newlines on both sides make this match a whole line, so a longer name that merely
    // contains the words would not pass.
    EXPECT_NE(read_file(listed).find("\nSeahorse_Valley\n"), std::string::npos) << read_file(listed);
    // The file was opened beside the program, yet the setting must not pick up that folder.
    EXPECT_STREQ(parmfile, "kelvaron.par");
    script::reset();

    // Options -> Fractal Formula..., formula, Return: kelvaron.frm's formulas.
    build_selectable_types();
    // What is wanted is the row in selectable_types, not the fractal type number stored there,
    // because the double-click below addresses a list row. -1 means no such row, which the
    // ASSERT_GE catches.
    int16_t formula = -1;
    for (int16_t i = 0; i < selectable_type_count; ++i)
        if (std::strcmp(fractalspecific[selectable_types[i]].name, "formula") == 0)
            formula = i;
    ASSERT_GE(formula, 0);
    std::strcpy(formulafile, "kelvaron.frm");
    // SelectFractal is opened twice by this command, first for the fractal types and then for the
    // formulas in the file. Answers are used in the order queued, so the double-click must come
    // before the dump.
    script::answer_dialog("SelectFractal", {script::DialogAction{script::DialogAction::DoubleClick, 171, {}, formula}});
    script::answer_file("kelvaron.frm");
    script::answer_file("");
    script::answer_dialog("SelectFractal", {script::DialogAction{script::DialogAction::Dump, 171, listed, 0},
                                            script::DialogAction{script::DialogAction::Click, IDCANCEL, {}, 0}});
    headless::clear_events();
    command(172);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(dialogs_opened(), (std::vector<std::string>{"SelectFractal", "SelectFractal"}));
    EXPECT_NE(read_file(listed).find("\nKelvQuad\n"), std::string::npos) << read_file(listed);
    EXPECT_STREQ(formulafile, "kelvaron.frm");
    script::reset();
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(WindowFiles, CancelLongAndRelativePaths)
{
    start();
    spine_test::TempDir dir;
    // save_file_dialog takes its title and default extension from these shared buffers rather than
    // from parameters, so they must be set before the first call.
    std::snprintf(file_dialog_title, sizeof file_dialog_title, "File to SaveAs");
    std::snprintf(file_dialog_extension, sizeof file_dialog_extension, ".gif");
    // Cancel: the proposed name, with the default extension added.
    char path[file_name_size] = "somewhere/picture";
    script::answer_file("");
    // The path is rewritten even though 0 is returned: "somewhere/picture" loses its folder and
    // gains ".gif".
    EXPECT_EQ(save_file_dialog(path), 0);
    EXPECT_STREQ(path, "picture.gif");
    // An absolute answer stays absolute outside the current directory.
    std::snprintf(path, sizeof path, "x");
    script::answer_file(dir.path() + "/chosen.bmp");
    EXPECT_EQ(save_file_dialog(path), 1);
    EXPECT_EQ(std::string(path), dir.path() + "/chosen.bmp");
    // The format follows the name chosen, so ".bmp" overrides the ".gif" default set above; the
    // next answer switches it back.
    EXPECT_EQ(save_format, SAVE_FORMAT_BMP);
    // Below the current directory it becomes relative.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    script::answer_file(std::string(cwd) + "/below.gif");
    EXPECT_EQ(save_file_dialog(path), 1);
    EXPECT_STREQ(path, "below.gif");
    EXPECT_EQ(save_format, SAVE_FORMAT_GIF);
    // A path over 4095 characters is refused with a message, never cut (its
    // directory, written with "./" again and again, exists).
    std::string deep = dir.path() + "/" + std::string(40, 'd') + "/" + std::string(40, 'e');
    std::filesystem::create_directories(deep);
    // "/." names the same directory, so the path grows by two characters a round and still exists.
    // Appending "/long.gif" then takes it past the limit, which leaves length as the reason for
    // the refusal.
    while (deep.size() < size_t(file_name_limit))
        deep += "/.";
    headless::clear_events();
    std::snprintf(path, sizeof path, "keep.gif");
    script::answer_file(deep + "/long.gif");
    EXPECT_EQ(save_file_dialog(path), 0);
    auto boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1u);
    // The message has to carry the whole directory, so the long path is not cut there either.
    EXPECT_NE(boxes[0].find(deep), std::string::npos);
}

TEST_F(WindowFiles, SaveAsPutsTheNameEverywhereAndOpensTheProgressBox)
{
    start();
    spine_test::TempDir dir;
    const std::string chosen = dir.path() + "/mine.bmp";
    script::answer_file(chosen);
    // Starts at 0 so that the 1 expected below can only come from the command.
    overwrite = 0;
    command(102);
    EXPECT_EQ(std::string(savename), chosen);
    EXPECT_EQ(std::string(dialog_file_name), chosen);
    EXPECT_EQ(std::string(restore_name), chosen);
    // The command just asks for the save and opens the box; the writing is left to a later
    // save_image().
    EXPECT_EQ(save_requested, 1);
    EXPECT_EQ(overwrite, 1);
    EXPECT_EQ(savename_hold, 1);
    EXPECT_EQ(save_format, SAVE_FORMAT_BMP);
    ASSERT_NE(status_box_window, HWND(0));
    char caption[160];
    GetWindowText(status_box_window, caption, sizeof caption);
    EXPECT_EQ(std::string(caption), "Saving:  " + chosen);
    // Escape in the box asks for a cancel; a new box starts uncancelled.
    SendMessage(status_box_window, WM_CHAR, 27, 0);
    EXPECT_EQ(save_cancel_requested, 1);
    open_status_box(main_window, 1);
    EXPECT_EQ(save_cancel_requested, 0);
    // A progress message past the total draws nothing.
    SendMessage(status_box_window, WM_USER, 100, 150);
    EXPECT_EQ(status_box_percent, -1);
    // wParam is the total and lParam the amount done: 50 of 200 gives 25 percent. The message
    // before it had 150 of 100, so the percentage stayed at its starting -1.
    SendMessage(status_box_window, WM_USER, 200, 50);
    EXPECT_EQ(status_box_percent, 25);
    close_status_box();
}

TEST_F(WindowFiles, ColourMapsLoadAndWrite)
{
    start();
    spine_test::TempDir dir;
    // Palette components run from 0 to 63, hence the modulo. Entry 1 is (1, 2, 3), and entry 64
    // wraps round to (0, 0, 0).
    for (int i = 0; i < 256; ++i) {
        color_palette[i][0] = uint8_t(i % 64);
        color_palette[i][1] = uint8_t((i * 2) % 64);
        color_palette[i][2] = uint8_t((i * 3) % 64);
    }
    const std::string map = dir.path() + "/out.map";
    script::answer_file(map);
    command(116);
    std::string text = read_file(map);
    // Components are written times 4, each right-aligned in three columns: entry 0 is 12
    // characters with its newline, and entry 1, (1, 2, 3), becomes "  4   8  12".
    EXPECT_EQ(text.substr(0, 12), "  0   0   0\n");
    EXPECT_NE(text.find("\n  4   8  12\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 256);
    EXPECT_FALSE(copy_left_in(dir.path()));
    // Loading it back keeps the palette for the next image.
    std::memset(color_palette, 0, sizeof color_palette);
    map_specified = 0;
    script::answer_file(map);
    command(115);
    EXPECT_EQ(color_palette[1][2], 3);
    EXPECT_EQ(saved_palette[1][2], 3);
    EXPECT_EQ(map_specified, 1);
    EXPECT_EQ(std::string(map_file_name), map);
}

TEST_F(WindowFiles, ParameterEntriesAreListedSortedAndCapped)
{
    start();
    spine_test::TempDir dir;
    // Five brace pairs but three entries: the ";" line and the block named "comment" are skipped.
    // A name ends at a space, a parenthesis or the brace itself, as "zeta (x)" and "alpha{" show.
    std::string text = "; comment line {not an entry}\ncomment { skipped }\nzeta (x) { a=1 }\nalpha{b=2}\n"
                       "averyveryverylongentrynamethatgoesonandon { c }\n";
    std::string path = dir.write("list.par", text);
    // list_par_entries() reads the file named in lfile, while list_file_entries() below is given
    // its path.
    std::snprintf(lfile, sizeof lfile, "%s", path.c_str());
    ASSERT_EQ(list_par_entries(), 0);
    ASSERT_EQ(listed_entry_count, 3);
    EXPECT_STREQ(listed_entry_table[0]->name, "alpha");
    // Sorting moves whole entries, so the offset still points to the entry's place in the file:
    // alpha is listed first but stands after zeta in the text.
    EXPECT_EQ(listed_entry_table[0]->offset, int32_t(text.find("alpha")));
    // Names are cut to 18 characters.
    EXPECT_STREQ(listed_entry_table[1]->name, "averyveryverylonge");
    EXPECT_STREQ(listed_entry_table[2]->name, "zeta");
    // A brace of a quoted file name opens and ends nothing.
    text = "first { formulafile=\"p}q/f.frm\" }\nsecond [map=\"a{b.map\"] {\n z=z\n }\nthird { }\n";
    path = dir.write("quoted.par", text);
    ASSERT_EQ(list_file_entries(path.c_str()), 0);
    ASSERT_EQ(listed_entry_count, 3);
    EXPECT_STREQ(listed_entry_table[0]->name, "first");
    EXPECT_STREQ(listed_entry_table[1]->name, "second");
    // The offset of the last entry shows that the scan stayed in step: had the quoted "}" or "{"
    // counted, the entries after it would have been split or swallowed.
    EXPECT_EQ(listed_entry_table[2]->offset, int32_t(text.find("third")));
    // Nor does one of a ";" comment in the body.
    text = "noted { ; a } in a comment\n maxiter=1\n }\nnext { }\n";
    path = dir.write("commented.par", text);
    ASSERT_EQ(list_file_entries(path.c_str()), 0);
    ASSERT_EQ(listed_entry_count, 2);
    EXPECT_STREQ(listed_entry_table[0]->name, "next");
    EXPECT_EQ(listed_entry_table[0]->offset, int32_t(text.find("next")));
    EXPECT_STREQ(listed_entry_table[1]->name, "noted");
    // 81 entries: 80 listed and a message; bodies over 200 characters pass.
    std::string many;
    // Names run from e100 to e180, all of one length, and each body holds 300 characters, past the
    // 200 mentioned above.
    for (int k = 0; k < 81; ++k)
        many += "e" + std::to_string(100 + k) + " {" + std::string(300, 'x') + "}\n";
    std::string big = dir.write("big.frm", many);
    headless::clear_events();
    // Reaching the cap is not a failure: the call still returns 0 and the message box alone
    // reports it. A file that cannot be found, further down, returns -1.
    ASSERT_EQ(list_file_entries(big.c_str()), 0);
    EXPECT_EQ(listed_entry_count, 80);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0], "Too many entries in file, first 80 used");
    headless::clear_events();
    EXPECT_EQ(list_file_entries((dir.path() + "/none.frm").c_str()), -1);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0], "I Can't find " + dir.path() + "/none.frm");
}

// A BMP read back field by field.
struct BmpFile {
    uint32_t file_size = 0, offset = 0, header_size = 0;
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::vector<uint8_t> table;
    std::vector<uint8_t> bytes;
    // Rows are stored bottom up, so y = 0 is the last row in the file, and each is padded to a
    // multiple of 4 bytes. A width of 33 gives a stride of 8 at 1 bit, 20 at 4 bits and 36 at 8
    // bits. The coordinates must lie inside the image.
    int pixel(int x, int y) const
    {
        int stride = ((width * bits + 31) / 32) * 4;
        size_t row = offset + size_t(height - 1 - y) * size_t(stride);
        if (bits == 8)
            return bytes[row + size_t(x)];
        // The left pixel of a pair sits in the high half of the byte. The 1-bit case below
        // likewise starts at the top bit: x = 10 is byte 1, shifted right by 5.
        if (bits == 4)
            return (bytes[row + size_t(x / 2)] >> (x % 2 == 0 ? 4 : 0)) & 15;
        return (bytes[row + size_t(x / 8)] >> (7 - x % 8)) & 1;
    }
};

// Reads four bytes, lowest first. The cast to uint8_t comes before widening because char may be
// signed, and a byte of 0xFF would otherwise fill the upper bits with ones. The string must reach
// at least to at + 3.
uint32_t u32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

BmpFile read_bmp(const std::string& path)
{
    std::string s = read_file(path);
    BmpFile b;
    // 54 is the 14-byte file header plus the 40-byte info header, so the fixed fields below can be
    // read without running past the end.
    if (s.size() < 54 || s[0] != 'B' || s[1] != 'M')
        return b;
    b.file_size = u32(s, 2);
    b.offset = u32(s, 10);
    b.header_size = u32(s, 14);
    b.width = int32_t(u32(s, 18));
    b.height = int32_t(u32(s, 22));
    b.bits = uint16_t(uint8_t(s[28]) | uint8_t(s[29]) << 8);
    // The colour table is what lies between the headers and the pixels: for 16 colours bytes 54 to
    // 117, or 64 bytes.
    b.table.assign(s.begin() + 14 + b.header_size, s.begin() + b.offset);
    b.bytes.assign(s.begin(), s.end());
    return b;
}

class WindowBmp : public WindowTest {
protected:
    // The order matters: the image size goes into the settings before start(), and the colour
    // count is set before the buffer is built and filled. The pattern gives pixel (x, y) the
    // colour (x * 3 + y * 5) % colors, which the tests recompute.
    void make_image(int16_t width, int16_t height, int16_t colors)
    {
        write_ini("[Pelgrave]\nImageWidth=" + std::to_string(width) + "\nImageHeight=" + std::to_string(height) +
                  "\n");
        start();
        color_count = colors;
        ASSERT_EQ(setup_image_buffer(0), 1);
        test_support::fill_test_pattern(colors);
    }
};

TEST_F(WindowBmp, ImagesOfEachColourCountReadBack)
{
    for (int16_t colors : {2, 16, 256}) {
        SCOPED_TRACE(colors);
        // make_image() starts the window anew, so the fixture is taken down and set up by hand for
        // each colour count. The framework's own SetUp and TearDown pair with the first and last
        // of these calls.
        TearDown();
        SetUp();
        // A width of 33 is one past a multiple of 32, so row padding is needed at all three
        // depths, and at 4 bits the last pixel fills half a byte.
        make_image(33, 7, colors);
        spine_test::TempDir dir;
        const std::string path = dir.path() + "/out.bmp";
        open_status_box(main_window, 1);
        ASSERT_EQ(write_bmp_file(main_window, path.c_str()), 1);
        EXPECT_EQ(status_box_window, HWND(0)) << "the box closes";
        BmpFile b = read_bmp(path);
        const int bits = colors == 256 ? 8 : colors == 16 ? 4 : 1;
        const int stride = ((33 * bits + 31) / 32) * 4;
        EXPECT_EQ(b.width, 33);
        EXPECT_EQ(b.height, 7);
        EXPECT_EQ(b.bits, bits);
        EXPECT_EQ(b.header_size, 40u);
        // Pixels start at 62, 118 and 1078 bytes for 1, 4 and 8 bits. With seven rows the files
        // come to 118, 258 and 1330 bytes.
        EXPECT_EQ(b.offset, 14u + 40u + 4u * (1u << bits));
        EXPECT_EQ(b.file_size, b.offset + uint32_t(stride * 7));
        EXPECT_EQ(file_size(path.c_str()), int32_t(b.file_size));
        ASSERT_EQ(b.table.size(), 4u * (1u << bits));
        for (int i = 0; i < (1 << bits); ++i) {
            // A BMP table stores blue, green, red and a zero byte, the reverse of the palette's
            // order, and the 0 to 63 components are scaled by 4.
            EXPECT_EQ(b.table[4 * i + 0], color_palette[i][2] * 4) << i;
            EXPECT_EQ(b.table[4 * i + 1], color_palette[i][1] * 4) << i;
            EXPECT_EQ(b.table[4 * i + 2], color_palette[i][0] * 4) << i;
            EXPECT_EQ(b.table[4 * i + 3], 0) << i;
        }
        // Walking the full image checks row order, padding and bit packing together. Pixel (32,
        // 6), for instance, is 126, so colour 0 of 2, 14 of 16 or 126 of 256.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 33; ++x)
                ASSERT_EQ(b.pixel(x, y), (x * 3 + y * 5) % colors) << x << "," << y;
    }
}

TEST_F(WindowBmp, SaveAsToABmpNameWritesABmpAndClosesTheProgressBox)
{
    make_image(33, 7, 16);
    spine_test::TempDir dir;
    struct Case {
        const char* name;
        bool bmp;
    };
    // The upper-case extension must still select BMP. Running the GIF second also shows that the
    // format chosen for the first save does not stick.
    for (const Case& c : {Case{"saved.BMP", true}, Case{"saved.gif", false}}) {
        SCOPED_TRACE(c.name);
        const std::string chosen = dir.path() + "/" + c.name;
        script::answer_file(chosen);
        command(102);
        ASSERT_EQ(save_requested, 1);
        ASSERT_NE(status_box_window, HWND(0));
        // The engine loop then saves in the chosen format.
        save_image();
        EXPECT_EQ(status_box_window, HWND(0)) << "the progress box closes";
        EXPECT_TRUE(file_exists(chosen.c_str()));
        BmpFile b = read_bmp(chosen);
        if (!c.bmp) {
            // read_bmp() returned an empty BmpFile for this one, so the signature is checked
            // instead and the pixel checks are skipped.
            EXPECT_EQ(read_file(chosen).substr(0, 3), "GIF");
            continue;
        }
        EXPECT_EQ(b.width, 33);
        EXPECT_EQ(b.height, 7);
        EXPECT_EQ(b.bits, 4);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 33; ++x)
                ASSERT_EQ(b.pixel(x, y), (x * 3 + y * 5) % 16) << x << "," << y;
    }
}

TEST_F(WindowBmp, CancelAndShortWritesLeaveTheOldFileAndNoNewOne)
{
    make_image(200, 150, 256);   // 30,000 bytes of bits: two whole chunks and a rest
    spine_test::TempDir dir;
    const std::string old_target = dir.write("old.bmp", "old contents");
    const std::string new_target = dir.path() + "/new.bmp";
    // Both faults run against an existing file, which must keep its contents, and a name not yet
    // in use, which must stay unused.
    for (const std::string& target : {old_target, new_target}) {
        SCOPED_TRACE(target);
        // The user presses Cancel while the first chunk is written.
        headless::clear_events();
        open_status_box(main_window, 1);
        // Posted rather than sent, so that the Cancel waits in the queue until the writer handles
        // messages during the save. It has to follow open_status_box(), which clears an earlier
        // cancel request.
        PostMessage(status_box_window, WM_COMMAND, 102, 0);
        EXPECT_EQ(write_bmp_file(main_window, target.c_str()), 0);
        auto boxes = headless::events_of(headless::EventKind::Box);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "File save cancelled.");
        EXPECT_EQ(boxes[0].caption, "Save Cancelled");
        EXPECT_EQ(status_box_window, HWND(0));

        // A write that comes back short.
        headless::clear_events();
        // The cancelled save closed its box and left the cancel flag set; opening a new box resets
        // it, so the next failure comes from the write.
        open_status_box(main_window, 1);
        // The fault is aimed at the temporary name because the data goes there first. The message
        // below must still name the target the user chose.
        fail_next_file_op(FileOp::Write, "kelvaron.tmp*");
        EXPECT_EQ(write_bmp_file(main_window, target.c_str()), 0);
        boxes = headless::events_of(headless::EventKind::Box);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "File I/O error while saving " + target + ": No space left on device");
        EXPECT_EQ(boxes[0].caption, "File Error . . .");

        EXPECT_FALSE(copy_left_in(dir.path()));
    }
    // Checked after both faults: the old file is not touched until a complete copy is ready to
    // take its place.
    EXPECT_EQ(read_file(old_target), "old contents");
    EXPECT_FALSE(file_exists(new_target.c_str()));
    // Without a fault the same save replaces the old file.
    open_status_box(main_window, 1);
    EXPECT_EQ(write_bmp_file(main_window, old_target.c_str()), 1);
    // File header, info header, 256 table entries of 4 bytes, and 150 rows of 200 bytes, which
    // need no padding: 31,078 bytes.
    EXPECT_EQ(file_size(old_target.c_str()), 14 + 40 + 1024 + 30000);
}

} // namespace
