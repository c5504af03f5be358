// Driving a text screen headless: keys go into the text window's ring in
// steps; whenever the screen waits on an empty ring the cells are taken as a
// snapshot (with the help topic of that moment) and the next step is typed.
// With no step left the wait ends the screen as an Escape would.
#pragma once
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "formulas/type_table.h"
#include "platform/headless.h"
#include "services/text_test_support.h"

namespace screen_test {

struct Snapshot {
    std::string cells[TEXT_ROWS];
    int16_t help_topic = 0;
    // The first row holding text, -1 for none.
    int row_of(const std::string& text) const
    {
        for (int r = 0; r < TEXT_ROWS; ++r)
            if (cells[r].find(text) != std::string::npos) return r;
        return -1;
    }
    bool has(const std::string& text) const { return row_of(text) >= 0; }
    // Whether each text appears, in order, each on a later row than the one
    // before.  A value form shows 55 characters of a label, so longer texts
    // are looked for by their first 55.
    bool in_order(std::initializer_list<const char*> texts) const
    {
        int last = -1;
        for (const char* t : texts) {
            const std::string shown = std::string(t).substr(0, 55);
            int found = -1;
            for (int r = last + 1; r < TEXT_ROWS && found < 0; ++r)
                if (cells[r].find(shown) != std::string::npos) found = r;
            if (found < 0) return false;
            last = found;
        }
        return true;
    }
};

inline std::vector<Snapshot> snapshots;
inline std::vector<std::vector<int>> steps;

// A step: characters as themselves, keys as 1000 + scan code.
inline std::vector<int> typed(const char* text)
{
    std::vector<int> codes;
    for (const char* p = text; *p; ++p) codes.push_back(static_cast<unsigned char>(*p));
    return codes;
}
inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline std::vector<int> key(int code) { return {code}; }
inline std::vector<int> repeat(int code, int times) { return std::vector<int>(static_cast<size_t>(times), code); }

inline void on_wait(const char*, const char*)
{
    Snapshot shot;
    for (int r = 0; r < TEXT_ROWS; ++r)
        shot.cells[r] = std::string(reinterpret_cast<const char*>(text_cells) + r * TEXT_COLUMNS, TEXT_COLUMNS);
    shot.help_topic = help_topic;
    snapshots.push_back(shot);
    if (steps.empty()) return;
    std::vector<int> next = steps.front();
    steps.erase(steps.begin());
    for (int code : next)
        text_window_put_key(static_cast<uint16_t>(code >= 1000 ? (code - 1000) << 8 : code));
}

// The index of the type row named so, -1 for none.
inline int16_t type_named(const char* name)
{
    for (int16_t k = 0; k < num_fractal_types; ++k)
        if (std::strcmp(fractalspecific[k].name, name) == 0) return k;
    return -1;
}

// The texts of the message boxes shown since the log was cleared.
inline std::vector<std::string> box_texts()
{
    std::vector<std::string> texts;
    for (const auto& e : headless::events_of(headless::EventKind::Box)) texts.push_back(e.text);
    return texts;
}

// Writes a fixture file and returns its path.
inline std::string write_fixture(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

class ScreenTest : public text_test::TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        snapshots.clear();
        steps.clear();
        display::set_unscripted_wait_handler(on_wait);
        stackscreen();
        pump();
    }
    // Queues steps; the first is typed at the screen's first wait.
    static void type_steps(std::initializer_list<std::vector<int>> list) { steps.assign(list); }
    static const Snapshot& shot(size_t k = 0)
    {
        static const Snapshot none;
        return k < snapshots.size() ? snapshots[k] : none;
    }
};

// Key codes (1000 + scan code) as the screens read them.
constexpr int ENTER = 13, ESC = 27;
constexpr int DOWN = 1080, UP = 1072, LEFT = 1075, RIGHT = 1077;
constexpr int F2 = 1060, F4 = 1062, F6 = 1064, F7 = 1065;

}   // namespace screen_test
