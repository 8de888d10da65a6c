// Symmetrisation of the band sums: the identity leaves everything as it is,
// a second application changes nothing, inversion pairs +G and -G and the
// two atoms it exchanges, a rotation repeated with a translation averages
// the atoms the translation exchanges, and a rotation that takes a plane wave off the
// lattice stops the run.
#include "bands/band_symmetrisation.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "kernels/specfun.h"
#include "numkernels/space_group.h"
#include "potpar/complex_product.h"
#include "scfsetup/plane_waves.h"
#include "supercell_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace bands {
namespace {

// Table entries: 1 identity, 2 inversion, 3 a rotation by 45 degrees about z,
// 4 that rotation times the inversion, 5 a full complex matrix per l (with a
// zero in each l = 1 row), 6 that matrix times the inversion, 7 the rows of 5
// in reverse order with alternating signs, 8 the identity's rows reversed
// and signed with a rounding error of 1e-17 in every other element (as a
// two-fold rotation's table holds it).
harmonics::RotationData rotation_table() {
    harmonics::RotationData r;
    r.U.assign(static_cast<std::size_t>(r.nlmbg()) * 48, 0.0);
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int l = 0; l <= 3; ++l) {
        const double parity = l % 2 == 0 ? 1.0 : -1.0;
        for (int m = -l; m <= l; ++m) {
            const auto i = static_cast<std::size_t>(harmonics::lblock_index(l, m, m));
            r.u(1)[i] = 1.0;
            r.u(2)[i] = parity;
            r.u(3)[i] = std::polar(1.0, -m * std::numbers::pi / 4);
            r.u(4)[i] = parity * r.u(3)[i];
            for (int p = -l; p <= l; ++p) {
                const auto j = static_cast<std::size_t>(harmonics::lblock_index(l, m, p));
                r.u(5)[j] = l == 1 && p == -m ? cplx{} : cplx(u(g), u(g));
                r.u(6)[j] = parity * r.u(5)[j];
            }
        }
    }
    for (int l = 0; l <= 3; ++l)
        for (int m = -l; m <= l; ++m)
            for (int p = -l; p <= l; ++p) {
                const auto j = static_cast<std::size_t>(harmonics::lblock_index(l, m, p));
                const double sign = (m + l) % 2 == 0 ? 1.0 : -1.0;
                r.u(7)[j] = sign * r.u(5)[static_cast<std::size_t>(harmonics::lblock_index(l, -m, p))];
                r.u(8)[j] = p == -m ? cplx(sign) : cplx(1e-17 * u(g), 1e-17 * u(g));
            }
    return r;
}

// The seven plane waves 0, +-x, +-y, +-z of a simple-cubic box.
scfsetup::PlaneWaves seven_waves() {
    scfsetup::PlaneWaves pw;
    pw.NPLW = 6;
    pw.h = {1, 1, 1};
    pw.INDG.assign(27, -1);
    const std::array<std::array<int, 3>, 7> g{{{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    for (int i = 0; i < 7; ++i) {
        pw.GPLW.push_back({double(g[i][0]), double(g[i][1]), double(g[i][2])});
        pw.INDG[pw.box_index(g[i])] = i;
    }
    return pw;
}

struct Sym : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sym_" + std::to_string(::getpid()));
    BandArrayCounts counts;
    std::unique_ptr<BandPassArrays> a;
    PanelBasis basis;
    ScratchLayout layout;
    std::unique_ptr<BandScratchFiles> scratch;
    harmonics::RotationData rot = rotation_table();
    numkernels::SpaceGroup group;
    scfsetup::PlaneWaves pw = seven_waves();
    SymmetrisationInputs in;
    BandArray<cplx> rhopws;

    void SetUp() override {
        std::filesystem::create_directories(dir);
        counts.natom = 2;
        counts.nsort = 1;
        counts.lmaxb = {1};
        counts.lmaxt = {1};
        counts.lmaxv = {1};
        counts.nband = {2};
        counts.nboff = {0};
        counts.nplw = 6;
        a = std::make_unique<BandPassArrays>(counts);
        a->BND_ALLOCATE('A', 1);
        basis.resize(2, 1, 1, 1);
        basis.is = {1, 1};
        basis.lmaxb = {1};
        basis.lmaxt = {1};
        for (int at = 1; at <= 2; ++at)
            for (int l = 0; l <= 1; ++l) basis.set_basis(l, at, 1, true);
        layout.natom = 2;
        layout.nband = {2};
        layout.is = {1, 1};
        layout.lmaxb = {1};
        layout.lmaxt = {1};
        layout.nplw = 6;
        scratch = std::make_unique<BandScratchFiles>(layout, dir / "u21", dir / "u19", dir / "u20");
        scratch->BND_NULFILES(1, 0, *a);
        // Random density records, forces and pseudo-density.
        std::mt19937 g(5);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int at = 1; at <= 2; ++at) {
            for (auto* d : {&a->DENBB, &a->DENBV, &a->DENVB, &a->DENVV})
                for (int r = 1; r <= 4; ++r)
                    for (int c = 1; c <= 4; ++c) (*d)(r, c, at) = cplx(u(g), u(g));
            scratch->write_density(scratch->denrec(1, 1, at, 1, 1, 1, 0), at, *a);
            for (int m = -1; m <= 1; ++m) a->FRCPUL(m, at, 1, 1, 1) = cplx(u(g), u(g));
        }
        for (int ig = 0; ig <= 6; ++ig) a->RHOPLW(ig, 1, 1) = cplx(u(g), u(g));
        group.natom = 2;
        in = {&layout, scratch.get(), {&basis}, &group, &rot, {}, &pw, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void use_group(std::vector<int> entries, std::vector<int> images) {
        group.NGRP = static_cast<int>(entries.size());
        group.IRGRP = entries;
        group.IPATOM = images;
        group.USPINGRP.clear();
        for (std::size_t i = 0; i < entries.size(); ++i) group.USPINGRP.insert(group.USPINGRP.end(), {1, 0, 0, 1});
        in.trans.assign(entries.size(), {0, 0, 0});
    }
    std::vector<cplx> records() {
        std::vector<cplx> all;
        for (int at = 1; at <= 2; ++at) {
            scratch->read_density(scratch->denrec(1, 1, at, 1, 1, 1, 0), at, *a);
            for (auto* d : {&a->DENBB, &a->DENBV, &a->DENVB, &a->DENVV})
                for (int r = 1; r <= 4; ++r)
                    for (int c = 1; c <= 4; ++c) all.push_back((*d)(r, c, at));
        }
        return all;
    }
    // 2 pi t . G' for plane wave ig and operation op, G' the rotated wave.
    double translation_angle(int ig, int op) const {
        const auto& g = pw.GPLW[static_cast<std::size_t>(ig)];
        double gx = 0, gy = 0, gz = 0;
        const auto u = rot.u(group.irgrp(op)).subspan(static_cast<std::size_t>(harmonics::lblock_offset(1)), 9);
        kernels::LIB_ROTVEC(g[0], g[1], g[2], gx, gy, gz, u, 2);
        const auto& t = in.trans[static_cast<std::size_t>(op - 1)];
        return 2.0 * std::numbers::pi * (t[0] * gx + t[1] * gy + t[2] * gz);
    }
    static double distance(const std::vector<cplx>& x, const std::vector<cplx>& y) {
        double d = 0;
        for (std::size_t i = 0; i < x.size(); ++i) d = std::max(d, std::abs(x[i] - y[i]));
        return d;
    }
};

TEST_F(Sym, TheIdentityChangesNothing) {
    use_group({1}, {1, 2});
    const auto before = records();
    const auto forces = a->FRCPUL.data;
    BND_SYMTOS(0, *a, in, rhopws);
    EXPECT_LT(distance(records(), before), 1e-15);
    EXPECT_LT(distance(a->FRCPUL.data, forces), 1e-15);
    EXPECT_LT(distance(rhopws.data, a->RHOPLW.data), 1e-15);
}

TEST_F(Sym, InversionAveragesPartnersAndIsIdempotent) {
    use_group({1, 2}, {1, 2, 2, 1});  // inversion exchanges the two atoms
    BND_SYMTOS(0, *a, in, rhopws);
    const auto once = records();
    // The density of +x and -x are averaged: rho(+x) = rho(-x).
    EXPECT_NEAR(std::abs(rhopws(1, 1, 1) - rhopws(2, 1, 1)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(rhopws(1, 1, 1) - (a->RHOPLW(1, 1, 1) + a->RHOPLW(2, 1, 1)) / 2.0), 0.0, 1e-15);
    // The s-s elements of the two atoms are equal; an s-p element changes
    // sign between them.
    scratch->read_density(scratch->denrec(1, 1, 1, 1, 1, 1, 0), 1, *a);
    const cplx ss1 = a->DENVV(1, 1, 1), sp1 = a->DENVV(1, 2, 1);
    scratch->read_density(scratch->denrec(1, 1, 2, 1, 1, 1, 0), 2, *a);
    EXPECT_NEAR(std::abs(a->DENVV(1, 1, 2) - ss1), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(a->DENVV(1, 2, 2) + sp1), 0.0, 1e-15);
    const auto forces = a->FRCPUL.data;
    a->RHOPLW.data = rhopws.data;
    BND_SYMTOS(0, *a, in, rhopws);
    EXPECT_LT(distance(records(), once), 1e-14);
    EXPECT_LT(distance(a->FRCPUL.data, forces), 1e-14);
    EXPECT_LT(distance(rhopws.data, a->RHOPLW.data), 1e-14);
}

// A supercell's group repeats each rotation with every translation that
// exchanges its atoms: identity and inversion, each once on its own and
// once with the translation that swaps the two atoms.  Every atom then
// holds the mean of both atoms' blocks, kept for even l1 + l2 and cancelled
// by the inversion for odd l1 + l2.
TEST_F(Sym, RotationsRepeatedWithTranslationsAverageTheAtomsTheyExchange) {
    const auto before = records();
    use_group({1, 1, 2, 2}, {1, 2, 2, 1, 1, 2, 2, 1});
    BND_SYMTOS(0, *a, in, rhopws);
    const auto after = records();
    const std::size_t per_atom = before.size() / 2;
    for (std::size_t i = 0; i < per_atom; ++i) {
        const int r = static_cast<int>(i % 16 % 4), c = static_cast<int>(i % 16 / 4);  // compound L - 1
        const int parity = (r >= 1) + (c >= 1);  // l of L = 1 is 0, of L = 2..4 is 1
        const cplx mean = parity % 2 == 0 ? (before[i] + before[i + per_atom]) / 2.0 : cplx{};
        EXPECT_NEAR(std::abs(after[i] - mean), 0.0, 1e-15) << i;
        EXPECT_NEAR(std::abs(after[i + per_atom] - mean), 0.0, 1e-15) << i;
    }
}

// Where the group takes each plane wave is kept between passes and made
// anew once the translations or the group differ.
TEST_F(Sym, PlaneWaveImagesAreKeptBetweenPassesAndRemadeForOtherOperations) {
    std::unique_ptr<PlaneWaveImages> images;
    in.images = &images;
    use_group({1, 2}, {1, 2, 2, 1});
    BND_SYMTOS(0, *a, in, rhopws);
    ASSERT_TRUE(images);
    EXPECT_EQ(images->image(1, 2), 2);  // the inversion takes +x to -x
    // What the step-function product asks before it uses the images: the
    // list they were made for, and no other.
    EXPECT_EQ(images->operations(), 2);
    scfsetup::PlaneWaves other = seven_waves();
    EXPECT_TRUE(images->made_for(other));
    other.GPLW[3][0] += 1.0;
    EXPECT_FALSE(images->made_for(other));
    other = seven_waves();
    other.NPLW = 5;
    EXPECT_FALSE(images->made_for(other));
    const PlaneWaveImages* first = images.get();
    a->RHOPLW(1, 1, 1) = cplx(2.0, 1.0);
    BND_SYMTOS(0, *a, in, rhopws);
    EXPECT_EQ(images.get(), first);
    EXPECT_NEAR(std::abs(rhopws(1, 1, 1) - (a->RHOPLW(1, 1, 1) + a->RHOPLW(2, 1, 1)) / 2.0), 0.0, 1e-15);
    // The inversion with a quarter translation along x: -x enters with the
    // phase exp(2 pi i t . (-x)).
    in.trans[1] = {0.25, 0.0, 0.0};
    BND_SYMTOS(0, *a, in, rhopws);
    EXPECT_NE(images.get(), first);
    const cplx phase = std::polar(1.0, -std::numbers::pi / 2);
    EXPECT_NEAR(std::abs(rhopws(1, 1, 1) - (a->RHOPLW(1, 1, 1) + phase * a->RHOPLW(2, 1, 1)) / 2.0), 0.0, 1e-15);
    use_group({1}, {1, 2});
    BND_SYMTOS(0, *a, in, rhopws);
    EXPECT_LT(distance(rhopws.data, a->RHOPLW.data), 1e-15);
}

// The phases of the images: cos and sin of 2 pi t . G', G' the rotated
// plane wave, to the bit (the sign of a zero imaginary part included),
// whether no operation has a translation (only the signs of the zeros are
// kept) or one has (the table of phases is kept).
TEST_F(Sym, PhasesOfThePlaneWaveImagesAreThoseOfTheirTranslations) {
    use_group({1, 2}, {1, 2, 2, 1});
    for (int translated = 0; translated < 2; ++translated) {
        in.trans[0] = {-0.0, -0.0, -0.0};
        in.trans[1] = {translated ? 0.25 : 0.0, 0.0, 0.0};
        const PlaneWaveImages images(in);
        int negative_zeros = 0;
        for (int ig = 0; ig <= 6; ++ig)
            for (int op = 1; op <= 2; ++op) {
                const double arg = translation_angle(ig, op);
                const cplx expected(std::cos(arg), std::sin(arg)), phase = images.phase(ig, op);
                EXPECT_EQ(std::memcmp(&phase, &expected, sizeof(cplx)), 0) << translated << " " << ig << " " << op;
                negative_zeros += phase.imag() == 0.0 && std::signbit(phase.imag());
            }
        EXPECT_GT(negative_zeros, 0);
    }
}

// The pseudo-density averaged over the group, written out plainly: each
// operation's spin factor times its phase times the image's coefficient,
// summed from zero over the operations in order and divided by their number.
// Without translations the factors are 1 and the coefficients are added as
// they are; the bits, the signs of zeros included, stay those of the plain
// sum, with and without translations.
TEST_F(Sym, PseudoDensityIsThePlainAverageToTheBit) {
    use_group({1, 2, 8}, {1, 2, 2, 1, 1, 2});
    // Zeros of both signs, and terms far below the others, whose sums
    // depend on the order they are added in.
    a->RHOPLW(0, 1, 1) = cplx(1.0, -1.0);
    a->RHOPLW(1, 1, 1) = cplx(-0.0, 0.0);
    a->RHOPLW(2, 1, 1) = cplx(-0.0, -0.0);
    a->RHOPLW(3, 1, 1) = cplx(0.0, -0.0);
    a->RHOPLW(4, 1, 1) = cplx(0.0, -0.5);
    a->RHOPLW(5, 1, 1) = cplx(1.0, 0.5);
    a->RHOPLW(6, 1, 1) = cplx(6e-17, -6e-17);
    for (int translated = 0; translated < 2; ++translated) {
        in.trans[1] = {translated ? 0.25 : 0.0, 0.0, 0.0};
        in.trans[2] = {translated ? 0.5 : 0.0, 0.0, 0.0};
        const PlaneWaveImages images(in);
        ASSERT_EQ(images.unit_phases(), translated == 0);
        BND_SYMTOS(0, *a, in, rhopws);
        for (int ig = 0; ig <= 6; ++ig) {
            cplx sum{};
            for (int op = 1; op <= 3; ++op)
                sum += potpar::product(potpar::product(cplx(1.0, 0.0), images.phase(ig, op)), a->RHOPLW(images.image(ig, op), 1, 1));
            sum /= 3.0;
            const cplx got = rhopws(ig, 1, 1);
            EXPECT_EQ(std::memcmp(&got, &sum, sizeof(cplx)), 0) << translated << " " << ig << " " << got << " " << sum;
        }
    }
}

// A supercell's group repeats each rotation with its translations: the
// images keep one class per rotation (its image and the sum of its phases),
// every operation still answers its own phase, and the pseudo-density is the
// plain average over the operations to rounding.
TEST_F(Sym, RepeatedRotationsShareTheirImagesAndGiveThePlainAveragePseudoDensity) {
    struct Case {
        std::vector<std::array<double, 3>> trans;
        bool shared;  // every class the same translations: one phase sum per wave
    };
    const std::vector<Case> cases{
        {{{0, 0, 0}, {0.5, 0.0, 0.0}, {0, 0, 0}, {0.5, 0.0, 0.0}, {0.5, 0.0, 0.0}, {0, 0, 0}}, true},
        {{{0, 0, 0}, {0.5, 0.0, 0.0}, {0, 0, 0}, {0.5, 0.0, 0.0}, {0.25, 0.0, 0.0}, {0.75, 0.0, 0.0}}, false},
    };
    for (const Case& c : cases) {
        use_group({1, 1, 2, 2, 8, 8}, {1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1});
        in.trans = c.trans;
        const PlaneWaveImages images(in);
        ASSERT_EQ(images.classes(), 3);
        EXPECT_EQ(images.shared_translations(), c.shared);
        for (int op = 1; op <= 6; ++op) EXPECT_EQ(images.class_of(op), (op - 1) / 2);
        BND_SYMTOS(0, *a, in, rhopws);
        for (int ig = 0; ig <= 6; ++ig) {
            cplx sum{};
            for (int op = 1; op <= 6; ++op) {
                const cplx phase = std::polar(1.0, translation_angle(ig, op));
                EXPECT_LT(std::abs(images.phase(ig, op) - phase), 1e-15) << ig << " " << op;
                sum += phase * a->RHOPLW(images.image(ig, op), 1, 1);
            }
            EXPECT_LT(std::abs(rhopws(ig, 1, 1) - sum / 6.0), 1e-15) << c.shared << " " << ig;
        }
    }
}

// The average of the one-centre blocks written out plainly: per class of
// operations with one rotation the source blocks summed, the right factor's
// product and then the left's summed over every element of the l blocks in
// order from zero, each complex product as the symmetrisation forms it, and
// the classes added one after the other.  Zero rotation elements add nothing
// to these sums, so the sparse rotations must give the same bits; so must
// the operations that repeat an earlier rotation up to the parity of l.
std::vector<cplx> plain_average(const std::vector<cplx>& before, const numkernels::SpaceGroup& group,
                                const harmonics::RotationData& rot) {
    using potpar::ComplexPair;
    const int n = 4, natom = 2, nblock = 4;
    const auto l_of = [](int lm) { return lm == 0 ? 0 : 1; };
    const auto el = [](int r, int c) { return static_cast<std::size_t>(c + n * r); };  // by rows, as records() lists them
    std::vector<cplx> after(before.size());
    for (int at = 1; at <= natom; ++at)
        for (int b = 0; b < nblock; ++b) {
            std::vector<cplx> t(16);
            std::vector<int> done;
            for (int op = 1; op <= group.NGRP; ++op) {
                const int entry = group.irgrp(op);
                if (std::find(done.begin(), done.end(), entry) != done.end()) continue;
                done.push_back(entry);
                std::vector<cplx> s(16);
                for (int o = op; o <= group.NGRP; ++o)
                    if (group.irgrp(o) == entry) {
                        const std::size_t from = static_cast<std::size_t>(16 * (b + nblock * (group.ipatom(at, o) - 1)));
                        for (std::size_t k = 0; k < 16; ++k) s[k] += before[from + k];
                    }
                const auto d = [&](int lm, int pm) {  // D(l)(m, p) of compound indices in one l block
                    const int l = l_of(lm);
                    return rot.u(entry)[static_cast<std::size_t>(harmonics::lblock_index(l, lm - l * (l + 1), pm - l * (l + 1)))];
                };
                std::vector<cplx> half(16);
                for (int r = 0; r < n; ++r)
                    for (int c = 0; c < n; ++c) {
                        ComplexPair acc{};
                        for (int p = 0; p < n; ++p)
                            if (l_of(p) == l_of(c))
                                acc += potpar::times(s[el(r, p)], potpar::real_part_pair(d(c, p)),
                                                     potpar::imaginary_part_pair(d(c, p)));
                        half[static_cast<std::size_t>(r + n * c)] = potpar::as_complex(acc);
                    }
                const cplx w = 1.0 / static_cast<double>(group.NGRP);
                for (int c = 0; c < n; ++c)
                    for (int r = 0; r < n; ++r) {
                        ComplexPair acc{};
                        for (int p = 0; p < n; ++p)
                            if (l_of(p) == l_of(r))
                                acc += potpar::times(half[static_cast<std::size_t>(p + n * c)], potpar::real_part_pair(std::conj(d(r, p))),
                                                     potpar::imaginary_part_pair(std::conj(d(r, p))));
                        cplx& x = t[el(r, c)];
                        x = potpar::as_complex(ComplexPair{x.real(), x.imag()} +
                                               potpar::times(potpar::as_complex(acc), potpar::real_part_pair(w), potpar::imaginary_part_pair(w)));
                    }
            }
            std::copy(t.begin(), t.end(), after.begin() + 16 * (b + nblock * (at - 1)));
        }
    return after;
}

// Groups whose operations repeat earlier rotations times the inversion, with
// the atoms kept, exchanged by the inversion, and with every rotation
// repeated with a translation that exchanges the atoms, or whose rotations'
// rows are those of another in another order and sign: the one-centre blocks
// are those of the plain average to the bit.  A rotation that repeats a
// sparser one up to rounding errors takes that one's block: the average
// agrees to the rounding.
TEST_F(Sym, RepeatedRotationsGiveThePlainAverageToTheBit) {
    struct Case {
        const char* name;
        std::vector<int> entries, images;
        double tolerance = 0.0;  // 0: to the bit
    };
    const std::vector<Case> cases = {
        {"atoms kept", {1, 5, 3, 2, 6, 4}, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}},
        {"inversion exchanges", {1, 5, 3, 2, 6, 4}, {1, 2, 1, 2, 1, 2, 2, 1, 2, 1, 2, 1}},
        {"with translations", {1, 1, 5, 5, 2, 2, 6, 6}, {1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1}},
        {"repeat before its base", {6, 1, 5, 2}, {1, 2, 2, 1, 1, 2, 2, 1}},
        {"rows reordered", {5, 7, 6, 1}, {1, 2, 1, 2, 1, 2, 1, 2}},
        {"rounding errors", {8, 5, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, 1e-15},
    };
    layout.nplw = -1;  // rotation 5 takes no plane wave to the lattice
    const auto start = records();
    for (const Case& c : cases) {
        std::size_t next = 0;  // records() lists the blocks by rows
        for (int at = 1; at <= 2; ++at) {
            for (auto* d : {&a->DENBB, &a->DENBV, &a->DENVB, &a->DENVV})
                for (int r = 1; r <= 4; ++r)
                    for (int k = 1; k <= 4; ++k) (*d)(r, k, at) = start[next++];
            scratch->write_density(scratch->denrec(1, 1, at, 1, 1, 1, 0), at, *a);
        }
        use_group(c.entries, c.images);
        BND_SYMTOS(0, *a, in, rhopws);
        const auto got = records(), want = plain_average(start, group, rot);
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (c.tolerance > 0.0) {
                EXPECT_NEAR(std::abs(got[i] - want[i]), 0.0, c.tolerance) << c.name << " " << i;
                continue;
            }
            EXPECT_EQ(got[i].real(), want[i].real()) << c.name << " " << i;
            EXPECT_EQ(got[i].imag(), want[i].imag()) << c.name << " " << i;
        }
    }
}

TEST_F(Sym, APlaneWaveOffTheLatticeStopsTheRun) {
    use_group({1, 3}, {1, 2, 1, 2});  // 45 degrees about z: (1, 0, 0) has no image
    auto r = engine::testing::run_until_stop([&] { BND_SYMTOS(0, *a, in, rhopws); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "<BND_SYMTOS>: ROTATED PLANE WAVE OFF THE LATTICE");
    EXPECT_NE(r.printed.find("plane wave 1"), std::string::npos) << r.printed;
}

// The 8-atom fcc cell's group (48 rotations times 8 translations), its
// lattice given by vectors that are not a symmetric matrix: the images of
// every plane wave of a sphere under each operation are the rotated waves
// found in the list by their coordinates, each operation has the phase of
// its translation at the image, and each class the sum of its operations'
// phases.
TEST(PlaneWaveImagesOfASupercell, ImagesAndPhasesAreThoseOfTheRotatedWaves) {
    const lattice::Mat3 a{{{0, 1, 1}, {1, 0, 1}, {2, 2, 2}}};
    const scfsetup::GroupSetup g = bands::testing::supercell_group(a);
    ASSERT_EQ(g.group.NGRP, 48 * 8);
    // The reciprocal basis, b_j . a_i = 1 for i = j, else 0.
    const auto cross = [](const lattice::Vec3& x, const lattice::Vec3& y) {
        return lattice::Vec3{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    };
    const auto dot = [](const lattice::Vec3& x, const lattice::Vec3& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const double volume = dot(a[0], cross(a[1], a[2]));
    std::array<lattice::Vec3, 3> b{};
    for (std::size_t j = 0; j < 3; ++j) {
        const lattice::Vec3 c = cross(a[(j + 1) % 3], a[(j + 2) % 3]);
        for (std::size_t x = 0; x < 3; ++x) b[j][x] = c[x] / volume;
    }
    // Every wave up to |G| = 2 (its coordinates a_i . G at most 7 in size).
    scfsetup::PlaneWaves pw;
    pw.h = {8, 8, 8};
    pw.INDG.assign(17 * 17 * 17, -1);
    for (int m1 = -8; m1 <= 8; ++m1)
        for (int m2 = -8; m2 <= 8; ++m2)
            for (int m3 = -8; m3 <= 8; ++m3) {
                lattice::Vec3 gv{};
                for (std::size_t x = 0; x < 3; ++x) gv[x] = m1 * b[0][x] + m2 * b[1][x] + m3 * b[2][x];
                if (dot(gv, gv) > 4.0) continue;
                pw.INDG[pw.box_index({m1, m2, m3})] = static_cast<int>(pw.GPLW.size());
                pw.GPLW.push_back(gv);
            }
    pw.NPLW = static_cast<int>(pw.GPLW.size()) - 1;
    ASSERT_GT(pw.NPLW, 60);
    ScratchLayout layout;
    layout.natom = 8;
    layout.nplw = pw.NPLW;
    SymmetrisationInputs in;
    in.layout = &layout;
    in.group = &g.group;
    in.rotations = &g.rot;
    in.plane_waves = &pw;
    for (std::size_t c = 0; c < 3; ++c) in.rbas[c] = {a[c][0], a[c][1], a[c][2]};
    // The translations as the group lists them; with every operation's moved
    // by a lattice vector of its own (the same phases for every plane wave),
    // so the classes still share their translations; and with the first
    // class's moved by (1/2, 0, 0), which is no translation of the cell, so
    // that class's translations are others.
    enum class Moved { no, by_lattice_vectors, first_class_off_the_lattice };
    for (const Moved moved : {Moved::no, Moved::by_lattice_vectors, Moved::first_class_off_the_lattice}) {
        in.trans.clear();
        for (int op = 1; op <= g.group.NGRP; ++op) {
            auto t = g.group.taugrp(op);
            if (moved == Moved::by_lattice_vectors)
                for (std::size_t x = 0; x < 3; ++x) t[x] += a[static_cast<std::size_t>(op % 3)][x] * (op % 2 == 0 ? 1.0 : -2.0);
            if (moved == Moved::first_class_off_the_lattice && g.group.irgrp(op) == g.group.irgrp(1))
                t[0] += 0.5;
            in.trans.push_back(t);
        }
        const PlaneWaveImages images(in);
        EXPECT_EQ(images.classes(), 48);
        EXPECT_EQ(images.shared_translations(), moved != Moved::first_class_off_the_lattice);
        std::vector<cplx> class_sum(static_cast<std::size_t>(images.classes()));
        for (int ig = 0; ig <= pw.NPLW; ++ig) {
            std::fill(class_sum.begin(), class_sum.end(), cplx{});
            for (int op = 1; op <= g.group.NGRP; ++op) {
                const auto& gv = pw.GPLW[static_cast<std::size_t>(ig)];
                lattice::Vec3 r{};
                kernels::LIB_ROTVEC(gv[0], gv[1], gv[2], r[0], r[1], r[2],
                                    g.rot.u(g.group.irgrp(op)).subspan(static_cast<std::size_t>(harmonics::lblock_offset(1)), 9), 2);
                int found = -1;
                for (int j = 0; j <= pw.NPLW; ++j) {
                    const auto& w = pw.GPLW[static_cast<std::size_t>(j)];
                    if (std::abs(w[0] - r[0]) + std::abs(w[1] - r[1]) + std::abs(w[2] - r[2]) < 1e-8) found = j;
                }
                ASSERT_GE(found, 0) << ig << " " << op;
                EXPECT_EQ(images.image(ig, op), found) << ig << " " << op;
                const cplx phase = std::polar(1.0, 2.0 * std::numbers::pi * dot(in.trans[static_cast<std::size_t>(op - 1)], r));
                EXPECT_LT(std::abs(images.phase(ig, op) - phase), 1e-13) << ig << " " << op;
                class_sum[static_cast<std::size_t>(images.class_of(op))] += phase;
            }
            for (int k = 0; k < images.classes(); ++k)
                EXPECT_LT(std::abs(images.class_phase(ig, k) - class_sum[static_cast<std::size_t>(k)]), 1e-12) << ig << " " << k;
        }
    }
}

}  // namespace
}  // namespace bands
