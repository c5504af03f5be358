/*
 * Decides where a '"' in keyword text opens and closes a file name, and turns names into their
 * quoted form and back. The free functions judge one token or argument by the keyword before its
 * "=". KeywordTextFollower applies that judgement to text arriving one character at a time: next()
 * deals with the quotes and hands other characters to take(), which collects the token and drops
 * it at a blank, a ";" or a line end that no "\" joins. quoted_name_closes can give next() the
 * look-ahead it asks for before a quote opens.
 */
#include "files/quoted_names.h"

#include <cstring>

#include "files/keyword_table.h"

namespace {

// The keyword name of an argument that begins with `text`: up to its first
// "=" after the first character, lower-cased, a final ":" dropped; npos in
// `eq` when there is no "=".
std::string keyword_name_of(std::string_view text, size_t& eq)
{
    // The search starts at index 1, so a leading "=" belongs to the name: "=a=b" gives `eq` 2 and
    // "=a". `eq` counts in the uncut text: for "Colors:=" it is 7, though the name returned is
    // "colors".
    eq = text.size() > 1 ? text.find('=', 1) : std::string_view::npos;
    if (eq == std::string_view::npos)
        return std::string();
    std::string name(text.substr(0, eq));
    if (name.size() >= 2 && name.back() == ':')
        name.pop_back();
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

bool names_file(const std::string& name) { return name == "colors" || keyword_value_names_file(name.c_str()); }

// Whether an entry writes the name in quotes.
bool file_name_needs_quotes(std::string_view name)
{
    // The cast keeps bytes from 0x80 up, which are negative where char is signed, from counting as
    // blanks.
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == ';' || c == '#' || c == '{' || c == '}')
            return true;
    return false;
}

}   // namespace

bool quote_opens_file_name(std::string_view token)
{
    size_t eq = 0;
    const std::string name = keyword_name_of(token, eq);
    if (eq == std::string_view::npos)
        return false;
    // colors= takes the quote before or after the "@" of its map's name.
    if (name == "colors")
        return eq + 1 == token.size() || (eq + 2 == token.size() && token.back() == '@');
    return eq + 1 == token.size() && keyword_value_names_file(name.c_str());
}

bool is_file_keyword_argument(std::string_view argument)
{
    size_t eq = 0;
    const std::string name = keyword_name_of(argument, eq);
    if (eq == std::string_view::npos)
        return false;
    if (name == "colors") {
        const std::string_view value = argument.substr(eq + 1);
        return value.substr(0, 1) == "@" || value.substr(0, 2) == "\"@";
    }
    return keyword_value_names_file(name.c_str());
}

// Looks for no line end itself, so `rest` must stop where the line does.
bool quote_closes_on_line(std::string_view rest) { return rest.find('"') != std::string_view::npos; }

void take_out_name_quotes(char* argument)
{
    size_t eq = 0;
    const std::string name = keyword_name_of(argument, eq);
    if (eq == std::string_view::npos || !names_file(name))
        return;
    char* open = argument + eq + 1;
    if (name == "colors" && open[0] == '@')
        ++open;
    if (open[0] != '"')
        return;
    char* close = std::strchr(open + 1, '"');
    if (close == nullptr)
        return;
    // The closing quote goes first: taking out the opening one would move it and leave `close` a
    // byte too far on. The + 1 after each length moves the final zero too. colors=@"a b" becomes
    // colors=@a b.
    std::memmove(close, close + 1, std::strlen(close + 1) + 1);
    std::memmove(open, open + 1, std::strlen(open + 1) + 1);
}

const char* file_name_entry_fault(std::string_view name)
{
    if (name.find_first_of("\r\n") != std::string_view::npos)
        return "holds a line break, which no entry can hold";
    if (name.find('"') != std::string_view::npos)
        return "holds a '\"', which no entry can hold";
    if (name.find('\x1a') != std::string_view::npos)
        return "holds a Ctrl-Z, which ends a line where an entry is read";
    return nullptr;
}

std::string file_name_entry_text(std::string_view name)
{
    if (!file_name_needs_quotes(name))
        return std::string(name);
    return "\"" + std::string(name) + "\"";
}

std::string file_name_shown(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < ' ' && c != '\t') {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", u);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

void KeywordTextFollower::restart()
{
    // This also clears last_backslash_, so a line end that comes next joins nothing.
    end_token();
    in_comment_ = false;
    in_quote_ = false;
}

void KeywordTextFollower::end_token()
{
    token_.clear();
    token_long_ = false;
    quote_tried_ = false;
    joining_ = false;
    last_backslash_ = false;
}

KeywordTextFollower::Role KeywordTextFollower::take(int c)
{
    if (c == '\n') {
        const bool joins = !in_comment_ && last_backslash_ && continued_lines_;
        in_comment_ = false;
        if (!joins) {
            end_token();
            return plain;
        }
        // The token goes on after the next line's leading blanks.
        if (!token_.empty() && token_.back() == '\\' && !token_long_)
            token_.pop_back();
        last_backslash_ = false;
        joining_ = true;
        return plain;
    }
    if (in_comment_)
        return comment;
    // last_backslash_ is left as it was, so a "\" before "\r\n" still joins the lines.
    if (c == '\r')
        return plain;   // dropped where lines are read
    if (c == 26) {
        end_token();    // it ends the line
        return plain;
    }
    // A blank after a "\" cancels the joining. Negative values are no blanks and go on to the
    // token.
    if (c >= 0 && c <= ' ') {
        last_backslash_ = false;
        if (!joining_)
            end_token();
        return plain;
    }
    if (c == ';') {
        end_token();
        in_comment_ = true;
        return comment;
    }
    if (c == '[') {
        // The bracketed settings of a formula entry begin after it.
        end_token();
        return plain;
    }
    joining_ = false;
    last_backslash_ = c == '\\';
    // A longer token is kept cut, and token_long_ stops next() from matching the cut text as if it
    // were the whole token.
    if (token_.size() < 40)
        token_ += char(c);
    else
        token_long_ = true;
    return plain;
}

bool quoted_name_closes(FILE* stream, bool continued_lines, std::string_view read)
{
    const long start = std::ftell(stream);
    size_t at = 0;
    // The characters of `read` come before those of the stream. Their cast keeps a 0xff byte from
    // looking like EOF where char is signed.
    const bool closes = quoted_name_closes_in(
        [&] { return at < read.size() ? int(static_cast<unsigned char>(read[at++])) : std::fgetc(stream); },
        continued_lines);
    // The look-ahead may have run into the end of the file; the stream's end and error marks are
    // cleared before it goes back to `start`.
    std::clearerr(stream);
    std::fseek(stream, start, SEEK_SET);
    return closes;
}
