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
    std::string entry(const std::string& name) const { return entry_text_of(text_of(dir_ + "/kelvaron.par"), name); }
    // Runs the script's lines in a window session (text screens or the
    // Windows dialogs), then writes the entry "idle" of the image with
    // Save Current Parameters; the session ends idle.
    Outcome session(const std::string& args, bool text_prompts, const std::string& lines)
    {
        fs::remove(dir_ + "/kelvaron.par");
        return window(args, text_prompts, lines + "\nkey b\nkey Down\ntext idle\nkey Enter");
    }
    // The script's lines alone, in a window session of an 80 x 60 image.
    Outcome window(const std::string& args, bool text_prompts, const std::string& lines)
    {
        write_ini(std::string("[Pelgrave]\nImageWidth=80\nImageHeight=60\nKelvaronMenus=") + (text_prompts ? "1" : "0") +
                  "\n");
        std::ofstream(dir_ + "/script.txt") << lines << "\n";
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
        {"a formula without parameters", "key t\ntext formula\nkey Enter\ntext kelvquad\nkey Enter",
         "formulaname=KelvQuad"},
        {"a type without parameters", "key t\ntext unity\nkey Enter", "type=unity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The form's Enter comes once the form waits for it.
        const Outcome r = session("maxiter=40", true, std::string(c.typed) + "\ndumpcells form.txt\nkey Enter");
        EXPECT_TRUE(contains(text_of(dir_ + "/form.txt"), "No changeable parameters;")) << text_of(dir_ + "/form.txt");
        EXPECT_EQ(r.status, 3) << r.errors;
        EXPECT_TRUE(contains(r.errors, "unscripted wait in GetMessage: the queue is empty")) << r.errors;
        const std::string idle = entry("idle");
        EXPECT_TRUE(contains(idle, c.holds)) << idle;
    }
}

// The calculation status a saved image's record holds (offset 202 of block
// 001, in its first sub-block), or -100 when it has none; `set` writes one.
size_t status_at(const std::vector<uint8_t>& gif)
{
    static const std::string text = "!\xFF\x0Bkelvaron001";
    static const std::vector<uint8_t> id(text.begin(), text.end());
    const auto at = std::search(gif.begin(), gif.end(), id.begin(), id.end());
    if (at == gif.end() || size_t(gif.end() - at) < id.size() + 1 + 204)
        return 0;
    return size_t(at - gif.begin()) + id.size() + 1 + 202;
}
int record_status(const std::string& path)
{
    const std::vector<uint8_t> gif = read_bytes(path);
    const size_t at = status_at(gif);
    return at == 0 ? -100 : int16_t(gif[at] | (gif[at + 1] << 8));
}
void set_record_status(const std::string& path, int16_t status)
{
    std::vector<uint8_t> gif = read_bytes(path);
    const size_t at = status_at(gif);
    ASSERT_NE(at, 0u);
    gif[at] = uint8_t(status & 0xFF);
    gif[at + 1] = uint8_t((status >> 8) & 0xFF);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
}
// The image data of a saved image, before its settings blocks (which hold
// the calculation time).
std::vector<uint8_t> image_data(const std::string& path)
{
    const std::vector<uint8_t> gif = read_bytes(path);
    static const std::string text = "!\xFF\x0Bkelvaron";
    static const std::vector<uint8_t> blocks(text.begin(), text.end());
    return std::vector<uint8_t>(gif.begin(), std::search(gif.begin(), gif.end(), blocks.begin(), blocks.end()));
}

// A restore that a command typed at once interrupts (File/Open, then Save
// As at once) is saved as what it is: its record says it holds no finished
// image, and a restore of it in batch draws it again from its settings (the
// pixels of the image it came from).  Images recorded as complete, or as an
// interrupted save (0), restore as before: shown as they are.
TEST_F(DesktopWindow, ARestoreInterruptedBeforeItsSaveIsSavedUnfinishedAndDrawnAgain)
{
    write_ini("[Pelgrave]\nImageWidth=80\nImageHeight=60\n");
    ASSERT_EQ(run("batch=yes maxiter=200 savename=whole.gif").status, 0);
    ASSERT_EQ(record_status(dir_ + "/whole.gif"), 4);
    const Outcome r = window("", false, "file whole.gif\nkey r\nfile part.gif\nkey s");
    EXPECT_EQ(r.status, 3) << r.errors;
    ASSERT_TRUE(fs::exists(dir_ + "/part.gif")) << r.errors;
    EXPECT_EQ(record_status(dir_ + "/part.gif"), -1);
    EXPECT_NE(image_data(dir_ + "/part.gif"), image_data(dir_ + "/whole.gif")) << "the restore was cut short";

    const Outcome again = run("batch=yes part.gif savename=again.gif");
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(image_data(dir_ + "/again.gif"), image_data(dir_ + "/whole.gif"));
    EXPECT_EQ(record_status(dir_ + "/again.gif"), 4);

    // Shown as they are: a complete image, and one whose save was
    // interrupted (here a part of the image over the whole one's record).
    fs::copy_file(dir_ + "/part.gif", dir_ + "/cut.gif");
    set_record_status(dir_ + "/cut.gif", 0);
    for (const char* name : {"whole.gif", "cut.gif"}) {
        SCOPED_TRACE(name);
        fs::remove(dir_ + "/shown.gif");
        const Outcome shown = run(std::string("batch=yes ") + name + " savename=shown.gif");
        EXPECT_EQ(shown.status, 0) << shown.errors;
        EXPECT_EQ(image_data(dir_ + "/shown.gif"), image_data(dir_ + "/" + name));
    }
}

// Save As shows the progress box while it writes, which holds the focus
// (its Cancel button) and goes when the file is written: the main window is
// the active one again, and a key typed once the session waits (here a
// second Save As) reaches it.
TEST_F(DesktopWindow, AKeyTypedAfterASaveReachesTheMainWindow)
{
    const Outcome r = window("maxiter=40", false,
                             "key s\nfile first.gif\ndumpmodel " + dir_ + "/idle.txt\nkey s\nfile second.gif");
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_TRUE(fs::exists(dir_ + "/first.gif")) << r.errors;
    EXPECT_TRUE(fs::exists(dir_ + "/idle.txt")) << "the session went idle after the first save";
    EXPECT_TRUE(fs::exists(dir_ + "/second.gif")) << "the key typed after the save reached the main window";
}

} // namespace
