// The orbital-moment step: runs without spin-orbit coupling pass through
// untouched; a semicore panel with more tail energies than the valence
// panel is refused before any work array is charged or a record read (the
// radial functions are held for the first panel's count only); and a p
// state of known orbital moment put into the site density matrix of one
// spin comes out of the printed report with that moment.

#include "bandmode/orbital_moment_step.h"

#include "engine/testing/run_until_stop.h"
#include "radial/quadrature.h"
#include "radial/radial_solutions.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <sstream>

namespace bandmode {
namespace {

using cplx = std::complex<double>;

struct Fixture {
    density::Layout layout;
    density::ValenceInputs valence;
    engine::MemoryBook book;
    int polls = 0, reads = 0;
    std::ostringstream log;
    OrbitalMomentStep step;

    Fixture(int norbs, std::vector<int> nkap) {
        layout.NATOM = 1;
        layout.NSORT = 1;
        layout.NSPIN = 2;
        layout.NORBS = norbs;
        layout.IS = {0};
        valence.layout = &layout;
        valence.NKAP = std::move(nkap);
        valence.book = &book;
        valence.check_abort = [this] { ++polls; };
        valence.records = [this](long long) {
            ++reads;
            return density::BandRecord{};
        };
        step.valence = &valence;
        step.log = &log;
    }
};

TEST(OrbitalMomentStep, WithoutSpinOrbitCouplingNothingIsDone) {
    Fixture f(1, {2, 1});
    const auto r = engine::testing::run_until_stop([&] { ORBMAG(f.step); });
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(f.polls, 1);  // the abort poll comes first, always
    EXPECT_EQ(f.reads, 0);
    EXPECT_TRUE(f.log.str().empty());
    EXPECT_EQ(f.book.peak(), 0.0);
}

TEST(OrbitalMomentStep, ALaterPanelWithMoreTailEnergiesIsRefused) {
    for (const std::vector<int>& nkap : {std::vector<int>{1, 2}, std::vector<int>{2, 1, 3}, std::vector<int>{0, 1}}) {
        Fixture f(2, nkap);
        const auto r = engine::testing::run_until_stop([&] { ORBMAG(f.step); });
        ASSERT_TRUE(r.stopped);
        EXPECT_EQ(r.kind, engine::StopKind::fatal);
        const std::string later = std::to_string(nkap.size()), count = std::to_string(nkap.back()),
                          first = std::to_string(nkap.front());
        EXPECT_NE(r.printed.find("Terminated in <ORBMAG>:"), std::string::npos) << r.printed;
        EXPECT_NE(r.printed.find("Energy panel " + later + " has " + count + " tail energies, more than the " + first +
                                 " of the first panel."),
                  std::string::npos)
            << r.printed;
        EXPECT_EQ(f.reads, 0);
        EXPECT_TRUE(f.log.str().empty());
        EXPECT_EQ(f.book.peak(), 0.0);
        EXPECT_EQ(f.book.current(), 0.0);
    }
}

// Atoms of one sort with two spins in a screened Coulomb well, p orbitals
// (LMAXT = LMAXB = 1), one panel with one tail energy.  The state
// psi = (|l=1, m=+1> + i |l=1, m=0>)/sqrt 2 has <L_z> = 1/2, <L_x> = 0 and
// <L_y> = 1/sqrt 2; its density matrix N(m, m') = conj(c_m) c_m' is put
// into one record (one spin of one atom), in the head-head block (a basis
// channel) or in the tail-tail block (no basis channel: the head-head block,
// filled with nonsense, must then be ignored).  The radial factor is the
// norm of the head function phi (1 on the sphere) or t^2 times that of the
// tail function.  Every other atom reports no moment.
TEST(OrbitalMomentStep, AKnownPStateGivesItsOrbitalMoment) {
    constexpr double tfac = 0.7;
    struct Case {
        bool head;
        int natom, atom, spin;   // where the state sits, from 0
        long long record;        // its record: spin outside atom, one tail energy
    };
    const Case cases[] = {{true, 1, 0, 1, 2}, {false, 1, 0, 1, 2}, {true, 2, 1, 0, 2}, {true, 2, 0, 1, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.head ? "head" : "tail") + " atom " + std::to_string(k.atom) + " of " +
                     std::to_string(k.natom) + ", spin " + std::to_string(k.spin));
        density::testing::Cell cell = density::testing::make_cell({2.5}, 2, 2, 2, 300, 0.03, k.natom);
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i <= 300; ++i) cell.meshes.vsph(i, 0, s) = 8.0 * std::exp(-cell.meshes.r(i, 0));
        Fixture f(2, {1});
        f.layout = cell.layout;
        density::ValenceInputs& v = f.valence;
        v.comps = &cell.comps;
        v.meshes = &cell.meshes;
        v.SMT = {2.5};
        v.LMAXT = {1};
        v.LMAXB = {1};
        v.LRTV = {0};
        density::OrbitalData& o = v.orbitals;
        o.enu = [](int, int, int, int, int) { return -0.5; };
        o.hc_phi = [](int, int, int, int, int) { return cplx(1.0, 0.0); };
        o.hc_dot = [](int, int, int, int, int) { return cplx(0.0, 0.0); };
        o.tc_phi = [](int, int, int, int, int) { return cplx(0.5, 0.0); };
        o.tc_dot = [](int, int, int, int, int) { return cplx(0.2, 0.0); };
        o.tfac = [](int, int) { return tfac; };
        o.basat = [&k](int, int, int, int) { return k.head; };

        density::BandRecord empty;
        empty.lb = empty.lt = 4;
        empty.hh.assign(16, cplx{});
        empty.th = empty.ht = empty.tt = empty.hh;
        density::BandRecord state = empty;
        const cplx c[4] = {0.0, 0.0, cplx(0.0, 1.0) / std::sqrt(2.0), 1.0 / std::sqrt(2.0)};  // by l(l+1)+m
        std::vector<cplx>& n = k.head ? state.hh : state.tt;
        for (int j = 0; j < 4; ++j)
            for (int jp = 0; jp < 4; ++jp) n[static_cast<std::size_t>(j + 4 * jp)] = std::conj(c[j]) * c[jp];
        if (!k.head) state.hh.assign(16, cplx(5.0, 3.0));
        std::vector<long long> asked;
        v.records = [&](long long number) {
            asked.push_back(number);
            return number == k.record ? state : empty;
        };
        f.step.sort_names = {"Fe        "};
        f.step.axmag = {{0.0, 0.0, 1.0}};
        f.step.rho = &cell.rho;
        f.step.potential = &cell.pot;

        const auto r = engine::testing::run_until_stop([&] { ORBMAG(f.step); });
        ASSERT_FALSE(r.stopped) << r.printed;
        std::vector<long long> every;
        for (long long i = 1; i <= 2 * k.natom; ++i) every.push_back(i);
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, every);
        EXPECT_GT(f.book.peak(), 0.0);
        EXPECT_EQ(f.book.current(), 0.0);  // given back on return
        EXPECT_EQ(f.book.peak_routine(), "<ORBMAG> Subroutine");

        // The radial norm of the function that carries the state, on the
        // potential of its spin.
        const auto& m = cell.meshes;
        const std::size_t rows = 301;
        std::vector<double> p(2 * rows), pd(2 * rows), dp(2 * rows), dpd(2 * rows);
        const radial::MeshView view{300, 0.03, m.radii(0), std::span<const double>(m.DRDX.data(), rows)};
        radial::RADSOL(std::vector<double>{-0.5, -0.5}, p, pd, dp, dpd,
                       std::span<const double>(m.VSPH.data() + rows * static_cast<std::size_t>(k.spin), rows), 1, 300,
                       view, 0);
        std::vector<cplx> g(rows), gi(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            const double F = k.head ? p[rows + i] : tfac * (0.5 * p[rows + i] + 0.2 * pd[rows + i]);
            g[i] = F * F * m.R[i] * m.R[i] * m.DRDX[i];
        }
        radial::LIB_CSIMPSON(0.03, g, gi);
        const double norm = gi.back().real();
        EXPECT_NEAR(norm, k.head ? 1.0 : 0.25 * tfac * tfac, k.head ? 1e-6 : 0.05);

        // The orbital-moment lines of every atom in turn: x, y, z, tet, phi, rho.
        std::vector<std::complex<double>> printed;
        std::istringstream lines(f.log.str());
        for (std::string line; std::getline(lines, line);)
            if (line.size() == 51 && line.substr(0, 3) == " O_" && line.substr(41) == "Fe        ")
                printed.emplace_back(std::stod(line.substr(10, 14)), std::stod(line.substr(25, 14)));
        ASSERT_EQ(printed.size(), 6u * static_cast<std::size_t>(k.natom)) << f.log.str();
        const double expected[6] = {0.0, std::sqrt(0.5) * norm, 0.5 * norm, 0.0, std::sqrt(0.5) * norm, 0.5 * norm};
        for (int a = 0; a < k.natom; ++a)
            for (int i = 0; i < 6; ++i) {
                const std::complex<double> got = printed[static_cast<std::size_t>(6 * a + i)];
                EXPECT_NEAR(got.real(), a == k.atom ? expected[i] : 0.0, 2e-7) << "atom " << a << " line " << i;
                EXPECT_NEAR(got.imag(), 0.0, 2e-7) << "atom " << a << " line " << i;
            }
    }
}

}  // namespace
}  // namespace bandmode
