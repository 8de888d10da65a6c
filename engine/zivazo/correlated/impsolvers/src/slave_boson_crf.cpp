/*
 * Solves an impurity with several levels by iterating slave-boson amplitudes, one for each pair of
 * configurations, to self-consistency. A pass turns the amplitudes into renormalisation factors,
 * searches the effective levels that reproduce their charge, builds the boson matrix from both,
 * and mixes its first eigenvector into the next amplitudes. The amplitudes are start and result at
 * once, while the Green function and self-energy are formed after the loop from the last factors
 * and quasiparticle propagators. The outer entry prepares the configuration table and pair
 * energies, runs the solver and writes the record.
 */
#include "impsolvers/hubbard1.h"
#include "impsolvers/slave_boson.h"
#include "slave_boson_common.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numlib/eigen_general.h"
#include "numlib/helpers.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace impsolvers {

using kernels::format_G;
using kernels::format_I;

namespace {

// Factors of one level in one spin block. r already contains y and p, so code that needs the bare
// overlap must not multiply them in again.
struct Renormalisation {
    cplx y, p, r;
};

}  // namespace

// Mode 0 replaces the free amplitudes by a uniform start, and mode 1 stops after the levels of the
// first pass, so psi is then only normalised and, where the problem allows, symmetrised. Other
// modes iterate from the psi passed in.
void IMP_CRFSBMF_PSIK(const ConfigurationTable& t, double wsearch, const PairTable<double>& ecnf,
                      const RepTable<double>& eloc, const RepMesh& delta, PairTable<double>& psi,
                      const PairTable<int>& fixed, int mode, const KernelMesh& mesh,
                      const std::filesystem::path& history, CrfSlaveBosonOut& out, NoLevelRoot no_root, int eigen_check) {
    const int nrep = t.nrep(), nspin = t.nspin(), n1 = t.ncnf(), n2 = t.ncnf0();
    const int npair = n1 * n2;
    const double T = mesh.temp;
    auto u = [](int n) { return static_cast<std::size_t>(n); };
    // Pair index J (from 0): p2 fastest.
    auto J = [&](int p1, int p2) { return (p2 - 1) + n2 * (p1 - 1); };
    // An amplitude stands for all states of its pair, so each sum over pairs carries this weight.
    auto weight = [&](int p1, int p2) { return t.degen(p1) * t.degen(p2); };
    auto block = [&](int p1, int p2, int s) { return s == 1 ? p1 : p2; };
    // The pair with one electron less (more) in k in block s.
    auto neighbour = [&](int p1, int p2, int s, int k, bool more) {
        // Ask for less only when level k holds an electron in this block, and for more only when
        // it has room; the callers test the occupation first.
        const int p = block(p1, p2, s);
        const int q = more ? t.plus(p, k) : t.minus(p, k);
        return s == 1 ? J(q, p2) : J(p1, q);
    };
    // Only the pass limit changes this, so a mode 1 call also reports converged.
    out.status = kSlaveBosonConverged;

    // Scales so that the weighted squares add up to one, fixed amplitudes included. A vector of
    // zeros is left as it is.
    auto normalise = [&](PairTable<double>& a) {
        double s = 0.0;
        for (int p2 = 1; p2 <= n2; ++p2)
            for (int p1 = 1; p1 <= n1; ++p1) s += weight(p1, p2) * a(p1, p2) * a(p1, p2);
        s = std::sqrt(s);
        if (s > 0.0)
            for (int p2 = 1; p2 <= n2; ++p2)
                for (int p1 = 1; p1 <= n1; ++p1) a(p1, p2) /= s;
    };
    // Every many-body state gets the same probability: with ndeg = 2 the amplitude is sqrt(1/4) =
    // 0.5. Pairs flagged as fixed keep the caller's value.
    if (mode == 0)
        for (int p2 = 1; p2 <= n2; ++p2)
            for (int p1 = 1; p1 <= n1; ++p1)
                if (fixed(p1, p2) == 0) psi(p1, p2) = std::sqrt(std::pow(2.0, -t.shell().ndeg));
    normalise(psi);

    // A problem that the exchange of the two spin blocks leaves as it is (same
    // levels, hybridisation, pair energies, fixed flags and start) keeps
    // amplitudes of that symmetry.  In the insulator r vanishes and the two
    // pairs with one electron of either spin become degenerate states of the
    // boson matrix: its lowest eigenvector is then any mixture of them, the
    // rounding picks one, and the passes build a moment from it that nobody
    // asked for, until the effective-level search or the eigenvectors fail.
    const bool spin_symmetric = [&] {
        // Exchanging the blocks maps pair (p1, p2) to (p2, p1), which exists for every pair only
        // if both blocks have the same number of configurations.
        if (nspin != 2 || n1 != n2) return false;
        // The tolerance is absolute for small values and relative for large ones: 1e-12 near zero,
        // about 1e-10 near 100.
        auto same = [](auto a, auto b) { return std::abs(a - b) <= 1e-12 * (1.0 + std::abs(a)); };
        for (int k = 1; k <= nrep; ++k) {
            if (!same(eloc(k, 1), eloc(k, 2))) return false;
            for (int m = 0; m <= mesh.nmsc; ++m)
                if (!same(delta(m, k, 1), delta(m, k, 2))) return false;
        }
        for (int p1 = 1; p1 <= n1; ++p1)
            for (int p2 = 1; p2 < p1; ++p2)
                if (!same(ecnf(p1, p2), ecnf(p2, p1)) || fixed(p1, p2) != fixed(p2, p1) ||
                    !same(psi(p1, p2), psi(p2, p1)))
                    return false;
        return true;
    }();
    auto symmetrise = [&](PairTable<double>& a) {
        if (!spin_symmetric) return;
        // Averaging can change the norm: 0.6 and 0.8 become 0.7 twice, and the sum of squares
        // falls from 1 to 0.98. This is why the passes symmetrise first and normalise afterwards.
        for (int p1 = 1; p1 <= n1; ++p1)
            for (int p2 = 1; p2 < p1; ++p2) a(p1, p2) = a(p2, p1) = 0.5 * (a(p1, p2) + a(p2, p1));
    };
    symmetrise(psi);

    auto as_vector = [&](const PairTable<double>& a) {
        std::vector<double> v(u(npair));
        for (int p1 = 1; p1 <= n1; ++p1)
            for (int p2 = 1; p2 <= n2; ++p2) v[u(J(p1, p2))] = a(p1, p2);
        return v;
    };
    detail::AmplitudeMixer mixer(history, u(npair));
    mixer.start(as_vector(psi));

    RepTable<Renormalisation> rn(nrep, nspin);
    out.zrep = out.zmas = out.dgg = out.zimp = out.lam = RepTable<double>(nrep, nspin, 0.0);
    out.gimp = out.sigma = RepMesh(mesh.nmsc, nrep, nspin);
    // Holds the propagators of the latest effective levels; the final Green function is built from
    // it after the loop.
    RepMesh gqp(mesh.nmsc, nrep, nspin);

    // Y, P, R and r of every (k, s) from an amplitude vector: psi2(J) the
    // squares, prod(J, J-) the product with the pair of one electron less.
    auto renormalise = [&](auto psi2, auto prod, bool with_zrep) {
        // Takes the squares and products as functions, so the same sums serve the real amplitudes
        // at the start of a pass and the complex eigenvector at its end. Only the first use asks
        // for the charge, which therefore stays the one of psi.
        for (int s = 1; s <= nspin; ++s)
            for (int k = 1; k <= nrep; ++k) {
                const double L = t.deg(k);
                cplx y = 1.0, p = 1.0, r = 0.0;
                if (with_zrep) out.zrep(k, s) = 0.0;
                for (int p1 = 1; p1 <= n1; ++p1)
                    for (int p2 = 1; p2 <= n2; ++p2) {
                        const int n = t.occ(block(p1, p2, s), k);
                        const double w = weight(p1, p2), a2 = psi2(J(p1, p2));
                        if (with_zrep) out.zrep(k, s) += w * n * a2;
                        if (n > 0) {
                            // y loses the filled fraction of the level and p below loses the empty
                            // one. For normalised amplitudes with a filling of 0.25 this leaves
                            // 0.75 and 0.25, and the inverse roots are y = 1.155 and p = 2.
                            y -= w * (n / L) * a2;
                            r += w * (n / L) * prod(J(p1, p2), neighbour(p1, p2, s, k, false));
                        }
                        if (n < L) p -= w * ((L - n) / L) * a2;
                    }
                // An exact zero stays zero instead of becoming infinite, and r then vanishes with
                // it. The values are complex, so a sum that rounding pushes below zero gives an
                // imaginary root and not a NaN.
                if (y != cplx{}) y = 1.0 / std::sqrt(y);
                if (p != cplx{}) p = 1.0 / std::sqrt(p);
                rn(k, s) = {y, p, r * y * p};
            }
        // The sums of the two blocks run in another order; their rounding
        // would be the seed of the moment.
        if (spin_symmetric)
            for (int k = 1; k <= nrep; ++k) {
                rn(k, 2) = rn(k, 1);
                if (with_zrep) out.zrep(k, 2) = out.zrep(k, 1);
            }
    };

    // The boson matrix and its eigenvectors, npair x npair complex each (an f
    // shell of two spin blocks: 16384 pairs, 4.3 GB apiece), booked before
    // the first pass so that a shell too large for the memory stops at once.
    const std::size_t cells = u(npair) * u(npair);
    std::vector<cplx> h, o, e;
    try {
        h.resize(cells);
        o.resize(cells);
        e.resize(u(npair));
    } catch (const std::bad_alloc&) {
        // Both matrices count in the message: for 1000 pairs it names 2 * 16 * 1e6 / 1e9 = 0.032
        // GB.
        engine::TERMINATE("<IMP_CRFSBMF_PSIK>:: Cannot allocate the boson matrices: two of " + std::to_string(npair) +
                          " x " + std::to_string(npair) + " complex values (" +
                          format_G(2.0 * 16.0 * static_cast<double>(cells) / 1e9, 12, 5) + " GB)");
    }

    // pass counts towards the limit of the whole iteration, step only the mixing steps since the
    // last history start. Pass 14 mixes as step 14 and restarts the history, so pass 15 is step 1
    // again.
    int pass = 1, step = 0;
    double d = 0.0;
    for (;;) {
        ++step;
        const std::vector<double> a = as_vector(psi);
        renormalise([&](int j) { return a[u(j)] * a[u(j)]; },
                    [&](int j, int jm) { return cplx(a[u(j)] * a[u(jm)], 0.0); }, true);

        for (int s = 1; s <= nspin; ++s)
            for (int k = 1; k <= nrep; ++k) {
                const cplx r2 = rn(k, s).r * rn(k, s).r;
                double s1 = 0.0;
                // The bare level's occupation comes in closed form from the Fermi function, and
                // the mesh sums only the difference to it, which falls off faster at high
                // frequency. With r = 0 the difference vanishes and the level holds deg times the
                // Fermi function. Each call overwrites gqp and out.zimp for this level and spin.
                auto occupation = [&](double lam) {
                    s1 = 0.0;
                    for (int m = 0; m <= mesh.nmsc; ++m) {
                        const cplx z = mesh.z[u(m)];
                        gqp(m, k, s) = guarded_inverse(z - lam - r2 * delta(m, k, s));
                        s1 += 2.0 * T * mesh.w[u(m)] * (gqp(m, k, s).real() - guarded_inverse(z - lam).real());
                    }
                    out.zimp(k, s) = t.deg(k) * (numlib::LIB_FERMI(lam, T) + s1);
                    return out.zimp(k, s);
                };
                const double target = out.zrep(k, s);
                // The first block is complete before s = 2 starts, so its level can be copied. A
                // second search could end at a slightly different value and break the symmetry.
                const double lam = spin_symmetric && s == 2 ? out.lam(k, 1) : detail::level_search(
                    wsearch, [&](double x) { return target - occupation(x); },
                    "level " + std::to_string(k) + ", spin " + std::to_string(s), no_root == NoLevelRoot::stop);
                out.lam(k, s) = lam;
                // The search may have ended on another trial value, and the copied level has not
                // been evaluated for this block at all. This call makes gqp and out.zimp belong to
                // lam before the sum below reads gqp.
                occupation(lam);
                double s2 = 0.0;
                for (int m = 0; m <= mesh.nmsc; ++m) s2 += 2.0 * T * mesh.w[u(m)] * (delta(m, k, s) * gqp(m, k, s)).real();
                out.dgg(k, s) = s2;
            }
        // Leaves before the boson matrix, so r, the levels and the charges all come from the given
        // psi.
        if (mode == 1) break;

        // The solver's call reuses these arrays, and o goes in as the unit overlap matrix but
        // comes back with the eigenvectors, so they are built afresh in each pass.
        std::fill(h.begin(), h.end(), cplx{});
        std::fill(o.begin(), o.end(), cplx{});
        std::fill(e.begin(), e.end(), cplx{});
        auto H = [&](int i, int j) -> cplx& { return h[u(i) + u(npair) * u(j)]; };
        for (int p1 = 1; p1 <= n1; ++p1)
            for (int p2 = 1; p2 <= n2; ++p2) {
                const int j = J(p1, p2);
                o[u(j) + u(npair) * u(j)] = 1.0;
                H(j, j) = ecnf(p1, p2);
                for (int s = 1; s <= nspin; ++s)
                    for (int k = 1; k <= nrep; ++k) {
                        const double n = t.occ(block(p1, p2, s), k);
                        const double L = t.deg(k), lam = out.lam(k, s), D = out.dgg(k, s);
                        const Renormalisation& q = rn(k, s);
                        // The level shift and the derivatives of y and p act on the pair itself;
                        // the terms that move one electron go to the neighbouring pairs below.
                        H(j, j) += -n * lam + D * q.r * q.r * (n * q.y * q.y + (L - n) * q.p * q.p);
                        // The factors n and L - n make the matrix unsymmetric for L > 1: with L =
                        // 2 the row of the empty level couples to n = 1 with 2, the row of n = 1
                        // couples back with 1. It therefore needs the general eigensolver.
                        if (n > 0) H(j, neighbour(p1, p2, s, k, false)) += D * q.r * q.y * q.p * n;
                        if (n < L) H(j, neighbour(p1, p2, s, k, true)) += D * q.r * q.y * q.p * (L - n);
                    }
            }
        int ierr = 0;
        numlib::CMPEIG1A(npair, h, o, e, 1, 1, 1, ierr, eigen_check, 1e-5);
        if (ierr != 0) engine::TERMINATE("<IMP_CRFSBMF_PSIK> :: Error in diagonalization");
        std::vector<double> g(u(npair));
        for (int p1 = 1; p1 <= n1; ++p1)
            for (int p2 = 1; p2 <= n2; ++p2) g[u(J(p1, p2))] = weight(p1, p2);
        // The passes use only the first column, but all are treated, so a column without a usable
        // component ends the run wherever it stands.
        for (int k = 0; k < npair; ++k) detail::fix_eigenvector(o, npair, k, e[u(k)], g, "IMP_CRFSBMF_PSIK>:: Wrong Phase");
        // The indices stay below npair, so this reads the first column of o. The factors of psi
        // are overwritten here, and if the loop ends in this pass the final results use the
        // eigenvector's r.
        renormalise([&](int j) { return std::norm(o[u(j)]); }, [&](int j, int jm) { return o[u(j)] * std::conj(o[u(jm)]); },
                    false);
        for (int s = 1; s <= nspin; ++s)
            for (int k = 1; k <= nrep; ++k)
                if (std::abs(rn(k, s).r) <= 1e-12) rn(k, s).r = std::abs(rn(k, s).r);

        PairTable<double> pnew(n1, n2, 0.0);
        for (int p1 = 1; p1 <= n1; ++p1)
            for (int p2 = 1; p2 <= n2; ++p2)
                pnew(p1, p2) = fixed(p1, p2) != 0 ? psi(p1, p2) : std::abs(o[u(J(p1, p2))].real());
        symmetrise(pnew);
        normalise(pnew);
        // d is the weighted change of the probabilities: two pairs of weight one going from 0.5
        // and 0.5 to 0.6 and 0.4 give 0.2.
        d = 0.0;
        for (int p1 = 1; p1 <= n1; ++p1)
            for (int p2 = 1; p2 <= n2; ++p2)
                d += weight(p1, p2) * std::abs(psi(p1, p2) * psi(p1, p2) - pnew(p1, p2) * pnew(p1, p2));
        // At least two passes are made. Leaving here keeps psi as it entered the pass, which is
        // the psi that out.zrep and the levels belong to.
        if (d <= 1e-4 && pass > 1) break;

        // A mode other than 1 reaches this with step between 1 and 14, as the restart below sets
        // it back.
        const std::vector<double> mixed = mixer.mix(as_vector(pnew), step);
        for (int p1 = 1; p1 <= n1; ++p1)
            for (int p2 = 1; p2 <= n2; ++p2)
                if (fixed(p1, p2) == 0) psi(p1, p2) = std::abs(mixed[u(J(p1, p2))]);
        // Mixing keeps neither the symmetry nor the norm, and both must hold before psi starts the
        // next pass or a new history.
        symmetrise(psi);
        normalise(psi);
        if (step >= detail::kRestartAfter) {
            step = 0;
            mixer.start(as_vector(psi));
        }
        // The check comes after the mixing, so on giving up psi is already the next input, while
        // the charges and levels are those of the pass just finished.
        if (++pass > detail::kPassLimit) {
            detail::write_no_convergence(d);
            out.status = kSlaveBosonNotConverged;
            break;
        }
    }

    for (int s = 1; s <= nspin; ++s)
        for (int k = 1; k <= nrep; ++k) {
            const cplx r = rn(k, s).r;
            out.zmas(k, s) = r.real() * r.real();
            for (int m = 0; m <= mesh.nmsc; ++m) {
                // The physical propagator is the quasiparticle one scaled by r squared, and the
                // self-energy below follows from it by Dyson's equation. If gqp was built with the
                // same r, delta cancels: r * r = 0.5 gives sigma = z - eloc - 2 * (z - lam).
                out.gimp(m, k, s) = r * r * gqp(m, k, s);
                // The self-energy diverges as r goes to zero, so such a level gets zero instead.
                out.sigma(m, k, s) = std::abs(r) > 1e-10
                                         ? mesh.z[u(m)] - eloc(k, s) - delta(m, k, s) - guarded_inverse(out.gimp(m, k, s))
                                         : cplx{};
            }
        }
}

// Runs one complete solution and writes its record. psi is passed through to the solver and comes
// back changed, so the listing below shows the new amplitudes.
void IMP_CRFSBMF(const CrfShell& shell, double wsearch, double upar, double jpar, const RepTable<double>& eloc,
                 const RepMesh& delta, PairTable<double>& psi, const PairTable<int>& fixed, int mode,
                 const KernelMesh& mesh, const std::filesystem::path& history, CrfSlaveBosonStep& out,
                 NoLevelRoot no_root, int eigen_check) {
    const ConfigurationTable t(shell, true);
    // Stored in the output first, so the solver and the listing work with the same energies.
    out.ecnf = pair_energies(t, eloc, upar, jpar);
    engine::write_line(" Solving impurity model at low frequencies:");
    engine::write_line(" Temp = " + format_G(mesh.temp, 12, 5));
    engine::write_line(" Upar = " + format_G(upar, 12, 5));
    engine::write_line(" Jpar = " + format_G(jpar, 12, 5));
    engine::write_line(" Ndeg = " + format_I(shell.ndeg, 5));
    engine::write_line(" " + std::string(mesh.count_label) + " = " + format_I(mesh.nmsc, 5));

    IMP_CRFSBMF_PSIK(t, wsearch, out.ecnf, eloc, delta, psi, fixed, mode, mesh, history, out.solution, no_root, eigen_check);
    const CrfSlaveBosonOut& sol = out.solution;

    const int nrep = t.nrep(), nspin = t.nspin();
    PairTable<double> shown(t.ncnf(), t.ncnf0(), 0.0);
    // Shows the probability of the whole pair, not of one state: an amplitude of 0.5 with
    // degeneracies 2 and 1 appears as 0.25 * 2 = 0.5. As psi is normalised, the entries add up to
    // one.
    for (int p2 = 1; p2 <= t.ncnf0(); ++p2)
        for (int p1 = 1; p1 <= t.ncnf(); ++p1) shown(p1, p2) = psi(p1, p2) * psi(p1, p2) * t.degen(p1) * t.degen(p2);
    for (const auto& line : pair_listing(t, fixed, shown, out.ecnf, nspin == 1 ? 14 : 28, true)) engine::write_line(line);
    for (int s = 1; s <= nspin; ++s)
        for (int k = 1; k <= nrep; ++k) {
            engine::write_line(" Results for Rep, Spin = " + format_I(k, 3) + " " + format_I(s, 3) + " Eloc = " +
                               format_G(eloc(k, s), 12, 5));
            // The self-energy is taken at the first mesh point, which exists only for nmsc >= 0;
            // an empty mesh prints zero.
            engine::write_line(" Sig0= " + format_G(mesh.nmsc >= 0 ? sol.sigma(0, k, s).real() : 0.0, 12, 5) +
                               " Zmas= " + format_G(sol.zmas(k, s), 12, 5) + " Zrep= " + format_G(sol.zrep(k, s), 12, 5) +
                               " Zimp= " + format_G(sol.zimp(k, s), 12, 5));
        }
    for (int s = 1; s <= nspin; ++s) {
        double zhub = 0.0, zs = 0.0;
        for (int k = 1; k <= nrep; ++k) {
            // Zhub sums the charge of the boson amplitudes and Zsum that of the quasiparticles.
            // They agree within the search tolerance if each level found its root, so a clear gap
            // points to a search that failed without stopping the run.
            zhub += sol.zrep(k, s);
            zs += sol.zimp(k, s);
        }
        if (nspin == 2) engine::write_line(" Results for Charges, Spin = " + format_I(s, 3));
        else engine::write_line(" Results for Charges");
        engine::write_line(" Zhub= " + format_G(zhub, 12, 5) + " Zsum= " + format_G(zs, 12, 5));
    }
}

}  // namespace impsolvers
