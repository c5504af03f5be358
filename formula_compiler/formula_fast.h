// The fast evaluator of *formula: the compiled double program translated
// once into a list of {routine, operand} entries that keep the formula's
// values on a stack of their own, with common pairs of operations folded
// into one routine.  An eight-register model decides spills and give-ups.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "state/formula_state.h"
#include "formulas/fn_slots.h"
#include "formulas/type_table.h"

struct FastEntry;
using FastFragment = const FastEntry* (*)(const FastEntry*);

struct FastEntry {
    FastFragment fn;
    FormulaValue* operand;   // the variable or constant read or written, or null
    FormulaOpFn op;          // the double operation a generic fragment runs
    int16_t kind;            // FastKind, for the folds and the jump walk
    int16_t relation;        // comparisons: 0 <, 1 <=, 2 >, 3 >=, 4 ==, 5 !=; 6 &&, 7 ||
};

enum FastKind : int16_t {
    FK_LOAD, FK_LOAD_TWICE, FK_REAL_CONST, FK_REAL_PART, FK_STORE_POP, FK_STORE_KEEP, FK_STORE_DUP,
    FK_CLEAR, FK_END_INIT, FK_END, FK_UNARY, FK_BINARY, FK_ADD, FK_SUB, FK_MUL, FK_DIV, FK_PWR,
    FK_SQUARE_LOADED, FK_SQUARE_STORED, FK_ADD_MEM, FK_SUB_MEM, FK_MUL_MEM, FK_MUL_RECIP, FK_MOD,
    FK_LOAD_MOD, FK_STORE_MOD, FK_SQR, FK_RECIP, FK_TRUNC, FK_COMPARE, FK_COMPARE_MEM,
    FK_END_COMPARE, FK_END_COMPARE_MEM, FK_JIF, FK_JUMP, FK_SKIP, FK_SPILL, FK_RELOAD, FK_IDENT, FK_LOAD_IMAG,
    FK_LOAD_CONJ, FK_LOAD_SQR, FK_STORE_SQR, FK_END_LOGIC, FK_PWR_REAL,
    FK_MUL_REAL, FK_DOUBLE_PARTS, FK_LOAD_TIMES_TWO, FK_LOAD_DOUBLED, FK_STORE_DOUBLE, FK_LOAD_ABS_REAL,
    FK_LOAD_ABS_IMAG, FK_FLIP_REAL, FK_FLIP_IMAG, FK_LOAD_FLIP_REAL, FK_LOAD_FLIP_IMAG, FK_KEEP_IF, FK_MOD_DIFF,
    FK_END_LTE_AND, FK_ONE, FK_MUL_IMAG, FK_ADD_REAL, FK_SUB_REAL, FK_ADD_IMAG_PART, FK_SUB_IMAG_PART,
};

extern std::vector<FastEntry> fast_program;
// The most values spilled at once by the last translation.
extern int16_t fast_spill_count;

// True for the fast evaluator's orbit routines: fast_formula_orbit and the
// whole-step routines it binds for a program that is one fused run.
bool fast_orbit_step(OrbitStepFn step);

// Readable names of the fast program's entries (for tests and dumps).
std::string fast_program_text();
