// The comment texts of parameter entries: the raw texts of the keyword
// comment (which may hold variables such as $date$) and their expansion.
// par_comments, the comment lines of the current entry, is in
// state/keyword_state.h.
#pragma once
#include <cstdint>
#include <ctime>

constexpr int COMMENT_SLOT = 57;   // a full slot has no terminator
extern char comment_texts[4][COMMENT_SLOT];

// The clock the time variables read (tests install a fixed one).
extern std::time_t (*comment_clock)();
// The patch level shown by $patch$.
constexpr int16_t patch_level = 13;

// Handler body of the keyword comment: field i of value goes to slot i
// (at most 57 characters); an empty field leaves its slot; fields after the
// fourth are ignored.
void split_comment_keyword(const char* value);
void clear_comment_slots();
// Expands text (at most 57 characters read) into out (57 bytes, at most 56
// characters written).
void expand_comment(char* out, const char* text);
// The value of one variable; formatted values are built in buffer (at least
// 40 bytes).  An unknown name shows "Unknown comment variable <name>" and
// gives "".
const char* comment_variable_value(const char* name, char* buffer);
// Expands the four comment texts into par_comments.
void expand_comments_into_par_comments();
