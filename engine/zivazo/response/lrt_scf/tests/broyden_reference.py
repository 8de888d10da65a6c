#!/usr/bin/python3
# Reference iterates for broyden_test.cpp: the weighted modified Broyden
# step with its history records, transcribed in numpy, on the linear map
# out = A·in + b (dimension 8, complex, spectral radius 0.95), mixing
# parameter 1, metric weights c.  Prints A, b, c, the exact fixed point
# (I − A)^-1 b and the input vectors of steps 2, 5, 10 and 16 as C++
# initialisers.
import numpy as np

rng = np.random.default_rng(20261229)
N, K, alpha = 8, 20, 1.0
A = rng.normal(size=(N, N)) + 1j * rng.normal(size=(N, N))
A *= 0.95 / max(abs(np.linalg.eigvals(A)))
b = rng.normal(size=N) + 1j * rng.normal(size=N)
c = rng.uniform(0.5, 1.5, size=N)
xstar = np.linalg.solve(np.eye(N) - A, b)

def dot(a, v):
    return np.sum(c * c * np.conj(a) * v)

def norm(a):
    return np.sqrt(dot(a, a).real)

rec = {}
w = np.zeros(K + 1)
inputs = {}
x = np.zeros(N, complex)
for it in range(0, 17):
    y = A @ x + b
    if it == 0:
        x = y.copy()
        rec = {1: x.copy()}
    elif it == 1:
        x = rec[1].copy()
        F = y - x
        w[0] = 1 / norm(F)
        w[1] = 1.0
        rec[3] = -x
        x = x + alpha * F
        rec[1] = x.copy()
        rec[2] = F
    else:
        x = rec[1].copy()
        F = y - x
        w[it] = (1 / norm(F)) / w[0]
        dF = F - rec[2]
        h = norm(dF)
        v = dF / h
        rec[2 * it] = v
        u = (rec[2 * it - 1] + x) / h + alpha * v
        rec[2 * it - 1] = u
        rec[2 * it + 1] = -x
        m = it - 1
        ck = np.array([w[k] * dot(rec[2 * k + 2], F) for k in range(1, it)])
        Am = np.zeros((m, m), complex)
        for n in range(1, it):
            for k in range(1, it):
                Am[n - 1, k - 1] = w[n] * w[k] * dot(rec[2 * k + 2], rec[2 * n + 2])
        Am += 0.0001 * np.eye(m)
        beta = np.linalg.inv(Am)
        gamma = [sum(ck[k - 1] * beta[k - 1, n - 1] for k in range(1, it)) for n in range(1, it)]
        x = x + alpha * F
        rec[2] = F
        for n in range(1, it):
            x = x - w[n] * gamma[n - 1] * rec[2 * n + 1]
        rec[1] = x.copy()
    inputs[it + 1] = x.copy()

def vec(name, v):
    print("const cplx %s[%d] = {%s};" % (name, len(v), ", ".join("{%.17g, %.17g}" % (z.real, z.imag) for z in v)))

print("const cplx kA[64] = {%s};" % ", ".join("{%.17g, %.17g}" % (z.real, z.imag) for z in A.flatten(order="F")))
vec("kB", b)
print("const double kC[8] = {%s};" % ", ".join("%.17g" % z for z in c))
vec("kFixedPoint", xstar)
for n in (2, 5, 10, 16):
    vec("kInput%d" % n, inputs[n])
print("// |x17 - x*| = %.3g" % np.linalg.norm(inputs[17] - xstar))
lin = np.zeros(N, complex)
for k in range(1000):
    lin = A @ lin + b
    if np.linalg.norm(lin - xstar) < 1e-10:
        print("// linear mixing: %d steps" % (k + 1))
        break
