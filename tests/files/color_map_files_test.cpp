// Colour-map files into the palette, and colors=@ with a map.
#include "files/color_map_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/keyword_frame.h"
#include "files/keyword_rows_3d.h"
#include "state/keyword_state.h"
#include "keyword_test_support.h"
#include "services/global_blocks.h"
#include "services/later_routines.h"
#include "services/palette.h"

namespace {

std::string lines(int from, int count)
{
    std::string text;
    for (int k = from; k < from + count; ++k)
        text += std::to_string((k * 4) % 256) + " " + std::to_string((k * 8) % 256) + " 4\n";
    return text;
}

class ColorMaps : public spine_test::MessageCapture {
protected:
    void SetUp() override
    {
        MessageCapture::SetUp();
        saved_map_ = map_file_name;
        std::snprintf(map_file_name, sizeof map_file_name, "%s/defaultw.map", dir_.path().c_str());
        std::memset(color_palette, 7, sizeof color_palette);
        color_state = 0;
        map_specified = 0;
        display_3d = 0;
    }
    void TearDown() override
    {
        std::strcpy(map_file_name, saved_map_.c_str());
        color_state = 0;
        map_specified = 0;
        color_file[0] = '\0';
        // The kept copy lives for the run in the program; here it would
        // count against the memory of the tests that follow.
        free_global_block(map_palette_copy);
        map_palette_copy = nullptr;
    }
    std::string entry(int k) const
    {
        return std::to_string(color_palette[k][0]) + "," + std::to_string(color_palette[k][1]) + "," +
               std::to_string(color_palette[k][2]);
    }
    spine_test::ScratchDir dir_;
    std::string saved_map_;
};

TEST_F(ColorMaps, LinesBecomeEntriesTheRestIs40)
{
    dir_.write("sixteen.map", lines(0, 16));
    // No extension and no directory: ".map" and the directory of map_file_name.
    char name[80] = "sixteen";
    ASSERT_EQ(read_color_map_file(name), 0);
    EXPECT_EQ(entry(0), "0,0,1");
    EXPECT_EQ(entry(15), "15,30,1");
    EXPECT_EQ(entry(16), "40,40,40");
    EXPECT_EQ(entry(255), "40,40,40");
    EXPECT_EQ(color_state, 2);
    EXPECT_STREQ(color_file, "sixteen");
    EXPECT_TRUE(messages().empty());
    // The shell's pointer reaches this loader.
    EXPECT_EQ(load_color_map_file, &read_color_map_file);
}

TEST_F(ColorMaps, ComponentsShortLinesAndTheLimitOf256)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<int, std::string>> entries;
    };
    const Case cases[] = {
        {"clamp.map", "255 256 1023\n", {{0, "63,0,63"}, {1, "40,40,40"}}},
        // A first line of one number: the missing components are 0.
        {"short.map", "12\n8 8\n\n20 20 20 trailing text\n",
         {{0, "3,0,0"}, {1, "2,2,0"}, {2, "2,2,0"}, {3, "5,5,5"}, {4, "40,40,40"}}},
        {"long.map", lines(0, 300), {{255, "63,62,1"}}},
    };
    for (const Case& c : cases) {
        dir_.write(c.name, c.text);
        char name[80];
        std::strcpy(name, c.name);
        ASSERT_EQ(read_color_map_file(name), 0) << c.name;
        for (const auto& [k, value] : c.entries)
            EXPECT_EQ(entry(k), value) << c.name << " entry " << k;
    }
}

TEST_F(ColorMaps, MissingMapLeavesThePalette)
{
    char name[80] = "nosuch";
    EXPECT_EQ(read_color_map_file(name), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Could not load color map nosuch"});
    EXPECT_EQ(entry(0), "7,7,7");
    EXPECT_EQ(color_state, 0);
}

// A map that cannot be loaded is reported once, where it is named, and the map
// named before stays the one the start-up loads (it reported it twice).
TEST_F(ColorMaps, MapsThatCannotBeLoadedAreReportedOnce)
{
    dir_.write("empty.map", "");
    dir_.write("comments.map", "; made by hand\n\n");
    const struct {
        const char* argument;
        const char* message;   // the end of the report
    } rows[] = {
        // map= names the map in the directory of the map before.
        {"map=nosuch.map", "/nosuch.map"},
        {"map=empty.map", "/empty.map: it holds no colour"},
        {"map=comments.map", "/comments.map: it holds no colour"},
        {"colors=@empty.map", " empty.map: it holds no colour"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.argument);
        clear_messages();
        const std::string before = map_file_name;
        std::string text = row.argument;
        process_keyword(text.data(), MODE_COMMAND_LINE);
        EXPECT_EQ(map_file_name, before);
        EXPECT_EQ(entry(0), "7,7,7");
        ASSERT_FALSE(messages().empty());
        const std::string said = messages()[0];
        EXPECT_EQ(said.rfind("Could not load color map ", 0), 0u) << said;
        EXPECT_TRUE(said.ends_with(row.message)) << said;
        int reports = 0;
        for (const std::string& m : messages())
            reports += m.find("Could not load color map") != std::string::npos;
        EXPECT_EQ(reports, 1);
    }
}

TEST_F(ColorMaps, AMapNameOnTheFirstLineReplacesTheCallersName)
{
    dir_.write("named.map", "0 0 0 made from @altern.map today\n4 4 4\n");
    char name[80] = "named";
    ASSERT_EQ(read_color_map_file(name), 0);
    EXPECT_STREQ(name, "altern.map");
    EXPECT_STREQ(color_file, "altern.map");
    // A name too long for the caller's buffer leaves it.
    dir_.write("longname.map", "0 0 0 " + std::string(90, 'n') + ".map\n");
    std::strcpy(name, "longname");
    ASSERT_EQ(read_color_map_file(name), 0);
    EXPECT_STREQ(name, "longname");
    char small[8] = "x";
    EXPECT_FALSE(keep_map_file_name("a b/c.map", small, 5));
    EXPECT_STREQ(small, "x");
    EXPECT_TRUE(keep_map_file_name("a b/c.map", small, 8));
    EXPECT_STREQ(small, "b/c.map");
}

TEST_F(ColorMaps, LoadAndSaveKeepsACopy)
{
    dir_.write("copy.map", lines(5, 3));
    char name[80] = "copy.map";
    ASSERT_EQ(load_color_map_and_save(name), 0);
    ASSERT_NE(map_palette_copy, nullptr);
    EXPECT_EQ(std::memcmp(map_palette_copy, color_palette, 768), 0);
    std::strcpy(name, "absent.map");
    EXPECT_EQ(load_color_map_and_save(name), 1);
}

TEST_F(ColorMaps, ColorsKeywordWithAMap)
{
    dir_.write("Kw.map", lines(1, 4));
    std::string arg = "colors=@Kw";
    EXPECT_EQ(process_keyword(arg.data(), MODE_COMMAND_LINE), CHANGE_NOTHING);
    EXPECT_EQ(entry(0), "1,2,1");
    EXPECT_EQ(color_state, 2);
    EXPECT_EQ(map_specified, 1);
    EXPECT_EQ(std::memcmp(saved_palette, color_palette, 768), 0);
    // A palette text over the map's colours: state 3.
    arg = "colors=zzz";
    EXPECT_EQ(process_keyword(arg.data(), MODE_COMMAND_LINE), CHANGE_NOTHING);
    EXPECT_EQ(color_state, 3);
    arg = "colors=@missing";
    EXPECT_EQ(process_keyword(arg.data(), MODE_COMMAND_LINE), CHANGE_REFUSED);
}

} // namespace
