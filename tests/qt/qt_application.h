// The one QApplication of the Qt tests, on the offscreen platform, made on
// first use.
#pragma once
#include <QApplication>

#include <cstdlib>

namespace qt_test {

inline QApplication& application()
{
    static int argc = 1;
    static char name[] = "tests_qt";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace qt_test
