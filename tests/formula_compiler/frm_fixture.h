// A scratch directory with formula files of the test's own, the formula
// rows put back after each test, and readable names for compiled programs.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "state/engine_state.h"
#include "files/image_info.h"
#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "files/save_names.h"
#include "formula_compiler/formula_compiler.h"
#include "formula_compiler/formula_errors.h"
#include "formula_compiler/formula_loader.h"
#include "formula_compiler/formula_tokenizer.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_table.h"
#include "formulas/functions/formula_ops.h"
#include "formulas/functions/slot_access.h"
#include "formulas/mefloat.h"
#include "formulas/type_table.h"
#include "services/machine.h"
#include "formulas/pixel_coordinates.h"

namespace frm_test {

// Reads the bytes unchanged in binary mode. A file that can't be opened gives an empty string, the
// same result as an empty file.
inline std::string read_file(const std::string& path)
{
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int, since fgetc returns EOF outside the range of a byte; in a char, the byte 0xFF
        // could be taken for the end of the file.
        int c;
        while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
        std::fclose(f);
    }
    return s;
}

// Replaces whatever the file held. ASSERT_NE needs a function returning void and leaves only this
// function: the test is marked failed, but the caller carries on.
inline void write_file(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Readable names of the routines a compiled program holds.
std::string op_name(FormulaOpFn f);

// Tests load an entry with load() or load_body(), then compare program(), or call run() and read
// variables through var(), re() and im(). The formula machine is global state, so the results stay
// readable until the next load or run.
class FrmTest : public ::testing::Test {
protected:
    std::string dir_;
    FractalTypeEntry saved_rows_[2];
    int16_t saved_batch_ = 0, saved_debugflag_ = 0, saved_fpu_ = 0;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/frmtestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        saved_rows_[0] = fractalspecific[72];
        saved_rows_[1] = fractalspecific[73];
        saved_batch_ = batch;
        saved_debugflag_ = debugflag;
        saved_fpu_ = fpu_type;
        batch = 1;   // messages on standard error
        debugflag = 0;
        fpu_type = 387;
        release = 2004;
        xdots = 8;
        ydots = 6;
        maxiter = 150;
        view_xmin = -2; view_xmax = 2; view_ymin = -1.5; view_ymax = 1.5; view_x3rd = -2; view_y3rd = -1.5;
        for (double& p : param_values) p = 0;
        fixed_shift = 16;
        use_grid = 0;
        invert_mode = 0;
        init_formula_globals();
        current_type_entry = &fractalspecific[73];
        arith_mode = ARITH_DOUBLE;
        // The length is given because the first byte is zero, which would end a string copy at
        // once.
        std::memcpy(trig_fn_index, "\x00\x06\x02\x03", 4);
        apply_trig_function(-1);
    }

    void TearDown() override
    {
        free_formula_memory();
        fractalspecific[72] = saved_rows_[0];
        fractalspecific[73] = saved_rows_[1];
        batch = saved_batch_;
        debugflag = saved_debugflag_;
        fpu_type = saved_fpu_;
        formulaname[0] = 0;
        formulafile[0] = 0;
        arith_mode = ARITH_DOUBLE;
        init_formula_globals();
        std::string cmd = "rm -rf '" + dir_ + "'";
        // The result is looked at but not acted on: a failed removal does not fail the test.
        if (std::system(cmd.c_str()) != 0) {}
    }

    std::string path(const char* name) const { return dir_ + "/" + name; }

    // Writes the file and makes it the formula file.
    void use_file(const std::string& text, const char* name = "t.frm")
    {
        write_file(path(name), text);
        std::snprintf(formulafile, sizeof formulafile, "%s", path(name).c_str());
    }

    // Loads entry `name`; returns load_formula_entry's result and keeps
    // what was shown in `shown`.
    int16_t load(const char* name, int16_t report = 0)
    {
        // A name longer than the formulaname buffer is cut to fit. The capture below sees the
        // messages because SetUp() sets batch to 1, and it has to be ended before another one
        // starts.
        std::snprintf(formulaname, sizeof formulaname, "%s", name);
        testing::internal::CaptureStderr();
        const int16_t r = load_formula_entry(formulaname, report);
        shown = testing::internal::GetCapturedStderr();
        return r;
    }

    // An entry "t" with the given body, loaded in the arithmetic.
    int16_t load_body(const std::string& body, int16_t mode = ARITH_DOUBLE)
    {
        use_file("t {\n" + body + "\n}\n");
        arith_mode = mode;
        // The scale matches the fixed_shift of 16 from SetUp(): 1.5 is held as 98304, and the
        // limit comes to just under 32768. Both are set before load(), so that they are in place
        // while the formula compiles.
        if (mode == ARITH_FIXED) {
            fixed_fudge = 65536.0;
            fixed_float_limit = 2147483647.0 / fixed_fudge;
        }
        return load("t");
    }

    // Joins the names with single spaces, in program order: a load, an add and a store give "load
    // add store".
    std::string program() const
    {
        std::string s;
        for (int16_t i = 0; i < op_end; ++i) {
            if (i) s += " ";
            s += op_name(formula_ops[i]);
        }
        return s;
    }

    // Runs the pixel start and `steps` orbit steps at (col, row); the last
    // orbit result.
    int16_t run(int steps, int16_t col = 0, int16_t row = 0)
    {
        // With steps at 0, only the pixel start runs and the result is 0. The loop does not stop
        // at a nonzero result, so the requested steps all run, and overflow_flag is cleared once
        // beforehand, not between steps.
        pixel_col = col;
        pixel_row = row;
        select_pixel_coord_fns();
        overflow_flag = 0;
        current_type_entry->pixel_start();
        int16_t r = 0;
        for (int i = 0; i < steps; ++i) r = current_type_entry->orbit_step(nullptr, nullptr, nullptr);
        return r;
    }

    // The index must be a valid one: var() gives -1 for an unknown name, which would read before
    // the start of formula_vars.
    static double re(int index) { return value_of(formula_vars[index]).x; }
    static double im(int index) { return value_of(formula_vars[index]).y; }
    static DoubleComplex value_of(const FormulaValue& v)
    {
        // Reads the member that arith_mode selects, so the mode must still be the one the formula
        // ran in. In fixed point, a stored 98304 comes back as 1.5.
        if (arith_mode == ARITH_MEFLOAT) return *mefloat_complex_to_float(formula_slot::me(v));
        if (arith_mode == ARITH_FIXED) return {v.l.x / 65536.0, v.l.y / 65536.0};
        return v.d;
    }
    // The index of the first variable record named `name`.
    static int var(const char* name)
    {
        // Comparing the lengths first keeps "p" from matching a longer name such as "p1", since
        // strncasecmp looks only at the first strlen(name) characters. Case is ignored.
        for (uint16_t i = 0; i < vsp; ++i)
            if (formula_var_names[i].name && static_cast<size_t>(formula_var_names[i].length) == std::strlen(name) &&
                strncasecmp(formula_var_names[i].name, name, std::strlen(name)) == 0)
                return i;
        return -1;
    }

    // Standard error text of the latest load(), replaced by the next one.
    std::string shown;
};

}  // namespace frm_test
