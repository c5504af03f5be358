// What every image start clears or advances: the count of math errors, and
// a save name held by the save dialog.
#include <cstring>
#include <string>

#include "support/engine_harness.h"

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "files/math_error.h"
#include "files/save_names.h"

using namespace engine_test;

TEST_F(EngineTest, AHeldSaveNameMovesOnOnceAtANewImage)
{
    char kept[80];
    std::memcpy(kept, savename, sizeof kept);
    const int16_t kept_hold = savename_hold, kept_reused = savename_reused;

    struct Case {
        int16_t status;   // calc_status at the start of the set-up
        int16_t hold, reused;
        const char* before;
        const char* after;
        int16_t hold_after, reused_after;
    } cases[] = {
        {0, 1, 1, "kelv001", "kelv002", 0, 0},   // a fresh image after a save
        {0, 0, 1, "kelv001", "kelv001", 0, 1},   // nothing held: the name stays
        {2, 1, 1, "kelv001", "kelv001", 1, 1},   // a resume keeps the held name
        {0, 1, 0, "kelv009", "kelv010", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " status " + std::to_string(c.status) + " hold " + std::to_string(c.hold));
        xdots = 64;
        ydots = 48;
        use_type(0);
        std::strcpy(savename, c.before);
        savename_hold = c.hold;
        savename_reused = c.reused;
        calc_status = c.status;
        setup_image_math();
        EXPECT_STREQ(savename, c.after);
        EXPECT_EQ(savename_hold, c.hold_after);
        EXPECT_EQ(savename_reused, c.reused_after);
    }
    // The advance happens once: a second start leaves the name alone.
    std::strcpy(savename, "kelv001");
    savename_hold = 1;
    calc_status = 0;
    setup_image_math();
    calc_status = 0;
    setup_image_math();
    EXPECT_STREQ(savename, "kelv002");

    std::memcpy(savename, kept, sizeof kept);
    savename_hold = kept_hold;
    savename_reused = kept_reused;
}

TEST_F(EngineTest, EachImageStartsWithNoMathErrorsCounted)
{
    xdots = 64;
    ydots = 48;
    use_type(0);
    matherr_count = 7;   // left over from the image before
    ASSERT_EQ(render(), 0);
    EXPECT_EQ(matherr_count, 0);
}
