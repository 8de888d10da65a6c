// The impurity-model driver: a shell without a solver comes back as it
// went through the local frame, the spin-orbital form and the solver basis;
// a half-filled s shell solved by the Hubbard-I step through the driver
// stores the atom's self-energy U/2 + U^2/(4z) and its statics, and the
// rational step under code 31 its pole form.
#include "impurity_model/impurity_driver.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"
#include "impurity_model/hubbard1_step.h"
#include "impurity_model/rational_hubbard1_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }
using harmonics::lblock_index;

constexpr double kMu = 0.1, kT = 0.01, kU = 0.8;

// One atom with blocks up to l = 1, its tables and records.
struct OneAtom {
    int nspin, nmsb, npol;
    int nlm = harmonics::lblock_length(1);
    ImpurityAtomTables tables;
    std::vector<std::vector<AtomSlice>> records;  // [i][which]
    ImpurityModelInput in;

    OneAtom(int nspin_, int nmsb_, int npol_) : nspin(nspin_), nmsb(nmsb_), npol(npol_) {
        for (AtomSlice* x : {&tables.dhub, &tables.vdbc, &tables.eimp, &tables.eloc, &tables.oinv, &tables.bmas,
                             &tables.sinf, &tables.sig0, &tables.dinf})
            *x = AtomSlice(nlm);
        for (auto* v : {&tables.p1, &tables.p2, &tables.p3, &tables.p4}) v->assign(at(std::max(npol, 1)), AtomSlice(nlm));
        records.assign(at(nmsb + 1), std::vector<AtomSlice>(2, AtomSlice(nlm)));
        in.scheme = 3;
        in.nspin = nspin;
        in.run.efermi = kMu;
        in.run.nmsb = nmsb;
        in.run.temp = kT;
        in.run.nspin = nspin;
        for (int n = 0; n <= nmsb; ++n) {
            in.run.omsb.push_back((2 * n + 1) * M_PI * kT);
            in.run.wmsb.push_back(1.0);
        }
        in.tables = [this](int) -> ImpurityAtomTables& { return tables; };
        in.record = [this](int i, int, int which) -> AtomSlice& { return records[at(i)][at(which)]; };
    }
    std::vector<AtomSlice*> stored() {
        std::vector<AtomSlice*> v{&tables.vdbc, &tables.eloc, &tables.sinf, &tables.sig0, &tables.bmas};
        for (auto* p : {&tables.p1, &tables.p2, &tables.p3, &tables.p4})
            for (auto& x : *p) v.push_back(&x);
        for (auto& r : records) v.push_back(&r[0]);
        return v;
    }
};

// A local frame: rotation by 0.7 about (1, 1, 0) / sqrt 2.
impurity::ShellFrame frame(int l, int nlm, int nspin) {
    zivazo::hub::Frame f;
    f.sys = 1.0;
    f.axis = {std::sqrt(0.5), std::sqrt(0.5), 0.0};
    f.angle = 0.7;
    return impurity::build_frame(l, f, nlm, nspin, 1);
}

TEST(OlderImpurityDriver, ShellWithoutSolverComesBackAsItWent) {
    // p shell, two spins, a rotated local frame and the cubic basis: every
    // stored table and record block comes back to rounding, and the s block
    // beside it is not touched.
    OneAtom x(2, 3, 2);
    // Unsigned, so the generator wraps by definition rather than overflow.
    std::uint32_t seed = 1;
    auto next = [&] {
        seed = (seed * 1103515245u + 12345u) & 0x7fffffffu;
        return (static_cast<int>(seed % 2001u) - 1000) / 1000.0;
    };
    for (AtomSlice* t : x.stored())
        for (int s = 1; s <= 2; ++s)
            for (int e = 0; e < x.nlm; ++e) (*t)(e, s, 1) = cplx(next(), next());
    const std::vector<AtomSlice> before = [&] {
        std::vector<AtomSlice> v;
        for (AtomSlice* t : x.stored()) v.push_back(*t);
        return v;
    }();
    for (int s = 1; s <= 2; ++s)
        for (int m = -1; m <= 1; ++m) x.tables.oinv(lblock_index(1, m, m), s, 1) = 1.0;
    ImpurityModelShell sh;
    sh.l = 1;
    sh.solver = 0;
    sh.crdsys = kCrdCubic;
    sh.settings.npol = 2;
    sh.frame = frame(1, x.nlm, 2);
    sh.uorb.assign(81, 0.0);
    VUR_IMPMOD(x.in, {sh});
    const std::vector<AtomSlice*> after = x.stored();
    for (std::size_t t = 0; t < after.size(); ++t)
        for (int s = 1; s <= 2; ++s) {
            EXPECT_EQ((*after[t])(0, s, 1), before[t](0, s, 1)) << t;  // the s block
            for (int e = 1; e < x.nlm; ++e) EXPECT_LT(std::abs((*after[t])(e, s, 1) - before[t](e, s, 1)), 1e-12) << t << " " << e;
        }
}

TEST(OlderImpurityDriver, HalfFilledShellSolvedThroughTheDriver) {
    // s shell, two spins, half filling (0.5 per spin), eimp = mu: the bare
    // propagator is 1/(i w); with u(ns-n), Vdc = (2U - J)/2 - (U - J)/2 =
    // U/2, the level is -U/2 and the Hubbard-I step returns Sigma = U/2 +
    // U^2/(4 i w_n) aligned to its last point; the driver stores it in every
    // record and the statics in the tables.
    const int nmsb = 12;
    OneAtom x(2, nmsb, 1);
    for (int s = 1; s <= 2; ++s) {
        x.tables.dhub(0, s, 1) = 0.5;
        x.tables.eimp(0, s, 1) = kMu;  // the level eimp - mu - Vdc = -U/2
        x.tables.oinv(0, s, 1) = 1.0;
    }
    ImpurityModelShell sh;
    sh.l = 0;
    sh.solver = 21;
    sh.crdsys = kCrdSpherical;
    sh.settings.kstates = {{1, 1}};
    sh.settings.dcount = 21;
    sh.settings.npol = 1;
    sh.frame = frame(0, x.nlm, 2);
    sh.uorb.assign(1, kU);
    sh.uavg = kU;
    double g0_error = 0.0;
    std::vector<std::string> info;
    x.in.solvers.hubbard1 = [&](int l, impurity::ShellProblem& p) {
        for (int i = 0; i <= nmsb; ++i)
            for (int a = 1; a <= 2; ++a)
                g0_error = std::max(g0_error, std::abs(p.bath_green(i, a, a) - 1.0 / cplx(0.0, x.in.run.omsb[at(i)])));
        return IMP_IMPHUB1(21, l, p, sh.settings, x.in.run, info);
    };
    engine::testing::CapturedOutput quiet;
    const auto r = engine::testing::run_until_stop([&] { VUR_IMPMOD(x.in, {sh}); });
    ASSERT_FALSE(r.stopped) << r.message;
    EXPECT_LT(g0_error, 1e-13);
    const cplx last = kU * kU / 4.0 / cplx(0.0, x.in.run.omsb[at(nmsb)]);
    for (int s = 1; s <= 2; ++s) {
        for (int i = 0; i <= nmsb; ++i) {
            const cplx want = kU / 2 + kU * kU / 4.0 / cplx(0.0, x.in.run.omsb[at(i)]) - last;
            EXPECT_LT(std::abs(x.records[at(i)][0](0, s, 1) - want), 1e-12) << s << " " << i;
        }
        EXPECT_NEAR(x.tables.sinf(0, s, 1).real(), kU / 2, 1e-12);
        EXPECT_NEAR(x.tables.eloc(0, s, 1).real(), -kU / 2, 1e-12);
        EXPECT_NEAR(x.tables.vdbc(0, s, 1).real(), kU / 2, 1e-12);
        EXPECT_NEAR(x.tables.p1[0](0, s, 1).real(), kU / 2, 1e-12);  // the pole weight U sqrt(n(1 - n))
    }
}

TEST(OlderImpurityDriver, RationalCodeReachesTheRationalStepAndItsPolesAreStored) {
    // The half-filled s shell of the driver test above under lda+rat with
    // code 31: the rational step's one pole, residue U^2/4 at 0 with weight
    // 1, goes to pole table 1 as sqrt(U^2/4) on both sides, the records hold
    // U/2 + U^2/(4 i w_n) aligned to the last point and sig0 its real part
    // at the first point, U/2.
    const int nmsb = 12;
    OneAtom x(2, nmsb, 1);
    x.in.scheme = 4;
    x.in.run.scheme = 4;
    x.in.run.obnd = 1.0;
    const std::filesystem::path history =
        std::filesystem::temp_directory_path() / ("older_irat_driver_" + std::to_string(::getpid()) + ".scr");
    x.in.run.sbm_history = history;
    for (int s = 1; s <= 2; ++s) {
        x.tables.dhub(0, s, 1) = 0.5;
        x.tables.eimp(0, s, 1) = kMu;
        x.tables.oinv(0, s, 1) = 1.0;
    }
    ImpurityModelShell sh;
    sh.l = 0;
    sh.solver = 31;
    sh.crdsys = kCrdSpherical;
    sh.settings.kstates = {{1, 1}};
    sh.settings.dcount = 21;
    sh.settings.npol = 1;
    sh.frame = frame(0, x.nlm, 2);
    sh.uorb.assign(1, kU);
    sh.uavg = kU;
    std::vector<std::string> info;
    x.in.solvers.rational_hubbard1 = [&](int l, impurity::ShellProblem& p) {
        return IMP_IMPIRAT(31, l, p, sh.settings, x.in.run, info);
    };
    engine::testing::CapturedOutput quiet;
    const auto r = engine::testing::run_until_stop([&] { VUR_IMPMOD(x.in, {sh}); });
    std::error_code ec;
    std::filesystem::remove(history, ec);
    ASSERT_FALSE(r.stopped) << r.message;
    const cplx last = kU * kU / 4.0 / cplx(0.0, x.in.run.omsb[at(nmsb)]);
    for (int s = 1; s <= 2; ++s) {
        for (int i = 0; i <= nmsb; ++i) {
            const cplx want = kU / 2 + kU * kU / 4.0 / cplx(0.0, x.in.run.omsb[at(i)]) - last;
            EXPECT_LT(std::abs(x.records[at(i)][0](0, s, 1) - want), 1e-10) << s << " " << i;
        }
        EXPECT_NEAR(x.tables.sinf(0, s, 1).real(), kU / 2, 1e-10);
        EXPECT_NEAR(x.tables.sig0(0, s, 1).real(), kU / 2, 1e-10);
        EXPECT_NEAR(x.tables.eloc(0, s, 1).real(), -kU / 2, 1e-12);
        EXPECT_NEAR(x.tables.vdbc(0, s, 1).real(), kU / 2, 1e-12);
        EXPECT_NEAR(std::abs(x.tables.p1[0](0, s, 1) - kU / 2), 0.0, 1e-10);
        EXPECT_NEAR(std::abs(x.tables.p2[0](0, s, 1) - kU / 2), 0.0, 1e-10);
        EXPECT_NEAR(std::abs(x.tables.p3[0](0, s, 1)), 0.0, 1e-10);
        EXPECT_NEAR(std::abs(x.tables.p4[0](0, s, 1) - 1.0), 0.0, 1e-12);
    }
}

TEST(OlderImpurityDriver, OtherSchemesChangeNothing) {
    OneAtom x(1, 2, 1);
    x.tables.vdbc(0, 1, 1) = 3.0;
    x.in.scheme = 5;
    ImpurityModelShell sh;
    sh.solver = 21;
    VUR_IMPMOD(x.in, {sh});
    EXPECT_EQ(x.tables.vdbc(0, 1, 1), cplx(3.0));
}

}  // namespace
}  // namespace devuzu6
