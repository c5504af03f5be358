#!/usr/bin/env python3
"""Writes tests/data/special/fixtures.txt: exact images of the self-drawing
types, computed here from their rules alone (no code shared with the program).

Each block is "fixture NAME WIDTH HEIGHT", HEIGHT lines of WIDTH values, "end".
Run from the source root:  python3 tools/special_fixtures.py
"""
import math
import os
from decimal import Decimal, getcontext
from fractions import Fraction


class Generator:
    """The run-time generator: state*214013 + 2531011 mod 2^32, bits 16..30;
    seeding keeps the low 16 bits of the seed."""

    def __init__(self, seed):
        self.state = seed & 0xFFFF

    def next(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


# ---------------------------------------------------------------- plasma

def plasma(width, height, colors, algorithm, seed, outside=-1, sixteen=False, graininess=2.0, usable=236):
    gen = Generator(seed)
    grain = int(8 * graininess)
    if sixteen:
        shift = 10
    elif colors > 16:
        shift = 18
    elif colors > 4:
        shift = 22
    elif colors > 2:
        shift = 24
    else:
        shift = 25
    limit = min(usable, colors)
    values = [[0] * width for _ in range(height)]

    def border(x, y):
        return x in (0, width - 1) or y in (0, height - 1)

    def plot(x, y, v):
        if outside >= 0 and border(x, y):
            v = outside
        if v < 1:
            v = 1
        values[y][x] = v

    state = {"scale": 320}

    def midpoint(ax, ay, x, y, bx, by):
        if values[y][x] != 0:
            return values[y][x]
        r = gen.next()
        offset = ((r - 16383) * grain * state["scale"]) >> shift
        v = offset + ((values[ay][ax] + values[by][bx] + 1) >> 1)
        top = 65535 if sixteen else limit - 1
        if v >= (65535 if sixteen else limit):
            v = top
        if v < 1:
            v = 1
        plot(x, y, v)
        # The centre averages the values given, also where a border hook
        # shows another colour.
        return v

    def centre(x, y, a, b, c, d):
        if values[y][x] == 0:
            plot(x, y, (a + b + c + d + 2) >> 2)

    for (x, y) in ((0, 0), (width - 1, 0), (width - 1, height - 1), (0, height - 1)):
        if sixteen:
            first, second = gen.next(), gen.next()
            v = ((first << 1) | (second & 1)) & 0xFFFF
            v = v or 1
        else:
            v = ((gen.next() // limit) * (limit - 1) >> (shift - 11)) + 1
        plot(x, y, v)

    def recurse(x1, y1, x2, y2, level):
        if x2 - x1 < 2 and y2 - y1 < 2:
            return
        level += 1
        state["scale"] = 320 >> level
        x, y = (x1 + x2) >> 1, (y1 + y2) >> 1
        t = midpoint(x1, y1, x, y1, x2, y1)
        r = midpoint(x2, y2, x2, y, x2, y1)
        b = midpoint(x1, y2, x, y2, x2, y2)
        l = midpoint(x1, y2, x1, y, x1, y1)
        centre(x, y, t, r, b, l)
        recurse(x1, y1, x, y, level)
        recurse(x, y1, x2, y, level)
        recurse(x, y, x2, y2, level)
        recurse(x1, y, x, y2, level)
        state["scale"] = 320 >> (level - 1)

    def intervals(low, high, k):
        # The cells of depth k between low and high, in order: (near, mid, far).
        # Built from the edge list of every depth: a line of depth d sits
        # halfway between its neighbours of smaller depth.
        out = []
        depth = 1
        lines = [(low, 0), ((low + high) >> 1, 1), (high, 0)]
        while depth < k:
            refined = [lines[0]]
            for i in range(1, len(lines)):
                a, b = lines[i - 1], lines[i]
                refined.append(((a[0] + b[0]) >> 1, max(a[1], b[1]) + 1))
                refined.append(b)
            lines = refined
            depth += 1
        # Lines alternate edge, middle, edge, ...
        for i in range(0, len(lines) - 2, 2):
            out.append((lines[i][0], lines[i + 1][0], lines[i + 2][0]))
        return out

    if algorithm == 0:
        recurse(0, 0, width - 1, height - 1, 0)
    else:
        k = 1
        while True:
            state["scale"] = 320 >> k
            for (top, my, bottom) in intervals(0, height - 1, k):
                for (left, mx, right) in intervals(0, width - 1, k):
                    r = midpoint(right, top, right, my, right, bottom)
                    b = midpoint(left, bottom, mx, bottom, right, bottom)
                    if values[my][mx] == 0:
                        t = midpoint(left, top, mx, top, right, top)
                        l = midpoint(left, top, left, my, left, bottom)
                        centre(mx, my, t, r, b, l)
            if (1 << k) > max(width - 1, height - 1):
                break
            k += 1
    return values


# ---------------------------------------------------------------- diffusion

def diffusion_falling(width, height, border, seed, colors=256):
    gen = Generator(seed)
    image = [[0] * width for _ in range(height)]
    xmin, xmax = width // 2 - border, width // 2 + border
    ymin = height - border
    for i in range(width):
        image[height - 1][i] = 1

    def at(x, y):
        return image[y][x] if 0 <= x < width and 0 <= y < height else 0

    def touching(x, y):
        return any(at(x + dx, y + dy) for dx, dy in
                   ((1, 1), (1, 0), (1, -1), (0, 1), (0, -1), (-1, 1), (-1, 0), (-1, -1)))

    while True:
        y = ymin
        x = gen.next() % (xmax - xmin) + int((xmin - xmax + width) / 2)
        while not touching(x, y):
            if x >= width - 1:
                x -= 1
            elif x <= 1:
                x += 1
            if y < ymin:
                y += 1
            x += gen.next() % 3 - 1
            y += gen.next() % 3 - 1
        image[y][x] = gen.next() % (colors - 1) + 1
        if y - border < ymin:
            ymin -= 1
        if ymin <= 0:
            return image


# ---------------------------------------------------------------- cellular

def cellular(width, height, k, r, rule_digits, start, seed, seed_given):
    """rule_digits None draws a random rule; start None a random first row."""
    gen = Generator(seed)
    length = (2 * r + 1) * (k - 1) + 1
    if rule_digits is None:
        rule = gen.next() % k
        for _ in range(length - 1):
            rule = 10 * rule + gen.next() % k
        rule_digits = str(rule)
    table = [0] * 16
    for i, ch in enumerate(reversed(rule_digits)):
        table[i] = int(ch)
    random_row = seed_given or start is None
    row = [0] * width
    if random_row:
        row = [gen.next() % k for _ in range(width)]
    else:
        field = [0] * 16
        before = (16 - len(start)) // 2
        for i, ch in enumerate(start):
            field[before + i] = int(ch)
        first = int((width - 1 - 16) / 2)
        for i in range(16):
            if 0 <= first + i < width:
                row[first + i] = field[i]
    image = [row[:]]
    for _ in range(1, height):
        nxt = [0] * width
        for j in range(r + 1):
            for x in (j, width - 1 - j):
                v = gen.next() % k if random_row else 0
                if 0 <= x < width:
                    nxt[x] = v

        def cell(x):
            return row[x] if 0 <= x < width else 0
        for x in range(r, max(r + 1, width - 1 - r)):
            s = sum(cell(x + d) for d in range(-r, r + 1))
            if 0 <= x < width:
                nxt[x] = table[s]
        row = nxt
        image.append(row[:])
    return image, rule_digits


# ---------------------------------------------------------------- bifurcation

def bifurcation_column(rate, height, ymax, step, maxiter, filter_cycles=1000, seed_population=0.66):
    counts = [0] * height
    bottom = ymax - (height - 1) * step
    x = seed_population
    for _ in range(filter_cycles):
        x = x + ((1 - x) * rate) * x
        if abs(x) > 100000:
            return counts
    for _ in range(maxiter):
        x = x + ((1 - x) * rate) * x
        if abs(x) > 100000:
            return counts
        row = (height - 1) - math.trunc((x - bottom) / step)
        if 0 <= row < height:
            counts[row] += 1
    return counts


# ---------------------------------------------------------------- ant

def ant(width, height, rule_value, count, ant_type, wrap, max_points, seed, colors=256):
    """The ant automaton on a black image; the image when the run ends."""
    gen = Generator(seed)
    text = "%.17g" % rule_value
    rule = [] if len(text) < 2 else [1 if ch == "1" else 0 for ch in text]
    if count < 1:
        count = 2 + gen.next() * 254 // 32768
    count = min(count, 256)
    kind = ant_type - 1
    if kind not in (0, 1):
        kind = gen.next() // 16384
    image = [[0] * width for _ in range(height)]
    mask_bits = colors - 1
    moves = {0: (0, 1), 1: (1, 0), 2: (0, -1), 3: (-1, 0)}

    def step(ant_state, direction):
        # The new cell, or None when the ant walks off without wrap.
        d = direction % 4
        dx, dy = moves[d]
        x, y = ant_state[1] + dx, ant_state[2] + dy
        if not (0 <= x < width and 0 <= y < height):
            if not wrap:
                return None
            x %= width
            y %= height
        return [d, x, y]

    def random_ant():
        d = gen.next() * 4 // 32768
        x = gen.next() * width // 32768
        y = gen.next() * height // 32768
        return [d, x, y]

    batches = max_points // 100
    if kind == 0:
        if rule:
            turns = [1 if rule[i % len(rule)] else -1 for i in range(256)]
            ants = [[1, width // 2, height // 2] for _ in range(count)]
        else:
            turns = [1 - 2 * (gen.next() // 16384) for _ in range(256)]
            ants = [random_ant() for _ in range(count)]
        for _ in range(batches * 100):
            for a in reversed(range(count)):
                d, x, y = ants[a]
                k = image[y][x]
                image[y][x] = (k + 1) & mask_bits
                moved = step(ants[a], d + turns[k])
                if moved is None:
                    return image
                ants[a] = moved
        return image
    count = min(count, 255)
    rules = [0] * 256
    ants = [None] * (count + 1)
    if rule:
        pattern = 0
        for bit in rule[:16]:
            pattern = pattern * 2 + bit
        for a in range(1, count + 1):
            ants[a] = [0, width // 2, height // 2]
            rules[a] = pattern
    else:
        for a in range(1, count + 1):
            ants[a] = random_ant()
            r1 = gen.next()
            r2 = gen.next()
            r3 = gen.next()
            rules[a] = ((r1 << (r2 // 16384)) | (r3 // 16384)) & 0xFFFF
    rules[0] = 0
    bit = 0
    for _ in range(batches * 100):
        for a in range(count, 0, -1):
            d, x, y = ants[a]
            k = image[y][x]
            if (rules[k] >> bit) & 1:
                d -= 1
                image[y][x] = 0
            else:
                d += 1
                image[y][x] = a & mask_bits
            moved = step(ants[a], d)
            if moved is None:
                return image
            ants[a] = moved
        bit = (bit + 1) % 16
    return image


# ---------------------------------------------------------------- lyapunov

class Extended:
    """A number of the 80-bit extended format: a 64-bit significand, every
    result rounded to nearest, ties to even."""

    def __init__(self, value):
        self.q = Extended.round(Fraction(value))

    @staticmethod
    def round(q):
        if q == 0:
            return Fraction(0)
        sign = -1 if q < 0 else 1
        q = abs(q)
        e = q.numerator.bit_length() - q.denominator.bit_length()
        if Fraction(2) ** e > q:
            e -= 1
        scaled = q / Fraction(2) ** (e - 63)          # in [2^63, 2^64)
        m = scaled.numerator // scaled.denominator
        rest = scaled - m
        if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and m % 2 == 1):
            m += 1
        return sign * m * Fraction(2) ** (e - 63)

    @staticmethod
    def of(q):
        x = Extended(0)
        x.q = Extended.round(q)
        return x

    def __add__(self, o): return Extended.of(self.q + o.q)
    def __sub__(self, o): return Extended.of(self.q - o.q)
    def __mul__(self, o): return Extended.of(self.q * o.q)
    def __truediv__(self, o): return Extended.of(self.q / o.q)
    def __abs__(self): return Extended.of(abs(self.q))


def decimal_of(q):
    return Decimal(q.numerator) / Decimal(q.denominator)


def lyapunov(width, height, order, x_left, x_step, y_top, y_step, maxiter, colors=256, seed_population=0.5,
             filter_value=0, release=2004, inside=1):
    getcontext().prec = 60
    s = int(order) & 0xFFFFFFFF
    if release < 1732:
        s &= 0xFFFF
    tests = [(s >> n) & 1 for n in range(15)] + [1 if s >> 15 else 0] + [0] * 16
    true_positions = [n for n in range(32) if tests[n]]
    sequence = [1]
    if true_positions:
        sequence += [tests[n] for n in range(max(true_positions), -1, -1)]
    sequence.append(0)
    if release < 1732:
        sequence = [1 - e for e in sequence]
    filters = int(filter_value) or maxiter // 2
    upper = Extended(Fraction(Decimal("22026.4657948")))
    lower = Extended(Fraction(Decimal("4.53999297625e-05")))
    limit = Fraction(100000)

    def exponent(y_rate, x_rate):
        x = Extended(seed_population)
        ry, rx = Extended(y_rate), Extended(x_rate)
        since_test = [0]
        total_steps = [0]

        def advance(r, x):
            x = r * (x - x * x)
            total_steps[0] += 1
            since_test[0] += 1
            # Tested after step 1, 6, 11, ...
            if total_steps[0] % 5 == 1:
                since_test[0] = 0
                if abs(x.q) > limit:
                    return x, True
            return x, False

        for _ in range(filters):
            for e in sequence:
                x, out = advance(ry if e else rx, x)
                if out:
                    return 0
        total = Extended(1)
        shift = 0
        two = Extended(2)
        for _ in range(maxiter // 2):
            for e in sequence:
                r = ry if e else rx
                x, out = advance(r, x)
                if out:
                    return 0
                total = total * abs(r - two * r * x)
                if total.q == 0:
                    return 0
            while total.q > upper.q:
                total = total * lower
                shift += 10
            while total.q < lower.q:
                total = total * upper
                shift -= 10
        if since_test[0] and abs(x.q) > limit:
            return 0
        if total.q <= 0:
            return 0
        lam = Extended.of(Fraction(decimal_of(total.q).ln())) + Extended(shift)
        if lam.q > 0:
            return 0
        lam = lam / Extended(len(sequence) * (maxiter // 2))
        v = Extended(1) - Extended.of(Fraction(decimal_of(lam.q).exp()))
        scaled = v * Extended(colors - 1) - Extended(Fraction(1, 2))
        whole = math.floor(scaled.q)
        rest = scaled.q - whole
        if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
            whole += 1
        return whole + 1

    image = []
    for row in range(height):
        line = []
        for col in range(width):
            k = exponent(y_top - row * y_step, x_left + col * x_step)
            line.append(inside if inside > 0 and k == 0 else min(k, colors - 1))
        image.append(line)
    return image, sequence


# ---------------------------------------------------------------- frothy basins

def frothy(width, height, x_left, x_step, y_top, y_step, maxiter, colors, a=1.028713768218725, twice=False,
           fixed=False, limit=7.0):
    repeat = 1 if twice else 0
    attractors = (3 if repeat else 2) if abs(a) > 1.028713768218725 else (6 if repeat else 3)
    shades = (colors - 1) // max(attractors, 3)
    top = [-0.75 * a * a - 0.25]
    for _ in range(3):
        top.append(top[-1] * (top[-1] - 1) - 0.75 * a * a)
    half = a / 2
    q = half * 0.8660254037844386
    left = [-0.5 * t - q for t in top]
    right = [-0.5 * t + q for t in top]
    special = (repeat == 0 and attractors == 2) or (repeat == 1 and attractors == 3)
    one = 1 << 28

    def fx(v):
        return int(v * one)       # truncation toward zero

    def fmul(p, r):
        v = (p * r) >> 28          # floor, as the 386 path
        return v if -2 ** 31 <= v < 2 ** 31 else 2 ** 31 - 1

    def wrap(v):
        v &= 0xFFFFFFFF
        return v - 2 ** 32 if v >= 2 ** 31 else v

    if fixed:
        A, H = fx(a), fx(half)
        T, L, R = [fx(v) for v in top], [fx(v) for v in left], [fx(v) for v in right]
        eps, s3, lim = 268, 464943848, int(limit * one)
    else:
        A, H, T, L, R, eps, s3 = a, half, top, left, right, 1e-6, 1.7320508075688772

    def mapping(x, y):
        if fixed:
            x2, y2, xy = fmul(x, x), fmul(y, y), fmul(x, y)
            nx = wrap(x2 - y2 - fmul(A, y) - x)
            ny = wrap(xy + xy + y - fmul(A, x))
            return nx, ny
        return x * x - y * y - a * y - x, 2 * x * y + y - a * x

    def modulus(x, y):
        return wrap(fmul(x, x) + fmul(y, y)) if fixed else x * x + y * y

    def outside(m):
        return (m < 0 or m >= lim) if fixed else m >= limit

    def which(x, y):
        if abs((H - y) if not fixed else wrap(H - y)) < eps and T[0] <= x <= T[1]:
            if special or x <= T[2]:
                return 1
            return (2 if repeat else 1) if x >= T[3] else None
        sx = fmul(s3, x) if fixed else s3 * x
        if abs(wrap(sx - A - y) if fixed else sx - A - y) < eps and R[1] <= x <= R[0]:
            if repeat == 0 and attractors == 2:
                return 2
            if repeat == 1 and attractors == 3:
                return 3
            if x >= R[2]:
                return 4 if repeat else 2
            return (6 if repeat else 3) if x <= R[3] else None
        if abs(wrap(sx + A + y) if fixed else sx + A + y) < eps and L[1] <= x <= L[0]:
            if special:
                return 2
            if x >= L[2]:
                return 5 if repeat else 3
            return (3 if repeat else 2) if x <= L[3] else None
        return None

    def pixel(x, y):
        count = 0
        while True:
            if outside(modulus(x, y)) or count >= maxiter:
                return 0, count
            x, y = mapping(x, y)
            if repeat:
                if fixed and (modulus(x, y) < 0 or modulus(x, y) > lim):
                    return 0, count
                x, y = mapping(x, y)
            count += 1
            n = which(x, y)
            if n:
                return n, count

    def colour(n, count):
        if n == 0:
            return 0
        if colors >= 256:
            v = min(count, shades)
            return max(v, 1) + (n - 1) * shades
        if colors >= 16:
            share = count * 65536 // maxiter
            if attractors == 6:
                return (1 if share <= 10485 else 2) + 2 * (n - 1)
            for v, bound in enumerate((2621, 10485, 23592, 41942), start=1):
                if share <= bound:
                    return v + 5 * (n - 1)
            return 5 + 5 * (n - 1)
        return n

    image = []
    for row in range(height):
        line = []
        for col in range(width):
            if fixed:
                x = fx(x_left) + col * fx(x_step)
                y = fx(y_top) - row * fx(y_step)
            else:
                x = x_left + col * x_step
                y = y_top - row * y_step
            line.append(colour(*pixel(x, y)))
        image.append(line)
    return image


def block(out, name, rows):
    out.append("fixture %s %d %d" % (name, len(rows[0]), len(rows)))
    for row in rows:
        out.append(" ".join(str(v) for v in row))
    out.append("end")


def main():
    out = []
    for (w, h) in ((17, 13), (33, 9)):
        for alg in (0, 1):
            block(out, "plasma_%dx%d_a%d_c256" % (w, h, alg), plasma(w, h, 256, alg, 3))
            block(out, "plasma_%dx%d_a%d_c16" % (w, h, alg), plasma(w, h, 16, alg, 3))
            block(out, "plasma_%dx%d_a%d_outside5" % (w, h, alg), plasma(w, h, 256, alg, 3, outside=5))
            block(out, "plasma_%dx%d_a%d_planes" % (w, h, alg), plasma(w, h, 256, alg, 3, sixteen=True))
    block(out, "diffusion_falling_40x30_seed5", diffusion_falling(40, 30, 10, 5))
    image, _ = cellular(40, 30, 2, 1, "1101", "11", 1, False)
    block(out, "cellular_21_1101_40x30", image)
    image, rule = cellular(40, 30, 4, 1, None, None, 9, True)
    block(out, "cellular_41_random_seed9_40x30", image)
    out.append("rule cellular_41_random_seed9_40x30 %s" % rule)
    counts = bifurcation_column(2.5, 41, 1.25, 0.03125, 150)
    block(out, "bifurcation_column_r2.5_41rows", [[min(c, 255)] for c in counts])
    for wrap in (1, 0):
        block(out, "ant_1100_type1_wrap%d_64x48" % wrap, ant(64, 48, 1100, 1, 1, wrap, 10000, 3))
        block(out, "ant_random_type2_wrap%d_64x48" % wrap, ant(64, 48, 0, 4, 2, wrap, 10000, 3))
        block(out, "ant_random_type1_seed10_wrap%d_64x48" % wrap, ant(64, 48, 0, 3, 1, wrap, 10000, 10))
    block(out, "ant_random_count_and_type_seed11_32x24", ant(32, 24, 0, 0, 0, 1, 2000, 11))
    image, sequence = lyapunov(32, 24, 5, 2.0, 0.0625, 3.875, 0.125, 40)
    block(out, "lyapunov_order5_32x24", image)
    out.append("rule lyapunov_order5_32x24 %s" % "".join(str(e) for e in sequence))
    for colors in (256, 16):
        block(out, "frothy_3_c%d_32x24" % colors, frothy(32, 24, -2.5, 0.15625, 1.5, 0.1875, 100, colors))
    block(out, "frothy_3_fixed_32x24", frothy(32, 24, -2.5, 0.15625, 1.5, 0.1875, 100, 256, fixed=True))
    block(out, "frothy_3_c16_maxiter70000_16x12", frothy(16, 12, -2.5, 0.3125, 1.5, 0.375, 70000, 16))
    block(out, "frothy_6_c256_32x24", frothy(32, 24, -2.5, 0.15625, 1.5, 0.1875, 100, 256, twice=True))
    path = os.path.join("tests", "data", "special", "fixtures.txt")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
