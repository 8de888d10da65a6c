/*
 * Builds one radial mesh per sort inside the muffin-tin spheres, with the tables taken over it:
 * radii, derivatives, volume weights and powers of r. The point counts of the sorts come first,
 * because the largest one fixes the row length the tables share; only then is each sort filled in.
 * Rows beyond a sort's own last point stay zero. The settings change on the way, since par0 is
 * written back into them.
 */
#include "scfsetup/radial_meshes.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace scfsetup {
namespace {

constexpr double FIRST_STEP = 0.03;
constexpr double FOUR_PI = 12.566370614359172;

}  // namespace

// The count grows with the logarithm of radius times charge, is held to 100..1000 and then made
// even, so the result lies between 98 and 998. For smt = 2, znuc = 1, c = 1 the logarithm of 7
// gives n = 129 and a result of 128, the points being 0 to 128.
int radial_point_count(double smt, double znuc, double c) {
    int n = static_cast<int>(2.0 * std::log(smt * (2.0 * znuc + 1.0) * c + 1.0) / FIRST_STEP);
    n = std::clamp(n, 100, 1000);
    int nrad = n - 1;
    if (nrad % 2 != 0) --nrad;  // an odd number of points for Simpson's rule
    return nrad;
}

RadialMeshes RADMESH(zivazo::IniSettings& ini, std::span<const double> smt, std::span<const double> sasa) {
    RadialMeshes m;
    m.nsort = ini.nsort;
    const auto ns = static_cast<std::size_t>(ini.nsort);
    for (int s = 0; s < ini.nsort; ++s) {
        const auto& so = ini.sorts[static_cast<std::size_t>(s)];
        m.LMAXTVMX = std::max({m.LMAXTVMX, so.lmaxv, so.lmaxt});
        // The negated test lets a NaN radius stop the run too.
        if (!(smt[static_cast<std::size_t>(s)] > 0.0))
            engine::stop_in("RADMESH", {"Muffin-tin radius of sort " + std::to_string(s + 1) + " (" + so.name +
                                            ") is not positive: Smt = " +
                                            kernels::list_directed_real(smt[static_cast<std::size_t>(s)])});
    }

    // The compression keeps the point count and the constant A of the
    // uncompressed sphere and stretches the step instead, so that meshes of a
    // compression series stay comparable point by point.
    ini.par0 = ini.par / std::cbrt(ini.vv0);
    // Leads back to the uncompressed radius: vv0 = 0.729 gives c = 1 / 0.9, so smt = 1.8 counts as
    // 2.0 when the points and a are chosen.
    const double c = ini.par0 / ini.par;

    m.NRAD.resize(ns);
    m.HRAD.assign(ns, FIRST_STEP);
    for (std::size_t s = 0; s < ns; ++s) {
        m.NRAD[s] = radial_point_count(smt[s], ini.sorts[s].znuc, c);
        m.NRADMAX = std::max(m.NRADMAX, m.NRAD[s]);
    }
    const std::size_t rows = static_cast<std::size_t>(m.NRADMAX + 1);
    m.R.assign(rows * ns, 0.0);
    m.DRDX.assign(rows * ns, 0.0);
    m.WRAD.assign(rows * ns, 0.0);
    m.RPOW.assign(rows * static_cast<std::size_t>(m.LMAXTVMX + 1) * ns, 0.0);

    for (int s = 0; s < ini.nsort; ++s) {
        const auto su = static_cast<std::size_t>(s);
        const int nrad = m.NRAD[su];
        const double a = smt[su] * c / (std::exp(FIRST_STEP * nrad) - 1.0);
        // Solves a * (exp(h * nrad) - 1) = smt for h, which puts the last point on the sphere; c =
        // 1 gives FIRST_STEP back.
        const double h = std::log(smt[su] / a + 1.0) / nrad;
        m.HRAD[su] = h;
        for (int i = 0; i <= nrad; ++i) {
            const double e = a * std::exp(h * i);
            // This is the derivative with respect to h * i, not i, so a sum over points still
            // needs the factor HRAD.
            m.DRDX[m.at(i, s)] = e;
            m.R[m.at(i, s)] = a * (std::exp(h * i) - 1.0);
            const double r = m.R[m.at(i, s)];
            m.WRAD[m.at(i, s)] = FOUR_PI * r * r * e;
        }
        const int lmaxv = ini.sorts[su].lmaxv;
        auto rp = [&](int i, int l) -> double& {
            return m.RPOW[static_cast<std::size_t>(i + (m.NRADMAX + 1) * (l + (m.LMAXTVMX + 1) * s))];
        };
        for (int i = 0; i <= nrad; ++i) {
            for (int l = 1; l <= lmaxv; ++l) rp(i, l) = std::pow(m.R[m.at(i, s)], l);
            rp(i, 0) = 1.0;
        }
        const double rend = m.R[m.at(nrad, s)];
        if (std::abs(rend - smt[su]) >= 1e-12)
            engine::warning_from("RADMESH", {"Lost of accuracy detected.", "Radial mesh does not match MT-sphere radius.",
                                             "R(Nrad,isort)=" + kernels::list_directed_real(rend),
                                             "Smt(isort)   =" + kernels::list_directed_real(smt[su])});
    }

    for (int s = 0; s < ini.nsort; ++s) {
        const auto su = static_cast<std::size_t>(s);
        engine::write_line(" Nrad =" + kernels::format_I(m.NRAD[su], 4) + " ; Smt =" + kernels::format_G(smt[su], 14, 7) +
                           " ; Sasa =" + kernels::format_G(sasa[su], 14, 7) + " " +
                           kernels::format_A(ini.sorts[su].name, 10));
    }
    m.VSPH.assign(rows * ns * static_cast<std::size_t>(std::max(ini.nspin, 1)), 0.0);
    return m;
}

}  // namespace scfsetup
