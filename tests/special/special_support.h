// Shared pieces of the self-drawing types' tests: the exact fixtures written
// by tools/special_fixtures.py, and a harness whose event polls (both the
// drawing loops' poll_events and the engine's poll_engine_keys) count, an
// event standing from the Nth call on.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_harness.h"

#include "engine/resume.h"
#include "formulas/type_table.h"
#include "platform/headless.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/memory_manager.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace special_test {

struct Fixture {
    int width = 0, height = 0;
    std::vector<int> values;   // row by row
};

inline Fixture load_fixture(const std::string& name)
{
    std::ifstream in(std::string(PELGRAVE_TEST_DATA) + "/special/fixtures.txt");
    std::string line;
    Fixture f;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        std::string word, fixture_name;
        head >> word >> fixture_name;
        if (word != "fixture" || fixture_name != name)
            continue;
        head >> f.width >> f.height;
        for (int y = 0; y < f.height && std::getline(in, line); ++y) {
            std::istringstream row(line);
            int v;
            while (row >> v)
                f.values.push_back(v);
        }
        break;
    }
    EXPECT_EQ(f.values.size(), size_t(f.width) * size_t(f.height)) << "fixture " << name;
    return f;
}

inline std::string fixture_rule(const std::string& name)
{
    std::ifstream in(std::string(PELGRAVE_TEST_DATA) + "/special/fixtures.txt");
    std::string word, n, rule;
    while (in >> word)
        if (word == "rule" && in >> n >> rule && n == name)
            return rule;
    return "";
}

inline int16_t type_named(const char* name)
{
    for (int16_t t = 0; t < num_fractal_types; ++t)
        if (fractalspecific[t].name && std::string(fractalspecific[t].name) == name)
            return t;
    ADD_FAILURE() << "no type " << name;
    return 0;
}

// Every box text shown since the last clear.
inline std::vector<std::string> box_texts()
{
    std::vector<std::string> texts;
    for (const auto& e : headless::events_of(headless::EventKind::Box))
        texts.push_back(e.text);
    return texts;
}

// Resume data as 16-bit words after the version (the exact bytes written).
inline std::vector<int16_t> resume_words()
{
    std::vector<int16_t> words;
    if (resume_handle == 0)
        return words;
    std::vector<uint8_t> bytes(static_cast<size_t>(resume_length), 0);
    copy_from_handle(bytes.data(), 1, resume_length, 0, resume_handle);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        words.push_back(int16_t(bytes[i] | (bytes[i + 1] << 8)));
    return words;
}

// Replaces the resume data by the version word and these bytes.
inline void set_resume_bytes(uint16_t version, const std::vector<uint8_t>& bytes)
{
    resume_alloc(int16_t(bytes.size() + 2), int16_t(version));
    for (uint8_t b : bytes)
        resume_put(1, const_cast<uint8_t*>(&b), 0);
}

inline std::vector<uint8_t> words_as_bytes(std::initializer_list<int16_t> words)
{
    std::vector<uint8_t> b;
    for (int16_t w : words) {
        b.push_back(uint8_t(uint16_t(w) & 0xFF));
        b.push_back(uint8_t(uint16_t(w) >> 8));
    }
    return b;
}

class SpecialTest : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        kept_poll_events_ = poll_events;
        poll_events = engine_test::counting_engine_poll;
        usable_colors = 236;
        map_specified = 0;
        colours_named = 0;
        saved_palette_pending = 0;
        rseed = 3;
        rseed_given = 1;
        headless::clear_events();
    }
    void TearDown() override
    {
        poll_events = kept_poll_events_;
        EngineTest::TearDown();
    }

    // The type with its defaults on a fresh image of the size and colours.
    void use(const char* type, int16_t width, int16_t height, int16_t colors = 256)
    {
        use_type(type_named(type));
        xdots = width;
        ydots = height;
        color_count = colors;
    }

    // Draws with an event from the Nth poll on (0: none); the driver's result.
    int16_t draw(int interrupt_at = 0)
    {
        engine_test::interrupt_at_poll = interrupt_at;
        return render();
    }

    // Continues the interrupted image on the same buffer.
    int16_t continue_drawing()
    {
        engine_test::poll_count = 0;
        return resume();
    }

    // Resumes the image with the given resume data on a cleared buffer.
    int16_t resume_with(uint16_t version, const std::vector<uint8_t>& bytes)
    {
        make_image(xdots, ydots, color_count);
        set_resume_bytes(version, bytes);
        calc_status = 2;
        return continue_drawing();
    }

    std::vector<int> pixels() const
    {
        std::vector<int> v;
        for (int y = 0; y < ydots; ++y)
            for (int x = 0; x < xdots; ++x)
                v.push_back(dib_get_pixel(int16_t(x), int16_t(y)));
        return v;
    }

private:
    int16_t (*kept_poll_events_)() = nullptr;
};

}  // namespace special_test
