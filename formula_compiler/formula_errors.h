// The formula subsystem's numbered error texts and how they are shown.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int16_t parse_error_count = 36;
extern const char* const ParseErrs[parse_error_count];
// The text of a code; codes above 35 (or below 0) give text 35.
const char* parse_error_message(int16_t code);

// Shows a message of the formula subsystem: on standard error in batch
// mode, else in the engine's message box.
void show_formula_message(const char* text);
// Set while the sizing compile runs: its messages are not shown (the real
// compile that follows shows them).
extern bool formula_messages_quiet;
// While set, every text show_formula_message is given (shown or quiet) is
// also appended here: what a read of an entry said, to say again when the
// text read is used once more.
extern std::vector<std::string>* formula_message_log;
// Shows ParseErrs text `code`.
void show_parse_error(int16_t code);

// The name of the last formula entry whose header was read, as its file
// writes it (empty before).
extern char formula_entry_name[41];
// The current formula's name for messages: as its file writes it when the
// entry last read is formulaname, else formulaname as set.
const char* formula_display_name();
// "Formula is too large", naming the formula and its file when one is set.
void show_formula_too_large();

// One recorded syntax error: statement start (0 = empty record), the
// position of the offending token, the code.
struct FormulaError {
    int32_t statement_start;
    int32_t error_pos;
    int16_t code;
};
extern FormulaError formula_errors[3];
// The characters of all token texts counted by the last prescan.
extern uint32_t formula_token_chars;

// 1 when the body (the stream standing just after the "{") is free of
// errors; 0 after the errors were shown.  The stream is put back.
int16_t prescan_formula(FILE* stream);
// The text that show_formula_errors shows (built but not shown).
void build_formula_error_text(FILE* stream, long body_start, char* out, size_t out_size);
void show_formula_errors(FILE* stream, long body_start);
