/*
 * Replaces the mesh hybridisation of a correlated shell, one diagonal element at a time, by a
 * small set of poles, each with a hopping and a level. IMP_HYBINT drives it: for each non-empty
 * run it gathers the run's blocks, tests the settings, fits each spin-orbital with the method
 * chosen by `delint`, optionally rebuilds the mesh function from the poles, prints them and
 * scatters the results back. The moment fits work from integrals of the bath density, the others
 * from the mesh values themselves. The GRID and CONJ fits also read the poles already in the bath
 * set as their starting point, so that set must hold meaningful values or zeros on entry.
 */
#include "impurity/hybridisation.h"
#include "impurity/solver_runs.h"

#include "engine/run_stop.h"
#include "harmonics/spline_mesh.h"
#include "kernels/fortran_format.h"
#include "numlib/cfinv.h"
#include "numlib/helpers.h"
#include "numlib/moment_fits.h"
#include "numlib/conjugate.h"
#include "numlib/pade.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace impurity {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kGridReal = 1, kGridImag = 2;

// The moments of one spin-orbital's bath density rho(w) = -Im Delta(w)/pi:
// the part below the Fermi level, all of it, and the part above.
struct Moments {
    // Both arrays hold the powers -mmax..mmax, power i at index i + mmax; with mmax = 5, power -1
    // sits at index 4 and power 2 at index 7.
    int mmax = 5;
    std::vector<double> occ, tot;
    double o(int i) const { return occ[static_cast<std::size_t>(i + mmax)]; }
    double t(int i) const { return tot[static_cast<std::size_t>(i + mmax)]; }
    // Total minus occupied, which amounts to weighting the density with 1 - f.
    double u(int i) const { return t(i) - o(i); }
};

// Sums x^i rho(x) w over the mesh points 0..last for the diagonal element k, once with the Fermi
// factor and once without. Off-diagonal elements play no part. On a mesh that is not real there is
// no density to integrate, and all moments come back zero.
Moments moments(const MeshMatrix& d, int k, const BathFitSettings& fs, std::span<const cplx> z, std::span<const double> w,
                int mmax) {
    Moments m;
    m.mmax = mmax;
    m.occ.assign(static_cast<std::size_t>(2 * mmax + 1), 0.0);
    m.tot = m.occ;
    if (fs.grid != kGridReal) return m;
    for (int p = 0; p <= d.last(); ++p) {
        const double x = z[static_cast<std::size_t>(p)].real();
        const double rho = -d(p, k, k).imag() / kPi;
        const double f = numlib::LIB_FERMI(x, fs.temp);
        for (int i = -mmax; i <= mmax; ++i) {
            // Negative powers diverge at x = 0, so a point within 1e-8 of it adds to no moment,
            // the zeroth included.
            const double q = std::abs(x) > 1e-8 ? std::pow(x, i) : 0.0;
            m.occ[static_cast<std::size_t>(i + mmax)] += f * q * rho * w[static_cast<std::size_t>(p)];
            m.tot[static_cast<std::size_t>(i + mmax)] += q * rho * w[static_cast<std::size_t>(p)];
        }
    }
    return m;
}

// Splits a pole's weight evenly over the two couplings: weight 0.04 gives 0.2 on each side, whose
// product is 0.04 again. The sign of the weight is lost in the absolute value. A factor of 1 makes
// z N - E equal to z - level on the diagonal; off-diagonal elements are left as gathered.
void store_pole(PoleSet& b, int k, int p, double weight, double level) {
    const cplx v(std::sqrt(std::abs(weight)), 0.0);
    b[0](k, k, p) = b[1](k, k, p) = v;
    b[2](k, k, p) = cplx(level, 0.0);
    b[3](k, k, p) = 1.0;
}

std::string fit_name(int delint) {
    return delint <= 6 ? "MOM" + std::to_string(delint) : delint == kDelintMomn ? "MOMN" : "GRID";
}

// The preconditions of the fit chosen, tested before any spin-orbital.
void check_fit(const BathFitSettings& fs) {
    // A code matched by none of the branches, the CONJ fit's among them, passes without a test.
    const std::string& who = fs.routine;
    const int d = fs.delint;
    if (d >= 1 && d <= 6) {
        if (d >= 5) engine::TERMINATE("<" + who + ">:: MOM" + std::to_string(d) + " fit is not available");
        if (fs.grid != kGridReal) engine::TERMINATE("<" + who + ">:: Grid should be REAL for " + fit_name(d) + " fit");
        // moment_fit chooses its layout from the pole count alone, so the count has to agree with
        // the code.
        if (fs.npld != d)
            engine::TERMINATE("<" + who + ">:: Npld should be " + std::to_string(d) + " for " + fit_name(d) + " fit");
    } else if (d == kDelintMomn) {
        if (fs.grid != kGridReal) engine::TERMINATE("<" + who + ">:: Grid should be REAL for MOMN fit");
        // Half of the poles go below the Fermi level and half above.
        if (fs.npld % 2 != 0) engine::TERMINATE("<" + who + ">:: Npld should be Even for MOMN fit");
    } else if (d == kDelintGrid) {
        if (fs.grid != kGridReal) engine::TERMINATE("<" + who + ">:: Grid should be REAL for GRID fit");
    } else if (d == kDelintPade) {
        // pade_fit reads only the imaginary parts of the mesh points.
        if (fs.grid != kGridImag) engine::TERMINATE("<" + who + ">:: Grid should be IMAG for PADE fit");
    }
}

// Solves for pole weights and levels on each side of the Fermi level separately, matching as many
// moments as there are unknowns: powers 0, 1, 2 and -1 for two poles, powers 0 and 1 for one. The
// occupied side gets -1 as its last argument and the empty side +1.
void moment_fit(const Moments& m, int npld, int k, PoleSet& b) {
    std::vector<double> v(static_cast<std::size_t>(npld), 0.0), e(static_cast<std::size_t>(npld), 0.0);
    auto two = [&](bool occupied, int first) {
        const double e0 = occupied ? -1.0 : 1.0;
        auto mo = [&](int i) { return occupied ? m.o(i) : m.u(i); };
        numlib::LIB_RATMOM4(mo(0), mo(1), mo(2), mo(-1), v[static_cast<std::size_t>(first)],
                            v[static_cast<std::size_t>(first + 1)], e[static_cast<std::size_t>(first)],
                            e[static_cast<std::size_t>(first + 1)], e0);
    };
    auto one = [&](bool occupied, int at) {
        const double e0 = occupied ? -1.0 : 1.0;
        numlib::LIB_RATMOM2(occupied ? m.o(0) : m.u(0), occupied ? m.o(1) : m.u(1), v[static_cast<std::size_t>(at)],
                            e[static_cast<std::size_t>(at)], e0);
    };
    // Occupied poles come first. With three poles, entries 0 and 1 are fitted to the occupied
    // moments and entry 2 to the empty ones, so an odd count gives the extra pole to the occupied
    // side.
    switch (npld) {
        case 1: one(true, 0); break;
        case 2: one(true, 0); one(false, 1); break;
        case 3: two(true, 0); one(false, 2); break;
        case 4: two(true, 0); two(false, 2); break;
        default: break;
    }
    for (int p = 1; p <= npld; ++p) store_pole(b, k, p, v[static_cast<std::size_t>(p - 1)], e[static_cast<std::size_t>(p - 1)]);
}

// The general form of the moment fit: on each side npld moments, powers 0..npld - 1, fix npld / 2
// weights and npld / 2 levels. For npld = 4 that is powers 0..3 and two poles a side.
void momn_fit(const Moments& m, int npld, int k, PoleSet& b, const std::string& who) {
    const int half = npld / 2;
    std::vector<double> v(static_cast<std::size_t>(npld)), e(static_cast<std::size_t>(npld));
    for (int part = 0; part < 2; ++part) {
        std::vector<double> mom(static_cast<std::size_t>(npld));
        for (int i = 0; i < npld; ++i) mom[static_cast<std::size_t>(i)] = part == 0 ? m.o(i) : m.u(i);
        int ierr = 0;
        // The occupied part is given the first half of v and e, the empty part the second.
        numlib::LIB_RAPX(mom, npld - 1, std::span<double>(v).subspan(static_cast<std::size_t>(part * half)),
                         std::span<double>(e).subspan(static_cast<std::size_t>(part * half)), half, ierr,
                         part == 0 ? -1.0 : 1.0, 0);
        if (ierr > 0) engine::TERMINATE("<" + who + ">:: ERROR IN LIB_RAPX");
    }
    for (int p = 1; p <= npld; ++p) store_pole(b, k, p, v[static_cast<std::size_t>(p - 1)], e[static_cast<std::size_t>(p - 1)]);
}

// Keeps the pole levels fixed and gives each pole the spectral weight found in a window around it.
// The levels must ascend with the pole index, since the window widths are differences of
// neighbours.
void grid_fit(const MeshMatrix& d, int j, int k, int npld, PoleSet& b, std::span<const cplx> z, std::span<const double> w, const std::string& who) {
    if (npld < 1) return;
    // The window width needs a neighbouring level, which a single pole lacks.
    if (npld == 1) engine::TERMINATE("<" + who + ">: NPLD.EQ.1 is not assumed");
    double spread = 0.0;
    for (int t = 1; t < npld; ++t) spread += std::abs(b[2](k, k, t + 1) - b[2](k, k, t));
    // Levels that all coincide, such as a set still at zero, carry no grid. They are then spread
    // evenly over the mesh: from -2 to 2 with five poles, they become -2, -1, 0, 1, 2.
    if (!(spread > 1e-8)) {
        const double w0 = z[0].real(), wn = z[static_cast<std::size_t>(d.last())].real();
        for (int t = 1; t <= npld; ++t) b[2](k, k, t) = cplx(w0 + (t - 1) * (wn - w0) / (npld - 1), 0.0);
        // Sets the last level to the mesh end exactly, free of rounding.
        b[2](k, k, npld) = cplx(wn, 0.0);
    }
    auto level = [&](int t) { return b[2](k, k, t).real(); };
    for (int t = 1; t <= npld; ++t) {
        // Half the distance to the nearer neighbour, so that windows at most touch. Levels 0, 1, 3
        // give half-widths 0.5, 0.5 and 1, hence windows -0.5..0.5, 0.5..1.5 and 2..4; the stretch
        // from 1.5 to 2 is counted for no pole.
        double half;
        if (t == 1) half = (level(2) - level(1)) / 2.0;
        else if (t == npld) half = (level(npld) - level(npld - 1)) / 2.0;
        else half = std::min((level(t) - level(t - 1)) / 2.0, (level(t + 1) - level(t)) / 2.0);
        double h = 0.0;
        for (int m = 0; m <= d.last(); ++m) {
            const double x = z[static_cast<std::size_t>(m)].real();
            if (x >= level(t) - half && x <= level(t) + half) h += -d(m, j, j).imag() / kPi * w[static_cast<std::size_t>(m)];
        }
        store_pole(b, k, t, h, level(t));
    }
}

// Fits hoppings and levels together by minimising the deviation of sum V^2 / (z - E) from the mesh
// function. The parameter vector holds the npld hoppings first, then the npld levels. Since z
// stays complex, either kind of mesh will do.
void conj_fit(const MeshMatrix& d, int j, int k, int npld, double obnd, PoleSet& b, std::span<const cplx> z, const std::string& who) {
    if (npld < 1) return;
    const int n = 2 * npld;
    std::vector<double> x(static_cast<std::size_t>(n));
    double stored = 0.0;
    for (int p = 1; p <= npld; ++p) stored += std::abs(b[0](k, k, p)) + std::abs(b[1](k, k, p));
    for (int p = 1; p <= npld; ++p) {
        // With no couplings stored the search starts from unit hoppings and levels spread over the
        // bandwidth about zero: three poles and obnd = 4 give -2, 0, 2. A single pole starts at
        // -obnd / 2. Otherwise it continues from the stored poles.
        if (stored < 1e-10) {
            const double h = npld > 1 ? 1.0 / (npld - 1) : 0.0;
            x[static_cast<std::size_t>(p - 1)] = 1.0;
            x[static_cast<std::size_t>(npld + p - 1)] = ((p - 1) * h - 0.5) * obnd;
        } else {
            // The fit has one real hopping per pole, so unequal left and right couplings enter as
            // their geometric mean.
            x[static_cast<std::size_t>(p - 1)] = std::sqrt(std::abs(b[0](k, k, p).real() * b[1](k, k, p).real()));
            x[static_cast<std::size_t>(npld + p - 1)] = b[2](k, k, p).real();
        }
    }
    // The scales of the parameters: their own size, but a hopping no smaller
    // than a tenth of the largest and a level no smaller than a hundredth
    // of the bandwidth.  A parameter at zero (a hopping a fit on a bath-less
    // Delta left at zero, a level at the particle-hole symmetric point) would
    // otherwise have a scale of 1e-15 and never leave it.
    double largest = 0.0;
    for (int p = 0; p < npld; ++p) largest = std::max(largest, std::abs(x[static_cast<std::size_t>(p)]));
    std::vector<double> xm(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double floor = i < npld ? 0.1 * largest : 0.01 * std::abs(obnd);
        // The added 1e-15 keeps the scale above zero even when the parameter and its floor both
        // vanish.
        xm[static_cast<std::size_t>(i)] = std::max(std::abs(x[static_cast<std::size_t>(i)]), floor) + 1e-15;
    }
    // The mean deviation from the target on the mesh, without weighting.
    auto cost = [&](std::span<const double> q) {
        double f = 0.0;
        for (int m = 0; m <= d.last(); ++m) {
            cplx s{};
            for (int p = 0; p < npld; ++p)
                s += q[static_cast<std::size_t>(p)] * q[static_cast<std::size_t>(p)] /
                     (z[static_cast<std::size_t>(m)] - q[static_cast<std::size_t>(npld + p)]);
            f += std::abs(s - d(m, j, j));
        }
        return f / (d.last() + 1);
    };
    double f = 0.0;
    // `h` has room for one triangle of a symmetric n x n matrix: 36 numbers for four poles, where
    // n = 8.
    std::vector<double> g(static_cast<std::size_t>(n)), h(static_cast<std::size_t>(n * (n + 1) / 2));
    // The minimiser works on `x` in place, and the poles are read from it below whatever the exit
    // code; two of the codes only add a warning.
    const int iexit = numlib::conjugate(cost, x, f, g, h, -0.5, xm, 1e-5, 1e-5, numlib::kConjStartUnit, 5000, 0);
    if (iexit == numlib::kConjNoDescent || iexit == numlib::kConjEvaluations)
        engine::write_line(" <" + who + ">:: Warning: the CONJ fit of spin-orbital " + std::to_string(k) +
                           (iexit == numlib::kConjNoDescent ? " found no descent direction"
                                                            : " ran out of function evaluations") +
                           "; its best point is kept");
    // Hoppings are stored with the sign the search gave them. It does not matter to the diagonal,
    // where only their square enters.
    for (int p = 1; p <= npld; ++p) {
        b[0](k, k, p) = b[1](k, k, p) = cplx(x[static_cast<std::size_t>(p - 1)], 0.0);
        b[2](k, k, p) = cplx(x[static_cast<std::size_t>(npld + p - 1)], 0.0);
        b[3](k, k, p) = 1.0;
    }
}

// Takes 2 npld samples of the function on the imaginary axis, as many as npld residues and npld
// positions need, and passes them to the Pade routine. Of the complex results only the real parts
// are kept, and store_pole then takes the size of the residue.
void pade_fit(const MeshMatrix& d, int j, int k, int npld, PoleSet& b, std::span<const cplx> z, const std::string& who) {
    if (npld < 1) return;
    const int nw = d.last(), m = 2 * npld;
    std::vector<double> y(static_cast<std::size_t>(nw + 1)), xs(static_cast<std::size_t>(m));
    std::vector<cplx> dv(static_cast<std::size_t>(nw + 1)), fx(static_cast<std::size_t>(m)), zx(static_cast<std::size_t>(m));
    for (int p = 0; p <= nw; ++p) {
        y[static_cast<std::size_t>(p)] = z[static_cast<std::size_t>(p)].imag();
        dv[static_cast<std::size_t>(p)] = d(p, j, j);
    }
    // Evenly spaced sample points between the mesh ends: 1 to 10 with two poles gives 1, 4, 7, 10.
    // They need not be mesh points, hence the spline.
    for (int i = 1; i <= m; ++i)
        xs[static_cast<std::size_t>(i - 1)] = m > 1 ? y[0] + (i - 1) * (y[static_cast<std::size_t>(nw)] - y[0]) / (m - 1) : y[0];
    // Pinning both ends keeps rounding from pushing a sample outside the range the spline covers.
    xs[0] = y[0];
    xs[static_cast<std::size_t>(m - 1)] = y[static_cast<std::size_t>(nw)];
    harmonics::LIB_SPLMESH(y, dv, xs, fx);
    for (int i = 0; i < m; ++i) zx[static_cast<std::size_t>(i)] = cplx(0.0, xs[static_cast<std::size_t>(i)]);
    std::vector<cplx> e(static_cast<std::size_t>(npld)), r(static_cast<std::size_t>(npld));
    if (const int status = numlib::LIB_PADE(zx, fx, e, r, npld); status != numlib::kPadeOk)
        engine::TERMINATE("<" + who + ">:: Pade fit failed: " + numlib::pade_status_text(status));
    for (int p = 1; p <= npld; ++p)
        store_pole(b, k, p, r[static_cast<std::size_t>(p - 1)].real(), e[static_cast<std::size_t>(p - 1)].real());
}

// Delta(z) = sum_p V^L (z N_p - E_p)^-1 V^R on the run block.
void rebuild(MeshMatrix& d, const PoleSet& b, int npld, std::span<const cplx> z, const std::string& who) {
    // Overwrites the full block at the points 0..last, off-diagonal elements included; the extra
    // slot is not touched. For purely diagonal poles the result is the sum of V^2 / (z - E) on the
    // diagonal and zero elsewhere.
    const int n = d.n();
    std::vector<cplx> a(static_cast<std::size_t>(n * n));
    std::vector<int> piv(static_cast<std::size_t>(n));
    for (int m = 0; m <= d.last(); ++m) {
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) d(m, i, j) = 0.0;
        for (int p = 1; p <= npld; ++p) {
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i)
                    a[static_cast<std::size_t>((i - 1) + n * (j - 1))] = z[static_cast<std::size_t>(m)] * b[3](i, j, p) - b[2](i, j, p);
            int info = 0;
            numlib::LIB_CFINV(n, a, n, piv, info);
            // A pole whose matrix cannot be inverted at this point is reported and left out of the
            // sum there; the other poles still count.
            if (info != 0) {
                engine::write_line(" <" + who + ">:: Error in inversion program");
                continue;
            }
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i) {
                    cplx s{};
                    for (int q = 1; q <= n; ++q)
                        for (int t = 1; t <= n; ++t)
                            s += b[0](i, q, p) * a[static_cast<std::size_t>((q - 1) + n * (t - 1))] * b[1](t, j, p);
                    d(m, i, j) += s;
                }
        }
    }
}

// The weight printed is the product of the two couplings, not the hopping itself. With no poles
// only the headings appear.
void pole_table(const PoleSet& b, int nk, int npld) {
    engine::write_line(" Hybridization  Pole Expansion Results:");
    engine::write_line(" iDeg  Pole     Position        Weight");
    for (int k = 1; k <= nk; ++k)
        for (int t = 1; t <= npld; ++t)
            engine::write_line(" " + kernels::format_I(k, 3) + "   " + kernels::format_I(t, 3) + "   " +
                               kernels::format_G(b[2](k, k, t).real(), 12, 5) + "   " +
                               kernels::format_G((b[0](k, k, t) * b[1](k, k, t)).real(), 12, 5));
}

}  // namespace

void IMP_HYBINT(MeshMatrix& delta, PoleSet& bath, const BathFitSettings& fs, std::span<const cplx> z,
                std::span<const double> w) {
    const int npld = fs.npld;
    // The moment range must reach the highest power a fit reads, npld - 1 for MOMN. The floor of 5
    // covers powers -1..2 of the small fits.
    const int mmax = std::max(5, npld);
    for (const auto& kstates : fs.kstates) {
        const RunOrbitals run(kstates);
        if (run.empty()) continue;
        // Tested only once a run is known to have orbitals, so settings that no run uses stop
        // nothing.
        check_fit(fs);
        MeshMatrix d = run.gather(delta);
        PoleSet b(run.size(), std::max(npld, 1));
        // Gathering the present poles gives GRID and CONJ their start, and it preserves the
        // off-diagonal elements, which the fits do not write. The capacity is at least 1 even when
        // npld is 0.
        for (int q = 0; q < 4; ++q) b[q] = run.gather(bath[q], npld, std::max(npld, 1));
        for (int k = 1; k <= run.size(); ++k) {
            // An unlisted code leaves the gathered poles as they are; they are still tabulated and
            // may still be used for the rebuild.
            switch (fs.delint) {
                case 1: case 2: case 3: case 4: moment_fit(moments(d, k, fs, z, w, mmax), npld, k, b); break;
                case kDelintMomn: momn_fit(moments(d, k, fs, z, w, mmax), npld, k, b, fs.routine); break;
                case kDelintGrid: grid_fit(d, k, k, npld, b, z, w, fs.routine); break;
                case kDelintConj: conj_fit(d, k, k, npld, fs.obnd, b, z, fs.routine); break;
                case kDelintPade: pade_fit(d, k, k, npld, b, z, fs.routine); break;
                default: break;
            }
        }
        // Must follow the loop over k, because the fits need the original function in `d`. Without
        // the rebuild the scatter below returns `d` as gathered, and only the poles change.
        if (fs.delrat == kDelratRatint) rebuild(d, b, npld, z, fs.routine);
        pole_table(b, run.size(), npld);
        run.scatter(d, delta);
        for (int q = 0; q < 4; ++q) run.scatter(b[q], bath[q], npld);
    }
}

}  // namespace impurity
