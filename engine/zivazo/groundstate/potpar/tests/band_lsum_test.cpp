// The l-resolved weight of one state in the spheres: every (l, sort, k1, k2)
// against its sum written out over the atoms of the sort and m, with heads
// missing from some tail energies, sorts whose heads stop below their tails
// and the second spin's overlaps.
#include "potpar/band_lsum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

namespace potpar {
namespace {

// Fills the radial integrals and coefficients with reproducible, varied numbers and collects what
// LIB_BANDLSUM reports. Each reported weight is then compared with a direct sum, so that a swapped
// index, spin or conjugate shows up as a difference.
TEST(BandLSum, EveryWeightIsItsSumOverTheAtomsOfTheSortAndM) {
    OrbitalSetup setup;
    setup.nspin = 2;
    setup.nkapmax = 2;
    setup.lmaxtmax = 2;
    setup.lmaxbmax = 1;
    setup.sorts.resize(3);
    setup.sorts[0].lmaxb = 1, setup.sorts[0].lmaxt = 2;
    setup.sorts[1].lmaxb = 0, setup.sorts[1].lmaxt = 1;
    setup.sorts[2].lmaxb = -1, setup.sorts[2].lmaxt = -1;  // no one-centre expansion: left out
    // Sort 1 has two atoms, which exercises the division by the number of atoms; the others have
    // one each.
    setup.atom_sort = {0, 1, 0, 2};
    setup.nkap = {2};
    setup.sbasis.resize({3, 3, 2, 1});
    setup.sbasis(0, 0, 0, 0) = setup.sbasis(1, 0, 0, 0) = 1;  // s and p heads at tail energy 1
    setup.sbasis(0, 0, 1, 0) = 1;                              // s only at tail energy 2
    setup.sbasis(0, 1, 0, 0) = 1;                              // sort 2: one s head

    ParameterArrays a;
    // Dimensions are k1, k2, l, sort, a single orbital block, spin and panel. Arrays with a head
    // hold l = 0 and 1 only, and SPJJ also l = 2.
    for (auto* g : {&a.SPHH, &a.SPJH, &a.SPHJ}) g->resize({2, 2, 2, 3, 1, 2, 1});
    a.SPJJ.resize({2, 2, 3, 3, 1, 2, 1});
    // Runs on across all four arrays, so that no entry simply repeats the pattern of another
    // array.
    int n = 0;
    for (auto* g : {&a.SPHH, &a.SPJH, &a.SPHJ, &a.SPJJ})
        for (int t = 0; t < 2; ++t)
            for (int s = 0; s < 2; ++s)
                for (int l = 0; l < (g == &a.SPJJ ? 3 : 2); ++l)
                    for (int k2 = 0; k2 < 2; ++k2)
                        for (int k1 = 0; k1 < 2; ++k1, ++n) (*g)(k1, k2, l, t, 0, s, 0) = cplx(std::sin(0.7 * n), std::cos(1.3 * n));

    // The shift separates tails (3.0) from heads (0.0) of the same lm, atom and tail energy.
    const auto value = [](int lm, int atom, int kappa, double shift) {
        return cplx(std::sin(1.1 * lm + 0.5 * atom + 0.9 * kappa + shift), std::cos(0.3 * lm - 1.7 * atom + 0.2 * kappa + shift));
    };
    // Atoms and tail energies count from one in the callbacks, but from zero in the setup.
    const auto is_basis = [&](int l, int atom, int kappa) { return setup.is_basis(l, setup.atom_sort[std::size_t(atom - 1)], kappa - 1, 0); };
    StateCoefficients c;
    c.head = [&](int lm, int atom, int kappa) {
        // Recovers l from the one-based lm. Subtracting a half keeps the last m of a shell in that
        // shell: lm = 4 gives sqrt(3.5) ≈ 1.87 and l = 1, while lm = 5 gives 2.12 and l = 2.
        const int l = static_cast<int>(std::sqrt(lm - 0.5));
        // Asking for a head that does not exist fails the test at once, even if its contribution
        // would later be dropped.
        if (!is_basis(l, atom, kappa)) throw std::logic_error("head read where there is no orbital");
        return value(lm, atom, kappa, 0.0);
    };
    c.tail = [&](int lm, int atom, int kappa) { return value(lm, atom, kappa, 3.0); };

    std::map<std::tuple<int, int, int, int>, cplx> got;
    // Panel and spin are passed counting from one; the sum below reads the same entries at panel 0
    // and spin 1.
    LIB_BANDLSUM(setup, a, 1, 2, c, [&](int l, int sort, int k1, int k2, cplx w) { got[{l, sort, k1, k2}] = w; });

    std::size_t expected_count = 0;
    // Covers only the two sorts with an expansion: 3 · 4 weights for the first and 2 · 4 for the
    // second, 20 in all.
    for (int t = 0; t < 2; ++t) {
        const SortOrbitals& so = setup.sorts[std::size_t(t)];
        for (int l = 0; l <= so.lmaxt; ++l)
            for (int k1 = 1; k1 <= 2; ++k1)
                for (int k2 = 1; k2 <= 2; ++k2, ++expected_count) {
                    cplx sum = 0.0;
                    int atoms = 0;
                    for (int atom = 1; atom <= setup.natom(); ++atom) {
                        if (setup.atom_sort[std::size_t(atom - 1)] != t) continue;
                        ++atoms;
                        const bool h1 = is_basis(l, atom, k1), h2 = is_basis(l, atom, k2);
                        // One-based range of the 2l + 1 harmonics of this l, for example 2 to 4
                        // for l = 1.
                        for (int lm = l * l + 1; lm <= (l + 1) * (l + 1); ++lm) {
                            const cplx v1 = value(lm, atom, k1, 3.0), v2 = value(lm, atom, k2, 3.0);
                            // Tails enter the wave with a minus sign, so the tail-tail and
                            // head-head terms add and the two mixed terms subtract. The head tests
                            // also keep the short head arrays from being read at l = 2.
                            sum += a.SPJJ(k1 - 1, k2 - 1, l, t, 0, 1, 0) * std::conj(v1) * v2;
                            if (h1 && h2) sum += a.SPHH(k1 - 1, k2 - 1, l, t, 0, 1, 0) * std::conj(value(lm, atom, k1, 0.0)) * value(lm, atom, k2, 0.0);
                            if (h1) sum -= a.SPHJ(k1 - 1, k2 - 1, l, t, 0, 1, 0) * std::conj(value(lm, atom, k1, 0.0)) * v2;
                            if (h2) sum -= a.SPJH(k1 - 1, k2 - 1, l, t, 0, 1, 0) * std::conj(v1) * value(lm, atom, k2, 0.0);
                        }
                    }
                    const auto it = got.find({l, t + 1, k1, k2});
                    ASSERT_NE(it, got.end()) << "l " << l << " sort " << t + 1 << " k " << k1 << k2;
                    // The reported weight is the mean over the atoms of the sort, not their total.
                    EXPECT_NEAR(std::abs(it->second - sum / double(atoms)), 0.0, 1e-13)
                        << "l " << l << " sort " << t + 1 << " k " << k1 << k2;
                }
    }
    // Rules out additional keys, such as weights for the third sort or for l above a sort's lmaxt.
    EXPECT_EQ(got.size(), expected_count);
}

}  // namespace
}  // namespace potpar
