// The keyword writer: which tokens an image writes, the wrapping of body
// lines, the palette text with its runs, and the round trip through the
// keyword reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/calc_setup.h"
#include "engine/drawing.h"
#include "files/color_map_files.h"
#include "files/comments.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_rows_view.h"
#include "files/parameter_keywords.h"
#include "files/startup_args.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "platform/headless.h"
#include "services/palette.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"

namespace {

// The state of a start-up run without kvsetup.ini.
void fresh_state()
{
    first_time_init = 0;
    batch = 0;
    debugflag = 0;
    calc_status = -1;
    map_file_name[0] = '\0';
    std::strcpy(restore_name, "./");
    set_default_options();
    reset_fractal_defaults();
    clear_comment_slots();
    maxlinelength = 72;
    recordcolors = 'a';
    xdots = 640;
    ydots = 480;
    for (int k = 0; k < 256; ++k)
        for (int m = 0; m < 3; ++m)
            color_palette[k][m] = uint8_t((k * (m + 1)) & 63);
}

void apply(const std::string& keywords)
{
    std::istringstream in(keywords);
    std::string token;
    while (in >> token) {
        std::vector<char> text(token.begin(), token.end());
        text.push_back('\0');
        process_keyword(text.data(), 0);
    }
}

// The settings in force after the keywords, with the image's math set up
// (pixel steps, the arithmetic in use).
void image_of(const std::string& keywords)
{
    fresh_state();
    apply(keywords);
    setup_image_math();
}

std::string body(const char* colors = "n", int16_t colors_only = 0, int16_t count = 256)
{
    std::string text;
    EXPECT_TRUE(parameter_keywords_text(text, colors, colors_only, count, 0, 0));
    return text;
}

// The tokens of a body, continuation lines joined as the reader joins them.
std::vector<std::string> tokens_of(const std::string& text)
{
    std::string joined;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\\') {
            line.pop_back();
            joined += line.substr(2);
        } else {
            joined += line.substr(2) + " ";
        }
    }
    std::vector<std::string> tokens;
    std::istringstream in(joined);
    std::string token;
    while (in >> token)
        tokens.push_back(token);
    return tokens;
}

}   // namespace

TEST(ParameterKeywords, Explore)
{
    image_of("type=mandel");
    std::printf("%s", body("y").c_str());
}
