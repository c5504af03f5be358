#!/usr/bin/env python3
"""Reference counts of the synchronous-orbit method's extended pixel loop.

Each case runs z -> z^2 + c in exact rational arithmetic, in blocks of eight
steps, with the block budget, the optional periodicity check against a
minimum step, the escape test x^2 + y^2 >= 16 after each block and the
escape-step estimate n + 1 + 8j - bits(e // 8), e being the base-2 exponent
of x^2 + y^2 (m * 2^e with 1/2 <= m < 1), the index clamped to 255.

Every case is checked to stay far from rounding: no comparison that decides
the result lies within a relative 1e-9 of its threshold, so the 80-bit loop
must give the same count.  Standard library only.

Writes tests/data/soi/iterate_point.txt: one case a line,
    c_re c_im z_re z_im n maxiter last_inside min_step -> count last_inside_after
with every number a dyadic fraction p/q.

Usage: iterate_point.py [output path]
"""
import os
import sys
from fractions import Fraction as F

MARGIN = F(1, 10**9)


def bit_length(k):
    return k.bit_length()


def exponent(m):
    """e with m = f * 2^e, 1/2 <= f < 1 (m > 0)."""
    e = m.numerator.bit_length() - m.denominator.bit_length()
    # 2^(e-1) <= m < 2^(e+1); settle the one step.
    while m >= F(2) ** e:
        e += 1
    while m < F(2) ** (e - 1):
        e -= 1
    return e


def far(a, b):
    """a and b differ by more than the margin, relative to b."""
    return abs(a - b) > MARGIN * abs(b) if b != 0 else a != 0


def iterate(c, z, n, maxiter, last_inside, min_step):
    left = maxiter - n
    blocks = 1 if left <= 0 else (left + 7) // 8
    periodic = last_inside == 1
    x, y = z
    sx, sy = x, y
    interval, countdown = 8, 8
    j = 0
    while True:
        j += 1
        for _ in range(8):
            x, y = x * x - y * y + c[0], 2 * x * y + c[1]
        if periodic:
            dx, dy = abs(x - sx), abs(y - sy)
            assert far(dx, min_step) and far(dy, min_step), "periodicity test too close"
            if dx < min_step and dy < min_step:
                return 0, 1
            countdown -= 8
            if countdown <= 0:
                sx, sy = x, y
                interval *= 2
                countdown = interval
        m = x * x + y * y
        assert far(m, F(16)), "escape test too close"
        if m >= 16:
            e = exponent(m)
            assert far(m, F(2) ** (e - 1)), "exponent too close to a power of two"
            index = min(e // 8, 255)
            return n + 1 + 8 * j - bit_length(index), 0
        if j >= blocks:
            return 0, 1


def q(text):
    return F(text)


# (c, z, n, maxiter, last_inside, min_step), each orbit needing at most two
# blocks so that the rationals stay small.
CASES = [
    # c = 1, z = 1: escapes in the first block, 4.
    ((q("1"), q("0")), (q("1"), q("0")), 1, 1000, 0, q("1/1024")),
    ((q("1"), q("0")), (q("1"), q("0")), 1, 1000, 1, q("1/1024")),
    # First-block escapes from various starts and n.
    ((q("1/2"), q("1/4")), (q("1/2"), q("1/4")), 1, 1000, 0, q("1/1024")),
    ((q("-1/2"), q("3/4")), (q("1/4"), q("5/8")), 7, 1000, 0, q("1/1024")),
    ((q("0"), q("1")), (q("3/4"), q("3/4")), 20, 1000, 0, q("1/1024")),
    ((q("3/2"), q("-1/2")), (q("3/2"), q("-1/2")), 3, 1000, 0, q("1/1024")),
    ((q("-2"), q("1/8")), (q("-2"), q("1/8")), 1, 1000, 0, q("1/1024")),
    # A start already outside radius 4 still runs its first block.
    ((q("0"), q("0")), (q("5"), q("0")), 4, 1000, 0, q("1/1024")),
    # Far outside: the exponent index passes 255 (clamped), and an overflow
    # of the 80-bit range (the loop sees infinity) gives the same count.
    ((q("0"), q("0")), (q("1000"), q("0")), 1, 1000, 0, q("1/1024")),
    ((q("0"), q("0")), (q("1") * 10**20, q("0")), 1, 1000, 0, q("1/1024")),
    # c = 5/16 creeps past the cusp and escapes in the second block.
    ((q("5/16"), q("0")), (q("0"), q("0")), 0, 16, 0, q("1/1024")),
    # ... but with a budget of one block (maxiter - n = 8) it is inside.
    ((q("5/16"), q("0")), (q("0"), q("0")), 0, 8, 0, q("1/1024")),
    # ... with maxiter - n = 9 the budget is two blocks.
    ((q("5/16"), q("0")), (q("0"), q("0")), 0, 9, 0, q("1/1024")),
    # Periodicity mode with a coarse minimum step calls it inside after
    # the first block; with a fine one it still escapes.
    ((q("5/16"), q("0")), (q("0"), q("0")), 0, 16, 1, q("1")),
    ((q("5/16"), q("0")), (q("0"), q("0")), 0, 16, 1, q("1/1024")),
    # n = maxiter: one block is still run.
    ((q("1/8"), q("1/8")), (q("1/8"), q("1/8")), 50, 50, 0, q("1/1024")),
    ((q("1"), q("0")), (q("1"), q("0")), 50, 50, 0, q("1/1024")),
    # n beyond maxiter: still one block.
    ((q("1/8"), q("1/8")), (q("1/8"), q("1/8")), 60, 50, 0, q("1/1024")),
    # Exact cycles: 0 -> -1 -> 0 and the fixed point 2 of c = -2.
    ((q("-1"), q("0")), (q("0"), q("0")), 1, 16, 0, q("1/1024")),
    ((q("-1"), q("0")), (q("0"), q("0")), 1, 1000, 1, q("1/1024")),
    ((q("-2"), q("0")), (q("0"), q("0")), 1, 16, 0, q("1/1024")),
    # Inside through the budget of two blocks.
    ((q("-1/8"), q("1/8")), (q("-1/8"), q("1/8")), 1, 17, 0, q("1/1024")),
]


def text(v):
    v = F(v)
    return f"{v.numerator}/{v.denominator}"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "tests", "data", "soi", "iterate_point.txt")
    lines = ["# c_re c_im z_re z_im n maxiter last_inside min_step -> count last_inside_after",
             "# written by tools/soi_reference/iterate_point.py"]
    for c, z, n, maxiter, last_inside, min_step in CASES:
        count, after = iterate(c, z, n, maxiter, last_inside, min_step)
        lines.append(" ".join([text(c[0]), text(c[1]), text(z[0]), text(z[1]), str(n), str(maxiter),
                               str(last_inside), text(min_step), "->", str(count), str(after)]))
    # Written beside the target, then renamed over it.
    tmp = out + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
