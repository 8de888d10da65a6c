// The per-pair steps of the phonon band pass on a real band pass: the
// aluminium-like one-atom fcc cell of the band mode's response tests.
//
// Translation.  Moving every atom of the crystal by the same u moves the
// potential and the basis with it: no band energy changes, and the moving
// basis's first-order matrices <psi_k| dH - e dO |psi_k'> vanish.  In a cell
// of one atom the displacement of that atom at q = 0 is such a translation,
// so each matrix the pass forms at q = 0 must vanish, the moving heads'
// terms cancelling the moving expansion centre's.  The heads' terms alone
// set the scale.
//
// Group of q.  At q = X the matrices of a pair (k', k' + q) and of its image
// (h k', h k' + q) under an element h of the group of q hold the same
// states, rotated, and the three displacement components mix unitarily:
// the sum over the components of the squared matrix norms is the same for
// every point of one star of the group of q.  A pair whose structure
// constants were carried by another element than its coefficients breaks
// it.
#include "phononmode/phonon_pass_binding.h"

#include "bandmode/chi_task.h"
#include "bandmode/response_records.h"
#include "response_pass_fixture.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace phononmode {
namespace {

using bandmode::testing::kPar;
using bandmode::testing::PassAtGamma;
using engine::testing::run_until_stop;

// The kept pass of the cell and the coefficient tables of one wave vector.
struct PhononCell {
    PassAtGamma g;
    kmesh::QTables q;
    lrt_kernel::CoefficientTables tables;

    PhononCell(int nspin, const kmesh::Vec3& qv) : g(nspin, bandmode::testing::kAluminium) {
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        const kmesh::GroupOps ops = kmesh::group_ops(rot);
        bandmode::ResponseWeightsInput r;
        r.kmesh = &g.cell.mesh;
        r.b = g.cell.geometry.B;
        r.ops = &ops;
        r.group = &g.cell.group;
        r.volume = kPar * kPar * kPar / 4.0;
        r.q = qv;
        engine::testing::CapturedOutput quiet;
        q = bandmode::response_q_tables(r);
        tables = bandmode::coefficient_tables(*g.work, g.kept.file.get(), g.cell.mesh, q, g.cell.group, 1);
    }

    PhononPassBinding binding() {
        PhononPassBinding b;
        b.pass = g.work.get();
        b.tables = &tables;
        b.group = &g.cell.group;
        b.gaunt = &g.cell.gnt;
        b.mode = 1;
        return b;
    }
};

double largest(const responsesums::PairMatrix& m) {
    double x = 0.0;
    for (cplx v : m.v) x = std::max(x, std::abs(v));
    return x;
}

double squared_norm(const responsesums::PairMatrix& m) {
    double x = 0.0;
    for (cplx v : m.v) x += std::norm(v);
    return x;
}

// The moving heads' part of the matrices of component mu at the work's pair:
// the site terms without the displaced atom's own tails and expansion.
std::pair<double, double> heads_alone(PhononPairWork& w, int mu) {
    responsesums::CoefficientTable no_tails = w.tail1;
    std::fill(no_tails.v.begin(), no_tails.v.end(), cplx());
    phonons::StructureConstants no_centre = w.sdkkq;
    std::fill(no_centre.v.begin(), no_centre.v.end(), cplx());
    phonons::SiteTermInput s = w.site;
    s.tail1 = s.tail2 = &no_tails;
    s.sdkkq = &no_centre;
    phonons::SiteTerms d = w.d1;
    phonons::PHN_D1SITE(1, s, d);
    responsesums::PairMatrix a, b;
    phonons::PHN_D1BAND(mu, w.band, *w.files.one_centre, d, a, b);
    return {largest(a), largest(b)};
}

TEST(PhononPassBinding, DisplacingTheOnlyAtomAtGammaIsATranslation) {
    for (int nspin : {1, 2}) {
        SCOPED_TRACE("spins " + std::to_string(nspin));
        PhononCell cell(nspin, {0.0, 0.0, 0.0});
        phonon_ptb::PhononPassSteps steps;
        const std::shared_ptr<PhononPairWork> w = bind_phonon_pass(cell.binding(), steps);
        const std::vector<int> task{1, 1, 1};
        phonon_ptb::PhononPassShape shape;
        shape.LRTMODE = 1;
        shape.natom = 1;
        shape.TASK = task;
        shape.nkpan = {cell.tables.nkpt.at(0)};
        shape.NSTARQ = cell.q.NSTAR;
        shape.KQSEL = [&](int s, int j) { return cell.q.kstar(s, j); };
        int pairs = 0;
        double worst = 0.0, smallest_scale = 1e300;
        const auto bound = steps.kernel;
        steps.kernel = [&](int mu, int iptb, int j, int s, int p) {
            bound(mu, iptb, j, s, p);
            ++pairs;
            const std::size_t n = PhononPairWork::slot(mu, iptb);
            const auto [sa, sb] = heads_alone(*w, mu);
            smallest_scale = std::min({smallest_scale, sa, sb});
            worst = std::max({worst, largest(w->ptbmata[n]) / sa, largest(w->ptbmatb[n]) / sb});
            // The kernel's start is the same matrices, row k + q, column k.
            for (int r = 1; r <= w->dvmat[n].size(); ++r)
                for (int c = 1; c <= w->dvmat[n].size(); ++c)
                    worst = std::max(worst, std::abs(w->dvmat[n](r, c)) / sa);
        };
        const auto run = run_until_stop([&] { phonon_ptb::PHN_DELBND(shape, steps); });
        ASSERT_FALSE(run.stopped) << run.message << run.printed;
        EXPECT_EQ(pairs, 3 * cell.tables.nkpt.at(0));
        EXPECT_GT(smallest_scale, 1e-3);
        EXPECT_LT(worst, 1e-8);
    }
}

TEST(PhononPassBinding, PairsOfOneStarOfTheGroupOfXHaveOneMatrixNorm) {
    PhononCell cell(1, {0.0, 0.0, 1.0});
    ASSERT_GT(cell.q.NSTAR, 1);
    phonon_ptb::PhononPassSteps steps;
    const std::shared_ptr<PhononPairWork> w = bind_phonon_pass(cell.binding(), steps);
    const int nk = cell.tables.nkpt.at(0);
    int compared = 0, moved = 0;
    double worst = 0.0, smallest = 1e300;
    const auto run = run_until_stop([&] {
        steps.panel_parameters(1);
        for (int ik = 1; ik <= nk; ++ik)
            for (int c = 1; c <= cell.q.NSTAR; ++c) {
                const std::vector<int>& members = cell.q.ISTAR.at(static_cast<std::size_t>(c - 1));
                std::vector<double> norm_a, norm_b;
                for (int g : members) {
                    cell.tables.star_op.at(static_cast<std::size_t>(c - 1)) = g;
                    steps.coefficients(ik, c, 1);
                    double a = 0.0, b = 0.0;
                    for (int mu = -1; mu <= 1; ++mu) {
                        steps.kernel(mu, 1, ik, c, 1);
                        a += squared_norm(w->ptbmata[PhononPairWork::slot(mu, 1)]);
                        b += squared_norm(w->ptbmatb[PhononPairWork::slot(mu, 1)]);
                    }
                    norm_a.push_back(a);
                    norm_b.push_back(b);
                    moved += g != members.front();
                }
                for (const auto* v : {&norm_a, &norm_b}) {
                    const auto [lo, hi] = std::minmax_element(v->begin(), v->end());
                    smallest = std::min(smallest, *lo);
                    worst = std::max(worst, (*hi - *lo) / *hi);
                }
                cell.tables.star_op.at(static_cast<std::size_t>(c - 1)) = members.front();
                ++compared;
            }
        steps.close_panel_files(1);
    });
    ASSERT_FALSE(run.stopped) << run.message << run.printed;
    EXPECT_GT(compared, 0);
    EXPECT_GT(moved, 0);
    EXPECT_GT(smallest, 1e-6);
    EXPECT_LT(worst, 1e-8);
}

}  // namespace
}  // namespace phononmode
