#!/usr/bin/env python3
"""Writes the colour maps the program ships.  The default one,
"defaultw.map", is the palette a VGA adapter loads when it enters its
256-colour mode; "glasses1.map", "glasses2.map" and "grid.map" are the maps
of the red/blue stereo glasses, the four "froth*.map" files the maps of
the frothy basins, and "altern.map" the starfield's map (see the end of this
text).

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

Glasses maps (entry 0 black in each):
  glasses1.map  alternating eyes: entries 0..127 a red ramp, 128..255 a blue
                ramp (the first eye writes 0..127, the second 128..255),
  glasses2.map  superimposed eyes at 256 colours: red by the low nibble, blue
                by the high nibble, each nibble 0..15 a level from dark to full,
  grid.map      superimposed eyes at 16 colours: 1 blue, 2 red, 3 magenta
                (both eyes); entries 4..255 as in glasses2.map, for the
                256-colour superimposed picture.

Frothy-basin maps (entry 0 black: the orbits that settle nowhere): one band
of shades per attractor, bright for the orbits caught first and darker for
the slow ones, one hue per attractor (amber, sea green, violet, then gold,
sky blue and rose for the twice-applied map's six):
  froth3.map    256 colours, 3 attractors: bands of 85 from entry 1,
  froth6.map    256 colours, 6 attractors: bands of 42 from entry 1,
  froth316.map  16 colours, 3 attractors: bands of 5 from entry 1,
  froth616.map  16 colours, 6 attractors: bands of 2 from entry 1;
every entry after the last band is black.

Starfield map:
  altern.map    a star ramp: entry i a grey of level i * 63 / 255 (rounded
                down), so colour 0 is black and colour 255 white.

Usage: make_default_map.py [--map NAME] [output path]
  NAME is defaultw (the default), glasses1, glasses2, grid, froth3, froth6,
  froth316, froth616 or altern; the map goes to standard output without a path.
  --all DIRECTORY writes every map into DIRECTORY as NAME.map.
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


def level(nibble):
    """A 4-bit level as a 6-bit component."""
    return (nibble * 63 + 7) // 15


def glasses1_palette():
    ramp = [i * 63 // 127 for i in range(128)]
    return [(v, 0, 0) for v in ramp] + [(0, 0, v) for v in ramp]


def glasses2_palette():
    return [(level(i & 15), 0, level(i >> 4)) for i in range(256)]


def grid_palette():
    # Entries 1 to 3 are the 16-colour picture's; from 4 on, the 256-colour
    # picture's eye levels as in glasses2.map, so that the surface grid shows
    # in either colour count.
    colors = glasses2_palette()
    colors[1] = (0, 0, 63)
    colors[2] = (63, 0, 0)
    colors[3] = (63, 0, 63)
    return colors


def altern_palette():
    return [(i * 63 // 255,) * 3 for i in range(256)]


FROTH_HUES = [
    (63, 40, 0),   # amber
    (0, 56, 36),   # sea green
    (44, 16, 63),  # violet
    (63, 60, 10),  # gold
    (16, 44, 63),  # sky blue
    (63, 20, 40),  # rose
]


def froth_band(hue, count):
    """count shades of a hue, from full brightness down to a quarter."""
    out = []
    for k in range(count):
        level = 252 - (k * 189) // max(count - 1, 1)   # 252 .. 63, in 1/252 steps
        out.append(tuple((c * level) // 252 for c in hue))
    return out


def froth_palette(attractors, colors):
    shades = (colors - 1) // max(attractors, 3)
    entries = [(0, 0, 0)]
    for n in range(attractors):
        entries += froth_band(FROTH_HUES[n], shades)
    entries += [(0, 0, 0)] * (256 - len(entries))
    return entries


PALETTES = {
    "defaultw": default_palette,
    "glasses1": glasses1_palette,
    "glasses2": glasses2_palette,
    "grid": grid_palette,
    "froth3": lambda: froth_palette(3, 256),
    "froth6": lambda: froth_palette(6, 256),
    "froth316": lambda: froth_palette(3, 16),
    "froth616": lambda: froth_palette(6, 16),
    "altern": altern_palette,
}


def map_text(name="defaultw"):
    colors = PALETTES[name]()
    assert len(colors) == 256
    return "".join("%3d %3d %3d\n" % (r * 4, g * 4, b * 4) for r, g, b in colors)


def main(argv):
    args = argv[1:]
    name = "defaultw"
    if len(args) == 2 and args[0] == "--all":
        for each in PALETTES:
            with open("%s/%s.map" % (args[1], each), "w", newline="\n") as f:
                f.write(map_text(each))
        return 0
    if len(args) >= 2 and args[0] == "--map":
        name = args[1]
        args = args[2:]
        if name not in PALETTES:
            sys.stderr.write("unknown map: %s\n" % name)
            return 2
    text = map_text(name)
    if args:
        with open(args[0], "w", newline="\n") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
