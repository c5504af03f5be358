#include "platform/qt/qt_text_cells.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/gdi.h"
#include "platform/windows.h"

namespace qt_display {

namespace {

QRgb rgb_of(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The arms of the CP437 line characters 0xB3..0xDA: up, down, left, right;
// 0 none, 1 single, 2 double.
struct Arms {
    uint8_t up, down, left, right;
};
const Arms kLines[0xDA - 0xB3 + 1] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0},
    {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1},
    {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1},
    {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2}, {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2},
    {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2},
    {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},
};

// Line geometry: the single line runs through column 3 and row 5 of the
// 8 x 12 cell; a double line is the two lines beside it.
void draw_lines(QPainter& p, const QRect& cell, const Arms& a, QColor fg)
{
    const int x0 = cell.left(), y0 = cell.top(), w = cell.width(), h = cell.height();
    const int cx = x0 + w / 2 - 1, cy = y0 + h / 2 - 1;
    auto vertical = [&](int weight, int from, int to) {
        if (weight == 1) p.fillRect(QRect(cx, from, 1, to - from + 1), fg);
        if (weight == 2) {
            p.fillRect(QRect(cx - 1, from, 1, to - from + 1), fg);
            p.fillRect(QRect(cx + 1, from, 1, to - from + 1), fg);
        }
    };
    auto horizontal = [&](int weight, int from, int to) {
        if (weight == 1) p.fillRect(QRect(from, cy, to - from + 1, 1), fg);
        if (weight == 2) {
            p.fillRect(QRect(from, cy - 1, to - from + 1, 1), fg);
            p.fillRect(QRect(from, cy + 1, to - from + 1, 1), fg);
        }
    };
    // Arms meet past the centre so that corners and crossings close.
    const int reach = (a.left == 2 || a.right == 2 || a.up == 2 || a.down == 2) ? 1 : 0;
    vertical(a.up, y0, cy + reach);
    vertical(a.down, cy - reach, y0 + h - 1);
    horizontal(a.left, x0, cx + reach);
    horizontal(a.right, cx - reach, x0 + w - 1);
}

}   // namespace

TextCells::TextCells() : font_("DejaVu Sans Mono")
{
    std::memset(chars_, ' ', sizeof chars_);
    for (int k = 0; k < columns * rows; ++k) {
        fg_[k] = qRgb(255, 255, 255);
        bg_[k] = qRgb(0, 0, 0);
    }
    font_.setStyleHint(QFont::Monospace);
    // Whole pixels, as a text screen's font has them: a stroke thinner than
    // a pixel (the underscore at this size) is drawn, not greyed away.
    font_.setStyleStrategy(QFont::NoAntialias);
    font_.setPixelSize(FONT_CELL_HEIGHT - 1);
}

QRect TextCells::area() { return QRect(0, 0, columns * FONT_CELL_WIDTH, rows * FONT_CELL_HEIGHT); }

void TextCells::apply_text(const display::Change& c)
{
    active_ = true;
    if (c.rect.left % FONT_CELL_WIDTH != 0 || c.rect.top % FONT_CELL_HEIGHT != 0)
        return;
    const int row = c.rect.top / FONT_CELL_HEIGHT;
    if (row < 0 || row >= rows)
        return;
    for (size_t k = 0; k < c.text.size(); ++k) {
        const int col = c.rect.left / FONT_CELL_WIDTH + int(k);
        if (col < 0 || col >= columns)
            continue;
        const int cell = row * columns + col;
        chars_[cell] = uint8_t(c.text[k]);
        fg_[cell] = rgb_of(COLORREF(c.value));
        if (c.extra != -1)
            bg_[cell] = rgb_of(COLORREF(c.extra));
    }
}

void TextCells::apply_caret(const display::Change& c)
{
    caret_ = QRect(c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
    caret_rows_ = uint32_t(c.extra);
    caret_shown_ = c.value != 0;
}

void TextCells::paint(QPainter& painter, bool caret_phase) const
{
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col) {
            const int cell = row * columns + col;
            draw_cell(painter,
                      QRect(col * FONT_CELL_WIDTH, row * FONT_CELL_HEIGHT, FONT_CELL_WIDTH, FONT_CELL_HEIGHT),
                      chars_[cell], QColor(fg_[cell]), QColor(bg_[cell]), font_);
        }
    if (caret_shown_ && caret_phase && caret_rows_ != 0) {
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        for (int r = 0; r < caret_.height() && r < 32; ++r)
            if (caret_rows_ & (1u << r))
                painter.fillRect(QRect(caret_.left(), caret_.top() + r, caret_.width(), 1), Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void draw_cell(QPainter& p, const QRect& cell, uint8_t byte, QColor fg, QColor bg, const QFont& font)
{
    p.fillRect(cell, bg);
    if (byte >= 0xB0 && byte <= 0xB2) {
        // Shades: the foreground mixed in at a quarter, half, three quarters.
        const int part = byte - 0xB0 + 1;
        QColor mix((fg.red() * part + bg.red() * (4 - part)) / 4, (fg.green() * part + bg.green() * (4 - part)) / 4,
                   (fg.blue() * part + bg.blue() * (4 - part)) / 4);
        p.fillRect(cell, mix);
        return;
    }
    if (byte >= 0xB3 && byte <= 0xDA) {
        draw_lines(p, cell, kLines[byte - 0xB3], fg);
        return;
    }
    const int w = cell.width(), h = cell.height();
    switch (byte) {
    case 0xDB: p.fillRect(cell, fg); return;
    case 0xDC: p.fillRect(QRect(cell.left(), cell.top() + h / 2, w, h - h / 2), fg); return;
    case 0xDD: p.fillRect(QRect(cell.left(), cell.top(), w / 2, h), fg); return;
    case 0xDE: p.fillRect(QRect(cell.left() + w / 2, cell.top(), w - w / 2, h), fg); return;
    case 0xDF: p.fillRect(QRect(cell.left(), cell.top(), w, h / 2), fg); return;
    default: break;
    }
    if (byte == ' ' || byte == 0 || byte == 0xFF)
        return;
    // The baseline sits so that the descent fits the cell: a font taller
    // than the cell loses the blank above its capitals, not the strokes
    // below its baseline (the underscore, the tails of g, j, p, q, y).  A
    // glyph that still reaches above the cell (the marks over Ä, É, Ñ) and
    // has room below it moves down by as much as it needs and the room
    // gives.
    const QFontMetrics metrics(font);
    const QString glyph(QChar(char16_t(cp437::to_unicode(byte))));
    const int slack = h - metrics.ascent() - metrics.descent();
    int baseline = cell.top() + (slack >= 0 ? slack / 2 + metrics.ascent() : h - metrics.descent());
    const QRect ink = metrics.tightBoundingRect(glyph);
    const int above = cell.top() - (baseline + ink.top());
    const int below = cell.bottom() - (baseline + ink.bottom());
    if (above > 0 && below > 0)
        baseline += std::min(above, below);
    const int left = cell.left() + (w - metrics.horizontalAdvance(glyph)) / 2;
    p.setFont(font);
    p.setPen(fg);
    p.setClipRect(cell);
    p.drawText(QPoint(left, baseline), glyph);
    p.setClipping(false);
}

std::optional<display::Input> text_key_input(QKeyEvent* e, bool down, HWND window)
{
    // A held key repeats as further downs; its repeated releases go.
    if (!down && e->isAutoRepeat())
        return std::nullopt;
    display::Input in;
    in.kind = down ? display::InputKind::KeyDown : display::InputKind::KeyUp;
    in.window = window;
    uint16_t mods = 0;
    if (e->modifiers() & Qt::ShiftModifier) mods |= display::MOD_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) mods |= display::MOD_CONTROL;
    if (e->modifiers() & Qt::AltModifier) mods |= display::MOD_ALT;
    const int key = e->key();
    uint16_t vk = 0;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) vk = uint16_t('A' + (key - Qt::Key_A));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9) vk = uint16_t('0' + (key - Qt::Key_0));
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F12) vk = uint16_t(VK_F1 + (key - Qt::Key_F1));
    else switch (key) {
    case Qt::Key_Return: case Qt::Key_Enter: vk = VK_RETURN; break;   // keypad Enter is Enter
    case Qt::Key_Escape: vk = VK_ESCAPE; break;
    case Qt::Key_Tab: vk = VK_TAB; break;
    case Qt::Key_Backtab: vk = VK_TAB; mods |= display::MOD_SHIFT; break;
    case Qt::Key_Backspace: vk = VK_BACK; break;
    case Qt::Key_Space: vk = VK_SPACE; break;
    case Qt::Key_Insert: vk = VK_INSERT; break;
    case Qt::Key_Delete: vk = VK_DELETE; break;
    case Qt::Key_Home: vk = VK_HOME; break;
    case Qt::Key_End: vk = VK_END; break;
    case Qt::Key_PageUp: vk = VK_PRIOR; break;
    case Qt::Key_PageDown: vk = VK_NEXT; break;
    case Qt::Key_Left: vk = VK_LEFT; break;
    case Qt::Key_Right: vk = VK_RIGHT; break;
    case Qt::Key_Up: vk = VK_UP; break;
    case Qt::Key_Down: vk = VK_DOWN; break;
    case Qt::Key_Shift: vk = VK_SHIFT; break;
    case Qt::Key_Control: vk = VK_CONTROL; break;
    default: break;
    }
    in.modifiers = mods;
    in.virtual_key = vk;
    if (down) {
        const bool ctrl = (mods & display::MOD_CONTROL) != 0;
        if (ctrl && vk >= 'A' && vk <= 'Z') {
            in.character = uint16_t(vk - 'A' + 1);   // not Qt's text
        } else if (ctrl && vk == VK_BACK) {
            in.character = 127;
        } else if (vk == VK_TAB || vk == VK_RETURN || vk == VK_BACK || vk == VK_ESCAPE) {
            in.character = 0;   // the layer gives these keys their characters
        } else if (!e->text().isEmpty()) {
            // The character itself: the text window takes it in its code
            // page (or drops it where the code page has none).
            const char32_t ch = e->text().toUcs4().value(0);
            if (ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0))
                in.character = uint32_t(ch);
        }
    }
    if (vk == 0 && in.character == 0)
        return std::nullopt;
    return in;
}

}   // namespace qt_display
