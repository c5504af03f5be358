/*
 * Supplies the program's menus, accelerator keys and tool-window dialogs as plain values, and
 * files them under names that other code later asks for. The small helpers build one entry each,
 * the two table functions return fresh copies, and register_pelgrave_resources passes these and
 * the inline templates to the window manager. WinMain calls it before the window classes are
 * registered and before the accelerators are loaded, because both refer to these resources by
 * name. The ids are the contract with the window procedures, so an id changed here must change
 * there too.
 */
#include "shell/menus_resources.h"

#include "shell/dialogs/dialog_commands.h"

namespace {

MenuTemplateItem item(const char* text, UINT id, UINT flags = 0) { return MenuTemplateItem{text, id, flags, {}}; }
MenuTemplateItem separator() { return MenuTemplateItem{"", 0, MF_SEPARATOR, {}}; }
MenuTemplateItem popup(const char* text, std::vector<MenuTemplateItem> children)
{
    return MenuTemplateItem{text, 0, MF_POPUP, std::move(children)};
}

// Without FVIRTKEY the entry matches a typed character, so case counts. The cast through uint8_t
// keeps a char above 127 from being sign-extended into a different WORD.
ACCEL chr(char c, WORD command) { return ACCEL{0, WORD(uint8_t(c)), command}; }
// The entry matches a virtual key code, and extra adds modifiers: F1 alone sends 500, and with
// FCONTROL it sends 501.
ACCEL vkey(WORD key, WORD command, BYTE extra = 0) { return ACCEL{BYTE(FVIRTKEY | extra), key, command}; }

// Adds WS_CHILD and WS_VISIBLE itself, so callers pass only the styles particular to the control.
DialogItemTemplate control(const char* cls, const char* text, int16_t id, DWORD style, int16_t x, int16_t y,
                           int16_t cx, int16_t cy)
{
    return DialogItemTemplate{cls, text, id, style | WS_CHILD | WS_VISIBLE, x, y, cx, cy};
}

} // namespace

// The checked flags are only the starting marks, here on 598 and 1004. Status has no children, so
// it sits on the menu bar as a direct command.
std::vector<MenuTemplateItem> pelgrave_menu_template()
{
    return {
        popup("&File", {item("&Open...", 101), item("&3D Restore...", 113), item("3D O&verlay...", 114),
                        item("&Save As...", 102), item("&Print...", 104), separator(),
                        item("&Load Color-Map...", 115), item("&Write Color-Map...", 116), separator(),
                        item("Read &@Batchfile...", 118), item("Save @&Batchfile...", 119), separator(),
                        item("E&xit", 105)}),
        popup("&Edit", {item("&Copy to ClipBrd", 117)}),
        popup("&Options",
              {item("&Fractal Formula...", 172), item("Fractal &Params...", 176), item("&Image Settings...", 173),
               item("&Basic Options...", 174), item("&Extended Options...", 175), item("&3D Params...", 178),
               item("&Starfield...", 179), item("&Color-Cycling...", 177), separator(),
               item("&Pixel-by-Pixel Update", 180), item("&Reset All Options", 182), separator(),
               item("&Windows-style menus", 598, MF_CHECKED), item("&Kelvaron-style prompts", 599)}),
        popup("&View", {item("&Zoom In Box", 1060), item("Zoom &Out Box", 1007), item("Zoom &Bar", 1003),
                        item("Coor&dinate Box", 1002),
                        item("&Window Sizing", 1004, MF_CHECKED)}),
        item("&Status!", 340),
        popup("&Help", {item("&Index", 107), item("Using &Help", 109), item("&Kelvaron Help", 201), separator(),
                        item("&About Pelgrave...", 106)}),
    };
}

// Letters that ignore case need two entries, such as 't' and 'T' for 511. Three letters differ by
// case and must stay apart: 'c' is 520 but 'C' is 503, 'p' is 530 but 'P' is 516, 'h' is 535 but
// 'H' is 536. Different keys may share a command, as Space and 'C' do.
std::vector<ACCEL> pelgrave_accelerators()
{
    return {
        vkey(VK_F1, 500), vkey(VK_F1, 501, FCONTROL), vkey(VK_ESCAPE, 502), vkey(VK_SPACE, 503), chr('C', 503),
        vkey(VK_RIGHT, 504), vkey(VK_ADD, 504), vkey(VK_LEFT, 505), vkey(VK_SUBTRACT, 505),
        vkey(VK_RETURN, 506), vkey(VK_UP, 507), vkey(VK_DOWN, 508), vkey(VK_TAB, 509), vkey(VK_DELETE, 510),
        chr('t', 511), chr('T', 511), chr('r', 512), chr('R', 512), chr('s', 513), chr('S', 513), chr('3', 514),
        chr('o', 515), chr('O', 515), chr('P', 516), chr('x', 517), chr('X', 517), chr('y', 518), chr('Y', 518),
        chr('z', 519), chr('Z', 519), chr('c', 520), chr('@', 521), chr('2', 521), chr('b', 522), chr('B', 522),
        chr('l', 523), chr('L', 523), chr('w', 524), chr('W', 524), chr('<', 525), chr(',', 525), chr('>', 526),
        chr('.', 526), chr('i', 527), chr('I', 527), chr('a', 528), chr('A', 528), vkey(VK_INSERT, 529),
        chr('p', 530), chr('g', 534), chr('G', 534), chr('h', 535), chr('H', 536), chr('*', 181),
    };
}

// The names must match, letter for letter, the strings given to the window classes,
// LoadAccelerators and CreateDialog.
void register_pelgrave_resources()
{
    register_menu_template("PelgravMenu", pelgrave_menu_template());
    register_accelerator_table("PelgraveAcc", pelgrave_accelerators());
    // Starts in rectangular mode with the three angle units greyed; Degrees already carries the
    // check mark it shows once enabled.
    register_menu_template("CoordBoxMenu",
                           {popup("&Options", {item("&Polar", 2001), item("&Rectangular", 2002, MF_CHECKED),
                                               item("P&ixel", 2003), separator(),
                                               item("R&adians", 2004, MF_GRAYED),
                                               item("&Degrees", 2005, MF_GRAYED | MF_CHECKED),
                                               item("&Grad", 2006, MF_GRAYED)})});
    // Ids 1002 to 1004 also occur in the main menu with other meanings, so a command's meaning
    // depends on which window receives it.
    register_menu_template("MathToolsMenu",
                           {item("E&xit", 105),
                            popup("&Image", {item("&Grid Map", 1002), item("&Load Image", 1003),
                                             item("&Save Image", 1004)}),
                            popup("&Boxes", {item("&Coordinate Box", 1005), item("&Point Info", 1006)})});

    DialogTemplate zoom_bar;
    zoom_bar.caption = "Zoom Bar";
    zoom_bar.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    zoom_bar.x = 10;
    zoom_bar.y = 10;
    zoom_bar.cx = 94;
    zoom_bar.cy = 290;
    zoom_bar.items = {control("STATIC", "0%", 3001, SS_CENTER, 12, 8, 70, 14)};
    register_dialog_template("ZoomBar", zoom_bar);

    // The two controls with empty text, 1007 beside "x" and 1008 beside "y", are the value fields;
    // 1009 and 1010 are fixed labels.
    DialogTemplate coord_box;
    coord_box.caption = "Coordinates";
    coord_box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    coord_box.x = 10;
    coord_box.y = 320;
    coord_box.cx = 190;
    coord_box.cy = 48;
    coord_box.items = {control("STATIC", "x", 1009, SS_LEFT, 6, 6, 26, 14),
                       control("STATIC", "", 1007, SS_LEFT, 36, 6, 148, 14),
                       control("STATIC", "y", 1010, SS_LEFT, 6, 26, 26, 14),
                       control("STATIC", "", 1008, SS_LEFT, 36, 26, 148, 14)};
    register_dialog_template("CoordBox", coord_box);

    // STATUSBOXPROC relies on two ids here: 3001 is the area it paints the bar in and 102 is the
    // Cancel button. The caption is empty because the procedure sets it when the dialog is
    // initialised.
    DialogTemplate status_box;
    status_box.caption = "";
    status_box.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    status_box.x = 60;
    status_box.y = 60;
    status_box.cx = 142;
    status_box.cy = 59;
    status_box.items = {control("STATIC", "", 3001, SS_LEFT, 6, 6, 130, 18),
                        control("BUTTON", "Cancel", 102, BS_DEFPUSHBUTTON | WS_TABSTOP, 46, 34, 50, 18)};
    register_dialog_template("StatusBox", status_box);
    register_dialog_templates();
}
