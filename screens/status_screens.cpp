/*
 * Paints a text report about the current image, a second page of internal counters and a message
 * with the area of the inside colour. The key loop in show_status_screen owns the text screen: it
 * pushes one, has the pages painted into it and pops it on the way out. A section painter takes
 * the first free row and returns the next free one, so the order of the calls is the order on the
 * page and a section with nothing to show costs no row. The values are read from global engine
 * state at the moment of painting. The loop also adjusts the calculation clock, so that time spent
 * reading the pages is not counted as calculation.
 */
#include "screens/status_screens.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/calc_setup.h"
#include "engine/drawing.h"
#include "engine/soi.h"
#include "engine/work_list.h"
#include "files/comments.h"
#include "files/corner_conversions.h"
#include "files/image_info.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_orbit.h"
#include "files/save_names.h"
#include "formula_compiler/formula_compiler.h"
#include "formula_compiler/formula_fast.h"
#include "formula_compiler/formula_loader.h"
#include "formulas/bignum/bignum.h"
#include "formulas/type_table.h"
#include "platform/timers.h"
#include "services/dib.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "services/timing.h"
#include "state/bignum_state.h"
#include "state/engine_state.h"
#include "state/formula_machine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"
#include "services/text/name_cells.h"
#include "services/text/text_value_form.h"

namespace {

// Also sets how many digits of a centre value fit on one row: 80 - 16 = 64 in put_center_value.
constexpr int16_t value_column = 16;
constexpr int16_t status_column = 45;

// KeyCodes the screens read.
constexpr int16_t KEY_TAB = 9;
constexpr int16_t KEY_BACKSPACE = 8;
constexpr int16_t KEY_ESCAPE = 27;
constexpr int16_t KEY_F6 = 1064;
constexpr int16_t KEY_F7 = 1065;
constexpr int16_t KEY_SHIFT_TAB = 1015;
constexpr int16_t KEY_CTRL_TAB = 1148;

// The colours are functions and not constants, so that each write picks up what text_colors holds
// at that time.
int16_t value_color() { return text_colors[17]; }
int16_t label_color() { return text_colors[18]; }
int16_t prompt_color() { return text_colors[19]; }

// Every text of these pages is plain ASCII or holds names (files, entries,
// the video mode's comment): shown as their cells.
void put(int16_t row, int16_t column, int16_t color, const std::string& text)
{
    text_write_at(row, column, color, name_cells(text).c_str());
}

// A label at column 2 and its value at column 16.
void labelled(int16_t row, const char* label, const std::string& value)
{
    put(row, 2, label_color(), label);
    put(row, value_column, value_color(), value);
}

// Declared apart from its definition to carry the printf attribute, which lets the compiler check
// the arguments against the format string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    // vsnprintf stops at the buffer's end and terminates the text, so a longer result is cut to
    // 399 characters.
    char text[400];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// The index is not checked here: fractal_type must be a valid position in the table.
const FractalTypeEntry& current_type() { return fractalspecific[fractal_type]; }

// Indexed by calc_status, 0 to 4. draw_status_screen tests that range before the lookup.
const char* const calc_status_texts[] = {"Parms chgd since generated", "Still being generated",
                                         "Interrupted, resumable", "Interrupted, non-resumable",
                                         "Image completed"};

// The item (formula, L-system or IFS entry) and its file; the row after.
int16_t draw_item_rows(int16_t row)
{
    const FractalTypeEntry& t = current_type();
    const char* name = nullptr;
    const char* file = nullptr;
    size_t long_file = 0;
    // Three negative help_formula codes mark the types whose definition comes from an entry in a
    // file. long_file is the longest file name that may stay on row 4.
    switch (t.help_formula) {
    case -2: name = formulaname; file = formulafile; long_file = 28; break;
    case -3: name = lname; file = lfile; long_file = 27; break;
    case -4: name = ifs_name; file = ifsfile; long_file = 27; break;
    default: break;
    }
    const std::string functions = list_function_names();
    // A type without an item may still have selectable functions. They go on row 3, above the
    // caller's row, so that row is returned unchanged.
    if (name == nullptr) {
        if (!functions.empty()) put(3, value_column, value_color(), functions);
        return row;
    }
    labelled(3, "Item name:", std::string(name) + (functions.empty() ? "" : "  " + functions));
    // Row 4 also holds the arithmetic line from column 45. A formula file name of 28 cells ends at
    // column 43 and stays there; one of 29 cells moves to row 5, and the next free row becomes 6.
    const int16_t file_row = name_width(file) > long_file ? 5 : 4;
    labelled(file_row, "Item file:", file);
    return static_cast<int16_t>(file_row + 1);
}

void draw_math_line()
{
    std::string text;
    // bf_math is tested first, so float_math counts only when it is zero. float_requested then
    // tells floating-point that was asked for from floating-point that the type requires.
    if (bf_math != 0)
        text = format("Arbitrary precision (%-d decimals)", int(decimals));
    else if (float_math != 0)
        text = std::string("Floating-point") + (float_requested != 0 ? " flag is activated" : " in use (required)");
    else
        text = "Integer math is in use";
    put(4, status_column, value_color(), text);
}

// The drawing method's lines while an image is calculating or resumable.
int16_t draw_method_rows(int16_t row)
{
    std::string method;
    // A progress kind outside 0 to 6 draws nothing and hands the row back.
    switch (status_progress_kind) {
    case 0: method = format("%d Pass Mode", int(total_passes)); break;
    case 1: method = "Solid Guessing"; break;
    case 2: method = "Boundary Tracing"; break;
    case 3: method = format("Processing row %d (of %d) of input image", int(status_row), int(ydots)); break;
    case 4: method = "Tesseral"; break;
    case 5: method = "Diffusion"; break;
    case 6: method = "Orbits"; break;
    default: return row;
    }
    // passes holds a character, hence the comparison with '3' and not with the number. Solid
    // guessing then reads "Solid Guessing (threepass)".
    if ((status_progress_kind == 0 || status_progress_kind == 1) && passes == '3') method += " (threepass)";
    put(row++, 2, value_color(), method);
    if (status_progress_kind == 5) {
        // A limit of zero shows as 0 percent and avoids the division. A counter of 256 with a
        // limit of 1024 shows 25.00%.
        const double done = diffusion_limit > 0 ? 100.0 * double(diffusion_counter) / double(diffusion_limit) : 0.0;
        put(row++, 2, value_color(),
            format("%2.2f%% done, counter at %lu of %lu (%u bits)", done, static_cast<unsigned long>(diffusion_counter),
                   static_cast<unsigned long>(diffusion_limit), unsigned(diffusion_bits)));
    } else if (status_progress_kind != 3) {
        // Kind 3 gets no block line, as its method text already names the row being processed.
        std::string at = format("Working on block (y,x) [%d,%d]...[%d,%d], ", int(yystart), int(xxstart), int(yystop),
                                int(xxstop));
        // Boundary tracing and tesseral report a bare position. The other kinds reaching this
        // point add the pass, but just when there is more than one.
        if (status_progress_kind == 2 || status_progress_kind == 4) {
            at += format("at [%d,%d]", int(status_row), int(status_col));
        } else {
            if (total_passes > 1) at += format("pass %d of %d, ", int(current_pass), int(total_passes));
            at += format("at row %d col %d", int(status_row), int(status_col));
        }
        put(row++, 2, value_color(), at);
    }
    return row;
}

int16_t draw_time_row(int16_t row)
{
    char time_text[32];
    format_elapsed_time(time_text, calc_time);
    std::string value = time_text;
    // The estimate scales the time so far by the share of work done: a calc_time of 3000 at 256 of
    // 1024 gives 12000. It needs a running diffusion image, and the counter must be above zero
    // because it is the divisor.
    if (status_progress_kind == 5 && calc_status == 1 && diffusion_counter > 0) {
        char total[32];
        const double estimate = double(calc_time) * double(diffusion_limit) / double(diffusion_counter);
        // An estimate above 2147483647 does not fit int32_t and casting it would be undefined, so
        // -1 is passed in its place.
        format_elapsed_time(total, estimate > 2147483647.0 ? -1 : static_cast<int32_t>(estimate));
        value += std::string(" estimated total time: ") + total;
    }
    put(row, 2, label_color(), "Calculation time:");
    put(row, 20, value_color(), value);
    return static_cast<int16_t>(row + 1);
}

// An angle with the row's three decimals: one that shows as zero there
// shows "0.000", not "-0.000".
double shown_angle(double degrees) { return std::fabs(degrees) < 0.0005 ? 0.0 : degrees; }

// The x-magnification factor, rotation and skew row; the row after.
int16_t put_factor_row(int16_t row, double xmag, double rotation, double skew)
{
    put(row, 3, label_color(), "X-Mag-Factor");
    put(row, 16, value_color(), format("%11.4f   ", xmag));
    put(row, 30, label_color(), "Rotation");
    put(row, 39, value_color(), format("%9.3f   ", shown_angle(rotation)));
    put(row, 52, label_color(), "Skew");
    put(row, 57, value_color(), format("%9.3f", shown_angle(skew)));
    return static_cast<int16_t>(row + 1);
}

// The centre's coordinate text on the rows left: at most 320 decimals, cut
// to the screen.  true when the value had to be cut.
bool put_center_value(int16_t& row, const char* label, const std::string& text)
{
    put(row, 3, label_color(), label);
    // A value of 150 characters takes three rows of 64, 64 and 22.
    constexpr size_t width = 80 - value_column;
    size_t at = 0;
    bool cut = false;
    while (at < text.size()) {
        // Row 21 is the last that takes digits. What is left of the text is dropped, and the
        // caller learns of it through the result.
        if (row > 21) {
            cut = true;
            break;
        }
        put(row++, value_column, value_color(), text.substr(at, width));
        at += width;
    }
    // Nothing was written, because the text was empty or no row was left; the row still moves past
    // the label.
    if (at == 0) ++row;
    return cut;
}

int16_t draw_view_rows_big(int16_t row)
{
    tidy_corners_bignum();
    BignumStackMark stack;
    const BigOffset cx = bf_stack_temp(), cy = bf_stack_temp();
    long double mag;
    double xmag, rotation, skew;
    corners_to_center_mag_bf(cx, cy, &mag, &xmag, &rotation, &skew);
    // The centre with the digits that keep a pixel step apart, as the
    // parameter writer prints it.
    const int16_t needed = pixel_step_digits_bf(0);
    // When 400 digits are needed, 320 are printed and the value counts as cut even if all its rows
    // fit.
    const int16_t digits = std::min<int16_t>(needed, 320);
    bool cut = digits < needed;
    auto text_of = [digits](BigOffset value) {
        std::string text;
        emit_bf_value(text, 0, value, digits);
        return text;
    };
    // The call stands to the left of || so that it runs even when cut is already true. With the
    // operands swapped, a cut value would keep the rows below from being drawn.
    cut = put_center_value(row, "Ctr", text_of(cx)) || cut;
    cut = put_center_value(row, "", text_of(cy)) || cut;
    if (cut) put(row++, 3, label_color(), "(Center values shown truncated to 320 decimals)");
    put(row, 3, label_color(), "Mag");
    put(row++, 9, value_color(), format("%10.8Le", mag));
    return put_factor_row(row, xmag, rotation, skew);
}

int16_t draw_view_rows(int16_t row)
{
    // A type flagged as having no corners has no view to report, so its section takes no row.
    if (current_type().fractal_flags & FT_NO_CORNERS) return row;
    if (bf_math != 0) return draw_view_rows_big(row);
    // Tidied before the conversion and before the digits are worked out, so that the centre and
    // the corners printed below come from the same values.
    tidy_corners_float();
    double cx, cy, xmag, rotation, skew;
    long double mag;
    corners_to_center_mag(&cx, &cy, &mag, &xmag, &rotation, &skew);
    // The corners with the digits that keep them apart, as the parameter
    // writer prints them.
    const int16_t dx = coordinate_digits(view_xmin, view_xmax, view_x3rd);
    const int16_t dy = coordinate_digits(view_ymin, view_ymax, view_y3rd);
    // Captures row by reference and advances it, so the calls below must stand in screen order.
    auto corner_row = [&](const char* label, double x, double y) {
        put(row, 3, label_color(), label);
        put(row++, 9, value_color(),
            format("%20s  %20s", coordinate_text(x, dx).c_str(), coordinate_text(y, dy).c_str()));
    };
    put(row++, 2, label_color(), "Corners:                X                     Y");
    corner_row("Top-l", view_xmin, view_ymax);
    corner_row("Bot-r", view_xmax, view_ymin);
    // The third corner gets a row just when it differs from (view_xmin, view_ymin), which is the
    // case for a rotated or skewed view.
    if (view_xmin != view_x3rd || view_ymin != view_y3rd)
        corner_row("Bot-l", view_x3rd, view_y3rd);
    put(row, 3, label_color(), "Ctr");
    put(row, 9, value_color(),
        format("%20s %20s  ", centre_coordinate_text(cx, view_xmin, view_xmax, view_x3rd, dx).c_str(),
               centre_coordinate_text(cy, view_ymin, view_ymax, view_y3rd, dy).c_str()));
    put(row, 53, label_color(), "Mag");
    put(row++, 57, value_color(), format(" %10.8Le", mag));
    return put_factor_row(row, xmag, rotation, skew);
}

bool formula_misses_a_parameter_pair()
{
    // True as soon as one of the five pairs is unused, not when all of them are.
    return formula_uses_p1 == 0 || formula_uses_p2 == 0 || formula_uses_p3 == 0 || formula_uses_p4 == 0 ||
           formula_uses_p5 == 0;
}

int16_t draw_parameter_rows(int16_t row)
{
    char prompt[80];
    const bool formula = current_type().help_formula == -2;
    // A missing prompt for parameter 0 normally means that there are no parameters. A formula is
    // the exception: it may leave out its first pair and still use a later one, so it goes on to
    // the loop, which tests each parameter.
    if (param_prompt_for_type(fractal_type, 0, prompt) == 0 && !(formula && formula_misses_a_parameter_pair()))
        return row;
    put(row, 2, label_color(), "Params ");
    int16_t shown = 0;
    for (int16_t k = 0; k < 10; ++k) {
        if (param_prompt_for_type(fractal_type, k, prompt) == 0) continue;
        // Four parameters share a row, 17 columns apart. The sixth one shown has shown == 5, so
        // its label starts at 9 + 1 * 17 = 26 and its value at 31. The place follows the count of
        // those shown while the printed number is k + 1, so skipped parameters leave no gap.
        const int16_t column = static_cast<int16_t>(9 + (shown % 4) * 17);
        std::string value;
        // The first character of the prompt chooses the format: '+' a whole number, '#' an
        // unsigned 32-bit number, anything else nine decimals.
        if (prompt[0] == '+')
            value = format("%-12s", whole_number_text(param_values[k]).c_str());
        else if (prompt[0] == '#')
            value = format("%-12lu", static_cast<unsigned long>(static_cast<uint32_t>(param_values[k])));
        else
            value = format("%-12.9f", param_values[k]);
        put(row, column, label_color(), format("%3d: ", int(k + 1)));
        put(row, static_cast<int16_t>(column + 5), value_color(), value);
        if (++shown % 4 == 0) ++row;
    }
    // After a multiple of four the loop has already stepped to a fresh row. After six, the second
    // row is partly filled and must still be passed.
    return static_cast<int16_t>(shown % 4 == 0 ? row : row + 1);
}

// An exact comparison: a table name with a leading '*' does not match the plain name.
bool is_type(const char* name) { return std::strcmp(current_type().name, name) == 0; }

// Rows 1 to 24 blank in the label colour: a page shows nothing of the page
// it replaces.
void blank_page()
{
    const std::string blanks(80, ' ');
    for (int16_t r = 1; r < 25; ++r) put(r, 0, label_color(), blanks);
}

}  // namespace

// Rows 2 to 4 have fixed contents, and the sections below them flow from the row that
// draw_item_rows returns. Blanking comes first because the writes cover just their own cells, and
// text left by the developer page would show between them.
void draw_status_screen()
{
    blank_page();

    const FractalTypeEntry& t = current_type();
    put(2, 2, label_color(), "Fractal type:");
    // A 3D transform hides the type's name. Otherwise a leading '*' is dropped, so "*lorenz3d"
    // reads "lorenz3d".
    if (display_3d >= 1)
        put(2, value_column, value_color(), "3D Transform");
    else
        put(2, value_column, value_color(), t.name[0] == '*' ? t.name + 1 : t.name);
    int16_t row = draw_item_rows(5);

    if (calc_status >= 0 && calc_status <= 4) {
        std::string status = calc_status_texts[calc_status];
        if (batch != 0 && calc_status != 0) status += " (Batch mode)";
        // The longest text would run past the row's end: it moves left.
        const int16_t column = std::min<int16_t>(status_column, static_cast<int16_t>(80 - status.size()));
        // "Interrupted, non-resumable (Batch mode)" has 39 characters, so it starts at column 41
        // and not at 45.
        put(2, column, value_color(), status);
    }
    if (help_topic == 15) put(3, status_column, value_color(), "You are in color-cycling mode");
    draw_math_line();

    // Status 1 is an image still being generated and 2 an interrupted one that can resume. In the
    // other states there is no position to report, so the method rows are left out.
    const bool running = calc_status == 1 || calc_status == 2;
    if (running && (t.fractal_flags & FT_NO_RESUME))
        put(row++, 2, value_color(), "Note: can't resume this type after interrupts other than <tab> and <F1>");
    put(row, 2, label_color(), "Savename: ");
    put(row++, value_column, value_color(), savename);
    if (running) row = draw_method_rows(row);
    row = draw_time_row(row);
    if (bf_math == 0 && current_video_mode.xdots > 0)
        put(row++, 2, value_color(),
            format("Video: %dx%dx%d %s %s", int(current_video_mode.xdots), int(current_video_mode.ydots),
                   int(current_video_mode.colors), current_video_mode.name, current_video_mode.comment));
    row = draw_view_rows(row);
    row = draw_parameter_rows(row);
    put(row, 2, label_color(), "Current (Max) Iteration: ");
    put(row, 27, value_color(), format("%ld (%ld)", static_cast<long>(escape_iterations), static_cast<long>(maxiter)));
    put(row, 45, label_color(), "     Effective bailout: ");
    put(row++, 69, value_color(), format("%f", escape_limit));
    if (is_type("plasma") || is_type("cellular") || is_type("ant")) {
        put(row, 2, label_color(), "Current 'rseed': ");
        put(row++, 19, value_color(), format("%d", int(rseed)));
    }
    if (invert_mode != 0) {
        put(row, 2, label_color(), "Inversion radius: ");
        put(row, 20, value_color(), format("%12.9f", inversion_radius));
        put(row, 33, label_color(), "  xcenter: ");
        put(row, 44, value_color(), format("%12.9f", inversion_center_x));
        put(row, 57, label_color(), "  ycenter: ");
        put(row++, 68, value_color(), format("%12.9f", inversion_center_y));
    }
    text_write_centered(24, 0, 80, prompt_color(), "Press any key to continue, F6 for area, F7 for next page");
}

std::string inside_area_text()
{
    // A negative inside is not a fixed colour, so there is nothing to count. count_inside_area
    // makes the same test first and shows its own message, so its box does not get this empty
    // text.
    if (inside < 0) return "";
    int64_t count = 0;
    for (int16_t y = 0; y < ydots; ++y)
        for (int16_t x = 0; x < xdots; ++x)
            if (dib_get_pixel(x, y) == inside) ++count;
    const int64_t total = int64_t(xdots) * ydots;
    // The count goes by colour alone, so points outside the set that happen to have the inside
    // colour are counted too. The warning covers an inside from 1 to maxiter - 1 together with a
    // negative outside.
    const bool not_unique = inside > 0 && outside < 0 && inside < maxiter;
    // The share of inside pixels times the area of the view: 25000 of 100000 pixels in a view 4
    // wide and 3 high give 0.25 * 4 * 3 = 3. An image without pixels gives 0 and no division.
    const double area = total > 0 ? double(count) / double(total) * (view_xmax - view_xmin) * (view_ymax - view_ymin)
                                  : 0.0;
    return format("%s%lld inside pixels of %lld%s%f", not_unique ? "Warning: inside may not be unique\n" : "",
                  static_cast<long long>(count), static_cast<long long>(total), ".  Total area ", area);
}

int16_t count_inside_area()
{
    if (inside < 0) return show_engine_message(0, "Need solid inside to compute area");
    return show_engine_message(MESSAGE_NO_BEEP, inside_area_text().c_str());
}

// The number of lines varies with the settings and the type, so the row after the last one is
// returned; show_developer_screen echoes key codes there.
int16_t draw_developer_screen()
{
    blank_page();
    text_write_centered(1, 0, 80, text_colors[11], "Top Secret Developer's Screen");
    int16_t row = 2;
    auto line = [&](const std::string& text) { put(row++, 2, value_color(), text); };
    line(format("Version %d patch %d", int(program_version), int(patch_level)));
    line(format("%lu bytes conventional stack free", 0ul));
    // The highest stack position reached, less the part below bignum_stack_bottom that the globals
    // take. It is 0 while the stack has not risen above that bottom.
    const long stack_used = bignum_stack_high_water > bignum_stack_bottom ? long(bignum_stack_high_water - bignum_stack_bottom) : 0;
    // One variable is counted as bflength + 2: with a bflength of 28, a stack use of 1200 is 40
    // variables of 30. A slot of 0 means there is no length yet, and the line that prints the
    // count then skips the division.
    const int slot = bflength > 0 ? bflength + 2 : 0;
    line(format("%ld of %ld bignum memory used", long(bignum_stack_high_water > 0 ? bignum_stack_high_water : 0), 65536L));
    line(format("   %ld used for bignum globals", long(bignum_stack_bottom > 0 ? bignum_stack_bottom : 0)));
    line(format("   %ld stack used == %ld variables of length %d", stack_used, slot > 0 ? stack_used / slot : 0L, slot));
    if (bf_math != 0) line(format("intlength %-d bflength %-d ", int(intlength), int(bflength)));
    const struct {
        const char* name;
        const char* value;
    } settings[] = {{"tempdir", tempdir},         {"workdir", workdir},         {"printfile", printer_settings.file_name},
                    {"filename", restore_name},   {"formulafile", formulafile}, {"savename", savename},
                    {"parmfile", parmfile},       {"ifsfile", ifsfile},         {"autokeyname", autokeyname},
                    {"lightname", lightname},     {"map", map_file_name}};
    // Empty settings take no line, which keeps the page short.
    for (const auto& s : settings)
        if (s.value[0] != '\0') line(format("%s=%s", s.name, s.value));
    line(format("Sizeof fractalspecific array %d", int(num_fractal_types * sizeof(FractalTypeEntry))));
    line(format("calc_status %d pixel [%d,%d]", int(calc_status), int(pixel_col), int(pixel_row)));
    const FractalTypeEntry& t = current_type();
    if (t.help_formula == -2) {
        line(format("total_formula_mem %ld Max_Ops (posp) %u Max_Args (vsp) %u Used_extra %u",
                    static_cast<long>(total_formula_mem), unsigned(posp), unsigned(vsp), 0u));
        line(format("   Store ptr %d Loadptr %d Max_Ops var %u Max_Args var %u LastInitOp %d", int(Storeptr),
                    int(Loadptr), unsigned(Max_Ops), unsigned(Max_Args), int(LastInitOp)));
    } else if (soi_depth >= 0) {
        line(format("SOI Recursion %d stack free %d %d %d %d %d %d %d %d %d %d", int(soi_max_depth),
                    int(soi_stack_free[0]), int(soi_stack_free[1]), int(soi_stack_free[2]), int(soi_stack_free[3]),
                    int(soi_stack_free[4]), int(soi_stack_free[5]), int(soi_stack_free[6]), int(soi_stack_free[7]),
                    int(soi_stack_free[8]), int(soi_stack_free[9])));
    }
    // Decided by the type's step function alone, also for types that are not formulas: a step that
    // is neither of the two parsers' gives the last text.
    const char* parser = fast_orbit_step(t.orbit_step)       ? "fast parser"
                         : t.orbit_step == formula_orbit    ? "slow parser"
                                                            : "bad formula";
    line(format("xxstart %d xxstop %d yystart %d yystop %d %s uses_ismand %d", int(xxstart), int(xxstop),
                int(yystart), int(yystop), parser, int(uses_ismand)));
    line(format("minstackavail %d llimit2 %ld use_grid %d", int(minstackavail), 0L, int(use_grid)));
    text_write_centered(24, 0, 80, prompt_color(), "Press Esc to continue, Backspace for first screen");
    return row;
}

// Draws on the screen its caller has pushed and pushes none itself, so both ways out can return
// directly.
int16_t show_developer_screen()
{
    int16_t echo_row = draw_developer_screen();
    for (;;) {
        const int16_t key = text_wait_key();
        if (key == KEY_ESCAPE) return 0;
        if (key == KEY_BACKSPACE || key == KEY_TAB) return 1;
        // Keeps the echo off row 24, where the prompt stands.
        if (echo_row > 23) echo_row = 23;
        // The row does not advance, so a new code replaces the last one. The trailing blanks wipe
        // what a longer code left, as when 27 follows 1065.
        put(echo_row, 2, value_color(), format("%d      ", int(key)));
    }
}

int16_t show_status_screen()
{
    // Returns before anything is pushed, so the push and the pop stay in balance.
    if (calc_status < 0) return 0;
    // Time on the screen is no calculation time.
    if (calc_status == 1) calc_time += (processor_clock_ms() - calc_timer_base) / 10;
    stackscreen();
    for (;;) {
        draw_status_screen();
        const int16_t key = text_wait_key();
        // A result of 1 repaints the report over the developer page; 0 leaves both pages at once.
        if (key == KEY_F7 || key == KEY_SHIFT_TAB || key == KEY_CTRL_TAB) {
            if (show_developer_screen() == 1) continue;
            break;
        }
        if (key == KEY_F6) {
            // The text screen is popped before the count puts up its message box. A new one is
            // pushed afterwards, and the loop paints the report into it afresh.
            restore_stacked_screen();
            count_inside_area();
            stackscreen();
            continue;
        }
        break;
    }
    restore_stacked_screen();
    // The time up to entry was added to calc_time in hundredths of a second, hence the division of
    // milliseconds by 10. Restarting the base here leaves the stay on the screen out of the next
    // sum.
    calc_timer_base = processor_clock_ms();
    return 0;
}
