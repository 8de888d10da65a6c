// The Broyden mixing of the first-order density: when a pair's history
// starts, steps and restarts over the iterations; the first mixing step is
// the linear mix of the entering and the output density for every spin and
// channel (sphere components above the l limit keep the output), the local
// matrices take the same mix, and the report's induced charge is the moment
// of the mixed density.

#include "lrt_chi/density_mixing.h"

#include "response_cell.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/unique_temp_path.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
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

INSTANTIATE_TEST_SUITE_P(SpinsAndChannels, FirstStep,
                         ::testing::Values(std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}));

}  // namespace
}  // namespace lrt_chi
