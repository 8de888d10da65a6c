#!/usr/bin/python3
"""Reference numbers of tight_binding_floquet_test.cpp, independent of the
engine's Floquet assembly.

1. Chain (one s orbital, hopping t, bonds d = +-1, linear drive rho = vp.d):
   a plain numpy transcription of the Floquet blocks J_{q-p}(rho) e^{i(q-p)theta}
   and of the zone energies -q w, solved with nfzone 12 and w = 1.5 t, against
   the closed form 2 t J0(rho) cos(2 pi k).
2. Graphene at K under a circular drive, and 3. a spin 1/2 in a static field
   B0 z with an oscillating field: the quasi-energies as eigenphases of the
   one-period evolution operator, time-stepped with the fourth-order Magnus
   integrator (no Floquet matrix at all).

Run: /usr/bin/python3 floquet_oracles.py
"""
import numpy as np
from scipy.linalg import expm
from scipy.special import jv


def evolution_quasi_energies(hamiltonian, omega, steps):
    """Quasi-energies in (-w/2, w/2] of H(t), period T = 2 pi / w."""
    T = 2.0 * np.pi / omega
    dt = T / steps
    c = np.sqrt(3.0) / 6.0
    n = hamiltonian(0.0).shape[0]
    U = np.eye(n, dtype=complex)
    for s in range(steps):
        tm = (s + 0.5) * dt
        A1 = -1j * hamiltonian(tm - c * dt)
        A2 = -1j * hamiltonian(tm + c * dt)
        Om = 0.5 * dt * (A1 + A2) - (np.sqrt(3.0) / 12.0) * dt * dt * (A1 @ A2 - A2 @ A1)
        U = expm(Om) @ U
    lam = np.linalg.eigvals(U)
    eps = -np.angle(lam) / T  # U = e^{-i eps T}
    eps = (eps + omega / 2) % omega - omega / 2
    return np.sort(eps)


def chain():
    t, omega, N = 1.0, 1.5, 12
    for rho in (0.3, 1.0, 2.404826, 3.1):
        worst = 0.0
        for k in (0.0, 0.1, 0.27, 0.5):
            z = 2 * N + 1
            H = np.zeros((z, z), dtype=complex)
            for d in (+1.0, -1.0):
                a = rho * d
                r, th = abs(a), (0.0 if a >= 0 else np.pi)
                e = np.exp(2j * np.pi * k * d)
                for p in range(-N, N + 1):
                    for q in range(-N, N + 1):
                        H[p + N, q + N] += t * jv(q - p, r) * np.exp(1j * (q - p) * th) * e
            for q in range(-N, N + 1):
                H[q + N, q + N] -= q * omega
            ev = np.sort(np.linalg.eigvalsh(H))
            exact = 2 * t * jv(0, rho) * np.cos(2 * np.pi * k)
            central = ev[np.argmin(abs(ev - exact))]
            worst = max(worst, abs(central - exact))
        print("chain: rho %.6f, nfzone 12, w = 1.5 t: largest |eps - 2 t J0(rho) cos k| = %.2e" % (rho, worst))


def graphene(A, omega=10.0, t=1.0):
    # Bonds from atom 1 (A) to atom 2 (B): d = tau_1 + R - tau_2 as the engine
    # forms them; K = (1/3, 1/(3 sqrt 3)) in units 2 pi / a.
    ds = [np.array([-1.0, 0.0]), np.array([0.5, -np.sqrt(3) / 2]), np.array([0.5, np.sqrt(3) / 2])]
    K = np.array([1.0 / 3.0, 1.0 / (3.0 * np.sqrt(3.0))])
    vp1, vp2, phi = np.array([A, 0.0]), np.array([0.0, A]), np.pi / 2

    def H(time):
        At = vp1 * np.sin(omega * time) + vp2 * np.sin(omega * time + phi)
        h12 = sum(t * np.exp(1j * (2 * np.pi * K @ d + At @ d)) for d in ds)
        return np.array([[0.0, h12], [np.conj(h12), 0.0]])

    return evolution_quasi_energies(H, omega, 4000)


def spin(B0, B1, omega, rotating):
    sz = np.diag([1.0, -1.0]).astype(complex)

    # The spin matrix of a field v: [[v_z, v_x + i v_y], [v_x - i v_y, -v_z]].
    def M(v):
        return np.array([[v[2], v[0] + 1j * v[1]], [v[0] - 1j * v[1], -v[2]]])

    # mf1 = B1 x; the rotating field adds mf2 = B1 y with phimag = pi/2.
    mf1 = np.array([B1, 0.0, 0.0])
    mf2 = np.array([0.0, B1, 0.0]) if rotating else np.zeros(3)
    phib = np.pi / 2

    def H(time):
        Bt = mf1 * np.sin(omega * time) + mf2 * np.sin(omega * time + phib)
        return B0 * sz + M(Bt)

    eps = evolution_quasi_energies(H, omega, 20000)
    d = abs(eps[1] - eps[0]) % omega
    return min(d, omega - d)


if __name__ == "__main__":
    chain()
    for A in (0.05, 0.1):
        e = graphene(A)
        print("graphene A = %.2f/a, w = 10 t: quasi-energies at K %.12e %.12e (gap %.6e, 2(vF A)^2/w = %.6e)"
              % (A, e[0], e[1], e[1] - e[0], 2 * (1.5 * A) ** 2 / 10.0))
    print("spin 1/2 linear drive B0 0.3, B1 0.05, w 0.58: splitting %.10f" % spin(0.3, 0.05, 0.58, False))
    print("spin 1/2 rotating drive:                       splitting %.10f" % spin(0.3, 0.05, 0.58, True))
