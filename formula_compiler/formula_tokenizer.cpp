/*
 * Turns the text of a formula entry's body into tokens, one per call, reading straight from the
 * open file. Characters come through read_formula_char, which drops blanks and comments, joins
 * continued lines and folds case. get_formula_token looks at the first character and hands
 * numbers, words, parentheses and statement ends to their own readers, which look ahead by marking
 * a place and seeking back to it. The pending line join is shared state, so a mark carries it
 * along with the position. dump_formula_tokens runs the whole sequence once to learn which
 * parameters and functions an entry uses.
 */
#include "formula_compiler/formula_tokenizer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/entry_search.h"
#include "files/image_info.h"
#include "files/keyword_rows_files.h"
#include "files/quoted_names.h"
#include "state/keyword_state.h"
#include "files/save_names.h"
#include "formula_compiler/formula_errors.h"
#include "formula_compiler/formula_loader.h"
#include "state/formula_state.h"
#include "formula_compiler/formula_tables.h"

namespace {
// Stays set across any characters between the "\" and the line feed, so a comment after the "\"
// does not cancel the join.
bool join_pending = false;   // a "\" was read: the next line feed is swallowed

// A Ctrl-Z byte ends the text just as the real end of the file does, even when more bytes follow
// it.
bool is_end(int c) { return c == EOF || c == CTRL_Z; }

// Leaves token_str alone, so the text read so far stays with the error.
void set_error(FormulaToken* t, int16_t id)
{
    t->token_type = TOK_NONE;
    t->token_id = id;
}

// Past the limit the character is dropped and len stands still, which keeps the terminator inside
// the 80 bytes. Callers that must know the true length keep their own count.
void append(FormulaToken* t, size_t& len, int c, size_t limit = 79)
{
    if (len < limit) {
        t->token_str[len++] = static_cast<char>(c);
        t->token_str[len] = 0;
    }
}

// True (and the token an error) once a name or number has run past the
// size of a whole entry: the rest of it is not read.
bool stop_past_limit(FormulaToken* t, size_t characters)
{
    if (characters <= formula_text_limit)
        return false;
    formula_token_past_limit = true;
    set_error(t, TERR_TOO_LONG);
    return true;
}

// Reads one significant character and undoes the read when it is not
// wanted.
int peek_char(FILE* s)
{
    // The mark is taken before the read because one significant character may consume many bytes
    // of blanks and comments, more than ungetc could put back.
    FormulaReadMark m = mark_formula_stream(s);
    int c = read_formula_char(s);
    reset_formula_stream(s, m);
    return c;
}
}  // namespace

bool formula_token_past_limit = false;

// Position and join state belong together: seeking back over a "\" without restoring the flag
// would swallow a later line feed that ends a statement.
FormulaReadMark mark_formula_stream(FILE* stream) { return {std::ftell(stream), join_pending}; }

void reset_formula_stream(FILE* stream, const FormulaReadMark& mark)
{
    // Seeking also clears the stream's end-of-file state, so a read that met the end can be undone
    // and repeated.
    std::fseek(stream, mark.pos, SEEK_SET);
    join_pending = mark.join;
}

void reset_formula_reader() { join_pending = false; }

int read_formula_char(FILE* s)
{
    // Character by character without the stream's lock (one reader holds
    // it): an entry's comments may run to many megabytes.
    for (;;) {
        int c = getc_unlocked(s);
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        // With "a\", a line feed and "b", the reader delivers "a" and then "b", and a name
        // continues across the line end.
        if (c == '\\') {
            join_pending = true;
            continue;
        }
        if (c == ';') {
            // The comment's closing line feed stays in c and falls through to the test below, so a
            // commented line still ends its statement unless a join is pending.
            do
                c = getc_unlocked(s);
            while (c != '\n' && !is_end(c));
            if (is_end(c))
                return c;
        }
        if (c == '\n') {
            if (join_pending) {
                join_pending = false;
                continue;
            }
            return c;
        }
        if (c >= 'A' && c <= 'Z')
            c = c - 'A' + 'a';
        return c;
    }
}

// Expects the first character, a digit or ".", already in token_str. Reads on until a character
// that cannot belong to the number, puts that one back and converts the collected text.
int16_t frmgetconstant(FILE* s, FormulaToken* t)
{
    // len is the stored length, which append caps at 79, while characters goes on counting so that
    // an endless run of digits is still stopped.
    size_t len = std::strlen(t->token_str);
    bool dot = t->token_str[0] == '.';
    bool exponent = false;
    bool after_e = false;          // the character in hand directly follows the "e" (or its sign)
    bool lone_first_dot = len == 1 && t->token_str[0] == '.';
    t->value = {0, 0};
    size_t characters = len;
    for (;;) {
        if (stop_past_limit(t, characters++))
            return 0;
        FormulaReadMark m = mark_formula_stream(s);
        int c = read_formula_char(s);
        if (is_end(c)) {
            set_error(t, TERR_EOF);
            return 0;
        }
        // A "." by itself is no number: ".5" passes, while ".e5" and ".)" are errors.
        if (lone_first_dot && !std::isdigit(c)) {
            append(t, len, c);
            set_error(t, TERR_BAD_NUMBER);
            return 0;
        }
        lone_first_dot = false;
        if (after_e && !std::isdigit(c) && c != '+' && c != '-') {
            append(t, len, c);
            set_error(t, TERR_BAD_NUMBER);
            return 0;
        }
        if (std::isdigit(c)) {
            append(t, len, c);
            after_e = false;
            continue;
        }
        if (c == '.') {
            // Refuses a second point as well as a point in the exponent, as in "1.2.3" and
            // "1e5.2".
            if (dot || exponent) {
                append(t, len, c);
                set_error(t, TERR_BAD_NUMBER);
                return 0;
            }
            dot = true;
            append(t, len, c);
            continue;
        }
        if (c == 'e' && !exponent && len > 0) {
            const char prev = t->token_str[len - 1];
            // An "e" needs a digit before it, or a point that itself follows something, so "1.e5"
            // is accepted.
            if (std::isdigit(static_cast<unsigned char>(prev)) || (prev == '.' && len > 1)) {
                exponent = true;
                append(t, len, c);
                FormulaReadMark m2 = mark_formula_stream(s);
                int sign = read_formula_char(s);
                if (sign == '+' || sign == '-') {
                    append(t, len, sign);
                    // A digit must follow the sign; anything else ends the number.
                } else {
                    // No sign followed, so the character goes back and the next pass demands that
                    // it be a digit: "1e5" passes and "1ex" fails.
                    reset_formula_stream(s, m2);
                    after_e = true;
                }
                continue;
            }
        }
        if (after_e && (c == '+' || c == '-')) {
            append(t, len, c);
            after_e = false;
            continue;
        }
        // A letter or "_" touching the number is an error and not the start of a new token; as
        // blanks are dropped, "2 x" fails like "2x".
        if (std::isalpha(c) || c == '_') {
            append(t, len, c);
            set_error(t, TERR_BAD_NUMBER);
            return 0;
        }
        reset_formula_stream(s, m);
        break;
    }
    // Numbers of up to 32 characters are accepted; for longer ones the first 33 characters are
    // kept with the error.
    if (len > 32) {
        t->token_str[33] = 0;
        set_error(t, TERR_TOO_LONG);
        return 0;
    }
    t->value.x = std::strtod(t->token_str, nullptr);
    t->token_type = TOK_REAL;
    t->token_id = 0;
    return 1;
}

// Called with the "(" already read. Tries to read "number,number)" and, if anything differs,
// returns to just after the "(" and reports a plain parenthesis. "(1,-2)" becomes one complex
// constant, while "(1+2)" fails at the "+" and its contents are read again as separate tokens.
void get_constant_or_parenthesis(FILE* s, FormulaToken* t)
{
    FILE* dbg = debugflag == 96 ? std::fopen("frmconst.txt", "a") : nullptr;
    FormulaReadMark start = mark_formula_stream(s);
    FormulaToken part[2];
    bool ok = true;
    for (int k = 0; k < 2 && ok; ++k) {
        int c = read_formula_char(s);
        bool minus = false;
        if (c == '-') {
            minus = true;
            if (dbg)
                std::fprintf(dbg, "First char is a minus\n");
            c = read_formula_char(s);
        }
        if (!(c == '.' || std::isdigit(c))) {
            if (dbg)
                std::fprintf(dbg, "First char not a . or NUM\n");
            ok = false;
            break;
        }
        if (dbg)
            std::fprintf(dbg, "Set temp_tok.token_str[0] to %c\n", c);
        // frmgetconstant continues from the first character, so it has to be in the token before
        // the call.
        part[k].token_str[0] = static_cast<char>(c);
        part[k].token_str[1] = 0;
        if (dbg)
            std::fprintf(dbg, "Calling frmgetconstant unless done is 1; done is %d\n", 0);
        if (!frmgetconstant(s, &part[k])) {
            ok = false;
            if (dbg)
                std::fprintf(dbg, "Calling frmgetconstant unless done is 1; done is %d\n", 1);
            break;
        }
        if (minus) {
            // The length plus one moves the terminator too. A good number has at most 32
            // characters, so the minus sign fits.
            std::memmove(part[k].token_str + 1, part[k].token_str, std::strlen(part[k].token_str) + 1);
            part[k].token_str[0] = '-';
            part[k].value.x = -part[k].value.x;
        }
        c = read_formula_char(s);
        if (dbg)
            std::fprintf(dbg, "frmgetconstant returned 1; next token is %c\n", c);
        // The first part must end in "," and the second in ")"; on the second pass a mismatch
        // clears ok just as the loop ends.
        if (c != (k == 0 ? ',' : ')'))
            ok = false;
    }
    if (ok) {
        std::string text = std::string("(") + part[0].token_str + "," + part[1].token_str + ")";
        std::snprintf(t->token_str, sizeof t->token_str, "%s", text.c_str());
        t->value = {part[0].value.x, part[1].value.x};
        // A zero imaginary part makes the constant real, so "(3,0)" is a TOK_REAL whose text is
        // still "(3,0)".
        t->token_type = t->value.y == 0.0 ? TOK_REAL : TOK_COMPLEX;
        t->token_id = 0;
        if (dbg)
            std::fprintf(dbg, "Exiting with type set to %d\n", t->token_type);
    } else {
        // This also discards any error the trial read met; it turns up again when the contents are
        // read as tokens of their own.
        reset_formula_stream(s, start);
        std::strcpy(t->token_str, "(");
        t->token_type = TOK_PAREN;
        t->token_id = OPEN_PARENS;
        t->value = {0, 0};
        if (dbg)
            std::fprintf(dbg, "Exiting with ID set to OPEN_PARENS\n");
    }
    if (dbg)
        std::fclose(dbg);
}

void classify_function_token(FormulaToken* t)
{
    for (int16_t i = 0; i < function_name_count; ++i)
        if (std::strcmp(t->token_str, function_name_table[i].name) == 0) {
            // Rows 11 to 14 get a type of their own, and dump_formula_tokens subtracts 10 from the
            // row to number them 1 to 4.
            t->token_type = (i >= 11 && i <= 14) ? TOK_FN : TOK_FUNCTION;
            t->token_id = i;
            return;
        }
    static const char* const jumps[4] = {"if", "elseif", "else", "endif"};
    for (int16_t i = 0; i < 4; ++i)
        if (std::strcmp(t->token_str, jumps[i]) == 0) {
            t->token_type = TOK_JUMP;
            // The ids run from 1 for "if" to 4 for "endif"; get_word_token relies on the first two
            // being those that take a condition.
            t->token_id = static_cast<int16_t>(i + 1);
            return;
        }
    // This error is provisional: get_word_token keeps it when a "(" follows and otherwise goes on
    // to classify the word as a variable.
    set_error(t, TERR_UNDEFINED_FUNCTION);
}

void classify_variable_token(FormulaToken* t)
{
    for (int16_t i = 0; i < predefined_variable_count; ++i)
        if (std::strcmp(t->token_str, predefined_variable_names[i]) == 0) {
            // These are the indexes of p1, p2, p3, ismand, p4 and p5, the same ones
            // dump_formula_tokens switches on.
            const bool param = i == 1 || i == 2 || i == 8 || i == 13 || i == 17 || i == 18;
            t->token_type = param ? TOK_PARAM : TOK_PREDEF_VAR;
            t->token_id = i;
            return;
        }
    // Any other word is a user variable. They all share id 0, so token_str is what tells them
    // apart.
    t->token_type = TOK_USER_VAR;
    t->token_id = 0;
}

// Collects the rest of a word whose first character is in token_str, then lets the character after
// it decide: with "(" the word must be a function, "if" or "elseif"; without it, "else", "endif"
// or a variable.
int16_t get_word_token(FILE* s, FormulaToken* t)
{
    size_t len = std::strlen(t->token_str);
    size_t count = len;
    for (;;) {
        FormulaReadMark m = mark_formula_stream(s);
        int c = read_formula_char(s);
        // A word running into the end of the file is an error, since an entry has to be closed by
        // "}".
        if (is_end(c)) {
            set_error(t, TERR_EOF);
            return 0;
        }
        if (std::isalnum(c) || c == '_') {
            append(t, len, c);
            if (stop_past_limit(t, ++count))
                return 0;
            continue;
        }
        if (c == '.') {
            append(t, len, c);
            set_error(t, TERR_DOT_IN_NAME);
            return 0;
        }
        reset_formula_stream(s, m);
        break;
    }
    // The true count is tested here, not the stored length; a name of 32 characters is the longest
    // accepted.
    if (count > 32) {
        set_error(t, TERR_TOO_LONG);
        return 0;
    }
    t->value = {0, 0};
    classify_function_token(t);
    // A line feed counts as significant, so a "(" on the next line does not make the word a call
    // unless a "\" joins the lines.
    const int next = peek_char(s);
    if (next == '(') {
        if (t->token_type == TOK_FUNCTION || t->token_type == TOK_FN)
            return 1;
        if (t->token_type == TOK_JUMP) {
            if (t->token_id <= 2)
                return 1;
            set_error(t, TERR_JUMP_FOLLOWED);
            return 0;
        }
        return 0;   // no function: type 0, id 8
    }
    if (t->token_type == TOK_FUNCTION || t->token_type == TOK_FN) {
        set_error(t, TERR_FUNCTION_NO_PAREN);
        return 0;
    }
    if (t->token_type == TOK_JUMP) {
        if (t->token_id <= 2) {
            set_error(t, TERR_JUMP_NO_PAREN);
            return 0;
        }
        // "else" and "endif" need a separator right after them; even a closing "}" is refused
        // here.
        if (next == ',' || next == '\n' || next == ':')
            return 1;
        set_error(t, TERR_JUMP_FOLLOWED);
        return 0;
    }
    classify_variable_token(t);
    return 1;
}

// Folds a run of line feeds, commas and colons into one token. A colon anywhere in the run wins,
// so a comma, a line feed and a colon give ":". A "}" after the run takes its place, so no empty
// statement precedes the end.
void read_statement_end(FILE* s, FormulaToken* t)
{
    bool colon = t->token_str[0] == ':';
    for (;;) {
        FormulaReadMark m = mark_formula_stream(s);
        int c = read_formula_char(s);
        if (c == '\n' || c == ',' || c == ':') {
            colon = colon || c == ':';
            continue;
        }
        if (c == '}') {
            std::strcpy(t->token_str, "}");
            t->token_type = TOK_END;
            t->token_id = 0;
            return;
        }
        reset_formula_stream(s, m);
        break;
    }
    std::strcpy(t->token_str, colon ? ":" : ",");
    t->token_type = TOK_OPERATOR;
    t->token_id = colon ? OP_COLON : OP_COMMA;
}

// A return of 0 covers both the end and an error; token_type tells them apart, TOK_END for "}" and
// TOK_NONE for an error.
int16_t get_formula_token(FILE* s, FormulaToken* t)
{
    t->token_str[0] = 0;
    t->token_type = TOK_NONE;
    t->token_id = 0;
    t->value = {0, 0};
    formula_token_past_limit = false;
    const int c = read_formula_char(s);
    if (is_end(c)) {
        set_error(t, TERR_EOF);
        return 0;
    }
    t->token_str[0] = static_cast<char>(c);
    t->token_str[1] = 0;
    if (std::isdigit(c) || c == '.')
        return frmgetconstant(s, t);
    if (c == '_' || std::isalpha(c))
        return get_word_token(s, t);
    // Takes the wanted second character if it comes next and otherwise puts it back. Blanks are
    // skipped on the way, so "< =" reads as "<=".
    auto second = [&](int want) {
        FormulaReadMark m = mark_formula_stream(s);
        if (read_formula_char(s) == want) {
            t->token_str[1] = static_cast<char>(want);
            t->token_str[2] = 0;
            return true;
        }
        reset_formula_stream(s, m);
        return false;
    };
    switch (c) {
    case '(':
        get_constant_or_parenthesis(s, t);
        return 1;
    case ')':
        t->token_type = TOK_PAREN;
        t->token_id = CLOSE_PARENS;
        return 1;
    case '}':
        t->token_type = TOK_END;
        return 0;
    case '<':
    case '>':
    case '=':
        second('=');
        break;
    case '!':
        // "!" and "&" have no meaning alone, unlike "<", ">", "=" and "|", whose second character
        // is optional.
        if (!second('=')) {
            set_error(t, TERR_SINGLE_OPERATOR);
            return 0;
        }
        break;
    case '&':
        if (!second('&')) {
            set_error(t, TERR_SINGLE_OPERATOR);
            return 0;
        }
        break;
    case '|':
        second('|');
        break;
    case '*':
    case '+':
    case '-':
    case '/':
    case '^':
        break;
    case '\n':
    case ',':
    case ':':
        read_statement_end(s, t);
        return t->token_type == TOK_END ? 0 : 1;
    default:
        set_error(t, TERR_ILLEGAL);
        return 0;
    }
    t->token_type = TOK_OPERATOR;
    for (int16_t i = 0; i < operator_count; ++i)
        if (std::strcmp(t->token_str, operator_table[i].text) == 0)
            t->token_id = i;
    return 1;
}

int16_t dump_formula_tokens(const char* name)
{
    // Cleared before any early return, so a failed search leaves no findings from an earlier
    // formula.
    formula_max_fn = 0;
    uses_ismand = 0;
    formula_uses_p1 = formula_uses_p2 = formula_uses_p3 = formula_uses_p4 = formula_uses_p5 = 0;
    if (formulaname[0] == 0)
        return 0;
    FILE* s = nullptr;
    if (find_file_entry(formulafile, name, &s, ENTRY_FORMULA) != 0 || s == nullptr)
        return 0;   // the search said why
    // (A quoted file name of the header's bracketed settings holds no "{"
    // that opens the body.)
    KeywordTextFollower header(false);
    int c;
    for (;;) {
        c = std::fgetc(s);
        if (is_end(c))
            break;
        // header.next stands first in the condition so that the follower sees every character,
        // including those that are not "{".
        if (header.next(c, [&] { return quoted_name_closes(s, false); }) != KeywordTextFollower::quoted && c == '{')
            break;
    }
    if (is_end(c)) {
        show_parse_error(9);
        std::fclose(s);
        return 0;
    }
    // A join left pending by an earlier read would swallow this body's first line feed.
    reset_formula_reader();
    FILE* dbg = debugflag == 96 ? std::fopen("frmtokens.txt", "a") : nullptr;
    if (dbg)
        std::fprintf(dbg, "%s\n", name);
    FormulaToken t;
    while (get_formula_token(s, &t)) {
        if (dbg) {
            std::fprintf(dbg, "%s\n", t.token_str);
            std::fprintf(dbg, "token_type is %d\n", t.token_type);
            std::fprintf(dbg, "token_id is %d\n", t.token_id);
            if (t.token_type == TOK_REAL || t.token_type == TOK_COMPLEX) {
                std::fprintf(dbg, "Real value is %f\n", t.value.x);
                std::fprintf(dbg, "Imag value is %f\n", t.value.y);
            }
            std::fprintf(dbg, "\n");
        }
        if (t.token_type == TOK_PARAM) {
            switch (t.token_id) {
            case 1: formula_uses_p1 = 1; break;
            case 2: formula_uses_p2 = 1; break;
            case 8: formula_uses_p3 = 1; break;
            case 13: uses_ismand = 1; break;
            case 17: formula_uses_p4 = 1; break;
            case 18: formula_uses_p5 = 1; break;
            }
        }
        // Keeps the highest number used: an entry with rows 11 and 13 gives 3.
        if (t.token_type == TOK_FN && t.token_id - 10 > formula_max_fn)
            formula_max_fn = static_cast<int16_t>(t.token_id - 10);
    }
    std::fclose(s);
    if (dbg)
        std::fclose(dbg);
    // The loop also stops on errors, and findings from a partly read entry are withdrawn.
    if (t.token_type != TOK_END) {
        formula_max_fn = 0;
        uses_ismand = 0;
        formula_uses_p1 = formula_uses_p2 = formula_uses_p3 = formula_uses_p4 = formula_uses_p5 = 0;
        return 0;
    }
    return 1;
}
