// The display protocol: the input queue with its atomic pending count, the
// current display, change notices and the unscripted-wait rule.
#include "platform/display.h"
#include "platform/c_locale.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace headless {
// Carries inputs from the threads that push them to the engine thread, and passes changes to
// whichever display current() picks. The deque and its pending_ count change together under one
// mutex, so the two agree whenever the lock is free. Readers either poll the queue or sleep on the
// condition variable that push signals. run_engine_thread starts the engine, serves the main loop
// and then joins the engine.
display::Display& instance();
}

namespace display {

void InputQueue::push(Input input)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        items_.push_back(std::move(input));
        pending_.fetch_add(1, std::memory_order_release);
        pushes_.fetch_add(1, std::memory_order_release);
    }
    // Wakes every waiter because they wait for different things: wait_pop for an item,
    // wait_push_us for a higher count.
    ready_.notify_all();
}

bool InputQueue::try_pop(Input& out)
{
    if (pending_.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> guard(lock_);
    // The count was read without the lock, so another taker or clear() may have emptied the queue
    // since.
    if (items_.empty()) return false;
    out = std::move(items_.front());
    items_.pop_front();
    pending_.fetch_sub(1, std::memory_order_release);
    return true;
}

bool InputQueue::take_first_key(Input& out)
{
    if (pending_.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> guard(lock_);
    auto key = std::find_if(items_.begin(), items_.end(), [](const Input& in) {
        return in.kind == InputKind::KeyDown || in.kind == InputKind::KeyUp;
    });
    if (key == items_.end()) return false;
    out = std::move(*key);
    // With MouseMove, KeyDown, MouseDown waiting, this removes KeyDown and leaves the two mouse
    // inputs in order.
    items_.erase(key);
    pending_.fetch_sub(1, std::memory_order_release);
    return true;
}

bool InputQueue::wait_pop(Input& out, int32_t timeout_ms)
{
    std::unique_lock<std::mutex> guard(lock_);
    if (!ready_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [this] { return !items_.empty(); }))
        return false;
    out = std::move(items_.front());
    items_.pop_front();
    pending_.fetch_sub(1, std::memory_order_release);
    return true;
}

bool InputQueue::wait_any(int32_t timeout_ms)
{
    std::unique_lock<std::mutex> guard(lock_);
    return ready_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [this] { return !items_.empty(); });
}

bool InputQueue::wait_any_us(int64_t timeout_us)
{
    std::unique_lock<std::mutex> guard(lock_);
    if (timeout_us <= 0) return !items_.empty();
    return ready_.wait_for(guard, std::chrono::microseconds(timeout_us), [this] { return !items_.empty(); });
}

bool InputQueue::wait_push_us(uint64_t seen, int64_t timeout_us)
{
    std::unique_lock<std::mutex> guard(lock_);
    // Relaxed is enough, as the predicate runs with lock_ held and push counts under the same
    // lock. With seen = 5, the sixth push ends the wait even if its input was already taken.
    auto pushed = [this, seen] { return pushes_.load(std::memory_order_relaxed) != seen; };
    if (timeout_us <= 0) return pushed();
    return ready_.wait_for(guard, std::chrono::microseconds(timeout_us), pushed);
}

void InputQueue::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    items_.clear();
    // pushes_ keeps its value, so a count read before clear() still works with wait_push_us.
    pending_.store(0, std::memory_order_release);
}

InputQueue& input_queue()
{
    static InputQueue queue;
    return queue;
}

namespace {
Display* g_display = nullptr;
UnscriptedWaitHandler g_unscripted = nullptr;
}   // namespace

Display& current() { return g_display ? *g_display : headless::instance(); }

// Keeps only the pointer, so the display must outlive its use here; null returns to the headless
// display.
void set_current(Display* d) { g_display = d; }

void notify(Change change) { current().change(change); }

void set_unscripted_wait_handler(UnscriptedWaitHandler handler) { g_unscripted = handler; }

void unscripted_wait(const char* where, const char* detail)
{
    if (g_unscripted) {
        g_unscripted(where, detail);
        return;
    }
    std::fprintf(stderr, "pelgrave: unscripted wait in %s: %s\n", where, detail);
    std::fflush(stderr);
    std::_Exit(3);
}

int run_engine_thread(int (*engine_main)(), void (*main_loop)())
{
    int result = 0;
    std::atomic<bool> done{false};
    std::thread engine([&] {
        c_locale::hold_on_this_thread();
        result = engine_main();
        done.store(true, std::memory_order_release);
    });
    if (main_loop) main_loop();
    // The thread uses result by reference, so it must end before this function returns; the join
    // also makes its plain write visible here.
    engine.join();
    return result;
}

}   // namespace display
