// The clipboard: one owner at a time, data handles kept per format.
#include "platform/clipboard.h"

#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/memory.h"
#include "platform/windows.h"

#include <map>

namespace {
bool g_open = false;
HWND g_owner = 0;
std::map<UINT, HANDLE> g_data;

void release(UINT format, HANDLE h)
{
    // The format decides the free call: bitmaps and palettes are GDI objects, the rest global
    // blocks.
    if (!h) return;
    if (format == CF_BITMAP || format == CF_PALETTE) DeleteObject(h);
    else GlobalFree(h);
}
}   // namespace

BOOL OpenClipboard(HWND window)
{
    // A second open fails until CloseClipboard, even for the same window.
    if (g_open) return FALSE;
    g_open = true;
    g_owner = window;
    return TRUE;
}

BOOL CloseClipboard()
{
    if (!g_open) return FALSE;
    g_open = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!g_open) return FALSE;
    for (auto& [format, h] : g_data) release(format, h);
    g_data.clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    if (!g_open) return 0;
    auto it = g_data.find(format);
    // Setting the same handle again must not free it, as it is stored right back.
    if (it != g_data.end() && it->second != data) release(format, it->second);
    g_data[format] = data;
    display::notify(display::ChangeKind::Clipboard, g_owner, static_cast<int32_t>(format));
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    // Reading works without OpenClipboard. The map keeps the handle, so the caller must not free
    // it; the next EmptyClipboard would free it again.
    auto it = g_data.find(format);
    return it == g_data.end() ? 0 : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) { return g_data.count(format) ? TRUE : FALSE; }
int16_t CountClipboardFormats() { return static_cast<int16_t>(g_data.size()); }
