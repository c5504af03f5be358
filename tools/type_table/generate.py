#!/usr/bin/env python3
"""Generates the fractal type rows and the declarations of their routines.

Reads rows.txt (name, arithmetic, flags, twins, symmetry, bailout, help
topics, routine slots) and params.txt (prompts, defaults, corners), both in
table order, and writes:

  formulas/type_table_rows.cpp   the rows of fractalspecific and its end marker
  formulas/type_routines.h       declarations of every routine the rows and
                                 the companion tables name

The outputs are committed; the build never runs this script.  Run it from the
repository root after changing a transcription:  python3 tools/type_table/generate.py
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

Z_PAIR = ['Real Perturbation of Z(0)', 'Imaginary Perturbation of Z(0)']
P_PAIR = ['Real Part of Parameter', 'Imaginary Part of Parameter']

# Orbit steps that the image set-ups install but no row names directly.
EXTRA_STEPS = [
    'zpower_complex_step_fixed', 'zpower_complex_step_float',
    'lambda_sin_step_fixed', 'lambda_sin_step_float',
    'lambda_sinh_step_fixed', 'lambda_sinh_step_float',
    'lambda_exp_step_fixed', 'lambda_exp_step_float',
    'popcorn_old_step_fixed', 'popcorn_old_step_float',
    'popcorn_special_step_fixed', 'popcorn_special_step_float',
    'trig_special_a_step_fixed', 'trig_special_a_step_float',
    'trig_special_b_step_fixed', 'trig_special_b_step_float',
    'trig_special_c_step_fixed', 'trig_special_c_step_float',
    'fn_plus_fn_special1_step_fixed', 'fn_plus_fn_special1_step_float',
    'fn_plus_fn_special2_step_fixed', 'fn_plus_fn_special2_step_float',
    'fn_z_plus_z_special1_step_fixed', 'fn_z_plus_z_special1_step_float',
    'fn_z_plus_z_special2_step_fixed', 'fn_z_plus_z_special2_step_float',
    'phoenix_degree_up_step_fixed', 'phoenix_degree_up_step_float',
    'phoenix_degree_down_step_fixed', 'phoenix_degree_down_step_float',
    'phoenix_complex_degree_up_step_fixed', 'phoenix_complex_degree_up_step_float',
    'phoenix_complex_degree_down_step_fixed', 'phoenix_complex_degree_down_step_float',
]

# Arbitrary-precision routines of the alternate-math rows.
ALT_STEPS = ['julia_step_bignum', 'zpower_step_bigfloat', 'dividebrot5_step_bigfloat']
ALT_STARTS = ['julia_pixel_start_bignum', 'mandel_pixel_start_bignum',
              'julia_pixel_start_bigfloat', 'mandel_pixel_start_bigfloat',
              'dividebrot5_pixel_start_bigfloat']
ALT_SETUPS = ['bignum_image_setup', 'bigfloat_image_setup']


def split_cells(line):
    """Splits a table line at ' | ' outside double quotes."""
    line = line.strip()
    assert line.startswith('| ') and line.endswith(' |'), line
    body = line[2:-2]
    cells, cur, quoted, i = [], '', False, 0
    while i < len(body):
        ch = body[i]
        if ch == '"':
            quoted = not quoted
        if not quoted and body.startswith(' | ', i):
            cells.append(cur)
            cur = ''
            i += 3
            continue
        cur += ch
        i += 1
    cells.append(cur)
    return [c.strip() for c in cells]


def parse_prompts(text):
    if text == '(none)':
        return []
    out = []
    for tok in re.findall(r'"[^"]*"|\bZ\b|\bP\b', text):
        if tok == 'Z':
            out += Z_PAIR
        elif tok == 'P':
            out += P_PAIR
        else:
            out.append(tok[1:-1])
    return out


def parse_defaults(text):
    if text == '-':
        return []
    vals = []
    for part in text.split(','):
        part = part.strip()
        m = re.fullmatch(r'(\S+) \(\+(\S+)\)', part)
        if m:  # a prompted default followed by an unprompted one
            vals += [m.group(1), m.group(2)]
        else:
            vals.append(part)
    return vals


def c_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def double_literal(s):
    v = s.strip()
    if re.fullmatch(r'-?\d+', v):
        return v + '.0'
    return v


def float_literal(s):
    v = s.strip()
    if re.fullmatch(r'-?\d+', v):
        v += '.0'
    return v + 'f'


def help_label_names():
    # The registry of help labels: number -> name, type topics preferred.
    text = open(os.path.join(ROOT, 'files', 'help_core', 'help_labels.h')).read()
    names = {}
    for name, number, kind in re.findall(r'X\((\w+), (\d+), (\w+)\)', text):
        if int(number) not in names or kind.startswith('HELP_KIND_TYPE'):
            names[int(number)] = name
    return names


def help_name(names, number):
    value = int(number)
    if value < 0:
        return number
    assert value in names, 'help label %d is not in the registry' % value
    return names[value]


def main():
    labels = help_label_names()
    rows = [split_cells(l) for l in open(os.path.join(HERE, 'rows.txt')) if l.strip()]
    params = [split_cells(l) for l in open(os.path.join(HERE, 'params.txt')) if l.strip()]
    assert len(rows) == 173 and len(params) == 173
    steps, starts, setups, calcs = [], [], [], []

    def note(lst, name):
        if name != '-' and name not in lst:
            lst.append(name)

    out = []
    for r, p in zip(rows, params):
        idx, name, isint, flags, twins, sym, bail, helps, orb, pix, setup, calc = r
        pidx, pname, prompts_t, defaults_t, corners_t = p
        assert idx == pidx and name == pname, (idx, pidx)
        jt, mt, ft = [t.strip() for t in twins.split('/')]
        th, hf = [help_name(labels, h.strip()) for h in helps.split('/')]
        prompts = parse_prompts(prompts_t)
        defaults = parse_defaults(defaults_t)
        assert len(prompts) <= 4, name
        prompts += [''] * (4 - len(prompts))
        defaults += ['0'] * (4 - len(defaults))
        corners = [c.strip() for c in corners_t.split(',')]
        assert len(corners) == 4
        note(steps, orb)
        note(starts, pix)
        note(setups, setup)
        note(calcs, calc)
        slot = lambda n: 'nullptr' if n == '-' else n
        symc = '100' if sym == '100' else sym
        out.append(
            '    // %s\n'
            '    {%s,\n'
            '     {%s},\n'
            '     {%s},\n'
            '     %s, %s, %s,\n'
            '     {%s},\n'
            '     %s, %s, %s, %s, %s,\n'
            '     %s, %s, %s, %s,\n'
            '     %s},\n' % (
                idx, c_string(name),
                ', '.join(c_string(s) for s in prompts),
                ', '.join(double_literal(d) for d in defaults),
                th, hf, flags,
                ', '.join(float_literal(c) for c in corners),
                isint, jt, mt, ft, symc,
                slot(orb), slot(pix), slot(setup), slot(calc),
                bail))

    with open(os.path.join(ROOT, 'formulas', 'type_table_rows.cpp'), 'w') as f:
        f.write('// Generated by tools/type_table/generate.py from its transcriptions; do not edit.\n'
                '// The row index is stored in saved images: rows are never reordered.\n'
                '#include "files/help_core/help_labels.h"\n'
                '#include "formulas/type_table.h"\n'
                '#include "formulas/type_routines.h"\n\n'
                'FractalTypeEntry fractalspecific[num_fractal_types + 1] = {\n')
        f.write(''.join(out))
        f.write('    // end marker\n'
                '    {nullptr, {"", "", "", ""}, {0.0, 0.0, 0.0, 0.0}, -1, -1, 0, {0.0f, 0.0f, 0.0f, 0.0f},\n'
                '     0, -1, -1, -1, NOSYM, nullptr, nullptr, nullptr, nullptr, 0},\n'
                '};\n')

    for n in EXTRA_STEPS + ALT_STEPS:
        note(steps, n)
    for n in ALT_STARTS:
        note(starts, n)
    for n in ALT_SETUPS:
        note(setups, n)
    calcs = [c for c in calcs if c != 'escape_time_pixel']
    with open(os.path.join(ROOT, 'formulas', 'type_routines.h'), 'w') as f:
        f.write('// Generated by tools/type_table/generate.py; do not edit.\n'
                '// Every routine that a row of fractalspecific, alt_math_table or an image\n'
                '// set-up names.  Orbit steps take three pointers (escape-time steps ignore\n'
                '// them); the other slots take no arguments.\n'
                '#pragma once\n#include <cstdint>\n\n')
        f.write('// Orbit steps.\n')
        for n in steps:
            f.write('int16_t %s(void*, void*, void*);\n' % n)
        f.write('\n// Pixel starts.\n')
        for n in starts:
            f.write('int16_t %s();\n' % n)
        f.write('\n// Image set-ups.\n')
        for n in setups:
            f.write('int16_t %s();\n' % n)
        f.write('\n// Whole-image and per-pixel calculation routines (escape_time_pixel is the\n'
                '// engine\'s, declared in formulas/type_table.h).\n')
        for n in calcs:
            f.write('int16_t %s();\n' % n)
    return 0


if __name__ == '__main__':
    sys.exit(main())
