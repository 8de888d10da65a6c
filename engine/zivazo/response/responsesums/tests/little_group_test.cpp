// Symmetrisation over the little group: the identity changes nothing, a
// second pass changes nothing more, and over the cubic group the result is
// the group average of the rotated copies -- checked in real space for the
// plane waves (f_sym(r) = 1/48 sum_R f(R r)) and, for the spheres, against
// the invariants of the cubic group (none for l = 1..3, one for l = 4, the
// multiples of 1 for a local block of l = 1).  A rotated plane wave outside
// the index box stops the run naming the vector.

#include "responsesums/little_group.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "kernels/specfun.h"
#include "numkernels/complex_product.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace responsesums {
namespace {

struct Cubic {
    harmonics::RotationData rd;
    Cubic() {
        engine::testing::CapturedOutput quiet;
        rd.lrotg = 4;
        harmonics::WIGMAT(rd, 4, 'C');
    }
    // The Cartesian matrix R of element g: R e_j by LIB_ROTVEC (mode 2).
    std::array<std::array<double, 3>, 3> cartesian(int g) const {
        std::array<std::array<double, 3>, 3> R{};
        const auto r1 = rd.u(g).subspan(1, 9);
        for (int j = 0; j < 3; ++j) {
            double e[3] = {0, 0, 0}, o[3];
            e[j] = 1.0;
            kernels::LIB_ROTVEC(e[0], e[1], e[2], o[0], o[1], o[2], r1, 2);
            for (int i = 0; i < 3; ++i) R[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = o[i];
        }
        return R;
    }
};

scfsetup::PlaneWaves cubic_plane_waves() {
    scfsetup::PlaneWaveInput in;
    in.nfftg = {6, 6, 6};
    in.gbas = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    in.par = 5.0;
    in.strain = in.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    engine::testing::CapturedOutput quiet;
    return scfsetup::MAKEPLW(in);
}

PolarizabilityGroup group_of(const Cubic& c, int count, int natom, bool spins) {
    PolarizabilityGroup g;
    for (int e = 1; e <= count; ++e) {
        GroupElement el;
        el.rot = c.rd.u(e);
        if (spins) std::copy(c.rd.uspin(e).begin(), c.rd.uspin(e).end(), el.uspin.begin());
        for (int a = 1; a <= natom; ++a) {
            el.ip.push_back(a);
            el.atshift.push_back({0.0, 0.0, 0.0});
        }
        g.elements.push_back(el);
        g.iplwr.push_back(1);
    }
    g.plzvec = {{0.0, 0.0, 0.0}};
    return g;
}

TEST(LittleGroup, PlaneWavesAverageTheRotatedCopies) {
    const Cubic cubic;
    auto pw = cubic_plane_waves();
    const PlaneWaveLattice lat{&pw, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
    std::mt19937 rng(3);
    auto uni = [&] { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); };
    const auto column = static_cast<std::size_t>(pw.NPLW + 1);
    for (auto [nspin, norbs, spins] : {std::tuple{1, 1, false}, {2, 2, true}}) {
        std::vector<std::vector<cplx>> rec(1, std::vector<cplx>(column * static_cast<std::size_t>(nspin * norbs)));
        for (auto& v : rec[0]) v = {uni(), uni()};
        const auto original = rec;
        // The identity alone.
        auto same = rec;
        PLSSYM(lat, nspin, norbs, group_of(cubic, 1, 1, spins), same);
        for (std::size_t i = 0; i < rec[0].size(); ++i) EXPECT_NEAR(std::abs(same[0][i] - rec[0][i]), 0.0, 1e-15);
        const auto g = group_of(cubic, 48, 1, spins);
        PLSSYM(lat, nspin, norbs, g, rec);
        auto twice = rec;
        PLSSYM(lat, nspin, norbs, g, twice);
        for (std::size_t i = 0; i < rec[0].size(); ++i) EXPECT_NEAR(std::abs(twice[0][i] - rec[0][i]), 0.0, 1e-13);
        if (spins) continue;
        // f(r) = sum_n c_n exp(2 pi i G_n.r) at points r; f_sym against the
        // average of f(R r).
        auto f = [&](const std::vector<cplx>& c, const std::array<double, 3>& r) {
            cplx s;
            for (int n = 0; n <= pw.NPLW; ++n) {
                const auto& G = pw.GPLW[static_cast<std::size_t>(n)];
                const double x = 2.0 * std::numbers::pi * (G[0] * r[0] + G[1] * r[1] + G[2] * r[2]);
                s += c[static_cast<std::size_t>(n)] * cplx(std::cos(x), std::sin(x));
            }
            return s;
        };
        for (int k = 0; k < 5; ++k) {
            const std::array<double, 3> r{uni(), uni(), uni()};
            cplx avg;
            for (int e = 1; e <= 48; ++e) {
                const auto R = cubic.cartesian(e);
                std::array<double, 3> rr{};
                for (std::size_t i = 0; i < 3; ++i) rr[i] = R[i][0] * r[0] + R[i][1] * r[1] + R[i][2] * r[2];
                avg += f(original[0], rr) / 48.0;
            }
            EXPECT_NEAR(std::abs(f(rec[0], r) - avg), 0.0, 1e-12);
        }
    }
}

TEST(LittleGroup, SpheresKeepOnlyTheCubicInvariants) {
    const Cubic cubic;
    SphereRecordShape s;
    s.natom = 1;
    s.nradmax = 3;
    s.nlmv = 25;
    s.nloc = harmonics::lblock_length(2);
    s.atom_sort = {1};
    s.lmaxv = {4};
    s.lmaxb = {2};
    s.nrad = {3};
    std::mt19937 rng(5);
    auto uni = [&] { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); };
    std::vector<std::vector<cplx>> rad(1, std::vector<cplx>(s.radial_size())), loc(1, std::vector<cplx>(s.local_size()));
    for (auto& v : rad[0]) v = {uni(), uni()};
    for (auto& v : loc[0]) v = {uni(), uni()};
    const auto r0 = rad, l0 = loc;
    auto same_r = rad, same_l = loc;
    PLZSYM(s, group_of(cubic, 1, 1, false), same_r, same_l);
    EXPECT_EQ(same_r, rad);
    EXPECT_EQ(same_l, loc);
    const auto g = group_of(cubic, 48, 1, false);
    PLZSYM(s, g, rad, loc);
    // The l = 4 invariant Y40 + sqrt(5/14) (Y44 + Y4-4).
    const double v4 = std::sqrt(5.0 / 14.0);
    for (int r = 0; r <= 3; ++r) {
        EXPECT_NEAR(std::abs(rad[0][s.radial(r, 1, 1, 1, 1)] - r0[0][s.radial(r, 1, 1, 1, 1)]), 0.0, 1e-14);
        for (int L = 2; L <= 16; ++L) EXPECT_NEAR(std::abs(rad[0][s.radial(r, L, 1, 1, 1)]), 0.0, 1e-13) << L;
        auto c = [&](const std::vector<cplx>& x, int m) { return x[s.radial(r, 21 + m, 1, 1, 1)]; };
        const cplx proj = (c(r0[0], 0) + v4 * (c(r0[0], 4) + c(r0[0], -4))) / (1.0 + 2.0 * v4 * v4);
        for (int m = -4; m <= 4; ++m) {
            const double want = m == 0 ? 1.0 : (std::abs(m) == 4 ? v4 : 0.0);
            EXPECT_NEAR(std::abs(c(rad[0], m) - want * proj), 0.0, 1e-13) << m;
        }
    }
    // Local block l = 1: trace / 3 times 1; l = 0 unchanged.
    EXPECT_NEAR(std::abs(loc[0][0] - l0[0][0]), 0.0, 1e-14);
    cplx tr;
    for (int m = -1; m <= 1; ++m) tr += l0[0][static_cast<std::size_t>(harmonics::lblock_index(1, m, m))];
    for (int m1 = -1; m1 <= 1; ++m1)
        for (int m2 = -1; m2 <= 1; ++m2)
            EXPECT_NEAR(std::abs(loc[0][static_cast<std::size_t>(harmonics::lblock_index(1, m1, m2))] - (m1 == m2 ? tr / 3.0 : cplx())),
                        0.0, 1e-13);
    auto twice_r = rad, twice_l = loc;
    PLZSYM(s, g, twice_r, twice_l);
    for (std::size_t i = 0; i < rad[0].size(); ++i) EXPECT_NEAR(std::abs(twice_r[0][i] - rad[0][i]), 0.0, 1e-13);
    for (std::size_t i = 0; i < loc[0].size(); ++i) EXPECT_NEAR(std::abs(twice_l[0][i] - loc[0][i]), 0.0, 1e-13);
}

TEST(LittleGroup, BadMapsStopNamingWhatIsWrong) {
    const Cubic cubic;
    // Two plane waves (0,0,0) and (3,0,0) in a box of half-widths (3, 1, 1):
    // a fourfold turn about z carries the second out of the box.
    scfsetup::PlaneWaves pw;
    pw.NPLW = 1;
    pw.h = {3, 1, 1};
    pw.GPLW = {{0.0, 0.0, 0.0}, {3.0, 0.0, 0.0}};
    pw.KVEC = {{0, 0, 0}, {3, 0, 0}};
    pw.INDG.assign(7 * 3 * 3, -1);
    pw.INDG[pw.box_index({0, 0, 0})] = 0;
    pw.INDG[pw.box_index({3, 0, 0})] = 1;
    const PlaneWaveLattice lat{&pw, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
    auto g = group_of(cubic, 48, 1, false);
    std::vector<std::vector<cplx>> rec(1, std::vector<cplx>(2, 1.0));
    const auto out = engine::testing::run_until_stop([&] { PLSSYM(lat, 1, 1, g, rec); });
    ASSERT_TRUE(out.stopped);
    EXPECT_EQ(out.message, "<PLSSYM>:: ERROR IN IPLWR");
    EXPECT_NE(out.printed.find("Plane wave 1 rotated"), std::string::npos) << out.printed;
    // A half-integer lattice: the rotated vector has no integer coordinates.
    const PlaneWaveLattice skew{&pw, {{{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 1}}}};
    const auto wrong = engine::testing::run_until_stop([&] { PLSSYM(skew, 1, 1, g, rec); });
    EXPECT_EQ(wrong.message, "<PLSSYM>: WRONG VECTOR");
    // An atom taken from an atom of another sort.
    SphereRecordShape s;
    s.natom = 2;
    s.atom_sort = {1, 2};
    s.lmaxv = {0, 0};
    s.lmaxb = {-1, -1};
    s.nrad = {0, 0};
    std::vector<std::vector<cplx>> rad(1, std::vector<cplx>(s.radial_size())), loc(1, std::vector<cplx>(s.local_size()));
    auto sg = group_of(cubic, 1, 2, false);
    sg.elements[0].ip = {2, 1};
    const auto ip = engine::testing::run_until_stop([&] { PLZSYM(s, sg, rad, loc); });
    EXPECT_EQ(ip.message, "<PLZSYM>:: ERROR IN IP-ARRAY");
}

TEST(LittleGroup, AllOperationsAtOnceAddAsOneAtATime) {
    // Two atoms of one sort that the odd operations swap, two spins with
    // spin coupling and phases per atom: the batched rotation must leave
    // the very sums of the operations added one by one, onto sums that
    // already hold something.
    const Cubic cubic;
    SphereRecordShape s;
    s.natom = 2;
    s.nspin = 2;
    s.norbs = 2;
    s.nradmax = 28;
    s.nlmv = 16;
    s.nloc = harmonics::lblock_length(1);
    s.atom_sort = {1, 1};
    s.lmaxv = {3};
    s.lmaxb = {1};
    s.nrad = {26};  // runs of sixteen and eight points and three more
    std::mt19937 rng(11);
    auto uni = [&] { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); };
    auto filled = [&](std::size_t n) {
        std::vector<cplx> v(n);
        for (auto& x : v) x = {uni(), uni()};
        return v;
    };
    const std::vector<cplx> rad = filled(s.radial_size()), loc = filled(s.local_size());
    std::vector<LittleGroupOp> ops;
    for (int e = 1; e <= 48; e += 5) {
        LittleGroupOp op;
        op.rot = cubic.rd.u(e);
        std::copy(cubic.rd.uspin(e).begin(), cubic.rd.uspin(e).end(), op.uspin.begin());
        op.image = e % 2 == 1 ? std::vector<int>{2, 1} : std::vector<int>{1, 2};
        op.atom_factor = {std::polar(1.0, uni()), std::polar(0.7, uni())};
        ops.push_back(op);
    }
    const std::vector<cplx> start_r = filled(s.radial_size()), start_l = filled(s.local_size());
    auto one_r = start_r, one_l = start_l;
    for (const LittleGroupOp& op : ops) add_rotated_sphere(s, op, rad, loc, one_r, one_l, "TEST");
    auto all_r = start_r, all_l = start_l;
    add_rotated_spheres(s, ops, rad, loc, all_r, all_l, "TEST");
    EXPECT_EQ(all_r, one_r);
    EXPECT_EQ(all_l, one_l);
    // Order matters to the last bit: the operations backwards do not give
    // the same sums, so the comparison above sees the order.
    auto back_r = start_r, back_l = start_l;
    for (auto op = ops.rbegin(); op != ops.rend(); ++op) add_rotated_sphere(s, *op, rad, loc, back_r, back_l, "TEST");
    EXPECT_NE(back_r, one_r);
    // A source atom of another sort stops before anything is added.
    SphereRecordShape two = s;
    two.atom_sort = {1, 2};
    two.lmaxv = {3, 3};
    two.lmaxb = {1, 1};
    two.nrad = {26, 26};
    const auto stop = engine::testing::run_until_stop([&] { add_rotated_spheres(two, ops, rad, loc, all_r, all_l, "TEST"); });
    EXPECT_EQ(stop.message, "<TEST>:: ERROR IN IP-ARRAY");
    // One spin: the radial sums point by point as plain complex arithmetic,
    // d = D(m, m') times the atom's phase, d f(r) added operation after
    // operation.
    s.nspin = s.norbs = 1;
    for (LittleGroupOp& op : ops) op.uspin = {1.0, 0.0, 0.0, 1.0};
    std::vector<cplx> want(s.radial_size()), got(s.radial_size()), gl(s.local_size());
    for (const LittleGroupOp& op : ops)
        for (int a = 1; a <= 2; ++a)
            for (int l = 0; l <= 3; ++l)
                for (int m = -l; m <= l; ++m)
                    for (int mp = -l; mp <= l; ++mp) {
                        const cplx d = op.rot[static_cast<std::size_t>(harmonics::lblock_index(l, m, mp))] *
                                       op.atom_factor[static_cast<std::size_t>(a - 1)];
                        if (d == cplx()) continue;
                        for (int r = 0; r <= 26; ++r)
                            want[s.radial(r, l * l + l + m + 1, a, 1, 1)] +=
                                numkernels::times(d, rad[s.radial(r, l * l + l + mp + 1, op.image[static_cast<std::size_t>(a - 1)], 1, 1)]);
                    }
    add_rotated_spheres(s, ops, rad, loc, got, gl, "TEST");
    EXPECT_EQ(got, want);
}

TEST(LittleGroup, AFractionalTranslationKeepsTheBlochComponents) {
    // Simple cubic cell with the translation t = (1/2, 1/2, 1/2) in the
    // group (bcc).  The response to exp(i(q + G_p) r) obeys
    // rho(r + t) = exp(i(q + G_p) t) rho(r), so of its plane waves
    // exp(i(q + G_n) r) only those with (G_p - G_n).t integral survive the
    // average, unchanged.
    const Cubic cubic;
    auto pw = cubic_plane_waves();
    const PlaneWaveLattice lat{&pw, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
    auto g = group_of(cubic, 1, 1, false);
    g.elements.push_back(g.elements[0]);
    g.elements[1].trans = {0.5, 0.5, 0.5};
    g.iplwr = {1, 1};
    g.q = {0.1, -0.05, 0.02};
    g.plzvec = {{1.1, -0.05, 0.02}};  // q + (1, 0, 0)
    std::mt19937 rng(8);
    std::vector<std::vector<cplx>> rec(1, std::vector<cplx>(static_cast<std::size_t>(pw.NPLW + 1)));
    for (auto& v : rec[0]) v = {std::uniform_real_distribution<double>(-1, 1)(rng), 0.3};
    const auto original = rec;
    PLSSYM(lat, 1, 1, g, rec);
    int kept = 0;
    for (int n = 0; n <= pw.NPLW; ++n) {
        const auto& k = pw.KVEC[static_cast<std::size_t>(n)];
        const bool even = (1 - k[0] - k[1] - k[2]) % 2 == 0;
        const cplx want = even ? original[0][static_cast<std::size_t>(n)] : cplx();
        kept += even;
        EXPECT_NEAR(std::abs(rec[0][static_cast<std::size_t>(n)] - want), 0.0, 1e-14) << n;
    }
    EXPECT_GT(kept, 0);
}

}  // namespace
}  // namespace responsesums
