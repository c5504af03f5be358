#!/usr/bin/env python3
"""Writes tests/data/special/fixtures.txt: exact images of the self-drawing
types, computed here from their rules alone (no code shared with the program).

Each block is "fixture NAME WIDTH HEIGHT", HEIGHT lines of WIDTH values, "end".
Run from the source root:  python3 tools/special_fixtures.py
"""
import math
import os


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
    path = os.path.join("tests", "data", "special", "fixtures.txt")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
