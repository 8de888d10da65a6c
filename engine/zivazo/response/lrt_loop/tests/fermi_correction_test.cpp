// The Fermi-level correction at q = 0: an output density made of a
// multiple of the Fermi-level density and a neutral part keeps exactly the
// neutral part; the printed cell charges are those of a uniform density,
// c·Ω; without states at the Fermi level, at q ≠ 0 and in other schemes
// nothing changes.

#include "lrt_loop/fermi_correction.h"

#include "response_cell.h"
#include "response_file_cell.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;
using lrt_scf::cplx;

cplx printed(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(" " + label);
    double re = 1e300, im = 0;
    if (at != std::string::npos) std::sscanf(text.c_str() + at + label.size() + 1, "%lf,%lf", &re, &im);
    return {re, im};
}

struct Correction {
    lrt_scf::testing::Cell c = lrt_scf::testing::make_cell(1.5, 1, 1, 2.0, 300, 0.03);
    fs::path dir = engine::testing::unique_temp_path("fermi_correction");
    ResponseFileSetup setup;
    FermiCorrectionInputs in;
    Correction() {
        fs::create_directories(dir);
        setup = testing::file_setup(c.geo, dir, "al");
        in.geo = &c.geo;
    }
    ~Correction() { fs::remove_all(dir); }

    // Part G: a uniform density g in spheres and interstitial.  Part D of
    // the working file: x times it, plus a dipole in sphere 1 (no charge).
    void files(ResponseFileSet& set, double g, cplx x) {
        DroFiles& dro = set.dro(2, 1);
        DpsFiles& dps = set.dps(2, 1);
        for (int u : {32, 33}) dro.call(u, 'I');
        for (int u : {34, 35}) dps.call(u, 'I');
        // A one-group write reads the other groups of the file first: G
        // goes to the file proper before D is filled.
        for (int a = 1; a <= 2; ++a)
            for (int i = 0; i <= 300; ++i) dro.layout().rad('G', i, 1, a, 1, 1) = g * lrt_scf::SQRT4PI;
        dro.layout().mat('G', 1, 1, 1, 1) = 0.5;
        dps.layout().at('G', 0, 1, 1) = g;
        dro.call(32, 'W', 'G');
        dps.call(34, 'W', 'G');
        for (int a = 1; a <= 2; ++a)
            for (int i = 0; i <= 300; ++i) dro.layout().rad('D', i, 1, a, 1, 1) = x * g * lrt_scf::SQRT4PI;
        for (int i = 0; i <= 300; ++i) dro.layout().rad('D', i, 3, 1, 1, 1) = dipole(i);
        dro.layout().mat('D', 1, 1, 1, 1) = 0.5 * x;
        dps.layout().at('D', 0, 1, 1) = x * g;
        dro.call(33, 'W', 'D');
        dps.call(35, 'W', 'D');
    }
    cplx dipole(int i) const { return cplx(0.0, 0.2) * c.mesh->r(i, 0); }
};

TEST(FermiCorrection, TheFermiLevelDensityIsRemovedAndTheNeutralPartKept) {
    Correction t;
    ResponseFileSet set(t.setup);
    const cplx x(-0.3, 0.1);
    t.files(set, 0.01, x);
    lrt_scf::CoulombState coulomb;
    engine::testing::CapturedOutput out;
    LRT_FRMCOUL(t.in, set, coulomb);
    const std::string text = out.str();

    // What the working files hold now.
    DroFiles dro(DroLayout(t.setup.spheres, {{33, t.dir / "al.u33"}}));
    dro.call(33, 'R', 'D', 'A');
    DpsFiles dps(DpsLayout(t.setup.waves, {{35, t.dir / "al.u35"}}));
    dps.call(35, 'R', 'D', 'A');
    double worst = 0.0;
    for (int a = 1; a <= 2; ++a)
        for (int i = 0; i <= 300; ++i) worst = std::max(worst, std::abs(dro.layout().rad('D', i, 1, a, 1, 1)));
    for (int i = 0; i <= 300; ++i) worst = std::max(worst, std::abs(dro.layout().rad('D', i, 3, 1, 1, 1) - t.dipole(i)));
    worst = std::max(worst, std::abs(dro.layout().mat('D', 1, 1, 1, 1)));
    worst = std::max(worst, std::abs(dps.layout().at('D', 0, 1, 1)));
    EXPECT_LT(worst, 1e-15);

    // Uniform density: the cell charge is g·Ω (the sphere integrals on the
    // coarse mesh are good to a few 1e-7), the output's x times that.
    const double cell = 0.01 * 216.0;
    EXPECT_LT(std::abs(printed(text, "Density of States ------> (") - cell), 1e-6) << text;
    EXPECT_LT(std::abs(printed(text, "Change in the CEL charge= (") - x * cell), 1e-6) << text;
    const double mts = 0.01 * 4.0 * lrt_scf::PI / 3.0 * (2.4 * 2.4 * 2.4 + 2.0 * 2.0 * 2.0);
    EXPECT_LT(std::abs(printed(text, "Fermi part of MTS charge= (") - mts), 1e-6) << text;
    EXPECT_NE(text.find(" Linear Response Self-Consistency Accelerator"), std::string::npos);
}

TEST(FermiCorrection, CasesThatChangeNothing) {
    struct Case {
        const char* what;
        std::function<void(Correction&)> change;
        double g;
        bool prints;
    } cases[] = {
        {"no states at the Fermi level", [](Correction&) {}, 0.0, true},
        {"q away from 0", [](Correction& t) { t.in.q = {0.0, 0.0, 1e-13}; }, 0.01, false},
        {"phonon scheme", [](Correction& t) { t.c.geo.scheme = lrt_scf::kPhonons; }, 0.01, false},
        {"inactive pair", [](Correction& t) { t.in.activity = [](int, int) { return 0; }; }, 0.01, false},
    };
    for (const Case& k : cases) {
        Correction t;
        k.change(t);
        ResponseFileSet set(t.setup);
        t.files(set, k.g, cplx(0.25, 0.0));
        const auto before = fs::last_write_time(t.dir / "al.u33");
        DroFiles probe(DroLayout(t.setup.spheres, {{33, t.dir / "al.u33"}}));
        probe.call(33, 'R', 'D', 'A');
        const cplx d_before = probe.layout().rad('D', 100, 3, 1, 1, 1);
        lrt_scf::CoulombState coulomb;
        engine::testing::CapturedOutput out;
        LRT_FRMCOUL(t.in, set, coulomb);
        EXPECT_EQ(out.str().find("Density of States") != std::string::npos, k.prints) << k.what;
        probe.call(33, 'R', 'D');
        EXPECT_EQ(probe.layout().rad('D', 100, 3, 1, 1, 1), d_before) << k.what;
        if (!k.prints) {
            EXPECT_EQ(fs::last_write_time(t.dir / "al.u33"), before) << k.what;
        }
    }
}

// The charges of part G kept from an earlier call of the same part G: the
// second call with another output density prints, writes and leaves in the
// Coulomb state what a call that makes them afresh does, bit for bit.
TEST(FermiCorrection, KeptFermiChargesGiveTheFreshResult) {
    struct Case {
        double g;
        cplx first, second;  // the output densities' multiples of part G
    } cases[] = {
        {0.01, cplx(0.25, 0.0), cplx(-0.3, 0.1)},
        {0.02, cplx(0.0, 0.5), cplx(0.7, -0.2)},
        {0.01, cplx(0.1, 0.0), cplx(0.1, 0.0)},
    };
    struct Outcome {
        std::string text;
        cplx dipole, charge, wave;
        lrt_scf::PairCoulomb coulomb;
    };
    const auto run = [](Correction& t, ResponseFileSet& set, lrt_scf::CoulombState& coulomb) {
        engine::testing::CapturedOutput out;
        LRT_FRMCOUL(t.in, set, coulomb);
        Outcome o;
        o.text = out.str();
        DroFiles dro(DroLayout(t.setup.spheres, {{33, t.dir / "al.u33"}}));
        dro.call(33, 'R', 'D', 'A');
        DpsFiles dps(DpsLayout(t.setup.waves, {{35, t.dir / "al.u35"}}));
        dps.call(35, 'R', 'D', 'A');
        o.dipole = dro.layout().rad('D', 100, 3, 1, 1, 1);
        o.charge = dro.layout().rad('D', 100, 1, 2, 1, 1);
        o.wave = dps.layout().at('D', 0, 1, 1);
        o.coulomb = coulomb.pair(2, 1);
        return o;
    };
    for (const Case& k : cases) {
        Correction fresh;
        ResponseFileSet fresh_set(fresh.setup);
        fresh.files(fresh_set, k.g, k.second);
        lrt_scf::CoulombState fresh_coulomb;
        const Outcome want = run(fresh, fresh_set, fresh_coulomb);

        Correction t;
        FermiCharges kept;
        t.in.kept = &kept;
        ResponseFileSet set(t.setup);
        lrt_scf::CoulombState coulomb;
        t.files(set, k.g, k.first);
        (void)run(t, set, coulomb);
        ASSERT_EQ(kept.size(), 1u);
        t.files(set, k.g, k.second);
        const Outcome got = run(t, set, coulomb);

        EXPECT_EQ(got.text, want.text) << k.g;
        EXPECT_EQ(got.dipole, want.dipole) << k.g;
        EXPECT_EQ(got.charge, want.charge) << k.g;
        EXPECT_EQ(got.wave, want.wave) << k.g;
        EXPECT_EQ(got.coulomb.true_moments, want.coulomb.true_moments) << k.g;
        EXPECT_EQ(got.coulomb.pw_moments, want.coulomb.pw_moments) << k.g;
        EXPECT_EQ(got.coulomb.aux_coef, want.coulomb.aux_coef) << k.g;
        EXPECT_EQ(got.coulomb.boundary, want.coulomb.boundary) << k.g;
    }
}

// The polarizability columns: the column of a constant shift becomes zero,
// another keeps only its neutral part; with "plzshl" 0 only the Fermi-level
// charges are printed and no column is read.
TEST(FermiCorrection, PolarizabilityColumns) {
    Correction t;
    ResponseFileSet set(t.setup);
    const cplx x(0.4, -0.2);
    t.files(set, 0.01, x);
    PolarizabilityColumns cols;
    cols.plzshl = 1;
    cols.vectors = {{0, 0, 0}, {1, 0, 0}};
    cols.name = [&](int j, int unit) { return t.dir / ("al.col" + std::to_string(j) + "." + std::to_string(unit)); };
    // Both columns: x times the Fermi-level density plus the dipole.
    for (int j = 1; j <= 2; ++j) {
        PlzFiles plz(DroLayout::polarizability(t.setup.spheres, {{25, cols.name(j, 25)}}, cols.vectors[j - 1]));
        PlsFiles pls(DpsLayout::polarizability(t.setup.waves, {{26, cols.name(j, 26)}}));
        plz.call(25, 'I', 'D', 'A');
        pls.call(26, 'I', 'D', 'A');
        for (int a = 1; a <= 2; ++a)
            for (int i = 0; i <= 300; ++i) plz.layout().rad('D', i, 1, a, 1, 1) = x * 0.01 * lrt_scf::SQRT4PI;
        for (int i = 0; i <= 300; ++i) plz.layout().rad('D', i, 3, 1, 1, 1) = t.dipole(i);
        plz.layout().mat('D', 1, 1, 1, 1) = 0.5 * x;
        pls.layout().at('D', 0, 1, 1) = x * 0.01;
        plz.call(25, 'W', 'D');
        pls.call(26, 'W', 'D');
    }
    lrt_scf::CoulombState coulomb;
    engine::testing::CapturedOutput out;
    LRT_PLZCOUL(t.in, cols, set, coulomb);
    const std::string text = out.str();
    for (int j = 1; j <= 2; ++j) {
        PlzFiles plz(DroLayout::polarizability(t.setup.spheres, {{25, cols.name(j, 25)}}, cols.vectors[j - 1]));
        PlsFiles pls(DpsLayout::polarizability(t.setup.waves, {{26, cols.name(j, 26)}}));
        plz.call(25, 'R', 'D', 'A');
        pls.call(26, 'R', 'D', 'A');
        double worst = 0.0;
        for (int i = 0; i <= 300; ++i) {
            worst = std::max(worst, std::abs(plz.layout().rad('D', i, 1, 2, 1, 1)));
            worst = std::max(worst, std::abs(plz.layout().rad('D', i, 3, 1, 1, 1) - (j == 1 ? cplx{} : t.dipole(i))));
        }
        worst = std::max(worst, std::abs(plz.layout().mat('D', 1, 1, 1, 1)) + std::abs(pls.layout().at('D', 0, 1, 1)));
        EXPECT_LT(worst, 1e-15) << "column " << j;
    }
    EXPECT_NE(text.find(" Fermi part of LRT charge>"), std::string::npos) << text;
    EXPECT_NE(text.find(" From Pi( 1, 1) found charges --->"), std::string::npos) << text;
    EXPECT_NE(text.find(" From Pi( 2, 2) found charges --->"), std::string::npos) << text;
    // The constant-shift column's cell charge is printed as a density of states.
    const std::size_t col1 = text.find(" From Pi( 1, 1)"), col2 = text.find(" From Pi( 2, 2)");
    EXPECT_NE(text.substr(col1, col2 - col1).find("Density of States ------> ("), std::string::npos) << text;
    EXPECT_LT(std::abs(printed(text.substr(col2), "Change in the CEL charge= (") - x * 0.01 * 216.0), 1e-6) << text;

    cols.plzshl = 0;
    cols.name = [&](int, int) -> fs::path { ADD_FAILURE() << "a column was read"; return t.dir / "none"; };
    engine::testing::CapturedOutput quiet;
    LRT_PLZCOUL(t.in, cols, set, coulomb);
    EXPECT_EQ(quiet.str().find("From Pi"), std::string::npos);
    EXPECT_NE(quiet.str().find(" Density of States ------> ("), std::string::npos);
}

}  // namespace
}  // namespace lrt_chi
