#!/usr/bin/python3
"""Reference numbers of the Hirsch-Fye kernel tests, independent of the kernels.

1. Exact diagonalisation of a two-flavour impurity (U = 2, level -U/2) coupled
   by V = 0.5 to two bath levels +-1 per spin at beta = 5: density, double
   occupancy and g(tau) = <T c(tau) c+> of the continuum problem.
2. The Trotter-discretised problem at L slices summed over all 2^L auxiliary
   field configurations (no sampling): double occupancy and the translation
   averaged g(l dtau) that a kernel must reproduce at the same L.
3. The Hubbard atom in closed form.
4. The first draws of the generators from the process's starting state.
Run: python3 hirsch_fye_reference.py
"""
import itertools
import numpy as np

beta, U, V, eb = 5.0, 2.0, 0.5, (1.0, -1.0)


def ed_bath():
    # Fock space of 6 modes: impurity up/down, bath1 up/down, bath2 up/down.
    nm = 6
    dim = 1 << nm
    def c(mode):
        op = np.zeros((dim, dim))
        for s in range(dim):
            if s >> mode & 1:
                sign = (-1) ** bin(s & ((1 << mode) - 1)).count("1")
                op[s ^ (1 << mode), s] = sign
        return op
    cs = [c(m) for m in range(nm)]
    n = [o.T @ o for o in cs]
    H = U * (n[0] @ n[1]) - U / 2 * (n[0] + n[1])
    for sp in range(2):
        imp = cs[sp]
        for k, e in enumerate(eb):
            b = cs[2 + 2 * k + sp]
            H += e * b.T @ b + V * (imp.T @ b + b.T @ imp)
    E, W = np.linalg.eigh(H)
    E0 = E.min()
    rho = np.exp(-beta * (E - E0))
    Z = rho.sum()
    def thermal(op):
        return np.sum(rho * np.diag(W.T @ op @ W)) / Z
    nup = thermal(n[0])
    docc = thermal(n[0] @ n[1])
    cw = W.T @ cs[0] @ W
    def g(tau):
        # <c(tau) c+> = Tr e^{-(beta-tau)H} c e^{-tau H} c+ / Z
        f = np.exp(-(beta - tau) * (E - E0))[:, None] * np.exp(-tau * (E - E0))[None, :]
        return np.sum(f * cw * cw) / Z
    return nup, docc, g


def free_g0(L):
    """Discrete bare g0(l - l') of the impurity (level 0) in the bath."""
    h1 = np.array([[0.0, V, V], [V, eb[0], 0.0], [V, 0.0, eb[1]]])
    e, w = np.linalg.eigh(h1)
    dt = beta / L
    def g0(tau):  # <T c(tau) c+>, 0 <= tau < beta, equal time as tau -> 0+
        return np.sum(w[0] ** 2 * np.exp(-e * tau) / (1 + np.exp(-beta * e)))
    G = np.zeros((L, L))
    for l in range(L):
        for m in range(L):
            G[l, m] = g0((l - m) * dt) if l >= m else -g0((l - m) * dt + beta)
    return G


def atom_g0(L):
    return np.array([[0.5 if l >= m else -0.5 for m in range(L)] for l in range(L)])


def enumerate_fields(G0, L):
    """Exact Trotter sum: weights det(1 + (1 - G0)(e^V - 1)) per spin."""
    lam = np.arccosh(np.exp(beta / L * U / 2))
    one = np.eye(L)
    W = 0.0
    d = 0.0
    gt = np.zeros(L)
    for s in itertools.product((1.0, -1.0), repeat=L):
        s = np.array(s)
        As = [one + (one - G0) @ np.diag(np.exp(sg * lam * s) - 1) for sg in (1.0, -1.0)]
        w = np.linalg.det(As[0]) * np.linalg.det(As[1])
        Gs = [np.linalg.solve(A, G0) for A in As]
        nu, nd = 1 - np.diag(Gs[0]), 1 - np.diag(Gs[1])
        W += w
        d += w * np.mean(nu * nd)
        for k in range(L):
            acc = 0.0
            for p in range(L):
                for q in range(L):
                    if p - q == k:
                        acc += Gs[0][p, q]
                    elif p - q == k - L:
                        acc -= Gs[0][p, q]
            gt[k] += w * acc / L
    return d / W, gt / W


class Ran2:
    def __init__(self, factor):
        self.factor, self.s2, self.tab, self.y = factor, 123456789, [0] * 32, 0
    def next(self, seed):
        def step(x, a, q, r, m):
            k = int(x / q)
            x = a * (x - k * q) - r * k
            return x + m if x < 0 else x
        seed[0] = step(seed[0], 40014, 53668, 12211, 2147483563)
        self.s2 = step(self.s2, 40692, 52774, 3791, 2147483399)
        j = self.y // 67108862
        self.y = self.tab[j] - self.s2
        self.tab[j] = seed[0]
        if self.y < 1:
            self.y += 2147483562
        return min(self.y * self.factor, 1.0 - float(np.float32(1.2e-7)))


if __name__ == "__main__":
    nup, docc, g = ed_bath()
    print(f"ED bath: n = {nup:.7f}  docc = {docc:.7f}  g(beta/2) = {g(beta / 2):.6f}")
    for L in (4, 10):
        G0 = free_g0(L)
        print(f"bare g0(l dtau), L = {L}:", ", ".join(f"{x:.9f}" for x in G0[:, 0]))
        d, gt = enumerate_fields(G0, L)
        print(f"Trotter L = {L}: docc = {d:.7f}  g(l dtau) =", " ".join(f"{x:.7f}" for x in gt))
        print(f"   ED g(l dtau) =", " ".join(f"{g(l * beta / L):.7f}" for l in range(L)))
    for L in (4, 6):
        d, gt = enumerate_fields(atom_g0(L), L)
        exact = 1 / (2 * (1 + np.exp(beta * U / 2)))
        ga = [(np.exp(t * U / 2) + np.exp((beta - t) * U / 2)) / (2 + 2 * np.exp(beta * U / 2))
              for t in np.arange(L) * beta / L]
        print(f"atom L = {L}: docc {d:.10f} exact {exact:.10f}; g", np.max(np.abs(gt - ga)))
    for name, f in (("1/m1", 4.656613057391769e-10), ("2^-31(1+2^-23)", 4.656613428188905e-10)):
        r, seed = Ran2(f), [123456789]
        print(name, " ".join(repr(r.next(seed)) for _ in range(6)), "seed after 6:", seed[0])
