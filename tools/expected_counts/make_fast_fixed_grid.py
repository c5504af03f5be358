#!/usr/bin/env python3
"""Expected results of the fast fixed-point Mandelbrot/Julia loop on the 386.

An independent model of the loop (29 fraction bits, escape limit 4), written
from its description: the 386 short path on the upper halves (13 fraction
bits) when the pixel spacing is wide, the 386 full path with 64-bit squares
otherwise, periodicity checking carried from pixel to pixel.  Pixels are
computed in row order with a run restart at the start of every row.

Writes fast_fixed_grid.txt beside this script:
  scene <name> <type> <cols> <rows> <x0> <dx> <y0> <dy> <p1> <p2> <maxiter>
        <periodicity> <inside> <outside> <mask> <interval> <tolerance> <delta_min>
  then <rows> lines of <cols> results.
Pixel (col, row) is c = (x0 + col*dx, y0 - row*dy), all values 29-bit fixed.
Run: python3 make_fast_fixed_grid.py
"""
import math
import os

ONE = 1 << 29
M32 = 0xFFFFFFFF


def s32(v):
    v &= M32
    return v - (1 << 32) if v & 0x80000000 else v


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def fixed(v):
    return int(v * ONE)


class Loop:
    def __init__(self, sc):
        self.sc = sc
        self.threshold = 0
        self.saved = [0, 0]          # lower halves carry over between pixels
        self.limit = 1 << 31          # 4 << 29, compared unsigned

    def pixel(self, cx, cy, restart):
        sc = self.sc
        maxiter = sc["maxiter"]
        if sc["periodicity"] == 0:
            self.threshold = 0
        elif restart:
            self.threshold = maxiter - 250
        p1, p2 = sc["p1"], sc["p2"]
        if sc["type"] == "julia":
            counter = maxiter + 1
            x, y = cx, cy
            cx, cy = p1, p2
        else:
            counter = maxiter
            x, y = s32(p1 + cx), s32(p2 + cy)
        found = False
        mask = sc["mask"]
        countdown = 1
        self.saved = [s32(0xFFFF0000 | (v & 0xFFFF)) for v in self.saved]
        short = (sc["delta_min"] >> 16) > 8
        tol = sc["tolerance"]
        thr = self.threshold & M32
        if short:
            x, y = s16(x >> 16), s16(y >> 16)
            cx, cy = s16(cx >> 16), s16(cy >> 16)
            sx, sy = s16(self.saved[0] >> 16), s16(self.saved[1] >> 16)
            tol16 = (tol >> 16) & 0xFFFF
            lim16 = self.limit >> 16
        else:
            sx, sy = self.saved
        while True:
            if short:
                xx, yy = x * x, y * y
                if xx >= (1 << 28) or yy >= (1 << 28):
                    break
                x2, y2 = xx >> 13, yy >> 13
                if ((x2 + y2) & 0xFFFF) >= lim16:
                    break
                xy2 = ((x * y) << 1) >> 13
                x, y = s16(x2 - y2 + cx), s16(xy2 + cy)
            else:
                xx, yy = x * x, y * y
                if xx >= (1 << 60) or yy >= (1 << 60):
                    break
                x2, y2 = xx >> 29, yy >> 29
                if x2 + y2 >= self.limit:
                    break
                xy2 = (x * y) >> 28
                x, y = s32(x2 - y2 + cx), s32(xy2 + cy)
            if counter < thr:
                if counter & mask:
                    if short:
                        close = ((x ^ sx) & 0xFFFF) <= tol16 and ((y ^ sy) & 0xFFFF) <= tol16
                    else:
                        close = ((x ^ sx) & M32) <= tol and ((y ^ sy) & M32) <= tol
                    if close:
                        found = True
                        counter = 0
                        break
                else:
                    sx, sy = x, y
                    countdown -= 1
                    if countdown == 0:
                        mask = 2 * mask + 1
                        countdown = sc["interval"]
            counter -= 1
            if counter == 0:
                break
        if short:
            self.saved = [s32(((sx & 0xFFFF) << 16) | (self.saved[0] & 0xFFFF)),
                          s32(((sy & 0xFFFF) << 16) | (self.saved[1] & 0xFFFF))]
        else:
            self.saved = [sx, sy]
        self.threshold = counter - 10
        n = maxiter - counter
        if n <= 0:
            n = 1
        if n == maxiter:
            self.threshold = maxiter
            if sc["inside"] < 0:
                return maxiter
            if sc["periodicity"] < 0 and found:
                return 7
            return sc["inside"]
        return n if sc["outside"] < 0 else sc["outside"]


def scene(name, type_, cols, rows, left, top, step, p1, p2, maxiter, periodicity):
    n = max(4, int(math.log10(maxiter)))
    dx = fixed(step)
    return {
        "name": name, "type": type_, "cols": cols, "rows": rows,
        "x0": fixed(left), "dx": dx, "y0": fixed(top), "dy": dx,
        "p1": fixed(p1), "p2": fixed(p2), "maxiter": maxiter,
        "periodicity": periodicity, "inside": 999, "outside": -1,
        "mask": 2 * n + 1, "interval": n,
        "tolerance": dx >> abs(periodicity) if periodicity else 0,
        "delta_min": dx,
    }


SCENES = []
for per in (0, -1):
    SCENES.append(scene("short_mandel_p%d" % -per, "mandel", 32, 24, -2.5, 1.5, 0.125, 0, 0, 150, per))
    SCENES.append(scene("short_julia_p%d" % -per, "julia", 32, 24, -2.0, 1.5, 0.125, -0.8, 0.156, 300, per))
    SCENES.append(scene("full_mandel_p%d" % -per, "mandel", 32, 24, -0.62, 0.45, 0.0008, 0, 0, 400, per))
    SCENES.append(scene("full_julia_p%d" % -per, "julia", 32, 24, -0.45, 0.12, 0.001, -0.12, 0.75, 400, per))


def main():
    out = []
    for sc in SCENES:
        loop = Loop(sc)
        out.append("scene %s %s %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d" % (
            sc["name"], sc["type"], sc["cols"], sc["rows"], sc["x0"], sc["dx"], sc["y0"], sc["dy"],
            sc["p1"], sc["p2"], sc["maxiter"], sc["periodicity"], sc["inside"], sc["outside"],
            sc["mask"], sc["interval"], sc["tolerance"], sc["delta_min"]))
        for r in range(sc["rows"]):
            row = []
            for c in range(sc["cols"]):
                cx = s32(sc["x0"] + c * sc["dx"])
                cy = s32(sc["y0"] - r * sc["dy"])
                row.append(str(loop.pixel(cx, cy, c == 0)))
            out.append(" ".join(row))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fast_fixed_grid.txt")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
