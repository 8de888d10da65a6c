#include "bands/k_matrix_symmetry.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "kernels/specfun.h"
#include "numkernels/space_group.h"
#include "potpar/basis_positions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <span>

namespace bands {

namespace {

// A rotated k-point that differs from k by a reciprocal lattice vector
// differs by integers in the lattice coordinates.
constexpr double kLatticeTolerance = 1e-8;
// The operations keep the overlap to rounding (1e-13 of its largest element
// in the examples).
constexpr double kOverlapTolerance = 1e-8;

}  // namespace

KMatrixSymmetry::KMatrixSymmetry(const numkernels::SpaceGroup& group, const harmonics::RotationData& rotations,
                                 const lattice::Mat3& lattice, const potpar::BasisPositions& basis, int nspin)
    : group_(group), rot_(rotations), lattice_(lattice), basis_(basis), nspin_(nspin) {
    orbitals_.assign(static_cast<std::size_t>(basis.nlmto), {-1, -1, -1, 0});
    for (int k = 0; k < basis.nkap; ++k)
        for (int a = 0; a < basis.natom; ++a)
            for (int l = 0; (l + 1) * (l + 1) <= basis.nlm; ++l)
                for (int m = -l; m <= l; ++m) {
                    const int p = basis(l * (l + 1) + m, a, k, 0);
                    if (p < 0) continue;
                    if (l > rot_.lrotg) active_ = false;
                    orbitals_[static_cast<std::size_t>(p)] = {a, k, l, m};
                }
    if (rot_.U.empty() || group_.NGRP < 1) active_ = false;
}

std::vector<int> KMatrixSymmetry::little_group(const lattice::Vec3& k, bool* boundary) const {
    std::vector<int> ops;
    if (boundary) *boundary = false;
    for (int g = 1; g <= group_.NGRP; ++g) {
        const auto d1 = rot_.u(group_.irgrp(g)).subspan(static_cast<std::size_t>(harmonics::lblock_offset(1)), 9);
        double mk[3];
        kernels::LIB_ROTVEC(k[0], k[1], k[2], mk[0], mk[1], mk[2], d1, 2);
        bool keeps = true, shifted = false;
        for (int i = 0; i < 3 && keeps; ++i) {
            double x = 0.0;
            for (int c = 0; c < 3; ++c) x += (mk[c] - k[static_cast<std::size_t>(c)]) * lattice_[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
            keeps = std::abs(x - std::round(x)) <= kLatticeTolerance;
            shifted = shifted || std::round(x) != 0.0;
        }
        if (!keeps) continue;
        ops.push_back(g);
        if (boundary && shifted) *boundary = true;
    }
    return ops;
}

void KMatrixSymmetry::apply(const lattice::Vec3& k, std::vector<cplx>& h, const std::vector<cplx>& o) const {
    if (!active_) return;
    // Where every operation takes k to itself, not to k + K, the plane-wave
    // sets and the Taylor phases are kept by the little group, and so are the
    // matrices (to 1e-12 of their largest element): only points on the zone
    // boundary are averaged.
    bool boundary = false;
    const std::vector<int> ops = little_group(k, &boundary);
    if (!boundary) return;
    const int nb = basis_.nlmto;
    const std::size_t n = static_cast<std::size_t>(nspin_) * static_cast<std::size_t>(nb);
    // One operation's U as columns of at most 2l + 1 entries: for column c
    // the rows row[c][i] with the values value[c][i].
    struct Column {
        int count = 0;
        std::size_t row[7];
        cplx value[7];
    };
    std::vector<Column> u(n);
    std::vector<cplx> sum_h(n * n), sum_o(n * n), x(n * n);
    auto conjugate_add = [&](const std::vector<cplx>& m, std::vector<cplx>& sum) {
        // x = m U, then sum += U† x; every column of U has 2l + 1 entries.
        for (std::size_t c = 0; c < n; ++c) {
            const Column& col = u[c];
            cplx* xc = x.data() + n * c;
            for (std::size_t r = 0; r < n; ++r) {
                cplx acc = 0.0;
                for (int i = 0; i < col.count; ++i) acc += m[r + n * col.row[i]] * col.value[i];
                xc[r] = acc;
            }
        }
        for (std::size_t c = 0; c < n; ++c) {
            const cplx* xc = x.data() + n * c;
            for (std::size_t r = 0; r < n; ++r) {
                const Column& col = u[r];
                cplx acc = 0.0;
                for (int i = 0; i < col.count; ++i) acc += std::conj(col.value[i]) * xc[col.row[i]];
                sum[r + n * c] += acc;
            }
        }
    };
    for (const int g : ops) {
        const std::span<const cplx> blocks = rot_.u(group_.irgrp(g));
        for (int s = 0; s < nspin_; ++s)
            for (int p = 0; p < nb; ++p) {
                const Orbital& orb = orbitals_[static_cast<std::size_t>(p)];
                const int image = group_.ipatom(orb.atom + 1, g) - 1;
                const auto t = group_.rdc(orb.atom + 1, g);
                const double kt = k[0] * t[0] + k[1] * t[1] + k[2] * t[2];
                const cplx phase = std::exp(cplx(0.0, -2.0 * std::numbers::pi * kt));
                Column& col = u[static_cast<std::size_t>(p + s * nb)];
                col.count = 0;
                for (int mp = -orb.l; mp <= orb.l; ++mp) {
                    const int r = basis_(orb.l * (orb.l + 1) + mp, image, orb.kappa, 0);
                    // The stored blocks are those of the inverse rotation: D(R) = D(R⁻¹)†.
                    const cplx d = std::conj(blocks[static_cast<std::size_t>(harmonics::lblock_index(orb.l, orb.m, mp))]);
                    if (r < 0 || d == cplx{}) continue;
                    col.row[col.count] = static_cast<std::size_t>(r + s * nb);
                    col.value[col.count++] = d * phase;
                }
            }
        conjugate_add(h, sum_h);
        conjugate_add(o, sum_o);
    }
    const double w = 1.0 / static_cast<double>(ops.size());
    // The overlap has no part that breaks the symmetry: the operations must
    // keep it.  If they do not, they do not belong to this basis, and an
    // average would mix unrelated orbitals.
    double moved = 0.0, size = 0.0;
    for (std::size_t i = 0; i < n * n; ++i) {
        moved = std::max(moved, std::abs(sum_o[i] * w - o[i]));
        size = std::max(size, std::abs(o[i]));
    }
    if (moved > kOverlapTolerance * size)
        engine::stop_in("BND_KMATS", {" The space group does not keep the overlap matrix at k = (" + std::to_string(k[0]) + ", " +
                                          std::to_string(k[1]) + ", " + std::to_string(k[2]) + "): its elements move by " +
                                          std::to_string(moved) + ".",
                                      " The operations do not fit the basis of the cell."});
    for (std::size_t i = 0; i < n * n; ++i) h[i] = sum_h[i] * w;
}

}  // namespace bands
