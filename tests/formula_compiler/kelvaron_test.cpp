// The shipped formula file: every entry loads in three arithmetics and runs.
#include "frm_fixture.h"

namespace {
using namespace frm_test;

// The names are looked up one by one in the shipped file, so an entry added there is exercised
// only once its name stands here too.
const char* const kelvaron_entries[] = {"KelvQuad", "KelvMandJul", "KelvTrigMix", "KelvInverse", "KelvRounding",
                                        "KelvFunctions", "KelvDust", "KelvChecker", "KelvNoInit", "KelvBranches",
                                        "KelvPower"};

class Kelvaron : public FrmTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the shipped file's path is what formulafile holds when
        // the test starts.
        FrmTest::SetUp();
        std::snprintf(formulafile, sizeof formulafile, "%s/data/kelvaron.frm", PELGRAVE_SOURCE_DIR);
    }
};

TEST_F(Kelvaron, EveryEntryLoadsAndRunsInThreeArithmetics)
{
    for (const char* name : kelvaron_entries)
        for (int16_t mode : {ARITH_DOUBLE, ARITH_MEFLOAT, ARITH_FIXED}) {
            SCOPED_TRACE(std::string(name) + " mode " + std::to_string(mode));
            arith_mode = mode;
            // A refused entry ends the whole test here, so run() is not reached with a formula
            // that failed to load.
            ASSERT_EQ(load(name), 0) << shown;
            EXPECT_EQ(shown, "");
            for (int16_t col = 0; col < xdots; col += 3) run(5, col, 2);
        }
}
}  // namespace
