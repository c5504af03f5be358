// The committed reference tables are what tools/bignum_reference.py makes
// today (the script runs in well under a second).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch_dir.h"

namespace {

// The file is read in binary mode, so line endings and trailing bytes take part in the comparison.
// A path that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(BignumReferenceData, TablesAreCurrent)
{
    if (std::system("python3 --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    test_support::ScratchDir dir("bignum-reference");
    ASSERT_FALSE(dir.path().empty());
    const std::string command =
        std::string("python3 ") + PELGRAVE_SOURCE_DIR + "/tools/bignum_reference.py " + dir.path();
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"primitives.txt", "bigfloat.txt", "functions.txt", "text.txt", "pi.txt"}) {
        SCOPED_TRACE(name);
        const std::string committed = slurp(std::string(PELGRAVE_TEST_DATA) + "/bignum/" + name);
        // Without this check a missing committed table and a missing generated one would both read
        // as empty and compare equal.
        ASSERT_FALSE(committed.empty());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both tables in full.
        EXPECT_TRUE(committed == slurp(dir.file(name))) << "run tools/bignum_reference.py to regenerate";
    }
}
