#!/usr/bin/python3
"""Writes hubbard-real.hub: the HUBFILE of the real-axis transport run, with
the Hubbard-I self-energy of the converged half-filled cycle of hubbard.hub
(one electron on the site, chemical potential U/2),

    Sigma(w) = U/2 + (U/2)^2 / (w + i eta),

on the transport mesh of hubbard.tra (w from the chemical potential, Ry).
The small eta keeps the pole at w = 0 finite and the self-energy causal."""

U, ETA = 0.5, 0.01
N, WMIN, WMAX = 40, -0.5, 0.5  # hubbard.tra: nomgtra, wmintra, wmaxtra

head = """<FILE=HUBFILE,INPUT=MODERN>
****************************************************
* Real-axis DMFT settings of the transport run: the Hubbard-I self-energy
* of the converged half-filled cycle (hubbard_sigr.py) on the transport
* mesh, the band problem at each frequency solved as a complex one.
<SECTION=CTRL>
 scheme = rea-dmft
 ncrl = 1
<SECTION=MESH>
 temp = 0.002
 chem = 0.25
 kfrm = keep
<SECTION=GLOC>
 hermit = none
<SECTION=CORR>
 cstate = X@1::1s
 solver = sunhub1
 f0 = 0.5
 implev = sunlev
 sigmai = sunnimp
<SECTION=SIGR>
 nMsi = %d
""" % N

with open("hubbard-real.hub", "w") as out:
    out.write(head)
    for i in range(N + 1):
        w = WMIN + i * (WMAX - WMIN) / N
        s = U / 2 + (U / 2) ** 2 / complex(w, ETA)
        out.write(" cState=X@1::1s ; iOmg = %d ; wOmg = %.10f\n" % (i, w))
        out.write("!     s        REAL,Up-Up\n  %.12f\n" % s.real)
        out.write("!     s        IMAG,Up-Up\n  %.12f\n" % s.imag)
