#!/usr/bin/env python3
"""Reference values for the arbitrary-precision numbers.

Writes the expected-value tables that tests/formulas/bignum_*_test.cpp read
from tests/data/bignum/.  Everything here is computed from the number
formats' meaning with Python integers, fractions and decimal, never from the
program's own results.

    python3 tools/bignum_reference.py [output-dir]

Numbers are written as hex byte strings, lowest byte first.  A Bigfloat is
its mantissa bytes followed by the two exponent bytes.
"""
import decimal
import os
import random
import sys
from fractions import Fraction

D = decimal.Decimal


# ---- byte strings ----

def to_bytes(value, length):
    return (value % (1 << (8 * length))).to_bytes(length, "little")


def hexs(value, length):
    return to_bytes(value, length).hex()


def signed(value, length):
    value %= 1 << (8 * length)
    return value - (1 << (8 * length)) if value >> (8 * length - 1) else value


def bf_hex(m, e, length):
    return hexs(m, length) + hexs(e, 2)


# ---- lengths ----

def lengths(bnlength):
    bn = (bnlength + 3) & ~3
    guard = 4 if bn == 4 else 8
    return dict(bn=bn, guard=guard, bnr=bn + guard, bf=bn + 4, bfr=bn + 4 + guard)


# ---- the extended format ----

def long_double_bytes(negative, magnitude):
    """The 80-bit pattern of +-magnitude (a Fraction), its significand
    already exact to 64 bits; saturates to inf above the range, 0 below."""
    if magnitude == 0:
        return to_bytes((1 << 79) if negative else 0, 10).hex()
    num, den = magnitude.numerator, magnitude.denominator
    e2 = num.bit_length() - den.bit_length()
    if Fraction(num, den) < Fraction(2) ** e2:
        e2 -= 1
    sig = magnitude / Fraction(2) ** (e2 - 63)
    assert sig.denominator == 1 and (1 << 63) <= sig < (1 << 64), (magnitude, sig)
    biased = e2 + 16383
    if biased >= 0x7FFF:
        sig, biased = 1 << 63, 0x7FFF
    elif biased <= 0:
        sig, biased = 0, 0
    return to_bytes(int(sig) | ((biased | (0x8000 if negative else 0)) << 64), 10).hex()


def round_to_64_bits(m, half_up):
    """m (a positive integer) kept to its top 64 bits, as a Fraction of the
    same scale: truncated, or rounded half up on the next bit."""
    extra = m.bit_length() - 64
    if extra <= 0:
        return Fraction(m)
    top = m >> extra
    if half_up and (m >> (extra - 1)) & 1:
        top += 1
    return Fraction(top) * 2 ** extra


def bn_to_long_double(a, L, I):
    """The long double of the bignum a: its 9 highest significant bytes,
    as a magnitude (rounded up for negative values, whose window is a
    two's complement), truncated to 64 bits."""
    v = signed(a, L)
    if v == -1:
        return long_double_bytes(True, Fraction(1, 256 ** (L - I)))
    if v == 0:
        return long_double_bytes(False, Fraction(0))
    raw = to_bytes(a, L)
    top = raw[L - 1]
    n = L
    if top in (0x00, 0xFF):
        while n > 0 and raw[n - 1] == top:
            n -= 1
    unit = 256 ** max(n - 9, 0)
    mag = abs(v)
    window = -(-mag // unit) if v < 0 else mag // unit
    return long_double_bytes(v < 0, round_to_64_bits(window, False) * unit / Fraction(256) ** (L - I))


def bf_to_long_double(m, e, bl):
    """The long double of a normal Bigfloat: the c bytes below its sign byte
    (c = 9, fewer for short mantissas) as a magnitude, rounded half up to 64
    bits."""
    v = signed(m, bl)
    if v == 0:
        return long_double_bytes(False, Fraction(0))
    c = 9 if bl >= 10 else bl - 1
    unit = 256 ** (bl - 1 - c)
    mag = abs(v)
    window = -(-mag // unit) if v < 0 else mag // unit
    value = round_to_64_bits(window, True) * unit * Fraction(256) ** (e - (bl - 2))
    return long_double_bytes(v < 0, value)


# ---- bignum primitives ----

def compare(a, b, L):
    ra, rb = to_bytes(a, L), to_bytes(b, L)
    for i in range(L - 1, -1, -1):
        if ra[i] != rb[i]:
            x, y = ra[i], rb[i]
            if i == L - 1:
                x, y = signed(x, 1), signed(y, 1)
            return i + 1 if x > y else -(i + 1)
    return 0


def window_product(x, y, L, R, W):
    """The top R bytes of x * y (magnitudes) with the partial products of
    word positions below k0 = (2L - R) / W left out, modulo 256^R."""
    base = 1 << (8 * W)
    n = L // W
    k0 = (2 * L - R) // W
    xw = [(x >> (8 * W * i)) % base for i in range(n)]
    yw = [(y >> (8 * W * j)) % base for j in range(n)]
    total = 0
    for i in range(n):
        for j in range(n):
            if i + j >= k0:
                total += xw[i] * yw[j] << (8 * W * (i + j - k0))
    return total % (1 << (8 * R))


def primitive_cases(rng):
    rows = []
    for W in (2, 4):
        for L in range(4, 68, 4):
            ln = lengths(L)
            R = ln["bnr"]
            for I in (1, 2, 4):
                for _ in range(3 if L <= 16 else 1):
                    a = random_bignum(rng, L)
                    b = random_bignum(rng, L)
                    n = rng.choice([1, 2, 3, 7, 10, 255, 256, 1000, 65535, rng.randrange(1, 65536)])
                    sa, sb = signed(a, L), signed(b, L)
                    rows.append(("add", W, L, I, hexs(a, L), hexs(b, L), 0, hexs(sa + sb, L)))
                    rows.append(("sub", W, L, I, hexs(a, L), hexs(b, L), 0, hexs(sa - sb, L)))
                    rows.append(("negate", W, L, I, hexs(a, L), "-", 0, hexs(-sa, L)))
                    rows.append(("shift_left", W, L, I, hexs(a, L), "-", 0, hexs(sa * 2, L)))
                    rows.append(("shift_right", W, L, I, hexs(a, L), "-", 0, hexs(sa >> 1, L)))
                    rows.append(("compare", W, L, I, hexs(a, L), hexs(b, L), 0, str(compare(a, b, L))))
                    rows.append(("multiply_by_int", W, L, I, hexs(a, L), "-", n, hexs(sa * n, L)))
                    q = abs(sa) // n
                    rows.append(("divide_by_int", W, L, I, hexs(a, L), "-", n,
                                 hexs(-q if sa < 0 else q, L) + ":" + hexs(abs(sa), L)))
                    p = window_product(abs(sa), abs(sb), L, R, W)
                    if (sa < 0) != (sb < 0):
                        p = -p
                    rows.append(("multiply", W, L, I, hexs(a, L), hexs(b, L), 0,
                                 hexs(p, R) + ":" + hexs(abs(sa), L) + ":" + hexs(abs(sb), L)))
                    rows.append(("square", W, L, I, hexs(a, L), "-", 0,
                                 hexs(window_product(abs(sa), abs(sa), L, R, W), R) + ":" + hexs(abs(sa), L)))
                    rows.append(("to_long_double", W, L, I, hexs(a, L), "-", 0, bn_to_long_double(a, L, I)))
    return rows


def random_bignum(rng, L):
    kind = rng.randrange(6)
    if kind == 0:  # small magnitude, either sign
        v = rng.randrange(1, 256 ** rng.randrange(1, L))
        return -v if rng.randrange(2) else v
    if kind == 1:  # edge patterns
        return rng.choice([0, -1, 1, 1 << (8 * L - 1), (1 << (8 * L - 1)) - 1, 256 ** (L - 1)])
    return rng.randrange(256 ** L)


# ---- Bigfloat arithmetic ----

def normalize(m, e, bl):
    raw = bytearray(to_bytes(m, bl))
    top = raw[bl - 1]
    if top not in (0x00, 0xFF):
        raw = raw[1:] + bytes([0xFF if top & 0x80 else 0x00])
        return int.from_bytes(raw, "little"), e + 1
    if all(x == 0 for x in raw):
        return 0, 0
    s = 0
    i = bl - 2
    while i >= 1 and raw[i] == top:
        s += 1
        i -= 1
    if s == 0:
        return int.from_bytes(raw, "little"), e
    body = raw[:bl - 1]
    body = bytes(s) + body[:bl - 1 - s]
    return int.from_bytes(body + bytes([top]), "little"), e - s


def value_of(m, e, bl):
    return Fraction(signed(m, bl)) * Fraction(256) ** (e - (bl - 2))


def align(m, e, d, bl):
    if d >= bl:
        return 0
    return signed(m, bl) >> (8 * d)


def bf_sum(a, b, bl, subtract):
    (ma, ea), (mb, eb) = a, b
    if signed(mb, bl) == 0:
        return ma % (1 << 8 * bl), ea
    if signed(ma, bl) == 0:
        if not subtract:
            return mb % (1 << 8 * bl), eb
        return normalize(-signed(mb, bl), eb, bl)
    e = max(ea, eb)
    xa = align(ma, ea, e - ea, bl) if ea < e else signed(ma, bl)
    xb = align(mb, eb, e - eb, bl) if eb < e else signed(mb, bl)
    return normalize(xa - xb if subtract else xa + xb, e, bl)


def bf_product(a, b, bl, bfr, guard, W, square=False):
    (ma, ea), (mb, eb) = a, b
    sa, sb = signed(ma, bl), signed(mb, bl)
    if sa == 0 or sb == 0:
        return 0, 0
    p = window_product(abs(sa), abs(sb), bl, bfr, W)
    same = square or (sa < 0) == (sb < 0)
    if not same:
        p = -p
    m, e = normalize(p, ea + eb + 2, bfr)
    raw = bytearray(to_bytes(m, bfr))
    raw[bfr - 1] = 0x00 if same else 0xFF
    m = int.from_bytes(raw, "little")
    return signed(m, bfr) >> (8 * guard), e


def random_bigfloat(rng, bl, exp_range=3):
    """A random Bigfloat in normal form."""
    if rng.randrange(12) == 0:
        return 0, 0
    mag = rng.randrange(256 ** (bl - 2), 256 ** (bl - 1))
    if rng.randrange(5) == 0:  # short mantissas: low bytes zero
        cut = rng.randrange(1, bl - 1)
        mag = (mag >> (8 * cut)) << (8 * cut) or 256 ** (bl - 2)
    v = -mag if rng.randrange(2) else mag
    m, e = normalize(v, rng.randrange(-exp_range, exp_range + 1), bl)
    return m, e


def bigfloat_cases(rng):
    rows = []
    for W in (2, 4):
        for L in range(4, 68, 4):
            ln = lengths(L)
            bl, bfr, guard = ln["bf"], ln["bfr"], ln["guard"]
            for _ in range(3 if L <= 16 else 1):
                a = random_bigfloat(rng, bl)
                b = random_bigfloat(rng, bl)
                if rng.randrange(3) == 0:  # close exponents, cancellation
                    b = normalize(-signed(a[0], bl) + rng.randrange(-300, 300), a[1], bl)
                n = rng.choice([1, 3, 10, 255, 256, 257, 1000, 65535, rng.randrange(1, 65536)])
                A, B = bf_hex(a[0], a[1], bl), bf_hex(b[0], b[1], bl)
                for op, sub in (("add", False), ("sub", True)):
                    m, e = bf_sum(a, b, bl, sub)
                    rows.append((op, W, L, A, B, 0, bf_hex(m, e, bl)))
                m, e = bf_product(a, b, bl, bfr, guard, W)
                rows.append(("multiply", W, L, A, B, 0, bf_hex(m, e, bl) + ":" + magnitude_hex(a, bl)))
                m, e = bf_product(a, a, bl, bfr, guard, W, square=True)
                rows.append(("square", W, L, A, "-", 0, bf_hex(m, e, bl)))
                rows.append(("compare", W, L, A, B, 0, str(bf_compare(a, b, bl))))
                rows.append(("multiply_by_int", W, L, A, "-", n, bf_hex(*bf_multiply_int(a, n, bl), bl)))
                rows.append(("divide_by_int", W, L, A, "-", n, bf_hex(*bf_divide_int(a, n, bl), bl)))
                rows.append(("to_long_double", W, L, A, "-", 0, bf_to_long_double(a[0], a[1], bl)))
                k = rng.choice([0, 1, -1, 256, -256, 2 ** 31 - 1, -2 ** 31, rng.randrange(-2 ** 31, 2 ** 31)])
                rows.append(("from_int", W, L, "-", "-", k, bf_hex(*normalize(k << (8 * (bl - 4)), 2, bl), bl)))
    return rows


def magnitude_hex(a, bl):
    return hexs(abs(signed(a[0], bl)), bl) + hexs(a[1], 2)


def bf_sign(a, bl):
    v = signed(a[0], bl)
    return (v > 0) - (v < 0)


def bf_compare(a, b, bl):
    sa, sb = bf_sign(a, bl), bf_sign(b, bl)
    if sa != sb:
        return bl if sa > sb else -bl
    if a[1] != b[1]:
        return sa * bl if a[1] > b[1] else -sa * bl
    ra, rb = to_bytes(a[0], bl), to_bytes(b[0], bl)
    for w in range(bl // 2 - 1, -1, -1):
        x = ra[2 * w] | ra[2 * w + 1] << 8
        y = rb[2 * w] | rb[2 * w + 1] << 8
        if x != y:
            k = 2 * w + 2 if ra[2 * w + 1] != rb[2 * w + 1] else 2 * w + 1
            return k if x > y else -k
    return 0


def bf_multiply_int(a, n, bl):
    m, e = signed(a[0], bl), a[1]
    non_negative = m >= 0
    if n >= 256:
        m >>= 8
        e += 1
    m, e = normalize(m * n, e, bl)
    raw = bytearray(to_bytes(m, bl))
    raw[bl - 1] = 0x00 if non_negative else 0xFF
    return int.from_bytes(raw, "little"), e


def bf_divide_int(a, n, bl):
    m = signed(a[0], bl)
    q = abs(m) // n
    return normalize(-q if m < 0 else q, a[1], bl)


# ---- reference values of functions and text ----

def nearest_bigfloat(x, bl):
    """The normal Bigfloat nearest to the Fraction x."""
    if x == 0:
        return 0, 0
    mag = abs(x)
    e = 0
    while mag >= 256:
        mag /= 256
        e += 1
    while mag < 1:
        mag *= 256
        e -= 1
    m = round(mag * Fraction(256) ** (bl - 2))
    if m >= 256 ** (bl - 1):
        m //= 256
        e += 1
    return normalize(-m if x < 0 else m, e, bl)


def to_fraction(d):
    return Fraction(d)


def dec_pi():
    decimal.getcontext().prec += 10
    a, b, t, p = D(1), D(1) / D(2).sqrt(), D(1) / 4, D(1)
    for _ in range(20):
        an = (a + b) / 2
        b = (a * b).sqrt()
        t -= p * (a - an) ** 2
        a, p = an, 2 * p
    decimal.getcontext().prec -= 10
    return +((a + b) ** 2 / (4 * t))


def dec_sin_cos(x):
    decimal.getcontext().prec += 10
    two_pi = 2 * dec_pi()
    x = x % two_pi
    s, c, term, k = D(0), D(0), D(1), 0
    eps = D(10) ** -(decimal.getcontext().prec + 5)
    while True:
        if k % 4 == 0:
            c += term
        elif k % 4 == 1:
            s += term
        elif k % 4 == 2:
            c -= term
        else:
            s -= term
        k += 1
        term = term * x / k
        if abs(term) < eps and k > 2:
            break
    decimal.getcontext().prec -= 10
    return +s, +c


def dec_atan(x):
    decimal.getcontext().prec += 10
    negative = x < 0
    x = abs(x)
    invert = x > 1
    if invert:
        x = 1 / x
    halvings = 0
    while x > D("0.1"):  # atan(x) = 2 atan(x / (1 + sqrt(1 + x^2)))
        x = x / (1 + (1 + x * x).sqrt())
        halvings += 1
    total, power, k = D(0), x, 0
    eps = D(10) ** -(decimal.getcontext().prec + 5)
    while abs(power) > eps:
        total += power / (2 * k + 1) * (-1 if k % 2 else 1)
        power *= x * x
        k += 1
    total *= 2 ** halvings
    if invert:
        total = dec_pi() / 2 - total
    decimal.getcontext().prec -= 10
    return +(-total if negative else total)


def function_cases():
    rows = []
    for digits in (30, 40, 120):
        bn = int(digits * 0.4152410118609289) + 4 + 1
        ln = lengths(bn)
        bl = ln["bf"]
        decimal.getcontext().prec = 3 * digits + 60

        def emit(name, args, value, tol):
            ops = [bf_hex(*nearest_bigfloat(a, bl), bl) for a in args]
            exact = [value_of(*nearest_bigfloat(a, bl), bl) for a in args]
            v = value(*[D(x.numerator) / D(x.denominator) for x in exact])
            rows.append((name, digits, ":".join(ops), bf_hex(*nearest_bigfloat(Fraction(v), bl), bl), tol))

        # Tolerances: the reciprocal stops when n x is exactly 1 at full
        # length, which leaves x up to one unit of n x's lowest byte off, that
        # is up to 255 units of x's own; the other functions stop when two
        # passes agree above their lowest few bytes, and their series and
        # products truncate: within the lowest two bytes.
        NEWTON = 256 * 256
        F = Fraction
        for x in (F(1, 3), F(-4), F(3), F(7, 2), F(-1, 7), F(10) ** 20, F(1, 10) ** 15):
            emit("reciprocal", [x], lambda a: 1 / a, 256)
        for a, b in ((F(1), F(3)), (F(22), F(7)), (F(-5, 2), F(3, 8)), (F(10) ** 12, F(-7))):
            emit("divide", [a, b], lambda p, q: p / q, 256)
        for x in (F(1), F(1, 2), F(-1, 2), F(-1), F(5), F(20), F(-3), F(-138), F(1, 10) ** 10):
            emit("exp", [x], lambda a: a.exp(), NEWTON)
        for x in (F(2), F(1, 2), F(10), F(10) ** 20, F(1, 10) ** 5, F(7, 3)):
            emit("ln", [x], lambda a: a.ln(), NEWTON)
        for x in (F(1, 2), F(1), F(-1, 3), F(3), F(5), F(-7), F(100), F(10) ** 20):
            # bf_pi is cut to the mantissa: each 2 pi taken off adds its cut.
            # For 1e20 the quotient by 2 pi has 8 integer bytes, so that cut
            # reaches 8 bytes up, 9 for a result below 1.
            tol = NEWTON if abs(x) < 10 ** 6 else 256 ** 10
            emit("sin", [x], lambda a: dec_sin_cos(a)[0], tol)
            emit("cos", [x], lambda a: dec_sin_cos(a)[1], tol)
        for x in (F(1, 2), F(2), F(-1), F(1, 1000), F(-30)):
            emit("atan", [x], dec_atan, NEWTON)
        for y, x in ((F(1), F(1)), (F(1), F(-2)), (F(-3), F(-1)), (F(-1, 2), F(4))):
            def atan2(yy, xx):
                base = dec_atan(yy / xx)
                if xx < 0:
                    base = base + dec_pi() if yy > 0 else base - dec_pi()
                return base
            emit("atan2", [y, x], atan2, NEWTON)
    return rows


def decimal_digits(x, n):
    """(negative, digits, E) of x with n significant digits: n + 1 digits
    truncated, then rounded half up on the last of them."""
    negative = x < 0
    x = abs(x)
    e = 0
    while x >= 10:
        x /= 10
        e += 1
    while x < 1:
        x *= 10
        e -= 1
    digits = int(x * 10 ** n)  # n + 1 digits
    guard = digits % 10
    digits //= 10
    if guard >= 5:
        digits += 1
        if digits == 10 ** n:
            digits //= 10
            e += 1
    return negative, str(digits).rjust(n, "0"), e


def text_of(x, n, decimals):
    if x == 0:
        return "0.0"
    negative, d, e = decimal_digits(x, n)
    m = n + 1
    if e < 0 and m > 8:
        m = max(m + e, 8)
    d = (d + "0" * (m + e + 8))

    def strip(t):
        t = t.rstrip("0")
        return t + "0" if t.endswith(".") else t
    sign = "-" if negative else ""
    if -3 <= e <= 5:
        if e < 0:
            return strip(sign + "0." + "0" * (-e - 1) + d[:m])
        return strip(sign + d[:e + 1] + "." + d[e + 1:m])
    return strip(sign + d[0] + "." + d[1:m]) + "e%d" % e


def mantissa10(x):
    """x / 10^E in [1, 10) for x > 0."""
    while x >= 10:
        x /= 10
    while x < 1:
        x *= 10
    return x


def near_rounding_boundary(x, n, e256):
    """True when the digit routine may round x differently.  It keeps n + 1
    digits of F = x / 256^(e256 + 1) (truncated) and then multiplies or
    divides them by 256 once per power, each time truncating by less than one
    unit of its last digit.  Every truncation is a relative error below
    10^-n / D (D: the decimal mantissa of the value at that step), so the
    result lies below x by less than D(x) x (1/D(F) + sum 1/D(step)) units of
    x's guard digit; a rounding boundary within that distance below x may
    change the text."""
    x = abs(x)
    if x == 0:
        return False
    f = x / Fraction(256) ** (e256 + 1)
    steps = abs(e256 + 1)
    factor = Fraction(256) if e256 + 1 > 0 else Fraction(1, 256)
    relative = 1 / mantissa10(f) + sum(1 / mantissa10(f * factor ** k) for k in range(1, steps + 1))
    below = mantissa10(x) * relative + 1
    g = (mantissa10(x) * 10 ** n) % 10  # the guard digit and what follows it
    return 5 <= g < 5 + below or g < below - 5


def text_cases(rng):
    rows = []
    F = Fraction
    for digits in (30, 120):
        bn = int(digits * 0.4152410118609289) + 4 + 1
        bl = lengths(bn)["bf"]
        values = [F(0), F(1), F(1, 1000), F(1, 10000), F(2 * 10 ** 5) + F(1, 3), F(2 * 10 ** 6) + F(1, 7),
                  F(-123456789, 1000), F(99999999999, 10 ** 11), F(1, 3) * F(1, 10) ** 20, F(-7, 9) * 10 ** 40,
                  F(22, 7), F(-1, 256) ** 5]
        for _ in range(12):
            values.append(F(rng.randrange(-10 ** 12, 10 ** 12), rng.randrange(1, 10 ** 6)) * F(10) ** rng.randrange(-40, 40))
        for x in values:
            m, e = nearest_bigfloat(x, bl)
            v = value_of(m, e, bl)
            for n in (5, 10, digits):
                if near_rounding_boundary(v, n, e):
                    continue
                rows.append(("to_string", digits, n, bf_hex(m, e, bl), text_of(v, n, digits), 0))
        texts = ["1.5e2", "-.25", "12", "0.001", "-3.75E-3", "123456.789", "1e-30", "+42.0625",
                 "3.14159265358979323846264338327950288419716939937510582097494459", "-0.000123e+12"]
        for t in texts:
            # Each step of the reading truncates by up to one unit of the
            # running value, whose exponent may lie one above the result's.
            mantissa_digits = sum(ch.isdigit() for ch in t.lower().split("e")[0])
            scale = abs(int(t.lower().split("e")[1])) if "e" in t.lower() else 0
            rows.append(("from_string", digits, 0, t, bf_hex(*nearest_bigfloat(parse_decimal(t), bl), bl),
                         256 * (4 + mantissa_digits + scale)))
    return rows


def parse_decimal(t):
    return Fraction(D(t.lower()))


def pi_bytes():
    decimal.getcontext().prec = 1800
    p = to_fraction(dec_pi())
    frac = p - 3
    return int(frac * Fraction(256) ** 698).to_bytes(698, "little")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "data", "bignum")
    os.makedirs(out, exist_ok=True)
    rng = random.Random(2140)
    header = "# generated by tools/bignum_reference.py; do not edit\n"

    def write(name, columns, rows):
        with open(os.path.join(out, name), "w") as f:
            f.write(header + "# " + " ".join(columns) + "\n")
            for r in rows:
                f.write(" ".join(str(x) for x in r) + "\n")

    write("primitives.txt", ["op", "W", "bnlength", "intlength", "a", "b", "n", "expected[:a_after[:b_after]]"],
          primitive_cases(rng))
    write("bigfloat.txt", ["op", "W", "bnlength", "a", "b", "n", "expected[:a_after]"], bigfloat_cases(rng))
    write("functions.txt", ["function", "decimals", "operands", "expected", "tolerance_units"], function_cases())
    write("text.txt", ["op", "decimals", "n", "operand", "expected", "tolerance_units"], text_cases(rng))
    with open(os.path.join(out, "pi.txt"), "w") as f:
        f.write(header + "# the 698 fraction bytes of pi, lowest first\n" + pi_bytes().hex() + "\n")


if __name__ == "__main__":
    main()
