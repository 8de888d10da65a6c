// The band pass: the order of its panel and k-point work, where DMFT schemes
// and bands-only runs leave it, the chemical potential found by the
// tetrahedron count against the valence electron count, and the band-count
// check with the band window it hands to the next pass.

#include "bandmode/band_pass.h"

#include "cubic_mesh.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace bandmode {
namespace {

using engine::testing::run_until_stop;
using engine::testing::Stopped;

bool has_line(const Stopped& o, const std::string& line) {
    for (const auto& l : o.lines())
        if (l == line) return true;
    return false;
}

// Band energies E(band, spin, k) stored state-fastest as the pass keeps them.
struct Bands {
    int nband, nspin, norbs, nk;
    std::vector<double> e;
    Bands(int nband_, int nspin_, int norbs_, std::vector<std::vector<double>> per_state)
        : nband(nband_), nspin(nspin_), norbs(norbs_), nk(static_cast<int>(per_state[0].size())) {
        for (int k = 0; k < nk; ++k)
            for (const auto& s : per_state) e.push_back(s[static_cast<std::size_t>(k)]);
    }
    bands::BandTable table() const { return {e, nband * nspin, nband, nspin, norbs, nk}; }
};

TEST(CrossingBands, FilledAndEmptyBandsByRelativityCode) {
    struct Case {
        const char* what;
        Bands b;
        int first, last;
    };
    const Case cases[] = {
        {"one band crossing", Bands(3, 1, 1, {{-1.0, -0.8}, {-0.2, 0.3}, {0.5, 0.9}}), 2, 2},
        // E = EF at one k-point: the band is not fully filled.
        {"band touching EF", Bands(3, 1, 1, {{-1.0, 0.0}, {0.1, 0.2}, {0.5, 0.9}}), 1, 1},
        // Spin up has band 1 filled, spin down has it crossing: the smaller
        // first and the larger last of the two channels.
        {"two spins", Bands(3, 2, 1, {{-1, -0.9}, {-0.5, 0.5}, {-0.3, 0.4}, {0.2, 0.6}, {1, 2}, {1, 2}}), 1, 2},
        // Spinor states 1-2 filled, 3-4 crossing, 5-6 empty: band 2 crosses.
        {"spin-orbit", Bands(3, 2, 2, {{-1, -0.9}, {-1, -0.9}, {-0.5, 0.5}, {-0.4, 0.5}, {1, 2}, {1, 2}}), 2, 2},
    };
    for (const auto& c : cases) {
        const auto got = crossing_bands(c.b.table(), 0.0);
        EXPECT_EQ(got.first, c.first) << c.what;
        EXPECT_EQ(got.last, c.last) << c.what;
    }
}

TEST(BandCheck, WarnsOnMismatchKeepsTheWiderWindowAndPrintsGamma) {
    zivazo::RunState run;
    const Bands b(6, 1, 1, {{-1.0, -0.8}, {-0.2, 0.3}, {0.5, 0.9}, {1, 2}, {1.5, 2}, {2.25, 3}});
    FermiWindow w;
    // Input: no filled band and one crossing band; computed: one of each.
    const Stopped o = run_until_stop([&] { w = BND_BANDCHECK(run, b.table(), 0.0, 1, 1, {{0.5, 0, 0}, {0, 0, 0}}); });
    EXPECT_TRUE(has_line(o, "# of filled bands mismatches")) << o.printed;
    EXPECT_FALSE(has_line(o, "# of empty  bands mismatches")) << o.printed;
    EXPECT_TRUE(has_line(o, " # of fully filled bands =   1; input # =   0")) << o.printed;
    EXPECT_TRUE(has_line(o, " # of bands crossing Ef  =   1; input # =   1")) << o.printed;
    EXPECT_EQ(w.nbfirst, 1);
    EXPECT_EQ(w.nblast, 2);
    EXPECT_EQ(w.nbcross, 2);
    // The Gamma point is k-point 2: five energies on the first line.
    EXPECT_NE(o.printed.find(" Energy bands at the Gamma-point are\n"
                             "     -0.80000      0.30000      0.90000      2.00000      2.00000 \n"
                             "     3.00000 \n"),
              std::string::npos)
        << o.printed;
}

TEST(BandCheck, TwoSpinsPrintAGammaBlockPerSpin) {
    zivazo::RunState run;
    const Bands b(1, 2, 1, {{-1.0}, {-0.5}});
    const Stopped o = run_until_stop([&] { BND_BANDCHECK(run, b.table(), 0.0, 1, 1, {{0, 0, 0}}); });
    EXPECT_TRUE(has_line(o, " Energy bands at the Gamma-point for spin-up states are")) << o.printed;
    EXPECT_TRUE(has_line(o, " Energy bands at the Gamma-point for spin-dn states are")) << o.printed;
    EXPECT_TRUE(has_line(o, "     -0.50000")) << o.printed;
}

// A band pass whose work is recorded.
struct Recorder {
    std::vector<std::string> calls;
    BandPassSteps steps() {
        auto note = [this](std::string s) { calls.push_back(std::move(s)); };
        BandPassSteps s;
        s.open_panel = [=](int p) { note("open" + std::to_string(p)); };
        s.panel_parameters = [=](int p) { note("par" + std::to_string(p)); };
        s.k_matrices = [=](int k, int p, int m) { note("mat" + std::to_string(k) + std::to_string(p) + std::to_string(m)); };
        s.k_bands = [=](int k, int p, int m) { note("bnd" + std::to_string(k) + std::to_string(p) + std::to_string(m)); };
        s.k_sums = [=](int k, int p) { note("sum" + std::to_string(k) + std::to_string(p)); };
        s.close_panel = [=](int p) { note("close" + std::to_string(p)); };
        s.close_confile = [=](bool keep) { note(keep ? "con-keep" : "con-delete"); };
        s.read_stored_bands = [=] { note("enr"); };
        s.task_outputs = [=] { note("tasks"); };
        s.count = [=](double) { note("count"); return tetrahedra::TrialCount{2.0, 1.0}; };
        s.velocities = [=](double) { note("vel"); };
        s.open_reaccumulation = [=] { note("reopen"); };
        s.reaccumulate_point = [=](int k) { note("re" + std::to_string(k)); };
        s.close_reaccumulation = [=] { note("reclose"); };
        s.close_pass = [=] { note("symtos"); };
        return s;
    }
};

TEST(BandPass, RunsItsWorkInOrderAndLeavesWhereTheRunSays) {
    const Bands one(2, 1, 1, {{-1.0}, {1.0}});
    struct Case {
        const char* what;
        int npan, nk_tetra, source, confile, hub, lift, first, last;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> scf_tail = {"tasks", "count", "vel", "reopen", "re1", "reclose", "symtos"};
    auto with_tail = [&](std::vector<std::string> head) {
        head.insert(head.end(), scf_tail.begin(), scf_tail.end());
        return head;
    };
    const Case cases[] = {
        {"no panels", 0, 0, 0, 0, 0, 3, 1, 1, with_tail({"con-delete"})},
        {"one panel, kept CONFILE", 1, 1, 0, 2, 0, 3, 1, 1,
         with_tail({"open1", "par1", "mat110", "bnd110", "sum11", "close1", "con-keep"})},
        {"tetrahedron mesh pass first", 1, 2, 0, 0, 0, 3, 1, 1,
         with_tail({"open1", "par1", "mat111", "bnd111", "mat211", "bnd211", "con-delete", "mat110", "bnd110", "sum11",
                    "close1", "con-delete"})},
        {"stored bands", 1, 2, 2, 0, 0, 3, 1, 1,
         with_tail({"open1", "par1", "enr", "mat110", "bnd110", "sum11", "close1", "con-delete"})},
        {"DMFT scheme", 1, 1, 0, 0, 3, 3, 1, 1,
         {"open1", "par1", "mat110", "bnd110", "sum11", "close1", "con-delete"}},
        {"bands only", 1, 1, 0, 0, 0, 2, 1, 1,
         {"open1", "par1", "mat110", "bnd110", "sum11", "close1", "con-delete", "tasks"}},
        {"natef 0: no re-accumulation", 0, 0, 0, 0, 0, 3, 2, 1, {"con-delete", "tasks", "count", "vel", "symtos"}},
    };
    for (const auto& c : cases) {
        zivazo::RunState run;
        Recorder rec;
        BandPassInput in;
        in.npan = c.npan;
        in.nk = {1};
        in.nk_tetra = c.nk_tetra;
        in.stored_band_source = c.source;
        in.confile_flag = c.confile;
        in.hub_scheme = c.hub;
        in.lift = c.lift;
        in.input_first = c.first;
        in.input_last = c.last;
        in.nelec = 2.0;  // what the recorded count returns: found at once
        in.panel1_bands = [&] { return one.table(); };
        in.panel1_kpoints = {{0, 0, 0}};
        double ef = 0.0;
        FermiWindow w;
        const auto steps = rec.steps();
        const Stopped o = run_until_stop([&] { BND_BANDS(run, in, steps, ef, w); });
        EXPECT_FALSE(o.stopped) << c.what << ": " << o.message;
        EXPECT_EQ(rec.calls, c.calls) << c.what;
        EXPECT_EQ(o.printed.find("Start finding chemical potential") != std::string::npos, c.lift > 2 && c.hub <= 2)
            << c.what;
    }
}

// The window of the next pass covers the bands crossing EF and the bands
// the weights reach besides them: a band the tetrahedra's correction or a
// degenerate partner gives a weight is summed, not dropped.  Band 2 alone
// crosses EF at the pass's points.
TEST(BandPass, TheWindowReachesTheBandsTheWeightsReach) {
    const Bands four(4, 1, 1, {{-1.0, -0.8}, {0.5, 0.9}, {1.0, 1.2}, {2.0, 3.0}});
    struct Case {
        const char* what;
        CrossingBands weighted;
        int first, last;
    };
    const Case cases[] = {
        {"weights within the crossing band", {2, 2}, 2, 2},
        {"a weight on the band above", {2, 3}, 2, 3},
        {"every band short of filled somewhere", {1, 4}, 1, 4},
        {"no band short of filled", {0, 2}, 2, 2},
    };
    for (const auto& c : cases) {
        zivazo::RunState run;
        Recorder rec;
        BandPassInput in;
        in.npan = 0;
        in.nk = {1};
        in.input_first = 2;
        in.input_last = 2;
        in.nelec = 2.0;
        in.kfrm = KFRM_KEEP;
        in.panel1_bands = [&] { return four.table(); };
        in.panel1_kpoints = {{0.5, 0, 0}, {0.25, 0, 0}};
        BandPassSteps steps = rec.steps();
        steps.weighted_bands = [&] { return c.weighted; };
        double ef = 0.7;
        FermiWindow w;
        const Stopped o = run_until_stop([&] { BND_BANDS(run, in, steps, ef, w); });
        ASSERT_FALSE(o.stopped) << c.what << ": " << o.message;
        EXPECT_EQ(w.nbfirst, c.first) << c.what;
        EXPECT_EQ(w.nblast, c.last) << c.what;
        EXPECT_EQ(w.nbcross, c.last - c.first + 1) << c.what;
    }
}

// Points solved side by side in batches: every point's matrices are made
// and kept in k-point order before the batch's solve, and the band sums of
// each point still follow its own bands in k-point order, the last batch
// being shorter; the weights-mesh points go the same way without sums.
TEST(BandPass, BatchesKeepTheKPointOrderOfMatricesBandsAndSums) {
    const Bands one(2, 1, 1, {{-1.0}, {1.0}});
    zivazo::RunState run;
    Recorder rec;
    BandPassSteps steps = rec.steps();
    steps.k_stage = [&](int k, int p, int m) {
        rec.calls.push_back("keep" + std::to_string(k) + std::to_string(p) + std::to_string(m));
    };
    steps.k_solve = [&] { rec.calls.push_back("solve"); };
    steps.k_prepare = [&](int k, int p, int m) {
        rec.calls.push_back("prep" + std::to_string(k) + std::to_string(p) + std::to_string(m));
    };
    steps.k_build = [&] { rec.calls.push_back("build"); };
    steps.check_abort = [&] { rec.calls.push_back("poll"); };
    steps.batch = 2;
    BandPassInput in;
    in.nk = {3};
    in.nk_tetra = 4;
    in.lift = 2;
    in.panel1_bands = [&] { return one.table(); };
    in.panel1_kpoints = {{0, 0, 0}};
    double ef = 0.0;
    FermiWindow w;
    const Stopped o = run_until_stop([&] { BND_BANDS(run, in, steps, ef, w); });
    EXPECT_FALSE(o.stopped) << o.message;
    const std::vector<std::string> expected = {
        "open1", "par1",
        "prep111", "prep211", "build", "mat111", "keep111", "mat211", "keep211", "solve", "bnd111", "bnd211",
        "prep311", "prep411", "build", "mat311", "keep311", "mat411", "keep411", "solve", "bnd311", "bnd411",
        "con-delete",
        "prep110", "prep210", "build", "mat110", "keep110", "mat210", "keep210", "solve", "bnd110", "sum11", "poll",
        "bnd210", "sum21", "poll",
        "prep310", "build", "mat310", "keep310", "solve", "bnd310", "sum31", "poll",
        "close1", "con-delete", "tasks"};
    EXPECT_EQ(rec.calls, expected);
}

// The batches of a list are as many as the bound asks for and of equal
// sizes (to one point): a short last batch would keep most threads idle for
// as long as a full one takes, and the full ones hold more points' matrices
// than needed.
TEST(BandPass, BatchesOfAListAreOfEqualSizes) {
    struct Case {
        int points, bound;
        std::vector<int> sizes;
    };
    for (const Case& c : std::vector<Case>{{20, 16, {10, 10}},
                                           {20, 8, {7, 7, 6}},
                                           {16, 16, {16}},
                                           {17, 16, {9, 8}},
                                           {5, 16, {5}},
                                           {9, 3, {3, 3, 3}},
                                           {1, 4, {1}}}) {
        zivazo::RunState run;
        Recorder rec;
        BandPassSteps steps = rec.steps();
        // The points prepared for each build: a batch's preparations
        // follow the previous batch's sums.
        std::vector<int> sizes;
        bool new_batch = true;
        steps.k_prepare = [&](int, int, int) {
            if (new_batch) sizes.push_back(0);
            new_batch = false;
            ++sizes.back();
        };
        steps.k_sums = [&](int, int) { new_batch = true; };
        steps.k_stage = [](int, int, int) {};
        steps.k_solve = [] {};
        steps.k_build = [] {};
        steps.batch = c.bound;
        BandPassInput in;
        in.nk = {c.points};
        in.lift = 2;
        double ef = 0.0;
        FermiWindow w;
        const Stopped o = run_until_stop([&] { BND_BANDS(run, in, steps, ef, w); });
        EXPECT_FALSE(o.stopped) << o.message;
        EXPECT_EQ(sizes, c.sizes) << c.points << " points, at most " << c.bound << " a batch";
    }
}

// The chemical potential against the tetrahedron count of simple-cubic
// s bands: band 1 spans [-3, 3] and band 2, shifted by 7, spans [4, 10].
class ChemicalPotential : public ::testing::Test {
protected:
    static constexpr int n = 8;
    ChemicalPotential()
        : bands_(n, n, 2, 1, [](const std::array<double, 3>& k, int b, int) {
              return tetrahedra::testing::sc_s_band(k) + (b == 2 ? 7.0 : 0.0);
          }) {}

    Stopped pass(double nelec, int kfrm, double& ef) {
        BandPassInput in;
        in.npan = 0;
        in.kfrm = kfrm;
        in.nelec = nelec;
        in.input_first = 1;
        in.input_last = 1;
        in.panel1_bands = [this] {
            return bands::BandTable{bands_.ev, 2, 2, 1, 1, bands_.meshes.coarse.points};
        };
        BandPassSteps steps;
        const auto count = tetrahedron_count(bands_.meshes, bands_.settings, bands_.bands, bands_.weights, tally);
        steps.count = [&](double e) {
            const auto c = count(e);
            last_count = c.tos;
            return c;
        };
        FermiWindow w;
        return run_until_stop([&] { BND_BANDS(run, in, steps, ef, w); });
    }

    zivazo::RunState run;
    tetrahedra::testing::BandPassCase bands_;
    double last_count = -1.0;
    tetrahedra::WeightCheckTally tally;
};

TEST_F(ChemicalPotential, HalfFilledSymmetricBandHasItsLevelAtZero) {
    // E(k + (1/2,1/2,1/2)) = -E(k) on the mesh: one electron in the band puts
    // the level at the band centre.  An odd count never looks for a gap.
    double ef = -1.0;
    const Stopped o = pass(1.0, KFRM_FIND, ef);
    ASSERT_FALSE(o.stopped) << o.message;
    EXPECT_NEAR(ef, 0.0, 1e-6);
    EXPECT_NEAR(last_count, 1.0, 1e-8);
    EXPECT_EQ(o.printed.find("Semiconducting"), std::string::npos);
}

TEST_F(ChemicalPotential, FilledBandPutsTheLevelInTheGapAndReportsIt) {
    double ef = 0.0;
    const Stopped o = pass(2.0, KFRM_FIND, ef);
    ASSERT_FALSE(o.stopped) << o.message;
    EXPECT_NEAR(ef, 3.5, 1e-12);
    EXPECT_NEAR(last_count, 2.0, 1e-8);
    EXPECT_TRUE(has_line(o, " Semiconducting band structure discovered --------->")) << o.printed;
    EXPECT_TRUE(has_line(o, " dielectric gap value is      1.0000000 Ry ;     13.6058000 eV")) << o.printed;
}

TEST_F(ChemicalPotential, KeepCountsOnceAtTheGivenLevel) {
    // Above every band the count is two states per band.
    double ef = 20.0;
    const Stopped o = pass(1.0, KFRM_KEEP, ef);
    ASSERT_FALSE(o.stopped) << o.message;
    EXPECT_EQ(ef, 20.0);
    EXPECT_NEAR(last_count, 2.0 * 2, 1e-10);
    // The weights left behind fill both bands: two states each.
    EXPECT_NEAR(bands_.state_sum(1) + bands_.state_sum(2), 2.0 * 2, 1e-10);
    EXPECT_EQ(tally.integrations, 1);
    EXPECT_TRUE(tally.clean());
}

TEST(BandPassStops, NonFiniteValuesStopTheRunNamingTheStep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double energy, count;
    };
    const Case cases[] = {{"band energy", nan, 1.0}, {"chemical potential", -1.0, nan}};
    for (const auto& c : cases) {
        zivazo::RunState run;
        const Bands b(1, 1, 1, {{c.energy, 0.5}});
        BandPassInput in;
        in.npan = 0;
        in.nelec = 1.0;
        in.panel1_bands = [&] { return b.table(); };
        BandPassSteps steps;
        steps.count = [&](double) { return tetrahedra::TrialCount{c.count, c.count}; };
        double ef = 0.0;
        FermiWindow w;
        const Stopped o = run_until_stop([&] { BND_BANDS(run, in, steps, ef, w); });
        ASSERT_TRUE(o.stopped) << c.what;
        EXPECT_EQ(o.kind, engine::StopKind::fatal) << c.what;
        EXPECT_NE(o.message.find("Bands"), std::string::npos) << o.message;
        EXPECT_NE(o.message.find(c.what), std::string::npos) << o.message;
    }
}

}  // namespace
}  // namespace bandmode
