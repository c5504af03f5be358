// Common dialogs: open and save file names, and the print dialog.  The
// display (the script driver in tests) gives the answer; the OFN flags are
// enforced on it before the call returns.
#pragma once
#include "platform/win_types.h"

constexpr DWORD OFN_READONLY = 0x00000001, OFN_OVERWRITEPROMPT = 0x00000002, OFN_HIDEREADONLY = 0x00000004,
                OFN_NOCHANGEDIR = 0x00000008, OFN_SHOWHELP = 0x00000010, OFN_ENABLEHOOK = 0x00000020,
                OFN_ENABLETEMPLATE = 0x00000040, OFN_ENABLETEMPLATEHANDLE = 0x00000080,
                OFN_NOVALIDATE = 0x00000100, OFN_ALLOWMULTISELECT = 0x00000200,
                OFN_EXTENSIONDIFFERENT = 0x00000400, OFN_PATHMUSTEXIST = 0x00000800,
                OFN_FILEMUSTEXIST = 0x00001000, OFN_CREATEPROMPT = 0x00002000, OFN_SHAREAWARE = 0x00004000,
                OFN_NOREADONLYRETURN = 0x00008000, OFN_NOTESTFILECREATE = 0x00010000;

// Filter: pairs of zero-terminated texts (description, pattern ";"-separated),
// ended by an empty text.
struct OPENFILENAME {
    DWORD lStructSize = sizeof(OPENFILENAME);
    HWND hwndOwner = 0;
    HINSTANCE hInstance = 0;
    const char* lpstrFilter = nullptr;
    char* lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0;        // 1-based; 0 = the first pair
    char* lpstrFile = nullptr;     // in: initial name; out: full path
    DWORD nMaxFile = 0;
    char* lpstrFileTitle = nullptr;   // out: name and extension
    DWORD nMaxFileTitle = 0;
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    const char* lpstrDefExt = nullptr;
    LPARAM lCustData = 0;
    void* lpfnHook = nullptr;
    const char* lpTemplateName = nullptr;
};
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
// 0 after a cancel; otherwise the reason of the last failure (below).
DWORD CommDlgExtendedError();
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003, FNERR_INVALIDFILENAME = 0x3002;

constexpr DWORD PD_ALLPAGES = 0x00000000, PD_SELECTION = 0x00000001, PD_PAGENUMS = 0x00000002,
                PD_NOSELECTION = 0x00000004, PD_NOPAGENUMS = 0x00000008, PD_COLLATE = 0x00000010,
                PD_PRINTTOFILE = 0x00000020, PD_PRINTSETUP = 0x00000040, PD_NOWARNING = 0x00000080,
                PD_RETURNDC = 0x00000100, PD_RETURNIC = 0x00000200, PD_RETURNDEFAULT = 0x00000400,
                PD_SHOWHELP = 0x00000800, PD_USEDEVMODECOPIES = 0x00040000,
                PD_DISABLEPRINTTOFILE = 0x00080000, PD_HIDEPRINTTOFILE = 0x00100000;
struct PRINTDLG {
    DWORD lStructSize = sizeof(PRINTDLG);
    HWND hwndOwner = 0;
    HGLOBAL hDevMode = 0;
    HGLOBAL hDevNames = 0;
    HDC hDC = 0;                  // out with PD_RETURNDC: the print-to-file printer
    DWORD Flags = 0;
    WORD nFromPage = 0, nToPage = 0, nMinPage = 0, nMaxPage = 0, nCopies = 1;
    HINSTANCE hInstance = 0;
};
BOOL PrintDlg(PRINTDLG* pd);
