// The clipboard: formats CF_DIB (a packed DIB in a global block), CF_PALETTE
// and CF_BITMAP (GDI handles).  Setting data records it in the event log.
#pragma once
#include "platform/win_types.h"

constexpr UINT CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_SYLK = 4, CF_DIF = 5, CF_TIFF = 6,
               CF_OEMTEXT = 7, CF_DIB = 8, CF_PALETTE = 9;

BOOL OpenClipboard(HWND window);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard owns the handle afterwards.  Returns the handle, 0 when the
// clipboard is not open.
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int16_t CountClipboardFormats();
