/*
 * Checks the text of a formula entry token by token and words the messages for what it finds. The
 * prescan reads from the stream's current position, tracks what may come next, and leaves its
 * findings in globals that it clears at the start of each call. When it has recorded errors, the
 * reporting half reads the same statements again from the stored file positions and draws them
 * with carets. The message text ends in show_formula_message, where the log, the quiet flag and
 * batch mode decide where it goes.
 */
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "formula_compiler/formula_errors.h"
#include "formula_compiler/formula_loader.h"
#include "state/formula_machine_state.h"
#include "formula_compiler/formula_tables.h"
#include "formula_compiler/formula_tokenizer.h"
#include "services/messages.h"

// Indexed by error code, so the order is fixed: the numbers passed to record below and the n
// printed in "Error(n)" are positions in this table. A new message that shifts the rows changes
// the meaning of those numbers.
const char* const ParseErrs[parse_error_count] = {
    "Should be an Argument",
    "Should be an Operator",
    "')' needs a matching '('",
    "Need more ')'",
    "Undefined Operator",
    "Undefined Function",
    "Table overflow",
    "Didn't find matching ')' in symmetry declaration",
    "No '{' found on first line",
    "Unexpected EOF!",
    "Symmetry below is invalid, will use NOSYM",
    "Formula is too large",
    "Insufficient memory to run fractal type 'formula'",
    "Could not open file where formula located",
    "No characters may precede jump instruction",
    "No characters may follow this jump instruction",
    "Jump instruction missing required (boolean argument)",
    "Next jump after \"else\" must be \"endif\"",
    "\"endif\" has no matching \"if\"",
    "Misplaced \"else\" or \"elseif()\"",
    "\"if()\" in initialization has no matching \"endif\"",
    "\"if()\" has no matching \"endif\"",
    "Error in parsing jump statements",
    "Formula has too many jump commands",
    "Formula name has too many characters",
    "Only variables are allowed to left of assignment",
    "Illegal variable name",
    "Invalid constant expression",
    "This character not supported by parser",
    "Nesting of parentheses exceeds maximum depth",
    "Unmatched modulus operator \"|\" in this expression",
    "Can't use function name as variable",
    "Negative exponent must be enclosed in parens",
    "Variable or constant exceeds 32 character limit",
    "Only one \":\" permitted in a formula",
    "Invalid ParseErrs code",
};

// Filled from the front, one row per faulty statement. A statement_start of 0 marks an unused row
// and the readers stop there, which relies on no formula body starting at file offset 0.
FormulaError formula_errors[3] = {};
uint32_t formula_token_chars = 0;
int16_t formula_has_jumps = 0;

const char* parse_error_message(int16_t code)
{
    // A code of -1 or 36 gives the last row instead of a read outside the table.
    if (code < 0 || code > 35)
        code = 35;
    return ParseErrs[code];
}

bool formula_messages_quiet = false;
std::vector<std::string>* formula_message_log = nullptr;

// The log receives the text even while messages are quiet, so a caller can mute the display and
// still learn what was said. It stores copies, so the text need not outlive the call.
void show_formula_message(const char* text)
{
    if (formula_message_log != nullptr)
        formula_message_log->emplace_back(text);
    if (formula_messages_quiet)
        return;
    if (batch) {
        std::fputs(text, stderr);
        std::fputc('\n', stderr);
    } else {
        show_engine_message(0, text);
    }
}

void show_parse_error(int16_t code) { show_formula_message(parse_error_message(code)); }

char formula_entry_name[41] = "";

// The stored entry name wins only if it equals formulaname apart from letter case; a name left
// from another entry fails the comparison and formulaname is returned. The result points at a
// global buffer and is not a copy.
const char* formula_display_name()
{
    return formula_entry_name[0] != '\0' && strcasecmp(formula_entry_name, formulaname) == 0 ? formula_entry_name
                                                                                              : formulaname;
}

// Builds "Formula is too large: name in file". The file is added only after a name, so without a
// name the plain message stands alone.
void show_formula_too_large()
{
    std::string text = parse_error_message(11);
    if (formulaname[0] != '\0') {
        text += std::string(": ") + formula_display_name();
        if (formulafile[0] != '\0')
            text += std::string(" in ") + formulafile;
    }
    show_formula_message(text.c_str());
}

// Returns 1 when the body may go on and 0 after a message was shown. Each return puts the stream
// back at the position it had on entry, so the caller can read the same body again.
int16_t prescan_formula(FILE* s)
{
    std::memset(formula_errors, 0, sizeof formula_errors);
    formula_has_jumps = 0;
    formula_token_chars = 0;
    const FormulaReadMark body = mark_formula_stream(s);
    // operand_due tells whether a value or an operator must come next. variables_only stays true
    // while the statement holds nothing but variables and "=", which is what an assignment target
    // needs.
    bool operand_due = true, statement_empty = true, variables_only = true, colon_seen = false;
    int16_t paren_level = 0, if_depth = 0;
    // Each stack is a row of bits with the innermost level in bit 0. In paren_stack the bit means
    // a "|" is open at this parenthesis level; in if_stack it means the "else" of this "if" has
    // been seen.
    uint32_t paren_stack = 0, if_stack = 0;
    int32_t jumps = 0;
    int errors = 0;
    long statement_start = body.pos;
    // Keeps only the first error of a statement, because one mistake often upsets the checks on
    // the tokens after it. Later calls for the same statement_start do nothing.
    auto record = [&](long token_pos, int16_t code) {
        for (int i = 0; i < errors; ++i)
            if (formula_errors[i].statement_start == statement_start)
                return;
        if (errors < 3)
            formula_errors[errors++] = {static_cast<int32_t>(statement_start), static_cast<int32_t>(token_pos), code};
    };
    FormulaToken t;
    for (;;) {
        long pos = std::ftell(s);
        get_formula_token(s, &t);
        formula_token_chars += static_cast<uint32_t>(std::strlen(t.token_str));
        // An entry past the size the loader holds is refused as soon as it
        // passes it: the rest is not read.
        if (formula_token_past_limit || formula_token_chars > formula_text_limit) {
            // Errors already found are shown in place of the size message. A total of exactly 8190
            // characters still passes; 8191 does not.
            if (errors > 0)
                break;
            show_formula_too_large();
            reset_formula_stream(s, body);
            return 0;
        }
        bool done = false;
        switch (t.token_type) {
        case TOK_NONE: {
            variables_only = false;
            // The end of the file before the closing token ends the scan at once with message 9,
            // and errors recorded so far are not shown.
            if (t.token_id == TERR_EOF) {
                show_parse_error(9);
                reset_formula_stream(s, body);
                return 0;
            }
            // Turns the tokenizer's own error ids 2 to 10 into message codes; id 8, for example,
            // gives code 5, "Undefined Function". The first two places are fillers that the range
            // test below keeps out of use.
            static const int16_t codes[11] = {0, 0, 28, 26, 33, 31, 16, 15, 5, 4, 27};
            if (t.token_id >= 2 && t.token_id <= 10)
                record(pos, codes[t.token_id]);
            break;
        }
        case TOK_PAREN:
            variables_only = statement_empty = false;
            if (t.token_id == OPEN_PARENS) {
                ++paren_level;
                if (paren_level > 32)
                    record(pos, 29);
                else if (!operand_due)
                    record(pos, 1);
                // The new level starts with no open "|". For "|(z)|" the stack goes 1, then binary
                // 10 at "(", back to 1 at ")", and 0 at the last "|".
                paren_stack <<= 1;
            } else {
                if (paren_level == 0)
                    record(pos, 2);
                else
                    --paren_level;
                if (paren_stack & 1)
                    record(pos, 30);
                else
                    paren_stack >>= 1;
                // Catches "()" and "(z+)", where the parenthesis closes while a value is still
                // expected.
                if (operand_due)
                    record(pos, 0);
            }
            break;
        case TOK_PARAM:
        case TOK_USER_VAR:
        case TOK_PREDEF_VAR:
            statement_empty = false;
            if (!operand_due)
                record(pos, 1);
            operand_due = false;
            break;
        case TOK_REAL:
        case TOK_COMPLEX:
            variables_only = statement_empty = false;
            if (!operand_due)
                record(pos, 1);
            operand_due = false;
            break;
        // A function name leaves operand_due set, since its argument has still to follow.
        case TOK_FUNCTION:
        case TOK_FN:
            variables_only = statement_empty = false;
            if (!operand_due)
                record(pos, 1);
            break;
        case TOK_JUMP:
            variables_only = false;
            ++jumps;
            // A jump must open its statement. A misplaced one is recorded and skipped, so it does
            // not change the nesting below.
            if (!statement_empty) {
                record(pos, 14);
                break;
            }
            formula_has_jumps = 1;
            switch (t.token_id) {
            case 1:
                if_stack <<= 1;
                ++if_depth;
                break;
            case 2:
                // This jump counts twice towards the limit: a block with ids 1, 2 and 4 adds four,
                // not three.
                ++jumps;
                if (if_stack & 1)
                    record(pos, 17);
                else if (if_depth == 0)
                    record(pos, 19);
                break;
            case 3:
                if (if_stack & 1)
                    record(pos, 17);
                else if (if_depth == 0)
                    record(pos, 19);
                if_stack |= 1;
                break;
            case 4:
                if_stack >>= 1;
                --if_depth;
                // The depth goes back to 0 after an unmatched end, so the blocks that follow are
                // judged on their own.
                if (if_depth < 0) {
                    record(pos, 18);
                    if_depth = 0;
                }
                break;
            }
            break;
        case TOK_OPERATOR:
            switch (t.token_id) {
            case OP_COMMA:
            case OP_COLON:
                if (paren_level > 0) {
                    record(pos, 3);
                    paren_level = 0;
                }
                if (paren_stack) {
                    record(pos, 30);
                    paren_stack = 0;
                }
                // An empty statement is allowed, so ",," passes, while "z=," is refused because a
                // value is still due.
                if (operand_due && !statement_empty)
                    record(pos, 0);
                if (t.token_id == OP_COLON) {
                    // A block opened before the ":" must also be closed before it. The depth is
                    // cleared so that the same block is not reported again at the end.
                    if (if_depth > 0) {
                        record(pos, 20);
                        if_depth = 0;
                    }
                    if (colon_seen)
                        record(pos, 34);
                    colon_seen = true;
                }
                variables_only = operand_due = statement_empty = true;
                // Taken after the separator was read, so the error report starts reading with the
                // next statement's first token.
                statement_start = std::ftell(s);
                break;
            case OP_ASSIGN:
                // A statement that begins with "=" has no variable to store into.
                if (!variables_only || statement_empty)
                    record(pos, 25);
                statement_empty = false;
                operand_due = true;
                break;
            case OP_MOD:
                variables_only = false;
                // The same sign opens and closes a modulus. With none open it must stand where a
                // value is due, with one open where a value has just ended; operand_due is right
                // for the next token in both cases and stays as it is.
                if (!(paren_stack & 1) && !operand_due)
                    record(pos, 1);
                else if ((paren_stack & 1) && operand_due)
                    record(pos, 0);
                paren_stack ^= 1;
                break;
            case OP_MINUS:
                // No check here, because a minus may follow a value or stand before one.
                variables_only = false;
                operand_due = true;
                break;
            case OP_PWR: {
                variables_only = false;
                if (operand_due)
                    record(pos, 0);
                // Looks one token ahead for a minus. If there is none, the stream is put back and
                // the loop reads and counts that token itself; if there is one, it stays consumed
                // and its length is added here.
                const FormulaReadMark m = mark_formula_stream(s);
                long next_pos = std::ftell(s);
                FormulaToken n;
                get_formula_token(s, &n);
                if (n.token_str[0] == '-') {
                    record(next_pos, 32);
                    formula_token_chars += static_cast<uint32_t>(std::strlen(n.token_str));
                } else {
                    reset_formula_stream(s, m);
                }
                operand_due = true;
                break;
            }
            default:
                variables_only = false;
                if (operand_due)
                    record(pos, 0);
                operand_due = true;
                break;
            }
            break;
        case TOK_END:
            if (paren_level > 0) {
                record(pos, 3);
                paren_level = 0;
            }
            if (paren_stack) {
                record(pos, 30);
                paren_stack = 0;
            }
            if (if_depth > 0) {
                record(pos, 21);
                if_depth = 0;
            }
            if (operand_due && !statement_empty)
                record(pos, 0);
            // The total is known only at the end; 199 passes and 200 is refused.
            if (jumps >= 200)
                record(pos, 23);
            done = true;
            break;
        }
        if (done || errors >= 3)
            break;
    }
    if (formula_errors[0].statement_start != 0) {
        show_formula_errors(s, body.pos);
        reset_formula_stream(s, body);
        return 0;
    }
    reset_formula_stream(s, body);
    return 1;
}

namespace {
bool statement_end_token(const FormulaToken& t)
{
    return t.token_type == TOK_END || (t.token_type == TOK_NONE && t.token_id == TERR_EOF) ||
           (t.token_type == TOK_OPERATOR && (t.token_id == OP_COMMA || t.token_id == OP_COLON));
}
}  // namespace

// Rereads the stream to build, for each recorded error, its line number, the statement and a caret
// line. The caller's stream position is restored, and text too long for out is cut but still
// terminated.
void build_formula_error_text(FILE* s, long body_start, char* out, size_t out_size)
{
    std::string text = "\n";
    const FormulaReadMark saved = mark_formula_stream(s);
    for (const FormulaError& e : formula_errors) {
        if (e.statement_start == 0)
            break;
        // Line number: raw characters from the body start; a "}" inside a
        // comment does not end the count.
        std::fseek(s, body_start, SEEK_SET);
        int line = 1;
        bool in_comment = false, ended = false;
        for (long p = body_start; p < e.error_pos; ++p) {
            int c = std::fgetc(s);
            if (c == EOF || c == CTRL_Z || (c == '}' && !in_comment)) {
                ended = true;
                break;
            }
            if (c == ';')
                in_comment = true;
            if (c == '\n') {
                ++line;
                in_comment = false;
            }
        }
        if (ended) {
            text += "Unexpected EOF or end-of-formula in error function.\n";
            break;
        }
        char head[160];
        std::snprintf(head, sizeof head, "Error(%d) at line %d:  %s\n  ", e.code, line, parse_error_message(e.code));
        text += head;
        // The statement's tokens up to its end.
        reset_formula_stream(s, {e.statement_start, false});
        std::vector<std::string> tokens;
        size_t err_index = SIZE_MAX, err_len = 0;
        for (int guard = 0; guard < 100000; ++guard) {
            long pos = std::ftell(s);
            FormulaToken t;
            get_formula_token(s, &t);
            // The reread starts where the prescan started this statement, so the token positions
            // agree and the first one at or past error_pos is the token to mark.
            const bool is_error = err_index == SIZE_MAX && pos >= e.error_pos;
            if (is_error) {
                err_index = tokens.size();
                err_len = std::strlen(t.token_str);
            }
            if (statement_end_token(t)) {
                // The ending token is shown only when it is the whole statement or is itself the
                // fault, as with a second ":" (code 34).
                if (tokens.empty() || e.code == 34)
                    tokens.emplace_back(t.token_str);
                break;
            }
            tokens.emplace_back(t.token_str);
        }
        // A name over the 32 character limit gets 33 carets, whatever length the token text has.
        if (e.code == 33)
            err_len = 33;
        if (err_index == SIZE_MAX)
            err_index = tokens.size();
        size_t caret = 0;
        for (size_t i = 0; i < err_index && i < tokens.size(); ++i)
            caret += tokens[i].size();
        size_t first = 0;
        if (err_len >= 74) {
            first = err_index;
            caret = 0;
        } else {
            // The caret line (two blanks, the column, the carets) must fit in
            // 74 columns as well, so the error token's carets always show.
            while (caret + 2 + err_len > 74 && first < err_index) {
                caret -= tokens[first].size();
                ++first;
            }
        }
        std::string line_text;
        for (size_t i = first; i < tokens.size() && line_text.size() <= 74; ++i)
            line_text += tokens[i];
        if (line_text.size() > 74)
            line_text.resize(74);
        text += line_text + "\n";
        // The two extra blanks match the indent that the head line leaves before the statement.
        std::string carets(caret + 2, ' ');
        for (size_t i = 0; i < err_len && carets.size() < 74; ++i)
            carets += '^';
        text += carets + "\n";
    }
    reset_formula_stream(s, saved);
    std::snprintf(out, out_size, "%s", text.c_str());
}

void show_formula_errors(FILE* s, long body_start)
{
    // Three errors need at most 928 characters (159 for the head, 75 each for statement and
    // carets, and the first newline), so the buffer does not cut them.
    static char text[4096];
    build_formula_error_text(s, body_start, text, sizeof text);
    show_formula_message(text);
}
