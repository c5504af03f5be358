// The ant automaton: one or more turmites read the colour of their cell,
// repaint it, turn by a rule and step to a neighbouring cell, on a grid that
// wraps at the image edges or ends the run there.  Type 1 turns by a rule of
// left and right turns per colour; type 2 by a bit of each ant's rule chosen
// by a rotating mask.  Drawn in batches of 100 steps, polled before each.
#include "special/ant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/watch.h"
#include "formulas/fixed_point.h"
#include "formulas/type_routines.h"
#include "platform/runtime.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/text/text_screens.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace {

// Key codes (the character, or 1000 + the scan code).
constexpr int16_t KEY_SPACE = 32;
constexpr int16_t KEY_UP = 1072, KEY_DOWN = 1080, KEY_LEFT = 1075, KEY_RIGHT = 1077;
constexpr int16_t KEY_CTRL_LEFT = 1115, KEY_CTRL_RIGHT = 1116, KEY_CTRL_UP = 1141, KEY_CTRL_DOWN = 1145;

constexpr int MAX_ANTS = 256;

// The eight direction tables, laid out as in the engine's work area: the four
// column tables, then the four row tables from byte 8 x xdots + 16.
std::vector<int16_t> direction_tables;
int16_t table_columns = 0, table_rows = 0;

int16_t* column_table(int d) { return direction_tables.data() + size_t(d) * size_t(table_columns + 2); }
int16_t* row_table(int d)
{
    return direction_tables.data() + 4 * size_t(table_columns + 2) + size_t(d) * size_t(table_rows + 2);
}

void build_direction_tables()
{
    table_columns = xdots;
    table_rows = ydots;
    direction_tables.assign(4 * size_t(xdots + 2) + 4 * size_t(ydots + 2), 0);
    for (int d = 0; d < 4; ++d) {
        int16_t* c = column_table(d);
        for (int x = 0; x < xdots; ++x)
            c[x] = int16_t(d == 1 ? (x + 1) % xdots : d == 3 ? (x + xdots - 1) % xdots : x);
        int16_t* r = row_table(d);
        for (int y = 0; y < ydots; ++y)
            r[y] = int16_t(d == 0 ? (y + 1) % ydots : d == 2 ? (y + ydots - 1) % ydots : y);
    }
}

struct Ant {
    int16_t column = 0, row = 0, direction = 0;
    uint16_t rule = 0;
};

bool is_delay_key(int16_t key)
{
    switch (key) {
    case KEY_UP: case KEY_DOWN: case KEY_LEFT: case KEY_RIGHT:
    case KEY_CTRL_LEFT: case KEY_CTRL_RIGHT: case KEY_CTRL_UP: case KEY_CTRL_DOWN:
        return true;
    default:
        return false;
    }
}

int32_t delay_change(int16_t key)
{
    switch (key) {
    case KEY_UP: case KEY_RIGHT: return 10;
    case KEY_DOWN: case KEY_LEFT: return -10;
    case KEY_CTRL_RIGHT: case KEY_CTRL_UP: return 100;
    case KEY_CTRL_LEFT: case KEY_CTRL_DOWN: return -100;
    default: return 0;
    }
}

// The frame both walkers share: the batches, the polls before each and the
// keys they bring, and the move of one ant.
class Walk {
public:
    Walk(int32_t max_points, int32_t wait) : batches_(max_points / 100), wait_(wait)
    {
        wrap_ = param_values[4] != 0;
        if (wait_ == 1) {
            single_step_ = true;
            wait_ = 0;
        }
    }

    // False when the run ends before the next batch.
    bool next_batch()
    {
        if (done_ >= batches_)
            return false;
        int16_t key = poll_events();
        if (key != 0 || single_step_) {
            if (key == 0)
                key = wait_for_event();
            if (key == KEY_SPACE) {
                single_step_ = !single_step_;
            } else if (is_delay_key(key)) {
                wait_ = show_ant_delay(wait_);
                if (poll_events() != 0)
                    wait_for_event();
            } else {
                calc_status = 3;   // ended by a command: not complete
                return false;
            }
        }
        ++done_;
        return true;
    }

    bool marked() const { return wait_ > 0 && !single_step_; }
    void pause() const { engine_delay(wait_); }

    // Moves the ant in direction d & 3; false when it would leave the image
    // without wrap (the run ends).
    bool move(Ant& ant, int d) const
    {
        d &= 3;
        if (!wrap_ && ((d == 0 && ant.row == ydots - 1) || (d == 1 && ant.column == xdots - 1) ||
                       (d == 2 && ant.row == 0) || (d == 3 && ant.column == 0)))
            return false;
        ant.column = column_table(d)[ant.column];
        ant.row = row_table(d)[ant.row];
        ant.direction = int16_t(d);
        return true;
    }

private:
    int32_t batches_;
    int32_t done_ = 0;
    int32_t wait_;
    bool wrap_ = true;
    bool single_step_ = false;
};

void random_start(Ant& ant)
{
    ant.direction = int16_t(rand() * 4 / 32768);
    ant.column = int16_t(int32_t(rand()) * xdots / 32768);
    ant.row = int16_t(int32_t(rand()) * ydots / 32768);
}

int16_t cell(const Ant& ant) { return dib_get_pixel(ant.column, ant.row); }
void paint(const Ant& ant, int16_t color) { write_pixel_hook(ant.column, ant.row, color); }

}  // namespace

int16_t ant_next_column(int16_t direction, int16_t column) { return column_table(direction & 3)[column]; }
int16_t ant_next_row(int16_t direction, int16_t row) { return row_table(direction & 3)[row]; }

int32_t show_ant_delay(int32_t wait)
{
    for (;;) {
        char number[24], text[32];
        std::snprintf(number, sizeof number, "Delay %4ld", long(wait));
        std::snprintf(text, sizeof text, "%-15s", number);   // a temporary message: nothing shows it here
        (void)text;
        const int16_t key = wait_for_event();
        const int32_t change = delay_change(key);
        if (change == 0)
            return wait;
        wait = std::max<int32_t>(0, wait + change);
    }
}

void run_ants_type1(int16_t count, int16_t rule_length, const uint8_t* rule, int32_t max_points, int32_t wait)
{
    int8_t turn[256];
    Ant ants[MAX_ANTS];
    count = std::clamp<int16_t>(count, 1, MAX_ANTS);
    if (rule_length > 0) {
        for (int i = 0; i < 256; ++i)
            turn[i] = rule[i % rule_length] ? 1 : -1;
        for (int a = 0; a < count; ++a)
            ants[a] = Ant{int16_t(xdots / 2), int16_t(ydots / 2), 1, 0};
    } else {
        for (int i = 0; i < 256; ++i)
            turn[i] = int8_t(1 - 2 * (rand() / 16384));
        for (int a = 0; a < count; ++a)
            random_start(ants[a]);
    }
    Walk walk(max_points, wait);
    while (walk.next_batch())
        for (int step = 0; step < 100; ++step)
            for (int a = count - 1; a >= 0; --a) {
                Ant& ant = ants[a];
                const int16_t k = cell(ant);
                if (walk.marked()) {
                    paint(ant, 15);
                    walk.pause();
                }
                paint(ant, int16_t(k + 1));
                if (!walk.move(ant, ant.direction + turn[k & 255])) {
                    calc_status = 4;
                    return;
                }
            }
    if (calc_status != 3)
        calc_status = 4;
}

void run_ants_type2(int16_t count, int16_t rule_length, const uint8_t* rule, int32_t max_points, int32_t wait)
{
    // Ant a (1..count) is entry a; the rule of colour k is the rule of ant k.
    Ant ants[MAX_ANTS];
    count = std::clamp<int16_t>(count, 1, MAX_ANTS - 1);
    if (rule_length > 0) {
        uint16_t pattern = 0;
        for (int i = 0; i < std::min<int>(rule_length, 16); ++i)
            pattern = uint16_t((pattern << 1) | (rule[i] ? 1 : 0));
        for (int a = 1; a <= count; ++a)
            ants[a] = Ant{int16_t(xdots / 2), int16_t(ydots / 2), 0, pattern};
    } else {
        for (int a = 1; a <= count; ++a) {
            random_start(ants[a]);
            const int r1 = rand(), r2 = rand(), r3 = rand();
            ants[a].rule = uint16_t((r1 << (r2 / 16384)) | (r3 / 16384));
        }
    }
    ants[0].rule = 0;
    uint16_t mask = 1;
    Walk walk(max_points, wait);
    while (walk.next_batch())
        for (int step = 0; step < 100; ++step) {
            for (int a = count; a >= 1; --a) {
                Ant& ant = ants[a];
                const int16_t k = cell(ant);
                paint(ant, 15);
                if (walk.marked())
                    walk.pause();
                int d;
                if (ants[k & 255].rule & mask) {
                    d = ant.direction - 1;
                    paint(ant, 0);
                } else {
                    d = ant.direction + 1;
                    paint(ant, int16_t(a));
                }
                if (!walk.move(ant, d)) {
                    calc_status = 4;
                    return;
                }
            }
            mask = uint16_t((mask << 1) | (mask >> 15));
        }
    if (calc_status != 3)
        calc_status = 4;
}

int16_t ant_draw()
{
    const int16_t kept_topic = help_topic;
    help_topic = 1;
    build_direction_tables();

    const double points = std::fabs(std::trunc(param_values[1]));
    const int32_t max_points = points >= 2147483647.0 ? 2147483647 : int32_t(points);
    const int32_t wait = std::abs(int32_t(orbitdelay));

    char text[64];
    std::snprintf(text, sizeof text, "%.17g", param_values[0]);
    uint8_t rule[64];
    int16_t rule_length = 0;
    if (text[0] != '\0' && text[1] != '\0')
        for (const char* c = text; *c; ++c)
            rule[rule_length++] = *c == '1' ? 1 : 0;

    if (rseed_given == 0 && param_values[5] == 1)
        --rseed;
    else if (param_values[5] != 0 && param_values[5] != 1)
        rseed = trunc_to_s32(std::trunc(param_values[5]));
    srand(unsigned(rseed));
    if (rseed_given == 0)
        ++rseed;

    // Compared before any conversion, so that a huge count is the most ants
    // and not a wrapped number.
    const double wanted = std::trunc(param_values[2]);
    int32_t count;
    if (!(wanted >= 1)) {
        count = 2 + rand() * 254 / 32768;
    } else if (wanted > 256) {
        count = 256;
        param_values[2] = 256;
    } else {
        count = int32_t(wanted);
    }
    const double kind = std::trunc(param_values[3]) - 1;
    const int32_t type = (kind == 0 || kind == 1) ? int32_t(kind) : rand() / 16384;
    if (type == 0)
        run_ants_type1(int16_t(count), rule_length, rule, max_points, wait);
    else
        run_ants_type2(int16_t(count), rule_length, rule, max_points, wait);
    help_topic = kept_topic;
    return 0;
}
