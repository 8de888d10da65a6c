// The Broyden mixing of the first-order density: when a pair's history
// starts, steps and restarts over the iterations; the first mixing step is
// the linear mix of the entering and the output density for every spin and
// channel (sphere components above the l limit keep the output), the local
// matrices take the same mix, and the report's induced charge is the moment
// of the mixed density.

#include "lrt_loop/density_mixing.h"

#include "response_cell.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/unique_temp_path.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lrt_chi {
namespace {

using lrt_scf::cplx;
using lrt_scf::testing::Cell;
using lrt_scf::testing::make_cell;

// Hands out the density of the current call (set by the test) and counts
// reads and writes.
class FakeFiles : public PairDensityFiles {
public:
    void read_density(int, int, ResponsePair& p) override {
        ++reads;
        p.f.rho_mt = current.rho_mt;
        p.f.rho_pw = current.rho_pw;
        p.dd = dd;
    }
    void write_density(int, int, const ResponsePair& p) override {
        ++writes;
        written = p;
    }
    lrt_scf::FirstOrderFields current;
    zivazo::hub::LocalSet dd;
    ResponsePair written;
    int reads = 0, writes = 0;
};

// Fills every component of the pair with c(spin, channel)·g(i, lm) for a
// smooth radial g, and the plane waves likewise.
void fill(const lrt_scf::ResponseGeometry& geo, lrt_scf::FirstOrderFields& f, double scale) {
    f.allocate(geo);
    for (int ch = 0; ch < geo.norbs; ++ch)
        for (int s = 0; s < geo.nspin; ++s) {
            const cplx c = scale * cplx(1.0 + 0.5 * s - 0.3 * ch, 0.2 * (s + 1) + ch);
            for (int a = 0; a < geo.natom; ++a)
                for (int lm = 1; lm <= geo.nlm(); ++lm)
                    for (int i = 0; i <= geo.nrad_of(a); ++i) {
                        const double r = geo.mesh->r(i, geo.sort_of(a));
                        f.rho_mt(i, lm - 1, a, s, ch) = c * (lm == 1 ? r * r : 0.1 * lm * r) * (1.0 + 0.2 * a);
                    }
            for (int g = 0; g <= geo.nplw(); ++g) f.rho_pw(g, s, ch) = c * cplx(0.01 * g, -0.02);
        }
}

class DensityMixingTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& f : files_) std::filesystem::remove(f);
    }
    MixingInputs inputs(const lrt_scf::ResponseGeometry& geo) {
        MixingInputs in;
        in.geo = &geo;
        // One file per pair, named once.
        in.history_file = [this](int my, int iptb) {
            auto& name = names_[{my, iptb}];
            if (name.empty()) {
                name = engine::testing::unique_temp_path("mixdbrd" + std::to_string(my) + std::to_string(iptb));
                files_.push_back(name);
            }
            return name;
        };
        in.sort_name = {"Cu", "O"};
        return in;
    }
    std::vector<std::filesystem::path> files_;
    std::map<std::pair<int, int>, std::filesystem::path> names_;
};

// A pair with Broyden start 1 and history length 4, the one of a pair
// whose l limit is negative: reads, writes, MTER, the l limit the density
// updates see, and the restart line, call by call.
TEST_F(DensityMixingTest, HistoryStartsStepsAndRestarts) {
    Cell c = make_cell(1.0, 1, 1, 2.0, 60, 0.1);
    c.geo.scheme = lrt_scf::kBandResponse;
    MixingInputs in = inputs(c.geo);
    in.nptb = 2;
    std::map<std::pair<int, int>, PairBroyden> settings{{{2, 1}, {1, 1, 0.3, 0}}, {{2, 2}, {-1, 0, 0.3, 0}}};
    DensityMixing mix(4);
    FakeFiles files;
    struct Call {
        int iter, code, reads, writes, mter, lbroy;
        bool restart_line, report;
    };
    const Call calls[] = {
        {1, 1, 0, 0, 0, -1, false, false},  // before the Broyden start: skipped, l limit −1
        {1, 2, 0, 0, 0, -1, false, false},
        {2, 1, 1, 0, 0, 1, false, false},   // the history starts: nothing written or printed
        {2, 2, 2, 1, 1, 1, false, true},
        {3, 1, 2, 1, 1, 1, false, false},   // code 1 within a history does nothing
        {3, 2, 3, 2, 2, 1, false, true},
        {4, 1, 3, 2, 2, 1, false, false},
        {4, 2, 4, 3, 3, 1, false, true},
        {5, 1, 5, 3, 0, 1, true, false},    // MTER = K − 1: a new history from this density
        {5, 2, 6, 4, 1, 1, false, true},
    };
    for (const Call& k : calls) {
        fill(c.geo, files.current, 1.0 + 0.1 * k.iter + 0.05 * k.code);
        const auto run = engine::testing::run_until_stop([&] { mix.MIXDBRD(k.iter, k.code, in, settings, files); });
        ASSERT_FALSE(run.stopped) << run.message << run.printed;
        const std::string text = run.printed;
        const std::string at = "iteration " + std::to_string(k.iter) + " code " + std::to_string(k.code);
        EXPECT_EQ(files.reads, k.reads) << at;
        EXPECT_EQ(files.writes, k.writes) << at;
        EXPECT_EQ(settings.at({2, 1}).mter, k.mter) << at;
        EXPECT_EQ(settings.at({2, 1}).lbroy, k.lbroy) << at;
        EXPECT_EQ(text.find("<MIXROB>:: MTER>NTEREM, BROYDEN RESTARTED") != std::string::npos, k.restart_line) << at;
        EXPECT_EQ(text.find("Broyden Mixing for dRHO(r), Iter-Weight=") != std::string::npos, k.report) << at;
        EXPECT_EQ(settings.at({2, 2}).lbroy, -1) << at;
    }
    // Only the mixed pair made a history file.
    ASSERT_EQ(files_.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(files_[0]));
    EXPECT_EQ(files_[0].filename().string().rfind("mixdbrd21", 0), 0u);
}

// The value of a report row's first column ("(re,im)" after the label).
cplx first_value(const std::string& text, const std::string& label, int occurrence) {
    std::size_t at = 0;
    for (int k = 0; k <= occurrence; ++k) {
        at = text.find(label, at);
        if (at == std::string::npos) return {NAN, NAN};
        at += label.size();
    }
    const std::size_t open = text.find('(', at), comma = text.find(',', open), close = text.find(')', comma);
    return {std::stod(text.substr(open + 1, comma - open - 1)), std::stod(text.substr(comma + 1, close - comma - 1))};
}

class FirstStep : public DensityMixingTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(FirstStep, IsTheLinearMixOfEveryComponentAndMatrix) {
    const auto [nspin, norbs] = GetParam();
    Cell c = make_cell(1.5, 1, nspin, 2.0, 500, 0.018);
    c.geo.norbs = norbs;
    c.geo.scheme = lrt_scf::kBandResponse;
    c.f.allocate(c.geo);
    MixingInputs in = inputs(c.geo);
    in.listed = {0};
    const double alpha = 0.3;
    std::map<std::pair<int, int>, PairBroyden> settings{{{2, 1}, {0, 0, alpha, 0}}};
    DensityMixing mix(10);
    FakeFiles files;
    lrt_scf::FirstOrderFields rin, rout;
    fill(c.geo, rin, 1.0);
    fill(c.geo, rout, 1.7);
    zivazo::hub::LocalSet din(4, 2, nspin, norbs), dout(4, 2, nspin, norbs);
    for (std::size_t e = 0; e < din.data().size(); ++e) {
        din.data()[e] = cplx(0.1 * double(e), 1.0);
        dout.data()[e] = cplx(-0.2, 0.05 * double(e));
    }
    files.current = rin;
    files.dd = din;
    mix.MIXDBRD(1, 1, in, settings, files);
    files.current = rout;
    files.dd = dout;
    engine::testing::CapturedOutput out;
    mix.MIXDBRD(1, 2, in, settings, files);
    ASSERT_EQ(files.writes, 1);
    ResponsePair& w = files.written;
    const lrt_scf::ResponseGeometry& geo = c.geo;
    for (int ch = 0; ch < norbs; ++ch)
        for (int s = 0; s < nspin; ++s)
            for (int a = 0; a < 2; ++a)
                for (int lm = 1; lm <= 4; ++lm)
                    for (int i : {0, 250, 500}) {
                        const cplx vin = rin.rho_mt(i, lm - 1, a, s, ch), vout = rout.rho_mt(i, lm - 1, a, s, ch);
                        // Only l = 0 is within the l limit.
                        const cplx want = lm == 1 ? vin + alpha * (vout - vin) : vout;
                        EXPECT_LT(std::abs(w.f.rho_mt(i, lm - 1, a, s, ch) - want), 1e-12 * (1.0 + std::abs(want)))
                            << "spin " << s << " channel " << ch << " atom " << a << " lm " << lm << " i " << i;
                    }
    for (int ch = 0; ch < norbs; ++ch)
        for (int s = 0; s < nspin; ++s)
            for (int g = 0; g <= geo.nplw(); ++g) {
                const cplx want = rin.rho_pw(g, s, ch) + alpha * (rout.rho_pw(g, s, ch) - rin.rho_pw(g, s, ch));
                EXPECT_LT(std::abs(w.f.rho_pw(g, s, ch) - want), 1e-12) << "wave " << g;
            }
    for (std::size_t e = 0; e < din.data().size(); ++e)
        EXPECT_LT(std::abs(w.dd.data()[e] - ((1.0 - alpha) * din.data()[e] + alpha * dout.data()[e])), 1e-12) << e;

    // The induced charge of atom 1: (NSPIN/2)·Σ of √4π ∫ ρ_00 r² dr over the
    // first and last spin, with ρ_00 = c_s r² (1 + 0.2a): √4π c R⁵/5.
    const double R = geo.smt[0];
    cplx csum{};
    for (int s : {0, nspin - 1}) {
        const cplx cin = cplx(1.0 + 0.5 * s, 0.2 * (s + 1)), cout = 1.7 * cin;
        csum += cin + alpha * (cout - cin);
    }
    const cplx want = (nspin / 2.0) * csum * lrt_scf::SQRT4PI * std::pow(R, 5) / 5.0;
    const cplx got = first_value(out.str(), "l=0,m= 0 :", 0);
    EXPECT_LT(std::abs(got - want), 1e-6 * std::abs(want)) << out.str();
    EXPECT_NE(out.str().find(" Linear Response Self-Consistency Accelerator"), std::string::npos);
    EXPECT_NE(out.str().find(std::string(24, ' ') + "dQ_iat[NEW]" + std::string(19, ' ') + "dM_XYZ[NEW]   "),
              std::string::npos);
    EXPECT_NE(out.str().find(" Drho(G 1):"), std::string::npos);
}

// The files of several pairs, each its own density.
class PairFiles : public PairDensityFiles {
public:
    void read_density(int my, int iptb, ResponsePair& p) override {
        const lrt_scf::FirstOrderFields& f = current.at({my, iptb});
        p.f.rho_mt = f.rho_mt;
        p.f.rho_pw = f.rho_pw;
    }
    void write_density(int my, int iptb, const ResponsePair& p) override {
        lrt_scf::FirstOrderFields& f = written[{my, iptb}];
        f.rho_mt = p.f.rho_mt;
        f.rho_pw = p.f.rho_pw;
    }
    std::map<std::pair<int, int>, lrt_scf::FirstOrderFields> current, written;
};

// Every sphere and plane-wave value of a pair's density, in one order.
template <class F>
void each_value(const lrt_scf::ResponseGeometry& geo, lrt_scf::FirstOrderFields& f, F&& visit) {
    std::size_t k = 0;
    for (int a = 0; a < geo.natom; ++a)
        for (int lm = 0; lm < geo.nlm(); ++lm)
            for (int i = 0; i <= geo.nrad_of(a); ++i) visit(k++, f.rho_mt(i, lm, a, 0, 0));
    for (int g = 0; g <= geo.nplw(); ++g) visit(k++, f.rho_pw(g, 0, 0));
}

// Three displacements whose densities a symmetry ties together, rho_0 =
// rho_m + rho_p, as the group of q ties a z displacement to the x and y
// ones.  The model pass answers each input with a contraction of its own
// (a different factor at every value for each pair), and its output is
// then made to obey the relation, as the symmetrised pass's output does.
// Mixed as one coupled set, the next input keeps the relation at every
// step and the loop reaches its fixed point; mixed pair by pair, each
// pair's history gives its own coefficients and the next input leaves the
// relation, which the pass's output then no longer describes.
TEST_F(DensityMixingTest, CoupledPairsKeepTheirSymmetryRelationWhenMixedAsOneSet) {
    struct Row {
        const char* what;
        bool coupled;
    };
    const Row rows[] = {{"mixed as one set", true}, {"each pair its own history", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Cell c = make_cell(1.0, 1, 1, 2.0, 60, 0.1);
        c.geo.scheme = lrt_scf::kBandResponse;
        const lrt_scf::ResponseGeometry& geo = c.geo;
        MixingInputs in = inputs(geo);
        in.my_lowest = -1;
        in.my_highest = 1;
        if (row.coupled) in.coupling = [](int, int, int, int) { return 1.0; };
        std::map<std::pair<int, int>, PairBroyden> settings;
        for (int my = -1; my <= 1; ++my) settings[{my, 1}] = {1, 0, 0.3, 0};
        DensityMixing mix(20);
        PairFiles files;
        std::map<int, lrt_scf::FirstOrderFields> x;
        for (int my = -1; my <= 1; ++my) x[my].allocate(geo);

        // The pass: raw output K_my x + b_my, then the relation imposed by
        // the orthogonal projection onto rho_0 = rho_m + rho_p.
        auto pass = [&]() {
            std::map<int, lrt_scf::FirstOrderFields> y = x;
            for (int my = -1; my <= 1; ++my)
                each_value(geo, y[my], [&](std::size_t k, cplx& v) {
                    const double kk = 0.5 + 0.3 * std::sin(0.37 * double(k) + 1.3 * my);
                    v = kk * v + cplx(std::cos(0.01 * double(k) + my), 0.1 * my);
                });
            std::vector<cplx> d;
            each_value(geo, y[0], [&](std::size_t, cplx& v) { d.push_back(v); });
            each_value(geo, y[-1], [&](std::size_t k, cplx& v) { d[k] -= v; });
            each_value(geo, y[1], [&](std::size_t k, cplx& v) { d[k] -= v; });
            each_value(geo, y[-1], [&](std::size_t k, cplx& v) { v += d[k] / 3.0; });
            each_value(geo, y[1], [&](std::size_t k, cplx& v) { v += d[k] / 3.0; });
            each_value(geo, y[0], [&](std::size_t k, cplx& v) { v -= d[k] / 3.0; });
            return y;
        };
        // The largest |rho_0 − rho_m − rho_p| and |y − x| over the values.
        auto broken = [&](std::map<int, lrt_scf::FirstOrderFields>& v) {
            std::vector<cplx> d;
            each_value(geo, v[0], [&](std::size_t, cplx& e) { d.push_back(e); });
            each_value(geo, v[-1], [&](std::size_t k, cplx& e) { d[k] -= e; });
            each_value(geo, v[1], [&](std::size_t k, cplx& e) { d[k] -= e; });
            double m = 0.0;
            for (const cplx& e : d) m = std::max(m, std::abs(e));
            return m;
        };
        double worst = 0.0, residual = 0.0, first = 0.0;
        engine::testing::CapturedOutput quiet;
        for (int iter = 1; iter <= 14; ++iter) {
            for (int my = -1; my <= 1; ++my) files.current[{my, 1}] = x[my];
            mix.MIXDBRD(iter, 1, in, settings, files);
            std::map<int, lrt_scf::FirstOrderFields> y = pass();
            residual = 0.0;
            for (int my = -1; my <= 1; ++my) {
                std::vector<cplx> out;
                each_value(geo, y[my], [&](std::size_t, cplx& v) { out.push_back(v); });
                each_value(geo, x[my], [&](std::size_t k, cplx& v) { residual = std::max(residual, std::abs(out[k] - v)); });
                files.current[{my, 1}] = y[my];
            }
            if (iter == 1) first = residual;
            mix.MIXDBRD(iter, 2, in, settings, files);
            for (int my = -1; my <= 1; ++my) {
                x[my].rho_mt = files.written.at({my, 1}).rho_mt;
                x[my].rho_pw = files.written.at({my, 1}).rho_pw;
            }
            worst = std::max(worst, broken(x));
        }
        if (row.coupled) {
            EXPECT_LT(worst, 1e-10);
            // The last pass's output against its input, against the first's.
            EXPECT_LT(residual, 1e-4 * first) << residual << " " << first;
        } else {
            EXPECT_GT(worst, 1e-3);
        }
    }
}

// The Broyden stage's norm is the density's over the cell: a residual of
// rho_00 = s in both spheres and rho_G = p at every plane wave has the
// squared norm s² (R1³ + R2³)/3 + Omega (NPLW + 1) p², which the first
// step's weight w_0 = 1/|F| shows.  With equal weights for every value the
// many radial points near the nuclei would outweigh the plane waves.
TEST_F(DensityMixingTest, TheBroydenNormIsTheDensitysNormOverTheCell) {
    struct Row {
        const char* what;
        double s, p;
    };
    const Row rows[] = {{"spheres alone", 0.3, 0.0}, {"plane waves alone", 0.0, 0.02}, {"both", 0.3, 0.02}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Cell c = make_cell(1.5, 1, 1, 2.0, 500, 0.018);
        c.geo.scheme = lrt_scf::kBandResponse;
        const lrt_scf::ResponseGeometry& geo = c.geo;
        MixingInputs in = inputs(geo);
        std::map<std::pair<int, int>, PairBroyden> settings{{{2, 1}, {1, 0, 0.3, 0}}};
        DensityMixing mix(10);
        FakeFiles files;
        files.current.allocate(geo);
        mix.MIXDBRD(1, 1, in, settings, files);
        for (int a = 0; a < geo.natom; ++a)
            for (int i = 0; i <= geo.nrad_of(a); ++i) files.current.rho_mt(i, 0, a, 0, 0) = row.s;
        for (int g = 0; g <= geo.nplw(); ++g) files.current.rho_pw(g, 0, 0) = row.p;
        engine::testing::CapturedOutput quiet;
        mix.MIXDBRD(1, 2, in, settings, files);
        const double R1 = geo.smt[0], R2 = geo.smt[1];
        const double norm2 = row.s * row.s * (R1 * R1 * R1 + R2 * R2 * R2) / 3.0 +
                             geo.vcell * double(geo.nplw() + 1) * row.p * row.p;
        const double w0 = mix.broyden().history(2, 1).w[0];
        EXPECT_NEAR(w0 * std::sqrt(norm2), 1.0, 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(SpinsAndChannels, FirstStep,
                         ::testing::Values(std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}));

}  // namespace
}  // namespace lrt_chi
