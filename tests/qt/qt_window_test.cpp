// The Qt display offscreen: the window shows the framebuffer through the
// palette (also scrolled, and recoloured by a palette step), the menu bar
// mirrors the model's menu, a mouse drag and double click zoom, and the
// clipboard gets the copied image; the view is the client area with the
// scroll bars beside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QMessageBox>
#include <QPrintDialog>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <string>

#include "state/engine_state.h"
#include "platform/commdlg.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/qt/qt_display.h"
#include "qt/qt_application.h"
#include "qt/qt_program.h"
#include "qt/qt_attached.h"
#include "support/test_pattern.h"
#include "support/thread_watch.h"
#include "platform/windows.h"
#include "shell/bmp_writer.h"
#include "shell/deferred_commands.h"
#include "services/dib.h"
#include "services/memory_manager.h"
#include "state/display_state.h"
#include "state/keyword_state.h"
#include "shell/engine_loop.h"
#include "shell/events.h"
#include "shell/ini_settings.h"
#include "services/later_routines.h"
#include "shell/main_window.h"
#include "shell/main_window_proc.h"
#include "shell/menus_resources.h"
#include "services/neighbour_services.h"
#include "services/palette.h"
#include "shell/startup.h"
#include "shell/status_box.h"
#include "shell/tool_windows.h"
#include "shell/zoom.h"

namespace {


void nothing() {}

void pump_model();

class QtWindow : public ::testing::Test {
protected:
    std::string config;

    void SetUp() override
    {
        char tmpl[] = "/tmp/pelgrave-qt-XXXXXX";
        config = mkdtemp(tmpl);
        qt_test::reset_program(config);
        neighbours.text_window_init = nothing;
        neighbours.reset_delay_calibration = nothing;
        neighbours.evolver_start_values = nothing;
        neighbours.browser_start_values = nothing;
        register_pelgrave_resources();

        WNDCLASS wc;
        wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = MAINWNDPROC;
        wc.hInstance = 1;
        wc.lpszMenuName = "PelgravMenu";
        wc.lpszClassName = MAIN_WINDOW_CLASS;
        ASSERT_NE(RegisterClass(&wc), 0);
        find_ini_file();
        ASSERT_EQ(start_instance(1, SW_SHOWNORMAL), 1);
        draw_pattern();
    }
    void TearDown() override
    {
        qt_display::detach();
        reset_window_manager();
        reset_main_window_state();
        headless::reset();
        std::error_code ec;
        std::filesystem::remove_all(config, ec);
    }

    void draw_pattern()
    {
        for (int i = 0; i < 256; ++i) {
            color_palette[i][0] = uint8_t((i * 7) % 64);
            color_palette[i][1] = uint8_t((i * 3) % 64);
            color_palette[i][2] = uint8_t((i * 13) % 64);
        }
        apply_palette(0, 1);
        for (int16_t y = 0; y < ydots; ++y)
            for (int16_t x = 0; x < xdots; ++x)
                dib_put_pixel(x, y, int16_t((x + 2 * y) % 256));
        last_row_written = int16_t(ydots - 1);
        InvalidateRect(main_window, nullptr, FALSE);
        UpdateWindow(main_window);
        QApplication::processEvents();
    }

    QWidget* view() const
    {
        auto* top = qobject_cast<QMainWindow*>(qt_display::widget_for(main_window));
        return top != nullptr ? top->centralWidget() : nullptr;
    }

    // Every shown pixel equals the image pixel at the scroll offsets through
    // the palette as it stands.
    void expect_window_shows_image()
    {
        QWidget* v = view();
        ASSERT_NE(v, nullptr);
        QImage shot = v->grab().toImage();
        const Framebuffer* fb = window_framebuffer(main_window);
        ASSERT_NE(fb, nullptr);
        PALETTEENTRY system[256];
        get_system_palette(system);
        const int width = std::min<int>(fb->width, xdots), height = std::min<int>(fb->height, ydots);
        ASSERT_GE(shot.width(), std::min<int>(width, client_width));
        int checked = 0;
        for (int y = 0; y < std::min(height, shot.height()); y += 3) {
            for (int x = 0; x < std::min(width, shot.width()); x += 5) {
                if (x >= client_width || y >= client_height)
                    continue;
                QRgb got = shot.pixel(x, y);
                COLORREF want = resolve_pixel(fb->pixels[size_t(y) * size_t(fb->width) + size_t(x)]);
                ASSERT_EQ(qRed(got), GetRValue(want)) << x << "," << y;
                ASSERT_EQ(qGreen(got), GetGValue(want)) << x << "," << y;
                ASSERT_EQ(qBlue(got), GetBValue(want)) << x << "," << y;
                // That is the image pixel at the scroll offsets in the image's palette.
                uint32_t pixel = fb->pixels[size_t(y) * size_t(fb->width) + size_t(x)];
                ASSERT_TRUE(pixel & FB_INDEX_FLAG);
                int index = dib_get_pixel(int16_t(x + scroll_x), int16_t(y + scroll_y));
                ASSERT_EQ(qRed(got) >> 2, color_palette[index][0]) << x << "," << y << " index " << index;
                ASSERT_EQ(qGreen(got) >> 2, color_palette[index][1]) << x << "," << y;
                ASSERT_EQ(qBlue(got) >> 2, color_palette[index][2]) << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 100);
    }
};

TEST_F(QtWindow, GrabEqualsTheFramebufferThroughThePaletteAlsoScrolledAndRecoloured)
{
    expect_window_shows_image();
    // Scrolled: a smaller client and the bars half way.
    SendMessage(main_window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 90));
    SendMessage(main_window, WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(50, 0));
    SendMessage(main_window, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(50, 0));
    EXPECT_EQ(scroll_x, 40);
    EXPECT_EQ(scroll_y, 30);
    UpdateWindow(main_window);
    QApplication::processEvents();
    expect_window_shows_image();
    // One colour step changes the picture without new pixels.
    QImage before = view()->grab().toImage();
    std::vector<uint32_t> pixels = window_framebuffer(main_window)->pixels;
    palette_device = 1;
    device_colors = 256;
    SendMessage(main_window, WM_COMMAND, 525, 0);
    QApplication::processEvents();
    EXPECT_EQ(window_framebuffer(main_window)->pixels, pixels) << "no new pixels";
    QImage after = view()->grab().toImage();
    EXPECT_NE(before, after);
    expect_window_shows_image();
}

TEST_F(QtWindow, MenuBarHoldsEveryItem)
{
    auto* top = qobject_cast<QMainWindow*>(qt_display::widget_for(main_window));
    ASSERT_NE(top, nullptr);
    // A tick makes the model report its menu.
    CheckMenuItem(GetMenu(main_window), 1060, MF_BYCOMMAND | MF_CHECKED);
    QApplication::processEvents();
    QStringList titles;
    QMenu* view_menu = nullptr;
    for (QAction* a : top->menuBar()->actions()) {
        titles << a->text();
        if (a->text() == "&View")
            view_menu = a->menu();
    }
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Options", "&View", "&Status!", "&Help"}));
    ASSERT_NE(view_menu, nullptr);
    QStringList items;
    for (QAction* a : view_menu->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"&Zoom In Box", "Zoom &Out Box", "Zoom &Bar", "Coor&dinate Box", "&Window Sizing"}));
    EXPECT_TRUE(view_menu->actions()[0]->isChecked());
    // Every item of the model's menu is there, in order, separators included.
    const auto model = pelgrave_menu_template();
    const auto bar_actions = top->menuBar()->actions();
    ASSERT_EQ(bar_actions.size(), qsizetype(model.size()));
    for (size_t k = 0; k < model.size(); ++k) {
        SCOPED_TRACE(model[k].text);
        EXPECT_EQ(bar_actions[qsizetype(k)]->text().toStdString(), model[k].text);
        if (model[k].children.empty())
            continue;
        const auto actions = bar_actions[qsizetype(k)]->menu()->actions();
        ASSERT_EQ(actions.size(), qsizetype(model[k].children.size()));
        for (size_t j = 0; j < model[k].children.size(); ++j) {
            const MenuTemplateItem& item = model[k].children[j];
            if (item.flags & MF_SEPARATOR)
                EXPECT_TRUE(actions[qsizetype(j)]->isSeparator());
            else
                EXPECT_EQ(actions[qsizetype(j)]->text().toStdString(), item.text);
        }
    }
    // A tick changes the open menu in place: the same actions, new states.
    QAction* out_box = view_menu->actions()[1];
    SendMessage(main_window, WM_COMMAND, 1007, 0);
    command_pending = 0;
    run_deferred_command();
    QApplication::processEvents();
    ASSERT_EQ(view_menu->actions()[1], out_box);
    EXPECT_TRUE(out_box->isChecked());
    EXPECT_FALSE(view_menu->actions()[0]->isChecked());
    // Opening a menu lets the engine prepare it: without a palette display
    // the cycling dialog is grayed.
    QMenu* options = top->menuBar()->actions()[2]->menu();
    ASSERT_NE(options, nullptr);
    QAction* cycling = nullptr;
    for (QAction* a : options->actions())
        if (a->text() == "&Color-Cycling...")
            cycling = a;
    ASSERT_NE(cycling, nullptr);
    palette_device = 0;
    emit options->aboutToShow();
    pump_model();
    QApplication::processEvents();
    EXPECT_FALSE(cycling->isEnabled());
    EXPECT_EQ(command_pending, 0) << "opening a menu runs no command";
    palette_device = 1;
    device_colors = 256;
    emit options->aboutToShow();
    pump_model();
    QApplication::processEvents();
    EXPECT_TRUE(cycling->isEnabled());
    // Choosing an item sends the command to the engine.
    display::input_queue().clear();
    view_menu->actions()[1]->trigger();
    display::Input in;
    ASSERT_TRUE(display::input_queue().try_pop(in));
    EXPECT_EQ(in.kind, display::InputKind::MenuChoice);
    EXPECT_EQ(in.value, 1007);
}

void pump_model()
{
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (accelerator_table == 0 || !TranslateAccelerator(main_window, accelerator_table, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
}

void send_mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(QtWindow, MovingTheQtScrollBarsScrollsTheImage)
{
    QWidget* v = view();
    ASSERT_NE(v, nullptr);
    QScrollBar* bars[2] = {nullptr, nullptr};
    for (QScrollBar* b : v->findChildren<QScrollBar*>())
        bars[b->orientation() == Qt::Vertical ? 1 : 0] = b;
    ASSERT_NE(bars[0], nullptr);
    ASSERT_NE(bars[1], nullptr);
    // A window smaller than the image: the bars mirror the model's, shown,
    // 0..100, beside the client area.
    SetWindowPos(main_window, 0, 0, 0, 150, 130, SWP_NOMOVE | SWP_NOZORDER);
    pump_model();
    QApplication::processEvents();
    const Framebuffer* fb = window_framebuffer(main_window);
    ASSERT_NE(fb, nullptr);
    for (QScrollBar* b : bars) {
        EXPECT_TRUE(b->isVisibleTo(v));
        EXPECT_EQ(b->minimum(), 0);
        EXPECT_EQ(b->maximum(), 100);
    }
    EXPECT_GE(bars[1]->geometry().left(), fb->width);
    EXPECT_GE(bars[0]->geometry().top(), fb->height);

    SendMessage(main_window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 90));
    display::input_queue().clear();
    // A page step on the horizontal bar: position 10 of 100, (200 - 120) x 10 / 100.
    bars[0]->triggerAction(QAbstractSlider::SliderPageStepAdd);
    pump_model();
    EXPECT_EQ(GetScrollPos(main_window, SB_HORZ), 10);
    EXPECT_EQ(scroll_x, 8);
    // Dragging the vertical thumb to 50 and letting it go: (150 - 90) x 50 / 100.
    bars[1]->setSliderDown(true);
    bars[1]->setSliderPosition(50);
    bars[1]->setSliderDown(false);
    pump_model();
    EXPECT_EQ(GetScrollPos(main_window, SB_VERT), 50);
    EXPECT_EQ(scroll_y, 30);
    UpdateWindow(main_window);
    QApplication::processEvents();
    EXPECT_EQ(bars[0]->value(), 10);
    EXPECT_EQ(bars[1]->value(), 50);
    expect_window_shows_image();
}

TEST_F(QtWindow, TheZoomBarsQtScrollBarPreviewsAndEscapes)
{
    for (int k = 0; k < 6; ++k)
        saved_view_corners[k] = 0.5 + k;
    SendMessage(main_window, WM_COMMAND, 1003, 0);
    command_pending = 0;
    run_deferred_command();
    ASSERT_NE(zoom_bar_scroll, HWND(0));
    qt_display::refresh_dialogs();
    QApplication::processEvents();
    auto* bar = qobject_cast<QScrollBar*>(qt_display::widget_for(zoom_bar_scroll));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_EQ(bar->minimum(), -100);
    EXPECT_EQ(bar->maximum(), 100);
    display::input_queue().clear();
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    pump_model();
    EXPECT_EQ(zoom_bar_value, -21);
    qt_display::refresh_dialogs();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), -21);
    // Escape typed on the bar reaches the bar's own procedure.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QApplication::sendEvent(bar, &press);
    pump_model();
    EXPECT_EQ(zoom_bar_value, 0);
    EXPECT_EQ(view_xmin, 0.5);
    qt_display::refresh_dialogs();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(QtWindow, AMenuWaitsForTheEnginesAnswerAtMost200Ms)
{
    using clock = std::chrono::steady_clock;
    // Opening a menu is a menu choice of 0: the model prepares the menu and
    // then tells the display it has answered.
    const uint64_t seen = qt_display::menu_answers(main_window);
    display::Input in;
    in.kind = display::InputKind::MenuChoice;
    in.window = main_window;
    display::input_queue().push(in);
    pump_model();
    EXPECT_EQ(qt_display::menu_answers(main_window), seen + 1);
    EXPECT_TRUE(qt_display::wait_for_menu_answer(main_window, seen, 200));
    // An answer from the engine thread, sent while the display waits for
    // it, ends the wait: after the answer, long before a bound of 20 s (a
    // wait that missed the answer would run to the bound).
    const uint64_t now = qt_display::menu_answers(main_window);
    std::atomic<bool> answered{false};
    const pid_t display_thread = thread_watch::this_thread_id();
    auto start = clock::now();
    std::thread engine([&answered, display_thread] {
        thread_watch::wait_until_asleep(display_thread);
        answered = true;
        display::notify(display::ChangeKind::MenuPrepared, main_window);
    });
    EXPECT_TRUE(qt_display::wait_for_menu_answer(main_window, now, 20000));
    const auto waited = clock::now() - start;
    EXPECT_TRUE(answered);
    engine.join();
    EXPECT_LT(waited, std::chrono::seconds(10));
    // No answer: the menu opens after 200 ms with the last state.
    start = clock::now();
    EXPECT_FALSE(qt_display::wait_for_menu_answer(main_window, qt_display::menu_answers(main_window), 200));
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(195));
}

TEST_F(QtWindow, KeysArriveAsVirtualKeysScanCodesAndCharacters)
{
    QWidget* v = view();
    ASSERT_NE(v, nullptr);
    struct Case {
        int key;
        const char* text;
        Qt::KeyboardModifiers modifiers;
        WPARAM vk;
        int scan;
        bool extended;
        WPARAM character;   // 0: none
    };
    const Case cases[] = {
        {Qt::Key_Minus, "-", Qt::NoModifier, 0xBD, 12, false, '-'},      // not VK_INSERT (0x2D)
        {Qt::Key_Period, ".", Qt::NoModifier, 0xBE, 52, false, '.'},     // not VK_DELETE (0x2E)
        {Qt::Key_Plus, "+", Qt::KeypadModifier, VK_ADD, 78, false, '+'},
        {Qt::Key_Minus, "-", Qt::KeypadModifier, VK_SUBTRACT, 74, false, '-'},
        {Qt::Key_C, "C", Qt::ShiftModifier, 'C', 46, false, 'C'},
        {Qt::Key_Up, "", Qt::NoModifier, VK_UP, 72, true, 0},
        {Qt::Key_F3, "", Qt::NoModifier, VK_F3, 61, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        display::input_queue().clear();
        // A native code of another numbering does not reach the program.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, 111, 0, 0, QString::fromLatin1(c.text));
        QApplication::sendEvent(v, &press);
        std::vector<MSG> seen;
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            seen.push_back(m);
            TranslateMessage(&m);
        }
        ASSERT_GE(seen.size(), 1u);
        EXPECT_EQ(seen[0].message, UINT(WM_KEYDOWN));
        EXPECT_EQ(seen[0].wParam, c.vk);
        EXPECT_EQ((seen[0].lParam >> 16) & 0xFF, c.scan);
        EXPECT_EQ(((seen[0].lParam >> 24) & 1) != 0, c.extended);
        if (c.character != 0) {
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[1].message, UINT(WM_CHAR));
            EXPECT_EQ(seen[1].wParam, c.character);
        } else {
            EXPECT_EQ(seen.size(), 1u);
        }
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, 111, 0, 0, QString::fromLatin1(c.text));
        QApplication::sendEvent(v, &release);
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        }
    }
}

// A key of any script gives the program its character: WM_CHAR carries the
// character's UTF-16 code units, one for a character of the Basic
// Multilingual Plane (Latin-1 letters keep their numbers), a surrogate pair
// as two WM_CHARs in order; a key that types two characters gives both.
TEST_F(QtWindow, AKeyOfAnyScriptGivesItsCharacterAsUtf16Units)
{
    QWidget* v = view();
    ASSERT_NE(v, nullptr);
    struct Case {
        int key;
        const char* text;
        std::vector<WPARAM> units;
    };
    const Case cases[] = {
        {Qt::Key_A, "a", {'a'}},
        {Qt::Key_Eacute, "\xC3\xA9", {0xE9}},
        {Qt::Key_Udiaeresis, "\xC3\xBC", {0xFC}},
        {0x416, "\xD0\xB6", {0x436}},                       // Cyrillic zhe
        {0x65E5, "\xE6\x97\xA5", {0x65E5}},                 // CJK "sun"
        {0, "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},          // U+1F600
        {Qt::Key_unknown, "e\xCC\x81", {'e', 0x301}},       // e and a combining acute
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        display::input_queue().clear();
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, QString::fromUtf8(c.text));
        QApplication::sendEvent(v, &press);
        std::vector<WPARAM> units;
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            if (m.message == WM_CHAR) {
                EXPECT_EQ(m.hwnd, main_window);
                units.push_back(m.wParam);
            }
            TranslateMessage(&m);
        }
        EXPECT_EQ(units, c.units);
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier, QString::fromUtf8(c.text));
        QApplication::sendEvent(v, &release);
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        }
    }
}

TEST_F(QtWindow, DragAndDoubleClickZoom)
{
    QWidget* v = view();
    ASSERT_NE(v, nullptr);
    pixel_steps[0] = pixel_steps[2] = 0.02L;
    view_xmin = -2.0;
    view_xmax = 2.0;
    view_ymin = -1.5;
    view_ymax = 1.5;
    display::input_queue().clear();
    send_mouse(v, QEvent::MouseButtonPress, {100, 75}, Qt::LeftButton, Qt::LeftButton);
    send_mouse(v, QEvent::MouseMove, {130, 80}, Qt::NoButton, Qt::LeftButton);
    pump_model();
    QApplication::processEvents();
    auto* top = qobject_cast<QMainWindow*>(qt_display::widget_for(main_window));
    EXPECT_TRUE(top->windowTitle().endsWith(" (zooming in)")) << top->windowTitle().toStdString();
    send_mouse(v, QEvent::MouseButtonRelease, {130, 80}, Qt::LeftButton, Qt::NoButton);
    pump_model();
    EXPECT_EQ(zoom_box_shown, 1);
    send_mouse(v, QEvent::MouseButtonPress, {100, 75}, Qt::LeftButton, Qt::LeftButton);
    send_mouse(v, QEvent::MouseButtonRelease, {100, 75}, Qt::LeftButton, Qt::NoButton);
    send_mouse(v, QEvent::MouseButtonDblClick, {100, 75}, Qt::LeftButton, Qt::LeftButton);
    send_mouse(v, QEvent::MouseButtonRelease, {100, 75}, Qt::LeftButton, Qt::NoButton);
    pump_model();
    // The model's zoom: a 60 x 44 box around the centre, r = 0.3.
    EXPECT_NEAR(view_xmin, -0.6, 1e-12);
    EXPECT_NEAR(view_xmax, 0.6, 1e-12);
    EXPECT_NEAR(view_ymin, -0.45, 1e-12);
    EXPECT_EQ(calc_requested, 1);
    QApplication::processEvents();
    EXPECT_FALSE(top->windowTitle().contains("zooming"));
}

TEST_F(QtWindow, CoordinateBoxShowsItsMenuAndValues)
{
    SendMessage(main_window, WM_COMMAND, 1002, 0);
    command_pending = 0;
    run_deferred_command();
    ASSERT_EQ(coord_box_open, 1);
    QApplication::processEvents();
    QWidget* box = qt_display::widget_for(coord_box_window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Coordinates");
    QMenuBar* bar = box->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    QMenu* options = bar->actions()[0]->menu();
    ASSERT_NE(options, nullptr);
    QStringList items;
    for (QAction* a : options->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items, (QStringList{"&Polar", "&Rectangular", "P&ixel", "R&adians", "&Degrees", "&Grad"}));
    // Polar from the Qt menu reaches the box's procedure.
    options->actions()[0]->trigger();
    pump_model();
    QApplication::processEvents();
    EXPECT_EQ(coord_mode, 2001);
    auto* label = qobject_cast<QLabel*>(qt_display::widget_for(GetDlgItem(coord_box_window, 1009)));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "|z|");
    // A mouse move over the image shows the position's values.
    pixel_steps[0] = pixel_steps[2] = 0.02L;
    view_xmin = -2.0;
    view_ymax = 1.5;
    SendMessage(coord_box_window, WM_COMMAND, 2003, 0);
    QWidget* v = view();
    send_mouse(v, QEvent::MouseMove, {12, 34}, Qt::NoButton, Qt::NoButton);
    pump_model();
    QApplication::processEvents();
    auto* first = qobject_cast<QLabel*>(qt_display::widget_for(GetDlgItem(coord_box_window, 1007)));
    auto* second = qobject_cast<QLabel*>(qt_display::widget_for(GetDlgItem(coord_box_window, 1008)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->text(), "12");
    EXPECT_EQ(second->text(), "34");
}

TEST_F(QtWindow, BmpFilesReadBackThroughQImage)
{
    for (int16_t colors : {2, 16, 256}) {
        SCOPED_TRACE(colors);
        xdots = 33;
        ydots = 7;
        color_count = colors;
        ASSERT_EQ(setup_image_buffer(0), 1);
        test_support::fill_test_pattern(colors);
        const std::string path = config + "/q" + std::to_string(colors) + ".bmp";
        ASSERT_EQ(write_bmp_file(main_window, path.c_str()), 1);
        QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), 33);
        EXPECT_EQ(image.height(), 7);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 33; ++x) {
                int index = (x * 3 + y * 5) % colors;
                QRgb got = image.pixel(x, y);
                ASSERT_EQ(qRed(got), color_palette[index][0] * 4) << x << "," << y;
                ASSERT_EQ(qGreen(got), color_palette[index][1] * 4) << x << "," << y;
                ASSERT_EQ(qBlue(got), color_palette[index][2] * 4) << x << "," << y;
            }
        }
    }
}

TEST_F(QtWindow, CopyPutsTheImageOnTheClipboard)
{
    QApplication::clipboard()->clear();
    SendMessage(main_window, WM_COMMAND, 117, 0);
    ASSERT_EQ(command_pending, 1);
    command_pending = 0;
    run_deferred_command();
    QApplication::processEvents();
    QImage image = QApplication::clipboard()->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.height(), ydots);
    EXPECT_GE(image.width(), xdots);
    for (int y = 0; y < ydots; y += 7) {
        for (int x = 0; x < xdots; x += 11) {
            int index = dib_get_pixel(int16_t(x), int16_t(y));
            QRgb got = image.pixel(x, y);
            EXPECT_EQ(qRed(got), color_palette[index][0] * 4) << x << "," << y;
            EXPECT_EQ(qGreen(got), color_palette[index][1] * 4) << x << "," << y;
            EXPECT_EQ(qBlue(got), color_palette[index][2] * 4) << x << "," << y;
        }
    }
}

} // namespace

namespace {

// The view is the model's client area with the shown bars beside it, at
// its edges; a user's resize gives the model the area the bars leave;
// window sizing fits the window to the image and hides the bars, and off
// shows them again at the edges, never over the image.
TEST_F(QtWindow, TheViewIsTheClientAreaWithTheBarsBesideIt)
{
    auto* top = qobject_cast<QMainWindow*>(qt_display::widget_for(main_window));
    ASSERT_NE(top, nullptr);
    QWidget* v = top->centralWidget();
    QScrollBar* bars[2] = {nullptr, nullptr};
    for (QScrollBar* b : v->findChildren<QScrollBar*>())
        bars[b->orientation() == Qt::Vertical ? 1 : 0] = b;
    ASSERT_NE(bars[0], nullptr);
    ASSERT_NE(bars[1], nullptr);
    const int bar_w = GetSystemMetrics(SM_CXVSCROLL), bar_h = GetSystemMetrics(SM_CYHSCROLL);
    auto expect_layout = [&](bool shown) {
        QApplication::processEvents();
        RECT client;
        GetClientRect(main_window, &client);
        EXPECT_EQ(bars[0]->isVisibleTo(v), shown);
        EXPECT_EQ(bars[1]->isVisibleTo(v), shown);
        const int vw = shown ? bar_w : 0, hh = shown ? bar_h : 0;
        EXPECT_EQ(v->width(), client.right + vw);
        EXPECT_EQ(v->height(), client.bottom + hh);
        if (shown) {
            EXPECT_EQ(bars[1]->geometry(), QRect(client.right, 0, bar_w, client.bottom));
            EXPECT_EQ(bars[0]->geometry(), QRect(0, client.bottom, client.right, bar_h));
        }
    };
    auto toggle_sizing = [] {
        SendMessage(main_window, WM_COMMAND, 1004, 0);
        command_pending = 0;
        run_deferred_command();
    };
    // The first start: window sizing off; the 200 x 150 image fits the
    // client area, so no bar shows.
    EXPECT_EQ(window_sizing, 0);
    expect_layout(false);
    // The user makes the window smaller than the image: both bars.
    display::input_queue().clear();
    top->resize(150, 130);
    pump_model();
    expect_layout(true);
    // The user makes the window larger, still smaller than the image.
    display::input_queue().clear();
    top->resize(top->width() + 30, top->height() + 20);
    pump_model();
    RECT client;
    GetClientRect(main_window, &client);
    EXPECT_EQ(client.right, v->width() - bar_w);
    EXPECT_EQ(client.bottom, v->height() - bar_h);
    EXPECT_EQ(client_width, client.right);
    expect_layout(true);
    // Window sizing on: the view is the image.
    toggle_sizing();
    pump_model();
    expect_layout(false);
    EXPECT_EQ(v->width(), xdots);
    EXPECT_EQ(v->height(), ydots);
    // Off: the window still holds the whole image, so no bar comes back;
    // made smaller, the bars show beside a client the bars leave of the view.
    toggle_sizing();
    pump_model();
    expect_layout(false);
    EXPECT_EQ(v->width(), xdots);
    EXPECT_EQ(v->height(), ydots);
    display::input_queue().clear();
    top->resize(top->width() - 40, top->height() - 30);
    pump_model();
    expect_layout(true);
    expect_window_shows_image();
}

// The tool windows and the progress box hold every control at its Qt size
// inside their client area: nothing is cut off at an edge.
TEST_F(QtWindow, ToolWindowsAndTheProgressBoxHoldTheirControlsWhole)
{
    SendMessage(main_window, WM_COMMAND, 1002, 0);
    command_pending = 0;
    run_deferred_command();
    SendMessage(main_window, WM_COMMAND, 1003, 0);
    command_pending = 0;
    run_deferred_command();
    std::snprintf(status_box_text, sizeof status_box_text, "Saving:  %s", "kelv001.gif");
    open_status_box(main_window, 1);
    QApplication::processEvents();
    const HWND dialogs[] = {coord_box_window, zoom_bar_window, status_box_window};
    for (HWND d : dialogs) {
        ASSERT_NE(d, HWND(0));
        QWidget* box = qt_display::widget_for(d);
        ASSERT_NE(box, nullptr);
        SCOPED_TRACE(box->windowTitle().toStdString());
        int controls = 0;
        for (QWidget* w : box->findChildren<QWidget*>()) {
            if (qobject_cast<QLabel*>(w) == nullptr && qobject_cast<QPushButton*>(w) == nullptr &&
                qobject_cast<QScrollBar*>(w) == nullptr)
                continue;
            ++controls;
            const QRect in_box(w->mapTo(box, QPoint(0, 0)), w->size());
            EXPECT_TRUE(box->rect().contains(in_box)) << "cut off at the box's edge";
            if (qobject_cast<QScrollBar*>(w) == nullptr) {
                EXPECT_GE(w->height(), w->sizeHint().height());
                EXPECT_GE(w->width(), w->sizeHint().width());
            }
        }
        EXPECT_GE(controls, 2);
    }
    close_status_box();
}

// What the modal probe saw of the main window while it was open.
struct ModalSeen {
    bool ran = false, menu_enabled = true, view_enabled = true;
    QWidget* parent = nullptr;
} modal_seen;

BOOL modal_probe(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        PostMessage(dialog, WM_USER, 0, 0);
        return TRUE;
    }
    if (message == WM_USER) {
        QApplication::processEvents();
        auto* top = qobject_cast<QMainWindow*>(qt_display::widget_for(main_window));
        modal_seen.ran = true;
        modal_seen.menu_enabled = top->menuBar()->isEnabled();
        modal_seen.view_enabled = top->centralWidget()->isEnabled();
        modal_seen.parent = qt_display::widget_for(dialog)->parentWidget();
        EndDialog(dialog, 7);
        return TRUE;
    }
    return FALSE;
}

// Every dialog, box and tool window belongs to the main window (its window
// manager keeps them above it).  While a modal dialog is open the main
// window's menu and view take no input, and they do again after it; the
// tool windows leave them usable.  A message box holds the main window in
// the same way and belongs to the dialog that asks, or to the main window.
TEST_F(QtWindow, DialogsBoxesAndToolWindowsBelongToTheMainWindowAndAModalOneHoldsIt)
{
    auto* top = qobject_cast<QMainWindow*>(qt_display::widget_for(main_window));
    ASSERT_NE(top, nullptr);
    SendMessage(main_window, WM_COMMAND, 1002, 0);
    command_pending = 0;
    run_deferred_command();
    SendMessage(main_window, WM_COMMAND, 1003, 0);
    command_pending = 0;
    run_deferred_command();
    std::snprintf(status_box_text, sizeof status_box_text, "Saving:  %s", "kelv001.gif");
    open_status_box(main_window, 1);
    QApplication::processEvents();
    for (HWND d : {coord_box_window, zoom_bar_window, status_box_window}) {
        ASSERT_NE(d, HWND(0));
        QWidget* tool = qt_display::widget_for(d);
        ASSERT_NE(tool, nullptr);
        SCOPED_TRACE(tool->windowTitle().toStdString());
        EXPECT_TRUE(tool->isWindow());
        EXPECT_EQ(tool->parentWidget(), top);
    }
    EXPECT_TRUE(top->menuBar()->isEnabled());
    EXPECT_TRUE(top->centralWidget()->isEnabled());

    DialogTemplate t;
    t.caption = "Modal probe";
    t.items.push_back(DialogItemTemplate{"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_CHILD | WS_VISIBLE,
                                         10, 10, 40, 14});
    register_dialog_template("QtModalProbe", t);
    modal_seen = ModalSeen{};
    EXPECT_EQ(DialogBox(1, "QtModalProbe", main_window, modal_probe), 7);
    QApplication::processEvents();
    EXPECT_TRUE(modal_seen.ran);
    EXPECT_FALSE(modal_seen.menu_enabled);
    EXPECT_FALSE(modal_seen.view_enabled);
    EXPECT_EQ(modal_seen.parent, top);
    EXPECT_TRUE(top->menuBar()->isEnabled());
    EXPECT_TRUE(top->centralWidget()->isEnabled());

    for (HWND owner : {main_window, coord_box_window}) {
        QWidget* parent = nullptr;
        bool held = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qt_test::shown_box<QMessageBox>()) {
                parent = box->parentWidget();
                held = !top->menuBar()->isEnabled() && !top->centralWidget()->isEnabled();
                box->accept();
            }
        });
        closer.start(20);
        MessageBox(owner, "A question of ownership", "Kelvaron for Windows", MB_OK);
        closer.stop();
        EXPECT_EQ(parent, owner == main_window ? static_cast<QWidget*>(top) : qt_display::widget_for(owner));
        EXPECT_TRUE(held) << "the main window takes no input while the box is open";
    }
    close_status_box();
}

// A message box opens centred on the main window, whoever owns it (no owner,
// the main window, a dialog); the print dialog opens there too and proposes
// its PDF file in the current directory, as the save dialogs do.
TEST_F(QtWindow, BoxesOpenCentredOnTheMainWindowAndThePdfIsProposedHere)
{
    QWidget* top = qt_display::widget_for(main_window);
    ASSERT_NE(top, nullptr);
    top->move(300, 250);
    QApplication::processEvents();
    for (HWND owner : {HWND(0), main_window}) {
        SCOPED_TRACE(owner);
        QPoint centre, parent_centre;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qt_test::shown_box<QMessageBox>()) {
                centre = box->frameGeometry().center();
                parent_centre = top->frameGeometry().center();
                box->accept();
            }
        });
        closer.start(20);
        MessageBox(owner, "File saved as kelv001.gif", "Kelvaron for Windows", MB_OK);
        closer.stop();
        EXPECT_LE((centre - parent_centre).manhattanLength(), 4)
            << centre.x() << "," << centre.y() << " over " << parent_centre.x() << "," << parent_centre.y();
    }

    QString proposed;
    QWidget* parent = nullptr;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qt_test::shown_box<QPrintDialog>()) {
            if (auto* edit = dialog->findChild<QLineEdit*>("filename"))
                proposed = edit->text();
            parent = dialog->parentWidget();
            dialog->reject();
        }
    });
    closer.start(20);
    PRINTDLG pd{};
    pd.hwndOwner = main_window;
    EXPECT_EQ(PrintDlg(&pd), 0);
    closer.stop();
    EXPECT_EQ(parent, top);
    EXPECT_EQ(proposed.toStdString(), std::filesystem::current_path().string() + "/print.pdf");
}

// ---- Keys typed before Qt has given a window the focus ----

void press_and_release(QWidget* target, int key, const QString& text, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &up);
}

BOOL plain_dialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A dialog the program opens over the main window (which then takes no
// input), with the program's focus on its second field.  Qt's focus follows
// the program's; a key the X server still sends to the main window, before
// the window manager has given the dialog the focus, reaches that field, and
// so do the keys typed into the dialog after it, Tab and Shift+Tab moving
// the program's focus and Qt's with it.
TEST_F(QtWindow, KeysTypedBeforeQtGivesADialogTheFocusReachTheControlTheProgramsFocusNames)
{
    DialogTemplate t;
    t.caption = "Typed ahead";
    t.cx = 160;
    t.cy = 70;
    for (int16_t k = 0; k < 3; ++k)
        t.items.push_back(DialogItemTemplate{"EDIT", "", int16_t(11 + k), ES_LEFT | WS_TABSTOP | WS_CHILD | WS_VISIBLE,
                                             8, int16_t(6 + 18 * k), 100, 14});
    register_dialog_template("QtTypedAhead", t);
    const HWND dialog = CreateDialog(1, "QtTypedAhead", main_window, plain_dialog);
    ASSERT_NE(dialog, HWND(0));
    SetFocus(GetDlgItem(dialog, 12));
    EnableWindow(main_window, FALSE);
    auto pump = [dialog] { qt_test::pump_dialog(dialog); };
    pump();
    auto text = [dialog](int16_t id) {
        char field[32] = {};
        GetDlgItemText(dialog, id, field, sizeof field);
        return std::string(field);
    };
    QWidget* top = qt_display::widget_for(main_window);
    QWidget* shown = qt_display::widget_for(dialog);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->focusWidget(), qt_display::widget_for(GetDlgItem(dialog, 12)));

    press_and_release(top, Qt::Key_5, "5");
    pump();
    EXPECT_EQ(text(12), "5");
    ASSERT_NE(shown->focusWidget(), nullptr);
    press_and_release(shown->focusWidget(), Qt::Key_6, "6");
    press_and_release(shown->focusWidget(), Qt::Key_Tab, "\t");
    pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 13));
    EXPECT_EQ(shown->focusWidget(), qt_display::widget_for(GetDlgItem(dialog, 13)));
    press_and_release(shown->focusWidget(), Qt::Key_7, "7");
    // Shift+Tab, which Qt calls Backtab, moves it back.
    press_and_release(shown->focusWidget(), Qt::Key_Backtab, "", Qt::ShiftModifier);
    pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 12));
    EXPECT_EQ(shown->focusWidget(), qt_display::widget_for(GetDlgItem(dialog, 12)));
    EXPECT_EQ(text(11), "");
    EXPECT_EQ(text(12), "56");
    EXPECT_EQ(text(13), "7");
    EnableWindow(main_window, TRUE);
    DestroyWindow(dialog);
    QApplication::processEvents();
}

// Qt shows the program's focus only once the program has moved it, so a key
// typed at once after several Tabs may reach a control Qt still shows
// focused, or the dialog itself when Qt shows none: it reaches the control
// the program's focus names.  The digits typed while the dialog has none of
// its controls focused in Qt reach the program's edit; a Space typed on the
// radio button Qt shows focused checks the program's focus, the check box,
// and leaves the radio button as it was.
TEST_F(QtWindow, KeysTypedWhileQtShowsAnotherFocusReachTheControlTheProgramsFocusNames)
{
    DialogTemplate t;
    t.caption = "Focus behind";
    t.cx = 160;
    t.cy = 70;
    t.items.push_back(DialogItemTemplate{"BUTTON", "&Radio", 21, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_CHILD | WS_VISIBLE,
                                         8, 6, 100, 12});
    t.items.push_back(DialogItemTemplate{"BUTTON", "&Check", 22, BS_AUTOCHECKBOX | WS_TABSTOP | WS_CHILD | WS_VISIBLE,
                                         8, 22, 100, 12});
    t.items.push_back(DialogItemTemplate{"EDIT", "", 23, ES_LEFT | WS_TABSTOP | WS_CHILD | WS_VISIBLE, 8, 40, 100, 14});
    register_dialog_template("QtFocusBehind", t);
    const HWND dialog = CreateDialog(1, "QtFocusBehind", main_window, plain_dialog);
    ASSERT_NE(dialog, HWND(0));
    EnableWindow(main_window, FALSE);
    auto pump = [dialog] { qt_test::pump_dialog(dialog); };
    QWidget* shown = qt_display::widget_for(dialog);
    QWidget* radio = qt_display::widget_for(GetDlgItem(dialog, 21));
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(radio, nullptr);

    SetFocus(GetDlgItem(dialog, 23));
    pump();
    shown->setFocus();
    ASSERT_EQ(shown->focusWidget(), shown) << "Qt shows none of the controls focused";
    press_and_release(shown, Qt::Key_4, "4");
    press_and_release(shown, Qt::Key_2, "2");
    pump();
    char field[32] = {};
    GetDlgItemText(dialog, 23, field, sizeof field);
    EXPECT_EQ(std::string(field), "42");

    SetFocus(GetDlgItem(dialog, 22));
    pump();
    radio->setFocus();
    ASSERT_EQ(shown->focusWidget(), radio);
    press_and_release(radio, Qt::Key_Space, " ");
    pump();
    EXPECT_EQ(IsDlgButtonChecked(dialog, 22), 1u) << "the program's focus took the Space";
    EXPECT_EQ(IsDlgButtonChecked(dialog, 21), 0u) << "the radio button Qt showed focused";
    EnableWindow(main_window, TRUE);
    DestroyWindow(dialog);
    QApplication::processEvents();
}

display::Input typed(uint16_t vk, uint32_t character, display::InputKind kind, uint16_t modifiers = 0)
{
    display::Input in;
    in.kind = kind;
    in.window = main_window;
    in.virtual_key = vk;
    in.character = kind == display::InputKind::KeyDown ? character : 0;
    in.modifiers = modifiers;
    return in;
}

// Save As, opened while keys typed for the program wait in its queue, and
// while more are typed in the main window before the window manager has
// given the dialog the focus: once it has it, every one of them reaches its
// file name, in the order typed (letters of any script too), and the Return
// among them takes the name.
TEST_F(QtWindow, KeysTypedBeforeAFileDialogHasTheFocusReachItsNameInOrder)
{
    display::input_queue().clear();
    display::input_queue().push(typed('A', 1, display::InputKind::KeyDown, display::MOD_CONTROL));
    display::input_queue().push(typed('A', 1, display::InputKind::KeyUp, display::MOD_CONTROL));
    for (char c : std::string("typ")) {
        display::input_queue().push(typed(uint16_t(std::toupper(c)), uint16_t(c), display::InputKind::KeyDown));
        display::input_queue().push(typed(uint16_t(std::toupper(c)), uint16_t(c), display::InputKind::KeyUp));
    }
    // A Cyrillic letter, and a character above U+FFFF, with no key of their own.
    for (uint32_t c : {0x436u, 0x1F600u}) {
        display::input_queue().push(typed(0, c, display::InputKind::KeyDown));
        display::input_queue().push(typed(0, c, display::InputKind::KeyUp));
    }
    QWidget* top = qt_display::widget_for(main_window);
    ASSERT_NE(top, nullptr);
    bool typed_at_the_window = false;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (dialog == nullptr || !dialog->isVisible())
                continue;
            if (!typed_at_the_window) {
                typed_at_the_window = true;
                for (const QChar c : QString::fromUtf8("\xC3\xA9""d.gif"))
                    press_and_release(top, c == '.' ? int(Qt::Key_Period) : int(c.toUpper().unicode()), QString(c));
                press_and_release(top, Qt::Key_Return, "\r");
            }
            dialog->activateWindow();
        }
    });
    typist.start(10);
    // Only a hang reaches this.
    QTimer::singleShot(30000, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w))
                dialog->reject();
    });
    char file[260] = "kelv001.gif";
    OPENFILENAME ofn;
    ofn.hwndOwner = main_window;
    ofn.lpstrFilter = "GIF Files (*.GIF)\0*.gif\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = config.c_str();
    ofn.lpstrTitle = "File to SaveAs";
    ofn.lpstrDefExt = "gif";
    ofn.Flags = OFN_HIDEREADONLY;
    const BOOL chosen = GetSaveFileName(&ofn);
    typist.stop();
    EXPECT_TRUE(typed_at_the_window);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(std::string(file), config + "/typ\xD0\xB6\xF0\x9F\x98\x80\xC3\xA9""d.gif");
    display::input_queue().clear();
}

// A message box, and the print dialog, opened while keys are typed in the
// main window before the window manager has given it the focus: once it has
// it, the keys answer it, in the order typed.  "n" chooses No at once, so the
// "x" typed after it stays for the program; Return takes the print dialog's
// printer.
TEST_F(QtWindow, KeysTypedBeforeABoxOrThePrintDialogHasTheFocusAnswerIt)
{
    QWidget* top = qt_display::widget_for(main_window);
    ASSERT_NE(top, nullptr);
    for (bool printing : {false, true}) {
        SCOPED_TRACE(printing ? "the print dialog" : "a message box");
        display::input_queue().clear();
        bool typed_at_the_window = false;
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            QDialog* shown = printing ? static_cast<QDialog*>(qt_test::shown_box<QPrintDialog>())
                                      : static_cast<QDialog*>(qt_test::shown_box<QMessageBox>());
            if (shown == nullptr)
                return;
            if (!typed_at_the_window) {
                typed_at_the_window = true;
                if (printing) {
                    press_and_release(top, Qt::Key_Return, "\r");
                } else {
                    press_and_release(top, Qt::Key_N, "n");
                    press_and_release(top, Qt::Key_X, "x");
                }
            }
            shown->activateWindow();
        });
        typist.start(10);
        // Only a hang reaches this.
        QTimer::singleShot(30000, [] {
            if (QMessageBox* box = qt_test::shown_box<QMessageBox>())
                box->button(QMessageBox::Yes)->click();
            if (QPrintDialog* dialog = qt_test::shown_box<QPrintDialog>())
                dialog->reject();
        });
        if (printing) {
            PRINTDLG pd{};
            pd.hwndOwner = main_window;
            pd.Flags = PD_RETURNDC;
            EXPECT_NE(PrintDlg(&pd), 0);
            if (pd.hDC != 0)
                DeleteDC(pd.hDC);
        } else {
            EXPECT_EQ(MessageBox(main_window, "x.gif already exists.\nDo you want to replace it?", "File to SaveAs",
                                 MB_YESNO | MB_ICONEXCLAMATION),
                      IDNO);
        }
        typist.stop();
        EXPECT_TRUE(typed_at_the_window);
        display::Input next;
        if (printing) {
            EXPECT_FALSE(display::input_queue().take_first_key(next) && next.kind == display::InputKind::KeyDown)
                << "the print dialog took the Return";
        } else {
            while (display::input_queue().take_first_key(next) && next.kind != display::InputKind::KeyDown) {
            }
            EXPECT_EQ(next.kind, display::InputKind::KeyDown);
            EXPECT_EQ(next.character, uint32_t('x')) << "the key typed after the answer is the program's";
        }
        display::input_queue().clear();
    }
}

// Names as the file system has them: a folder and a proposed name that are
// no UTF-8 (Latin-1 bytes of an older system) come back byte for byte when
// the file dialog is taken as it opened, and a UTF-8 name typed into it comes
// back as its bytes.
TEST_F(QtWindow, TheFileDialogGivesBackNamesAsTheFileSystemHasThem)
{
    const std::string latin_folder = config + "/r\xE9sum\xE9", utf8_folder = config + "/\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xC3\xBC";
    ASSERT_TRUE(std::filesystem::create_directory(latin_folder));
    ASSERT_TRUE(std::filesystem::create_directory(utf8_folder));
    struct Case {
        std::string folder, proposed;
        const char* typed;   // into the name field (null: the dialog taken as it opened)
        std::string chosen;
    };
    const Case cases[] = {
        {latin_folder, "\xF1" "and\xFA.par", nullptr, latin_folder + "/\xF1" "and\xFA.par"},
        {utf8_folder, "kelv001.par", nullptr, utf8_folder + "/kelv001.par"},
        {utf8_folder, "kelv001.par", "\xD0\xBF\xD0\xB0\xD1\x80 \xC3\xA9.par", utf8_folder + "/\xD0\xBF\xD0\xB0\xD1\x80 \xC3\xA9.par"},
        {latin_folder, "x.par", "\xE6\x97\xA5\xE6\x9C\xAC.par", latin_folder + "/\xE6\x97\xA5\xE6\x9C\xAC.par"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        QTimer taker;
        QObject::connect(&taker, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                auto* field = dialog != nullptr ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
                if (field == nullptr || !dialog->isVisible())
                    continue;
                if (c.typed != nullptr)
                    field->setText(QString::fromUtf8(c.typed));
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        taker.start(10);
        std::vector<char> file(4096, '\0');
        std::memcpy(file.data(), c.proposed.c_str(), c.proposed.size() + 1);
        OPENFILENAME ofn;
        ofn.hwndOwner = main_window;
        ofn.lpstrFilter = "Parameter Files (*.PAR)\0*.par\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = DWORD(file.size());
        ofn.lpstrInitialDir = c.folder.c_str();
        ofn.lpstrTitle = "Parameter File to SaveAs";
        ofn.lpstrDefExt = "par";
        ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
        EXPECT_TRUE(GetSaveFileName(&ofn));
        taker.stop();
        EXPECT_EQ(std::string(file.data()), c.chosen);
    }
}

// The keys typed at once after a menu choice reach the closed menu: they go
// to the program as keys of the main window.
TEST_F(QtWindow, AKeyThatReachesAClosedMenuGoesToTheProgram)
{
    auto* top = qobject_cast<QMainWindow*>(qt_display::widget_for(main_window));
    ASSERT_NE(top, nullptr);
    QMenu* file = top->menuBar()->actions().value(0) ? top->menuBar()->actions()[0]->menu() : nullptr;
    ASSERT_NE(file, nullptr);
    ASSERT_FALSE(file->isVisible());
    display::input_queue().clear();
    press_and_release(file, Qt::Key_Q, "q");
    display::Input in;
    ASSERT_TRUE(display::input_queue().try_pop(in));
    EXPECT_EQ(in.kind, display::InputKind::KeyDown);
    EXPECT_EQ(in.window, main_window);
    EXPECT_EQ(in.character, 'q');
    display::input_queue().clear();
}

// A key typed while a menu is open is the menu's: one that is no item's
// letter (Insert, ".", a letter no item has, with an item highlighted) is
// dropped and the menu stays open, never a key of the window behind it; an
// item's letter chooses the item and closes the menu.
TEST_F(QtWindow, AKeyTypedInAnOpenMenuIsTheMenusAndNeverTheWindows)
{
    auto* top = qobject_cast<QMainWindow*>(qt_display::widget_for(main_window));
    ASSERT_NE(top, nullptr);
    QAction* title = top->menuBar()->actions().value(0);
    QMenu* file = title != nullptr ? title->menu() : nullptr;
    ASSERT_NE(file, nullptr);
    int no_letter = 0;
    for (int key = Qt::Key_A; key <= Qt::Key_Z && no_letter == 0; ++key) {
        bool taken = false;
        for (QAction* a : file->actions())
            taken = taken || (!QKeySequence::mnemonic(a->text()).isEmpty() &&
                              QKeySequence::mnemonic(a->text())[0].key() == Qt::Key(key));
        if (!taken)
            no_letter = key;
    }
    ASSERT_NE(no_letter, 0);
    display::input_queue().clear();
    top->menuBar()->setActiveAction(title);
    QApplication::processEvents();
    ASSERT_TRUE(file->isVisible());
    QAction* first = nullptr;
    for (QAction* a : file->actions())
        if (!a->isSeparator() && a->isEnabled() && first == nullptr)
            first = a;
    ASSERT_NE(first, nullptr);
    file->setActiveAction(first);
    // What reached the program: its keys, and the menu choices other than the
    // preparation the opening asks for (command 0).
    auto reached = [] {
        std::vector<display::Input> inputs;
        display::Input in;
        while (display::input_queue().try_pop(in))
            if (in.kind != display::InputKind::MenuChoice || in.value != 0)
                inputs.push_back(in);
        return inputs;
    };
    press_and_release(file, Qt::Key_Insert, "");
    press_and_release(file, no_letter, QString(QChar(no_letter).toLower()));
    press_and_release(file, Qt::Key_Period, ".");
    QApplication::processEvents();
    const std::vector<display::Input> dropped = reached();
    EXPECT_TRUE(dropped.empty()) << dropped.size() << " inputs reached the program, the first of kind "
                                 << int(dropped.empty() ? display::InputKind::Quit : dropped[0].kind);
    EXPECT_TRUE(file->isVisible()) << "the menu stays open";

    const QKeySequence letter = QKeySequence::mnemonic(first->text());
    ASSERT_FALSE(letter.isEmpty());
    const int key = letter[0].key();
    press_and_release(file, key, QString(QChar(key).toLower()));
    QApplication::processEvents();
    // The choice, and no key (the release, typed once the menu has closed,
    // is the program's).
    const std::vector<display::Input> chosen = reached();
    const auto count = [&chosen](display::InputKind kind) {
        return std::count_if(chosen.begin(), chosen.end(), [kind](const display::Input& in) { return in.kind == kind; });
    };
    EXPECT_EQ(count(display::InputKind::MenuChoice), 1);
    EXPECT_EQ(count(display::InputKind::KeyDown), 0);
    EXPECT_FALSE(file->isVisible());
    display::input_queue().clear();
}

} // namespace
