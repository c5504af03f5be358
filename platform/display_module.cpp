// Loading a display module on the main thread at the engine's request.
#include "platform/display_module.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>

namespace display_module {

namespace {

bool set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// True when the environment names a display.
bool display_present() { return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM"); }

// The module: the first directory that holds the file is used.  On failure
// null, and `error` names the file (or every place looked in) and the reason.
const Entry* load(const Places& places, std::string& error)
{
    std::string path;
    for (const std::string& dir : places.directories) {
        std::string candidate = dir + "/" + places.file_name;
        if (file_exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.empty()) {
        error = "the display module " + places.file_name + " is not in";
        const char* separator = " ";
        for (const std::string& dir : places.directories) {
            error += separator + dir;
            separator = " nor ";
        }
        return nullptr;
    }
    // The module stays loaded to the end of the process.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        error = "the display module " + path + " cannot be loaded: " + (why != nullptr ? why : "unknown reason");
        return nullptr;
    }
    auto entry_function = reinterpret_cast<EntryFunction>(::dlsym(handle, entry_name));
    const Entry* entry = entry_function != nullptr ? entry_function() : nullptr;
    if (entry == nullptr) {
        error = "the display module " + path + " has no entry " + entry_name;
        return nullptr;
    }
    if (entry->version != interface_version || entry->layout != protocol_layout()) {
        error = "the display module " + path + " was built for another version of the program";
        return nullptr;
    }
    return entry;
}

// An interactive run that has no display to show its window on ends here.
[[noreturn]] void end_without_display()
{
    std::fprintf(stderr, "no display available; use batch=yes\n");
    std::fflush(stderr);
    std::_Exit(1);
}

// The hand-over between the engine thread and the main thread.
enum class Stage { Waiting, LoadAsked, Loaded, Failed, Finished };

struct HandOver {
    std::mutex lock;
    std::condition_variable changed;
    Stage stage = Stage::Waiting;
    const Places* places = nullptr;
    const Entry* entry = nullptr;
    std::string error;
};

HandOver& hand_over()
{
    static HandOver h;
    return h;
}

// While the module serves the display and the engine runs.
std::atomic<bool> serving{false};
std::atomic<void (*)()> lost_cleanup{nullptr};

void run_lost_cleanup()
{
    if (void (*cleanup)() = lost_cleanup.load(); cleanup != nullptr)
        cleanup();
}

// The process ends while the display serves and the engine runs (the
// toolkit ends it when its display has gone): what display_lost cleans up
// goes first.
void ended_while_serving()
{
    if (serving.load())
        run_lost_cleanup();
}

} // namespace

void display_lost(const char* name)
{
    run_lost_cleanup();
    std::fprintf(stderr, "pelgrave: the connection to the display %s was lost; the program ends\n",
                 name != nullptr && name[0] != '\0' ? name : "(unnamed)");
    std::fflush(stderr);
    std::_Exit(1);
}

void on_display_lost(void (*cleanup)()) { lost_cleanup.store(cleanup); }

void attach(const Places& places, void (*before_ending)())
{
    if (!display_present()) {
        if (before_ending != nullptr)
            before_ending();
        end_without_display();
    }
    HandOver& h = hand_over();
    std::unique_lock<std::mutex> lock(h.lock);
    h.places = &places;
    h.stage = Stage::LoadAsked;
    h.changed.notify_all();
    h.changed.wait(lock, [&] { return h.stage == Stage::Loaded || h.stage == Stage::Failed; });
    if (h.stage == Stage::Failed) {
        // Without its module the display cannot be used: the run ends as a
        // run without a display does.
        const std::string error = h.error;
        lock.unlock();
        if (before_ending != nullptr)
            before_ending();
        std::fprintf(stderr, "pelgrave: no window: %s\n", error.c_str());
        end_without_display();
    }
    const Entry* entry = h.entry;
    lock.unlock();
    entry->attach();
}

void serve_main_thread()
{
    HandOver& h = hand_over();
    std::unique_lock<std::mutex> lock(h.lock);
    h.changed.wait(lock, [&] { return h.stage == Stage::LoadAsked || h.stage == Stage::Finished; });
    if (h.stage == Stage::Finished)
        return;
    std::string error;
    lock.unlock();
    const Entry* entry = load(*h.places, error);
    // A display that cannot be reached would end the toolkit's start.
    if (entry != nullptr) {
        if (const char* fault = entry->display_fault(); fault != nullptr) {
            error = fault;
            entry = nullptr;
        }
    }
    if (entry != nullptr) {
        serving.store(true);
        std::atexit(ended_while_serving);
    }
    lock.lock();
    h.entry = entry;
    h.error = error;
    h.stage = entry != nullptr ? Stage::Loaded : Stage::Failed;
    h.changed.notify_all();
    lock.unlock();
    if (entry != nullptr)
        entry->main_loop();
}

void engine_finished()
{
    serving.store(false);
    HandOver& h = hand_over();
    const Entry* entry;
    {
        std::lock_guard<std::mutex> lock(h.lock);
        entry = h.stage == Stage::Loaded ? h.entry : nullptr;
        if (entry == nullptr)
            h.stage = Stage::Finished;
        h.changed.notify_all();
    }
    if (entry != nullptr)
        entry->engine_finished();
}

}   // namespace display_module
