#!/usr/bin/python3
"""The coupling constants of a k-independent interaction on the one-band
square lattice of square_lattice_sigma.py (t = 0.1, E_F = -0.16), with the
retarded Im W(nu) = c nu, c = -1 (the sign of a bubble's W, with which
Im Sigma < 0).  Its time-ordered form is c |nu|; the spectral function of the
coupling at the Fermi surface is -(1/pi) c |nu| times the partner's weight
(1 here), so
  lambda    = Int[-(1/pi) c |nu|]                          (mass lambda)
  lambda_tr = lambda      (the coupling depends on neither k nor k')
  lambda_C  = Int[paiflx] / (2 N(E_F)),  paiflx of the exact kernel
              c nu^2 / pi * (-int 2 N(e) / (E_F + nu - e)^2 de),
with Int[P] = Simpson's rule of P(nu) / |nu| on the chi mesh -0.2..0.2
(step 0.1), the node nu = 0 adding nothing.  lambda_C differs from lambda
as the density of states varies within |nu| of E_F."""
from scipy.integrate import quad
from scipy.special import ellipk
import math

t, ef, c = 0.1, -0.16, -1.0
bot, top = -4 * t, 4 * t
N = lambda e: ellipk(1 - (e / (4 * t)) ** 2) / (2 * math.pi ** 2 * t)
mesh = [-0.2, -0.1, 0.0, 0.1, 0.2]
simpson = [1, 4, 2, 4, 1]


def Int(P):
    return 0.1 / 3 * sum(s * (P(nu) / abs(nu) if abs(nu) > 1e-10 else 0.0) for s, nu in zip(simpson, mesh))


def paiflx(nu):
    lo, hi = (ef, top) if nu <= 0 else (bot, ef)
    sing = [0.0] if lo < 0.0 < hi else None
    z = -quad(lambda e: 2 * N(e) / (ef + nu - e) ** 2, lo, hi, points=sing, limit=200)[0]
    return c * nu * nu / math.pi * z


lam = Int(lambda nu: -c * abs(nu) / math.pi)
print("lambda = lambda_tr", repr(lam), "(1/(3 pi) =", repr(1 / (3 * math.pi)), ")")
print("lambda_C", repr(Int(paiflx) / (2 * N(ef))))
