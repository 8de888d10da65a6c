# Reference for BroydenTest.LaterStepsFollowTheWeightedModifiedBroydenUpdate:
# four steps of weighted modified Broyden mixing (Johnson's form, 0.0001 added
# to the diagonal of the overlap matrix), written from the update formulas in
# 40-digit arithmetic, independent of the C++ kernel.
#
# The vector is [two complex values | a Hermitian 2x2 block row by row | mu],
# as the self-energy mixer packs a frequency value, a static matrix and the
# chemical potential.  The products are complex, conj(x).y, so the
# coefficients are complex and the mixed block is not Hermitian although every
# vector handed in has a Hermitian block; with Re conj(x).y it stays Hermitian.
#
# Run: /usr/bin/python3 broyden_reference.py
import mpmath as mp

mp.mp.dps = 40
ALPHA = mp.mpf("0.35")
WEIGHTS = {
    "unit": [1] * 7,
    "metric": [1, mp.mpf("0.5"), 2, mp.mpf("1.5"), mp.mpf("1.5"), mp.mpf("0.75"), 3],
}


def vec(m):
    # vector 0 is the start x_1, vectors 1..4 the outputs y_1..y_4
    a, b = mp.sin(2 * m + 5), mp.cos(3 * m + 1)
    z = mp.mpc(mp.cos(m) / 2, mp.sin(m + 2) / 2)
    return [mp.mpc(mp.sin(m + 1), mp.cos(2 * m + 1)), mp.mpc(mp.cos(m + 3) / 2, mp.sin(3 * m) / 3),
            mp.mpc(a), z, mp.conj(z), mp.mpc(b), mp.mpc(mp.sin(m) / 4 + mp.mpf("0.5"))]


def run(c, real=False, steps=4):
    def dot(x, y):
        s = mp.fsum([ci * ci * mp.conj(a) * b for ci, a, b in zip(c, x, y)])
        return mp.re(s) if real else s

    x = vec(0)
    xs, dFs, us, w = [], [], [], [None]
    F_prev = w0 = None
    for m in range(1, steps + 1):
        y = vec(m)
        F = [a - b for a, b in zip(y, x)]
        nF = mp.sqrt(mp.re(dot(F, F)))
        if m == 1:
            w0 = 1 / nF
        w.append(1 if m == 1 else (1 / nF) / w0)
        xn = [a + ALPHA * f for a, f in zip(x, F)]
        if m >= 2:
            d = [a - b for a, b in zip(F, F_prev)]
            h = mp.sqrt(mp.re(dot(d, d)))
            dFs.append([a / h for a in d])
            us.append([ALPHA * a / h + (b - e) / h for a, b, e in zip(d, x, xs[-1])])
            k = len(dFs)
            proj = [w[j + 1] * dot(dFs[j], F) for j in range(k)]
            beta = mp.matrix(k, k)
            for i in range(k):
                for j in range(k):
                    beta[i, j] = w[i + 1] * w[j + 1] * dot(dFs[j], dFs[i]) + (mp.mpf("0.0001") if i == j else 0)
            binv = beta ** -1
            for n in range(k):
                g = mp.fsum([binv[i, n] * proj[i] for i in range(k)])
                xn = [a - w[n + 1] * g * u for a, u in zip(xn, us[n])]
        xs.append(x)
        x, F_prev = xn, F
    return x


for name, c in WEIGHTS.items():
    x = run(c)
    print(f"// {name}: x_5")
    for v in x:
        print(f"    {{{mp.nstr(mp.re(v), 17, min_fixed=-99, max_fixed=99)}, {mp.nstr(mp.im(v), 17, min_fixed=-99, max_fixed=99)}}},")
    print(f"// non-Hermitian part of the block: {mp.nstr(abs(x[3] - mp.conj(x[4])) + abs(mp.im(x[2])) + abs(mp.im(x[5])), 3)}")
    r = run(c, real=True)
    print(f"// with real products: {mp.nstr(abs(r[3] - mp.conj(r[4])) + abs(mp.im(r[2])) + abs(mp.im(r[5])), 3)}")
