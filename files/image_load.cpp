#include "files/image_load.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "formulas/bignum/bignum.h"
#include "engine/drawing.h"
#include "engine/evolver/gene_table.h"
#include "state/engine_state.h"
#include "engine/resume.h"
#include "engine/work_list.h"
#include "files/corner_conversions.h"
#include "files/gif_reader.h"
#include "files/gif_writer.h"
#include "files/history.h"
#include "files/image_info.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_rows_view.h"
#include "state/keyword_state.h"
#include "files/save_names.h"
#include "state/formula_state.h"
#include "files/setting_ranges.h"
#include "formulas/complex_functions.h"
#include "formulas/escape_tests.h"
#include "formulas/fast_float_loop.h"
#include "formulas/fn_table.h"
#include "state/iteration_state.h"
#include "formulas/type_defaults.h"
#include "formulas/type_routines.h"
#include "formulas/type_table.h"
#include "platform/files.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "services/memory_manager.h"
#include "services/messages.h"
#include "services/neighbour_services.h"
#include "services/palette.h"
#include "services/paths.h"
#include "services/timing.h"
#include "special/bifurcation.h"
#include "special/cellular.h"
#include "special/lsystem.h"
#include "special/orbits.h"

int16_t file_width = 0, file_height = 0;
int16_t image_was_3d = 0;

namespace {

constexpr int32_t MAX_BLOCK_PAYLOAD = 1 << 20;

// Reads the data sub-blocks of the current extension up to its terminator,
// keeping at most `cap` bytes; false when the file ends first.
bool read_sub_blocks(FILE* f, std::vector<uint8_t>& out, size_t cap, size_t& total)
{
    out.clear();
    total = 0;
    for (;;) {
        int n = std::fgetc(f);
        if (n == EOF)
            return false;
        if (n == 0)
            return true;
        uint8_t piece[255];
        if (std::fread(piece, 1, size_t(n), f) != size_t(n))
            return false;
        total += size_t(n);
        for (int k = 0; k < n && out.size() < cap; ++k)
            out.push_back(piece[k]);
    }
}

void default_record(ImageInfoBlocks& b, int16_t width, int16_t height, int16_t colors)
{
    std::memset(b.record, 0, sizeof b.record);
    ByteWriter w{b.record, STORED_INFO_BYTES};
    w.text(info_at::id, "GIFFILE", 8);
    w.s16(info_at::maxiter16, 150);
    w.s32(info_at::maxiter, 150);
    w.s16(info_at::type, 7);
    w.f64(info_at::xmin, -1);
    w.f64(info_at::xmax, 1);
    w.f64(info_at::ymin, -1);
    w.f64(info_at::ymax, 1);
    w.f64(info_at::x3rd, -1);
    w.f64(info_at::y3rd, -1);
    for (int k = 0; k < 4; ++k)
        w.s16(info_at::mode_words + 2 * size_t(k), 255);
    w.s16(info_at::width, width);
    w.s16(info_at::height, height);
    w.s16(info_at::colors, colors);
    w.s16(info_at::version, 0);
}

bool is_fractal_id(const uint8_t* p) { return std::memcmp(p, "Fractal", 8) == 0; }

// The type groups whose functions the record stands for, each with the
// functions the group's types get (first slots; null: kept) when the record
// does not give them or the type changes into the group.
struct FunctionGroup {
    const char* names[4];   // unused slots null
    const char* functions[4];
};
constexpr FunctionGroup function_groups[] = {
    {{"bifurcation", "*bifurcation"}, {"ident"}},
    {{"biflambda", "*biflambda"}, {"ident"}},
    {{"bifstewart", "*bifstewart"}, {"ident"}},
    {{"bif+sinpi", "*bif+sinpi"}, {"sin"}},
    {{"bif=sinpi", "*bif=sinpi"}, {"sin"}},
    {{"popcorn", "popcornjul", "*popcorn", "*popcornjul"}, {"sin", "tan", "sin", "tan"}},
    {{"latoocarfian"}, {"sin", "sin", "sin", "sin"}},
};

bool in_group(int16_t type, const FunctionGroup& group)
{
    for (const char* name : group.names)
        if (name != nullptr && type_is_one_of(type, {name}))
            return true;
    return false;
}

int function_count(const FunctionGroup& group)
{
    int n = 0;
    while (n < 4 && group.functions[n] != nullptr)
        ++n;
    return n;
}

void set_type(int16_t type)
{
    fractal_type = type;
    current_type_entry = &fractalspecific[type];
}

void set_fn(int16_t slot, const char* name) { select_trig_function(slot, name); }

bool uses_standard_routine_without_bailout_test()
{
    return current_type_entry->calc_routine == escape_time_pixel &&
           (current_type_entry->fractal_flags & FT_BAILOUT_TEST) == 0;
}

bool old_bof_inside_applies() { return (inside == -60 || inside == -61) && release < 1826; }
bool old_bof_rule_applies()
{
    return old_bof_inside_applies() && (uses_standard_routine_without_bailout_test() || type_is_formula(fractal_type));
}

// Settings checks: one warning per file.
struct Checker {
    const char* file;
    bool warned = false;
    void bad()
    {
        if (warned)
            return;
        warned = true;
        char text[path_buffer_size + 80];
        std::snprintf(text, sizeof text, "Warning: %s has bad settings; their defaults are used", file);
        show_engine_message(0, text);
    }
};

// A record value outside the range its keyword takes: one warning, and
// the fallback in its place.
template <class T>
void hold_integer(Checker& check, T& value, const SettingRange& range, T fallback)
{
    if (!range.holds(int64_t(value))) {
        check.bad();
        value = fallback;
    }
}
// A real outside its range (or not finite): the same.  (The one real that
// the keyword frame reads as an empty field is no value a keyword takes.)
template <class T>
void hold_real(Checker& check, T& value, const SettingRange& range, T fallback)
{
    if (!range.holds_real((long double)(value)) || double(value) == UNSET_REAL) {
        check.bad();
        value = fallback;
    }
}

// An entry name the name keywords take and an entry line can hold: 1 to 18
// printable characters, none of them a blank, "(", "{" or "/".
bool valid_entry_name(const char* name)
{
    const size_t n = std::strlen(name);
    if (n == 0 || n > 18)
        return false;
    for (size_t k = 0; k < n; ++k) {
        const unsigned char c = static_cast<unsigned char>(name[k]);
        if (c <= ' ' || c == 127 || c == '(' || c == '{' || c == '/')   // letters past 127 are letters
            return false;
    }
    return true;
}

bool valid_symmetry(int16_t s)
{
    return (s >= -6 && s <= 6) || s == 99 || s == 100 || s == 999 || s == 1000;
}

// The current type, or its twin, draws in arbitrary precision.
bool type_has_arbitrary_precision()
{
    if ((current_type_entry->fractal_flags & FT_ARBITRARY_PRECISION) != 0)
        return true;
    const int16_t twin = current_type_entry->float_twin;
    return twin >= 0 && twin < num_fractal_types && (fractalspecific[twin].fractal_flags & FT_ARBITRARY_PRECISION) != 0;
}

// Every corner of the view, its fourth (xmax - x3rd + xmin, ymax - y3rd +
// ymin) too, within twice the plane of the calculation.
bool corners_within_plane(const long double c[6])
{
    const long double x[4] = {c[0], c[1], c[4], c[1] - c[4] + c[0]}, y[4] = {c[2], c[3], c[5], c[3] - c[5] + c[2]};
    for (int k = 0; k < 4; ++k)
        if (!(std::fabs(x[k]) <= 65536 && std::fabs(y[k]) <= 65536))
            return false;
    return true;
}
bool view_within_plane()
{
    const long double c[6] = {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd};
    return corners_within_plane(c);
}
bool big_view_within_plane()
{
    long double c[6];
    for (int k = 0; k < 6; ++k)
        c[k] = bf_to_long_double(view_corners_big[k]);
    return corners_within_plane(c);
}

bool valid_drawing_mode(uint8_t m)
{
    // (0 is no mode: strchr would find the text's terminator.)
    return m == 127 || (m != 0 && std::strchr("123gbtdso", char(m)) != nullptr);
}

// A parameter of the type that its drawing refuses or could never finish
// (a count of steps, intervals or rows beyond the counts it keeps): damage,
// and the type's default in its place.
void hold_parameter(Checker& check, int k, bool drawn)
{
    if (drawn)
        return;
    check.bad();
    param_values[k] = current_type_entry->param_default[k];
}

// The parameters of a cellular image as its drawing takes them: a faulty
// type, starting row, start string or rule is replaced by the type's
// default, and the default type is taken where the default rule is no rule
// of the image's type.
void hold_cellular_parameters(Checker& check)
{
    for (int round = 0; round < 8; ++round) {
        int k = -1;
        switch (cellular_parameters_fault(param_values)) {
        case 0: return;
        case 6: k = 2; break;
        case 9: k = 3; break;
        case 3:
        case 4: k = 0; break;
        default: k = param_values[1] == current_type_entry->param_default[1] ? 2 : 1; break;
        }
        check.bad();
        param_values[k] = current_type_entry->param_default[k];
    }
    for (int k = 0; k < 4; ++k)
        param_values[k] = current_type_entry->param_default[k];
}

// Values of the record that its type's drawing refuses: the depth slices of
// a julibrot, the counts of the types that draw themselves, the parameters
// of a cellular image, and the name of the entry a formula, L-system or IFS
// image draws (without it the type draws nothing: the type of a bad type
// number, 0, with its defaults, takes its place).
void hold_drawn_settings(Checker& check, bool named, bool& bf_corners)
{
    if ((type_is_formula(fractal_type) || type_is_lsystem(fractal_type) || type_is_ifs(fractal_type)) && !named) {
        check.bad();
        set_type(0);
        load_type_defaults();
        bf_corners = false;
    }
    if (type_is_one_of(fractal_type, {"julibrot", "*julibrot"}) && julibrot_view.zdots < 1) {
        check.bad();
        julibrot_view.zdots = 128;
    }
    const FractalTypeEntry& row = *current_type_entry;
    if (row.image_setup == dynamic_setup)
        hold_parameter(check, 0, dynamic_intervals_drawn(param_values[0]));
    if (row.calc_routine == bifurcation_draw)
        hold_parameter(check, 0, bifurcation_filter_cycles_drawn(param_values[0]));
    if (type_is_lsystem(fractal_type))
        hold_parameter(check, 0, std::trunc(param_values[0]) < L_SYSTEM_MAX_NESTING);
    if (fractal_type == CELLULAR_TYPE)
        hold_cellular_parameters(check);
}

} // namespace

int16_t bf_corner_block_length(int16_t stored_type, int16_t stored_bnlength, size_t block_bytes)
{
    const int16_t row = stored_type >= 0 && stored_type < num_fractal_types ? find_alt_math_entry(stored_type, 1) : -1;
    const int16_t kind = row >= 0 ? alt_math_table[row].kind : 1;
    const int32_t capacity = bignum_capacity_length(kind, 4);
    if (stored_bnlength <= 0 || stored_bnlength % 4 != 0 || stored_bnlength > capacity)
        return -1;
    if (block_bytes != size_t(22) * size_t(stored_bnlength + 6))
        return -1;
    return stored_bnlength;
}

void install_bf_corner_block(int16_t length, const std::vector<uint8_t>& block)
{
    bf_math = 1;
    set_bignum_length(length);
    std::memcpy(bignum_bytes(view_corners_big[0], uint32_t(block.size())), block.data(), block.size());
}

namespace {

// The file opened with its 13 header bytes read, when it begins with "GIF";
// null (nothing left open) otherwise.
FILE* open_gif_header(const char* name, uint8_t h[13])
{
    FILE* f = file_open(name, "rb");
    if (f == nullptr)
        return nullptr;
    if (std::fread(h, 1, 13, f) != 13 || std::memcmp(h, "GIF", 3) != 0) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

void say_not_decodable(const char* name)
{
    char text[path_buffer_size + 48];
    std::snprintf(text, sizeof text, "Sorry, %s isn't a file I can decode.", name);
    show_engine_message(0, text);
}

} // namespace

std::string restore_file_name(const char* name)
{
    return find_extension(name) == nullptr ? std::string(name) + ".gif" : std::string(name);
}

bool check_image_decodable(const char* name)
{
    const std::string file = restore_file_name(name);
    uint8_t h[13];
    FILE* f = open_gif_header(file.c_str(), h);
    if (f == nullptr) {
        say_not_decodable(file.c_str());
        return false;
    }
    std::fclose(f);
    return gif_image_decodes(file.c_str());
}

int16_t read_image_info_blocks(const char* name, ImageInfoBlocks& b)
{
    b = ImageInfoBlocks{};
    uint8_t h[13];
    FILE* f = open_gif_header(name, h);
    if (f == nullptr)
        return -1;
    file_width = int16_t(h[6] | (h[7] << 8));
    file_height = int16_t(h[8] | (h[9] << 8));
    file_colors = int16_t(2 << (h[10] & 7));
    if (h[12] != 0 && file_width > 0) {
        double a = (64.0 / (h[12] + 15)) / file_width * file_height;
        if (std::fabs(a - 0.75) < 0.03)
            a = 0.75;
        file_aspect_ratio = float(a);
    } else {
        file_aspect_ratio = (int32_t(file_height) * 4 == int32_t(file_width) * 3) ? 0.75f : 0.0f;
    }

    if (makepar_mode != 0 && (h[10] & 0x80) != 0) {
        // A parameter entry made from the image takes the image's colours.
        const int entries = 2 << (h[10] & 7);
        for (int i = 0; i < entries; ++i) {
            uint8_t rgb[3];
            if (std::fread(rgb, 1, 3, f) != 3)
                break;
            for (int k = 0; k < 3; ++k)
                color_palette[i][k] = uint8_t(rgb[k] >> 2);
        }
    }
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    long record_at = -1;
    if (size >= 507 + 13) {
        std::fseek(f, size - 507, SEEK_SET);
        uint8_t probe[8] = {};
        if (std::fread(probe, 1, 8, f) == 8 && is_fractal_id(probe))
            record_at = size - 507;
    }
    for (long d = 180; record_at < 0 && d <= 980; d += 100) {
        if (size - d < 13)
            break;
        std::fseek(f, size - d, SEEK_SET);
        uint8_t area[110] = {};
        size_t got = std::fread(area, 1, sizeof area, f);
        for (size_t i = 0; i < 100 && i + 8 <= got; ++i)
            if (is_fractal_id(area + i)) {
                record_at = size - d + long(i);
                break;
            }
    }
    if (record_at < 0) {
        default_record(b, file_width, file_height, file_colors);
        std::fclose(f);
        return 0;
    }
    std::fseek(f, record_at, SEEK_SET);
    std::fread(b.record, 1, STORED_INFO_BYTES, f);   // a short tail stays zero
    b.record_found = true;
    ByteReader r{b.record, STORED_INFO_BYTES};

    // A record read through its block's sub-blocks replaces the one read as
    // its bytes lie.
    auto take_record = [&b](const std::vector<uint8_t>& data) {
        std::memset(b.record, 0, STORED_INFO_BYTES);
        std::memcpy(b.record, data.data(), data.size());
    };
    // (A version below 0 is damage, read as the version written now: its
    // blocks are walked.)
    const int16_t version = r.s16(info_at::version);
    if ((version >= 4 || version < 0) && record_at >= 15) {
        std::fseek(f, record_at - 15, SEEK_SET);
        bool first_seen = false;
        for (int guard = 0; guard < 64; ++guard) {
            if (std::fgetc(f) != '!')
                break;
            uint8_t id[13];
            if (std::fread(id, 1, 13, f) != 13 || std::memcmp(id + 2, "kelvaron", 8) != 0)
                break;
            int number = 0;
            for (int k = 10; k < 13; ++k)
                number = number * 10 + (id[k] >= '0' && id[k] <= '9' ? id[k] - '0' : 0);
            std::vector<uint8_t> data;
            size_t total = 0;
            const long block_start = std::ftell(f) - 14;
            if (number == 1) {
                if (first_seen)
                    break;
                first_seen = true;
                if (!read_sub_blocks(f, data, STORED_INFO_BYTES, total))
                    break;
                if (data.empty()) {
                    // An empty settings block: the record read at the end stays.
                    b.problems.push_back("empty settings block");
                    break;
                }
                take_record(data);
                uint32_t back = r.u32(info_at::block_total);
                long here = std::ftell(f);
                if (back < 521 || long(back) > here - 13 || long(back) < here - block_start) {
                    b.problems.push_back("block total");
                    break;
                }
                std::fseek(f, here - long(back), SEEK_SET);
                continue;
            }
            if (!read_sub_blocks(f, data, MAX_BLOCK_PAYLOAD, total))
                break;
            if (total > size_t(MAX_BLOCK_PAYLOAD)) {
                b.problems.push_back("oversized block");
                continue;
            }
            switch (number) {
            case 2:
                if (data.size() < 2 || data.size() > size_t(MAX_RESUME_BYTES)) {
                    b.problems.push_back("resume data length");
                    break;
                }
                b.resume_present = true;
                b.resume_handle = alloc_handle(1, int32_t(data.size()), 2, 1);
                if (b.resume_handle == 0) {
                    b.resume_no_memory = true;
                    break;
                }
                copy_to_handle(data.data(), 1, int32_t(data.size()), 0, b.resume_handle);
                b.resume_length = int16_t(uint16_t(data.size()));
                break;
            case 3: {
                ByteReader e{data.data(), data.size()};
                char name_buf[41] = {};
                if (!e.text(0, std::min<size_t>(40, data.size()), name_buf, sizeof name_buf)) {
                    b.problems.push_back("entry name");
                    break;
                }
                b.entry_present = true;
                // At most 18 characters are kept.
                std::memcpy(b.entry_name, name_buf, sizeof b.entry_name - 1);
                b.entry_name[sizeof b.entry_name - 1] = '\0';
                if (data.size() < ENTRY_NAME_BLOCK_BYTES) {
                    const int16_t old_flags[7] = {1, 1, 1, 0, 1, 0, 0};
                    std::copy(old_flags, old_flags + 7, b.entry_flags);
                } else {
                    for (int k = 0; k < 7; ++k)
                        b.entry_flags[k] = e.s16(40 + 2 * size_t(k));
                }
                break;
            }
            case 4: {
                const size_t count = data.size() / 2;
                if ((data.size() & 1) != 0 || count == 0 || count > 64) {
                    b.problems.push_back("ranges");
                    break;
                }
                ByteReader e{data.data(), data.size()};
                b.ranges_present = true;
                for (size_t k = 0; k < count; ++k)
                    b.ranges.push_back(e.s16(2 * k));
                break;
            }
            case 5:
                b.bf_present = true;
                b.bf_corners = data;
                break;
            case 6:
                if (data.size() < 62) {
                    b.problems.push_back("evolver block");
                    break;
                }
                b.evolver_present = true;
                std::memcpy(b.evolver, data.data(), std::min(data.size(), sizeof b.evolver));
                break;
            case 7:
                if (data.size() < 51) {
                    b.problems.push_back("orbit window block");
                    break;
                }
                b.orbit_present = true;
                std::memcpy(b.orbit, data.data(), std::min(data.size(), sizeof b.orbit));
                break;
            default:
                break;
            }
        }
        // The 504 bytes read as they lie hold the count byte of the block's
        // second sub-block at +255, and every field after it one byte late.
        // When the walk could not read the block (its introducer damaged, say),
        // the record is read through its sub-blocks from the count byte in
        // front of it, as long as they begin with the record's name.
        if (!first_seen) {
            std::vector<uint8_t> data;
            size_t total = 0;
            std::fseek(f, record_at - 1, SEEK_SET);
            if (read_sub_blocks(f, data, STORED_INFO_BYTES, total) && data.size() >= 8 && is_fractal_id(data.data()))
                take_record(data);
        }
    }
    std::fclose(f);
    file_aspect_ratio = 0.75f;
    return 0;
}

// ---- Fix-ups ----

void map_legacy_type(int16_t old_type)
{
    struct Row {
        int16_t old;
        const char* type;
        const char* fn;
    };
    static const Row rows[] = {
        {8, "*lambdafn", "sin"},   {9, "*lambdafn", "cosxx"},  {10, "*lambdafn", "exp"},
        {17, "*mandelfn", "sin"},  {18, "*mandelfn", "cosxx"}, {19, "*mandelfn", "exp"},
        {33, "*mandelfn", "sinh"}, {35, "*mandelfn", "cosh"},  {34, "*lambdafn", "sinh"},
        {36, "*lambdafn", "cosh"}, {37, "mandelfn", "sin"},    {39, "mandelfn", "cosxx"},
        {41, "mandelfn", "sinh"},  {43, "mandelfn", "cosh"},   {49, "mandelfn", "exp"},
        {38, "lambdafn", "sin"},   {40, "lambdafn", "cosxx"},  {42, "lambdafn", "sinh"},
        {44, "lambdafn", "cosh"},  {50, "lambdafn", "exp"},
    };
    for (const Row& row : rows)
        if (row.old == old_type) {
            int16_t t = type_index(row.type);
            if (t >= 0)
                set_type(t);
            set_fn(0, row.fn);
            return;
        }
    if (old_type == 20) {
        init_orbit_mode = 2;
        return;
    }
    if (old_type == 30 || old_type == 31) {
        int16_t t = type_index(old_type == 30 ? "*mandel" : "*julia");
        if (t >= 0)
            set_type(t);
        distest = (int32_t(file_height) - 1) * 2;
    }
}

namespace {

void give_group_functions(const FunctionGroup& group)
{
    for (int16_t k = 0; k < function_count(group); ++k)
        set_fn(k, group.functions[k]);
}

// The functions of the current type's group, among the groups of `count`
// functions.
void give_legacy_functions(int count)
{
    for (const FunctionGroup& group : function_groups)
        if (function_count(group) == count && in_group(fractal_type, group))
            give_group_functions(group);
}

} // namespace

void set_legacy_function() { give_legacy_functions(1); }
void set_legacy_four_functions() { give_legacy_functions(4); }

void apply_type_function_defaults(int16_t old_type)
{
    // Each group's functions, given only when the type changes into the
    // group, so that a switch inside a group keeps the functions chosen.
    for (const FunctionGroup& group : function_groups)
        if (in_group(fractal_type, group) && !in_group(old_type, group))
            give_group_functions(group);
}

void compat_fixups_bailout()
{
    if (function_given == 0)
        set_legacy_function();
    compat_fixups_float_bailout(float_requested);
}

void compat_fixups_float_bailout(int16_t computed_in_float)
{
    // Their float twins compute in floating point by their row.
    const bool floating = (computed_in_float != 0 && type_is_one_of(fractal_type, {"mandelfn", "lambdafn"})) ||
                          type_is_one_of(fractal_type, {"*mandelfn", "*lambdafn"});
    if (floating && release < 1800 && bailout == 0)
        bailout = 2500;
}

void compat_fixups_params()
{
    if (type_is_one_of(fractal_type, {"vorksjulia", "*vorksjulia"}) && release < 1825) {
        if (param_values[2] == 0)
            param_values[2] = 2.0;
        else
            param_values[2] += 1.0;
    }
    if (type_is_formula(fractal_type) && release < 1824) {
        invert_mode = 0;
        invert[0] = invert[1] = invert[2] = 0;
    }
    old_bof_periodicity = old_bof_rule_applies() ? 1 : 0;
    old_bof_magnitude = old_bof_inside_applies() ? 1 : 0;
    old_distest = (release < 1827 && distest != 0) ? 1 : 0;
}

void compat_fixups_flags()
{
    const bool mj = type_is_one_of(fractal_type, {"mandel", "julia", "*mandel", "*julia"});
    old_outside_rounding = (mj && outside >= -5 && outside <= -2 && release <= 1960) ? 1 : 0;
    // Formulas of releases before 1900 (or debugflag 94) take a zero base's
    // power through the logarithm of 0.
    power_zero_compat = (type_is_formula(fractal_type) && (release < 1900 || debugflag == 94)) ? 1 : 0;
    if (inside == -100 && release < 1961)
        proximity = 0.01;
    if (function_given == 0)
        set_legacy_four_functions();
}

// ---- Applying the record ----

int16_t load_image_parameters()
{
    // A 3D transform asks for its mode after the record is read: left there
    // with Escape, the image shown keeps its own settings.
    static uint8_t settings_before[HISTORY_BYTES];
    const bool asks_3d_mode = display_3d > 0 && batch == 0;
    const int16_t status_before = calc_status;
    if (asks_3d_mode)
        build_history_record(settings_before);
    show_file = 1;
    video_mode_choice = -1;
    const int16_t remembered_float = float_requested;
    image_was_3d = 0;
    if (fastrestore != 0)
        view_window_on = 0;

    const std::string file = restore_file_name(restore_name);
    const char* name = file.c_str();

    static ImageInfoBlocks blocks;
    if (read_image_info_blocks(name, blocks) != 0) {
        say_not_decodable(name);
        return -1;
    }
    auto drop_resume = [] {
        if (blocks.resume_handle != 0)
            free_handle(blocks.resume_handle);
        blocks.resume_handle = 0;
    };
    // The arbitrary-precision corners are checked before any setting changes.
    int16_t bf_length_stored = 0;
    if (blocks.bf_present) {
        ByteReader head{blocks.record, STORED_INFO_BYTES};
        bf_length_stored = bf_corner_block_length(head.s16(info_at::type), head.s16(info_at::bnlength),
                                                  blocks.bf_corners.size());
        if (bf_length_stored < 0) {
            drop_resume();
            char text[path_buffer_size + 80];
            std::snprintf(text, sizeof text, "Sorry, %s has a bad arbitrary-precision corners block.", name);
            show_engine_message(0, text);
            return -1;
        }
    }
    // An overlay of a larger image is refused before any setting changes, so
    // the image shown keeps its own.
    if (overlay_3d != 0 && (xdots < file_width || ydots < file_height)) {
        show_engine_message(0, "Can't overlay with a larger image");
        drop_resume();
        return -1;
    }
    Checker check{name};
    if (!blocks.problems.empty())
        check.bad();

    ByteReader r{blocks.record, STORED_INFO_BYTES};
    namespace I = info_at;
    // A version below 0 is none the program wrote: the record is read as
    // one of the version it writes, whose fields the checks below hold.
    int16_t v = r.s16(I::version);
    if (v < 0) {
        check.bad();
        v = STORED_INFO_VERSION;
    }

    // 3
    maxiter = r.s16(I::maxiter16);
    int16_t t = r.s16(I::type);
    const int16_t stored_type = t;
    if (t < 0 || t >= num_fractal_types) {
        char text[path_buffer_size + 64];
        std::snprintf(text, sizeof text, "Warning: %s has a bad fractal type; using 0", name);
        show_engine_message(0, text);
        t = 0;
    }
    set_type(t);
    view_xmin = r.f64(I::xmin);
    view_xmax = r.f64(I::xmax);
    view_ymin = r.f64(I::ymin);
    view_ymax = r.f64(I::ymax);
    param_values[0] = r.f64(I::param1);
    param_values[1] = r.f64(I::param2);
    release = 1100;
    invert_mode = 0;

    // 4
    if (v >= 1) {
        param_values[2] = double(r.f32(I::param3_old));
        param_values[3] = double(r.f32(I::param4_old));
        for (int k = 0; k < 3; ++k)
            potential[k] = double(r.f32(I::potential + 4 * size_t(k)));
        // The maximum colour and the bailout are integers.
        potential[0] = std::trunc(potential[0]);
        potential[2] = std::trunc(potential[2]);
        hold_real(check, potential[0], setting_range::potential_color, 0.0);
        hold_real(check, potential[1], setting_range::real, 0.0);
        hold_real(check, potential[2], setting_range::potential_bailout, 0.0);
        potential_on = potential[0] != 0 ? 1 : 0;
        rseed = r.s16(I::rseed);
        rseed_given = r.s16(I::rseed_given);
        inside = r.s16(I::inside);
        logmap = r.s16(I::logmap16);
        for (int k = 0; k < 3; ++k) {
            invert[k] = double(r.f32(I::invert_f + 4 * size_t(k)));
            hold_real(check, invert[k], setting_range::real, 0.0);
        }
        invert_mode = invert[0] != 0 ? 3 : 0;
        decomp[0] = r.s16(I::decomp0);
        decomp[1] = r.s16(I::decomp1);
        biomorph = r.s16(I::biomorph);
        if (!setting_range::biomorph.holds(biomorph)) {
            check.bad();
            biomorph = -1;
        }
        if (makepar_mode != 0) {
            const int16_t c = r.s16(I::colors);
            if (c == 2 || c == 4 || c == 16 || c == 256)
                color_count = c > 16 ? 256 : c > 2 ? 16 : 2;
        }
        forced_symmetry = r.s16(I::symmetry);
        if (!valid_symmetry(forced_symmetry)) {
            check.bad();
            forced_symmetry = 999;
        }
    }
    // 5
    if (v >= 2) {
        release = 1200;
        if (display_3d <= 0 && (v <= 4 || r.s16(I::display_3d) > 0 ||
                                (current_type_entry->fractal_flags & FT_3D_PARAMS) != 0)) {
            for (int k = 0; k < THREED_WORDS; ++k)
                threed_word(threed_settings, k) = r.s16(I::threed + 2 * size_t(k));
            if (!setting_range::threed_filltype.holds(threed_settings.filltype)) {
                check.bad();
                threed_settings.filltype = 0;
            }
            hold_integer(check, threed_settings.waterline, setting_range::threed_not_negative, int16_t(0));
            hold_integer(check, threed_settings.smoothing, setting_range::threed_not_negative, int16_t(0));
            if (threed_settings.sphere != 0)
                hold_integer(check, threed_settings.y_scale, setting_range::threed_not_negative, int16_t(100));
            threed_coarse = r.s16(I::coarse);
            hold_integer(check, threed_coarse, setting_range::threed_coarse, int16_t(20));
            glasses_xyadjust[0] = r.s16(I::xyadjust);
            glasses_xyadjust[1] = r.s16(I::xyadjust + 2);
            const int16_t crop_defaults[4] = {4, 0, 0, 4};
            for (int k = 0; k < 4; ++k) {
                glasses_crop[k] = r.s16(I::crop + 2 * size_t(k));
                hold_integer(check, glasses_crop[k], setting_range::threed_percent, crop_defaults[k]);
            }
            glasses_bright[0] = r.s16(I::bright);
            glasses_bright[1] = r.s16(I::bright + 2);
            glasses_converge = r.s16(I::converge);
            glasses_interocular = r.s16(I::interocular);
            glasses_stereo = r.s16(I::stereo);
            if (!setting_range::glasses_stereo.holds(glasses_stereo)) {
                check.bad();
                glasses_stereo = 0;
            }
        }
    }
    // 6
    if (v >= 3) {
        release = 1300;
        outside = r.s16(I::outside);
        hold_integer(check, outside, setting_range::outside, int16_t(-1));
    }
    // 7
    calc_status = 0;
    view_x3rd = view_xmin;
    view_y3rd = view_ymin;
    distest = 0;
    calc_time = 0;
    if (v >= 4) {
        release = 1400;
        view_x3rd = r.f64(I::x3rd);
        view_y3rd = r.f64(I::y3rd);
        uint8_t mode = r.u8(I::drawing_mode);
        if (!valid_drawing_mode(mode)) {
            check.bad();
            mode = 'g';
        }
        if (mode == 127) {
            passes = '3';
            three_pass_flag = 1;
        } else {
            passes = char(mode);
            three_pass_flag = 0;
        }
        calc_status = r.s16(I::calc_status);
        if (calc_status < -1 || calc_status > 4) {
            check.bad();
            calc_status = 0;
        }
        distest = r.s16(I::distest16);
        float_requested = r.s16(I::float_flag) != 0 ? 1 : 0;
        bailout = r.s16(I::bailout16);
        calc_time = r.s32(I::calc_time);
        for (int k = 0; k < 4; ++k) {
            uint8_t fn = r.u8(I::fn_index + size_t(k));
            if (fn >= trig_fn_count) {
                check.bad();
                fn = 0;
            }
            trig_fn_index[k] = fn;
        }
        finattract = r.s16(I::finattract);
        init_orbit_value.x = r.f64(I::init_orbit);
        init_orbit_value.y = r.f64(I::init_orbit + 8);
        hold_real(check, init_orbit_value.x, setting_range::real, 0.0);
        hold_real(check, init_orbit_value.y, setting_range::real, 0.0);
        init_orbit_mode = r.u8(I::init_orbit_use);
        if (init_orbit_mode > 2) {
            check.bad();
            init_orbit_mode = 0;
        }
        periodicity = r.s16(I::periodicity);
        hold_integer(check, periodicity, setting_range::periodicity, int16_t(1));
    }
    // 8
    potential_16bit = 0;
    save_command_flag = 0;
    if (v >= 5) {
        potential_16bit = r.s16(I::potential16) != 0 ? 1 : 0;
        // (16-bit values are those of potential colouring: without it the
        // flag would only halve the image's width.)
        if (potential_16bit != 0 && potential[0] == 0) {
            check.bad();
            potential_16bit = 0;
        }
        if (potential_16bit != 0)
            file_width = int16_t(file_width / 2);
        float a = r.f32(I::aspect);
        file_aspect_ratio = (a < 0.01f || !std::isfinite(a)) ? 0.75f : a;
        save_command_flag = r.s16(I::save_command);
        release = r.s16(I::release);
        if (v == 5 && (release < 1 || release > 3999)) {
            release = 1410;
            save_command_flag = 0;
        }
        // A release below 1 would be written as a reset that reads back as
        // another release (0 as 1730) or is refused.
        if (release < 1) {
            check.bad();
            release = settings_version;
        }
        if (display_3d <= 0 && r.s16(I::display_3d) > 0) {
            image_was_3d = r.s16(I::display_3d);
            threed_ambient = r.s16(I::ambient);
            threed_randomize = r.s16(I::randomize);
            threed_haze = r.s16(I::haze);
            const struct {
                int16_t& value;
                SettingRange range;
                int16_t fallback;
            } lights[] = {{threed_ambient, setting_range::threed_percent, 20},
                          {threed_randomize, setting_range::threed_randomize, 0},
                          {threed_haze, setting_range::threed_percent, 0}};
            for (const auto& l : lights)
                if (!l.range.holds(l.value)) {
                    check.bad();
                    l.value = l.fallback;
                }
            threed_transparent[0] = r.s16(I::transparent);
            threed_transparent[1] = r.s16(I::transparent + 2);
        }
    }
    // 9
    cycle_range_low = 1;
    cycle_range_high = 255;
    distest_width = 71;
    if (v >= 6) {
        cycle_range_low = r.s16(I::cycle_low);
        cycle_range_high = r.s16(I::cycle_high);
        if (!setting_range::cyclerange.holds(cycle_range_low) || !setting_range::cyclerange.holds(cycle_range_high) ||
            cycle_range_low > cycle_range_high) {
            check.bad();
            cycle_range_low = 1;
            cycle_range_high = 255;
        }
        distest_width = r.s16(I::distest_width);
    }
    if (v >= 7) {
        param_values[2] = r.f64(I::param3);
        param_values[3] = r.f64(I::param4);
    }
    if (v >= 8)
        fillcolor = r.s16(I::fillcolor);
    if (v >= 9) {
        const double julibrot_defaults[4] = {-0.83, -0.83, 0.25, -0.25};
        for (int k = 0; k < 4; ++k) {
            julibrot_ranges[k] = r.f64(I::julibrot_ranges + 8 * size_t(k));
            hold_real(check, julibrot_ranges[k], setting_range::real, julibrot_defaults[k]);
        }
        julibrot_view.zdots = r.s16(I::zdots);
        float* jv[6] = {&julibrot_view.origin, &julibrot_view.depth, &julibrot_view.height,
                        &julibrot_view.width, &julibrot_view.dist, &julibrot_view.eyes};
        const float view_defaults[6] = {8, 8, 7, 10, 24, 2.5f};
        for (int k = 0; k < 6; ++k) {
            *jv[k] = r.f32(I::julibrot_view + 4 * size_t(k));
            hold_real(check, *jv[k], setting_range::single, view_defaults[k]);
        }
        int16_t orbit_type = r.s16(I::julibrot_orbit);
        if (type_is_one_of(fractal_type, {"julibrot", "*julibrot"}) &&
            (orbit_type < 0 || orbit_type >= num_fractal_types ||
             (fractalspecific[orbit_type].fractal_flags & FT_JULIBROT_ORBIT) == 0)) {
            check.bad();
            orbit_type = default_julibrot_orbit_type;
        }
        julibrot_orbit_type = orbit_type;
        julibrot_3d_mode = r.s16(I::julibrot_mode);
        if (julibrot_3d_mode < 0 || julibrot_3d_mode > 3) {
            check.bad();
            julibrot_3d_mode = 0;
        }
        formula_max_fn = r.s16(I::formula_fn_count);
        if (formula_max_fn < 0 || formula_max_fn > 4) {
            check.bad();
            formula_max_fn = 0;
        }
        int16_t m = r.s16(I::miim);
        miim_method = int16_t((m >> 8) & 0xFF);
        miim_side = int16_t(m & 0xFF);
        if (miim_method > 2 || miim_side > 1) {
            check.bad();
            miim_method = miim_side = 0;
        }
        for (int k = 0; k < 6; ++k)
            param_values[4 + k] = r.f64(I::params5 + 8 * size_t(k));
    }
    // Non-finite corners or parameters: the type's defaults.  (A view of no
    // width or height is looked at with the Bigfloat corners below.)
    if (!view_is_finite()) {
        check.bad();
        use_type_default_corners();
    }
    for (int k = 0; k < 10; ++k)
        if (!std::isfinite(param_values[k])) {
            check.bad();
            param_values[k] = k < 4 ? current_type_entry->param_default[k] : 0.0;
        }
    // 10
    if (v >= 1 && v <= 3) {
        map_legacy_type(stored_type);
        if (logmap != 0)
            logmap = 2;
        if (current_type_entry->isinteger == 0)
            float_requested = 1;
    }
    // 11
    if (v >= 1 && v <= 4) {
        if (logmap == 2)
            logmap = -1;
        if (decomp[0] > 0 && decomp[1] > 0)
            bailout = decomp[1];
    }
    // 12
    if (potential[0] != 0 && (v == 6 || v == 7))
        logmap = 0;
    // 13
    apply_trig_function(4);
    // 14
    if (v >= 1 && v <= 8 && outside >= -6 && outside <= -2 && forced_symmetry == 999)
        forced_symmetry = 1000;
    // 15
    if (v >= 1 && release < 1725) {
        set_legacy_function();
        function_given = 1;
    }
    // 16
    if (v >= 10) {
        bailout = r.s32(I::bailout);
        bailoutest = r.s16(I::bailoutest);
        if (bailoutest < 0 || bailoutest > 6) {
            check.bad();
            bailoutest = 0;
        }
    } else {
        bailoutest = 0;
    }
    set_bailout_test_routines(bailoutest);
    // 0 is the type's own bailout; any other is one the keyword takes.
    if (bailout != 0)
        hold_integer(check, bailout, setting_range::bailout, int32_t(0));
    if (v >= 10) {
        maxiter = r.s32(I::maxiter);
        olddemmcolors = r.s16(I::olddemmcolors);
    }
    if (!setting_range::maxiter.holds(maxiter)) {
        check.bad();
        maxiter = 150;
    }
    if (v >= 11) {
        logmap = r.s32(I::logmap);
        distest = r.s32(I::distest);
        if (!setting_range::logmap.holds(logmap)) {
            check.bad();
            logmap = 0;
        }
        if (!setting_range::distest.holds(distest)) {
            check.bad();
            distest = 0;
        }
    }
    if (v >= 12) {
        for (int k = 0; k < 3; ++k) {
            invert[k] = r.f64(I::invert + 8 * size_t(k));
            hold_real(check, invert[k], setting_range::real, 0.0);
        }
        invert_mode = invert[0] != 0 ? 3 : 0;
        log_mode = r.s16(I::logmode);
        guess_stop_pass = r.s16(I::stop_pass);
        if (guess_stop_pass < 0 || guess_stop_pass > 6) {
            check.bad();
            guess_stop_pass = 0;
        }
    }
    if (v >= 13) {
        inside_pixels_only = r.s16(I::redraw);
        proximity = r.f64(I::proximity);
        hold_real(check, proximity, setting_range::real, 0.01);
        // The record's functions stand for these types; the bifurcation
        // family's too, or the fix-ups below would put its first function
        // back to its default and drop the one the image was drawn with.
        for (const FunctionGroup& group : function_groups)
            if (in_group(fractal_type, group))
                function_given = 1;
    }
    // 17
    nobof = 0;
    if (v >= 14)
        nobof = r.s16(I::nobof);
    log_mode_auto = 0;
    orbitinterval = 1;
    if (v >= 16)
        orbitinterval = std::clamp<int32_t>(r.s32(I::orbitinterval), 1, 255);
    orbitdelay = 0;
    mathtolerance[0] = mathtolerance[1] = 0.05;
    if (v >= 17) {
        orbitdelay = r.s16(I::orbitdelay);
        mathtolerance[0] = r.f64(I::mathtolerance);
        mathtolerance[1] = r.f64(I::mathtolerance + 8);
        hold_real(check, mathtolerance[0], setting_range::real, 0.05);
        hold_real(check, mathtolerance[1], setting_range::real, 0.05);
    }
    // 18
    compat_fixups_bailout();
    compat_fixups_params();
    compat_fixups_flags();
    // 19
    if (display_3d > 0)
        float_requested = remembered_float;
    // 21
    if (display_3d > 0) {
        // The transform draws the file: no resume data, a plasma image.
        drop_resume();
        calc_status = 0;
        set_type(7);   // plasma
        param_values[0] = 0.0;
        if (asks_3d_mode && neighbours.edit_3d_mode() < 0) {
            apply_history_record(settings_before);
            calc_status = status_before;
            float_requested = remembered_float;
            return -1;
        }
    }
    // 22
    if (blocks.resume_present && blocks.resume_handle != 0) {
        resume_free();
        resume_handle = blocks.resume_handle;
        resume_length = blocks.resume_length;
        blocks.resume_handle = 0;
    } else if (calc_status == 2) {
        calc_status = 3;   // no resume data (or no memory for it): not resumable
    }
    if (blocks.entry_present && blocks.entry_name[0] != '\0' && !valid_entry_name(blocks.entry_name)) {
        check.bad();
        blocks.entry_name[0] = '\0';
    }
    if (blocks.entry_present) {
        if (type_is_ifs(fractal_type))
            std::snprintf(ifs_name, sizeof ifs_name, "%s", blocks.entry_name);
        else if (type_is_lsystem(fractal_type))
            std::snprintf(lname, sizeof lname, "%s", blocks.entry_name);
        else {
            std::snprintf(formulaname, sizeof formulaname, "%s", blocks.entry_name);
            formula_uses_p1 = blocks.entry_flags[0];
            formula_uses_p2 = blocks.entry_flags[1];
            formula_uses_p3 = blocks.entry_flags[2];
            uses_ismand = blocks.entry_flags[3];
            ismand = blocks.entry_flags[4];
            formula_uses_p4 = blocks.entry_flags[5];
            formula_uses_p5 = blocks.entry_flags[6];
        }
    }
    hold_drawn_settings(check, blocks.entry_present && blocks.entry_name[0] != '\0', blocks.bf_present);
    if (blocks.ranges_present && !valid_ranges_list(blocks.ranges.data(), int(blocks.ranges.size()))) {
        check.bad();
        blocks.ranges_present = false;
    }
    if (blocks.ranges_present) {
        ranges_count = int16_t(blocks.ranges.size());
        std::copy(blocks.ranges.begin(), blocks.ranges.end(), ranges);
    }
    bf_math = 0;
    if (blocks.bf_present)
        install_bf_corner_block(bf_length_stored, blocks.bf_corners);
    // A view of no width or height: the type's default.  The real corners
    // of an image drawn in arbitrary precision may lie closer than reals
    // tell apart; its Bigfloat corners are the view, unless its type has no
    // arbitrary precision (the set-up then draws the real corners).
    // The set-up brings every view into the plane of its calculation
    // (within 32767.99 of the origin) before it draws and saves it: a view
    // far beyond is no view the program saved either.  The limits are the
    // keywords' own: a view they take is one an image keeps.  (Bigfloat
    // corners whose pixel step their precision does not hold have no digits
    // to be written with.)
    auto take_view = [&] {
        if (bf_math != 0 && !(big_view_has_area() && big_view_within_plane() && pixel_step_digits_bf(0) >= 0)) {
            check.bad();
            bf_math = 0;
            use_type_default_corners();
        } else if ((bf_math == 0 || !type_has_arbitrary_precision()) && !(view_has_area() && view_within_plane())) {
            check.bad();
            use_type_default_corners();
        }
    };
    // A cellular image has no plane (the view keywords leave its type's
    // view): its entry holds that view too.
    if (fractal_type == CELLULAR_TYPE) {
        bf_math = 0;
        use_type_default_corners();
    }
    take_view();
    // The main loop draws every view without its third corner, and with
    // xmin below xmax and ymin below ymax: a view restored with a rotation
    // or skew, or with a reversed span, is made so here (the rectangle of
    // its xmin, xmax, ymin and ymax, which must have an area too), so that
    // its entry holds the view that it draws.
    const uint16_t* big = view_corners_big;
    const bool turned = view_x3rd != view_xmin || view_y3rd != view_ymin ||
                        (bf_math != 0 && (bf_compare(big[4], big[0]) != 0 || bf_compare(big[5], big[2]) != 0));
    if (turned) {
        view_x3rd = view_xmin;
        view_y3rd = view_ymin;
        if (bf_math != 0) {
            bf_copy(big[4], big[0]);
            bf_copy(big[5], big[2]);
        }
        take_view();
    }
    if (bf_math == 0)
        order_plain_view();
    if (blocks.evolver_present) {
        ByteReader e{blocks.evolver, EVOLVER_BLOCK_BYTES};
        EvolverState& s = evolver_state;
        GeneTable genes = default_gene_table();
        if (ensure_gene_table() != 0)
            read_gene_table(genes);
        int16_t grid = e.s16(2);
        const int16_t done = v >= 15 ? e.s16(104) : e.s16(98);
        if (grid < 2 || grid > 32) {
            check.bad();
            grid = 9;
        }
        if (done == int32_t(grid) * grid || calc_status == 4) {
            if (saved_evolver_info_handle != 0)
                free_handle(saved_evolver_info_handle);
            saved_evolver_info_handle = 0;
            calc_status = 4;
        } else {
            calc_status = 2;
            if (saved_evolver_info_handle == 0)
                saved_evolver_info_handle = alloc_handle(EVOLVER_BLOCK_BYTES, 1, 2, 1);
            if (saved_evolver_info_handle != 0)
                copy_to_handle(blocks.evolver, EVOLVER_BLOCK_BYTES, 1, 0, saved_evolver_info_handle);
        }
        s.evolve_flags = e.u16(0);
        s.grid_size = grid;
        s.generation_seed = e.u16(4);
        s.max_mutation = e.f64(6);
        s.range_x = e.f64(14);
        s.range_y = e.f64(22);
        s.offset_x = e.f64(30);
        s.offset_y = e.f64(38);
        s.new_offset_x = s.offset_x;
        s.new_offset_y = s.offset_y;
        s.discrete_x = int8_t(e.u8(46));
        s.discrete_y = int8_t(e.u8(48));
        s.grid_x = e.s16(50);
        s.grid_y = e.s16(52);
        if (s.grid_x < 0 || s.grid_x >= grid || s.grid_y < 0 || s.grid_y >= grid) {
            check.bad();
            s.grid_x = s.grid_y = int16_t(grid / 2);
        }
        s.screen_x = e.s16(54);
        s.screen_y = e.s16(56);
        s.image_xdots = e.s16(58);
        s.image_ydots = e.s16(60);
        s.images_done = done;
        s.step_x = s.range_x / (grid - 1);
        s.step_y = s.range_y / (grid - 1);
        for (int k = 0; k < 21; ++k) {
            int16_t mode;
            if (v >= 15)
                mode = e.s16(62 + 2 * size_t(k));
            else if (k < 6)
                mode = e.s16(64 + 2 * size_t(k));
            else if (k < 10)
                mode = 0;
            else
                mode = e.s16(76 + 2 * size_t(k - 10));
            if (mode < 0 || mode > 10) {
                check.bad();
                mode = 0;
            }
            genes[size_t(k)].mode = mode;
        }
        write_gene_table(genes);
        save_restore_gene_values(0);
    } else {
        evolver_state.evolve_flags = 0;
    }
    if (blocks.orbit_present) {
        ByteReader o{blocks.orbit, ORBIT_WINDOW_BLOCK_BYTES};
        const double orbit_defaults[6] = {-2.5, 1.5, -1.5, 1.5, -2.5, -1.5};
        for (int k = 0; k < 6; ++k) {
            orbit_corners[k] = o.f64(8 * size_t(k));
            hold_real(check, orbit_corners[k], setting_range::real, orbit_defaults[k]);
        }
        screencoords = o.s16(48);
        char mode = char(o.u8(50));
        if (mode != 'r' && mode != 'l' && mode != 'f') {
            check.bad();
            mode = 'r';
        }
        orbitdrawmode = mode;
        if (screencoords != 0)
            orbit_corners_set = 1;
    }
    // Colour count of the record (the shell checks it again).
    const int16_t record_colors = r.s16(I::colors);
    if (record_colors == 2 || record_colors == 4 || record_colors == 16 || record_colors == 256)
        file_colors = record_colors;
    else if (blocks.record_found)
        check.bad();
    file_xdots = file_width;
    file_ydots = file_height;
    // 23
    show_file = 0;
    return 0;
}

int16_t load_image_settings_for_makepar(const char* name)
{
    // The job passes restore_name itself: copy through a buffer of its own.
    char copy[sizeof restore_name];
    std::snprintf(copy, sizeof copy, "%s", name);
    std::memcpy(restore_name, copy, sizeof restore_name);
    return load_image_parameters() == 0 ? 0 : -1;
}
