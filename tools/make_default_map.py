#!/usr/bin/env python3
"""Writes the default colour map "defaultw.map": the palette a VGA adapter
loads when it enters its 256-colour mode.

Layout of the 256 entries (6-bit components, 0..63):
  0..15    the 16 EGA text colours,
  16..31   a 16-step grey ramp from black to white,
  32..247  nine blocks of 24 colours that walk once round the colour wheel
           (blue, magenta, red, yellow, green, cyan, back towards blue);
           the blocks are three intensities (bright, medium, dark), each
           at three saturations (strong, moderate, pale),
  248..255 black.
Each line of the map holds red, green and blue as "%3d %3d %3d", every
6-bit component multiplied by 4.

Usage: make_default_map.py [output path]   (standard output without one)
"""
import sys

EGA = [
    (0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42),
    (42, 0, 0), (42, 0, 42), (42, 21, 0), (42, 42, 42),
    (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63),
    (63, 21, 21), (63, 21, 63), (63, 63, 21), (63, 63, 63),
]

GREYS = [0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63]

# Five component levels per block, lowest first; the last is the block's
# intensity.  Rows: bright, medium, dark; within each: strong, moderate, pale.
LEVELS = [
    [0, 16, 31, 47, 63], [31, 39, 47, 55, 63], [45, 49, 54, 58, 63],
    [0, 7, 14, 21, 28], [14, 17, 21, 24, 28], [20, 22, 24, 26, 28],
    [0, 4, 8, 12, 16], [8, 10, 12, 14, 16], [11, 12, 13, 15, 16],
]


def hue_cycle(levels):
    """24 colours round the wheel; each sixth one component moves across
    the five levels while the other two stay at the lowest or highest."""
    lo, hi = 0, 4
    steps = [
        # (component that moves, direction); start at pure blue
        (0, +1),  # red rises: blue -> magenta
        (2, -1),  # blue falls: magenta -> red
        (1, +1),  # green rises: red -> yellow
        (0, -1),  # red falls: yellow -> green
        (2, +1),  # blue rises: green -> cyan
        (1, -1),  # green falls: cyan -> blue
    ]
    state = [lo, lo, hi]
    out = []
    for component, direction in steps:
        for _ in range(4):
            out.append(tuple(levels[i] for i in state))
            state[component] += direction
    return out


def default_palette():
    colors = list(EGA)
    colors += [(g, g, g) for g in GREYS]
    for levels in LEVELS:
        colors += hue_cycle(levels)
    colors += [(0, 0, 0)] * 8
    assert len(colors) == 256
    return colors


def map_text():
    return "".join("%3d %3d %3d\n" % (r * 4, g * 4, b * 4)
                   for r, g, b in default_palette())


def main(argv):
    text = map_text()
    if len(argv) > 1:
        with open(argv[1], "w", newline="\n") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
