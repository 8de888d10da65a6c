#!/usr/bin/python3
"""One s band on the square lattice, e(k) = -2t (cos kx + cos ky), with a
k-independent retarded interaction Im W(nu) = c nu (odd in nu, as the
interaction files hold it): the FLEX sums take its time-ordered form
sgn(nu) Im W(nu) = c |nu| and collapse to energy integrals over the exact
density of states per spin, N(e) = K(1 - (e/4t)^2) / (2 pi^2 t) (complete
elliptic integral, parameter m), with the spin factor 2 of one spin channel:
  Im Sigma(w) = int between E_F and E_F + w of 2 N(e) c |e - E_F - w| de,
  paiflx(nu)  = c nu^2 / pi * (-int 2 N(e) / (E_F + nu - e)^2 de)
                over e > E_F for nu <= 0 and e < E_F for nu > 0.
Prints the numbers the one-band test checks (t, E_F and c as in the test)."""
from scipy.integrate import quad
from scipy.special import ellipk
import math

t, ef, c = 0.1, -0.16, 1.0
bot, top = -4 * t, 4 * t
N = lambda e: ellipk(1 - (e / (4 * t)) ** 2) / (2 * math.pi ** 2 * t)

print("norm", quad(N, bot, top, points=[0], limit=200)[0])
print("dos2", repr(2 * N(ef)))
for w in (-0.1, -0.075, -0.05, -0.025, 0.025, 0.05, 0.075, 0.1):
    lo, hi = sorted((ef, ef + w))
    print("imsig", w, repr(quad(lambda e: 2 * N(e) * c * abs(e - ef - w), lo, hi)[0]))
for nu in (-0.2, -0.1, 0.1, 0.2):
    lo, hi = (ef, top) if nu <= 0 else (bot, ef)
    sing = [0.0] if lo < 0.0 < hi else None
    z = -quad(lambda e: 2 * N(e) / (ef + nu - e) ** 2, lo, hi, points=sing, limit=200)[0]
    print("paiflx", nu, repr(c * nu * nu / math.pi * z))

# The Fermi-surface average of v_x^2 (v = de/dx in the fractional
# coordinate x): by parts, int delta(e - E_F) v_x^2 = int over the occupied
# zone of d2e/dx2 = (2 pi)^2 2t cos 2 pi x, whose zone mean is -(2 pi)^2/2
# times int N(e) e de below E_F; spin factor 2.
fs_vxx = -(2 * math.pi) ** 2 / 2 * 2 * quad(lambda e: N(e) * e, bot, ef)[0]
print("fs_vxx", repr(fs_vxx))
