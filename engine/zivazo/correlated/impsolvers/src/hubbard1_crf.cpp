/*
 * Solves a shell split into representations in the atomic limit, with the hybridisation entering
 * only the impurity Green function. IMP_CRFHUB1_XNOT goes from pair energies to configuration
 * probabilities, from these to occupations and one-pole parameters, and then over the mesh to
 * self-energy and Green functions. Each stage reads the one before, so the order matters.
 * IMP_CRFHUB1_GRFZ repeats the last stage at a single frequency with probabilities the caller
 * already has. Probabilities are held per state, so sums over configurations multiply by the
 * degeneracies.
 */
#include "impsolvers/hubbard1.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <cmath>

namespace impsolvers {

using kernels::format_G;
using kernels::format_I;

namespace {

// Mesh points this close to zero are left out of the frequency sum, because 1/z is formed there.
constexpr double kSkipPoint = 1e-14;

void print_model(double temp, double upar, double jpar, int ndeg, int nmsc, std::string_view count_label) {
    engine::write_line(" Solving impurity model at low frequencies:");
    engine::write_line(" Temp = " + format_G(temp, 12, 5));
    engine::write_line(" Upar = " + format_G(upar, 12, 5));
    engine::write_line(" Jpar = " + format_G(jpar, 12, 5));
    engine::write_line(" Ndeg = " + format_I(ndeg, 5));
    engine::write_line(" " + std::string(count_label) + " = " + format_I(nmsc, 5));
}

}  // namespace

// An argument of modulus up to 1e-10 is replaced by the real number 1e-10, so the result is
// finite, at most 1e10 in modulus, but loses the sign and phase of x.
cplx guarded_inverse(cplx x) {
    if (std::abs(x) <= 1e-10) x = cplx(1e-10, 0.0);
    return 1.0 / x;
}

// Inverts the Dyson equation without hybridisation, G = 1/(z - level - Sigma). A vanishing G, as
// when the probabilities are all zero, gives a zero self-energy instead of a division by zero.
cplx atomic_self_energy(cplx z, double level, cplx gat) {
    if (std::abs(gat) <= 1e-10) return 0.0;
    return z - level - 1.0 / gat;
}

// Only the product of the two couplings matters. The denominator isn't guarded, so z must stay off
// level/weight.
cplx one_pole_self_energy(cplx z, double shift, double coup_a, double coup_b, double weight, double level) {
    return shift + coup_a * coup_b / (weight * z - level);
}

// Sums over the transitions that add one electron to representation k in spin s. Each is weighted
// by the probabilities of its two end states and has its pole at their energy difference. The
// result is per orbital, not summed over the representation.
cplx crf_atomic_green(const ConfigurationTable& t, const PairTable<double>& e, const PairTable<double>& p, int k, int s,
                      cplx z) {
    cplx g{};
    const int d = t.deg(k);
    for (int q = 1; q <= t.listed(); ++q) {
        const int n = t.occ(q, k);
        // A full representation can't take another electron, so there is no transition from q.
        if (n >= d) continue;
        const int qp = t.plus(q, k);
        // Counts the states in which one given orbital of k is empty: with a degeneracy of 15 for
        // 2 electrons in 6 orbitals, 15 * 4/6 = 10.
        const double f = t.degen(q) * static_cast<double>(d - n) / d;
        for (int i = 1; i <= t.ncnf0(); ++i) {
            const double gi = t.degen(i);
            // The first index of the pair tables belongs to spin 1 and the second to spin 2, so
            // the added electron moves the first or the second index while i runs over the other
            // spin.
            if (s == 1) g += f * gi * (p(q, i) + p(qp, i)) * guarded_inverse(z - (e(qp, i) - e(q, i)));
            else g += f * gi * (p(i, q) + p(i, qp)) * guarded_inverse(z - (e(i, qp) - e(i, q)));
        }
    }
    return g;
}

// In the ground-state form pcnf is pure output. In the other form it is also input, because kept
// and fixed entries retain what the caller put there, and it must already have the size of the
// configuration table.
void IMP_CRFHUB1_XNOT(const CrfShell& shell, double upar, double jpar, const RepTable<double>& eloc,
                      const RepMesh& delta, PairTable<double>& pcnf, PairTable<double>& pcnf_aux,
                      const PairTable<int>& fixed, int keep, const KernelMesh& mesh, CrfHubbard1Out& out,
                      CrfHubbard1Form form) {
    const bool ground = form == CrfHubbard1Form::ground_state;
    const ConfigurationTable t(shell, true);
    const int nrep = t.nrep(), nspin = t.nspin(), n1 = t.ncnf(), n2 = t.ncnf0();
    out.ecnf = pair_energies(t, eloc, upar, jpar);
    print_model(mesh.temp, upar, jpar, shell.ndeg, mesh.nmsc, mesh.count_label);

    // The ground-state form asks for zero temperature whatever the mesh says; the mesh temperature
    // still enters its frequency sum further down.
    const PairTable<double> x = boltzmann_probabilities(t, out.ecnf, ground ? 0.0 : mesh.temp,
                                                        "<IMP_CRFHUB1_XNOT>:: Normalization error");
    if (ground) {
        pcnf = x;
    } else {
        // A nonzero keep leaves the whole incoming table in place, and a nonzero flag in fixed
        // protects a single entry.
        if (keep == 0)
            for (int p2 = 1; p2 <= n2; ++p2)
                for (int p1 = 1; p1 <= n1; ++p1)
                    if (fixed(p1, p2) == 0) pcnf(p1, p2) = x(p1, p2);
        // Fixed and kept entries are rescaled with the others, so their ratios survive but not
        // their values: with a sum of 1.25, a fixed 0.5 becomes 0.4.
        double sum = 0.0, states = 0.0;
        for (int p2 = 1; p2 <= n2; ++p2)
            for (int p1 = 1; p1 <= n1; ++p1) {
                sum += t.degen(p1) * t.degen(p2) * pcnf(p1, p2);
                states += t.degen(p1) * t.degen(p2);
            }
        // The number of states stands in when the sum isn't positive, which avoids dividing by
        // zero; an all-zero table stays zero.
        const double norm = sum > 0.0 ? sum : states;
        for (int p2 = 1; p2 <= n2; ++p2)
            for (int p1 = 1; p1 <= n1; ++p1) pcnf(p1, p2) /= norm;
    }
    pcnf_aux.fill(0.0);

    // Occupations from the probabilities.
    out.zrep = RepTable<double>(nrep, nspin, 0.0);
    for (int p2 = 1; p2 <= n2; ++p2)
        for (int p1 = 1; p1 <= n1; ++p1) {
            const double w = t.degen(p1) * t.degen(p2) * pcnf(p1, p2);
            for (int k = 1; k <= nrep; ++k) {
                out.zrep(k, 1) += t.occ(p1, k) * w;
                if (nspin == 2) out.zrep(k, 2) += t.occ(p2, k) * w;
            }
        }
    std::vector<double> charge(static_cast<std::size_t>(nspin) + 1, 0.0), per_spin(charge.size(), 0.0);
    for (int s = 1; s <= nspin; ++s) {
        for (int k = 1; k <= nrep; ++k) charge[static_cast<std::size_t>(s)] += out.zrep(k, s);
        // Brings the charge to one spin direction: without spin resolution 5 electrons become 2.5,
        // while with two spins the charge is used as it is.
        per_spin[static_cast<std::size_t>(s)] = charge[static_cast<std::size_t>(s)] * nspin / 2.0;
    }

    // Low-frequency parameters.
    const double uj = upar - jpar;
    out.low_shift = out.low_coup_a = out.low_coup_b = out.low_level = RepTable<double>(nrep, nspin, 0.0);
    out.low_weight = RepTable<double>(nrep, nspin, 1.0);
    for (int s = 1; s <= nspin; ++s) {
        // The opposite spin, or the same column when there is only one.
        const int so = nspin == 2 ? 3 - s : s;
        const double ns = per_spin[static_cast<std::size_t>(s)], nso = per_spin[static_cast<std::size_t>(so)];
        for (int k = 1; k <= nrep; ++k) {
            const double n = out.zrep(k, s) / t.deg(k);
            // The modulus keeps the root real if rounding takes n slightly outside 0 to 1.
            out.low_coup_a(k, s) = out.low_coup_b(k, s) = uj * std::sqrt(std::abs(n * (1.0 - n)));
            // With upar 8, jpar 1, ns = nso = 2.5 and n = 0.5, uj is 7: the shift is 2 * 7 + 8 *
            // 2.5 = 34, the coupling 3.5 and the level eloc + 20 + 14.
            out.low_shift(k, s) = (ns - n) * uj + upar * nso;
            out.low_level(k, s) = eloc(k, s) + upar * nso + (ns - 1.0 + n) * uj;
        }
    }

    // Atomic and impurity Green functions, self-energy.
    const int nmsc = mesh.nmsc;
    out.gimp = out.sigma = out.gatm = RepMesh(nmsc, nrep, nspin);
    out.zimp = RepTable<double>(nrep, nspin, 0.0);
    for (int s = 1; s <= nspin; ++s)
        for (int k = 1; k <= nrep; ++k) {
            for (int n = 0; n <= nmsc; ++n) {
                const cplx z = mesh.z[static_cast<std::size_t>(n)];
                // Computed in both forms, but only the finite-temperature self-energy is derived
                // from it.
                out.gatm(n, k, s) = crf_atomic_green(t, out.ecnf, pcnf, k, s, z);
                out.sigma(n, k, s) = ground ? one_pole_self_energy(z, out.low_shift(k, s), out.low_coup_a(k, s),
                                                                   out.low_coup_b(k, s), out.low_weight(k, s),
                                                                   out.low_level(k, s))
                                            : atomic_self_energy(z, eloc(k, s), out.gatm(n, k, s));
            }
            // The one-pole form is moved so that the real part of its last
            // point is the static shift (a real move: the shift is real).
            if (ground && nmsc >= 0) {
                // Taken once before the loop, because the loop also changes the last point from
                // which the move is derived.
                const cplx move = out.low_shift(k, s) - out.sigma(nmsc, k, s).real();
                for (int n = 0; n <= nmsc; ++n) out.sigma(n, k, s) += move;
            }
            double msum = 0.0;
            for (int n = 0; n <= nmsc; ++n) {
                const cplx z = mesh.z[static_cast<std::size_t>(n)];
                out.gimp(n, k, s) = guarded_inverse(z - eloc(k, s) - delta(n, k, s) - out.sigma(n, k, s));
                // Subtracting 1/z removes the slow tail of G, which would otherwise converge badly
                // on a finite mesh.
                if (std::abs(z) > kSkipPoint)
                    msum += mesh.w[static_cast<std::size_t>(n)] * (out.gimp(n, k, s).real() - (1.0 / z).real());
            }
            // The 0.5 is the analytic sum of the subtracted 1/z, and the factor 2 accounts for the
            // negative frequencies. A zero sum means half filling: 3 electrons for degeneracy 6.
            out.zimp(k, s) = t.deg(k) * (0.5 + 2.0 * mesh.temp * msum);
        }

    // Listing, results, charges.
    if (nspin == 1 || nspin == 2) {
        // The listing shows the weight of a whole configuration pair, so the per-state values are
        // multiplied by both degeneracies in a copy and pcnf keeps its meaning.
        PairTable<double> shown(n1, n2, 0.0);
        for (int p2 = 1; p2 <= n2; ++p2)
            for (int p1 = 1; p1 <= n1; ++p1) shown(p1, p2) = pcnf(p1, p2) * t.degen(p1) * t.degen(p2);
        for (const auto& line : ground ? ground_state_listing(t, shown, out.ecnf)
                                       : pair_listing(t, fixed, shown, out.ecnf, nspin == 1 ? 14 : 28, false))
            engine::write_line(line);
    }
    for (int s = 1; s <= nspin; ++s)
        for (int k = 1; k <= nrep; ++k) {
            engine::write_line(std::string(ground ? " Results for partial charge, Rep, Spin = " : " Results for Rep, Spin = ") +
                               format_I(k, 3) + " " + format_I(s, 3) + " Eloc = " + format_G(eloc(k, s), 12, 5));
            engine::write_line(" Sig0= " + format_G(out.sigma(0, k, s).real(), 12, 5) + " SigI= " +
                               format_G(nmsc >= 0 ? out.sigma(nmsc, k, s).real() : 0.0, 12, 5) + " Zrep= " +
                               format_G(out.zrep(k, s), 12, 5) + " Zimp= " + format_G(out.zimp(k, s), 12, 5));
        }
    // Zhub comes from the configuration probabilities and Zsum from the frequency sum, so their
    // difference shows the effect of the hybridisation and of the finite mesh. Ztot undoes the
    // per-spin scaling and equals Zhub.
    for (int s = 1; s <= nspin; ++s) {
        engine::write_line(nspin == 1 ? std::string(" Results for Charges")
                                      : " Results for Charges, Spin = " + format_I(s, 3));
        double zsum = 0.0;
        for (int k = 1; k <= nrep; ++k) zsum += out.zimp(k, s);
        engine::write_line(" Zhub= " + format_G(charge[static_cast<std::size_t>(s)], 12, 5) + " Zsum= " +
                           format_G(zsum, 12, 5) + " Ztot= " +
                           format_G(per_spin[static_cast<std::size_t>(s)] * 2.0 / nspin, 12, 5));
    }
}

// Takes pcnf as it stands, without normalising it, and expects delta at the same z. ecnf is
// rebuilt from eloc, upar and jpar, so these should match the ones pcnf was solved with.
void IMP_CRFHUB1_GRFZ(const CrfShell& shell, PairTable<double>& ecnf, double upar, double jpar,
                      const RepTable<double>& eloc, cplx z, const RepTable<cplx>& delta, RepTable<cplx>& green,
                      RepTable<cplx>& sigma, const PairTable<double>& pcnf) {
    const ConfigurationTable t(shell, false);
    ecnf = pair_energies(t, eloc, upar, jpar);
    green = sigma = RepTable<cplx>(t.nrep(), t.nspin());
    for (int s = 1; s <= t.nspin(); ++s)
        for (int k = 1; k <= t.nrep(); ++k) {
            // The self-energy comes first, as the Green function on the next line reads it.
            sigma(k, s) = atomic_self_energy(z, eloc(k, s), crf_atomic_green(t, ecnf, pcnf, k, s, z));
            green(k, s) = guarded_inverse(z - eloc(k, s) - delta(k, s) - sigma(k, s));
        }
}

}  // namespace impsolvers
