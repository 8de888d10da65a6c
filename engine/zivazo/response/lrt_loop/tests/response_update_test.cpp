// The end of a response iteration over the pairs: the start-up rows, a
// band-mode response run through iterations 0, 1 and 2 (mixing with the
// initial weights, no convergence in the fresh-start iteration, then
// convergence once the output equals the input), the repair of coupled
// pairs whose counters disagree, and the start modes that do not iterate.

#include "lrt_loop/response_update.h"

#include "lrt_loop/response_file_set.h"
#include "response_file_cell.h"

#include "response_cell.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/unique_temp_path.h"
#include "kernels/fortran_format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace lrt_chi {
namespace {

using lrt_scf::cplx;
using lrt_scf::testing::Cell;
using lrt_scf::testing::make_cell;

TEST(StartHandling, RowsBySchemeIterationAndMode) {
    struct Row {
        int scheme, iter, mode;
        StartHandling want;
    };
    using H = StartHandling;
    const Row rows[] = {
        {lrt_scf::kBandResponse, 0, 1, H::copy_working_to_main}, {lrt_scf::kBandResponse, 0, 2, H::none},
        {lrt_scf::kBandResponse, 1, 1, H::none},                 {lrt_scf::kPhonons, 0, 1, H::clear_both},
        {lrt_scf::kPhonons, 0, 2, H::clear_working_copy_main},   {lrt_scf::kPhonons, 0, 4, H::clear_working_copy_main},
        {lrt_scf::kPhonons, 0, 5, H::interpolate},               {lrt_scf::kPhonons, 0, 3, H::clear_working},
        {lrt_scf::kPhonons, 1, 1, H::move_to_t},                 {lrt_scf::kPhonons, 1, 3, H::update_difference},
        {lrt_scf::kPhonons, 1, 2, H::none},                      {lrt_scf::kPhonons, 2, 1, H::none},
        {lrt_scf::kMagnons, 0, 1, H::clear_both},                {lrt_scf::kMagnons, 0, 5, H::clear_working_copy_main},
        {lrt_scf::kMagnons, 1, 1, H::none},
    };
    for (const Row& r : rows)
        EXPECT_EQ(start_handling(r.scheme, r.iter, r.mode), r.want) << r.scheme << " " << r.iter << " " << r.mode;
}

// Both files of every pair in memory.
class FakeRecords : public ResponseRecords {
public:
    void start(int my, int iptb, StartHandling h) override {
        starts.push_back(h);
        Files& f = files[{my, iptb}];
        if (h == StartHandling::copy_working_to_main) f.main = f.working;
    }
    void read_input(int my, int iptb, ResponsePair& p) override { copy(files.at({my, iptb}).main, p); }
    void read_output(int my, int iptb, ResponsePair& p) override { copy(files.at({my, iptb}).working, p); }
    void write_input(int my, int iptb, const ResponsePair& p) override {
        Files& f = files.at({my, iptb});
        copy(p, f.main);
        copy(p, f.working);
    }
    struct Files {
        ResponsePair main, working;
    };
    std::map<PairKey, Files> files;
    std::vector<StartHandling> starts;

private:
    static void copy(const ResponsePair& from, ResponsePair& to) {
        to.f.rho_mt = from.f.rho_mt;
        to.f.rho_pw = from.f.rho_pw;
        to.dd = from.dd;
    }
};

struct ResponseRun {
    Cell c = make_cell(1.5, 1, 1, 2.0, 300, 0.03);
    scfsetup::PlaneWaves pw = lrt_scf::testing::integer_waves(c.geo);
    density::MeshGeometry mesh = lrt_scf::testing::cubic_mesh(c.geo, 8);
    std::vector<int> cls = std::vector<int>(512, 0);
    std::map<PairKey, int> activity{{{2, 1}, 1}};
    std::map<PairKey, MixingSettings> mixing;
    UpdateInputs in;
    FakeRecords dro, dps;
    MixingWeights weights;
    UpdateTables tables;
    int mode = 1;

    ResponseRun() {
        c.geo.scheme = lrt_scf::kBandResponse;
        MixingSettings s;
        s.lbroy = -1;
        s.charge = {0.4, 0.4, 0.4, 0.4, 0};  // the band mode starts from equal bounds
        s.spin = {0.4, 0.4, 0.4, 0.4, 0};
        mixing[{2, 1}] = s;
        in.geo = &c.geo;
        in.activity = &activity;
        in.mixing = &mixing;
        in.mesh = &mesh;
        in.pw = &pw;
        in.point_class = cls;
        in.eps = [](int, int) { return 1e-8; };
        in.sort_name = {"Al", "Al"};
    }
    // The kernel pass: the working files get the output density.
    void output(cplx sphere, cplx wave) {
        for (FakeRecords* r : {&dro, &dps}) {
            ResponsePair& w = r->files[{2, 1}].working;
            w.f.allocate(c.geo);
            for (int i = 0; i <= 300; ++i) w.f.rho_mt(i, 0, 0, 0, 0) = sphere;
            w.f.rho_pw(1, 0, 0) = wave;
        }
    }
    std::string iterate(int iter, bool& iconv) {
        engine::testing::CapturedOutput out;
        LRT_NEWDRO(iter, mode, in, dro, weights, tables, iconv);
        LRT_NEWDPS(iter, mode, in, dps, tables, iconv);
        return out.str();
    }
};

TEST(ResponseUpdate, BandResponseMixesThenConvergesWhenOutputEqualsInput) {
    ResponseRun run;
    bool iconv = true;
    run.output(0.5, cplx(0.0, 0.2));
    run.iterate(0, iconv);
    EXPECT_EQ(run.dro.starts, std::vector<StartHandling>{StartHandling::copy_working_to_main});
    EXPECT_EQ(run.dps.starts, std::vector<StartHandling>{StartHandling::copy_working_to_main});
    EXPECT_EQ(run.mode, 1);

    // Iteration 1: the output moves from 0.5 to 1.5 in the sphere and from
    // 0.2i to 1.2i at the wave: input + 0.4·change everywhere.
    run.output(1.5, cplx(0.0, 1.2));
    std::string text = run.iterate(1, iconv);
    EXPECT_FALSE(iconv);  // a fresh start does not converge in its first iteration
    EXPECT_EQ(run.mode, 2);
    EXPECT_EQ(run.activity.at({2, 1}), 1);
    for (FakeRecords* r : {&run.dro, &run.dps}) {
        const auto& f = r->files.at({2, 1});
        EXPECT_LT(std::abs(f.main.f.rho_mt(100, 0, 0, 0, 0) - (r == &run.dro ? cplx(0.9) : cplx(1.5))), 1e-14);
        EXPECT_LT(std::abs(f.main.f.rho_pw(1, 0, 0) - (r == &run.dps ? cplx(0.0, 0.6) : cplx(0.0, 1.2))), 1e-14);
        EXPECT_EQ(f.working.f.rho_pw(1, 0, 0), f.main.f.rho_pw(1, 0, 0));
    }
    EXPECT_NE(text.find(" **** Results from the linear-mixing subroutines  -->"), std::string::npos);
    EXPECT_NE(text.find(" Linear Response Self-Consistency Accelerator"), std::string::npos);
    EXPECT_NE(text.find(" Opt,min,max,spn mix =" + kernels::format_G(0.4, 12, 5) + " "), std::string::npos) << text;
    // The sphere charge deviation of a constant 1 over the first sphere:
    // √4π R³/3 times the weight's share, here the whole change of 1.
    const double mono = lrt_scf::SQRT4PI * 2.4 * 2.4 * 2.4 / 3.0;
    EXPECT_NEAR(run.tables.sphere.at({2, 1}).monopole[0].real(), mono, 1e-5 * mono);
    EXPECT_NE(text.find(" Charge  Convergence = (" + kernels::format_G(mono, 14, 7).substr(0, 8)), std::string::npos) << text;
    EXPECT_NE(text.find("|DcC 2  1"), std::string::npos) << text;

    // Iteration 2: the output equals the new input.
    for (FakeRecords* r : {&run.dro, &run.dps}) r->files.at({2, 1}).working = r->files.at({2, 1}).main;
    text = run.iterate(2, iconv);
    EXPECT_TRUE(iconv);
    EXPECT_EQ(run.activity.at({2, 1}), -1);
}

// A Broyden stage that writes back (almost) the iteration's input leaves a
// change below the tolerance; the pair converges only if the output it
// replaced agreed with that input as well.  Rows: the kernel's output far
// from its input (a stalled step: the loop goes on), the output equal to
// its input (converged), no residual measured (the change decides, as
// without a Broyden stage), and a linearly mixed pair, whose change is the
// residual times its weight and decides alone.
TEST(ResponseUpdate, AStalledBroydenStepDoesNotConvergeAPairWhoseOutputDiffers) {
    struct Row {
        const char* what;
        bool measure;
        int lbroy;      // from iteration 2 on
        double output;  // the kernel's sphere output; the input is 1.0 there
        bool converged;
    };
    const Row rows[] = {{"stalled far from the fixed point", true, 0, 1.5, false},
                        {"output equal to the input", true, 0, 1.0, true},
                        {"no residual measured", false, 0, 1.5, true},
                        {"linearly mixed", true, -1, 1.5, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ResponseRun run;
        bool iconv = true;
        run.output(0.5, cplx(0.0, 0.2));
        run.iterate(0, iconv);
        run.output(1.0, cplx(0.0, 0.2));
        run.iterate(1, iconv);
        run.mixing.at({2, 1}).lbroy = r.lbroy;
        // Iteration 2's kernel output, measured before the Broyden stage...
        for (FakeRecords* rec : {&run.dro, &run.dps}) {
            auto& f = rec->files.at({2, 1});
            f.working = f.main;
            for (int i = 0; i <= 300; ++i) f.working.f.rho_mt(i, 0, 0, 0, 0) = f.main.f.rho_mt(i, 0, 0, 0, 0) + (r.output - 1.0);
        }
        if (r.measure) {
            engine::testing::CapturedOutput quiet;
            LRT_RESIDUALS(run.in, run.dro, run.tables);
        }
        // ...which then replaces it by the input itself.
        for (FakeRecords* rec : {&run.dro, &run.dps}) rec->files.at({2, 1}).working = rec->files.at({2, 1}).main;
        run.iterate(2, iconv);
        EXPECT_EQ(iconv, r.converged);
        EXPECT_EQ(run.activity.at({2, 1}), r.converged ? -1 : 1);
    }
}

// The same band-mode update on the handlers' files instead of memory: the
// start-up copy, then input + 0.4·change in the DROFILE's and the
// DPSFILE's part D and in both working files.
TEST(ResponseUpdate, BandResponseOnTheResponseFilesMixesAsInMemory) {
    ResponseRun run;
    const lrt_scf::ResponseGeometry& geo = run.c.geo;
    const std::filesystem::path dir = engine::testing::unique_temp_path("response_update_files");
    std::filesystem::create_directories(dir);
    const ResponseFileSetup x = testing::file_setup(geo, dir, "al");
    {
        ResponseFileSet set(x);
        for (int u : {32, 33}) set.dro(2, 1).call(u, 'I');
        for (int u : {34, 35}) set.dps(2, 1).call(u, 'I');
        // The kernel pass's output density, into the working files.
        auto output = [&](cplx sphere, cplx wave) {
            ResponsePair w;
            w.f.allocate(geo);
            for (int i = 0; i <= 300; ++i) w.f.rho_mt(i, 0, 0, 0, 0) = sphere;
            w.f.rho_pw(1, 0, 0) = wave;
            set.write_density(2, 1, w);
        };
        auto iterate = [&](int iter, bool& iconv) {
            engine::testing::CapturedOutput out;
            LRT_NEWDRO(iter, run.mode, run.in, set.spheres(), run.weights, run.tables, iconv);
            LRT_NEWDPS(iter, run.mode, run.in, set.interstitial(), run.tables, iconv);
        };
        bool iconv = true;
        output(0.5, cplx(0.0, 0.2));
        iterate(0, iconv);
        output(1.5, cplx(0.0, 1.2));
        iterate(1, iconv);
        EXPECT_FALSE(iconv);
        EXPECT_EQ(run.mode, 2);
        ResponsePair in, out;
        in.f.allocate(geo);
        out.f.allocate(geo);
        set.spheres().read_input(2, 1, in);
        set.interstitial().read_input(2, 1, in);
        set.read_density(2, 1, out);
        EXPECT_LT(std::abs(in.f.rho_mt(100, 0, 0, 0, 0) - 0.9), 1e-14);
        EXPECT_LT(std::abs(in.f.rho_pw(1, 0, 0) - cplx(0.0, 0.6)), 1e-14);
        EXPECT_EQ(out.f.rho_mt.data(), in.f.rho_mt.data());
        EXPECT_EQ(out.f.rho_pw.data(), in.f.rho_pw.data());

        // Iteration 2 on an unchanged output converges.
        iterate(2, iconv);
        EXPECT_TRUE(iconv);
    }
    std::filesystem::remove_all(dir);
}

// Two magnon pairs coupled by symmetry: one converges, the other not; the
// check reports it, both keep iterating, and the run is not converged.
TEST(ResponseUpdate, CoupledPairsWithDisagreeingCountersAreRepaired) {
    ResponseRun run;
    run.c.geo.scheme = lrt_scf::kMagnons;
    run.in.my_lowest = 0;
    run.in.my_highest = 1;
    run.activity = {{{0, 1}, 1}, {{1, 1}, 1}};
    run.mixing[{0, 1}] = run.mixing[{1, 1}] = run.mixing[{2, 1}];
    run.in.coupling = [](int my, int, int my1, int) { return my != my1 ? 1.0 : 0.0; };
    run.mode = 2;
    for (int my : {0, 1})
        for (FakeRecords* r : {&run.dro, &run.dps}) {
            auto& f = r->files[{my, 1}];
            f.main.f.allocate(run.c.geo);
            f.working.f.allocate(run.c.geo);
            if (my == 1)  // only pair (1, 1) changes
                for (int i = 0; i <= 300; ++i) f.working.f.rho_mt(i, 0, 0, 0, 0) = 1.0;
        }
    bool iconv = true;
    const std::string text = run.iterate(3, iconv);
    EXPECT_NE(text.find(" CONVERGENCY IS WRONG FOR MY1,IPTB1,MY,IPTB: 0 1 1 1"), std::string::npos) << text;
    EXPECT_EQ(run.activity.at({0, 1}), 1);
    EXPECT_EQ(run.activity.at({1, 1}), 1);
    EXPECT_FALSE(iconv);
}

TEST(ResponseUpdate, StartModesThatDoNotIterateReturnAtOnce) {
    for (int mode : {4, 5}) {
        ResponseRun run;
        run.mode = mode;
        run.output(1.0, 1.0);
        bool iconv = true;
        engine::testing::CapturedOutput out;
        LRT_NEWDPS(1, run.mode, run.in, run.dps, run.tables, iconv);
        EXPECT_TRUE(iconv);  // left as the caller set it
        LRT_NEWDRO(1, run.mode, run.in, run.dro, run.weights, run.tables, iconv);
        EXPECT_FALSE(iconv);
        EXPECT_TRUE(run.dro.starts.empty());
        EXPECT_TRUE(out.str().empty());
        EXPECT_EQ(run.mode, mode);
    }
}

}  // namespace
}  // namespace lrt_chi
