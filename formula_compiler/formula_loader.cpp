/*
 * Reads a formula entry, condenses it to one text, compiles it and runs the result for each pixel
 * and orbit step. load_formula_entry drives the load: PrepareFormula reads header and tokens, a
 * quiet compile measures the memory, the real compile fills it, then jumps are resolved and runs
 * of operations fused. The set-up routines choose the arithmetic before loading, because the run
 * plan is tied to it. At run time formula_pixel_init must precede formula_orbit, as it fills the
 * pixel's variables, runs the initial part and records where the orbit part begins. Operation
 * list, cursors and operand stack are shared globals.
 */
#include "formula_compiler/formula_loader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <vector>

#include "engine/calc_setup.h"
#include "engine/escape_time.h"
#include "state/engine_state.h"
#include "files/entry_search.h"
#include "files/image_info.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_files.h"
#include "files/quoted_names.h"
#include "state/keyword_state.h"
#include "formula_compiler/formula_compiler.h"
#include "formula_compiler/formula_errors.h"
#include "formula_compiler/formula_tokenizer.h"
#include "formulas/fixed_point.h"
#include "formulas/functions/formula_ops.h"
#include "formulas/functions/fused_ops.h"
#include "formulas/functions/slot_access.h"
#include "formulas/mefloat.h"
#include "formulas/type_table.h"
#include "services/cleanup.h"
#include "state/run_state.h"
#include "services/machine.h"
#include "services/messages.h"
#include "formulas/pixel_coordinates.h"

namespace {
// The one buffer PrepareFormula hands out, so the next preparation overwrites the text returned by
// the last. The extra byte holds the terminator of a text of exactly formula_text_limit
// characters.
char formula_text_area[formula_text_limit + 1];

bool is_end(int c) { return c == EOF || c == CTRL_Z; }

// Does nothing when no type entry is current, so a load can also run without one.
void install(OrbitStepFn orbit, TypeRoutineFn start)
{
    if (current_type_entry) {
        current_type_entry->orbit_step = orbit;
        current_type_entry->pixel_start = start;
    }
}

// The operation list the orbit runs: the compiled list with each run that
// fused_run_at knows replaced, at the run's first entry, by its fused
// operation (the entries after it are kept and skipped).  Valid while
// run_plan_of is the compiled list it was made from.
std::vector<FormulaOpFn> run_plan;
const FormulaOpFn* run_plan_of = nullptr;
// The length of the compiled list when the plan was made; a differing op_end marks the plan as
// stale even if the list's address is unchanged.
int16_t run_plan_end = 0;
int fused_runs = 0;
// A fused run that ends the program, where it starts, and the routine that
// runs a whole orbit step when the orbit part is that run alone.
int16_t last_run_at = -1;
FusedOrbitFn last_run_orbit = nullptr;
FixedOrbitRunFn last_run_steps = nullptr;
// The arithmetic in force when the plan was made. The fused orbit routine is used only while
// arith_mode still equals it.
int16_t last_run_mode = ARITH_DOUBLE;
// last_run_orbit when the pixel formula_pixel_init set up last starts its
// orbit part at the run, with the plan current; nullptr otherwise.  Where
// the pixel's orbit starts and which list the plan is of change only in
// formula_pixel_init and in the plan's making and dropping, which clear
// it; the compile's length and the arithmetic, which can change
// elsewhere, formula_orbit tests at each step.
FusedOrbitFn pixel_run_orbit = nullptr;

void build_run_plan()
{
    run_plan.assign(formula_ops, formula_ops + op_end);
    // The plan counts as stale until the last lines below set this again, so the early return
    // leaves formula_orbit running the compiled list.
    run_plan_of = nullptr;
    fused_runs = 0;
    last_run_at = -1;
    last_run_orbit = nullptr;
    last_run_steps = nullptr;
    pixel_run_orbit = nullptr;
    if (!fuse_formula_runs)
        return;
    // A jump lands on the entry after its record's op_index; no run may
    // hold a landing place past its first entry.
    std::vector<bool> landing(static_cast<size_t>(op_end) + 1, false);
    if (formula_has_jumps)
        for (int16_t j = 0; j < jump_index; ++j) {
            const int at = jump_records[j].op_index + 1;
            // op_end itself is a valid landing place, since a jump may leave the program; that is
            // why landing has one element more than there are operations.
            if (at >= 0 && at <= op_end)
                landing[static_cast<size_t>(at)] = true;
        }
    for (int at = 0; at < op_end; ++at) {
        int length = 0;
        const FormulaOpFn fused = fused_run_at(formula_ops, at, op_end, &length);
        if (!fused)
            continue;
        bool entered = false;
        for (int k = at + 1; k < at + length; ++k)
            entered = entered || landing[static_cast<size_t>(k)];
        // A jump into the middle of the run would miss the work its fused operation does at the
        // first entry, so the run stays unfused. The scan then goes on at the next entry, where a
        // shorter run may still begin.
        if (entered)
            continue;
        run_plan[static_cast<size_t>(at)] = fused;
        ++fused_runs;
        // With op_end 10, a run of length 3 at entry 7 ends the program (7 + 3 = 10) and may serve
        // as the whole orbit step.
        if (at + length == op_end) {
            last_run_at = static_cast<int16_t>(at);
            last_run_mode = arith_mode;
            last_run_orbit = fused_orbit_of(fused);
            last_run_steps = fused_fixed_run_of(fused);
        }
        // The loop's own increment adds the last one: a run of 3 at entry 7 continues the scan at
        // 10.
        at += length - 1;
    }
    run_plan_of = formula_ops;
    run_plan_end = op_end;
}

// Points the shared pointers into b, or back to the built-in variables for null. It frees nothing,
// so the caller must delete the old block first. The pointers lead into b's vectors, which must
// not be resized while the block is in use.
void set_block_pointers(FormulaBlock* b)
{
    run_plan_of = nullptr;
    pixel_run_orbit = nullptr;
    formula_memory = b;
    if (!b) {
        formula_ops = nullptr;
        store_refs = load_refs = nullptr;
        formula_var_names = nullptr;
        formula_vars = builtin_formula_vars;
        formula_memory_present = 0;
        return;
    }
    formula_ops = b->ops.data();
    store_refs = b->store_refs.data();
    load_refs = b->load_refs.data();
    formula_vars = b->vars.data();
    formula_var_names = b->var_names.data();
    // Starts one slot up, because reset_stack puts operand_next one below formula_stack and that
    // slot must exist.
    formula_stack = &formula_stack_area[1];
    formula_memory_present = 1;
}

// The least reference counts the final block must hold: what the sizing
// compile used (a chain of assignments can need more stores than
// Max_Ops / 2).
size_t sized_loads = 0, sized_stores = 0;

// Allocates a block from the current Max_Ops and Max_Args; it is owned through formula_memory once
// set_block_pointers has taken it. With Max_Ops 50 there is room for 24 store references (48 / 2)
// and 40 load references, or more if the sizing compile counted more.
FormulaBlock* new_block()
{
    auto* b = new FormulaBlock;
    b->ops.assign(Max_Ops, nullptr);
    b->store_refs.assign(std::max<size_t>((Max_Ops & ~3u) / 2, sized_stores), nullptr);
    b->load_refs.assign(std::max<size_t>(static_cast<size_t>(Max_Ops * 0.8), sized_loads), nullptr);
    b->vars.assign(Max_Args, FormulaValue{});
    b->var_names.assign(Max_Args, FormulaVariableName{nullptr, 0});
    // A reported figure worked out from fixed byte counts per entry, not from the vectors' real
    // sizes; larger sized_loads or sized_stores do not show in it.
    total_formula_mem = static_cast<int32_t>(Max_Ops * 4 + (Max_Ops & ~3u) * 2 +
                                             static_cast<int32_t>(Max_Ops * 0.8) * 4 + Max_Args * 20 +
                                             Max_Ops * 4 + Max_Ops * 6);
    return b;
}

void reset_stack()
{
    operand_top = formula_stack;
    operand_next = formula_stack - 1;
}

// Copies the formula's z to the engine's old value, and to the new one when both is set. The
// mefloat form is converted to double, so both outputs are always in double or fixed form.
void copy_z_out(bool both)
{
    const FormulaValue& z = formula_vars[VAR_Z];
    switch (arith_mode) {
    case ARITH_DOUBLE:
        z_old_float = z.d;
        if (both)
            z_new_float = z.d;
        break;
    case ARITH_MEFLOAT:
        z_old_float = *mefloat_complex_to_float(formula_slot::me(z));
        if (both)
            z_new_float = z_old_float;
        break;
    default:
        z_old_fixed = z.l;
        if (both)
            z_new_fixed = z.l;
    }
}

// Stores x and y in the form of the current arithmetic, clearing the slot first so no bytes of an
// earlier value remain. In fixed form a part that is out of range becomes INT32_MIN through
// fixed_from_scaled.
void set_slot(FormulaValue& v, double x, double y)
{
    std::memset(&v, 0, sizeof v);
    if (arith_mode == ARITH_MEFLOAT)
        formula_slot::set_me(v, *float_complex_to_mefloat({x, y}));
    else if (arith_mode == ARITH_FIXED)
        v.l = {fixed_from_scaled(x * fixed_fudge), fixed_from_scaled(y * fixed_fudge)};
    else
        v.d = {x, y};
}
}  // namespace

int16_t fast_parser_active = 0;
// Read when the plan is built, so a change takes effect at the next load.
bool fuse_formula_runs = true;
// Read at each pixel's set-up, so unlike fuse_formula_runs it takes effect without a new load.
bool formula_step_runs = true;
// Gives 0 for a stale plan, by the same test formula_orbit uses to choose its list.
int formula_fused_runs() { return run_plan_of == formula_ops && run_plan_end == op_end ? fused_runs : 0; }

// Stands in until a load succeeds; 1 is also what formula_orbit returns to end an orbit.
int16_t formula_fail_stub(void*, void*, void*) { return 1; }
int16_t formula_fail_pixel_stub() { return 1; }

// ---------------------------------------------------------------- header

int16_t read_formula_header(FILE* s, int16_t report)
{
    // Kept so that the message for an overlong name can read the name again from the file.
    const long start = std::ftell(s);
    int counted = 0;
    bool counting = true;
    char name[sizeof formula_entry_name] = {};
    int c;
    for (;;) {
        c = std::fgetc(s);
        if (c == '\r' || c == '\n') {
            show_parse_error(8);
            return 0;
        }
        if (is_end(c)) {
            show_parse_error(9);
            return 0;
        }
        if (c == '(' || c == '[' || c == '{')
            break;
        if (c == ' ' || c == '\t')
            counting = false;
        if (counting) {
            if (counted < int(sizeof formula_entry_name) - 1)
                name[counted] = static_cast<char>(c);
            // Counts on past the buffer's end so the length check below sees the true length: a
            // name of 30 characters gives 30, though name holds only what fits.
            ++counted;
        }
    }
    std::memcpy(formula_entry_name, name, sizeof name);
    if (counted > 18) {
        const long here = std::ftell(s);
        std::string text = parse_error_message(24);
        text += ":\n   ";
        std::fseek(s, start, SEEK_SET);
        for (int i = 0; i < counted && i < 25; ++i)
            text += static_cast<char>(std::fgetc(s));
        // Puts the stream back where it was before the name was read again; the message shows at
        // most 25 characters.
        std::fseek(s, here, SEEK_SET);
        show_formula_message(text.c_str());
        return 0;
    }
    current_symmetry = 0;
    if (c == '(') {
        char word[20] = {};
        int len = 0;
        for (;;) {
            c = std::fgetc(s);
            // Blanks are dropped, not treated as an end, so a symmetry word split by a blank still
            // matches as one word.
            if (c == ' ' || c == '\t')
                continue;
            if (c == ')') {
                // Steps past the bracket, so the code below starts on a character it has not yet
                // dealt with.
                c = std::fgetc(s);
                break;
            }
            if (c == '{' || c == '[') {
                show_parse_error(7);
                return 0;
            }
            if (c == '\r' || c == '\n') {
                show_parse_error(8);
                return 0;
            }
            if (is_end(c)) {
                show_parse_error(9);
                return 0;
            }
            if (len < 19)
                word[len++] = static_cast<char>(std::toupper(c));
        }
        bool found = false;
        for (const SymmetryName& sym : formula_symmetry_names)
            if (strcasecmp(sym.name, word) == 0) {
                current_symmetry = sym.code;
                found = true;
                break;
            }
        // An unknown symmetry does not refuse the formula: current_symmetry stays 0, and only a
        // reporting load mentions it.
        if (!found && report == 1) {
            std::string text = parse_error_message(10);
            text += ":\n   ";
            text += word;
            show_formula_message(text.c_str());
        }
    }
    // Bracketed settings are applied only by a reporting load; other loads leave them to the loop
    // at the end, which passes over them.
    if (report == 1) {
        while (c == ' ' || c == '\t')
            c = std::fgetc(s);
        if (c == '[') {
            // A setting holds 29 characters; a file keyword's holds its
            // name whole, which may be quoted (blanks and "]" in it).
            std::string setting;
            bool quoted = false;
            for (;;) {
                c = std::fgetc(s);
                // This branch tests for neither line end nor end of file, so it relies on
                // quoted_name_closes having confirmed the closing quote before quoted is set.
                if (quoted) {
                    if (c == '"')
                        quoted = false;
                    setting += static_cast<char>(c);
                    continue;
                }
                if (c == '"' && quote_opens_file_name(setting) && quoted_name_closes(s, false)) {
                    quoted = true;
                    setting += '"';
                    continue;
                }
                if (c == ' ' || c == '\t' || c == ']') {
                    if (!is_file_keyword_argument(setting) && setting.size() > 29)
                        setting.resize(29);
                    process_keyword(setting.data(), 2);
                    setting.clear();
                    if (c == ']') {
                        c = std::fgetc(s);
                        break;
                    }
                    continue;
                }
                if (c == '\r' || c == '\n') {
                    show_parse_error(8);
                    return 0;
                }
                if (c == '{') {
                    show_parse_error(7);
                    return 0;
                }
                if (is_end(c)) {
                    show_parse_error(9);
                    return 0;
                }
                if (setting.size() < size_t(file_name_size) + 32)
                    setting += static_cast<char>(c);
            }
        }
    }
    // (A quoted file name of bracketed settings passed over unread holds no
    // "{" that opens the body.)
    KeywordTextFollower passed(false);
    for (;;) {
        if (c == '\n' || c == '\r') {
            show_parse_error(8);
            return 0;
        }
        if (is_end(c)) {
            show_parse_error(9);
            return 0;
        }
        // The follower must see each character to know whether it is inside quotes, so its call
        // comes before the test for the brace.
        if (passed.next(c, [&] { return quoted_name_closes(s, false); }) != KeywordTextFollower::quoted && c == '{')
            break;
        c = std::fgetc(s);
    }
    // The stream now stands just past the opening brace, where prescan_formula begins.
    return 1;
}

// ---------------------------------------------------------------- condensed text

char* PrepareFormula(FILE* s, int16_t report)
{
    // On success and on failure alike the stream returns here, so the caller can prepare the same
    // entry again without another search.
    const long entry_start = std::ftell(s);
    auto fail = [&]() -> char* {
        std::fseek(s, entry_start, SEEK_SET);
        return nullptr;
    };
    // The reader is reset again after the header, so the prescan starts with no state left from
    // it.
    reset_formula_reader();
    if (!read_formula_header(s, report))
        return fail();
    reset_formula_reader();
    if (!prescan_formula(s))
        return fail();
    if (formula_token_chars > formula_text_limit) {
        show_formula_too_large();
        return fail();
    }
    FILE* dbg = nullptr;
    if (debugflag == 96 && (dbg = std::fopen("debugfrm.txt", "a")) != nullptr) {
        std::fprintf(dbg, "%s\n", formulaname);
        if (current_symmetry != 0)
            for (const SymmetryName& sym : formula_symmetry_names)
                if (sym.code == current_symmetry)
                    std::fprintf(dbg, "%s\n", sym.name);
    }
    size_t len = 0;
    formula_text_area[0] = 0;
    FormulaToken t;
    bool first = true;
    for (;;) {
        get_formula_token(s, &t);
        if (t.token_type == TOK_NONE) {
            show_formula_message("Unexpected token error in PrepareFormula\n");
            if (dbg)
                std::fclose(dbg);
            return fail();
        }
        if (t.token_type == TOK_END) {
            if (first) {
                show_formula_message("Formula has no executable instructions\n");
                if (dbg)
                    std::fclose(dbg);
                return fail();
            }
            break;
        }
        // Leading commas are skipped while first stays true, so an entry of nothing but commas is
        // still refused as having no instructions.
        if (first && t.token_type == TOK_OPERATOR && t.token_id == OP_COMMA)
            continue;
        first = false;
        const size_t n = std::strlen(t.token_str);
        if (len + n > formula_text_limit) {
            show_formula_too_large();
            if (dbg)
                std::fclose(dbg);
            return fail();
        }
        // Copies the token's terminator too, which keeps the text ended after each step; the next
        // token overwrites it.
        std::memcpy(formula_text_area + len, t.token_str, n + 1);
        len += n;
    }
    std::fseek(s, entry_start, SEEK_SET);
    if (dbg) {
        std::fprintf(dbg, "   %s\n", formula_text_area);
        std::fclose(dbg);
    }
    return formula_text_area;
}

// ---------------------------------------------------------------- memory

void free_formula_memory()
{
    // Deleting null is harmless and set_block_pointers clears formula_memory, so a repeated call
    // is allowed. The coordinate grids are refilled each time, in fixed form only for integer math
    // without inversion.
    delete formula_memory;
    set_block_pointers(nullptr);
    if (integer_math && invert_mode == 0)
        fill_fixed_grids();
    else
        fill_float_grids();
}

// Compiles formula_text once to measure it, then leaves an empty block of the measured size for
// the caller's real compile. The text must already be prepared.
void allocate_formula_memory()
{
    Max_Ops = default_max_ops;
    Max_Args = default_max_args;
    sized_loads = sized_stores = 0;
    // The sizing pass compiles into scratch memory of the full default size.
    free_formula_memory();
    set_block_pointers(new_block());
    // Quiet for the sizing pass, then as before (a trial load stays quiet).
    const bool quiet = formula_messages_quiet;
    formula_messages_quiet = true;
    const bool sized = compile_formula(formula_text, 0) == 0;
    formula_messages_quiet = quiet;
    // If the sizing compile fails the default sizes stay, and the caller's second compile meets
    // the same error with messages allowed.
    if (sized) {
        // Four spare entries are kept beyond what was used: 20 operations give room for 24.
        Max_Ops = static_cast<uint16_t>(posp + 4);
        Max_Args = static_cast<uint16_t>(vsp + 4);
        sized_loads = formula_load_count;
        sized_stores = formula_store_count;
    }
    free_formula_memory();
    set_block_pointers(new_block());
    // The sizing compile may have set these flags; the real compile must find them clear.
    formula_uses_p1 = formula_uses_p2 = formula_uses_p3 = formula_uses_p4 = formula_uses_p5 = 0;
}


// ---------------------------------------------------------------- loader

namespace {
// The entry read for the image being set up and drawn (see
// hold_formula_entry_reads): the file named and the file it was found in,
// the name, and the condensed text with the header's symmetry, or what the
// preparation said when it refused the entry.
struct HeldEntry {
    bool valid = false;
    std::string asked_file, found_file, name;
    bool prepared = false;
    std::string text;
    int16_t symmetry = 0;
    std::vector<std::string> said;
    std::filesystem::file_time_type changed{};
    uintmax_t size = 0;
};
bool holding_reads = false;
HeldEntry held;

// The file's last change and size, to see that the text read still is the
// file's.
bool file_stamp(const std::string& path, std::filesystem::file_time_type& changed, uintmax_t& size)
{
    std::error_code ec;
    changed = std::filesystem::last_write_time(path, ec);
    if (ec)
        return false;
    size = std::filesystem::file_size(path, ec);
    return !ec;
}

// True when the held text can replace a read. Either file name may match, because a read changes
// formulafile from the name asked for to the path found. The stamp is taken anew each time, so an
// edited file is read again.
bool held_entry_serves(const char* name, int16_t report)
{
    if (!holding_reads || !held.valid || report != 0 || strcasecmp(held.name.c_str(), name) != 0 ||
        (held.asked_file != formulafile && held.found_file != formulafile))
        return false;
    std::filesystem::file_time_type changed;
    uintmax_t size = 0;
    return file_stamp(held.found_file, changed, size) && changed == held.changed && size == held.size;
}

// Reads the entry from its file into formula_text; null after the
// messages.  A read for the image being drawn is held for its later loads.
char* read_formula_entry(const char* name, int16_t report)
{
    if (held_entry_serves(name, report)) {
        if (held.found_file.size() < sizeof formulafile)
            std::snprintf(formulafile, sizeof formulafile, "%s", held.found_file.c_str());
        if (!held.prepared) {
            // A refused entry repeats its messages, so a later load fails with the same
            // explanation as the first.
            for (const std::string& text : held.said)
                show_formula_message(text.c_str());
            return nullptr;
        }
        std::memcpy(formula_text_area, held.text.c_str(), held.text.size() + 1);
        current_symmetry = held.symmetry;
        return formula_text_area;
    }
    const bool hold = holding_reads && report == 0;
    // Cleared before the search, so a search that fails leaves no older entry to be served.
    if (hold)
        held.valid = false;
    const std::string asked = formulafile;
    std::string found = formulafile;
    FILE* s = nullptr;
    // The search says why it found nothing, naming the file and the entry.
    formula_entry_name[0] = '\0';
    if (find_file_entry(found, name, &s, ENTRY_FORMULA) != 0 || s == nullptr)
        return nullptr;
    // The setting takes the path where the entry was found when it holds it.
    if (found.size() < sizeof formulafile)
        std::snprintf(formulafile, sizeof formulafile, "%s", found.c_str());
    std::vector<std::string> said;
    std::vector<std::string>* const outer_log = formula_message_log;
    if (hold)
        formula_message_log = &said;
    char* const text = PrepareFormula(s, report);
    // The log must be put back before this function returns, because said is a local.
    formula_message_log = outer_log;
    std::fclose(s);
    if (hold) {
        held.asked_file = asked;
        held.found_file = found;
        held.name = name;
        held.prepared = text != nullptr;
        held.text = text != nullptr ? text : "";
        held.symmetry = current_symmetry;
        held.said = std::move(said);
        // An entry whose file cannot be stamped is not held, since later changes to it could not
        // be noticed.
        held.valid = file_stamp(held.found_file, held.changed, held.size);
    }
    return text;
}
}  // namespace

void hold_formula_entry_reads()
{
    held = HeldEntry{};
    holding_reads = true;
}

void release_formula_entry_reads()
{
    held = HeldEntry{};
    holding_reads = false;
}

// Returns 0 on success. The failing stubs go in first and the real routines last, so each early
// return leaves an orbit that stops at once instead of one running a half-built program.
int16_t load_formula_entry(const char* name, int16_t report)
{
    install(formula_fail_stub, formula_fail_pixel_stub);
    fast_parser_active = 0;
    if (formulaname[0] == 0 || name == nullptr || name[0] == 0) {
        report_missing_entry_name(ENTRY_FORMULA, formulafile);
        return 1;
    }
    formula_text = read_formula_entry(name, report);
    if (!formula_text)
        return 1;
    allocate_formula_memory();
    if (compile_formula(formula_text, 1) != 0)
        return 1;
    // The jumps come before the run plan, because build_run_plan reads the op_index values filled
    // in here to find landing places.
    if (formula_has_jumps && build_jump_table() != 0) {
        show_parse_error(22);
        return 1;
    }
    build_run_plan();
    install(formula_orbit, formula_pixel_init);
    return 0;
}

namespace {
// The image set-ups' load: a batch run whose formula does not load ends at
// once, saving nothing.
int16_t setup_load()
{
    const int16_t r = load_formula_entry(formulaname, 0);
    if (r != 0 && batch != 0)
        end_program_cleanup(BATCH_NOT_SAVED);
    return r;
}
}  // namespace

namespace {
// Sets the arithmetic and the scale derived from fixed_shift. For a shift of 24 the factor is
// 16777216, the largest value just under 128, and the shift back 8.
void enter_fixed_mode()
{
    arith_mode = ARITH_FIXED;
    fixed_fudge = static_cast<double>(1LL << fixed_shift);
    fixed_float_limit = 2147483647.0 / fixed_fudge;
    fixed_shift_back = static_cast<int16_t>(32 - fixed_shift);
}
}  // namespace

// The set-up routines return 1 for success, the reverse of load_formula_entry.
int16_t formula_setup_integer()
{
    enter_fixed_mode();
    return setup_load() == 0 ? 1 : 0;
}

// Returns 1 also when there is no name or the formula does not load. Only arith_mode and the quiet
// settings are restored: the compiled block, the installed routines and the fixed scale stay those
// of the trial, so a set-up must load again before drawing.
int16_t formula_fits_fixed_point()
{
    if (formulaname[0] == 0)
        return 1;
    const int16_t mode = arith_mode;
    enter_fixed_mode();
    // A trial load: a formula that does not load says so in its set-up.
    const bool quiet = formula_messages_quiet;
    formula_messages_quiet = true;
    ++engine_messages_quiet;
    const bool loaded = load_formula_entry(formulaname, 0) == 0;
    --engine_messages_quiet;
    formula_messages_quiet = quiet;
    arith_mode = mode;
    return !loaded || formula_fixed_values_fit ? 1 : 0;
}

int16_t formula_setup_float()
{
    if (fpu_type <= 0) {
        arith_mode = ARITH_MEFLOAT;
        return setup_load() == 0 ? 1 : 0;
    }
    arith_mode = ARITH_DOUBLE;
    const int16_t loaded = setup_load();
    // Formulas using random numbers, and runs with that orbitsave bit set, stay with the plain
    // operation list. Otherwise the translation's result becomes the set-up's result.
    if (loaded == 0 && fpu_type >= 387 && debugflag != 90 && (orbitsave & 2) == 0 && formula_uses_rand == 0)
        return translate_to_fast_ops();
    return loaded == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- jumps

int16_t fill_jump_targets(int16_t e, const int16_t (*pos)[3])
{
    // Walks back from the closing record e to the opening record of kind 1 and returns its index,
    // or -1 if there is none. target is where a failed condition goes next. For kinds 1, 3, 4 at
    // operations 5, 12, 20, the kind 3 jump gets 20 and the condition gets 12, so they land on 21
    // and 13.
    int16_t target = e;
    for (int16_t i = static_cast<int16_t>(e - 1); i >= 0; --i) {
        JumpRecord& r = jump_records[i];
        auto aim = [&](JumpRecord& rec, int16_t at) {
            rec.op_index = pos[at][0];
            rec.load_index = pos[at][1];
            rec.store_index = pos[at][2];
            rec.next = static_cast<int16_t>(at + 1);
        };
        switch (r.kind) {
        case 4:
            // A nested block is resolved by its own call; i then stands on its opening record, and
            // the loop goes on before it.
            i = fill_jump_targets(i, pos);
            if (i < 0)
                return -1;
            break;
        case 3:
            aim(r, e);
            target = i;
            break;
        case 2:
            // Kind 2 comes as two records, a jump and then a condition. The failed condition goes
            // to the next branch; the jump before it, ending the previous branch, goes to e.
            aim(r, target);
            if (i == 0)
                return -1;
            --i;
            aim(jump_records[i], e);
            target = i;
            break;
        case 1:
            aim(r, target);
            return i;
        default:
            return -1;
        }
    }
    return -1;
}

int16_t resolve_jump_targets(int16_t count, const int16_t (*positions)[3])
{
    if (count != jump_index || jump_index == 0 || jump_records[jump_index - 1].kind != 4 ||
        jump_records[0].kind != 1)
        return 1;
    int16_t n = fill_jump_targets(static_cast<int16_t>(jump_index - 1), positions);
    // Each result is the opening record of one outermost block, so the next block to resolve ends
    // one record before it. Reaching exactly 0 means all records were used.
    while (n > 0)
        n = fill_jump_targets(static_cast<int16_t>(n - 1), positions);
    return n < 0 ? 1 : 0;
}

// Finds the operation of each jump record by walking the compiled list in step with the records.
// The loads and stores passed so far are noted too, because a jump must move those cursors along
// with op_index. Returns nonzero when operations and records do not pair up.
int16_t build_jump_table()
{
    static int16_t positions[max_jump_records + 2][3];
    int16_t count = 0, loads = 0, stores = 0;
    bool second_of_pair = false;
    const FormulaOpFn jif = formula_op_slots[SLOT_JUMP_IF_FALSE];
    for (int16_t k = 0; k < op_end; ++k) {
        const FormulaOpFn f = formula_ops[k];
        if (count < jump_index) {
            FormulaOpFn expected = nullptr;
            switch (jump_records[count].kind) {
            case 1: expected = jif; break;
            case 2: expected = second_of_pair ? jif : formula_jump; break;
            case 3: expected = formula_jump; break;
            case 4: expected = formula_jump_skip; break;
            }
            if (f == expected) {
                positions[count][0] = k;
                positions[count][1] = loads;
                positions[count][2] = stores;
                if (jump_records[count].kind == 2)
                    second_of_pair = !second_of_pair;
                ++count;
            }
        }
        if (f == formula_load)
            ++loads;
        else if (f == formula_store)
            ++stores;
    }
    return resolve_jump_targets(count, positions);
}

// ---------------------------------------------------------------- run time

int16_t formula_pixel_init()
{
    // Cleared before any return, so a pixel that fails its set-up cannot use the previous pixel's
    // fused routine.
    pixel_run_orbit = nullptr;
    if (formulaname[0] == 0)
        return 1;
    jump_index = op_index = Storeptr = Loadptr = 0;
    overflow_flag = 0;
    reset_stack();
    FormulaValue* v = formula_vars;
    const int32_t col = pixel_col, row = pixel_row;
    if (arith_mode == ARITH_FIXED) {
        std::memset(&v[VAR_SCRNPIX], 0, sizeof(FormulaValue));
        // Shifted as unsigned so that high bits simply drop off; set_slot would turn an
        // out-of-range column or row into INT32_MIN.
        v[VAR_SCRNPIX].l = {static_cast<int32_t>(static_cast<uint32_t>(col) << fixed_shift),
                            static_cast<int32_t>(static_cast<uint32_t>(row) << fixed_shift)};
    } else {
        set_slot(v[VAR_SCRNPIX], col, row);
    }
    // Alternates like a chessboard: column 2, row 3 gives 1, and column 3, row 3 gives 0.
    set_slot(v[VAR_WHITESQ], ((row + col) & 1) ? 1.0 : 0.0, 0);
    if (invert_mode != 0) {
        invert_pixel_coordinate(&z_old_float);
        // Limits inverted points in fixed arithmetic: (12, 0) has the square sum 144 and becomes
        // (8, 8).
        if (arith_mode == ARITH_FIXED && z_old_float.x * z_old_float.x + z_old_float.y * z_old_float.y >= 127)
            z_old_float = {8, 8};
        set_slot(v[VAR_PIXEL], z_old_float.x, z_old_float.y);
    } else if (arith_mode == ARITH_FIXED) {
        std::memset(&v[VAR_PIXEL], 0, sizeof(FormulaValue));
        v[VAR_PIXEL].l = {pixel_coord_fns.real_fixed(), pixel_coord_fns.imag_fixed()};
    } else {
        const double x = *pixel_coord_fns.real_float();
        const double y = *pixel_coord_fns.imag_float();
        if (arith_mode == ARITH_MEFLOAT) {
            std::memset(&v[VAR_PIXEL], 0, sizeof(FormulaValue));
            formula_slot::set_me_x(v[VAR_PIXEL], *mefloat_from_double(x));
            formula_slot::set_me_y(v[VAR_PIXEL], *mefloat_from_double(y));
        } else {
            set_slot(v[VAR_PIXEL], x, y);
        }
    }
    if (LastInitOp != 0) {
        // The loop reads LastInitOp afresh at each turn, so an operation that lowers it ends the
        // initial part. If none does, the whole program runs here. The compiled list is used, not
        // the fused plan.
        LastInitOp = op_end;
        while (op_index < LastInitOp) {
            formula_ops[op_index]();
            ++op_index;
        }
    }
    init_op_index = op_index;
    init_load_index = Loadptr;
    init_store_index = Storeptr;
    init_jump_index = jump_index;
    pixel_fixed_run = nullptr;
    // The fused routine serves only if the orbit part begins exactly at the final run; an
    // operation before the run would otherwise be left out.
    if (init_op_index == last_run_at && run_plan_of == formula_ops && run_plan_end == op_end) {
        pixel_run_orbit = last_run_orbit;
        if (last_run_steps && formula_step_runs &&
            fixed_run_applies(load_refs + init_load_index, store_refs + init_store_index))
            pixel_fixed_run = last_run_steps;
    }
    copy_z_out(false);
    return overflow_flag == 0 ? 1 : 0;
}

bool formula_pixel_orbit_fused()
{
    // The compile and the arithmetic can change after the pixel's set-up.
    return pixel_run_orbit && run_plan_end == op_end && arith_mode == last_run_mode;
}

// Runs one orbit step and returns 0 to go on, 1 to stop. The result left on top of the stack
// decides: zero stops the orbit. In fixed arithmetic an overflow stops it too, and one left from
// an earlier step ends the unfused path at once.
int16_t formula_orbit(void*, void*, void*)
{
    if (formula_pixel_orbit_fused())
        return pixel_run_orbit();
    if (formulaname[0] == 0 || overflow_flag)
        return 1;
    restart_orbit_counters();
    if (srand_called || formula_uses_rand) {
        if (arith_mode == ARITH_DOUBLE)
            formula_rand_float();
        else if (arith_mode == ARITH_MEFLOAT)
            formula_rand_mefloat();
        else
            formula_rand_fixed();
    }
    reset_stack();
    // The plan has the same length and indexes as the compiled list, so op_index and the jump
    // targets serve for both.
    const FormulaOpFn* const ops =
        run_plan_of == formula_ops && run_plan_end == op_end ? run_plan.data() : formula_ops;
    const int16_t end = op_end;
    while (op_index < end) {
        ops[op_index]();
        ++op_index;
    }
    const FormulaValue& top = *operand_top;
    switch (arith_mode) {
    case ARITH_DOUBLE:
        copy_z_out(true);
        return formula_true_float(top) ? 0 : 1;
    case ARITH_MEFLOAT: {
        copy_z_out(true);
        const MeFloat x = formula_slot::me_x(top);
        // Only the real part is tested; a mefloat zero has both exponent and mantissa zero.
        return (x.exp == 0 && x.mant == 0) ? 1 : 0;
    }
    default:
        z_old_fixed = z_new_fixed = formula_vars[VAR_Z].l;
        return (overflow_flag || top.l.x == 0) ? 1 : 0;
    }
}
