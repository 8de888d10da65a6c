/*
 * Turns stored response densities from the magnetization axes they were written with to the run's
 * current ones. Each active pair of files is read, its stored axes are compared with the run's,
 * and where a sort differs axis_turn builds a 4 by 4 matrix per sort. That matrix mixes the four
 * (spin, channel) components at each radial point, matrix element and plane wave, after which both
 * files are written back.
 */
#include "lrt_chi/density_axes.h"

#include "harmonics/basis_matrices.h"
#include "harmonics/rotation_blocks.h"

#include <cmath>

namespace lrt_chi {

namespace {

using Real3 = std::array<std::array<double, 3>, 3>;  // [row][column]

// The turn by θ about y, then by φ about z: z onto the direction (θ, φ).
Real3 turn(double theta, double phi) {
    const double ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
    return {{{cp * ct, -sp, cp * st}, {sp * ct, cp, sp * st}, {-st, 0.0, ct}}};
}

// An absolute tolerance on each component. The vectors are not normalized first, so parallel axes
// of different length count as different.
bool same(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    for (int k = 0; k < 3; ++k)
        if (std::fabs(a[static_cast<std::size_t>(k)] - b[static_cast<std::size_t>(k)]) > 1e-7) return false;
    return true;
}

using Turn = std::array<cplx, 16>;

// The inputs are copied first because the results overwrite them. F is stored by columns, element
// (k, j) at k + 4j, and the arguments stand for (spin, channel) = (1,1), (2,1), (1,2), (2,2) in
// that order; B in axis_turn relies on it.
void apply(const Turn& F, cplx& x1, cplx& x2, cplx& x3, cplx& x4) {
    const cplx x[4] = {x1, x2, x3, x4};
    cplx y[4] = {};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) y[k] += F[static_cast<std::size_t>(k + 4 * j)] * x[j];
    x1 = y[0];
    x2 = y[1];
    x3 = y[2];
    x4 = y[3];
}

}  // namespace

std::array<cplx, 16> axis_turn(const std::array<double, 3>& stored, const std::array<double, 3>& current) {
    double tc = 0.0, pc = 0.0, ts = 0.0, ps = 0.0;
    harmonics::LIB_POLANG(current, tc, pc);
    harmonics::LIB_POLANG(stored, ts, ps);
    const Real3 rc = turn(tc, pc), rs = turn(ts, ps);
    Real3 M{};
    // M = Rc Rsᵀ: the transpose undoes the stored turn before the current one is made, so the
    // stored axis lands on the current axis. Equal axes give the unit matrix.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                M[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] +=
                    rc[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] * rs[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
    const harmonics::Mat3 P = harmonics::LIB_P2CUB1(), Ph = harmonics::LIB_P2CUB2();
    auto p = [](const harmonics::Mat3& m, int i, int j) { return m[static_cast<std::size_t>(i + 3 * j)]; };
    // Q = P† M P on the spherical components.
    cplx Q[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    Q[i][j] += p(Ph, i, k) * M[static_cast<std::size_t>(k)][static_cast<std::size_t>(l)] * p(P, l, j);
    // B: x -> (x(1,2), x(1,1) − x(2,1), x(2,2), x(1,1) + x(2,1)); A = B⁻¹.
    const double B[4][4] = {{0, 0, 1, 0}, {1, -1, 0, 0}, {0, 0, 0, 1}, {1, 1, 0, 0}};
    // For example x(1,1) = 3 and x(2,1) = 1 give the difference 2 and the sum 4; rows 0 and 1 of A
    // return (2 + 4)/2 = 3 and (4 − 2)/2 = 1.
    const double A[4][4] = {{0, 0.5, 0, 0.5}, {0, -0.5, 0, 0.5}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    cplx Q4[4][4] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) Q4[i][j] = Q[i][j];
    // The sum of the two spins is a scalar under rotation: it passes unchanged and does not mix
    // with the three vector components.
    Q4[3][3] = 1.0;
    Turn F{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            cplx s{};
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l) s += A[i][k] * Q4[k][l] * B[l][j];
            F[static_cast<std::size_t>(i + 4 * j)] = s;
        }
    return F;
}

void LRT_DROROT(int mode, const SphereSizes& sizes, const PlaneWaveSizes& waves, const std::vector<AxisPair>& active,
                const std::array<double, 3>& q) {
    // With one orbital channel there are no off-diagonal components to mix. This return comes
    // before any file is opened.
    if (sizes.norbs == 1 || mode <= 1 || mode == 5) return;
    if (sizes.nspin != 2) engine::stop_in("LRT_DROROT", {"Spin-off-diagonal densities need two spin channels."});
    for (const AxisPair& pair : active) {
        DroFiles dro(DroLayout(sizes, {{DroLayout::kMainUnit, pair.drofile}}));
        dro.layout().q() = q;
        dro.call(DroLayout::kMainUnit, 'R', 'A', 'A');
        DpsFiles dps(DpsLayout(waves, {{DpsLayout::kMainUnit, pair.dpsfile}}));
        dps.call(DpsLayout::kMainUnit, 'R', 'A', 'A');
        // Axes given with the pair take precedence over those in the file header. The header's are
        // there only once the read above has been made.
        const std::vector<std::array<double, 3>>& stored = pair.stored_axes.empty() ? dro.layout().axmag0() : pair.stored_axes;
        if (stored.size() < static_cast<std::size_t>(sizes.nsort))
            engine::stop_in("LRT_DROROT", {"The stored axes of " + pair.drofile.string() + " hold " +
                                           std::to_string(stored.size()) + " sorts of " + std::to_string(sizes.nsort) + "."});
        bool changed = false;
        for (int t = 0; t < sizes.nsort; ++t) changed = changed || !same(sizes.axmag[static_cast<std::size_t>(t)], stored[static_cast<std::size_t>(t)]);
        // When all axes agree, neither file is rewritten.
        if (!changed) continue;

        // Entry t belongs to sort t, counted from 1; entry 0 is kept for the interstitial plane
        // waves.
        std::vector<Turn> F(static_cast<std::size_t>(sizes.nsort + 1));
        bool alike = true;
        for (int t = 0; t < sizes.nsort; ++t) {
            F[static_cast<std::size_t>(t + 1)] = axis_turn(stored[static_cast<std::size_t>(t)], sizes.axmag[static_cast<std::size_t>(t)]);
            // A single turn fits the interstitial only if all sorts share both the stored and the
            // current axis, so both sets are compared with the first sort's.
            alike = alike && same(sizes.axmag[static_cast<std::size_t>(t)], sizes.axmag[0]) && same(stored[static_cast<std::size_t>(t)], stored[0]);
        }
        if (alike) {
            F[0] = F[1];
        } else {
            // The interstitial keeps its charge only.
            F[0] = {};
            for (int s = 0; s < 2; ++s) {
                // Both diagonal components become their mean and the off-diagonal ones zero: 3 and
                // 1 turn into 2 and 2, which keeps the sum 4.
                F[0][static_cast<std::size_t>(s + 4 * 0)] = 0.5;
                F[0][static_cast<std::size_t>(s + 4 * 1)] = 0.5;
            }
        }
        DroLayout& d = dro.layout();
        for (char g : {'D', 'T', 'G'})
            for (int a = 1; a <= sizes.natom; ++a) {
                const int t = sizes.sort_of[static_cast<std::size_t>(a - 1)];
                const Turn& f = F[static_cast<std::size_t>(t)];
                const int lv = sizes.lmaxv[static_cast<std::size_t>(t - 1)], nr = sizes.nrad[static_cast<std::size_t>(t - 1)];
                // The loops stop at the sort's own lmax and last radial point; array entries
                // beyond them are not turned.
                for (int L = 1; L <= (lv + 1) * (lv + 1); ++L)
                    for (int r = 0; r <= nr; ++r)
                        apply(f, d.rad(g, r, L, a, 1, 1), d.rad(g, r, L, a, 2, 1), d.rad(g, r, L, a, 1, 2), d.rad(g, r, L, a, 2, 2));
                for (int e = 1; e <= lblocked_length(sizes.lmaxb[static_cast<std::size_t>(t - 1)]); ++e)
                    apply(f, d.mat(g, e, a, 1, 1), d.mat(g, e, a, 2, 1), d.mat(g, e, a, 1, 2), d.mat(g, e, a, 2, 2));
            }
        DpsLayout& w = dps.layout();
        for (char g : {'D', 'T'})
            for (int i = 0; i <= waves.nplw; ++i) apply(F[0], w.at(g, i, 1, 1), w.at(g, i, 2, 1), w.at(g, i, 1, 2), w.at(g, i, 2, 2));
        // The sphere header is written with the run's axes, so a later comparison against the
        // header finds them equal and does not turn the densities twice.
        dro.call(DroLayout::kMainUnit, 'W', 'A');
        dps.call(DpsLayout::kMainUnit, 'W', 'A');
    }
}

}  // namespace lrt_chi
