// Reading the body of a formula entry as tokens, straight from the open
// formula file.
#pragma once
#include <cstdint>
#include <cstdio>

#include "state/iteration_state.h"

struct FormulaToken {
    char token_str[80];
    int16_t token_type;
    int16_t token_id;
    DoubleComplex value;
};

// Token types.
constexpr int16_t TOK_NONE = 0, TOK_PAREN = 1, TOK_PARAM = 2, TOK_USER_VAR = 3, TOK_PREDEF_VAR = 4,
                  TOK_REAL = 5, TOK_COMPLEX = 6, TOK_FUNCTION = 7, TOK_FN = 8, TOK_JUMP = 9,
                  TOK_OPERATOR = 10, TOK_END = 11;
// Ids of type-0 tokens.
constexpr int16_t TERR_EOF = 1, TERR_ILLEGAL = 2, TERR_DOT_IN_NAME = 3, TERR_TOO_LONG = 4,
                  TERR_FUNCTION_NO_PAREN = 5, TERR_JUMP_NO_PAREN = 6, TERR_JUMP_FOLLOWED = 7,
                  TERR_UNDEFINED_FUNCTION = 8, TERR_SINGLE_OPERATOR = 9, TERR_BAD_NUMBER = 10;
constexpr int16_t OPEN_PARENS = 1, CLOSE_PARENS = -1;
constexpr int CTRL_Z = 26;

// Set by the last token read when it was a name or a number longer than a
// whole entry may be: its reading stopped there, with the token an error.
extern bool formula_token_past_limit;

// The next significant character, folded to lower case (EOF included).
int read_formula_char(FILE* stream);
// Forgets a pending "\" join (a new entry is being read).
void reset_formula_reader();
// 1 for a good token other than "}", 0 for an error token and the end token.
int16_t get_formula_token(FILE* stream, FormulaToken* token);
int16_t frmgetconstant(FILE* stream, FormulaToken* token);
void get_constant_or_parenthesis(FILE* stream, FormulaToken* token);
int16_t get_word_token(FILE* stream, FormulaToken* token);
void read_statement_end(FILE* stream, FormulaToken* token);
void classify_function_token(FormulaToken* token);
void classify_variable_token(FormulaToken* token);

// Reads the tokens of the entry to learn which parameters and functions it
// uses; 1 when read up to its "}".
int16_t dump_formula_tokens(const char* name);

// A place in the formula file together with the reader's join state, so a
// read can be undone.
struct FormulaReadMark {
    long pos;
    bool join;
};
FormulaReadMark mark_formula_stream(FILE* stream);
void reset_formula_stream(FILE* stream, const FormulaReadMark& mark);
