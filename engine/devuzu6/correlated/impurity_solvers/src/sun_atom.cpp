/*
 * Solves the SU(N) impurity atom self-consistently for the probabilities P(k) of its states with k
 * electrons and the hybridisation shares Y(k). SUNATM starts from Boltzmann weights and then, pass
 * after pass, builds the transition Green functions for the current P, turns them into new P and Y
 * through Xhub and Yhub, and mixes these with a Broyden history until both settle. Afterwards the
 * self-energy is closed on a one-pole constant and the report is printed. Throughout, P(k) belongs
 * to a single state, so the sum of C(N, k) P(k) is kept at 1.
 */
#include "impurity_solvers/sun_atom.h"

#include "impurity_solvers/hubbard1.h"
#include "solver_report.h"

#include "engine/run_stop.h"
#include "impsolvers/hubbard1.h"
#include "kernels/fortran_format.h"
#include "numlib/cfinv.h"
#include "numlib/helpers.h"
#include "scfsetup/broyden.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

namespace devuzu6 {

namespace {

using cplx = std::complex<double>;

// The shares of every transition, merged, cut and normalised.  gb is ga for
// the one-matrix form.
void shares_to_probabilities(int n, int nmsb, std::span<const double> omega, std::span<const double> s,
                             std::span<const double> a, double mu0, double temp, std::span<const double> binom,
                             std::span<const double> p_in, std::span<double> p_out, std::span<const cplx> ga,
                             std::span<const cplx> gb, std::string_view failure) {
    // C(m, k) is stored at k + (N + 1) m, so each column of the table has N + 1 entries.
    const std::size_t N = static_cast<std::size_t>(n), M1 = static_cast<std::size_t>(nmsb + 1);
    auto choose = [&](std::size_t m, std::size_t k) { return binom[k + (N + 1) * m]; };
    std::vector<double> hole(N + 1, 0.0), particle(N + 1, 0.0), q(N + 1, 0.0);
    for (std::size_t k = 0; k < N; ++k) {
        const double ek = mu0 + a[k], pair = p_in[k] + p_in[k + 1], b = choose(N - 1, k);
        // A negative nmsb + 1 would wrap to a huge unsigned M1; the test on nmsb keeps the loop
        // from running then.
        for (std::size_t m = 0; nmsb >= 0 && m < M1; ++m) {
            const cplx zm = cplx(0.0, omega[m]) - mu0 - a[k] + ek;
            // rm is the real part of a reference function with the same weight and its level at
            // zero. Its frequency sum is known in closed form, so only the difference is summed
            // here and the Fermi terms after the loop put the reference back.
            const double rm = (pair * b / zm).real();
            const double t = s[m] * (temp / b) * ((ga[m + M1 * k].real() - rm) + (gb[m + M1 * k].real() - rm));
            // What transition k adds to the state with k + 1 electrons it takes from the state
            // with k. As the two Fermi terms also add up to one, hole[k] + particle[k + 1] stays
            // equal to the incoming p(k) + p(k + 1).
            particle[k + 1] += t;
            hole[k] -= t;
        }
        hole[k] += pair * (1.0 - numlib::LIB_FERMI((mu0 - ek) + a[k], temp));
        particle[k + 1] += pair * numlib::LIB_FERMI(mu0 + a[k] - ek, temp);
    }
    // The empty and the full shell each take part in one transition only. Every other state is
    // reached from below and from above, and the two estimates are averaged.
    q[0] = hole[0];
    q[N] = particle[N];
    for (std::size_t k = 1; k < N; ++k) q[k] = 0.5 * (hole[k] + particle[k]);
    double sum = 0.0;
    for (std::size_t k = 0; k <= N; ++k) {
        // Tiny and negative shares are cut before the sum is formed, so the normalisation counts
        // only what is kept.
        if (q[k] <= 1e-10) q[k] = 0.0;
        sum += choose(N, k) * q[k];
    }
    // A sum that is not a number would hand out probabilities that are none.
    if (!(std::abs(sum) >= 1e-10)) engine::TERMINATE(failure);
    // p_in is no longer read at this point, which lets a caller pass the same array as p_in and
    // p_out. For N = 2 and P = 1/4 throughout, the normalised sum is 1/4 + 2/4 + 1/4 = 1.
    for (std::size_t k = 0; k <= N; ++k) p_out[k] = q[k] / sum;
}

using solver_report::quotient;

// (z - diag(e + mu) - h)^-1 over the n transitions, h and the result column by
// column; a singular matrix (or n < 1) stops the run.
std::vector<cplx> transition_resolvent(int n, cplx z, std::span<const double> e, double mu,
                                       std::span<const cplx> h) {
    if (n < 1) engine::TERMINATE("<SUNATM_VMAT>: Inversion error");
    const std::size_t N = static_cast<std::size_t>(n);
    std::vector<cplx> a(N * N);
    // The whole matrix is filled with -h first; the next loop then overwrites the diagonal with
    // its full value.
    for (std::size_t j = 0; j < N; ++j)
        for (std::size_t i = 0; i < N; ++i) a[i + N * j] = -h[i + N * j];
    for (std::size_t j = 0; j < N; ++j) a[j + N * j] = z - h[j + N * j] - (e[j] + mu);
    std::vector<int> ipiv(N);
    int info = 0;
    // The inverse replaces the matrix in a, which is what gets returned.
    numlib::LIB_CFINV(n, a, n, ipiv, info);
    if (info != 0) engine::TERMINATE("<SUNATM_VMAT>: Inversion error");
    return a;
}

}  // namespace

void Xhub(int n, int nmsb, std::span<const double> omega, std::span<const double> s, std::span<const double> a,
          double mu0, double temp, std::span<const double> binom, std::span<const double> p_in,
          std::span<double> p_out, std::span<const cplx> ga, std::span<const cplx> gb) {
    shares_to_probabilities(n, nmsb, omega, s, a, mu0, temp, binom, p_in, p_out, ga, gb, "Wrong sum rule in <Xhub>");
}

void Yhub(int n, int nmsb, std::span<const double> s, double temp, std::span<const double> binom,
          std::span<const double> p, std::span<double> y, std::span<const cplx> ga, std::span<const cplx> gb,
          std::span<const cplx> delta) {
    const std::size_t N = static_cast<std::size_t>(n), M1 = static_cast<std::size_t>(std::max(nmsb + 1, 0));
    double total = 0.0;
    for (std::size_t k = 0; k < N; ++k) {
        double d = 0.0;
        for (std::size_t m = 0; m < M1; ++m) d += s[m] * ((ga[m + M1 * k] + gb[m + M1 * k]) * delta[m]).real();
        total += -temp * d;
    }
    // The total is shared out by the transition weights C(N - 1, k) (p(k) + p(k + 1)). For
    // normalised p these weights add up to 1, so the y(k) add up to the total. There are only N
    // transitions, hence the zero in y(N).
    for (std::size_t k = 0; k < N; ++k) y[k] = total * binom[k + (N + 1) * (N - 1)] * (p[k] + p[k + 1]);
    y[N] = 0.0;
}

void SUNATM_XHUB(int n, int nmsb, std::span<const double> omega, std::span<const double> s,
                 std::span<const double> e, double mu, double temp, std::span<const double> binom,
                 std::span<double> p, std::span<const cplx> g) {
    // The incoming probabilities are copied first because p is also the output. Passing g twice
    // makes it serve as both the column and the row sums.
    const std::vector<double> old(p.begin(), p.end());
    shares_to_probabilities(n, nmsb, omega, s, e, mu, temp, binom, old, p, g, g, "Wrong sumrule in <Xhub>");
}

void SUNATM_RATLOG(int n, std::span<const double> a, std::span<const double> b, std::span<double> x,
                   std::span<double> r) {
    // Writing the test as i + 1 <= n makes n = 0 do no steps. Both inputs need n + 1 entries.
    for (std::size_t i = 0; i + 1 <= static_cast<std::size_t>(n); ++i) {
        r[i] = b[i] != 0.0 ? b[i + 1] / b[i] : 0.0;
        // Only the size of the ratio survives in the logarithm, not its sign. A zero on either
        // side gives 0, which SUNATM_RATEXP turns into a factor of 1, while a zero b(i) gives a
        // ratio of 0.
        x[i] = a[i] != 0.0 && a[i + 1] != 0.0 ? std::log(std::abs(a[i + 1] / a[i])) : 0.0;
    }
    x[static_cast<std::size_t>(n)] = 0.0;
    r[static_cast<std::size_t>(n)] = 0.0;
}

void SUNATM_RATEXP(int n, std::span<double> a, std::span<double> b, std::span<const double> x,
                   std::span<const double> r) {
    // a(0) and b(0) are the starting values and stay as they are; the rest is a running product.
    // With b(0) = 2 and ratios 3 and 0.5 the series is 2, 6, 3.
    double av = a[0], bv = b[0];
    for (std::size_t i = 0; i + 1 <= static_cast<std::size_t>(n); ++i) {
        bv *= r[i];
        b[i + 1] = bv;
        av *= std::exp(x[i]);
        a[i + 1] = av;
    }
}

void SUNATM_VMAT(int n, std::complex<double> z, std::span<const double> e, double mu, std::span<const double> binom,
                 std::span<const double> p, std::span<const std::complex<double>> h,
                 std::span<std::complex<double>> v) {
    const std::size_t N = static_cast<std::size_t>(std::max(n, 0));
    const std::vector<cplx> g = transition_resolvent(n, z, e, mu, h);
    std::vector<double> w(N);
    for (std::size_t j = 0; j < N; ++j) w[j] = binom[j + (N + 1) * (N - 1)] * (p[j] + p[j + 1]);
    for (std::size_t j = 0; j < N; ++j)
        for (std::size_t i = 0; i < N; ++i) v[i + N * j] = w[i] * w[j] * (g[i + N * j] * w[j]);
}

SunAtomResult SUNATM(int ndeg, double tpar, double upar, double zocc, double eloc,
                     const impsolvers::KernelMesh& mesh, std::span<const cplx> delta,
                     const std::filesystem::path& history) {
    constexpr double kMixing = 0.35, kTolerance = 1e-6, kFloor = 1e-10;
    constexpr int kDepth = 15, kPasses = 300;
    const int nmsb = mesh.nmsc;
    const double temp = mesh.temp;
    const std::size_t N = static_cast<std::size_t>(ndeg), M1 = static_cast<std::size_t>(nmsb + 1);
    const std::size_t L = 2 * N + 2;

    const std::vector<double> binom = numlib::binomial_table(ndeg);
    // Measuring a(k) from the middle of the shell makes mu0 + a(k) = eloc + upar k, the cost of
    // adding an electron to a state with k. For ndeg = 2, upar = 4 and eloc = -2, mu0 is 0 and the
    // first two a(k) are -2 and 2.
    const double mid = 0.5 * (ndeg - 1), mu0 = eloc + upar * mid;
    std::vector<double> a(N + 1);
    for (std::size_t k = 0; k <= N; ++k) a[k] = upar * (static_cast<double>(k) - mid);
    std::vector<double> omega(M1), s(M1);
    for (std::size_t m = 0; m < M1; ++m) {
        omega[m] = mesh.z[m].imag();
        s[m] = mesh.w[m];
    }

    solver_report::print_sun_head(temp, upar, tpar, ndeg, nmsb);

    SunAtomResult r;
    std::vector<double>& P = r.prob;
    std::vector<double>& Y = r.share;
    Y.assign(N + 1, 0.0);
    SUNATM_PROB(ndeg, a, mu0, temp, binom, P);
    // P is captured by reference, so each call uses the probabilities of that moment. The weights
    // over all k add up to 1 once P is normalised.
    auto weight = [&](std::size_t k) { return binom[k + (N + 1) * (N - 1)] * (P[k] + P[k + 1]); };

    std::vector<cplx> ga(M1 * N), gb(M1 * N);
    // The start is the atom without a bath, where the transitions do not couple and the row and
    // column sums are the same function.
    for (std::size_t k = 0; k < N; ++k)
        for (std::size_t m = 0; m < M1; ++m)
            ga[m + M1 * k] = gb[m + M1 * k] = quotient(weight(k), cplx(0.0, omega[m]) - mu0 - a[k]);
    Xhub(ndeg, nmsb, omega, s, a, mu0, temp, binom, P, P, ga, gb);
    Yhub(ndeg, nmsb, s, temp, binom, P, Y, ga, gb, delta);

    // The mixer's vector: P(0..N) then Y(0..N), real parts only.
    std::vector<cplx> x(L), y(L);
    const std::vector<double> metric(L, 1.0);
    auto pack = [&](std::vector<cplx>& v) {
        for (std::size_t k = 0; k <= N; ++k) {
            v[k] = P[k];
            v[N + 1 + k] = Y[k];
        }
    };
    scfsetup::BroydenHistory hist(history, kDepth);
    // Opens a fresh history and registers x as step 0, with the same vector as both new and old
    // value. x must therefore be packed before this is called.
    auto start_history = [&] {
        hist = scfsetup::BroydenHistory(history, kDepth);
        std::vector<cplx> copy = x;
        (void)scfsetup::MIX_BROYKERN(copy, x, metric, 0, kMixing, hist);
    };
    pack(x);
    start_history();

    r.gimp.assign(M1, cplx{});
    r.sigma.assign(M1, cplx{});
    std::vector<cplx> gat(M1), h(N * N), v(N * N);
    std::vector<double> scratch(N + 1), w(N);
    int mter = 0, pass = 0;
    double cp = 0.0, cy = 0.0;
    // pass counts all iterations and mter those since the history was last started; the mixer is
    // given mter.
    for (pass = 1;; ++pass) {
        ++mter;
        // The weights are frozen for the whole mesh, since P changes only after every frequency
        // has been done.
        for (std::size_t k = 0; k < N; ++k) w[k] = weight(k);
        for (std::size_t m = 0; m < M1; ++m) {
            SUNATM_DMAT(ndeg, 0.0, a, mu0, 0.0, binom, P, delta[m], cplx{}, h);
            const std::vector<cplx> g = transition_resolvent(ndeg, cplx(0.0, omega[m]), a, mu0, h);
            // Each transition's function carries its weight once, so that the
            // functions of the atom (delta = 0) are w(k) / (z - mu0 - a(k))
            // and their total is the Hubbard-I function of the atom.
            for (std::size_t k = 0; k < N; ++k)
                for (std::size_t j = 0; j < N; ++j) v[j + N * k] = w[j] * g[j + N * k];
            // ga takes the sum over column k and gb the sum over row k. Added up over k, both give
            // the sum of all elements, so either one yields the total Green function.
            for (std::size_t k = 0; k < N; ++k) {
                cplx col{}, row{};
                for (std::size_t j = 0; j < N; ++j) {
                    col += v[j + N * k];
                    row += v[k + N * j];
                }
                ga[m + M1 * k] = col;
                gb[m + M1 * k] = row;
            }
        }
        Xhub(ndeg, nmsb, omega, s, a, mu0, temp, binom, P, P, ga, gb);
        Xhub(ndeg, nmsb, omega, s, a, mu0, temp, binom, P, scratch, ga, gb);
        // Yhub reads the P that Xhub has just updated, so this order matters.
        Yhub(ndeg, nmsb, s, temp, binom, P, Y, ga, gb, delta);
        for (std::size_t m = 0; m < M1; ++m) {
            cplx g{};
            for (std::size_t k = 0; k < N; ++k) g += ga[m + M1 * k];
            r.gimp[m] = g;
            const cplx z(0.0, omega[m]);
            // The Dyson equation solved for the self-energy; gat then uses that self-energy with
            // the hybridisation left out.
            r.sigma[m] = z - eloc - delta[m] - quotient(1.0, g);
            gat[m] = quotient(1.0, z - eloc - r.sigma[m]);
        }

        auto change = [&](std::size_t off, const std::vector<double>& now) {
            double d = 0.0, q = 0.0;
            for (std::size_t k = 0; k <= N; ++k) {
                d += (now[k] - x[off + k].real()) * (now[k] - x[off + k].real());
                q += now[k] * now[k];
            }
            // The change is relative to the size of the new vector. A vector that is practically
            // zero counts as settled, as Y does when delta is zero, which also avoids dividing by
            // zero.
            return q < kFloor ? 0.0 : std::sqrt(d / q);
        };
        cp = change(0, P);
        cy = change(N + 1, Y);
        // Leaving before the mixer keeps the P and Y of this pass, not a blend with older ones.
        if (cp <= kTolerance && cy <= kTolerance) {
            r.converged = true;
            break;
        }

        pack(y);
        (void)scfsetup::MIX_BROYKERN(y, x, metric, mter, kMixing, hist);
        double sum = 0.0;
        for (std::size_t k = 0; k <= N; ++k) {
            P[k] = x[k].real();
            Y[k] = x[N + 1 + k].real();
            // Mixing can push a probability below zero and spoil the normalisation, so P is cut
            // and rescaled again.
            if (P[k] <= kFloor) P[k] = 0.0;
            sum += binom[k + (N + 1) * N] * P[k];
        }
        if (!(std::abs(sum) >= kFloor)) engine::TERMINATE("Wrong sumrule in <Xhub>");
        for (auto& pk : P) pk /= sum;
        // x must hold the cleaned values, because the next pass measures its change against x.
        pack(x);
        // A history takes steps 0 to 14, its depth of 15, and is then started again from the
        // current x.
        if (mter == kDepth - 1) {
            mter = 0;
            start_history();
        }
        // Running out of passes does not stop the run: a message is printed and the last values
        // are used, without setting converged.
        if (pass == kPasses) {
            engine::write_line(" No convergency in solving impurity model");
            break;
        }
    }
    r.iterations = pass;
    r.change_p = cp;
    r.change_y = cy;
    engine::write_line(" Convergency, iterations are " + kernels::format_G(cp, 12, 5) + " " +
                       kernels::format_G(cy, 12, 5) + " " + kernels::format_I(pass, 3));

    double zhub = 0.0;
    // Mean electron number, with C(N, k) states for each k. For ndeg = 2 and P = 1/4 throughout it
    // is 2/4 + 2/4 = 1.
    for (std::size_t k = 0; k <= N; ++k) zhub += static_cast<double>(k) * binom[k + (N + 1) * N] * P[k];
    // A negative zocc means that no occupation is prescribed, and the computed one takes its
    // place.
    const double ztot = zocc >= 0.0 ? zocc : zhub;
    r.zhub = zhub;
    const impsolvers::SunOnePole pole = impsolvers::sun_one_pole(ndeg, upar, eloc, zhub, ztot);
    r.sig_inf = pole.shift;
    r.pole_v = pole.coupling;
    r.pole_e = pole.level;
    r.pole_w = 1.0;
    // Rewrites r.sigma and r.gimp in place, so the level line and the sums printed below describe
    // the closed solution.
    r.zsum = solver_report::close_on_constant(mesh, ndeg, eloc, r.sig_inf, delta, r.sigma, r.gimp);

    // w still holds the weights from the start of the last pass, and P has changed since.
    for (std::size_t k = 0; k < N; ++k) w[k] = weight(k);
    engine::write_line(" Correlational functions:");
    engine::write_line("    n    <Xnn>       <Ynn>");
    double wsum = 0.0, ysum = 0.0, xt = 0.0, yt = 0.0;
    for (std::size_t k = 0; k < N; ++k) {
        engine::write_line("  " + kernels::format_I(static_cast<long long>(k), 3) + " " +
                           kernels::format_G(w[k], 12, 5) + " " + kernels::format_G(Y[k], 12, 5));
        wsum += w[k];
        ysum += Y[k];
        // This moment equals mid (1 - 2 zhub / ndeg), so it vanishes at half filling and changes
        // sign there.
        xt += (mid - static_cast<double>(k)) * w[k];
        yt += (mid - static_cast<double>(k)) * Y[k];
    }
    engine::write_line(" Sum =" + kernels::format_G(wsum, 12, 5) + " " + kernels::format_G(ysum, 12, 5));
    solver_report::print_sun_occupations(zhub, r.zsum, ztot, zocc);
    engine::write_line(" Xtrc = " + kernels::format_G(xt, 12, 5) + "; Ytrc = " + kernels::format_G(yt, 12, 5) +
                       "; Ztrc = " + kernels::format_G(ysum * xt, 12, 5));
    solver_report::print_sun_level(eloc, r.sigma);
    const solver_report::HybridisationSums sums = solver_report::hybridisation_sums(mesh, delta, r.gimp, gat);
    r.dimp = sums.dimp;
    r.datm = sums.datm;
    solver_report::print_sun_sums(sums);
    return r;
}

}  // namespace devuzu6
