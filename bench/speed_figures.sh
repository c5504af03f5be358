#!/bin/sh
# The whole-process speed figures of the README, as paired runs of two
# builds (or of two commands of one build), pinned to one processor:
#
#   bench/speed_figures.sh NEW_BUILD_DIR OLD_BUILD_DIR [CPU] [RUNS]
#
# NEW_BUILD_DIR and OLD_BUILD_DIR hold a pelgrave and its data files (a
# build directory).  CPU (default 13) should be an idle processor; RUNS
# (default 9) counted runs of each command.  Every pair prints each side's
# fastest and median CPU seconds (user + system), the ratio of the fastest
# runs and the median of the pair ratios, and whether the two images hold
# the same pixels.  The images are 1024 x 768 (kvsetup.ini in a scratch
# directory), the ant's 200 x 150.
#
# Figures:
#   fixed_full      the fixed-point loop at full work, NEW against OLD
#   default         the default render, NEW against OLD
#   float_full      the 387 loop at full work, NEW against OLD
#   formula_vs_387  KelvQuad against the 387 loop, both in NEW
#   formula         KelvQuad, NEW against OLD
#   periodicity_*   periodicity on against off in NEW at the boundary view
#                   (fixed and float, passes=1 and guessing)
#   ant             the ant at its defaults, NEW against OLD
set -eu
new=$(cd "$1" && pwd)
old=$(cd "$2" && pwd)
cpu=${3:-13}
runs=${4:-9}
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
[ -x "$py" ] || py=python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/big" "$work/small"
printf '[Pelgrave]\nImageWidth=1024\nImageHeight=768\n' >"$work/big/kvsetup.ini"
cp "$new/kelvaron.frm" "$work/big/"

pair() {   # NAME DIR A_BINARY A_ARGS B_BINARY B_ARGS
    name=$1 dir=$2
    $py "$here/paired_runs.py" --cpu "$cpu" -n "$runs" --dir "$dir" --label "$name" \
        --a "$3/pelgrave batch=yes $4 savename=a.gif overwrite=yes" \
        --b "$5/pelgrave batch=yes $6 savename=b.gif overwrite=yes" \
        --same-pixels a.gif b.gif || true
}
cmp_only() {   # NAME DIR A_BINARY A_ARGS B_BINARY B_ARGS: times, no pixel check
    name=$1 dir=$2
    $py "$here/paired_runs.py" --cpu "$cpu" -n "$runs" --dir "$dir" --label "$name" \
        --a "$3/pelgrave batch=yes $4 savename=a.gif overwrite=yes" \
        --b "$5/pelgrave batch=yes $6 savename=b.gif overwrite=yes" || true
}

full="maxiter=1000 periodicity=0 passes=1"
pair fixed_full "$work/big" "$new" "$full" "$old" "$full"
pair default "$work/big" "$new" "maxiter=1000 corners=-2.5/1.5/-1.5/1.5" "$old" "maxiter=1000 corners=-2.5/1.5/-1.5/1.5"
pair float_full "$work/big" "$new" "float=yes $full" "$old" "float=yes $full"
quad="type=formula formulafile=kelvaron.frm formulaname=KelvQuad float=yes $full"
cmp_only formula_vs_387 "$work/big" "$new" "$quad" "$new" "type=mandel float=yes $full"
pair formula "$work/big" "$new" "$quad" "$old" "$quad"
view="corners=-0.75/-0.73/0.1/0.12 maxiter=1000"
for f in "fixed:" "float:float=yes"; do
    for p in 1 g; do
        name=${f%%:*} arith=${f#*:}
        pair "periodicity_${name}_passes_$p" "$work/big" "$new" "$arith $view periodicity=1 passes=$p" \
            "$new" "$arith $view periodicity=0 passes=$p"
    done
done
pair ant "$work/small" "$new" "type=ant" "$old" "type=ant"
