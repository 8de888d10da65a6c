/*
 * Turns a polarizability matrix into the inverse dielectric matrix and the screened interaction,
 * then prints response constants for each diagonal element. SCREEN fills epsinv with the matrix 1
 * - P v, inverts it in place, and only afterwards builds scrw from that inverse and the same
 * factors v. Both matrices are column-major with leading dimension nplzmem, and element indices
 * count from 1.
 */
#include "phonon_ptb/screening_inversion.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "numlib/cfinv.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace phonon_ptb {
namespace {

std::size_t at(int i, int j, int ld) { return static_cast<std::size_t>((i - 1) + ld * (j - 1)); }

// The text has no opening parenthesis, because the label each caller puts in front already ends
// with one.
std::string pair_text(cplx z) {
    const cplx c = kernels::CMP_CUT(z, 1e-7);
    return kernels::format_E(c.real(), 14, 7) + "," + kernels::format_E(c.imag(), 14, 7) + ")";
}

}  // namespace

void SCREEN(const ScreeningInput& in, ScreeningMatrices& out) {
    if (in.lplz == 0) return;
    const int n = in.nplz, ld = in.nplzmem;
    const auto size = static_cast<std::size_t>(ld) * static_cast<std::size_t>(ld);
    if (out.epsinv.size() < size) out.epsinv.assign(size, cplx{});
    if (out.scrw.size() < size) out.scrw.assign(size, cplx{});
    if (n > ld || static_cast<int>(in.qgplz.size()) < n || in.plzmat.size() < size * static_cast<std::size_t>(in.nspin))
        engine::stop_in("SCREEN", {"The polarizability matrix does not cover the " + std::to_string(n) +
                                   " members of the polarizability set."},
                        "<SCREEN>:: ERROR IN INVERSION");

    // v is 8 pi / k^2 with k = 2 pi |g| / alat. For alat = 2 pi and |g| = 2, k is 2 and v is 2 pi.
    // A vanishing k gets v = 0 instead of a division by zero, and that exact zero marks the
    // element further down.
    std::vector<double> v(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    for (int j = 1; j <= n; ++j) {
        const lattice::Vec3& g = in.qgplz[static_cast<std::size_t>(j - 1)];
        const double k = 2.0 * std::numbers::pi * std::sqrt(lattice::dot(g, g)) / in.alat;
        v[static_cast<std::size_t>(j - 1)] = k > 1e-10 ? 8.0 * std::numbers::pi / (k * k) : 0.0;
    }
    // With nspin = 1, last is 0, so the same block is added twice and half = 0.5 undoes the
    // doubling. With nspin = 2 the two spin blocks are summed with half = 1.
    const std::size_t last = size * static_cast<std::size_t>(in.nspin - 1);
    const double half = 0.5 * in.nspin;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            out.epsinv[at(i, j, ld)] = (i == j ? 1.0 : 0.0) - half * v[static_cast<std::size_t>(j - 1)] *
                                                                   (in.plzmat[at(i, j, ld)] + in.plzmat[last + at(i, j, ld)]);

    std::vector<int> pivots(static_cast<std::size_t>(std::max(n, 1)));
    int info = 0;
    numlib::LIB_CFINV(n, out.epsinv, ld, pivots, info);
    if (info != 0) engine::TERMINATE("<SCREEN>:: ERROR IN INVERSION");
    // This must follow the inversion. The tiny diagonal keeps the reciprocal taken for the
    // printout finite, at 1e14.
    for (int j = 1; j <= n; ++j)
        if (v[static_cast<std::size_t>(j - 1)] == 0.0) out.epsinv[at(j, j, ld)] = cplx(1e-14, 0.0);

    for (int c = 1; c <= n; ++c)
        for (int r = 1; r <= n; ++r)
            out.scrw[at(r, c, ld)] = in.lscreen == 0 ? (r == c ? cplx(v[static_cast<std::size_t>(r - 1)], 0.0) : cplx{})
                                                     : v[static_cast<std::size_t>(r - 1)] * out.epsinv[at(r, c, ld)];

    for (int j = 1; j <= n; ++j) {
        const lattice::Vec3& g = in.qgplz[static_cast<std::size_t>(j - 1)];
        const double q2 = lattice::dot(g, g);
        const cplx em = cplx(1.0, 0.0) / out.epsinv[at(j, j, ld)];
        // Solves em = 1 + k2 / q2 for k2: q2 = 0.5 and em = 3 give k2 = 1. It stays complex so
        // that a negative value still has a square root.
        const cplx k2 = q2 * (em - 1.0);
        engine::write_line(" From Pi(" + kernels::format_I(j, 2) + "," + kernels::format_I(j, 2) +
                           ") found  response constants --->");
        engine::write_line(" Q=|q+G|  length (2pi/a) = (" + kernels::format_E(std::sqrt(q2), 14, 7) + "," +
                           kernels::format_E(0.0, 14, 7) + ")");
        engine::write_line(" Screened radius (2pi/a) = (" + pair_text(std::sqrt(k2)));
        engine::write_line(" Sqrt(Q^2+Ksc^2) (2pi/a) = (" + pair_text(std::sqrt(q2 + k2)));
        engine::write_line(" Dielectric Constant     = (" + pair_text(em));
    }
}

}  // namespace phonon_ptb
