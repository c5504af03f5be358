// The fixture of the Qt dialog tests: the Qt display attached on the test's
// thread (the model and Qt on one thread), around one dialog that the
// fixture destroys at the end.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "platform/headless.h"
#include "platform/qt/qt_display.h"
#include "platform/windows.h"
#include "qt/qt_application.h"

namespace qt_test {

class QtAttached : public ::testing::Test {
protected:
    HWND dialog = 0;
    void SetUp() override
    {
        application();
        headless::reset();
        reset_window_manager();
        qt_display::attach_same_thread();
    }
    void TearDown() override
    {
        if (IsWindow(dialog))
            DestroyWindow(dialog);
        QApplication::processEvents();
        qt_display::detach();
        reset_window_manager();
        headless::reset();
    }
};

// The model's messages as a modeless dialog's loop reads them, then the
// dialog shown as it stands and Qt's events.
inline void pump_dialog(HWND dialog)
{
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessage(dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    qt_display::refresh_dialogs();
    QApplication::processEvents();
}

// A left-button event of the kind at a point of the widget.
inline void send_left_button(QWidget* target, QEvent::Type type, QPointF at)
{
    QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

}  // namespace qt_test
