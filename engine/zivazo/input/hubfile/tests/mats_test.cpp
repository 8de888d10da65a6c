// The local-matrix and csys sections: start values, spin and orbit rules,
// the custom transformation and its inverse, and damaged sections.

#include "hub_fixture.h"

#include "harmonics/lblock.h"

#include <cmath>

namespace zivazo::hub::test {
namespace {

using Mats = HubFixture;

std::size_t element(int l, int m1, int m2) {
    return static_cast<std::size_t>(harmonics::lblock_offset(l) + (m1 + l) + (m2 + l) * (2 * l + 1));
}

// A section with one block per shell of the fixture's two states (d on atom
// 1, p on atom 2): diagonal value per sub-block.
std::vector<std::string> diagonal_section(const std::string& name, int subblocks, std::vector<double> per_subblock) {
    std::vector<std::string> lines{"<section=" + name + ">"};
    for (int l : {2, 1}) {
        lines.push_back(" cState= title, not read");
        append(lines, matrix_block(l, subblocks, [&](int b, int i, int j) {
                   return i == j ? per_subblock[static_cast<std::size_t>(b)] : 0.0;
               }));
    }
    return lines;
}

std::vector<std::string> states(const std::vector<std::string>& ctrl) {
    auto file = hub_header(ctrl);
    append(file, corr_section("Fe@1::3d"));
    append(file, corr_section("O@2::2p"));
    return file;
}

TEST_F(Mats, AbsentSectionsLeaveStartValues) {
    write_hub(states({"scheme = lda+u", "ncrl = 2"}));
    read();
    const auto& m = st.mats;
    for (int l : {0, 1, 2})
        for (int m1 = -l; m1 <= l; ++m1)
            for (int m2 = -l; m2 <= l; ++m2) {
                const double unit = m1 == m2 ? 1.0 : 0.0;
                const int e = static_cast<int>(element(l, m1, m2));
                EXPECT_EQ(m.local[DHUB](e, 1, 1, 1), cplx{});
                EXPECT_EQ(m.local[OINV](e, 2, 1, 1), cplx(unit));
                EXPECT_EQ(m.local[BMAS](e, 1, 1, 1), cplx(unit));
                EXPECT_EQ(m.local[EIMP](e, 1, 1, 1), cplx(0.5 * unit));
            }
}

TEST_F(Mats, TwoFileSpinsAreSummedForOccupationsAndAveragedOtherwise) {
    auto file = states({"scheme = lda+u", "ncrl = 2", "rspin = both", "format = real"});
    append(file, diagonal_section("vhub", 2, {1.0, 3.0}));
    append(file, diagonal_section("dhub", 2, {1.0, 3.0}));
    append(file, {"<section=eloc>"});  // a header alone counts as absent
    write_hub(file);
    read();
    EXPECT_EQ(st.mats.local[VHUB](static_cast<int>(element(2, 1, 1)), 1, 1, 1), cplx(2.0));
    EXPECT_EQ(st.mats.local[DHUB](static_cast<int>(element(2, 1, 1)), 1, 1, 1), cplx(4.0));
    EXPECT_EQ(st.mats.local[VHUB](static_cast<int>(element(1, 0, 0)), 2, 1, 1), cplx(2.0));
}

TEST_F(Mats, OneFileSpinLeavesTheSecondSpinEmpty) {
    in.nspin = 2;
    auto file = states({"scheme = lda+u", "ncrl = 2", "rspin = one", "format = complex"});
    append(file, diagonal_section("vhub", 2, {1.5, 0.25}));
    write_hub(file);
    read();
    const int e = static_cast<int>(element(2, 0, 0));
    EXPECT_EQ(st.mats.local[VHUB](e, 1, 1, 1), cplx(1.5, 0.25));
    EXPECT_EQ(st.mats.local[VHUB](e, 1, 2, 1), cplx{});
}

TEST_F(Mats, SpinFlipBlocksAreNotAddedOntoTheDiagonal) {
    // rorbs both for a run without spin-orbit coupling: the file's spin-flip
    // part has no place in the run and must not change the spin-diagonal one.
    auto file = states({"scheme = lda+u", "ncrl = 2", "rorbs = both", "rspin = both", "format = real"});
    append(file, diagonal_section("vhub", 4, {1.0, 3.0, 5.0, 7.0}));
    write_hub(file);
    read();
    EXPECT_EQ(st.mats.local[VHUB](static_cast<int>(element(2, 2, 2)), 1, 1, 1), cplx(2.0));
}

TEST_F(Mats, DamagedSectionsAreRefusedAndTheFileLeftAsItWas) {
    struct Case {
        std::vector<std::string> section;
        const char* stop;
    } cases[] = {
        {{"<section=vhub>", " title", " 1 0 0 0 0"}, "Section VHUB of HUBFILE is too short"},
        {{"<section=dhub>", " title", "! t", " 1 0 0 0", " 0 1 0 0 0"}, nullptr},  // a row of four numbers
    };
    for (const auto& c : cases) {
        auto file = states({"scheme = lda+u", "ncrl = 2", "format = real"});
        append(file, c.section);
        write_hub(file);
        const auto before = hub_lines();
        std::string printed;
        const std::string stop = read_stops(&printed);
        if (c.stop) {
            EXPECT_EQ(stop, c.stop);
        }
        EXPECT_NE(printed.find("HUBFILE"), std::string::npos) << printed;
        EXPECT_EQ(hub_lines(), before);
    }
}

TEST_F(Mats, CustomTransformationTimesItsInverseIsTheUnit) {
    in.nspin = 2;
    in.norbs = 2;
    auto file = hub_header({"scheme = lda+u", "ncrl = 2", "format = complex"});
    append(file, corr_section("Fe@1::3d", {"crdsys = custom"}));
    append(file, corr_section("O@2::2p", {"crdsys = cubic"}));
    file.push_back("<section=csys>");
    // A well-conditioned custom matrix for the d shell over both spins; any
    // numbers for the cubic p shell, whose block is read and dropped.
    file.push_back(" d title");
    append(file, matrix_block(2, 8, [](int b, int i, int j) {
               const int orbit = b / 4, part = b % 2;
               const double diag = orbit == 0 && part == 0 && i == j ? 2.0 : 0.0;
               return diag + 0.1 * std::sin(1.0 + b + 3.0 * i + 7.0 * j);
           }));
    file.push_back(" p title");
    append(file, matrix_block(1, 8, [](int, int, int) { return 9.0; }));
    write_hub(file);
    read();
    const auto& c = st.mats.csys;
    const auto& ci = st.mats.csysinv;
    // The product over the spin-orbitals of each shell.
    for (int l : {2, 1}) {
        const int a = l == 2 ? 1 : 2;
        const int d = 2 * l + 1;
        auto get = [&](const LocalSet& set, int r, int q, int m1, int m2) {
            const int spin = r, comp = r == q ? 1 : 2;
            return set(static_cast<int>(element(l, m1, m2)), a, spin, comp);
        };
        for (int r = 1; r <= 2; ++r)
            for (int q = 1; q <= 2; ++q)
                for (int m1 = -l; m1 <= l; ++m1)
                    for (int m2 = -l; m2 <= l; ++m2) {
                        cplx sum{};
                        for (int t = 1; t <= 2; ++t)
                            for (int k = -l; k <= l; ++k) sum += get(c, r, t, m1, k) * get(ci, t, q, k, m2);
                        const double unit = r == q && m1 == m2 ? 1.0 : 0.0;
                        EXPECT_NEAR(std::abs(sum - unit), 0.0, 1e-12) << l << r << q << m1 << m2;
                    }
        (void)d;
    }
    // The cubic p shell: column x holds 1/sqrt2 at m = -1 and -1/sqrt2 at m = 1.
    EXPECT_NEAR(std::abs(c(static_cast<int>(element(1, -1, -1)), 2, 1, 1) - cplx(1.0 / std::sqrt(2.0))), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(c(static_cast<int>(element(1, 1, -1)), 2, 1, 1) - cplx(-1.0 / std::sqrt(2.0))), 0.0, 1e-15);

    auto singular = hub_header({"scheme = lda+u", "ncrl = 1", "format = real", "rspin = both", "rorbs = both"});
    append(singular, corr_section("Fe@1::3d", {"crdsys = custom"}));
    singular.push_back("<section=csys>");
    singular.push_back(" d title");
    append(singular, matrix_block(2, 4, [](int, int, int) { return 0.0; }));
    write_hub(singular);
    EXPECT_EQ(read_stops(), "<HUB_READHUB_CSYS>:: Error in inversion program");
}

}  // namespace
}  // namespace zivazo::hub::test
