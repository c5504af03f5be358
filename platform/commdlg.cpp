// The open, save and print dialogs: the display answers; the OFN flags are
// enforced on the answer before the call returns.
#include "platform/commdlg.h"

#include "platform/display.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/print_device.h"
#include "platform/utf8.h"
#include "platform/windows.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {
// Each of the three dialogs clears this on entry, so a cancel or a success leaves 0.
DWORD g_last_error = 0;

bool dir_exists(const std::string& d)
{
    struct stat st;
    return ::stat(d.empty() ? "." : d.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL file_dialog(OPENFILENAME* ofn, bool save)
{
    g_last_error = 0;
    if (!ofn) return FALSE;
    display::Request r;
    r.kind = save ? display::RequestKind::SaveFile : display::RequestKind::OpenFile;
    r.owner = ofn->hwndOwner;
    r.caption = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
    r.text = ofn->lpstrFile ? ofn->lpstrFile : "";
    // Only the low 16 bits go to the display, so OFN_NOTESTFILECREATE (0x10000) does not reach it.
    r.flags = static_cast<UINT>(ofn->Flags & 0xFFFF);
    if (ofn->lpstrFilter) {
        const char* p = ofn->lpstrFilter;
        // Each step skips a text and its zero: "Images", "*.gif" and an empty text give one pair.
        while (*p) {
            std::string desc = p;
            p += desc.size() + 1;
            std::string pat = p;
            p += pat.size() + 1;
            r.filters.emplace_back(desc, pat);
            // A description without a pattern has reached the closing empty text; reading on would
            // run past the list.
            if (pat.empty()) break;
        }
    }
    r.filter_index = static_cast<int16_t>(ofn->nFilterIndex);
    r.initial_dir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    r.default_ext = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    // A name that fails a check brings a message and the same request again, so callers only see
    // names that passed.
    for (;;) {
        display::Answer a = display::current().request(r);
        if (!a.answered) {
            display::unscripted_wait(save ? "GetSaveFileName" : "GetOpenFileName", "no answer is scripted");
            return FALSE;
        }
        if (a.value == 0 || a.text.empty()) return FALSE;
        std::string path = a.text;
        for (char& c : path)
            if (c == '\\') c = '/';
        if (path[0] != '/') {
            std::string base = r.initial_dir;
            if (base.empty()) {
                char cwd[4096];
                if (get_current_directory(cwd, sizeof(cwd))) base = cwd;
            }
            if (!base.empty() && base.back() != '/') base += '/';
            path = base + path;
        }
        size_t slash = path.rfind('/');
        std::string name = path.substr(slash + 1);
        // Keeps the slash for a file in the root: "/a.txt" gives "/", not an empty text.
        std::string dir = path.substr(0, slash == 0 ? 1 : slash);
        // Done before the checks, so they test the final name: "report" with "txt" becomes
        // "report.txt", while "report.old" stays.
        if (!r.default_ext.empty() && name.find('.') == std::string::npos) {
            path += "." + r.default_ext;
            name += "." + r.default_ext;
        }
        if ((ofn->Flags & OFN_PATHMUSTEXIST) && !dir_exists(dir)) {
            MessageBox(ofn->hwndOwner, (path + "\nPath does not exist.\nPlease verify the correct path was given.").c_str(),
                       r.caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        if ((ofn->Flags & OFN_FILEMUSTEXIST) && !file_exists(path.c_str())) {
            MessageBox(ofn->hwndOwner, (path + "\nFile not found.\nPlease verify the correct filename was given.").c_str(),
                       r.caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && file_exists(path.c_str())) {
            if (MessageBox(ofn->hwndOwner, (path + " already exists.\nDo you want to replace it?").c_str(),
                           r.caption.c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                continue;
        }
        // The final zero needs room too: a path of 10 bytes needs nMaxFile 11. The buffer is left
        // untouched when it is too small.
        if (!ofn->lpstrFile || ofn->nMaxFile <= path.size()) {
            g_last_error = FNERR_BUFFERTOOSMALL;
            return FALSE;
        }
        std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
        if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
            // One byte is kept for the zero, and the cut falls between UTF-8 characters.
            size_t n = utf8::cut(name, ofn->nMaxFileTitle - 1);
            std::memcpy(ofn->lpstrFileTitle, name.data(), n);
            ofn->lpstrFileTitle[n] = '\0';
        }
        // "/home/a/pic.gif" gives nFileOffset 8 and nFileExtension 12.
        size_t off = path.rfind('/') + 1;
        ofn->nFileOffset = static_cast<WORD>(off);
        size_t dot = path.rfind('.');
        // A name without a dot, or with only a leading one as in ".profile", has no extension and
        // gets the length of the path.
        ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot > off ? dot + 1 : path.size());
        // The directory goes in without its last slash, except that a file in the root keeps "/".
        if (!(ofn->Flags & OFN_NOCHANGEDIR)) set_current_directory(path.substr(0, off > 1 ? off - 1 : 1).c_str());
        return TRUE;
    }
}
}   // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) { return file_dialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return file_dialog(ofn, true); }
DWORD CommDlgExtendedError() { return g_last_error; }

BOOL PrintDlg(PRINTDLG* pd)
{
    g_last_error = 0;
    if (!pd) return FALSE;
    std::shared_ptr<printer::PrintDevice> device;
    // PD_RETURNDEFAULT asks nobody: the device stays empty and the headless printer serves.
    if (!(pd->Flags & PD_RETURNDEFAULT)) {
        display::Request r;
        r.kind = display::RequestKind::Print;
        r.owner = pd->hwndOwner;
        r.caption = (pd->Flags & PD_PRINTSETUP) ? "Print Setup" : "Print";
        r.flags = static_cast<UINT>(pd->Flags & 0xFFFF);
        display::Answer a = display::current().request(r);
        if (!a.answered) {
            display::unscripted_wait("PrintDlg", "no answer is scripted");
            return FALSE;
        }
        if (a.value == 0) return FALSE;
        device = a.printer;
    }
    // The device-mode and device-names handles stay 0.
    pd->hDevMode = 0;
    pd->hDevNames = 0;
    // The DC is made only on request, and hDC keeps its old value otherwise. A headless printer
    // stands in when the answer names none.
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC))
        pd->hDC = create_printer_dc(device ? device : printer::make_headless_printer());
    return TRUE;
}
