// The IFS reader over the fault fixtures, the shipped samples and generated
// entries at the 64-map limit.
#include "files/ifs_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/keyword_frame.h"
#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "keyword_test_support.h"

namespace {

// Runs the reader with its inputs set through globals and captures the messages. The parameter
// file points nowhere by default, so an entry is found only in the IFS file the test names.
class IfsReader : public spine_test::MessageCapture {
protected:
    void SetUp() override
    {
        MessageCapture::SetUp();
        // Kept as a string copy, because the next line overwrites the buffer itself.
        saved_parmfile_ = parmfile;
        std::strcpy(parmfile, "/nonexistent/kelvaron.par");
    }
    void TearDown() override
    {
        free_ifs_definition();
        std::strcpy(parmfile, saved_parmfile_.c_str());
        std::strcpy(ifsfile, "kelvaron.ifs");
        ifs_name[0] = '\0';
    }
    // Returns the reader's result, 0 for success and -1 for a fault. Messages are cleared first,
    // so those seen afterwards belong to this read alone.
    int16_t read(const std::string& file, const char* entry)
    {
        std::snprintf(ifsfile, sizeof ifsfile, "%s", file.c_str());
        std::snprintf(ifs_name, sizeof ifs_name, "%s", entry);
        clear_messages();
        return read_ifs_definition();
    }
    std::string saved_parmfile_;
};

TEST_F(IfsReader, EntriesAndTheirFaults)
{
    const std::string errors = std::string(PELGRAVE_TEST_DATA) + "/keywords/ifs_errors.ifs";
    const std::string shipped = std::string(PELGRAVE_SOURCE_DIR) + "/data/kelvaron.ifs";
    // The expected map count is compared only when the read succeeds, but the 3D flag is compared
    // after a fault too: "fourteen_3d" fails and still leaves it at 1.
    struct Case {
        std::string file;
        const char* entry;
        int16_t result;
        int16_t maps;
        int16_t is_3d;
        std::vector<std::string> messages;
    };
    // A flat map takes seven numbers, so fourteen numbers make two maps.
    const Case cases[] = {
        {errors, "fourteen", 0, 2, 0, {}},
        {errors, "fourteen_3d", -1, 0, 1, {"invalid IFS definition"}},
        {errors, "empty", -1, 0, 0, {"Empty IFS definition"}},
        // "1}" reads as 1: the brace there does not end the entry.
        {errors, "glued", 0, 2, 0, {}},
        {errors, "runs_off", -1, 0, 0, {"invalid IFS definition"}},
        {errors, "no_such_entry", -1, 0, 0, {"'no_such_entry' file entry item not found in " + errors}},
        {shipped, "kv_dragon", 0, 2, 0, {}},
        {shipped, "kv_carpet", 0, 8, 0, {}},
        {shipped, "kv_pyramid", 0, 4, 1, {}},
    };
    for (const Case& c : cases) {
        // Cleared so that a count left by the case before cannot pass for this one's.
        ifs_map_count = 0;
        EXPECT_EQ(read(c.file, c.entry), c.result) << c.entry;
        EXPECT_EQ(messages(), c.messages) << c.entry;
        EXPECT_EQ(ifs_is_3d, c.is_3d) << c.entry;
        if (c.result == 0) {
            EXPECT_EQ(ifs_map_count, c.maps) << c.entry;
            ASSERT_NE(ifs_definition, nullptr);
        } else {
            // A fault must leave no definition behind, even when an earlier case had loaded one.
            EXPECT_EQ(ifs_definition, nullptr) << c.entry;
        }
    }
    // The numbers of "fourteen", commas, comments and line breaks alike.
    ASSERT_EQ(read(errors, "fourteen"), 0);
    // Fourteen numbers from the entry, then the 0 that follows its last map. Halves are exact in
    // float, so plain equality will do.
    const float expected[15] = {0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0.5f, 0};
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(ifs_definition[k], expected[k]) << k;
}

TEST_F(IfsReader, SixtyFourMapsAtMost)
{
    spine_test::ScratchDir dir;
    // Writes the numbers 0 to 6 over and over, one map to a line, so a value tells its place in
    // the map. The closing brace gets a line of its own because one glued to a number would not
    // end the entry.
    auto entry = [](const char* name, int numbers) {
        std::string text = std::string(name) + " {\n";
        for (int k = 0; k < numbers; ++k)
            text += std::to_string(k % 7) + ((k % 7 == 6) ? "\n" : " ");
        return text + "\n}\n";
    };
    // 448 numbers fill the 64 maps exactly; 449 is the smallest entry that goes over.
    const std::string file = dir.write("limit.ifs", entry("full", 64 * 7) + entry("over", 64 * 7 + 1));
    EXPECT_EQ(read(file, "full"), 0);
    EXPECT_EQ(ifs_map_count, 64);
    // Index 447 is the last number of the last map: 447 % 7 = 6.
    EXPECT_EQ(ifs_definition[64 * 7 - 1], 6.0f);
    EXPECT_EQ(ifs_definition[64 * 7], 0.0f);   // places after the last map are 0
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(read(file, "over"), -1);
    // The reader reports the limit first and then the general fault, so the order counts.
    EXPECT_EQ(messages(), (std::vector<std::string>{"IFS definition has too many lines", "invalid IFS definition"}));
}

TEST_F(IfsReader, ParameterFileEntriesAndTheKeywordsThatFree)
{
    // The IFS file named below doesn't exist, so the entry has to come from this parameter file.
    std::snprintf(parmfile, sizeof parmfile, "%s/keywords/search/park.par", PELGRAVE_TEST_DATA);
    EXPECT_EQ(read("/nonexistent/kelvaron.ifs", "park_ifs"), 0);
    EXPECT_EQ(ifs_map_count, 1);
    // The keyword reader takes a writable char buffer, hence a string and not a literal. Naming
    // another entry must drop the loaded definition, which belongs to the old name.
    std::string arg = "ifs=other";
    EXPECT_EQ(process_keyword(arg.data(), MODE_COMMAND_LINE), CHANGE_FRACTAL);
    EXPECT_EQ(ifs_definition, nullptr);
}

} // namespace
