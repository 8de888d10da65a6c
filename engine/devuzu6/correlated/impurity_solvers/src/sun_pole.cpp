/*
 * Solves the impurity model at one go, without iterating: a single shell of n electrons takes all
 * the probability, and the self-energy is a constant plus one pole. Shell energies pick the ground
 * shell, its filling gives zhub, zhub and ztot fix the pole, and the pole gives sigma on the mesh.
 * The Green functions and hybridisation sums come last because they are built from that sigma.
 */
#include "impurity_solvers/sun_atom.h"

#include "solver_report.h"

#include "engine/run_stop.h"
#include "impsolvers/hubbard1.h"
#include "kernels/fortran_format.h"
#include "numlib/helpers.h"

#include <cstddef>
#include <string>
#include <vector>

namespace devuzu6 {

// zhub is both input and output: occ_mode 0 computes it, 1 copies occ_given into it, and another
// value keeps what the caller passed.
SunAtomResult IMP_SUNHUB1_POLE(int ndeg, double tpar, double upar, double zocc, double occ_given, double eloc,
                               const impsolvers::KernelMesh& mesh, std::span<const std::complex<double>> delta,
                               double& zhub, int hartree_mode, int occ_mode) {
    using kernels::format_G;
    using kernels::format_I;
    using solver_report::quotient;
    // The one-pole form divides the occupation by the degeneracy.
    if (ndeg < 1)
        engine::stop_in("IMP_SUNHUB1_POLE",
                        {"The shell has " + std::to_string(ndeg) + " spin-orbitals; at least one is needed."},
                        "<IMP_SUNHUB1_POLE>:: Wrong degeneracy");
    const std::size_t N = static_cast<std::size_t>(ndeg), M1 = static_cast<std::size_t>(mesh.nmsc + 1);
    const double mid = 0.5 * (ndeg - 1), mu0 = upar * mid + eloc;
    std::vector<double> a(N + 1), e(N + 1);
    for (std::size_t n = 0; n <= N; ++n) {
        const double x = static_cast<double>(n);
        e[n] = x * eloc + upar * x * (x - 1.0) / 2.0;
        // a[n] + mu0 = eloc + upar * n = e[n + 1] - e[n], the cost of adding one electron to shell
        // n. With ndeg = 2, upar = 4, eloc = -1: mu0 = 1, a[0] = -2 and a[1] = 2, so the costs are
        // -1 and 3.
        a[n] = upar * (x - mid);
    }
    const std::vector<double> binom = numlib::binomial_table(ndeg);
    // Number of states with n electrons, read from column N of a table with N + 1 rows.
    auto states = [&](std::size_t n) { return binom[n + (N + 1) * N]; };
    solver_report::print_sun_head(mesh.temp, upar, tpar, ndeg, mesh.nmsc);

    // The ground shell follows the last electron that costs nothing to add.
    const int free = impsolvers::sun_last_free_shell(ndeg, a, mu0);
    // A free step from shell n leads to n + 1; ndeg is taken apart because ndeg + 1 would index
    // past prob.
    const std::size_t ground = free < 0 ? 0 : free == ndeg ? N : static_cast<std::size_t>(free) + 1;
    SunAtomResult r;
    r.prob.assign(N + 1, 0.0);
    r.share.assign(N + 1, 0.0);
    // prob is per state, not per shell, so sums over it need the factor states(n). Two states in
    // the ground shell give 0.5 each.
    r.prob[ground] = 1.0 / states(ground);
    if (occ_mode == 0) {
        zhub = 0.0;
        for (std::size_t n = 0; n <= N; ++n) zhub += static_cast<double>(n) * states(n) * r.prob[n];
    } else if (occ_mode == 1) {
        zhub = occ_given;
    }
    const double ztot = hartree_mode == 0 ? zhub : hartree_mode == 1 ? zocc : 0.0;
    r.zhub = zhub;
    const impsolvers::SunOnePole pole = impsolvers::sun_one_pole(ndeg, upar, eloc, zhub, ztot);
    r.sig_inf = pole.shift;
    r.pole_v = pole.coupling;
    r.pole_e = pole.level;
    r.pole_w = 1.0;

    r.sigma.assign(M1, {});
    r.gimp.assign(M1, {});
    for (std::size_t m = 0; m < M1; ++m)
        r.sigma[m] = impsolvers::one_pole_self_energy(mesh.z[m], r.sig_inf, r.pole_v, r.pole_v, 1.0, r.pole_e);
    r.zsum = solver_report::close_on_constant(mesh, ndeg, eloc, r.sig_inf, delta, r.sigma, r.gimp);
    std::vector<std::complex<double>> gat(M1);
    // Unlike the impurity function, gat leaves out delta.
    for (std::size_t m = 0; m < M1; ++m) gat[m] = quotient(1.0, mesh.z[m] - eloc - r.sigma[m]);

    engine::write_line(" Atomic probabilities, levels:");
    engine::write_line("    n    <Xn>        <En>");
    double xsum = 0.0;
    for (std::size_t n = 0; n <= N; ++n) {
        const double x = states(n) * r.prob[n];
        xsum += x;
        engine::write_line("  " + format_I(static_cast<long long>(n), 3) + " " + format_G(x, 12, 5) + " " +
                           format_G(e[n], 12, 5));
    }
    engine::write_line(" Xsum =" + format_G(xsum, 12, 5));
    solver_report::print_sun_occupations(zhub, r.zsum, ztot, zocc);
    solver_report::print_sun_level(eloc, r.sigma);
    const solver_report::HybridisationSums sums = solver_report::hybridisation_sums(mesh, delta, r.gimp, gat);
    r.dimp = sums.dimp;
    r.datm = sums.datm;
    solver_report::print_sun_sums(sums);
    // Nothing iterates here, so the flag is set unconditionally.
    r.converged = true;
    return r;
}

}  // namespace devuzu6
