// The video-mode list over a fixture table and a "kelvaron.cfg" on the
// path: the row text, the key order, moving a key, the refusal without the
// file, and the rewrite of exactly the table's lines.
#include "files/video_mode_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/headless.h"
#include "services/dib.h"
#include "services/text/text_choice_list.h"
#include "services/text_test_support.h"
#include "services/video_mode_table.h"
#include "support/scratch_dir.h"

namespace {

VideoModeEntry mode(const char* name, const char* comment, int16_t key, int16_t word, int16_t dot_mode,
                    int16_t width, int16_t height, int16_t colors)
{
    VideoModeEntry e{};
    std::memset(e.name, ' ', sizeof e.name);
    std::memset(e.comment, ' ', sizeof e.comment);
    std::memcpy(e.name, name, std::strlen(name));
    std::memcpy(e.comment, comment, std::strlen(comment));
    e.name[25] = e.comment[25] = '\0';
    e.key = key;
    e.mode_words[0] = word;
    e.dot_mode = dot_mode;
    e.xdots = width;
    e.ydots = height;
    e.colors = colors;
    return e;
}

// Lines 2, 4 and 6 of the file are the table's; the 200-character line and
// the comments stay as they are.
const std::string long_line = "; " + std::string(198, 'x') + "\n";
const std::string config_text = "; fixture configuration\n"
                                "F2  ,VGA low,13,0,0,0,1,320,200,256,first\n" +
                                long_line +
                                "    ,EGA,10,0,0,0,2,640,350,16,second\n"
                                "; between\n"
                                "SF7 ,True colour,2,0,0,0,28,800,600,64k,third\n"
                                "; last line\n";

class VideoModeList : public text_test::TextWindowTest {
protected:
    test_support::ScratchDir dir{"videocfg"};

    void SetUp() override
    {
        TextWindowTest::SetUp();
        video_mode_table = {mode("VGA low", "first", 1060, 0x13, 1, 320, 200, 256),
                            mode("EGA", "second", 0, 0x10, 2, 640, 350, 16),
                            mode("True colour", "third", 1090, 2, 2028, 800, 600, 256),
                            mode("Spare", "fourth", 0, 3, 1, 80, 25, 16)};
        video_mode_config_lines = {2, 4, 6, 9};   // the fourth is beyond the file: never written
        video_config_bad = 0;
        video_key_table.clear();
        set_test_environment("PATH", dir.path().c_str());
        headless::clear_events();
        stackscreen();   // the list runs on the text window, as every text screen
    }
    void TearDown() override
    {
        clear_test_environment();
        reset_file_faults();
        video_mode_table.clear();
        video_mode_config_lines.clear();
        TextWindowTest::TearDown();
    }
    std::string config_path() const { return dir.file("kelvaron.cfg"); }
    void write_config() const { dir.write("kelvaron.cfg", config_text); }
    static int boxes_with(const std::string& text)
    {
        int n = 0;
        for (const headless::Event& e : headless::events())
            if (e.kind == headless::EventKind::Box && e.text.find(text) != std::string::npos) ++n;
        return n;
    }
    int16_t row_of_table_entry(int16_t index)
    {
        sort_video_mode_list();
        for (int16_t row = 0; row < int16_t(video_mode_table.size()); ++row) {
            char text[81];
            format_video_mode_row(row, text);
            if (std::memcmp(&current_video_mode, &video_mode_table[index], sizeof(VideoModeEntry)) == 0) return row;
        }
        return -1;
    }
};

TEST_F(VideoModeList, RowTextAndColoursColumn)
{
    sort_video_mode_list();
    char text[81];
    // Keyed rows first: F2 (1060), then SF7 (1090); then EGA, Spare.
    format_video_mode_row(0, text);
    EXPECT_STREQ(text, "F2    VGA low                     320   200 256B first                    ");
    EXPECT_EQ(current_video_mode.key, 1060);
    format_video_mode_row(1, text);
    EXPECT_STREQ(text, "SF7   True colour                 800   600 64k  third                    ");
    format_video_mode_row(2, text);
    EXPECT_STREQ(text, "      EGA                         640   350  16  second                   ");
}

TEST_F(VideoModeList, KeylessEntriesSortAfterKeyedOnesInTableOrder)
{
    video_mode_table[0].key = 0;
    video_mode_table[3].key = 1084;
    // Keyed: Spare (1084), True colour (1090); keyless in table order: VGA low, EGA.
    const int16_t expected[] = {3, 2, 0, 1};
    for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(row_of_table_entry(expected[i]), i) << i;
    EXPECT_EQ(compare_video_keys(0, 1), -1);   // both keyless: by position
    EXPECT_EQ(compare_video_keys(1, 0), 1);
    EXPECT_EQ(compare_video_keys(1, 1), 0);
}

TEST_F(VideoModeList, GivingAKeyTakesItFromTheModeThatHadIt)
{
    write_config();
    const int16_t row = row_of_table_entry(1);   // EGA, no key
    text_test::put_keys({1090});
    EXPECT_EQ(video_key_handler('+', row), -1);
    EXPECT_EQ(video_mode_table[1].key, 1090);
    EXPECT_EQ(video_mode_table[2].key, 0);
    EXPECT_EQ(video_keys_modified, 1);
    // "-" takes it away again; a fixed function key (F2) is not reassignable.
    EXPECT_EQ(video_key_handler('-', row), -1);
    EXPECT_EQ(video_mode_table[1].key, 0);
    const int16_t f2_row = row_of_table_entry(0);
    EXPECT_EQ(video_key_handler('-', f2_row), 0);
    EXPECT_EQ(video_mode_table[0].key, 1060);
    // A key that names a mode chooses its row.
    EXPECT_EQ(video_key_handler(1060, row), -100 - f2_row);
}

TEST_F(VideoModeList, WithoutTheConfigurationKeysCannotBeReassigned)
{
    const int16_t row = row_of_table_entry(1);
    text_test::put_keys({1090});
    EXPECT_EQ(video_key_handler('+', row), 0);
    EXPECT_EQ(boxes_with("Missing or bad KELVARON.CFG file. Can't reassign keys."), 1);
    EXPECT_EQ(video_mode_table[1].key, 0);
    EXPECT_EQ(video_mode_table[2].key, 1090);
    // A file marked bad refuses the same way.
    write_config();
    video_config_bad = 1;
    EXPECT_EQ(video_key_handler('-', row_of_table_entry(2)), 0);
    EXPECT_EQ(video_mode_table[2].key, 1090);
    EXPECT_EQ(boxes_with("Missing or bad KELVARON.CFG"), 2);
}

TEST_F(VideoModeList, RewriteReplacesExactlyTheTablesLines)
{
    write_config();
    video_mode_table[1].key = 1084;
    video_mode_table[2].key = 0;
    ASSERT_EQ(write_video_config(), 0);
    const std::string expected = "; fixture configuration\n"
                                 "F2  ,VGA low\t\t\t,  13,   0,   0,   0,   1,  320,  200,256,first\n" +
                                 long_line +
                                 "SF1 ,EGA\t\t\t,  10,   0,   0,   0,   2,  640,  350, 16,second\n"
                                 "; between\n"
                                 "    ,True colour\t\t,   2,   0,   0,   0,  28,  800,  600,64k,third\n"
                                 "; last line\n";
    EXPECT_EQ(test_support::read_file(config_path()), expected);
    // Nothing else is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) { (void)e; ++files; }
    EXPECT_EQ(files, 1);
}

TEST_F(VideoModeList, FailedRenameKeepsTheOldFile)
{
    write_config();
    video_mode_table[1].key = 1084;
    fail_next_file_op(FileOp::Rename, "*kelvaron.cfg");
    EXPECT_EQ(write_video_config(), -1);
    EXPECT_EQ(test_support::read_file(config_path()), config_text);
    EXPECT_EQ(boxes_with("Can't write " + config_path() + ": Permission denied"), 1);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) { (void)e; ++files; }
    EXPECT_EQ(files, 1);
    // A file nobody may write stays as it is.
    chmod(config_path().c_str(), 0444);
    EXPECT_EQ(write_video_config(), -1);
    EXPECT_EQ(test_support::read_file(config_path()), config_text);
    EXPECT_EQ(boxes_with("Can't write " + config_path() + ": Permission denied"), 2);
    chmod(config_path().c_str(), 0644);
    // Without the file there is nothing to rewrite.
    std::filesystem::remove(config_path());
    EXPECT_EQ(write_video_config(), -1);
    EXPECT_EQ(boxes_with("Can't write kelvaron.cfg: No such file or directory"), 1);
}

TEST_F(VideoModeList, ScreenChoosesAssignsAndWrites)
{
    write_config();
    // Row 3 is EGA (order F2, SF7, EGA, Spare): give it Shift+F1 and choose it.
    text_test::put_keys({keys::down, keys::down, '+', 1084, keys::enter});
    EXPECT_EQ(video_mode_table_screen(-1), 1084);
    EXPECT_EQ(current_video_mode.xdots, 640);
    ASSERT_EQ(video_key_table.size(), 3u);
    EXPECT_NE(test_support::read_file(config_path()).find("SF1 ,EGA\t"), std::string::npos);
    // Entry 1 of the key table (EGA now, by table order) is preselected; a
    // keyless mode chosen gives 1400; Escape gives -1.
    text_test::put_keys({keys::enter});
    EXPECT_EQ(video_mode_table_screen(1), 1084);
    text_test::put_keys({keys::down, keys::down, keys::down, keys::enter});
    EXPECT_EQ(video_mode_table_screen(0), 1400);
    text_test::put_keys({keys::escape});
    EXPECT_EQ(video_mode_table_screen(0), -1);
}

}   // namespace
