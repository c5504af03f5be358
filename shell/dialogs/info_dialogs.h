// The about box ("AboutBox") and the status dialog ("ShowStatus"): they show
// the program's version and the current image and change nothing.
#pragma once
#include <array>
#include <string>

#include "platform/win_types.h"

constexpr int about_line_count = 12;   // centred lines 110..121
std::array<std::string, about_line_count> about_lines();
// Lines 341..349: the type and its state, four parameter lines, the corners.
std::array<std::string, 9> status_lines();

BOOL ABOUT(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL STATUS(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void register_info_dialog_templates();
