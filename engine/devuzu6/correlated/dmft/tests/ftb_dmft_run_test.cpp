// The DMFT iteration of the tight-binding "lda+ima" driver on the
// half-filled one-band Hubbard model (simple cubic s band, U = 0.8 Ry) with
// the Hubbard-I solver: from a zero self-energy one iteration finds the
// band centre as the mean-field level, the chemical potential at zero and
// the atomic self-energy U/2 + U^2/(4 z); the lattice pass that follows
// gives the Green function of the two Hubbard bands
// E+-(k) = (eps(k) +- sqrt(eps(k)^2 + U^2)) / 2 (ftb_hubbard1_reference.py,
// numpy).  Iterating on, the hybridisation mixing converges and the
// self-energy stays.
#include "dmft_pass/ftb_dmft_run.h"

#include "cubic_mesh.h"
#include "older_matsubara_mesh.h"

#include "engine/memory_book.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/temp_folder.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"
#include "impurity_model/hubbard1_step.h"
#include "impurity_model/impurity_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct HubbardBandRow {
    int point;
    double eps, lower, upper, r_lower, r_upper;
};
#include "ftb_hubbard1_reference.inc"

constexpr double kU = 0.8;
constexpr int kDiv = 6;

double s_band(const std::array<double, 3>& k) {
    const double tp = 2 * std::numbers::pi;
    return -0.25 * (std::cos(tp * k[0]) + std::cos(tp * k[1]) + std::cos(tp * k[2]));
}

struct TempDir : engine::testing::TempFolder {
    TempDir() : TempFolder("ftb_dmft_run_test") {}
};

// One correlated atom with one s orbital on the simple cubic lattice, the
// band step's records, empty self-energy records and local tables, and the
// Hubbard-I shell (u(ns-n) double counting, one class of both spins).
struct HubbardModel {
    int nspin, nmsb;
    TempDir dir;
    tetrahedra::BandPassMeshes meshes;
    PassSettings s;
    std::unique_ptr<PassLayout> layout;
    std::unique_ptr<BandRecords> slot57;
    std::unique_ptr<SigmaRecords> slot54;
    std::vector<CorrelatedChannel> channels;
    dmftmesh::FrequencyMeshes mesh;
    numkernels::LocalMatrixShape shape;
    FtbDmftState state;
    engine::MemoryBook book;
    ImpurityModelInput impurity;
    std::vector<ImpurityModelShell> shells;
    std::vector<std::string> info;
    MixingSettings mixing;

    // `centre`: the band's centre, the level the model is half filled at.
    // `ndiv`: the divisions of the k mesh.
    // `npol`: poles of a rational self-energy ("lda+rat" when not 0).
    explicit HubbardModel(int nspin_, double centre = 0.0, int ndiv = kDiv, int nmsb_ = 24, int npol = 0)
        : nspin(nspin_), nmsb(nmsb_), meshes(tetrahedra::testing::cubic_meshes(ndiv, ndiv)),
          mesh(devuzu6::testing::hubfile_mesh(nmsb_, 1024)) {
        s.nspin = nspin;
        s.nbas = 1;
        s.nkp = s.nkp2 = meshes.coarse.points;
        s.scheme = npol == 0 ? 3 : 4;
        s.atom_sort = {1};
        s.sort_lmaxb = {0};
        s.sort_lmaxt = {0};
        s.basis_channel = [](int l, int, int) { return l == 0; };
        s.correlated_atom = {1};
        s.correlated_shell = [](int l, int) { return l == 0; };
        s.npol = [npol](int, int) { return npol; };
        layout = std::make_unique<PassLayout>(s);
        slot57 = std::make_unique<BandRecords>(s, *layout, (dir.path / "s57").string());
        for (int k = 1; k <= s.nkp; ++k) {
            std::vector<cplx> h(at(nspin * nspin)), o(h.size());
            for (int sp = 0; sp < nspin; ++sp) {
                h[at(sp + nspin * sp)] = centre + s_band(tetrahedra::testing::fractional(k, ndiv));
                o[at(sp + nspin * sp)] = 1.0;
            }
            slot57->put(k, true, h, o);
        }
        channels = correlated_channels(s, *layout);
        slot54 = std::make_unique<SigmaRecords>(s, *layout, 3, (dir.path / "s54").string());
        const impurity::AtomSlice zero(harmonics::lblock_length(0));
        for (int ie = 0; ie <= nmsb; ++ie)
            for (int section = 0; section <= 2; ++section) slot54->put(ie, 1, section, zero);

        shape.nlmbg = 1;
        shape.natd = shape.natom = 1;
        shape.nspd = shape.nspin = nspin;
        shape.atom_sort = {1};
        shape.sort_lmax = {0};
        shape.icorat = {1};
        shape.icorsh = {{1}};
        for (auto* t : {&state.dhub, &state.vdbc, &state.eimp, &state.eloc, &state.oinv, &state.bmas, &state.sinf,
                        &state.sig0, &state.dinf})
            t->assign(shape.size(), cplx{});
        for (auto* p : {&state.p1, &state.p2, &state.p3, &state.p4}) p->assign(1, std::vector<cplx>(shape.size()));
        state.records = slot54.get();
        state.efermi = centre;

        impurity.scheme = s.scheme;
        impurity.nspin = nspin;
        impurity.run.scheme = s.scheme;
        impurity.run.nmsb = nmsb;
        impurity.run.temp = 0.01;
        impurity.run.nspin = nspin;
        impurity.run.omsb.assign(mesh.wmsb.begin(), mesh.wmsb.begin() + nmsb + 1);
        impurity.run.wmsb.assign(mesh.smsb.begin(), mesh.smsb.begin() + nmsb + 1);
        ImpurityModelShell sh;
        sh.solver = 21;
        sh.crdsys = kCrdSpherical;
        sh.settings.kstates = {{1, 1}};
        sh.settings.dcount = 21;
        sh.settings.npol = 1;
        sh.frame = impurity::build_frame(0, zivazo::hub::Frame{}, 1, nspin, 1);
        sh.uorb.assign(1, kU);
        sh.uavg = kU;
        shells = {sh};
        impurity.solvers.hubbard1 = [this](int l, impurity::ShellProblem& p) {
            return IMP_IMPHUB1(21, l, p, shells[0].settings, impurity.run, info);
        };
        mixing.history = dir.path / "mix";
    }

    FtbDmftInput input(DmftMixer& mixer, int ndit, int kfermi) {
        FtbDmftInput in;
        in.pass.settings = &s;
        in.pass.layout = layout.get();
        in.pass.bands = slot57.get();
        in.pass.nmsb = nmsb;
        in.pass.channels = &channels;
        in.ksum.meshes = &meshes;
        in.ksum.mesh = &mesh;
        in.ksum.temp = 0.01;
        in.ksum.bzint = 2;
        in.shape = &shape;
        in.wkpt.assign(at(s.nkp), 2.0 / s.nkp);
        in.temp = 0.01;
        in.ndit = ndit;
        in.kfermi = kfermi;
        in.valence = 1.0;
        // One atom on the identity group: the average is the set itself.
        in.symmetrise = [](std::span<cplx> a, double f) {
            for (cplx& x : a) x *= f;
        };
        in.mixer = &mixer;
        in.impurity = &impurity;
        in.shells = &shells;
        in.slot53 = (dir.path / "s53").string();
        return in;
    }
};

TEST(OlderDmftIteration, HubbardOneGivesTheTwoHubbardBandsAtHalfFilling) {
    for (const int nspin : {1, 2})
        for (const int kfermi : {0, 2}) {
            SCOPED_TRACE(::testing::Message() << "nspin " << nspin << " kfermi " << kfermi);
            HubbardModel x(nspin);
            DmftMixer mixer(x.mixing);
            PoleTables tables(x.s, *x.layout, x.nmsb, &x.book);
            GreenWeights w(tables.lattice);
            FtbDmftResult r;
            {
                engine::testing::CapturedOutput quiet;
                const auto run = engine::testing::run_until_stop([&] { r = ftb_dmft_iterations(x.input(mixer, 1, kfermi), x.state, tables, w); });
                ASSERT_FALSE(run.stopped) << run.message;
            }
            EXPECT_EQ(r.iterations, 1);
            EXPECT_FALSE(r.converged);
            // Particle-hole symmetry puts the level at zero.
            EXPECT_NEAR(r.efermi, 0.0, 1e-12);
            const double omega_last = x.mesh.wmsb[at(x.nmsb)];
            for (int sp = 1; sp <= nspin; ++sp) {
                EXPECT_NEAR(std::abs(x.state.eimp[x.shape.index(0, 1, sp, 1)]), 0.0, 1e-12);  // the band centre
                EXPECT_NEAR(std::abs(x.state.oinv[x.shape.index(0, 1, sp, 1)] - 1.0), 0.0, 1e-12);
                EXPECT_NEAR(std::abs(x.state.dhub[x.shape.index(0, 1, sp, 1)] - 1.0 / nspin), 0.0, 1e-12);  // both spins with one
                EXPECT_NEAR(std::abs(x.state.vdbc[x.shape.index(0, 1, sp, 1)] - kU / 2), 0.0, 1e-13);
                EXPECT_NEAR(std::abs(x.state.sinf[x.shape.index(0, 1, sp, 1)] - kU / 2), 0.0, 1e-13);
                // The atomic self-energy, aligned so that its last point is
                // the static one.
                for (int ie = 0; ie <= x.nmsb; ++ie) {
                    const cplx want = kU / 2 + kU * kU / 4.0 / cplx(0.0, x.mesh.wmsb[at(ie)]) -
                                      kU * kU / 4.0 / cplx(0.0, omega_last);
                    EXPECT_NEAR(std::abs(x.slot54->get(ie, 1, 0)(0, sp, 1) - want), 0.0, 1e-12) << ie;
                }
            }

            // The lattice pass with the new self-energy: at every Matsubara
            // point the k-point's pole gives the Green function of the two
            // Hubbard bands (less the alignment of the self-energy's tail).
            const impurity::AtomSlice vdc = [&] {
                impurity::AtomSlice v(1);
                for (int sp = 1; sp <= nspin; ++sp) v(0, sp, 1) = x.state.vdbc[x.shape.index(0, 1, sp, 1)];
                return v;
            }();
            FtbDmftInput in = x.input(mixer, 1, kfermi);
            in.pass.vdc = [&vdc](int) -> const impurity::AtomSlice& { return vdc; };
            MatsubaraSigma sigma;
            sigma.records = x.slot54.get();
            impurity::AtomSlice sinf(1);
            for (int sp = 1; sp <= nspin; ++sp) sinf(0, sp, 1) = x.state.sinf[x.shape.index(0, 1, sp, 1)];
            sigma.static_sigma = {sinf};
            WorkingSigma work;
            {
                ProjectionRecords slot53(*x.layout, in.slot53);
                ftb_lattice_pass(in.pass, sigma, work, tables, slot53);
            }
            const cplx tail = kU * kU / 4.0 / cplx(0.0, omega_last);
            for (const HubbardBandRow& row : kHubbardBands) {
                ASSERT_NEAR(s_band(tetrahedra::testing::fractional(row.point, kDiv)), row.eps, 1e-14);
                for (int n = 1; n <= nspin; ++n) {
                    // The static slot keeps the band (Sigma(inf) = Vdc).
                    EXPECT_NEAR(std::abs(tables.lattice.eigg(n, row.point, x.nmsb + 1) - row.eps), 0.0, 1e-13);
                    for (int ie = 0; ie <= x.nmsb; ++ie) {
                        const cplx z(0.0, x.mesh.wmsb[at(ie)]);
                        const cplx g = 1.0 / (z + r.efermi - (tables.lattice.eigg(n, row.point, ie) + tail));
                        const cplx want = row.r_lower / (z - row.lower) + row.r_upper / (z - row.upper);
                        EXPECT_NEAR(std::abs(g - want), 0.0, 1e-10) << row.point << " " << ie;
                    }
                }
            }
        }
}

TEST(OlderDmftIteration, RationalHubbardOnePolesAreTheTwoHubbardBands) {
    // "lda+rat": the Hubbard-I step's one-pole self-energy of the half-filled
    // shell, put into the k-matrices as one auxiliary orbital per spin, gives
    // every k-point the poles E+-(k) with the band weights r+- of the
    // reference (ftb_hubbard1_reference.py).
    for (const int nspin : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "nspin " << nspin);
        HubbardModel x(nspin, 0.0, kDiv, 4, 1);
        ASSERT_EQ(x.layout->nextra(), 1);
        // The shell at half filling with its level at the chemical potential.
        ImpurityAtomTables t;
        for (AtomSlice* a : {&t.dhub, &t.vdbc, &t.eimp, &t.eloc, &t.oinv, &t.bmas, &t.sinf, &t.sig0, &t.dinf})
            *a = AtomSlice(1);
        for (auto* v : {&t.p1, &t.p2, &t.p3, &t.p4}) v->assign(1, AtomSlice(1));
        for (int sp = 1; sp <= nspin; ++sp) {
            t.dhub(0, sp, 1) = 1.0 / nspin;
            t.oinv(0, sp, 1) = 1.0;
        }
        std::vector<std::vector<AtomSlice>> records(at(x.nmsb + 1), std::vector<AtomSlice>(2, AtomSlice(1)));
        ImpurityModelInput im = x.impurity;
        im.tables = [&t](int) -> ImpurityAtomTables& { return t; };
        im.record = [&records](int i, int, int which) -> AtomSlice& { return records[at(i)][at(which)]; };
        {
            engine::testing::CapturedOutput quiet;
            const auto run = engine::testing::run_until_stop([&] { VUR_IMPMOD(im, x.shells); });
            ASSERT_FALSE(run.stopped) << run.message;
        }
        RationalSigma rs;
        rs.level = [&t](int p, int) -> const AtomSlice& { return t.p3.at(at(p - 1)); };
        rs.scale = [&t](int p, int) -> const AtomSlice& { return t.p4.at(at(p - 1)); };
        rs.left = [&t](int p, int) -> const AtomSlice& { return t.p2.at(at(p - 1)); };
        rs.right = [&t](int p, int) -> const AtomSlice& { return t.p1.at(at(p - 1)); };

        DmftMixer mixer(x.mixing);
        FtbDmftInput in = x.input(mixer, 1, 2);
        in.pass.vdc = [&t](int) -> const AtomSlice& { return t.vdbc; };
        in.pass.pole_blocks = [&](int, bool, KPointMatrices& km) { FTB_RATBLK(x.s, *x.layout, rs, 0.0, km); };
        PoleTables tables(x.s, *x.layout, x.nmsb, &x.book);
        std::vector<PencilPoles> poles(at(x.s.nkp));
        {
            ProjectionRecords slot53(*x.layout, in.slot53);
            ftb_kpoint_steps(in.pass, {t.sinf}, 0, tables, slot53, [&](int k, const PencilPoles& p) { poles[at(k - 1)] = p; });
        }
        for (const HubbardBandRow& row : kHubbardBands)
            for (int sp = 1; sp <= nspin; ++sp) {
                const int lower = sp, upper = nspin + sp;  // band positions 1 and 2 of the spin
                const PencilPoles& p = poles[at(row.point - 1)];
                EXPECT_NEAR(std::abs(p.e[at(lower - 1)] - row.lower), 0.0, 1e-12) << row.point;
                EXPECT_NEAR(std::abs(p.e[at(upper - 1)] - row.upper), 0.0, 1e-12) << row.point;
                EXPECT_NEAR(std::abs(tables.lattice.bnorm(lower, row.point) - row.r_lower), 0.0, 1e-12) << row.point;
                EXPECT_NEAR(std::abs(tables.lattice.bnorm(upper, row.point) - row.r_upper), 0.0, 1e-12) << row.point;
                // Every energy index holds the poles of index 0.
                EXPECT_EQ(tables.lattice.eigg(lower, row.point, x.nmsb + 1), p.e[at(lower - 1)]);
            }
    }
}

TEST(OlderDmftIteration, RationalBandSearchCountsThePoleBands) {
    // "lda+rat" with kfermi "band": the chemical potential holds zbands
    // pole bands, each counted whole whatever its weight in the orbitals.
    // With the Hubbard-I pole in place one band (two electrons in one spin
    // channel) is the lower Hubbard band: zbands 1 puts the level in its
    // middle, near E-(0) = -U/2, where the orbitals hold the weight of its
    // states below it, 2 <r-(e) [e < 0]> = 0.6405 in the zone integral
    // (midpoint sums on 120^3 points; r- = (1 - e / sqrt(e^2 + U^2)) / 2);
    // "auto" keeps it in the gap at 0 (the tests above).
    HubbardModel x(1, 0.0, kDiv, 4, 1);
    {
        ImpurityAtomTables t;
        for (AtomSlice* a : {&t.dhub, &t.vdbc, &t.eimp, &t.eloc, &t.oinv, &t.bmas, &t.sinf, &t.sig0, &t.dinf}) *a = AtomSlice(1);
        for (auto* v : {&t.p1, &t.p2, &t.p3, &t.p4}) v->assign(1, AtomSlice(1));
        t.dhub(0, 1, 1) = 1.0;
        t.oinv(0, 1, 1) = 1.0;
        std::vector<std::vector<AtomSlice>> records(at(x.nmsb + 1), std::vector<AtomSlice>(2, AtomSlice(1)));
        ImpurityModelInput im = x.impurity;
        im.tables = [&t](int) -> ImpurityAtomTables& { return t; };
        im.record = [&records](int i, int, int which) -> AtomSlice& { return records[at(i)][at(which)]; };
        engine::testing::CapturedOutput quiet;
        const auto run = engine::testing::run_until_stop([&] { VUR_IMPMOD(im, x.shells); });
        ASSERT_FALSE(run.stopped) << run.message;
        for (const auto& [from, to] : {std::pair{&t.p1, &x.state.p1}, std::pair{&t.p2, &x.state.p2},
                                       std::pair{&t.p3, &x.state.p3}, std::pair{&t.p4, &x.state.p4}})
            (*to)[0][0] = (*from)[0](0, 1, 1);
        x.state.sinf[0] = t.sinf(0, 1, 1);
        x.state.vdbc[0] = t.vdbc(0, 1, 1);
    }
    DmftMixer mixer(x.mixing);
    FtbDmftInput in = x.input(mixer, 1, 1);
    in.zbands = 1.0;
    PoleTables tables(x.s, *x.layout, x.nmsb, &x.book);
    GreenWeights w(tables.lattice);
    const auto run = engine::testing::run_until_stop([&] { (void)ftb_dmft_iterations(in, x.state, tables, w); });
    ASSERT_FALSE(run.stopped) << run.message;
    std::string line;  // the last count of the search
    std::istringstream printed(run.printed);
    for (std::string l; std::getline(printed, l);)
        if (l.find(" Band TOS,DOS=") != std::string::npos) line = l;
    ASSERT_FALSE(line.empty());
    const double mu = std::stod(line.substr(12, 14)), tos = std::stod(line.substr(26, 14));
    const double bands = std::stod(line.substr(line.find(" Band TOS,DOS=") + 14, 12));
    EXPECT_NEAR(bands, 1.0, 1e-4) << line;
    EXPECT_NEAR(mu, -kU / 2, 0.02) << line;
    EXPECT_NEAR(tos, 0.6405, 0.005) << line;
}

TEST(OlderDmftIteration, RationalLoopPutsTheHubbardOnePolesIntoTheLattice) {
    // The "lda+rat" loop from poles of zero coupling (scale 1): the first
    // pass is the bare band, the impurity step makes the Hubbard-I pole of
    // the half-filled shell, and the passes after it have the two Hubbard
    // bands; the mixing of the self-energy then converges, every iteration
    // having reached the impurity step.
    for (const int nspin : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "nspin " << nspin);
        HubbardModel x(nspin, 0.0, kDiv, 8, 1);
        for (int sp = 1; sp <= nspin; ++sp) x.state.p4[0][x.shape.index(0, 1, sp, 1)] = 1.0;
        x.mixing.mixfun = 2;
        DmftMixer mixer(x.mixing);
        FtbDmftInput in = x.input(mixer, 6, 0);
        in.mixfun = 2;
        int solved = 0;
        const auto solver = x.impurity.solvers.hubbard1;
        x.impurity.solvers.hubbard1 = [&](int l, impurity::ShellProblem& p) {
            ++solved;
            return solver(l, p);
        };
        PoleTables tables(x.s, *x.layout, x.nmsb, &x.book);
        GreenWeights w(tables.lattice);
        FtbDmftResult r;
        {
            engine::testing::CapturedOutput quiet;
            const auto run = engine::testing::run_until_stop([&] { r = ftb_dmft_iterations(in, x.state, tables, w); });
            ASSERT_FALSE(run.stopped) << run.message;
        }
        EXPECT_TRUE(r.converged);
        EXPECT_GE(r.iterations, 2);
        EXPECT_LT(r.iterations, 6);
        EXPECT_EQ(solved, r.iterations);
        EXPECT_NEAR(r.efermi, 0.0, 1e-12);
        for (const HubbardBandRow& row : kHubbardBands)
            for (int sp = 1; sp <= nspin; ++sp) {
                const int lower = sp, upper = nspin + sp;
                EXPECT_NEAR(std::abs(tables.lattice.eigg(lower, row.point, 0) - row.lower), 0.0, 1e-12) << row.point;
                EXPECT_NEAR(std::abs(tables.lattice.eigg(upper, row.point, 0) - row.upper), 0.0, 1e-12) << row.point;
                EXPECT_NEAR(std::abs(tables.lattice.bnorm(lower, row.point) - row.r_lower), 0.0, 1e-12) << row.point;
                EXPECT_NEAR(std::abs(tables.lattice.bnorm(upper, row.point) - row.r_upper), 0.0, 1e-12) << row.point;
            }
    }
}

TEST(OlderDmftIteration, FinalPassWithoutIterationsTakesTheWeightsOfTheInput) {
    // ndit 0: no iteration runs, and the final pass's density matrix is
    // that of the input's self-energy (here none) at its chemical
    // potential: the half-filled band's one electron on the site, the sum
    // of every point's matrix, under lda+ima and lda+rat.
    for (const int npol : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "npol " << npol);
        HubbardModel x(1, 0.0, kDiv, 4, npol);
        if (npol == 1) x.state.p4[0][0] = 1.0;  // a pole of no coupling
        DmftMixer mixer(x.mixing);
        FtbDmftInput in = x.input(mixer, 0, 2);
        in.final_density = true;
        PoleTables tables(x.s, *x.layout, x.nmsb, &x.book);
        GreenWeights w(tables.lattice);
        FtbDmftResult r;
        const auto run = engine::testing::run_until_stop([&] { r = ftb_dmft_iterations(in, x.state, tables, w); });
        ASSERT_FALSE(run.stopped) << run.message;
        EXPECT_EQ(r.iterations, 0);
        ASSERT_EQ(r.density.size(), at(x.s.nkp));
        cplx site{};
        for (const std::vector<cplx>& rho : r.density) {
            ASSERT_EQ(rho.size(), 1u);
            site += rho[0];
        }
        EXPECT_NEAR(std::abs(site - 1.0), 0.0, 1e-6) << site;
    }
}

TEST(OlderDmftIteration, MixingConvergesAndEndsTheLoop) {
    // The Hubbard-I self-energy does not depend on the hybridisation, so
    // once it is in place the lattice side settles and the mixing
    // converges.  Mixing the hybridisation, the loop leaves right after it,
    // before the impurity model and the energy terms, having solved the
    // shell and rewritten the input once per finished iteration; mixing the
    // self-energy, it leaves at the end of the iteration.  The band is
    // centred on 0.1 Ry, where the search keeps the level.  The static
    // energy 1/2 Tr[Sigma(inf) n] = U/4 is what the u(ns-n) double counting
    // takes back at half filling.
    //
    // The k-sum lifts corner energies within 1e-8 of the level to 1e-8;
    // with a self-energy in place this leaves a few 1e-9 electrons in the
    // count, which the steep half-filled atom and the mixing of the local
    // matrices and the level carry on from one iteration to the next (the
    // count settles some 1e-6 off half filling, the lowest-frequency
    // self-energy some 1e-4 off the atom's): hence the looser tolerances
    // here; the first iteration is checked to 1e-12 above.
    struct Row {
        int mixfun, unfinished;  // iterations that stopped before the impurity step
    };
    for (const Row row : {Row{1, 1}, Row{2, 0}})
        for (const int nspin : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << "mixfun " << row.mixfun << " nspin " << nspin);
            const double centre = 0.1;
            HubbardModel x(nspin, centre, 4);
            x.mixing.mixfun = row.mixfun;
            x.mixing.broyden = false;
            x.mixing.mixing = 0.8;
            x.mixing.epsdmf = 1e-6;
            DmftMixer mixer(x.mixing);
            PoleTables tables(x.s, *x.layout, x.nmsb, &x.book);
            GreenWeights w(tables.lattice);
            DmftEnergyInput energy;
            energy.solver = [](int, int) { return 21; };
            energy.dcount = [](int, int) { return 21; };
            energy.aconst = [](int, int) { return 0.5; };
            energy.coulomb = [](int) {
                AtomCoulomb c;
                c.ns = 1;
                c.udir = c.uexc = c.uav = {kU};
                c.jav = {0.0};
                return c;
            };
            impurity::KeptValues kept;
            int rewrites = 0, solved = 0;
            FtbDmftInput in = x.input(mixer, 40, 0);
            in.mixfun = row.mixfun;
            in.energy = &energy;
            in.kept = &kept;
            in.update_hub = [&](const FtbDmftState&) { ++rewrites; };
            const auto solver = x.impurity.solvers.hubbard1;
            x.impurity.solvers.hubbard1 = [&](int l, impurity::ShellProblem& p) {
                ++solved;
                return solver(l, p);
            };
            FtbDmftResult r;
            {
                engine::testing::CapturedOutput quiet;
                const auto run = engine::testing::run_until_stop([&] { r = ftb_dmft_iterations(in, x.state, tables, w); });
                ASSERT_FALSE(run.stopped) << run.message;
            }
            EXPECT_TRUE(r.converged);
            EXPECT_GE(r.iterations, 2);
            EXPECT_LT(r.iterations, 40);
            EXPECT_EQ(solved, r.iterations - row.unfinished);
            EXPECT_EQ(rewrites, r.iterations - row.unfinished);
            EXPECT_NEAR(r.efermi, centre, 1e-5);
            EXPECT_NEAR(r.energy.eints, kU / 4, 1e-5);
            EXPECT_NEAR(r.energy.edbc1, -kU / 4, 1e-5);
            double dmft_energy = 0.0;
            impurity::VUR_KEEPVAL(kept, dmft_energy, 0);
            EXPECT_DOUBLE_EQ(dmft_energy, r.energy.etot);
            const double omega_last = x.mesh.wmsb[at(x.nmsb)];
            for (int sp = 1; sp <= nspin; ++sp)
                for (int ie = 0; ie <= x.nmsb; ++ie) {
                    // The self-energy is still the atom's.
                    const cplx want =
                        kU / 2 + kU * kU / 4.0 / cplx(0.0, x.mesh.wmsb[at(ie)]) - kU * kU / 4.0 / cplx(0.0, omega_last);
                    EXPECT_NEAR(std::abs(x.slot54->get(ie, 1, 0)(0, sp, 1) - want), 0.0, 1e-3) << ie;
                    // Particle-hole symmetry: the hybridisation is odd in
                    // the frequency, imaginary on the Matsubara axis.
                    EXPECT_NEAR(x.slot54->get(ie, 1, 1)(0, sp, 1).real(), 0.0, 1e-5) << ie;
                    EXPECT_LT(x.slot54->get(ie, 1, 1)(0, sp, 1).imag(), 0.0) << ie;
                }
        }
}

TEST(OlderDmftIteration, FinalPassSumsWithTheLastIterationsWeightsHoweverTheLoopEnds) {
    // The iterations sum the k-sum weights without their derivatives,
    // except the last one that the iteration count announces; a loop that
    // ends on convergence earlier forms them for the final pass from the
    // last iteration's poles at its chemical potential.  Ending on
    // convergence or on the count at that same iteration gives the final
    // pass the same poles and weights, to the bit, and the Fermi-level
    // weights are not zero: with the chemical potential kept, and searched
    // (whose Newton steps leave the weights with derivatives behind).
    struct Pass {
        int iterations = 0;
        bool converged = false;
        std::vector<cplx> values;  // per slot, point and pole: energy, weight, Fermi-level weight
    };
    auto run = [](int mixfun, int kfermi, int ndit) {
        HubbardModel x(1, 0.1, 4);
        x.mixing.mixfun = mixfun;
        x.mixing.broyden = false;
        x.mixing.mixing = 0.8;
        x.mixing.epsdmf = 1e-4;
        DmftMixer mixer(x.mixing);
        PoleTables tables(x.s, *x.layout, x.nmsb, &x.book);
        GreenWeights w(tables.lattice);
        FtbDmftInput in = x.input(mixer, ndit, kfermi);
        in.mixfun = mixfun;
        in.final_density = true;
        Pass out;
        in.final_poles = [&out](int ie, int k, const PencilPoles& poles, const PairDensityPass& pd) {
            for (int n = 1; n <= poles.m; ++n)
                out.values.insert(out.values.end(),
                                  {poles.e[at(n - 1)], dmatsum_weight(pd, n, k, ie), fermi_level_weight(pd, n, k, ie)});
        };
        engine::testing::CapturedOutput quiet;
        const auto stop = engine::testing::run_until_stop([&] {
            const FtbDmftResult r = ftb_dmft_iterations(in, x.state, tables, w);
            out.iterations = r.iterations;
            out.converged = r.converged;
        });
        EXPECT_FALSE(stop.stopped) << stop.message;
        return out;
    };
    for (const int mixfun : {1, 2})
        for (const int kfermi : {0, 2}) {
            SCOPED_TRACE(::testing::Message() << "mixfun " << mixfun << " kfermi " << kfermi);
            const Pass converged = run(mixfun, kfermi, 40);
            ASSERT_TRUE(converged.converged) << converged.iterations;
            ASSERT_LT(converged.iterations, 40);
            const Pass counted = run(mixfun, kfermi, converged.iterations);
            EXPECT_EQ(counted.iterations, converged.iterations);
            ASSERT_EQ(counted.values.size(), converged.values.size());
            std::size_t off = 0;
            double fermi = 0.0;
            for (std::size_t i = 0; i < counted.values.size(); ++i) {
                off += counted.values[i] != converged.values[i];
                if (i % 3 == 2) fermi = std::max(fermi, std::abs(converged.values[i]));
            }
            EXPECT_EQ(off, 0u);
            EXPECT_GT(fermi, 1e-6);
        }
}

}  // namespace
}  // namespace devuzu6
