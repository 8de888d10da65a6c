/*
 * Reports the charges in the spheres, the magnetic moments and the interstitial charge of an
 * iteration's input density beside those of its output density. One helper reduces a density and
 * its moments to these numbers: mode 1 stores them, mode 2 computes them for the new density and
 * prints both columns. The stored set is not cleared after printing, so mode 1 must run first in
 * each iteration for the columns to belong together.
 */
#include "density/charge_report.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <cmath>

namespace density {

ChargeReport::Values ChargeReport::values_of(const ChargeReportInputs& in, const DensityArrays& d, const Moments& m) {
    const Layout& lay = *in.layout;
    const int N = lay.NSPIN, ns = N - 1;
    Values v;
    for (int a = 0; a < lay.NATOM; ++a) {
        // N times half the sum of the first and last spin serves both cases: one spin gives (q +
        // q) / 2 = q, two give the sum of both.
        v.q.push_back(static_cast<double>(N) * (m.qmom_mt(0, a, 0, 0) + m.qmom_mt(0, a, ns, 0)) / 2.0);
        std::array<cplx, 3> mo{};
        mo[1] = m.qmom_mt(0, a, 0, 0) - m.qmom_mt(0, a, ns, 0);
        if (lay.NORBS == 2) {
            mo[0] = m.qmom_mt(0, a, 0, 1);
            mo[2] = m.qmom_mt(0, a, 1, 1);
        }
        v.moment.push_back(mo);
    }
    if (lay.has_plane_waves()) {
        // The G = 0 coefficient times the volume is the plane-wave charge of the whole cell; the
        // part inside the spheres is then taken off.
        v.qint = N * in.VCELL * (d.RHO_PW(0, 0, 0) + d.RHO_PW(0, ns, 0)).real() / 2.0;
        for (int a = 0; a < lay.NATOM; ++a) v.qint -= N * (m.qmom_pw(0, a, 0, 0) + m.qmom_pw(0, a, ns, 0)).real() / 2.0;
    } else {
        for (int a = 0; a < lay.NATOM; ++a) {
            const int t = lay.sort_of(a), n = lay.NRAD[static_cast<std::size_t>(t)];
            const double smt = in.SMT[static_cast<std::size_t>(t)], sasa = in.SASA[static_cast<std::size_t>(t)];
            // The boundary value is held constant over the shell, and dividing by SQRT4PI turns
            // the l = 0 coefficient into a density.
            v.qint += N * (d.RHO_MT(n, 0, a, 0, 0) + d.RHO_MT(n, 0, a, ns, 0)).real() / 2.0 / SQRT4PI * (4.0 * PI / 3.0) *
                      (sasa * sasa * sasa - smt * smt * smt);
        }
    }
    // What must lie outside the spheres for the cell to hold FILL − ZVTOT electrons, found without
    // integrating the interstitial.
    v.qneu = in.FILL - in.ZVTOT;
    for (const cplx& q : v.q) v.qneu -= q.real();
    return v;
}

void ChargeReport::SCF_CHGREPORT(const ChargeReportInputs& in, const DensityArrays& d, const Moments& m, int mode) {
    if (mode == 1) {
        input_ = values_of(in, d, m);
        return;
    }
    if (mode != 2) return;
    const Values out = values_of(in, d, m);
    const Layout& lay = *in.layout;
    auto G = [&in](double x) { return in.exponent_form ? kernels::format_E(x, 14, 7) : kernels::format_G(x, 14, 7); };
    auto pair = [&](std::optional<double> a, double b) {
        return " " + (a ? G(*a) : std::string(14, ' ')) + std::string(6, ' ') + G(b);
    };
    auto name = [&](int a) { return kernels::format_A(in.NAME[static_cast<std::size_t>(lay.sort_of(a))], 10); };
    // With no stored input the value stays empty and pair prints 14 blanks, which keeps the output
    // column in place.
    auto in_value = [&](auto get) -> std::optional<double> {
        if (!input_) return std::nullopt;
        return get(*input_);
    };
    engine::write_line(" Input/output charge transfer at the iteration  --->");
    engine::write_line("     S(inp)              S(out)");
    for (int a = 0; a < lay.NATOM; ++a) {
        const std::size_t k = static_cast<std::size_t>(a);
        engine::write_line(pair(in_value([&](const Values& v) { return v.q[k].real(); }), out.q[k].real()) + "  " + name(a));
    }
    if (lay.NSPIN == 2) {
        engine::write_line(" Input/output magnetic moment at the iteration  --->");
        engine::write_line("     M(inp)              M(out)");
        const double r2 = 1.4142135623730951;
        for (int a = 0; a < lay.NATOM; ++a) {
            const std::size_t k = static_cast<std::size_t>(a);
            if (lay.NORBS == 1) {
                engine::write_line(pair(in_value([&](const Values& v) { return v.moment[k][1].real(); }), out.moment[k][1].real()) +
                                   "  " + name(a));
                continue;
            }
            // From spherical to Cartesian components: elements 0 and 2 equal to 1/√2 and −1/√2
            // give X = 1 and Y = 0.
            auto x = [&](const Values& v) { return (v.moment[k][0] - v.moment[k][2]).real() / r2; };
            auto y = [&](const Values& v) { return (v.moment[k][0] + v.moment[k][2]).imag() / r2; };
            auto z = [&](const Values& v) { return v.moment[k][1].real(); };
            engine::write_line(pair(in_value(x), x(out)) + "  " + name(a) + " X");
            engine::write_line(pair(in_value(y), y(out)) + "  " + name(a) + " Y");
            engine::write_line(pair(in_value(z), z(out)) + "  " + name(a) + " Z");
        }
    }
    engine::write_line("     I(inp)              I(out)");
    // The first row is the charge neutrality asks for, the second the integrated one; their
    // difference is the charge error of the density.
    engine::write_line(pair(in_value([](const Values& v) { return v.qneu; }), out.qneu));
    engine::write_line(pair(in_value([](const Values& v) { return v.qint; }), out.qint));
    engine::write_line(std::string(63, '*'));
}

}  // namespace density
