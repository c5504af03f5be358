// File names in keyword text.  The value of a keyword that names a file (and
// the "@" name of colors=) may be written in double quotes:
// formulafile="my forms/f.frm", colors=@"my maps/a.map".  A '"' that comes
// right after the "=" (for colors= also right after its "@") opens the name,
// and the next '"' closes it, on the same line or on a line that a
// "\" at the end of the line before continues; between them blanks, tabs,
// ";", "#", "{" and "}" belong to the name, and a "\" at the end of a line
// goes on with the next line after its leading blanks, as in every token.
// The quotes are not part of the name.  A '"' that nothing closes, one
// anywhere else and the value of every other keyword are plain characters.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// True when `token` is the beginning of a token that a '"' next would open a
// quoted name in: a file keyword's name (any case) and "=" or ":=", or
// colors= and "@".
bool quote_opens_file_name(std::string_view token);

// True when the text after an opening '"' holds its closing one before the
// end of its line.
bool quote_closes_on_line(std::string_view rest);

// True for an argument of a keyword that names a file (colors= with an "@"
// name too).
bool is_file_keyword_argument(std::string_view argument);

// Takes the quotes of a quoted name out of the keyword argument, in place;
// an argument with none is left as it is.
void take_out_name_quotes(char* argument);

// Why no entry can hold the name (a line break, a '"', a Ctrl-Z), or null.
const char* file_name_entry_fault(std::string_view name);
// The name as an entry writes it: in quotes where it holds a character that
// separates tokens (up to a blank) or one of ";", "#", "{" and "}".
std::string file_name_entry_text(std::string_view name);
// The name for a message: its line breaks and other control characters
// as "\n", "\r", "\x1a".
std::string file_name_shown(std::string_view name);

// Reads keyword text as the keyword reader cuts it into tokens, one
// character after another, and tells what each one is: plain text, part of
// a ";" comment, or part of a quoted name (its quotes too).  With
// `continued_lines` false (the bracketed settings of a formula entry's
// header) a quoted name must close on its line.
class KeywordTextFollower {
public:
    enum Role { plain, comment, quoted };

    explicit KeywordTextFollower(bool continued_lines = true) : continued_lines_(continued_lines) {}

    // The role of the next character.  For a '"' that would open a quoted
    // name, `closes()` is asked whether its closing one follows (the
    // reader looks ahead); false makes it a plain character.
    template <class Closes>
    Role next(int c, Closes&& closes)
    {
        if (in_quote_) {
            if (c == '"')
                in_quote_ = false;
            return quoted;
        }
        if (c == '"' && !quote_tried_ && !token_long_ && quote_opens_file_name(token_)) {
            quote_tried_ = true;
            if (closes()) {
                in_quote_ = true;
                joining_ = false;
                return quoted;
            }
        }
        return take(c);
    }
    // The same where no quote can close (nothing follows).
    Role next(int c) { return next(c, [] { return false; }); }

    bool in_quoted_name() const { return in_quote_; }
    // From the start of a line again, as after a line end (a "\" before it
    // does not join the lines).
    void restart();

private:
    Role take(int c);
    void end_token();

    bool continued_lines_;
    std::string token_;        // the token so far, up to 40 characters
    bool token_long_ = false;  // it has more: no keyword name
    bool quote_tried_ = false; // a quote stood at the token's one place for it
    bool in_quote_ = false;
    bool in_comment_ = false;
    bool last_backslash_ = false;   // the last character of the line so far was "\"
    bool joining_ = false;          // after a "\" line end: leading blanks keep the token
};

// Looks ahead in the stream, which stands after an opening '"' (or after
// `read`, the text after that quote that was read from it already, such as
// the rest of the quote's line): whether the name closes (on its line, or
// with continued_lines on lines that a "\" at the end continues).  The
// stream is put back where it stood.
bool quoted_name_closes(FILE* stream, bool continued_lines = true, std::string_view read = {});

// The same for any reader: `get` returns the next character or EOF, read
// from just after the opening '"'.
template <class Get>
bool quoted_name_closes_in(Get get, bool continued_lines)
{
    bool backslash = false;
    for (;;) {
        const int c = get();
        if (c == EOF || c == 26)
            return false;
        if (c == '"')
            return true;
        if (c == '\n') {
            if (!(backslash && continued_lines))
                return false;
            backslash = false;
        } else if (c != '\r') {
            backslash = c == '\\';
        }
    }
}

