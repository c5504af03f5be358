// Every self-drawing type that reaches its natural end marks the image
// complete itself: a command that arrives with the driver's poll after the
// drawing (the last poll of the run) leaves it complete and unchanged.
#include "special_support.h"

#include "formulas/fn_table.h"
#include "special/plasma.h"

using namespace special_test;

namespace {

class Finish : public SpecialTest {};

TEST_F(Finish, AnEventAtTheEndKeepsTheImageComplete)
{
    struct Case {
        const char* type;
        double p[4];
    };
    const Case cases[] = {
        {"plasma", {2, 0, 0, 0}},         {"plasma", {2, 1, 0, 0}},  {"diffusion", {5, 0, 0, 0}},
        {"diffusion", {5, 1, 3, 0}},      {"diffusion", {5, 2, 0, 0}}, {"*bifurcation", {1000, 0.66, 0, 0}},
        {"popcorn", {0.05, 0, 3, 0}},     {"test", {0, 0, 0, 0}},    {"cellular", {11, 1101, 21, 0}},
        {"ant", {1100, 3000, 1, 1}},      {"ant", {0, 3000, 5, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.p[1]));
        use(c.type, 40, 30);
        for (int i = 0; i < 4; ++i)
            param_values[i] = c.p[i];
        select_trig_function(0, "ident");
        maxiter = 60;
        periodicity = 0;
        plasma_call_count = 0;   // diffusion polls on the counter it shares with plasma
        draw();
        ASSERT_EQ(calc_status, 4);
        const std::vector<int> whole = pixels();
        const int polls = engine_test::poll_count;
        for (int i = 0; i < 4; ++i)
            param_values[i] = c.p[i];
        plasma_call_count = 0;
        draw(polls);
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ(pixels(), whole);
    }
}

}  // namespace
