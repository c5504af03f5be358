/*
 * Lets the user pick a file and then an entry in it, and loads that entry. select_file_entry opens
 * the file and hands the stream to choose_file_entry, which collects the entries, shows the list
 * and closes the stream before it returns an offset or a negative code. While the list is up,
 * chooser_stream, chooser_entries and listed_count tell its callbacks, format_entry_line and
 * file_entry_details_key, what is listed. The callbacks share that one stream, so they seek to an
 * entry's offset before they read. select_parameter_set uses the same path, then reopens the file
 * at the returned offset.
 */
#include "screens/entry_chooser.h"

#include "special/lsystem.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "files/ifs_reader.h"
#include "files/keyword_rows_files.h"
#include "files/quoted_names.h"
#include "files/startup_args.h"
#include "formula_compiler/formula_loader.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "screens/screen_rows.h"
#include "services/far_strings.h"
#include "services/messages.h"
#include "services/paths.h"
#include "services/text/file_chooser.h"
#include "services/text/name_cells.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"
#include "state/keyword_state.h"

int16_t entry_list_sorted = 1;
EntryChoice entry_choices[MAX_ENTRY_CHOICES];
EntryChoice* entry_choice_ptrs[MAX_ENTRY_CHOICES];

namespace {

char chooser_stream_buffer[CHOOSER_STREAM_BUFFER];
// Point into the records of entry_choices, so they are set again after each sort.
const char* entry_names[MAX_ENTRY_CHOICES];
int16_t entry_attributes[MAX_ENTRY_CHOICES];
// Bounds the index in both list callbacks; set anew each time the entries are collected.
int16_t listed_count = 0;
// While the list is up: its stream, its records and the kind's name.
FILE* chooser_stream = nullptr;
// Null, like chooser_stream, when no list is up; format_entry_line then gives an empty line.
EntryChoice** chooser_entries = nullptr;
const char* chooser_kind_name = "";

constexpr int DETAIL_LINES = 17;

// Exact, case-sensitive match; the first one wins, unnamed table entries are passed over, and -1
// means no such type.
int16_t type_named(const char* name)
{
    for (int16_t k = 0; k < num_fractal_types; ++k)
        if (fractalspecific[k].name != nullptr && std::strcmp(fractalspecific[k].name, name) == 0)
            return k;
    return -1;
}

// Rows from 25 on are skipped, so first + count may run past the screen.
void clear_rows(int16_t first, int16_t count)
{
    static const std::string blanks(80, ' ');
    for (int16_t r = first; r < first + count && r < 25; ++r)
        text_write_at_body(r, 0, text_colors[0], blanks.c_str());
}

// Shows one entry through a window of 17 lines that the keys move by top and left. The index must
// be within the list: file_entry_details_key checks it.
void show_details(int16_t index)
{
    FILE* stream = chooser_stream;
    const long offset = chooser_entries[index]->offset;
    std::fseek(stream, offset, SEEK_SET);
    const EntrySize size = measure_entry(stream);
    std::fseek(stream, offset, SEEK_SET);
    // An entry of at most 17 lines and 74 columns fits whole; then no key scrolls and the first
    // one pressed leaves.
    const bool scrolls = size.lines > DETAIL_LINES || size.widest > 74;

    stackscreen();
    text_screen_header();
    const std::string heading = std::string(chooser_kind_name) + " file entry:\n\n";
    text_write_at_body(2, 1, text_colors[2], heading.c_str());
    int16_t top = 0, left = 0;
    static char text[DETAIL_LINES * 82 + 2];
    for (;;) {
        std::fseek(stream, offset, SEEK_SET);
        copy_entry_text(stream, text, DETAIL_LINES, top, left);
        // Tested on the text just copied for this position: the right key moves on only while the
        // marker is there, which stops it once nothing more is cut.
        const bool cut = std::strchr(text, CUT_MARKER) != nullptr;
        // Names and comments in the entry show as their cells.
        text_write_at_body(4, 0, text_colors[6], name_cells(text).c_str());
        text_write_at_body(-1, -1, text_colors[2],
                           "\n\n Use \x18, \x19, \x1A, \x1B, PgUp, PgDown, Home, and End to scroll text\n"
                           "Any other key to return to selection list");
        const int16_t key = text_wait_key();
        const int16_t last_top = static_cast<int16_t>(size.lines > DETAIL_LINES ? size.lines - DETAIL_LINES : 0);
        // Starts true for a scrolling entry, so a scroll key at its limit just redraws; only a key
        // of the default case leaves.
        bool moved = scrolls;
        if (scrolls) {
            switch (key) {
            case keys::home: case keys::ctrl_home: top = left = 0; break;
            case keys::up: case keys::ctrl_up: if (top > 0) --top; break;
            case keys::page_up: case keys::ctrl_page_up: top = static_cast<int16_t>(top > DETAIL_LINES ? top - DETAIL_LINES : 0); break;
            case keys::left: case keys::ctrl_left: if (left > 0) --left; break;
            case keys::right: case keys::ctrl_right: if (cut) ++left; break;
            case keys::end: case keys::ctrl_end: top = last_top; left = 0; break;
            case keys::down: case keys::ctrl_down: if (top < last_top) ++top; break;
            case keys::page_down: case keys::ctrl_page_down:
                // With 40 lines, page down goes from 0 to 17 and then to 23, not 34, as last_top
                // is the limit.
                top = static_cast<int16_t>(top + DETAIL_LINES < last_top ? top + DETAIL_LINES : last_top);
                break;
            default: moved = false; break;
            }
        }
        if (!moved)
            break;
        // The three extra rows are the blank one and the two of the hint below the text. A full
        // window clears rows 4 to 23.
        clear_rows(4, static_cast<int16_t>(size.lines < DETAIL_LINES ? size.lines + 3 : DETAIL_LINES + 3));
    }
    text_place_cursor(25, 80);   // out of range: parked
    restore_stacked_screen();
}

}   // namespace

// Reads on from the stream's position and does not go back, so a caller that wants the text
// afterwards must seek again. Each newline counts a line and the closing "}" counts its own: "a
// {", "b" and "}" on three lines give 3.
EntrySize measure_entry(FILE* stream)
{
    EntrySize size;
    int16_t column = 0;
    // ";" comments and quoted file names, where a "}" ends nothing.
    KeywordTextFollower text;
    for (;;) {
        const int c = std::fgetc(stream);
        // 26 is Ctrl-Z, the end mark of DOS text files.
        if (c == EOF || c == 26)
            break;
        // The follower must get each character, even the carriage return skipped next, since its
        // state decides whether a later "}" is plain.
        const bool plain = text.next(c, [&] { return quoted_name_closes(stream); }) == KeywordTextFollower::plain;
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (size.lines < INT16_MAX)
                ++size.lines;
            column = 0;
            continue;
        }
        // Goes to the next multiple of 8: column 3 becomes 8, and column 8 becomes 16.
        if (c == '\t')
            column = static_cast<int16_t>((column / 8 + 1) * 8);
        else
            ++column;
        // Keeps a very long line within int16_t: from 30000 a tab reaches 30008 at most before it
        // is cut back.
        if (column > 30000)
            column = 30000;
        if (column > size.widest)
            size.widest = column;
        if (c == '}' && plain) {
            ++size.lines;
            break;
        }
    }
    return size;
}

int16_t file_entry_details_key(int16_t key, int16_t index)
{
    if (key == keys::f6)
        return ENTRY_LIST_F6;
    if (key == keys::f4)
        return ENTRY_LIST_F4;
    // show_details reads chooser_entries[index] unchecked, so the index is tested here. After the
    // details the result is 0 and the list goes on.
    if (key == keys::f2 && index >= 0 && index < listed_count)
        show_details(index);
    return 0;
}

void entry_body_start(FILE* stream, char* body)
{
    // The name, then its header up to the "{" that opens the body, as the
    // entry search reads them: a "{" in a comment or in a quoted file name
    // of a formula's bracketed settings opens nothing.
    int c = 0;
    // The character that ends the name stays in c and is the first one the header loop tests, so a
    // "{" right behind the name is found.
    while ((c = std::fgetc(stream)) != EOF && !ends_entry_name(c))
        ;
    KeywordTextFollower header(false);
    while (c != EOF) {
        if (header.next(c, [&] { return quoted_name_closes(stream, false); }) == KeywordTextFollower::plain &&
            c == '{')
            break;
        c = std::fgetc(stream);
    }
    // A line end is not skipped, so an entry with nothing after its "{" on that line gets an empty
    // body.
    while ((c = std::fgetc(stream)) == ' ' || c == '\t' || c == ';')
        ;
    // 56 bytes at most, and the few after them that tell whether the limit
    // cuts a character, which is then left out whole.
    constexpr size_t limit = 56;
    std::string line;
    // Up to 59 bytes: a four-byte character that begins at the 56th byte ends at the 59th, so the
    // cut can see it whole.
    while (c != EOF && c != '\n' && c != '\r' && line.size() < limit + 3) {
        line += c == '\t' ? ' ' : static_cast<char>(c);
        c = std::fgetc(stream);
    }
    const size_t n = utf8::cut(line, limit);
    // The cut leaves at most 56 bytes, so the end mark fits into the 57 of body.
    std::memcpy(body, line.data(), n);
    body[n] = '\0';
}

void format_entry_line(int16_t index, char* buffer)
{
    char body[57] = {};
    if (chooser_stream == nullptr || chooser_entries == nullptr || index < 0 || index >= listed_count) {
        buffer[0] = '\0';
        return;
    }
    // The stream may stand anywhere, after another line or the details view, so each line seeks
    // for itself.
    std::fseek(chooser_stream, chooser_entries[index]->offset, SEEK_SET);
    entry_body_start(chooser_stream, body);
    // Padded to 20 and 56 characters: the columns stay with names and
    // comments in any script.
    auto padded = [](const char* text, size_t columns) {
        // Counts screen columns, not bytes. A name 3 columns wide gets 17 blanks; one of 20 or
        // more gets none and is not cut here.
        const size_t width = name_width(text);
        return std::string(text) + std::string(width < columns ? columns - width : 0, ' ');
    };
    std::snprintf(buffer, CHOICE_TEXT_SIZE, "%s%s", padded(chooser_entries[index]->name, 20).c_str(),
                  padded(body, 56).c_str());
}

// Owns the stream from here on: each return has closed it. F4 goes round the loop, collecting the
// entries again in the other order.
int32_t choose_file_entry(int16_t kind, const char* display_name, const char* file_name, char* entry_name,
                          FILE* stream)
{
    for (;;) {
        // Sorting moves the pointers and not the records, so each pass first puts pointer k back
        // on record k.
        for (int k = 0; k < MAX_ENTRY_CHOICES; ++k) {
            entry_choice_ptrs[k] = &entry_choices[k];
            entry_attributes[k] = 1;
        }
        chooser_kind_name = display_name;
        chooser_stream = stream;
        chooser_entries = entry_choice_ptrs;
        text_screen_header();
        listed_count = collect_file_entries(stream, entry_choice_ptrs, nullptr);
        if (listed_count <= 0) {
            show_engine_message(0, "File doesn't contain any valid entries");
            std::fclose(stream);
            chooser_stream = nullptr;
            return -2;
        }
        if (entry_list_sorted == 1)
            sort_fixed_records(entry_choice_ptrs, listed_count, sizeof(EntryChoice*), compare_list_names);
        // Done after the sort: the list returns an index, which must mean the same entry in
        // entry_names and entry_choice_ptrs.
        for (int16_t k = 0; k < listed_count; ++k)
            entry_names[k] = entry_choice_ptrs[k]->name;
        const std::string instructions = std::string("Press F6 to select different file, F2 for details, F4 to "
                                                     "toggle sort ") + (entry_list_sorted == 1 ? "off" : "on");
        const std::string title = std::string(display_name) + " Selection\nFile: " + file_name;
        char speed[SPEED_TEXT_MAX + 1];
        // The list gets a copy, so entry_name keeps its text until an entry is chosen.
        std::snprintf(speed, sizeof speed, "%s", entry_name);
        // Parameter sets are listed by whole lines from format_entry_line, 20 + 56 = 76 columns;
        // the other kinds by name alone.
        const bool lines = kind == CHOOSE_PARAMETER_SET;
        const int16_t chosen = text_choice_list(
            8, title.c_str(), nullptr, instructions.c_str(), listed_count, lines ? nullptr : entry_names,
            entry_attributes, static_cast<int16_t>(lines ? 1 : 0), static_cast<int16_t>(lines ? 16 : 0),
            static_cast<int16_t>(lines ? 76 : 0), 0, lines ? format_entry_line : nullptr, speed, nullptr,
            file_entry_details_key);
        if (chosen == ENTRY_LIST_F4) {
            // The entries are read again from the start of the text, where select_file_entry had
            // put the stream.
            file_rewind_text(stream);
            entry_list_sorted = entry_list_sorted == 1 ? 0 : 1;
            continue;
        }
        std::fclose(stream);
        chooser_stream = nullptr;
        chooser_entries = nullptr;
        if (chosen == ENTRY_LIST_F6)
            return -2;
        if (chosen < 0 || chosen >= listed_count)
            return -1;
        // 18 characters and the end mark fill the 19 bytes of entry_name.
        std::snprintf(entry_name, 19, "%.18s", entry_choice_ptrs[chosen]->name);
        return entry_choice_ptrs[chosen]->offset;
    }
}

int32_t select_file_entry(int16_t kind, const char* display_name, const char* mask, char* file_name,
                          char* entry_name)
{
    // Set when another file is wanted: the next pass then skips opening and goes straight to the
    // file list, without a "Can't find" message.
    bool retry = false;
    // The first file_name comes from the caller, so a failure to open it leads to the file list
    // silently; from the second attempt on it is reported.
    int attempts = 0;
    for (;;) {
        FILE* stream = nullptr;
        if (!retry) {
            ++attempts;
            // The file where the search finds it (a shipped file too).
            const std::string located = located_file(file_name);
            stream = located.empty() ? nullptr : file_open(located.c_str(), "rb");
        }
        if (stream == nullptr) {
            if (attempts > 1 && !retry) {
                show_engine_message(0, (std::string("Can't find ") + file_name).c_str());
            }
            retry = false;
            const std::string title = std::string("Select ") + display_name + " File";
            if (choose_file_name(title.c_str(), mask, file_name, file_name_size) < 0)
                return -1;
            continue;
        }
        // Must come before the first read of the stream. The one static buffer is enough because
        // choose_file_entry closes each stream before the next is opened.
        std::setvbuf(stream, chooser_stream_buffer, _IOFBF, sizeof chooser_stream_buffer);
        file_rewind_text(stream);   // after a byte-order mark
        const int32_t offset = choose_file_entry(kind, display_name, file_name, entry_name, stream);
        if (offset == -2) {
            retry = true;
            continue;
        }
        if (offset < 0)
            return -1;
        // The stream is already closed here. When a loader fails, continue goes to the outer loop
        // with retry still false, so the same file is opened and listed again.
        switch (kind) {
        case CHOOSE_IFS:
            if (read_ifs_definition() != 0)
                continue;
            fractal_type = type_named(ifs_is_3d != 0 ? "*ifs3d" : "ifs");
            current_type_entry = &fractalspecific[fractal_type];
            load_type_defaults();
            return 0;
        case CHOOSE_PARAMETER_SET:
            return offset;
        case CHOOSE_LSYSTEM:
            if (load_l_system_entry() == 0)
                return 0;
            continue;
        default:
            if (load_formula_entry(entry_name, 1) == 0)
                return 0;
            continue;
        }
    }
}

int16_t select_parameter_set()
{
    HelpTopicScope topic(22);
    const int32_t offset = select_file_entry(CHOOSE_PARAMETER_SET, "Parameter Set", "*.par", parmfile,
                                             par_entry_name);
    // 0 is a valid offset, that of an entry at the very start of the file; only a negative value
    // means that nothing was chosen.
    if (offset < 0)
        return 0;
    FILE* stream = file_open(parmfile, "rb");
    if (stream == nullptr)
        return 0;
    std::fseek(stream, offset, SEEK_SET);
    return load_par_entry(stream);
}
