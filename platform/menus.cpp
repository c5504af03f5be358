// Menus as data (items with checks and grays, popups) and accelerator tables.
#include "platform/display.h"
#include "platform/windows.h"
#include "platform/wm_internal.h"

#include <map>
#include <string>
#include <strings.h>
#include <vector>

namespace {
// Keeps menus as lists of items in one table, where a handle is an index and a popup item holds
// the handle of another menu, so menus form trees. Templates are registered under upper-cased
// names first, and LoadMenu and LoadAccelerators look them up there. The calls that edit an item
// locate it, change it in place and then let menu_changed notify the windows whose menu tree holds
// the edited menu. TranslateAccelerator joins the two halves: it matches a key message against a
// loaded table, asks the window's menu for the item's state and sends the command. The tables have
// no lock.
struct Item {
    std::string text;
    UINT id = 0;
    UINT flags = 0;
    HMENU popup = 0;
};
// A destroyed menu keeps its slot with live false, and new_menu does not reuse it, so an old
// handle finds nothing until reset_menus starts the numbering again.
struct Menu {
    std::vector<Item> items;
    bool live = false;
};

// Slot 0 is a placeholder, so that handle 0 can mean no menu.
std::vector<Menu> g_menus(1);
std::map<std::string, std::vector<MenuTemplateItem>> g_menu_templates;
std::map<std::string, std::vector<ACCEL>> g_accel_templates;
std::vector<std::vector<ACCEL>> g_accels(1);
// Runs parallel to g_accels: the name at an index belongs to the table at that index, so both must
// grow together.
std::vector<std::string> g_accel_names(1);

// Changes ASCII letters only, whatever the locale; null gives an empty string.
std::string upper(const char* s)
{
    std::string out = s ? s : "";
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

Menu* find_menu(HMENU m)
{
    if (m == 0 || m >= g_menus.size() || !g_menus[m].live) return nullptr;
    return &g_menus[m];
}

// Growing g_menus may move every Menu, so pointers from find_menu or find_item must not be kept
// across this call.
HMENU new_menu()
{
    g_menus.emplace_back();
    g_menus.back().live = true;
    return static_cast<HMENU>(g_menus.size() - 1);
}

HMENU build(const std::vector<MenuTemplateItem>& items)
{
    HMENU h = new_menu();
    for (const MenuTemplateItem& t : items) {
        Item it;
        it.text = t.text;
        it.id = t.id;
        it.flags = t.flags;
        if (t.flags & MF_POPUP) it.popup = build(t.children);
        // The menu is indexed afresh for each item because the nested build above may have moved
        // the vector.
        g_menus[h].items.push_back(it);
    }
    return h;
}

// Finds an item by command (searching popups) or by position.
Item* find_item(HMENU menu, UINT key, UINT flags, HMENU* owner = nullptr, size_t* index = nullptr)
{
    Menu* m = find_menu(menu);
    if (!m) return nullptr;
    // A position counts within this menu only; popups are not entered.
    if (flags & MF_BYPOSITION) {
        if (key >= m->items.size()) return nullptr;
        if (owner) *owner = menu;
        if (index) *index = key;
        return &m->items[key];
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        Item& it = m->items[i];
        // Popups and separators never match a command id, even when their id field equals it.
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == key) {
            if (owner) *owner = menu;
            if (index) *index = i;
            return &it;
        }
        if (it.popup) {
            HMENU p = it.popup;
            // The search goes depth first and the first match wins. The owner and index then name
            // the popup that directly holds the item, not the menu the search began at.
            if (Item* found = find_item(p, key, flags, owner, index)) return found;
        }
    }
    return nullptr;
}

bool contains(HMENU root, HMENU menu)
{
    if (root == menu) return true;
    Menu* m = find_menu(root);
    if (!m) return false;
    for (const Item& it : m->items)
        if (it.popup && contains(it.popup, menu)) return true;
    return false;
}

// A window is notified when the changed menu is its own or nested at any depth below it; a menu
// attached to no window notifies nobody.
void menu_changed(HMENU menu)
{
    for (HWND h : wm::all_windows()) {
        wm::WindowRec* w = wm::find(h);
        if (w && w->menu && contains(w->menu, menu)) display::notify(display::ChangeKind::Menu, h);
    }
}

void destroy(HMENU menu)
{
    Menu* m = find_menu(menu);
    if (!m) return;
    // The items are copied and the menu is marked dead before the popups are followed, so a popup
    // that leads back to this menu ends at the find_menu test instead of recursing for ever.
    std::vector<Item> items = m->items;
    m->live = false;
    m->items.clear();
    for (const Item& it : items)
        if (it.popup) destroy(it.popup);
}
}   // namespace

// Registered templates stay, so menus and accelerators can be loaded again by name; handles start
// from 1 once more.
void reset_menus()
{
    g_menus.assign(1, Menu{});
    g_accels.assign(1, {});
    g_accel_names.assign(1, "");
}

void register_menu_template(const char* name, std::vector<MenuTemplateItem> items)
{
    g_menu_templates[upper(name)] = std::move(items);
}

HMENU CreateMenu() { return new_menu(); }
HMENU CreatePopupMenu() { return new_menu(); }

HMENU LoadMenu(HINSTANCE, const char* name)
{
    if (!name || IS_INTRESOURCE(name)) return 0;
    auto it = g_menu_templates.find(upper(name));
    if (it == g_menu_templates.end()) return 0;
    // Every load builds new menus, popups included, so a check or gray set in one copy does not
    // show in another.
    return build(it->second);
}

BOOL DestroyMenu(HMENU menu)
{
    if (!find_menu(menu)) return FALSE;
    destroy(menu);
    return TRUE;
}

HMENU GetMenu(HWND window)
{
    wm::WindowRec* w = wm::find(window);
    return w ? w->menu : 0;
}

// Child windows are refused. The menu that was attached before is not destroyed and stays with the
// caller.
BOOL SetMenu(HWND window, HMENU menu)
{
    wm::WindowRec* w = wm::find(window);
    if (!w || (w->style & WS_CHILD)) return FALSE;
    bool had = w->menu != 0;
    w->menu = menu;
    // Exchanging one menu for another leaves the height alone; only gaining or losing the bar
    // changes it. With a bar of 20, a client height of 300 becomes 280 when a menu is added and
    // 320 when it is removed.
    if (had != (menu != 0)) {
        // The client area changes with the menu bar.
        int16_t oh = w->client_height;
        w->client_height = static_cast<int16_t>(w->client_height + (had ? 1 : -1) * GetSystemMetrics(SM_CYMENU));
        if (w->client_height < 0) w->client_height = 0;
        wm::resize_framebuffer(*w);
        if (oh != w->client_height)
            SendMessage(window, WM_SIZE, SIZE_RESTORED,
                        MAKELPARAM(static_cast<WORD>(w->client_width), static_cast<WORD>(w->client_height)));
    }
    // The WM_SIZE handler may have destroyed the window, so only the handle is used from here on,
    // not the record.
    display::notify(display::ChangeKind::Menu, window);
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int16_t position)
{
    Menu* m = find_menu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0;
    return m->items[static_cast<size_t>(position)].popup;
}

HMENU GetSystemMenu(HWND, BOOL) { return 0; }

int16_t GetMenuItemCount(HMENU menu)
{
    Menu* m = find_menu(menu);
    return m ? static_cast<int16_t>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int16_t position)
{
    Menu* m = find_menu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFF;
    const Item& it = m->items[static_cast<size_t>(position)];
    // A popup has no command id, so it gives the same 0xFFFF as a bad position.
    return it.popup ? 0xFFFF : it.id;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id_or_popup, const char* text)
{
    Menu* m = find_menu(menu);
    if (!m) return FALSE;
    Item it;
    // These bits tell the call what to do and are not part of the item's state, so they are not
    // stored.
    it.flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
    if (flags & MF_POPUP) it.popup = static_cast<HMENU>(id_or_popup);
    else it.id = id_or_popup;
    if (text && !(flags & MF_SEPARATOR)) it.text = text;
    size_t at = m->items.size();
    if (flags & MF_BYPOSITION) {
        // A position past the end leaves the item to be appended.
        if (position < m->items.size()) at = position;
    } else if (position != 0xFFFF) {
        // The command form looks at this menu's own items and does not enter popups; when no id
        // matches, the item goes to the end.
        for (size_t i = 0; i < m->items.size(); ++i)
            if (!m->items[i].popup && m->items[i].id == position) at = i;
    }
    m = find_menu(menu);
    m->items.insert(m->items.begin() + static_cast<long>(at), it);
    menu_changed(menu);
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT id_or_popup, const char* text)
{
    // Position 0xFFFF lies past the end of any list shorter than that, which makes InsertMenu
    // append.
    return InsertMenu(menu, 0xFFFF, (flags & ~MF_BYPOSITION) | MF_BYPOSITION, id_or_popup, text) ||
           false;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT id_or_popup, const char* text)
{
    Item* it = find_item(menu, position, flags);
    if (!it) return FALSE;
    // The flags are replaced as a whole, so a check or gray that the caller does not pass again is
    // lost.
    it->flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
    if (flags & MF_POPUP) it->popup = static_cast<HMENU>(id_or_popup);
    else {
        it->popup = 0;
        it->id = id_or_popup;
    }
    it->text = (text && !(flags & MF_SEPARATOR)) ? text : "";
    menu_changed(menu);
    return TRUE;
}

// Takes the item out but leaves its popup alive, so the popup's handle can be inserted elsewhere;
// DeleteMenu destroys it too.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    HMENU owner = 0;
    size_t index = 0;
    if (!find_item(menu, position, flags, &owner, &index)) return FALSE;
    // The item may sit in a nested popup, so it is erased from the menu that holds it rather than
    // from the one passed in.
    Menu* m = find_menu(owner);
    m->items.erase(m->items.begin() + static_cast<long>(index));
    menu_changed(menu);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    HMENU owner = 0;
    size_t index = 0;
    Item* it = find_item(menu, position, flags, &owner, &index);
    if (!it) return FALSE;
    // Saved first, because the erase below leaves the item pointer invalid.
    HMENU popup = it->popup;
    Menu* m = find_menu(owner);
    m->items.erase(m->items.begin() + static_cast<long>(index));
    if (popup) destroy(popup);
    menu_changed(menu);
    return TRUE;
}

int16_t CheckMenuItem(HMENU menu, UINT id, UINT flags)
{
    Item* it = find_item(menu, id, flags);
    if (!it) return -1;
    int16_t old = static_cast<int16_t>(it->flags & MF_CHECKED);
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    // Windows are notified only when the check really changed, so setting the same state
    // repeatedly costs no redraw notice.
    if ((it->flags & MF_CHECKED) != static_cast<UINT>(old)) menu_changed(menu);
    return old;
}

int16_t EnableMenuItem(HMENU menu, UINT id, UINT flags)
{
    Item* it = find_item(menu, id, flags);
    if (!it) return -1;
    int16_t old = static_cast<int16_t>(it->flags & (MF_GRAYED | MF_DISABLED));
    // Both bits are replaced together, so flags with neither of them enable the item.
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    if ((it->flags & (MF_GRAYED | MF_DISABLED)) != static_cast<UINT>(old)) menu_changed(menu);
    return old;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags)
{
    Item* it = find_item(menu, id, flags);
    if (!it) return 0xFFFF;
    UINT state = it->flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK);
    if (it->popup) {
        int16_t n = GetMenuItemCount(it->popup);
        // The item count goes into the high byte: a popup with 5 items adds 0x0500 to the state.
        state |= MF_POPUP | (static_cast<UINT>(n) << 8);
    }
    return state;
}

int16_t GetMenuString(HMENU menu, UINT id, char* text, int16_t max_count, UINT flags)
{
    Item* it = find_item(menu, id, flags);
    if (!it || !text || max_count <= 0) return 0;
    // One place is kept for the zero, which copy does not write: "Open" with a max_count of 3
    // gives "Op" and returns 2.
    size_t n = std::min(it->text.size(), static_cast<size_t>(max_count - 1));
    it->text.copy(text, n);
    text[n] = '\0';
    return static_cast<int16_t>(n);
}

void DrawMenuBar(HWND window) { display::notify(display::ChangeKind::Menu, window); }

// ---- Accelerators ----
void register_accelerator_table(const char* name, std::vector<ACCEL> entries)
{
    // Registering a name again affects only tables not loaded yet, since LoadAccelerators returns
    // an already loaded one by name.
    g_accel_templates[upper(name)] = std::move(entries);
}

HACCEL LoadAccelerators(HINSTANCE, const char* name)
{
    if (!name || IS_INTRESOURCE(name)) return 0;
    std::string key = upper(name);
    auto it = g_accel_templates.find(key);
    if (it == g_accel_templates.end()) return 0;
    // Loading the same name twice gives the same handle, so repeated loads do not grow the tables.
    for (size_t i = 1; i < g_accel_names.size(); ++i)
        if (g_accel_names[i] == key) return static_cast<HACCEL>(i);
    g_accels.push_back(it->second);
    g_accel_names.push_back(key);
    return static_cast<HACCEL>(g_accels.size() - 1);
}

int16_t TranslateAccelerator(HWND window, HACCEL table, const MSG* message)
{
    if (!message || table == 0 || table >= g_accels.size() || !wm::find(window)) return 0;
    UINT msg = message->message;
    bool key = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    bool chr = msg == WM_CHAR || msg == WM_SYSCHAR;
    if (!key && !chr) return 0;
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : g_accels[table]) {
        bool match = false;
        if (a.fVirt & FVIRTKEY) {
            // Shift, Ctrl and Alt must each agree with the entry, so an entry for Ctrl+S does not
            // fire while Shift is also down.
            match = key && a.key == message->wParam && ((a.fVirt & FSHIFT) != 0) == shift &&
                    ((a.fVirt & FCONTROL) != 0) == ctrl && ((a.fVirt & FALT) != 0) == alt;
        } else {
            // A character entry: the exact character (case counts); Alt only with FALT.
            match = chr && a.key == message->wParam && ((a.fVirt & FALT) != 0) == (msg == WM_SYSCHAR);
        }
        if (!match) continue;
        HMENU menu = GetMenu(window);
        // 0xFFFF means the command is not in the menu; such an accelerator skips the menu checks
        // and is sent anyway.
        UINT state = menu ? GetMenuState(menu, a.cmd, MF_BYCOMMAND) : 0xFFFF;
        if (state != 0xFFFF && !IsIconic(window)) {
            SendMessage(window, WM_INITMENU, menu, 0);
            // The WM_INITMENU handler may gray items or exchange the menu, so the state is read
            // again from whatever menu the window has now.
            state = GetMenu(window) ? GetMenuState(GetMenu(window), a.cmd, MF_BYCOMMAND) : 0xFFFF;
            // A grayed or disabled item uses up the key without a command: returning 1 tells the
            // caller the message is handled.
            if (state != 0xFFFF && (state & (MF_GRAYED | MF_DISABLED))) return 1;
        }
        // The handler may also have destroyed the window. The 1 in the high word marks the command
        // as coming from an accelerator.
        if (wm::find(window)) SendMessage(window, WM_COMMAND, a.cmd, MAKELPARAM(0, 1));
        return 1;
    }
    return 0;
}
