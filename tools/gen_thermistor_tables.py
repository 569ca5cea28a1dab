#!/usr/bin/env python3
"""Writes devicelib/include/vmapi_thermistor_tables.h: the calibration bank of sixteen thermistor
tables (256 temperatures each, in tenths of a degree Celsius, one per 8-bit code), the sensor
letter of each and the code by which a type-2 channel names it. The library converts its
thermistor channels' codes with the bank and the program shows a multibit sensor's codes by
it, so the bank lives in the library's public header, which both may include.

Each table is the curve of an NTC thermistor read through a resistor divider by an 8-bit
converter. The divider ratio x runs linearly with the code over [x0, x1]; the thermistor's
resistance relative to the fixed resistor is r = (1 - x) / x, and its temperature follows
Steinhart-Hart in ln r:

    1 / T = A + B ln r + C (ln r)^3        (T in kelvin)

The end temperatures of every table are fixed (entry 0 and entry 255). Table 0 also has a
few measured inner points; its divider span and cubic term are fitted through them
(Nelder-Mead, least squares) and A and B then pass the curve through both ends. The other
tables use the beta model (C = 0) with the divider centred on the range: the beta is the one
fitted for table 0, lowered for wide ranges so that the divider never spans more of the
converter's logit range than table 0 does.

Every value is rounded to tenths. Tables 5, 7 and 10 span so few tenths that neighbouring
entries must repeat; every other table rises at every code. The script checks all of this
and fails rather than write a table that breaks it.

Usage: tools/gen_thermistor_tables.py [output path]   (Python 3, standard library only)
"""

import math
import os
import sys

KELVIN = 273.15
CODES = 256

# (letter, entry 0, entry 255) in tenths of a degree Celsius, by table index.
RANGES = [
    ("D", -405, 704), ("B", -222, 613), ("A", -448, 415), ("C", -230, 1014),
    ("N", -1008, 434), ("M", 198, 450), ("V", -3, 1254), ("T", -53, 199),
    ("F", 599, 1500), ("Z", 9, 1506), ("E", 150, 399), ("G", 96, 907),
    ("K", -10, 2526), ("L", 533, 6099), ("Y", 250, 1506), ("N", -1001, 401),
]

# The sensor code of each table as a type-2 channel names it (None: it names no such table).
NO_CODE = 0xFFFF
TYPE2_CODES = [245, 3, 2, 248, 11, 10, 12, 251, 252, 13, 250, 249, 247, 246, None, None]

# Measured inner points (code -> tenths of a degree) that a table must reproduce.
PINNED = {
    0: {0: -405, 1: -394, 2: -384, 128: 113, 253: 681, 254: 692, 255: 704},
}

# Tables whose span is too small for a distinct value at every code.
REPEATING = {5, 7, 10}


def logit_ratio(x):
    return math.log((1.0 - x) / x)


def sigmoid(s):
    return 1.0 / (1.0 + math.exp(-s))


def curve(lo_c, hi_c, x0, x1, c3):
    """Temperatures in Celsius for every code, passing exactly through both ends."""
    t0, t1 = lo_c + KELVIN, hi_c + KELVIN
    l0, l1 = logit_ratio(x0), logit_ratio(x1)
    b = ((1.0 / t1 - c3 * l1 ** 3) - (1.0 / t0 - c3 * l0 ** 3)) / (l1 - l0)
    a = 1.0 / t0 - b * l0 - c3 * l0 ** 3
    out = []
    for code in range(CODES):
        x = x0 + (x1 - x0) * code / (CODES - 1)
        lr = logit_ratio(x)
        out.append(1.0 / (a + b * lr + c3 * lr ** 3) - KELVIN)
    return out, b


def nelder_mead(f, start, step, iterations=4000):
    n = len(start)
    points = [list(start)]
    for i in range(n):
        p = list(start)
        p[i] += step[i]
        points.append(p)
    values = [f(p) for p in points]
    for _ in range(iterations):
        order = sorted(range(n + 1), key=lambda i: values[i])
        points = [points[i] for i in order]
        values = [values[i] for i in order]
        centre = [sum(points[i][j] for i in range(n)) / n for j in range(n)]
        worst = points[-1]
        reflected = [centre[j] + (centre[j] - worst[j]) for j in range(n)]
        fr = f(reflected)
        if fr < values[0]:
            expanded = [centre[j] + 2.0 * (centre[j] - worst[j]) for j in range(n)]
            fe = f(expanded)
            points[-1], values[-1] = (expanded, fe) if fe < fr else (reflected, fr)
        elif fr < values[-2]:
            points[-1], values[-1] = reflected, fr
        else:
            contracted = [centre[j] + 0.5 * (worst[j] - centre[j]) for j in range(n)]
            fc = f(contracted)
            if fc < values[-1]:
                points[-1], values[-1] = contracted, fc
            else:
                for i in range(1, n + 1):
                    points[i] = [points[0][j] + 0.5 * (points[i][j] - points[0][j]) for j in range(n)]
                    values[i] = f(points[i])
    best = min(range(n + 1), key=lambda i: values[i])
    return points[best]


def fit_pinned(index):
    """Divider span (as logits of x0 and x1) and cubic term through a table's pinned points."""
    _, lo, hi = RANGES[index]
    pins = PINNED[index]

    def cost(p):
        s0, s1, c3 = p
        if s1 <= s0:
            return 1e30
        try:
            temps, _ = curve(lo / 10.0, hi / 10.0, sigmoid(s0), sigmoid(s1), c3)
        except (ValueError, ZeroDivisionError, OverflowError):
            return 1e30
        return sum((temps[code] - tenths / 10.0) ** 2 for code, tenths in pins.items())

    s0, s1, c3 = nelder_mead(cost, [-2.7, 2.7, 0.0], [0.3, 0.3, 1e-6])
    return sigmoid(s0), sigmoid(s1), c3


def build():
    x0, x1, c3 = fit_pinned(0)
    reference_temps, b = curve(RANGES[0][1] / 10.0, RANGES[0][2] / 10.0, x0, x1, c3)
    reference_beta = 1.0 / b
    reference_span = logit_ratio(x0) - logit_ratio(x1)

    tables = []
    for index, (_, lo, hi) in enumerate(RANGES):
        if index == 0:
            temps = reference_temps
        else:
            inv_span = 1.0 / (lo / 10.0 + KELVIN) - 1.0 / (hi / 10.0 + KELVIN)
            beta = min(reference_beta, reference_span / inv_span)
            half = beta * inv_span / 2.0
            # ln r = +half at the cold end, -half at the hot end.
            temps, _ = curve(lo / 10.0, hi / 10.0, sigmoid(-half), sigmoid(half), 0.0)
        tables.append([int(math.floor(t * 10.0 + 0.5)) for t in temps])
    return tables, reference_beta


def check(tables):
    named = [code for code in TYPE2_CODES if code is not None]
    if len(TYPE2_CODES) != len(RANGES) or len(set(named)) != len(named):
        raise SystemExit("type 2's codes must name each table once at most")
    for index, table in enumerate(tables):
        letter, lo, hi = RANGES[index]
        if table[0] != lo or table[-1] != hi:
            raise SystemExit(f"table {index} ({letter}): ends {table[0]}, {table[-1]} "
                             f"instead of {lo}, {hi}")
        for code, tenths in PINNED.get(index, {}).items():
            if table[code] != tenths:
                raise SystemExit(f"table {index}: code {code} is {table[code]}, not {tenths}")
        steps = [b - a for a, b in zip(table, table[1:])]
        if min(steps) < 0:
            raise SystemExit(f"table {index}: falls somewhere")
        repeats = steps.count(0)
        if index in REPEATING and repeats == 0:
            raise SystemExit(f"table {index}: expected repeated neighbours")
        if index not in REPEATING and repeats != 0:
            raise SystemExit(f"table {index}: repeats a value")


def render(tables, beta):
    count = len(RANGES)
    lines = [
        "/*",
        " * Generated by tools/gen_thermistor_tables.py; edit the script, not this file.",
        " *",
        " * The calibration bank of the thermistor channels: the library turns their codes into",
        " * temperatures with it, and the program shows a multibit sensor's codes by it. Sixteen",
        " * tables of 256 temperatures in tenths of a degree Celsius, one entry per 8-bit code, each",
        " * non-decreasing with the code (entry 0 is the coldest); the sensor letter of each table;",
        " * and the sensor code by which a channel of a type-2 logger names its table (its channel",
        " * record's productValue50, vmapi_records.h), VMAPI_THERMISTOR_NO_CODE where none does.",
        " *",
        " * NTC thermistor curves through a divider and an 8-bit converter (Steinhart-Hart in the",
        f" * divider's resistance ratio; reference beta {beta:.0f} K).",
        " */",
        "#ifndef VELMORA_VMAPI_THERMISTOR_TABLES_H",
        "#define VELMORA_VMAPI_THERMISTOR_TABLES_H",
        "",
        "#include <stdint.h>",
        "",
        f"#define VMAPI_THERMISTOR_TABLE_COUNT {count}",
        f"#define VMAPI_THERMISTOR_TABLE_LENGTH {CODES}",
        f"#define VMAPI_THERMISTOR_NO_CODE 0x{NO_CODE:04X}",
        "",
        "static const char VMAPI_THERMISTOR_LETTERS[VMAPI_THERMISTOR_TABLE_COUNT] = {",
        "    " + ", ".join(f"'{letter}'" for letter, _, _ in RANGES) + ",",
        "};",
        "",
        "static const uint16_t VMAPI_THERMISTOR_TYPE2_CODES[VMAPI_THERMISTOR_TABLE_COUNT] = {",
        "    " + ", ".join("VMAPI_THERMISTOR_NO_CODE" if code is None else str(code) for code in TYPE2_CODES) + ",",
        "};",
        "",
        "static const int16_t VMAPI_THERMISTOR_TABLES[VMAPI_THERMISTOR_TABLE_COUNT][VMAPI_THERMISTOR_TABLE_LENGTH] = {",
    ]
    for index, table in enumerate(tables):
        letter, _, _ = RANGES[index]
        lines.append(f"    /* {index}: {letter}, {table[0] / 10:.1f} to {table[-1] / 10:.1f} degrees Celsius */")
        lines.append("    {")
        for row in range(0, CODES, 12):
            lines.append("        " + ", ".join(str(v) for v in table[row:row + 12]) + ",")
        lines.append("    },")
    lines += ["};", "", "#endif /* VELMORA_VMAPI_THERMISTOR_TABLES_H */"]
    return "\n".join(lines) + "\n"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "devicelib", "include",
                                                            "vmapi_thermistor_tables.h")
    tables, beta = build()
    check(tables)
    with open(path, "w", encoding="utf-8") as out:
        out.write(render(tables, beta))


if __name__ == "__main__":
    main()
