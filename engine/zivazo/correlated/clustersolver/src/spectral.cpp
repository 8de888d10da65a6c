/*
 * Weighs the levels thermally, finds the chemical potential for a wanted filling, and turns
 * transitions between levels into a Green function and a self-energy. The search evaluates
 * thermal_weights and mean_filling afresh at each trial value. For the spectra, reset sizes and
 * clears the sums, add_transition adds one pair of levels at a time, and RAT_SIGGRF reads the
 * finished sums. The chemical potential enters the transition energies and again the self-energy,
 * so both steps need the same value.
 */
#include "clustersolver/spectral.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numlib/helpers.h"
#include "numlib/cfinv.h"
#include "numlib/roots.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

namespace clustersolver {

namespace {
std::size_t z(int i) { return static_cast<std::size_t>(i); }
}  // namespace

// Normalised Boltzmann weights of e - n mu, built as a running product over the sorted levels: the
// lowest gets 1 and each next one the previous weight times the factor of the gap between them.
// Only differences of neighbours enter, so a large common offset in the energies does no harm.
std::vector<double> thermal_weights(std::span<const double> e, std::span<const int> n, double mu, double temp,
                                    const std::string& routine) {
    const std::size_t nt = e.size();
    std::vector<double> w(nt, 0.0);
    std::vector<double> es(nt);
    for (std::size_t i = 0; i < nt; ++i) es[i] = e[i] - n[i] * mu;
    std::vector<std::size_t> order(nt);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return es[a] < es[b]; });
    double sum = 0.0;
    // A negative temperature or an empty list skips this block, leaves sum at zero and ends in the
    // stop below.
    if (temp >= 0.0 && nt > 0) {
        double prev = 1.0;
        w[order[0]] = 1.0;
        for (std::size_t r = 1; r < nt; ++r) {
            const double de = es[order[r]] - es[order[r - 1]];
            // At zero temperature the weight stays 1 until the first gap above 1e-5 and is 0 from
            // there on. Gaps are taken between neighbours: shifted energies 0, 0.000008, 0.000016
            // and 1 give 1/3, 1/3, 1/3 and 0.
            if (temp > 0.0) prev *= numlib::LIB_EXPCUT(-de / temp);
            else if (std::fabs(de) > 1.0e-5) prev = 0.0;
            w[order[r]] = prev;
        }
        for (double x : w) sum += x;
    }
    // Written as a negation so that a sum that is not a number stops here too.
    if (!(sum > 0.0)) engine::TERMINATE("<" + routine + ">:: Normalization error");
    for (double& x : w) x /= sum;
    double check = 0.0;
    for (double x : w) check += x;
    if (std::fabs(check - 1.0) > 1.0e-10) engine::TERMINATE("<" + routine + ">:: Normalization error");
    return w;
}

double mean_filling(std::span<const double> w, std::span<const int> n) {
    double s = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) s += w[i] * n[i];
    return s;
}

// Returns the filling reached and leaves the chemical potential in mu. With keep set, or when the
// starting mu already gives fill within 1e-5, mu is not touched.
double search_chemical_potential(std::span<const double> e, std::span<const int> n, double fill, double temp,
                                 double& mu, bool keep, std::ostream& log, const std::string& routine) {
    auto filling = [&](double m) { return mean_filling(thermal_weights(e, n, m, temp, routine), n); };
    auto trial = [&](double m, double f) {
        log << " " << kernels::format_G(m, 14, 7) << " " << kernels::format_G(f, 14, 7) << "\n";
    };
    log << " Start search the chemical potential -->\n" << "   Energy     # of Electrons\n";
    double nbar = filling(mu);
    trial(mu, nbar);
    if (keep || std::fabs(fill - nbar) <= 1.0e-5) return nbar;
    const auto [lo, hi] = std::minmax_element(e.begin(), e.end());
    const double spread = e.empty() ? 0.0 : *hi - *lo;
    // Levels that all coincide have no spread; 1.0 then keeps the search interval from shrinking
    // to nothing. Levels from -0.3 to 0.5 give 0.4.
    const double half = spread > 0.0 ? spread / 2.0 : 1.0;
    numlib::IntRootState state;
    int mode = 0, conv = numlib::kIntRootSearching;
    double x = mu;
    // The first call, with mode 0, carries no function value yet; later calls pass the filling
    // error at the x last handed back.
    numlib::LIB_INTROOT(state, x, 0.0, -half, half, mode, conv, log, 1.0e-5, 50);
    int calls = 0;
    while (conv == numlib::kIntRootSearching && calls < 1000) {
        nbar = filling(x);
        trial(x, nbar);
        ++mode;
        ++calls;
        numlib::LIB_INTROOT(state, x, nbar - fill, -half, half, mode, conv, log, 1.0e-5, 50);
    }
    // The last call may have moved x after the filling was taken, so it is evaluated once more to
    // make the returned filling belong to mu.
    nbar = filling(x);
    mu = x;
    // A converged status is accepted even if the filling misses by more than 1e-5, as it can where
    // the filling jumps at low temperature.
    if (std::fabs(nbar - fill) > 1.0e-5 && conv != numlib::kIntRootConverged) {
        std::ostringstream m;
        m << "<" << routine << ">:: no chemical potential for fill = " << fill << " (mu = " << mu
          << ", filling reached " << nbar << ")";
        engine::TERMINATE(m.str());
    }
    return nbar;
}

void SpectralSums::reset(int nx_, int nz_, int mrat_) {
    nx = nx_;
    nz = nz_;
    mrat = mrat_;
    const std::size_t q = z(nx) * z(nx);
    green.assign(q * z(nz), cplx(0.0, 0.0));
    // Powers run from -mrat to mrat, hence 2 mrat + 1 blocks: five for mrat = 2.
    momA.assign(q * z(2 * mrat + 1), cplx(0.0, 0.0));
    momB.assign(q * z(2 * mrat + 1), cplx(0.0, 0.0));
}

void add_transition(SpectralSums& s, int isig, double p, double ek, double em, std::span<const cplx> amp, double mu,
                    double damp, std::span<const cplx> zmesh) {
    // For isig = 1 this is ek - em - mu, for isig = -1 it is em - ek - mu. With ek = 1, em = 0.4
    // and mu = 0.1 the poles lie at 0.5 and -0.7.
    const double delta = isig * (ek - em) - mu;
    for (int j = 0; j < s.nx; ++j) {
        if (amp[z(j)] == 0.0) continue;
        for (int i = 0; i < s.nx; ++i) {
            const cplx x = isig > 0 ? p * amp[z(i)] * std::conj(amp[z(j)]) : p * std::conj(amp[z(i)]) * amp[z(j)];
            if (std::abs(x) <= 1.0e-14) continue;
            for (int w = 0; w < s.nz && w < static_cast<int>(zmesh.size()); ++w)
                s.G(i, j, w) += x / (zmesh[z(w)] + cplx(0.0, damp) - delta);
            for (int q = -s.mrat; q <= s.mrat; ++q) {
                double f = 1.0;
                // A pole at zero has no negative powers, so it adds to the zeroth moment alone.
                if (std::fabs(delta) <= 1.0e-14) f = q == 0 ? 1.0 : 0.0;
                else if (q != 0) f = std::pow(delta, q);
                s.A(i, j, q) += x * f;
                // A collects both signs of isig, B the positive one only.
                if (isig > 0) s.B(i, j, q) += x * f;
            }
        }
    }
}

// Dyson's equation at each mesh point: sigma = z + mu - G^-1 - h0, with matrices stored
// column-major. zmesh must hold at least g.nz points.
SelfEnergy RAT_SIGGRF(SpectralSums& g, std::span<const cplx> h0, double mu, std::span<const cplx> zmesh) {
    SelfEnergy out;
    const int nx = g.nx;
    out.nx = nx;
    out.nz = g.nz;
    const std::size_t q = z(nx) * z(nx);
    out.sigma.assign(q * z(g.nz), cplx(0.0, 0.0));
    out.sigInf.assign(q, cplx(0.0, 0.0));
    std::vector<cplx> b(q);
    std::vector<int> ipiv(z(nx));
    for (int w = 0; w < g.nz; ++w) {
        // b is refilled for each frequency because the inversion leaves the inverse in it.
        for (int j = 0; j < nx; ++j)
            for (int i = 0; i < nx; ++i) b[z(i) + z(nx) * z(j)] = g.G(i, j, w);
        int info = 0;
        if (nx > 0) numlib::LIB_CFINV(nx, b, nx, ipiv, info);
        if (info != 0) {
            std::ostringstream m;
            m << "<RAT_SIGGRF>: Error in Inversion: the Green function is singular at frequency " << w << ", z = ("
              << zmesh[z(w)].real() << ", " << zmesh[z(w)].imag() << ")";
            engine::TERMINATE(m.str());
        }
        for (int j = 0; j < nx; ++j)
            for (int i = 0; i < nx; ++i)
                out.sigma[z(i) + z(nx) * (z(j) + z(nx) * z(w))] =
                    (i == j ? zmesh[z(w)] + mu : cplx(0.0)) - b[z(i) + z(nx) * z(j)] - h0[z(i) + z(nx) * z(j)];
    }
    // For large z, G^-1 tends to z minus the first moment when the zeroth moment is the unit
    // matrix, so z cancels. With one orbital, first moment 0.7, mu = 0.1 and h0 = 0.5 the limit is
    // 0.3.
    for (int j = 0; j < nx; ++j)
        for (int i = 0; i < nx; ++i)
            out.sigInf[z(i) + z(nx) * z(j)] = g.A(i, j, 1) + (i == j ? mu : 0.0) - h0[z(i) + z(nx) * z(j)];
    return out;
}

}  // namespace clustersolver
