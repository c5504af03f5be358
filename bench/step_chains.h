// The chains of bench/arithmetic_latency.cpp: multiply, subtract, add
// triples, each operation waiting for the one before, in x87 and in SSE
// arithmetic; bench/fast_loops.cpp measures the 387 loop against the x87
// chain in the same run.
#pragma once
#include <chrono>

// Multiply by 1, subtract 0, add 0: the values stay normal and the same, so
// each instruction's time is its latency.  Eight triples a round.
inline void x87_step_chain(long rounds)
{
    asm volatile(
        "fldz\n\t"
        "fld1\n\t"
        "fld1\n"                                  // v 1 0
        "1:\n\t"
        ".rept 8\n\t"
        "fmul %%st(1), %%st\n\t"
        "fsub %%st(2), %%st\n\t"
        "fadd %%st(2), %%st\n\t"
        ".endr\n\t"
        "dec %0\n\t"
        "jnz 1b\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)"
        : "+r"(rounds));
}

inline void sse_step_chain(long rounds)
{
    double v = 1.0;
    const double one = 1.0, zero = 0.0;
    asm volatile(
        "1:\n\t"
        ".rept 8\n\t"
        "mulsd %2, %1\n\t"
        "subsd %3, %1\n\t"
        "addsd %3, %1\n\t"
        ".endr\n\t"
        "dec %0\n\t"
        "jnz 1b"
        : "+r"(rounds), "+x"(v)
        : "x"(one), "x"(zero));
}

// Nanoseconds per triple of one chain of 20 million rounds.
inline double step_chain_ns(void (*chain)(long))
{
    constexpr long rounds = 20000000;
    const auto t0 = std::chrono::steady_clock::now();
    chain(rounds);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
           static_cast<double>(rounds * 8);
}
