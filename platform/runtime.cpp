// Run-time stand-ins: the exact random generator, math functions that
// report errors through an installable handler, and the private temporary
// directory.
#include "platform/runtime.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---- rand / srand ----
namespace {
// Shared by the four functions below, with no lock; a run of numbers is fixed by this value and
// the count of calls after it.
uint32_t g_rand_state = 1;
}

extern "C" int rand(void) noexcept
{
    // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on. From the starting state
    // 1 the new state is 2745024, and its bits from 16 up give 41 as the first number.
    g_rand_state = g_rand_state * 214013u + 2531011u;
    return static_cast<int>((g_rand_state >> 16) & 0x7FFF);
}

// Only the low 16 bits count, so srand(0x12345) sets the state to 0x2345. To resume a sequence in
// the middle, use rand_state and set_rand_state, which carry all 32 bits.
extern "C" void srand(unsigned int seed) noexcept { g_rand_state = seed & 0xFFFFu; }

uint32_t rand_state() { return g_rand_state; }
void set_rand_state(uint32_t state) { g_rand_state = state; }

// ---- Math errors ----
namespace {
MathErrorHandler g_math_handler = nullptr;
int32_t g_math_errors = 0;
// From this size on, neighbouring doubles lie 2048 or more apart, far beyond one period of sine,
// so an angle has no meaning left.
constexpr double kTotalLoss = 9223372036854775808.0;   // 2^63

// The one path by which wrappers signal an error. `result` is only a proposal: the handler may
// overwrite it in the record, and its own int return is ignored. The record lives on this stack
// frame, so a handler must not keep the pointer.
double report(int16_t type, const char* name, double a1, double a2, double result)
{
    MathException e;
    e.type = type;
    e.name = name;
    e.arg1 = a1;
    e.arg2 = a2;
    e.retval = result;
    // Counted before the handler runs, so a handler that reads math_error_count sees its own error
    // included.
    ++g_math_errors;
    MathErrorHandler h = g_math_handler ? g_math_handler : default_math_error_handler;
    h(&e);
    return e.retval;
}

inline bool bad(double x) { return std::isinf(x) || std::isnan(x); }
}   // namespace

MathErrorHandler set_math_error_handler(MathErrorHandler handler)
{
    // Null stands for the default, but the caller gets the default's address, so the value
    // returned is never null and can be passed back to restore the old state.
    MathErrorHandler old = g_math_handler ? g_math_handler : default_math_error_handler;
    g_math_handler = handler;
    return old;
}

int default_math_error_handler(MathException* e)
{
    // Looks at the first argument only. A domain error with a finite argument, such as rt_log(-1),
    // falls through to the 1.0 at the end.
    if (e->type == MATH_DOMAIN && bad(e->arg1)) {
        if (std::strcmp(e->name, "sin") == 0) {
            e->retval = 0.0;
            return 1;
        }
        if (std::strcmp(e->name, "cos") == 0 || std::strcmp(e->name, "log") == 0) {
            e->retval = 1.0;
            return 1;
        }
    }
    // The tangent's total loss is not listed here, so it ends with 1.0.
    if (e->type == MATH_TLOSS && (std::strcmp(e->name, "sin") == 0 || std::strcmp(e->name, "cos") == 0)) {
        e->retval = 0.5;
        return 1;
    }
    // Replaces whatever the wrapper proposed: rt_sqrt(-1) proposes NaN and returns 1, rt_exp(1000)
    // proposes infinity and returns 1.
    e->retval = 1.0;
    return 1;
}

int32_t math_error_count() { return g_math_errors; }

double rt_sin(double x)
{
    // Must come before the size test, which an infinity would also pass and so be reported as
    // total loss.
    if (bad(x)) return report(MATH_DOMAIN, "sin", x, 0.0, NAN);
    // rt_sin(1e19) proposes 0 here, and the default handler turns that into 0.5.
    if (std::fabs(x) >= kTotalLoss) return report(MATH_TLOSS, "sin", x, 0.0, 0.0);
    return std::sin(x);
}

double rt_cos(double x)
{
    if (bad(x)) return report(MATH_DOMAIN, "cos", x, 0.0, NAN);
    if (std::fabs(x) >= kTotalLoss) return report(MATH_TLOSS, "cos", x, 0.0, 0.0);
    return std::cos(x);
}

double rt_tan(double x)
{
    if (bad(x)) return report(MATH_DOMAIN, "tan", x, 0.0, NAN);
    if (std::fabs(x) >= kTotalLoss) return report(MATH_TLOSS, "tan", x, 0.0, 0.0);
    return std::tan(x);
}

double rt_asin(double x)
{
    // NaN needs its own test because every ordered comparison with it is false; infinities are
    // caught by the range test.
    if (std::isnan(x) || std::fabs(x) > 1.0) return report(MATH_DOMAIN, "asin", x, 0.0, NAN);
    return std::asin(x);
}

double rt_acos(double x)
{
    if (std::isnan(x) || std::fabs(x) > 1.0) return report(MATH_DOMAIN, "acos", x, 0.0, NAN);
    return std::acos(x);
}

double rt_atan(double x)
{
    // Infinite arguments are valid and give plus or minus pi/2.
    if (std::isnan(x)) return report(MATH_DOMAIN, "atan", x, 0.0, NAN);
    return std::atan(x);
}

double rt_atan2(double y, double x)
{
    // The record keeps the parameter order: arg1 is y and arg2 is x.
    if (std::isnan(x) || std::isnan(y) || (x == 0.0 && y == 0.0)) return report(MATH_DOMAIN, "atan2", y, x, 0.0);
    return std::atan2(y, x);
}

double rt_sinh(double x)
{
    if (std::isnan(x)) return report(MATH_DOMAIN, "sinh", x, 0.0, NAN);
    double r = std::sinh(x);
    // An infinite argument also lands here as an overflow, since only the result is tested.
    // Passing r keeps the sign: rt_sinh(-1000) proposes minus infinity.
    if (std::isinf(r)) return report(MATH_OVERFLOW, "sinh", x, 0.0, r);
    return r;
}

double rt_cosh(double x)
{
    if (std::isnan(x)) return report(MATH_DOMAIN, "cosh", x, 0.0, NAN);
    double r = std::cosh(x);
    if (std::isinf(r)) return report(MATH_OVERFLOW, "cosh", x, 0.0, r);
    return r;
}

double rt_tanh(double x)
{
    if (std::isnan(x)) return report(MATH_DOMAIN, "tanh", x, 0.0, NAN);
    return std::tanh(x);
}

double rt_exp(double x)
{
    if (std::isnan(x)) return report(MATH_DOMAIN, "exp", x, 0.0, NAN);
    double r = std::exp(x);
    if (std::isinf(r)) return report(MATH_OVERFLOW, "exp", x, 0.0, r);
    return r;   // underflow to 0 is no error
}

double rt_log(double x)
{
    if (std::isnan(x) || x < 0.0 || std::isinf(x)) return report(MATH_DOMAIN, "log", x, 0.0, NAN);
    // Matches -0.0 as well, which the `x < 0.0` test above lets through.
    if (x == 0.0) return report(MATH_SING, "log", x, 0.0, -HUGE_VAL);
    return std::log(x);
}

double rt_log10(double x)
{
    if (std::isnan(x) || x < 0.0 || std::isinf(x)) return report(MATH_DOMAIN, "log10", x, 0.0, NAN);
    if (x == 0.0) return report(MATH_SING, "log10", x, 0.0, -HUGE_VAL);
    return std::log10(x);
}

double rt_pow(double x, double y)
{
    // Tested first because the host's pow returns 1 for pow(1, NaN) and pow(NaN, 0), which would
    // hide the NaN.
    if (std::isnan(x) || std::isnan(y)) return report(MATH_DOMAIN, "pow", x, y, NAN);
    if (x == 0.0 && y < 0.0) return report(MATH_DOMAIN, "pow", x, y, HUGE_VAL);
    // A negative base needs a whole exponent: pow(-8, 0.5) is reported, pow(-8, 3) goes on to give
    // -512.
    if (x < 0.0 && std::isfinite(y) && y != std::floor(y)) return report(MATH_DOMAIN, "pow", x, y, NAN);
    double r = std::pow(x, y);
    // An infinite operand may rightly give an infinite result, so only finite operands make it an
    // overflow.
    if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) return report(MATH_OVERFLOW, "pow", x, y, r);
    return r;
}

double rt_sqrt(double x)
{
    if (std::isnan(x) || x < 0.0) return report(MATH_DOMAIN, "sqrt", x, 0.0, NAN);
    return std::sqrt(x);
}

double rt_fmod(double x, double y)
{
    // An infinite y is allowed: the remainder is then x itself.
    if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0.0) return report(MATH_DOMAIN, "fmod", x, y, NAN);
    return std::fmod(x, y);
}

double rt_hypot(double x, double y)
{
    double r = std::hypot(x, y);
    if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) return report(MATH_OVERFLOW, "hypot", x, y, r);
    return r;
}

namespace {
inline bool badl(long double x) { return std::isinf(x) || std::isnan(x); }
constexpr long double kTotalLossL = 9223372036854775808.0L;
}

long double rt_sinl(long double x)
{
    // The name has no "l" suffix because the default handler compares it with "sin", "cos" and
    // "log".
    if (badl(x)) return report(MATH_DOMAIN, "sin", static_cast<double>(x), 0.0, NAN);
    if (std::fabs(x) >= kTotalLossL) return report(MATH_TLOSS, "sin", static_cast<double>(x), 0.0, 0.0);
    return std::sin(x);
}

long double rt_cosl(long double x)
{
    if (badl(x)) return report(MATH_DOMAIN, "cos", static_cast<double>(x), 0.0, NAN);
    if (std::fabs(x) >= kTotalLossL) return report(MATH_TLOSS, "cos", static_cast<double>(x), 0.0, 0.0);
    return std::cos(x);
}

long double rt_expl(long double x)
{
    if (std::isnan(x)) return report(MATH_DOMAIN, "exp", static_cast<double>(x), 0.0, NAN);
    long double r = std::exp(x);
    // Tested in long double, so where that type has the wider range an argument of 1000 passes
    // here although rt_exp reports it.
    if (std::isinf(r)) return report(MATH_OVERFLOW, "exp", static_cast<double>(x), 0.0, HUGE_VAL);
    return r;
}

long double rt_logl(long double x)
{
    if (std::isnan(x) || x < 0.0L || std::isinf(x)) return report(MATH_DOMAIN, "log", static_cast<double>(x), 0.0, NAN);
    if (x == 0.0L) return report(MATH_SING, "log", 0.0, 0.0, -HUGE_VAL);
    return std::log(x);
}

long double rt_powl(long double x, long double y)
{
    // The narrowed copies serve the record only; the tests use the full values, since a tiny long
    // double can become 0 as a double.
    double dx = static_cast<double>(x), dy = static_cast<double>(y);
    if (std::isnan(x) || std::isnan(y)) return report(MATH_DOMAIN, "pow", dx, dy, NAN);
    if (x == 0.0L && y < 0.0L) return report(MATH_DOMAIN, "pow", dx, dy, HUGE_VAL);
    if (x < 0.0L && std::isfinite(y) && y != std::floor(y)) return report(MATH_DOMAIN, "pow", dx, dy, NAN);
    long double r = std::pow(x, y);
    if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) return report(MATH_OVERFLOW, "pow", dx, dy, HUGE_VAL);
    return r;
}

long double rt_sqrtl(long double x)
{
    if (std::isnan(x) || x < 0.0L) return report(MATH_DOMAIN, "sqrt", static_cast<double>(x), 0.0, NAN);
    return std::sqrt(x);
}

long double rt_atan2l(long double y, long double x)
{
    if (std::isnan(x) || std::isnan(y) || (x == 0.0L && y == 0.0L))
        return report(MATH_DOMAIN, "atan2", static_cast<double>(y), static_cast<double>(x), 0.0);
    return std::atan2(y, x);
}

// ---- Private temporary directory ----
namespace {
// Empty means that no directory exists. Callers get a reference to this string, so a removal also
// empties what they see through it.
std::string g_temp_dir;
std::mutex g_temp_lock;
bool g_temp_atexit = false;

// Null and empty names are refused before stat, so an unset TMPDIR can be passed straight in.
// Creating entries needs both write and search permission.
bool usable_dir(const char* d)
{
    struct stat st;
    return d && *d && ::stat(d, &st) == 0 && S_ISDIR(st.st_mode) && ::access(d, W_OK | X_OK) == 0;
}

// remove deletes files and empty directories alike; a nonzero result stops the walk.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void remove_at_exit() { remove_private_temp_dir(); }
}   // namespace

const std::string& private_temp_dir(const char* parent)
{
    std::lock_guard<std::mutex> guard(g_temp_lock);
    // Once a directory exists, `parent` is ignored.
    if (!g_temp_dir.empty()) return g_temp_dir;
    const char* base = nullptr;
    if (usable_dir(parent)) base = parent;
    else if (usable_dir(std::getenv("TMPDIR"))) base = std::getenv("TMPDIR");
    else base = "/tmp";
    std::string templ = base;
    while (templ.size() > 1 && templ.back() == '/') templ.pop_back();
    templ += "/pelgrave-XXXXXX";
    // mkdtemp writes the final name over the six X's, so it needs a writable, terminated buffer.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // The string is still empty here, and the next call tries again.
    if (::mkdtemp(buf.data()) == nullptr) return g_temp_dir;
    g_temp_dir = buf.data();
    // The flag outlives a removal, so a directory made afterwards does not register the exit
    // handler twice.
    if (!g_temp_atexit) {
        g_temp_atexit = true;
        std::atexit(remove_at_exit);
    }
    return g_temp_dir;
}

// The walk visits contents before their directory, which must be empty to be removed, and does not
// follow symbolic links, so their targets stay.
void remove_private_temp_dir()
{
    std::lock_guard<std::mutex> guard(g_temp_lock);
    // Makes the exit handler harmless after an explicit removal.
    if (g_temp_dir.empty()) return;
    ::nftw(g_temp_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    g_temp_dir.clear();
}
