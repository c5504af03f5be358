// The coordinate box (mouse position over the image in plane, polar or
// pixel terms), the math-tools window and the housekeeping that destroys a
// tool window that asked to close.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

extern int16_t coord_box_open, coord_box_close_asked;
extern HWND coord_box_window;
extern int16_t coord_mode;    // 2001 polar, 2002 rectangular, 2003 pixel
extern int16_t angle_unit;    // 2004 radians, 2005 degrees, 2006 grad
extern int16_t math_tools_open;
extern HWND math_tools_window;

constexpr const char* MATH_TOOLS_CLASS_NAME = "KFWMathTools";

void open_coordinate_box(HWND owner);
BOOL COORDBOXDLG(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The two texts the box shows for a client point (also used by the box).
void coord_box_texts(POINT point, char* first, char* second, int size);
void update_coord_box(POINT point);

void open_math_tools(HWND owner);
int16_t create_math_tools_window(HWND owner);
LRESULT MTWNDPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Destroys a coordinate box or zoom bar that asked to close (after every
// message poll_events takes).
void close_tool_windows();
