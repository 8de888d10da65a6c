/*
 * Builds a local frame for a given axis as a real rotation R and a spin-1/2 matrix U, and projects
 * complex vectors onto it. Both come from the same two polar angles, and the frame is returned
 * only after R and U are shown to agree; a mismatch ends in TERMINATE.
 */
#include "bandmode/magnetisation_frames.h"

#include "engine/run_stop.h"
#include "harmonics/rotation_blocks.h"

#include <cmath>

namespace bandmode {

namespace {

using cplx = std::complex<double>;
using M2 = std::array<std::array<cplx, 2>, 2>;
constexpr cplx I{0.0, 1.0};

M2 product(const M2& a, const M2& b) {
    M2 c{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
}

M2 adjoint(const M2& a) {
    M2 c{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) c[i][j] = std::conj(a[j][i]);
    return c;
}

}  // namespace

LocalFrame local_frame(const std::array<double, 3>& axis) {
    LocalFrame f;
    harmonics::LIB_POLANG(std::span<const double, 3>(axis), f.theta, f.phi);
    const double ct = std::cos(f.theta), st = std::sin(f.theta), cp = std::cos(f.phi), sp = std::sin(f.phi);
    // Columns are the local x, y and z axes in global coordinates; the third is the unit vector
    // along the axis.
    f.R = {{{cp * ct, -sp, cp * st}, {sp * ct, cp, sp * st}, {-st, 0.0, ct}}};
    const double c = std::cos(f.theta / 2.0), s = std::sin(f.theta / 2.0);
    f.U = {{{c, -s * std::exp(-I * f.phi)}, {s * std::exp(I * f.phi), c}}};

    const cplx em = std::exp(-I * f.phi), ep = std::exp(I * f.phi);
    // U leaves the phase of phi in the transverse matrices. At theta = 0, U is the identity while
    // R still turns x and y by phi, so plain Pauli matrices would fail here.
    const std::array<M2, 3> reference{{{{{0.0, em}, {ep, 0.0}}}, {{{0.0, -I * em}, {I * ep, 0.0}}}, {{{1.0, 0.0}, {0.0, -1.0}}}}};
    for (int j = 0; j < 3; ++j) {
        // Pauli vector projected on column j of R.
        const M2 S{{{f.R[2][j], f.R[0][j] - I * f.R[1][j]}, {f.R[0][j] + I * f.R[1][j], -f.R[2][j]}}};
        const M2 M = product(adjoint(f.U), product(S, f.U));
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 2; ++k)
                if (std::abs(M[i][k] - reference[static_cast<std::size_t>(j)][i][k]) > 1e-8)
                    engine::TERMINATE("<ORBMAG>: Wrong phase");
    }
    return f;
}

// Applies the transpose of R, so v along the frame's axis ends up in out[2] alone.
std::array<std::complex<double>, 3> local_components(const LocalFrame& f, const std::array<std::complex<double>, 3>& v) {
    std::array<cplx, 3> out{};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) out[static_cast<std::size_t>(j)] += std::conj(f.R[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)]) * v[static_cast<std::size_t>(k)];
    return out;
}

}  // namespace bandmode
