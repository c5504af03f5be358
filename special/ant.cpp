// The ant automaton: one or more turmites read the colour of their cell,
// repaint it, turn by a rule and step to a neighbouring cell, on a grid that
// wraps at the image edges or ends the run there.  Type 1 turns by a rule of
// left and right turns per colour; type 2 by a bit of each ant's rule chosen
// by a rotating mask.  Drawn in batches of 100 steps, polled before each.
#include "special/ant.h"

#include <algorithm>
#include <cstddef>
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
    bool wraps() const { return wrap_; }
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

// The walk on the image's bytes, for batches whose pixels go straight to the
// bitmap (see dib_byte_access): each ant's state is its byte offset from
// row0, its cell and its direction, and a step reads and writes its byte
// without a call.  Everything a step uses is a local or an argument, so
// that the compiler keeps it in registers across the byte stores.  The rows
// written are counted for the refresh that the pixel calls would have made.
struct ByteAnt {
    uint8_t* at;            // the byte of its cell
    int32_t column, row;
    uint32_t direction;     // 0 to 3
};

struct ByteImage {
    uint8_t* row0;
    int32_t width, height, stride;
    bool wrap;
};

struct RowsWritten {
    int32_t count = 0, min_row = 0, max_row = -1;
};

// The image's bytes for this batch; row0 is null when its pixels cannot be
// written directly now.
ByteImage open_bytes(bool wrap)
{
    DibBytes bytes;
    if (write_pixel_hook != dib_put_pixel || !dib_byte_access(bytes))
        return {nullptr, 0, 0, 0, wrap};
    return {bytes.row0, xdots, ydots, bytes.stride, wrap};
}

// A move in direction d: the change of the column and of the row, and d
// times 256 (the index base of the turn tables of type 1); the change of
// the byte offset is kept apart (byte_offset).
struct Move {
    int8_t column, row;
    uint16_t base;
};

Move byte_move(uint32_t d) { return {int8_t((d == 1) - (d == 3)), int8_t((d == 0) - (d == 2)), uint16_t(d << 8)}; }
ptrdiff_t byte_offset(uint32_t d, int32_t stride) { return d == 0 ? -stride : d == 1 ? 1 : d == 2 ? stride : -1; }

ByteAnt byte_ant(const Ant& ant, const ByteImage& image)
{
    return {image.row0 + (ant.column - ptrdiff_t(ant.row) * image.stride), ant.column, ant.row,
            uint32_t(ant.direction) & 3};
}

void give_back(const ByteAnt& b, Ant& ant)
{
    ant.column = int16_t(b.column);
    ant.row = int16_t(b.row);
    ant.direction = int16_t(b.direction);
}

// Moves b one cell in direction d, whose byte offset is given, across the
// edge when wrap is on; false when it would leave the image without wrap
// (b stays).  The edges are branches that are almost never taken, so that
// they stay off the step's chain of loads.
[[gnu::always_inline]] inline bool move_bytes(ByteAnt& b, uint32_t d, ptrdiff_t offset, Move move,
                                              const ByteImage& image)
{
    int32_t column = b.column + move.column;
    int32_t row = b.row + move.row;
    if (__builtin_expect(uint32_t(column) >= uint32_t(image.width), 0)) {
        if (!image.wrap)
            return false;
        offset += column < 0 ? image.width : -image.width;
        column = column < 0 ? image.width - 1 : 0;
    }
    if (__builtin_expect(uint32_t(row) >= uint32_t(image.height), 0)) {
        if (!image.wrap)
            return false;
        offset += row < 0 ? -ptrdiff_t(image.height) * image.stride : ptrdiff_t(image.height) * image.stride;
        row = row < 0 ? image.height - 1 : 0;
    }
    b = {b.at + offset, column, row, d};
    return true;
}

void note_rows(const RowsWritten& rows, const ByteAnt& last)
{
    dib_pixels_written(rows.count, int16_t(rows.min_row), int16_t(rows.max_row), int16_t(last.column),
                       int16_t(last.row));
}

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
    // For the walk on the bytes: the move from direction d on colour k, at
    // d * 256 + k, so that a step takes one look-up after reading its cell;
    // the byte offsets in a table of their own, so that the step's chain is
    // the cell's load, one addition and the offset's load and addition.
    std::vector<Move> turns(4 * 256);
    std::vector<ptrdiff_t> turn_offsets(4 * 256);
    int32_t turns_stride = 0;
    while (walk.next_batch()) {
        const ByteImage image = walk.marked() ? ByteImage{} : open_bytes(walk.wraps());
        if (image.row0 != nullptr) {
            if (turns_stride != image.stride) {
                turns_stride = image.stride;
                for (uint32_t d = 0; d < 4; ++d)
                    for (uint32_t k = 0; k < 256; ++k) {
                        const uint32_t next = (d + uint32_t(turn[k])) & 3;
                        turns[d * 256 + k] = byte_move(next);
                        turn_offsets[d * 256 + k] = byte_offset(next, image.stride);
                    }
            }
            const Move* const table = turns.data();
            const ptrdiff_t* const offsets = turn_offsets.data();
            RowsWritten rows{0, image.height, -1};
            // One ant's 100 steps at a time; several ants step in turn.
            const int steps = count == 1 ? 100 : 1;
            ByteAnt b{};
            for (int step = 0; step < 100; step += steps)
                for (int a = count - 1; a >= 0; --a) {
                    b = byte_ant(ants[a], image);
                    int32_t min_row = rows.min_row, max_row = rows.max_row;
                    size_t base = size_t(b.direction) << 8;
                    for (int n = 0; n < steps; ++n) {
                        const size_t k = *b.at;
                        *b.at = uint8_t(k + 1);
                        min_row = std::min(min_row, b.row);
                        max_row = std::max(max_row, b.row);
                        const Move t = table[base + k];
                        const ptrdiff_t offset = offsets[base + k];
                        base = t.base;
                        if (!move_bytes(b, t.base >> 8, offset, t, image)) {
                            give_back(b, ants[a]);
                            rows = {rows.count + n + 1, min_row, max_row};
                            note_rows(rows, b);
                            calc_status = 4;
                            return;
                        }
                    }
                    rows = {rows.count + steps, min_row, max_row};
                    give_back(b, ants[a]);
                }
            note_rows(rows, b);
            continue;
        }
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
    uint16_t rules[256];
    for (int k = 0; k < 256; ++k)
        rules[k] = ants[k].rule;
    while (walk.next_batch()) {
        const ByteImage image = walk.marked() ? ByteImage{} : open_bytes(walk.wraps());
        if (image.row0 != nullptr) {
            // On the bytes: each step's first paint (15) is overwritten by its
            // second before anything reads it, so only the second is stored;
            // both are counted.
            const Move moves[4] = {byte_move(0), byte_move(1), byte_move(2), byte_move(3)};
            const ptrdiff_t offsets[4] = {byte_offset(0, image.stride), byte_offset(1, image.stride),
                                          byte_offset(2, image.stride), byte_offset(3, image.stride)};
            RowsWritten rows{0, image.height, -1};
            ByteAnt b{};
            for (int step = 0; step < 100; ++step) {
                for (int a = count; a >= 1; --a) {
                    b = byte_ant(ants[a], image);
                    const uint8_t k = *b.at;
                    const bool left = (rules[k] & mask) != 0;
                    *b.at = left ? 0 : uint8_t(a);
                    rows = {rows.count + 2, std::min(rows.min_row, b.row), std::max(rows.max_row, b.row)};
                    const uint32_t d = (b.direction + (left ? 3 : 1)) & 3;
                    if (!move_bytes(b, d, offsets[d], moves[d], image)) {
                        give_back(b, ants[a]);
                        note_rows(rows, b);
                        calc_status = 4;
                        return;
                    }
                    give_back(b, ants[a]);
                }
                mask = uint16_t((mask << 1) | (mask >> 15));
            }
            note_rows(rows, b);
            continue;
        }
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
    }
    if (calc_status != 3)
        calc_status = 4;
}

namespace {

// The rule of the first parameter, a turn for each character of its
// "%.17g" text (1 one way, any other the other), and its length; 0 for a
// text of one character (the rule is then drawn from random numbers).
int16_t rule_of(double p, uint8_t rule[64])
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", p);
    int16_t length = 0;
    if (text[0] != '\0' && text[1] != '\0')
        for (const char* c = text; *c; ++c)
            rule[length++] = *c == '1' ? 1 : 0;
    return length;
}

// The number of ants the third parameter asks for (at most 256); 0 for a
// count below 1, drawn from random numbers.  (Compared before any
// conversion, so that a huge count is the most ants and not a wrapped
// number.)
int32_t ants_asked(double p)
{
    const double wanted = std::trunc(p);
    if (!(wanted >= 1))
        return 0;
    return wanted > 256 ? 256 : int32_t(wanted);
}

// The kind of walk (0 or 1) the fourth parameter asks for; -1 for any other
// value, drawn from random numbers.
int32_t kind_asked(double p)
{
    const double kind = std::trunc(p) - 1;
    return kind == 0 || kind == 1 ? int32_t(kind) : -1;
}

// True when the sixth parameter is a seed of its own (any value but 0 and
// 1, which take the seed rseed holds).
bool seed_of_its_own(double p) { return p != 0 && p != 1; }

}  // namespace

bool ant_draws_from_rseed(const double* p)
{
    uint8_t rule[64];
    return !seed_of_its_own(p[5]) && (rule_of(p[0], rule) == 0 || ants_asked(p[2]) == 0 || kind_asked(p[3]) < 0);
}

void ant_parameters_drawn(double p[6])
{
    // Wrap is on for any value but 0: one whose whole part is 0 shows as
    // the 1 it is.
    if (p[4] != 0 && std::trunc(p[4]) == 0)
        p[4] = 1;
    if (std::trunc(p[2]) > 256)
        p[2] = 256;
}

int16_t ant_draw()
{
    const int16_t kept_topic = help_topic;
    help_topic = 1;
    build_direction_tables();

    ant_parameters_drawn(param_values);
    const int32_t max_points = whole_clamped(std::fabs(param_values[1]), 0, INT32_MAX);
    const int32_t wait = std::abs(int32_t(orbitdelay));

    uint8_t rule[64];
    const int16_t rule_length = rule_of(param_values[0], rule);

    if (seed_of_its_own(param_values[5]))
        rseed = trunc_to_s32(std::trunc(param_values[5]));
    else if (rseed_given == 0 && param_values[5] == 1)
        --rseed;
    srand(unsigned(rseed));
    if (rseed_given == 0)
        ++rseed;

    const int32_t asked = ants_asked(param_values[2]);
    const int32_t count = asked != 0 ? asked : 2 + rand() * 254 / 32768;
    const int32_t kind = kind_asked(param_values[3]);
    const int32_t type = kind >= 0 ? kind : rand() / 16384;
    if (type == 0)
        run_ants_type1(int16_t(count), rule_length, rule, max_points, wait);
    else
        run_ants_type2(int16_t(count), rule_length, rule, max_points, wait);
    help_topic = kept_topic;
    return 0;
}
