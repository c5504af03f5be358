// The whole Win16-style platform layer in one include.
#pragma once
#include "platform/win_types.h"
#include "platform/windows.h"
#include "platform/gdi.h"
#include "platform/commdlg.h"
#include "platform/ini.h"
#include "platform/clipboard.h"
#include "platform/memory.h"
#include "platform/files.h"
#include "platform/timers.h"
#include "platform/runtime.h"
#include "platform/display.h"
