/*
 * Keeps four raw comment texts and turns them into the finished lines in par_comments. Splitting
 * the keyword value at slashes fills the slots; expansion later walks each slot, replacing $name$
 * variables and handling underscores and backslashes. Variable values come from the clock or from
 * engine state at the moment of expansion, so the raw texts can be expanded again with fresh
 * values.
 */
#include "files/comments.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/utf8.h"

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "services/messages.h"
#include "services/service_hooks.h"
#include "services/timing.h"

char comment_texts[4][COMMENT_SLOT] = {};

namespace {
std::time_t system_clock_now() { return std::time(nullptr); }

// The 24-character standard time text: "Www Mmm dd hh:mm:ss yyyy".
std::string time_text()
{
    // The day is padded to three columns and the times to two digits, so each part has a fixed
    // offset that comment_variable_value relies on: in "Sun Jan  5 09:03:07 2025" the day is at 8,
    // the hour at 11 and the year at 20.
    std::time_t now = comment_clock();
    std::tm parts{};
    localtime_r(&now, &parts);
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[parts.tm_wday % 7],
                  months[parts.tm_mon % 12], parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  1900 + parts.tm_year);
    return text;
}
} // namespace

std::time_t (*comment_clock)() = system_clock_now;

void split_comment_keyword(const char* value)
{
    const char* p = value;
    for (int slot = 0; slot < 4; ++slot) {
        // A slash always separates, so no text can contain one. With "a//b", slot 0 takes "a",
        // slot 1 keeps its old text, slot 2 takes "b" and slot 3 is not reached.
        const char* slash = std::strchr(p, '/');
        size_t len = slash != nullptr ? size_t(slash - p) : std::strlen(p);
        if (len > 0) {
            // A field longer than its slot is cut before a character, never in it.
            size_t n = utf8::cut(std::string_view(p, len), size_t(COMMENT_SLOT));
            // Clearing first removes the tail of a longer earlier text and ends any text shorter
            // than the slot.
            std::memset(comment_texts[slot], 0, COMMENT_SLOT);
            std::memcpy(comment_texts[slot], p, n);
        }
        if (slash == nullptr)
            break;
        p = slash + 1;
    }
}

void clear_comment_slots()
{
    std::memset(comment_texts, 0, sizeof comment_texts);
}

const char* comment_variable_value(const char* name, char* buffer)
{
    const std::string t = time_text();
    auto part = [&](size_t from, size_t count) {
        std::snprintf(buffer, 40, "%s", t.substr(from, count).c_str());
        return buffer;
    };
    if (std::strcmp(name, "year") == 0) return part(20, 4);
    if (std::strcmp(name, "month") == 0) return part(4, 3);
    if (std::strcmp(name, "day") == 0) return part(8, 2);
    if (std::strcmp(name, "hour") == 0) return part(11, 2);
    if (std::strcmp(name, "min") == 0) return part(14, 2);
    if (std::strcmp(name, "sec") == 0) return part(17, 2);
    if (std::strcmp(name, "time") == 0) return part(11, 8);
    if (std::strcmp(name, "date") == 0) {
        // Month and day are taken together with their padding, giving for example "Jan  5, 2025".
        std::snprintf(buffer, 40, "%s, %s", t.substr(4, 6).c_str(), t.substr(20, 4).c_str());
        return buffer;
    }
    if (std::strcmp(name, "calctime") == 0) {
        format_elapsed_time(buffer, calc_time);
        return buffer;
    }
    if (std::strcmp(name, "version") == 0) {
        std::snprintf(buffer, 40, "%d", int(settings_version));
        return buffer;
    }
    if (std::strcmp(name, "patch") == 0) {
        std::snprintf(buffer, 40, "%d", int(patch_level));
        return buffer;
    }
    if (std::strcmp(name, "xdots") == 0) {
        std::snprintf(buffer, 40, "%d", int(xdots));
        return buffer;
    }
    if (std::strcmp(name, "ydots") == 0) {
        std::snprintf(buffer, 40, "%d", int(ydots));
        return buffer;
    }
    if (std::strcmp(name, "vidkey") == 0) {
        get_video_key_name(0, buffer);
        return buffer;
    }
    std::string text = "Unknown comment variable ";
    text += name;
    show_engine_message(0, text.c_str());
    buffer[0] = '\0';
    return buffer;
}

void expand_comment(char* out, const char* text)
{
    char name[13] = {};
    int name_len = 0;
    bool in_name = false;
    int written = 0;   // characters counted as written (values count whole)
    int stored = 0;    // characters in out
    // Three bytes are enough, because a UTF-8 character has at most four and its first one is
    // already stored.
    std::string past;  // the first bytes past the 56 stored: a character they cut goes whole
    const auto store = [&](char c) {
        if (stored < 56)
            out[stored++] = c;
        else if (past.size() < 3)
            past += c;
    };
    char previous = '\0';
    int k = 0;
    // Both the input read and the output counted are bounded by the slot size. A name still open
    // when the loop ends is discarded, so "cost $5" gives "cost ".
    for (; k < COMMENT_SLOT && text[k] != '\0' && written < COMMENT_SLOT; ++k) {
        const char c = text[k];
        const bool escaped = previous == '\\';
        if (c == '\\' && !escaped) {
            // dropped: the next character is literal
        } else if (c == '$' && !escaped) {
            if (in_name) {
                name[name_len] = '\0';
                char buffer[64];
                const char* value = comment_variable_value(name, buffer);
                const int len = int(std::strlen(value));
                // Stops at 59 bytes: the 56 that fit and the three that past can hold. The full
                // length is still added to written, so a value that overruns the line ends the
                // loop.
                for (int j = 0; j < len && written + j < 56 + 3; ++j)
                    store(value[j]);
                written += len;
                in_name = false;
            } else {
                in_name = true;
                name_len = 0;
            }
        } else if (in_name) {
            // Characters after the twelfth are dropped, which leaves room for the terminator.
            if (name_len < 12)
                name[name_len++] = c;
        } else if (c == '_' && !escaped) {
            store(' ');
            ++written;
        } else {
            store(c);
            ++written;
        }
        // An escaped backslash does not escape the character after it.
        previous = (escaped && c == '\\') ? '\0' : c;
    }
    // If 55 plain characters are followed by a two-byte one, its first byte is stored and its
    // second lands in past; the cut then shortens the line to 55.
    if (!past.empty())
        stored = int(utf8::cut(std::string(out, size_t(stored)) + past, size_t(stored)));
    // An empty text leaves out untouched, so the caller must have cleared it.
    if (text[0] != '\0')
        out[stored] = '\0';
}

void expand_comments_into_par_comments()
{
    for (int slot = 0; slot < 4; ++slot) {
        // The extra byte ends a text that fills its whole slot.
        char raw[COMMENT_SLOT + 1] = {};
        std::memcpy(raw, comment_texts[slot], COMMENT_SLOT);
        char out[COMMENT_SLOT] = {};
        expand_comment(out, raw);
        // Copies the whole slot, zero tail included, so nothing of the previous line remains.
        std::memcpy(par_comments[slot], out, COMMENT_SLOT);
    }
}
