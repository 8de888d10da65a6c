// The ScrPot step without polarizability screening: a uniform first-order
// density gives the cell charge c·Ω however the cell is cut into spheres
// and interstitial; the input charges the DelPot report kept fill the
// input column; the start-mode gate by scheme; screening shells stop.

#include "lrt_chi/screening_step.h"

#include "response_cell.h"
#include "response_file_cell.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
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

TEST(ScreeningStep, PolarizabilityShellsAreNotAvailable) {
    Screening t;
    t.in.plzshl = 1;
    ResponseFileSet set(t.setup);
    ScreeningState st;
    const auto r = engine::testing::run_until_stop([&] { LRT_SCRPOT(t.in, set, st); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("is not available in this build."), std::string::npos) << r.printed;
}

}  // namespace
}  // namespace lrt_chi
