/*
 * Shows the video modes sorted by function key, lets the user move keys between modes, and writes
 * the result back to the configuration file. video_mode_table_screen sorts table positions into
 * list_order and runs the list, which calls back for row texts and keys; a chosen row becomes
 * current_video_mode and video_key_table is rebuilt. Key changes go into video_mode_table at once
 * and are flagged in video_keys_modified, which write_video_config clears once the new file is in
 * place. Rows are mapped through list_order, so sorting comes before the list is shown.
 */
#include "files/video_mode_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <numeric>
#include <vector>

#include "files/program_file_ops.h"
#include "files/replace/replace.h"
#include "platform/files.h"
#include "services/messages.h"
#include "services/paths.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"
#include "services/video_mode_table.h"
#include "state/keyword_state.h"

int16_t video_keys_modified = 0;

namespace {

constexpr const char* config_name = "kelvaron.cfg";
constexpr int16_t no_key_result = 1400;

// Table positions in the list's order.
std::vector<int16_t> list_order;

bool assignable(int16_t key)
{
    // Both bounds are included. The handler applies this to the key a mode has now as well as to
    // the new one, so a key outside the range stays where it is.
    return key >= first_assignable_video_key && key <= last_assignable_video_key;
}

bool same_entry(const VideoModeEntry& a, const VideoModeEntry& b)
{
    // The text fields are compared over their full size, so bytes after a terminator count too;
    // entries copied whole from one table to the other compare equal.
    return std::memcmp(a.name, b.name, sizeof a.name) == 0 && std::memcmp(a.comment, b.comment, sizeof a.comment) == 0 &&
           a.key == b.key && std::equal(a.mode_words, a.mode_words + 4, b.mode_words) && a.dot_mode == b.dot_mode &&
           a.xdots == b.xdots && a.ydots == b.ydots && a.colors == b.colors;
}

int16_t table_index_of_row(int16_t row)
{
    if (row >= 0 && row < int16_t(list_order.size())) return list_order[row];
    return row;
}

// The colours column (3 characters).
std::string colors_column(const VideoModeEntry& e)
{
    char text[16];
    // The thousands of dot_mode select the text: 2019 gives "64k", while 19 prints the colour
    // count.
    switch (e.dot_mode / 1000) {
    case 0: std::snprintf(text, sizeof text, "%3d", e.colors); break;
    case 1: std::strcpy(text, "32k"); break;
    case 2: std::strcpy(text, "64k"); break;
    case 3: std::strcpy(text, "16m"); break;
    case 4: std::strcpy(text, " 4g"); break;
    default: std::strcpy(text, "???"); break;
    }
    return text;
}

// A fixed-width field of an entry without its trailing blanks.
std::string trimmed(const char* field, size_t size)
{
    // The field may fill its array without a terminator, hence the bounded length.
    std::string s(field, strnlen(field, size));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool config_usable()
{
    if (video_config_bad != 0) return false;
    char path[path_buffer_size];
    find_file_on_path(config_name, path);
    return path[0] != '\0';
}

}   // namespace

void video_key_name(int16_t key, char* buffer)
{
    buffer[0] = '\0';
    struct Range { int16_t first; const char* prefix; };
    // Ten codes follow each start: 1084 is "SF1" and 1093 is "SF10". Codes between the ranges,
    // such as 1070, leave the text empty.
    static const Range ranges[] = {{1059, "F"}, {1084, "SF"}, {1094, "CF"}, {1104, "AF"}};
    for (const Range& r : ranges)
        if (key >= r.first && key < r.first + 10) {
            // "F1" to "AF10": at most 4 characters.
            const std::string name = r.prefix + std::to_string(key - r.first + 1);
            std::memcpy(buffer, name.c_str(), name.size() + 1);
            return;
        }
}

int16_t compare_video_keys(int16_t a, int16_t b)
{
    // a and b are table positions, not key codes. Breaking ties by position leaves no two entries
    // equal, so std::sort, which is not stable, still gives one fixed order.
    const int ka = video_mode_table[a].key == 0 ? 9999 : video_mode_table[a].key;
    const int kb = video_mode_table[b].key == 0 ? 9999 : video_mode_table[b].key;
    if (ka != kb) return ka < kb ? -1 : 1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

void sort_video_mode_list()
{
    list_order.resize(video_mode_table.size());
    std::iota(list_order.begin(), list_order.end(), int16_t(0));
    std::sort(list_order.begin(), list_order.end(),
              [](int16_t a, int16_t b) { return compare_video_keys(a, b) < 0; });
}

void format_video_mode_row(int16_t row, char* text)
{
    const VideoModeEntry& e = video_mode_table[table_index_of_row(row)];
    current_video_mode = e;
    char key[8];
    video_key_name(e.key, key);
    const std::string name(e.name, strnlen(e.name, sizeof e.name));
    const std::string comment(e.comment, strnlen(e.comment, sizeof e.comment));
    std::snprintf(text, 81, "%-5s %-25s %5d %5d %s%c %-25s", key, name.c_str(), e.xdots, e.ydots,
                  colors_column(e).c_str(), e.dot_mode % 100 == 1 ? 'B' : ' ', comment.c_str());
}

int16_t video_key_handler(int16_t key, int16_t row)
{
    // Key 0 is skipped because modes without a key store 0 and would match it. Row 5 returns -105,
    // which stays apart from the -1 that asks for a redraw.
    if (key != 0)
        for (size_t i = 0; i < list_order.size(); ++i)
            if (video_mode_table[list_order[i]].key == key) return int16_t(-100 - int16_t(i));
    if (key != '+' && key != '-') return 0;
    VideoModeEntry& e = video_mode_table[table_index_of_row(row)];
    if (e.key != 0 && !assignable(e.key)) return 0;
    if (!config_usable()) {
        show_engine_message(0, "Missing or bad KELVARON.CFG file. Can't reassign keys.");
        return 0;
    }
    if (key == '-') {
        if (e.key != 0) video_keys_modified = 1;
        e.key = 0;
        return -1;
    }
    // The key to assign is read here; one outside the assignable range cancels with nothing
    // changed.
    const int16_t given = text_wait_key();
    if (!assignable(given)) return -1;
    // The key is cleared from its holder first, which may be this same entry, and given
    // afterwards, so no two modes share it.
    for (VideoModeEntry& other : video_mode_table)
        if (other.key == given) other.key = 0;
    e.key = given;
    video_keys_modified = 1;
    return -1;
}

int16_t video_mode_table_screen(int16_t start)
{
    video_keys_modified = 0;
    sort_video_mode_list();
    const int16_t count = int16_t(list_order.size());
    int16_t current = 0;
    if (start < 0) {
        int16_t word = 19, colors = 256;
        switch (video_display_kind) {
        case 1: word = 8; colors = 2; break;
        case 2: word = 4; colors = 4; break;
        case 3:
            if (video_display_alternate != 0) { word = 15; colors = 2; } else { word = 16; colors = 16; }
            break;
        default: break;
        }
        current_video_mode.mode_words[0] = word;
        current_video_mode.colors = colors;
        for (int16_t i = 0; i < count; ++i) {
            const VideoModeEntry& e = video_mode_table[list_order[i]];
            if (e.mode_words[0] == word && e.colors == colors) { current = i; break; }
        }
    } else if (start < int16_t(video_key_table.size())) {
        // start counts in video_key_table, not in list rows, so the row is found by comparing
        // whole entries; without a match row 0 is preselected.
        current_video_mode = video_key_table[start];
        for (int16_t i = 0; i < count; ++i)
            if (same_entry(video_mode_table[list_order[i]], current_video_mode)) { current = i; break; }
    }
    const VideoModeEntry kept = current_video_mode;
    const int16_t saved_topic = help_topic;
    help_topic = 29;
    int16_t choice = text_choice_list(
        0, "Select Video Mode", "key...name.......................xdot..ydot.colr.comment..................",
        nullptr, count, nullptr, nullptr, 1, 0, 74, current, format_video_mode_row, nullptr, nullptr,
        video_key_handler);
    help_topic = saved_topic;
    current_video_mode = kept;   // the rows' drawing made each of them current in turn
    // Undoes the key handler's encoding: -105 becomes row 5, while -1 stays negative and counts as
    // no choice.
    if (choice <= -100) choice = int16_t(-100 - choice);
    if (choice < 0 || choice >= count) {
        if (video_keys_modified != 0 && config_usable() &&
            show_engine_message(MESSAGE_ASK, "Save new function key assignments or cancel changes?") == 0)
            write_video_config();
        return -1;
    }
    current_video_mode = video_mode_table[list_order[choice]];
    // The key table is rebuilt in table order up to its capacity, so a mode without a key, or one
    // past the capacity, finds no match below and returns 1400.
    video_key_table.clear();
    for (const VideoModeEntry& e : video_mode_table)
        if (e.key != 0 && int(video_key_table.size()) < video_key_table_capacity) video_key_table.push_back(e);
    int16_t result = no_key_result;
    for (const VideoModeEntry& e : video_key_table)
        if (same_entry(e, current_video_mode)) { result = e.key; break; }
    if (video_keys_modified != 0) write_video_config();
    return result;
}

int16_t write_video_config()
{
    char path[path_buffer_size];
    find_file_on_path(config_name, path);
    auto say = [](const char* what, const char* name, int reason) {
        show_engine_message(0, failure_text(what, name, reason).c_str());
        return int16_t(-1);
    };
    if (path[0] == '\0')
        return say("Can't write", config_name, ENOENT);
    // A file nobody may write is left alone (the rename would replace it),
    // and so is a device, FIFO or directory of that name.
    struct stat st;
    int reason = unreplaceable_reason(path);
    if (reason == 0 && ::stat(path, &st) == 0 && (st.st_mode & 0222) == 0)
        reason = EACCES;
    FILE* in = reason == 0 ? file_open(path, "rb") : nullptr;
    if (in == nullptr)
        return say("Can't write", path, reason != 0 ? reason : errno);
    std::string copy_path;
    FILE* out = create_replacement_copy(path, copy_path, "kelvaron.tmp", program_file_ops());
    if (out == nullptr) {
        reason = errno;
        std::fclose(in);
        return say("Can't create", path, reason);
    }
    // Whole lines, however long, so that line numbers stay those the table
    // was read with.
    bool ok = true;
    int line_number = 0;
    std::string line;
    // The first failed write's reason, taken before later calls change errno.
    auto wrote = [&](bool done) {
        if (ok && !done)
            reason = errno;
        ok = ok && done;
    };
    auto put_line = [&]() {
        ++line_number;
        // An entry's place in video_mode_config_lines is its index in video_mode_table; lines not
        // listed there, or listed past the table's end, are copied byte for byte.
        const auto at = std::find(video_mode_config_lines.begin(), video_mode_config_lines.end(), line_number);
        if (at == video_mode_config_lines.end() || size_t(at - video_mode_config_lines.begin()) >= video_mode_table.size()) {
            // After a failure nothing more is copied, and passing true keeps the first reason.
            wrote(!ok || std::fwrite(line.data(), 1, line.size(), out) == line.size());
            return;
        }
        const VideoModeEntry& e = video_mode_table[at - video_mode_config_lines.begin()];
        char key[8];
        video_key_name(e.key, key);
        std::string name = trimmed(e.name, sizeof e.name);
        // Short names are padded with tabs: 10 characters get 3 and 26 get 1. The size test keeps
        // the unsigned subtraction from wrapping for names over 34.
        if (name.size() < 27) name.append((34 - name.size()) / 8, '\t');
        const std::string comment = trimmed(e.comment, sizeof e.comment);
        // dot_mode is split over two columns: 2019 is written as 19 and, in the colours column,
        // "64k". The casts to uint16_t keep negative mode words at four hex digits.
        const int written = std::fprintf(out, "%-4s,%s,%4x,%4x,%4x,%4x,%4d,%5d,%5d,%s,%s\n", key, name.c_str(),
                                         unsigned(uint16_t(e.mode_words[0])), unsigned(uint16_t(e.mode_words[1])),
                                         unsigned(uint16_t(e.mode_words[2])), unsigned(uint16_t(e.mode_words[3])),
                                         e.dot_mode % 1000, e.xdots, e.ydots, colors_column(e).c_str(),
                                         comment.c_str());
        wrote(written > 0);
    };
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        line.push_back(char(c));
        if (c == '\n') { put_line(); line.clear(); }
    }
    // A last line without a newline still counts; if it belongs to an entry, it is written with
    // one.
    if (!line.empty()) put_line();
    // EOF also ends the loop on a read error; without this test a half-read file would replace the
    // whole one.
    wrote(std::ferror(in) == 0);
    std::fclose(in);
    wrote(!ok || std::fflush(out) == 0);
    // The copy is closed after a failure too, and the result counts because buffered data can
    // still fail to be written here.
    wrote(std::fclose(out) == 0);
    if (!ok) {
        discard_replacement_copy(copy_path.c_str(), program_file_ops());
        return say("Can't write", path, reason);
    }
    if (commit_replacement_copy(copy_path.c_str(), path, program_file_ops()) != 0)
        return say("Can't write", path, errno);
    video_keys_modified = 0;
    return 0;
}
