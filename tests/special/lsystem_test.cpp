// L-system entries, the rule compiler and the turtle's drawing.
#include <cmath>
#include <map>

#include "lsystem_fixture.h"

using namespace lsystem_test;

namespace {

// Slot 0 holds the axiom, so the rules start at 1. The bound is tested before the slot is read, so
// a full table isn't read past its end.
std::vector<std::string> rule_texts()
{
    std::vector<std::string> out;
    for (int slot = 1; slot < L_SYSTEM_SLOTS && l_system_rules[slot] != nullptr; ++slot)
        out.push_back(l_system_rules[slot]);
    return out;
}

// The sizes asked of the list allocator (in commands), and a call that fails.
std::vector<size_t> list_requests;
// Counts from 1: a value of 3 makes the third request since the list was cleared fail. 0 lets each
// request through.
int failing_request = 0;
void* recording_allocate(size_t bytes)
{
    // Recorded before the failure is decided, so a refused request is in the list too. The value
    // kept is in bytes.
    list_requests.push_back(bytes);
    if (failing_request > 0 && int(list_requests.size()) == failing_request)
        return nullptr;
    return std::malloc(bytes);
}

}  // namespace

TEST_F(LSystemTest, EntriesReadAsTheirLinesSay)
{
    const struct {
        const char* body;
        const char* axiom;                // null: the entry is refused
        std::vector<std::string> rules;
        int angle;
        const char* box;                  // the whole box text, or null for none
    } rows[] = {
        {"Axiom F\nF=F+F--F+F\nAngle 6", "f", {"ff+f--f+f"}, 6, nullptr},
        {"axiom=f\nangle=4 ; a comment F=G", "f", {}, 4, nullptr},
        {"axiom\nangle 4", "", {}, 4, nullptr},
        {"  \t\n = =\naxiom f\n\nangle 5", "f", {}, 5, nullptr},
        {"axiom f\nx=a\ny\nx=b\nangle 3", "f", {"xab", "y"}, 3, nullptr},
        {"axiom f\nangle 2", nullptr, {}, 0, "Error:  illegal or missing angle"},
        {"axiom f\nangle 51", nullptr, {}, 0, "Error:  illegal or missing angle"},
        {"axiom f\nangle 259", nullptr, {}, 0, "Error:  illegal or missing angle"},
        {"axiom f", nullptr, {}, 0, "Error:  illegal or missing angle"},
        {"angle 4\nf=f", nullptr, {}, 0, "Error:  no axiom"},
        {"axiom f\nangle 4\nc=ff\nab=f\nangle 1", nullptr, {}, 0,
         "Syntax error line 4: Redefined reserved symbol c"},
        {"axiom f\nab=f\nangle 1", nullptr, {}, 0,
         "Syntax error line 3: ab\nError:  illegal or missing angle"},
        {"axiom f\nangle 4\nf=f f", nullptr, {}, 0, "Extra text after command line 4: f"},
        {"axiom = f\nangle 4", nullptr, {}, 0, "Extra text after command line 2: f"},
        {"aa\nbb\ncc\ndd\nee\nff\ngg", nullptr, {}, 0,
         "Syntax error line 2: aa\nSyntax error line 3: bb\nSyntax error line 4: cc\n"
         "Syntax error line 5: dd\nSyntax error line 6: ee\nSyntax error line 7: ff"},
        {"aa\nbb\ncc\ndd\nee\nff\n[=f", nullptr, {}, 0,
         "Syntax error line 2: aa\nSyntax error line 3: bb\nSyntax error line 4: cc\n"
         "Syntax error line 5: dd\nSyntax error line 6: ee\nSyntax error line 7: ff\n"
         "Syntax error line 8: Redefined reserved symbol ["},
    };
    for (const auto& row : rows) {
        write_entry(row.body);
        headless::clear_events();
        const int16_t r = load_l_system_entry();
        const std::vector<std::string> boxes = box_texts();
        if (row.axiom != nullptr) {
            EXPECT_EQ(r, 0) << row.body;
            EXPECT_EQ(l_system_loaded, 1) << row.body;
            ASSERT_NE(l_system_rules[0], nullptr) << row.body;
            EXPECT_STREQ(l_system_rules[0], row.axiom) << row.body;
            EXPECT_EQ(rule_texts(), row.rules) << row.body;
            EXPECT_EQ(l_system_angle_count, row.angle) << row.body;
            EXPECT_TRUE(boxes.empty()) << row.body;
        } else {
            EXPECT_EQ(r, -1) << row.body;
            EXPECT_EQ(l_system_loaded, 0) << row.body;
            // A refused entry must leave no axiom or rule behind, even when some lines were read
            // before the error.
            for (char* slot : l_system_rules)
                EXPECT_EQ(slot, nullptr) << row.body;
            EXPECT_EQ(boxes, std::vector<std::string>{row.box}) << row.body;
        }
    }
}

TEST_F(LSystemTest, AnEntryWithTwentySevenRuleSymbolsIsRefused)
{
    std::string body = "axiom f\nangle 4\n";
    // The symbols must differ, because lines with the same symbol are joined into one rule and
    // would not fill the table. "c" is missing because it is reserved.
    const std::string symbols = "abdefghijklmnopqrstuvwxyz01";   // 27, none reserved
    for (char s : symbols)
        body += std::string(1, s) + "=f\n";
    write_entry(body);
    EXPECT_EQ(load_l_system_entry(), -1);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Error:  too many rules"});
    EXPECT_EQ(l_system_rules[0], nullptr);

    // 26 fit, and the table stays ended by its empty slot.
    body = "axiom f\nangle 4\n";
    for (char s : symbols.substr(0, 26))
        body += std::string(1, s) + "=f\n";
    write_entry(body);
    EXPECT_EQ(load_l_system_entry(), 0);
    EXPECT_EQ(rule_texts().size(), 26u);
    // The axiom takes slot 0 and the 26 rules slots 1 to 26, so slot 27 is the empty one that ends
    // loops such as rule_texts.
    EXPECT_EQ(l_system_rules[27], nullptr);
}

TEST_F(LSystemTest, EntryLinesCountFromTheBraceLine)
{
    std::ofstream(lfile) << "t { axiom f\n angle 4\n zz\n}\nafter { nothing }\n";
    std::snprintf(lname, sizeof lname, "t");
    EXPECT_EQ(load_l_system_entry(), -1);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Syntax error line 3: zz"});

    std::snprintf(lname, sizeof lname, "nosuch");
    headless::clear_events();
    EXPECT_EQ(load_l_system_entry(), -1);
    // The parameter file, searched for "lsys:" entries, is named when it is
    // nowhere.
    EXPECT_EQ(box_texts(), std::vector<std::string>{"'nosuch' file entry item not found in " + std::string(lfile) +
                                                    ", and the parameter file " + parmfile + " cannot be found"});
}

TEST_F(LSystemTest, CommandNumbers)
{
    // "i" inverts and "q" takes the square root, in either order: "@qi4" is the root of 1/4, or
    // 0.5. An inverted 0 stays 0. In "/1.5.5" the second point and its digit are used up but don't
    // change the value of 1.5.
    const struct {
        const char* text;
        long double value;
        int used;   // characters used after the command
    } rows[] = {
        {"@.5f", 0.5L, 2},       {"@iq2f", 1.0L / std::sqrt(2.0L), 3}, {"@qi4", 0.5L, 3},
        {"/22.5+", 22.5L, 4},    {"@f", 0.0L, 0},                       {"@q", 0.0L, 1},
        {"@i0", 0.0L, 2},        {"/1.5.5", 1.5L, 5},                   {"+12", 12.0L, 2},
    };
    for (const auto& row : rows) {
        // The parser moves this pointer from the command to the last character of its number, so
        // with no number it doesn't move.
        const char* pos = row.text;
        EXPECT_EQ(parse_turtle_argument(pos), row.value) << row.text;
        EXPECT_EQ(pos - row.text, row.used) << row.text;
    }
}

TEST_F(LSystemTest, CompiledLists)
{
    TurtleState ts{};
    // 8 is a power of two, so the turns can wrap with a mask and the masked routines are chosen.
    // Angle 6 further down gets the plain ones.
    ts.angle_count = 8;
    TurtleCommand* masked = compile_rule_render_fixed("+-|!/90\\45@.5c20<3>2dmfgx[]", ts);
    ASSERT_NE(masked, nullptr);
    // A degree is 11930465 units, the rounded 2^32 / 360, so 90 gives 1073741850, slightly above
    // 2^30. Scale factors have 19 fraction bits: 0.5 is 262144. Symbols without a routine,
    // brackets included, keep their place in the list, and a symbol of 0 ends it.
    const struct {
        TurtleRoutine routine;
        int32_t argument;
        char symbol;
    } want[] = {
        {turtle_turn_plus_masked, 0, '+'},          {turtle_turn_minus_masked, 0, '-'},
        {turtle_turn_around_masked, 0, '|'},        {turtle_reverse, 0, '!'},
        {turtle_add_free_angle, 1073741850, '/'},   {turtle_subtract_free_angle, 536870925, '\\'},
        {turtle_scale_step, 262144, '@'},           {turtle_set_color, 20, 'c'},
        {turtle_color_up, 3, '<'},                  {turtle_color_down, 2, '>'},
        {turtle_draw_free, 0, 'd'},                 {turtle_move_free, 0, 'm'},
        {turtle_draw_step, 0, 'f'},                 {turtle_move_step, 0, 'g'},
        {nullptr, 0, 'x'},                          {nullptr, 0, '['},
        {nullptr, 0, ']'},                          {nullptr, 0, 0},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(masked[i].routine, want[i].routine) << i;
        EXPECT_EQ(masked[i].argument, want[i].argument) << i;
        EXPECT_EQ(masked[i].symbol, uint8_t(want[i].symbol)) << i;
    }
    release_turtle_list(masked);

    // Angle 6: the plain turns; the size pass reads "c12" as c, 1, 2.
    ts.angle_count = 6;
    // Size doesn't depend on colour or on whether the pen is down. So the colour command has no
    // routine, its digits become two idle commands, and "f" shares a routine with "g", as "d" does
    // with "m".
    TurtleCommand* plain = compile_rule_measure_fixed("+-|c12fgdm", ts);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain[0].routine, turtle_turn_plus);
    EXPECT_EQ(plain[1].routine, turtle_turn_minus);
    EXPECT_EQ(plain[2].routine, turtle_turn_around);
    for (int i : {3, 4, 5})
        EXPECT_EQ(plain[i].routine, nullptr) << i;
    EXPECT_EQ(plain[4].symbol, '1');
    for (int i : {6, 7})
        EXPECT_EQ(plain[i].routine, turtle_measure_step) << i;
    for (int i : {8, 9})
        EXPECT_EQ(plain[i].routine, turtle_measure_free) << i;
    EXPECT_EQ(plain[10].symbol, 0);
    release_turtle_list(plain);

    TurtleStateFloat fs{};
    fs.angle_count = 6;
    TurtleCommandFloat* f = compile_rule_render_float("/90c7@2", fs);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f[0].routine, turtle_add_free_angle_float);
    EXPECT_EQ(f[0].kind, TURTLE_ARG_REAL);
    // Compared exactly, so the compiler has to multiply by pi before dividing by 180. Another
    // order could differ in the last bit.
    EXPECT_EQ(f[0].real, 90.0L * 3.14159265358979323846264338327950288L / 180.0L);
    EXPECT_EQ(f[1].kind, TURTLE_ARG_INTEGER);
    EXPECT_EQ(f[1].integer, 7);
    EXPECT_EQ(f[2].real, 2.0L);
    release_turtle_list(f);
}

TEST_F(LSystemTest, ListsGrowByDoublingAndAreStoredExact)
{
    auto* saved = turtle_list_allocate;
    turtle_list_allocate = recording_allocate;
    list_requests.clear();
    failing_request = 0;
    TurtleState ts{};
    ts.angle_count = 4;
    TurtleCommand* l = compile_rule_measure_fixed(std::string(25, 'f').c_str(), ts);
    const size_t one = sizeof(TurtleCommand);
    // 25 steps and the end mark make 26 commands. Room for 10 and then 20 runs out, 40 is enough,
    // and the finished list is copied into a block of exactly 26.
    EXPECT_EQ(list_requests, (std::vector<size_t>{10 * one, 20 * one, 40 * one, 26 * one}));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l[25].symbol, 0);
    release_turtle_list(l);
    EXPECT_EQ(ts.memory_short, 0);

    // Any of the four allocations failing gives no list and memory_short.
    for (int k = 1; k <= 4; ++k) {
        list_requests.clear();
        failing_request = k;
        // A fresh state for each round, so memory_short can't be left over from the round before.
        TurtleState t{};
        t.angle_count = 4;
        EXPECT_EQ(compile_rule_measure_fixed(std::string(25, 'f').c_str(), t), nullptr) << k;
        EXPECT_EQ(t.memory_short, 1) << k;
    }
    failing_request = 0;
    turtle_list_allocate = saved;
}

TEST_F(LSystemTest, ColourCommands)
{
    // Results are taken modulo the colour count, and 0 is replaced: going up it becomes 1, going
    // down the highest colour. With 16 colours 3 + 13 = 16 gives 1, 3 - 3 = 0 gives 15, 3 - 5 = -2
    // gives 14, and setting 20 gives 4.
    const struct {
        int16_t colors;
        uint8_t start;
        TurtleRoutine routine;
        int32_t argument;
        uint8_t result;
    } rows[] = {
        {16, 3, turtle_set_color, 20, 4},   {16, 3, turtle_color_down, 5, 14}, {16, 3, turtle_color_up, 13, 1},
        {16, 3, turtle_color_down, 3, 15},  {256, 250, turtle_color_up, 6, 1}, {2, 1, turtle_color_up, 1, 1},
    };
    for (const auto& row : rows) {
        color_count = row.colors;
        TurtleState ts{};
        ts.color = row.start;
        ts.argument = row.argument;
        row.routine(ts);
        EXPECT_EQ(ts.color, row.result) << row.colors << " " << int(row.start) << " " << row.argument;
    }
    // The drawing's start colour and a colour command on the figure.
    const struct {
        int16_t colors;
        const char* axiom;
        uint8_t drawn;
    } figures[] = {{2, "f", 1}, {16, "f", 15}, {256, "f", 15}, {16, "c20f", 4}, {16, ">5f", 10}};
    // Pixel (32, 24) is the centre of the 64x48 image, which the single line crosses. The start
    // colour with 16 colours is 15, so ">5" leads to 10.
    for (const auto& fig : figures) {
        draw(std::string("axiom ") + fig.axiom + "\nangle 4", 0, 64, 48, fig.colors);
        EXPECT_EQ(dib_get_pixel(32, 24), fig.drawn) << fig.axiom << " " << fig.colors;
    }
}

TEST_F(LSystemTest, TurnsAndReversal)
{
    // "+" lowers the index and "-" raises it, wrapping at the count; the reversed flag swaps them.
    // Turning around adds half the count, cut down: with 5 angles 3 + 2 wraps to 0, and with 8
    // angles 6 + 4 = 10 wraps to 2.
    const struct {
        TurtleRoutine routine;
        uint8_t count, start, reversed, result;
    } rows[] = {
        {turtle_turn_plus, 6, 0, 0, 5},         {turtle_turn_plus, 6, 5, 1, 0},
        {turtle_turn_minus, 6, 5, 0, 0},        {turtle_turn_minus, 6, 0, 1, 5},
        {turtle_turn_around, 5, 3, 0, 0},       {turtle_turn_plus_masked, 8, 0, 0, 7},
        {turtle_turn_minus_masked, 8, 7, 0, 0}, {turtle_turn_around_masked, 8, 6, 0, 2},
    };
    for (const auto& row : rows) {
        TurtleState ts{};
        ts.angle_count = row.count;
        // As a mask this wraps correctly for powers of two, here the rows with count 8. The plain
        // routines wrap by angle_count.
        ts.angle_mask = uint8_t(row.count - 1);
        ts.angle_index = row.start;
        ts.reversed = row.reversed;
        row.routine(ts);
        EXPECT_EQ(ts.angle_index, row.result) << int(row.count) << " " << int(row.start);
    }
    // "!+" turns as "-"; "!!" gives the senses back.  A figure turned by
    // each draws the same pixels.
    draw("axiom f-f\nangle 4", 0);
    const std::vector<uint8_t> minus = snapshot();
    draw("axiom f!+f\nangle 4", 0);
    EXPECT_EQ(snapshot(), minus);
    draw("axiom f!!-f\nangle 4", 0);
    EXPECT_EQ(snapshot(), minus);
    draw("axiom f+f\nangle 4", 0);
    // Shows that the two turns really draw different pictures; without this, the equal snapshots
    // above would prove nothing.
    EXPECT_NE(snapshot(), minus);
}

// Dashes of fgf expanded n times: 2^n separate runs along the row.
TEST_F(LSystemTest, OrderIsTheTruncatedParameter)
{
    // The order is cut toward zero and a negative one counts as 0: 2.9 expands twice, giving 4
    // runs. "g" has no rule and stays one step long, so order 3 is 8 dashes and 7 gaps. Across 630
    // pixels each is 42 wide, so the dashes can't merge.
    const struct {
        double order;
        int runs;
    } rows[] = {{0, 1}, {-3, 1}, {0.9, 1}, {1, 2}, {2.9, 4}, {3, 8}};
    for (const auto& row : rows) {
        ASSERT_EQ(draw("axiom f\nf=fgf\nangle 4", row.order, 640, 480), 0);
        EXPECT_EQ(calc_status, 4);
        int runs = 0;
        for (int x = 0; x < xdots; ++x)
            if (dib_get_pixel(int16_t(x), 240) != 0 && (x == 0 || dib_get_pixel(int16_t(x - 1), 240) == 0))
                ++runs;
        EXPECT_EQ(runs, row.runs) << row.order;
    }
}

TEST_F(LSystemTest, FiguresFitTheImage)
{
    // In 640x480 a figure gets at most 630 pixels across and 474 down. The square takes 474 both
    // ways, so it runs from column 83 to 557, centred on 320.
    const struct {
        const char* body;
        bool in_float;
        int x0, y0, x1, y1;
    } rows[] = {
        // A horizontal line limited by the width: 630 pixels from column 5.
        {"axiom f\nangle 4", false, 5, 240, 635, 240},
        {"axiom f\nangle 4", true, 5, 240, 635, 240},
        // A vertical line: the height alone, centred across.
        {"axiom +f\nangle 4", false, 320, 3, 320, 477},
        {"axiom +f\nangle 4", true, 320, 3, 320, 477},
        // A square: the height limits it.
        {"axiom f+f+f+f\nangle 4", false, 83, 3, 557, 477},
        // Both extents 0: the step length is 0 and "f" plots the centre.
        {"axiom @0f\nangle 4", false, 320, 240, 320, 240},
        {"axiom f\nf=@0f\nangle 4", true, 320, 240, 320, 240},
    };
    for (const auto& row : rows) {
        float_requested = row.in_float ? 1 : 0;
        // Order 1 changes just the last row, where "f" becomes "@0f". The other entries have no
        // rules and stay as written.
        ASSERT_EQ(draw(row.body, 1, 640, 480), 0) << row.body;
        const Box b = drawn();
        EXPECT_EQ(b.x0, row.x0) << row.body << " float " << row.in_float;
        EXPECT_EQ(b.y0, row.y0) << row.body << " float " << row.in_float;
        EXPECT_EQ(b.x1, row.x1) << row.body << " float " << row.in_float;
        EXPECT_EQ(b.y1, row.y1) << row.body << " float " << row.in_float;
    }
    float_requested = 0;
}

TEST_F(LSystemTest, FiguresThatDrawNothingOrStopEarly)
{
    // No moves: nothing drawn, yet the drawing is complete.
    draw("axiom +-x\nx=++\nangle 6", 3);
    EXPECT_EQ(drawn().count, 0);
    EXPECT_EQ(calc_status, 4);
    draw("axiom\nangle 6", 3);
    EXPECT_EQ(drawn().count, 0);

    // A "]" without its "[" ends the walk; a "[" without "]" runs to the
    // end and so does the list; brackets give the position back.
    draw("axiom f\nangle 4", 0);
    const std::vector<uint8_t> one = snapshot();
    draw("axiom f]+f+f\nangle 4", 0);
    // Equality with the lone line also shows that the size pass stops at the "]". Had it measured
    // the steps after it, the line would be scaled and placed differently.
    EXPECT_EQ(snapshot(), one);
    draw("axiom f[\nangle 4", 0);
    EXPECT_EQ(snapshot(), one);
    draw("axiom [+f]f\nangle 4", 0);
    const std::vector<uint8_t> branch = snapshot();
    draw("axiom [+f\nangle 4", 0);
    EXPECT_NE(snapshot(), branch);
}

TEST_F(LSystemTest, PastFourThousandStepsTheFigureIsDrawnInFloatingPoint)
{
    // f=ff at order 12 walks 4096 steps of 1.0: beyond the fixed-point range.
    for (double order : {11.0, 12.0, 13.0}) {
        // The floating-point picture is drawn first as the reference, then the same entry is drawn
        // with floating point not requested. A step of 1.0 is 2^19 units, so 4096 of them reach
        // 2^31, one more than a signed 32-bit value holds; order 11 still fits.
        float_requested = 1;
        draw("axiom f\nf=ff\nangle 4", order, 640, 480);
        const std::vector<uint8_t> in_float = snapshot();
        float_requested = 0;
        draw("axiom f\nf=ff\nangle 4", order, 640, 480);
        EXPECT_EQ(calc_status, 4) << order;
        // The switch to floating point must clear the overflow it was caused by, so that it isn't
        // taken for a failure afterwards.
        EXPECT_EQ(overflow_flag, 0) << order;
        const Box b = drawn();
        EXPECT_EQ(b.x0, 5) << order;
        EXPECT_EQ(b.x1, 635) << order;
        // 635 - 5 + 1 = 631, so the line has no gaps although its steps are far shorter than a
        // pixel.
        EXPECT_EQ(b.count, 631) << order;
        if (order >= 12) {
            EXPECT_EQ(snapshot(), in_float) << order;
        }
    }
}

TEST_F(LSystemTest, AnEventStopsTheDrawing)
{
    // Count the polls of the whole drawing, then let an event come at the
    // first poll (the size pass: nothing drawn) or at the last (the draw
    // pass: a part of the figure).
    int polls = 0;
    // Static pointers and values let a lambda without captures reach the test's variables.
    static int* counter;
    counter = &polls;
    static int event_at;
    event_at = 0;
    // The count goes up before the comparison, so polls are counted with event_at 0 as well, when
    // no event ever comes. Once reached, the event stays for later polls.
    poll_events = [] { return int16_t(++*counter >= event_at && event_at > 0 ? 1 : 0); };
    const char* body = "axiom f\nf=ff\nangle 4";
    draw(body, 10, 640, 480);
    const int whole = drawn().count;
    const int total = polls;
    // Several polls are needed so that the first and the last fall in different parts of the
    // drawing.
    ASSERT_GE(total, 4);
    ASSERT_GT(whole, 0);

    polls = 0;
    event_at = 1;
    EXPECT_EQ(draw(body, 10, 640, 480), 0);
    EXPECT_EQ(drawn().count, 0);
    EXPECT_EQ(calc_status, 1);

    polls = 0;
    // The poll count is the same for the same entry and size, so the last poll of the
    // uninterrupted drawing can be hit exactly.
    event_at = total;
    EXPECT_EQ(draw(body, 10, 640, 480), 0);
    EXPECT_GT(drawn().count, 0);
    EXPECT_LT(drawn().count, whole);
    EXPECT_EQ(calc_status, 1);
    // A stopped drawing also gives up its rules, so the next one reads the entry again.
    EXPECT_EQ(l_system_loaded, 0);
}

TEST_F(LSystemTest, TooDeepARecursionIsShortOfMemory)
{
    // Both arithmetics walk by recursion and must report the same box. The rule "f=f" keeps the
    // figure at one step, so the depth alone is what runs out.
    for (bool in_float : {false, true}) {
        float_requested = in_float ? 1 : 0;
        EXPECT_EQ(draw("axiom f\nf=f\nangle 4", 100000), 0);
        EXPECT_EQ(box_texts(), std::vector<std::string>{"insufficient memory, try a lower order"}) << in_float;
        EXPECT_EQ(calc_status, -1);
        EXPECT_EQ(drawn().count, 0);
        EXPECT_EQ(l_system_rules[0], nullptr);
    }
    float_requested = 0;
    // Open brackets count with the order: 1000 levels fit, not with four
    // brackets opened at each.
    EXPECT_EQ(draw("axiom fx\nx=x\nangle 4", 1000), 0);
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(calc_status, 4);
    // Each level opens four brackets that are never closed, so 1000 levels would hold 4000 saved
    // positions at once.
    EXPECT_EQ(draw("axiom fx\nx=[[[[x\nangle 4", 1000), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"insufficient memory, try a lower order"});
    EXPECT_EQ(calc_status, -1);
}

TEST_F(LSystemTest, StatusOfTheImage)
{
    // An entry that cannot be read: -1, nothing drawn, the driver keeps it.
    write_entry("axiom f\nangle 99");
    // render() goes through the driver, unlike draw(), so this also checks that the driver leaves
    // the status set by the drawing alone.
    EXPECT_EQ(render(), -1);
    EXPECT_EQ(calc_status, -1);
    EXPECT_EQ(drawn().count, 0);

    // A finished figure keeps 4 even with a command pending at its end.
    write_entry("axiom f\nangle 4");
    engine_test::interrupt_at_poll = 1;
    param_values[0] = 2;
    EXPECT_EQ(render(), 0);
    EXPECT_EQ(calc_status, 4);
    EXPECT_GT(drawn().count, 0);
}

TEST_F(LSystemTest, FloatPixelsRoundHalvesToEven)
{
    // A horizontal line sits at row ydots / 2: 240.5 and 241.5 in floating
    // point, cut down to 240 and 241 in fixed point.
    const struct {
        int16_t height;
        bool in_float;
        int row;
    } rows[] = {{481, true, 240}, {483, true, 242}, {481, false, 240}, {483, false, 241}};
    for (const auto& row : rows) {
        float_requested = row.in_float ? 1 : 0;
        draw("axiom f\nangle 4", 0, 640, row.height);
        const Box b = drawn();
        EXPECT_EQ(b.y0, row.row) << row.height << " " << row.in_float;
        EXPECT_EQ(b.y1, row.row) << row.height << " " << row.in_float;
    }
    float_requested = 0;
}
