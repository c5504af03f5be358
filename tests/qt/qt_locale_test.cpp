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
#include <QMessageBox>
#include <QTimer>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <langinfo.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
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

// The text a Qt edit of the dialog's control shows (empty when none).
QString shown_text(HWND dialog, int16_t id)
{
    auto* edit = dynamic_cast<QLineEdit*>(qt_display::widget_for(GetDlgItem(dialog, id)));
    return edit != nullptr ? edit->text() : QString();
}

std::string model_text(HWND dialog, int16_t id)
{
    char text[4096] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Letters typed into the Qt widget as a keyboard of their language sends
// them (the Qt key is the letter's upper case).
void type_letters(QWidget* target, const std::string& utf8)
{
    for (const QChar c : QString::fromUtf8(utf8))
        type_into(target, c == ' ' ? int(Qt::Key_Space) : int(c.toUpper().unicode()), QString(c));
}

// File/Save @Batchfile into a folder and file named in other scripts, with an
// entry name and a comment typed in the window in those scripts: the file
// holds them as typed (UTF-8), the dialog's Parameter File field shows the
// name as the file system has it, and batch draws the entry by that name.
TEST_F(QtLocale, SaveBatchfileInAnyScriptWritesTheTypedNameAndCommentAsTyped)
{
    const std::string folder = dir.file("\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xC3\xBC");   // "Фото ü"
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string file = folder + "/\xD0\xBF\xD0\xB0\xD1\x80 \xC3\xA9.par";            // "пар é.par"
    const std::string name = "Entr\xC3\xA9" "e_\xC3\xBC";                                  // "Entrée_ü"
    const std::string comment = "\xD0\x9C\xD0\xB8\xD1\x80 \xE6\x97\xA5\xE6\x9C\xAC ok";      // "Мир 日本 ok"
    std::vector<uint8_t> shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        const QString wanted = QString::fromUtf8(file);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* files = qobject_cast<QFileDialog*>(w);
            auto* field = files != nullptr ? files->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (field == nullptr || !files->isVisible())
                continue;
            files->selectFile(wanted);
            field->setText(wanted);
            if (files->selectedFiles().value(0) == wanted)
                static_cast<QDialog*>(files)->accept();
        }
    });
    HWND dialog = 0;
    QString file_field;
    std::string file_model;
    UserAtTheWindow user({
        [&] {
            if (!qt_test::image_complete())
                return false;
            shown = qt_test::image_pixels();
            answer.start(20);
            script::post_menu(119, main_window);   // File/Save @Batchfile...
            return true;
        },
        [&] {
            dialog = open_dialog("Save Current Parameters");
            QWidget* file_edit = dialog != 0 ? qt_display::widget_for(GetDlgItem(dialog, 210)) : nullptr;
            QWidget* name_edit = dialog != 0 ? qt_display::widget_for(GetDlgItem(dialog, 211)) : nullptr;
            QWidget* comment_edit = dialog != 0 ? qt_display::widget_for(GetDlgItem(dialog, 212)) : nullptr;
            if (file_edit == nullptr || name_edit == nullptr || comment_edit == nullptr)
                return false;
            file_field = shown_text(dialog, 210);
            file_model = model_text(dialog, 210);
            // Tab to the name, typed over its highlighted text; Tab to the
            // main comment, typed over it.
            type_into(file_edit, Qt::Key_Tab, "\t");
            type_letters(name_edit, name);
            type_into(name_edit, Qt::Key_Tab, "\t");
            type_letters(comment_edit, comment);
            return true;
        },
        [&] {
            if (model_text(dialog, 212) != comment)
                return false;
            EXPECT_EQ(model_text(dialog, 211), name);
            EXPECT_EQ(shown_text(dialog, 211), QString::fromUtf8(name));
            EXPECT_EQ(shown_text(dialog, 212), QString::fromUtf8(comment));
            dynamic_cast<QAbstractButton*>(qt_display::widget_for(GetDlgItem(dialog, IDOK)))->click();
            return true;
        },
        [&] {
            if (IsWindow(dialog) || text_of(file).empty())
                return false;
            qt_test::choose_exit();
            return true;
        },
    });
    ASSERT_EQ(qt_test::run_program({"type=julia", "params=0.3/0.5"}), 0);
    answer.stop();
    EXPECT_EQ(user.done(), 4);

    // The field showed the chosen name, which the program holds as the file
    // system's bytes.
    EXPECT_TRUE(file_field.endsWith(QString::fromUtf8("\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xC3\xBC/\xD0\xBF\xD0\xB0\xD1\x80 \xC3\xA9.par")))
        << file_field.toStdString();
    EXPECT_EQ(file_field, QString::fromUtf8(file_model));
    const std::string text = text_of(file);
    EXPECT_EQ(first_entry_name(text), name) << text;
    EXPECT_NE(text.find("; " + comment + "\n"), std::string::npos) << text;
    EXPECT_FALSE(entry_of(text, name).empty()) << text;
    EXPECT_EQ(differing(batch_image("'@" + file + "/" + name + "'"), shown), 0) << text;
}

// Save As into a folder named in another script: the boxes that name the
// file ("Path does not exist", the replace question, "File saved as") and the
// progress box's title show the name as the file system has it.
TEST_F(QtLocale, SaveAsBoxesAndTitleShowANameInAnyScriptAsTheFileSystemHasIt)
{
    const std::string folder = dir.file("\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xC3\xBC");   // "Фото ü"
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string missing = folder + "/\xD0\xBD\xD0\xB5\xD1\x82/x.gif";             // "нет/x.gif"
    const std::string file = folder + "/Bild \xC3\xB6 \xE6\x97\xA5.gif";                  // "Bild ö 日.gif"
    std::ofstream(file) << "old";
    std::vector<std::string> answers = {missing, file};
    QStringList boxes, titles;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qt_test::shown_box<QMessageBox>()) {
            boxes << box->text();
            if (box->text().contains("File saved as"))
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->windowTitle().startsWith("Saving:"))
                        titles << w->windowTitle();
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* files = qobject_cast<QFileDialog*>(w);
            auto* field = files != nullptr ? files->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (field == nullptr || !files->isVisible() || answers.empty())
                continue;
            const QString wanted = QString::fromUtf8(answers.front());
            field->setText(wanted);
            if (files->selectedFiles().value(0) == wanted) {
                answers.erase(answers.begin());
                static_cast<QDialog*>(files)->accept();
            }
        }
    });
    UserAtTheWindow user({
        [&] {
            if (!qt_test::image_complete())
                return false;
            answer.start(20);
            script::post_menu(102, main_window);   // File/Save As...
            return true;
        },
        [&] {
            if (boxes.empty() || !boxes.back().contains("File saved as"))
                return false;
            qt_test::choose_exit();
            return true;
        },
    });
    ASSERT_EQ(qt_test::run_program({"type=julia", "params=0.3/0.5"}), 0);
    answer.stop();
    EXPECT_EQ(user.done(), 2);
    ASSERT_EQ(boxes.size(), 3) << boxes.join(" | ").toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8(missing + "\nPath does not exist."))) << boxes[0].toStdString();
    EXPECT_EQ(boxes[1], QString::fromUtf8(file + " already exists.\nDo you want to replace it?"));
    EXPECT_EQ(boxes[2].trimmed(), QString::fromUtf8("File saved as Bild \xC3\xB6 \xE6\x97\xA5.gif"));
    ASSERT_FALSE(titles.empty());
    EXPECT_TRUE(titles[0].endsWith(QString::fromUtf8(file))) << titles[0].toStdString();
    EXPECT_EQ(text_of(file).substr(0, 3), "GIF");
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
