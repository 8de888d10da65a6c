/*
 * Integrates moment data over the atomic spheres and prints, per atom, the orbital moment, the
 * spin moment and two torque components, with interstitial totals for the spin moment and the
 * torque. Callbacks in the inputs supply the values; spin_vector, or the orbital combination,
 * turns them into x, y, z, local_components resolves that vector in the sort's frame, and
 * value_line formats it. The sections go to one stream in a fixed order, and the stream is flushed
 * at the end.
 */
#include "bandmode/moment_report.h"

#include "kernels/fortran_format.h"
#include "radial/quadrature.h"

#include <array>
#include <ostream>

namespace bandmode {

namespace {

using cplx = std::complex<double>;
using Vec = std::array<cplx, 3>;
constexpr cplx I{0.0, 1.0};
constexpr double SQRT4PI = 3.5449077018110318;
constexpr double SQRT2 = 1.4142135623730951;

std::string value_line(std::string_view label, cplx v, std::string_view tail) {
    return " " + std::string(label) + kernels::format_F(v.real(), 14, 7) + "," + kernels::format_F(v.imag(), 14, 7) +
           ") " + kernels::format_A(tail, 10);
}

// LIB_CSIMPSON fills fi with the running integral for mesh step h, so its last entry is the
// integral over the whole sphere. A sort without mesh points gives zero.
cplx radial_integral(const ReportSort& s, const std::vector<cplx>& f) {
    std::vector<cplx> fi(f.size());
    radial::LIB_CSIMPSON(s.h, f, fi);
    return fi.empty() ? cplx{} : fi.back();
}

// The vector of a quantity from its spin layout; `z_scale` is 1 for a
// density and 1/2 for a potential.
template <class Get>
Vec spin_vector(Get x, int nspin, double z_scale) {
    // Block 2 is read with spin index 1 and 2 whatever nspin is, so the getter must serve both
    // even when nspin is 1.
    const cplx up_dn = x(1, 2), dn_up = x(2, 2);
    // With nspin = 1 the z difference subtracts a value from itself and gives zero. For up_dn = 1
    // and dn_up = -1 the result is x = sqrt(2), y = 0.
    return {(up_dn - dn_up) / SQRT2, -I * (up_dn + dn_up) / SQRT2, z_scale * (x(1, 1) - x(nspin, 1))};
}

void print_vector(std::ostream& log, char what, const Vec& v, std::string_view tail) {
    const std::string w(1, what);
    log << value_line(w + "_x   = (", v[0], tail) << "\n" << value_line(w + "_y   = (", v[1], tail) << "\n"
        << value_line(w + "_z   = (", v[2], tail) << "\n";
}

void print_local(std::ostream& log, char what, const Vec& v, std::string_view tail) {
    const std::string w(1, what);
    log << value_line(w + "_tet = (", v[0], tail) << "\n" << value_line(w + "_phi = (", v[1], tail) << "\n"
        << value_line(w + "_rho = (", v[2], tail) << "\n";
}

}  // namespace

void ORBMAG_REPORT(const MomentReportInputs& in, std::ostream& log) {
    const int natom = static_cast<int>(in.sort_of_atom.size());
    auto sort_of = [&](int a) -> const ReportSort& { return in.sorts[static_cast<std::size_t>(in.sort_of_atom[static_cast<std::size_t>(a)])]; };
    auto weighted = [](const ReportSort& s, auto value, double extra) {
        std::vector<cplx> f(s.r.size());
        // The factor dr turns the integral over r into one over the mesh variable and r squared is
        // the volume element; the step h enters later, in radial_integral.
        for (std::size_t i = 0; i < f.size(); ++i) f[i] = value(static_cast<int>(i)) * s.r[i] * s.r[i] * extra * s.dr[i];
        return f;
    };

    log << "    Orbital magnetization:    \n";
    for (int a = 0; a < natom; ++a) {
        const ReportSort& s = sort_of(a);
        // Entries 0, 1, 2 hold mu = -1, 0, +1. The orbital density carries 1/sqrt(4 pi) from its
        // angular element, which SQRT4PI cancels here.
        std::array<cplx, 3> o{};
        for (int mu = -1; mu <= 1; ++mu)
            o[static_cast<std::size_t>(mu + 1)] = radial_integral(s, weighted(s, [&](int i) { return in.orbital(i, mu, a); }, SQRT4PI));
        // With o[0] = L-/sqrt(2) and o[2] = -L+/sqrt(2), x becomes (L- + L+)/2 and y becomes i(L-
        // - L+)/2, the Cartesian operators.
        const Vec v{(o[0] - o[2]) / SQRT2, I * (o[0] + o[2]) / SQRT2, o[1]};
        print_vector(log, 'O', v, s.name);
        print_local(log, 'O', local_components(s.frame, v), s.name);
    }

    log << "    Transverse magnetization:    \n";
    for (int a = 0; a < natom; ++a) {
        const ReportSort& s = sort_of(a);
        auto integral = [&](int spin, int block) {
            // Slot 1 is taken as the l = 0 component: its constant harmonic integrated over the
            // angles gives 4 pi / sqrt(4 pi) = sqrt(4 pi).
            return radial_integral(s, weighted(s, [&](int i) { return in.rho(i, 1, a, spin, block); }, SQRT4PI));
        };
        const Vec v = spin_vector(integral, in.nspin, 1.0);
        print_vector(log, 'M', v, s.name);
        print_local(log, 'M', local_components(s.frame, v), s.name);
    }
    Vec mi{};
    // The upper bound is inclusive, so ng = -1 means no plane waves: the loop is skipped and a
    // zero vector is printed.
    for (int g = 0; g <= in.ng; ++g) {
        const Vec u = spin_vector([&](int spin, int block) { return in.rho_pw(g, spin, block); }, in.nspin, 1.0);
        for (int k = 0; k < 3; ++k) mi[static_cast<std::size_t>(k)] += u[static_cast<std::size_t>(k)] * in.step(g);
    }
    print_vector(log, 'M', mi, "int.region");

    log << "    Torque:\n";
    const LocalFrame* last = nullptr;
    for (int a = 0; a < natom; ++a) {
        const ReportSort& s = sort_of(a);
        last = &s.frame;
        cplx t_tet{}, t_phi{};
        for (int l = 0; l <= s.lmaxv; ++l)
            for (int m = -l; m <= l; ++m) {
                const int slot = in.slot(l * (l + 1) + m + 1, a);
                // Slot 0 marks a harmonic the atom does not carry; it adds nothing.
                if (slot == 0) continue;
                std::vector<cplx> f1(s.r.size()), f2(s.r.size());
                for (std::size_t i = 0; i < s.r.size(); ++i) {
                    const int ii = static_cast<int>(i);
                    const Vec u = local_components(s.frame, spin_vector([&](int sp, int b) { return in.rho(ii, slot, a, sp, b); }, in.nspin, 1.0));
                    const Vec B = local_components(s.frame, spin_vector([&](int sp, int b) { return in.pot(ii, slot, a, sp, b); }, in.nspin, 0.5));
                    // No sqrt(4 pi) here: the product of two expansions in orthonormal harmonics
                    // integrates over the angles to a plain sum over l and m.
                    const double w = s.r[i] * s.r[i] * s.dr[i];
                    f1[i] = u[0] * std::conj(B[2]) * w;
                    f2[i] = u[1] * std::conj(B[2]) * w;
                }
                t_tet += radial_integral(s, f1);
                t_phi += radial_integral(s, f2);
            }
        log << value_line("T_tet = (", t_tet, s.name) << "\n" << value_line("T_phi = (", t_phi, s.name) << "\n";
    }
    cplx i_tet{}, i_phi{};
    // The interstitial torque is resolved in the frame of the last atom visited. Without atoms
    // there is no frame, and both sums are printed as zero.
    if (last != nullptr)
        for (int g = 0; g <= in.ng; ++g) {
            const Vec u = local_components(*last, spin_vector([&](int sp, int b) { return in.rho_pw(g, sp, b); }, in.nspin, 1.0));
            const Vec B = local_components(*last, spin_vector([&](int sp, int b) { return in.pot_pw(g, sp, b); }, in.nspin, 0.5));
            i_tet += u[0] * std::conj(B[2]);
            i_phi += u[1] * std::conj(B[2]);
        }
    log << value_line("T_tet = (", i_tet, "int.region") << "\n" << value_line("T_phi = (", i_phi, "int.region") << "\n";
    log.flush();
}

}  // namespace bandmode
