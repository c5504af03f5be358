// The orbit types' set-ups and steps.
#include <cmath>
#include <cstring>

#include "formulas/fixed_point.h"
#include "formulas/fn_slots.h"
#include "formulas/type_routines.h"
#include "formulas/type_table.h"
#include "platform/runtime.h"
#include "special/inverse_julia.h"
#include "special/orbits.h"
#include "state/engine_state.h"
#include "state/formula_state.h"

namespace {

// Computes the point sequences of the orbit types, in doubles or in fixed point. A set-up fills
// the shared orbit_state with defaults, lets the type's name override them, then deals
// param_values out to the coefficients and multiplies some by the time step. The steps then
// advance a point in place through untyped pointers, which must address doubles for the float
// steps and int32_t for the fixed ones. Set-up has to come before the first step. A step returns 0
// to go on; the torus steps return 1 once their last orbit is done.
int32_t fx(double v) { return double_times_fixed_one(v, fixed_shift); }
int32_t fm(int32_t a, int32_t b) { return fixed_multiply(a, b, fixed_shift); }
int32_t add(int32_t a, int32_t b) { return wrap_add(a, b); }
int32_t sub(int32_t a, int32_t b) { return wrap_sub(a, b); }

// Zero gets its own result, so the steps that multiply by this sign have f = 0 at x = 0.
double sign_of(double v) { return v < 0 ? -1.0 : v == 0 ? 0.0 : 1.0; }

// The row's name without the floating-point twin's "*".
const char* base_name()
{
    const char* n = current_type_entry != nullptr && current_type_entry->name != nullptr ? current_type_entry->name : "";
    return n[0] == '*' ? n + 1 : n;
}

// Compares without the leading star, so a type and its floating-point twin share one branch in the
// settings.
bool is(const char* name) { return std::strcmp(base_name(), name) == 0; }
bool is_one_of(std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (is(n))
            return true;
    return false;
}

// Says how param_values are dealt out: lorenz takes p[0] as the time step and p[1] to p[3] as a, b
// and c; henon has no time step and takes p[0] to p[3] as a to d; kam adds the orbit counters and
// the rotation's sine and cosine.
enum class Staging { lorenz, henon, kam };

// The type-specific settings; the start as doubles.
Staging type_settings()
{
    // Changes only what differs from the defaults common_setup has just stored. A name that
    // matches no branch keeps those defaults and gets the henon layout.
    OrbitState& s = orbit_state;
    if (is("lorenz")) {
        s.projection = 1;
        return Staging::lorenz;
    }
    if (is("lorenz3d"))
        return Staging::lorenz;
    if (is("rossler3d")) {
        s.skip_points = 500;
        return Staging::lorenz;
    }
    if (is_one_of({"lorenz3d1", "lorenz3d3", "lorenz3d4"})) {
        s.skip_points = 750;
        return Staging::lorenz;
    }
    if (is_one_of({"henon", "pickover"})) {
        s.connect = 0;
        return Staging::henon;
    }
    if (is("gingerbreadman")) {
        s.connect = 0;
        // The first two parameters are the start point here. The lorenz layout copies them into dt
        // and a as well, but this type's step reads neither.
        s.start[0] = param_values[0];
        s.start[1] = param_values[1];
        return Staging::lorenz;
    }
    if (is_one_of({"kamtorus", "kamtorus3d"})) {
        s.connect = 0;
        s.start[0] = s.start[1] = s.start[2] = 0;
        s.point_limit = 1;
        return Staging::kam;
    }
    if (is_one_of({"hopalong", "martin", "chip", "quadruptwo", "threeply"})) {
        s.connect = 0;
        s.start[0] = s.start[1] = s.start[2] = 0;
        return Staging::henon;
    }
    if (is_one_of({"icons", "icons3d"})) {
        s.connect = 0;
        s.skip_points = 2000;
        s.icons_steps = icons_power_steps(param_values[5]);
        // The start must lie off the origin: at (0, 0) each term of the icons step is zero and the
        // point would never move.
        s.start[0] = 0.01;
        s.start[1] = 0.003;
        s.start[2] = 1;
        return Staging::henon;
    }
    if (is("latoocarfian")) {
        s.connect = 0;
        return Staging::lorenz;
    }
    if (is("julia_inverse")) {
        s.connect = 0;
        return Staging::henon;
    }
    return Staging::henon;
}

}  // namespace

// The step between torus orbits has to be positive, or the orbit value would never climb past its
// end value in param_c.
double kam_step_drawn(double p) { return p <= 0 ? 0.01 : p; }

int32_t icons_power_steps(double degree)
{
    // Counts the multiplications that raise x + iy to the power degree - 1. Degree 5 gives 3
    // steps, and three multiplications starting from the first power reach the fourth. Fractions
    // are dropped, a degree below 3 gives 0, and the cap is INT16_MAX - 1.
    return degree >= 3 ? int32_t(std::min(std::floor(degree) - 2, double(INT16_MAX - 1))) : 0;
}

namespace {

void common_setup(bool fixed)
{
    OrbitState& s = orbit_state;
    // Defaults go in before type_settings, which overwrites some of them; the other order would
    // undo the type's own values.
    s.point_limit = 0;
    s.connect = 1;
    s.skip_points = 100;
    s.projection = 2;
    s.start[0] = s.start[1] = s.start[2] = 1;
    const Staging staging = type_settings();
    const double* p = param_values;
    switch (staging) {
    case Staging::lorenz:
        s.dt = p[0];
        s.param_a = p[1];
        s.param_b = p[2];
        s.param_c = p[3];
        s.param_d = 0;
        break;
    case Staging::henon:
        s.dt = 0;
        s.param_a = p[0];
        s.param_b = p[1];
        s.param_c = p[2];
        s.param_d = p[3];
        break;
    case Staging::kam:
        // Written back to param_values, which p points to, so param_b below receives the corrected
        // step.
        param_values[1] = kam_step_drawn(param_values[1]);
        s.dt = 0;
        s.param_a = p[0];
        s.param_b = p[1];
        s.param_c = p[2];
        s.param_d = 0;
        s.kam_points_per_orbit = trunc_to_s32(p[3]);
        // The counter starts full, so for counts that fit in 16 bits the first step already opens
        // an orbit and replaces the zero start point.
        s.kam_count = int16_t(uint16_t(uint32_t(s.kam_points_per_orbit)));
        s.sin_a = std::sin(p[0]);
        s.cos_a = std::cos(p[0]);
        s.kam_orbit = 0;
        s.kam_orbit_fixed = 0;
        break;
    }
    // These depend on the parameters alone, so they are worked out once here and not at each step.
    if (is("threeply")) {
        s.threeply_cos_b = std::cos(p[1]);
        s.threeply_sin_abc = std::sin(p[0] + p[1] + p[2]);
    }
    if (fixed) {
        // The fixed steps read only these copies, which must be made after the switch has settled
        // the double values. The products with dt are formed in fixed point too.
        for (int i = 0; i < 3; ++i)
            s.start_fixed[i] = fx(s.start[i]);
        s.dt_fixed = fx(s.dt);
        s.a_fixed = fx(s.param_a);
        s.b_fixed = fx(s.param_b);
        s.c_fixed = fx(s.param_c);
        s.d_fixed = fx(s.param_d);
        s.sin_a_fixed = fx(s.sin_a);
        s.cos_a_fixed = fx(s.cos_a);
        s.a_dt_fixed = fm(s.a_fixed, s.dt_fixed);
        s.b_dt_fixed = fm(s.b_fixed, s.dt_fixed);
        s.c_dt_fixed = fm(s.c_fixed, s.dt_fixed);
    }
    s.a_dt = s.param_a * s.dt;
    s.b_dt = s.param_b * s.dt;
    s.c_dt = s.param_c * s.dt;
}

DoubleComplex fn_of_real(int k, double v)
{
    // The chosen function takes its argument from operand_top and leaves its result there, so the
    // previous content of operand_top is lost.
    operand_top->d = DoubleComplex{v, 0.0};
    chosen_fn_float[k]();
    return operand_top->d;
}

}  // namespace

int16_t orbit_setup_float()
{
    common_setup(false);
    // Inverse Julia needs its own preparation on top of the common one, and its result becomes the
    // result of the set-up.
    if (current_type_entry->calc_routine == inverse_julia_draw)
        return inverse_julia_setup(false);
    return 1;
}

int16_t orbit_setup_fixed()
{
    common_setup(true);
    if (current_type_entry->calc_routine == inverse_julia_draw)
        return inverse_julia_setup(true);
    return 1;
}

// ---- Steps ----

int16_t lorenz_step_float(void* px, void* py, void* pz)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py), &z = *static_cast<double*>(pz);
    const OrbitState& s = orbit_state;
    // One Euler step of x' = a(y - x), y' = bx - y - xz, z' = xy - cz. The new values wait in
    // locals because each formula needs the old point. With dt 0.02, a 5, b 15 and c 1, the point
    // (1, 1, 1) goes to (1, 1.26, 1).
    const double nx = x + s.a_dt * (y - x);
    const double ny = y + s.b_dt * x - s.dt * y - s.dt * x * z;
    const double nz = z + s.dt * x * y - s.c_dt * z;
    x = nx;
    y = ny;
    z = nz;
    return 0;
}

int16_t lorenz_step_fixed(void* px, void* py, void* pz)
{
    int32_t &x = *static_cast<int32_t*>(px), &y = *static_cast<int32_t*>(py), &z = *static_cast<int32_t*>(pz);
    const OrbitState& s = orbit_state;
    const int32_t nx = add(x, fm(s.a_dt_fixed, sub(y, x)));
    // The triple product multiplies by dt first; with dt below 1 this keeps the intermediate value
    // smaller than x times z would be.
    const int32_t ny = sub(sub(add(y, fm(s.b_dt_fixed, x)), fm(s.dt_fixed, y)), fm(z, fm(x, s.dt_fixed)));
    const int32_t nz = sub(add(z, fm(x, fm(y, s.dt_fixed))), fm(s.c_dt_fixed, z));
    x = nx;
    y = ny;
    z = nz;
    return 0;
}

int16_t rossler_step_float(void* px, void* py, void* pz)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py), &z = *static_cast<double*>(pz);
    const OrbitState& s = orbit_state;
    // One Euler step of x' = -y - z, y' = x + ay, z' = b + (x - c)z, again entirely from the old
    // point.
    const double nx = x - s.dt * y - s.dt * z;
    const double ny = y + s.dt * x + s.a_dt * y;
    const double nz = z + s.b_dt + (s.dt * x - s.c_dt) * z;
    x = nx;
    y = ny;
    z = nz;
    return 0;
}

int16_t rossler_step_fixed(void* px, void* py, void* pz)
{
    int32_t &x = *static_cast<int32_t*>(px), &y = *static_cast<int32_t*>(py), &z = *static_cast<int32_t*>(pz);
    const OrbitState& s = orbit_state;
    const int32_t nx = sub(sub(x, fm(s.dt_fixed, y)), fm(s.dt_fixed, z));
    const int32_t ny = add(add(y, fm(s.dt_fixed, x)), fm(s.a_dt_fixed, y));
    const int32_t nz = add(add(z, s.b_dt_fixed), fm(sub(fm(x, s.dt_fixed), s.c_dt_fixed), z));
    x = nx;
    y = ny;
    z = nz;
    return 0;
}

int16_t henon_step_float(void* px, void* py, void* pz)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py), &z = *static_cast<double*>(pz);
    const OrbitState& s = orbit_state;
    // With a 1.4 and b 0.3, the point (1, 1) goes to (0.6, 0.3), and z keeps the previous x, 1.
    const double nx = 1 + y - s.param_a * x * x;
    const double ny = s.param_b * x;
    z = x;
    x = nx;
    y = ny;
    return 0;
}

int16_t henon_step_fixed(void* px, void* py, void* pz)
{
    int32_t &x = *static_cast<int32_t*>(px), &y = *static_cast<int32_t*>(py), &z = *static_cast<int32_t*>(pz);
    const OrbitState& s = orbit_state;
    const int32_t nx = sub(add(fixed_one, y), fm(s.a_fixed, fm(x, x)));
    const int32_t ny = fm(s.b_fixed, x);
    z = x;
    x = nx;
    y = ny;
    return 0;
}

int16_t pickover_step_float(void* px, void* py, void* pz)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py), &z = *static_cast<double*>(pz);
    const OrbitState& s = orbit_state;
    // The old z scales both new coordinates, so z is replaced only after they are computed.
    const double nx = rt_sin(s.param_a * y) - z * rt_cos(s.param_b * x);
    const double ny = z * rt_sin(s.param_c * x) - rt_cos(s.param_d * y);
    const double nz = rt_sin(x);
    x = nx;
    y = ny;
    z = nz;
    return 0;
}

int16_t gingerbreadman_step_float(void* px, void* py, void* pz)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py), &z = *static_cast<double*>(pz);
    const double nx = 1 - y + std::fabs(x);
    // y and z must take the old x before it is overwritten: (-0.1, 0) goes to (1.1, -0.1).
    y = x;
    z = x;
    x = nx;
    return 0;
}

namespace {

// The hopalong family: new x = y - f(x), new y = a - x, new z = x.
int16_t hop(void* px, void* py, void* pz, double f)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py), &z = *static_cast<double*>(pz);
    // Computed before y changes, since it needs the old y. From the origin with f = 0, the first
    // step gives (0, a) and the next (a, a).
    const double nx = y - f;
    y = orbit_state.param_a - x;
    z = x;
    x = nx;
    return 0;
}

double sqr(double v) { return v * v; }

}  // namespace

int16_t hopalong_step_float(void* px, void* py, void* pz)
{
    const double x = *static_cast<double*>(px);
    const OrbitState& s = orbit_state;
    // The root is taken of a magnitude and then given the sign of x: with b 1 and c 0, x = 4 gives
    // 2 and x = -4 gives -2.
    return hop(px, py, pz, sign_of(x) * rt_sqrt(std::fabs(s.param_b * x - s.param_c)));
}

int16_t martin_step_float(void* px, void* py, void* pz)
{
    return hop(px, py, pz, rt_sin(*static_cast<double*>(px)));
}

int16_t chip_step_float(void* px, void* py, void* pz)
{
    const double x = *static_cast<double*>(px);
    const OrbitState& s = orbit_state;
    // The cosine uses |bx - c| and the arctangent |cx - b|, with b and c swapped. Both logarithms
    // are squared, so their signs do not matter.
    const double f = sign_of(x) * rt_cos(sqr(rt_log(std::fabs(s.param_b * x - s.param_c)))) *
                     rt_atan(sqr(rt_log(std::fabs(s.param_c * x - s.param_b))));
    return hop(px, py, pz, f);
}

int16_t quadruptwo_step_float(void* px, void* py, void* pz)
{
    const double x = *static_cast<double*>(px);
    const OrbitState& s = orbit_state;
    // Unlike chip, the sine takes its logarithm unsquared, so here its sign counts.
    const double f = sign_of(x) * rt_sin(rt_log(std::fabs(s.param_b * x - s.param_c))) *
                     rt_atan(sqr(rt_log(std::fabs(s.param_c * x - s.param_b))));
    return hop(px, py, pz, f);
}

int16_t threeply_step_float(void* px, void* py, void* pz)
{
    const double x = *static_cast<double*>(px);
    const OrbitState& s = orbit_state;
    const double f = sign_of(x) * std::fabs(rt_sin(x) * s.threeply_cos_b - x * s.threeply_sin_abc + s.param_c);
    return hop(px, py, pz, f);
}

int16_t kamtorus_step_float(void* px, void* py, void* pz)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py), &z = *static_cast<double*>(pz);
    OrbitState& s = orbit_state;
    const int16_t old = s.kam_count;
    s.kam_count = int16_t(uint16_t(old + 1));
    // Opens the next orbit once the counter has reached the limit. The opening step also yields a
    // point, so a limit of 100 gives 101 steps per orbit: the opening one and those with old = 0
    // to 99.
    if (int32_t(old) >= s.kam_points_per_orbit) {
        s.kam_orbit += s.param_b;
        // Each orbit starts on the diagonal at a third of the orbit value, while z holds the value
        // itself until the next orbit.
        x = y = s.kam_orbit * (1.0 / 3.0);
        z = s.kam_orbit;
        s.kam_count = 0;
        if (s.kam_orbit > s.param_c)
            return 1;
    }
    // Subtracts x squared from y, then rotates the pair (x, u) by the angle whose sine and cosine
    // the set-up stored.
    const double u = y - x * x;
    const double nx = x * s.cos_a - u * s.sin_a;
    const double ny = x * s.sin_a + u * s.cos_a;
    x = nx;
    y = ny;
    return 0;
}

int16_t kamtorus_step_fixed(void* px, void* py, void* pz)
{
    int32_t &x = *static_cast<int32_t*>(px), &y = *static_cast<int32_t*>(py), &z = *static_cast<int32_t*>(pz);
    OrbitState& s = orbit_state;
    const int16_t old = s.kam_count;
    s.kam_count = int16_t(uint16_t(old + 1));
    if (int32_t(old) >= s.kam_points_per_orbit) {
        s.kam_orbit_fixed = add(s.kam_orbit_fixed, s.b_fixed);
        // Integer division drops the remainder, so this start can differ slightly from the float
        // step's.
        x = y = s.kam_orbit_fixed / 3;
        z = s.kam_orbit_fixed;
        s.kam_count = 0;
        if (s.kam_orbit_fixed > s.c_fixed)
            return 1;
    }
    const int32_t u = sub(y, fm(x, x));
    const int32_t nx = sub(fm(x, s.cos_a_fixed), fm(u, s.sin_a_fixed));
    const int32_t ny = add(fm(x, s.sin_a_fixed), fm(u, s.cos_a_fixed));
    x = nx;
    y = ny;
    return 0;
}

int16_t lorenz3d1_step_float(void* px, void* py, void* pz)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py), &z = *static_cast<double*>(pz);
    const OrbitState& s = orbit_state;
    // r is the length of (x, y). The dx, dy and dz below are increments, all computed from the old
    // point before any is added.
    const double r = std::sqrt(x * x + y * y);
    const double dx = -(s.a_dt + s.dt) * x + (s.dt - s.a_dt) * r + (s.a_dt - s.b_dt) * y + s.dt * y * z;
    const double dy = (s.a_dt + s.b_dt - s.dt * z) * r - s.dt * x * z - (s.a_dt + s.dt) * y + (s.b_dt - s.a_dt) * x;
    const double dz = s.dt * y / 2 - s.c_dt * z;
    x += dx;
    y += dy;
    z += dz;
    return 0;
}

int16_t lorenz3d3_step_float(void* px, void* py, void* pz)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py), &z = *static_cast<double*>(pz);
    const OrbitState& s = orbit_state;
    const double r = std::sqrt(x * x + y * y);
    // x2y2 and twice xy are the real and imaginary parts of (x + iy) squared. Since dx and dy
    // divide by 3r, x and y must not both be zero; the start (1, 1) gives r of about 1.414.
    const double x2y2 = x * x - y * y, xy = x * y;
    const double dx = ((s.dt - s.a_dt) * x2y2 + 2 * (s.a_dt + s.b_dt - s.dt * z) * xy) / (3 * r) +
                      ((s.a_dt - s.b_dt + s.dt * z) * y - (s.a_dt + s.dt) * x) / 3;
    const double dy = ((s.a_dt + s.b_dt - s.dt * z) * x2y2 + 2 * (s.a_dt - s.dt) * xy) / (3 * r) +
                      ((s.b_dt - s.dt * z - s.a_dt) * x - (s.a_dt + s.dt) * y) / 3;
    const double dz = s.dt * y * (3 * x * x - y * y) / 2 - s.c_dt * z;
    x += dx;
    y += dy;
    z += dz;
    return 0;
}

int16_t lorenz3d4_step_float(void* px, void* py, void* pz)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py), &z = *static_cast<double*>(pz);
    const OrbitState& s = orbit_state;
    // Divisor of dx and dy, so x and y must not both be zero here either; the start (1, 1) gives
    // 4.
    const double sq = 2 * (x * x + y * y);
    const double dx = ((((2 * s.a_dt - s.dt * z + s.b_dt) * x + (s.a_dt - 2 * s.dt) * y) * y - s.a_dt * x * x) * x +
                       (s.dt * z - s.b_dt) * y * y * y) / sq;
    const double dy = ((((s.dt * z - 2 * s.a_dt - s.b_dt) * y + (s.a_dt - 2 * s.dt) * x) * x - s.a_dt * y * y) * y +
                       (s.b_dt - s.dt * z) * x * x * x) / sq;
    // The first term is dt times half the imaginary part of (x + iy) to the fourth power;
    // lorenz3d3 uses the third power in the same place and lorenz3d1 the first.
    const double dz = 2 * s.dt * x * y * (x * x - y * y) - s.c_dt * z;
    x += dx;
    y += dy;
    z += dz;
    return 0;
}

int16_t icons_step_float(void* px, void* py, void* pz)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py), &z = *static_cast<double*>(pz);
    const double lambda = param_values[0], alpha = param_values[1], beta = param_values[2];
    const double gamma = param_values[3], omega = param_values[4];
    const double m = x * x + y * y;
    double wr = x, wi = y;
    // (A power that has reached 0 or no number stays there.)
    for (int32_t k = orbit_state.icons_steps; k > 0; --k) {
        // Complex multiplication by x + iy; the new real part waits in r because the next line
        // still needs the old wr.
        const double r = wr * x - wi * y;
        wi = wi * x + wr * y;
        wr = r;
        if (std::isnan(wr) || (wr == 0 && wi == 0))
            break;
    }
    // wr + i wi is now the power degree - 1, so the bracket is the real part of the full power,
    // for degrees of 3 and up.
    const double p = lambda + alpha * m + beta * (wr * x - wi * y);
    const double nx = p * x + gamma * wr - omega * y;
    const double ny = p * y - gamma * wi + omega * x;
    x = nx;
    y = ny;
    // The squared distance of the old point from the origin, not of the new one.
    z = m;
    return 0;
}

int16_t latoocarfian_step_float(void* px, void* py, void*)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py);
    const double a = param_values[0], b = param_values[1], c = param_values[2], d = param_values[3];
    // Slots 0 and 1 make the new x and slots 2 and 3 the new y, keeping only real parts. The
    // parameters come straight from param_values, and z is left untouched.
    const double nx = fn_of_real(0, b * y).x + c * fn_of_real(1, b * x).x;
    const double ny = fn_of_real(2, a * x).x + d * fn_of_real(3, a * y).x;
    x = nx;
    y = ny;
    return 0;
}
