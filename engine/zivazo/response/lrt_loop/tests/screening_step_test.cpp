// The ScrPot step without polarizability screening: a uniform first-order
// density gives the cell charge c·Ω however the cell is cut into spheres
// and interstitial; the input charges the DelPot report kept fill the
// input column; the start-mode gate by scheme; screening shells without a
// screening stop.  With one: the output density gains the member's
// response times the screened residual of its column charge, the
// coefficient is kept with the pair's input density, and the check of the
// screened column charge reports a polarizability matrix that does not
// belong to the member.

#include "lrt_loop/screening_step.h"

#include "response_cell.h"
#include "response_file_cell.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "lrt_scf/coulomb.h"
#include "kernels/fortran_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;
using lrt_scf::cplx;

struct Screening {
    lrt_scf::testing::Cell c = lrt_scf::testing::make_cell(1.5, 1, 1, 2.0, 300, 0.03);
    fs::path dir = engine::testing::unique_temp_path("screening_step");
    ResponseFileSetup setup;
    ScreeningInputs in;

    Screening() {
        fs::create_directories(dir);
        setup = testing::file_setup(c.geo, dir, "al");
        in.geo = &c.geo;
        in.sort_name = {"Al", "Cu"};
    }
    ~Screening() { fs::remove_all(dir); }

    // A uniform first-order density c in the spheres and the interstitial,
    // into the working files.
    void uniform(ResponseFileSet& set, double value) {
        set.dro(2, 1).call(33, 'I');
        set.dps(2, 1).call(35, 'I');
        ResponsePair p;
        p.f.allocate(c.geo);
        for (int a = 0; a < 2; ++a)
            for (int i = 0; i <= 300; ++i) p.f.rho_mt(i, 0, a, 0, 0) = value * lrt_scf::SQRT4PI;
        p.f.rho_pw(0, 0, 0) = value;
        set.write_density(2, 1, p);
    }
};

// The value a "Change in the <...>" line prints.
cplx printed(const std::string& text, const char* what) {
    const std::string label = std::string(" Change in the ") + what + "   = (";
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return {1e300, 0.0};
    double re = 0, im = 0;
    if (std::sscanf(text.c_str() + at + label.size(), "%lf,%lf", &re, &im) != 2) return {1e300, 0.0};
    return {re, im};
}

TEST(ScreeningStep, AUniformDensityHoldsTheCellCharge) {
    Screening t;
    ResponseFileSet set(t.setup);
    t.uniform(set, 0.01);
    // The input charges the DelPot report kept: 0.5 at l = 0 of atom 2.
    lrt_scf::VariationStores stores;
    stores.sphere[{2, 1}].assign(4 * 2, cplx{});
    stores.sphere[{2, 1}][4] = 0.5;
    t.in.stores = &stores;
    ScreeningState st;
    engine::testing::CapturedOutput out;
    LRT_SCRPOT(t.in, set, st);
    const std::string text = out.str();
    const double pi = lrt_scf::PI;
    const double zmts = 0.01 * 4.0 * pi / 3.0 * (2.4 * 2.4 * 2.4 + 2.0 * 2.0 * 2.0);
    EXPECT_NE(text.find(" Linear Response Self-Consistency Accelerator"), std::string::npos) << text;
    // The sphere integrals on the 300-point mesh (h = 0.03) are good to a
    // few 1e-7.
    EXPECT_LT(std::abs(printed(text, "<Z-mts>") - zmts), 1e-6) << text;
    EXPECT_LT(std::abs(printed(text, "<Z-int>") - (0.01 * 216.0 - zmts)), 1e-6) << text;
    EXPECT_LT(std::abs(printed(text, "<Zcell>") - 0.01 * 216.0), 1e-6) << text;
    const double sphere2 = 0.01 * 4.0 * pi / 3.0 * 8.0;
    EXPECT_NE(text.find(" l=0,m= 0 :  (     0.50000,     0.00000)  (" + kernels::format_F(sphere2, 12, 5) + ",     0.00000)"),
              std::string::npos)
        << text;
}

// The phonon scheme runs the step only at start mode 2 (where it needs the
// ground-state charges, so only its gated-off modes are run here).
TEST(ScreeningStep, StartModeGateByScheme) {
    struct Case {
        int scheme, mode;
        bool runs;
    } cases[] = {
        {lrt_scf::kBandResponse, 1, true}, {lrt_scf::kBandResponse, 2, true}, {lrt_scf::kBandResponse, 3, false},
        {lrt_scf::kMagnons, 2, true},      {lrt_scf::kMagnons, 5, false},     {lrt_scf::kPhonons, 1, false},
        {lrt_scf::kPhonons, 3, false},
    };
    for (const Case& k : cases) {
        Screening t;
        t.c.geo.scheme = k.scheme;
        t.in.mode = k.mode;
        t.in.letter = [](int) { return '0'; };
        ResponseFileSet set(t.setup);
        t.uniform(set, 0.01);
        ScreeningState st;
        engine::testing::CapturedOutput out;
        LRT_SCRPOT(t.in, set, st);
        EXPECT_EQ(out.str().find("Change in the <Zcell>") != std::string::npos, k.runs) << k.scheme << " " << k.mode;
    }
}

// Shells without the PolarZ step's screening: the driver failed to hand it
// over, and the step stops rather than go on unscreened.
TEST(ScreeningStep, ShellsWithoutThePolarizabilitySetStop) {
    Screening t;
    t.in.plzshl = 1;
    ResponseFileSet set(t.setup);
    ScreeningState st;
    const auto r = engine::testing::run_until_stop([&] { LRT_SCRPOT(t.in, set, st); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("internal error: screening by the polarizability shells (\"plzshl\" 1) was asked for "
                             "without the polarizability set of the PolarZ step."),
              std::string::npos)
        << r.printed;
}

// The column charge of a density as the step measures it: the plane-wave
// coefficient plus the two auxiliary pieces of its Coulomb problem.
cplx column_charge(const lrt_scf::ResponseGeometry& geo, ResponsePair p, int g) {
    lrt_scf::CoulombState cs;
    const lrt_scf::ExcludedWaves none;
    lrt_scf::LRT_PLWSPH(2, 1, {}, geo, p.f, nullptr, cs);
    lrt_scf::LRT_POISSON(2, 1, {}, 0, geo, none, nullptr, p.f, cs);
    return column_charges(geo, p.f, {g})[0];
}

TEST(ScreeningStep, ThePolarizabilityScreensTheOutputDensity) {
    struct Case {
        double residual;   // rho_out - rho_in of the column
        double matrix;     // the polarizability matrix given, in units of the member's column charge
        bool reported;     // whether the screened column fails its check
    } cases[] = {{1e-3, 1.0, false}, {0.0, 1.0, false}, {1e-3, 2.0, true}};
    constexpr int g = 1;   // a wave with q + G != 0
    constexpr double W = 50.0;
    for (const Case& k : cases) {
        SCOPED_TRACE("residual " + std::to_string(k.residual) + ", matrix " + std::to_string(k.matrix));
        Screening t;
        t.setup.spheres.plzmax = 2;
        ResponseFileSet set(t.setup);
        set.dro(2, 1).call(33, 'I');
        set.dps(2, 1).call(35, 'I');
        set.dro(2, 1).call(32, 'I');
        ResponsePair out, member;
        out.f.allocate(t.c.geo);
        member.f.allocate(t.c.geo);
        for (int i = 0; i <= 300; ++i) {
            out.f.rho_mt(i, 0, 0, 0, 0) = 0.004;
            member.f.rho_mt(i, 0, 1, 0, 0) = -0.003;
            member.f.rho_mt(i, 1, 0, 0, 0) = cplx(0.0, 0.001);
        }
        out.f.rho_pw(g, 0, 0) = cplx(0.02, 0.01);
        member.f.rho_pw(g, 0, 0) = -0.01;
        member.f.rho_pw(0, 0, 0) = 0.002;
        set.write_density(2, 1, out);
        set.read_density(2, 1, out);

        const cplx c_out = column_charge(t.c.geo, out, g), c_member = column_charge(t.c.geo, member, g);
        PolarizabilityScreening s;
        s.nplz = 1;
        s.gcol = {g};
        s.scrw = {W};
        s.plzmat = {k.matrix * c_member};
        s.read_member = [&](int i, ResponsePair& m) {
            ASSERT_EQ(i, 1);
            m.f.rho_mt = member.f.rho_mt;
            m.f.rho_pw = member.f.rho_pw;
        };
        lrt_scf::VariationStores stores;
        stores.sphere[{2, 1}].assign(4 * 2, cplx{});
        stores.plz[{2, 1}] = {c_out - k.residual};
        t.in.stores = &stores;
        t.in.gcol = {g};
        t.in.plzshl = 1;
        t.in.screening = &s;
        ScreeningState st;
        engine::testing::CapturedOutput printed;
        LRT_SCRPOT(t.in, set, st);

        const cplx w = W * k.residual;
        ASSERT_EQ(st.coefficients.count({2, 1}), 1u);
        EXPECT_LT(std::abs(st.coefficients[{2, 1}].at(0) - w), 1e-12);
        ResponsePair screened;
        screened.f.allocate(t.c.geo);
        set.read_density(2, 1, screened);
        for (int i : {0, 150, 300})
            for (int lm : {0, 1})
                for (int a : {0, 1})
                    EXPECT_LT(std::abs(screened.f.rho_mt(i, lm, a, 0, 0) - out.f.rho_mt(i, lm, a, 0, 0) -
                                       w * member.f.rho_mt(i, lm, a, 0, 0)), 1e-14) << i << " " << lm << " " << a;
        for (int p : {0, g})
            EXPECT_LT(std::abs(screened.f.rho_pw(p, 0, 0) - out.f.rho_pw(p, 0, 0) - w * member.f.rho_pw(p, 0, 0)), 1e-14) << p;
        DroFiles& dro = set.dro(2, 1);
        dro.layout().plz().assign(2, cplx(7.0, 7.0));
        dro.call(32, 'R', 'A');
        EXPECT_LT(std::abs(dro.layout().plz().at(0) - w), 1e-14);
        EXPECT_EQ(dro.layout().plz().at(1), cplx{});
        EXPECT_EQ(printed.str().find("<PRINT4>:: ERROR IN SCREENED CHARGE ::") != std::string::npos, k.reported)
            << printed.str();
    }
}

}  // namespace
}  // namespace lrt_chi
