// The Gutzwiller k-records are derivatives: on a p shell projected on two
// bands (random real projections, then complex ones), G(q, e) of
// GUZ_GETKMAT equals the central difference of the window Hamiltonian of VUR_GETKMAT by the BMAS
// element, taken in the states e; GUZ_LOCMAT sums them with the state
// weights.  With spin-orbit coupling (both spins in one p shell, complex
// projections and mass factor) the window Hamiltonian and EKIN are checked
// against numpy (tests/reference/spin_orbit_k_records.py) and every record,
// spin-off-diagonal elements included, against the same central difference.
#include "gutzwiller/k_records.h"

#include "gutzwiller/band_levels.h"

#include "dmft/quasiparticle.h"
#include "engine/testing/captured_output.h"
#include "harmonics/lblock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using dmft::cplx;
using zivazo::hub::LocalSet;

// The scratch files of a test process, in the temporary folder.
std::string scratch_prefix() {
    return (std::filesystem::temp_directory_path() / ("guzkrec" + std::to_string(::getpid()))).string();
}

struct TwoBands {
    zivazo::hub::HubRunInputs in;
    zivazo::hub::HubState hub;
    dmft::BandPassResults bands;
    dmft::LatticePass pass;
    dmft::PassContext c{hub, in, bands, pass, dmft::METHOD_FTB, {}, nullptr, scratch_prefix()};
    // Projections of the two bands on the three p orbitals.
    const double prj[2][3] = {{0.61, -0.27, 0.44}, {0.18, 0.73, -0.35}};
    double phase = 0.0;  // complex projections: prj e^{i phase (j + 1) (b + 2)}

    TwoBands() {
        in.natom = 1;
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
        // A mass factor and levels that do not commute; SIG0 = VDBC = 0.
        const double B[3][3] = {{0.8, 0.1, -0.05}, {0.1, 0.6, 0.07}, {-0.05, 0.07, 0.9}};
        const double E[3][3] = {{0.3, -0.12, 0.02}, {-0.12, -0.2, 0.09}, {0.02, 0.09, 0.15}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                bmas(i, j) = B[i][j];
                m.local[zivazo::hub::EIMP](harmonics::lblock_index(1, i - 1, j - 1), 1, 1, 1) = E[i][j];
                m.local[zivazo::hub::OINV](harmonics::lblock_index(1, i - 1, j - 1), 1, 1, 1) = i == j ? 1.0 : 0.0;
            }
        bands.nbnds = 2;
        bands.nkx = 1;
        bands.eblda = {-0.4, 0.25};
        bands.integration.nspin = 1;
        bands.projections = [this](int, std::span<cplx> p) {
            for (int b = 0; b < 2; ++b)
                for (int j = 0; j < 3; ++j) p[static_cast<std::size_t>(j + 3 * b)] = prj[b][j] * std::polar(1.0, phase * (j + 1) * (b + 2));
        };
        auto& z = pass.z;
        z.nspin = z.norbs = z.natom = 1;
        z.nbnds = 2;
        z.iblow = 1;
        z.ibtop = 2;
        z.nkx = 1;
        z.ncororb = 3;
        z.lb = 1;
        pass.hmat.assign(4, cplx{});
        pass.omat.assign(4, cplx{});
    }
    cplx& bmas(int i, int j) { return hub.mats.local[zivazo::hub::BMAS](harmonics::lblock_index(1, i - 1, j - 1), 1, 1, 1); }
    // The window Hamiltonian (2 x 2) at the current BMAS.
    std::vector<cplx> window() {
        dmft::VUR_LMTMAS(c);
        dmft::VUR_GETKMAT(c, 1, 0);
        return pass.hmat;
    }
};

// <psi_e| d HMAT / d BMAS(m2, m1) |psi_e> by central differences.
cplx window_derivative(TwoBands& t, int m1, int m2, const double (&psi)[2][2], int e) {
    const double h = 1e-6;
    const cplx keep = t.bmas(m2, m1);
    t.bmas(m2, m1) = keep + h;
    const auto up = t.window();
    t.bmas(m2, m1) = keep - h;
    const auto down = t.window();
    t.bmas(m2, m1) = keep;
    cplx fd{};
    for (int b1 = 0; b1 < 2; ++b1)
        for (int b2 = 0; b2 < 2; ++b2)
            fd += psi[e][b1] * (up[static_cast<std::size_t>(b1 + 2 * b2)] - down[static_cast<std::size_t>(b1 + 2 * b2)]) / (2 * h) *
                  psi[e][b2];
    return fd;
}

TEST(GuzKRecords, RecordsAreTheDerivativesOfTheWindowHamiltonian) {
    // Real projections without and with levels, then complex ones (as the
    // LMTO loop has them), where R_k is not symmetric.
    const struct {
        bool levels;
        double phase;
    } cases[] = {{false, 0.0}, {true, 0.0}, {true, 0.9}};
    for (const auto [levels, phase] : cases) {
    TwoBands t;
    t.phase = phase;
    if (!levels)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                t.hub.mats.local[zivazo::hub::EIMP](harmonics::lblock_index(1, i - 1, j - 1), 1, 1, 1) = i == j ? 0.05 : 0.0;
    engine::testing::CapturedOutput quiet;  // the shifted BMAS is not Hermitian
    const double th = 0.37, ct = std::cos(th), st = std::sin(th);
    const double psi[2][2] = {{ct, st}, {-st, ct}};  // states e = 1, 2 (columns)
    t.window();
    for (int e = 0; e < 2; ++e)
        for (int b = 0; b < 2; ++b) {
            t.pass.h(b + 1, e + 1) = psi[e][b];
            t.pass.o(b + 1, e + 1) = psi[e][b];
        }
    gutzwiller::GuzKRecords rec;
    gutzwiller::GUZ_GETKMAT(t.c, 1, rec);
    ASSERT_EQ(rec.nq, 9);
    std::vector<cplx> g(rec.size());
    rec.read(1, g);
    for (int m1 = 0; m1 < 3; ++m1)
        for (int m2 = 0; m2 < 3; ++m2) {
            for (int e = 0; e < 2; ++e) {
                const cplx fd = window_derivative(t, m1, m2, psi, e);
                const int q = m1 + 3 * m2 + 1;
                EXPECT_NEAR(std::abs(g[rec.index(q, 1, 1, e + 1)] - fd), 0.0, 1e-8)
                    << "levels " << levels << " phase " << phase << " m1 " << m1 << " m2 " << m2 << " e " << e;
            }
        }

    // The local sum: EKIN(m1, m2) = sum_e w_e G(q, e) (one spin: factor 1/2).
    gutzwiller::GUZ_LOCMAT(t.c, rec, [](int e, int) { return e == 1 ? 0.7 : 0.2; });
    for (int m1 = 0; m1 < 3; ++m1)
        for (int m2 = 0; m2 < 3; ++m2) {
            const int q = m1 + 3 * m2 + 1;
            const cplx expect = 0.5 * (0.7 * g[rec.index(q, 1, 1, 1)] + 0.2 * g[rec.index(q, 1, 1, 2)]);
            EXPECT_NEAR(std::abs(t.hub.mats.ekin(harmonics::lblock_index(1, m1 - 1, m2 - 1), 1, 1, 1) - expect), 0.0, 1e-15);
        }
    }
}

// Off half filling the shell carries a level shift SIG0 - VDBC, and the
// quasiparticle states' levels EIMP carry it too.  The records' cross terms
// take the band pass's own level instead (GUZ_BANDLEV: o = w P P^H and h
// the same weighted with the band energy, half of it with one spin), so
// they are the derivative of the window Hamiltonian with the local level
// held at the band's and the shift left out: the kinetic term of the solver
// is the band's hopping about its own level whatever shift, and whatever
// quasiparticle levels, the iteration brings (before, 2 R (SIG0 - VDBC) n
// entered it).
TEST(GuzKRecords, CrossTermsTakeTheBandPassLevelsNotTheShiftedOnes) {
    const double th = 0.37, ct = std::cos(th), st = std::sin(th);
    const double psi[2][2] = {{ct, st}, {-st, ct}};
    auto records = [&](TwoBands& t, const dmft::LevelMoments* cross) {
        dmft::VUR_LMTMAS(t.c, cross);
        for (int e = 0; e < 2; ++e)
            for (int b = 0; b < 2; ++b) t.pass.h(b + 1, e + 1) = t.pass.o(b + 1, e + 1) = psi[e][b];
        gutzwiller::GuzKRecords rec;
        gutzwiller::GUZ_GETKMAT(t.c, 1, rec);
        std::vector<cplx> g(rec.size());
        rec.read(1, g);
        return g;
    };
    engine::testing::CapturedOutput quiet;  // the shifted BMAS is not Hermitian
    TwoBands t;
    t.phase = 0.9;
    t.bands.wkpt = {2.0};
    const dmft::LevelMoments lev = gutzwiller::GUZ_BANDLEV(t.c);
    // The moments in closed form: o(m1, m2) = sum_b P P^*, h with e_b.
    for (int m1 = 0; m1 < 3; ++m1)
        for (int m2 = 0; m2 < 3; ++m2) {
            cplx o{}, h{};
            for (int b = 0; b < 2; ++b) {
                const cplx x = t.prj[b][m1] * std::polar(1.0, 0.9 * (m1 + 1) * (b + 2)) * t.prj[b][m2] *
                               std::polar(1.0, -0.9 * (m2 + 1) * (b + 2));
                o += x;
                h += t.bands.eblda[static_cast<std::size_t>(b)] * x;
            }
            const int q = harmonics::lblock_index(1, m1 - 1, m2 - 1);
            EXPECT_NEAR(std::abs(lev.o(q, 1, 1, 1) - o), 0.0, 1e-15);
            EXPECT_NEAR(std::abs(lev.h(q, 1, 1, 1) - h), 0.0, 1e-15);
        }
    const std::vector<cplx> g = records(t, &lev);
    // A shift and other quasiparticle levels change the window but not the
    // records.
    TwoBands shifted;
    shifted.phase = 0.9;
    for (int m = -1; m <= 1; ++m) {
        const int q = harmonics::lblock_index(1, m, m);
        shifted.hub.mats.sigma_0(q, 1, 1, 1) = 0.31 + 0.02 * m;
        shifted.hub.mats.local[zivazo::hub::VDBC](q, 1, 1, 1) = 0.12;
        shifted.hub.mats.local[zivazo::hub::EIMP](q, 1, 1, 1) += 0.19;
    }
    const std::vector<cplx> gs = records(shifted, &lev);
    for (std::size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(std::abs(gs[i] - g[i]), 0.0, 1e-14) << i;
    // They are the derivative of the window Hamiltonian whose level is the
    // band pass's, without the shift.
    TwoBands bare;
    bare.phase = 0.9;
    bare.hub.mats.local[zivazo::hub::EIMP] = lev.h;
    bare.hub.mats.local[zivazo::hub::OINV] = lev.o;
    for (int m1 = 0; m1 < 3; ++m1)
        for (int m2 = 0; m2 < 3; ++m2) {
            for (int e = 0; e < 2; ++e) {
                const cplx fd = window_derivative(bare, m1, m2, psi, e);
                EXPECT_NEAR(std::abs(g[static_cast<std::size_t>(m1 + 3 * m2) + 9 * static_cast<std::size_t>(e)] - fd), 0.0, 1e-8)
                    << m1 << " " << m2 << " " << e;
            }
        }
    // Without the band levels the shift entered the records.
    const std::vector<cplx> gold = records(shifted, nullptr);
    double moved = 0.0;
    for (std::size_t i = 0; i < g.size(); ++i) moved = std::max(moved, std::abs(gold[i] - g[i]));
    EXPECT_GT(moved, 0.05);
}

// A mesh whose records do not fit in memory: each point's record goes to
// the scratch file, comes back for the local sum with that point's weights
// (record 7 equals the record of the same point computed alone), and the
// file leaves with the records.
TEST(GuzKRecords, RecordsOfEveryPointGoThroughTheScratchFile) {
    const int nk = 600, special = 7;
    engine::testing::CapturedOutput quiet;
    auto prepare = [](TwoBands& t, int points, int odd_point) {
        t.pass.z.nkx = t.bands.nkx = points;
        t.bands.eblda.clear();
        for (int k = 1; k <= points; ++k) t.bands.eblda.insert(t.bands.eblda.end(), {-0.4, 0.25});
        t.bands.projections = [&t, odd_point](int k, std::span<cplx> p) {
            const double phase = k == odd_point ? 0.9 : 0.2;
            for (int b = 0; b < 2; ++b)
                for (int j = 0; j < 3; ++j)
                    p[static_cast<std::size_t>(j + 3 * b)] = t.prj[b][j] * std::polar(1.0, phase * (j + 1) * (b + 2));
        };
        t.window();
        const double psi[2][2] = {{0.8, 0.6}, {-0.6, 0.8}};
        for (int e = 0; e < 2; ++e)
            for (int b = 0; b < 2; ++b) t.pass.h(b + 1, e + 1) = t.pass.o(b + 1, e + 1) = psi[e][b];
    };
    TwoBands alone;
    prepare(alone, 1, 1);
    gutzwiller::GuzKRecords one;
    gutzwiller::GUZ_GETKMAT(alone.c, 1, one);
    std::vector<cplx> g1(one.size());
    one.read(1, g1);

    TwoBands mesh;
    prepare(mesh, nk, special);
    std::string path;
    {
        gutzwiller::GuzKRecords rec;
        for (int k = 1; k <= nk; ++k) gutzwiller::GUZ_GETKMAT(mesh.c, k, rec);
        path = rec.path();
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_GE(std::filesystem::file_size(path), static_cast<std::uintmax_t>(nk * rec.size() * sizeof(cplx)));
        std::vector<cplx> g(rec.size());
        rec.read(special, g);
        ASSERT_EQ(g.size(), g1.size());
        for (std::size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(std::abs(g[i] - g1[i]), 0.0, 1e-15) << i;
        rec.read(special + 1, g);
        EXPECT_GT(std::abs(g[rec.index(2, 1, 1, 1)] - g1[rec.index(2, 1, 1, 1)]), 1e-3);  // another point

        gutzwiller::GUZ_LOCMAT(mesh.c, rec, [&](int e, int k) { return k == special ? (e == 1 ? 0.7 : 0.2) : 0.0; });
        for (int m1 = 0; m1 < 3; ++m1)
            for (int m2 = 0; m2 < 3; ++m2) {
                const int q = m1 + 3 * m2 + 1;
                const cplx expect = 0.5 * (0.7 * g1[rec.index(q, 1, 1, 1)] + 0.2 * g1[rec.index(q, 1, 1, 2)]);
                EXPECT_NEAR(std::abs(mesh.hub.mats.ekin(harmonics::lblock_index(1, m1 - 1, m2 - 1), 1, 1, 1) - expect), 0.0,
                            1e-15);
            }
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// One p shell, both spins coupled, two bands: window states r = 2 (s - 1) + b.
// The inputs are the closed forms of the numpy script.
struct SpinOrbit {
    zivazo::hub::HubRunInputs in;
    zivazo::hub::HubState hub;
    dmft::BandPassResults bands;
    dmft::LatticePass pass;
    dmft::PassContext c{hub, in, bands, pass, dmft::METHOD_FTB, {}, nullptr, scratch_prefix()};
    static constexpr double eguz = 0.05;

    // Full orbital-spin index a = 3 (t - 1) + (m + 1), from 1.
    static cplx mass(int a, int b) {
        auto f = [](int x, int y) { return cplx(std::cos(0.5 * x + 1.7 * y), std::sin(1.3 * x - 0.2 * y)); };
        return (a == b ? 1.0 : 0.0) + 0.1 * (f(a, b) + std::conj(f(b, a))) / 2.0;
    }
    static cplx level(int a, int b) {
        auto f = [](int x, int y) { return cplx(std::sin(0.8 * x - 0.3 * y), std::cos(0.6 * x + 1.1 * y)); };
        return (a == b ? eguz : 0.0) + 0.2 * (f(a, b) + std::conj(f(b, a))) / 2.0;
    }
    static cplx proj(int j, int t, int col) {
        return cplx(0.3 * std::cos(1.1 * j + 0.7 * t + 1.3 * col), 0.3 * std::sin(0.9 * j - 0.4 * t + 0.6 * col));
    }

    SpinOrbit() {
        in.natom = 1;
        in.nspin = 2;
        in.norbs = 2;
        in.sort_of_atom = {0};
        in.lmaxb = {1};
        hub.ctrl.scheme = zivazo::hub::SCHEME_GUZ;
        hub.mesh.eguz = eguz;
        hub.corr.catom = {1};
        hub.corr.cshell = zivazo::hub::ShellTable<int>(1, 1, 0);
        hub.corr.cshell(1, 1) = 2;
        auto make = [] { return LocalSet(10, 1, 2, 2); };
        auto& m = hub.mats;
        for (auto& set : m.local) set = make();
        m.sigma_0 = m.sigma_w = m.delta_w = m.ekin = m.alam = m.bemat = m.ebmat = make();
        for (int a = 1; a <= 6; ++a)
            for (int b = 1; b <= 6; ++b) {
                element(m.local[zivazo::hub::BMAS], a, b) = mass(a, b);
                element(m.local[zivazo::hub::EIMP], a, b) = level(a, b);
                element(m.local[zivazo::hub::OINV], a, b) = a == b ? 1.0 : 0.0;
            }
        bands.nbnds = 2;
        bands.nkx = 1;
        for (int b = 1; b <= 2; ++b)
            for (int s = 1; s <= 2; ++s) bands.eblda.push_back(-0.4 + 0.23 * b + 0.07 * s * s);  // state s + 2 (b - 1)
        bands.integration.nspin = 2;
        bands.projections = [](int, std::span<cplx> p) {
            for (int col = 1; col <= 4; ++col)
                for (int t = 1; t <= 2; ++t)
                    for (int j = 1; j <= 3; ++j) p[static_cast<std::size_t>((j - 1) + 3 * ((t - 1) + 2 * (col - 1)))] = proj(j, t, col);
        };
        auto& z = pass.z;
        z.nspin = z.norbs = 2;
        z.natom = 1;
        z.nbnds = 2;
        z.iblow = 1;
        z.ibtop = 2;
        z.nkx = 1;
        z.ncororb = 3;
        z.lb = 1;
        pass.hmat.assign(16, cplx{});
        pass.omat.assign(16, cplx{});
    }
    // Element (a, b) of the full matrix of a shell set: block (t1, t2) at
    // spin t1, kind 1 on equal spins and 2 otherwise.
    static cplx& element(LocalSet& set, int a, int b) {
        const int t1 = (a - 1) / 3 + 1, m1 = (a - 1) % 3 - 1, t2 = (b - 1) / 3 + 1, m2 = (b - 1) % 3 - 1;
        return set(harmonics::lblock_index(1, m1, m2), 1, t1, t1 == t2 ? 1 : 2);
    }
    std::vector<cplx> window() {
        dmft::VUR_LMTMAS(c);
        dmft::VUR_GETKMAT(c, 1, 0);
        return pass.hmat;
    }
};

TEST(GuzKRecords, SpinOrbitRecordsAndLocalSumAgainstNumpy) {
    const cplx numpy_window[16] = {  // row by row
    {-9.778147406030027e-02, -1.198043400596482e-17}, {1.092869975314810e-03, -7.462720155253868e-03}, {-1.810430570342399e-02, 5.607445866546944e-03}, {2.711926341137408e-02, -6.557545580729054e-03},
    {1.092869975314829e-03, 7.462720155253871e-03}, {1.360790792063033e-01, -7.480994990149981e-18}, {1.448938350674512e-03, -8.052045022440755e-03}, {7.868610733276101e-03, 1.361704449731684e-02},
    {-1.810430570342398e-02, -5.607445866546962e-03}, {1.448938350674500e-03, 8.052045022440748e-03}, {8.466550198826486e-02, -8.212831456577696e-18}, {2.240296653495806e-02, 1.289798138843501e-02},
    {2.711926341137408e-02, 6.557545580729078e-03}, {7.868610733276113e-03, -1.361704449731685e-02}, {2.240296653495808e-02, -1.289798138843500e-02}, {3.446205861563057e-01, -6.938893903907228e-18},
    };
    const cplx numpy_ekin[36] = {  // row by row
    {-4.909920973538513e-02, -1.301042606982606e-19}, {-3.461653934985624e-02, -2.429917583305161e-02}, {3.780045906206105e-03, -4.038761408628867e-02}, {9.400025462722946e-03, -5.549811165261975e-02}, {3.863426093379746e-03, -7.107268279791251e-02}, {-1.278116435194156e-03, -3.377117832141863e-02},
    {-3.461653934985624e-02, 2.429917583305161e-02}, {-2.830484017627359e-02, 3.838075690598686e-18}, {-1.247799447364507e-02, -2.617256835089590e-02}, {-6.280201490663294e-02, -3.760546588269040e-02}, {-3.697803129620565e-02, -2.694761838307231e-02}, {9.185149928755625e-03, -2.628342052222886e-03},
    {3.780045906206102e-03, 4.038761408628867e-02}, {-1.247799447364508e-02, 2.617256835089591e-02}, {-2.690859340412850e-02, 2.450296909817240e-18}, {-8.511668416879198e-02, 1.638451100305757e-02}, {-6.115871739685770e-02, 3.580593763623727e-02}, {1.742233516909133e-03, 2.234010289849979e-02},
    {9.400025462722939e-03, 5.549811165261975e-02}, {-6.280201490663295e-02, 3.760546588269041e-02}, {-8.511668416879196e-02, -1.638451100305758e-02}, {-1.233753546290647e-02, -8.673617379884014e-20}, {-6.617982008946788e-02, -6.301957486254332e-03}, {-5.814646569231642e-02, -5.645312305013306e-03},
    {3.863426093379748e-03, 7.107268279791251e-02}, {-3.697803129620567e-02, 2.694761838307232e-02}, {-6.115871739685769e-02, -3.580593763623725e-02}, {-6.617982008946788e-02, 6.301957486254334e-03}, {-6.355924013210940e-02, 7.025630077706070e-18}, {-2.314790713289538e-02, -1.126016734488008e-02},
    {-1.278116435194151e-03, 3.377117832141863e-02}, {9.185149928755635e-03, 2.628342052222891e-03}, {1.742233516909131e-03, -2.234010289849979e-02}, {-5.814646569231643e-02, 5.645312305013309e-03}, {-2.314790713289537e-02, 1.126016734488009e-02}, {1.499785626106019e-02, 1.474514954580286e-18},
    };
    SpinOrbit t;
    engine::testing::CapturedOutput quiet;  // the shifted BMAS is not Hermitian
    t.window();
    for (int r1 = 1; r1 <= 4; ++r1)
        for (int r2 = 1; r2 <= 4; ++r2)
            EXPECT_NEAR(std::abs(t.pass.h(r1, r2) - numpy_window[4 * (r1 - 1) + r2 - 1]), 0.0, 1e-14) << r1 << " " << r2;

    // The states: Gram-Schmidt of a fixed matrix, HMAT = conj(psi), OMAT = psi.
    cplx psi[4][4];  // psi[r][e]
    for (int e = 0; e < 4; ++e) {
        cplx v[4];
        for (int r = 0; r < 4; ++r) v[r] = cplx(std::cos(0.9 * (r + 1) + 0.4 * (e + 1)), std::sin(0.3 * (r + 1) * (e + 1) + 0.2)) + (r == e ? 2.0 : 0.0);
        cplx a[4];
        std::copy(v, v + 4, a);
        for (int f = 0; f < e; ++f) {
            cplx dot{};
            for (int r = 0; r < 4; ++r) dot += std::conj(psi[r][f]) * a[r];
            for (int r = 0; r < 4; ++r) v[r] -= dot * psi[r][f];
        }
        double norm = 0.0;
        for (int r = 0; r < 4; ++r) norm += std::norm(v[r]);
        for (int r = 0; r < 4; ++r) psi[r][e] = v[r] / std::sqrt(norm);
    }
    for (int r = 1; r <= 4; ++r)
        for (int e = 1; e <= 4; ++e) {
            t.pass.h(r, e) = std::conj(psi[r - 1][e - 1]);
            t.pass.o(r, e) = psi[r - 1][e - 1];
        }
    gutzwiller::GuzKRecords rec;
    gutzwiller::GUZ_GETKMAT(t.c, 1, rec);
    ASSERT_EQ(rec.nq, 9);
    ASSERT_EQ(rec.norbs, 2);
    std::vector<cplx> g(rec.size());
    rec.read(1, g);
    // Record (q(m1, m2), t1, kind) responds to the element of row (t2, m2)
    // and column (t1, m1) of the mass factor.
    const double step = 1e-5;
    for (int a = 1; a <= 6; ++a)
        for (int b = 1; b <= 6; ++b) {
            cplx& x = SpinOrbit::element(t.hub.mats.local[zivazo::hub::BMAS], b, a);
            const cplx keep = x;
            x = keep + step;
            const auto up = t.window();
            x = keep - step;
            const auto down = t.window();
            x = keep;
            const int t1 = (a - 1) / 3 + 1, m1 = (a - 1) % 3, t2 = (b - 1) / 3 + 1, m2 = (b - 1) % 3;
            const int q = m1 + 3 * m2 + 1, kind = t1 == t2 ? 1 : 2;
            for (int e = 1; e <= 4; ++e) {
                cplx fd{};
                for (int r1 = 1; r1 <= 4; ++r1)
                    for (int r2 = 1; r2 <= 4; ++r2) {
                        const std::size_t i = static_cast<std::size_t>((r1 - 1) + 4 * (r2 - 1));
                        fd += std::conj(psi[r1 - 1][e - 1]) * (up[i] - down[i]) / (2 * step) * psi[r2 - 1][e - 1];
                    }
                EXPECT_NEAR(std::abs(g[rec.index(q, t1, kind, e)] - fd), 0.0, 1e-9)
                    << "a " << a << " b " << b << " e " << e;
            }
        }

    // EKIN(a, b) = sum_e w_e G(b, a; e) with two spins the factor 1.
    gutzwiller::GUZ_LOCMAT(t.c, rec, [](int state, int) { return 0.1 * state + 0.05; });
    for (int a = 1; a <= 6; ++a)
        for (int b = 1; b <= 6; ++b)
            EXPECT_NEAR(std::abs(SpinOrbit::element(t.hub.mats.ekin, a, b) - numpy_ekin[6 * (a - 1) + b - 1]), 0.0, 1e-13)
                << a << " " << b;
}

}  // namespace

