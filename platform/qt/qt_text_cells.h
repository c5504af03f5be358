// The Qt display's drawing of a window that writes text with TextOut (the
// text window): 80 x 25 cells of the layer's fixed font cell, glyphs in
// DejaVu Sans Mono at each cell origin, the CP437 shades, lines and blocks
// (0xB0-0xDF) drawn as geometry so that frames join, and an inverted caret
// that blinks while it is shown.  All on the Qt thread.
#pragma once
#include <QColor>
#include <QFont>
#include <QRect>

#include <cstdint>
#include <optional>

#include "platform/display.h"

class QKeyEvent;
class QPainter;

namespace qt_display {

class TextCells {
public:
    static constexpr int columns = 80, rows = 25;
    TextCells();
    // A Text change: its bytes and colours go into the cells.
    void apply_text(const display::Change& change);
    // A Caret change: the cell rectangle, the inverted rows and shown.
    void apply_caret(const display::Change& change);
    // True once any text was written.
    bool active() const { return active_; }
    // The whole client area of the cells (80 x 25 cells).
    static QRect area();
    // Draws every cell; the caret when it is shown and `caret_phase` is on.
    void paint(QPainter& painter, bool caret_phase) const;
    bool caret_shown() const { return caret_shown_; }
    QRect caret_rect() const { return caret_; }

private:
    uint8_t chars_[columns * rows];
    QRgb fg_[columns * rows];
    QRgb bg_[columns * rows];
    bool active_ = false;
    QRect caret_;
    uint32_t caret_rows_ = 0;
    bool caret_shown_ = false;
    QFont font_;
};

// Draws one cell: its background, then the glyph of the CP437 byte.
void draw_cell(QPainter& painter, const QRect& cell, uint8_t byte, QColor fg, QColor bg, const QFont& font);

// The display input of a key event in a text window: Shift and Ctrl downs
// and ups, repeats as downs, Ctrl+letter as 1..26, Ctrl+Backspace as 127,
// Backtab as Shift+Tab, keypad Enter as Enter, characters above 127 in
// CP437 (a character the code page lacks is dropped).  Empty when the event
// gives no input (a repeated release, an unknown key with no character).
std::optional<display::Input> text_key_input(QKeyEvent* event, bool down, HWND window);

}   // namespace qt_display
