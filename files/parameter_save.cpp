#include "files/parameter_save.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/color_map_files.h"
#include "files/comments.h"
#include "files/entry_search.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_palette.h"
#include "files/parameter_entry_file.h"
#include "files/parameter_keywords.h"
#include "files/program_file_ops.h"
#include "files/replace/replace.h"
#include "formulas/bignum/bignum.h"
#include "services/messages.h"
#include "services/paths.h"
#include "services/service_hooks.h"
#include "services/text/text_screens.h"
#include "services/text/text_value_form.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"
#include "state/run_state.h"

namespace {

const char* after_last_separator(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// The typed choices of one save.
struct SaveChoices {
    char file[file_name_size] = {};
    char name[19] = {};
    char comments[4][57] = {};
    char colors[file_name_size + 1] = {};   // "y", "n", "o" or "@" and a map's name
    int16_t color_count = 256;
    int16_t line_length = 72;
    int16_t x_multiples = 1, y_multiples = 1;
    char video_key[5] = {};
};

// 0-9, then a-z: a piece's column or row in its names.
char piece_digit(int k) { return char(k < 10 ? '0' + k : 'a' + k - 10); }

// The entry name up to its first white space: what the piece names start
// with.
std::string piece_base_name(const char* name)
{
    std::string base = name;
    const size_t blank = base.find_first_of(" \t\n\r\f\v");
    if (blank != std::string::npos)
        base.resize(blank);
    return base;
}

// Entry names are read back cut to 18 characters, so the base and "_" and
// the two digits must fit in them for every piece to be found by its own
// name.
constexpr size_t MAX_PIECE_BASE = 15;

// The base name, then "_" and the column and row digits.
std::string piece_entry_name(const char* name, int column, int row)
{
    return piece_base_name(name) + '_' + piece_digit(column) + piece_digit(row);
}

// 0 checked; otherwise the message of the first failed check.
const char* check_choices(const SaveChoices& c, int32_t piece_width, int32_t piece_height)
{
    if (piece_width == 0 && (c.x_multiples > 1 || c.y_multiples > 1))
        return "Invalid video mode entry!";
    if (c.x_multiples < 1 || c.x_multiples > 36 || c.y_multiples < 1 || c.y_multiples > 36)
        return "X and Y components must be 1 to 36";
    if (int32_t(c.x_multiples) * piece_width > 65535 || int32_t(c.y_multiples) * piece_height > 65535)
        return "Total resolution (X or Y) cannot exceed 65535";
    if ((c.x_multiples > 1 || c.y_multiples > 1) && piece_base_name(c.name).size() > MAX_PIECE_BASE)
        return "Name for pieces must be at most 15 characters";
    // The pieces take the name up to its first blank; one entry takes it
    // whole, and it must be found again by it.
    const std::string name = c.x_multiples > 1 || c.y_multiples > 1 ? piece_base_name(c.name) : c.name;
    if (entry_name_fault(name.c_str()) != nullptr)
        return "Entry name must not be blank nor hold a blank, tab, '(', ';', '[' or '{'";
    return nullptr;
}

// The grid of a save: X by Y pieces of W by H pixels (1 by 1: one entry).
struct Grid {
    int16_t x_multiples = 1, y_multiples = 1;
    int32_t width = 0, height = 0;
    bool pieces() const { return x_multiples > 1 || y_multiples > 1; }
};

// One shell word: the text in single quotes, a "'" as '\''.
std::string shell_quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The script that renders every piece beside the parameter file and joins
// them: a failed piece stops it with that piece's status, and it says which
// piece failed, as it says why it cannot change to the parameter file's
// directory.
std::string piece_script_text(const Grid& g, const char* file_name, const char* entry_name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path file = fs::absolute(fs::path(file_name), ec);
    if (ec)
        file = fs::path(file_name);
    const std::string base = fs::path(file_name).filename().string();
    std::string text = "#!/bin/sh\nPELGRAVE=${PELGRAVE:-pelgrave}\n";
    text += "dir=" + shell_quoted(file.lexically_normal().parent_path().string()) + "\n";
    text += "par=" + shell_quoted(base) + "\n";
    text += "if ! cd \"$dir\" 2>/dev/null; then\n"
            "    if [ -d \"$dir\" ]; then why='Permission denied'; else why='No such file or directory'; fi\n"
            "    echo \"makemig.sh: Can't change to $dir: $why (the directory of $par, where the pieces are "
            "made)\" >&2\n"
            "    exit 3\n"
            "fi\n";
    text += "piece() {\n"
            "    \"$PELGRAVE\" batch=yes overwrite=yes \"@$par/$1\" && return 0\n"
            "    status=$?\n"
            "    echo \"makemig.sh: the piece $2 (entry $1 of $par) was not made, exit status $status; nothing is "
            "joined\" >&2\n"
            "    exit $status\n"
            "}\n";
    for (int i = 0; i < g.x_multiples; ++i)
        for (int j = 0; j < g.y_multiples; ++j)
            text += "piece " + shell_quoted(piece_entry_name(entry_name, i, j)) + " " +
                    shell_quoted(std::string("kvmig_") + piece_digit(i) + piece_digit(j) + ".gif") + "\n";
    text += "\"$PELGRAVE\" batch=yes makemig=" + std::to_string(g.x_multiples) + "/" +
            std::to_string(g.y_multiples) + "\n";
    text += "# plainpic kelvmig.gif plainpic.gif  in case you need it\n";
    return text;
}

// The script written to a copy beside makemig.sh (in workdir, else here),
// ready to be put in place once the parameter file is written.
class PieceScript {
public:
    // False (after "Can't create %s: <the reason>" or "Can't write %s:
    // <the reason>" to `tell`) when the script cannot be made; nothing is
    // touched then.
    bool prepare(const std::string& text, const std::function<void(const std::string&)>& tell)
    {
        shown_ = std::string(workdir) + "makemig.sh";
        // A link named so stays: the file it names is the one replaced.
        target_ = replacement_target(shown_.c_str());
        FILE* out = create_replacement_copy(target_.c_str(), copy_, "makemig.tmp", program_file_ops());
        if (out == nullptr) {
            copy_.clear();
            tell(failure_text("Can't create", shown_, errno));
            return false;
        }
        bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        ok = std::fclose(out) == 0 && ok;
        ok = ok && ::chmod(copy_.c_str(), 0755) == 0;
        if (!ok) {
            const int reason = errno;
            discard_replacement_copy(copy_.c_str(), program_file_ops());
            copy_.clear();
            tell(failure_text("Can't write", shown_, reason));
            return false;
        }
        return true;
    }
    // Puts the script in place (mode 0755 even over an old one of another
    // mode), the old script kept aside (a second name of it) until the
    // parameter file is in place too; false after "Can't write %s: <the
    // reason>".
    bool commit(const std::function<void(const std::string&)>& tell)
    {
        const std::string copy = std::move(copy_);
        copy_.clear();
        struct stat st {};
        had_old_ = ::lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (had_old_) {
            if (FILE* held = create_replacement_copy(target_.c_str(), old_, "makemig.tmp", program_file_ops())) {
                std::fclose(held);
                if (program_file_ops().remove(old_.c_str()) != 0 || ::link(target_.c_str(), old_.c_str()) != 0)
                    keep_new();
            }
        }
        if (commit_replacement_copy(copy.c_str(), target_.c_str(), program_file_ops()) != 0) {
            const int reason = errno;
            keep_new();
            tell(failure_text("Can't write", shown_, reason));
            return false;
        }
        committed_ = true;
        (void)::chmod(target_.c_str(), 0755);
        return true;
    }
    // The parameter file is in place: the old script goes.
    void keep_new()
    {
        if (!old_.empty())
            discard_replacement_copy(old_.c_str(), program_file_ops());
        old_.clear();
        committed_ = false;
    }
    // The parameter file could not be put in place: the old script (or
    // none) again.
    void put_old_back()
    {
        if (committed_ && !old_.empty())
            program_file_ops().rename(old_.c_str(), target_.c_str());
        else if (committed_ && !had_old_)
            program_file_ops().remove(target_.c_str());
        keep_new();
    }
    ~PieceScript()
    {
        if (!copy_.empty())
            discard_replacement_copy(copy_.c_str(), program_file_ops());
        keep_new();
    }

private:
    std::string shown_, target_, copy_, old_;   // the name said, the file it names
    bool had_old_ = false, committed_ = false;
};

// The view corners of the whole image, put back when the pieces are written.
struct KeptView {
    double xmin = view_xmin, xmax = view_xmax, ymin = view_ymin, ymax = view_ymax, x3rd = view_x3rd,
           y3rd = view_y3rd;
    ~KeptView()
    {
        view_xmin = xmin;
        view_xmax = xmax;
        view_ymin = ymin;
        view_ymax = ymax;
        view_x3rd = x3rd;
        view_y3rd = y3rd;
    }
};

// The pixel steps of the whole image split into its pieces: pixel (c, r) of
// the whole lies at x0 + c·xx + r·xy, y0 - r·yy - c·yx.
struct PieceSteps {
    long double xx = 0, yy = 0, xy = 0, yx = 0, x0 = 0, y0 = 0;
    bool rotated = false;
    PieceSteps(const KeptView& v, const Grid& g)
    {
        rotated = v.x3rd != v.xmin || v.y3rd != v.ymin;
        const uint16_t nx = uint16_t(g.x_multiples * g.width - 1);
        const uint16_t ny = uint16_t(g.y_multiples * g.height - 1);
        // One pixel across (or down) has no step.
        auto over = [](long double span, uint16_t n) { return n != 0 ? span / n : 0.0L; };
        xx = over((long double)v.xmax - v.x3rd, nx);
        yy = over((long double)v.ymax - v.y3rd, ny);
        xy = over((long double)v.x3rd - v.xmin, ny);
        yx = over((long double)v.y3rd - v.ymin, nx);
        x0 = v.xmin;
        y0 = v.ymax;
    }
    // The view corners of piece (i, j).
    void set_view(const Grid& g, int i, int j) const
    {
        const long double c0 = (long double)i * g.width, c1 = (long double)(i + 1) * g.width - 1;
        const long double r0 = (long double)j * g.height, r1 = (long double)(j + 1) * g.height - 1;
        view_xmin = double(x0 + c0 * xx + r0 * xy);
        view_xmax = double(x0 + c1 * xx + r1 * xy);
        view_ymin = double(y0 - r1 * yy - c1 * yx);
        view_ymax = double(y0 - r0 * yy - c0 * yx);
        if (rotated) {
            view_x3rd = double(x0 + c0 * xx + r1 * xy);
            view_y3rd = double(y0 - r1 * yy - c0 * yx);
        } else {
            view_x3rd = view_xmin;
            view_y3rd = view_ymin;
        }
    }
};

// The same split on the Bigfloat corners of an arbitrary-precision view,
// which are put back at the end.
class BigPieceSteps {
public:
    explicit BigPieceSteps(const Grid& g)
    {
        const uint16_t* c = view_corners_big;
        for (int k = 0; k < 6; ++k) {
            kept_[k] = bf_stack_temp();
            bf_copy(kept_[k], c[k]);
        }
        rotated_ = bf_compare(c[X3RD], c[XMIN]) != 0 || bf_compare(c[Y3RD], c[YMIN]) != 0;
        const uint16_t nx = uint16_t(g.x_multiples * g.width - 1);
        const uint16_t ny = uint16_t(g.y_multiples * g.height - 1);
        xx_ = step(XMAX, X3RD, nx);
        yy_ = step(YMAX, Y3RD, ny);
        xy_ = step(X3RD, XMIN, ny);
        yx_ = step(Y3RD, YMIN, nx);
        sum_ = bf_stack_temp();
        term_ = bf_stack_temp();
    }
    ~BigPieceSteps()
    {
        for (int k = 0; k < 6; ++k)
            bf_copy(view_corners_big[k], kept_[k]);
    }
    BigPieceSteps(const BigPieceSteps&) = delete;
    BigPieceSteps& operator=(const BigPieceSteps&) = delete;

    void set_view(const Grid& g, int i, int j)
    {
        const auto c0 = uint16_t(i * g.width), c1 = uint16_t((i + 1) * g.width - 1);
        const auto r0 = uint16_t(j * g.height), r1 = uint16_t((j + 1) * g.height - 1);
        uint16_t* c = view_corners_big;
        at(c[XMIN], kept_[XMIN], c0, xx_, r0, xy_, false);
        at(c[XMAX], kept_[XMIN], c1, xx_, r1, xy_, false);
        at(c[YMIN], kept_[YMAX], r1, yy_, c1, yx_, true);
        at(c[YMAX], kept_[YMAX], r0, yy_, c0, yx_, true);
        if (rotated_) {
            at(c[X3RD], kept_[XMIN], c0, xx_, r1, xy_, false);
            at(c[Y3RD], kept_[YMAX], r1, yy_, c0, yx_, true);
        } else {
            bf_copy(c[X3RD], c[XMIN]);
            bf_copy(c[Y3RD], c[YMIN]);
        }
    }

private:
    enum { XMIN, XMAX, YMIN, YMAX, X3RD, Y3RD };
    BignumStackMark stack_;   // first made, last released
    BigOffset kept_[6] = {};
    BigOffset xx_ = 0, yy_ = 0, xy_ = 0, yx_ = 0, sum_ = 0, term_ = 0;
    bool rotated_ = false;

    BigOffset step(int to, int from, uint16_t n)
    {
        const BigOffset r = bf_stack_temp();
        if (n == 0)
            return bf_clear(r);
        bf_sub_safe(r, kept_[to], kept_[from]);
        return bf_divide_by_int_in_place(r, n);
    }
    // out = base ± (a·step_a + b·step_b)
    void at(BigOffset out, BigOffset base, uint16_t a, BigOffset step_a, uint16_t b, BigOffset step_b, bool minus)
    {
        bf_multiply_by_int_safe(term_, step_a, a);
        if (minus)
            bf_sub_safe(sum_, base, term_);
        else
            bf_add_safe(sum_, base, term_);
        bf_multiply_by_int_safe(term_, step_b, b);
        if (minus)
            bf_sub_safe(out, sum_, term_);
        else
            bf_add_safe(out, sum_, term_);
    }
};

// Writes the entry, or one entry per piece and makemig.sh for a grid; 1
// written, 0 not.
int16_t write_entry_file(const char* colors, int16_t colors_only, int16_t count, const Grid& grid = Grid{})
{
    const bool job = makepar_mode != 0;
    const std::string name = par_entry_name;
    auto ask_replace_named = [&](const std::string& found) {
        if (job) {
            std::fprintf(stderr, "File already has an entry named %s\n... Replacing ...\n", found.c_str());
            return true;
        }
        const std::string question =
            "File already has an entry named " + found + "\nContinue to replace it, Cancel to back out";
        return show_engine_message(MESSAGE_ASK, question.c_str()) == 0;
    };
    auto ask_replace = [&] { return ask_replace_named(name); };
    char version_line[64];
    std::snprintf(version_line, sizeof version_line, "Kelvaron Version %d Patchlevel %d", program_version,
                  patch_level);
    const bool with_version = debugflag != 0 && colors_only == 0;
    // Every text told is a write that failed: a batch run that a script's
    // save reaches ends as one whose image was not saved.
    const std::function<void(const std::string&)> tell = [&](const std::string& text) {
        if (batch != 0)
            batch_write_failed = 1;
        if (job)
            std::fprintf(stderr, "%s\n", text.c_str());
        else
            show_engine_message(0, text.c_str());
    };
    auto write_one = [&](FILE* out, const char* entry, int column, int row, bool piece) {
        return write_entry_frame(out, entry, par_comments, with_version ? version_line : nullptr, [&](FILE* stream) {
            if (write_parameter_keywords(stream, colors, colors_only, count, int16_t(column), int16_t(row)) != 0)
                return false;
            if (piece) {
                char key[5] = {};
                get_video_key_name(0, key);
                std::fprintf(stream, "  video=%s savename=kvmig_%c%c\n", key, piece_digit(column),
                             piece_digit(row));
            }
            return std::ferror(stream) == 0;
        });
    };
    // A file name that no entry can hold: nothing is written.
    if (const std::string refusal = parameter_entry_refusal(colors, colors_only, count); !refusal.empty()) {
        tell("Can't write the entry " + name + " into " + parmfile + ": " + refusal);
        return 0;
    }
    if (!grid.pieces())
        return rewrite_parameter_file(
            parmfile, par_entry_name, ask_replace, [&](FILE* out) { return write_one(out, par_entry_name, 0, 0, false); },
            tell);

    // The script first: when it cannot be made the parameter file is not
    // touched.
    PieceScript script;
    if (!script.prepare(piece_script_text(grid, parmfile, par_entry_name), tell))
        return 0;
    const KeptView whole;
    const PieceSteps steps(whole, grid);
    std::optional<BigPieceSteps> big;
    if (bf_math != 0)
        big.emplace(grid);
    // The old entries of the base name and of every piece go, so that no
    // old piece stays ahead of its new one.
    std::vector<std::string> replaced = {piece_base_name(par_entry_name)};
    for (int i = 0; i < grid.x_multiples; ++i)
        for (int j = 0; j < grid.y_multiples; ++j)
            replaced.push_back(piece_entry_name(par_entry_name, i, j));
    const int16_t written = rewrite_parameter_entries(
        parmfile, replaced, ask_replace_named,
        [&](FILE* out) {
            for (int i = 0; i < grid.x_multiples; ++i)
                for (int j = 0; j < grid.y_multiples; ++j) {
                    steps.set_view(grid, i, j);
                    if (big)
                        big->set_view(grid, i, j);
                    if (!write_one(out, piece_entry_name(par_entry_name, i, j).c_str(), i, j, true))
                        return false;
                }
            return true;
        },
        // The script goes in place first: killed between the two renames,
        // the new script stands beside the old parameter file, whose pieces
        // it reads (one older save of them, or it stops at the first one
        // missing), never the old script beside the new pieces.
        tell, [&] { return script.commit(tell); }, [&] { script.put_old_back(); });
    if (written == 0)
        return 0;   // the script copy goes with `script`
    script.keep_new();
    return 1;
}

// Empty slots before the last comment given by a comment= text get ";", so
// that each comment keeps its place when the entry is read.
void fill_comment_slots()
{
    int last = -1;
    for (int k = 0; k < 4; ++k)
        if (comment_texts[k][0] != '\0')
            last = k;
    for (int k = 0; k < last; ++k)
        if (par_comments[k][0] == '\0')
            std::strcpy(par_comments[k], ";");
}

// The name with ".par" added when its name part has no extension.
std::string with_par_extension(const char* file)
{
    return find_extension(file) == nullptr ? std::string(file) + ".par" : std::string(file);
}

// Makes a save of the current image; the job path when makepar_mode is set.
int16_t run_save()
{
    SaveChoices c;
    std::snprintf(c.colors, sizeof c.colors, "%s", default_colors_answer().c_str());
    c.color_count = colors_to_record();
    for (int k = 0; k < 4; ++k)
        if (comment_texts[k][0] != '\0') {
            char text[COMMENT_SLOT + 1] = {};
            std::memcpy(text, comment_texts[k], COMMENT_SLOT);
            expand_comment(par_comments[k], text);
        }
    int16_t colors_only = 0;

    if (makepar_mode != 0) {
        // An entry of the colours alone always records them (no image was
        // read, so there is no image colour count to go by), and so does an
        // entry of the settings given (no image named), with the colours
        // they use.
        if (makepar_colors_only != 0) {
            std::strcpy(c.colors, "y");
            c.color_count = 256;
        } else if (restore_name[0] == '\0') {
            std::strcpy(c.colors, "y");
        } else {
            std::strcpy(c.colors, file_colors > 0 ? "y" : "n");
            c.color_count = std::clamp<int16_t>(file_colors, 1, 256);
        }
        colors_only = makepar_colors_only != 0 ? 1 : 0;
        fill_comment_slots();
        return write_entry_file(c.colors, colors_only, c.color_count);
    }

    // The data files of the entry as they are found now, before the form
    // names another parameter file (which may not hold their entries).
    pin_data_entry_files();
    std::snprintf(c.file, sizeof c.file, "%s", parmfile);
    std::snprintf(c.name, sizeof c.name, "%s", par_entry_name[0] != '\0' ? par_entry_name : "test");
    std::memcpy(c.comments, par_comments, sizeof c.comments);
    c.line_length = maxlinelength;
    get_video_key_name(0, c.video_key);

    static const char* const labels[16] = {
        "Parameter file", "Name", "Main comment", "Second comment", "Third comment", "Fourth comment",
        "Record colors?", "    (no | yes | only for full info | @filename to point to a map file)",
        "# of colors", "    (if recording full color info)", "Maximum line length", "",
        "    **** The following is for generating images in pieces ****", "X Multiples", "Y Multiples",
        "Video mode"};
    while (true) {
        PromptValue v[16];
        auto text_row = [&](int row, char* buffer, int width, int capacity = 0) {
            v[row].type = uint16_t(PROMPT_TEXT_ROW + width);
            v[row].far_text = buffer;
            v[row].text_capacity = capacity;
        };
        text_row(0, c.file, 56, file_name_limit);
        text_row(1, c.name, 18);
        for (int k = 0; k < 4; ++k)
            text_row(2 + k, c.comments[k], 56);
        text_row(6, c.colors, 56, file_name_size);
        v[8].type = 'i';
        v[8].integer = c.color_count;
        v[10].type = 'i';
        v[10].integer = c.line_length;
        v[13].type = 'i';
        v[13].integer = c.x_multiples;
        v[14].type = 'i';
        v[14].integer = c.y_multiples;
        text_row(15, c.video_key, 4);
        if (text_value_form("Save Current Parameters", 16, labels, v, 0, nullptr) < 0)
            return 0;

        colors_only = 0;
        if (c.colors[0] == 'o') {
            std::strcpy(c.colors, "y");
            colors_only = 1;
        }
        const std::string file = with_par_extension(c.file);
        if (const std::string refusal = file_name_refusal(file); !refusal.empty()) {
            show_engine_message(0, refusal.c_str());
            continue;
        }
        std::memcpy(parmfile, file.c_str(), file.size() + 1);
        std::snprintf(par_entry_name, sizeof par_entry_name, "%s", c.name);
        std::memcpy(par_comments, c.comments, sizeof par_comments);
        if (v[8].integer >= 1 && v[8].integer <= 256)
            c.color_count = v[8].integer;
        c.line_length = v[10].integer;
        if (c.line_length != maxlinelength && c.line_length >= 40 && c.line_length <= 128)
            maxlinelength = c.line_length;
        c.x_multiples = v[13].integer;
        c.y_multiples = v[14].integer;
        // The pieces are the size a batch run renders at (the one video
        // mode): the settings file's image size, which a loaded image of
        // another size leaves as it was.
        const bool mode_found = find_video_mode_by_key(c.video_key) > 0;
        const bool setup_size = setup_image_width > 0 && setup_image_height > 0;
        const int32_t piece_width = !mode_found ? 0 : setup_size ? setup_image_width : xdots;
        const int32_t piece_height = !mode_found ? 0 : setup_size ? setup_image_height : ydots;

        if (const char* problem = check_choices(c, piece_width, piece_height)) {
            show_engine_message(0, problem);
            continue;
        }
        fill_comment_slots();
        Grid grid;
        grid.x_multiples = c.x_multiples;
        grid.y_multiples = c.y_multiples;
        grid.width = piece_width;
        grid.height = piece_height;
        if (write_entry_file(c.colors, colors_only, c.color_count, grid) != 0)
            return 1;
        // "Can't write" or "Can't create" was shown, or the replace was
        // cancelled: the form again.
    }
}

}   // namespace

int16_t colors_to_record()
{
    int64_t n = color_count - 1;   // (-distest_value reaches 2^31 - 1)
    if (inside > 0 && inside > n)
        n = inside;
    if (outside > 0 && outside > n)
        n = outside;
    if (distest_value < 0 && -distest_value > n)
        n = -distest_value;
    if (decomp[0] > n)
        n = decomp[0] - 1;
    // At most 256 are recorded: a larger maximum colour counts as 256.
    if (potential_on != 0 && potential[0] >= n)
        n = int64_t(std::min(potential[0], 256.0));
    ++n;
    return int16_t(std::clamp<int64_t>(n, 1, 256));
}

std::string default_colors_answer()
{
    if (color_state == 0 && map_specified != 0 && map_file_name[0] != '\0')
        return std::string("@") + after_last_separator(map_file_name);
    if (color_state == 2 || (color_state == 3 && recordcolors == 'c'))
        return std::string("@") + after_last_separator(color_file);
    return "y";
}

int16_t save_parameters_entry()
{
    if (makepar_mode != 0)
        return run_save();
    const int16_t kept_topic = help_topic;
    help_topic = 22;
    stackscreen();
    const int16_t written = run_save();
    restore_stacked_screen();
    help_topic = kept_topic;
    return written;
}

void save_current_parameters() { (void)save_parameters_entry(); }

int16_t makepar_save_entry(const char*, const char*)
{
    const int16_t written = save_parameters_entry();
    if (written == 0)
        std::fprintf(stderr, "makepar: %s/%s not written\n", parmfile, par_entry_name);
    return written != 0 ? 0 : -1;
}
