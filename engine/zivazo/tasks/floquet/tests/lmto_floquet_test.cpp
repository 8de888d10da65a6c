// The LMTO form of the Floquet mode on small window problems whose answers
// do not come from its own assembly: without a field the quasi-energies are
// the static bands shifted by multiples of w; a single band driven through
// its own velocity has the quasi-energy eps + <A(t)^2> (the 2 A.v term is a
// pure phase of zero mean); the assembled matrix is Hermitian before any
// repair; and the band window from FLOFILE's numbers and energies.

#include "floquet/lmto_floquet.h"

#include "floquet/floquet_outputs.h"

#include "bands/band_table.h"
#include "engine/run_stop.h"
#include "structure/floquet_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

namespace {

using floquet::cplx;
using floquet::FloquetState;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

zivazo::FloquetSettings field(int nfzone, double omega, std::array<double, 3> vp1, std::array<double, 3> vp2, double phi) {
    zivazo::FloquetSettings f;
    f.nfzone = nfzone;
    f.omgflo = omega;
    f.vp1 = vp1;
    f.vp2 = vp2;
    f.phivec = phi;
    f.mf1 = f.mf2 = {0.0, 0.0, 0.0};
    return f;
}

// A state with one k-point, nband static bands per spin and the window
// bndlow..bndtop, its arrays allocated.
FloquetState window_state(int nband, int nspin, int nfzone, int bndlow, int bndtop) {
    FloquetState st;
    st.sz.form = floquet::FORM_LMTO;
    st.sz.nfzone = nfzone;
    st.sz.nspin = nspin;
    st.sz.nband = nband;
    st.sz.nkpt = st.sz.nkpt_wgt = 1;
    st.window.bndlow = bndlow;
    st.window.bndtop = bndtop;
    st.window.numbnd = bndtop - bndlow + 1;
    st.window.nextra = st.zones() * st.window.numbnd - st.window.numbnd;
    floquet::FLO_ALLOCATE(st, "A");
    return st;
}

// Random window gradients with the symmetry of the spherical components,
// made by FLO_LMTOPT from a random basis matrix and orthonormal states.
void random_gradient(FloquetState& st, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int nf = st.sz.nband * st.sz.nspin;
    std::vector<cplx> data(at(nf) * at(nf) * 3);
    for (auto& x : data) x = {u(gen), u(gen)};
    std::vector<cplx> states(at(nf) * at(nf));
    for (int i = 0; i < nf; ++i) states[at(i) + at(nf) * at(i)] = 1.0;
    floquet::FLO_LMTOPT(st, floquet::MomentumMatrix{nf, data}, states);
}

std::vector<double> quasi_energies(FloquetState& st) {
    std::vector<double> e(st.flo_eband.begin(), st.flo_eband.begin() + st.order());
    std::sort(e.begin(), e.end());
    return e;
}

TEST(LmtoFloquet, WithoutAFieldTheQuasiEnergiesAreTheWindowBandsLessPOmega) {
    struct Case {
        int nband, nspin, nfzone, bndlow, bndtop;
    };
    for (const Case c : {Case{3, 1, 0, 1, 3}, Case{3, 2, 2, 2, 3}, Case{4, 2, 1, 3, 3}}) {
        FloquetState st = window_state(c.nband, c.nspin, c.nfzone, c.bndlow, c.bndtop);
        random_gradient(st, 7);
        const double omega = 0.37;
        std::vector<double> eps;
        for (int r = 0; r < c.nband * c.nspin; ++r) eps.push_back(-0.4 + 0.13 * r + 0.01 * r * r);
        floquet::FLO_LMTMAT(st, field(c.nfzone, omega, {0, 0, 0}, {0, 0, 0}, 0.3), eps, 1);
        floquet::FLO_LMTEIG(st, 1, 0);
        std::vector<double> expected;
        for (int m = c.bndlow; m <= c.bndtop; ++m)
            for (int s = 1; s <= c.nspin; ++s)
                for (int p = -c.nfzone; p <= c.nfzone; ++p) expected.push_back(eps[at((m - 1) * c.nspin + s - 1)] - p * omega);
        std::sort(expected.begin(), expected.end());
        const std::vector<double> got = quasi_energies(st);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-12) << c.nspin << " " << c.nfzone;
        // The static bands of the k-point are filed beside them.
        for (std::size_t r = 0; r < eps.size(); ++r) EXPECT_EQ(st.eband[r], eps[r]);
        // A state of spin 2 sits at the even rows: its zone-0 energy is there.
        if (c.nspin == 2) {
            const double e2 = eps[at((c.bndlow - 1) * 2 + 1)];
            bool found = false;
            for (int j = 1; j <= st.nflo(); ++j) found = found || std::abs(st.flo_eband[at(st.state_row(2, j))] - e2) < 1e-12;
            EXPECT_TRUE(found);
        }
    }
}

TEST(LmtoFloquet, ADrivenBandHasItsEnergyPlusTheMeanSquareOfTheVectorPotential) {
    // One band of velocity v: H(t) = eps + 2 A(t).v + A(t)^2, whose
    // quasi-energy is eps + |vp1|^2/2 + |vp2|^2/2 for vp1 perpendicular to
    // vp2 (then the left-out cross term is zero in the mean as well).  The
    // gradient of a state is i v: D_-1 = i (vx - i vy)/sqrt2, D_0 = i vz,
    // D_+1 = -i (vx + i vy)/sqrt2.
    struct Case {
        std::array<double, 3> v, vp1, vp2;
        double phi;
    };
    const Case cases[] = {
        {{0.8, -0.3, 0.5}, {0.2, 0.0, 0.0}, {0.0, 0.15, 0.1}, 0.7},
        {{0.0, 0.0, 1.2}, {0.0, 0.0, 0.3}, {0.0, 0.0, 0.0}, 0.0},
        {{0.5, 0.5, 0.0}, {0.1, -0.1, 0.0}, {0.1, 0.1, 0.2}, 1.5707963267948966},
    };
    for (const Case& c : cases) {
        const int N = 14;
        const double omega = 1.0, eps = -0.2;
        FloquetState st = window_state(1, 1, N, 1, 1);
        const double r = 1.0 / std::sqrt(2.0);
        const cplx i(0.0, 1.0);
        st.dwin = {i * cplx(c.v[0], -c.v[1]) * r, i * c.v[2], -i * cplx(c.v[0], c.v[1]) * r};
        floquet::FLO_LMTMAT(st, field(N, omega, c.vp1, c.vp2, c.phi), std::vector<double>{eps}, 1);
        floquet::FLO_LMTEIG(st, 1, 0);
        double a2 = 0.0;
        for (std::size_t x = 0; x < 3; ++x) a2 += 0.5 * (c.vp1[x] * c.vp1[x] + c.vp2[x] * c.vp2[x]);
        const std::vector<double> e = quasi_energies(st);
        double best = 1e9;
        for (double x : e) best = std::min(best, std::abs(x - (eps + a2)));
        EXPECT_LT(best, 1e-10);
        // The central zone copy is the middle eigenvalue.
        EXPECT_NEAR(e[at(N)], eps + a2, 1e-10);
    }
}

TEST(LmtoFloquet, TheAssembledMatrixIsHermitianBeforeTheRepair) {
    // Any sign or index slip in the coupling of the spherical components
    // or in the zone matrices breaks this for a general field.
    for (int nspin : {1, 2}) {
        FloquetState st = window_state(3, nspin, 2, 1, 2);
        random_gradient(st, 11u + static_cast<unsigned>(nspin));
        const std::vector<double> eps(at(3 * nspin), 0.1);
        floquet::FLO_LMTMAT(st, field(2, 0.6, {0.3, -0.2, 0.4}, {-0.1, 0.25, 0.05}, 0.9), eps, 1);
        const int n = st.order();
        double dev = 0.0, size = 0.0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                dev = std::max(dev, std::abs(st.hmat[at(r) + at(n) * at(c)] - std::conj(st.hmat[at(c) + at(n) * at(r)])));
                size = std::max(size, std::abs(st.hmat[at(r) + at(n) * at(c)]));
            }
        EXPECT_LT(dev, 1e-13);
        EXPECT_GT(size, 0.1);
    }
}

// The fat bands take the central zone of every driven eigenvector: the
// eigenvectors are a unitary set, so over all states the central-zone
// amplitudes of the window bands give the unit matrix (a wrong column of a
// spin block or a wrong zone would leave holes or doubles), and no state
// holds more than its norm there.
TEST(LmtoFloquet, TheCentralZoneAmplitudesOfAllStatesSumToTheUnitMatrix) {
    for (int nspin : {1, 2}) {
        FloquetState st = window_state(3, nspin, 2, 1, 2);
        random_gradient(st, 23u + static_cast<unsigned>(nspin));
        std::vector<double> eps(at(3 * nspin));
        for (std::size_t i = 0; i < eps.size(); ++i) eps[i] = 0.05 * static_cast<double>(i) - 0.1;
        floquet::FLO_LMTMAT(st, field(2, 0.6, {0.3, -0.2, 0.4}, {-0.1, 0.25, 0.05}, 0.9), eps, 1);
        floquet::FLO_LMTEIG(st, 1, 0);
        const std::vector<cplx> z = floquet::central_zone_amplitudes(st);
        const int ws = st.window.numbnd * nspin, n = st.order();
        double dev = 0.0, smallest = 1.0;
        for (int a = 0; a < ws; ++a)
            for (int b = 0; b < ws; ++b) {
                cplx sum{};
                for (int j = 0; j < n; ++j) sum += z[at(a) + at(ws) * at(j)] * std::conj(z[at(b) + at(ws) * at(j)]);
                dev = std::max(dev, std::abs(sum - (a == b ? 1.0 : 0.0)));
            }
        for (int j = 0; j < n; ++j) {
            double w = 0.0;
            for (int a = 0; a < ws; ++a) w += std::norm(z[at(a) + at(ws) * at(j)]);
            EXPECT_LE(w, 1.0 + 1e-12);
            smallest = std::min(smallest, w);
        }
        EXPECT_LT(dev, 1e-12) << "nspin " << nspin;
        EXPECT_LT(smallest, 0.5) << "the drive mixes the zones";
    }
}

TEST(LmtoFloquet, TheWindowGradientIsTheProjectionWithTheSymmetryOfTheComponents) {
    // A basis matrix that already has the symmetry comes out unchanged
    // through states that are a permutation with phases: D = X^H G X.
    const int nband = 3, nspin = 1;
    FloquetState st = window_state(nband, nspin, 0, 2, 3);
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cplx> g(27);
    const auto G = [&g](int a, int b, int mu) -> cplx& { return g[at(a) + 3 * (at(b) + 3 * at(mu + 1))]; };
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            G(a, b, -1) = {u(gen), u(gen)};
            G(b, a, 1) = std::conj(G(a, b, -1));  // -(-1)^mu conj with mu = -1
            G(a, b, 0) = (a == b) ? cplx(0.0, u(gen)) : cplx{};
        }
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) {
            G(a, b, 0) = {u(gen), u(gen)};
            G(b, a, 0) = -std::conj(G(a, b, 0));
        }
    // Band b of the states is basis function perm[b] with a phase.
    const int perm[] = {2, 0, 1};
    const double phase[] = {0.3, 1.1, -0.7};
    std::vector<cplx> states(9);
    for (int b = 0; b < 3; ++b) states[at(perm[b]) + 3 * at(b)] = std::polar(1.0, phase[b]);
    floquet::FLO_LMTOPT(st, floquet::MomentumMatrix{3, g}, states);
    for (int mu = -1; mu <= 1; ++mu)
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                const int ba = a + 1, bb = b + 1;  // window bands 2 and 3
                const cplx want = std::polar(1.0, phase[bb] - phase[ba]) * G(perm[ba], perm[bb], mu);
                EXPECT_NEAR(std::abs(st.dwin[at(a) + 2 * (at(b) + 2 * at(mu + 1))] - want), 0.0, 1e-14) << mu << a << b;
            }
}

TEST(LmtoFloquet, TheWindowFromBandNumbersOrEnergies) {
    // Two spins, three bands, two k-points, bands at -0.5 / 0.1 / 0.6 Ry.
    const std::vector<double> e{-0.5, -0.49, 0.1, 0.11, 0.6, 0.62, -0.52, -0.5, 0.12, 0.1, 0.61, 0.6};
    bands::BandTable t;
    t.values = e;
    t.ld = 6;
    t.nband = 3;
    t.nspin = 2;
    t.nk = 2;
    struct Case {
        int numlow, numtop;
        double bndlow, bndtop;
        int first, last;  // 0: refused
        const char* stop;
    };
    const Case cases[] = {
        {2, 3, -1e14, 1e14, 2, 3, ""},
        {1, 1, -1e14, 1e14, 1, 1, ""},
        {3, 2, -1e14, 1e14, 0, 0, "<FLO_LMTFLO>: NUMLOW/NUMTOP OUT OF RANGE"},
        {1, 4, -1e14, 1e14, 0, 0, "<FLO_LMTFLO>: NUMLOW/NUMTOP OUT OF RANGE"},
        {0, 3, -0.2, 0.2, 2, 2, ""},  // only one number given: the energies decide
        {0, 0, -0.7, 0.2, 1, 2, ""},
        {0, 0, -0.05, 0.05, 0, 0, "<FLO_LMTFLO>: EMPTY BAND WINDOW"},
    };
    for (const Case& c : cases) {
        FloquetState st;
        st.sz.nfzone = 2;
        auto flo = field(2, 0.5, {0, 0, 0}, {0, 0, 0}, 0.0);
        flo.numlow = c.numlow;
        flo.numtop = c.numtop;
        flo.bndlow = c.bndlow;
        flo.bndtop = c.bndtop;
        std::ostringstream log;
        engine::set_output(&log);
        try {
            floquet::lmto_window(st, t, 0.0, flo, "cu.flo");
            EXPECT_EQ(c.first, st.window.bndlow) << c.numlow << " " << c.numtop;
            EXPECT_EQ(c.last, st.window.bndtop);
            EXPECT_EQ(st.window.numbnd, c.last - c.first + 1);
            EXPECT_EQ(st.nflo(), 5 * st.window.numbnd);
        } catch (const engine::RunStop& stop) {
            EXPECT_EQ(c.first, 0) << stop.message();
            EXPECT_EQ(stop.message(), c.stop);
            EXPECT_NE(log.str().find("FLOFILE cu.flo"), std::string::npos) << log.str();
            EXPECT_TRUE(log.str().find("numlow") != std::string::npos || log.str().find("bndlow") != std::string::npos);
        }
        engine::set_output(nullptr);
    }
}

}  // namespace
