// CHITET and its WGTFILE.  The Lindhard numbers come from
// tests/reference/lindhard.py (closed form and scipy quadrature agree).

#include "lrt_chi/chitet.h"

#include "free_bands.h"

#include "engine/memory_book.h"
#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "tetrahedra/band_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <filesystem>
#include <fstream>

namespace lrt_chi {
namespace {

using testing::FreeBands;

namespace fs = std::filesystem;

// Sums of the file's arrays over every record (of their moduli, when no
// record may hold anything but zero).
struct Sums {
    std::vector<double> total;  // the layout's reals, summed
    WeightRecordLayout layout{1, 0};
    WgtHeader header;
    std::int64_t records = 0;
};

Sums sum_file(const fs::path& path, int states, int lwave, bool moduli = false) {
    Sums s{{}, WeightRecordLayout(states, lwave), {}, 0};
    WgtFileReader in(path);
    s.header = in.header();
    s.total.assign(static_cast<std::size_t>(s.layout.reals), 0.0);
    std::vector<double> r(s.total.size());
    const std::int64_t bytes = static_cast<std::int64_t>(fs::file_size(path));
    s.records = bytes / (static_cast<std::int64_t>(s.header.record_units) * 4) - 1;
    for (std::int64_t n = 2; n <= s.records + 1; ++n) {
        in.read(n, r);
        for (std::size_t x = 0; x < r.size(); ++x) s.total[x] += moduli ? std::fabs(r[x]) : r[x];
    }
    return s;
}

class ChiTet : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("chitet");
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path run(FreeBands& f, double w, const std::string& name = "wgt") {
        f.settings.scratch = dir / name;
        return CHITET(f.q, w, f.meshes, f.bands, f.settings);
    }
};

// The bare susceptibility of the free-electron gas, -(P1 - P2) summed over
// the zone, against the Lindhard function within 1%, and the q = 0 limit
// (P3 - P4, the Fermi-surface part) against the density of states N(E_F).
// A weight mesh of 36^3 meets the 1% bound (errors 0.4 to 0.8%; 0.8 to
// 1.7% at 24^3); the band mesh does not enter the zone sums.
constexpr double kFermiDos = 0.9068996821;
struct LindhardCase {
    int shift;  // q = shift / 36 b1
    double chi;
};
class Lindhard : public ChiTet, public ::testing::WithParamInterface<LindhardCase> {};

TEST_P(Lindhard, FunctionOfTheFreeElectronGas) {
    const LindhardCase c = GetParam();
    FreeBands f;
    f.ndiv = 12;
    f.ndiw = 36;
    f.shift = c.shift;
    f.build();
    const Sums s = sum_file(run(f, 0.0), 1, 0);
    const auto& L = s.layout;
    const double chi = -(s.total[L.p(1, 1, 1)] - s.total[L.p(1, 1, 2)] + s.total[L.p(1, 1, 3)] - s.total[L.p(1, 1, 4)]);
    EXPECT_NEAR(chi, c.chi, 0.01 * c.chi);
    // The zone shares add up to the zone, and the band table's DOS at k
    // and at k + q are the same free-electron DOS.
    EXPECT_NEAR(s.total[0], 2.0, 1e-12);
    EXPECT_NEAR(s.total[L.b(1, 3)], kFermiDos, 0.01 * kFermiDos);
    EXPECT_NEAR(s.total[L.b(1, 4)], s.total[L.b(1, 3)], 1e-12);
    if (c.shift == 0) {
        EXPECT_NEAR(-(s.total[L.p(1, 1, 3)] - s.total[L.p(1, 1, 4)]), s.total[L.b(1, 3)], 1e-12);
    }
}

// x = q / 2k_F = 0, 0.25, 0.5, 0.75.
INSTANTIATE_TEST_SUITE_P(ChiTet, Lindhard,
                         ::testing::Values(LindhardCase{0, kFermiDos}, LindhardCase{3, 0.8877632121},
                                           LindhardCase{6, 0.8270740168}, LindhardCase{9, 0.7108085300}),
                         [](const auto& info) { return "shift" + std::to_string(info.param.shift); });

// At a small frequency the resonance weights over W are the double-delta
// weights (Im chi / W -> the Fermi-surface double delta), and both are the
// free-electron pi / (q V_BZ).
TEST_F(ChiTet, ResonanceOverFrequencyIsTheDoubleDelta) {
    FreeBands f;
    f.ndiv = 12;
    f.ndiw = 36;
    f.shift = 6;  // x = 0.5
    f.build();
    const double w = 1e-4;
    const Sums s = sum_file(run(f, w), 1, 0);
    const auto& L = s.layout;
    const double dd = s.total[L.i(1, 1, 3)];
    EXPECT_NEAR(s.total[L.i(1, 1, 1)] / w, dd, 0.01 * dd);
    EXPECT_NEAR(dd, 2.7206990464, 0.02 * 2.7206990464);
    // S repeats I3, H1 and the J = 0 plane of H4 its harmonic products.
    EXPECT_DOUBLE_EQ(s.total[L.s(1, 1)], dd);
    EXPECT_DOUBLE_EQ(s.total[L.h1(1, 1, 1)], s.total[L.h4(1, 1, 3, 1)]);
    // The traces of the velocity products give the transport form I4.
    double trace = 0.0;
    for (int a = 1; a <= 3; ++a)
        trace += s.total[L.v(1, 1, 1, a, a)] + s.total[L.v(1, 1, 2, a, a)] - 2.0 * s.total[L.v(1, 1, 3, a, a)];
    EXPECT_NEAR(trace, s.total[L.i(1, 1, 4)], 1e-9 * std::fabs(trace));
}

// At q = 0 a state paired with itself (and with the other spin channel of
// the same unpolarised band) has f - f = 0: it adds nothing to Im chi at
// any frequency, so nothing to Im chi / W as W -> 0 either, nor to the
// double-delta, harmonic and velocity weights that repeat it.  The pairs
// of the two bands, a rigid shift apart, never meet on the Fermi surface.
// Only as q -> 0 along a direction does the double delta of a band with
// itself grow, as 1 / q (the free-electron pi / (q V_BZ) of the test
// above), so q = 0 itself has no finite limit to take but this one.
TEST_F(ChiTet, StatePairedWithItselfAtZeroWaveVectorHasNoImaginaryPart) {
    FreeBands f;
    f.ndiv = 4;
    f.ndiw = 8;
    f.nband = 2;
    f.nspin = 2;
    f.offsets = {0.0, 0.06};
    f.ef = 0.3;
    f.build();
    for (double w : {0.0, 0.002}) {
        SCOPED_TRACE(w);
        const Sums s = sum_file(run(f, w, "wgt" + std::to_string(w)), 4, 0, true);
        const auto& L = s.layout;
        for (int j = 1; j <= 4; ++j)
            for (int jq = 1; jq <= 4; ++jq) {
                SCOPED_TRACE(std::to_string(j) + " " + std::to_string(jq));
                for (int c = 1; c <= 4; ++c) {
                    EXPECT_EQ(s.total[L.i(j, jq, c)], 0.0) << "I plane " << c;
                    for (int m = 0; m <= L.q; ++m) EXPECT_EQ(s.total[L.h4(j, jq, c, m)], 0.0) << "H4 plane " << c;
                }
                EXPECT_EQ(s.total[L.s(j, jq)], 0.0);
                for (int m = 0; m <= L.q; ++m) EXPECT_EQ(s.total[L.h1(j, jq, m)], 0.0);
                for (int p = 1; p <= 3; ++p)
                    for (int a = 1; a <= 3; ++a)
                        for (int b = 1; b <= 3; ++b) EXPECT_EQ(s.total[L.v(j, jq, p, a, b)], 0.0);
            }
        // The Fermi surface is there: the band table holds its DOS.
        EXPECT_GT(s.total[L.b(1, 3)], 0.1);
    }
}

// At q = 0 and zero frequency each band pair's susceptibility weights
// are worked out once and its reversal takes them exchanged and negated:
// record by record they are the weights worked out for every pair, as a
// frequency too small to move any energy difference (1e-300) has them.
// Two bands of different curvature that cross inside the Fermi sphere,
// so that E_n - E_m varies over every tetrahedron and has both signs; two
// spins, so that a state also pairs with the other spin of its band.
TEST_F(ChiTet, ReversedPairsAtZeroWaveVectorAreTheirPartnersWeights) {
    FreeBands f;
    f.ndiv = 4;
    f.ndiw = 8;
    f.nband = 2;
    f.nspin = 2;
    f.curvatures = {1.0, 0.5};
    f.offsets = {0.0, 0.03};
    f.build();
    const fs::path taken = run(f, 0.0, "taken");
    const fs::path worked = run(f, 1e-300, "worked");
    const int states = 4;
    const WeightRecordLayout L(states, 0);
    WgtFileReader a(taken), b(worked);
    const std::int64_t records = f.meshes.npts;
    std::vector<double> ra(static_cast<std::size_t>(L.reals)), rb(ra.size());
    // The largest pair weight, the largest miss of any value, and the
    // largest sum of a pair's weight and its reversal's.
    double largest = 0.0, miss = 0.0, reversed = 0.0;
    for (std::int64_t n = 2; n <= records + 1; ++n) {
        a.read(n, ra);
        b.read(n, rb);
        for (std::size_t x = 0; x < ra.size(); ++x) miss = std::max(miss, std::fabs(ra[x] - rb[x]));
        for (int j = 1; j <= states; ++j)
            for (int jq = 1; jq <= states; ++jq)
                for (int plane : {1, 2}) {
                    largest = std::max(largest, std::fabs(ra[static_cast<std::size_t>(L.p(j, jq, plane))]));
                    // Band 1 (states 1, 2) against band 2 (states 3, 4) and back.
                    if (j <= 2 && jq >= 3) {
                        const double own = rb[static_cast<std::size_t>(L.p(j, jq, plane))];
                        const double back = rb[static_cast<std::size_t>(L.p(jq, j, 3 - plane))];
                        reversed = std::max(reversed, std::fabs(own + back));
                    }
                }
    }
    ASSERT_GT(largest, 1e-6) << "no pair weights: the fixture holds no Fermi-level pairs";
    EXPECT_LE(miss, 1e-13 * largest);
    EXPECT_LE(reversed, 1e-13 * largest);
}

// Record numbering, record length and header items as readers expect them:
// L = 0 gives records of 48 N^2 + 4 N + 1 reals, L = 2 of 218 N^2 + 4 N + 1.
TEST_F(ChiTet, FileLayoutAndHeader) {
    EXPECT_EQ(WeightRecordLayout(3, 0).reals, 48 * 9 + 12 + 1);
    EXPECT_EQ(WeightRecordLayout(3, 2).reals, 218 * 9 + 12 + 1);
    EXPECT_EQ(WeightRecordLayout(3, 1).reals, (5 * 10 + 43) * 9 + 12 + 1);
    FreeBands f;
    f.ndiv = 2;
    f.ndiw = 4;
    f.shift = 1;
    f.nband = 2;
    f.nspin = 2;
    f.offsets = {0.0, 0.05};
    f.build();
    f.settings.spin_orbit = 2;
    const double w = 0.003;
    const fs::path path = run(f, w);
    const int N = 4;
    const std::int64_t reals = 48 * N * N + 4 * N + 1;
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(path)), (1 + 8) * reals * 8);
    WgtFileReader in(path);
    const WgtHeader& h = in.header();
    EXPECT_TRUE(in.header_complete());
    EXPECT_EQ(h.record_units, 2 * reals);
    EXPECT_EQ(h.ndiv, (std::array<int, 3>{2, 2, 2}));
    EXPECT_EQ(h.npts, 8);
    EXPECT_EQ(h.filled, 2);
    EXPECT_EQ(h.empty, 1);
    EXPECT_EQ(h.nspin, 2);
    EXPECT_EQ(h.spin_orbit, 2);
    EXPECT_EQ(h.broad, 0.01);
    EXPECT_EQ(h.w, w);
    EXPECT_EQ(h.q, f.q);
    EXPECT_EQ(h.ndiw, (std::array<int, 3>{4, 4, 4}));
    EXPECT_EQ(h.reciprocal[0][0], -1.0);
    // The first 13 items stand where the 13-item readers look for them.
    const std::string bytes = engine::testing::read_file(path);
    std::int32_t units = 0, ndiv3 = 0;
    double broad = 0, wfile = 0;
    std::memcpy(&units, bytes.data(), 4);
    std::memcpy(&ndiv3, bytes.data() + 12, 4);
    std::memcpy(&broad, bytes.data() + 44, 8);
    std::memcpy(&wfile, bytes.data() + 52, 8);
    EXPECT_EQ(units, 2 * reals);
    EXPECT_EQ(ndiv3, 2);
    EXPECT_EQ(broad, 0.01);
    EXPECT_EQ(wfile, w);
    // Each record carries its k-point's zone share: 1/8 of the zone with
    // the spin factor 1 of two spins.
    std::vector<double> r(static_cast<std::size_t>(reals));
    for (int n = 2; n <= 9; ++n) {
        in.read(n, r);
        EXPECT_NEAR(r[0], 1.0 / 8.0, 1e-15) << n;
    }
    const auto beyond = engine::testing::run_until_stop([&] { in.read(10, r); });
    EXPECT_TRUE(beyond.stopped);
}

// The band table B of NDIW = NDIV is the band pass's own occupation and DOS
// weights of each k-point (the fine tetrahedra are the coarse ones), both
// with the spin factor 2 / nspin.
TEST_F(ChiTet, BandTableIsTheBandPassWeights) {
    for (int nspin : {1, 2}) {
        FreeBands f;
        f.ndiv = 6;
        f.ndiw = 6;
        f.nspin = nspin;
        f.build();
        f.settings.ef = 0.4;  // a Fermi surface that crosses the mesh cells
        const fs::path path = run(f, 0.0, "wgt" + std::to_string(nspin));
        tetrahedra::BandPassMeshes bp;
        bp.coarse.div = f.meshes.ndiv;
        bp.coarse.step = f.meshes.ndiv_step;
        bp.coarse.map = f.meshes.kpoint;
        bp.coarse.points = f.meshes.npts;
        bp.fine = bp.coarse;
        bp.corners = f.meshes.corners;
        bp.lattice_constant = f.meshes.lattice_constant;
        tetrahedra::BandPassSettings settings;
        settings.nspin = nspin;
        tetrahedra::BandPassBands bands{1, f.bands.energies, f.bands.energies};
        tetrahedra::BandWeights weights;
        engine::testing::run_until_stop([&] { tetrahedra::BND_TTRINT(0.4, 1, bp, settings, bands, weights); });
        WgtFileReader in(path);
        const WeightRecordLayout L(nspin, 0);
        std::vector<double> r(static_cast<std::size_t>(L.reals));
        for (int ip = 1; ip <= f.meshes.npts; ++ip) {
            in.read(ip + 1, r);
            for (int s = 1; s <= nspin; ++s) {
                EXPECT_NEAR(r[static_cast<std::size_t>(L.b(s, 1))], weights.tos(s, ip), 1e-14) << ip;
                EXPECT_NEAR(r[static_cast<std::size_t>(L.b(s, 3))], weights.dos(s, ip), 1e-13) << ip;
            }
        }
    }
}

// A kept WGTFILE is used only for the run it was made for: the same run
// keeps it untouched, another q, mesh or Fermi level (or a file of the
// 13-item header) makes it again and says which field differs.
TEST_F(ChiTet, KeptFileIsCheckedAndRebuiltOnMismatch) {
    FreeBands f;
    f.ndiv = 2;
    f.ndiw = 4;
    f.shift = 1;
    f.build();
    f.settings.wgtfile = dir / "case.wgt";
    f.settings.wgtfile_flag = 1;
    CHITET(f.q, 0.0, f.meshes, f.bands, f.settings);
    const std::string made = engine::testing::read_file(f.settings.wgtfile);
    f.settings.wgtfile_flag = 2;
    {
        // Marked so that a rewrite would show.
        std::fstream mark(f.settings.wgtfile, std::ios::in | std::ios::out | std::ios::binary);
        mark.seekp(-1, std::ios::end);
        mark.put('\x7f');
    }
    const auto kept = engine::testing::run_until_stop([&] { CHITET(f.q, 0.0, f.meshes, f.bands, f.settings); });
    EXPECT_FALSE(kept.stopped);
    EXPECT_EQ(kept.printed, "");
    EXPECT_EQ(engine::testing::read_file(f.settings.wgtfile).back(), '\x7f');

    // Each change before the fixture is built, or to its meshes after.
    struct Case {
        const char* field;
        std::function<void(FreeBands&)> change;
        std::function<void(FreeBands&)> after = [](FreeBands&) {};
    } cases[] = {
        {"(q)", [](FreeBands& g) { g.shift = 2; }},
        {"(Fermi level)", [](FreeBands& g) { g.ef = 0.09; }},
        {"(band energies)", [](FreeBands& g) { g.offsets = {1e-6}; }},
        {"(ndiw(:))", [](FreeBands& g) { g.ndiw = 8; g.shift = 2; }},
        {"(lattice constant)", [](FreeBands&) {}, [](FreeBands& g) { g.meshes.lattice_constant *= 1.01; }},
        {"(lattice vectors)", [](FreeBands&) {}, [](FreeBands& g) { g.meshes.ndiv_step[0][0] *= 1.01; }},
    };
    for (const Case& c : cases) {
        FreeBands g;
        g.ndiv = 2;
        g.ndiw = 4;
        g.shift = 1;
        c.change(g);
        g.build();
        c.after(g);
        g.settings.wgtfile = f.settings.wgtfile;
        g.settings.wgtfile_flag = 2;
        const auto again = engine::testing::run_until_stop([&] { CHITET(g.q, 0.0, g.meshes, g.bands, g.settings); });
        EXPECT_FALSE(again.stopped) << again.message;
        EXPECT_NE(again.printed.find("WGTFILE " + g.settings.wgtfile.string() + " does not fit the run " + c.field),
                  std::string::npos)
            << c.field << again.printed;
        EXPECT_EQ(read_wgt_header(g.settings.wgtfile)->energy_digest, expected_header(g.q, 0.0, g.meshes, g.bands, g.settings).energy_digest);
        // Back to the first run's file for the next case.
        ChiSettings make = f.settings;
        make.wgtfile_flag = 1;
        CHITET(f.q, 0.0, f.meshes, f.bands, make);
        EXPECT_EQ(engine::testing::read_file(f.settings.wgtfile), made);
    }
    // A file of the 13-item header: only its first 60 bytes are known.
    std::string old = made;
    std::fill(old.begin() + 60, old.begin() + WgtHeader::kBytes, '\0');
    std::ofstream(f.settings.wgtfile, std::ios::binary) << old;
    const auto short_header = engine::testing::run_until_stop([&] { CHITET(f.q, 0.0, f.meshes, f.bands, f.settings); });
    EXPECT_NE(short_header.printed.find("does not fit the run (q)"), std::string::npos) << short_header.printed;
    EXPECT_EQ(engine::testing::read_file(f.settings.wgtfile), made);
}

// A scratch file left by a killed run is replaced, not refused.
TEST_F(ChiTet, StaleScratchFileIsReplaced) {
    FreeBands f;
    f.ndiv = 2;
    f.ndiw = 2;
    f.build();
    std::ofstream(dir / "wgt") << "left by a killed run";
    const auto r = engine::testing::run_until_stop([&] { run(f, 0.0); });
    EXPECT_FALSE(r.stopped) << r.message;
    EXPECT_EQ(fs::file_size(dir / "wgt"), static_cast<std::uintmax_t>(9 * 53 * 8));
}

// Meshes that cannot be integrated stop the run before anything is written.
TEST_F(ChiTet, MeshesThatCannotBeIntegratedStop) {
    struct Case {
        const char* what;
        std::function<void(FreeBands&)> spoil;
        const char* line;
    } cases[] = {
        {"ndiw not a multiple", [](FreeBands& g) { g.meshes.ndiw = {4, 4, 3}; }, "INIFILE ndiw(:) = 4 4 3 is not a multiple of ndiv(:) = 2 2 2"},
        {"ndiw below ndiv", [](FreeBands& g) { g.meshes.ndiw = {1, 1, 1}; }, "is not a multiple of ndiv(:)"},
        {"flat tetrahedron",
         [](FreeBands& g) {
             for (int x = 0; x < 3; ++x) {
                 g.meshes.ndiv_step[2][x] = g.meshes.ndiv_step[0][x] + g.meshes.ndiv_step[1][x];
                 g.meshes.ndiw_step[2][x] = g.meshes.ndiw_step[0][x] + g.meshes.ndiw_step[1][x];
             }
         },
         "<DELTET>:: INTERNAL ERROR: W=0"},
        {"k-point outside", [](FreeBands& g) { g.meshes.kpoint[3] = 9; }, "Band-mesh point 4 has k-point 9"},
        {"k+q index outside", [](FreeBands& g) { g.meshes.kq_index[0] = 0; }, "without a band energy at k or at k+q"},
    };
    for (const Case& c : cases) {
        FreeBands g;
        g.ndiv = 2;
        g.ndiw = 4;
        g.build();
        c.spoil(g);
        const auto r = engine::testing::run_until_stop([&] { run(g, 0.0, "bad"); });
        EXPECT_TRUE(r.stopped) << c.what;
        EXPECT_NE((r.printed + r.message).find(c.line), std::string::npos) << c.what << ": " << r.printed << r.message;
        EXPECT_FALSE(fs::exists(dir / "bad")) << c.what;
    }
}

// The memory book carries the slot estimate and the records while CHITET
// runs and nothing afterwards; the peak names the routine.
TEST_F(ChiTet, MemoryIsBookedAndGivenBack) {
    FreeBands f;
    f.ndiv = 2;
    f.ndiw = 2;
    f.build();
    f.settings.scratch = dir / "wgt";
    engine::MemoryBook book;
    CHITET(f.q, 0.0, f.meshes, f.bands, f.settings, &book);
    EXPECT_EQ(book.current(), 0.0);
    EXPECT_EQ(book.peak_routine(), "<CHI_CHITET> Subroutine");
    EXPECT_NEAR(book.peak(), engine::MemoryBook::megabytes(chitet_slot_bytes(1, 0) + 8.0 * 8 * 53), 1e-12);
}

// Past the budget of records in hand the tetrahedra are integrated in
// passes, each completing a share of the records: every record takes its
// terms in the same order, so the file is the same byte for byte, and the
// memory book carries no more records than the budget.  The run without a
// budget holds more records than the largest budget here.
TEST_F(ChiTet, RecordBudgetLeavesTheFileAsItIs) {
    FreeBands f;
    f.ndiv = 4;
    f.ndiw = 8;
    f.shift = 1;
    f.nband = 2;
    f.offsets = {0.0, 0.03};
    f.build();
    const double w = 0.02;
    const double record = 8.0 * static_cast<double>(WeightRecordLayout(2, 0).reals);
    const double slots = chitet_slot_bytes(2, 0);
    f.settings.scratch = dir / "whole";
    engine::MemoryBook whole_book;
    CHITET(f.q, w, f.meshes, f.bands, f.settings, &whole_book);
    const std::string whole = engine::testing::read_file(f.settings.scratch);
    EXPECT_GT(whole_book.peak(), engine::MemoryBook::megabytes(slots + 20 * record));
    for (int budget : {1, 5, 20}) {
        f.settings.record_budget_bytes = static_cast<std::size_t>(budget * record);
        f.settings.scratch = dir / ("budget" + std::to_string(budget));
        engine::MemoryBook book;
        CHITET(f.q, w, f.meshes, f.bands, f.settings, &book);
        EXPECT_TRUE(engine::testing::read_file(f.settings.scratch) == whole) << budget;
        EXPECT_LE(book.peak(), engine::MemoryBook::megabytes(slots + budget * record) + 1e-12) << budget;
        EXPECT_EQ(book.current(), 0.0);
    }
}

}  // namespace
}  // namespace lrt_chi
