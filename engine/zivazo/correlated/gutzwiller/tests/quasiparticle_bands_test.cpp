// The quasiparticle bands of the Gutzwiller post pass on two bands projected
// on a p shell: with BMAS = 1 and no level shift the window Hamiltonian is
// the diagonal of the input bands and the solution gives them back; a mass
// factor R = r 1 on orthonormal projections scales the band energies by r^2
// about zero; the Hermiticity report of GUZ_GRFBND lists each element pair
// that is off by 1e-5 or more (a diagonal with an imaginary part included)
// only when hermit is on, and the run goes on; a point without a positive
// weight is refused by number; the states the eigenvector files take are the
// band pass's combined with the window Hamiltonian's eigenvectors.
#include "gutzwiller/quasiparticle_bands.h"

#include "bands/band_arrays.h"
#include "bands/lmto_bands.h"
#include "dmft/quasiparticle.h"
#include "dmft/sphere_sums.h"
#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"
#include "potpar/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace {

using dmft::cplx;
using zivazo::hub::LocalSet;

struct TwoBands {
    zivazo::hub::HubRunInputs in;
    zivazo::hub::HubState hub;
    dmft::BandPassResults bands;
    dmft::LatticePass pass;
    dmft::PassContext c{hub, in, bands, pass, dmft::METHOD_FTB, {}, nullptr, ""};
    // Orthonormal projections of the two bands on the first two p orbitals.
    const double prj[2][3] = {{0.6, 0.8, 0.0}, {-0.8, 0.6, 0.0}};

    explicit TwoBands(double r) {
        in.natom = 1;
        in.nspin = 1;
        in.norbs = 1;
        in.sort_of_atom = {0};
        in.lmaxb = {1};
        hub.ctrl.scheme = zivazo::hub::SCHEME_GUZ;
        hub.mesh.eguz = 0.05;
        hub.corr.catom = {1};
        hub.corr.cshell = zivazo::hub::ShellTable<int>(1, 1, 0);
        hub.corr.cshell(1, 1) = 2;
        auto make = [] { return LocalSet(10, 1, 1, 1); };
        auto& m = hub.mats;
        for (auto& set : m.local) set = make();
        m.sigma_0 = m.sigma_w = m.delta_w = m.ekin = m.alam = m.bemat = m.ebmat = make();
        // X = EIMP - eguz OINV = 0: no level shift; SIG0 = VDBC = 0.
        for (int i = 0; i < 3; ++i) {
            const int d = harmonics::lblock_index(1, i - 1, i - 1);
            m.local[zivazo::hub::BMAS](d, 1, 1, 1) = r;
            m.local[zivazo::hub::OINV](d, 1, 1, 1) = 1.0;
            m.local[zivazo::hub::EIMP](d, 1, 1, 1) = hub.mesh.eguz;
        }
        bands.nbnds = 2;
        bands.nkx = bands.nkf = 1;
        bands.eblda = {-0.4, 0.25};
        bands.ebldaf = bands.eblda;
        bands.wkpt = {2.0};
        bands.integration.nspin = 1;
        bands.projections = [this](int, std::span<cplx> p) {
            for (int b = 0; b < 2; ++b)
                for (int j = 0; j < 3; ++j) p[static_cast<std::size_t>(j + 3 * b)] = prj[b][j];
        };
        bands.eigenvectors = [](int, std::span<cplx> z) {
            std::fill(z.begin(), z.end(), cplx{});
            z[0] = z[3] = 1.0;
        };
        auto& z = pass.z;
        z.nspin = z.norbs = z.natom = 1;
        z.nbnds = 2;
        z.iblow = 1;
        z.ibtop = 2;
        z.nkx = z.nkf = 1;
        z.ncororb = 3;
        z.lb = 1;
        z.ntborb = 2;
        dmft::VUR_ALLOCATE(c, 'A');
    }
    std::vector<double> solve() {
        dmft::VUR_LMTMAS(c);
        gutzwiller::GUZ_GETKVEC(c, 1);
        gutzwiller::GUZ_GRFBND(c, 1);
        return {pass.sums.ebndv(1, 1), pass.sums.ebndv(2, 1)};
    }
};

TEST(GuzQuasiparticleBands, UnitMassesGiveTheInputBandsAndMassesScaleThem) {
    struct Case {
        double r;
        double low, high;
    };
    // R = r 1 on orthonormal projections: Y = r on the window, HMAT = r^2 E.
    const Case cases[] = {{1.0, -0.4, 0.25}, {0.8, -0.4 * 0.64, 0.25 * 0.64}, {0.5, -0.1, 0.0625}};
    for (const auto& k : cases) {
        TwoBands t(k.r);
        engine::testing::CapturedOutput log;
        dmft::VUR_LMTMAS(t.c);
        gutzwiller::GUZ_GETKVEC(t.c, 1);
        if (k.r == 1.0) {
            EXPECT_NEAR(t.pass.h(1, 1).real(), -0.4, 1e-15);
            EXPECT_NEAR(t.pass.h(2, 2).real(), 0.25, 1e-15);
            EXPECT_NEAR(std::abs(t.pass.h(1, 2)), 0.0, 1e-15);
        }
        const auto e = t.solve();
        EXPECT_NEAR(e[0], k.low, 1e-12) << k.r;
        EXPECT_NEAR(e[1], k.high, 1e-12) << k.r;
        // The states are the bands themselves: the tight-binding components
        // of each are a unit vector.
        EXPECT_NEAR(std::abs(t.pass.tbcof_r[0]) + std::abs(t.pass.tbcof_r[3]), 2.0, 1e-12) << k.r;
    }
}

TEST(GuzQuasiparticleBands, HermiticityReportFollowsTheSwitch) {
    for (int hermit : {0, 1}) {
        TwoBands t(1.0);
        t.hub.gloc.hermit = hermit;
        // A Hamiltonian with an imaginary diagonal element and one element
        // pair off by 2e-4: GUZ_GETKVEC makes it Hermitian, so the test
        // writes it in place of GUZ_GETKVEC's and calls the solve.
        engine::testing::CapturedOutput log;
        dmft::VUR_LMTMAS(t.c);
        gutzwiller::GUZ_GETKVEC(t.c, 1);
        t.pass.h(1, 1) += cplx(0.0, 3e-5);
        t.pass.h(1, 2) += 2e-4;
        t.pass.h(2, 2) += cplx(0.0, 4e-6);  // below the threshold
        gutzwiller::GUZ_GRFBND(t.c, 1);
        EXPECT_EQ(log.lines_containing(" HMAT--> 1 1 "), hermit) << log.str();
        EXPECT_EQ(log.lines_containing(" HMAT--> 2 1 "), hermit) << log.str();
        EXPECT_EQ(log.lines_containing("HMAT-->"), 2 * hermit) << log.str();
        EXPECT_EQ(log.lines_containing("OMAT-->"), 0) << log.str();
    }
}

TEST(GuzQuasiparticleBands, PointWithoutPositiveWeightIsRefusedByNumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::vector<double> wkpt;
        const char* said;  // empty: the bands are made
    } cases[] = {
        {{2.0}, ""},
        {{1e-300}, ""},
        {{0.0}, "The k-point 1 of the Gutzwiller quasiparticle bands has the weight"},
        {{-0.25}, "The k-point 1 of the Gutzwiller quasiparticle bands has the weight"},
        {{nan}, "The k-point 1 of the Gutzwiller quasiparticle bands has the weight"},
        {{}, "The k-point 1 of the Gutzwiller quasiparticle bands has no weight;"},
    };
    for (const auto& k : cases) {
        TwoBands t(0.8);
        t.bands.wkpt = k.wkpt;
        t.pass.hmat.assign(t.pass.hmat.size(), cplx(7.0));
        const auto r = engine::testing::run_until_stop([&] {
            dmft::VUR_LMTMAS(t.c);
            gutzwiller::GUZ_GETKVEC(t.c, 1);
        });
        if (*k.said == '\0') {
            EXPECT_FALSE(r.stopped) << r.printed;
            EXPECT_NEAR(t.pass.h(1, 1).real(), -0.4 * 0.64, 1e-15);
            continue;
        }
        ASSERT_TRUE(r.stopped) << k.said;
        EXPECT_EQ(r.kind, engine::StopKind::fatal);
        EXPECT_NE(r.printed.find("GUZ_GETKVEC"), std::string::npos) << r.printed;
        EXPECT_NE(r.printed.find(k.said), std::string::npos) << r.printed;
        // Nothing of the point was built.
        EXPECT_EQ(t.pass.h(1, 1), cplx(7.0));
    }
}

}  // namespace

namespace {

// The states of the post pass in the band pass's record layout: with masses
// that differ between the p orbitals (0.9 on m = -1, 0.6 on m = 0) the
// window Hamiltonian Y E Y, Y = 1 + P^H (B - 1) P, mixes the two bands, and
// each quasiparticle state's coefficients (screened heads, bare heads,
// tails) are the band pass's combined with its eigenvector.  Eigenvectors
// and energies from tests/reference/quasiparticle_state_records.py (numpy).
TEST(GuzQuasiparticleBands, StateRecordsAreTheWindowEigenvectorsOnTheBandStates) {
    const double energies[2] = {-0.19575881178518262, 0.14895881178518258};
    const double X[2][2] = {{-0.9993656394767403, -0.03561346140500907}, {0.03561346140500907, -0.9993656394767403}};
    TwoBands t(1.0);
    t.hub.mats.local[zivazo::hub::BMAS](harmonics::lblock_index(1, -1, -1), 1, 1, 1) = 0.9;
    t.hub.mats.local[zivazo::hub::BMAS](harmonics::lblock_index(1, 0, 0), 1, 1, 1) = 0.6;
    const std::vector<double> e = t.solve();
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(e[static_cast<std::size_t>(i)], energies[i], 1e-14);

    // The band pass's coefficients: one atom, s and p heads, tails up to
    // l = 1, made up and different in every entry.
    bands::BandArrayCounts counts;
    counts.natom = counts.nsort = 1;
    counts.lmaxb = {1};
    counts.lmaxt = {0};
    counts.lmaxv = {1};
    counts.nband = {2};
    counts.nboff = {0};
    counts.nkpt = counts.nkptw = 1;
    bands::BandPassArrays arrays(counts);
    arrays.BND_ALLOCATE('A', 1);
    bands::PanelBasis basis;
    basis.natom = 1;
    basis.is = {1};
    basis.lmaxb = {1};
    basis.lmaxt = {0};
    for (int b = 1; b <= 2; ++b)
        for (int L = 1; L <= 4; ++L) {
            arrays.CLMB(L, 1, 1, 1, b) = cplx(0.1 * L + b, 0.05 * L - 0.3 * b);
            arrays.CLMBD(L, 1, 1, 1, b) = cplx(-0.2 * L + 0.7 * b, 0.1 * b);
            arrays.CLMV(L, 1, 1, 1, b) = cplx(0.3 * L * b, -0.15 * L + b);
        }
    dmft::SphereSumInputs in;
    in.arrays = &arrays;
    in.basis = &basis;
    const auto path = std::filesystem::temp_directory_path() / ("guz_states_" + std::to_string(::getpid()));
    const std::size_t length = bands::coefficient_record_length(basis, 1, 2);
    ASSERT_EQ(length, 2u * (4 + 4 + 4));
    potpar::RecordFile f(path.string(), static_cast<std::int64_t>(16 * length), 1);
    dmft::write_state_record(t.c, in, f, 1, 1, 2);
    std::vector<cplx> got(length);
    f.read(1, std::span<cplx>(got));
    f.remove();

    // Record order: each set band after band, 4 entries a band.
    const bands::BandArray<cplx>* sets[3] = {&arrays.CLMB, &arrays.CLMBD, &arrays.CLMV};
    for (int state = 0; state < 2; ++state) {
        std::vector<cplx> want, have;
        for (int set = 0; set < 3; ++set)
            for (int L = 1; L <= 4; ++L) {
                cplx v{};
                for (int b = 0; b < 2; ++b) v += (*sets[set])(L, 1, 1, 1, b + 1) * X[b][state];
                want.push_back(v);
                have.push_back(got[static_cast<std::size_t>(8 * set + 4 * state + L - 1)]);
            }
        // The eigenvector's phase is the solver's.
        cplx overlap{};
        for (std::size_t i = 0; i < want.size(); ++i) overlap += std::conj(want[i]) * have[i];
        const cplx phase = overlap / std::abs(overlap);
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(std::abs(have[i] - phase * want[i]), 0.0, 1e-13) << "state " << state << " entry " << i;
    }
}

}  // namespace
