// The density-file pass of the band-mode response: "SET" makes the density
// in memory minus the density on file the source and the start of the
// response in every file; "GET" gives back the file's density plus the
// converged first-order density where the site keeps a component, leaves
// the rest, and removes the perturbation's files.

#include "lrt_loop/band_response_density.h"

#include "sphere_fixture.h"

#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;
using lrt_scf::cplx;

struct Pass {
    fs::path dir = engine::testing::unique_temp_path("band_response_density");
    density::testing::FileCase f;
    density::DensityArrays on_file, memory;
    ResponseFileSetup setup;

    Pass() : f((fs::create_directories(dir), density::testing::make_case(dir / "cu.scf", 3))) {
        const density::Layout& lay = f.cell.layout;
        density::RHOFILES(f.run, '!', 'A', on_file);
        density::RHOFILES(f.run, '!', 'A', memory);
        // Distinct values in every kept slot; the slots a site does not keep
        // stay zero on file and hold a mark in memory.
        int n = 0;
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int a = 0; a < lay.NATOM; ++a)
                    for (int c = 0; c < on_file.RHO_MT.nlmc(); ++c)
                        for (int i = 0; i <= lay.NRADMAX; ++i, ++n) {
                            const bool kept = c < f.cell.comps.NLMC_AT[static_cast<std::size_t>(a)];
                            on_file.RHO_MT(i, c, a, s, b) = kept ? cplx(0.5 + 1e-3 * n, -0.25) : cplx{};
                            memory.RHO_MT(i, c, a, s, b) = kept ? cplx(0.75 - 2e-3 * n, 0.125) : cplx(99.0, 0.0);
                        }
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int g = 0; g <= lay.NPLW; ++g, ++n) {
                    on_file.RHO_PW(g, s, b) = cplx(0.01 * n, 0.5);
                    memory.RHO_PW(g, s, b) = cplx(-0.02 * n, 0.25);
                }
        density::RHOFILES(f.run, 'W', ' ', on_file);

        SphereSizes& z = setup.spheres;
        z.natom = lay.NATOM;
        z.nsort = lay.NSORT;
        z.nspin = lay.NSPIN;
        z.norbs = lay.NORBS;
        for (int t : lay.IS) z.sort_of.push_back(t + 1);
        z.lmaxv = lay.LMAXV;
        z.lmaxb = {0, 0};
        z.nrad = lay.NRAD;
        for (int t = 0; t < lay.NSORT; ++t) {
            const auto r = f.cell.meshes.radii(t);
            z.rmesh.emplace_back(r.begin(), r.end());
        }
        z.nradmax = lay.NRADMAX;
        z.lmaxvmem = 2;
        z.axmag = {{0, 0, 1}, {0, 0, 1}};
        setup.waves.nplw = setup.waves.nplwmem = lay.NPLW;
        setup.waves.gplw.assign(static_cast<std::size_t>(lay.NPLW + 1), {0, 0, 0});
        setup.waves.nspin = lay.NSPIN;
        setup.waves.norbs = lay.NORBS;
        setup.name = [this](int, int, int unit) { return dir / ("cu.u" + std::to_string(unit)); };
    }
    ~Pass() { fs::remove_all(dir); }
};

TEST(BandResponseDensity, SetMakesTheDifferenceTheSourceAndTheStart) {
    Pass t;
    ResponseFileSet set(t.setup);
    LRT_RHOFILES("SET", t.f.run, t.memory, nullptr, set);
    const density::Layout& lay = t.f.cell.layout;
    DroFiles dro(DroLayout(t.setup.spheres, {{32, t.dir / "cu.u32"}, {33, t.dir / "cu.u33"}}));
    dro.call(32, 'R', 'A', 'A');
    DpsFiles dps(DpsLayout(t.setup.waves, {{34, t.dir / "cu.u34"}, {35, t.dir / "cu.u35"}}));
    dps.call(34, 'R', 'A', 'A');
    int bad = 0;
    for (int b = 0; b < lay.NORBS; ++b)
        for (int s = 0; s < lay.NSPIN; ++s) {
            for (int a = 0; a < lay.NATOM; ++a)
                for (int lm = 1; lm <= 9; ++lm) {
                    const int c = t.f.cell.comps.component(lm, a);
                    for (int i = 0; i <= lay.NRADMAX; ++i) {
                        const cplx want = c >= 0 ? t.memory.RHO_MT(i, c, a, s, b) - t.on_file.RHO_MT(i, c, a, s, b) : cplx{};
                        for (char g : {'D', 'T'}) bad += dro.layout().rad(g, i, lm, a + 1, s + 1, b + 1) != want;
                    }
                }
            for (int g = 0; g <= lay.NPLW; ++g)
                for (char p : {'D', 'T'})
                    bad += dps.layout().at(p, g, s + 1, b + 1) != t.memory.RHO_PW(g, s, b) - t.on_file.RHO_PW(g, s, b);
        }
    EXPECT_EQ(bad, 0);
    // The working files hold the same start.
    const cplx d32 = dro.layout().rad('D', 3, 1, 2, 2, 2);
    dro.call(33, 'R', 'D');
    EXPECT_EQ(dro.layout().rad('D', 3, 1, 2, 2, 2), d32);
    EXPECT_NE(d32, cplx{});
}

TEST(BandResponseDensity, GetAddsTheConvergedResponseAndRemovesTheFiles) {
    Pass t;
    const density::DensityArrays before = t.memory;
    {   // SET then GET with no iteration between: the density in memory back.
        ResponseFileSet set(t.setup);
        LRT_RHOFILES("SET", t.f.run, t.memory, nullptr, set);
        LRT_RHOFILES("GET", t.f.run, t.memory, nullptr, set);
        double worst = 0.0;
        for (std::size_t k = 0; k < before.RHO_MT.size(); ++k)
            worst = std::max(worst, std::abs(t.memory.RHO_MT.data()[k] - before.RHO_MT.data()[k]));
        for (std::size_t k = 0; k < before.RHO_PW.size(); ++k)
            worst = std::max(worst, std::abs(t.memory.RHO_PW.data()[k] - before.RHO_PW.data()[k]));
        EXPECT_LT(worst, 1e-13);  // (m − f) + f, rounded, on values up to about 10
        EXPECT_EQ(t.memory.RHO_MT(5, 5, 0, 0, 0), cplx(99.0, 0.0));  // atom 1 keeps 4 components only
        for (int u : {32, 33, 34, 35, 36, 37}) EXPECT_FALSE(fs::exists(t.dir / ("cu.u" + std::to_string(u)))) << u;
    }
    {   // A converged response x in part D: the file's density plus x.
        ResponseFileSet set(t.setup);
        LRT_RHOFILES("SET", t.f.run, t.memory, nullptr, set);
        DroFiles& dro = set.dro(2, 1);
        dro.layout().rad('D', 4, 1, 2, 1, 1) = cplx(0.5, 0.5);
        dro.call(32, 'W', 'D');
        DpsFiles& dps = set.dps(2, 1);
        dps.layout().at('D', 2, 1, 1) = cplx(-1.0, 0.0);
        dps.call(34, 'W', 'D');
        LRT_RHOFILES("GET", t.f.run, t.memory, nullptr, set);
        EXPECT_EQ(t.memory.RHO_MT(4, 0, 1, 0, 0), t.on_file.RHO_MT(4, 0, 1, 0, 0) + cplx(0.5, 0.5));
        EXPECT_EQ(t.memory.RHO_PW(2, 0, 0), t.on_file.RHO_PW(2, 0, 0) - 1.0);
    }
}

// The correlated shells' occupation matrices go through the same pass: the
// new matrices minus the input ones become parts D and T of the local
// matrices, only in the correlated shells (atom 2's d shell here; its s
// shell and atom 1 stay zero), and GET gives back the input plus part D.
TEST(BandResponseDensity, CorrelatedOccupationsTakeTheirChangeAndGetItBack) {
    Pass t;
    t.setup.spheres.lmaxb = {2, 2};
    const SphereSizes& z = t.setup.spheres;
    const int nlm = lblocked_length(2);
    zivazo::hub::LocalSet now(nlm, z.natom, z.nspin, z.norbs), input = now;
    for (std::size_t k = 0; k < now.data().size(); ++k) {
        now.data()[k] = cplx(0.1 * static_cast<double>(k), -0.05);
        input.data()[k] = cplx(0.02 * static_cast<double>(k), 0.5);
    }
    const zivazo::hub::LocalSet before = now;
    CorrelatedOccupations occ;
    occ.shells = {{0, 0, 0}, {0, 0, 1}};
    occ.occupations = &now;
    occ.input = &input;
    const int d_first = lblocked_length(1);  // the d block's first element, from 0
    auto correlated = [&](int e, int a) { return a == 2 && e > d_first; };  // e from 1

    ResponseFileSet set(t.setup);
    LRT_RHOFILES("SET", t.f.run, t.memory, &occ, set);
    DroFiles dro(DroLayout(z, {{32, t.dir / "cu.u32"}, {33, t.dir / "cu.u33"}}));
    dro.call(32, 'R', 'A', 'A');
    int bad = 0, taken = 0;
    for (int c = 1; c <= z.norbs; ++c)
        for (int s = 1; s <= z.nspin; ++s)
            for (int a = 1; a <= z.natom; ++a)
                for (int e = 1; e <= nlm; ++e) {
                    const cplx want = correlated(e, a) ? now(e - 1, a, s, c) - input(e - 1, a, s, c) : cplx{};
                    for (char g : {'D', 'T'}) bad += dro.layout().mat(g, e, a, s, c) != want;
                    taken += correlated(e, a);
                }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(taken, 25 * z.nspin * z.norbs);
    // The Fermi-level matrices become part G of the same shells.
    zivazo::hub::LocalSet fermi_local = now;
    for (cplx& x : fermi_local.data()) x *= cplx(0.0, 3.0);
    density::DensityArrays fermi = t.memory;
    LRTFRM(t.f.cell.layout, t.f.cell.comps, fermi, {{2, 1}}, &occ, &fermi_local, set);
    DroFiles g(DroLayout(z, {{32, t.dir / "cu.u32"}, {33, t.dir / "cu.u33"}}));
    g.call(32, 'R', 'A', 'A');
    EXPECT_EQ(g.layout().mat('G', d_first + 3, 2, 1, 1), fermi_local(d_first + 2, 2, 1, 1));
    EXPECT_EQ(g.layout().mat('G', 2, 2, 1, 1), cplx{});
    EXPECT_EQ(g.layout().mat('G', d_first + 3, 1, 1, 1), cplx{});

    // A converged change x in part D: the input plus x in the correlated
    // shells, the new matrices kept elsewhere.
    DroFiles& own = set.dro(2, 1);
    own.call(32, 'R', 'A');
    own.layout().mat('D', d_first + 1, 2, 1, 1) = cplx(7.0, 0.0);
    own.call(32, 'W', 'D');
    LRT_RHOFILES("GET", t.f.run, t.memory, &occ, set);
    EXPECT_EQ(now(d_first, 2, 1, 1), input(d_first, 2, 1, 1) + 7.0);
    EXPECT_NEAR(std::abs(now(d_first + 1, 2, 1, 1) - before(d_first + 1, 2, 1, 1)), 0.0, 1e-13);
    EXPECT_EQ(now(d_first, 1, 1, 1), before(d_first, 1, 1, 1));
    EXPECT_EQ(now(0, 2, 1, 1), before(0, 2, 1, 1));
}

// LRTFRM stores the Fermi-level density as part G of the pair's DROFILE and
// DPSFILE proper: a separate reader finds it there where the site keeps a
// component and zero elsewhere (a mark in an unkept slot does not leak),
// next to the unchanged source and start of the density-file pass; without
// an active pair nothing is written.
TEST(BandResponseDensity, FermiLevelDensityBecomesPartGOfTheFilesProper) {
    Pass t;
    density::DensityArrays fermi = t.memory;  // kept slots distinct, unkept slots marked 99
    for (std::size_t k = 0; k < fermi.RHO_MT.size(); ++k) fermi.RHO_MT.data()[k] *= cplx(0.0, 2.0);
    const density::Layout& lay = t.f.cell.layout;
    for (const bool active : {true, false}) {
        ResponseFileSet set(t.setup);
        LRT_RHOFILES("SET", t.f.run, t.memory, nullptr, set);
        const std::vector<PairKey> pairs = active ? std::vector<PairKey>{{2, 1}} : std::vector<PairKey>{};
        LRTFRM(lay, t.f.cell.comps, fermi, pairs, nullptr, nullptr, set);
        DroFiles dro(DroLayout(t.setup.spheres, {{32, t.dir / "cu.u32"}, {33, t.dir / "cu.u33"}}));
        dro.call(32, 'R', 'A', 'A');
        DpsFiles dps(DpsLayout(t.setup.waves, {{34, t.dir / "cu.u34"}, {35, t.dir / "cu.u35"}}));
        dps.call(34, 'R', 'A', 'A');
        int bad = 0, nonzero = 0;
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s) {
                for (int a = 0; a < lay.NATOM; ++a)
                    for (int lm = 1; lm <= 9; ++lm) {
                        const int c = t.f.cell.comps.component(lm, a);
                        for (int i = 0; i <= lay.NRADMAX; ++i) {
                            const cplx g = dro.layout().rad('G', i, lm, a + 1, s + 1, b + 1);
                            const cplx want = active && c >= 0 ? fermi.RHO_MT(i, c, a, s, b) : cplx{};
                            bad += g != want;
                            nonzero += g != cplx{};
                            const cplx start = c >= 0 ? t.memory.RHO_MT(i, c, a, s, b) - t.on_file.RHO_MT(i, c, a, s, b) : cplx{};
                            bad += dro.layout().rad('D', i, lm, a + 1, s + 1, b + 1) != start;
                            bad += dro.layout().rad('T', i, lm, a + 1, s + 1, b + 1) != start;
                        }
                    }
                for (int g = 0; g <= lay.NPLW; ++g) {
                    bad += dps.layout().at('G', g, s + 1, b + 1) != (active ? fermi.RHO_PW(g, s, b) : cplx{});
                    bad += dps.layout().at('D', g, s + 1, b + 1) != t.memory.RHO_PW(g, s, b) - t.on_file.RHO_PW(g, s, b);
                }
            }
        EXPECT_EQ(bad, 0) << active;
        EXPECT_EQ(nonzero > 0, active);
    }
}

}  // namespace
}  // namespace lrt_chi
