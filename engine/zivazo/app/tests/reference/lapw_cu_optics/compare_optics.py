#!/usr/bin/python3
"""Set an OPTFILE of the copper example beside the reference's optics.

    compare_optics.py OPTFILE [--svg FILE]

Prints eps2_xx of the OPTFILE (interpolated) and of the reference
(reference_values.txt) at the reference's energies, both onsets (first
energy above 0.5 eV where eps2_xx reaches 2) and the plasma frequencies;
with --svg, draws both eps2_xx curves (the reference's whole spectrum from
elk_eps2_k24.txt) against the photon energy in eV.
"""

import argparse
import os

HERE = os.path.dirname(os.path.abspath(__file__))
RY_EV = 13.605693122994


def read_optfile(path):
    lines = open(path).read().split("\n")
    start = next(i for i, l in enumerate(lines) if "<SECTION=DATA>" in l)
    n = int(lines[start + 1].split()[0])
    velocities = float(lines[start + 2].split()[0]) * RY_EV
    drude = float(lines[start + 3].split()[0]) * RY_EV
    rows = [[float(x) for x in lines[start + 4 + i].split()] for i in range(n + 1)]
    return [(r[0] * RY_EV, r[1]) for r in rows], velocities, drude


def at(curve, e):
    for (e0, v0), (e1, v1) in zip(curve, curve[1:]):
        if e0 <= e <= e1:
            return v0 + (v1 - v0) * (e - e0) / (e1 - e0)
    return float("nan")


def onset(curve):
    return next(e for e, v in curve if e > 0.5 and v >= 2.0)


def svg(path, ours, reference, label):
    W, H, L, B, T, R = 720, 460, 70, 50, 30, 20
    emax, vmax = 12.0, 10.0
    x = lambda e: L + (W - L - R) * e / emax
    y = lambda v: H - B - (H - B - T) * v / vmax
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" font-family="sans-serif" font-size="14">',
           f'<rect width="{W}" height="{H}" fill="white"/>']
    for e in range(0, 13, 2):
        out.append(f'<line x1="{x(e)}" y1="{y(0)}" x2="{x(e)}" y2="{y(0) + 5}" stroke="black"/>')
        out.append(f'<text x="{x(e)}" y="{y(0) + 22}" text-anchor="middle">{e}</text>')
    for v in range(0, 11, 2):
        out.append(f'<line x1="{x(0) - 5}" y1="{y(v)}" x2="{x(0)}" y2="{y(v)}" stroke="black"/>')
        out.append(f'<text x="{x(0) - 9}" y="{y(v) + 5}" text-anchor="end">{v}</text>')
    out.append(f'<rect x="{x(0)}" y="{y(vmax)}" width="{x(emax) - x(0)}" height="{y(0) - y(vmax)}" fill="none" stroke="black"/>')
    out.append(f'<text x="{(x(0) + x(emax)) / 2}" y="{H - 10}" text-anchor="middle">photon energy (eV)</text>')
    out.append(f'<text x="18" y="{(y(0) + y(vmax)) / 2}" text-anchor="middle" transform="rotate(-90 18 {(y(0) + y(vmax)) / 2})">interband eps2_xx</text>')

    def path_of(curve, colour, dash=""):
        pts = " ".join(f"{x(e):.1f},{y(min(v, vmax)):.1f}" for e, v in curve if e <= emax)
        return f'<polyline points="{pts}" fill="none" stroke="{colour}" stroke-width="2" {dash}/>'

    out.append(path_of(reference, "#c0392b", 'stroke-dasharray="6,4"'))
    out.append(path_of(ours, "#1f4e9c"))
    out.append(f'<line x1="{x(4.9)}" y1="{y(9.3)}" x2="{x(5.7)}" y2="{y(9.3)}" stroke="#1f4e9c" stroke-width="2"/>')
    out.append(f'<text x="{x(5.9)}" y="{y(9.3) + 5}">{label}</text>')
    out.append(f'<line x1="{x(4.9)}" y1="{y(8.5)}" x2="{x(5.7)}" y2="{y(8.5)}" stroke="#c0392b" stroke-width="2" stroke-dasharray="6,4"/>')
    out.append(f'<text x="{x(5.9)}" y="{y(8.5) + 5}">all-electron LAPW, 24³, 0.07 eV broadening</text>')
    out.append("</svg>")
    open(path, "w").write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("optfile")
    parser.add_argument("--svg")
    parser.add_argument("--label", default="this engine (LMTO), tetrahedra")
    args = parser.parse_args()
    ours, velocities, drude = read_optfile(args.optfile)
    ref = {}
    for line in open(os.path.join(HERE, "reference_values.txt")):
        if line.strip() and not line.startswith("#"):
            name, value = line.split()[:2]
            ref[name] = float(value)
    reference = [tuple(float(x) for x in l.split()) for l in open(os.path.join(HERE, "elk_eps2_k24.txt")) if not l.startswith("#")]
    print("energy_ev eps2_own eps2_reference")
    for name, value in ref.items():
        if ".eps2_xx." in name:
            e = float(name.split(".eps2_xx.")[1][:-2])
            print(f"{e:g} {at(ours, e):.2f} {value:.2f}")
    print(f"onset_ev {onset(ours):.2f} {ref['cu_optics.k24.onset_ev']:.2f}")
    print(f"plasma_ev drude={drude:.3f} band_velocities={velocities:.3f} reference_k40={ref['cu_optics.k40.plasma_ev.swidth0.002']:.3f}")
    if args.svg:
        svg(args.svg, ours, reference, args.label)


if __name__ == "__main__":
    main()
