#!/usr/bin/python3
"""Reference values of the half-filled SU(2) Hubbard model on the Bethe
lattice in the Hubbard-I approximation (ndeg 2, edop 0, U = 2, t = 0.5,
T = 0.01), independent of the engine.

The atomic self-energy does not depend on the hybridisation: at half
filling every state probability is 1/4 and, with the level eps = -U/2,
    G_at(z) = 1/2/(z + U/2) + 1/2/(z - U/2),  Sigma(z) = z - eps - 1/G_at(z)
            = U/2 + U^2/(4 z).
The self-consistent lattice Green function is then the semicircle's at
zeta = z - eps - Sigma(z):  G = (zeta - sqrt(zeta^2 - 4t^2)) / (2 t^2), the
root taken with Im G < 0 above the axis.  On the Matsubara mesh the solver
moves Sigma by the real SigHF - Re Sigma(w_nmsb), SigHF = U/2 (the Hartree
term of a half-filled level), so that the real part of its last point is
U/2: at half filling no move at all (the move once took the imaginary part
too and left Im Sigma = -U^2/(4w) + U^2/(4 w_nmsb)); on the real axis
(z = w + 0.001i) Sigma is used as it is.

The logarithmic Matsubara mesh of nmsb intervals spans the first and the
last of the nmsl + 1 fermionic frequencies (2n+1) pi T:
    D = w_nmsl - w_0, h = ln(D/obnd)/(nmsb - nmsb//2), a = D/(exp(nmsb h) - 1),
    x_j = w_0 + a (exp(j h) - 1).
"""
import numpy as np

U, t, T, ndeg = 2.0, 0.5, 0.01, 2
eps = 0.0 - (ndeg - 1) * 0.5 * U


def semicircle(zeta):
    r = np.sqrt(zeta * zeta - 4 * t * t + 0j)
    g = (zeta - r) / (2 * t * t)
    # the branch decaying as 1/zeta with Im G opposite to Im zeta
    other = (zeta + r) / (2 * t * t)
    bad = np.abs(g) > np.abs(other)
    return np.where(bad, other, g)


def sigma_atomic(z):
    gat = 0.5 / (z + U / 2) + 0.5 / (z - U / 2)
    return z - eps - 1.0 / gat


def log_mesh(nmsl, nmsb, obnd=1.0):
    w = (2 * np.arange(nmsl + 1) + 1) * np.pi * T
    D = w[-1] - w[0]
    h = np.log(D / obnd) / (nmsb - nmsb // 2)
    a = D / (np.exp(nmsb * h) - 1)
    x = w[0] + a * (np.exp(np.arange(nmsb + 1) * h) - 1)
    x[0], x[-1] = w[0], w[-1]
    return x, h


x, h = log_mesh(1024, 2)
print("log mesh nmsb 2:", " ".join("%.10g" % v for v in x), "h = %.9g" % h)
print("pi T (nmsl+1)^2 = %.10g" % (np.pi * T * 1025 ** 2))

x, _ = log_mesh(1024, 16)
z = 1j * x
sig = sigma_atomic(z)
sig = sig + (U / 2 - sig[-1].real)
g = semicircle(z - eps - sig)
print("Matsubara nmsb 16 (w, Re G, Im G, Re Sig, Im Sig):")
for j in range(len(x)):
    print("%d %.10g %.10e %.10e %.10e %.10e" % (j, x[j], g[j].real, g[j].imag, sig[j].real, sig[j].imag))

print("Real axis (w, A = -Im G/pi, Im Sig):")
for w in (0.0, 0.3, 0.7, 1.0, 1.3, 2.0):
    zr = w + 0.001j
    s = sigma_atomic(zr)
    gr = semicircle(zr - eps - s)
    print("%.2f %.8f %.8e" % (w, -gr.imag / np.pi, s.imag))
print("gap edges: %.6f  outer: %.6f" % (np.sqrt(t * t + U * U / 4) - t, np.sqrt(t * t + U * U / 4) + t))
# U = 0: the bare semicircle, on the axis and at the broadened point
print("U = 0, A(0.3) = %.6f, at 0.3 + 0.001i: %.8f"
      % (np.sqrt(4 * t * t - 0.09) / (2 * np.pi * t * t), -semicircle(0.3 + 0.001j).imag / np.pi))

# The rational loop on an insulator (U = 4 > Uc = 32 D/(3 pi), D = 2t = 1:
# every quasiparticle weight vanishes): the fit to the half-filled atom is
# its one pole at 0 with residue U^2/4 and Sigma(oo) = U/2, so the real
# axis is the Hubbard-I one, G = semicircle(z - U^2/(4z)).
U4 = 4.0
print("U = 4, Hubbard-I gap edges: %.6f  outer: %.6f"
      % (np.sqrt(t * t + U4 * U4 / 4) - t, np.sqrt(t * t + U4 * U4 / 4) + t))
for w in (1.0, 1.6, 2.0, 2.5):
    zr = w + 0.001j
    print("U = 4: %.2f %.8f" % (w, -semicircle(zr - U4 * U4 / (4 * zr)).imag / np.pi))
