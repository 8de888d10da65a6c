/*
 * Runs the Hubbard-I solvers of impsolvers for callers that keep hybridisation, Green function and
 * self-energy in RepMesh arrays. IMP_SUNHUB1 and IMP_CRFHUB1 copy the solver's self-energy out,
 * then move it onto its static value and rebuild the Green function and occupation from it.
 * IMP_CRFHUB1_GS takes the Green function and occupation straight from the solver instead. Both
 * shell forms finish with the polarisability report, which reads the Green functions of every
 * channel and so has to come last. The other functions pass on atomic probabilities or solve at a
 * single complex energy.
 */
#include "impurity_solvers/hubbard1.h"

#include "solver_report.h"

#include "engine/run_stop.h"
#include "impsolvers/hubbard1.h"
#include "kernels/fortran_format.h"

#include <cmath>

namespace devuzu6 {

namespace {

// Moves the self-energy of one level and spin so that the real part of its
// last point is sighf, then forms the impurity Green function and its
// occupation (deg orbitals) from the moved values.  The move is real: the
// static part Sigma(oo) is real, and moving the imaginary part too added
// the constant -Im Sigma(last) = U^2/(4 w_last) to every point (at half
// filling the file held Im Sigma = -U^2/(4 w) + U^2/(4 w_last), 0 at the
// last point, where the atom's is U^2/(4 i w) at any bath).
double shift_and_close(const KernelMesh& mesh, double eloc, double sighf, int deg, const RepMesh& delta,
                       RepMesh& gff, RepMesh& sigma, int l, int s) {
    // nmsc is the index of the last point, so a channel holds nmsc + 1 points. With nmsc = -1 the
    // move is 0, the loop is skipped and the result is deg / 2. For sighf = 2.0 and a last point
    // of 1.8 - 0.1i the move is 0.2, which leaves 2.0 - 0.1i there.
    const int last = mesh.nmsc;
    const cplx move = last >= 0 ? sighf - sigma(last, l, s).real() : 0.0;
    double msum = 0.0;
    for (int n = 0; n <= last; ++n) {
        const cplx z = mesh.z[static_cast<std::size_t>(n)];
        // The move comes before the inverse, so gff belongs to the self-energy that the caller
        // gets back.
        sigma(n, l, s) += move;
        gff(n, l, s) = impsolvers::guarded_inverse(z - eloc - sigma(n, l, s) - delta(n, l, s));
        // The 1/z tail is taken out of the sum because the 0.5 in the return value already stands
        // for it. A point at z = 0 has no finite 1/z and is left out of the sum, although its
        // sigma and gff are still set.
        if (std::abs(z) > 1e-14) msum += mesh.w[static_cast<std::size_t>(n)] * (gff(n, l, s) - 1.0 / z).real();
    }
    return deg * (0.5 + 2.0 * mesh.temp * msum);
}

// The polarisability lines of every level and spin from the impurity and
// atomic Green functions; the hybridisation terms go to out.
void print_polarisability(const impsolvers::CrfShell& shell, const KernelMesh& mesh, const RepMesh& delta,
                          const RepMesh& gimp, const RepMesh& gatm, Hub1Levels& out) {
    using kernels::format_G;
    using kernels::format_I;
    for (int s = 1; s <= shell.nspin; ++s)
        for (int l = 1; l <= shell.nrep; ++l) {
            engine::write_line(" Results for polarizability, Rep, Spin = " + format_I(l, 3) + " " + format_I(s, 3));
            const solver_report::HybridisationSums x =
                solver_report::hybridisation_sums(mesh, delta.slice(l, s), gimp.slice(l, s), gatm.slice(l, s));
            // Only these two terms are kept for the caller; the susceptibilities, widths and gaps
            // are just printed.
            out.dimp(l, s) = x.dimp;
            out.datm(l, s) = x.datm;
            engine::write_line(" Dimp= " + format_G(x.dimp, 12, 5) + " Datm= " + format_G(x.datm, 12, 5) + " ChiI= " +
                               format_G(x.chii, 12, 5) + " ChiA= " + format_G(x.chia, 12, 5));
            // The gap is 1/chi, or 0 when chi is 0, and abs keeps the root real when the two
            // factors differ in sign. With dimp = 0.02 and chii = 0.5 the gap is 2 and Wimp = 4
            // sqrt(0.04) = 0.8.
            engine::write_line(" Wimp= " + format_G(4.0 * std::sqrt(std::abs(x.dimp * x.gap_imp())), 12, 5) +
                               " Watm= " + format_G(4.0 * std::sqrt(std::abs(x.datm * x.gap_atm())), 12, 5) +
                               " GapI= " + format_G(x.gap_imp(), 12, 5) + " GapA= " + format_G(x.gap_atm(), 12, 5));
        }
}

}  // namespace

// Pole weights start at 1, so a channel that no solver fills still has a pole of full weight.
Hub1Levels::Hub1Levels(int nrep, int nspin)
    : sighf(nrep, nspin), pole_t(nrep, nspin), pole_e(nrep, nspin), pole_w(nrep, nspin, 1.0),
      occ_imp(nrep, nspin), occ(nrep, nspin), dimp(nrep, nspin), datm(nrep, nspin) {}

void IMP_SUNHUB1(int ndeg, double tpar, double upar, double eloc, const KernelMesh& mesh, const RepMesh& delta,
                 RepMesh& gff, RepMesh& sigma, std::vector<double>& prob, std::vector<double>& prob_aux,
                 Hub1Levels& out) {
    // The SU(N) solver wants one flat function of the mesh index, so channel (1, 1) stands for all
    // ndeg orbitals.
    std::vector<cplx> hyb(static_cast<std::size_t>(mesh.nmsc + 1));
    for (int n = 0; n <= mesh.nmsc; ++n) hyb[static_cast<std::size_t>(n)] = delta(n, 1, 1);
    const std::vector<int> none(static_cast<std::size_t>(ndeg + 1), 0);
    impsolvers::SunHubbard1Out r;
    impsolvers::IMP_SUNHUB1(ndeg, tpar, upar, eloc, hyb, prob, prob_aux, none, 0, mesh, r, "Wrong sum rule in <Xhub>");
    // shift_and_close below works on sigma in place, so the solver's values must be copied in
    // first.
    for (int n = 0; n <= mesh.nmsc; ++n) sigma(n, 1, 1) = r.sigma[static_cast<std::size_t>(n)];
    out.sighf(1, 1) = r.low_shift;
    out.pole_t(1, 1) = r.low_coup_a;
    out.pole_e(1, 1) = r.low_level;
    out.pole_w(1, 1) = r.low_weight;
    // occ is the solver's own occupation, while occ_imp comes from the mesh sum over gff;
    // comparing them shows how well the two agree.
    out.occ(1, 1) = r.zhub;
    out.occ_imp(1, 1) = shift_and_close(mesh, eloc, r.low_shift, ndeg, delta, gff, sigma, 1, 1);
}

void IMP_CRFHUB1(const impsolvers::CrfShell& shell, double upar, double jpar, const RepTable<double>& eloc,
                 const KernelMesh& mesh, const RepMesh& delta, RepMesh& gff, RepMesh& sigma, PairTable<double>& prob,
                 PairTable<double>& prob_aux, Hub1Levels& out) {
    const PairTable<int> none(shell.ncnf, shell.ncnf0, 0);
    impsolvers::CrfHubbard1Out r;
    impsolvers::IMP_CRFHUB1_XNOT(older_shell(shell), upar, jpar, eloc, delta, prob, prob_aux, none, 0, mesh, r);
    for (int s = 1; s <= shell.nspin; ++s)
        for (int l = 1; l <= shell.nrep; ++l) {
            for (int n = 0; n <= mesh.nmsc; ++n) sigma(n, l, s) = r.sigma(n, l, s);
            out.sighf(l, s) = r.low_shift(l, s);
            out.pole_t(l, s) = r.low_coup_a(l, s);
            out.pole_e(l, s) = r.low_level(l, s);
            out.pole_w(l, s) = r.low_weight(l, s);
            out.occ(l, s) = r.zrep(l, s);
            // Representations count from 1 but lrepr from 0, hence l - 1. The entry is the number
            // of orbitals by which the occupation of one orbital is multiplied.
            out.occ_imp(l, s) = shift_and_close(mesh, eloc(l, s), r.low_shift(l, s),
                                                shell.lrepr[static_cast<std::size_t>(l - 1)], delta, gff, sigma, l, s);
        }
    print_polarisability(shell, mesh, delta, gff, r.gatm, out);
}

void IMP_CRFHUB1_GS(const impsolvers::CrfShell& shell, double upar, double jpar, const RepTable<double>& eloc,
                    const KernelMesh& mesh, const RepMesh& delta, RepMesh& gff, RepMesh& sigma,
                    PairTable<double>& prob, PairTable<double>& prob_aux, Hub1Levels& out) {
    impsolvers::CrfHubbard1Out r;
    // An empty integer table goes in here, where IMP_CRFHUB1 passes a zero-filled one, and the
    // last argument selects the ground-state form.
    impsolvers::IMP_CRFHUB1_XNOT(older_shell(shell), upar, jpar, eloc, delta, prob, prob_aux, PairTable<int>(), 0, mesh, r,
                                 impsolvers::CrfHubbard1Form::ground_state);
    for (int s = 1; s <= shell.nspin; ++s)
        for (int l = 1; l <= shell.nrep; ++l) {
            for (int n = 0; n <= mesh.nmsc; ++n) {
                // No move is applied, so sigma and gff stay the pair that the solver returned.
                sigma(n, l, s) = r.sigma(n, l, s);
                gff(n, l, s) = r.gimp(n, l, s);
            }
            out.sighf(l, s) = r.low_shift(l, s);
            out.pole_t(l, s) = r.low_coup_a(l, s);
            out.pole_e(l, s) = r.low_level(l, s);
            out.pole_w(l, s) = r.low_weight(l, s);
            out.occ(l, s) = r.zrep(l, s);
            out.occ_imp(l, s) = r.zimp(l, s);
        }
    print_polarisability(shell, mesh, delta, gff, r.gatm, out);
}

void SUNATM_PROB(int ndeg, std::span<const double> a, double mu0, double temp, std::span<const double> binom,
                 std::vector<double>& prob) {
    std::vector<double> g(static_cast<std::size_t>(ndeg + 1));
    // Picks column ndeg of the table, whose columns are ndeg + 1 long: for ndeg = 2 these are
    // entries 6, 7 and 8, the multiplicities 1, 2, 1 of zero, one and two electrons.
    for (int n = 0; n <= ndeg; ++n)
        g[static_cast<std::size_t>(n)] =
            binom[static_cast<std::size_t>(n) + static_cast<std::size_t>(ndeg + 1) * static_cast<std::size_t>(ndeg)];
    prob = impsolvers::sun_boltzmann_probabilities(ndeg, a, mu0, temp, g, "Wrong sum rule in <Xhub>");
}

void IMP_SUNHUB1_GRFZ(int ndeg, double upar, double eloc, cplx z, cplx hyb, cplx& green, cplx& sigma,
                      std::span<const double> prob) {
    // The energies start empty and live only for this call, so none are carried from one z to the
    // next.
    std::vector<double> energies;
    impsolvers::IMP_SUNHUB1_GRFZ(ndeg, energies, upar, eloc, z, hyb, green, sigma, prob);
}

void IMP_CRFHUB1_GRFZ(const impsolvers::CrfShell& shell, double upar, double jpar, const RepTable<double>& eloc,
                      cplx z, const RepTable<cplx>& hyb, RepTable<cplx>& green, RepTable<cplx>& sigma,
                      const PairTable<double>& prob) {
    PairTable<double> energies;
    impsolvers::IMP_CRFHUB1_GRFZ(older_shell(shell), energies, upar, jpar, eloc, z, hyb, green, sigma, prob);
}

}  // namespace devuzu6
