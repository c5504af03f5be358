#!/usr/bin/env python3
"""Reference images of the arbitrary-precision fractal types.

Writes tests/data/bignum/deep_zoom.txt, which tests/engine/deep_zoom_test.cpp
reads.  Everything is computed from the meaning of the number formats and of
the formulas with Python integers, fractions and decimal, never from the
program's own results.

    python3 tools/deep_zoom_reference.py [output-dir]

* "mandel_bignum": a *mandel grid computed the way the bignum routines
  compute it: fixed point of bnlength bytes with intlength integer bytes,
  the steps truncated toward zero, and every square and product cut to the
  window of bn_result_length bytes that the truncated multiplication keeps.
  The counts are exact.
* "manzpower" and "dividebrot5": 80-digit decimal orbits of the exact pixel
  points.  A pixel whose orbit comes within a relative 1e-8 of the bailout
  at any step, or whose count changes when its point moves by a unit of
  the Bigfloats' fourth-last byte, is flagged: its count depends on digits
  that the calculation does not have.

Corners are dyadic fractions, so their Bigfloats are exact.
"""
import decimal
import os
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bignum_reference as ref  # noqa: E402

F = Fraction
D = decimal.Decimal

# The view: the tip of the needle at -2, 2^-100 wide (7.9e-31), above the
# real axis so that no symmetry applies.
WIDTH = F(1, 2 ** 100)
XMIN = F(-2) - WIDTH / 2
XMAX = F(-2) + WIDTH / 2
YMIN = F(1, 2 ** 103)
YMAX = YMIN + WIDTH * F(3, 4)

# The Bigfloat types' views (dyadic, off the axes): a part of the seahorse
# valley, and the whole of dividebrot5 with int_power 3.
ZPOWER_VIEW = (F(-3, 4), F(-47, 64), F(3, 32), F(3, 32) + F(3, 256))
DIVIDEBROT5_VIEW = (F(-2), F(2), F(-5, 4), F(7, 4))


def bf_hex_of(x, bl):
    m, e = ref.nearest_bigfloat(x, bl)
    assert ref.value_of(m, e, bl) == x, "corner not exact"
    return ref.bf_hex(m, e, bl)


# ---- the bignum grid ----

def bignum_grid(xdots, ydots, decimals, maxiter, W=4, view=None):
    intlength = 1
    L = ref.lengths(int(decimals * 0.4152410118609289) + intlength + 1)
    bn, guard, R = L["bn"], L["guard"], L["bnr"]
    po = guard - intlength
    M = 1 << (8 * bn)
    scale = F(256) ** (bn - intlength)

    def fixed(x):
        v = x * scale
        assert v.denominator == 1
        return int(v) % M

    def neg(v):
        return v >> (8 * bn - 1) != 0

    def mag(v):
        return (M - v) % M if neg(v) else v

    def div_int(v, n):
        q = mag(v) // n
        return (M - q) % M if neg(v) else q

    def square_at_offset(v):
        a = mag(v)
        r = ref.window_product(a, a, bn, R, W)
        return (r >> (8 * po)) % M

    def product_at_offset(a, b):
        r = ref.window_product(mag(a), mag(b), bn, R, W)
        if neg(a) != neg(b):
            r = (-r) % (1 << (8 * R))
        return (r >> (8 * po)) % M

    view = view or (XMIN, XMAX, YMIN, YMAX)
    xmin, xmax, ymin, ymax = (fixed(v) for v in view)
    xdel = div_int((xmax - xmin) % M, xdots - 1)
    ydel = div_int((ymax - ymin) % M, ydots - 1)
    limit = 4
    counts = []
    for row in range(ydots):
        for col in range(xdots):
            cx = (xmin + col * xdel) % M
            cy = (ymax - row * ydel) % M
            zx, zy = cx, cy
            sx, sy = square_at_offset(zx), square_at_offset(zy)
            n = 0
            escaped = False
            while True:
                n += 1
                if n >= maxiter:
                    break
                nx = ((sx - sy) + cx) % M
                xy = (product_at_offset(zx, zy) << 1) % M
                ny = (xy + cy) % M
                sx, sy = square_at_offset(nx), square_at_offset(ny)
                modulus = (sx + sy) % M
                if (modulus >> (8 * (bn - 1))) & 0xFF >= limit:
                    escaped = True
                    break
                zx, zy = nx, ny
            counts.append(n if escaped else 0)
    return bn, counts


# ---- the decimal orbits ----

def decimal_orbit(c, maxiter, step, dl):
    """The count of the orbit of c (0 inside) and whether it came within a
    relative 1e-8 of the bailout."""
    z = step.start(c)
    n = 0
    near = False
    while True:
        n += 1
        if n >= maxiter:
            return 0, near
        z = step.next(z, c)
        m = z[0] * z[0] + z[1] * z[1]
        if abs(m - dl) <= dl * D("1e-8"):
            near = True
        if m >= dl:
            return n, near


def decimal_grid(view, xdots, ydots, maxiter, step, bflength, limit=4):
    """Counts of the exact pixel points.  A pixel is flagged when its orbit
    comes near the bailout, or when moving its point by a few units of the
    Bigfloats' fourth-last byte (more than the truncated steps, products and
    functions lose) changes its count: such a count depends on the last
    digits."""
    decimal.getcontext().prec = 80
    dl = D(limit)
    # The Bigfloat's fraction bytes less four: the functions of the complex
    # power are good to the lowest two bytes at each step, and these errors
    # add up along the orbit.
    delta = D(256) ** -(bflength - 2 - 4)
    xmin, xmax, ymin, ymax = view
    width = xmax - xmin
    height = ymax - ymin
    out = []
    for row in range(ydots):
        for col in range(xdots):
            cx = xmin + width * col / (xdots - 1)
            cy = ymax - height * row / (ydots - 1)
            c = (D(cx.numerator) / D(cx.denominator), D(cy.numerator) / D(cy.denominator))
            count, near = decimal_orbit(c, maxiter, step, dl)
            for sx, sy in ((1, 1), (1, -1), (-1, 1), (-1, -1)):
                moved, _ = decimal_orbit((c[0] + sx * delta, c[1] + sy * delta), maxiter, step, dl)
                if moved != count:
                    near = True
            out.append((count, 1 if near else 0))
    return out


class ZPower2:
    """*manzpower with parameter 3 = 2: z := z^2 + c from z = c."""

    @staticmethod
    def start(c):
        return c

    @staticmethod
    def next(z, c):
        x, y = z
        return (x * x - y * y + c[0], 2 * x * y + c[1])


class Dividebrot5:
    """dividebrot5 with parameters -1, 0: z := z^2 / (z^3 + offset) + c from
    z = 0, offset the double nearest 1e-20."""

    offset = D(F(1e-20).numerator) / D(F(1e-20).denominator)

    @classmethod
    def start(cls, c):
        return (D(0), D(0))

    @classmethod
    def next(cls, z, c):
        x, y = z
        tx, ty = x * x - y * y, 2 * x * y
        ux, uy = tx * x - ty * y + cls.offset, tx * y + ty * x
        d = ux * ux + uy * uy
        return ((tx * ux + ty * uy) / d + c[0], (ty * ux - tx * uy) / d + c[1])


# ---- keyword texts and the zoom box ----

KEYWORD_CORNERS = [
    # 40-character texts: 41 digits, enough for the view.
    ("-0.7436438870371587047521915061147740000", "-0.7436438870371587047521915061147730000",
     "0.1318259042053119704931320563851390000", "0.1318259042053119704931320563851397500"),
    # 28-character texts for a view 1e-60 wide: the magnification needs 66
    # digits, so the precision is raised and the texts read again.
    ("1.00000000000000000000e-40", "1.00000000000000000001e-40", "1.00000000000000000000e-40",
     "1.0000000000000000000075e-40"),
]


def digits_for_corners(texts):
    digits = max(len(t) for t in texts) + 1
    width = abs(ref.parse_decimal(texts[3]) - ref.parse_decimal(texts[2]))
    mag = D(2) / D(width.numerator) * D(width.denominator)
    needed = mag.adjusted() + 4
    return max(digits, needed)


def keyword_rows():
    rows = []
    for texts in KEYWORD_CORNERS:
        digits = digits_for_corners(texts)
        bl = ref.lengths(int(digits * 0.4152410118609289) + 1 + 1)["bf"]
        values = []
        for t in texts:
            m, e = ref.nearest_bigfloat(ref.parse_decimal(t), bl)
            mantissa_digits = sum(ch.isdigit() for ch in t.lower().split("e")[0])
            scale = abs(int(t.lower().split("e")[1])) if "e" in t.lower() else 0
            values.append("%s:%d" % (ref.bf_hex(m, e, bl), 256 * (4 + mantissa_digits + scale)))
        rows.append("keyword_corners %d %d %s %s" % (digits, bl, "/".join(texts), " ".join(values)))
    return rows


def zoom_rows(bl):
    """The zoom box of a 200 x 150 image on the reference view: a box of half
    width 30 around pixel (100, 75) zooms in by r = 60 / 200 about that pixel;
    the corners are exact rationals here, and the test allows the few units
    the Bigfloat steps lose."""
    xdots, ydots = 200, 150
    dx = (XMAX - XMIN) / (xdots - 1)
    dy = (YMAX - YMIN) / (ydots - 1)
    r = F(60, 200)
    cx = XMIN + 100 * dx
    cy = YMAX - 75 * dy
    corners = [cx - (xdots // 2) * r * dx, cx + (xdots // 2) * r * dx, cy - (ydots // 2) * r * dy,
               cy + (ydots // 2) * r * dy]
    return ["zoom_box 200 150 100 75 30 " + " ".join(ref.bf_hex(*ref.nearest_bigfloat(c, bl), bl) for c in corners)]


# ---- the benchmark's views ----

# 2^-100 wide about the Misiurewicz point i, whose orbit lands on a repelling
# 2-cycle well inside the bailout: counts of about 40 to 100, few near it.
BENCH_WIDTH = F(1, 2 ** 100)
BENCH_VIEW = (F(1, 2 ** 102) - BENCH_WIDTH / 2, F(1, 2 ** 102) + BENCH_WIDTH / 2,
              F(1) - BENCH_WIDTH * F(3, 8), F(1) + BENCH_WIDTH * F(3, 8))


# The deep-zoom views about i again, 4:3 and 2^-65, 2^-132 and 2^-265 wide:
# magnifications of about 1e20, 1e40 and 1e80, at the precision the program
# chooses for them (24, 44 and 84 digits).
DEEP_VIEWS = []
for _k, _decimals in ((65, 24), (132, 44), (265, 84)):
    _w = F(1, 2 ** _k)
    DEEP_VIEWS.append((_decimals, (_w / 4 - _w / 2, _w / 4 + _w / 2, F(1) - _w * F(3, 8), F(1) + _w * F(3, 8))))


def image_hash(colours):
    h = 1469598103934665603
    for c in colours:
        h = ((h ^ c) * 1099511628211) % (1 << 64)
    return h


def colour_of(count):
    # 256 colours: counts from 256 on fold into 1..255; 0 is the inside.
    return ((count - 1) % 255) + 1 if count >= 256 else count


def exact_decimal(x):
    """The exact decimal text of a dyadic fraction."""
    d = D(x.numerator) / D(x.denominator)
    return format(d, "f")


def bench_rows():
    rows = []
    maxiter = 1000
    decimal.getcontext().prec = 400
    views = [(decimals, BENCH_VIEW) for decimals in (30, 60, 120)] + DEEP_VIEWS
    for decimals, view in views:
        texts = " ".join(exact_decimal(v) for v in view)
        bn, counts = bignum_grid(64, 48, decimals, maxiter, view=view)
        bl = bn + 4
        iterations = sum(c if c else maxiter for c in counts)
        corners = [view[0], view[1], view[2], view[3], view[0], view[2]]
        rows.append("bench_mandel %d %d %016x %d %s %s" % (
            decimals, bl, image_hash(colour_of(c) for c in counts), iterations,
            " ".join(bf_hex_of(x, bl) for x in corners), texts))
    bl = ref.lengths(int(30 * 0.4152410118609289) + 4 + 1)["bf"]
    grid = decimal_grid(BENCH_VIEW, 64, 48, maxiter, ZPower2, bl)
    corners = [BENCH_VIEW[0], BENCH_VIEW[1], BENCH_VIEW[2], BENCH_VIEW[3], BENCH_VIEW[0], BENCH_VIEW[2]]
    rows.append("bench_manzpower 30 %d %d %s %s" % (
        bl, sum(c if c else maxiter for c, _ in grid), " ".join(bf_hex_of(x, bl) for x in corners),
        " ".join("%d:%d" % g for g in grid)))
    return rows


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "data", "bignum")
    os.makedirs(out, exist_ok=True)
    lines = ["# generated by tools/deep_zoom_reference.py; do not edit"]
    decimals = 40
    bn, counts = bignum_grid(16, 12, decimals, 255)
    bl = bn + 4
    corners = [XMIN, XMAX, YMIN, YMAX, XMIN, YMIN]
    lines.append("# corners decimals bflength: xmin xmax ymin ymax x3rd y3rd as Bigfloat hex")
    lines.append("corners %d %d %s" % (decimals, bl, " ".join(bf_hex_of(x, bl) for x in corners)))
    lines.append("# mandel_bignum xdots ydots maxiter: counts row by row (0 inside)")
    lines.append("mandel_bignum 16 12 255 " + " ".join(str(c) for c in counts))
    lines.append("# keyword_corners digits bflength texts: expected Bigfloat hex:tolerance units")
    lines.extend(keyword_rows())
    lines.append("# zoom_box xdots ydots col row half_width: xmin xmax ymin ymax as Bigfloat hex")
    lines.extend(zoom_rows(bl))
    for name, step, view in (("manzpower", ZPower2, ZPOWER_VIEW), ("dividebrot5", Dividebrot5, DIVIDEBROT5_VIEW)):
        grid = decimal_grid(view, 16, 12, 255, step, 24)
        lines.append("# %s xmin xmax ymin ymax xdots ydots maxiter: count:flag row by row (flag 1 near the bailout)"
                     % name)
        lines.append("%s %s 16 12 255 %s" % (name, " ".join(repr(float(v)) for v in view),
                                             " ".join("%d:%d" % g for g in grid)))
    lines.append("# bench_mandel decimals bflength hash iterations: six corners as Bigfloat hex, four exact texts")
    lines.append("# bench_manzpower decimals bflength iterations: six corners, count:flag row by row")
    lines.extend(bench_rows())
    path = os.path.join(out, "deep_zoom.txt")
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, path)


if __name__ == "__main__":
    main()
