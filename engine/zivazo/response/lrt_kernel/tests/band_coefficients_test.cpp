// The sphere coefficients at the image points of the response k-sum,
// checked in real space: the state made from the rotated coefficients must
// equal the original state at the rotated point, psi'(r) = psi(M (r - t)),
// evaluated directly from the original coefficients at the lattice site the
// rotated point falls on (found here by search, not from the group's atom
// map), and it must be a Bloch state of M^-1 k.

#include "lrt_kernel/band_coefficients.h"

#include "diamond.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "harmonics/rotation_data.h"
#include "harmonics/ylm.h"
#include "kernels/specfun.h"
#include "numkernels/space_group.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <tuple>

namespace lrt_kernel {
namespace {


// Channel c of band jb near a point r: the sphere sum of the site r is
// within 0.2 of, with the Bloch phase of its cell.  Radial factor r^l
// exp(-r^2), so every l and m is seen at a generic point.
cplx evaluate(const Diamond& d, const SphereCoefficients& c, int lmax, const Vec3& k, const Vec3& r, int channel,
              int jb) {
    // The search goes over both sites in 343 cells and stops at the first site in reach, so the
    // result relies on spheres of radius 0.2 around the sites not overlapping.
    for (int atom = 1; atom <= 2; ++atom)
        for (int n1 = -3; n1 <= 3; ++n1)
            for (int n2 = -3; n2 <= 3; ++n2)
                for (int n3 = -3; n3 <= 3; ++n3) {
                    const Vec3 t = d.lattice(n1, n2, n3);
                    const Vec3 s = d.site(atom);
                    const Vec3 x{r[0] - s[0] - t[0], r[1] - s[1] - t[1], r[2] - s[2] - t[2]};
                    // The bound is the square of the radius: 0.2 * 0.2 = 0.04.
                    if (dot(x, x) > 0.04) continue;
                    std::vector<cplx> y(uz((lmax + 1) * (lmax + 1)));
                    harmonics::LIB_YLM(x[0], x[1], x[2], lmax, y);
                    cplx sum = 0.0;
                    for (int lm = 1; lm <= (lmax + 1) * (lmax + 1); ++lm) sum += c(lm, atom, 1, channel, jb) * y[uz(lm - 1)];
                    // The coefficients belong to the home cell, so a site moved by the lattice
                    // vector t takes the factor exp(2 pi i k.t). The radial factor depends on |x|
                    // alone, which a rotation keeps, so it is the same on both sides of the
                    // comparison.
                    return std::exp(-dot(x, x)) * std::polar(1.0, 2.0 * kPi * dot(k, t)) * sum;
                }
    // ADD_FAILURE does not leave the function. The zero only lets the caller go on, and the test
    // is already marked as failed.
    ADD_FAILURE() << "no site near the point";
    return 0.0;
}

CoefficientLimits limits(int nspin, int norbs) {
    CoefficientLimits lim;
    lim.nspin = nspin;
    lim.norbs = norbs;
    lim.nkap = 1;
    lim.lmaxb = {2, 2};
    lim.lmaxt = {2, 2};
    // One missing channel on one atom is enough to show whether the basis mask goes with the right
    // l and the right atom after a rotation that exchanges the atoms.
    lim.basis_code = [](int l, int atom, int) { return atom == 2 && l == 1 ? 2 : 1; };  // bit 0 clear: p of atom 2
    return lim;
}

// The seed and the array's shape fix the values. Calls with different seeds keep basis and wave
// coefficients apart, so taking one for the other shows up.
void fill_random(SphereCoefficients& c, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int jb = 1; jb <= c.njb(); ++jb)
        for (int ch = 1; ch <= c.nchannel(); ++ch)
            for (int a = 1; a <= c.natom(); ++a)
                for (int lm = 1; lm <= c.nlm(); ++lm) c(lm, a, 1, ch, jb) = cplx(u(gen), u(gen));
}

// For each group element the coefficients are rotated once. The image state is then compared with
// the original state at the rotated point, and the basis half with a second rotation that has no
// channel masked.
TEST(SphereCoefficientImages, EveryDiamondElementGivesTheStateAtTheRotatedPoint) {
    const Diamond d;
    ASSERT_EQ(d.group.NGRP, 48);
    const CoefficientLimits lim = limits(1, 1);
    // The three components differ in size and none is zero, so no element of the cubic group but
    // the identity leaves k where it is. A mix-up of k and its image therefore changes the phases.
    const Vec3 k{0.13, -0.27, 0.41};
    const int nlmw = 16;  // l <= LMAXT + 1 = 3
    SphereCoefficients wave(nlmw, 2, 1, 1, 2), basis(9, 2, 1, 1, 2);
    fill_random(wave, 7);
    fill_random(basis, 8);
    // Each offset must stay inside the radius that evaluate accepts. The squared lengths are
    // 0.0098, 0.0054 and 0.0097, all below 0.04.
    const std::vector<Vec3> offsets{{0.05, -0.03, 0.08}, {-0.07, 0.02, 0.01}, {0.0, 0.09, -0.04}};
    int exchanging = 0;
    for (int g = 1; g <= d.group.NGRP; ++g) {
        const ImageOperation op = image_operation(d.group, d.rot, g);
        // op.atom is indexed from 0 by the image atom and holds the number, from 1, of the atom
        // its coefficients come from. An entry 2 for atom 1 means the element exchanges the two
        // sublattices.
        exchanging += op.atom[0] == 2;
        SphereCoefficients vw(nlmw, 2, 1, 1, 2), vb(9, 2, 1, 1, 2);
        rotate_sphere_coefficients(lim, op, k, 1, 2, basis, wave, vb, vw);
        const Vec3 kp = d.inverse_rotation(g, k);
        for (int jb = 1; jb <= 2; ++jb)
            for (int atom = 1; atom <= 2; ++atom)
                for (const Vec3& x : offsets) {
                    const Vec3 s = d.site(atom);
                    // Home cell and a far cell of the image state.
                    for (const auto& [n1, n2, n3] : {std::tuple{0, 0, 0}, std::tuple{1, -2, 1}}) {
                        // In the home cell the image state has phase 1 whatever kp is, so a wrong
                        // kp shows only in the far cell. The rotated far point must still fall in
                        // the cells -3..3 that evaluate searches.
                        const Vec3 t = d.lattice(n1, n2, n3);
                        const Vec3 r{s[0] + t[0] + x[0], s[1] + t[1] + x[1], s[2] + t[2] + x[2]};
                        const cplx want = evaluate(d, wave, 3, k, d.apply(g, r), 1, jb);
                        const cplx got = evaluate(d, vw, 3, kp, r, 1, jb);
                        EXPECT_NEAR(std::abs(got - want), 0.0, 1e-12) << "element " << g << " atom " << atom;
                    }
                }
        // The basis set is the same rotation up to LMAXB, zero off the basis.
        SphereCoefficients all(9, 2, 1, 1, 2);
        CoefficientLimits every = lim;
        // With every channel in the basis the second rotation gives the unmasked values, which
        // serve as the reference for vb.
        every.basis_code = [](int, int, int) { return 1; };
        SphereCoefficients scratch(nlmw, 2, 1, 1, 2);
        rotate_sphere_coefficients(every, op, k, 1, 2, basis, wave, all, scratch);
        for (int jb = 1; jb <= 2; ++jb)
            for (int a = 1; a <= 2; ++a)
                for (int lm = 1; lm <= 9; ++lm) {
                    // Harmonics 2..4 are l = 1. The mask goes by the image atom a, not by the atom
                    // the coefficients come from: when the element exchanges the atoms, atom 2
                    // still has its p rows cleared although they come from atom 1.
                    const bool off = a == 2 && lm >= 2 && lm <= 4;
                    EXPECT_EQ(vb(lm, a, 1, 1, jb), off ? cplx{} : all(lm, a, 1, 1, jb));
                }
    }
    // Half of the 48 elements exchange the two sublattices of diamond, so both kinds of element
    // were really run through the loop above.
    EXPECT_EQ(exchanging, 24);
}

// The output arrays are filled with a marker first, and each entry is then compared with one of
// three outcomes: the rotation written out by hand, zero for the other spin's channel, or the
// marker where nothing may be written.
TEST(SphereCoefficientImages, LimitsSpinsAndSpinorsAsTheLayoutHasThem) {
    const Diamond d;
    const int g = 30;
    ImageOperation op = image_operation(d.group, d.rot, g);
    const Vec3 k{0.2, 0.1, -0.3};
    // The marker cannot be mistaken for a result. A rotated shell up to l = 3 combines at most
    // seven values of modulus up to sqrt(2), so before any spin mixing its entries stay below
    // about 3.8, while the marker has modulus 12.7.
    const cplx sentinel(9.0, 9.0);
    struct Case {
        int nspin, norbs;
    };
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{1, 2}}) {
        SCOPED_TRACE(testing::Message() << "nspin " << c.nspin << " norbs " << c.norbs);
        CoefficientLimits lim = limits(c.nspin, c.norbs);
        // LMAXT stays 2 on both atoms, so the wave limit remains 16 harmonics while the basis
        // limit becomes 4 on atom 1 and 1 on atom 2.
        lim.lmaxb = {1, 0};  // l <= 1 and l = 0 for the basis, waves to l = 3
        const int nch = lim.nchannel(), njb = 3 * c.nspin;
        // Output arrays larger than the limits: what lies beyond stays.
        SphereCoefficients wave(25, 2, 1, nch, njb), basis(16, 2, 1, nch, njb);
        fill_random(wave, 11);
        fill_random(basis, 12);
        SphereCoefficients vw(25, 2, 1, nch, njb), vb(16, 2, 1, nch, njb);
        for (int jb = 1; jb <= njb; ++jb)
            for (int ch = 1; ch <= nch; ++ch)
                for (int a = 1; a <= 2; ++a) {
                    for (int lm = 1; lm <= 25; ++lm) vw(lm, a, 1, ch, jb) = sentinel;
                    for (int lm = 1; lm <= 16; ++lm) vb(lm, a, 1, ch, jb) = sentinel;
                }
        // The matrix is unitary (0.36 + 0.64 = 1) and has no zero entry, so each output channel of
        // a spinor takes a share of both input channels.
        if (c.norbs == 2) op.spin = {cplx(0.6, 0.0), cplx(0.0, 0.8), cplx(0.0, 0.8), cplx(0.6, 0.0)};
        rotate_sphere_coefficients(lim, op, k, 2, 3, basis, wave, vb, vw);  // bands 2..3
        // The plain rotation of one channel, written out.
        auto rotated = [&](const SphereCoefficients& in, int lm, int a, int ch, int jb) {
            // The half keeps the root away from whole numbers, where rounding could give the shell
            // below: lm = 4 gives sqrt(3.5) = 1.87 and l = 1, lm = 5 gives sqrt(4.5) = 2.12 and l
            // = 2.
            const int l = static_cast<int>(std::sqrt(lm - 1 + 0.5));
            const int j = lm - 1 - l * l;
            // The phase uses the shift and the source atom stored for the image atom a, with the k
            // before rotation.
            const auto t = op.shift[uz(a - 1)];
            cplx sum = 0.0;
            for (int jp = 0; jp <= 2 * l; ++jp)
                sum += op.lmat[uz(harmonics::lblock_offset(l) + j + (2 * l + 1) * jp)] *
                       in(l * l + jp + 1, op.atom[uz(a - 1)], 1, ch, jb);
            return std::polar(1.0, 2.0 * kPi * dot(k, t)) * sum;
        };
        for (int s = 1; s <= c.nspin; ++s)
            for (int n = 1; n <= 3; ++n) {
                // The spin runs fastest in the band label. With two spins, band 2 is labels 3 and
                // 4, so a request for bands 2..3 writes labels 3..6 and must leave 1 and 2 alone.
                const int jb = (n - 1) * c.nspin + s;
                for (int a = 1; a <= 2; ++a)
                    for (int b = 1; b <= nch; ++b) {
                        for (int lm = 1; lm <= 25; ++lm) {
                            cplx want = sentinel;
                            if (n >= 2 && lm <= 16) {
                                if (c.norbs == 2) {
                                    want = 0.0;
                                    for (int ch = 1; ch <= 2; ++ch)
                                        want += op.spin[uz((b - 1) + 2 * (ch - 1))] * rotated(wave, lm, a, ch, jb);
                                } else {
                                    // Without spinors a label has one spin. Its own channel takes
                                    // the diagonal element of the 2 x 2 spin matrix, entry 0 or 3,
                                    // and the other channel must be set to zero, not left with the
                                    // marker.
                                    want = b == s ? op.spin[uz((s - 1) * 3)] * rotated(wave, lm, a, s, jb) : cplx{};
                                }
                            }
                            EXPECT_NEAR(std::abs(vw(lm, a, 1, b, jb) - want), 0.0, 1e-13) << lm << " " << a;
                        }
                        // These are (LMAXB + 1)^2 harmonics for the limits 1 and 0 set above.
                        const int nlmb = a == 1 ? 4 : 1;
                        for (int lm = 1; lm <= 16; ++lm) {
                            cplx want = sentinel;
                            if (n >= 2 && lm <= nlmb) {
                                const bool in_basis = !(a == 2 && lm >= 2 && lm <= 4);
                                want = 0.0;
                                if (in_basis) {
                                    if (c.norbs == 2)
                                        for (int ch = 1; ch <= 2; ++ch)
                                            want += op.spin[uz((b - 1) + 2 * (ch - 1))] * rotated(basis, lm, a, ch, jb);
                                    else if (b == s)
                                        want = op.spin[uz((s - 1) * 3)] * rotated(basis, lm, a, s, jb);
                                }
                            }
                            EXPECT_NEAR(std::abs(vb(lm, a, 1, b, jb) - want), 0.0, 1e-13) << lm << " " << a;
                        }
                    }
            }
    }
}

// A pass's tables over three irreducible points on two panels, and a
// reader that marks each coefficient with its unit and record.
struct Tables {
    CoefficientTables t;
    std::vector<std::tuple<int, long long, int, int>> reads;
    Tables(const Diamond& d) {
        t.limits = limits(1, 1);
        t.nkpt = {3, 2};
        // NB_TOTAL + NB_H gives 5 bands on panel 1 and 3 on panel 2. On panel 1 NB_EMPTY = 2 and
        // NB_FILLED = 3 are the two ends of the window that the task 5 case expects.
        t.nb_total = {4, 3};
        t.nb_h = {1, 0};
        t.nb_empty = {2, 1};
        t.nb_filled = {3, 2};
        t.kpt = {{{0.0, 0.0, 0.0}, {0.25, 0.0, 0.0}, {0.25, 0.25, 0.1}}, {{0.1, 0.2, 0.3}, {0.3, -0.1, 0.2}}};
        t.star_op = {1, 30};
        t.kq_index.assign(2, {});
        t.kq_op.assign(2, {});
        for (int p = 0; p < 2; ++p)
            for (int op = 1; op <= 48; ++op)
                for (int ik = 1; ik <= t.nkpt[uz(p)]; ++ik) {
                    // The point index runs fastest within each operation. The partner point
                    // differs from ik and the partner element from op for every entry, so using
                    // the data of k for k + q cannot pass.
                    t.kq_index[uz(p)].push_back(ik % t.nkpt[uz(p)] + 1);
                    t.kq_op[uz(p)].push_back((op + ik) % 48 + 1);
                }
        for (int g = 1; g <= 48; ++g) t.ops.push_back(image_operation(d.group, d.rot, g));
        // The reader keeps a pointer to this object, so a copied or moved Tables would still log
        // its reads in the first one. Use it where it was constructed.
        t.read = [this](int unit, long long record, int lo, int hi, SphereCoefficients& basis, SphereCoefficients& wave) {
            reads.emplace_back(unit, record, lo, hi);
            basis = SphereCoefficients(9, 2, 1, 1, 5);
            wave = SphereCoefficients(16, 2, 1, 1, 5);
            // The seed depends on unit and record, so two records hold different values: record 2
            // of unit 11 gives 1102 for the basis and 1152 for the waves.
            fill_random(basis, static_cast<unsigned>(100 * unit + record));
            fill_random(wave, static_cast<unsigned>(100 * unit + record + 50));
        };
    }
};

// Each case checks the log of reads first. The rotated arrays are then rebuilt from the unrotated
// coefficients that the call left in the pair, each with its own point and element.
TEST(SphereCoefficientImages, GetcoefReadsTheRecordsOfThePairAndRotatesEachByItsOwnElement) {
    const Diamond d;
    struct Case {
        int task, ik, iw, ipan;
        std::vector<std::tuple<int, long long, int, int>> reads;
    };
    // kq = ik mod nkpt + 1; bands 1..NB_TOTAL + NB_H, or the panel-1 window.
    const std::vector<Case> cases{
        {1, 2, 1, 1, {{11, 2, 1, 5}, {11, 3, 1, 5}}},
        {3, 3, 2, 1, {{11, 3, 1, 5}, {11, 1, 1, 5}}},
        {1, 2, 2, 2, {{11, 5, 1, 3}, {11, 4, 1, 3}}},  // panel 2: records after NKPT(1) = 3
        {5, 1, 2, 1, {{15, 1, 2, 3}, {15, 2, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "task " << c.task << " ik " << c.ik << " iw " << c.iw << " ipan " << c.ipan);
        Tables tb(d);
        tb.t.runtask_state = c.task;
        CoefficientPair pair;
        pair.vk_basis = pair.vkq_basis = SphereCoefficients(9, 2, 1, 1, 5);
        pair.vk_wave = pair.vkq_wave = SphereCoefficients(16, 2, 1, 1, 5);
        LRT_GETCOEF(tb.t, c.ik, c.iw, c.ipan, pair);
        EXPECT_EQ(tb.reads, c.reads);
        const int op = tb.t.star_op[uz(c.iw - 1)];
        const int nk = tb.t.nkpt[uz(c.ipan - 1)];
        const int kq = c.ik % nk + 1;
        // This repeats the rule used to fill kq_op. For ik = 2 and op = 30 it gives element 33.
        const int opq = (op + c.ik) % 48 + 1;
        const auto& kpt = tb.t.kpt[uz(c.ipan - 1)];
        const int lo = std::get<2>(c.reads[0]), hi = std::get<3>(c.reads[0]);
        SphereCoefficients wb(9, 2, 1, 1, 5), ww(16, 2, 1, 1, 5), qb(9, 2, 1, 1, 5), qw(16, 2, 1, 1, 5);
        rotate_sphere_coefficients(tb.t.limits, tb.t.ops[uz(op - 1)], kpt[uz(c.ik - 1)], lo, hi, pair.cf_k_basis,
                                   pair.cf_k_wave, wb, ww);
        rotate_sphere_coefficients(tb.t.limits, tb.t.ops[uz(opq - 1)], kpt[uz(kq - 1)], lo, hi, pair.cf_kq_basis,
                                   pair.cf_kq_wave, qb, qw);
        for (int jb = 1; jb <= 5; ++jb)
            for (int a = 1; a <= 2; ++a)
                for (int lm = 1; lm <= 16; ++lm) {
                    // Both sides come from the same rotation of the same input, so equality is
                    // exact. Bands outside lo..hi are compared too, which shows a write beyond the
                    // requested range.
                    EXPECT_EQ(pair.vk_wave(lm, a, 1, 1, jb), ww(lm, a, 1, 1, jb));
                    EXPECT_EQ(pair.vkq_wave(lm, a, 1, 1, jb), qw(lm, a, 1, 1, jb));
                    if (lm <= 9) {
                        EXPECT_EQ(pair.vk_basis(lm, a, 1, 1, jb), wb(lm, a, 1, 1, jb));
                        EXPECT_EQ(pair.vkq_basis(lm, a, 1, 1, jb), qb(lm, a, 1, 1, jb));
                    }
                }
        // Two arrays of zeros would also agree, so one value in the last requested band must
        // differ from zero.
        EXPECT_NE(pair.vk_wave(5, 1, 1, 1, hi), cplx{});
    }
    // The window bands exist for panel 1 only: another panel stops instead
    // of rotating what an earlier call left in the buffers.
    Tables tb(d);
    tb.t.runtask_state = 5;
    CoefficientPair pair;
    engine::testing::CapturedOutput out;
    try {
        LRT_GETCOEF(tb.t, 1, 1, 2, pair);
        ADD_FAILURE() << "no stop";
    } catch (const engine::RunStop& e) {
        EXPECT_EQ(e.kind(), engine::StopKind::fatal);
    }
    EXPECT_NE(out.str().find("panel 1 only"), std::string::npos) << out.str();
    // The stop has to come before the first read.
    EXPECT_TRUE(tb.reads.empty());
}


// The projections on the correlated sets are unpacked shell by shell (m
// fastest) and rotated like sphere coefficients: each set is checked
// against the coefficient rotation with the set in the place of the tail
// energy.
TEST(SphereCoefficientImages, CorrelatedProjectionsRotateShellByShell) {
    const Diamond d;
    for (const int nspin : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "nspin " << nspin);
        Tables tb(d);
        tb.t.limits = limits(nspin, 1);
        tb.t.hub_scheme = 4;
        tb.t.corr_atom = {1, 1};
        tb.t.corr_shell = [](int l, int) { return l >= 1 ? 1 : 0; };
        tb.t.corr_count = [](int l, int) { return l == 1 ? 2 : l == 2 ? 1 : 0; };
        // Each atom has two p sets and one d set, 2 * 3 + 5 = 11 projections, so two atoms give
        // 22.
        const int nbh = 2 * (3 * 2 + 5), nband = 5, njb = nspin * nband;
        tb.t.nb_h = {nbh, 0};
        // NB_TOTAL is chosen so that NB_TOTAL + NB_H is again 5 bands. It is -17 here, which
        // matters only through that sum in the band range checked below.
        tb.t.nb_total = {nband - nbh, 3};
        // Per-shell values (lm, atom, set, spin, jb) and their packed vector.
        std::map<long long, SphereCoefficients> shells;
        std::vector<long long> proj_reads;
        tb.t.read = [&](int, long long, int, int, SphereCoefficients& basis, SphereCoefficients& wave) {
            basis = SphereCoefficients(9, 2, 1, nspin, njb);
            wave = SphereCoefficients(16, 2, 1, nspin, njb);
        };
        tb.t.read_projections = [&](int unit, long long record, int lo, int hi, std::vector<cplx>& proj) {
            EXPECT_EQ(unit, 11);
            EXPECT_EQ(lo, 1);
            EXPECT_EQ(hi, nband);
            proj_reads.push_back(record);
            SphereCoefficients sh(9, 2, 2, nspin, njb);
            std::mt19937 gen(static_cast<unsigned>(record));
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            proj.assign(uz(nbh) * uz(njb), cplx{});
            for (int jb = 1; jb <= njb; ++jb) {
                const int s = (jb - 1) % nspin + 1;
                int e = 0;
                for (int a = 1; a <= 2; ++a)
                    for (int l = 1; l <= 2; ++l)
                        for (int i = 1; i <= (l == 1 ? 2 : 1); ++i)
                            for (int m = -l; m <= l; ++m) {
                                const cplx v(u(gen), u(gen));
                                sh(l * l + l + m + 1, a, i, s, jb) = v;
                                // The packed index runs over atom, l, set and m, with m fastest,
                                // and ends at 22 = nbh for each label. The packed vector has no
                                // channel index: the label alone tells the spin, while sh stores
                                // it explicitly.
                                proj[uz(e++) + uz(nbh) * uz(jb - 1)] = v;
                            }
            }
            shells[record] = sh;
        };
        CoefficientPair pair;
        LRT_GETCOEF(tb.t, 2, 2, 1, pair);
        // Point 2 is read first, then its partner 2 mod 3 + 1 = 3. The loop below relies on this
        // to tell k from k + q by the record number.
        ASSERT_EQ(proj_reads, (std::vector<long long>{2, 3}));
        const int op = tb.t.star_op[1], opq = (op + 2) % 48 + 1;
        CoefficientLimits sets = tb.t.limits;
        sets.nkap = 2;
        // The wave half reaches LMAXT + 1, so a limit of 1 covers the p and d shells and fits the
        // nine harmonics of the arrays.
        sets.lmaxt = {1, 1};  // the "waves" reach l = 2
        for (const auto& [record, sh] : shells) {
            const bool kq = record == 3;
            SphereCoefficients none(9, 2, 2, nspin, njb), rotated(9, 2, 2, nspin, njb), basis(9, 2, 2, nspin, njb);
            rotate_sphere_coefficients(sets, tb.t.ops[uz((kq ? opq : op) - 1)], tb.t.kpt[0][uz((kq ? 3 : 2) - 1)], 1, nband,
                                       none, sh, basis, rotated);
            const SphereCoefficients& got = kq ? pair.vkq_cor : pair.vk_cor;
            for (int jb = 1; jb <= njb; ++jb)
                for (int a = 1; a <= 2; ++a)
                    for (int l = 1; l <= 2; ++l)
                        for (int i = 1; i <= (l == 1 ? 2 : 1); ++i)
                            for (int lm = l * l + 1; lm <= (l + 1) * (l + 1); ++lm)
                                for (int c = 1; c <= nspin; ++c)
                                    EXPECT_NEAR(std::abs(got(lm, a, i, c, jb) - rotated(lm, a, i, c, jb)), 0.0, 1e-13);
            // Harmonic 3 of set 2 is the m = 0 entry of the second p set, so the comparison is not
            // one of zeros and the second set was unpacked.
            EXPECT_NE(got(3, 1, 2, 1, 1), cplx{});
        }
        // Other panels have no correlated projections.
        proj_reads.clear();
        CoefficientPair other;
        LRT_GETCOEF(tb.t, 1, 1, 2, other);
        EXPECT_TRUE(proj_reads.empty());
    }
}

}  // namespace
}  // namespace lrt_kernel
