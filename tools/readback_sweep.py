#!/usr/bin/env python3
"""A sweep of damaged saved images through image -> entry -> image -> entry.

    python3 tools/readback_sweep.py [--program build/pelgrave] [--cases 1000]
                                    [--seed 1] [--jobs 4] [--keep DIR] [--list]

It saves a few images of several types and sizes, then makes each case a copy
of one of them with one to three fields of its settings record set to a value
out of range, not finite, subnormal or huge (fuzz/support/patch_record.py
writes the copies).  Each case is then run through

    pelgrave batch=yes case.gif makepar=a.par/e     (the image's entry)
    pelgrave batch=yes @a.par/e savename=one.gif    (the entry read back)
    pelgrave batch=yes one.gif makepar=b.par/e      (its image's entry)

and the two entries compared.  The cases are the same for the same seed.  The
entries may differ only in what the saved image has no field for: distest's
reference size, the literal "unset" parameter (3.4028234663852886e+38, which
an entry reads as an empty field) and potential's 16bit (an image drawn with
it holds passes=1, and restored without the 16bit its view is set up
otherwise, so that its entry writes the view with the digits of that set-up).  The taken views (views the keywords take, saved and
restored unchanged) go through the same path.

It prints the counts: cases, images restored, entries read back, entries the
same, and each kind of difference with its count; with --list, every case
that failed or differed and how.  The exit status is 1 when an entry did not
read back or differed in another way than the kinds allowed.
"""
import argparse
import concurrent.futures
import importlib.util
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UNSET = "3.4028234663852886e+38"


def load_patcher():
    spec = importlib.util.spec_from_file_location("patch_record",
                                                  os.path.join(ROOT, "fuzz", "support", "patch_record.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.patched


# The images damaged: their settings, at each size.
BASES = [
    ("mandel", ""),
    ("julia", "type=julia params=0.3/0.6 maxiter=300"),
    ("julibrot", "type=julibrot"),
    ("formula", "type=formula formulafile=kelvaron.frm formulaname=KelvQuad"),
    ("ifs", "type=ifs ifs=kv_triangle"),
    ("ifs3d", "type=*ifs3d ifs=kv_pyramid"),
    ("lsystem", "type=lsystem lname=kv_snowflake"),
    ("lorenz", "type=lorenz"),
    ("plasma", "type=plasma"),
    ("rotated", "center-mag=-0.5/0.1/0.8/1.2/30/10"),
    ("potential", "potential=255/820.5/600 maxiter=600"),
    ("invert", "type=*mandel invert=1/0.1/0.2"),
    ("epsilon", "inside=epsiloncross proximity=0.05 initorbit=0.1/0.2"),
    ("distest", "distest=2 maxiter=300"),
    ("cellular", "type=cellular"),
]
SIZES = [(8, 6), (16, 12), (48, 36), (64, 48)]

# The views the keywords take, saved and restored as they are.
TAKEN_VIEWS = [
    "center-mag=0/0/1/1e-14",
    "center-mag=0/0/1/1e14",
    "center-mag=0/0/1e-300",
    "center-mag=1e20/0/1e-25",
    "corners=-1e14/1e14/-1/1",
    "corners=-1e14/1e14/-1e14/1e14",
    "corners=-1e300/1e300/-1e300/1e300",
    "corners=-2/2/-1.5/1.5/-1.9/-1.4",
    "center-mag=-0.5/0/0.6666667/1/45",
    "center-mag=-0.5/0/0.6666667/1/0/30",
    "center-mag=-0.5/0/0.6666667/2/-30/20",
    "center-mag=-0.7436438/0.1318259/300",
    "center-mag=-0.7436438/0.1318259/300/1/10/5",
    "center-mag=0.3/0.01/1e10",
    "center-mag=0.3/0.01/1e12/1/30",
    "center-mag=1e-30/1e-30/1e-3",
    "center-mag=0/0/1e-300/1/90",
    "corners=1/2/3/4",
    "corners=-1/1/-1/1/-0.5/-1.2",
    "center-mag=0/0/4e-5",
    "float=y center-mag=0/0/1/1e-14",
    "float=y corners=-1e14/1e14/-1e14/1e14",
    "type=julia corners=-8/8/-6/6/-7/-6.5",
    "type=newton center-mag=0/0/0.5/1.5/15/-15",
    "type=*mandel center-mag=-1.25/0/1e13",
    "type=*mandel center-mag=-1.25/0/1e13/1/20",
]

# Fields of the record (files/image_info.h, info_at): offset and format.
SHORTS = [8, 10, 74, 76, 98, 100, 102, 104, 106, 120, 122, 124] + list(range(126, 158, 2)) + \
    [158, 160, 162, 164, 166, 168, 170, 172, 174, 176, 178, 180, 182, 202, 208, 210, 212, 222, 240, 242,
     248, 250, 252, 254, 256, 258, 260, 262, 264, 266, 268, 286, 320, 346, 348, 350, 352, 406, 412, 414,
     416, 418, 452, 454, 456, 466, 472]
BYTES = [200, 201, 218, 219, 220, 221]
LONGS = [214, 402, 408, 420, 424, 468]
FLOATS = [78, 82, 86, 90, 94, 108, 112, 116, 244] + list(range(322, 346, 4))
DOUBLES = [12, 20, 28, 36, 44, 52, 184, 192, 224, 232, 270, 278] + list(range(288, 320, 8)) + \
    list(range(354, 402, 8)) + [428, 436, 444, 458, 474, 482]

SHORT_VALUES = [-32768, -1000, -101, -100, -2, -1, 0, 1, 2, 3, 7, 100, 127, 255, 256, 999, 1000, 1001,
                32767]
BYTE_VALUES = [0, 1, 2, 3, 47, 49, 103, 111, 115, 127, 128, 200, 255]
LONG_VALUES = [-2147483648, -65536, -1, 0, 1, 2, 65536, 2147483646, 2147483647]
# (A maxiter of 2147483646 is taken, and an orbit type then draws for hours.)
SLOW = "408:i:2147483646"
REAL_VALUES = ["nan", "-nan", "inf", "-inf", "5e-324", "-5e-324", "1e-310", "2.2250738585072014e-308",
               "1e-300", "1e-30", "1e-15", "1e-14", "-0.0", "0", "1e14", "1e20", "1e30", "1e300", "-1e300",
               "1e308", "-1e308", "1.7976931348623157e308", "-1.7976931348623157e308", UNSET, "65536",
               "32767.99"]
FLOAT_VALUES = ["nan", "inf", "-inf", "1e-45", "1e-40", "1.17549435e-38", "0", "-0.0", "3.4028234e38",
                "-3.4028234e38", "1e30", "65536"]


def random_change(rng):
    kind = rng.choice("hhhhBiifdddd")
    if kind == "h":
        return "%d:h:%d" % (rng.choice(SHORTS), rng.choice(SHORT_VALUES))
    if kind == "B":
        return "%d:B:%d" % (rng.choice(BYTES), rng.choice(BYTE_VALUES))
    if kind == "i":
        change = "%d:i:%d" % (rng.choice(LONGS), rng.choice(LONG_VALUES))
        return change if change != SLOW else "408:i:2147483647"
    if kind == "f":
        return "%d:f:%s" % (rng.choice(FLOATS), rng.choice(FLOAT_VALUES))
    return "%d:d:%s" % (rng.choice(DOUBLES), rng.choice(REAL_VALUES))


def run(program, directory, arguments, timeout=120):
    try:
        done = subprocess.run([program, "batch=yes"] + arguments, cwd=directory, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout,
                              env=dict(os.environ, XDG_CONFIG_HOME=directory, HOME=directory))
        return done.returncode, done.stderr.decode("latin-1")
    except subprocess.TimeoutExpired:
        return -1, "timed out"


def write_ini(directory, size):
    with open(os.path.join(directory, "kvsetup.ini"), "w") as f:
        f.write("[Pelgrave]\nImageWidth=%d\nImageHeight=%d\n" % size)


def tokens(entry):
    """The keyword tokens of an entry, continuation lines joined."""
    lines = entry.split("\n")[1:]
    joined = ""
    for line in lines:
        if line == "  }":
            break
        if line.endswith("\\"):
            joined += line[2:-1]
        else:
            joined += line[2:] + " "
    return joined.split()


def keyed(token_list):
    return {t.split("=", 1)[0]: t for t in token_list}


PARAMETER_FIELDS = {"10", "44", "52", "78", "82", "98", "100", "270", "278"} | {str(o) for o in range(354, 402, 8)}


def difference_kinds(first, second, changes):
    """The kinds of difference between two entries' texts: [] when the same.
    `changes` are the record's changes ("OFFSET:FORMAT:VALUE")."""
    if first == second:
        return []
    changed = {c.split(":")[0] for c in changes}
    a, b = keyed(tokens(first)), keyed(tokens(second))
    ra, rb = a.get("reset", "reset=2004"), b.get("reset", "reset=2004")
    if rb == "reset=2004" and ra != rb and int(ra.split("=")[1]) < 2004:
        # The image drawn from an entry of an older release has the
        # program's release (the command line replaces it), and what that
        # release's rules read differently.
        return ["an older release's reset"]
    kinds = set()
    for key in sorted(set(a) | set(b)):
        ta, tb = a.get(key), b.get(key)
        if ta == tb:
            continue
        if key == "distest" and ta and tb and ta.split("/")[:2] == tb.split("/")[:2]:
            kinds.add("distest's reference size")
        elif key == "params" and ta and UNSET in ta:
            kinds.add("the unset parameter")
        elif key == "potential" and ta and tb and ta.endswith("/16bit") and ta[:-6] == tb:
            kinds.add("potential's 16bit")
        elif key == "passes" and tb == "passes=1" and ta is None and "16bit" in (a.get("potential") or ""):
            kinds.add("potential's 16bit")
        elif key in ("center-mag", "corners") and "16bit" in (a.get("potential") or "") and \
                "16bit" not in (b.get("potential") or ""):
            # (Restored without its 16bit, the image's view is set up
            # otherwise, and its entry writes the digits of that set-up.)
            kinds.add("potential's 16bit")
        elif key == "logmap" and ta in ("logmap=2", "logmap=-2"):
            kinds.add("the automatic logmap")
        elif key in ("params", "rseed") and changed & PARAMETER_FIELDS:
            kinds.add("parameters the drawing writes back")
        else:
            kinds.add("other: %s (%s -> %s)" % (key, ta, tb))
    return sorted(kinds) if kinds else ["other: the same tokens in another order or line"]


# What the issue allows, and what the Parts' own rules make differ.
ALLOWED = ("distest's reference size", "the unset parameter", "potential's 16bit")
NAMED = ("an older release's reset", "the automatic logmap", "parameters the drawing writes back")
# Entries read (their keywords taken) that draw nothing, and why.
NOT_DRAWN = (("no entry name", ("no formula name given", "no IFS name given", "no L-system name given")),
             ("parameters the drawing refuses", ("Make Rule with", "Type must be", "Make string of",
                                                 "insufficient memory, try a lower order",
                                                 "Julibrot needs at least one depth slice")))


def not_drawn_kind(errors):
    for kind, texts in NOT_DRAWN:
        if any(t in errors for t in texts):
            return kind
    return None


def one_case(program, work, case):
    name, size, image, arguments, changes = case
    directory = tempfile.mkdtemp(dir=work)
    write_ini(directory, size)
    for data in ("kelvaron.frm", "kelvaron.ifs", "kelvaron.l"):
        shutil.copy(os.path.join(ROOT, "data", data), directory)
    outcome = {"name": name, "restored": False, "read back": False, "kinds": [], "image": image}
    try:
        if image is not None:
            with open(os.path.join(directory, "case.gif"), "wb") as f:
                f.write(image)
            status, errors = run(program, directory, ["case.gif", "makepar=a.par/e"])
        else:
            status, errors = run(program, directory, ["savename=case.gif"] + arguments.split())
            if status == 0:
                status, errors = run(program, directory, ["case.gif", "makepar=a.par/e"])
        if status != 0:
            outcome["why"] = "not restored (%d): %s" % (status, errors.strip()[:300])
            return outcome
        outcome["restored"] = True
        outcome["warned"] = "has bad settings" in errors
        first = open(os.path.join(directory, "a.par")).read()
        status, errors = run(program, directory, ["@a.par/e", "savename=one.gif"])
        if status != 0:
            outcome["not drawn"] = not_drawn_kind(errors) if status == 3 else None
            outcome["why"] = "refused (%d): %s\n%s" % (status, errors.strip()[:300], first)
            return outcome
        status, errors = run(program, directory, ["one.gif", "makepar=b.par/e"])
        if status != 0:
            outcome["why"] = "its image not restored (%d): %s" % (status, errors.strip()[:300])
            return outcome
        outcome["read back"] = True
        second = open(os.path.join(directory, "b.par")).read()
        outcome["kinds"] = difference_kinds(first, second, changes)
        if outcome["kinds"]:
            outcome["why"] = "first:\n%ssecond:\n%s" % (first, second)
        return outcome
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "pelgrave"))
    parser.add_argument("--cases", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep", help="a directory to keep the damaged images of failing cases in")
    parser.add_argument("--list", action="store_true", help="print every case that failed or differed")
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    patched = load_patcher()
    work = tempfile.mkdtemp(prefix="readback-sweep-")
    try:
        # The images damaged.
        bases = []
        for size in SIZES:
            directory = os.path.join(work, "base-%dx%d" % size)
            os.mkdir(directory)
            write_ini(directory, size)
            for data in ("kelvaron.frm", "kelvaron.ifs", "kelvaron.l"):
                shutil.copy(os.path.join(ROOT, "data", data), directory)
            for name, settings in BASES:
                status, errors = run(program, directory, settings.split() + ["savename=%s.gif" % name])
                if status != 0:
                    sys.exit("the image %s at %dx%d was not saved: %s" % (name, size[0], size[1], errors))
                bases.append(("%s %dx%d" % (name, size[0], size[1]), size,
                              open(os.path.join(directory, name + ".gif"), "rb").read()))
        rng = random.Random(options.seed)
        cases = []
        for k in range(options.cases):
            name, size, image = rng.choice(bases)
            changes = [random_change(rng) for _ in range(rng.choice([1, 1, 2, 3]))]
            cases.append(("%d: %s %s" % (k, name, " ".join(changes)), size, patched(image, changes), None, changes))
        for view in TAKEN_VIEWS:
            for size in SIZES:
                cases.append(("view %s %dx%d" % (view, size[0], size[1]), size, None, view, []))
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            outcomes = list(pool.map(lambda c: one_case(program, work, c), cases))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    failed = False
    for label, group in (("damaged images", [o for o in outcomes if not o["name"].startswith("view ")]),
                         ("taken views", [o for o in outcomes if o["name"].startswith("view ")])):
        restored = [o for o in group if o["restored"]]
        read_back = [o for o in restored if o["read back"]]
        not_drawn = [o for o in restored if not o["read back"]]
        same = [o for o in read_back if not o["kinds"]]
        print("%s: %d, restored %d (warned %d), read back and drawn %d, the same text %d" %
              (label, len(group), len(restored), sum(o["warned"] for o in restored), len(read_back), len(same)))
        counts = {}
        for o in read_back:
            for kind in {k.split(" (")[0] for k in o["kinds"]}:
                counts[kind] = counts.get(kind, 0) + 1
        for kind in sorted(counts):
            note = "allowed" if kind in ALLOWED else "named" if kind in NAMED else "NOT ALLOWED"
            print("  differ in %s: %d (%s)" % (kind, counts[kind], note))
        drawn_counts = {}
        for o in not_drawn:
            kind = o.get("not drawn") or "NOT DRAWN"
            drawn_counts[kind] = drawn_counts.get(kind, 0) + 1
        for kind in sorted(drawn_counts):
            print("  read, not drawn: %s: %d" % (kind, drawn_counts[kind]))
        not_restored = [o for o in group if not o["restored"]]
        if not_restored:
            print("  not restored: %d" % len(not_restored))

        def bad(o):
            return (o["restored"] and not o["read back"] and not o.get("not drawn")) or \
                any(k not in ALLOWED + NAMED for k in o["kinds"]) or (label == "taken views" and not o["restored"])
        failed = failed or any(bad(o) for o in group)
        for o in group:
            if bad(o) and options.keep and o["image"] is not None:
                os.makedirs(options.keep, exist_ok=True)
                with open(os.path.join(options.keep, "case-%s.gif" % o["name"].split(":")[0]), "wb") as f:
                    f.write(o["image"])
            if options.list and (bad(o) or o["kinds"] or (o["restored"] and not o["read back"])):
                print("\n== %s\n%s\n%s" % (o["name"], "\n".join(o["kinds"]) or o.get("not drawn") or "",
                                             o.get("why", "")))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
