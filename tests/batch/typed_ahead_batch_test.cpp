// Keys typed before the screen of a command shows, in window sessions of the
// program driven by a headless script: typed while an image is still drawn
// (as someone does who types quickly, or while a slow image is drawn) or
// before the window manager moved the focus to the screen's window, they
// reach the screen or dialog the command opens, as they do when typed once
// it shows.
#include "batch_fixture.h"

#include <sstream>

namespace {

namespace fs = std::filesystem;

class TypedAhead : public BatchRun {
protected:
    std::vector<std::string> parameter_files() const
    {
        std::vector<std::string> out;
        for (const std::string& f : files())
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".par") == 0)
                out.push_back(f);
        return out;
    }
};

// Each row's command and the first key for its screen are typed at once,
// two ways: from the very start of the session, while the first image is
// drawn (the engine reads them only after it stopped), and once the program
// is idle, the first key typed in the main window (as a display reports a
// key typed before the window manager gave the focus to the window the
// program opened).  Either way the screen opens after they were typed.  Once
// the program is idle again, "Save Current Parameters" writes the entry
// "idle" of what they did.  Each first key counts: the row to the Name of
// the entry, to the second parameter, the first letter of the type, the step
// to the file beside "..", the move to the second parameter's edit.
TEST_F(TypedAhead, KeysTypedBeforeAScreenShowsReachIt)
{
    ASSERT_EQ(run("batch=yes type=julia params=0.3/0.6 maxiter=60 savename=src.gif").status, 0);
    struct Case {
        const char* screen;
        int text_prompts;     // 1: Kelvaron-style prompts, 0: Windows dialogs
        const char* command;  // the command's key
        const char* first;    // the first key typed for its screen
        const char* rest;     // the script steps after it
        const char* entry;    // the entry of kelvaron.par that shows what they did
        const char* holds;    // what that entry says
    };
    const Case cases[] = {
        {"Save Current Parameters", 0, "b", "Down", "text QQ; key Enter", "QQ", "type=mandel"},
        {"the type parameter form", 1, "z", "Down", "text 0.5; key Enter", "idle", "params=0/0.5"},
        {"the type list", 1, "t", "j", "text ulia; key Enter; key Enter", "idle", "type=julia"},
        {"the file chooser", 1, "r", "Right", "key Enter", "idle", "type=julia"},
        {"the type parameter dialog", 0, "z", "Tab", "text 0.5; key Enter", "idle", "params=0/0.5"},
    };
    for (const Case& c : cases) {
        const std::string keys = std::string("key ") + c.command + "; key " + c.first;
        for (const std::string& typed : {keys + "; " + c.rest, "dumpcells first.txt; " + keys + " active; " + c.rest}) {
            SCOPED_TRACE(std::string(c.screen) + ": " + typed);
            for (const std::string& f : parameter_files())
                fs::remove(dir_ + "/" + f);
            write_ini("[Pelgrave]\nImageWidth=64\nImageHeight=48\nKelvaronMenus=" + std::to_string(c.text_prompts) +
                      "\n");
            std::ofstream(dir_ + "/script.txt")
                << typed << "\ndumpcells idle.txt\nkey b\nkey Down\ntext idle\nkey Enter\n";
            const Outcome r = run("maxiter=60", "@" + dir_ + "/script.txt");
            EXPECT_EQ(r.status, 3) << r.errors;
            EXPECT_TRUE(contains(r.errors, "unscripted wait in GetMessage: the queue is empty"))
                << "the session did not end idle: " << r.errors;
            EXPECT_EQ(parameter_files(), std::vector<std::string>{"kelvaron.par"});
            const std::string par = text_of(dir_ + "/kelvaron.par");
            EXPECT_FALSE(entry_text_of(par, "idle").empty()) << par;
            const std::string entry = entry_text_of(par, c.entry);
            EXPECT_TRUE(contains(entry, std::string(" ") + c.holds + " ") ||
                        contains(entry, std::string(" ") + c.holds + "\n"))
                << par;
        }
    }
}

}   // namespace
