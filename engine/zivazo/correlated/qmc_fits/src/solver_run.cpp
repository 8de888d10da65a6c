#include "qmc_fits/solver_run.h"

#include "engine/run_stop.h"
#include "harmonics/coulomb.h"
#include "harmonics/gaunt.h"
#include "harmonics/spline_mesh.h"
#include "harmonics/transform.h"
#include "models/semicircle.h"
#include "numlib/cfinv.h"
#include "qmc_fits/solver_bodies.h"
#include "qmc_fits/tail_fits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace qmc_fits {
namespace {

inline std::size_t z(long i) { return static_cast<std::size_t>(i); }

// One Ndim x Ndim slice of a work array, transformed in place.
void transform(std::vector<cplx>& a, int ndim, int slices, int code) {
    std::vector<cplx> m(z(ndim * ndim));
    for (int k = 0; k < slices; ++k) {
        std::copy(a.begin() + static_cast<long>(k) * ndim * ndim, a.begin() + static_cast<long>(k + 1) * ndim * ndim,
                  m.begin());
        harmonics::LIB_TRANSCUB(ndim, code, ndim, code, m);
        std::copy(m.begin(), m.end(), a.begin() + static_cast<long>(k) * ndim * ndim);
    }
}

// The diagnostic table of spin-orbital 1, added to the side file: opened
// for each block, so that a file the run's start removed is made afresh
// rather than written through a stream of the old one; the first block of
// the process to a name replaces the file's content.
void write_diagnostics(const std::filesystem::path& path, const ImpurityWorkArrays& w, const std::vector<double>& wk,
                       int nmsb) {
    static std::set<std::string> started;
    const bool first = started.insert(std::filesystem::absolute(path).lexically_normal().string()).second;
    std::ofstream side(path, first ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
    if (!side) engine::TERMINATE("<QMC_SOLVER>:: the side file " + path.string() + " cannot be written");
    char line[128];
    // One blank and 12 characters: 0.12345E+01 with the sign in front.
    const auto e = [](double x) {
        char b[48];
        if (x == 0.0 || !std::isfinite(x)) return std::string("  0.00000E+00");
        int ex = static_cast<int>(std::floor(std::log10(std::fabs(x)))) + 1;
        long m = std::lround(std::fabs(x) / std::pow(10.0, ex) * 1e5);
        if (m >= 100000) {
            m /= 10;
            ++ex;
        }
        std::snprintf(b, sizeof b, " %s0.%05ldE%+03d", x < 0 ? "-" : " ", m, ex);
        return std::string(b);
    };
    for (int k = 0; k <= nmsb; ++k) {
        const cplx g = w.ImpMsb1[w.at(0, 0, k)], s = w.ImpMsb2[w.at(0, 0, k)], d = w.ImpMsb4[w.at(0, 0, k)];
        std::snprintf(line, sizeof line, "%s%s%s%s%s%s%s", e(wk[z(k)]).c_str(), e(g.real()).c_str(), e(s.real()).c_str(),
                      e(d.real()).c_str(), e(g.imag()).c_str(), e(s.imag()).c_str(), e(d.imag()).c_str());
        side << line << '\n';
    }
    side.flush();
}

// The spectral moments of orders 0 and 1 that the pole fit reads, in the
// frame of z, the frequency from the chemical potential, where
// G(z) = [z - K(z)]^-1 with K = E - chem + Delta + Sigma.
//   Whole spectrum: int A = 1 and int w A = E - chem + Sigma(oo) (the
//   anticommutator and the first tail coefficient of G).
//   Occupied part: int A f = n, and from i nu G = 1 + K G,
//   int w A f = [(E - chem + Sigma(oo)) n]_cc
//             + T sum_nu [(Delta + Sigma - Sigma(oo)) G]_cc,
//   the sum over both halves of the solver mesh (its terms fall as nu^-2),
//   with the rest of the Matsubara series added from the nu^-2 tail of the
//   last point.  Higher orders need two-particle averages the kernels do not
//   measure and stay zero.
void fill_first_moments(const std::vector<int>& st, const std::vector<cplx>& E, int ndim, double chem,
                        const std::vector<double>& m0, const std::vector<double>& S, const std::vector<double>& R,
                        const std::vector<double>& nu, const std::vector<cplx>& D, const std::vector<cplx>& Sig,
                        const std::vector<cplx>& Gw, double beta, ImpurityWorkArrays& w) {
    const int n = static_cast<int>(st.size()), nmesh = static_cast<int>(nu.size()), half = nmesh / 2;
    const auto F = [nmesh, n](int m, int c, int d) { return z(m + static_cast<long>(nmesh) * (c + n * d)); };
    const auto K = [&](int c, int d) {  // E - chem + Sigma(oo) over the run's states
        cplx k = E[z(st[z(d)] * ndim + st[z(c)])];
        if (c == d) k += -chem + m0[z(c)] + S[z(c)] / 2.0;
        return k;
    };
    // sum over n > last of 1/nu_n^2 for nu_n = (2n+1) pi / beta.
    double rest = std::numbers::pi * std::numbers::pi / 8.0;
    for (int j = 0; j < nmesh - half; ++j) rest -= 1.0 / ((2.0 * j + 1) * (2.0 * j + 1));
    rest *= beta * beta / (std::numbers::pi * std::numbers::pi);
    for (int c = 0; c < n; ++c) {
        const int ic = st[z(c)];
        for (int d = 0; d < n; ++d) {
            const int id = st[z(d)];
            w.ImpMom1[w.mom(ic, id, 0)] = c == d ? 1.0 : 0.0;
            w.ImpMom1[w.mom(ic, id, 1)] = K(c, d);
        }
        double occ = 0.0;
        for (int b = 0; b < n; ++b) occ += (K(c, b) * R[z(c * n + b)]).real();
        const auto X = [&](int m) {
            cplx x = 0.0;
            for (int b = 0; b < n; ++b)
                x += (D[F(m, c, b)] + Sig[F(m, c, b)] - (b == c ? m0[z(c)] : 0.0)) * Gw[F(m, b, c)];
            return x.real();
        };
        double sum = 0.0;
        for (int m = half; m < nmesh; ++m) sum += X(m) + X(nmesh - 1 - m);
        const double last = nu[z(nmesh - 1)];
        sum += 2.0 * last * last * X(nmesh - 1) * rest;
        w.ImpMom2[w.mom(ic, ic, 1)] = occ + sum / beta;
    }
}

void run_solver(bool zun, const SolverRunContext& run, ImpurityWorkArrays& w) {
    const QmcFile& f = run.file;
    const ShellSettings& sh = f.shel;
    const int ndim = sh.Ndim(), nmsb = f.mesh.nmsb, nmsl = f.mesh.nmsl, L = sh.Lorb;
    const char* name = zun ? "<QMC_QMCZUN>" : "<QMC_QMCMOQ>";
    const bool diagonal = f.qmc.method % 10 == 1;
    if (w.nmsm < nmsb)
        engine::TERMINATE(std::string(name) + ":: the work arrays hold " + std::to_string(w.nmsm + 1) +
                          " mesh points, the Matsubara mesh " + std::to_string(nmsb + 1));
    // The pole fit of momn reads the moments up to order Nrat - 1; the
    // kernels give orders 0 and 1, and zeros above them make it put poles
    // of infinite weight at zero.
    if (sh.kint == 4 && sh.Nrat > 2)
        engine::TERMINATE(std::string(name) + ":: QMCFILE shel: sigint momn with npol = " + std::to_string(sh.npol) +
                          " needs the spectral moments up to order " + std::to_string(sh.Nrat - 1) +
                          "; the QMC solver gives orders 0 and 1: use mom2, or momn with npol = 1");
    const std::vector<double>& wk = run.meshes.wmsb;
    const std::vector<double>& wl = run.meshes.wmsl;

    // 1. Outputs cleared.
    for (int k = 0; k <= nmsb; ++k)
        for (int j = 0; j < ndim; ++j)
            for (int i = 0; i < ndim; ++i) w.ImpMsb1[w.at(i, j, k)] = w.ImpMsb2[w.at(i, j, k)] = 0.0;
    for (auto* a : {&w.ImpLoc1, &w.ImpLoc4, &w.ImpLoc5, &w.ImpMom1, &w.ImpMom2}) std::fill(a->begin(), a->end(), cplx(0.0));

    // 2. Interaction of the shell in its representation.
    std::vector<double> uorb, U;
    double uavg = 0.0, javg = 0.0;
    harmonics::HUB_UMATRIX(L, std::span<const double>(sh.Slater.data(), z(L + 1)), uorb, uavg, javg,
                           harmonics::make_gaunt_table(3));
    harmonics::HUB_UMATREP(L, uorb, U, sh.kcrd);
    const auto u4 = [&](int a, int b, int c, int d) { return U[z(a + ndim * (b + ndim * (c + ndim * d)))]; };

    // 3. Levels and baths to the shell representation.
    std::vector<cplx> E = sh.ImpLev;
    harmonics::LIB_TRANSCUB(ndim, sh.kcrd, ndim, sh.kcrd, E);
    transform(w.ImpMsb3, ndim, nmsb + 1, sh.kcrd);
    transform(w.ImpMsb4, ndim, nmsb + 1, sh.kcrd);

    // 4. The qmc mode's semicircular bath of half-width 1.
    const double chem = sh.chem;
    if (run.qmc_mode) {
        for (int k = 0; k <= nmsb; ++k)
            for (int j = 0; j < ndim; ++j)
                for (int i = 0; i < ndim; ++i) w.ImpMsb3[w.at(i, j, k)] = w.ImpMsb4[w.at(i, j, k)] = 0.0;
        for (int k = 0; k <= nmsb; ++k)
            for (int i = 0; i < ndim; ++i) {
                const cplx zz(0.0, wk[z(k)]);
                const cplx d = models::LIB_SEMIHILB(0.5, zz);
                w.ImpMsb4[w.at(i, i, k)] = d;
                w.ImpMsb3[w.at(i, i, k)] = 1.0 / (zz + chem - E[z(i * ndim + i)] - d);
            }
    }

    // 5. The solver runs.
    const int nmesh = 2 * nmsl + 2;
    std::vector<double> nu(z(nmesh));
    for (int j = 0; j <= nmsl; ++j) {
        nu[z(nmsl + 1 + j)] = wl[z(j)];
        nu[z(nmsl - j)] = -wl[z(j)];
    }
    const std::vector<double> positive(nu.begin() + nmsl + 1, nu.end());
    const std::vector<double> wk_used(wk.begin(), wk.begin() + nmsb + 1);
    for (int r = 0; r < sh.NrunSHL; ++r) {
        std::vector<int> st, classes;
        for (int i = 0; i < ndim; ++i)
            if (sh.kst(i, r) != 0) {
                st.push_back(i);
                classes.push_back(sh.kst(i, r));
            }
        const int n = static_cast<int>(st.size());
        if (n == 0) continue;
        const std::string label = "run " + std::to_string(r + 1);
        std::vector<double> Uc(z(n * n)), S(z(n), 0.0);
        for (int d = 0; d < n; ++d)
            for (int c = 0; c < n; ++c) {
                const int ic = st[z(c)], id = st[z(d)];
                Uc[z(d * n + c)] = u4(ic, id, ic, id) - u4(ic, id, id, ic);
            }
        for (int c = 0; c < n; ++c)
            for (int d = 0; d < n; ++d) S[z(c)] += Uc[z(d * n + c)];

        const auto F = [nmesh, n](int m, int c, int d) { return z(m + static_cast<long>(nmesh) * (c + n * d)); };
        std::vector<cplx> D(z(nmesh) * z(n * n), 0.0), G0(D.size()), Sig(D.size()), Gw(D.size());
        std::vector<cplx> src(z(nmsb + 1)), dst(z(nmsl + 1));
        for (int c = 0; c < n; ++c)
            for (int d = 0; d < n; ++d) {
                for (int k = 0; k <= nmsb; ++k) src[z(k)] = w.ImpMsb4[w.at(st[z(c)], st[z(d)], k)];
                harmonics::LIB_SPLMESH(wk_used, src, std::span<const double>(wl.data(), z(nmsl + 1)), dst);
                for (int j = 0; j <= nmsl; ++j) D[F(nmsl + 1 + j, c, d)] = dst[z(j)];
            }
        for (int c = 0; c < n; ++c)
            for (int d = 0; d < n; ++d)
                for (int m = nmsl + 1; m < nmesh; ++m) D[F(nmesh - 1 - m, d, c)] = std::conj(D[F(m, c, d)]);
        std::vector<cplx> A(z(n * n));
        std::vector<int> ipiv(z(n));
        for (int m = 0; m < nmesh; ++m) {
            const cplx iw(0.0, nu[z(m)]);
            if (diagonal) {
                for (int c = 0; c < n; ++c)
                    G0[F(m, c, c)] = 1.0 / (iw + chem - E[z(st[z(c)] * ndim + st[z(c)])] - S[z(c)] / 2.0 - D[F(m, c, c)]);
                continue;
            }
            for (int d = 0; d < n; ++d)
                for (int c = 0; c < n; ++c)
                    A[z(d * n + c)] = (c == d ? iw + chem - S[z(c)] / 2.0 : cplx(0.0)) -
                                      E[z(st[z(d)] * ndim + st[z(c)])] - D[F(m, c, d)];
            int info = 0;
            numlib::LIB_CFINV(n, A, n, ipiv, info);
            // A singular bath matrix leaves no bare function to sample.
            if (info != 0)
                engine::TERMINATE(std::string(name) + ":: " + label + ": singular bath matrix at Matsubara frequency " +
                                  std::to_string(m + 1));
            for (int d = 0; d < n; ++d)
                for (int c = 0; c < n; ++c) G0[F(m, c, d)] = A[z(d * n + c)];
        }

        std::vector<double> R(z(n * n)), m0(z(n)), m1(z(n));
        const QmcSettings& q = f.qmc;
        if (zun) {
            QMC_ZUNSOLV(q.ntau, n, nmesh, q.nwup, q.nswp, q.nsmp, classes, Uc, q.beta, G0, Sig, Gw, R, m0, m1,
                        diagonal, label);
        } else {
            // The run's own levels: the rows and columns of its states.
            std::vector<cplx> Er(z(n * n));
            for (int d = 0; d < n; ++d)
                for (int c = 0; c < n; ++c) Er[z(d * n + c)] = E[z(st[z(d)] * ndim + st[z(c)])];
            QMC_MOQSOLV(q.ntau, n, nmesh, q.nwup, q.nswp, q.nsmp, classes, Uc, q.beta, Er, chem, S, G0, Sig, Gw, R,
                        m0, m1, diagonal, label);
        }

        std::vector<cplx> copy(z(nmesh)), pos(z(nmsl + 1)), out(z(nmsb + 1));
        std::vector<cplx> tail_treated = Sig;  // the diagonal with its fitted tail, for the moments
        for (int c = 0; c < n; ++c)
            for (int d = 0; d < n; ++d) {
                for (int m = 0; m < nmesh; ++m) copy[z(m)] = Sig[F(m, c, d)];
                if (c == d && q.momt >= 0) {
                    if (q.momt % 2 == 0) engine::TERMINATE(std::string(name) + ":: MomT must be ODD");
                    std::vector<double> a(z(q.momt + 1), 0.0);
                    a[0] = m0[z(c)];
                    if (q.momt >= 1) a[1] = -m1[z(c)];
                    int cut = nmesh - 1;
                    for (int m = 0; m < nmesh; ++m)
                        if (nu[z(m)] > q.omgt) {
                            cut = m;
                            break;
                        }
                    int status = 0;
                    const int npts = nmesh - cut;
                    if (q.momt > 1)
                        QMC_TAILFIT(npts, std::span<const double>(nu.data() + cut, z(npts)),
                                    std::span<const cplx>(copy.data() + cut, z(npts)), q.momt, a, status);
                    if (status == 0)
                        for (int m = cut; m < nmesh; ++m) {
                            double re = 0.0, im = 0.0;
                            for (int j = 0; 2 * j + 1 <= q.momt; ++j) {
                                re += a[z(2 * j)] / std::pow(nu[z(m)], 2 * j);
                                im += a[z(2 * j + 1)] / std::pow(nu[z(m)], 2 * j + 1);
                            }
                            copy[z(m)] = cplx(re, im);
                        }
                    for (int m = nmsl + 1; m < nmesh; ++m) {
                        tail_treated[F(m, c, c)] = copy[z(m)];
                        tail_treated[F(nmesh - 1 - m, c, c)] = std::conj(copy[z(m)]);
                    }
                }
                for (int j = 0; j <= nmsl; ++j) pos[z(j)] = copy[z(nmsl + 1 + j)];
                harmonics::LIB_SPLMESH(positive, pos, wk_used, out);
                for (int k = 0; k <= nmsb; ++k)
                    w.ImpMsb2[w.at(st[z(c)], st[z(d)], k)] = out[z(k)] + (c == d ? S[z(c)] / 2.0 : 0.0);
                for (int j = 0; j <= nmsl; ++j) pos[z(j)] = Gw[F(nmsl + 1 + j, c, d)];
                harmonics::LIB_SPLMESH(positive, pos, wk_used, out);
                for (int k = 0; k <= nmsb; ++k) w.ImpMsb1[w.at(st[z(c)], st[z(d)], k)] = out[z(k)];
            }
        for (int c = 0; c < n; ++c)
            for (int d = 0; d < n; ++d) {
                const int ic = st[z(c)], id = st[z(d)];
                w.ImpLoc5[w.at(ic, id)] =
                    (w.ImpMsb2[w.at(ic, id, nmsb)].real() + w.ImpMsb2[w.at(id, ic, nmsb)].real()) / 2.0;
                w.ImpLoc4[w.at(ic, id)] = w.ImpMsb2[w.at(ic, id, 0)];
                w.ImpLoc1[w.at(ic, id)] = 0.0;
                for (int nn = -w.nmomx; nn <= w.nmomx; ++nn) w.ImpMom1[w.mom(ic, id, nn)] = w.ImpMom2[w.mom(ic, id, nn)] = 0.0;
                w.ImpMom2[w.mom(ic, id, 0)] = R[z(d * n + c)];
            }
        fill_first_moments(st, E, ndim, chem, m0, S, R, nu, D, tail_treated, Gw, q.beta, w);
    }

    // 6. Diagonal form: no off-diagonal results.
    if (diagonal) {
        for (int j = 0; j < ndim; ++j)
            for (int i = 0; i < ndim; ++i) {
                if (i == j) continue;
                for (int k = 0; k <= nmsb; ++k) w.ImpMsb1[w.at(i, j, k)] = w.ImpMsb2[w.at(i, j, k)] = 0.0;
                for (auto* a : {&w.ImpLoc5, &w.ImpLoc4, &w.ImpLoc1}) (*a)[w.at(i, j)] = 0.0;
                for (int nn = -w.nmomx; nn <= w.nmomx; ++nn) w.ImpMom1[w.mom(i, j, nn)] = w.ImpMom2[w.mom(i, j, nn)] = 0.0;
            }
    }

    // 7. Back to the settings' representation.
    for (auto* a : {&w.ImpLoc5, &w.ImpLoc4, &w.ImpLoc1}) harmonics::LIB_TRANSCUB(ndim, -sh.kcrd, ndim, -sh.kcrd, *a);
    for (auto* a : {&w.ImpMsb3, &w.ImpMsb4, &w.ImpMsb1, &w.ImpMsb2}) transform(*a, ndim, nmsb + 1, -sh.kcrd);
    transform(w.ImpMom2, ndim, 2 * w.nmomx + 1, -sh.kcrd);
    transform(w.ImpMom1, ndim, 2 * w.nmomx + 1, -sh.kcrd);
    write_diagnostics(run.side_file, w, wk, nmsb);
}

}  // namespace

void QMC_QMCZUN(const SolverRunContext& run, ImpurityWorkArrays& w) { run_solver(true, run, w); }
void QMC_QMCMOQ(const SolverRunContext& run, ImpurityWorkArrays& w) { run_solver(false, run, w); }

}  // namespace qmc_fits
