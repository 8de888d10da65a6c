// The density-matrix mixer of the tight-binding loops: its iteration
// protocol, the first Broyden step as the linear mix of input and output,
// the blocks rebuilt by symmetry, the occupation matrices and the report.

#include "flex/mixden.h"

#include "engine/testing/scratch_folder_test.h"
#include "numtext/numtext.h"

#include <gtest/gtest.h>

#include <random>

namespace flex {
namespace {

class Mixden : public engine::testing::ScratchFolderTest {
protected:
    Mixden() : ScratchFolderTest("flex_mixden") {}

    // One atom with s and p in the basis, two spins; entries 0 (the atom)
    // and 1 mixed, entry 2 the image of entry 1 under a twofold axis.
    MixdenSetup setup(int nbroy = 15) {
        MixdenSetup s;
        s.nbroy = nbroy;
        s.history = dir / "case.scr22";
        s.tb = {{true, true}};
        s.lmax = {1};
        s.sort_label = {"Fe"};
        s.valence = 8.0;
        s.env.atom_of = {{1, 1, 1}};
        s.env.flag = {{1, 1, -1}};
        s.env.image = {{{0, 1, 2}}, {{0, 2, 1}}};
        s.atom_map = {{1}, {1}};
        std::vector<cplx> identity(10, 0.0), c2(10, 0.0);  // l-blocked up to l = 1
        identity[0] = c2[0] = 1.0;
        for (int m = -1; m <= 1; ++m) {
            identity[static_cast<std::size_t>(1 + (m + 1) * 4)] = 1.0;
            c2[static_cast<std::size_t>(1 + (m + 1) * 4)] = m == 0 ? 1.0 : -1.0;  // exp(-i m pi)
        }
        s.rotation = {identity, c2};
        return s;
    }
    static DensityMatrix random(unsigned seed) {
        DensityMatrix d;
        d.allocate(4, 1, 3, 2, 1);
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        for (cplx& z : d.v) z = {u(gen), u(gen)};
        return d;
    }
};

int lm(int l, int m) { return l * l + l + m + 1; }

TEST_F(Mixden, FirstStepMixesInputAndOutputLinearly) {
    DensityMatrixMixer mixer(setup());
    DensityMatrix A = random(1);
    const DensityMatrix start = A;
    mixer.MIXDEN(1, 1, A, nullptr);  // the first iteration is never mixed
    EXPECT_EQ(mixer.lbroy(), -1);
    EXPECT_EQ(A.v, start.v);
    mixer.MIXDEN(2, 1, A, nullptr);  // stores the input, changes nothing
    EXPECT_EQ(mixer.lbroy(), 1);
    EXPECT_EQ(A.v, start.v);
    EXPECT_EQ(log.str(), "");
    DensityMatrix B = random(2);
    const DensityMatrix out = B;
    std::vector<std::vector<std::vector<cplx>>> occ;
    mixer.MIXDEN(2, 2, B, &occ);
    EXPECT_EQ(mixer.cycle().MTER, 1);
    for (int s = 1; s <= 2; ++s)
        for (int j = 0; j <= 1; ++j)
            for (int i = 1; i <= 4; ++i)
                for (int k = 1; k <= 4; ++k) {
                    const cplx expect = start.at(i, k, 1, j, s, 1) + 0.3 * (out.at(i, k, 1, j, s, 1) - start.at(i, k, 1, j, s, 1));
                    EXPECT_NEAR(std::abs(B.at(i, k, 1, j, s, 1) - expect), 0.0, 1e-12);
                }
    // Entry 2 is entry 1 seen through the twofold axis: R^H D R, here
    // D(m, m') (-1)^(m - m') in the p block, unchanged in the s block.
    for (int s = 1; s <= 2; ++s)
        for (int l = 0; l <= 1; ++l)
            for (int lp = 0; lp <= 1; ++lp)
                for (int m = -l; m <= l; ++m)
                    for (int mp = -lp; mp <= lp; ++mp) {
                        const double sign = (m - mp) % 2 == 0 ? 1.0 : -1.0;
                        EXPECT_NEAR(std::abs(B.at(lm(l, m), lm(lp, mp), 1, 2, s, 1) - sign * B.at(lm(l, m), lm(lp, mp), 1, 1, s, 1)), 0.0, 1e-12);
                    }
    // Occupation matrices: the diagonal blocks of entry 0.
    ASSERT_EQ(occ.size(), 1u);
    EXPECT_EQ(occ[0][1][1 + 0 + 3 * 2], B.at(lm(1, -1), lm(1, 1), 1, 0, 2, 1));
    // The report: charge (A + B)/2 times 2 over the basis diagonal.
    cplx q = 0.0;
    for (int i = 1; i <= 4; ++i) q += B.at(i, i, 1, 0, 1, 1) + B.at(i, i, 1, 0, 2, 1);
    EXPECT_NE(log.str().find(" Broyden Mixing for DenMat, Iter-Weight="), std::string::npos);
    EXPECT_NE(log.str().find("    Charge:          Moment:      after Broyden"), std::string::npos);
    EXPECT_NE(log.str().find(" Total valence charge true/found= 0.80000E+01"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find(zivazo::CMPS_TO_CHAR(q, 1e-7)), std::string::npos) << log.str();
}

TEST_F(Mixden, ModeOneInsideACycleAndTheRestart) {
    DensityMatrixMixer mixer(setup(3));
    DensityMatrix d = random(3);
    mixer.MIXDEN(1, 1, d, nullptr);
    mixer.MIXDEN(2, 1, d, nullptr);
    d = random(4);
    mixer.MIXDEN(2, 2, d, nullptr);
    const DensityMatrix before = d;
    log.str("");
    mixer.MIXDEN(3, 1, d, nullptr);  // inside a cycle: nothing
    EXPECT_EQ(d.v, before.v);
    EXPECT_EQ(log.str(), "");
    d = random(5);
    mixer.MIXDEN(3, 2, d, nullptr);
    EXPECT_EQ(mixer.cycle().MTER, 2);
    mixer.MIXDEN(4, 1, d, nullptr);  // the history is full: a new cycle starts from this input
    EXPECT_NE(log.str().find(" <MIXROB>:: MTER>NTERMEM, BROYDEN RESTARTED"), std::string::npos);
    EXPECT_EQ(mixer.cycle().MTER, 0);
}

}  // namespace
}  // namespace flex
