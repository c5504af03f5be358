// The one QApplication of the Qt tests, on the offscreen platform, made on
// first use.  Qt's start sets the process's locale from the environment;
// make test runs these tests in the C locale and again under a user's
// language (LANG and LC_ALL de_DE.UTF-8, LOCPATH where the build made it).
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <clocale>
#include <cstdlib>
#include <string>

namespace qt_test {

// The locale the environment names for numbers: LC_ALL, LC_NUMERIC, LANG,
// the first one set ("C" when none is).
inline std::string named_numeric_locale()
{
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "C";
}

// Empty when the process's numbers locale, as Qt's start set it, is the one
// the environment names; otherwise what is wrong.  A named locale that is
// not installed leaves the C locale, and a test meant for the user's
// language would pass without it.
inline std::string locale_not_in_effect()
{
    const char* set = std::setlocale(LC_NUMERIC, nullptr);
    const std::string named = named_numeric_locale();
    if (set != nullptr && named == set)
        return "";
    const char* path = std::getenv("LOCPATH");
    return "the locale " + named + " that the environment names is not in effect (the process's is " +
           (set != nullptr ? set : "unknown") + ", LOCPATH=" + (path != nullptr ? path : "unset") +
           "): the test locale_de_DE makes de_DE.UTF-8 with localedef from Debian's package locales";
}

inline QApplication& application()
{
    static int argc = 1;
    static char name[] = "tests_qt";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    static const std::string wrong_locale = locale_not_in_effect();
    if (!wrong_locale.empty())
        ADD_FAILURE() << wrong_locale;
    return *app;
}

// The box of the kind the program shows (a message box, a file or print
// dialog): the newest shown top-level window of that kind, null when none
// shows.  The program's boxes are not modal in Qt's sense (its own windows
// take no input while one is open), so activeModalWidget() does not name
// them.
template <class Box>
Box* shown_box()
{
    Box* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<Box*>(w); box != nullptr && box->isVisible())
            found = box;
    return found;
}

}  // namespace qt_test
