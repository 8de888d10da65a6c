/*
 * Turns a Green function given as a sum of poles, G(x) = sum w/(x - p), into a self-energy made of
 * a constant plus poles. Sigma is sought as a ratio N/D of polynomials whose coefficients solve
 * one linear system: it must equal p - e0 at each kept pole of G and diverge at the zeros of G.
 * The roots of D are then the poles, and a second linear system gives the residues. A missed
 * condition in the checks afterwards only prints a warning, while a failed root search or a
 * singular system ends the run.
 */
#include "qmc_fits/sigma_poles.h"

#include "engine/run_stop.h"
#include "impurity/polynomials.h"
#include "numlib/dense_solvers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace qmc_fits {
namespace {

inline std::size_t u(long i) { return static_cast<std::size_t>(i); }

[[noreturn]] void stop(std::string_view what, const std::string& why) {
    engine::TERMINATE("<LIB_SIGPOLES>:: " + std::string(what) + ": " + why);
}

cplx poly(const std::vector<cplx>& c, int degree, cplx x) {
    cplx s = 0.0;
    for (int j = degree; j >= 0; --j) s = s * x + c[u(j)];
    return s;
}

// Coefficients 0..m of prod over j != skip of (x - r_j), m = count - 1.
std::vector<cplx> product_without(const std::vector<cplx>& r, int skip) {
    std::vector<cplx> others;
    for (int j = 0; j < static_cast<int>(r.size()); ++j)
        if (j != skip) others.push_back(r[u(j)]);
    std::vector<cplx> c(others.size() + 1, 0.0);
    // The empty product is 1; this is the case when the residue of a single pole (ns = 1) is
    // sought.
    if (others.empty()) {
        c[0] = 1.0;
        return c;
    }
    impurity::IMP_FOCKSET(static_cast<int>(others.size()), others, c);
    return c;
}

// Coefficients run from the constant term up, so degree 1 is solved directly as -c[0]/c[1]; a zero
// c[1] gives a non-finite root and stops the run.
void roots_of(int degree, const std::vector<cplx>& c, std::vector<cplx>& r, std::string_view what, const char* of) {
    r.assign(u(degree), 0.0);
    if (degree == 1) {
        r[0] = -c[0] / c[1];
        if (!std::isfinite(r[0].real()) || !std::isfinite(r[0].imag())) stop(what, std::string("zero search failed for ") + of);
        return;
    }
    const int status = impurity::IMP_POLYROOT(degree, c, r, 1e-14);
    if (status == impurity::kRootsRefused || status == impurity::kRootSearchFailed)
        stop(what, std::string("zero search failed for ") + of);
}

void warn(const std::string& line) { engine::write_line(" " + line); }

// Takes the bath's weights off the residues V of the poles zl, nearest
// pole first.
void take_off(const HybridisationPoles& bath, const std::vector<cplx>& zl, std::vector<cplx>& V) {
    const std::size_t ns = zl.size();
    for (std::size_t b = 0; b < bath.position.size() && b < bath.weight.size(); ++b) {
        double left = bath.weight[b];
        std::vector<std::size_t> order(ns);
        for (std::size_t l = 0; l < ns; ++l) order[l] = l;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return std::fabs(zl[x].real() - bath.position[b]) < std::fabs(zl[y].real() - bath.position[b]);
        });
        // With residues 0.3 and 0.4, nearest first, a bath weight of 0.5 takes the whole 0.3 and
        // then 0.2, leaving 0 and 0.2. Negative residues give nothing.
        for (std::size_t l : order) {
            if (!(left > 0.0)) break;
            const double taken = std::min(left, std::max(0.0, V[l].real()));
            V[l] -= taken;
            left -= taken;
        }
    }
}

}  // namespace

// s0, sinf and zq (slope 1 - 1/zq at 0) enter the fit only if zq exceeds 1e-4. v and z need room
// for ns entries, at most n. With fewer than two weights above 1e-4, ns is 0 and both stay
// untouched.
void LIB_SIGPOLES(int n, std::span<const double> p, std::span<const double> w, double e0, double s0, double sinf,
                  double zq, int& ns, std::span<cplx> v, std::span<cplx> z, std::string_view what,
                  const HybridisationPoles* less) {
    ns = 0;
    std::vector<cplx> ph, zh;
    std::vector<double> wh;
    for (int k = 0; k < n; ++k)
        if (w[u(k)] > 1e-4) {
            ph.emplace_back(p[u(k)], 0.0);
            // G = 1/(x - e0 - Sigma) diverges where Sigma = x - e0, so this is the value Sigma
            // must take at the pole.
            zh.emplace_back(p[u(k)] - e0, 0.0);
            wh.push_back(w[u(k)]);
        }
    const int nH = static_cast<int>(ph.size());
    if (n < 1 || nH < 2) return;
    bool finite = false;
    for (const cplx& x : ph) finite = finite || std::isfinite(x.real());
    if (!finite) engine::TERMINATE("IHUBH0=0");

    // Numerator of G and its zeros.
    std::vector<cplx> c(u(nH), 0.0);
    for (int k = 0; k < nH; ++k) {
        const std::vector<cplx> f = product_without(ph, k);
        for (int j = 0; j < nH; ++j) c[u(j)] += wh[u(k)] * f[u(j)];
    }
    std::vector<cplx> g;
    roots_of(nH - 1, c, g, what, "the zeros of G");
    // The system below fixes D(0) = 1, which a zero of G at exactly 0 would contradict; moved to
    // 1e-14 it can still be met.
    for (cplx& x : g)
        if (std::abs(x) < 1e-14) x = 1e-14;
    for (const cplx& x : g) {
        cplx G = 0.0;
        for (int k = 0; k < nH; ++k)
            if (std::fabs(x.real() - ph[u(k)].real()) > 1e-10) G += wh[u(k)] / (x.real() - ph[u(k)]);
        if (std::abs(G) > 1e-6) {
            std::ostringstream line;
            line << "Wrong zeroes " << std::abs(G) << ' ' << x;
            warn(line.str());
        }
    }
    double least = INFINITY;
    for (const cplx& x : g) least = std::fmin(least, std::fabs(x.real()));
    // Index of the zero of G nearest the origin by real part; on a tie within 1e-10 the last one
    // wins.
    int i0 = -1;
    for (int i = 0; i < nH - 1; ++i)
        if (std::fabs(std::fabs(g[u(i)].real()) - least) <= 1e-10) i0 = i;
    if (i0 < 0) engine::TERMINATE("IHUBG0=0");

    // The conditions at 0 and infinity add three rows and replace the zero i0, which allows one
    // more pole. For nH = 3 this gives ns = 3 and 8 unknowns from 3 + 1 + 1 + 3 rows; without them
    // ns = 2 and 6 unknowns from 3 + 2 + 1.
    const bool qp = zq > 1e-4;
    ns = qp ? nH : nH - 1;
    const int unknowns = 2 * ns + 2;
    std::vector<std::vector<cplx>> rows;
    std::vector<cplx> rhs;
    // The returned reference holds only until the next call, since adding a row may move the
    // others. rhs grows in step, so rhs.back() belongs to the newest row.
    const auto row = [&]() -> std::vector<cplx>& {
        rows.emplace_back(u(unknowns), 0.0);
        rhs.push_back(0.0);
        return rows.back();
    };
    // N(p) - (p - e0) D(p) = 0, with the coefficients of N in columns 0..ns and those of D after
    // them.
    for (int k = 0; k < nH; ++k) {
        std::vector<cplx>& r = row();
        for (int j = 0; j <= ns; ++j) {
            const cplx pj = std::pow(ph[u(k)], j);
            r[u(j)] = pj;
            r[u(ns + 1 + j)] = -zh[u(k)] * pj;
        }
    }
    for (int i = 0; i < nH - 1; ++i) {
        if (qp && i == i0) continue;
        std::vector<cplx>& r = row();
        for (int j = 0; j <= ns; ++j) r[u(ns + 1 + j)] = -std::pow(g[u(i)], j);
    }
    // N and D are fixed only up to a common factor; D(0) = 1 sets it.
    row()[u(ns + 1)] = 1.0;
    rhs.back() = 1.0;
    if (qp) {
        {
            std::vector<cplx>& r = row();
            r[u(ns)] = 1.0;
            r[u(2 * ns + 1)] = -sinf;
        }
        // As D(0) = 1, N(0) is Sigma(0) and the slope there is a1 - s0 b1. For zq = 0.5 the slope
        // asked for is -1.
        row()[0] = 1.0;
        rhs.back() = s0;
        std::vector<cplx>& r = row();
        r[1] = 1.0;
        r[u(ns + 2)] = -s0;
        rhs.back() = 1.0 - 1.0 / zq;
    }
    if (static_cast<int>(rows.size()) != unknowns) engine::TERMINATE("Wrong iCon");
    std::vector<cplx> A(u(unknowns) * u(unknowns));
    // The matrix goes in column by column; the solution comes back in rhs, N first, then D.
    for (int r = 0; r < unknowns; ++r)
        for (int col = 0; col < unknowns; ++col) A[u(col * unknowns + r)] = rows[u(r)][u(col)];
    int ks = 0;
    numlib::LIB_CSIMQ(A, rhs, unknowns, ks);
    if (ks != 0) stop(what, "singular system of the rational self-energy");
    const std::vector<cplx> a(rhs.begin(), rhs.begin() + ns + 1), b(rhs.begin() + ns + 1, rhs.end());

    // Poles: zeros of the monic denominator.
    std::vector<cplx> dm(u(ns + 1));
    for (int j = 0; j <= ns; ++j) dm[u(j)] = b[u(j)] / b[u(ns)];
    std::vector<cplx> zl;
    roots_of(ns, dm, zl, what, "the poles of Sigma");

    // Residues from N - Sigma_r D.
    const cplx sr = a[u(ns)] / b[u(ns)];
    std::vector<cplx> M(u(ns) * u(ns)), V(u(ns));
    // Multiplying Sigma - sr = sum V_l/(x - z_l) by the monic denominator leaves a polynomial of
    // degree ns - 1. Its coefficients give one row per power of x, with one column per pole.
    for (int k = 0; k < ns; ++k) V[u(k)] = (a[u(k)] - sr * b[u(k)]) / b[u(ns)];
    for (int l = 0; l < ns; ++l) {
        const std::vector<cplx> f = product_without(zl, l);
        for (int k = 0; k < ns; ++k) M[u(l * ns + k)] = f[u(k)];
    }
    numlib::LIB_CSIMQ(M, V, ns, ks);
    if (ks != 0) stop(what, "singular residue system");

    const auto sigma = [&](cplx x) {
        cplx s = sr;
        for (int l = 0; l < ns; ++l) s += V[u(l)] / (x - zl[u(l)]);
        return s;
    };
    if (qp) {
        if (std::abs(a[0] / b[0] - s0) > 1e-6) warn("Sigma(0) fails");
        cplx s = sinf, slope = 0.0;
        for (int l = 0; l < ns; ++l)
            if (std::abs(zl[u(l)]) > 1e-6) {
                s += V[u(l)] / (0.0 - zl[u(l)]);
                slope -= V[u(l)] / (zl[u(l)] * zl[u(l)]);
            }
        if (std::abs(s - s0) > 1e-6) warn("Sigma(0) fails");
        if (std::abs(slope - (1.0 - 1.0 / zq)) > 1e-6) warn("Slope(0) fails");
    }
    for (int k = 0; k < nH; ++k) {
        if (std::abs(poly(a, ns, ph[u(k)]) / poly(b, ns, ph[u(k)]) - zh[u(k)]) > 1e-6) warn("Sigma(Whub) fails");
        if (std::abs(sigma(ph[u(k)]) - zh[u(k)]) > 1e-6) warn("Sigma(Whub) fails");
    }
    if (qp && std::abs(sr - sinf) > 1e-6) warn("Sigma(oo) fails");
    for (int i = 0; i < nH - 1; ++i) {
        if (qp && i == i0) continue;
        if (std::abs(poly(b, ns, g[u(i)]) / poly(a, ns, g[u(i)])) > 1e-6) warn("Sigma(Wgrn) fails");
    }

    // This has to follow the checks, because the reduced residues no longer give Sigma = p - e0 at
    // the poles of G.
    if (less != nullptr) take_off(*less, zl, V);

    for (int l = 0; l < ns - 1; ++l)
        for (int m = l + 1; m < ns; ++m)
            if (std::fabs(zl[u(l)].real()) > std::fabs(zl[u(m)].real())) {
                std::swap(zl[u(l)], zl[u(m)]);
                std::swap(V[u(l)], V[u(m)]);
            }
    engine::write_line(" Self-Energy Pole Expansion Results:");
    engine::write_line(" Pole            Position                      Weight");
    for (int l = 0; l < ns; ++l) {
        char line[128];
        std::snprintf(line, sizeof line, " %3d   (%12.5G,%12.5G)  (%12.5G,%12.5G)", l + 1, zl[u(l)].real(),
                      zl[u(l)].imag(), V[u(l)].real(), V[u(l)].imag());
        engine::write_line(line);
        z[u(l)] = zl[u(l)];
        // The printed table shows the residue before a negative one is set to 0.
        v[u(l)] = V[u(l)].real() < 0.0 ? cplx(0.0) : V[u(l)];
    }
}

}  // namespace qmc_fits
