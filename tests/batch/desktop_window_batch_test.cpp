// Window sessions of the program, driven by a headless script as a user's
// keys drive it: what a dialog or text screen does with what is typed, and
// what the session leaves behind (the entry it writes of the image, the
// images it saves).
#include "batch_fixture.h"

#include <sstream>

namespace {

namespace fs = std::filesystem;

class DesktopWindow : public BatchRun {
protected:
    // The entry `name` of kelvaron.par, from its name to its closing brace.
    std::string entry(const std::string& name) const
    {
        std::istringstream in(text_of(dir_ + "/kelvaron.par"));
        std::string line, text;
        bool inside = false;
        while (std::getline(in, line)) {
            if (!inside) {
                std::istringstream words(line);
                std::string first;
                words >> first;
                inside = first == name;
            }
            if (inside) {
                text += line + "\n";
                if (line.find('}') != std::string::npos)
                    break;
            }
        }
        return text;
    }
    // Runs the script's lines in a window session (text screens or the
    // Windows dialogs), then writes the entry "idle" of the image with
    // Save Current Parameters; the session ends idle.
    Outcome session(const std::string& args, bool text_prompts, const std::string& lines)
    {
        fs::remove(dir_ + "/kelvaron.par");
        write_ini(std::string("[Pelgrave]\nImageWidth=64\nImageHeight=48\nKelvaronMenus=") + (text_prompts ? "1" : "0") +
                  "\n");
        std::ofstream(dir_ + "/script.txt") << lines << "\nkey b\nkey Down\ntext idle\nkey Enter\n";
        return run(args, "@" + dir_ + "/script.txt");
    }
};

// "0,25" (a decimal comma) or "1e" typed into a parameter's field, then
// Return: the message names the field, the form or dialog stays with that
// field selected, and what is typed next replaces the text refused.
TEST_F(DesktopWindow, ANumberThatIsNoNumberIsRefusedAndItsFieldTakesTheNextKeys)
{
    const struct {
        const char* what;
        bool text_prompts;
        const char* typed;
        const char* message;   // a part of the box's text
    } cases[] = {
        {"the parameter dialog", false, "text 0,25\nkey Tab\ntext 0.5",
         "Real Part of Parameter takes a number, written with"},
        {"the type parameter form", true, "text 1e\nkey Down\ntext 0.5",
         "Real Part of Parameter takes a number, written with"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ + "/box.ppm");
        const Outcome r = session("type=julia maxiter=40", c.text_prompts,
                                  std::string("key z\n") + c.typed + "\nboxshot box.ppm whole.ppm " + c.message +
                                      "\nkey Enter\ntext 0.3\nkey Enter");
        EXPECT_EQ(r.status, 3) << r.errors;
        EXPECT_TRUE(contains(r.errors, "unscripted wait in GetMessage: the queue is empty")) << r.errors;
        EXPECT_TRUE(fs::exists(dir_ + "/box.ppm")) << "the box naming the field was shown";
        const std::string idle = entry("idle");
        EXPECT_TRUE(contains(idle, " params=0.29999999999999999/0.5")) << idle;
    }
}

// A form with no changeable parameters ("No changeable parameters; Press
// ENTER to exit, ESC to back out, F1 for help": a formula that uses no
// parameter, a type that has none) is accepted by Enter, and the choice is
// drawn.
TEST_F(DesktopWindow, EnterAcceptsAFormWithNoChangeableParameters)
{
    const struct {
        const char* what;
        const char* typed;
        const char* holds;    // in the entry of the image drawn after it
    } cases[] = {
        {"a formula without parameters", "key t\ntext formula\nkey Enter\ntext kelvquad\nkey Enter\nkey Enter",
         "formulaname=KelvQuad"},
        {"a type without parameters", "key t\ntext unity\nkey Enter\nkey Enter", "type=unity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = session("maxiter=40", true, c.typed);
        EXPECT_EQ(r.status, 3) << r.errors;
        EXPECT_TRUE(contains(r.errors, "unscripted wait in GetMessage: the queue is empty")) << r.errors;
        const std::string idle = entry("idle");
        EXPECT_TRUE(contains(idle, c.holds)) << idle;
    }
}

} // namespace
