// The program's resources as data: the main menu "PelgravMenu", the
// accelerators "PelgraveAcc", the tool windows' menus and the templates of
// the zoom bar, the coordinate box and the progress box.
#pragma once

#include <vector>

#include "platform/windows.h"

// The menu and accelerator tables (also read by tests and the display).
std::vector<MenuTemplateItem> pelgrave_menu_template();
std::vector<ACCEL> pelgrave_accelerators();

// Registers every resource above with the window manager (idempotent).
void register_pelgrave_resources();
