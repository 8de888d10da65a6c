// The full mode's plane-wave sums made with the ground state's rows and
// columns on the difference box against the plain pair sums of every
// product: the same terms, so the same values to rounding.

#include "phonon_ptb/step_rows.h"

#include "step_cell.h"

#include "phonon_ptb/dynamical_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace phonon_ptb {
namespace {

using testing::StepCell;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Every wave of every series with a value of its own, so that every pair
// of waves adds to the sums.
void fill_every_wave(StepCell& c) {
    // Waves run from 0 to NPLW, hence the + 1. This replaces the constructor's coefficients, which
    // stop at wave 18, but does not rebuild the sphere expansions made from them, so only
    // plane-wave sums should be compared afterwards.
    const std::size_t n = at(c.pw.NPLW + 1);
    for (int s = 0; s < StepCell::nspin; ++s)
        for (std::size_t g = 0; g < n; ++g) {
            const double x = 0.37 * static_cast<double>(g) + 0.9 * s;
            // A slow decay, 1 at the first wave and 1/2 at wave 20, so the late waves still count
            // in the sums.
            const double fall = 1.0 / (1.0 + 0.05 * static_cast<double>(g));
            c.rho0[g + n * at(s)] = fall * cplx(0.3 + 0.1 * std::sin(1.7 * x), 0.2 * std::cos(2.3 * x));
            c.v0[g + n * at(s)] = fall * cplx(-0.5 + 0.15 * std::cos(0.9 * x), 0.1 * std::sin(3.1 * x));
            c.drho[g + n * at(s)] = fall * cplx(0.2 * std::cos(1.1 * x), 0.25 + 0.1 * std::sin(0.6 * x));
            c.dv[g + n * at(s)] = fall * cplx(0.1 + 0.2 * std::sin(2.7 * x), -0.15 * std::cos(1.9 * x));
        }
}

// Runs the whole set of sums by one of the two routes. Both routes get the same series and the
// same order of calls; on_box only decides whether the prepared rows and sums are handed over or
// null pointers are.
std::vector<cplx> terms(StepCell& c, int potential_slot, bool on_box) {
    const StepTermInputs in = c.inputs(kPulayFull);
    const std::size_t n = at(c.pw.NPLW + 1);
    // A view into the cell's own vectors, not a copy: they must not be resized while the series
    // made from it are in use.
    auto part = [n](const std::vector<cplx>& f, int s) { return std::span<const cplx>(f).subspan(n * at(s), n); };
    const SeriesOf series = [&](int s, int) {
        return ProductSeries{part(c.rho0, s), part(c.v0, s), part(c.drho, s), part(c.dv, s)};
    };
    // The ground-state part alone, with the two first-order series left empty.
    const SeriesOf ground = [&](int s, int) { return ProductSeries{part(c.rho0, s), part(c.v0, s), {}, {}}; };
    // Starts at zero and is passed through every call below, so one array holds the result of all
    // perturbations.
    std::vector<cplx> W(9 * at(StepCell::natom * StepCell::natom) * kPieceSlots, cplx{});
    const DifferenceSums sums(c.pw);
    const GroundRows rows(in, sums, 1, ground, potential_slot > 0);
    for (int inuc = 1; inuc <= StepCell::natom; ++inuc)
        for (int mu = -1; mu <= 1; ++mu)
            if (c.task[at((mu + 1) + 3 * (inuc - 1))] > 0)
                plane_wave_terms(in, mu, inuc, 1, series, 1, potential_slot, W, true, on_box ? &rows : nullptr);
    // Called once, after the loop, since it takes no perturbation; it is given the difference sums
    // themselves, not the rows.
    ground_plane_wave_terms(in, 1, ground, 1, potential_slot, W, on_box ? &sums : nullptr);
    return W;
}

TEST(StepRows, RowsOnTheDifferenceBoxGiveThePairSums) {
    const std::vector<lattice::Vec3> scattered{{0, 0, 0},   {1, 0, 0},   {0, 2, 0},  {0, 0, -1},  {1, 1, 1},
                                               {-2, 1, 0},  {1, -1, 2},  {0, 1, -2}, {-1, -1, 1}, {2, 0, 1},
                                               {-1, 2, -1}, {1, -2, -1}, {2, 2, -1}, {-2, -1, 2}};
    struct Case {
        std::string name;
        bool scattered_waves;
        std::array<double, 3> q;
        int potential_slot;
    };
    // With q = 0 the zero difference vector stays zero after the shift by q; the other cases have
    // fractional q, so there K + q never vanishes.
    const std::vector<Case> cases{
        {"8^3 mesh, q off the axes, both slots", false, {0.1, -0.2, 0.15}, 2},
        {"8^3 mesh, q off the axes, density slot alone", false, {0.1, -0.2, 0.15}, 0},
        {"8^3 mesh, q = 0", false, {0, 0, 0}, 2},
        {"scattered waves (large difference set)", true, {0.25, 0.0, -0.1}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StepCell c = k.scattered_waves ? StepCell(1, scattered) : StepCell();
        // Can be set after construction because the constructor expands only the unshifted
        // ground-state series; inputs() reads q later.
        c.q = k.q;
        c.task = {1, 0, 1, 0, 3, 1};  // mu = -1, +1 of atom 1; 0, +1 of atom 2
        fill_every_wave(c);
        const std::vector<cplx> pairs = terms(c, k.potential_slot, false), box = terms(c, k.potential_slot, true);
        double largest = 0;
        for (const cplx& x : pairs) largest = std::max(largest, std::abs(x));
        // Sets the scale for the tolerance and makes sure that the sums compared are not all
        // negligible.
        ASSERT_GT(largest, 1e-2);
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            // The bound is relative to the largest element, not to each one: a small element may
            // be left over from cancelling large terms, and its rounding error follows their size.
            // A largest value of 0.5 allows 5e-13 everywhere.
            EXPECT_LT(std::abs(box[i] - pairs[i]), 1e-12 * largest) << "element " << i << ": " << box[i] << " vs " << pairs[i];
            if (pairs[i] != cplx{}) ++nonzero;
        }
        EXPECT_GT(nonzero, 0u);
    }
}

}  // namespace
}  // namespace phonon_ptb
