/*
 * Holds the closing arithmetic and the report lines of the atomic solvers. close_on_constant turns
 * a self-energy into its final form together with the matching Green function, and
 * hybridisation_sums then condenses the Green functions into the four numbers that print_sun_sums
 * reports. Nothing is kept between calls, and the print functions only format their arguments.
 */
#include "solver_report.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <cmath>

namespace devuzu6::solver_report {

using kernels::format_G;
using kernels::format_I;

HybridisationSums hybridisation_sums(const impsolvers::KernelMesh& mesh, std::span<const cplx> delta,
                                     std::span<const cplx> gimp, std::span<const cplx> gatm) {
    HybridisationSums r;
    // The four sums start at 0 and get their common factor -2T after the loop. One point with w =
    // 1, Re[delta gimp] = -0.5 and T = 0.1 gives dimp = 0.1. Without mesh points the sums stay
    // zero, and the gaps are then reported as 0.
    for (int m = 0; m <= mesh.nmsc; ++m) {
        const std::size_t i = static_cast<std::size_t>(m);
        r.dimp += mesh.w[i] * (delta[i] * gimp[i]).real();
        r.chii += mesh.w[i] * (gimp[i] * gimp[i]).real();
        r.datm += mesh.w[i] * (delta[i] * gatm[i]).real();
        r.chia += mesh.w[i] * (gatm[i] * gatm[i]).real();
    }
    r.dimp *= -2.0 * mesh.temp;
    r.chii *= -2.0 * mesh.temp;
    r.datm *= -2.0 * mesh.temp;
    r.chia *= -2.0 * mesh.temp;
    return r;
}

double close_on_constant(const impsolvers::KernelMesh& mesh, int ndeg, double eloc, double sig_inf,
                         std::span<const cplx> delta, std::span<cplx> sigma, std::span<cplx> gimp) {
    // Without points there is no last value to read; the occupation is then the bare half filling,
    // 0.5 for each of the ndeg orbitals.
    if (mesh.nmsc < 0) return 0.5 * ndeg;
    const cplx shift = sig_inf - sigma[static_cast<std::size_t>(mesh.nmsc)];
    double gsum = 0.0;
    for (int m = 0; m <= mesh.nmsc; ++m) {
        const std::size_t i = static_cast<std::size_t>(m);
        sigma[i] += shift;
        gimp[i] = quotient(1.0, mesh.z[i] - eloc - sigma[i] - delta[i]);
    }
    // No 1/z tail is subtracted here: on the imaginary axis 1/z has no real part, and the 0.5
    // below carries its contribution. If Re gimp vanishes everywhere, ndeg = 2 gives an occupation
    // of 1.
    for (int m = 0; m <= mesh.nmsc; ++m)
        gsum += mesh.w[static_cast<std::size_t>(m)] * gimp[static_cast<std::size_t>(m)].real();
    return ndeg * (0.5 + 2.0 * mesh.temp * gsum);
}

void print_sun_head(double temp, double upar, double tpar, int ndeg, int nmsb) {
    engine::write_line(" Solving impurity model:");
    engine::write_line(" Temp = " + format_G(temp, 12, 5));
    engine::write_line(" Upar = " + format_G(upar, 12, 5));
    engine::write_line(" Tpar = " + format_G(tpar, 12, 5));
    engine::write_line(" Ndeg = " + format_I(ndeg, 5));
    engine::write_line(" Nmsb = " + format_I(nmsb, 5));
}

void print_sun_occupations(double zhub, double zsum, double ztot, double zocc) {
    engine::write_line(" Zhub = " + format_G(zhub, 12, 5) + "; Zsum = " + format_G(zsum, 12, 5) + "; Ztot = " +
                       format_G(ztot, 12, 5) + "; Zocc = " + format_G(zocc, 12, 5));
}

void print_sun_level(double eloc, std::span<const cplx> sigma) {
    // The first and last points stand for the low and high end of the mesh; an empty self-energy
    // prints as 0 at both.
    const double sig0 = sigma.empty() ? 0.0 : sigma.front().real(), sigi = sigma.empty() ? 0.0 : sigma.back().real();
    engine::write_line(" Eloc = " + format_G(eloc, 12, 5) + "; Sig0 = " + format_G(sig0, 12, 5) + "; SigI = " +
                       format_G(sigi, 12, 5));
}

void print_sun_sums(const HybridisationSums& s) {
    engine::write_line(" Dimp = " + format_G(s.dimp, 12, 5) + "; Datm = " + format_G(s.datm, 12, 5) +
                       "; ChiI = " + format_G(s.chii, 12, 5) + "; ChiA = " + format_G(s.chia, 12, 5));
    // The product of hybridisation term and gap can be negative, so its absolute value goes under
    // the root.
    engine::write_line(" Wimp = " + format_G(4.0 * std::sqrt(std::abs(s.dimp * s.gap_imp())), 12, 5) + "; Watm = " +
                       format_G(4.0 * std::sqrt(std::abs(s.datm * s.gap_atm())), 12, 5) + "; GapI = " +
                       format_G(s.gap_imp(), 12, 5) + "; GapA = " + format_G(s.gap_atm(), 12, 5));
}

}  // namespace devuzu6::solver_report
