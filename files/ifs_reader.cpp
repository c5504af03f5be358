/*
 * Loads the affine maps of one named entry into a global block of 32-bit reals.
 * read_ifs_definition drops the old table, finds the entry and collects its numbers in a local
 * array, taking tokens from the current line with take_token and going on to further lines with
 * next_ifs_token. The block is allocated only after the entry has passed its checks, so
 * ifs_definition is null after a failed read. ifs_map_count can still hold an older number then,
 * so the pointer or the result is what tells whether a table is loaded.
 */
#include "files/ifs_reader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/entry_search.h"
#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "services/global_blocks.h"
#include "services/messages.h"

float* ifs_definition = nullptr;
int16_t ifs_map_count = 0;
int16_t ifs_is_3d = 0;

namespace {

constexpr int IFS_LINE = 200;

bool is_ifs_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\'' || c == '\n' || c == '\r'; }

// One line of at most 200 characters, cut at ";"; false at the end.
bool read_ifs_line(char* line, FILE* f)
{
    // fgets stores up to 200 characters and a terminator, so line needs at least 201 bytes.
    if (std::fgets(line, IFS_LINE + 1, f) == nullptr)
        return false;
    if (char* semi = std::strchr(line, ';'))
        *semi = '\0';
    return true;
}

// The next token of text into token; false when text holds none.
bool take_token(const char* text, char* token, int token_size, const char** rest)
{
    while (*text != '\0' && is_ifs_separator(*text))
        ++text;
    if (*text == '\0')
        return false;
    int n = 0;
    while (*text != '\0' && !is_ifs_separator(*text)) {
        // Characters that don't fit are dropped but still passed over, so rest ends up behind the
        // whole token.
        if (n < token_size - 1)
            token[n++] = *text;
        ++text;
    }
    token[n] = '\0';
    *rest = text;
    return true;
}

// A token that begins with a real number.
bool token_real(const char* token, double& value)
{
    // A number glued to more text (such as a closing brace) still reads as
    // that number.
    char* end = nullptr;
    value = std::strtod(token, &end);
    return end != token;
}

} // namespace

bool next_ifs_token(char* line, FILE* stream, char* token, int token_size, const char** rest)
{
    // Lines that are blank or hold only a comment give no token and are skipped.
    while (read_ifs_line(line, stream))
        if (take_token(line, token, token_size, rest))
            return true;
    return false;
}

void free_ifs_definition()
{
    if (ifs_definition != nullptr) {
        free_global_block(ifs_definition);
        // Cleared so that a second call does nothing.
        ifs_definition = nullptr;
    }
}

int16_t read_ifs_definition()
{
    free_ifs_definition();
    ifs_is_3d = 0;
    int per_map = 7;
    FILE* f = nullptr;
    std::string file = ifsfile;
    if (find_file_entry(file, ifs_name, &f, ENTRY_IFS) != 0 || f == nullptr)
        return -1;

    // The rest of the name line, up to "{".
    std::string name_line;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n')
        name_line += char(c);
    const size_t brace = name_line.find('{');
    if (brace == std::string::npos) {
        // The "{" on a line of its own: the numbers follow it.
        while ((c = std::fgetc(f)) != EOF && c != '{') {
        }
    }
    std::string head = name_line.substr(0, brace);
    std::string after = brace == std::string::npos ? std::string() : name_line.substr(brace + 1);
    if (size_t semi = head.find(';'); semi != std::string::npos)
        head.resize(semi);
    for (char& ch : head)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // Only the text before "{" and before a ";" counts, in lower case: "(3D)" on the name line
    // selects 13 numbers a map, while the same mark in a comment does not.
    if (head.find("(3d)") != std::string::npos) {
        ifs_is_3d = 1;
        per_map = 13;
    }

    // The largest entry is 64 * 13 = 832 reals, which fits the 845 here; the rest stays zero.
    float staging[IFS_BLOCK_REALS] = {};
    int count = 0;
    bool ended = false, failed = false;
    char line[IFS_LINE + 2] = {};
    char token[IFS_LINE + 2];
    const char* rest = nullptr;
    // Text after "{" on the name line comes first.
    if (char* semi = std::strchr(after.data(), ';'))
        *semi = '\0';
    std::snprintf(line, sizeof line, "%s", after.c_str());
    bool have = take_token(line, token, sizeof token, &rest) || next_ifs_token(line, f, token, sizeof token, &rest);
    while (have) {
        double v;
        if (token[0] == '}') {
            ended = true;
            break;
        }
        // Text that is neither a number nor "}" stops the reading with ended still false, and the
        // entry is then rejected as invalid.
        if (!token_real(token, v))
            break;
        // Tested before the store: a 2D entry may hold 64 * 7 = 448 numbers, and the 449th fails.
        if (count >= IFS_MAX_MAPS * per_map) {
            show_engine_message(0, "IFS definition has too many lines");
            failed = true;
            break;
        }
        staging[count++] = float(v);
        have = take_token(rest, token, sizeof token, &rest) || next_ifs_token(line, f, token, sizeof token, &rest);
    }
    std::fclose(f);
    // Needs whole maps and a closing "}": 14 numbers make two 2D maps, 15 are refused. A count of
    // 0 passes here, which is why the empty entry has its own test next.
    if ((count % per_map) != 0 || !ended) {
        show_engine_message(0, "invalid IFS definition");
        failed = true;
    }
    if (!failed && count == 0) {
        show_engine_message(0, "Empty IFS definition");
        failed = true;
    }
    if (failed)
        return -1;
    ifs_map_count = int16_t(count / per_map);
    ifs_definition = static_cast<float*>(alloc_global_block(IFS_BLOCK_BYTES));
    if (ifs_definition == nullptr) {
        show_engine_message(0, "Insufficient memory for IFS");
        return -1;
    }
    // Copies the whole array, zeros included; its 845 * 4 = 3380 bytes are exactly the block's
    // size.
    std::memcpy(ifs_definition, staging, sizeof staging);
    return 0;
}
