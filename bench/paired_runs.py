#!/usr/bin/env python3
"""Paired whole-process timing of two commands.

The two commands run in turn, A B A B ..., on the processors given with
--cpu (the child is pinned before it starts), after one warm-up run of each.
Each run's CPU time is user + system of the finished child, from the
operating system's accounting (wait4).  Printed: each command's fastest and
median CPU seconds, the ratio of the fastest runs, and the median (with the
least and the most) of the pair ratios A/B.  On a shared machine the median
of the pair ratios is the figure that holds when the machine's speed drifts
during the call; the ratio of the fastest runs is the one least touched by
the neighbours.

    bench/paired_runs.py --cpu 13 -n 9 --dir /tmp/run \\
        --a 'build/pelgrave batch=yes periodicity=1 savename=a.gif overwrite=yes' \\
        --b 'build/pelgrave batch=yes periodicity=0 savename=b.gif overwrite=yes'

--dir is the working directory of both (where kvsetup.ini gives the image
size).  --same-pixels A.gif B.gif (with Pillow) checks after the runs that
the two images hold the same pixels and colours; a difference makes the exit
status 1.  --json prints the figures as one JSON object as well.
"""
import argparse
import json
import os
import shlex
import statistics
import subprocess
import sys


def run_once(argv, cwd, cpus):
    def pin():
        if cpus:
            os.sched_setaffinity(0, cpus)

    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, preexec_fn=pin)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_utime + usage.ru_stime, proc.returncode


def gif_pixels(path):
    from PIL import Image  # Debian's python3-pil
    with Image.open(path) as im:
        return im.size, im.tobytes(), bytes(im.getpalette() or [])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--a", required=True, help="command A, split as a shell splits words")
    ap.add_argument("--b", required=True, help="command B, the baseline")
    ap.add_argument("-n", type=int, default=9, help="counted runs of each (default 9)")
    ap.add_argument("--cpu", default="", help="processors to pin both to, e.g. 13 or 12,13")
    ap.add_argument("--dir", default=".", help="working directory of both commands")
    ap.add_argument("--same-pixels", nargs=2, metavar=("GIF_A", "GIF_B"),
                    help="images (relative to --dir) whose pixels must be equal after the runs")
    ap.add_argument("--label", default="", help="a name printed with the figures")
    ap.add_argument("--json", action="store_true", help="print the figures as JSON too")
    args = ap.parse_args()

    cpus = {int(c) for c in args.cpu.split(",") if c != ""}
    a, b = shlex.split(args.a), shlex.split(args.b)
    for argv in (a, b):  # warm-up
        _, rc = run_once(argv, args.dir, cpus)
        if rc != 0:
            print(f"{shlex.join(argv)}: exit {rc}", file=sys.stderr)
            return 2
    ta, tb, ratios = [], [], []
    for _ in range(args.n):
        x, _ = run_once(a, args.dir, cpus)
        y, _ = run_once(b, args.dir, cpus)
        ta.append(x)
        tb.append(y)
        ratios.append(x / y if y > 0 else float("inf"))
    fig = {
        "label": args.label,
        "runs": args.n,
        "a_cpu_min": min(ta), "a_cpu_median": statistics.median(ta),
        "b_cpu_min": min(tb), "b_cpu_median": statistics.median(tb),
        "ratio_of_fastest": min(ta) / min(tb) if min(tb) > 0 else float("inf"),
        "pair_ratio_median": statistics.median(ratios),
        "pair_ratio_min": min(ratios), "pair_ratio_max": max(ratios),
    }
    head = f"{args.label}: " if args.label else ""
    print(f"{head}A cpu {fig['a_cpu_min']:.3f} s fastest, {fig['a_cpu_median']:.3f} s median; "
          f"B cpu {fig['b_cpu_min']:.3f} s fastest, {fig['b_cpu_median']:.3f} s median; "
          f"A/B fastest {fig['ratio_of_fastest']:.3f}, pairs median {fig['pair_ratio_median']:.3f} "
          f"({fig['pair_ratio_min']:.3f}-{fig['pair_ratio_max']:.3f}, {args.n} pairs)")
    status = 0
    if args.same_pixels:
        pa, pb = (gif_pixels(os.path.join(args.dir, p)) for p in args.same_pixels)
        same = pa == pb
        fig["same_pixels"] = same
        print(f"{head}pixels of {args.same_pixels[0]} and {args.same_pixels[1]}: {'the same' if same else 'DIFFER'}")
        status = 0 if same else 1
    if args.json:
        print(json.dumps(fig))
    return status


if __name__ == "__main__":
    sys.exit(main())
