// Single instructions of the x87 floating-point unit, as inline functions on
// long double (the unit's 80-bit extended format), and a scope that sets the
// unit's rounding to truncation and restores the previous control word on
// every exit.
//
// Values pass through the asm operands, so code between the set and the
// restore of the control word depends on them and cannot be moved across.
#pragma once
#include <cfloat>
#include <cstdint>

static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended format");
#if !defined(__x86_64__)
#error "the x87 kernels are built for x86-64 only"
#endif

// Partial remainder of x by y, carrying the sign of x (repeated until
// complete).
inline long double x87_fprem(long double x, long double y)
{
    long double r;
    asm("1: fprem\n\t"
        "fnstsw %%ax\n\t"
        "testw $0x400, %%ax\n\t"
        "jnz 1b"
        : "=t"(r)
        : "0"(x), "u"(y)
        : "ax", "cc");
    return r;
}

// sin and cos together.  The instruction takes |x| < 2^63 only; a larger
// argument is first reduced by 2 pi, so the register stack always holds
// exactly the two results.
inline void x87_fsincos(long double x, long double* s, long double* c)
{
    if (!(x < 0x1p63L && x > -0x1p63L) && x == x) {
        long double two_pi;
        asm("fldpi\n\tfadd %%st(0), %%st" : "=t"(two_pi));
        x = x87_fprem(x, two_pi);
    }
    long double sv, cv;
    asm("fsincos" : "=t"(cv), "=u"(sv) : "0"(x));
    *s = sv;
    *c = cv;
}

// atan2(y, x) by the partial arctangent of any quadrant.
inline long double x87_fpatan(long double y, long double x)
{
    long double r;
    asm("fpatan" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

// y * log2(x).
inline long double x87_fyl2x(long double y, long double x)
{
    long double r;
    asm("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

// 2^x - 1 for -1 <= x <= 1.
inline long double x87_f2xm1(long double x)
{
    long double r;
    asm("f2xm1" : "=t"(r) : "0"(x));
    return r;
}

// x * 2^trunc(n).
inline long double x87_fscale(long double x, long double n)
{
    long double r;
    asm("fscale" : "=t"(r) : "0"(x), "u"(n));
    return r;
}

// Round to an integer by the current rounding mode.
inline long double x87_frndint(long double x)
{
    long double r;
    asm("frndint" : "=t"(r) : "0"(x));
    return r;
}

inline long double x87_ln2()
{
    long double r;
    asm("fldln2" : "=t"(r));
    return r;
}

inline long double x87_pi()
{
    long double r;
    asm("fldpi" : "=t"(r));
    return r;
}

inline uint16_t x87_control_word()
{
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

// Stores v as a double by the current rounding mode.
inline double x87_store_double(long double v)
{
    double d;
    asm volatile("fstpl %0" : "=m"(d) : "t"(v) : "st");
    return d;
}

// While it lives, the unit rounds toward zero.  Pass the first value of the
// computation through begin() and every result through store()/end() so the
// arithmetic stays between the two control-word loads.
class X87Truncation {
public:
    X87Truncation() : saved_(x87_control_word()) {}
    ~X87Truncation() { restore(); }
    X87Truncation(const X87Truncation&) = delete;
    X87Truncation& operator=(const X87Truncation&) = delete;

    long double begin(long double v)
    {
        uint16_t cw = static_cast<uint16_t>(saved_ | 0x0C00);
        asm volatile("fldcw %1" : "+t"(v) : "m"(cw));
        active_ = true;
        return v;
    }
    // Ties v to the restore point: the value is final before the old
    // rounding comes back.
    long double end(long double v)
    {
        asm volatile("fldcw %1" : "+t"(v) : "m"(saved_));
        active_ = false;
        return v;
    }
    void restore()
    {
        if (active_) {
            asm volatile("fldcw %0" : : "m"(saved_));
            active_ = false;
        }
    }

private:
    uint16_t saved_;
    bool active_ = false;
};
