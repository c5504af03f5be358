#include "platform/qt/qt_display.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QAbstractNativeEventFilter>
#include <QCheckBox>
#include <QGroupBox>
#include <QSpacerItem>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QTextDocumentFragment>
#include <QTextStream>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QFileInfo>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <dlfcn.h>
#include <deque>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/c_locale.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/memory.h"
#include "platform/qt/qt_print_device.h"
#include "platform/qt/qt_text_cells.h"
#include "platform/utf8.h"
#include "platform/windows.h"

namespace qt_display {

namespace {

// ---- Texts ----
// The program's texts are UTF-8 bytes (titles, statics, edits, lists,
// boxes, menus, file names), shown as the characters they are.
QString program_text(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// An edit's text as its view shows it: a character for each of the model's
// (a byte that is no part of a UTF-8 character shows as U+FFFD), so that a
// position in the view is a character boundary of the model's bytes.
QString edit_view_text(const std::string& text)
{
    std::u32string shown;
    for (size_t at = 0; at < text.size(); at = utf8::next(text, at))
        shown += utf8::code_point_at(text, at, 0xFFFD);
    return QString::fromUcs4(shown.data(), qsizetype(shown.size()));
}

// The view's position (UTF-16 units) of the model's byte offset, and back.
int edit_view_position(const std::string& text, int byte_offset)
{
    int position = 0;
    for (size_t at = 0; at < text.size() && at < size_t(std::max(0, byte_offset)); at = utf8::next(text, at))
        position += utf8::code_point_at(text, at, 0xFFFD) > 0xFFFF ? 2 : 1;
    return position;
}
int edit_byte_offset(const std::string& text, int view_position)
{
    int position = 0;
    size_t at = 0;
    for (; at < text.size() && position < view_position; at = utf8::next(text, at))
        position += utf8::code_point_at(text, at, 0xFFFD) > 0xFFFF ? 2 : 1;
    return int(at);
}

// The file system's bytes of a path a file dialog gives.  Qt names files by
// their text: a name that is not UTF-8 shows with U+FFFD in it and would come
// back changed.  So the folder the dialog started in, shown by the name
// `shown_dir`, comes back as its bytes; each other part of the path that
// holds U+FFFD takes the bytes of the name its folder holds that shows so,
// else of the name the dialog proposed; every other path is its UTF-8 text.
std::string file_system_path(const QString& chosen, const std::string& initial_dir, const std::string& shown_dir,
                             const std::string& proposed)
{
    const QChar unknown(0xFFFD);
    QString initial = QFile::decodeName(shown_dir.c_str());
    while (initial.size() > 1 && initial.endsWith('/'))
        initial.chop(1);
    const bool in_initial = initial.startsWith('/') && (chosen == initial || chosen.startsWith(initial + "/"));
    if (!chosen.contains(unknown) && (!in_initial || shown_dir == initial_dir))
        return QFile::encodeName(chosen).toStdString();
    std::string out;
    QString rest = chosen;
    if (in_initial) {
        out = initial_dir;
        while (out.size() > 1 && out.back() == '/')
            out.pop_back();
        rest = chosen.mid(initial.size());
    } else if (chosen.startsWith('/')) {
        out = "/";
    }
    const QString proposed_name = QFile::decodeName(proposed.substr(proposed.rfind('/') + 1).c_str());
    for (const QString& part : rest.split('/', Qt::SkipEmptyParts)) {
        std::string bytes = QFile::encodeName(part).toStdString();
        if (part.contains(unknown)) {
            bool found = false;
            if (DIR* folder = opendir(out.empty() ? "." : out.c_str())) {
                while (const dirent* entry = readdir(folder))
                    if (QFile::decodeName(entry->d_name) == part) {
                        bytes = entry->d_name;
                        found = true;
                        break;
                    }
                closedir(folder);
            }
            if (!found && part == proposed_name)
                bytes = proposed.substr(proposed.rfind('/') + 1);
        }
        if (!out.empty() && out.back() != '/')
            out += '/';
        out += bytes;
    }
    return out;
}

// The code points of a text Qt gives (a key's, an input method's).
std::u32string code_points(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    std::u32string out;
    for (uint c : points)
        if (c != 0 && c <= 0x10FFFF)
            out += char32_t(c);
    return out;
}

// ---- Menus, copied on the engine thread ----
struct MenuNode {
    std::string text;
    UINT id = 0;
    UINT state = 0;
    bool popup = false, separator = false;
    std::vector<MenuNode> children;
};

std::vector<MenuNode> copy_menu(HMENU menu)
{
    std::vector<MenuNode> nodes;
    int16_t count = GetMenuItemCount(menu);
    for (int16_t k = 0; k < count; ++k) {
        MenuNode node;
        char text[128] = {};
        GetMenuString(menu, UINT(k), text, sizeof text, MF_BYPOSITION);
        node.text = text;
        node.state = GetMenuState(menu, UINT(k), MF_BYPOSITION);
        HMENU sub = GetSubMenu(menu, k);
        if (sub != 0) {
            node.popup = true;
            node.children = copy_menu(sub);
        } else {
            node.id = GetMenuItemID(menu, k);
            node.separator = (node.state & MF_SEPARATOR) != 0 || (node.text.empty() && node.id == 0);
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// The key of a punctuation character, shifted or not: the virtual key of
// the key that carries it on a US keyboard (a character code would be taken
// for another key: '-' is VK_INSERT's number).
uint16_t punctuation_key_of(int key)
{
    struct Pair {
        int key;
        uint16_t vk;
    };
    static const Pair pairs[] = {
        {Qt::Key_Minus, 0xBD}, {Qt::Key_Underscore, 0xBD}, {Qt::Key_Equal, 0xBB}, {Qt::Key_Plus, 0xBB},
        {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_BracketRight, 0xDD},
        {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA}, {Qt::Key_Apostrophe, 0xDE},
        {Qt::Key_QuoteDbl, 0xDE}, {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_Backslash, 0xDC},
        {Qt::Key_Bar, 0xDC}, {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC}, {Qt::Key_Period, 0xBE},
        {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Question, 0xBF}, {Qt::Key_Exclam, '1'},
        {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'}, {Qt::Key_Percent, '5'},
        {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'}, {Qt::Key_ParenLeft, '9'},
        {Qt::Key_ParenRight, '0'},
    };
    for (const Pair& p : pairs)
        if (p.key == key)
            return p.vk;
    return 0;
}

uint16_t virtual_key_of(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint16_t('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return uint16_t('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return uint16_t(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;   // Backtab is Shift+Tab
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    default: return punctuation_key_of(key);
    }
}

uint16_t keypad_key_of(int key, uint16_t plain)
{
    switch (key) {
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Slash: return VK_DIVIDE;
    case Qt::Key_Period: return VK_DECIMAL;
    default:
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return uint16_t(VK_NUMPAD0 + (key - Qt::Key_0));
        return plain;
    }
}

uint16_t modifiers_of(Qt::KeyboardModifiers m)
{
    uint16_t out = 0;
    if (m & Qt::ShiftModifier) out |= display::MOD_SHIFT;
    if (m & Qt::ControlModifier) out |= display::MOD_CONTROL;
    if (m & Qt::AltModifier) out |= display::MOD_ALT;
    if (m & Qt::KeypadModifier) out |= display::MOD_KEYPAD;
    return out;
}

uint16_t buttons_of(Qt::MouseButtons b, Qt::KeyboardModifiers m)
{
    uint16_t out = 0;
    if (b & Qt::LeftButton) out |= MK_LBUTTON;
    if (b & Qt::RightButton) out |= MK_RBUTTON;
    if (b & Qt::MiddleButton) out |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) out |= MK_SHIFT;
    if (m & Qt::ControlModifier) out |= MK_CONTROL;
    return out;
}

uint16_t button_index(Qt::MouseButton b) { return b == Qt::RightButton ? 1 : b == Qt::MiddleButton ? 2 : 0; }

// ---- Keys typed while a window of the program closes ----
// X11: the window takes the keyboard focus at once, before a window of the
// program closes: the window manager gives it to another window only later,
// and until then the X server sends the keys typed to the screen's root,
// where they are lost.  Nothing while another program has the focus, or on
// other platforms.
void take_keyboard_before_close(QWidget* next)
{
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != "xcb" || x11 == nullptr || x11->connection() == nullptr ||
        next == nullptr || QGuiApplication::focusWindow() == nullptr)
        return;
    QWidget* window = next->window();
    if (!window->isVisible() || window->internalWinId() == 0)
        return;
    // xcb_set_input_focus of the libxcb that Qt has loaded: (connection,
    // revert to, window, time); 2 reverts to the parent, 0 is the current time.
    using SetInputFocus = unsigned (*)(xcb_connection_t*, uint8_t, uint32_t, uint32_t);
    static void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    static auto set_input_focus =
        xcb != nullptr ? reinterpret_cast<SetInputFocus>(dlsym(xcb, "xcb_set_input_focus")) : nullptr;
    if (set_input_focus != nullptr)
        set_input_focus(x11->connection(), 2, uint32_t(window->internalWinId()), 0);
#else
    (void)next;
#endif
}

// The X server also sends the keys typed as a window of the program closes
// (before the focus has gone elsewhere, or while a closing menu still holds
// the keyboard) to that window, and Qt drops them once it has closed it.
// Each such key is sent on to the window that takes the keys after it: a
// menu's to the window of its menu bar, a dialog's to the window it belongs
// to.  (On other platforms nothing is sent on.)
class KeysOfClosedWindows : public QAbstractNativeEventFilter {
public:
    // The window has closed: the keys sent to it go to `next`.
    static void closed(QWidget* window, QWidget* next)
    {
        const WId id = window->internalWinId();
        if (id == 0 || next == nullptr)
            return;
        shown(window);
        windows().emplace_back(id, next);
        while (windows().size() > 16)
            windows().pop_front();
    }
    // It shows again and takes its keys.
    static void shown(QWidget* window)
    {
        const WId id = window->internalWinId();
        auto& list = windows();
        list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& w) { return w.first == id; }),
                   list.end());
    }
    // An X11 key event (KeyPress 2, KeyRelease 3) as the protocol lays it
    // out: the window it is sent to at byte 12, the child under the pointer
    // at 16.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<uint8_t*>(message);
        const uint8_t kind = event[0] & 0x7F;
        if (kind != 2 && kind != 3)
            return false;
        uint32_t window = 0;
        std::memcpy(&window, event + 12, sizeof window);
        for (const auto& [id, next] : windows()) {
            if (id != WId(window) || !next)
                continue;
            const uint32_t target = uint32_t(next->window()->internalWinId()), child = 0;
            if (target != 0) {
                std::memcpy(event + 12, &target, sizeof target);
                std::memcpy(event + 16, &child, sizeof child);
            }
            break;
        }
        return false;
    }

private:
    static std::deque<std::pair<WId, QPointer<QWidget>>>& windows()
    {
        static std::deque<std::pair<WId, QPointer<QWidget>>> list;
        return list;
    }
};

// Tells KeysOfClosedWindows when a window shows and closes: the keys sent
// to it after it closed go to `next`.
class ClosedWindowKeys : public QObject {
public:
    ClosedWindowKeys(QWidget* window, QWidget* next) : QObject(window), window_(window), next_(next)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            KeysOfClosedWindows::shown(window_);
        else if (e->type() == QEvent::Hide)
            KeysOfClosedWindows::closed(window_, next_);
        return false;
    }

private:
    QWidget* window_;
    QPointer<QWidget> next_;
};

// ---- Keys for a box ----
// The box that is open (a message box, a file or print dialog; Qt thread);
// it is done once it hides.  It is shown without Qt's modality, which would
// drop the keys typed in the program's windows before the window manager
// has given the box the focus: the program's windows take no input while it
// is open, their keys go to the program's queue as ever, and the box takes
// them from there.
QDialog* open_box = nullptr;

// The Qt key of a key the program's queue holds (the reverse of its reading
// from a Qt key event below): the key of the character it types, else of its
// virtual key; 0 when none.
int qt_key_of(const display::Input& in)
{
    if (in.character >= 0x20 && in.character != 0x7F)
        return int(QChar::toUpper(char32_t(in.character)));
    const uint16_t vk = in.virtual_key;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    if (vk != 0)
        for (int key = Qt::Key_Escape; key <= Qt::Key_F12; ++key)
            if (virtual_key_of(key) == vk)
                return key;
    return 0;
}

// The keys typed for the program (typed ahead before the box opened, or in
// its windows since) go to the open box, in the order typed, once it has the
// focus: Qt's file dialog reads its name field right only then.  The keys
// after the one that ends it stay for the program.
void keys_to_open_box()
{
    if (open_box == nullptr)
        return;
    display::Input in;
    for (;;) {
        QWidget* focus = QApplication::focusWidget();
        if (!open_box->isVisible() || focus == nullptr || focus->window() != open_box ||
            !display::input_queue().take_first_key(in))
            return;
        const int key = qt_key_of(in);
        if (key == 0)
            continue;
        Qt::KeyboardModifiers modifiers;
        if (in.modifiers & display::MOD_SHIFT) modifiers |= Qt::ShiftModifier;
        if (in.modifiers & display::MOD_CONTROL) modifiers |= Qt::ControlModifier;
        if (in.modifiers & display::MOD_ALT) modifiers |= Qt::AltModifier;
        if (in.modifiers & display::MOD_KEYPAD) modifiers |= Qt::KeypadModifier;
        const bool down = in.kind == display::InputKind::KeyDown;
        const char32_t character = char32_t(in.character);
        QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers,
                    down && in.character != 0 ? QString::fromUcs4(&character, 1) : QString());
        QApplication::sendEvent(focus, &e);
    }
}

// ---- Keys for the program ----
void push(display::Input in)
{
    const bool key = in.kind == display::InputKind::KeyDown || in.kind == display::InputKind::KeyUp;
    display::input_queue().push(std::move(in));
    if (key)
        keys_to_open_box();
}

// A character with no key (an input method's text), for the program: the
// layer makes it a WM_CHAR alone.
void send_character(HWND target, char32_t character)
{
    display::Input in;
    in.kind = display::InputKind::KeyDown;
    in.window = target;
    in.character = uint32_t(character);
    push(std::move(in));
}

// A key typed in the window (or one of its controls), for the program.
void send_key(HWND target, QKeyEvent* e, display::InputKind kind)
{
    display::Input in;
    in.kind = kind;
    in.window = target;
    in.modifiers = modifiers_of(e->modifiers());
    uint16_t vk = virtual_key_of(e->key());
    if (e->modifiers() & Qt::KeypadModifier)
        vk = keypad_key_of(e->key(), vk);
    in.virtual_key = vk;
    // The layer derives the XT scan code from the virtual key; the native
    // codes of X11 and Wayland are of another numbering.
    in.scan_code = 0;
    // The character typed, in any script; a key that types more than one
    // (a composed sequence) sends the others as characters of their own.
    const std::u32string typed = kind == display::InputKind::KeyDown ? code_points(e->text()) : std::u32string();
    if (!typed.empty())
        in.character = uint32_t(typed[0]);
    push(std::move(in));
    for (size_t k = 1; k < typed.size(); ++k)
        send_character(target, typed[k]);
}

display::InputKind key_kind(const QEvent* e)
{
    return e->type() == QEvent::KeyPress ? display::InputKind::KeyDown : display::InputKind::KeyUp;
}

// Shows the box without Qt's modality (the program's windows take no input
// meanwhile: show_box_open) and waits until it is done; the keys typed for
// the program go to it once it has the focus (keys_to_open_box), after
// `shown` has run once it shows.
void run_taking_the_programs_keys(QDialog& dialog, const std::function<void()>& shown = {})
{
    QEventLoop loop;
    const QMetaObject::Connection finished = QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    const QMetaObject::Connection focus =
        QObject::connect(qApp, &QApplication::focusChanged, &dialog, [] { keys_to_open_box(); });
    dialog.setWindowModality(Qt::NonModal);
    QDialog* outer = open_box;
    open_box = &dialog;
    dialog.show();
    if (shown)
        shown();
    keys_to_open_box();
    if (dialog.isVisible())
        loop.exec();
    open_box = outer;
    QObject::disconnect(finished);
    QObject::disconnect(focus);
}

// As a box closes it hands the keyboard to the window it belongs to; the
// keys the X server still sends it go there too.
void hand_on_keys_of_closing(QWidget* box)
{
    take_keyboard_before_close(box->parentWidget());
    KeysOfClosedWindows::closed(box, box->parentWidget());
}

// A box of Qt's as the program shows it (run_taking_the_programs_keys): as
// it closes it hands on the keys (hand_on_keys_of_closing).
template <class Box>
class ProgramBox : public Box {
public:
    using Box::Box;
    void done(int result) override
    {
        hand_on_keys_of_closing(this);
        Box::done(result);
    }
};

// Whether one of the program's menus is open: a key typed then is the
// menu's, and one it does not take (no item's letter) is dropped.  Qt hands
// such a key on to the menu bar and from there to its window, which must not
// take it for a key typed in the window.
bool a_menu_is_open() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }

// The keys typed at once after a menu choice, while the menu still held the
// keyboard, that Qt gives the menu once it has closed go to the program as
// keys of the window whose menu it is.
class ClosedMenuKeys : public QObject {
public:
    ClosedMenuKeys(HWND window, QMenu* menu, QWidget* bar) : QObject(menu), window_(window), menu_(menu)
    {
        new ClosedWindowKeys(menu, bar);
        menu->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || menu_->isVisible())
            return false;
        send_key(window_, static_cast<QKeyEvent*>(e), key_kind(e));
        return true;
    }

private:
    HWND window_;
    QMenu* menu_;
};

// Qt's file dialog as the program shows it: the keys of its name field all
// go to the field, in the order typed, however fast.
// - It offers no list of completions, which would take the Tab or the
//   Return typed at once after the name.
// - Return takes the name typed there: Qt's dialog takes the files its list
//   shows selected instead, when there are any, and a name typed faster than
//   the dialog reads the folders on its way leaves a folder of the path
//   selected, which Return would open.
// - As it closes it hands the keyboard to the window it belongs to; a key
//   that still reaches the field (typed at once after the key that closed
//   it) goes to the program, whose focus takes it.
class ProgramFileDialog : public ProgramBox<QFileDialog> {
public:
    using ProgramBox::ProgramBox;

    // Shows it and waits until it is done (run_taking_the_programs_keys).
    // True when a file was chosen.
    bool run()
    {
        QLineEdit* name = findChild<QLineEdit*>("fileNameEdit");
        if (name != nullptr) {
            name->setCompleter(nullptr);
            name->installEventFilter(this);
        }
        run_taking_the_programs_keys(*this);
        return result() == QDialog::Accepted;
    }

protected:
    bool eventFilter(QObject* object, QEvent* e) override
    {
        if (object->objectName() != "fileNameEdit" || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease))
            return QFileDialog::eventFilter(object, e);
        auto* key = static_cast<QKeyEvent*>(e);
        if (!isVisible()) {
            send_key(0, key, key_kind(e));
            return true;
        }
        if (e->type() == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            for (QAbstractItemView* view : findChildren<QAbstractItemView*>())
                if (view->selectionModel() != nullptr)
                    view->selectionModel()->clear();
        return QFileDialog::eventFilter(object, e);
    }
};

// A message box as the program shows it (run_taking_the_programs_keys): a
// button's letter chooses it at once ("y" Yes, "n" No), so that a key typed
// after it is not taken by the box that the letter is closing.
class ProgramMessageBox : public ProgramBox<QMessageBox> {
public:
    using ProgramBox::ProgramBox;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if ((e->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) == 0 && e->key() != 0)
            for (QAbstractButton* button : buttons()) {
                const QKeySequence letter = QKeySequence::mnemonic(button->text());
                if (!letter.isEmpty() && letter[0].key() == Qt::Key(e->key()) && button->isEnabled()) {
                    button->click();
                    return;
                }
            }
        QMessageBox::keyPressEvent(e);
    }
};

// Qt's print dialog as the program shows it.
using ProgramPrintDialog = ProgramBox<QPrintDialog>;

// Menu answers of the engine (engine thread writes, Qt thread waits).
struct MenuAnswers {
    std::mutex lock;
    std::condition_variable changed;
    std::map<HWND, uint64_t> count;
    std::map<HWND, std::shared_ptr<std::vector<struct MenuNode>>> latest;
    bool same_thread = true;   // no waiting when the engine runs on the Qt thread
};
MenuAnswers& menu_answer_state()
{
    static MenuAnswers m;
    return m;
}

// A user's move of a Qt scroll bar as the SB_ code the model expects.
int16_t scroll_code_of(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return -1;
    }
}

// A close the model allowed goes through; any other is only reported: the
// engine decides, and the window goes when the model destroys it.
void close_or_ask(QCloseEvent* e, bool allowed, HWND window)
{
    if (allowed) {
        e->accept();
        return;
    }
    display::Input in;
    in.kind = display::InputKind::Close;
    in.window = window;
    push(std::move(in));
    e->ignore();
}

void push_scroll(HWND window, int16_t bar, uint16_t code, int pos)
{
    display::Input in;
    in.kind = display::InputKind::Scroll;
    in.window = window;
    in.scroll_bar = bar;
    in.scroll_code = code;
    in.scroll_pos = int16_t(pos);
    push(std::move(in));
}

// Sends the bar's user moves to the model as scroll inputs; the model's
// answer (its own range and position) is what the bar then shows.
void connect_scroll(QScrollBar* bar, HWND window, int16_t which)
{
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, window, which](int action) {
        int16_t code = scroll_code_of(action);
        if (code >= 0)
            push_scroll(window, which, uint16_t(code), bar->sliderPosition());
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [bar, window, which] {
        push_scroll(window, which, SB_THUMBPOSITION, bar->sliderPosition());
        push_scroll(window, which, SB_ENDSCROLL, 0);
    });
}

// The display's own copy of a window's framebuffer: the engine thread copies
// every damaged part into it, the Qt thread paints from it.  The Qt thread
// never reads a model framebuffer, so a window (or the whole engine) may go
// while Qt paints; the copy lives as long as its Qt window.
struct FrameCopy {
    std::mutex lock;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // as the framebuffer holds them: palette indexes or RGB
};

// The client area: the framebuffer copy drawn through the palette, with the
// window's scroll bars beside it (never over it).
class FrameView : public QWidget {
public:
    FrameView(HWND window, std::shared_ptr<FrameCopy> copy) : window_(window), copy_(std::move(copy))
    {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        hbar_ = new QScrollBar(Qt::Horizontal, this);
        vbar_ = new QScrollBar(Qt::Vertical, this);
        for (QScrollBar* bar : {hbar_, vbar_}) {
            bar->setFocusPolicy(Qt::NoFocus);
            bar->setSingleStep(1);
            bar->setPageStep(10);
            bar->hide();
        }
        connect_scroll(hbar_, window_, SB_HORZ);
        connect_scroll(vbar_, window_, SB_VERT);
    }
    HWND window() const { return window_; }
    QScrollBar* bar(int16_t which) const { return which == SB_VERT ? vbar_ : hbar_; }

    // The model's bar range and position (Qt thread).
    void set_bar(int16_t which, int min, int max, int pos)
    {
        QScrollBar* b = bar(which);
        b->setRange(std::min(min, max), std::max(min, max));
        b->setValue(pos);
    }
    // The model's client size and the bars it shows.
    void set_client(int width, int height, bool hbar_shown, bool vbar_shown)
    {
        client_w_ = width;
        client_h_ = height;
        hbar_->setVisible(hbar_shown);
        vbar_->setVisible(vbar_shown);
        place_bars();
        update();
    }
    int bar_width() const { return vbar_->isVisibleTo(this) ? bar_width_ : 0; }
    int bar_height() const { return hbar_->isVisibleTo(this) ? bar_height_ : 0; }
    // The size the view needs: the client area and the shown bars.
    QSize wanted_size() const { return QSize(client_w_ + bar_width(), client_h_ + bar_height()); }
    QSize client_size() const { return QSize(client_w_, client_h_); }

    // The copy as an RGB image (whole, or empty when none).
    QImage frame_image() const
    {
        // The palette's lock first, as the engine takes them.
        std::lock_guard<std::recursive_mutex> palette_lock(framebuffer_mutex());
        std::lock_guard<std::mutex> lock(copy_->lock);
        if (copy_->width <= 0 || copy_->height <= 0)
            return QImage();
        QImage image(copy_->width, copy_->height, QImage::Format_RGB32);
        for (int y = 0; y < copy_->height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const uint32_t* row = copy_->pixels.data() + size_t(y) * size_t(copy_->width);
            for (int x = 0; x < copy_->width; ++x) {
                COLORREF c = resolve_pixel(row[x]);
                line[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
            }
        }
        return image;
    }

    // The model's bar thickness (read on the engine thread).
    void set_bar_sizes(int width, int height)
    {
        bar_width_ = width;
        bar_height_ = height;
        place_bars();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (cells_) {
            cells_->paint(painter, blink_on_);
            return;
        }
        QImage image = frame_image();
        if (!image.isNull())
            painter.drawImage(0, 0, image, 0, 0, std::min(image.width(), client_w_), std::min(image.height(), client_h_));
    }
    void resizeEvent(QResizeEvent*) override { place_bars(); }
    bool event(QEvent* e) override
    {
        // F1 and Tab are keys of the text window, never Qt's shortcuts.
        if (cells_ && e->type() == QEvent::ShortcutOverride) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_F1 || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
                e->accept();
                return true;
            }
        }
        return QWidget::event(e);
    }
    void mouse(display::InputKind kind, QMouseEvent* e, uint16_t button)
    {
        display::Input in;
        in.kind = kind;
        in.window = window_;
        in.x = int16_t(e->position().x());
        in.y = int16_t(e->position().y());
        in.button = button;
        in.buttons = buttons_of(e->buttons(), e->modifiers());
        if (e->modifiers() & Qt::ShiftModifier)
            in.modifiers |= display::MOD_SHIFT;
        if (e->modifiers() & Qt::ControlModifier)
            in.modifiers |= display::MOD_CONTROL;
        push(std::move(in));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        mouse(display::InputKind::MouseDown, e, button_index(e->button()));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // The layer turns a second press soon after the first into a double click.
        mouse(display::InputKind::MouseDown, e, button_index(e->button()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        mouse(display::InputKind::MouseUp, e, button_index(e->button()));
    }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(display::InputKind::MouseMove, e, 0); }
    void keyPressEvent(QKeyEvent* e) override { key(display::InputKind::KeyDown, e); }
    void keyReleaseEvent(QKeyEvent* e) override { key(display::InputKind::KeyUp, e); }
    bool focusNextPrevChild(bool) override { return false; }   // Tab is a key of the program

public:
    // A key typed in the window, for the program.
    void key(display::InputKind kind, QKeyEvent* e)
    {
        if (cells_) {
            if (auto in = text_key_input(e, kind == display::InputKind::KeyDown, window_))
                push(std::move(*in));
            return;
        }
        send_key(window_, e, kind);
    }

private:
    // The bars at the view's right and bottom edges: the model's client
    // area is what the view leaves beside them.
    void place_bars()
    {
        const int vw = bar_width(), hh = bar_height();
        const int w = std::max(1, width() - vw), h = std::max(1, height() - hh);
        vbar_->setGeometry(w, 0, std::max(1, vw), h);
        hbar_->setGeometry(0, h, w, std::max(1, hh));
    }

    HWND window_;
    std::shared_ptr<FrameCopy> copy_;
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    int client_w_ = 0, client_h_ = 0;
    int bar_width_ = 16, bar_height_ = 16;
    std::unique_ptr<TextCells> cells_;
    QTimer* blink_ = nullptr;
    bool blink_on_ = true;

public:
    // A window that writes text shows its cells (80 x 25, never larger).
    void apply_text(const display::Change& c)
    {
        if (!cells_) {
            cells_ = std::make_unique<TextCells>();
            setMaximumSize(TextCells::area().size());
            if (QWidget* top = QWidget::window(); top != nullptr && top->layout() != nullptr)
                top->layout()->setSizeConstraint(QLayout::SetMaximumSize);
        }
        cells_->apply_text(c);
        update(c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
    }
    // The caret blinks on a timer while the model shows it.
    void apply_caret(const display::Change& c)
    {
        if (!cells_)
            return;
        update(cells_->caret_rect());
        cells_->apply_caret(c);
        if (blink_ == nullptr) {
            blink_ = new QTimer(this);
            QObject::connect(blink_, &QTimer::timeout, this, [this] {
                blink_on_ = !blink_on_;
                update(cells_->caret_rect());
            });
        }
        blink_on_ = true;
        if (cells_->caret_shown())
            blink_->start(int(GetCaretBlinkTime()));
        else
            blink_->stop();
        update(cells_->caret_rect());
    }
    const TextCells* cells() const { return cells_.get(); }
    bool caret_blinking() const { return blink_ != nullptr && blink_->isActive(); }
};

void menu_action(QAction* action, const MenuNode& node, HWND window)
{
    action->setCheckable((node.state & MF_CHECKED) != 0);
    action->setChecked((node.state & MF_CHECKED) != 0);
    action->setEnabled((node.state & (MF_GRAYED | MF_DISABLED)) == 0);
    const UINT id = node.id;
    QObject::connect(action, &QAction::triggered, action, [id, window] {
        display::Input in;
        in.kind = display::InputKind::MenuChoice;
        in.window = window;
        in.value = int32_t(id);
        push(std::move(in));
    });
}

// The menu's items; `bar` is the menu bar it drops down from.
void fill_menu(QMenu* menu, const std::vector<MenuNode>& nodes, HWND window, QMenuBar* bar)
{
    new ClosedMenuKeys(window, menu, bar);
    for (const MenuNode& node : nodes) {
        if (node.separator)
            menu->addSeparator();
        else if (node.popup)
            fill_menu(menu->addMenu(program_text(node.text)), node.children, window, bar);
        else
            menu_action(menu->addAction(program_text(node.text)), node, window);
    }
}

// The shape of a menu (texts, ids, popups): a menu of the same shape is
// updated in place, so that an open menu never loses its actions.
std::string menu_shape(const std::vector<MenuNode>& nodes)
{
    std::string out;
    for (const MenuNode& node : nodes) {
        out += node.separator ? "|" : node.text + "#" + std::to_string(node.id);
        if (node.popup)
            out += "(" + menu_shape(node.children) + ")";
        out += ";";
    }
    return out;
}

void update_states(const QList<QAction*>& actions, const std::vector<MenuNode>& nodes)
{
    for (qsizetype k = 0; k < actions.size() && size_t(k) < nodes.size(); ++k) {
        QAction* action = actions[k];
        const MenuNode& node = nodes[size_t(k)];
        if (node.popup) {
            if (action->menu() != nullptr)
                update_states(action->menu()->actions(), node.children);
            continue;
        }
        if (node.separator)
            continue;
        bool checked = (node.state & MF_CHECKED) != 0;
        if (checked)
            action->setCheckable(true);
        action->setChecked(checked);
        action->setEnabled((node.state & (MF_GRAYED | MF_DISABLED)) == 0);
    }
}

void fill_menu_bar(QMenuBar* bar, const std::vector<MenuNode>& nodes, HWND window)
{
    const std::string shape = menu_shape(nodes);
    if (bar->property("pelgrave_shape").toString().toStdString() == shape && !bar->actions().isEmpty()) {
        std::vector<MenuNode> shown;
        for (const MenuNode& node : nodes)
            if (!node.separator || node.popup)
                shown.push_back(node);
        update_states(bar->actions(), shown);
        return;
    }
    bar->clear();
    bar->setProperty("pelgrave_shape", QString::fromStdString(shape));
    for (const MenuNode& node : nodes) {
        if (node.popup) {
            QMenu* menu = bar->addMenu(program_text(node.text));
            // Opening a menu lets the engine prepare it (WM_INITMENU): the
            // menu shows the last state and takes the engine's answer in place.
            // The layer's menu choice of command 0 sends WM_INITMENU and a
            // command that no window procedure serves.
            QObject::connect(menu, &QMenu::aboutToShow, menu, [window, bar] {
                const uint64_t seen = menu_answers(window);
                display::Input in;
                in.kind = display::InputKind::MenuChoice;
                in.window = window;
                in.value = 0;
                push(std::move(in));
                // The engine pumps every few milliseconds even while it
                // calculates; past 200 ms the menu opens with the last state.
                MenuAnswers& answers = menu_answer_state();
                {
                    std::lock_guard<std::mutex> lock(answers.lock);
                    if (answers.same_thread)
                        return;
                }
                if (!wait_for_menu_answer(window, seen, 200))
                    return;
                std::shared_ptr<std::vector<MenuNode>> nodes;
                {
                    std::lock_guard<std::mutex> lock(answers.lock);
                    auto it = answers.latest.find(window);
                    if (it != answers.latest.end())
                        nodes = it->second;
                }
                // Only states change in place: the open menu keeps its actions.
                if (nodes && bar->property("pelgrave_shape").toString().toStdString() == menu_shape(*nodes))
                    fill_menu_bar(bar, *nodes, window);
            });
            fill_menu(menu, node.children, window, bar);
        } else if (!node.separator) {
            menu_action(bar->addAction(program_text(node.text)), node, window);
        }
    }
}

class TopWindow : public QMainWindow {
public:
    // An owned window (owner non-null) stays a window of its own.
    TopWindow(HWND window, std::shared_ptr<FrameCopy> copy, QWidget* owner = nullptr)
        : QMainWindow(owner, Qt::Window), window_(window)
    {
        view_ = new FrameView(window, std::move(copy));
        setCentralWidget(view_);
        new ClosedWindowKeys(this, owner);
    }
    FrameView* view() const { return view_; }
    // While the model's window takes no input (the owner of a modal dialog)
    // its menus do not drop down and its view takes no click or key; its
    // owned windows stay usable.  When it takes input again, its view has
    // the keys again.
    void set_takes_input(bool on)
    {
        enabled_ = on;
        show_input_state();
    }
    bool takes_input() const { return view_->isEnabled(); }
    // While a box or file dialog of the program is open (it takes every
    // input), the window takes none, and its menu shows disabled as it does
    // under a modal dialog.
    void set_box_open(bool open)
    {
        box_open_ = open;
        show_input_state();
    }
    void set_menu(const std::vector<MenuNode>& nodes)
    {
        fill_menu_bar(menuBar(), nodes, window_);
        // The menu bar takes its height from the window: the view keeps the
        // model's client area.
        fit_to_client();
    }
    // The model's client size and shown bars: the window takes the size
    // that gives the view exactly that area beside the bars.
    void set_client(int width, int height, bool hbar_shown, bool vbar_shown)
    {
        view_->set_client(width, height, hbar_shown, vbar_shown);
        fit_to_client();
    }
    void fit_to_client()
    {
        const QSize view = view_->wanted_size();
        if (view.width() <= 0 || view.height() <= 0)
            return;
        const int bar = menuBar()->isVisibleTo(this) ? menuBar()->heightForWidth(view.width()) : 0;
        const QSize want(view.width(), view.height() + std::max(0, bar));
        if (want == size() && view_->size() == view)
            return;
        // A window manager that keeps refusing a size is not asked forever.
        if (want == requested_ && ++refused_ > 3)
            return;
        if (want != requested_)
            refused_ = 0;
        requested_ = want;
        applying_ = true;
        resize(want);
        applying_ = false;
    }

protected:
    // A key that reaches the window itself, not its view, goes where the
    // view's keys go, to the program: the view takes none while the program
    // has disabled the window (the owner of a modal dialog, whose focus, a
    // control of the dialog, the program gives the key) or while a file
    // dialog is open (which takes it).  A key the menu bar leaves while it
    // chooses a menu stays unused, and so does a key an open menu leaves.
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!take_key(display::InputKind::KeyDown, e))
            QMainWindow::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        if (!take_key(display::InputKind::KeyUp, e))
            QMainWindow::keyReleaseEvent(e);
    }
    bool take_key(display::InputKind kind, QKeyEvent* e)
    {
        if (menuBar()->hasFocus() && menuBar()->activeAction() != nullptr)
            return false;
        if (a_menu_is_open()) {
            e->accept();
            return true;
        }
        view_->key(kind, e);
        return true;
    }
    void closeEvent(QCloseEvent* e) override
    {
        // A window that takes no input is not closed by its close button.
        if (!allow_close_ && !takes_input()) {
            e->ignore();
            return;
        }
        close_or_ask(e, allow_close_, window_);
    }
    void moveEvent(QMoveEvent*) override
    {
        // Wayland hides window positions: the model keeps its own.
        if (applying_ || QGuiApplication::platformName().startsWith("wayland"))
            return;
        display::Input in;
        in.kind = display::InputKind::Move;
        in.window = window_;
        in.x = int16_t(x());
        in.y = int16_t(y());
        push(std::move(in));
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QMainWindow::resizeEvent(e);
        // Our own request, when it comes back from the window system, is the
        // model's size already.
        if (applying_)
            return;
        if (e->size() == requested_) {
            fit_to_client();
            return;
        }
        // The user's (or the window manager's) size: the model's client area
        // is what the view leaves beside the shown bars.
        const QSize client(view_->width() - view_->bar_width(), view_->height() - view_->bar_height());
        if (client == view_->client_size() || client.width() <= 0 || client.height() <= 0)
            return;
        requested_ = QSize();
        display::Input in;
        in.kind = display::InputKind::Size;
        in.window = window_;
        in.x = int16_t(client.width());
        in.y = int16_t(client.height());
        push(std::move(in));
    }
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::ActivationChange) {
            QWidget* holder = isActiveWindow() && !takes_input() ? holding_dialog() : nullptr;
            if (holder != nullptr) {
                // A window that takes no input is not activated: a click on
                // it brings up the dialog that holds it.
                holder->raise();
                holder->activateWindow();
            } else {
                display::Input in;
                in.kind = display::InputKind::Activate;
                in.window = window_;
                in.value = isActiveWindow() ? 1 : 0;
                push(std::move(in));
            }
        }
        QMainWindow::changeEvent(e);
    }
    // The newest of the shown dialogs this window owns (null when none).
    QWidget* holding_dialog() const
    {
        const QObjectList& owned = children();
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
            auto* w = qobject_cast<QWidget*>(*it);
            if (w != nullptr && w->isWindow() && w->isVisible() && w->windowType() == Qt::Dialog)
                return w;
        }
        return nullptr;
    }

public:
    bool allow_close_ = false;
    bool applying_ = false;

private:
    // When the window takes input again, its view has the keys (the menu
    // bar holds the focus only while its menus are chosen by keys, which
    // cannot be under way while the window took none).
    void show_input_state()
    {
        const bool on = enabled_ && !box_open_;
        menuBar()->setEnabled(on);
        view_->setEnabled(on);
        if (on && focusWidget() != view_)
            view_->setFocus();
    }

    HWND window_;
    FrameView* view_;
    QSize requested_;
    int refused_ = 0;
    bool enabled_ = true, box_open_ = false;
};


// ---- Dialogs: one generic renderer for any template of the control model ----
enum class ControlType { Static, Icon, Push, Check, Radio, Group, Edit, List, Scroll, Other };

ControlType control_type(const std::string& cls, DWORD style)
{
    auto is = [&cls](const char* name) { return QString::fromStdString(cls).compare(name, Qt::CaseInsensitive) == 0; };
    if (is("STATIC"))
        return (style & 0x0F) == SS_ICON ? ControlType::Icon : ControlType::Static;
    if (is("EDIT"))
        return ControlType::Edit;
    if (is("LISTBOX"))
        return ControlType::List;
    if (is("SCROLLBAR"))
        return ControlType::Scroll;
    if (is("BUTTON")) {
        switch (style & 0x0F) {
        case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE: return ControlType::Check;
        case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: return ControlType::Radio;
        case BS_GROUPBOX: return ControlType::Group;
        default: return ControlType::Push;
        }
    }
    return ControlType::Other;
}

// The program's icon, as an icon static shows it: the Mandelbrot set in
// 32 x 32 pixels, its escape counts in a blue ramp and the set itself black.
QImage program_icon_image()
{
    QImage image(32, 32, QImage::Format_RGB32);
    for (int row = 0; row < 32; ++row) {
        for (int col = 0; col < 32; ++col) {
            const double cx = -2.1 + col * (2.8 / 32), cy = -1.4 + row * (2.8 / 32);
            double x = 0, y = 0;
            int n = 0;
            while (n < 40 && x * x + y * y < 4) {
                const double t = x * x - y * y + cx;
                y = 2 * x * y + cy;
                x = t;
                ++n;
            }
            image.setPixel(col, row, n == 40 ? qRgb(0, 0, 0) : qRgb(n * 6, n * 4, 120 + n * 3));
        }
    }
    return image;
}

// The property of a static's label that holds its plain text as the model
// gives it, before the dialog's layout wraps it.
constexpr const char* unwrapped_text = "unwrapped_text";

// A static text shows by the mnemonic rule of the buttons: its mnemonic
// underlined, its "&" markers not shown.
void show_static_text(QLabel* label, const std::string& text)
{
    const MnemonicText m = mnemonic_text(text);
    const QString shown = program_text(m.shown);
    if (m.underlined < 0 || size_t(m.underlined) >= m.shown.size()) {
        // A text the layout has wrapped keeps its lines while it stays.
        if (label->textFormat() == Qt::PlainText && label->property(unwrapped_text).toString() == shown)
            return;
        label->setProperty(unwrapped_text, shown);
        label->setTextFormat(Qt::PlainText);
        label->setText(shown);
        return;
    }
    label->setProperty(unwrapped_text, QVariant());
    // The marked character whole, whatever its bytes.
    const size_t u = size_t(m.underlined), marked = utf8::char_size(m.shown, u);
    label->setTextFormat(Qt::RichText);
    label->setText("<span style=\"white-space:pre\">" + program_text(m.shown.substr(0, u)).toHtmlEscaped() + "<u>" +
                   program_text(m.shown.substr(u, marked)).toHtmlEscaped() + "</u>" +
                   program_text(m.shown.substr(u + marked)).toHtmlEscaped() + "</span>");
}

// The state of one control as the model holds it (read on the engine thread).
struct ControlState {
    HWND window = 0;
    ControlType type = ControlType::Other;
    RECT rect;
    std::string text;
    int check = 0;
    std::vector<std::string> items;
    int selection = -1;
    bool enabled = true;
    bool centred = false;             // statics with SS_CENTER
    bool vertical = true;             // scroll bars
    int16_t bar_min = 0, bar_max = 0, bar_pos = 0;
    int top_index = 0, page_rows = 1, item_height = 16;   // list boxes
    bool focused = false;             // the program's focus
    int anchor = 0, caret = 0;        // edits: the selection, from its anchor to the caret
};

void click_control(HWND control, int16_t x, int16_t y)
{
    for (auto kind : {display::InputKind::MouseDown, display::InputKind::MouseUp}) {
        display::Input in;
        in.kind = kind;
        in.window = control;
        in.x = x;
        in.y = y;
        push(std::move(in));
    }
}

// An edit whose keys go to the model's edit control; its text and its
// selection are the model's.  What Qt does to the selection itself (the whole
// text highlighted when a Tab or a shortcut brings the focus, the caret a
// click places, a drag or a double click) goes to the model, so the model's
// keys act on what shows highlighted: a typed character replaces it.  A focus
// that comes with the window's activation, or follows the program's, leaves
// the selection as the model holds it (keys typed before may have changed it
// since Qt last showed it).
class ModelEdit : public QLineEdit {
public:
    explicit ModelEdit(HWND control, QWidget* parent) : QLineEdit(parent), control_(control) {}

    // The model's text (UTF-8 bytes) and selection (byte offsets); a
    // selection that did not change since the last one shown leaves Qt's own
    // (a drag under way) alone.
    void show_model(const std::string& bytes, int anchor, int caret)
    {
        bytes_ = bytes;
        const QString shown = edit_view_text(bytes);
        const bool new_text = text() != shown;
        if (new_text)
            setText(shown);
        anchor = edit_view_position(bytes_, anchor);
        caret = edit_view_position(bytes_, caret);
        if (!new_text && anchor == model_anchor_ && caret == model_caret_)
            return;
        model_anchor_ = anchor;
        model_caret_ = caret;
        show_selection();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override { send_key(control_, e, display::InputKind::KeyDown); }
    void keyReleaseEvent(QKeyEvent* e) override { send_key(control_, e, display::InputKind::KeyUp); }
    // The text an input method gives (a letter composed from a dead key and
    // a letter, or chosen from a list) goes to the model's edit as
    // characters, as typed keys do; what it shows while it composes stays
    // the input method's.
    void inputMethodEvent(QInputMethodEvent* e) override
    {
        for (char32_t c : code_points(e->commitString()))
            send_character(control_, c);
        e->accept();
    }
    void focusInEvent(QFocusEvent* e) override
    {
        QLineEdit::focusInEvent(e);
        if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
            e->reason() == Qt::ShortcutFocusReason)
            report_selection();
        else
            show_selection();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        QLineEdit::mousePressEvent(e);
        report_selection();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QLineEdit::mouseReleaseEvent(e);
        report_selection();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QLineEdit::mouseDoubleClickEvent(e);
        report_selection();
    }

private:
    // The model's selection shows while the edit is the dialog's focus; an
    // edit without it shows its caret only, as the program's edits do.
    void show_selection()
    {
        const int size = int(text().size());
        const int anchor = std::clamp(model_anchor_, 0, size), caret = std::clamp(model_caret_, 0, size);
        if (anchor == caret || window()->focusWidget() != this)
            setCursorPosition(caret);
        else
            setSelection(anchor, caret - anchor);
    }
    void report_selection()
    {
        const int caret = cursorPosition();
        int anchor = caret;
        if (hasSelectedText())
            anchor = caret == selectionStart() ? selectionStart() + int(selectedText().size()) : selectionStart();
        display::Input in;
        in.kind = display::InputKind::EditSelection;
        in.window = control_;
        in.x = int16_t(edit_byte_offset(bytes_, anchor));
        in.y = int16_t(edit_byte_offset(bytes_, caret));
        push(std::move(in));
    }

    HWND control_;
    std::string bytes_;   // the model's text as last shown
    int model_anchor_ = -1, model_caret_ = -1;   // in the view's positions
};

// A list box shown as the model holds it.  The model owns the one scroll
// position (its top index): the view shows the model's page of rows (its
// rows are sized so that exactly that many fit), its bar's moves go to the
// model as scroll inputs, and it shows the model's top index and selection.
// Clicks go to the model as the row within the page, keys to the model's
// list box, so every key of the list is the model's.
class ModelList : public QListWidget {
public:
    explicit ModelList(HWND control, QWidget* parent) : QListWidget(parent), control_(control)
    {
        setAutoScroll(false);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setItemDelegate(new RowDelegate(this));
        connect_scroll(verticalScrollBar(), control, SB_VERT);
    }
    void show_model(const ControlState& c)
    {
        QStringList items;
        for (const std::string& item : c.items)
            items << program_text(item);
        QStringList now;
        for (int k = 0; k < count(); ++k)
            now << item(k)->text();
        const bool relayout = now != items || page_rows_ != std::max(1, c.page_rows);
        page_rows_ = std::max(1, c.page_rows);
        item_height_ = std::max(1, c.item_height);
        if (now != items) {
            clear();
            addItems(items);
        }
        if (relayout)
            fit_rows();
        setCurrentRow(c.selection);
        if (!verticalScrollBar()->isSliderDown())
            verticalScrollBar()->setValue(c.top_index);
    }

protected:
    // The row clicked, counted from the top of the page, at the middle of
    // the model's row.
    void press(QMouseEvent* e)
    {
        QListWidgetItem* clicked = itemAt(e->position().toPoint());
        if (clicked == nullptr)
            return;
        const int row_on_view = row(clicked) - verticalScrollBar()->value();
        click_control(control_, 2, int16_t(row_on_view * item_height_ + item_height_ / 2));
    }
    void mousePressEvent(QMouseEvent* e) override { press(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { press(e); }
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void keyPressEvent(QKeyEvent* e) override { send_key(control_, e, display::InputKind::KeyDown); }
    void keyReleaseEvent(QKeyEvent* e) override { send_key(control_, e, display::InputKind::KeyUp); }
    void resizeEvent(QResizeEvent* e) override
    {
        QListWidget::resizeEvent(e);
        fit_rows();
    }

private:
    class RowDelegate : public QStyledItemDelegate {
    public:
        explicit RowDelegate(ModelList* list) : QStyledItemDelegate(list), list_(list) {}
        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            return QSize(QStyledItemDelegate::sizeHint(option, index).width(), list_->row_height());
        }

    private:
        ModelList* list_;
    };
    // Rows as high as the list's inside holds the model's page of them; the
    // pixels left over stay blank below the last row, so that no part of
    // the next row shows.
    void fit_rows()
    {
        const int inside = contentsRect().height();
        const int height = std::max(1, inside / page_rows_);
        const int left_over = std::max(0, inside - height * page_rows_);
        if (height == row_height_ && left_over == viewportMargins().bottom())
            return;
        row_height_ = height;
        setViewportMargins(0, 0, 0, left_over);
        doItemsLayout();
    }
    int row_height() const { return row_height_; }

    HWND control_;
    int page_rows_ = 1, item_height_ = 16, row_height_ = 1;
};

// A push button, check box or radio button whose keys go to the model's
// control, as an edit's do: the program's focus and its dialog keys (Space,
// Return, Tab, the arrows) decide what a key does, whatever control Qt
// shows focused at the moment.
template <class Button>
class ModelButton : public Button {
public:
    ModelButton(HWND control, const QString& text, QWidget* parent) : Button(text, parent), control_(control) {}

protected:
    void keyPressEvent(QKeyEvent* e) override { send_key(control_, e, display::InputKind::KeyDown); }
    void keyReleaseEvent(QKeyEvent* e) override { send_key(control_, e, display::InputKind::KeyUp); }

private:
    HWND control_;
};

// A scroll-bar control: its moves go to the model as scroll inputs, a click
// gives the model's control the focus and its keys go to the control.
class ModelScrollBar : public QScrollBar {
public:
    ModelScrollBar(HWND control, bool vertical, QWidget* parent)
        : QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, parent), control_(control)
    {
        setFocusPolicy(Qt::StrongFocus);
        connect_scroll(this, control, SB_CTL);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override { send_key(control_, e, display::InputKind::KeyDown); }
    void keyReleaseEvent(QKeyEvent* e) override { send_key(control_, e, display::InputKind::KeyUp); }
    void mousePressEvent(QMouseEvent* e) override
    {
        click_control(control_, 1, 1);
        QScrollBar::mousePressEvent(e);
    }

private:
    HWND control_;
};

// The width a window needs to show its caption (in the bold face of title
// bars) beside the frame's icon and buttons; a long caption (a file name)
// is left for the title bar to cut.
int caption_room(const QWidget& window, const QString& caption)
{
    if (caption.isEmpty())
        return 0;
    QFont title_font = window.font();
    title_font.setBold(true);
    return std::min(QFontMetrics(title_font).horizontalAdvance(caption) + 130, 260);
}

class DialogView : public QWidget {
public:
    // A dialog's frame has its caption, system menu and close button, as a
    // dialog frame has: no minimise or maximise buttons to crowd the caption.
    // A dialog belongs to the window that owns it: the window manager keeps
    // it above that window.
    DialogView(HWND dialog, QWidget* owner)
        : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowCloseButtonHint),
          dialog_(dialog)
    {
        content_ = new QWidget(this);
        new ClosedWindowKeys(this, owner);
    }
    // While the model's dialog takes no input (it owns a modal dialog of
    // its own), its controls and menu take none.
    void set_takes_input(bool on)
    {
        enabled_ = on;
        show_input_state();
    }
    bool takes_input() const { return content_->isEnabled(); }
    // As the main window: it takes no input while a box is open.
    void set_box_open(bool open)
    {
        box_open_ = open;
        show_input_state();
    }
    void set_client_size(int width, int height)
    {
        client_w_ = width;
        client_h_ = height;
        layout_parts();
    }
    // A dialog with a menu shows it above its client area.
    void set_menu(const std::vector<MenuNode>& nodes)
    {
        if (nodes.empty()) {
            delete menu_bar_;
            menu_bar_ = nullptr;
        } else {
            if (menu_bar_ == nullptr) {
                menu_bar_ = new QMenuBar(this);
                menu_bar_->setEnabled(enabled_ && !box_open_);
            }
            fill_menu_bar(menu_bar_, nodes, dialog_);
            menu_bar_->show();
        }
        layout_parts();
    }
    QMenuBar* menu_bar() const { return menu_bar_; }

    void add_control(const ControlState& c)
    {

        QWidget* w = nullptr;
        const HWND control = c.window;
        const QString text = program_text(c.text);
        switch (c.type) {
        case ControlType::Static: {
            auto* label = new QLabel(content_);
            show_static_text(label, c.text);
            if (c.centred)
                label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            w = label;
            break;
        }
        case ControlType::Icon: {
            auto* label = new QLabel(content_);
            label->setPixmap(QPixmap::fromImage(program_icon_image()));
            w = label;
            break;
        }
        case ControlType::Push: {
            auto* b = new ModelButton<QPushButton>(control, text, content_);
            QObject::connect(b, &QPushButton::clicked, b, [control] { click_control(control, 1, 1); });
            w = b;
            break;
        }
        case ControlType::Check:
        case ControlType::Radio: {
            QAbstractButton* b =
                c.type == ControlType::Check
                    ? static_cast<QAbstractButton*>(new ModelButton<QCheckBox>(control, text, content_))
                    : static_cast<QAbstractButton*>(new ModelButton<QRadioButton>(control, text, content_));
            b->setAutoExclusive(false);
            QObject::connect(b, &QAbstractButton::clicked, b, [b, control] {
                // The model decides the state; its report sets it.
                b->setChecked(!b->isChecked());
                click_control(control, 1, 1);
            });
            w = b;
            break;
        }
        case ControlType::Group: w = new QGroupBox(text, content_); break;
        case ControlType::Edit: w = new ModelEdit(control, content_); break;
        case ControlType::List: w = new ModelList(control, content_); break;
        case ControlType::Scroll: w = new ModelScrollBar(control, c.vertical, content_); break;
        default: w = new QWidget(content_); break;
        }
        w->show();
        if (c.type == ControlType::Group)
            w->lower();
        controls_[control] = w;
        placed_[control] = Placed{c.type, c.rect};
        apply(c);
    }

    void apply(const ControlState& c)
    {
        auto it = controls_.find(c.window);
        if (it == controls_.end())
            return;
        QWidget* w = it->second;
        const QString text = program_text(c.text);
        w->setEnabled(c.enabled);
        switch (c.type) {
        case ControlType::Static: show_static_text(static_cast<QLabel*>(w), c.text); break;
        case ControlType::Push: static_cast<QPushButton*>(w)->setText(text); break;
        case ControlType::Check:
        case ControlType::Radio: {
            auto* b = static_cast<QAbstractButton*>(w);
            b->setText(text);
            b->setChecked(c.check != 0);
            break;
        }
        case ControlType::Group: static_cast<QGroupBox*>(w)->setTitle(text); break;
        case ControlType::Edit: static_cast<ModelEdit*>(w)->show_model(c.text, c.anchor, c.caret); break;
        case ControlType::List: static_cast<ModelList*>(w)->show_model(c); break;
        case ControlType::Scroll: {
            auto* b = static_cast<QScrollBar*>(w);
            b->setRange(std::min(c.bar_min, c.bar_max), std::max(c.bar_min, c.bar_max));
            if (!b->isSliderDown())
                b->setValue(c.bar_pos);
            break;
        }
        default: break;
        }
        if (c.focused)
            model_focus_ = c.window;
        else if (model_focus_ == c.window)
            model_focus_ = 0;
        relayout();
        follow_focus();
    }
    // Qt's focus is the control the program's focus names, so that a key
    // typed in the dialog reaches it, also one typed before Qt has activated
    // the dialog (the widget focused now takes the keys when it is).
    void follow_focus()
    {
        QWidget* w = control(model_focus_);
        if (w != nullptr && w->isEnabled() && w->focusPolicy() != Qt::NoFocus && focusWidget() != w)
            w->setFocus(Qt::OtherFocusReason);
    }
    QWidget* control(HWND h) const
    {
        auto it = controls_.find(h);
        return it == controls_.end() ? nullptr : it->second;
    }
    void remove_control(HWND h)
    {
        auto it = controls_.find(h);
        if (it != controls_.end()) {
            delete it->second;
            controls_.erase(it);
        }
        placed_.erase(h);
        if (model_focus_ == h)
            model_focus_ = 0;
    }
    // The model's client size grown to hold every control at its Qt size.
    QSize content_size() const { return content_->size(); }

protected:
    // A key that reaches the dialog itself (none of its controls has Qt's
    // focus yet) goes to the program, whose focus takes it; a key an open
    // menu of its menu bar leaves is dropped.
    void keyPressEvent(QKeyEvent* e) override { key(display::InputKind::KeyDown, e); }
    void keyReleaseEvent(QKeyEvent* e) override { key(display::InputKind::KeyUp, e); }
    void key(display::InputKind kind, QKeyEvent* e)
    {
        if (a_menu_is_open())
            e->accept();
        else
            send_key(dialog_, e, kind);
    }
    // Tab and Backtab are keys of the program, which moves its focus (Qt's
    // follows): Qt moves no focus of its own.
    bool focusNextPrevChild(bool) override { return false; }
    void closeEvent(QCloseEvent* e) override
    {
        // While it takes no input, its close button does nothing.
        if (!allow_close_ && !takes_input()) {
            e->ignore();
            return;
        }
        close_or_ask(e, allow_close_, dialog_);
    }
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::WindowTitleChange)
            layout_parts();
    }

public:
    bool allow_close_ = false;
    QString shown_record_;   // what it showed when it was last hidden (for the dialog log)

private:
    // The template places controls for the model's font; Qt's font is
    // larger.  The layout is stretched along each axis until every control
    // that shows text gets at least its Qt size, and the client area grows
    // to hold every control with a margin: nothing is cut off.  The stretch
    // only grows, so that a dialog does not jump as its texts change.  A
    // static text too long for the widest dialog (the corners of a deep
    // zoom) wraps instead, at a blank where it can, else within a number:
    // the dialog takes its widest, the lines take the room they need and the
    // controls below them move down.
    void relayout()
    {
        const double widest = widest_stretch();
        std::set<HWND> wrapped;
        for (const auto& [h, p] : placed_) {
            auto it = controls_.find(h);
            if (it == controls_.end())
                continue;
            const bool texted = p.type == ControlType::Push || p.type == ControlType::Check ||
                                p.type == ControlType::Radio || p.type == ControlType::Edit ||
                                (p.type == ControlType::Static && !static_cast<QLabel*>(it->second)->text().isEmpty());
            if (!texted)
                continue;
            const int w = std::max(1, p.rect.right - p.rect.left), h_ = std::max(1, p.rect.bottom - p.rect.top);
            if (p.type == ControlType::Static) {
                auto* label = static_cast<QLabel*>(it->second);
                const QString text = label->property(unwrapped_text).toString();
                if (!text.isEmpty()) {
                    const QSize one = QFontMetrics(label->font())
                                          .boundingRect(QRect(0, 0, 32000, 32000), Qt::TextExpandTabs, text)
                                          .size();
                    if (double(one.width()) / w > widest) {
                        wrapped.insert(h);
                        stretch_y_ = std::max(stretch_y_, double(one.height()) / h_);
                        continue;
                    }
                    if (label->text() != text)
                        label->setText(text);
                }
            }
            // An edit's own width hint is a standard width, not its text's:
            // it needs only the room of its smallest hint across.
            QSize hint = it->second->sizeHint();
            if (p.type == ControlType::Edit)
                hint.setWidth(it->second->minimumSizeHint().width());
            stretch_x_ = std::max(stretch_x_, double(hint.width()) / w);
            stretch_y_ = std::max(stretch_y_, double(hint.height()) / h_);
        }
        // The wrapped statics' lines, in the widest dialog, and the height
        // they add below them.
        if (!wrapped.empty())
            stretch_x_ = widest;
        std::map<HWND, int> added;
        for (HWND h : wrapped) {
            const Placed& p = placed_.at(h);
            auto* label = static_cast<QLabel*>(controls_.at(h));
            const int w = std::max(1, int(std::ceil((p.rect.right - p.rect.left) * stretch_x_)));
            const int h_ = std::max(1, int(std::ceil((p.rect.bottom - p.rect.top) * stretch_y_)));
            const QString lines = wrapped_lines(label->font(), label->property(unwrapped_text).toString(), w);
            if (label->text() != lines)
                label->setText(lines);
            added[h] = std::max(0, label->sizeHint().height() - h_);
        }
        int right = 0, bottom = 0;
        for (const auto& [h, p] : placed_) {
            auto it = controls_.find(h);
            if (it == controls_.end())
                continue;
            int below = 0;
            for (const auto& [s, more] : added)
                if (s != h && placed_.at(s).rect.bottom <= p.rect.top)
                    below += more;
            const int left = int(p.rect.left * stretch_x_), top = int(p.rect.top * stretch_y_) + below;
            const int w = std::max(1, int(std::ceil((p.rect.right - p.rect.left) * stretch_x_)));
            int h_ = std::max(1, int(std::ceil((p.rect.bottom - p.rect.top) * stretch_y_)));
            if (auto more = added.find(h); more != added.end())
                h_ += more->second;
            it->second->setGeometry(left, top, w, h_);
            right = std::max(right, left + w);
            bottom = std::max(bottom, top + h_);
        }
        fit_w_ = std::max(int(client_w_ * stretch_x_), right + layout_margin);
        fit_h_ = std::max(int(client_h_ * stretch_y_), bottom + layout_margin);
        layout_parts();
    }
    // The largest stretch across: the dialog as wide as the screen, at
    // most 1024 pixels (the smallest screen the dialogs are laid out for),
    // less room for the window manager's frame.
    double widest_stretch() const
    {
        const QScreen* shown_on = screen();
        const int screen_width = shown_on != nullptr ? shown_on->availableGeometry().width() : 1024;
        const int room = std::min(screen_width, 1024) - 40 - layout_margin;
        int across = client_w_;
        for (const auto& [h, p] : placed_)
            across = std::max<int>(across, p.rect.right);
        return std::max(stretch_x_, double(room) / std::max(1, across));
    }
    // The text in lines no wider than the width, as the label draws them.
    static QString wrapped_lines(const QFont& font, const QString& text, int width)
    {
        QStringList lines;
        for (const QString& paragraph : text.split('\n')) {
            QTextLayout layout(paragraph, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            const qsizetype before = lines.size();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                lines << paragraph.mid(line.textStart(), line.textLength());
            }
            layout.endLayout();
            if (lines.size() == before)
                lines << QString();
        }
        return lines.join('\n');
    }
    void layout_parts()
    {
        // A narrow dialog (the zoom bar) is widened to show its caption.
        const int caption = caption_room(*this, windowTitle());
        const int width = std::max({client_w_, fit_w_, caption}), height = std::max(client_h_, fit_h_);
        int top = menu_bar_ != nullptr ? menu_bar_->heightForWidth(width) : 0;
        if (menu_bar_ != nullptr)
            menu_bar_->setGeometry(0, 0, width, top);
        // The controls stay centred in a dialog widened for its caption.
        const int inner = std::max(client_w_, fit_w_);
        content_->setGeometry((width - inner) / 2, top, inner, height);
        // A dialog's size is its template's: fixed, so that the window
        // manager offers no resizing (nor draws a resize handle).
        setFixedSize(width, height + top);
    }
    struct Placed {
        ControlType type;
        RECT rect;
    };
    std::map<HWND, Placed> placed_;
    static constexpr int layout_margin = 6;   // beside the farthest control
    double stretch_x_ = 1.0, stretch_y_ = 1.0;
    int fit_w_ = 0, fit_h_ = 0;

    void show_input_state()
    {
        const bool on = enabled_ && !box_open_;
        content_->setEnabled(on);
        if (menu_bar_ != nullptr)
            menu_bar_->setEnabled(on);
        if (on)
            follow_focus();
    }

    HWND dialog_;
    QWidget* content_ = nullptr;
    QMenuBar* menu_bar_ = nullptr;
    bool enabled_ = true, box_open_ = false;
    HWND model_focus_ = 0;   // the control the program's focus names (0: none of this dialog's)
    int client_w_ = 60, client_h_ = 40;
    std::map<HWND, QWidget*> controls_;
};

// A modal dialog or box stays with the window it holds.  A window manager
// may still offer to minimise it (openbox does on every dialog, whatever
// the hints say, and takes the main window along): it is shown again at
// once (openbox shows the main window with it), so that the program never
// seems gone.  A dialog that holds no window (a tool window) may go.
class ModalDialogKeeper : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* e) override
    {
        if (e->type() != QEvent::WindowStateChange || !object->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(object);
        if (w->isWindow() && w->windowType() == Qt::Dialog && w->isMinimized() && holds_its_owner(*w)) {
            QPointer<QWidget> dialog = w;
            QTimer::singleShot(0, w, [dialog] {
                if (!dialog || !dialog->isMinimized())
                    return;
                dialog->showNormal();
                dialog->raise();
                dialog->activateWindow();
            });
        }
        return false;
    }

private:
    static bool holds_its_owner(const QWidget& w)
    {
        if (w.isModal())
            return true;
        const QWidget* owner = w.parentWidget();
        if (const auto* top = dynamic_cast<const TopWindow*>(owner))
            return !top->takes_input();
        if (const auto* view = dynamic_cast<const DialogView*>(owner))
            return !view->takes_input();
        return false;
    }
};

// A window's or control's whole text (a file name in an edit may be far
// longer than a line).
std::string whole_window_text(HWND h)
{
    std::vector<char> text(size_t(std::max<int16_t>(GetWindowTextLength(h), 0)) + 1, '\0');
    GetWindowText(h, text.data(), int16_t(text.size()));
    return text.data();
}

ControlState read_control(HWND h, ControlType type, const RECT& rect)
{
    ControlState c;
    c.window = h;
    c.type = type;
    c.rect = rect;
    c.text = whole_window_text(h);
    c.enabled = IsWindowEnabled(h) != 0;
    c.focused = GetFocus() == h;
    c.centred = type == ControlType::Static && (DWORD(GetWindowLong(h, GWL_STYLE)) & 0x0F) == SS_CENTER;
    if (type == ControlType::Check || type == ControlType::Radio)
        c.check = int(SendMessage(h, BM_GETCHECK, 0, 0));
    if (type == ControlType::List) {
        LRESULT count = SendMessage(h, LB_GETCOUNT, 0, 0);
        for (LRESULT k = 0; k < count && k < 2000; ++k) {
            char item[512] = {};
            SendMessage(h, LB_GETTEXT, WPARAM(k), reinterpret_cast<LPARAM>(item));
            c.items.push_back(item);
        }
        c.selection = int(SendMessage(h, LB_GETCURSEL, 0, 0));
        c.top_index = int(SendMessage(h, LB_GETTOPINDEX, 0, 0));
        c.item_height = std::max(1, int(SendMessage(h, LB_GETITEMHEIGHT, 0, 0)));
        RECT client;
        GetClientRect(h, &client);
        c.page_rows = std::max(1, (client.bottom - client.top) / c.item_height);
    }
    if (type == ControlType::Edit) {
        const LRESULT selection = SendMessage(h, EM_GETSEL, 0, 0);
        c.anchor = int16_t(LOWORD(selection));
        c.caret = int16_t(HIWORD(selection));
    }
    if (type == ControlType::Scroll) {
        c.vertical = (DWORD(GetWindowLong(h, GWL_STYLE)) & SBS_VERT) != 0;
        GetScrollRange(h, SB_CTL, &c.bar_min, &c.bar_max);
        c.bar_pos = GetScrollPos(h, SB_CTL);
    }
    return c;
}

// What a dialog or message box showed, appended to the file that
// PELGRAVE_DIALOG_LOG names when it closes (for the test of the real
// window): its caption, its frame's size and the text of every static as it
// is drawn, one a line (a text of several lines with its line ends, a
// wrapped text with the ends of its lines); after a static whose text does
// not fit its place or the window, a line "unfit"; then the rows of its
// lists, one a line ("item"), and the text each edit shows, a line "edit"
// each.
bool dialog_log_wanted()
{
    const char* path = std::getenv("PELGRAVE_DIALOG_LOG");
    return path != nullptr && path[0] != '\0';
}

QString dialog_record(const QWidget& view)
{
    QString record;
    QTextStream out(&record);
    const QRect frame = view.frameGeometry();
    out << "dialog\t" << view.windowTitle() << "\t" << frame.width() << "\t" << frame.height() << "\n";
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        const QString shown = label->textFormat() == Qt::RichText
                                  ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                  : label->text();
        if (shown.isEmpty())
            continue;
        out << "static\t" << shown << "\n";
        const QSize need = label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width()))
                                             : label->sizeHint();
        const QRect place(label->mapTo(&view, QPoint(0, 0)), label->size());
        if (need.width() > label->width() || need.height() > label->height() || !view.rect().contains(place))
            out << "unfit\t" << need.width() << "x" << need.height() << " in " << label->width() << "x"
                << label->height() << "\n";
    }
    for (const QListWidget* list : view.findChildren<QListWidget*>())
        for (int k = 0; k < list->count(); ++k)
            out << "item\t" << list->item(k)->text() << "\n";
    for (const QLineEdit* edit : view.findChildren<QLineEdit*>())
        out << "edit\t" << edit->text() << "\n";
    return record;
}

void log_dialog_shown(const QString& record)
{
    if (!dialog_log_wanted())
        return;
    QFile file(QString::fromLocal8Bit(std::getenv("PELGRAVE_DIALOG_LOG")));
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    QTextStream(&file) << record;
}

// ---- The display ----
struct WindowInfo {
    std::string class_name;
    DWORD style = 0;
    RECT rect;
};

class QtDisplay : public display::Display {
public:
    QObject* bridge = nullptr;           // lives on the Qt thread
    bool same_thread = false;
    std::map<HWND, QPointer<TopWindow>> windows;   // Qt thread only
    std::map<HWND, QPointer<DialogView>> dialog_views;   // Qt thread only
    // Engine thread: the dialogs shown and their controls.
    struct EngineControl {
        HWND dialog;
        ControlType type;
        RECT rect;
    };
    std::set<HWND> engine_dialogs;
    // Engine thread: the framed windows shown as TopWindows, with the copy of
    // their framebuffer and the geometry last sent.
    struct EngineTop {
        std::shared_ptr<FrameCopy> copy;
        int client_w = -1, client_h = -1;
        bool hbar = false, vbar = false;
    };
    std::map<HWND, EngineTop> engine_tops;

    // Copies the damaged part of the window's framebuffer (all of it when
    // its size changed) into the display's copy (engine thread).
    void copy_damage(HWND window, FrameCopy& copy, RECT r)
    {
        std::lock_guard<std::recursive_mutex> fb_lock(framebuffer_mutex());
        const Framebuffer* fb = window_framebuffer(window);
        if (fb == nullptr)
            return;
        std::lock_guard<std::mutex> lock(copy.lock);
        if (copy.width != fb->width || copy.height != fb->height) {
            copy.width = fb->width;
            copy.height = fb->height;
            copy.pixels = fb->pixels;
            return;
        }
        const int left = std::max<int>(0, r.left), right = std::min<int>(fb->width, r.right);
        const int top = std::max<int>(0, r.top), bottom = std::min<int>(fb->height, r.bottom);
        for (int y = top; y < bottom; ++y) {
            const size_t at = size_t(y) * size_t(fb->width);
            std::copy(fb->pixels.begin() + long(at + size_t(left)), fb->pixels.begin() + long(at + size_t(std::max(left, right))),
                      copy.pixels.begin() + long(at + size_t(left)));
        }
    }

    // Sends the window's client size and shown bars when they changed
    // (engine thread).
    void send_geometry(HWND window)
    {
        auto it = engine_tops.find(window);
        if (it == engine_tops.end() || !IsWindow(window))
            return;
        EngineTop& t = it->second;
        RECT client;
        GetClientRect(window, &client);
        const bool h = window_scroll_bar_shown(window, SB_HORZ), v = window_scroll_bar_shown(window, SB_VERT);
        if (client.right == t.client_w && client.bottom == t.client_h && h == t.hbar && v == t.vbar)
            return;
        t.client_w = client.right;
        t.client_h = client.bottom;
        t.hbar = h;
        t.vbar = v;
        const int w = client.right, ht = client.bottom;
        run_on_qt([this, window, w, ht, h, v] {
            if (auto* top = find(window))
                top->set_client(w, ht, h, v);
        }, false);
    }
    std::map<HWND, EngineControl> engine_controls;
    bool refreshing = false;

    // Reads every control of the dialog and shows the states (engine thread).
    void refresh_dialog(HWND dialog)
    {
        if (refreshing)
            return;
        refreshing = true;
        auto states = std::make_shared<std::vector<ControlState>>();
        for (const auto& [h, info] : engine_controls)
            if (info.dialog == dialog && IsWindow(h))
                states->push_back(read_control(h, info.type, info.rect));
        std::string caption = whole_window_text(dialog);
        refreshing = false;
        run_on_qt([this, dialog, states, caption] {
            auto it = dialog_views.find(dialog);
            if (it == dialog_views.end() || !it->second)
                return;
            it->second->setWindowTitle(program_text(caption));
            for (const ControlState& c : *states)
                it->second->apply(c);
        }, false);
    }

    // A change of a dialog or of one of its controls (engine thread): true
    // when it was one.
    bool dialog_change(const display::Change& c)
    {
        if (refreshing)
            return engine_dialogs.count(c.window) != 0 || engine_controls.count(c.window) != 0;
        if (c.kind == display::ChangeKind::WindowCreated) {
            DWORD style = DWORD(c.value);
            // Dialogs are of the class "#32770" (their template name is set
            // only after the window exists).
            if ((style & WS_CHILD) == 0 && (c.text == "#32770" || !dialog_template_name(c.window).empty())) {
                HWND d = c.window;
                RECT r = c.rect;
                engine_dialogs.insert(d);
                RECT client;
                GetClientRect(d, &client);
                // Its owner's window, or the program's main window when the
                // owner has none shown.
                const HWND owner = GetParent(d), anchor = anchor_window(owner);
                run_on_qt([this, d, r, client, owner, anchor] {
                    QWidget* parent = nullptr;
                    if (auto it = dialog_views.find(owner); it != dialog_views.end() && it->second)
                        parent = it->second.data();
                    else if (TopWindow* top = find(owner))
                        parent = top;
                    else
                        parent = find(anchor);
                    auto* view = new DialogView(d, parent);
                    view->move(r.left, r.top);
                    view->set_client_size(std::max<int>(60, client.right), std::max<int>(40, client.bottom));
                    dialog_views[d] = view;
                }, false);
                return true;
            }
            HWND parent = GetParent(c.window);
            if ((style & WS_CHILD) != 0 && engine_dialogs.count(parent) != 0) {
                ControlType type = control_type(c.text, style);
                // The control's place in the dialog's client area.
                RECT r;
                GetWindowRect(c.window, &r);
                POINT origin{0, 0};
                ClientToScreen(parent, &origin);
                r.left = int16_t(r.left - origin.x);
                r.right = int16_t(r.right - origin.x);
                r.top = int16_t(r.top - origin.y);
                r.bottom = int16_t(r.bottom - origin.y);
                // List boxes and buttons take double clicks, as the system's own
                // classes do; the model's control windows start without the style.
                if (type == ControlType::List || type == ControlType::Radio)
                    SetClassWord(c.window, GCW_STYLE, WORD(GetClassWord(c.window, GCW_STYLE) | CS_DBLCLKS));
                engine_controls[c.window] = EngineControl{parent, type, r};
                ControlState state = read_control(c.window, type, r);
                run_on_qt([this, parent, state] {
                    auto it = dialog_views.find(parent);
                    if (it != dialog_views.end() && it->second)
                        it->second->add_control(state);
                }, false);
                return true;
            }
            return false;
        }
        HWND dialog = 0;
        if (engine_dialogs.count(c.window) != 0)
            dialog = c.window;
        else if (auto it = engine_controls.find(c.window); it != engine_controls.end())
            dialog = it->second.dialog;
        if (dialog == 0)
            return false;
        if (c.kind == display::ChangeKind::WindowDestroyed) {
            if (dialog == c.window) {
                engine_dialogs.erase(dialog);
                for (auto it = engine_controls.begin(); it != engine_controls.end();)
                    it = it->second.dialog == dialog ? engine_controls.erase(it) : std::next(it);
                run_on_qt([this, dialog] {
                    auto it = dialog_views.find(dialog);
                    if (it != dialog_views.end() && it->second) {
                        // As it was drawn when it was last shown: its
                        // controls are gone by now.
                        log_dialog_shown(it->second->shown_record_.isEmpty() ? dialog_record(*it->second)
                                                                             : it->second->shown_record_);
                        if (it->second->isVisible())
                            take_keyboard_before_close(it->second->parentWidget());
                        it->second->allow_close_ = true;
                        it->second->close();
                        it->second->deleteLater();
                    }
                    dialog_views.erase(dialog);
                }, false);
            } else {
                HWND control = c.window;
                engine_controls.erase(control);
                run_on_qt([this, dialog, control] {
                    auto it = dialog_views.find(dialog);
                    if (it != dialog_views.end() && it->second)
                        it->second->remove_control(control);
                }, false);
            }
            return true;
        }
        if (c.kind == display::ChangeKind::Menu && dialog == c.window) {
            HMENU menu = GetMenu(dialog);
            auto nodes = std::make_shared<std::vector<MenuNode>>(menu != 0 ? copy_menu(menu) : std::vector<MenuNode>{});
            run_on_qt([this, dialog, nodes] {
                auto it = dialog_views.find(dialog);
                if (it != dialog_views.end() && it->second)
                    it->second->set_menu(*nodes);
            }, false);
            return true;
        }
        if (c.kind == display::ChangeKind::Enabled && dialog == c.window) {
            const bool on = c.value != 0;
            run_on_qt([this, dialog, on] {
                auto it = dialog_views.find(dialog);
                if (it != dialog_views.end() && it->second)
                    it->second->set_takes_input(on);
            }, false);
            return true;
        }
        if (c.kind == display::ChangeKind::WindowShown && dialog == c.window) {
            bool shown = c.value != 0;
            // A dialog that goes shows its controls as they stand first (what
            // the dialog log records of it).
            if (!shown)
                refresh_dialog(dialog);
            run_on_qt([this, dialog, shown] {
                auto it = dialog_views.find(dialog);
                if (it == dialog_views.end() || !it->second)
                    return;
                if (!shown && it->second->isVisible()) {
                    if (dialog_log_wanted())
                        it->second->shown_record_ = dialog_record(*it->second);
                    take_keyboard_before_close(it->second->parentWidget());
                }
                it->second->setVisible(shown);
            }, false);
            if (!shown)
                return true;
        }
        refresh_dialog(dialog);
        return true;
    }

    // Any change may follow a control's state change: the open dialogs are
    // read again when the model repaints or retitles anything of theirs, and
    // before a request or a wait.
    void refresh_all_dialogs()
    {
        for (HWND d : engine_dialogs)
            refresh_dialog(d);
    }

    void run_on_qt(std::function<void()> job, bool wait)
    {
        if (same_thread || bridge == nullptr || QThread::currentThread() == bridge->thread()) {
            job();
            return;
        }
        QMetaObject::invokeMethod(bridge, std::move(job),
                                  wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
    }

    void change(const display::Change& c) override
    {
        if (c.kind == display::ChangeKind::MenuPrepared) {
            MenuAnswers& answers = menu_answer_state();
            {
                std::lock_guard<std::mutex> lock(answers.lock);
                ++answers.count[c.window];
            }
            answers.changed.notify_all();
            return;
        }
        if (dialog_change(c))
            return;
        switch (c.kind) {
        case display::ChangeKind::WindowCreated: {
            // Top-level framed windows other than dialogs get a real window.
            DWORD style = DWORD(c.value);
            if ((style & WS_CHILD) != 0 || (style & WS_CAPTION) == 0)
                return;
            HWND w = c.window;
            RECT r = c.rect;
            std::string title = c.text;
            const int bar_w = GetSystemMetrics(SM_CXVSCROLL), bar_h = GetSystemMetrics(SM_CYHSCROLL);
            auto copy = std::make_shared<FrameCopy>();
            engine_tops[w] = EngineTop{copy};
            const HWND owner = GetParent(w);
            run_on_qt([this, w, r, bar_w, bar_h, copy, owner] {
                auto* top = new TopWindow(w, copy, owner != 0 ? find(owner) : nullptr);
                top->view()->set_bar_sizes(bar_w, bar_h);
                top->applying_ = true;
                top->move(r.left, r.top);
                top->applying_ = false;
                windows[w] = top;
            }, false);
            RECT client;
            GetClientRect(w, &client);
            copy_damage(w, *copy, client);
            send_geometry(w);
            return;
        }
        case display::ChangeKind::WindowDestroyed:
            engine_tops.erase(c.window);
            break;
        case display::ChangeKind::Damage:
            if (auto it = engine_tops.find(c.window); it != engine_tops.end()) {
                copy_damage(c.window, *it->second.copy, c.rect);
                send_geometry(c.window);
            }
            break;
        case display::ChangeKind::WindowMoved:
        case display::ChangeKind::WindowShown: {
            display::Change copy = c;
            run_on_qt([this, copy] { apply(copy); }, false);
            send_geometry(c.window);
            return;
        }
        case display::ChangeKind::ScrollBar: {
            display::Change copy = c;
            run_on_qt([this, copy] { apply(copy); }, false);
            if (c.value == SB_HORZ || c.value == SB_VERT)
                send_geometry(c.window);
            return;
        }
        case display::ChangeKind::Menu: {
            HMENU menu = GetMenu(c.window);
            auto nodes = std::make_shared<std::vector<MenuNode>>(menu != 0 ? copy_menu(menu) : std::vector<MenuNode>{});
            HWND w = c.window;
            {
                MenuAnswers& answers = menu_answer_state();
                std::lock_guard<std::mutex> lock(answers.lock);
                answers.latest[w] = nodes;
            }
            run_on_qt([this, w, nodes] {
                if (auto* top = find(w))
                    top->set_menu(*nodes);
            }, false);
            return;
        }
        case display::ChangeKind::Clipboard:
            if (c.value == int32_t(CF_DIB))
                copy_clipboard_image();
            return;
        default:
            break;
        }
        display::Change copy = c;
        run_on_qt([this, copy] { apply(copy); }, false);
    }

    display::Answer request(const display::Request& r) override
    {
        refresh_all_dialogs();
        const HWND anchor = anchor_window(r.owner);
        // The dialog that asks: the owner, or the dialog a control owner is in.
        HWND asking = r.owner;
        while (asking != 0 && IsWindow(asking) && engine_dialogs.count(asking) == 0)
            asking = GetParent(asking);
        display::Answer answer;
        run_on_qt([&] {
            show_box_open(true);
            answer = answer_request(r, find(anchor), box_owner(asking, find(anchor)));
            show_box_open(false);
        }, true);
        return answer;
    }

    // A box or file dialog takes the input of every window of the program:
    // their menus show it (Qt thread).
    int boxes_open = 0;
    void show_box_open(bool open)
    {
        boxes_open += open ? 1 : -1;
        if (boxes_open != (open ? 1 : 0))
            return;
        for (auto& [w, top] : windows)
            if (top)
                top->set_box_open(open);
        for (auto& [d, view] : dialog_views)
            if (view)
                view->set_box_open(open);
    }

    // The window a box or file dialog belongs to, so that it stays above it
    // and has the focus again when it closes (Qt thread): the dialog that
    // asks, else the dialog in use, else the program's window in use (the
    // text window of a text screen), else the window it opens over.
    QWidget* box_owner(HWND owner, QWidget* anchor)
    {
        if (auto it = dialog_views.find(owner); it != dialog_views.end() && it->second && it->second->isVisible())
            return it->second.data();
        QWidget* active = QApplication::activeWindow();
        for (auto& [d, view] : dialog_views)
            if (view && view.data() == active && view->isVisible())
                return active;
        for (auto& [w, top] : windows)
            if (top && top.data() == active && top->isVisible())
                return active;
        return anchor;
    }

    // The framed window a request's box opens over (engine thread): the
    // owner's top-level window, else the program's first (its main window).
    HWND anchor_window(HWND owner) const
    {
        for (HWND w = owner; w != 0 && IsWindow(w); w = GetParent(w))
            if (engine_tops.count(w) != 0) {
                // An owned window (the text window) opens its boxes over its owner.
                const HWND owner_of = GetParent(w);
                if (owner_of == 0 || engine_tops.count(owner_of) == 0)
                    return w;
            }
        return engine_tops.empty() ? HWND(0) : engine_tops.begin()->first;
    }

    bool input_may_come() override
    {
        // The engine is about to wait: show the dialogs as they stand.
        refresh_all_dialogs();
        return true;
    }

    TopWindow* find(HWND w)
    {
        auto it = windows.find(w);
        return it == windows.end() ? nullptr : it->second.data();
    }

private:
    void apply(const display::Change& c)
    {
        TopWindow* top = find(c.window);
        switch (c.kind) {
        case display::ChangeKind::WindowDestroyed:
            if (top != nullptr) {
                if (top->isVisible())
                    take_keyboard_before_close(top->parentWidget());
                top->allow_close_ = true;
                top->close();
                top->deleteLater();
                windows.erase(c.window);
            }
            break;
        case display::ChangeKind::WindowShown:
            if (top != nullptr) {
                if (c.value == 0 && top->isVisible())
                    take_keyboard_before_close(top->parentWidget());
                top->setVisible(c.value != 0);
            }
            break;
        case display::ChangeKind::WindowMoved:
            if (top != nullptr) {
                top->applying_ = true;
                top->move(c.rect.left, c.rect.top);
                top->applying_ = false;
            }
            break;
        case display::ChangeKind::Title:
            if (top != nullptr)
                top->setWindowTitle(program_text(c.text));
            break;
        case display::ChangeKind::Enabled:
            if (top != nullptr)
                top->set_takes_input(c.value != 0);
            break;
        case display::ChangeKind::Damage:
            if (top != nullptr)
                top->view()->update(c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
            break;
        case display::ChangeKind::Palette:
            for (auto& [w, t] : windows)
                if (t)
                    t->view()->update();
            break;
        case display::ChangeKind::Cursor:
            if (top != nullptr)
                top->view()->setCursor(c.text.find("WAIT") != std::string::npos ? Qt::WaitCursor : Qt::ArrowCursor);
            break;
        case display::ChangeKind::ScrollBar:
            if (top != nullptr && (c.value == SB_HORZ || c.value == SB_VERT))
                top->view()->set_bar(int16_t(c.value), c.rect.left, c.rect.top, c.rect.right);
            break;
        case display::ChangeKind::Beep:
            QApplication::beep();
            break;
        case display::ChangeKind::Text:
            if (top != nullptr)
                top->view()->apply_text(c);
            break;
        case display::ChangeKind::Caret:
            if (top != nullptr)
                top->view()->apply_caret(c);
            break;
        default:
            break;
        }
    }

    // CF_DIB: a packed bitmap (header, RGB table, bottom-up rows) to a QImage.
    void copy_clipboard_image()
    {
        HANDLE handle = GetClipboardData(CF_DIB);
        if (handle == 0)
            return;
        const auto* dib = static_cast<const uint8_t*>(GlobalLock(HGLOBAL(handle)));
        if (dib == nullptr)
            return;
        auto u32 = [dib](int at) {
            return uint32_t(dib[at]) | uint32_t(dib[at + 1]) << 8 | uint32_t(dib[at + 2]) << 16 |
                   uint32_t(dib[at + 3]) << 24;
        };
        const uint32_t header = u32(0);
        const int width = int(int32_t(u32(4))), height = int(int32_t(u32(8)));
        const int bits = dib[14] | dib[15] << 8;
        uint32_t used = u32(32);
        const uint32_t colors = bits <= 8 ? (used != 0 ? used : (1u << bits)) : 0;
        QImage image;
        if (width > 0 && height > 0 && (bits == 1 || bits == 4 || bits == 8)) {
            image = QImage(width, height, QImage::Format_RGB32);
            const uint8_t* table = dib + header;
            const uint8_t* rows = table + 4 * colors;
            const int stride = ((width * bits + 31) / 32) * 4;
            for (int y = 0; y < height; ++y) {
                const uint8_t* row = rows + size_t(height - 1 - y) * size_t(stride);
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    int index = bits == 8 ? row[x]
                              : bits == 4 ? (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15
                                          : (row[x / 8] >> (7 - x % 8)) & 1;
                    const uint8_t* q = table + 4 * index;
                    line[x] = qRgb(q[2], q[1], q[0]);
                }
            }
        }
        GlobalUnlock(HGLOBAL(handle));
        if (image.isNull())
            return;
        run_on_qt([image] {
            if (QClipboard* clip = QApplication::clipboard())
                clip->setImage(image);
        }, false);
    }

    // The print dialog's file name (its edit "filename", which Qt fills
    // as the dialog shows) moved into the current directory.
    static void propose_pdf_in_current_directory(QDialog& dialog)
    {
        auto* edit = dialog.findChild<QLineEdit*>("filename");
        if (edit == nullptr)
            return;
        QString name = QFileInfo(edit->text()).fileName();
        if (name.isEmpty())
            name = "print.pdf";
        edit->setText(QDir::current().absoluteFilePath(name));
    }

    // A box or dialog opens centred over the program's window (Qt thread).
    static void centre_over(QWidget* box, QWidget* anchor)
    {
        if (anchor == nullptr)
            return;
        box->adjustSize();
        const QRect frame = anchor->frameGeometry();
        box->move(frame.center() - QPoint(box->width() / 2, box->height() / 2));
    }

    display::Answer answer_request(const display::Request& r, QWidget* anchor, QWidget* owner)
    {
        display::Answer a;
        a.answered = true;
        switch (r.kind) {
        case display::RequestKind::MessageBox: {
            // While it is open no other window of the program takes input
            // (show_box_open); the keys typed for the program go to it.
            ProgramMessageBox box(owner);
            box.setWindowTitle(program_text(r.caption));
            box.setText(program_text(r.text));
            struct Pair {
                QMessageBox::StandardButton q;
                int16_t id;
            };
            std::vector<Pair> pairs;
            switch (r.flags & MB_TYPEMASK) {
            case MB_OKCANCEL: pairs = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
            case MB_ABORTRETRYIGNORE:
                pairs = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
                break;
            case MB_YESNOCANCEL:
                pairs = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
                break;
            case MB_YESNO: pairs = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
            case MB_RETRYCANCEL: pairs = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
            default: pairs = {{QMessageBox::Ok, IDOK}}; break;
            }
            QMessageBox::StandardButtons buttons;
            for (const Pair& p : pairs)
                buttons |= p.q;
            box.setStandardButtons(buttons);
            for (const Pair& p : pairs)
                if (p.id == r.default_button)
                    box.setDefaultButton(p.q);
            // A box as narrow as its text still shows its caption.
            if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
                grid->addItem(new QSpacerItem(caption_room(box, box.windowTitle()), 0, QSizePolicy::Minimum,
                                              QSizePolicy::Minimum),
                              grid->rowCount(), 0, 1, grid->columnCount());
            centre_over(&box, anchor);
            run_taking_the_programs_keys(box);
            const int chosen = box.clickedButton() != nullptr ? int(box.standardButton(box.clickedButton())) : box.result();
            // The window the box belongs to takes the keys again.
            if (owner != nullptr && owner->isVisible())
                owner->activateWindow();
            log_dialog_shown(dialog_record(box));
            a.value = r.default_button;
            for (const Pair& p : pairs)
                if (p.q == chosen)
                    a.value = p.id;
            return a;
        }
        case display::RequestKind::OpenFile:
        case display::RequestKind::SaveFile: {
            QStringList filters;
            for (const auto& [description, pattern] : r.filters) {
                QString p = program_text(pattern);
                p.replace(';', ' ');
                filters << program_text(description) + " (" + p + ")";
            }
            // Paths are the file system's bytes (UTF-8 names in a UTF-8
            // locale), not texts of the program's own character set.  A
            // folder whose name is no UTF-8 has no text Qt could name it by:
            // the dialog shows it through the descriptor of the folder opened
            // here, whose name the answer then takes back.
            std::string shown_dir = r.initial_dir;
            int folder = -1;
            if (QFile::encodeName(QFile::decodeName(r.initial_dir.c_str())).toStdString() != r.initial_dir) {
                folder = ::open(r.initial_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (folder >= 0)
                    shown_dir = "/proc/self/fd/" + std::to_string(folder);
            }
            QString start = QFile::decodeName(shown_dir.c_str());
            if (!r.text.empty())
                start += "/" + QFile::decodeName(r.text.c_str());
            const bool open = r.kind == display::RequestKind::OpenFile;
            ProgramFileDialog dialog(owner, program_text(r.caption), start, filters.join(";;"));
            // Qt's own dialog matches the filters without regard to case; the
            // layer asks about overwriting itself.
            dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
            dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
            dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
            const QString path = dialog.run() ? dialog.selectedFiles().value(0) : QString();
            a.value = path.isEmpty() ? 0 : 1;
            a.text = file_system_path(path, r.initial_dir, shown_dir, r.text);
            if (folder >= 0)
                ::close(folder);
            return a;
        }
        case display::RequestKind::Print: {
            // Qt's one print dialog holds the printer choice and the page
            // set-up, "Print to File (PDF)" among the printers.
            auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
            bool ok = false;
            std::string pdf;
            QImage* page = nullptr;
            const auto gui = [this](const std::function<void()>& job) { run_on_qt(job, true); };
            if (qt_display::take_print_answer(&ok, &pdf, &page)) {
                if (page != nullptr) {
                    a.value = ok ? 1 : 0;
                    if (ok)
                        a.printer = qt_display::make_image_page_device(page, gui);
                    return a;
                }
                if (!pdf.empty()) {
                    printer->setOutputFormat(QPrinter::PdfFormat);
                    printer->setOutputFileName(QString::fromStdString(pdf));
                }
            } else {
                ProgramPrintDialog dialog(printer.get(), owner);
                dialog.setWindowTitle(program_text(r.caption));
                // Qt proposes the PDF file in the home folder as the dialog
                // shows; it goes to the current directory, as the save
                // dialogs propose theirs.
                run_taking_the_programs_keys(dialog, [&dialog] { propose_pdf_in_current_directory(dialog); });
                ok = dialog.result() == QDialog::Accepted;
            }
            a.value = ok ? 1 : 0;
            if (ok)
                a.printer = qt_display::make_printer_device(printer, gui);
            return a;
        }
        default:
            // Dialogs without a renderer are cancelled.
            a.value = 0;
            return a;
        }
    }
};

QtDisplay& the_display()
{
    static QtDisplay d;
    return d;
}

std::mutex loop_lock;
std::condition_variable loop_wake;
bool attached = false, finished = false;

// The windows made before the display attached (engine thread): each one
// is reported as if it had just been created.
void adopt_existing_windows()
{
    const HWND last = 4096;
    for (HWND h = 1; h < last; ++h) {
        if (!IsWindow(h))
            continue;
        display::Change created;
        created.kind = display::ChangeKind::WindowCreated;
        created.window = h;
        GetWindowRect(h, &created.rect);
        created.value = int32_t(GetWindowLong(h, GWL_STYLE));
        created.text = window_class_name(h);
        the_display().change(created);
        display::notify(display::ChangeKind::Title, h, 0, whole_window_text(h).c_str());
        display::notify(display::ChangeKind::Menu, h);
        display::notify(display::ChangeKind::WindowShown, h, IsWindowVisible(h) ? 1 : 0);
        if (!IsWindowEnabled(h))
            display::notify(display::ChangeKind::Enabled, h, 0);
        // Its scroll bars as they stand.
        for (int16_t bar : {int16_t(SB_HORZ), int16_t(SB_VERT)}) {
            display::Change state;
            state.kind = display::ChangeKind::ScrollBar;
            state.window = h;
            state.value = bar;
            GetScrollRange(h, bar, &state.rect.left, &state.rect.top);
            state.rect.right = GetScrollPos(h, bar);
            state.rect.bottom = window_scroll_bar_shown(h, bar) ? 1 : 0;
            display::notify(state);
        }
        display::Change damage;
        damage.kind = display::ChangeKind::Damage;
        damage.window = h;
        RECT client;
        GetClientRect(h, &client);
        damage.rect = client;
        display::notify(damage);
    }
}

} // namespace

display::Display& instance() { return the_display(); }

uint64_t menu_answers(HWND window)
{
    MenuAnswers& answers = menu_answer_state();
    std::lock_guard<std::mutex> lock(answers.lock);
    auto it = answers.count.find(window);
    return it == answers.count.end() ? 0 : it->second;
}

bool wait_for_menu_answer(HWND window, uint64_t seen, int timeout_ms)
{
    MenuAnswers& answers = menu_answer_state();
    std::unique_lock<std::mutex> lock(answers.lock);
    return answers.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        auto it = answers.count.find(window);
        return it != answers.count.end() && it->second > seen;
    });
}

void attach()
{
    std::unique_lock<std::mutex> lock(loop_lock);
    attached = true;
    loop_wake.notify_all();
    // Wait until the Qt thread has its bridge, then the display takes over.
    loop_wake.wait(lock, [] { return the_display().bridge != nullptr; });
    {
        std::lock_guard<std::mutex> menu_lock(menu_answer_state().lock);
        menu_answer_state().same_thread = false;
    }
    display::set_current(&the_display());
    adopt_existing_windows();
}

void engine_finished()
{
    std::unique_lock<std::mutex> lock(loop_lock);
    finished = true;
    loop_wake.notify_all();
    if (the_display().bridge != nullptr)
        QMetaObject::invokeMethod(the_display().bridge, [] { QApplication::quit(); }, Qt::QueuedConnection);
}

void main_loop()
{
    {
        std::unique_lock<std::mutex> lock(loop_lock);
        loop_wake.wait(lock, [] { return attached || finished; });
        if (finished)
            return;
    }
    static int argc = 1;
    static char name[] = "pelgrave";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ModalDialogKeeper keeper;
    app.installEventFilter(&keeper);
    KeysOfClosedWindows keys_of_closed_windows;
    app.installNativeEventFilter(&keys_of_closed_windows);
    QObject bridge;
    {
        std::unique_lock<std::mutex> lock(loop_lock);
        the_display().bridge = &bridge;
        loop_wake.notify_all();
        if (finished)
            return;
    }
    app.exec();
    // The program ends: no more changes reach Qt.
    display::Input quit;
    quit.kind = display::InputKind::Quit;
    display::input_queue().push(quit);
    std::unique_lock<std::mutex> lock(loop_lock);
    the_display().windows.clear();
    the_display().bridge = nullptr;
}

void attach_same_thread()
{
    // The program's code runs on the thread that started Qt, which set the
    // process's locale from the environment.
    c_locale::hold_on_this_thread();
    static QObject bridge;
    the_display().bridge = &bridge;
    the_display().same_thread = true;
    static ModalDialogKeeper keeper;
    if (qApp != nullptr)
        qApp->installEventFilter(&keeper);
    {
        std::lock_guard<std::mutex> menu_lock(menu_answer_state().lock);
        menu_answer_state().same_thread = true;
    }
    display::set_current(&the_display());
}

QWidget* widget_for(HWND window)
{
    TopWindow* top = the_display().find(window);
    if (top != nullptr)
        return top;
    auto& views = the_display().dialog_views;
    if (auto it = views.find(window); it != views.end() && it->second)
        return it->second.data();
    for (auto& [d, view] : views)
        if (view)
            if (QWidget* w = view->control(window))
                return w;
    return nullptr;
}

void refresh_dialogs() { the_display().refresh_all_dialogs(); }

bool text_caret_blinking(HWND window)
{
    TopWindow* top = the_display().find(window);
    return top != nullptr && top->view()->caret_blinking();
}

void detach()
{
    for (auto& [w, t] : the_display().windows)
        if (t) {
            t->allow_close_ = true;
            delete t.data();
        }
    the_display().windows.clear();
    for (auto& [d, v] : the_display().dialog_views)
        if (v) {
            v->allow_close_ = true;
            delete v.data();
        }
    the_display().dialog_views.clear();
    the_display().engine_dialogs.clear();
    the_display().engine_controls.clear();
    the_display().engine_tops.clear();
}

}   // namespace qt_display
