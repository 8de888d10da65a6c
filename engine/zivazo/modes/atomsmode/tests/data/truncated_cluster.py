#!/usr/bin/python3
"""Oracle for the truncated cluster basis (cluster_ed_test.cpp).

An s shell (levels -1.0 spin up, -0.9 spin down, U = 2) with three
spin-degenerate bath levels (-0.6, 0.1, 0.7), each spin coupled to the
shell orbital of its spin by V = 0.3, 0.25, 0.2.  Spin-orbitals: shell up,
shell down, then the bath orbitals level by level (up, down).

The Hamiltonian is built here in the full Fock space of the eight
spin-orbitals (Jordan-Wigner signs, shell first), independently of the
engine.  The truncated basis of a sector N is the set of product states
|shell configuration, bath configuration> chosen by the rules of the bath
selection (ground filling plus nexcpar generations of one-electron moves,
or the thermal set of exctemp) and the windows (NCutImp, NCutBath over the
sorted shell levels and bath configurations, then E <= E0 + wcutbas per
shell count).  The lowest eigenvalue of H restricted to that set is
printed for each case; nexcpar = -1 takes every bath configuration.

Run: /usr/bin/python3 truncated_cluster.py
"""
import itertools
import math

import numpy as np

ED = [-1.0, -0.9]
U = 2.0
EB = [-0.6, -0.6, 0.1, 0.1, 0.7, 0.7]
VB = [0.3, 0.3, 0.25, 0.25, 0.2, 0.2]
NSO, NB = 2, 6
NX = NSO + NB


def hamiltonian():
    dim = 1 << NX
    h = np.zeros((dim, dim))

    def sign(s, k):
        return -1 if bin(s & ((1 << k) - 1)).count("1") % 2 else 1

    for s in range(dim):
        n = [(s >> k) & 1 for k in range(NX)]
        h[s, s] = ED[0] * n[0] + ED[1] * n[1] + U * n[0] * n[1] + sum(EB[j] * n[NSO + j] for j in range(NB))
        for j in range(NB):
            k = j % 2  # the shell orbital of the bath orbital's spin
            b = NSO + j
            # c+_k c_b |s>
            if n[b] and not n[k]:
                t = s ^ (1 << b)
                sg = sign(s, b) * sign(t, k)
                t |= 1 << k
                h[t, s] += VB[j] * sg
                h[s, t] += VB[j] * sg
    return h


H = hamiltonian()


def shell_levels(d):
    """Shell configurations of d electrons with their energies, ascending."""
    confs = [c for c in range(1 << NSO) if bin(c).count("1") == d]
    e = [sum(ED[k] for k in range(NSO) if (c >> k) & 1) + (U if d == 2 else 0.0) for c in confs]
    order = sorted(range(len(confs)), key=lambda i: e[i])
    return [confs[i] for i in order], [e[i] for i in order]


def exchange_sort(key, idx):
    key, idx = list(key), list(idx)
    for i in range(len(key) - 1):
        for j in range(i + 1, len(key)):
            if key[j] < key[i]:
                key[i], key[j] = key[j], key[i]
                idx[i], idx[j] = idx[j], idx[i]
    return key, idx


def patterns(k, w):
    if k == 0:
        return [0]
    return [v for v in range(1, 1 << w) if bin(v).count("1") == k]


def bath_configs(m, nexcpar, exctemp, epsdeg=1e-6, epshub=1e-12):
    if m < 0 or m > NB:
        return [], []
    if nexcpar == -1:
        codes = patterns(m, NB)
    else:
        e, indx = exchange_sort(EB, range(NB))
        groups = []
        for p in range(NB):
            if p == 0 or abs(e[p - 1] - e[p]) > epsdeg:
                groups.append(1)
            else:
                groups[-1] += 1
        if abs(exctemp) <= 1e-10:
            before, d, r = 0, 0, 0
            for g in groups:
                if before + g > m:
                    d, r = g, m - before
                    break
                before += g
            base = [((1 << before) - 1) | (v << before) for v in patterns(r, d)]
        else:
            t = exctemp
            occ = lambda mu: [1.0 / (math.exp(max(-60, min(60, (x - mu) / t))) + 1.0) for x in e]
            lo, hi = e[0] - 10.0, e[-1] + 10.0
            for _ in range(200):
                mu = 0.5 * (lo + hi)
                if sum(occ(mu)) < m:
                    lo = mu
                else:
                    hi = mu
            ps = patterns(m, NB)
            en = [sum(e[p] for p in range(NB) if (v >> p) & 1) for v in ps]
            en, order = exchange_sort(en, range(len(ps)))
            w = [1.0]
            for k in range(1, len(en)):
                w.append(w[-1] * math.exp(max(-60, min(60, -(en[k] - en[k - 1]) / t))))
            s = sum(w)
            base = [ps[order[k]] for k in range(len(en)) if w[k] / s > epshub]
        full = lambda c, p: (c >> p) & 1
        ilow = 0
        while ilow < NB and all(full(c, ilow) for c in base):
            ilow += 1
        ihigh = max([p + 1 for p in range(NB) if any(full(c, p) for c in base)] or [NB])
        lst, src = list(base), list(base)
        for _ in range(nexcpar):
            add = []
            for c in src:
                for i in range(ihigh):
                    if not full(c, i):
                        continue
                    for j in range(ilow, NB):
                        if j == i or full(c, j):
                            continue
                        v = (c & ~(1 << i)) | (1 << j)
                        if v not in add and v not in lst:
                            add.append(v)
            lst += add
            src = add
        codes = [sum(1 << indx[p] for p in range(NB) if (c >> p) & 1) for c in lst]
    en = [sum(EB[j] for j in range(NB) if (c >> j) & 1) for c in codes]
    en, order = exchange_sort(en, range(len(codes)))
    return [codes[i] for i in order], en


def window(e, w):
    for k, x in enumerate(e):
        if x > e[0] + w:
            return k
    return len(e)


def ground(n, wcut, nexcpar, exctemp=0.0):
    states = []
    for d in range(max(0, n - NB), min(NSO, n) + 1):
        sc, se = shell_levels(d)
        bc, be = bath_configs(n - d, nexcpar, exctemp)
        if not sc or not bc:
            continue
        ni, nbc = window(se, wcut), window(be, wcut)
        e0 = se[0] + be[0]
        for a in range(ni):
            for b in range(nbc):
                if se[a] + be[b] <= e0 + wcut:
                    states.append(sc[a] | (bc[b] << NSO))
    sub = H[np.ix_(states, states)]
    return np.linalg.eigvalsh(sub)[0], len(states)


if __name__ == "__main__":
    N = 4
    print("# N = 4: wcutbas nexcpar dim E0")
    for nexc in (0, 1, 2, -1):
        for w in (0.0, 0.3, 0.6, 1.0, 1.5, 2.5, 100.0):
            e, dim = ground(N, w, nexc)
            print("{%.1f, %d, %d, %.12f}," % (w, nexc, dim, e))
    print("# exctemp nexcpar dim E0 (wcutbas 100)")
    for t in (0.05, 0.3):
        for nexc in (0, 1):
            e, dim = ground(N, 100.0, nexc, t)
            print("{%.2f, %d, %d, %.12f}," % (t, nexc, dim, e))
    full = np.linalg.eigvalsh(H[np.ix_(*(2 * [[s for s in range(1 << NX) if bin(s).count("1") == N]]))])[0]
    print("# full sector: %.12f" % full)
