// The band-mode symmetrisation of the first-order density, on diamond with
// its 48 elements (half of them exchange the atoms and carry a fractional
// translation): the result must be renfac times the group average of
// rho(M(r - t)) plus the source term, evaluated in real space -- the
// interstitial part from its plane waves, the sphere part from its
// harmonics at the site found by search, not from the atom table -- and
// the local matrices must move as the outer products of the sphere
// coefficients they belong to.  With spins the average is a projection
// (twice gives the same).  No listed operation, or a rotated plane wave
// missing from the list, stops the run.

#include "lrt_kernel/density_symmetry.h"

#include "diamond.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "harmonics/lblock.h"
#include "harmonics/ylm.h"
#include "scfsetup/plane_waves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace lrt_kernel {
namespace {

BandModeSymmetry diamond_group(const Diamond& d, std::vector<int> elements, bool spins) {
    BandModeSymmetry g;
    for (int e : elements) {
        QOperation op;
        op.rot = d.rot.u(d.group.irgrp(e));
        if (spins) std::copy(d.rot.uspin(d.group.irgrp(e)).begin(), d.rot.uspin(d.group.irgrp(e)).end(), op.uspin.begin());
        op.opatom = {d.group.ipatom(1, e), d.group.ipatom(2, e)};
        op.optrans = d.group.taugrp(e);
        g.ops.push_back(op);
    }
    return g;
}
std::vector<int> all_elements(const Diamond& d) {
    std::vector<int> e;
    for (int g = 1; g <= d.group.NGRP; ++g) e.push_back(g);
    return e;
}

scfsetup::PlaneWaves fcc_plane_waves() {
    scfsetup::PlaneWaveInput in;
    in.nfftg = {8, 8, 8};
    in.gbas = {{{-1.0, 1.0, 1.0}, {1.0, -1.0, 1.0}, {1.0, 1.0, -1.0}}};
    in.par = 6.7;
    in.strain = in.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    engine::testing::CapturedOutput quiet;
    return scfsetup::MAKEPLW(in);
}

struct Random {
    std::mt19937 gen{59};
    double operator()() { return std::uniform_real_distribution<double>(-1.0, 1.0)(gen); }
    void fill(std::vector<cplx>& v) {
        for (auto& x : v) x = {(*this)(), (*this)()};
    }
};

// The site b and lattice vector T with y = tau_b + T, by search.
int site_of(const Diamond& d, const Vec3& y) {
    for (int b = 1; b <= 2; ++b)
        for (int n1 = -4; n1 <= 4; ++n1)
            for (int n2 = -4; n2 <= 4; ++n2)
                for (int n3 = -4; n3 <= 4; ++n3) {
                    const Vec3 t = d.lattice(n1, n2, n3), s = d.site(b);
                    if (std::abs(y[0] - s[0] - t[0]) + std::abs(y[1] - s[1] - t[1]) + std::abs(y[2] - s[2] - t[2]) < 1e-9)
                        return b;
                }
    ADD_FAILURE() << "no site";
    return 1;
}

TEST(BandModeSymmetry, InterstitialIsTheGroupAverageInRealSpace) {
    const Diamond d;
    ASSERT_EQ(d.group.NGRP, 48);
    auto pw = fcc_plane_waves();
    const responsesums::PlaneWaveLattice lat{&pw, {{{0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}}}};
    Random rnd;
    std::vector<cplx> rho(static_cast<std::size_t>(pw.NPLW + 1)), t(rho.size());
    rnd.fill(rho);
    rnd.fill(t);
    const auto original = rho;
    auto g = diamond_group(d, all_elements(d), false);
    g.renfac = 0.8;
    LRT_SYMDPS(lat, 1, 1, g, rho, t);
    auto f = [&](const std::vector<cplx>& c, const Vec3& r) {
        cplx s;
        for (int n = 0; n <= pw.NPLW; ++n) {
            const auto& G = pw.GPLW[static_cast<std::size_t>(n)];
            s += c[static_cast<std::size_t>(n)] * std::polar(1.0, 2.0 * kPi * (G[0] * r[0] + G[1] * r[1] + G[2] * r[2]));
        }
        return s;
    };
    for (int k = 0; k < 4; ++k) {
        const Vec3 r{rnd(), rnd(), rnd()};
        cplx avg;
        for (int e = 1; e <= 48; ++e) avg += f(original, d.apply(e, r)) / 48.0;
        EXPECT_NEAR(std::abs(f(rho, r) - (0.8 * avg + f(t, r))), 0.0, 1e-11);
    }
}

responsesums::SphereRecordShape two_atoms(int nspin, int norbs) {
    responsesums::SphereRecordShape s;
    s.natom = 2;
    s.nspin = nspin;
    s.norbs = norbs;
    s.nradmax = 1;
    s.nlmv = 16;
    s.nloc = harmonics::lblock_length(2);
    s.atom_sort = {1, 1};
    s.lmaxv = {3};
    s.lmaxb = {2};
    s.nrad = {1};
    return s;
}

TEST(BandModeSymmetry, SpheresAreTheGroupAverageInRealSpace) {
    const Diamond d;
    const auto s = two_atoms(1, 1);
    Random rnd;
    std::vector<cplx> rad(s.radial_size()), loc(s.local_size()), t_rad(s.radial_size()), t_loc(s.local_size());
    rnd.fill(rad);
    // Local blocks conj(c_m1) c_m2 of the first radial point's coefficients.
    auto outer = [&](const std::vector<cplx>& r, int a, int l, int m1, int m2) {
        return std::conj(r[s.radial(0, l * l + l + m1 + 1, a, 1, 1)]) * r[s.radial(0, l * l + l + m2 + 1, a, 1, 1)];
    };
    for (int a = 1; a <= 2; ++a)
        for (int l = 0; l <= 2; ++l)
            for (int m1 = -l; m1 <= l; ++m1)
                for (int m2 = -l; m2 <= l; ++m2) loc[s.local(harmonics::lblock_index(l, m1, m2), a, 1, 1)] = outer(rad, a, l, m1, m2);
    rnd.fill(t_rad);
    rnd.fill(t_loc);
    // rho_a(r) at radial point ip, direction x.
    auto value = [&](const std::vector<cplx>& r, int a, int ip, const Vec3& x) {
        std::vector<cplx> y(16);
        harmonics::LIB_YLM(x[0], x[1], x[2], 3, y);
        cplx sum;
        for (int L = 1; L <= 16; ++L) sum += r[s.radial(ip, L, a, 1, 1)] * y[static_cast<std::size_t>(L - 1)];
        return sum;
    };
    // Each element alone: the local blocks follow the coefficients.
    for (int e = 1; e <= 48; ++e) {
        auto r1 = rad, l1 = loc;
        LRT_SYMDRO(s, diamond_group(d, {e}, false), r1, l1, std::vector<cplx>(rad.size()), std::vector<cplx>(loc.size()));
        for (int a = 1; a <= 2; ++a)
            for (int l = 0; l <= 2; ++l)
                for (int m1 = -l; m1 <= l; ++m1)
                    for (int m2 = -l; m2 <= l; ++m2)
                        ASSERT_NEAR(std::abs(l1[s.local(harmonics::lblock_index(l, m1, m2), a, 1, 1)] - outer(r1, a, l, m1, m2)),
                                    0.0, 1e-12)
                            << "element " << e << " atom " << a << " l " << l;
    }
    auto g = diamond_group(d, all_elements(d), false);
    g.renfac = 1.3;
    const auto original = rad;
    LRT_SYMDRO(s, g, rad, loc, t_rad, t_loc);
    for (int a = 1; a <= 2; ++a)
        for (int ip = 0; ip <= 1; ++ip)
            for (int k = 0; k < 3; ++k) {
                const Vec3 x{0.1 * rnd(), 0.1 * rnd(), 0.1 * rnd()};
                cplx avg;
                for (int e = 1; e <= 48; ++e) {
                    // M (tau_a + x - t) = M (tau_a - t) + M x: the site there and the direction.
                    const Vec3 s0 = d.site(a);
                    const Vec3 y0 = d.apply(e, s0), y = d.apply(e, {s0[0] + x[0], s0[1] + x[1], s0[2] + x[2]});
                    avg += value(original, site_of(d, y0), ip, {y[0] - y0[0], y[1] - y0[1], y[2] - y0[2]}) / 48.0;
                }
                EXPECT_NEAR(std::abs(value(rad, a, ip, x) - (1.3 * avg + value(t_rad, a, ip, x))), 0.0, 1e-11)
                    << "atom " << a << " point " << ip;
            }
}

// The plane-wave images kept for the operations (as a run keeps them for
// every pass) give the bits of the images worked out in the call; another
// operation's images give another density, and a table that does not fit
// the list or the operations is refused.
TEST(BandModeSymmetry, KeptPlaneWaveImagesGiveTheWorkedOutBits) {
    const Diamond d;
    auto pw = fcc_plane_waves();
    const responsesums::PlaneWaveLattice lat{&pw, {{{0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}}}};
    Random rnd;
    std::vector<cplx> dps(static_cast<std::size_t>(pw.NPLW + 1) * 4), t(dps.size());
    rnd.fill(dps);
    rnd.fill(t);
    auto g = diamond_group(d, all_elements(d), true);
    g.renfac = 1.3;
    std::vector<std::vector<int>> kept;
    for (const QOperation& op : g.ops) kept.push_back(responsesums::rotated_waves(lat, op.rot, "SYMDPS"));
    auto worked_out = dps, from_table = dps;
    LRT_SYMDPS(lat, 2, 2, g, worked_out, t);
    auto h = g;
    h.rotated_waves = &kept;
    LRT_SYMDPS(lat, 2, 2, h, from_table, t);
    ASSERT_EQ(from_table.size(), worked_out.size());
    EXPECT_EQ(std::memcmp(from_table.data(), worked_out.data(), from_table.size() * sizeof(cplx)), 0);
    auto wrong = kept;
    std::swap(wrong[1], wrong[2]);
    h.rotated_waves = &wrong;
    auto other = dps;
    LRT_SYMDPS(lat, 2, 2, h, other, t);
    EXPECT_NE(std::memcmp(other.data(), worked_out.data(), other.size() * sizeof(cplx)), 0);
    wrong = kept;
    wrong[0].pop_back();
    EXPECT_THROW(LRT_SYMDPS(lat, 2, 2, h, other, t), std::invalid_argument);
    wrong = kept;
    wrong.pop_back();
    EXPECT_THROW(LRT_SYMDPS(lat, 2, 2, h, other, t), std::invalid_argument);
}

TEST(BandModeSymmetry, SpinPairsIdentityAndProjection) {
    const Diamond d;
    const auto s = two_atoms(2, 2);
    auto pw = fcc_plane_waves();
    const responsesums::PlaneWaveLattice lat{&pw, {{{0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}}}};
    Random rnd;
    std::vector<cplx> rad(s.radial_size()), loc(s.local_size()), t_rad(rad.size()), t_loc(loc.size());
    std::vector<cplx> dps(static_cast<std::size_t>(pw.NPLW + 1) * 4), t_dps(dps.size());
    for (auto* v : {&rad, &loc, &t_rad, &t_loc, &dps, &t_dps}) rnd.fill(*v);
    // The identity alone: renfac D + T, every spin pair from itself.
    {
        auto g = diamond_group(d, {1}, true);
        g.renfac = 0.5;
        auto r = rad, l = loc, p = dps;
        LRT_SYMDRO(s, g, r, l, t_rad, t_loc);
        LRT_SYMDPS(lat, 2, 2, g, p, t_dps);
        for (std::size_t k = 0; k < r.size(); ++k) ASSERT_NEAR(std::abs(r[k] - (0.5 * rad[k] + t_rad[k])), 0.0, 1e-14);
        for (std::size_t k = 0; k < l.size(); ++k) ASSERT_NEAR(std::abs(l[k] - (0.5 * loc[k] + t_loc[k])), 0.0, 1e-14);
        for (std::size_t k = 0; k < p.size(); ++k) ASSERT_NEAR(std::abs(p[k] - (0.5 * dps[k] + t_dps[k])), 0.0, 1e-14);
    }
    // Over the whole group with spin rotations, no source term: a projection.
    const auto g = diamond_group(d, all_elements(d), true);
    const std::vector<cplx> zr(rad.size()), zl(loc.size()), zp(dps.size());
    LRT_SYMDRO(s, g, rad, loc, zr, zl);
    LRT_SYMDPS(lat, 2, 2, g, dps, zp);
    auto r2 = rad, l2 = loc, p2 = dps;
    LRT_SYMDRO(s, g, r2, l2, zr, zl);
    LRT_SYMDPS(lat, 2, 2, g, p2, zp);
    double dr = 0.0, dl = 0.0, dp = 0.0, size = 0.0;
    for (std::size_t k = 0; k < rad.size(); ++k) dr = std::max(dr, std::abs(r2[k] - rad[k]));
    for (std::size_t k = 0; k < loc.size(); ++k) dl = std::max(dl, std::abs(l2[k] - loc[k]));
    for (std::size_t k = 0; k < dps.size(); ++k) dp = std::max(dp, std::abs(p2[k] - dps[k]));
    for (const auto& v : dps) size = std::max(size, std::abs(v));
    EXPECT_LT(dr, 1e-13);
    EXPECT_LT(dl, 1e-13);
    EXPECT_LT(dp, 1e-13);
    EXPECT_GT(size, 1e-3);  // not the trivial projection onto zero
}

TEST(BandModeSymmetry, MissingOperationsOrPlaneWavesStop) {
    const Diamond d;
    const auto s = two_atoms(1, 1);
    auto pw = fcc_plane_waves();
    const responsesums::PlaneWaveLattice lat{&pw, {{{0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}}}};
    std::vector<cplx> rad(s.radial_size()), loc(s.local_size()), dps(static_cast<std::size_t>(pw.NPLW + 1));
    BandModeSymmetry none;
    none.q = {0.5, 0.0, 0.0};
    auto a = engine::testing::run_until_stop([&] { LRT_SYMDRO(s, none, rad, loc, rad, loc); });
    auto b = engine::testing::run_until_stop([&] { LRT_SYMDPS(lat, 1, 1, none, dps, dps); });
    for (const auto* out : {&a, &b}) {
        EXPECT_TRUE(out->stopped);
        EXPECT_NE(out->printed.find("q = (0.5, 0, 0)"), std::string::npos) << out->printed;
    }
    // Take b1 = (-1, 1, 1) out of the list: the
    // element carrying another member onto it finds no plane wave.
    pw.INDG[pw.box_index({1, 0, 0})] = -1;
    const auto c = engine::testing::run_until_stop([&] { LRT_SYMDPS(lat, 1, 1, diamond_group(d, all_elements(d), false), dps, dps); });
    EXPECT_TRUE(c.stopped);
    EXPECT_EQ(c.message, "<SYMDPS>:: ERROR IN IPLWR");
}

// Through the files: the accumulated density of the work file and the
// source term of the main file give the in-memory result, written back as
// group D of the work file; the main file is only read.
TEST(BandModeSymmetry, FilesCarryTheAccumulatedDensityAndTheSourceTerm) {
    namespace fs = std::filesystem;
    const fs::path dir = engine::testing::unique_temp_path("symdro");
    fs::create_directories(dir);
    struct Remove {
        fs::path p;
        ~Remove() { fs::remove_all(p); }
    } remove{dir};
    const Diamond d;
    auto g = diamond_group(d, all_elements(d), false);
    g.renfac = 0.75;
    Random rnd;
    lrt_chi::SphereSizes sz;
    sz.natom = 2;
    sz.nsort = 1;
    sz.sort_of = {1, 1};
    sz.lmaxv = {3};
    sz.lmaxb = {2};
    sz.nrad = {1};
    sz.rmesh = {{0.0, 0.1}};
    sz.nradmax = 1;
    sz.lmaxvmem = 3;
    sz.axmag = {{0.0, 0.0, 1.0}};
    lrt_chi::DroFiles dro(lrt_chi::DroLayout(sz, {{32, dir / "a.dro"}, {33, dir / "a.dro2"}, {31, dir / "a.rsym"}}));
    dro.call(32, 'I', 'A', 'A');
    const auto s = two_atoms(1, 1);
    std::vector<cplx> rad(s.radial_size()), loc(s.local_size()), trad(rad.size()), tloc(loc.size());
    for (auto* v : {&rad, &loc, &trad, &tloc}) rnd.fill(*v);
    auto put = [&](char grp, const std::vector<cplx>& r, const std::vector<cplx>& l) {
        for (int a = 1; a <= 2; ++a) {
            for (int L = 1; L <= 16; ++L)
                for (int ip = 0; ip <= 1; ++ip) dro.layout().rad(grp, ip, L, a, 1, 1) = r[s.radial(ip, L, a, 1, 1)];
            for (int e = 1; e <= s.nloc; ++e) dro.layout().mat(grp, e, a, 1, 1) = l[s.local(e - 1, a, 1, 1)];
        }
    };
    put('T', trad, tloc);
    dro.call(32, 'W', 'T');
    dro.call(33, 'I');
    put('D', rad, loc);
    dro.call(33, 'W', 'D');
    // The handler's arrays are reloaded from the files.
    put('D', std::vector<cplx>(rad.size()), std::vector<cplx>(loc.size()));
    put('T', std::vector<cplx>(rad.size()), std::vector<cplx>(loc.size()));
    LRT_SYMDRO(dro, sz, g);
    LRT_SYMDRO(s, g, rad, loc, trad, tloc);
    lrt_chi::DroFiles back(lrt_chi::DroLayout(sz, {{32, dir / "a.dro"}, {33, dir / "a.dro2"}, {31, dir / "a.rsym"}}));
    back.call(33, 'R', 'D', 'A');
    for (int a = 1; a <= 2; ++a) {
        for (int L = 1; L <= 16; ++L)
            for (int ip = 0; ip <= 1; ++ip)
                ASSERT_NEAR(std::abs(back.layout().rad('D', ip, L, a, 1, 1) - rad[s.radial(ip, L, a, 1, 1)]), 0.0, 1e-14);
        for (int e = 1; e <= s.nloc; ++e)
            ASSERT_NEAR(std::abs(back.layout().mat('D', e, a, 1, 1) - loc[s.local(e - 1, a, 1, 1)]), 0.0, 1e-14);
    }
    back.call(32, 'R', 'A');
    EXPECT_EQ(back.layout().rad('D', 1, 5, 2, 1, 1), cplx());  // the main file's own density is untouched
    EXPECT_EQ(back.layout().rad('T', 1, 5, 2, 1, 1), trad[s.radial(1, 5, 2, 1, 1)]);

    auto pw = fcc_plane_waves();
    const responsesums::PlaneWaveLattice lat{&pw, {{{0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}}}};
    lrt_chi::PlaneWaveSizes ps;
    ps.nplw = ps.nplwmem = pw.NPLW;
    for (int i = 0; i <= pw.NPLW; ++i) {
        const auto& G = pw.GPLW[static_cast<std::size_t>(i)];
        ps.gplw.push_back({G[0], G[1], G[2]});
    }
    ps.b = {{{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}};
    ps.a = {{{0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}};
    lrt_chi::DpsFiles dps(lrt_chi::DpsLayout(ps, {{34, dir / "a.dps"}, {35, dir / "a.dps2"}}));
    dps.call(34, 'I', 'A', 'A');
    std::vector<cplx> v(static_cast<std::size_t>(pw.NPLW + 1)), t(v.size());
    rnd.fill(v);
    rnd.fill(t);
    for (int i = 0; i <= pw.NPLW; ++i) dps.layout().at('T', i, 1, 1) = t[static_cast<std::size_t>(i)];
    dps.call(34, 'W', 'T');
    dps.call(35, 'I');
    for (int i = 0; i <= pw.NPLW; ++i) dps.layout().at('D', i, 1, 1) = v[static_cast<std::size_t>(i)];
    dps.call(35, 'W', 'D');
    for (int i = 0; i <= pw.NPLW; ++i) dps.layout().at('D', i, 1, 1) = dps.layout().at('T', i, 1, 1) = cplx();
    LRT_SYMDPS(dps, lat, 1, 1, g);
    LRT_SYMDPS(lat, 1, 1, g, v, t);
    lrt_chi::DpsFiles dback(lrt_chi::DpsLayout(ps, {{34, dir / "a.dps"}, {35, dir / "a.dps2"}}));
    dback.call(35, 'R', 'D', 'A');
    for (int i = 0; i <= pw.NPLW; ++i)
        ASSERT_NEAR(std::abs(dback.layout().at('D', i, 1, 1) - v[static_cast<std::size_t>(i)]), 0.0, 1e-14);
}

// The magnon pass: all 48 diamond elements listed for q = 0, one
// perturbation with the given components computed, every pair coupled.
MagnonSymmetry magnon_group(const Diamond& d, std::initializer_list<int> computed, bool spins) {
    MagnonSymmetry g;
    g.nptb = 1;
    for (int e = 1; e <= d.group.NGRP; ++e) {
        StarOperation op;
        const int slot = d.group.irgrp(e);
        op.rot = d.rot.u(slot);
        op.axial = d.rot.u(d.rot.iref(slot));
        if (spins) std::copy(d.rot.uspin(slot).begin(), d.rot.uspin(slot).end(), op.uspin.begin());
        op.rot_atom = {d.group.ipatom(1, e), d.group.ipatom(2, e)};
        op.rot_shift = {d.group.rdc(1, e), d.group.rdc(2, e)};
        op.op_trans = d.group.taugrp(e);
        g.ops.push_back(op);
        g.ptb_opmap.push_back(1);
    }
    g.ptb_task.assign(4, 0);
    for (int my : computed) g.ptb_task[perturbation_slot(my, 1)] = 1;
    g.ptb_couple.assign(16, 1.0);
    g.ptb_qvec = {{0.0, 0.0, 0.0}};
    return g;
}

struct MagnonCase {
    responsesums::SphereRecordShape s;
    scfsetup::PlaneWaves pw = fcc_plane_waves();
    PerturbationSpheres rho;
    std::vector<std::vector<cplx>> dps;
    MagnonCase(int nspin, int norbs) : s(two_atoms(nspin, norbs)) {
        Random rnd;
        for (int my = -1; my <= 2; ++my) {
            rho.radial.emplace_back(s.radial_size());
            rho.local.emplace_back(s.local_size());
            dps.emplace_back(static_cast<std::size_t>(pw.NPLW + 1) * static_cast<std::size_t>(nspin * norbs));
            rnd.fill(rho.radial.back());
            rnd.fill(rho.local.back());
            rnd.fill(dps.back());
        }
    }
    responsesums::PlaneWaveLattice lattice() const { return {&pw, {{{0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}}}}; }
    void run(const MagnonSymmetry& g) {
        LRT_SYMDRHO(s, g, rho);
        MAG_SYMDPS(lattice(), s.nspin, s.norbs, g, dps);
    }
};

TEST(MagnonSymmetry, InteractionModeAndLocalOrbitalFieldsTouchNothing) {
    const Diamond d;
    struct Row {
        int runtask, pfield;
        bool runs;
    };
    for (const Row row : {Row{5, -1, false}, {1, 11, false}, {1, 12, false}, {1, 13, false}, {1, -1, true}, {1, 1, true},
                          {1, 4, true}, {1, 6, true}}) {
        MagnonCase c(1, 1);
        const auto before = c;
        auto g = magnon_group(d, {2}, false);
        g.runtask_state = row.runtask;
        g.pfield = row.pfield;
        c.run(g);
        const auto k = perturbation_slot(2, 1);
        EXPECT_EQ(c.rho.radial[k] != before.rho.radial[k], row.runs) << row.runtask << " " << row.pfield;
        EXPECT_EQ(c.dps[k] != before.dps[k], row.runs) << row.runtask << " " << row.pfield;
    }
}

// Without spin-orbit coupling every component is averaged alone, as the
// band-mode form averages its one perturbation; components not computed
// keep what they held.
TEST(MagnonSymmetry, WithoutSpinOrbitEachComponentIsTheBandModeAverage) {
    const Diamond d;
    MagnonCase c(2, 1);
    const auto before = c;
    auto g = magnon_group(d, {0, 2}, false);
    g.val_renorm = 0.9;
    c.run(g);
    auto band = diamond_group(d, all_elements(d), false);
    band.renfac = 0.9;
    const auto lat = c.lattice();
    for (int my : {0, 2}) {
        const auto k = perturbation_slot(my, 1);
        auto r = before.rho.radial[k], l = before.rho.local[k], p = before.dps[k];
        LRT_SYMDRO(c.s, band, r, l, std::vector<cplx>(r.size()), std::vector<cplx>(l.size()));
        LRT_SYMDPS(lat, 2, 1, band, p, std::vector<cplx>(p.size()));
        for (std::size_t i = 0; i < r.size(); ++i) ASSERT_NEAR(std::abs(c.rho.radial[k][i] - r[i]), 0.0, 1e-13);
        for (std::size_t i = 0; i < l.size(); ++i) ASSERT_NEAR(std::abs(c.rho.local[k][i] - l[i]), 0.0, 1e-13);
        for (std::size_t i = 0; i < p.size(); ++i) ASSERT_NEAR(std::abs(c.dps[k][i] - p[i]), 0.0, 1e-13);
    }
    for (int my : {-1, 1}) {
        EXPECT_EQ(c.rho.radial[perturbation_slot(my, 1)], before.rho.radial[perturbation_slot(my, 1)]);
        EXPECT_EQ(c.dps[perturbation_slot(my, 1)], before.dps[perturbation_slot(my, 1)]);
    }
}

// With spin-orbit coupling the three transverse components mix through the
// axial l = 1 blocks; the average over the group is a projection in every
// polarisation basis only when the coefficients, the rotations and the spin
// matrices act consistently.  A target coupled to nothing ends at zero.
TEST(MagnonSymmetry, PolarisationBasesGiveProjections) {
    const Diamond d;
    // The a, b, c axes: a real rotation about (1, 1, 1) by 40 degrees.
    harmonics::Mat3 axes{};
    {
        const double t = 40.0 * kPi / 180.0, n = 1.0 / std::sqrt(3.0), c = std::cos(t), s = std::sin(t);
        const double u[3] = {n, n, n};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double r = (i == j ? c : 0.0) + (1.0 - c) * u[i] * u[j];
                const int k = 3 - i - j;
                if (i != j) r += ((j - i + 3) % 3 == 1 ? -1.0 : 1.0) * s * u[k];
                axes[static_cast<std::size_t>(i + 3 * j)] = r;
            }
    }
    for (const char* basis : {"mnp", "xyz", "abc"}) {
        MagnonCase c(2, 2);
        auto g = magnon_group(d, {-1, 0, 1}, true);
        g.poltask = basis;
        g.pol_axes = axes;
        c.run(g);
        auto twice = c;
        twice.run(g);
        double diff = 0.0, size = 0.0;
        for (int my = -1; my <= 1; ++my) {
            const auto k = perturbation_slot(my, 1);
            for (std::size_t i = 0; i < c.rho.radial[k].size(); ++i) {
                diff = std::max(diff, std::abs(twice.rho.radial[k][i] - c.rho.radial[k][i]));
                size = std::max(size, std::abs(c.rho.radial[k][i]));
            }
            for (std::size_t i = 0; i < c.rho.local[k].size(); ++i)
                diff = std::max(diff, std::abs(twice.rho.local[k][i] - c.rho.local[k][i]));
            for (std::size_t i = 0; i < c.dps[k].size(); ++i) diff = std::max(diff, std::abs(twice.dps[k][i] - c.dps[k][i]));
        }
        EXPECT_LT(diff, 1e-12) << basis;
        EXPECT_GT(size, 1e-3) << basis;
    }
    MagnonCase c(2, 2);
    auto g = magnon_group(d, {-1, 0, 1, 2}, true);
    for (int myp = -1; myp <= 2; ++myp) g.ptb_couple[perturbation_slot(0, 1) + 4 * perturbation_slot(myp, 1)] = 0.0;
    // The charge component couples to the charge component only.
    for (int myp = -1; myp <= 2; ++myp) g.ptb_couple[perturbation_slot(2, 1) + 4 * perturbation_slot(myp, 1)] = myp == 2 ? 0.0 : 1.0;
    c.run(g);
    for (int my : {0, 2}) {
        for (const auto& v : c.rho.radial[perturbation_slot(my, 1)]) ASSERT_EQ(v, cplx());
        for (const auto& v : c.dps[perturbation_slot(my, 1)]) ASSERT_EQ(v, cplx());
    }
}

// A set of sphere densities that follows its field components -- the l = 1
// harmonic of component my, or the Cartesian x, y, z -- is carried onto
// itself by every proper rotation, once the coefficient of the operation
// undoes the rotation of the field: sum_my' c(my, my') D(M, my') must be
// delta(M, my).
TEST(MagnonSymmetry, FieldFollowingDensitiesAreKept) {
    const Diamond d;
    const double h = std::sqrt(0.5);
    // Coefficients of Y(1, M), M = -1, 0, 1, of each component's pattern.
    const std::array<std::array<cplx, 3>, 3> mnp{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    const std::array<std::array<cplx, 3>, 3> xyz{{{h, 0.0, -h}, {cplx(0.0, h), 0.0, cplx(0.0, h)}, {0.0, 1.0, 0.0}}};
    for (const auto& [basis, pattern] : {std::pair{"mnp", mnp}, std::pair{"xyz", xyz}}) {
        MagnonCase c(1, 2);
        auto g = magnon_group(d, {-1, 0, 1}, false);
        g.poltask = basis;
        std::vector<StarOperation> proper;
        for (int e = 1; e <= d.group.NGRP; ++e)
            if (d.group.irgrp(e) <= 24) proper.push_back(g.ops[static_cast<std::size_t>(e - 1)]);
        g.ops = proper;
        g.ptb_opmap.assign(proper.size(), 1);
        for (int my = -1; my <= 1; ++my) {
            auto& r = c.rho.radial[perturbation_slot(my, 1)];
            std::fill(r.begin(), r.end(), cplx());
            for (int a = 1; a <= 2; ++a)
                for (int M = -1; M <= 1; ++M)
                    for (int ip = 0; ip <= 1; ++ip)
                        r[c.s.radial(ip, 3 + M, a, 1, 1)] = pattern[static_cast<std::size_t>(my + 1)][static_cast<std::size_t>(M + 1)];
        }
        const auto before = c.rho;
        LRT_SYMDRHO(c.s, g, c.rho);
        for (int my = -1; my <= 1; ++my)
            for (int a = 1; a <= 2; ++a)
                for (int L = 1; L <= 16; ++L) {
                    const std::size_t k = c.s.radial(1, L, a, 1, 1);
                    EXPECT_NEAR(std::abs(c.rho.radial[perturbation_slot(my, 1)][k] - before.radial[perturbation_slot(my, 1)][k]), 0.0, 1e-12)
                        << basis << " my " << my << " L " << L;
                }
    }
}

TEST(MagnonSymmetry, StopsAndTheInteractionMatrices) {
    const Diamond d;
    MagnonCase c(2, 2);
    auto g = magnon_group(d, {0}, true);
    g.poltask = "uvw";
    EXPECT_EQ(engine::testing::run_until_stop([&] { c.run(g); }).message, "<MAG_SYMPTB> :: Wrong POLTASK");
    g.poltask = "mnp";
    g.ops.clear();
    g.qvec = {0.25, 0.25, 0.0};
    const auto out = engine::testing::run_until_stop([&] { c.run(g); });
    EXPECT_TRUE(out.stopped);
    EXPECT_NE(out.printed.find("q = (0.25, 0.25, 0)"), std::string::npos) << out.printed;
    // MAG_SYMKER: only in the interaction-matrix mode, values kept.
    auto k = magnon_group(d, {0}, false);
    std::vector<cplx> fs{{0.1, 0.3}, {-2.0, 1e-3}}, vel{{7.0, -1.0}};
    const auto fs0 = fs, vel0 = vel;
    MAG_SYMKER(k, fs, vel);
    EXPECT_EQ(fs, fs0);
    k.runtask_state = 5;
    MAG_SYMKER(k, fs, vel);
    for (std::size_t i = 0; i < fs.size(); ++i) EXPECT_NEAR(std::abs(fs[i] - fs0[i]), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(vel[0] - vel0[0]), 0.0, 1e-14);
}

}  // namespace
}  // namespace lrt_kernel
