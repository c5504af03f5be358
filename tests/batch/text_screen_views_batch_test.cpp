// The text screens as a user of the text prompts sees them, in window
// sessions of the program driven by a headless script: what is typed into a
// text field shows as typed, the status screen's two pages show nothing of
// each other, and a whole-number parameter shows, on the status screen and
// in its type's parameter form, the whole number that its drawing uses.
#include "batch_fixture.h"

#include <cstring>
#include <set>
#include <sstream>

namespace {

class TextScreenViews : public BatchRun {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        write_ini("[Pelgrave]\nImageWidth=64\nImageHeight=48\nKelvaronMenus=1\n");
    }
    // A window session: the first image is drawn, then the script's steps
    // come; it ends at the wait for the input that the script no longer gives.
    void session(const std::string& args, const std::string& script)
    {
        // Through a file: the steps may hold any character.
        std::ofstream(dir_ + "/script.txt") << "dumpcells start.txt\n" << script;
        const Outcome r = run(args, "@" + dir_ + "/script.txt");
        EXPECT_EQ(r.status, 3) << r.errors;
        EXPECT_NE(r.errors.find("unscripted wait"), std::string::npos) << "the session did not end idle: " << r.errors;
    }
    // The 25 text rows of a cell dump (empty when it was not written).
    std::vector<std::string> rows_of(const std::string& name) const
    {
        std::istringstream in(text_of(dir_ + "/" + name));
        std::vector<std::string> rows;
        std::string line;
        while (rows.size() < 25 && std::getline(in, line))
            rows.push_back(line);
        return rows;
    }
};

// The script step that types one character.
std::string typed(char c)
{
    if (c == '"')   // the script's quote: sent as the key transition
        return "keydown 222 char 34\nkeyup 222\n";
    if (c == ' ' || c == '#' || c == ';')
        return std::string("char \"") + c + "\"\n";
    return std::string("char ") + c + "\n";
}

// The texts of rows 1 to 24: the runs of characters that two or more blanks
// part.
std::set<std::string> fragments(const std::vector<std::string>& rows)
{
    std::set<std::string> out;
    for (size_t r = 1; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        size_t at = 0;
        while (at < row.size()) {
            while (at < row.size() && row[at] == ' ')
                ++at;
            size_t end = at;
            while (end < row.size() && !(row[end] == ' ' && (end + 1 == row.size() || row[end + 1] == ' ')))
                ++end;
            if (end > at)
                out.insert(row.substr(at, end - at));
            at = end;
        }
    }
    return out;
}

std::string trimmed(std::string text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    text = text.substr(first);
    return text.substr(0, text.find(' '));
}

}  // namespace

TEST_F(TextScreenViews, EveryPrintableCharacterTypedIntoATextFieldShowsAsItself)
{
    std::string all;
    for (int c = 32; c <= 126; ++c)
        all += char(c);
    // The command-string prompt holds 60 characters: the characters in two
    // halves, each typed into the prompt and dumped.
    const std::string halves[2] = {all.substr(0, 48), all.substr(48)};
    std::string script;
    for (int h = 0; h < 2; ++h) {
        script += "char g\n";
        for (char c : halves[h])
            script += typed(c);
        script += "dumpcells half" + std::to_string(h) + ".txt\nkey Escape\n";
    }
    session("", script);
    for (int h = 0; h < 2; ++h) {
        SCOPED_TRACE(halves[h]);
        const std::vector<std::string> rows = rows_of("half" + std::to_string(h) + ".txt");
        ASSERT_EQ(rows.size(), 25u);
        bool shown = false;
        for (const std::string& row : rows)
            shown = shown || row.find(halves[h]) != std::string::npos;
        EXPECT_TRUE(shown) << "the prompt shows:\n" << text_of(dir_ + "/half" + std::to_string(h) + ".txt").substr(0, 2100);
    }
}

// The developer page (F7) over the status page, and Backspace back to the
// status page: each page blanks what the other wrote.
TEST_F(TextScreenViews, TheStatusPagesShowNothingOfEachOther)
{
    session("type=formula formulafile=kelvaron.frm formulaname=KelvMandJul params=0.25/-0.5",
            "key Tab\ndumpcells status.txt\nkey F7\ndumpcells developer.txt\nkey Backspace\n"
            "dumpcells again.txt\nkey Escape\n");
    const std::vector<std::string> status = rows_of("status.txt"), developer = rows_of("developer.txt"),
                                   again = rows_of("again.txt");
    ASSERT_EQ(status.size(), 25u);
    ASSERT_EQ(developer.size(), 25u);
    ASSERT_EQ(again.size(), 25u);
    const std::set<std::string> first = fragments(status), second = fragments(developer);
    ASSERT_TRUE(first.count("Fractal type: formula") == 1 && first.count("kelvmandjul") == 1 &&
                first.count("1: 0.250000000") == 1)
        << text_of(dir_ + "/status.txt");
    ASSERT_EQ(second.count("Top Secret Developer's Screen"), 1u) << text_of(dir_ + "/developer.txt");
    for (const std::string& text : first)
        EXPECT_EQ(second.count(text), 0u) << "the developer page shows the status page's \"" << text << "\"";
    // Back on the status page, it is as it was first drawn.
    for (size_t r = 0; r < 25; ++r)
        EXPECT_EQ(again[r], status[r]) << "row " << r;
}

// A parameter whose prompt begins with "+" holds a double and is shown as a
// whole number: the status screen (Tab) and the type's parameter form show
// the one the drawing uses, so that typing what they show draws the same
// image; the cases are halves and negatives, where truncation toward zero,
// rounding and flooring part.  The count of intervals of the grid types is
// shown the same way but draws as the real it is (a grid of 2.5 intervals,
// a negative count joining the points), and the form's Enter keeps it.
TEST_F(TextScreenViews, WholeNumberParametersShowTheWholeNumberTheDrawingUses)
{
    struct Case {
        const char* args;
        std::vector<std::string> params;
        size_t param;        // which of params (from 1) is the case's
        const char* label;   // its row in the form
        const char* whole;   // the whole number shown
        const char* other;   // a whole number beside it that draws otherwise (null: none does)
        bool drawn_as_shown = true;   // false: the held real draws otherwise than the whole number shown
    };
    const char* const intervals = "# of intervals (<0 = connect)";
    const Case cases[] = {
        {"type=lsystem lname=kv_weed", {"2.5"}, 1, "Order", "2", "3"},
        {"type=lsystem lname=kv_weed", {"-2.5"}, 1, "Order", "-2", nullptr},
        {"type=diffusion rseed=7", {"10.5", "0", "0"}, 1, "Border size", "10", "11"},
        {"type=lyapunov", {"-2.5", "0.5"}, 1, "Order (integer)", "-2", "-3"},
        {"type=dynamic", {"-2.5"}, 1, intervals, "-2", "-3", false},
        {"type=dynamic", {"2.5"}, 1, intervals, "2", "3", false},
        {"type=dynamic", {"-0.5"}, 1, intervals, "0", "-1", false},
        {"type=mandelcloud", {"-2.5"}, 1, intervals, "-2", "-3", false},
        {"type=mandelcloud", {"2.5"}, 1, intervals, "2", "3", false},
        // Switches that any value but 0 turns on show as on.
        {"type=plasma rseed=5", {"2", "0.5"}, 2, "Algorithm (0 = original, 1 = new)", "1", "0"},
        {"type=ant rseed=3", {"1100", "100000", "1", "1", "0.5"}, 5, "Wrap?", "1", "0"},
        // The drawing writes back what it takes.
        {"type=frothybasin", {"2.5", "0", "1.02871376822"}, 1, "Apply mapping once (1) or twice (2)", "1", "2"},
        {"type=newton", {"-2.5"}, 1, "Polynomial Degree (>= 2)", "3", "4"},
    };
    auto params_with = [](const Case& c, const std::string& value) {
        std::string text = "params=";
        for (size_t k = 0; k < c.params.size(); ++k)
            text += (k > 0 ? "/" : "") + (k + 1 == c.param ? value : c.params[k]);
        return text;
    };
    for (const Case& c : cases) {
        const std::string held = c.params[c.param - 1];
        SCOPED_TRACE(std::string(c.args) + " " + params_with(c, held));
        std::filesystem::remove(dir_ + "/tab.txt");
        std::filesystem::remove(dir_ + "/form.txt");
        session(std::string(c.args) + " " + params_with(c, held),
                "key Tab\ndumpcells tab.txt\nkey Escape\nkey z\ndumpcells form.txt\nkey Escape\n");

        // The status screen: "Params", then "%3d: " and the value, four to a row.
        const std::vector<std::string> tab = rows_of("tab.txt");
        std::string tab_value;
        char tag[16];
        std::snprintf(tag, sizeof tag, "%3zu: ", c.param);
        bool params_row = false;
        for (const std::string& row : tab) {
            params_row = params_row || row.find("Params ") != std::string::npos;
            const size_t at = row.find(tag);
            if (params_row && at != std::string::npos && tab_value.empty())
                tab_value = trimmed(row.substr(at + std::strlen(tag), 12));
        }
        EXPECT_EQ(tab_value, c.whole) << text_of(dir_ + "/tab.txt").substr(0, 2100);

        // The parameter form: the row's label, then its value.
        std::string form_value;
        for (const std::string& row : rows_of("form.txt")) {
            const size_t at = row.find(std::string(c.label) + "  ");
            if (at != std::string::npos && form_value.empty())
                form_value = trimmed(row.substr(at + std::strlen(c.label)));
        }
        EXPECT_EQ(form_value, c.whole) << text_of(dir_ + "/form.txt").substr(0, 2100);

        // What the views show draws the held value's image; the other whole
        // number does not, so the case tells the rules apart.
        auto draw = [&](const std::string& value, const std::string& name) {
            const Outcome r = run("batch=yes overwrite=yes " + std::string(c.args) + " " + params_with(c, value) +
                                  " savename=" + name);
            EXPECT_EQ(r.status, 0) << r.errors;
        };
        draw(held, "held.gif");
        draw(c.whole, "shown.gif");
        if (c.drawn_as_shown) {
            EXPECT_EQ(differing_pixels("held.gif", "shown.gif"), 0);
        } else {
            EXPECT_GT(differing_pixels("held.gif", "shown.gif"), 0) << "the count is drawn as its whole part";
            // The form's Enter keeps the held real, not the whole number it shows.
            std::filesystem::remove(dir_ + "/entered.gif");
            session(std::string(c.args) + " " + params_with(c, held), "key z\nkey Enter\nkey s\nfile entered.gif\n");
            EXPECT_EQ(differing_pixels("held.gif", "entered.gif"), 0);
        }
        if (c.other != nullptr) {
            draw(c.other, "other.gif");
            EXPECT_GT(differing_pixels("held.gif", "other.gif"), 0) << "the case does not tell " << c.whole
                                                                    << " from " << c.other;
        }
    }
}
