// Plane-wave band sums: at the zone centre the density with every plane wave
// explicit equals the density whose higher plane waves come from the
// k-summed matrices at the panel's end; the density is Hermitian in G; the
// gates leave it alone; the interstitial force terms, per band and from the
// higher plane waves at the panel's end, are derivatives of the potential
// energy of the bands.
#include "bands/plane_wave_sums.h"
#include "coefficient_record.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"
#include "potpar/basis_positions.h"
#include "potpar/complex_product.h"
#include "potpar/interstitial.h"
#include "potpar/record_file.h"
#include "potpar/search_report.h"
#include "numkernels/plane_wave_convolution.h"
#include "numkernels/plane_wave_envelopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

namespace bands {
namespace {

// Every integer vector of the box -2..2 as a plane wave, sorted by length;
// the envelopes use the first 19 (lengths 0, 1 and sqrt 2).
struct Waves {
    std::vector<std::array<int, 3>> g;
    std::vector<int> kvec, indg;
    std::vector<double> gplw;
    numkernels::PlaneWaveBox box;
    Waves() {
        for (int z = -2; z <= 2; ++z)
            for (int y = -2; y <= 2; ++y)
                for (int x = -2; x <= 2; ++x) g.push_back({x, y, z});
        std::stable_sort(g.begin(), g.end(), [](const auto& a, const auto& b) {
            return a[0] * a[0] + a[1] * a[1] + a[2] * a[2] < b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
        });
        indg.assign(125, -1);
        for (std::size_t i = 0; i < g.size(); ++i) {
            for (int c : g[i]) {
                kvec.push_back(c);
                gplw.push_back(c);
            }
            indg[static_cast<std::size_t>((g[i][0] + 2) + 5 * ((g[i][1] + 2) + 5 * (g[i][2] + 2)))] = static_cast<int>(i);
        }
        box = {kvec, {-2, -2, -2}, {2, 2, 2}, indg};
    }
    int index(int x, int y, int z) const { return indg[static_cast<std::size_t>((x + 2) + 5 * ((y + 2) + 5 * (z + 2)))]; }
};

struct Case {
    Waves w;
    numkernels::EnvelopeSetup env;
    BandArrayCounts counts;
    std::unique_ptr<BandPassArrays> a;
    PanelBasis basis;
    ScratchLayout layout;
    std::unique_ptr<BandScratchFiles> scratch;
    PlaneWaveSumInputs in;
    std::filesystem::path dir;

    // natom atoms of one sort, each with an s and a p envelope: bands and
    // basis functions 4 natom; nkpt k-points (0: one per atom).
    Case(int ngtei, const std::filesystem::path& d, int natom = 1, int nspin = 1, int norbs = 1, int nkpt = 0) : dir(d) {
        const int nb = 4 * natom;
        env.alat = 2.0 * std::numbers::pi;
        env.volume = 7.5;
        env.gplw = w.gplw;
        env.count_hankel = 18;
        env.count_interstitial = ngtei;
        env.lmax_bound = 1;
        env.nsort_bound = 1;
        env.nkappa_bound = 1;
        env.sort_lmax = {1};
        env.sort_radius = {1.1};
        env.panel_nkappa = {1};
        env.energy = {cplx(-0.5, 0)};
        env.channels.assign(2, {true, 0.9, 18});
        counts.natom = natom;
        counts.nsort = 1;
        counts.lmaxb = {1};
        counts.lmaxt = {1};
        counts.lmaxv = {1};
        counts.nband = {nb};
        counts.nboff = {0};
        counts.nkpt = nkpt > 0 ? nkpt : (natom == 1 ? 1 : 2);
        counts.nspin = nspin;
        counts.norbs = norbs;
        counts.nplw = 124;
        counts.nkg = ngtei;
        a = std::make_unique<BandPassArrays>(counts);
        a->BND_ALLOCATE('X', 1);
        a->BND_ALLOCATE('A', 1);
        basis.resize(natom, 1, nspin, 1);
        basis.is.assign(static_cast<std::size_t>(natom), 1);
        basis.lmaxb = {1};
        basis.lmaxt = {1};
        for (int at = 1; at <= natom; ++at) {
            for (int l = 0; l <= 1; ++l) basis.set_basis(l, at, 1, true);
            for (int lm = 1; lm <= 4; ++lm) basis.row(lm, at, 1, 1) = 4 * (at - 1) + lm;
        }
        std::mt19937 g(9);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int j = 1; j <= nb * nspin; ++j)
            for (int s = 1; s <= nspin; ++s)
                for (int at = 1; at <= natom; ++at)
                    for (int lm = 1; lm <= 4; ++lm) a->CLMBD(lm, at, 1, s, j) = cplx(u(g), u(g));
        layout.natom = natom;
        layout.nband = {nb};
        layout.is.assign(static_cast<std::size_t>(natom), 1);
        layout.lmaxb = {1};
        layout.lmaxt = {1};
        layout.nplw = 124;
        layout.ngexp = ngtei;
        layout.dynmat = 1;
        layout.nspin = nspin;
        layout.norbs = norbs;
        scratch = std::make_unique<BandScratchFiles>(layout, dir / "u21", dir / "u19", dir / "u20");
        scratch->BND_NULFILES(1, 0, *a);
        scratch->BND_WRIREC1(1, *a);
        scratch->BND_WRIREC2(1, *a);
        in.nplw = 124;
        in.norbs = norbs;
        in.nghan = 18;
        in.ngtei = ngtei;
        in.envelopes = &env;
        in.box = &w.box;
        in.ratom = {{0.1, 0.2, 0.3}};
        if (natom > 1) in.ratom.push_back({0.55, 0.45, -0.2});
        in.kpt = {{{0, 0, 0}}};
        in.kshift = {{0, 0, 0}};
        in.wkpt = {{2.0}};
        in.ibot = {3};
        in.itop = {4};
        in.panels = {&basis};
        in.scratch = scratch.get();
    }
    void run() {
        BND_TOSINT(1, 1, 0, *a, in);
        BND_TOSEND(1, 0, *a, in);
    }
};

struct PlaneWaves : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("pws_" + std::to_string(::getpid()));
    void SetUp() override {
        std::filesystem::create_directories(dir / "a");
        std::filesystem::create_directories(dir / "b");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

// With one atom and with two (whose phases mix the orbitals' high parts),
// one spin and two: the closing of the higher plane waves (its high-high
// part a triangle of blocks, the low-high part its mirror) gives the
// density of every plane wave explicit.
TEST_F(PlaneWaves, HigherPlaneWavesFromTheKSummedMatricesAtTheZoneCentre) {
    struct Layout {
        int natom, nspin;
    };
    for (const Layout lay : {Layout{1, 1}, Layout{2, 1}, Layout{2, 2}}) {
        SCOPED_TRACE(::testing::Message() << "natom " << lay.natom << " nspin " << lay.nspin);
        std::filesystem::remove_all(dir / "a");
        std::filesystem::remove_all(dir / "b");
        std::filesystem::create_directories(dir / "a");
        std::filesystem::create_directories(dir / "b");
        Case all(18, dir / "a", lay.natom, lay.nspin), split(6, dir / "b", lay.natom, lay.nspin);
        all.run();
        // The closing charges the book with its work arrays while it runs:
        // here a few kilobytes (the high waves 7..18 against 7 low ones and
        // the orbitals), not a fixed allowance for the largest blocks.
        engine::MemoryBook book;
        split.in.memory = &book;
        split.run();
        EXPECT_GT(book.peak(), 0.0);
        EXPECT_LT(book.peak(), 0.05);
        EXPECT_EQ(book.peak_routine(), "<BND_TOSEND> Subroutine");
        EXPECT_EQ(book.current(), 0.0);
        for (int sp = 1; sp <= lay.nspin; ++sp) {
            double biggest = 0.0, diff = 0.0;
            for (int ig = 0; ig <= 124; ++ig) {
                biggest = std::max(biggest, std::abs(all.a->RHOPLW(ig, sp, 1)));
                diff = std::max(diff, std::abs(all.a->RHOPLW(ig, sp, 1) - split.a->RHOPLW(ig, sp, 1)));
            }
            EXPECT_GT(biggest, 1e-3);
            EXPECT_LT(diff, 1e-13 * std::max(1.0, biggest)) << "spin " << sp;
            // A real density: rho(-G) = conj rho(G); rho(0) is the sum of the weighted norms.
            const Waves& w = split.w;
            for (int ig = 0; ig <= 124; ++ig) {
                const auto& g = w.g[static_cast<std::size_t>(ig)];
                const int minus = w.index(-g[0], -g[1], -g[2]);
                EXPECT_NEAR(std::abs(split.a->RHOPLW(ig, sp, 1) - std::conj(split.a->RHOPLW(minus, sp, 1))), 0.0, 1e-13);
            }
            EXPECT_GT(split.a->RHOPLW(0, sp, 1).real(), 0.0);
        }
    }
}

// A translation t of the crystal (here half the body diagonal of the
// cubic cell, G.t = (x + y + z)/2) makes two classes of plane waves; the
// closing skips the pairs of two classes, which add only to the plane waves
// of odd x + y + z, where the translation average 1 + exp(2 pi i G.t)
// vanishes.  The averaged densities agree everywhere, the densities
// themselves at every plane wave of even x + y + z.
TEST_F(PlaneWaves, PairsOfTwoTranslationClassesAreLeftToTheSymmetrisation) {
    Case all(6, dir / "a", 2), classed(6, dir / "b", 2);
    const std::vector<std::array<double, 3>> shifts{{0.0, 0.0, 0.0}, {0.5, 0.5, 0.5}};
    classed.in.wave_class = translation_classes(shifts, classed.env.gplw, 19);
    ASSERT_EQ(classed.in.wave_class.size(), 19u);
    EXPECT_TRUE(translation_classes({{0.0, 0.0, 0.0}, {1.0, 0.0, -2.0}}, classed.env.gplw, 19).empty());
    const Waves& w = all.w;
    for (int ig = 0; ig < 19; ++ig) {
        const auto& g = w.g[static_cast<std::size_t>(ig)];
        EXPECT_EQ(classed.in.wave_class[static_cast<std::size_t>(ig)] == classed.in.wave_class[0], (g[0] + g[1] + g[2]) % 2 == 0)
            << ig;
    }
    all.run();
    classed.run();
    double biggest = 0.0, skipped = 0.0;
    for (int ig = 0; ig <= 124; ++ig) {
        const auto& g = w.g[static_cast<std::size_t>(ig)];
        const cplx x = all.a->RHOPLW(ig, 1, 1), y = classed.a->RHOPLW(ig, 1, 1);
        biggest = std::max(biggest, std::abs(x));
        const double average = 0.5 * std::abs((1.0 + std::polar(1.0, std::numbers::pi * (g[0] + g[1] + g[2]))) * (x - y));
        EXPECT_LT(average, 1e-13) << ig;
        if ((g[0] + g[1] + g[2]) % 2 == 0)
            EXPECT_LT(std::abs(x - y), 1e-13) << ig;
        else
            skipped = std::max(skipped, std::abs(x - y));
    }
    EXPECT_GT(biggest, 1e-3);
    EXPECT_GT(skipped, 1e-6);  // the pairs of two classes were left out
}

// The elements whose rotation leaves every vector as it is count as
// translations of the crystal (the identity among them), with their shifts;
// those that rotate do not.
TEST(PureTranslations, AreTheElementsWithoutRotation) {
    harmonics::RotationData rot;
    rot.lrotg = 1;
    harmonics::WIGMAT(rot, 1, 'C');
    // The identity and another rotation of the table, found by their l = 1 blocks.
    int identity = 0, other = 0;
    for (int h = 1; h <= 48; ++h) {
        const auto d1 = rot.u(h).subspan(static_cast<std::size_t>(harmonics::lblock_offset(1)), 9);
        bool unit = true;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                unit = unit && std::abs(d1[static_cast<std::size_t>(i + 3 * j)] - (i == j ? cplx(1.0) : cplx(0.0))) < 1e-12;
        if (unit && identity == 0) identity = h;
        if (!unit && other == 0) other = h;
    }
    ASSERT_GT(identity, 0);
    ASSERT_GT(other, 0);
    numkernels::SpaceGroup group;
    group.NGRP = 4;
    group.IRGRP = {identity, other, identity, other};
    group.TAUGRP = {0, 0, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0, 0.25};
    const auto t = pure_translations(group, rot);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(t[1], (std::array<double, 3>{0.5, 0.5, 0.5}));
}

// The differences of the explicit plane waves, tabled once for the pass,
// give the density the box gives; a table made for another count of
// explicit plane waves is not used.
TEST_F(PlaneWaves, TabledDifferencesGiveTheDensityOfTheBox) {
    std::filesystem::create_directories(dir / "c");
    Case box(6, dir / "a"), tabled(6, dir / "b"), stale(6, dir / "c");
    prepare_differences(tabled.in);
    ASSERT_EQ(tabled.in.differences.size(), 49u);
    stale.in.ngtei = 4;
    prepare_differences(stale.in);
    stale.in.ngtei = 6;
    for (Case* c : {&box, &tabled, &stale}) {
        c->in.kpt = {{{0.25, -0.125, 0.0625}}};
        BND_TOSINT(1, 1, 0, *c->a, c->in);
    }
    EXPECT_GT(std::abs(box.a->RHOPLW(0, 1, 1)), 1e-3);
    EXPECT_EQ(tabled.a->RHOPLW.data, box.a->RHOPLW.data);
    EXPECT_EQ(stale.a->RHOPLW.data, box.a->RHOPLW.data);
}

// The density summed over the k-points of a panel and scattered once, and
// the unit-19 records kept in memory until then, equal those written at
// every point: with one or two spins, the two-component orbitals (whose
// spin-off-diagonal part is no Hermitian product), both passes and weights
// of either sign; after a flush the kept sums start from nothing.
TEST_F(PlaneWaves, SumsKeptOverThePanelEqualThoseOfEveryPoint) {
    struct Layout {
        int nspin, norbs;
    };
    const int natom = 2, nb = 8;
    // 24 k-points hold more states than the kept sums multiply at once.
    for (const int nk : {10, 24})
        for (const Layout lay : {Layout{1, 1}, Layout{2, 1}, Layout{2, 2}})
            for (int mode = 0; mode <= 1; ++mode) {
                SCOPED_TRACE(::testing::Message() << "nk " << nk << " nspin " << lay.nspin << " norbs " << lay.norbs << " mode " << mode);
                std::filesystem::remove_all(dir / "a");
                std::filesystem::remove_all(dir / "b");
                std::filesystem::create_directories(dir / "a");
                std::filesystem::create_directories(dir / "b");
                Case once(6, dir / "a", natom, lay.nspin, lay.norbs, nk), kept(6, dir / "b", natom, lay.nspin, lay.norbs, nk);
                std::mt19937 g(41);
                std::uniform_real_distribution<double> u(-1, 1);
                std::vector<std::array<double, 3>> points;
                std::vector<double> wk;
                for (int ik = 1; ik <= nk; ++ik) {
                    points.push_back({0.25 * u(g), 0.25 * u(g), 0.25 * u(g)});  // each the shortest of its star
                    wk.push_back(ik == 3 ? -0.2 : 0.1 + 0.5 * (1.0 + u(g)));
                }
                // Per k-point the coefficients of every band and, in the
                // second pass, the window bands' records of unit 15.
                std::vector<std::vector<cplx>> coef(static_cast<std::size_t>(nk));
                for (auto& k : coef)
                    for (std::size_t i = 0; i < once.a->CLMBD.data.size(); ++i) k.push_back(cplx(u(g), u(g)));
                const int ibot = 3, nw = nb - ibot + 1;
                const std::size_t len = coefficient_record_length(once.basis, lay.norbs, nw);
                potpar::RecordFile unit15((dir / "u15").string(), static_cast<std::int64_t>(sizeof(cplx) * len), nk);
                for (Case* c : {&once, &kept}) {
                    c->in.kpt = {points};
                    c->in.wkpt = {wk};
                    c->in.ibot = {mode == 0 ? nb + 1 : ibot};
                    c->in.itop = {nb};
                    c->in.window_records = &unit15;
                    prepare_differences(c->in);
                    for (int ik = 1; ik <= nk; ++ik)
                        for (int j = 1; j <= nb * lay.nspin; ++j) c->a->WBND(j, ik) = j % 5 == 0 ? -0.3 + 0.1 * u(g) : 0.7 + 0.2 * u(g);
                }
                kept.a->WBND.data = once.a->WBND.data;
                for (int ik = 1; ik <= nk; ++ik) {
                    once.a->CLMBD.data = coef[static_cast<std::size_t>(ik - 1)];
                    std::vector<cplx> rec;
                    testing::pack_coefficients(*once.a, once.basis, lay.norbs, ibot, nb, rec);
                    unit15.write(ik, rec);
                }
                // Below the window with one-component orbitals, the density
                // straight from its definition: w conj psi(g1) psi(g2) added to
                // the plane wave G(g2) - G(g1), psi the band's expansion at k + G.
                std::vector<cplx> reference(once.a->RHOPLW.data.size());
                auto add_reference = [&](int ik) {
                    const auto& k = points[static_cast<std::size_t>(ik - 1)];
                    std::vector<cplx> yl(4 * 19), hk(numkernels::hk_index(once.env, 0, 0, 0, 19));
                    std::array<double, 3> qc{};
                    numkernels::LIB_YLMPHSUM(once.env, std::span<const double, 3>(k), 0, 0, qc, yl, 4, hk, {});
                    for (int sp = 1; sp <= lay.nspin; ++sp)
                        for (int b = 1; b <= nb; ++b) {
                            const int j = (b - 1) * lay.nspin + sp;
                            std::vector<cplx> psi(7);
                            for (int at = 1; at <= natom; ++at)
                                for (int lm = 1; lm <= 4; ++lm)
                                    for (std::size_t ig = 0; ig < psi.size(); ++ig) {
                                        const auto& gv = once.w.g[ig];
                                        const auto& r = once.in.ratom[static_cast<std::size_t>(at - 1)];
                                        double arg = 0.0;
                                        for (std::size_t x = 0; x < 3; ++x) arg += (k[x] + gv[x]) * r[x];
                                        psi[ig] += once.a->CLMBD(lm, at, 1, sp, j) * yl[static_cast<std::size_t>(lm - 1) + 4 * ig] *
                                                   hk[numkernels::hk_index(once.env, lm == 1 ? 0 : 1, 0, 0, static_cast<int>(ig))] *
                                                   std::polar(1.0, -2.0 * std::numbers::pi * arg);
                                    }
                            const double w = wk[static_cast<std::size_t>(ik - 1)] / lay.nspin;
                            for (int g1 = 0; g1 <= 6; ++g1)
                                for (int g2 = 0; g2 <= 6; ++g2) {
                                    const int d = once.w.box.difference(g2, g1);
                                    if (d >= 0)
                                        reference[static_cast<std::size_t>(d + 125 * (sp - 1))] +=
                                            w * std::conj(psi[static_cast<std::size_t>(g1)]) * psi[static_cast<std::size_t>(g2)];
                                }
                        }
                };
                const bool defined = mode == 0 && lay.norbs == 1;
                PlaneWaveBandSums sums;
                auto run = [&](int from, int to) {
                    for (int ik = from; ik <= to; ++ik) {
                        once.a->CLMBD.data = kept.a->CLMBD.data = coef[static_cast<std::size_t>(ik - 1)];
                        if (defined) add_reference(ik);
                        BND_TOSINT(ik, 1, mode, *once.a, once.in);
                        if (mode == 1) {
                            // The caller unpacks the window record once for every sum.
                            std::fill(kept.a->CLMBD.data.begin(), kept.a->CLMBD.data.end(), cplx{});
                            read_coefficients(unit15, ik, *kept.a, kept.basis, lay.norbs, ibot, nb);
                        }
                        BND_TOSINT(ik, 1, mode, *kept.a, kept.in, &sums, mode == 1);
                    }
                };
                auto compare = [&] {
                    double big = 0.0;
                    for (const cplx& x : once.a->RHOPLW.data) big = std::max(big, std::abs(x));
                    EXPECT_GT(big, 1e-2);
                    for (std::size_t i = 0; i < once.a->RHOPLW.data.size(); ++i) {
                        EXPECT_NEAR(std::abs(kept.a->RHOPLW.data[i] - once.a->RHOPLW.data[i]), 0.0, 1e-13 * big) << i;
                        if (defined) {
                            EXPECT_NEAR(std::abs(kept.a->RHOPLW.data[i] - reference[i]), 0.0, 1e-12 * big) << i;
                        }
                    }
                    const std::size_t n = static_cast<std::size_t>(nb * (nb + 6 + 1));
                    for (long long r = 1; r <= lay.norbs * lay.nspin; ++r) {
                        std::vector<cplx> x(n), y(n);
                        once.scratch->plane_wave_file()->read(r, x);
                        kept.scratch->plane_wave_file()->read(r, y);
                        double size = 0.0;
                        for (const cplx& v : x) size = std::max(size, std::abs(v));
                        EXPECT_GT(size, 1e-2) << "record " << r;
                        for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(std::abs(x[i] - y[i]), 0.0, 1e-13 * size) << "record " << r << " " << i;
                    }
                };
                run(1, nk - 2);
                sums.flush(*kept.a, kept.in);
                EXPECT_TRUE(sums.empty());
                compare();
                run(nk - 1, nk);
                sums.flush(*kept.a, kept.in);
                compare();
            }
}

TEST_F(PlaneWaves, KeptEnvelopeCoefficientsServeAsThePlaneWaveFactors) {
    // Coefficients made at the point's shortest k, (phase times harmonic)
    // times radial factor over the low plane waves, by orbital (atom, tail
    // energy, l, m): the sums take them as they are, and the same density
    // comes out to the bit; made at another k they are not taken.
    const int natom = 2;
    const lattice::Vec3 k{0.1, -0.05, 0.2};
    auto density = [&](const potpar::EnvelopeCoefficients* envelope, const char* sub, int p_cut = 18) {
        std::filesystem::create_directories(dir / sub);
        Case c(6, dir / sub, natom);
        c.env.channels[1].count = p_cut;
        c.in.kpt = {{{k[0], k[1], k[2]}, {k[0], k[1], k[2]}}};
        c.in.wkpt = {{2.0, 2.0}};
        BND_TOSINT(1, 1, 0, *c.a, c.in, nullptr, false, envelope);
        BND_TOSEND(1, 0, *c.a, c.in);
        return c.a->RHOPLW.data;
    };
    Case probe(6, dir / "a", natom);
    const int nlow = std::min(probe.in.nghan, probe.in.ngtei) + 1;
    std::vector<cplx> yl(4 * 19), hk(numkernels::hk_index(probe.env, 0, 0, 0, 19));
    std::array<double, 3> qc{};
    numkernels::LIB_YLMPHSUM(probe.env, std::span<const double, 3>(k), 0, 0, qc, yl, 4, hk, {});
    potpar::EnvelopeCoefficients e;
    e.k = e.kr = k;
    e.nlmto = 4 * natom;
    e.nlow = nlow;
    for (int at = 1; at <= natom; ++at)
        for (int lm = 1; lm <= 4; ++lm) {
            const auto& r = probe.in.ratom[static_cast<std::size_t>(at - 1)];
            e.count.push_back(nlow);
            for (int g = 0; g < nlow; ++g) {
                double arg = 0.0;
                for (std::size_t x = 0; x < 3; ++x) arg += (k[x] + probe.env.gplw[3 * static_cast<std::size_t>(g) + x]) * r[x];
                const cplx phase = std::polar(1.0, -2.0 * std::numbers::pi * arg);
                e.cmat.push_back(potpar::product(potpar::product(phase, yl[static_cast<std::size_t>(lm - 1 + 4 * g)]),
                                                 hk[numkernels::hk_index(probe.env, lm == 1 ? 0 : 1, 0, 0, g)]));
            }
        }
    const std::vector<cplx> made = density(nullptr, "b");
    double big = 0.0;
    for (const cplx& x : made) big = std::max(big, std::abs(x));
    ASSERT_GT(big, 1e-3);
    EXPECT_EQ(density(&e, "c"), made);
    // Twice the factors give another density: they were taken.
    potpar::EnvelopeCoefficients twice = e;
    for (cplx& x : twice.cmat) x *= 2.0;
    EXPECT_NE(density(&twice, "d"), made);
    // Made at another image of k, or for another panel, they are not.
    twice.kr[0] += 1.0;
    EXPECT_EQ(density(&twice, "e"), made);
    twice.kr = k;
    twice.ipan = 1;
    EXPECT_EQ(density(&twice, "f"), made);
    // A p envelope cut below the kept plane waves: the kept columns hold
    // coefficients the sums must leave out, and they do.
    const std::vector<cplx> short_p = density(nullptr, "g", 3);
    EXPECT_NE(short_p, made);
    EXPECT_EQ(density(&e, "h", 3), short_p);
}

TEST_F(PlaneWaves, GatesLeaveTheDensityAlone) {
    Case c(18, dir / "a");
    c.in.run_level = 2;
    c.run();
    for (const cplx& v : c.a->RHOPLW.data) EXPECT_EQ(v, cplx(0, 0));
    c.in.run_level = 3;
    c.in.hub_scheme = 4;
    c.run();
    for (const cplx& v : c.a->RHOPLW.data) EXPECT_EQ(v, cplx(0, 0));
    auto r = engine::testing::run_until_stop([&] { BND_TOSINT(1, 2, 1, *c.a, c.in); });
    EXPECT_EQ(r.message, "<BND_TOSINT>: RECORD FOR IPAN.GT.1 NOT ALLOWED");
}

TEST_F(PlaneWaves, PulayIntegralsAreTheBandSumsWeightedWithK) {
    // With the envelope coefficients equal to the head coefficients, the
    // unit-20 record of direction x is k_x (2 pi / alat) times the unit-19
    // record of the density sums.
    Case c(6, dir / "a");
    c.in.kpt = {{{0.25, -0.125, 0.0625}}};
    for (int j = 1; j <= 4; ++j)
        for (int lm = 1; lm <= 4; ++lm) c.a->CLMB(lm, 1, 1, 1, j) = c.a->CLMBD(lm, 1, 1, 1, j);
    const PulayInputs pulay{1, 2.0 * std::numbers::pi, nullptr, {}};
    BND_TOSINT(1, 1, 0, *c.a, c.in);
    FRC_PULINT(1, 1, 0, *c.a, c.in, pulay);
    const std::size_t n = 4 * (4 + 6 + 1);
    std::vector<cplx> density(n), force(n);
    c.scratch->plane_wave_file()->read(1, density);
    for (int ix = 1; ix <= 3; ++ix) {
        c.scratch->force_file()->read(ix, force);
        const double kx = c.in.kpt[0][0][static_cast<std::size_t>(ix - 1)];
        double big = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(std::abs(force[i] - kx * density[i]), 0.0, 1e-13) << ix << " " << i;
            big = std::max(big, std::abs(density[i]));
        }
        EXPECT_GT(big, 1e-3);
    }
}

TEST_F(PlaneWaves, PulayForceSumsUseOccupationsInBothPasses) {
    Case c(6, dir / "a");
    c.in.keyt = 0;
    for (int j = 1; j <= 4; ++j)
        for (int at = 1; at <= 1; ++at)
            for (int mu = -1; mu <= 1; ++mu)
                for (int k = 1; k <= 2; ++k) c.a->FRCPULK(mu, at, 1, j, k) = cplx(j, mu + 3 * k);
    // First pass: bands 1 and 2 below the window, k-point weight 2.
    const PulayInputs first{1, 1.0, nullptr, {}};
    FRC_PULINT(1, 1, 0, *c.a, c.in, first);
    EXPECT_EQ(c.a->FRCPUL(0, 1, 1, 1, 2), 2.0 * (cplx(1, 6) + cplx(2, 6)));
    // Second pass: the window bands' terms come back from their records and
    // count with their occupation, not with the density of states at E_F.
    potpar::RecordFile unit16((dir / "u16").string(), 96, 4);
    for (int b = 3; b <= 4; ++b) {
        std::vector<cplx> rec;
        for (int k = 1; k <= 2; ++k)
            for (int mu = -1; mu <= 1; ++mu) rec.push_back(cplx(10.0 * b, mu + 3 * k));
        unit16.write(b - 2, rec);
    }
    c.a->WBND(3, 1) = 0.5;
    c.a->WBND(4, 1) = 0.25;
    c.a->WBNDM(3, 1, 0) = 7.0;
    c.a->WBNDM(4, 1, 0) = 9.0;
    std::fill(c.a->FRCPUL.data.begin(), c.a->FRCPUL.data.end(), cplx{});
    const PulayInputs second{1, 1.0, &unit16, {}};
    FRC_PULINT(1, 1, 1, *c.a, c.in, second);
    EXPECT_EQ(c.a->FRCPUL(1, 1, 1, 1, 1), 0.5 * cplx(30, 4) + 0.25 * cplx(40, 4));
}

TEST_F(PlaneWaves, HighPlaneWaveForcesVanishWithoutHighPartsOrPotential) {
    std::vector<cplx> vplw(125, cplx(0.3, 0));
    vplw[1] = vplw[2] = cplx(0.1, 0.05);
    for (int ngtei : {18, 6}) {
        Case c(ngtei, dir / (ngtei == 18 ? "a" : "b"));
        c.in.kpt = {{{0.25, 0.0, 0.125}}};
        for (int j = 1; j <= 4; ++j)
            for (int lm = 1; lm <= 4; ++lm) c.a->CLMB(lm, 1, 1, 1, j) = c.a->CLMBD(lm, 1, 1, 1, j);
        PulayInputs pulay{1, 2.0 * std::numbers::pi, nullptr, vplw};
        // Records still zero: no force.
        PULEND(1, *c.a, c.in, pulay);
        for (const cplx& f : c.a->FRCPUL.data) EXPECT_EQ(f, cplx(0, 0));
        BND_TOSINT(1, 1, 0, *c.a, c.in);
        FRC_PULINT(1, 1, 0, *c.a, c.in, pulay);
        PULEND(1, *c.a, c.in, pulay);
        double size = 0.0;
        for (const cplx& f : c.a->FRCPUL.data) size = std::max(size, std::abs(f));
        if (ngtei == 18) {
            EXPECT_EQ(size, 0.0);  // every plane wave explicit: no high parts
        } else {
            EXPECT_GT(size, 0.0);
            EXPECT_TRUE(std::isfinite(size));
            // Without a potential the high parts exert no force.
            std::fill(c.a->FRCPUL.data.begin(), c.a->FRCPUL.data.end(), cplx{});
            std::vector<cplx> none(125);
            pulay.vplw = none;
            PULEND(1, *c.a, c.in, pulay);
            for (const cplx& f : c.a->FRCPUL.data) EXPECT_EQ(f, cplx(0, 0));
        }
    }
}

TEST_F(PlaneWaves, InterstitialForceOfAConstantPotentialVanishes) {
    Case c(18, dir / "a");
    c.in.keyt = 0;
    c.in.kpt = {{{0.25, 0.0, 0.125}}};
    for (int j = 1; j <= 4; ++j)
        for (int lm = 1; lm <= 4; ++lm) c.a->CLMB(lm, 1, 1, 1, j) = c.a->CLMBD(lm, 1, 1, 1, j);
    potpar::RecordFile unit16((dir / "u16").string(), 96, 2);
    std::vector<cplx> vplw(125);
    vplw[0] = 0.7;  // V(G) = 0.7 delta(G): no force on anything
    PulayInputs pulay{1, 2.0 * std::numbers::pi, &unit16, vplw};
    for (int j = 1; j <= 4; ++j) c.a->FRCPULK(0, 1, 1, j, 1) = cplx(j, 0);  // the sphere terms
    INTVAR(1, 1, 0, *c.a, c.in, pulay, nullptr);
    for (int j = 1; j <= 4; ++j)
        for (int mu = -1; mu <= 1; ++mu) EXPECT_NEAR(std::abs(c.a->FRCPULK(mu, 1, 1, j, 2)), 0.0, 1e-12) << j;
    // A potential with a Fourier component does push; the window bands
    // (3 and 4) keep both kinds in their records.
    vplw[1] = cplx(0.2, 0.1);
    vplw[2] = std::conj(vplw[1]);
    pulay.vplw = vplw;
    INTVAR(1, 1, 0, *c.a, c.in, pulay, nullptr);
    double size = 0.0;
    for (int mu = -1; mu <= 1; ++mu) size = std::max(size, std::abs(c.a->FRCPULK(mu, 1, 1, 3, 2)));
    EXPECT_GT(size, 1e-6);
    std::vector<cplx> rec(6);
    unit16.read(1, rec);
    EXPECT_EQ(rec[1], cplx(3, 0));
    EXPECT_EQ(rec[3], c.a->FRCPULK(-1, 1, 1, 3, 2));
}

TEST_F(PlaneWaves, InterstitialForceIsTheDerivativeOfTheInterstitialEnergy) {
    // For one band, E(R) = sum_G rho(G) V(-G) with rho from the density sums;
    // the interstitial force term of that band is dE/dR of the atom (Bohr).
    std::vector<cplx> vplw(125);
    const Waves w;
    std::mt19937 g(3);
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    for (int i = 0; i < 125; ++i) {
        const auto& gv = w.g[static_cast<std::size_t>(i)];
        const int minus = w.index(-gv[0], -gv[1], -gv[2]);
        if (minus < i) continue;
        vplw[static_cast<std::size_t>(i)] = minus == i ? cplx(u(g), 0) : cplx(u(g), u(g));
        vplw[static_cast<std::size_t>(minus)] = std::conj(vplw[static_cast<std::size_t>(i)]);
    }
    const double alat = 2.0 * std::numbers::pi;
    auto energy = [&](double shift_x) {
        Case c(18, dir / "a");
        c.in.kpt = {{{0.25, -0.125, 0.0625}}};
        c.in.ibot = {2};  // band 1 alone, weight 2
        c.in.ratom[0][0] += shift_x;
        BND_TOSINT(1, 1, 0, *c.a, c.in);
        cplx e = 0.0;
        for (int i = 0; i < 125; ++i) {
            const auto& gv = w.g[static_cast<std::size_t>(i)];
            e += c.a->RHOPLW(i, 1, 1) * vplw[static_cast<std::size_t>(w.index(-gv[0], -gv[1], -gv[2]))];
        }
        return e.real() / 2.0;
    };
    Case c(18, dir / "b");
    c.in.kpt = {{{0.25, -0.125, 0.0625}}};
    c.in.keyt = 0;
    c.in.ibot = {2};
    for (int j = 1; j <= 4; ++j)
        for (int lm = 1; lm <= 4; ++lm) c.a->CLMB(lm, 1, 1, 1, j) = c.a->CLMBD(lm, 1, 1, 1, j);
    potpar::RecordFile unit16((dir / "u16").string(), 96, 4);
    const PulayInputs pulay{1, alat, &unit16, vplw};
    INTVAR(1, 1, 0, *c.a, c.in, pulay, nullptr);
    const cplx fm = c.a->FRCPULK(-1, 1, 1, 1, 2), fp = c.a->FRCPULK(1, 1, 1, 1, 2);
    const double fx = std::sqrt(0.5) * (fm - fp).real();  // back to Cartesian x
    const double h = 1e-5;
    const double numeric = (energy(h) - energy(-h)) / (2.0 * h * alat);
    EXPECT_GT(std::abs(numeric), 1e-4);
    EXPECT_NEAR(fx, numeric, 1e-6 * std::max(1.0, std::abs(numeric)));
}

// A real potential on the 125 plane waves: V(-G) = conj V(G).
std::vector<cplx> real_potential(const Waves& w, unsigned seed) {
    std::vector<cplx> v(125);
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    for (int i = 0; i < 125; ++i) {
        const auto& gv = w.g[static_cast<std::size_t>(i)];
        const int minus = w.index(-gv[0], -gv[1], -gv[2]);
        if (minus < i) continue;
        v[static_cast<std::size_t>(i)] = minus == i ? cplx(u(g), 0) : cplx(u(g), u(g));
        v[static_cast<std::size_t>(minus)] = std::conj(v[static_cast<std::size_t>(i)]);
    }
    return v;
}

// Coefficient (lm, atom, band j) of k-point ik in the tables of the tests below.
cplx coefficient(const std::vector<std::vector<cplx>>& coef, int natom, int ik, int lm, int at, int j) {
    return coef[static_cast<std::size_t>(ik - 1)][static_cast<std::size_t>((lm - 1) + 4 * ((at - 1) + natom * (j - 1)))];
}

// The potential energy of the bands of a Case's k-points with fixed
// coefficients, sum_k sum_j w(k, j) sum_{G,G'} conj psi(G') V(G' - G) psi(G),
// with the plane waves beyond NGTEI taken at k = 0 times the atom's phase
// at k, and atom `moved` shifted by h along `x` (units of ALAT): its higher
// plane waves move with it, and its explicit ones too when `low_moves`.
struct PotentialEnergy {
    Case& c;
    const std::vector<cplx>& vplw;
    const std::vector<std::vector<cplx>>& coef;
    std::function<double(int ik, int j)> weight;
    bool low_moves;

    static constexpr int ld = 4;
    using Tables = std::pair<std::vector<cplx>, std::vector<cplx>>;
    Tables tables(const std::array<double, 3>& q, int mode) const {
        std::vector<cplx> yl(static_cast<std::size_t>(ld * 19)), hk(numkernels::hk_index(c.env, 0, 0, 0, 19));
        std::array<double, 3> qc{};
        numkernels::LIB_YLMPHSUM(c.env, std::span<const double, 3>(q), mode, 0, qc, yl, ld, hk, {});
        return {yl, hk};
    }
    double operator()(int moved, int x_moved, double h) const {
        const int natom = c.basis.natom, nb = 4 * natom, ngtei = c.in.ngtei;
        const Tables zero = tables({0, 0, 0}, 1);
        double e = 0.0;
        for (int ik = 1; ik <= static_cast<int>(coef.size()); ++ik) {
            const auto& k = c.in.kpt[0][static_cast<std::size_t>(ik - 1)];
            const Tables at_k = tables(k, 0);
            for (int j = 1; j <= nb; ++j) {
                std::vector<cplx> psi(19);
                for (int at = 1; at <= natom; ++at) {
                    const auto r0 = c.in.ratom[static_cast<std::size_t>(at - 1)];
                    auto r = r0;
                    if (at == moved) r[static_cast<std::size_t>(x_moved)] += h;
                    for (int lm = 1; lm <= 4; ++lm) {
                        const int l = lm == 1 ? 0 : 1;
                        for (int ig = 0; ig <= c.env.channels[static_cast<std::size_t>(l)].count; ++ig) {
                            const auto& gv = c.w.g[static_cast<std::size_t>(ig)];
                            const bool low = ig <= ngtei;
                            const Tables& t = low ? at_k : zero;
                            const auto& pos = low && !low_moves ? r0 : r;
                            double arg = 0.0;
                            for (std::size_t x = 0; x < 3; ++x) arg += (k[x] + gv[x]) * pos[x];
                            psi[static_cast<std::size_t>(ig)] += coefficient(coef, natom, ik, lm, at, j) *
                                                                  t.first[static_cast<std::size_t>(lm - 1 + ld * ig)] *
                                                                  t.second[numkernels::hk_index(c.env, l, 0, 0, ig)] *
                                                                  std::polar(1.0, -2.0 * std::numbers::pi * arg);
                        }
                    }
                }
                cplx sum = 0.0;
                for (int g1 = 0; g1 <= 18; ++g1)
                    for (int g2 = 0; g2 <= 18; ++g2)
                        sum += std::conj(psi[static_cast<std::size_t>(g2)]) *
                               vplw[static_cast<std::size_t>(c.w.box.difference(g2, g1))] * psi[static_cast<std::size_t>(g1)];
                e += weight(ik, j) * sum.real();
            }
        }
        return e;
    }
};

// The higher plane waves of each envelope (beyond NGTEI) are taken at k = 0
// and carry the atom's phase at k, so a band's expansion is
//   psi(G) = sum_i c_i chi_i(k + G)                        G up to NGTEI,
//   psi(G) = sum_i c_i exp(-2 pi i k.R_i) chi_i(G)|_{k=0}   beyond,
// and its potential energy E = sum_{G,G'} conj psi(G') V(G' - G) psi(G),
// summed over the bands and k-points with their weights.  The high-wave
// force sums (unit 19 from the band sums, unit 20 from the force integrals,
// closed per panel) are dE/dR of each atom when only the high parts move
// with it: the terms where the gradient acts on the phases
// exp(-2 pi i (k + G).R) of the high parts, both the G part and the k part.
// Checked by finite differences with two atoms (the cross terms between
// them) at two general k-points, an s envelope cut off below the p one, in
// the first pass (every band filled, k-point weights) and in the second (the
// window bands with their occupations, coefficients read back from their
// records): the unit-20 integrals must carry the same weights as the band
// sums of unit 19, or the k part of the force belongs to another energy.
TEST_F(PlaneWaves, HighPlaneWaveForcesAreTheDerivativeOfTheEnergyOfTheHighParts) {
    for (int pass = 0; pass <= 1; ++pass) {
        const double alat = 2.0 * std::numbers::pi;
        const int ngtei = 6, natom = 2, nb = 8, ibot = pass == 0 ? nb + 1 : 3;
        Case c(ngtei, dir / (pass == 0 ? "a" : "b"), natom);
        c.env.channels[0].count = 12;  // s: 7 .. 12 beyond NGTEI; p: 7 .. 18
        c.in.kpt = {{{0.25, -0.125, 0.0625}, {-0.1875, 0.3125, 0.125}}};
        c.in.wkpt = {{0.7, 1.3}};
        c.in.ibot = {ibot};
        c.in.itop = {nb};
        const std::vector<cplx> vplw = real_potential(c.w, 17);
        // Coefficients (lm, atom, band) of each k-point; occupations of the
        // window bands.
        std::vector<std::vector<cplx>> coef(2);
        std::mt19937 g(23);
        std::uniform_real_distribution<double> u(-1, 1);
        for (auto& k : coef)
            for (int i = 0; i < 4 * natom * nb; ++i) k.push_back(cplx(u(g), u(g)));
        auto z = [&](int ik, int lm, int at, int j) { return coefficient(coef, natom, ik, lm, at, j); };
        const std::function<double(int, int)> weight = [&](int ik, int j) {
            if (j < ibot) return pass == 0 ? c.in.wkpt[0][static_cast<std::size_t>(ik - 1)] : 0.0;
            return c.a->WBND(j, ik);
        };
        for (int ik = 1; ik <= 2; ++ik)
            for (int j = ibot; j <= nb; ++j) {
                c.a->WBND(j, ik) = 0.5 + 0.4 * u(g);
                c.a->WBNDM(j, ik, 0) = 3.0 + u(g);  // density-of-states weights: not the energy's
            }
        auto load = [&](int ik) {
            for (int j = 1; j <= nb; ++j)
                for (int at = 1; at <= natom; ++at)
                    for (int lm = 1; lm <= 4; ++lm) c.a->CLMB(lm, at, 1, 1, j) = c.a->CLMBD(lm, at, 1, 1, j) = z(ik, lm, at, j);
        };
        // The second pass reads the window bands' coefficients and sphere terms
        // back from the records of the first.
        const int nw = std::max(nb - ibot + 1, 1);
        const std::size_t len = coefficient_record_length(c.basis, 1, nw);
        potpar::RecordFile unit15((dir / "u15").string(), static_cast<std::int64_t>(sizeof(cplx) * len), 2);
        potpar::RecordFile unit16((dir / "u16").string(), 96 * natom, 2 * nw);
        c.in.window_records = &unit15;
        if (pass == 1)
            for (int ik = 1; ik <= 2; ++ik) {
                load(ik);
                std::vector<cplx> rec;
                testing::pack_coefficients(*c.a, c.basis, 1, ibot, nb, rec);
                unit15.write(ik, rec);
                for (int b = 1; b <= nw; ++b) unit16.write((ik - 1) * nw + b, std::vector<cplx>(6 * natom));
            }

        const PulayInputs pulay{1, alat, &unit16, vplw};
        for (int ik = 1; ik <= 2; ++ik) {
            if (pass == 0) load(ik);
            else std::fill(c.a->CLMB.data.begin(), c.a->CLMB.data.end(), cplx(9.0, 9.0));
            BND_TOSINT(ik, 1, pass, *c.a, c.in);
            FRC_PULINT(ik, 1, pass, *c.a, c.in, pulay);  // the band terms are zero: only the integrals
        }
        PULEND(1, *c.a, c.in, pulay);

        const PotentialEnergy energy{c, vplw, coef, weight, false};
        const double h = 1e-5;
        double biggest = 0.0;
        for (int at = 1; at <= natom; ++at) {
            const cplx fm = c.a->FRCPUL(-1, at, 1, 1, 2), f0 = c.a->FRCPUL(0, at, 1, 1, 2), fp = c.a->FRCPUL(1, at, 1, 1, 2);
            const cplx cart[3] = {(fm - fp) / std::numbers::sqrt2, cplx(0, 1) * (fm + fp) / std::numbers::sqrt2, f0};
            for (int x = 0; x < 3; ++x) {
                const double numeric = (energy(at, x, h) - energy(at, x, -h)) / (2.0 * h * alat);
                biggest = std::max(biggest, std::abs(numeric));
                EXPECT_NEAR(cart[x].real(), numeric, 1e-6 * std::max(1.0, std::abs(numeric)))
                    << "pass " << pass << " atom " << at << " direction " << x;
                EXPECT_NEAR(cart[x].imag(), 0.0, 1e-12) << "pass " << pass << " atom " << at << " direction " << x;
            }
        }
        EXPECT_GT(biggest, 1e-2);
    }
}

// The whole interstitial force of the bands: the per-band terms (the
// gradient on the explicit plane waves, with the potential between them and
// the higher waves from the parameter stage's records) summed with the
// weights, plus the higher waves' terms at the end of each pass, is dE/dR of
// the bands' potential energy when everything moves with the atom.  The
// stage's records are made by its own routine from the same potential, so
// the check also holds the three pieces to one convention.  Without a
// window every band is filled in the first pass; with bands 3 .. 8 in the
// window they come back in the second pass with their occupations, their
// terms and coefficients read from the records of the first.
TEST_F(PlaneWaves, InterstitialForceOfExplicitAndHigherPlaneWavesIsTheDerivativeOfThePotentialEnergy) {
    const double alat = 2.0 * std::numbers::pi;
    const int ngtei = 6, natom = 2, nb = 8;
    for (int ibot : {nb + 1, 3}) {
        Case c(ngtei, dir / (ibot > nb ? "a" : "b"), natom);
        c.env.channels[0].count = 12;
        c.in.kpt = {{{0.25, -0.125, 0.0625}, {-0.1875, 0.3125, 0.125}}};
        c.in.wkpt = {{0.7, 1.3}};
        c.in.ibot = {ibot};
        c.in.itop = {nb};
        std::vector<cplx> vplw = real_potential(c.w, 29);
        std::vector<std::vector<cplx>> coef(2);
        std::mt19937 g(31);
        std::uniform_real_distribution<double> u(-1, 1);
        for (auto& k : coef)
            for (int i = 0; i < 4 * natom * nb; ++i) k.push_back(cplx(u(g), u(g)));
        for (int ik = 1; ik <= 2; ++ik)
            for (int j = ibot; j <= nb; ++j) {
                c.a->WBND(j, ik) = 0.5 + 0.4 * u(g);
                c.a->WBNDM(j, ik, 0) = 3.0 + u(g);
            }

        // The parameter stage's interstitial records (unit 18) of this basis.
        potpar::OrbitalSetup setup;
        setup.lmaxtmax = setup.lmaxbmax = 1;
        setup.sorts = {{1, 1, 0, 1.0, natom, 0.0, 0.0, 1}};
        setup.atom_sort.assign(static_cast<std::size_t>(natom), 0);
        setup.nkap = {1};
        setup.ek.resize({1, 1});
        setup.ek(0, 0) = c.env.energy[0];
        setup.allocate_tables();
        setup.sortpan(0, 0) = 1;
        for (int l = 0; l <= 1; ++l) setup.sbasis(l, 0, 0, 0) = 1;
        const potpar::BasisPositions positions = potpar::basis_positions(setup, 0);
        for (int at = 1; at <= natom; ++at)
            for (int lm = 1; lm <= 4; ++lm) ASSERT_EQ(positions(lm - 1, at - 1, 0, 0) + 1, c.basis.row(lm, at, 1, 1));
        potpar::InterstitialInput stage;
        stage.plane_waves = true;
        stage.envelopes = &c.env;
        stage.box = c.w.box;
        stage.vpwi = &vplw;
        stage.npw = 125;
        for (const auto& r : c.in.ratom) stage.positions.push_back({r[0], r[1], r[2]});
        const potpar::SphericalPotentialInput spheres;
        potpar::ParameterArrays parameters;
        potpar::SearchReport report;
        const potpar::StageContext ctx{setup, spheres, parameters, report, {}, nullptr};
        auto unit18 = potpar::create_interstitial_records((dir / "u18").string(), setup, stage, positions.nlmto);
        potpar::INTPAR(ctx, stage, positions, *unit18, 0);

        // The window bands' coefficients (unit 15) and terms (unit 16).
        const int nw = std::max(nb - ibot + 1, 1);
        potpar::RecordFile unit15((dir / "u15").string(),
                                  static_cast<std::int64_t>(sizeof(cplx) * coefficient_record_length(c.basis, 1, nw)), 2);
        potpar::RecordFile unit16((dir / "u16").string(), 96 * natom, 2 * nw);
        c.in.window_records = &unit15;
        const PulayInputs pulay{1, alat, &unit16, vplw};
        for (int ik = 1; ik <= 2; ++ik) {
            for (int j = 1; j <= nb; ++j)
                for (int at = 1; at <= natom; ++at)
                    for (int lm = 1; lm <= 4; ++lm)
                        c.a->CLMB(lm, at, 1, 1, j) = c.a->CLMBD(lm, at, 1, 1, j) = coefficient(coef, natom, ik, lm, at, j);
            if (ibot <= nb) {
                std::vector<cplx> rec;
                testing::pack_coefficients(*c.a, c.basis, 1, ibot, nb, rec);
                unit15.write(ik, rec);
            }
            INTVAR(ik, 1, 0, *c.a, c.in, pulay, unit18.get());
            BND_TOSINT(ik, 1, 0, *c.a, c.in);
            FRC_PULINT(ik, 1, 0, *c.a, c.in, pulay);
        }
        PULEND(1, *c.a, c.in, pulay);
        if (ibot <= nb) {
            c.scratch->BND_WRIREC1(1, *c.a);
            c.scratch->BND_WRIREC2(1, *c.a);
            std::fill(c.a->CLMB.data.begin(), c.a->CLMB.data.end(), cplx(9.0, 9.0));
            std::fill(c.a->FRCPULK.data.begin(), c.a->FRCPULK.data.end(), cplx(9.0, 9.0));
            for (int ik = 1; ik <= 2; ++ik) {
                BND_TOSINT(ik, 1, 1, *c.a, c.in);
                FRC_PULINT(ik, 1, 1, *c.a, c.in, pulay);
            }
            PULEND(1, *c.a, c.in, pulay);
        }

        const PotentialEnergy energy{c, vplw, coef,
                                     [&](int ik, int j) {
                                         return j < ibot ? c.in.wkpt[0][static_cast<std::size_t>(ik - 1)] : c.a->WBND(j, ik);
                                     },
                                     true};
        const double h = 1e-5;
        double biggest = 0.0;
        for (int at = 1; at <= natom; ++at) {
            const cplx fm = c.a->FRCPUL(-1, at, 1, 1, 2), f0 = c.a->FRCPUL(0, at, 1, 1, 2), fp = c.a->FRCPUL(1, at, 1, 1, 2);
            const cplx cart[3] = {(fm - fp) / std::numbers::sqrt2, cplx(0, 1) * (fm + fp) / std::numbers::sqrt2, f0};
            for (int x = 0; x < 3; ++x) {
                const double numeric = (energy(at, x, h) - energy(at, x, -h)) / (2.0 * h * alat);
                biggest = std::max(biggest, std::abs(numeric));
                EXPECT_NEAR(cart[x].real(), numeric, 1e-6 * std::max(1.0, std::abs(numeric)))
                    << "window from " << ibot << " atom " << at << " direction " << x;
                EXPECT_NEAR(cart[x].imag(), 0.0, 1e-12) << "window from " << ibot << " atom " << at << " direction " << x;
            }
        }
        EXPECT_GT(biggest, 1e-2);
    }
}

}  // namespace
}  // namespace bands

namespace bands {
namespace {

// The orbital terms of a block of states land in the rows of their orbitals,
// whether those follow each other (added in place) or not: the lower triangle
// of AINT and every plane wave of CPLW gain the sums over the states, the
// rest of the record keeps what it held.  Summed in place over many states
// (more than one block of the library's product) the sums may take another
// order, so each is checked to rounding: a few units in the last place of the
// magnitudes it adds up, whatever their order.  The states of several points
// added before the flush sum in the record as those of one.
TEST_F(PlaneWaves, OrbitalTermsLandInTheRowsOfTheirOrbitals) {
    const int n = 6, ngexp = 3;
    const std::size_t un = n, len = un * (un + ngexp + 1);
    std::mt19937 g(4);
    std::uniform_real_distribution<double> u(-1, 1);
    const auto random = [&](std::size_t count) {
        std::vector<cplx> v(count);
        for (cplx& x : v) x = cplx(u(g), u(g));
        return v;
    };
    // `points`: the k-points whose states are added one after the other
    // before the flush, each with states of its own.
    struct Layout {
        std::vector<int> rows;
        std::size_t ns;
        int points = 1;
    };
    const std::vector<Layout> layouts = {{{1, 2, 3}, 3},    {{0, 1, 2, 3, 4, 5}, 3}, {{4, 0, 2}, 3},    {{5}, 3},
                                         {{1, 2, 3}, 1000}, {{4, 0, 2}, 1000},       {{1, 2, 3}, 3, 3}, {{4, 0, 2}, 3, 3}};
    for (const auto& [rows, per_point, points] : layouts) {
        std::filesystem::create_directories(dir);
        potpar::RecordFile file((dir / "u19").string(), static_cast<std::int64_t>(16 * len), 2);
        const std::vector<cplx> start = random(len);
        file.write(2, start);
        const std::size_t no = rows.size(), ns = per_point * static_cast<std::size_t>(points);
        const std::vector<cplx> q = random(no * ns), c = random(no * ns), partner = random((ngexp + 1) * ns);
        PlaneWaveBandSums sums;
        for (int k = 0; k < points; ++k) {
            const std::size_t s0 = per_point * static_cast<std::size_t>(k);
            sums.add_orbital_terms(file, 2, n, ngexp, rows, per_point, q.data() + no * s0, c.data() + no * s0,
                                   partner.data() + (ngexp + 1) * s0);
        }
        BandArrayCounts counts;
        BandPassArrays a(counts);
        PlaneWaveSumInputs in;
        sums.flush(a, in);
        std::vector<cplx> got(len);
        file.read(2, got);
        std::vector<cplx> want = start;
        std::vector<double> size(len);
        for (std::size_t i = 0; i < len; ++i) size[i] = std::abs(start[i]);
        const auto add = [&](std::size_t i, cplx term) {
            want[i] += term;
            size[i] += std::abs(term);
        };
        for (std::size_t x = 0; x < no; ++x)
            for (std::size_t s = 0; s < ns; ++s) {
                const std::size_t rx = static_cast<std::size_t>(rows[x]);
                for (std::size_t y = 0; y < no; ++y)
                    if (rows[y] <= rows[x]) add(rx + un * static_cast<std::size_t>(rows[y]), q[x + no * s] * c[y + no * s]);
                for (std::size_t gg = 0; gg <= ngexp; ++gg)
                    add(un * un + rx + un * gg, q[x + no * s] * partner[gg + (ngexp + 1) * s]);
            }
        const double eps = std::numeric_limits<double>::epsilon();
        for (std::size_t i = 0; i < len; ++i)
            EXPECT_LE(std::abs(got[i] - want[i]), 4.0 * eps * static_cast<double>(ns + 1) * size[i])
                << rows.size() << " states " << ns << " " << i;
        file.remove();
    }
}

}  // namespace
}  // namespace bands
