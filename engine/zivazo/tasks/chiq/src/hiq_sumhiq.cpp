/*
 * Averages the harmonic and tensor parts of hi over the symmetry operations listed for one
 * q-point, replacing the slice in place. For each pair of states the tensor's last two indices are
 * first made spherical, so that the l = 1 rotations can act on them. Both parts are summed over
 * the operations in scratch arrays, and only then divided by the number of operations and stored,
 * the tensor after its return to cubic indices.
 */
#include "chiq/hiq_sums.h"

#include "engine/run_stop.h"
#include "kernels/specfun.h"

namespace chiq {

namespace {

// The l = 1 blocks of the cubic-to-spherical matrix W(m, i) and of the
// spherical-to-cubic matrix W'(i, m), m = -1..1 from 0, i = 1..3 from 0.
struct CubicBlocks {
    // Both blocks are copied out of the full transformation tables, with m and i shifted to count
    // from 0.
    std::array<std::array<cplx, 3>, 3> W{}, Wp{};
    CubicBlocks() {
        std::vector<cplx> U(kernels::trans_table_size), T(kernels::trans_table_size);
        kernels::LIB_CUB2SPH(U);
        kernels::LIB_SPH2CUB(T);
        for (int m = -1; m <= 1; ++m)
            for (int i = 1; i <= 3; ++i) {
                W[std::size_t(m + 1)][std::size_t(i - 1)] = U[std::size_t(kernels::inv_trans_index(m, i, 1))];
                Wp[std::size_t(i - 1)][std::size_t(m + 1)] = T[std::size_t(kernels::trans_index(i, m, 1))];
            }
    }
};

}  // namespace

void HIQ_SUMHIQ(HiqArrays& hiq, int iq, int j, const QSymmetry& sym) {
    // An empty list would make the averaging factor below a division by zero.
    if (sym.slots.empty()) engine::stop_in("HIQ_SUMHIQ", {"The q-point has no symmetry operation to average over."});
    const HiqSizes& s = hiq.sizes();
    const int nb = s.nb(), nharm = s.nharm(), ld = nharm + 1;
    // Slots count from 1 and each owns ld consecutive entries, so slot g needs ld * g entries in
    // the table.
    for (int g : sym.slots)
        if (g < 1 || static_cast<std::size_t>(ld) * std::size_t(g) > sym.harm_trans.size())
            engine::stop_in("HIQ_SUMHIQ", {"Rotation slot " + std::to_string(g) + " lies outside the harmonic transformations."});
    // Built on the first call and shared by later ones, since it depends on no argument.
    static const CubicBlocks cub;
    auto D = [&](int g, int l, int r, int c) { return sym.harm_trans[std::size_t(harmonic_index(l, r, c) + ld * (g - 1))]; };
    std::vector<std::array<cplx, 9>> R;
    // The l = 1 matrices are fetched once here, in the order of sym.slots, so that index k serves
    // both lists in the loops over states.
    for (int g : sym.slots) R.push_back(sym.rotl1(g));
    const double f = 1.0 / static_cast<double>(sym.slots.size());

    std::vector<double> E1(static_cast<std::size_t>(ld));
    for (int m = 1; m <= nb; ++m)
        for (int n = 1; n <= nb; ++n) {
            // The tensor part with its last two indices spherical.
            double E2[3][3][3] = {}, E3[3][3][3] = {};
            for (int a = 0; a < 3; ++a)
                for (int u1 = 0; u1 < 3; ++u1)
                    for (int u2 = 0; u2 < 3; ++u2) {
                        // The first index a stays as it is; only b and c are turned into u1 and
                        // u2.
                        double v = 0.0;
                        for (int b = 0; b < 3; ++b)
                            for (int c = 0; c < 3; ++c)
                                v += hiq.imtr(n, m, iq, j, a + 1, b + 1, c + 1) *
                                     (cub.W[std::size_t(u1)][std::size_t(b)] * cub.W[std::size_t(u2)][std::size_t(c)]).real();
                        E2[a][u1][u2] = v;
                    }
            std::fill(E1.begin(), E1.end(), 0.0);
            for (std::size_t k = 0; k < sym.slots.size(); ++k) {
                const int g = sym.slots[k];
                // Harmonic 0 is added unrotated once for each operation, so the factor f turns the
                // sum back into a mean.
                E1[0] += hiq.hilm(n, m, iq, j, 0);
                for (int l = 0; l <= s.lwave; ++l)
                    for (int r = 0; r <= 2 * l; ++r)
                        for (int c = 0; c <= 2 * l; ++c) {
                            // Element (r, c) takes conj(D(r, u)) D(c, w) times the old element (u,
                            // w). Blocks of different l do not mix.
                            double v = 0.0;
                            for (int u = 0; u <= 2 * l; ++u)
                                for (int w = 0; w <= 2 * l; ++w)
                                    v += hiq.hilm(n, m, iq, j, harmonic_index(l, u, w)) *
                                         (std::conj(D(g, l, r, u)) * D(g, l, c, w)).real();
                            E1[std::size_t(harmonic_index(l, r, c))] += v;
                        }
                const auto& Rg = R[k];
                for (int a = 0; a < 3; ++a)
                    for (int v1 = 0; v1 < 3; ++v1)
                        for (int v2 = 0; v2 < 3; ++v2) {
                            // Rg holds the new index fastest, v1 + 3 * u1, and acts once on each
                            // of the two spherical indices.
                            double v = 0.0;
                            for (int u1 = 0; u1 < 3; ++u1)
                                for (int u2 = 0; u2 < 3; ++u2)
                                    v += E2[a][u1][u2] * (Rg[std::size_t(v1 + 3 * u1)] * Rg[std::size_t(v2 + 3 * u2)]).real();
                            E3[a][v1][v2] += v;
                        }
            }
            // The store waits until all operations are summed, because each of them reads the
            // unrotated values from hiq.
            for (int h = 0; h <= nharm; ++h) hiq.hilm(n, m, iq, j, h) = f * E1[std::size_t(h)];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    for (int c = 0; c < 3; ++c) {
                        double v = 0.0;
                        for (int u1 = 0; u1 < 3; ++u1)
                            for (int u2 = 0; u2 < 3; ++u2)
                                v += E3[a][u1][u2] *
                                     (cub.Wp[std::size_t(b)][std::size_t(u1)] * cub.Wp[std::size_t(c)][std::size_t(u2)]).real();
                        hiq.imtr(n, m, iq, j, a + 1, b + 1, c + 1) = f * v;
                    }
        }
}

}  // namespace chiq
