// The program in the Qt window reads and writes its numbers with "." as the
// decimal point whatever the user's locale: make test runs these tests in
// the C locale and again under de_DE.UTF-8, whose decimal point is ",", and
// set by Qt's start for the whole process.  A formula's decimal constants
// draw the pixels of batch in the C locale; the Fractal Parameters dialog
// shows "0.300000" and takes "0.25" as typed; the entries of the `b` form
// and of File/Save @Batchfile hold the numbers batch writes, and batch reads
// them back to the image the window shows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <langinfo.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/headless.h"
#include "platform/qt/qt_display.h"
#include "platform/windows.h"
#include "qt/qt_program.h"
#include "state/engine_state.h"
#include "support/gif_pixels.h"
#include "support/scratch_dir.h"

namespace {

// Whether a text holds a digit, a comma and a digit.
bool holds_decimal_comma(const std::string& text)
{
    for (size_t k = 1; k + 1 < text.size(); ++k)
        if (text[k] == ',' && std::isdigit(static_cast<unsigned char>(text[k - 1])) &&
            std::isdigit(static_cast<unsigned char>(text[k + 1])))
            return true;
    return false;
}

using qt_test::UserAtTheWindow;

std::string text_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The entry of a parameter file (its name line to its closing brace, its
// continuation lines joined), empty when the file has none of the name.
std::string entry_of(const std::string& file_text, const std::string& name)
{
    std::istringstream lines(file_text);
    std::string line, entry;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (!inside && line.rfind(name + " ", 0) == 0 && line.find('{') != std::string::npos)
            inside = true;
        else if (inside && line.find('}') != std::string::npos)
            return entry;
        else if (inside)
            entry += (!line.empty() && line.back() == '\\') ? line.substr(2, line.size() - 3) : line.substr(2) + " ";
    }
    return "";
}

// The name of a parameter file's first entry.
std::string first_entry_name(const std::string& file_text)
{
    const size_t blank = file_text.find_first_of(" {");
    return blank == std::string::npos ? "" : file_text.substr(0, blank);
}

// The value of a keyword in an entry ("" when it has none).
std::string value_of(const std::string& entry, const std::string& keyword)
{
    std::istringstream words(entry);
    std::string word;
    while (words >> word)
        if (word.rfind(keyword + "=", 0) == 0)
            return word.substr(keyword.size() + 1);
    return "";
}

class QtLocale : public ::testing::Test {
protected:
    test_support::ScratchDir dir{"qt-locale"};
    void SetUp() override { qt_test::reset_program(dir.path()); }
    void TearDown() override
    {
        qt_display::detach();
        reset_window_manager();
        headless::reset();
    }

    // Runs the built program in batch in the C locale, in the scratch
    // directory with its own settings; its exit status.
    int batch(const std::string& args) const
    {
        const std::string command = "cd '" + dir.path() + "' && env -u PELGRAVE_SCRIPT -u LANG LC_ALL=C XDG_CONFIG_HOME='" +
                                    dir.path() + "' HOME='" + dir.path() + "' '" PELGRAVE_BINARY_DIR "/pelgrave' batch=yes " +
                                    args + " >batch.log 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // The pixels of the image batch in the C locale draws of the arguments
    // (empty when it failed).
    std::vector<uint8_t> batch_image(const std::string& args) const
    {
        const std::string name = dir.file("batch.gif");
        std::remove(name.c_str());
        EXPECT_EQ(batch("savename=batch.gif overwrite=yes " + args), 0) << text_of(dir.file("batch.log"));
        const test_support::GifPixels gif = test_support::read_gif_file(name);
        EXPECT_EQ(gif.width, 200);
        EXPECT_EQ(gif.height, 150);
        return gif.pixels;
    }
    // The entry batch in the C locale writes of the arguments.
    std::string batch_entry(const std::string& args) const
    {
        const std::string name = dir.file("batch.par");
        std::remove(name.c_str());
        EXPECT_EQ(batch(args + " makepar=batch.par/reference"), 0) << text_of(dir.file("batch.log"));
        return entry_of(text_of(name), "reference");
    }
};

int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (size_t k = 0; k < a.size(); ++k)
        n += a[k] != b[k];
    return n;
}

TEST_F(QtLocale, AFormulasDecimalConstantsDrawThePixelsOfBatch)
{
    std::vector<uint8_t> shown;
    UserAtTheWindow user({[&] {
        if (!qt_test::image_complete())
            return false;
        shown = qt_test::image_pixels();
        qt_test::choose_exit();
        return true;
    }});
    ASSERT_EQ(qt_test::run_program({"type=formula", "formulafile=kelvaron.frm", "formulaname=KelvDust"}), 0);
    EXPECT_EQ(user.done(), 1);
    const std::vector<uint8_t> batch =
        batch_image("type=formula formulafile=kelvaron.frm formulaname=KelvDust");
    ASSERT_EQ(shown.size(), size_t(200 * 150));
    EXPECT_EQ(differing(shown, batch), 0) << "pixels of 30000 differ from batch";
}

// Keys typed into a Qt edit, as a keyboard sends them.
void type_into(QWidget* edit, int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(edit, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(edit, &up);
}

std::string caption_of(HWND window)
{
    char text[80] = "";
    GetWindowText(window, text, sizeof text);
    return text;
}

// The dialog of the caption that holds the focus (0 while none does).
HWND open_dialog(const char* caption)
{
    for (HWND w = GetFocus(); w != 0; w = GetParent(w))
        if (caption_of(w) == caption)
            return w;
    return 0;
}

TEST_F(QtLocale, FractalParametersShowsAPointAndTakesTheValueTyped)
{
    std::string shown;
    double taken = -1;
    HWND dialog = 0;
    UserAtTheWindow user({
        [&] {
            if (!qt_test::image_complete())
                return false;
            script::post_menu(176, main_window);   // Options/Fractal Params...
            return true;
        },
        [&] {
            dialog = open_dialog("Fractal Parameters");
            auto* edit = dialog != 0 ? dynamic_cast<QLineEdit*>(qt_display::widget_for(GetDlgItem(dialog, 201)))
                                     : nullptr;
            auto* ok = dialog != 0 ? dynamic_cast<QAbstractButton*>(qt_display::widget_for(GetDlgItem(dialog, IDOK)))
                                   : nullptr;
            if (edit == nullptr || ok == nullptr)
                return false;
            shown = edit->text().toStdString();
            // The whole text marked and "0.25" typed over it.
            type_into(edit, Qt::Key_End, "");
            type_into(edit, Qt::Key_Home, "", Qt::ShiftModifier);
            for (char c : std::string("0.25"))
                type_into(edit, c == '.' ? Qt::Key_Period : Qt::Key_0 + (c - '0'), QString(QChar(c)));
            ok->click();
            return true;
        },
        [&] {
            if (IsWindow(dialog) || !qt_test::image_complete())
                return false;
            taken = param_values[0];
            qt_test::choose_exit();
            return true;
        },
    });
    ASSERT_EQ(qt_test::run_program({"type=julia", "params=0.3/0.5"}), 0);
    EXPECT_EQ(user.done(), 3);
    EXPECT_EQ(shown, "0.300000");
    EXPECT_EQ(taken, 0.25);
}

TEST_F(QtLocale, EntriesOfTheBFormAndOfSaveBatchfileHoldTheNumbersBatchWritesAndReadBack)
{
    const std::string form_file = dir.file("form.par"), menu_file = dir.file("menu.par");
    std::vector<uint8_t> shown;
    // The save dialog of File/Save @Batchfile is answered with menu.par.
    QTimer answer;
    // The name is chosen (which drops the name the dialog proposed) and
    // written in its name field, as typed (the choice leaves a field that has
    // the focus as it is), and the dialog accepted once it holds it.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        const QString name = QString::fromStdString(menu_file);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* files = qobject_cast<QFileDialog*>(w);
            auto* field = files != nullptr ? files->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (field == nullptr || !files->isVisible())
                continue;
            files->selectFile(name);
            field->setText(name);
            if (files->selectedFiles().value(0) == name)
                static_cast<QDialog*>(files)->accept();   // as its Save button does
        }
    });
    HWND dialog = 0;
    UserAtTheWindow user({
        [&] {
            if (!qt_test::image_complete())
                return false;
            shown = qt_test::image_pixels();
            // b, then the entry's name and Enter in the form.
            script::post_key('B', 'b');
            script::post_key(VK_DOWN);
            script::post_text("bform");
            script::post_key(VK_RETURN, '\r');
            return true;
        },
        [&] {
            if (entry_of(text_of(form_file), "bform").empty())
                return false;
            answer.start(20);
            script::post_menu(119, main_window);   // File/Save @Batchfile...
            return true;
        },
        [&] {
            dialog = open_dialog("Save Current Parameters");
            auto* ok = dialog != 0 ? dynamic_cast<QAbstractButton*>(qt_display::widget_for(GetDlgItem(dialog, IDOK)))
                                   : nullptr;
            if (ok == nullptr)
                return false;
            ok->click();
            return true;
        },
        [&] {
            if (IsWindow(dialog) || text_of(menu_file).empty())
                return false;
            qt_test::choose_exit();
            return true;
        },
    });
    ASSERT_EQ(qt_test::run_program({"type=julia", "params=0.3/0.5", "parmfile=" + form_file}), 0);
    answer.stop();
    EXPECT_EQ(user.done(), 4);

    const std::string reference = batch_entry("type=julia params=0.3/0.5");
    ASSERT_FALSE(value_of(reference, "params").empty()) << reference;
    const std::string menu_text = text_of(menu_file);
    struct Written {
        const char* how;
        std::string file, name;
    };
    for (const Written& w : {Written{"the b form", form_file, "bform"},
                             Written{"File/Save @Batchfile", menu_file, first_entry_name(menu_text)}}) {
        SCOPED_TRACE(w.how);
        const std::string entry = entry_of(text_of(w.file), w.name);
        ASSERT_FALSE(entry.empty()) << text_of(w.file);
        EXPECT_FALSE(holds_decimal_comma(entry)) << entry;
        for (const char* keyword : {"params", "center-mag"})
            EXPECT_EQ(value_of(entry, keyword), value_of(reference, keyword)) << keyword << " in " << entry;
        EXPECT_EQ(differing(batch_image("@" + w.file + "/" + w.name), shown), 0) << entry;
    }
}

// The program's engine thread, started after Qt's start set the process's
// locale from the environment, reads and writes numbers, classes and sorts
// characters and names days as in the C locale.
TEST_F(QtLocale, TheEngineThreadHoldsTheCLocaleInEveryCategory)
{
    struct Seen {
        double read = 0;
        char written[32] = "";
        std::string codeset, sunday;
        int order = 0;
    };
    static Seen seen;
    const int result = display::run_engine_thread([] {
        seen.read = std::strtod("0.25", nullptr);
        std::snprintf(seen.written, sizeof seen.written, "%g", 0.5);
        seen.codeset = nl_langinfo(CODESET);
        seen.sunday = nl_langinfo(DAY_1);
        seen.order = std::strcoll("a", "B");
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen.read, 0.25);                   // LC_NUMERIC
    EXPECT_STREQ(seen.written, "0.5");
    EXPECT_EQ(seen.codeset, "ANSI_X3.4-1968");    // LC_CTYPE
    EXPECT_GT(seen.order, 0) << "LC_COLLATE: the C locale sorts by the bytes";
    EXPECT_EQ(seen.sunday, "Sunday");             // LC_TIME
}

}  // namespace
