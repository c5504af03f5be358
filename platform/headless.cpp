// The headless display (event log, framebuffer dumps, answers from the
// script) and the script driver with its line-per-step script text.
#include "platform/headless.h"
#include "platform/print_device.h"

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/utf8.h"
#include "platform/windows.h"
#include "platform/wm_internal.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <strings.h>

// Stands in for a screen and a user. Changes reported by the window layer become log events or,
// for text and caret, character cells kept per window, while questions such as message boxes take
// their answers from queues. Script text is split into steps that fill those queues or post input,
// either straight to the display's input queue or held back for a number of queue reads. A dump
// step cuts the script: what follows it waits as a stage until the engine runs out of input. Both
// halves meet in the one state object g, so answers must be queued before their question comes.
bool gdi_write_ppm(const Framebuffer& fb, const std::string& path);
void gdi_set_print_base(const char* base);

namespace {
// An input parked until a later queue read. The due field is an absolute read count, not a delay:
// post_input adds the delay to the current count and on_queue_poll compares the result with the
// read in progress.
struct Held {
    uint64_t due = 0;
    display::Input input;
};
// A scripted reply to one message box, used up when it matches. An empty contains fits whatever
// text the box shows.
struct BoxAnswer {
    int16_t button = 0;
    std::string contains;
};
// The window a box stands over, written when the box comes: as shown, then
// as its window procedure paints it whole.
struct BoxShot {
    // The first two are output paths, the third a piece of the box's text that selects the box. An
    // empty contains takes a box that no shot with a text matched.
    std::string shown, repainted, contains;
};
// The actions to play into the next dialog whose template name equals this one, ignoring case. It
// serves one dialog and is then gone.
struct DialogAnswer {
    std::string name;
    std::vector<script::DialogAction> actions;
};

// The characters, attributes and caret that TextOut and the caret drew on
// one window, cell by cell.
struct CellLayer {
    // Row-major, 80 cells a row, so column 5 of row 2 is cell 165. The attributes below use the
    // same index.
    uint8_t cells[80 * 25];
    // Background colour in the high four bits, foreground in the low four.
    uint8_t attrs[80 * 25];
    // The shape is 0 for no rows, 1 for part of the cell height and 2 for the full height. Column
    // and row may be negative when the caret stands left of or above the window.
    int16_t caret_column = 0, caret_row = 0, caret_shape = 0;
    bool caret_shown = false;
    CellLayer()
    {
        std::memset(cells, ' ', sizeof cells);
        std::memset(attrs, 0, sizeof attrs);
    }
};
// Script steps that wait until the engine has taken every earlier input and
// waits for more: the dump first, then the steps.
struct Stage {
    std::string dump_path;
    bool model = false;   // the text window's own cells instead of the drawn layer
    std::vector<std::vector<std::string>> steps;
};

// What headless::reset wipes by assigning a fresh State. The function pointers and g_hooked
// further down stay outside it on purpose of lifetime: they survive a reset.
struct State {
    std::vector<headless::Event> events;
    std::map<HWND, CellLayer> layers;
    // The window that dumpcells writes, set by each Text change, even one whose text misses the
    // cell grid.
    HWND last_text_window = 0;
    std::deque<Stage> stages;
    bool batch = false;
    // Kept in posting order, which is also the order in which inputs due at the same read reach
    // the queue.
    std::vector<Held> held;
    std::vector<BoxAnswer> boxes;
    std::vector<BoxShot> shots;
    // An empty string here means that the user cancels the file dialog, which differs from an
    // empty queue, where nobody answers.
    std::deque<std::string> files;
    std::deque<bool> prints;
    std::vector<DialogAnswer> dialogs;
};
State g;

void log(headless::EventKind kind, HWND window, std::string caption, std::string text, uint32_t flags, int32_t answer)
{
    headless::Event e;
    e.kind = kind;
    e.window = window;
    e.caption = std::move(caption);
    e.text = std::move(text);
    e.flags = flags;
    e.answer = answer;
    g.events.push_back(std::move(e));
}

// Division rounding down, for a positive b. With -1 and 8 it gives -((1 + 7) / 8) = -1, where
// plain division would give 0 and put a caret just outside the window into column 0.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Turns one text output into cells of its window's layer, which the map creates on first use. Text
// that doesn't start on a cell corner is left out, since it has no single cell to go to.
void draw_text_cells(const display::Change& c)
{
    CellLayer& layer = g.layers[c.window];
    g.last_text_window = c.window;
    if (c.rect.left % FONT_CELL_WIDTH != 0 || c.rect.top % FONT_CELL_HEIGHT != 0) return;
    const int row = c.rect.top / FONT_CELL_HEIGHT;
    const uint8_t fg = cp437::nibble_of_color(static_cast<COLORREF>(c.value));
    for (size_t k = 0; k < c.text.size(); ++k) {
        // The column can start negative and still reach the screen: with left = -16 the first two
        // characters fall on columns -2 and -1 and are skipped, and the third lands in column 0.
        const int col = c.rect.left / FONT_CELL_WIDTH + static_cast<int>(k);
        if (row < 0 || row >= 25 || col < 0 || col >= 80) continue;
        const int cell = row * 80 + col;
        // An extra of -1 means that no background was drawn, so the cell keeps the background it
        // already had. Otherwise extra holds the new background colour.
        uint8_t bg = static_cast<uint8_t>(layer.attrs[cell] >> 4);
        if (c.extra != -1) bg = cp437::nibble_of_color(static_cast<COLORREF>(c.extra));
        layer.cells[cell] = static_cast<uint8_t>(c.text[k]);
        // Background 1 with foreground 15 is stored as 0x1F.
        layer.attrs[cell] = static_cast<uint8_t>(bg << 4 | fg);
    }
}

void move_text_caret(const display::Change& c)
{
    // Without this test the lookup below would create a layer for window 0.
    if (c.window == 0) return;
    CellLayer& layer = g.layers[c.window];
    layer.caret_column = static_cast<int16_t>(floor_div(c.rect.left, FONT_CELL_WIDTH));
    layer.caret_row = static_cast<int16_t>(floor_div(c.rect.top, FONT_CELL_HEIGHT));
    const int height = c.rect.bottom - c.rect.top;
    // One bit for each pixel row of the caret's rectangle: a height of 12 gives 0xFFF. Heights
    // from 32 up are handled apart because shifting a 32-bit value by its full width is undefined.
    const uint32_t all = height >= 32 ? ~0u : (1u << height) - 1u;
    const uint32_t rows = static_cast<uint32_t>(c.extra);
    // For a height of 12, rows 0xFFF cover the mask and give 2, rows 0xC00 give 1 and no rows give
    // 0.
    layer.caret_shape = static_cast<int16_t>(rows == 0 ? 0 : (rows & all) == all ? 2 : 1);
    layer.caret_shown = c.value != 0;
}

// Null until set_raw_key_sink is called, and post_raw_key returns false as long as it is.
void (*g_raw_key_sink)(uint16_t) = nullptr;
// Supplies the text of a dumpmodel step. While it is null such a step writes an empty file.
std::string (*g_cell_model)() = nullptr;

// Binary mode keeps line ends as they are in the text. The file is closed even after a short
// write, and the close counts towards the result because buffered bytes may fail only then.
bool write_text_file(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Points to script::run_step, which is defined further down. The display needs it to run the steps
// of a stage, and g_stage_step_ready fills it in during static initialisation.
bool (*g_stage_step)(const std::vector<std::string>& w) = nullptr;

// What was wrong with the step refused last, when a step says more than
// that it is unknown.
const char* g_refusal = nullptr;

// Reports a refused step by its words, bytes outside printable ASCII
// written as \xNN.
void report_refused_step(const std::vector<std::string>& words)
{
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += ' ';
        // Taken as unsigned so that bytes from 0x80 up compare as large values and print as two
        // hex digits: 0xE9 becomes \xE9.
        for (unsigned char c : words[i]) {
            if (c >= 0x20 && c < 0x7F) {
                text += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                text += hex;
            }
        }
    }
    std::fprintf(stderr, "pelgrave: %s: %s\n", g_refusal != nullptr ? g_refusal : "unknown script step", text.c_str());
    // Cleared after use, or the next refused step without a reason of its own would be reported
    // with this one.
    g_refusal = nullptr;
}

// Keeps the hook flag equal to "something is held". Code that adds to or removes from g.held has
// to call this afterwards; headless::reset clears the flag itself.
void arm()
{
    wm::poll_hook_armed = !g.held.empty();
}

// The buttons a box of this type offers. The request handler checks answers against this list, and
// a type not named here counts as a box with OK alone.
std::vector<int16_t> box_buttons(UINT flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

// The order of the list decides: a Yes/No/Cancel box gives Cancel although No is there too, Yes/No
// gives No, Abort/Retry/Ignore gives Abort. A box with only OK falls through to its default
// button.
int16_t batch_answer(const std::vector<int16_t>& buttons, int16_t default_button)
{
    for (int16_t refusal : {int16_t(IDCANCEL), int16_t(IDNO), int16_t(IDABORT)})
        if (std::find(buttons.begin(), buttons.end(), refusal) != buttons.end()) return refusal;
    return default_button;
}

// Runs through wm::dialog_started_hook. It logs the dialog and posts the actions of the first
// answer with its name; without a matching answer the dialog only gets its log entry.
void on_dialog_started(HWND dialog, const std::string& name)
{
    log(headless::EventKind::Dialog, dialog, name, {}, 0, 0);
    for (auto it = g.dialogs.begin(); it != g.dialogs.end(); ++it) {
        if (::strcasecmp(it->name.c_str(), name.c_str()) != 0) continue;
        std::vector<script::DialogAction> actions = std::move(it->actions);
        // The actions were moved out first because erasing destroys the entry. It also makes the
        // iterator invalid, which is why the function returns after posting instead of going on
        // with the loop.
        g.dialogs.erase(it);
        for (const script::DialogAction& a : actions)
            wm::post_dialog_action(dialog, static_cast<int16_t>(a.kind), a.id, a.text, a.value);
        return;
    }
}

// Writes the window under the box for the first shot that matches it (one
// with a text first): the box's owner, else the active window, else the
// first top-level window shown.
void write_box_shot(const display::Request& r)
{
    auto it = std::find_if(g.shots.begin(), g.shots.end(), [&](const BoxShot& s) {
        return !s.contains.empty() && r.text.find(s.contains) != std::string::npos;
    });
    if (it == g.shots.end())
        it = std::find_if(g.shots.begin(), g.shots.end(), [](const BoxShot& s) { return s.contains.empty(); });
    if (it == g.shots.end()) return;
    // A copy, since the entry is erased on the next line while its paths are needed to the end.
    const BoxShot shot = *it;
    g.shots.erase(it);
    HWND window = r.owner != 0 ? r.owner : GetActiveWindow();
    while (window != 0 && GetParent(window) != 0) window = GetParent(window);
    for (HWND w : wm::all_windows()) {   // else the first window shown
        if (window != 0) break;
        if (GetParent(w) == 0 && IsWindowVisible(w)) window = w;
    }
    // The first picture must come before the repaint below, as it records what was on the window
    // when the box appeared. A failed write is reported but doesn't stop the second picture.
    if (!headless::dump_ppm(window, shot.shown.c_str()))
        std::fprintf(stderr, "pelgrave: cannot write the box shot %s\n", shot.shown.c_str());
    // A null rectangle marks the whole client area, and UpdateWindow has it painted now, so that
    // the second dump shows the fresh picture without a turn of the message loop.
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    if (!headless::dump_ppm(window, shot.repainted.c_str()))
        std::fprintf(stderr, "pelgrave: cannot write the box shot %s\n", shot.repainted.c_str());
}

// The window layer calls in here: change reports what happened, request asks for an answer,
// input_may_come asks whether waiting makes sense, and on_queue_poll passes on held inputs. None
// of them waits for a person, so a question without a scripted answer comes back at once.
class HeadlessDisplay : public display::Display {
public:
    void change(const display::Change& c) override
    {
        using display::ChangeKind;
        using headless::EventKind;
        switch (c.kind) {
        case ChangeKind::Title: log(EventKind::Title, c.window, {}, c.text, 0, 0); break;
        // The text of this change is stored as the event's caption, while for most other kinds it
        // goes into the event's text.
        case ChangeKind::WindowCreated: log(EventKind::WindowCreated, c.window, c.text, {}, static_cast<uint32_t>(c.value), 0); break;
        case ChangeKind::WindowDestroyed: log(EventKind::WindowDestroyed, c.window, {}, {}, 0, 0); break;
        case ChangeKind::Beep: log(EventKind::Beep, c.window, {}, {}, static_cast<uint32_t>(c.value), 0); break;
        case ChangeKind::Help: {
            // Packs two 16-bit halves into one value, left in the low half. Going through uint16_t
            // stops sign extension: a left of -1 fills only the low half as 0xFFFF and leaves top
            // readable.
            uint32_t data = static_cast<uint16_t>(c.rect.left) | (static_cast<uint32_t>(static_cast<uint16_t>(c.rect.top)) << 16);
            log(EventKind::Help, c.window, {}, c.text, static_cast<uint32_t>(c.value), static_cast<int32_t>(data));
            break;
        }
        case ChangeKind::IniWrite: {
            // Splits at the first bar, so later bars stay in the second part. With no bar the
            // whole text becomes the caption and the event's text is empty.
            size_t bar = c.text.find('|');
            log(EventKind::IniWrite, 0, c.text.substr(0, bar), bar == std::string::npos ? std::string() : c.text.substr(bar + 1), 0, 0);
            break;
        }
        case ChangeKind::Clipboard: log(EventKind::Clipboard, c.window, {}, {}, static_cast<uint32_t>(c.value), 0); break;
        case ChangeKind::Cursor: log(EventKind::Cursor, c.window, {}, c.text, static_cast<uint32_t>(c.value), 0); break;
        case ChangeKind::Log: log(EventKind::Note, c.window, {}, c.text, 0, c.value); break;
        case ChangeKind::Text: draw_text_cells(c); break;
        case ChangeKind::Caret: move_text_caret(c); break;
        default: break;   // damage, palette, menus, moves: the framebuffers hold the result
        }
    }

    // Takes the first fitting scripted answer, uses it up and logs the outcome. Kinds without a
    // case, and file or print dialogs with an empty queue, return the answer object as it was
    // constructed.
    display::Answer request(const display::Request& r) override
    {
        display::Answer a;
        switch (r.kind) {
        case display::RequestKind::MessageBox: {
            std::vector<int16_t> buttons = box_buttons(r.flags);
            // Nobody answers a batch run's questions: unless the script
            // does, a question takes Cancel (No, or Abort, when the box has
            // no Cancel button).
            int16_t answer = g.batch ? batch_answer(buttons, r.default_button) : r.default_button;
            // Looks for the oldest answer of one sort, with or without a text to match, then sets
            // answer and removes the entry. If none fits, answer keeps the value chosen above.
            auto pick = [&](bool with_text) {
                for (auto it = g.boxes.begin(); it != g.boxes.end(); ++it) {
                    bool has = !it->contains.empty();
                    if (has != with_text) continue;
                    if (has && r.text.find(it->contains) == std::string::npos) continue;
                    answer = it->button;
                    g.boxes.erase(it);
                    return true;
                }
                return false;
            };
            // An answer naming part of the box's text wins over a general one, even if the general
            // one was queued earlier.
            if (!pick(true)) pick(false);
            // Taken before the answer goes back, so the caller hasn't yet acted on it and changed
            // the window.
            write_box_shot(r);
            // A button the box doesn't have is replaced by its default: a scripted "yes" on an
            // OK/Cancel box ends up as the default button. This also catches the 0 that
            // parse_button gives for an unknown word.
            if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) answer = r.default_button;
            a.value = answer;
            a.answered = true;
            log(headless::EventKind::Box, r.owner, r.caption, r.text, r.flags, answer);
            // A batch run shows its boxes to nobody, so caption and text go to stderr, flushed at
            // once to be there even if the program ends soon after.
            if (g.batch) {
                std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str());
                std::fflush(stderr);
            }
            return a;
        }
        case display::RequestKind::OpenFile:
        case display::RequestKind::SaveFile: {
            // An empty queue is logged with -1 and returned without setting answered, which keeps
            // it apart from a scripted cancel.
            if (g.files.empty()) {
                log(headless::EventKind::FileDialog, r.owner, r.caption, "(unanswered)", r.flags, -1);
                return a;
            }
            std::string f = g.files.front();
            g.files.pop_front();
            a.answered = true;
            // An empty path is the cancel answer: value 0, but still answered.
            a.value = f.empty() ? 0 : 1;
            a.text = f;
            log(headless::EventKind::FileDialog, r.owner, r.caption, f, r.flags, a.value);
            return a;
        }
        case display::RequestKind::Print: {
            if (g.prints.empty()) {
                log(headless::EventKind::PrintDialog, r.owner, r.caption, "(unanswered)", r.flags, -1);
                return a;
            }
            a.answered = true;
            a.value = g.prints.front() ? 1 : 0;
            g.prints.pop_front();
            log(headless::EventKind::PrintDialog, r.owner, r.caption, {}, r.flags, a.value);
            return a;
        }
        default: return a;
        }
    }

    // Writes the next dump and starts the steps behind it. True means that more input may follow,
    // either from steps just run or from inputs still held; false means that the script has
    // nothing left to give.
    bool input_may_come() override
    {
        // Every earlier input is taken: the next stage of the script runs.
        while (!g.stages.empty()) {
            Stage stage = std::move(g.stages.front());
            g.stages.pop_front();
            // The dump has to come before the stage's steps, because it shows what the earlier
            // steps led to.
            std::string dump = stage.model ? (g_cell_model ? g_cell_model() : std::string())
                                           : headless::cell_dump(g.last_text_window);
            if (!write_text_file(stage.dump_path, dump))
                std::fprintf(stderr, "pelgrave: cannot write the cell dump %s\n", stage.dump_path.c_str());
            for (const std::vector<std::string>& step : stage.steps)
                if (!g_stage_step(step)) report_refused_step(step);
            arm();
            // Returns so that the engine can take the input of these steps before the next dump is
            // written. A stage without steps, as when two dumps follow each other, goes straight
            // on to the next one.
            if (!stage.steps.empty()) return true;
        }
        return !g.held.empty();
    }

    void on_queue_poll(uint64_t poll) override
    {
        // Inputs due at this read go to the queue in the order they were posted.
        for (auto it = g.held.begin(); it != g.held.end();) {
            // Not a test for equality: an input whose read count has already gone by is delivered
            // at the next read rather than kept for good.
            if (it->due <= poll) {
                display::input_queue().push(it->input);
                it = g.held.erase(it);
            } else {
                ++it;
            }
        }
        // A wait with only held inputs left brings the next one forward.
        arm();
    }
};

HeadlessDisplay g_display;
// Kept outside State so that headless::reset doesn't forget that the hook is installed.
bool g_hooked = false;

// Called by each entry point that may come first, namely instance, reset, post_input and
// answer_dialog. Without it a starting dialog would be neither logged nor given its scripted
// actions.
void hook()
{
    if (g_hooked) return;
    g_hooked = true;
    wm::dialog_started_hook = on_dialog_started;
}
}   // namespace

namespace headless {
display::Display& instance()
{
    hook();
    return g_display;
}

// Refers to the live log. References to single events can go bad when a new one is logged;
// events_of returns copies instead.
const std::vector<Event>& events() { return g.events; }

std::vector<Event> events_of(EventKind kind)
{
    std::vector<Event> out;
    for (const Event& e : g.events)
        if (e.kind == kind) out.push_back(e);
    return out;
}

void clear_events() { g.events.clear(); }

// Searches with find so that asking about a window without text doesn't create a layer for it.
// Such a window gives an empty string.
std::string cell_dump(HWND window)
{
    auto it = g.layers.find(window);
    if (it == g.layers.end()) return {};
    const CellLayer& l = it->second;
    return cp437::dump_cells(l.cells, l.attrs, l.caret_column, l.caret_row, l.caret_shape, l.caret_shown);
}
HWND last_text_window() { return g.last_text_window; }
void set_batch_mode(bool on) { g.batch = on; }

// Builds a binary PPM in memory: a text header, then three bytes a pixel, top row first. A window
// of 2 by 1 gives an 11-byte header and 6 bytes of colour. Without a framebuffer the result is
// empty.
std::vector<uint8_t> ppm_bytes(HWND window)
{
    const Framebuffer* fb = window_framebuffer(window);
    std::vector<uint8_t> out;
    if (!fb) return out;
    char head[64];
    int n = std::snprintf(head, sizeof(head), "P6\n%d %d\n255\n", fb->width, fb->height);
    out.assign(head, head + n);
    for (uint32_t p : fb->pixels) {
        // Resolved at the time of the call, so the same stored pixels can give other bytes after a
        // palette change.
        COLORREF c = resolve_pixel(p);
        out.push_back(GetRValue(c));
        out.push_back(GetGValue(c));
        out.push_back(GetBValue(c));
    }
    return out;
}

// The null test on path has to come before the call, which turns path into a std::string. False
// stands for no framebuffer, no path or a failed write.
bool dump_ppm(HWND window, const char* path)
{
    const Framebuffer* fb = window_framebuffer(window);
    return fb && path && gdi_write_ppm(*fb, path);
}

void set_print_file_base(const char* base) { gdi_set_print_base(base); }

void reset()
{
    hook();
    // Drops the log, cell layers, waiting stages, held inputs and queued answers in one go, and
    // switches batch mode off. The raw key sink and the cell model function stay set.
    g = State{};
    wm::poll_hook_armed = false;
    display::set_current(nullptr);
}
}   // namespace headless

namespace script {
// The single way into the input queue for the posting functions here. Without a hold the input
// goes in immediately, and so overtakes inputs that are still held.
void post_input(display::Input input, uint32_t hold_for)
{
    hook();
    if (hold_for == 0) {
        display::input_queue().push(std::move(input));
        return;
    }
    // At a read count of 10 a hold of 3 is due at read 13. The hook is armed afterwards, once the
    // list is no longer empty.
    g.held.push_back(Held{queue_poll_count() + hold_for, std::move(input)});
    arm();
}

// For A with Shift and Ctrl it sends Shift down, Ctrl down, A down, A up, Ctrl up, Shift up, with
// the same hold for each so that they stay together. Alt and the keypad flag get no key of their
// own and travel only in the modifiers of the key itself.
void post_key(uint16_t virtual_key, uint32_t character, uint16_t modifiers, uint32_t hold_for, HWND window)
{
    // Shift and Ctrl go down before the key and up after it, as a keyboard
    // (and the Qt window) sends them: the text window learns of a held Ctrl
    // or Shift only from these keys of their own.
    struct Modifier {
        uint16_t mod, vk;
    };
    static const Modifier held[] = {{display::MOD_SHIFT, VK_SHIFT}, {display::MOD_CONTROL, VK_CONTROL}};
    auto transition = [hold_for, window](display::InputKind kind, uint16_t vk, uint32_t ch, uint16_t mods) {
        display::Input in;
        in.kind = kind;
        in.window = window;
        in.virtual_key = vk;
        in.character = ch;
        in.modifiers = mods;
        post_input(in, hold_for);
    };
    uint16_t down_mods = 0;
    for (const Modifier& m : held)
        if ((modifiers & m.mod) != 0 && virtual_key != m.vk) {
            // Notes the modifiers pressed here, so that just these are released below. A key that
            // is itself the modifier is passed over by the test above, or it would go down twice.
            down_mods = static_cast<uint16_t>(down_mods | m.mod);
            transition(display::InputKind::KeyDown, m.vk, 0, down_mods);
        }
    transition(display::InputKind::KeyDown, virtual_key, character, modifiers);
    transition(display::InputKind::KeyUp, virtual_key, 0, modifiers);
    // Releases in reverse order of pressing.
    for (auto m = std::rbegin(held); m != std::rend(held); ++m)
        if ((down_mods & m->mod) != 0) {
            // The bit goes before the key-up is sent, so the release reports only the modifiers
            // still held.
            down_mods = static_cast<uint16_t>(down_mods & ~m->mod);
            transition(display::InputKind::KeyUp, m->vk, 0, down_mods);
        }
}

// A key-down that carries a character but sets no virtual key, and has no key-up after it.
void post_char(uint32_t character, uint32_t hold_for)
{
    display::Input in;
    in.kind = display::InputKind::KeyDown;
    in.character = character;
    post_input(in, hold_for);
}

void post_text(const std::string& text, uint32_t hold_for)
{
    // Advances by whole code points, so a letter stored as several UTF-8 bytes arrives as one
    // character.
    for (size_t at = 0; at < text.size(); at = utf8::next(text, at)) post_char(utf8::code_point_at(text, at), hold_for);
}

void post_menu(uint16_t command, HWND window, uint32_t hold_for)
{
    display::Input in;
    in.kind = display::InputKind::MenuChoice;
    in.window = window;
    in.value = command;
    post_input(in, hold_for);
}

void post_mouse(display::InputKind kind, HWND window, int16_t x, int16_t y, uint16_t button, uint16_t mk, uint32_t hold_for)
{
    display::Input in;
    in.kind = kind;
    in.window = window;
    in.x = x;
    in.y = y;
    in.button = button;
    // Only the Shift and Ctrl bits of mk are carried over; its other bits have no effect here.
    if (mk & MK_SHIFT) in.modifiers |= display::MOD_SHIFT;
    if (mk & MK_CONTROL) in.modifiers |= display::MOD_CONTROL;
    post_input(in, hold_for);
}

// Sends two complete clicks at the same point, without a hold.
void post_double_click(HWND window, int16_t x, int16_t y, uint16_t button, uint16_t mk)
{
    post_mouse(display::InputKind::MouseDown, window, x, y, button, mk);
    post_mouse(display::InputKind::MouseUp, window, x, y, button, mk);
    post_mouse(display::InputKind::MouseDown, window, x, y, button, mk);
    post_mouse(display::InputKind::MouseUp, window, x, y, button, mk);
}

void post_scroll(HWND window, int16_t bar, uint16_t code, int16_t pos, uint32_t hold_for)
{
    display::Input in;
    in.kind = display::InputKind::Scroll;
    in.window = window;
    in.scroll_bar = bar;
    in.scroll_code = code;
    in.scroll_pos = pos;
    post_input(std::move(in), hold_for);
}

void post_close(HWND window)
{
    display::Input in;
    in.kind = display::InputKind::Close;
    in.window = window;
    post_input(in);
}

void post_quit()
{
    display::Input in;
    in.kind = display::InputKind::Quit;
    post_input(in);
}

size_t held_inputs() { return g.held.size(); }

// One key transition exactly as given. Unlike post_key it adds no Shift or Ctrl keys, so the
// caller sends those itself, and a key-up loses its character.
void post_key_input(bool down, uint16_t virtual_key, uint16_t scan_code, uint32_t character, uint16_t modifiers)
{
    display::Input in;
    in.kind = down ? display::InputKind::KeyDown : display::InputKind::KeyUp;
    in.virtual_key = virtual_key;
    in.scan_code = scan_code;
    in.character = down ? character : 0;
    in.modifiers = modifiers;
    post_input(std::move(in));
}

void set_raw_key_sink(void (*sink)(uint16_t raw)) { g_raw_key_sink = sink; }
// Calls the sink directly, so a raw key passes by the input queue and by inputs still held. False
// means that no sink is set.
bool post_raw_key(uint16_t raw)
{
    if (!g_raw_key_sink) return false;
    g_raw_key_sink(raw);
    return true;
}
void set_cell_model_dump(std::string (*dump)()) { g_cell_model = dump; }

void answer_box(int16_t button, const std::string& text_contains) { g.boxes.push_back(BoxAnswer{button, text_contains}); }
void shoot_box(const std::string& shown, const std::string& repainted, const std::string& text_contains)
{
    g.shots.push_back(BoxShot{shown, repainted, text_contains});
}
void answer_file(const std::string& path) { g.files.push_back(path); }
void answer_print(bool ok) { g.prints.push_back(ok); }
void answer_dialog(const std::string& template_name, std::vector<DialogAction> actions)
{
    hook();
    g.dialogs.push_back(DialogAnswer{template_name, std::move(actions)});
}

// Counts replies that no question has used. Box shots, held inputs and waiting stages aren't
// included.
size_t unused_answers() { return g.boxes.size() + g.files.size() + g.prints.size() + g.dialogs.size(); }

void cap_global_alloc(int64_t bytes) { set_global_alloc_cap(bytes); }
// The leading :: picks the global function; without it this one would call itself.
void fail_global_alloc_after(int32_t count) { ::fail_global_alloc_after(count); }
void set_free_disk(int64_t bytes) { set_free_disk_space(bytes); }

void fail_file(const char* op, const char* pattern, int16_t count)
{
    // A null or unknown operation is ignored without a report, which is why the "fail" step checks
    // the word before it calls this.
    if (!op) return;
    FileOp kind;
    if (::strcasecmp(op, "open") == 0) kind = FileOp::Open;
    else if (::strcasecmp(op, "write") == 0) kind = FileOp::Write;
    else if (::strcasecmp(op, "rename") == 0) kind = FileOp::Rename;
    else if (::strcasecmp(op, "remove") == 0) kind = FileOp::Remove;
    else return;
    fail_next_file_op(kind, pattern, count);
}

// Narrower than headless::reset: the event log, cell layers, waiting stages and batch mode stay as
// they are, and so do inputs already handed to the queue.
void reset()
{
    g.held.clear();
    g.boxes.clear();
    g.shots.clear();
    g.files.clear();
    g.prints.clear();
    g.dialogs.clear();
    arm();
    set_global_alloc_cap(-1);
    ::fail_global_alloc_after(-1);
    reset_file_faults();
}

// ---- Script text ----
namespace {
// Splits at blanks and tabs. A quote opens a quoted word only at the start of a word, so "" yields
// an empty word, while ab"c d" yields ab"c and d". A missing closing quote ends the word with the
// line.
std::vector<std::string> split_words(const std::string& line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string w;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                // A backslash inside quotes takes the next character as it is, which lets a quoted
                // word hold a quote. As the last character of the line it stands for itself.
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                w += line[i++];
            }
            // Steps over the closing quote. If there was none, i ends up one past the size, and
            // the loop conditions still stop there.
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
        }
        out.push_back(w);
    }
    return out;
}

struct KeyName {
    const char* name;
    uint16_t vk;
};
// Compared without regard to case, with some keys under two names. The characters these keys type
// are set in parse_key, not here.
const KeyName kKeyNames[] = {
    {"enter", VK_RETURN},   {"return", VK_RETURN}, {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE},
    {"tab", VK_TAB},        {"space", VK_SPACE},   {"backspace", VK_BACK}, {"home", VK_HOME},
    {"end", VK_END},        {"pgup", VK_PRIOR},    {"pgdn", VK_NEXT},     {"up", VK_UP},
    {"down", VK_DOWN},      {"left", VK_LEFT},     {"right", VK_RIGHT},   {"insert", VK_INSERT},
    {"delete", VK_DELETE},  {"add", VK_ADD},       {"subtract", VK_SUBTRACT}, {"multiply", VK_MULTIPLY},
    {"divide", VK_DIVIDE},  {"decimal", VK_DECIMAL},
};

// A key step's virtual key and character (0 when none).
bool parse_key(const std::string& name, bool shift, bool ctrl, uint16_t& vk, uint16_t& ch)
{
    // Set first because many keys type nothing. vk stays untouched on failure, so callers must
    // look at the result before using it.
    ch = 0;
    if (name.size() == 1) {
        unsigned char c = static_cast<unsigned char>(name[0]);
        if (c >= 'a' && c <= 'z') {
            // The virtual key is the capital letter in both cases; only the character depends on
            // Shift. The name "a" gives key 65 with character 97, or 65 with Shift.
            vk = static_cast<uint16_t>(c - 'a' + 'A');
            ch = shift ? static_cast<uint16_t>(c - 'a' + 'A') : c;
        } else if (c >= 'A' && c <= 'Z') {
            // A capital keeps its character here, and input_step adds the Shift that goes with it.
            vk = c;
            ch = c;
        } else if (c >= '0' && c <= '9') {
            vk = c;
            ch = c;
        } else {
            // The unshifted punctuation keys; any other character (a NUL
            // among them, which strchr would find as the terminator) names
            // no key.
            static const char punct[] = "-=[];'`\\,./";
            // Parallel to punct: the position of a character there selects its key here, and the
            // assertion keeps both the same length, less the string's terminator.
            static const uint16_t vks[] = {0xBD, 0xBB, 0xDB, 0xDD, 0xBA, 0xDE, 0xC0, 0xDC, 0xBC, 0xBE, 0xBF};
            static_assert(sizeof vks / sizeof vks[0] == sizeof punct - 1);
            const char* p = c != 0 ? std::strchr(punct, c) : nullptr;
            if (p == nullptr)
                return false;
            vk = vks[p - punct];
            ch = c;
        }
        // Ctrl turns letters into the control codes 1 to 26: c gives 99 - 97 + 1 = 3, and a
        // capital C gives 3 as well. Digits and punctuation keep their character.
        if (ctrl && ch >= 'a' && ch <= 'z') ch = static_cast<uint16_t>(ch - 'a' + 1);
        else if (ctrl && ch >= 'A' && ch <= 'Z') ch = static_cast<uint16_t>(ch - 'A' + 1);
        return true;
    }
    // F10 gives VK_F1 + 9. A number outside 1 to 12 is refused here and isn't tried as another
    // kind of name.
    if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3 && std::isdigit(static_cast<unsigned char>(name[1]))) {
        int n = std::atoi(name.c_str() + 1);
        if (n < 1 || n > 12) return false;
        vk = static_cast<uint16_t>(VK_F1 + n - 1);
        return true;
    }
    if (::strncasecmp(name.c_str(), "num", 3) == 0 && name.size() == 4 && std::isdigit(static_cast<unsigned char>(name[3]))) {
        // For num7 this is VK_NUMPAD0 + 7 with the character 7. input_step marks names of this
        // form as keypad keys.
        vk = static_cast<uint16_t>(VK_NUMPAD0 + (name[3] - '0'));
        ch = static_cast<uint16_t>(name[3]);
        return true;
    }
    for (const KeyName& k : kKeyNames)
        if (::strcasecmp(k.name, name.c_str()) == 0) {
            vk = k.vk;
            // The named keys that also type a character. The others, such as home or the arrows,
            // leave ch at 0.
            if (vk == VK_RETURN) ch = 13;
            if (vk == VK_ESCAPE) ch = 27;
            if (vk == VK_TAB) ch = 9;
            if (vk == VK_SPACE) ch = ' ';
            if (vk == VK_BACK) ch = 8;
            if (vk == VK_ADD) ch = '+';
            if (vk == VK_SUBTRACT) ch = '-';
            if (vk == VK_MULTIPLY) ch = '*';
            if (vk == VK_DIVIDE) ch = '/';
            if (vk == VK_DECIMAL) ch = '.';
            return true;
        }
    char* end = nullptr;
    // Last resort, a key given by number. Base 0 accepts decimal and 0x forms, so 0x70 means 112.
    // The whole word must be a number from 1 to 255, and a single digit never gets here because it
    // was taken as the digit key above.
    long v = std::strtol(name.c_str(), &end, 0);
    if (end && *end == '\0' && v > 0 && v < 256) {
        vk = static_cast<uint16_t>(v);
        return true;
    }
    return false;
}

int16_t parse_button(const std::string& w)
{
    static const std::pair<const char*, int16_t> names[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT},
                                                            {"retry", IDRETRY}, {"ignore", IDIGNORE}, {"yes", IDYES},
                                                            {"no", IDNO}};
    for (const auto& n : names)
        if (::strcasecmp(n.first, w.c_str()) == 0) return n.second;
    // Takes a button number as well. A word that is no number becomes 0, which no box offers, so
    // the box falls back to its default button.
    return static_cast<int16_t>(std::atoi(w.c_str()));
}

bool has_word(const std::vector<std::string>& words, size_t from, const char* w)
{
    for (size_t i = from; i < words.size(); ++i)
        if (::strcasecmp(words[i].c_str(), w) == 0) return true;
    return false;
}

// An input step (key, char, text, menu, mouse, close, quit); false when the
// words are none of these.
bool input_step(const std::vector<std::string>& w, uint32_t hold, bool& ok)
{
    // Two results: the return value says whether the command belongs here, ok whether it was
    // accepted. A bad key name returns true with ok false, so that the caller reports it instead
    // of trying other commands. The list of words must not be empty.
    ok = true;
    const std::string& cmd = w[0];
    if (::strcasecmp(cmd.c_str(), "key") == 0 && w.size() >= 2) {
        // The search starts behind the key name, so that only later words count as modifiers.
        bool shift = has_word(w, 2, "shift"), ctrl = has_word(w, 2, "ctrl"), alt = has_word(w, 2, "alt");
        uint16_t vk = 0, ch = 0;
        if (!parse_key(w[1], shift, ctrl, vk, ch)) {
            g_refusal = "unknown key name in script step";
            ok = false;
            return true;
        }
        // "key A" means Shift and A. Without this post_key would send the capital character with
        // no Shift key around it.
        if (w[1].size() == 1 && w[1][0] >= 'A' && w[1][0] <= 'Z') shift = true;
        uint16_t mods = static_cast<uint16_t>((shift ? display::MOD_SHIFT : 0) | (ctrl ? display::MOD_CONTROL : 0) |
                                              (alt ? display::MOD_ALT : 0) |
                                              (::strncasecmp(w[1].c_str(), "num", 3) == 0 && w[1].size() == 4 ? display::MOD_KEYPAD : 0));
        // "active": typed in the window active now, which the key names
        // as a display names the window a key was typed in.
        post_key(vk, ch, mods, hold, has_word(w, 2, "active") ? GetActiveWindow() : HWND(0));
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "char") == 0 && w.size() >= 2) {
        // Only the first code point of the word is typed; "text" is the step for longer input.
        post_char(utf8::code_point_at(w[1], 0), hold);
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "text") == 0) {
        std::string t;
        // The words are joined with single spaces, so runs of blanks shrink to one unless the text
        // is quoted.
        for (size_t i = 1; i < w.size(); ++i) t += (i > 1 ? " " : "") + w[i];
        post_text(t, hold);
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "menu") == 0 && w.size() >= 2) {
        post_menu(static_cast<uint16_t>(std::atoi(w[1].c_str())), 0, hold);
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "mouse") == 0 && w.size() >= 5) {
        // 1 is the right button and 2 the middle one; other words give 0.
        uint16_t b = ::strcasecmp(w[2].c_str(), "right") == 0 ? 1 : ::strcasecmp(w[2].c_str(), "middle") == 0 ? 2 : 0;
        int16_t x = static_cast<int16_t>(std::atoi(w[3].c_str())), y = static_cast<int16_t>(std::atoi(w[4].c_str()));
        uint16_t mk = static_cast<uint16_t>((has_word(w, 5, "shift") ? MK_SHIFT : 0) | (has_word(w, 5, "ctrl") ? MK_CONTROL : 0));
        if (::strcasecmp(w[1].c_str(), "down") == 0) post_mouse(display::InputKind::MouseDown, 0, x, y, b, mk, hold);
        else if (::strcasecmp(w[1].c_str(), "up") == 0) post_mouse(display::InputKind::MouseUp, 0, x, y, b, mk, hold);
        else if (::strcasecmp(w[1].c_str(), "move") == 0) post_mouse(display::InputKind::MouseMove, 0, x, y, b, mk, hold);
        else if (::strcasecmp(w[1].c_str(), "dblclick") == 0) {
            // Written out because post_double_click takes no hold, which a "hold" step needs here.
            post_mouse(display::InputKind::MouseDown, 0, x, y, b, mk, hold);
            post_mouse(display::InputKind::MouseUp, 0, x, y, b, mk, hold);
            post_mouse(display::InputKind::MouseDown, 0, x, y, b, mk, hold);
            post_mouse(display::InputKind::MouseUp, 0, x, y, b, mk, hold);
        } else ok = false;
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "close") == 0) {
        display::Input in;
        in.kind = display::InputKind::Close;
        post_input(in, hold);
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "quit") == 0) {
        display::Input in;
        in.kind = display::InputKind::Quit;
        post_input(in, hold);
        return true;
    }
    return false;
}

// Runs one step that is already split into words. Input steps are tried first, then those that
// queue answers or change settings. False means that the step is unknown or its arguments don't
// fit, and the caller reports it.
bool run_step(const std::vector<std::string>& w)
{
    const std::string& cmd = w[0];
    bool ok = true;
    if (input_step(w, 0, ok)) return ok;
    if (::strcasecmp(cmd.c_str(), "hold") == 0 && w.size() >= 3) {
        uint32_t n = static_cast<uint32_t>(std::strtoul(w[1].c_str(), nullptr, 10));
        std::vector<std::string> rest(w.begin() + 2, w.end());
        // Only input steps can be held: "hold 3 key enter" works, "hold 3 box ok" is refused, and
        // so is a count of 0. The && order matters, as ok is meaningful only after input_step has
        // run.
        return n > 0 && input_step(rest, n, ok) && ok;
    }
    if (::strcasecmp(cmd.c_str(), "box") == 0 && w.size() >= 2) {
        std::string text;
        // The rest of the line is the text to look for. With nothing there it stays empty and the
        // answer fits a box with other text too.
        for (size_t i = 2; i < w.size(); ++i) text += (i > 2 ? " " : "") + w[i];
        answer_box(parse_button(w[1]), text);
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "boxshot") == 0 && w.size() >= 3) {
        std::string text;
        for (size_t i = 3; i < w.size(); ++i) text += (i > 3 ? " " : "") + w[i];
        shoot_box(w[1], w[2], text);
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "file") == 0 && w.size() >= 2) {
        // Stored as an empty path, which the file dialog request reads as a cancel.
        answer_file(::strcasecmp(w[1].c_str(), "cancel") == 0 ? std::string() : w[1]);
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "printer") == 0 && w.size() >= 2)
        return printer::apply_printer_step(std::vector<std::string>(w.begin() + 1, w.end()));
    if (::strcasecmp(cmd.c_str(), "print") == 0 && w.size() >= 2) {
        answer_print(::strcasecmp(w[1].c_str(), "ok") == 0);
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "dialog") == 0 && w.size() >= 2) {
        std::vector<DialogAction> actions;
        // The loop has no step of its own: each action moves i past its own words, three for "set
        // 10 abc" and two for "click 1". An unknown or incomplete action refuses the whole step,
        // and nothing is queued because answer_dialog comes after the loop.
        for (size_t i = 2; i < w.size();) {
            const std::string& a = w[i];
            DialogAction act;
            // True when n more words follow the action word: with i = 2 and five words, need(2)
            // holds because 4 < 5.
            auto need = [&](size_t n) { return i + n < w.size(); };
            auto is = [&](const char* name) { return ::strcasecmp(a.c_str(), name) == 0; };
            if ((is("set") || is("dump")) && need(2)) {
                act.kind = is("set") ? DialogAction::Set : DialogAction::Dump;
                act.id = static_cast<int16_t>(std::atoi(w[i + 1].c_str()));
                act.text = w[i + 2];
                i += 3;
            } else if ((is("check") || is("uncheck") || is("click")) && need(1)) {
                act.kind = is("check")     ? DialogAction::Check
                           : is("uncheck") ? DialogAction::Uncheck
                                           : DialogAction::Click;
                act.id = static_cast<int16_t>(std::atoi(w[i + 1].c_str()));
                i += 2;
            } else if ((is("select") || is("dblclick") || is("scroll") || is("row")) && need(2)) {
                act.kind = is("select")     ? DialogAction::Select
                           : is("dblclick") ? DialogAction::DoubleClick
                           : is("scroll")   ? DialogAction::Scroll
                                            : DialogAction::Row;
                act.id = static_cast<int16_t>(std::atoi(w[i + 1].c_str()));
                act.value = static_cast<int16_t>(std::atoi(w[i + 2].c_str()));
                i += 3;
            } else if (is("key") && need(2)) {
                uint16_t vk = 0, ch = 0;
                if (!parse_key(w[i + 2], false, false, vk, ch)) return false;
                act.kind = DialogAction::Key;
                act.id = static_cast<int16_t>(std::atoi(w[i + 1].c_str()));
                // The key goes into value and its character, if it has one, into text.
                act.value = static_cast<int16_t>(vk);
                if (ch) act.text = std::string(1, static_cast<char>(ch));
                i += 3;
            } else if (is("end") && need(1)) {
                act.kind = DialogAction::End;
                act.value = parse_button(w[i + 1]);
                i += 2;
            } else {
                return false;
            }
            actions.push_back(act);
        }
        answer_dialog(w[1], std::move(actions));
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "globalcap") == 0 && w.size() >= 2) {
        cap_global_alloc(std::strtoll(w[1].c_str(), nullptr, 10));
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "globalfail") == 0 && w.size() >= 2) {
        fail_global_alloc_after(std::atoi(w[1].c_str()));
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "diskfree") == 0 && w.size() >= 2) {
        set_free_disk(std::strtoll(w[1].c_str(), nullptr, 10));
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "fail") == 0 && w.size() >= 3) {
        int16_t count = w.size() >= 4 ? static_cast<int16_t>(std::atoi(w[3].c_str())) : int16_t(1);
        std::string op = w[1];
        // strcasecmp returns non-zero for a difference, so this refuses a word that equals none of
        // the four. fail_file couldn't tell us, as it returns nothing.
        if (::strcasecmp(op.c_str(), "open") && ::strcasecmp(op.c_str(), "write") && ::strcasecmp(op.c_str(), "rename") &&
            ::strcasecmp(op.c_str(), "remove"))
            return false;
        fail_file(op.c_str(), w[2].c_str(), count);
        return true;
    }
    if ((::strcasecmp(cmd.c_str(), "keydown") == 0 || ::strcasecmp(cmd.c_str(), "keyup") == 0) && w.size() >= 2) {
        bool shift = has_word(w, 2, "shift"), ctrl = has_word(w, 2, "ctrl");
        uint16_t vk = 0, ch = 0, scan = 0;
        if (!parse_key(w[1], shift, ctrl, vk, ch)) {
            g_refusal = "unknown key name in script step";
            return false;
        }
        // Stops one word early because "scan" and "char" each take the word after them. A "char"
        // value replaces the character that parse_key worked out.
        for (size_t i = 2; i + 1 < w.size(); ++i) {
            if (::strcasecmp(w[i].c_str(), "scan") == 0) scan = static_cast<uint16_t>(std::strtoul(w[i + 1].c_str(), nullptr, 0));
            if (::strcasecmp(w[i].c_str(), "char") == 0) ch = static_cast<uint16_t>(std::strtoul(w[i + 1].c_str(), nullptr, 0));
        }
        uint16_t mods = static_cast<uint16_t>((shift ? display::MOD_SHIFT : 0) | (ctrl ? display::MOD_CONTROL : 0));
        post_key_input(::strcasecmp(cmd.c_str(), "keydown") == 0, vk, scan, ch, mods);
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "rawkey") == 0 && w.size() >= 2) {
        // A missing sink gets its own message, and the step still counts as accepted, so it isn't
        // reported a second time.
        if (!post_raw_key(static_cast<uint16_t>(std::strtoul(w[1].c_str(), nullptr, 0))))
            std::fprintf(stderr, "pelgrave: rawkey: no text window takes raw keys\n");
        return true;
    }
    if (::strcasecmp(cmd.c_str(), "batch") == 0 && w.size() >= 2) {
        headless::set_batch_mode(::strcasecmp(w[1].c_str(), "on") == 0);
        return true;
    }
    return false;
}
}   // namespace

// The variable exists for its initialiser: the comma expression stores run_step in the pointer
// that the display uses for staged steps.
const bool g_stage_step_ready = (g_stage_step = run_step, true);

// Runs the script as far as the first dump and stores the rest in stages. A refused step is
// reported and the following ones still run. The result covers only steps run here; those behind a
// dump are checked and reported when their stage comes.
bool run_script(const std::string& text)
{
    // Steps end at a new line or at a ";" outside quotes.
    std::vector<std::string> lines;
    std::string cur;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        // A line ending in \r\n yields an extra empty line, which is dropped below because it has
        // no words.
        if (!quoted && (c == '\n' || c == ';' || c == '\r')) {
            lines.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The last step needs no line end after it.
    lines.push_back(cur);
    bool all = true;
    for (const std::string& line : lines) {
        std::string l = line;
        if (!quoted) {
            size_t hash = l.find('#');
            // A # starts a comment only on a line without quotes: the step text a#b types a, while
            // text "a#b" keeps the whole word.
            if (hash != std::string::npos && l.find('"') == std::string::npos) l.resize(hash);
        }
        std::vector<std::string> words = split_words(l);
        if (words.empty()) continue;
        const bool dump_cells = ::strcasecmp(words[0].c_str(), "dumpcells") == 0;
        if ((dump_cells || ::strcasecmp(words[0].c_str(), "dumpmodel") == 0) && words.size() >= 2) {
            // Opens a new stage, which collects the steps up to the next dump.
            Stage stage;
            stage.dump_path = words[1];
            stage.model = !dump_cells;
            g.stages.push_back(std::move(stage));
            continue;
        }
        // In "key a; dumpcells f; key b" the a is posted now, while b waits in the stage of f.
        // This also holds for a later call of run_script while a stage is still waiting.
        if (!g.stages.empty()) {   // the steps after a dump wait for it
            g.stages.back().steps.push_back(std::move(words));
            continue;
        }
        if (!run_step(words)) {
            report_refused_step(words);
            all = false;
        }
    }
    return all;
}

bool run_script_from_environment()
{
    const char* s = std::getenv("PELGRAVE_SCRIPT");
    // An unset or empty variable means that there is no script, which counts as success.
    if (!s || !*s) return true;
    // A leading @ names a file to read the script from; otherwise the value is the script itself,
    // with ";" between its steps.
    if (s[0] == '@') {
        FILE* f = file_open(s + 1, "rb");
        if (!f) {
            std::fprintf(stderr, "pelgrave: cannot read the script file %s\n", s + 1);
            return false;
        }
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
        std::fclose(f);
        return run_script(text);
    }
    return run_script(s);
}
}   // namespace script
