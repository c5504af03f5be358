// The Qt list of a dialog's list box shows the model's page: its rows are
// the model's rows, its scroll position the model's top index (moved both
// ways), and a click after any scrolling, or a key, picks the row the model
// then holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>

#include "qt/qt_attached.h"

namespace {

constexpr int16_t kList = 70, kShown = 5, kCount = 20;

BOOL rows_proc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    for (int k = 0; k < kCount; ++k) {
        const std::string row = std::string(1, char('a' + k)) + "row" + std::to_string(k);
        SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    return TRUE;
}

class QtList : public qt_test::QtAttached {
protected:
    HWND control = 0;
    QListWidget* list = nullptr;
    void SetUp() override
    {
        QtAttached::SetUp();
        // A bordered list 82 high: five rows of 16 in the model.
        const DWORD shown = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        register_dialog_template(
            "QtRows", DialogTemplate{"Rows", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 160, 140,
                                     {{"LISTBOX", "", kList, shown | LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 8, 8, 140, 82},
                                      {"BUTTON", "OK", IDOK, shown | BS_DEFPUSHBUTTON, 8, 110, 40, 18}}});
        dialog = CreateDialog(1, "QtRows", 0, rows_proc);
        ASSERT_NE(dialog, HWND(0));
        control = GetDlgItem(dialog, kList);
        pump();
        list = dynamic_cast<QListWidget*>(qt_display::widget_for(control));
        ASSERT_NE(list, nullptr);
    }
    void pump()
    {
        for (int round = 0; round < 2; ++round)
            qt_test::pump_dialog(dialog);
    }
    int selection() { return int(SendMessage(control, LB_GETCURSEL, 0, 0)); }
    int top() { return int(SendMessage(control, LB_GETTOPINDEX, 0, 0)); }
    void click(int row)
    {
        const QPointF at(list->visualItemRect(list->item(row)).center());
        qt_test::send_left_button(list->viewport(), QEvent::MouseButtonPress, at);
        qt_test::send_left_button(list->viewport(), QEvent::MouseButtonRelease, at);
        pump();
    }
    void key(int qt_key, const QString& text = {})
    {
        QKeyEvent down(QEvent::KeyPress, qt_key, Qt::NoModifier, text);
        QApplication::sendEvent(list, &down);
        QKeyEvent up(QEvent::KeyRelease, qt_key, Qt::NoModifier, text);
        QApplication::sendEvent(list, &up);
        pump();
    }
    // The Qt view shows the model's page: the same top row, exactly the
    // model's rows, and the model's selection.
    void expect_view_is_model(const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(list->verticalScrollBar()->value(), top());
        EXPECT_EQ(list->currentRow(), selection());
        const int view_height = list->viewport()->height();
        const QRect last = list->visualItemRect(list->item(top() + kShown - 1));
        EXPECT_LE(last.bottom(), view_height) << "the page's last row shows whole";
        if (top() + kShown < kCount) {
            EXPECT_GE(list->visualItemRect(list->item(top() + kShown)).top(), view_height - 1)
                << "the row after the page does not show";
        }
    }
};

TEST_F(QtList, TheViewShowsTheModelsPageAndScrollsOnlyWithIt)
{
    EXPECT_EQ(list->count(), kCount);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), kCount - kShown) << "the same last page as the model's";
    EXPECT_EQ(qt_display::widget_for(dialog)->focusWidget(), list) << "the list has the model's focus";
    // A preselection out of the page scrolls the model, and the view with it.
    SendMessage(control, LB_SETCURSEL, 12, 0);
    pump();
    EXPECT_EQ(top(), 8);
    expect_view_is_model("after LB_SETCURSEL");
    // The view's bar moves the model's top index.
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pump();
    EXPECT_EQ(top(), 10);
    expect_view_is_model("after two line steps of the bar");
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    pump();
    EXPECT_EQ(top(), 5);
    expect_view_is_model("after a page step up");
}

TEST_F(QtList, AClickAfterScrollingPicksTheRowClicked)
{
    SendMessage(control, LB_SETCURSEL, 12, 0);
    pump();
    click(11);
    EXPECT_EQ(selection(), 11);
    // Dragged to the end, then the last row.
    QScrollBar* bar = list->verticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum());
    bar->setSliderDown(false);
    pump();
    EXPECT_EQ(top(), kCount - kShown);
    click(kCount - 1);
    EXPECT_EQ(selection(), kCount - 1);
    expect_view_is_model("after the drag and the click");
    // Scrolled back to the start by line steps, then the third row.
    for (int k = 0; k < kCount; ++k)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    pump();
    EXPECT_EQ(top(), 0);
    click(2);
    EXPECT_EQ(selection(), 2);
    expect_view_is_model("after the line steps and the click");
}

TEST_F(QtList, TheListsKeysAreTheModels)
{
    const struct {
        int qt_key;
        const char* text;
        int selected, top;
    } cases[] = {
        {Qt::Key_End, "", kCount - 1, kCount - kShown},
        {Qt::Key_Up, "", kCount - 2, kCount - kShown},
        {Qt::Key_Home, "", 0, 0},
        {Qt::Key_PageDown, "", kShown - 1, 0},
        {Qt::Key_PageDown, "", 2 * (kShown - 1), kShown - 1},
        {Qt::Key_Down, "", 2 * (kShown - 1) + 1, kShown},
        {Qt::Key_M, "m", 12, 8},
        {Qt::Key_B, "b", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        key(c.qt_key, QString::fromLatin1(c.text));
        EXPECT_EQ(selection(), c.selected);
        EXPECT_EQ(top(), c.top);
        expect_view_is_model("after the key");
    }
}

} // namespace
