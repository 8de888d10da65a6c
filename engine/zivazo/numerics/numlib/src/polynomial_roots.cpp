/*
 * Computes the complex roots of a polynomial one at a time, dividing each out of a working copy
 * before looking for the next. The driver rescales that copy, stretches the variable until the
 * Schur-Cohn test reports a root in the unit disk, then runs Newton from a fixed start inside the
 * disk, which accepts a point only when its value is within the estimated rounding error. Roots of
 * the copy are in the stretched variable, so the running factor s converts them when they are
 * stored. A last pass checks them against the caller's own coefficients, because deflation errors
 * can build up in the copy.
 */
#include "numlib/polyroots.h"

#include <cmath>
#include <vector>

namespace numlib {

namespace {

using cplx = std::complex<double>;

constexpr int kMaxDegree = 99;
constexpr double kResidualLimit = 1e-8;

// The smallest power of ten that still changes 1 in double precision.
double working_precision() {
    // 1e-16 is less than half the spacing of doubles above 1 and is rounded away, so the upward
    // search ends at 1e-15.
    for (int k = -25; k <= 1; ++k) {
        const double e = std::pow(10.0, k);
        if (1.0 + e != 1.0) return e;
    }
    return 10.0;
}

double modulus(double re, double im) {
    const double a = std::abs(re), b = std::abs(im);
    const double big = std::max(a, b), small = std::min(a, b);
    if (big == 0.0) return 0.0;
    // Only the ratio, at most 1, is squared, so large parts do not overflow on the way: 3 and 4
    // give 4 * sqrt(1 + 0.5625) = 5.
    const double q = small / big;
    return big * std::sqrt(1.0 + q * q);
}

// The working polynomial, highest power first, 1-based: p(1) leading.
struct Working {
    std::vector<double> re, im;
    int n = 0;  // coefficient count
    cplx at(int k) const { return {re[static_cast<std::size_t>(k)], im[static_cast<std::size_t>(k)]}; }
    void set(int k, cplx v) {
        re[static_cast<std::size_t>(k)] = v.real();
        im[static_cast<std::size_t>(k)] = v.imag();
    }
};

struct Evaluation {
    cplx p, dp;
    bool zero = false;
};

Evaluation evaluate(const Working& w, double tol, cplx z, bool test) {
    Evaluation e;
    double pr = 0, dpr = 0, pi = 0, dpi = 0;
    int flag = test ? 1 : 0;
    IMP_POLYEVAL(w.re, w.n, w.im, tol, z.real(), z.imag(), pr, dpr, pi, dpi, flag);
    e.p = {pr, pi};
    e.dp = {dpr, dpi};
    e.zero = test && flag == -1;
    return e;
}

// Schur-Cohn: true when the unit disk holds a root of the working polynomial.
bool root_in_unit_disk(const Working& w, double tol) {
    // a(0) constant .. a(m) leading
    int m = w.n - 1;
    std::vector<cplx> a(static_cast<std::size_t>(m + 1));
    for (int j = 0; j <= m; ++j) a[static_cast<std::size_t>(j)] = w.at(w.n - j);
    while (m >= 1) {
        const cplx a0 = a[0], am = a[static_cast<std::size_t>(m)];
        std::vector<cplx> t(static_cast<std::size_t>(m));
        // The two products cancel in the coefficient of degree m, so t needs only m elements and
        // each pass lowers the degree by one.
        for (int j = 0; j < m; ++j)
            t[static_cast<std::size_t>(j)] =
                std::conj(a0) * a[static_cast<std::size_t>(j)] - am * std::conj(a[static_cast<std::size_t>(m - j)]);
        // This is |a0|^2 - |am|^2, up to the scaling below. For 2w - 1 it is 1 - 4 = -3, and the
        // root 0.5 is inside; for w - 2 it is 4 - 1 = 3, and the loop ends with false.
        const double delta = t[0].real();
        if (delta < -tol) return true;
        // Dividing by a positive number keeps the signs that later passes test and curbs the
        // growth from repeated squaring.
        if (std::abs(delta) >= 1.0)
            for (auto& v : t) v /= std::abs(delta);
        a = std::move(t);
        --m;
    }
    return false;
}

void scale_coefficients(Working& w) {
    double sum = 0.0;
    for (int k = 1; k <= w.n; ++k) {
        const double mod = modulus(w.re[static_cast<std::size_t>(k)], w.im[static_cast<std::size_t>(k)]);
        if (mod >= 1e-5) sum += std::log(mod);
    }
    // A common factor leaves the roots alone, and a power of two leaves the mantissas alone. Three
    // coefficients of modulus 1024 give q of about 8.06, hence the factor 2^-8 and new moduli of
    // 4.
    const float q = static_cast<float>(sum / (w.n * std::log(2.0) + 0.5));
    const int e = -static_cast<int>(std::trunc(q));
    const double f = std::ldexp(1.0, e);
    for (int k = 1; k <= w.n; ++k) {
        w.re[static_cast<std::size_t>(k)] *= f;
        w.im[static_cast<std::size_t>(k)] *= f;
    }
}

// p(2w): the coefficient of w^j times 2^j.
void double_variable(Working& w) {
    for (int k = 1; k <= w.n; ++k) {
        const double f = std::ldexp(1.0, w.n - k);
        w.re[static_cast<std::size_t>(k)] *= f;
        w.im[static_cast<std::size_t>(k)] *= f;
    }
}

// Divides the working polynomial by (w - r), joining the forward and the
// backward quotient where they agree best.
void deflate(Working& w, cplx r, double tol) {
    const int n = w.n, nq = n - 1;
    std::vector<cplx> f(static_cast<std::size_t>(nq + 1)), b(static_cast<std::size_t>(nq + 1));
    f[1] = w.at(1);
    for (int k = 2; k <= nq; ++k) f[static_cast<std::size_t>(k)] = w.at(k) + r * f[static_cast<std::size_t>(k - 1)];
    // The backward quotient divides by r, so a zero root has to be finished with the forward one.
    if (r == cplx{}) {
        for (int k = 1; k <= nq; ++k) w.set(k, f[static_cast<std::size_t>(k)]);
        w.n = nq;
        return;
    }
    b[static_cast<std::size_t>(nq)] = -w.at(n) / r;
    for (int k = nq; k >= 2; --k) b[static_cast<std::size_t>(k - 1)] = (b[static_cast<std::size_t>(k)] - w.at(k)) / r;
    int best = 0;
    double best_rel = 0.0;
    for (int k = 1; k <= nq; ++k) {
        const cplx fk = f[static_cast<std::size_t>(k)], bk = b[static_cast<std::size_t>(k)];
        const double sum = std::abs(fk.real()) + std::abs(fk.imag()) + std::abs(bk.real()) + std::abs(bk.imag());
        if (!(sum > tol)) continue;
        const double rel = (std::abs(fk.real() - bk.real()) + std::abs(fk.imag() - bk.imag())) / sum;
        // The join goes where the relative difference is smallest, the first such place on a tie:
        // forward values before it, backward values after it, their mean at it. If no position
        // exceeds tol, best stays 0 and the whole backward quotient is used.
        if (best == 0 || rel < best_rel) {
            best = k;
            best_rel = rel;
        }
    }
    for (int k = 1; k <= nq; ++k) {
        cplx v;
        if (best == 0 || k > best) v = b[static_cast<std::size_t>(k)];
        else if (k < best) v = f[static_cast<std::size_t>(k)];
        else v = 0.5 * (f[static_cast<std::size_t>(k)] + b[static_cast<std::size_t>(k)]);
        w.set(k, v);
    }
    w.n = nq;
}

// The damped Newton iteration of one root; false when it breaks down.
bool newton_root(const Working& w, double tol, double eps10, cplx& root) {
    // The start lies off the real axis because Newton steps from a real point on a real polynomial
    // would never leave that axis.
    cplx z(0.001, 0.1);
    Evaluation e = evaluate(w, tol, z, false);
    int count = 1;
    double F = std::norm(e.p);
    for (;;) {
        ++count;
        if (std::norm(e.dp) < std::pow(tol, 1.5) * F) return false;
        cplx d = -e.p / e.dp;
        double L = std::abs(d);
        double a = 2e-4;
        if (L > 1.0) {
            d /= L;
            // The required relative decrease shrinks with the fraction of the Newton step taken: a
            // step of length 4 is cut to 1 and a becomes 5e-5. L keeps the uncut length.
            a = 2e-4 / L;
        }
        cplx zt = z + d;
        for (;;) {
            ++count;
            const bool test = L < 1e-5 || count > 20;
            const Evaluation et = evaluate(w, tol, zt, test);
            if (et.zero) {
                root = zt;
                return true;
            }
            const double Ft = std::norm(et.p);
            if (F - Ft >= F * a) {
                z = zt;
                F = Ft;
                e = et;
                break;
            }
            // zt is z plus the old step, so subtracting the halved step below lands on z plus half
            // of it.
            d *= 0.5;
            if (std::abs(zt.real()) * eps10 >= std::abs(d.real()) && std::abs(zt.imag()) * eps10 >= std::abs(d.imag()))
                return false;
            L *= 0.5;
            a *= 0.5;
            zt -= d;
        }
    }
}

}  // namespace

void IMP_POLYEVAL(std::span<const double> re, int n, std::span<const double> im, double tol, double x, double y,
                  double& pr, double& dpr, double& pi, double& dpi, int& flag) {
    // re, im are 1-based as in the callers: element k at index k.
    auto c = [&](int k) { return cplx(re[static_cast<std::size_t>(k)], im[static_cast<std::size_t>(k)]); };
    const cplx z(x, y);
    const bool test = (flag & 1) != 0;
    cplx p = c(1), q = c(1);
    double er = 1.0, ei = 1.0;
    for (int k = 1; k <= n - 2; ++k) {
        const cplx prev = p;
        p = p * z + c(k + 1);
        // p must be updated first, as the derivative recurrence uses the new p. For w^2 - 3w + 2
        // at 3, p becomes 0 and q becomes 3, giving value 2 and derivative 3.
        q = q * z + p;
        if (test) {
            const double g = std::abs(prev.real()) + er, h = std::abs(prev.imag()) + ei;
            const double nr = 2.0 * std::abs(p.real()) + std::abs(c(k + 1).real()) + std::abs(x) * g + std::abs(y) * h;
            const double ni = 2.0 * std::abs(p.imag()) + std::abs(c(k + 1).imag()) + std::abs(y) * g + std::abs(x) * h;
            er = nr;
            ei = ni;
        }
    }
    const cplx last = p;
    const cplx value = n >= 2 ? last * z + c(n) : c(1);
    const cplx deriv = n >= 3 ? q : cplx{};
    pr = value.real();
    pi = value.imag();
    dpr = deriv.real();
    dpi = deriv.imag();
    if (!test) return;
    const double g = std::abs(last.real()) + er, h = std::abs(last.imag()) + ei;
    const double amp = std::pow(1.0 + tol, 5.0 * n);
    const bool zr = std::abs(pr) <= amp * tol * (std::abs(c(n).real()) + std::abs(x) * g + std::abs(y) * h + 2.0 * std::abs(pr));
    const bool zi = std::abs(pi) <= amp * tol * (std::abs(c(n).imag()) + std::abs(y) * g + std::abs(x) * h + 2.0 * std::abs(pi));
    // -1 also has its low bit set, so a caller reusing the variable would ask for the test again;
    // evaluate() starts from a new flag each time.
    flag = zr && zi ? -1 : 0;
}

double POLYROOT_PRECISION() { return working_precision(); }

int IMP_POLYROOT(int n, std::span<const cplx> c, std::span<cplx> r, double tol_in, SecondZeroTrial second) {
    const double eps10 = working_precision();
    const double tol = std::max(eps10, tol_in);
    for (int k = 0; k < n && k < static_cast<int>(r.size()); ++k) r[static_cast<std::size_t>(k)] = cplx{};
    if (n < 1 || n > kMaxDegree || c[static_cast<std::size_t>(n)] == cplx{}) return kRootsRefused;

    Working w;
    w.n = n + 1;
    w.re.assign(static_cast<std::size_t>(w.n + 1), 0.0);
    w.im.assign(static_cast<std::size_t>(w.n + 1), 0.0);
    for (int k = 1; k <= w.n; ++k) w.set(k, c[static_cast<std::size_t>(n + 1 - k)]);

    std::vector<cplx> found(static_cast<std::size_t>(n + 1));
    // Roots found first end up last in r. After a failed search the places not reached hold zero,
    // at the front.
    int top = n;  // next free position, filled downwards
    auto store = [&](cplx v) { found[static_cast<std::size_t>(top--)] = v; };
    int status = kRootsFound;
    double s = 1.0;

    while (w.n > 2 && w.at(w.n) == cplx{}) {
        store(0.0);
        --w.n;
    }
    while (w.n > 2) {
        scale_coefficients(w);
        // With roots 3 and 5, two doublings bring them to 0.75 and 1.25 with s = 4, and 0.75 is
        // stored as 3. s is never reduced, since the deflated polynomial stays in the stretched
        // variable.
        if (!root_in_unit_disk(w, tol)) {
            double_variable(w);
            s *= 2.0;
            continue;
        }
        cplx root;
        if (!newton_root(w, tol, eps10, root)) {
            status = kRootSearchFailed;
            break;
        }
        store(s * root);
        deflate(w, root, tol);
        if (w.n > 2) {
            // The conjugate suits real coefficients, whose complex roots come in pairs. The trial
            // is divided out only if the zero test confirms it on the deflated polynomial.
            const cplx trial = second == SecondZeroTrial::same ? root : std::conj(root);
            const Evaluation e = evaluate(w, tol, trial, true);
            if (e.zero) {
                store(s * trial);
                deflate(w, trial, tol);
            }
        }
    }
    if (status == kRootsFound && w.n == 2) store(-w.at(2) / w.at(1) * s);

    for (int k = 1; k <= n; ++k) r[static_cast<std::size_t>(k - 1)] = found[static_cast<std::size_t>(k)];
    if (status != kRootsFound) return status;
    for (int k = 1; k <= n; ++k) {
        const cplx x = r[static_cast<std::size_t>(k - 1)];
        cplx value = c[static_cast<std::size_t>(n)];
        for (int j = n - 1; j >= 0; --j) value = value * x + c[static_cast<std::size_t>(j)];
        // The limit is absolute, not relative to the coefficients, and the negated comparison also
        // rejects a NaN. The roots stay in r either way.
        if (!(std::abs(value) <= kResidualLimit)) return kRootsInaccurate;
    }
    return status;
}

}  // namespace numlib
