#!/usr/bin/python3
"""Zone integrals of the FLEX tetrahedron weights for the band E = x + y on
the unit box (density of states D(E) = E below 1, 2 - E above), Fermi level
0.5, spin factor 2: the numbers the weight test of one linear band checks."""
from scipy.integrate import quad
import math

mu = 0.5
D = lambda e: e if e < 1 else 2 - e
occ = (0, mu); emp = (mu, 2)

def pv_log(e, a, b):  # principal value of the bin integral of 1/(t + mu - e)
    return math.log(abs((b + mu - e) / (a + mu - e)))

print("dos", 2 * D(mu))
for w in (0.25, -0.25):
    lo, hi = sorted((mu, mu + w))
    print("flx", w, 2 * quad(D, lo, hi, points=[1])[0])
print("chi -0.2", -2 * quad(lambda e: D(e) / (mu - 0.2 - e) ** 2, *emp, points=[1])[0])
print("chi 0.2", -2 * quad(lambda e: D(e) / (mu + 0.2 - e) ** 2, *occ)[0])
w = [-2, -1, 0, 1, 2]
for region, (lo, hi) in enumerate((occ, emp)):
    for i in range(4):
        a, b = w[i], w[i + 1]
        sing = [x for x in (a + mu, b + mu, 1) if lo < x < hi]
        m0 = 2 * quad(lambda e: D(e) * pv_log(e, a, b), lo, hi, points=sing or None, limit=200)[0]
        m1 = 2 * quad(lambda e: D(e) * ((b - a) - (mu - e) * pv_log(e, a, b)), lo, hi, points=sing or None, limit=200)[0]
        print("fsh", region, i, repr(m0), repr(m1))
