/*
 * Checks how WIGMAT turns a table of group elements into Wigner blocks and spin matrices, for the
 * built-in cubic ('C') and hexagonal ('H') tables and for tables read from a KOVFILE ('A').
 * Results are compared with known rotations, with the group product rule and with each other. An
 * improper element refers through iref to its proper part, and a proper one refers to itself.
 * lrotg is set before WIGMAT wherever a test needs a given number of blocks. The KovFile fixture
 * writes small tables to a temporary directory and checks the matrices or the message that stops
 * the run.
 */
#include "harmonics/basis_matrices.h"
#include "harmonics/rotation_data.h"

#include "test_support.h"

#include "engine/memory_book.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace harmonics {
namespace {

constexpr double kPi = 3.141592653589793;
const cplx I(0.0, 1.0);

// Cartesian rotation matrix of element g: P D1 P^H, rows x, y, z.
std::vector<cplx> cartesian(const RotationData& d, int g) {
    // Element 0 is not part of the matrix; the nine numbers follow at 1 to 9, column by column.
    std::vector<cplx> b(10, 0.0);
    LIB_ROT3C1(d.u(g), b, d.nlmbg());
    return std::vector<cplx>(b.begin() + 1, b.end());
}

// Copies the (2l + 1) x (2l + 1) block of element g, stored by columns. The blocks lie one behind
// the other, so l = 1 takes elements 1 to 9.
std::vector<cplx> block(const RotationData& d, int g, int l) {
    const auto u = d.u(g);
    return std::vector<cplx>(u.begin() + lblock_offset(l), u.begin() + lblock_offset(l) + (2 * l + 1) * (2 * l + 1));
}

// The numbers are read column by column: the first three are the image of x, the next three that
// of y.
std::vector<cplx> real3(std::initializer_list<double> rows_by_columns) {
    std::vector<cplx> m;
    for (double v : rows_by_columns) m.push_back(v);
    return m;
}

// Makes room for l = 3 whatever lmax is asked for. Since any printed text fails the check, each
// table built here also has to pass the consistency test of WIGMAT.
RotationData built(char system, int lmax = 3, const std::string& file = {}) {
    RotationData d;
    d.lrotg = 3;
    const std::string printed = test::captured_output([&] { WIGMAT(d, lmax, system, file); });
    EXPECT_EQ(printed, "");  // no consistency diagnostics
    return d;
}

TEST(Wigmat, CubicAndHexagonalTables) {
    const auto c = built('C');
    EXPECT_EQ(c.NROT, 48);
    // Entry 25 is the inversion itself and refers to the identity; entry 24 + k refers to k, its
    // proper part.
    EXPECT_EQ(c.IINV, 25);
    EXPECT_EQ(c.iref(25), 1);
    for (int k = 1; k <= 24; ++k) EXPECT_EQ(c.iref(k), k);
    for (int k = 2; k <= 24; ++k) EXPECT_EQ(c.iref(24 + k), k);

    const auto h = built('H');
    EXPECT_EQ(h.NROT, 24);
    EXPECT_EQ(h.IINV, 13);
    EXPECT_EQ(h.iref(13), 1);
    for (int k = 2; k <= 12; ++k) EXPECT_EQ(h.iref(12 + k), k);
    // Entries beyond the 24 of the group have no reference at all.
    for (int g = 25; g <= 48; ++g) EXPECT_EQ(h.iref(g), 0);
}

TEST(Wigmat, KnownElements) {
    const auto c = built('C');
    // 15: pi/2 about z
    const auto d15 = block(c, 15, 1);
    // The diagonal is exp(-i m phi) for m = -1, 0, 1, which at phi = pi/2 gives i, 1, -i. The spin
    // matrix below takes half the angle, hence exp(-i pi/4) and exp(i pi/4).
    EXPECT_LT(test::max_diff(d15, {I, 0, 0, 0, 1, 0, 0, 0, -I}), 1e-15);
    EXPECT_NEAR(std::abs(c.uspin(15)[0] - std::exp(-I * kPi / 4.0)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(c.uspin(15)[3] - std::exp(I * kPi / 4.0)), 0.0, 1e-15);
    EXPECT_LT(test::max_diff(cartesian(c, 15), real3({0, 1, 0, -1, 0, 0, 0, 0, 1})), 1e-15);
    // 5: 2pi/3 about (1,1,1): x -> y -> z -> x
    EXPECT_LT(test::max_diff(cartesian(c, 5), real3({0, 1, 0, 0, 0, 1, 1, 0, 0})), 1e-15);
    const std::array<cplx, 4> u5 = {(1.0 - I) / 2.0, (1.0 - I) / 2.0, (-1.0 - I) / 2.0, (1.0 + I) / 2.0};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(c.uspin(5)[k] - u5[k]), 0.0, 1e-15);
    // 26: the inversion times pi about x
    EXPECT_EQ(c.iref(26), 2);
    // The inversion enters the spin matrix as a factor i. Element 2 is -i times the Pauli matrix
    // for x, so the product is the Pauli matrix itself, {0, 1, 1, 0}. In space the result is the
    // mirror diag(-1, 1, 1).
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(c.uspin(26)[k] - I * c.uspin(2)[k]), 0.0, 1e-15);
    EXPECT_LT(test::max_diff(std::vector<cplx>(c.uspin(26).begin(), c.uspin(26).end()), {0.0, 1.0, 1.0, 0.0}), 1e-15);
    EXPECT_LT(test::max_diff(cartesian(c, 26), real3({-1, 0, 0, 0, 1, 0, 0, 0, 1})), 1e-15);

    const auto h = built('H');
    const double r3 = std::sqrt(3.0) / 2.0;
    // Rotation by pi/3 about z: x goes to (cos, sin) = (1/2, sqrt(3)/2).
    EXPECT_LT(test::max_diff(cartesian(h, 2), real3({0.5, r3, 0, -r3, 0.5, 0, 0, 0, 1})), 1e-15);
    const std::array<cplx, 4> u10 = {0.0, -I, -I, 0.0};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(h.uspin(10)[k] - u10[k]), 0.0, 1e-15);
}

// D(R1 R2) = D(R1) D(R2): the product of two elements is again an element
// of the table, and its Wigner blocks are the products of the factors'.
TEST(Wigmat, TheTablesAreGroupsAndTheWignerBlocksARepresentation) {
    for (char system : {'C', 'H'}) {
        const auto d = built(system);
        const int n = d.NROT;
        std::vector<std::vector<cplx>> cart(n + 1);
        // An improper entry gets the matrix of its proper part, a duplicate. The loops below
        // therefore test iref(g) == g before they use one.
        for (int g = 1; g <= n; ++g) cart[g] = cartesian(d, d.iref(g));
        int compared = 0;
        for (int g1 = 1; g1 <= n; ++g1)
            for (int g2 = 1; g2 <= n; ++g2) {
                if (d.iref(g1) != g1 || d.iref(g2) != g2) continue;  // proper rotations
                const auto r12 = test::matmul(cart[g1], cart[g2], 3);
                int g3 = 0;
                // Distinct elements differ by far more than 1e-12, so at most one g matches. If g3
                // stays 0, the table is not closed under multiplication.
                for (int g = 1; g <= n; ++g)
                    if (d.iref(g) == g && test::max_diff(cart[g], r12) < 1e-12) g3 = g;
                ASSERT_NE(g3, 0) << system << " " << g1 << " " << g2;
                for (int l = 0; l <= 3; ++l) {
                    const auto prod = test::matmul(block(d, g1, l), block(d, g2, l), 2 * l + 1);
                    EXPECT_LT(test::max_diff(prod, block(d, g3, l)), 1e-13);
                }
                // spin matrices form the double group: equal up to the sign
                std::vector<cplx> s1(d.uspin(g1).begin(), d.uspin(g1).end()), s2(d.uspin(g2).begin(), d.uspin(g2).end());
                const auto s12 = test::matmul(s1, s2, 2);
                std::vector<cplx> s3(d.uspin(g3).begin(), d.uspin(g3).end()), m3(s3);
                for (auto& v : m3) v = -v;
                // A turn by 2 pi is -1 in spin space: pi about z has exp(-i pi/2) = -i as its
                // first element, and its square is -1 although the rotation is back at the
                // identity. Both s3 and -s3 are therefore accepted.
                EXPECT_LT(std::min(test::max_diff(s12, s3), test::max_diff(s12, m3)), 1e-13);
                ++compared;
            }
        // Half of the entries are proper, which makes 24 * 24 = 576 pairs for 'C' and 12 * 12 =
        // 144 for 'H'. The count shows that the filter on iref did not drop pairs unnoticed.
        EXPECT_EQ(compared, (n / 2) * (n / 2));
    }
}

TEST(Wigmat, OnlyTheRequestedBlocksAreBuilt) {
    RotationData d;
    d.lrotg = 2;
    engine::MemoryBook memory;
    d.memory = &memory;
    test::captured_output([&] { WIGMAT(d, 0, 'C'); });  // no l = 1 block yet: the test has nothing to compare
    // lrotg = 2 sets the size: 1 + 9 + 25 = 35 numbers for each of 48 entries, although l = 0
    // alone was asked for.
    EXPECT_EQ(d.U.size(), 35u * 48u);
    EXPECT_EQ(memory.peak_routine(), "<WIGMAT> Subroutine");
    // 16 bytes per complex number, counted in units of 2^20 bytes; the array takes 26880 bytes.
    EXPECT_NEAR(memory.current(), 35.0 * 48 * 16 / 1048576.0, 1e-15);
    for (int g = 1; g <= 48; ++g) {
        EXPECT_NEAR(std::abs(d.u(g)[0] - 1.0), 0.0, 1e-15);
        for (std::size_t e = 1; e < 35; ++e) EXPECT_EQ(d.u(g)[e], cplx(0.0));
    }
    // 'X' selects no table, so the one already held in d is evaluated again, this time up to l =
    // 2.
    EXPECT_EQ(test::captured_output([&] { WIGMAT(d, 2, 'X'); }), "");  // the table of the previous call
    EXPECT_EQ(d.NROT, 48);
    // Blocks beyond those the data were sized for end the run in order.
    std::string printed;
    test::stop_message([&] { WIGMAT(d, 3, 'C'); }, &printed);
    EXPECT_NE(printed.find("Wigner matrices up to l = 3 were asked for;\nthe rotation data hold blocks up to l = 2 only."),
              std::string::npos)
        << printed;
}

class KovFile : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // The test name is part of the path, so the tests of this fixture do not share a
        // directory.
        dir = std::filesystem::temp_directory_path() /
              ("h10kov_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::vector<std::string>& lines) {
        const auto p = dir / name;
        std::ofstream out(p);
        for (const auto& l : lines) out << l << "\r\n";  // CR LF lines are read too
        return p.string();
    }
    // The hexagonal table as KOVFILE lines.
    static std::vector<std::string> hex_lines() {
        RotationTextTable t;
        LIB_ROTTAB_HEX(t);
        // Table cells are padded with blanks. For a cell of blanks find_last_not_of returns npos,
        // npos + 1 wraps to 0 and the result is an empty string.
        auto trim = [](const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); };
        std::vector<std::string> lines = {"24 elements of D6h"};
        for (int r = 1; r <= 24; ++r) {
            const char k = t.cell(r, 1)[0];
            lines.push_back(trim(t.cell(r, 1)));
            // The letter decides how many lines follow it: 'A' has number, angle and axis, 'Z'
            // number and angle, 'C' number and a pair of factors, and the others just the number.
            const int extra = k == 'A' ? 3 : (k == 'Z' || k == 'C') ? 2 : 1;
            for (int c = 2; c <= extra + 1; ++c) lines.push_back(trim(t.cell(r, c)));
        }
        return lines;
    }
};

TEST_F(KovFile, AFileWithTheHexagonalGroupGivesTheBuiltInData) {
    const auto path = write("hex.kov", hex_lines());
    // The count is taken from the start of the first line, and the whole text of that line is kept
    // in cell (0, 1).
    const auto a = built('A', 3, path);
    const auto h = built('H');
    EXPECT_EQ(a.NROT, 24);
    EXPECT_EQ(a.IINV, 13);
    EXPECT_EQ(a.IREF, h.IREF);
    EXPECT_LT(test::max_diff(a.U, h.U), 1e-15);
    EXPECT_EQ(a.text.cell(0, 1).substr(0, 18), "24 elements of D6h");
}

TEST_F(KovFile, AxisRowsAlongZMatchTheZRows) {
    // Element 2 writes the z axis with blanks and a plus sign, element 3 uses the shorter Z row,
    // and element 4 has a zero axis, which is taken as z and not refused.
    const auto path = write("z.kov", {"4", "U", "1", "A", "2", "pi/2", "0, 0,+1", "Z", "3", "pi/2", "A", "4", "pi/2", "0,0,0"});
    const auto d = built('A', 3, path);
    for (int g : {2, 4}) {
        EXPECT_LT(test::max_diff(block(d, g, 3), block(d, 3, 3)), 1e-15) << g;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(d.uspin(g)[k] - d.uspin(3)[k]), 0.0, 1e-15);
    }
}

TEST_F(KovFile, LongLinesAreCutAfterForty) {
    // The 2 and its 39 blanks fill exactly forty columns, so the 99 starts in column 41.
    const std::string path = write("long.kov", {"2", "U", "1", "I", "2" + std::string(39, ' ') + "99"});
    const auto d = built('A', 1, path);
    EXPECT_EQ(d.NROT, 2);
    EXPECT_EQ(d.IINV, 2);  // "99" lies beyond column 40
}

TEST_F(KovFile, InputThatDoesNotFitTheTablesStopsWithFileAndLine) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string where;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"count.kov", {"49", "U", "1"}, "line 1:", "number of elements 49 outside 1..48"},
        {"nocount.kov", {"many", "U", "1"}, "line 1:", "no number of elements found"},
        {"number.kov", {"2", "U", "1", "Z", "50", "pi"}, "line 5:", "element number 50 outside 1..48"},
        {"zero.kov", {"2", "U", "0"}, "line 3:", "element number 0 outside 1..48"},
        {"product.kov", {"3", "U", "1", "I", "2", "C", "3", "2"}, "line 8:", "two element numbers expected for a product"},
        {"factor.kov", {"3", "U", "1", "I", "2", "C", "3", "2 49"}, "line 8:", "element number 49 outside 1..48"},
        {"short.kov", {"3", "U", "1", "A", "2", "pi"}, "line 7:", "the file ends where column 4 of element 2 was expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = write(c.name, c.lines);
        RotationData d;
        std::string printed;
        // The stop message is a blank; file, line and reason are in the printed text. For a
        // missing file, checked last, the reason is in the stop message itself.
        EXPECT_EQ(test::stop_message([&] { WIGMAT(d, 1, 'A', path); }, &printed), " ");
        EXPECT_NE(printed.find("Terminated in <LIB_DATAARB>:"), std::string::npos) << printed;
        EXPECT_NE(printed.find("KOVFILE " + path + ", " + c.where), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.why), std::string::npos) << printed;
    }
    RotationData d;
    EXPECT_EQ(test::stop_message([&] { WIGMAT(d, 1, 'A', (dir / "missing.kov").string()); }),
              "<LIB_DATAARB> :: KOVFILE SHOULD EXIST!");
}

TEST_F(KovFile, TablesWithoutAProperRotationForEveryElementStop) {
    // These tables pass the reader and stop later, in LIB_ROTPAULI, where an element needs a valid
    // reference to a proper rotation.
    const std::vector<std::vector<std::string>> tables = {
        {"2", "I", "2", "U", "1"},                            // inversion before the identity
        {"2", "U", "1", "Z", "3", "pi/2"},                    // element 2 has no row
        {"3", "U", "1", "Z", "2", "pi", "C", "3", "2 2"},      // a product without the inversion
    };
    int k = 0;
    for (const auto& lines : tables) {
        const auto path = write("bad" + std::to_string(k++) + ".kov", lines);
        RotationData d;
        EXPECT_EQ(test::stop_message([&] { WIGMAT(d, 1, 'A', path); }), "<LIB_ROTPAULI>: Wrong reference to rotation");
    }
    // a product whose factor comes later is refused before it reads stale matrices
    const auto path = write("late.kov", {"3", "U", "1", "C", "3", "2 2", "I", "2"});
    RotationData d;
    std::string printed;
    test::stop_message([&] { WIGMAT(d, 1, 'A', path); }, &printed);
    EXPECT_NE(printed.find("not defined by an earlier row"), std::string::npos) << printed;
}

// With products of proper rotations taken as proper (the older tables),
// Z(pi/2) times Z(pi) is element 4 of its own, the rotation by 3 pi/2: its
// spin matrix and Wigner blocks are those of the row "Z 3*pi/2", and the
// consistency test passes.  A product with an improper factor that is not
// the inversion still has no proper part.
TEST_F(KovFile, AProductOfTwoProperRotationsIsProperWhereAsked) {
    const auto path = write("zz.kov", {"5", "U", "1", "Z", "2", "pi/2", "Z", "3", "pi", "C", "4", "2 3", "Z", "5", "3*pi/2"});
    RotationData d;
    d.lrotg = 3;
    // Without this flag a product of two proper rotations stops the run, as the third table of the
    // previous test does.
    d.proper_products = true;
    std::string printed;
    {
        // The capture lives for this block only, so its text is copied out before the scope ends.
        engine::testing::CapturedOutput out;
        WIGMAT(d, 3, 'A', path);
        printed = out.str();
    }
    EXPECT_EQ(d.iref(4), 4);
    EXPECT_LT(test::max_diff(block(d, 4, 3), block(d, 5, 3)), 1e-14);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(d.uspin(4)[k] - d.uspin(5)[k]), 0.0, 1e-15);
    EXPECT_EQ(printed, "");  // no spin/Wigner mismatch

    // Element 4 is improper but accepted, as one of its factors is the inversion. Element 5
    // multiplies it by element 3, and there neither factor is the inversion while one is improper,
    // so the run stops.
    const auto improper = write("zi.kov", {"5", "U", "1", "I", "2", "Z", "3", "pi", "C", "4", "2 3", "C", "5", "4 3"});
    RotationData e;
    e.proper_products = true;
    EXPECT_EQ(test::stop_message([&] { WIGMAT(e, 1, 'A', improper); }), "<LIB_ROTPAULI>: Wrong reference to rotation");
}

TEST(RotationTables, HexagonalOverCubicKeepsTheLaterRows) {
    RotationTextTable t;
    LIB_ROTTAB_CUB(t);
    EXPECT_EQ(t.cell(48, 3).substr(0, 6), "25 24 ");
    // Eight characters and 32 blanks make up the cell width of 40.
    EXPECT_EQ(t.cell(2, 4), "+1, 0, 0" + std::string(32, ' '));
    // Overwrites the header and rows up to 24 and leaves the rest, so rows beyond the count in
    // cell (0, 1) can belong to an earlier table.
    LIB_ROTTAB_HEX(t);
    EXPECT_EQ(t.cell(0, 1).substr(0, 3), "24 ");
    // Row 14 is element 13, the inversion, times element 2, in line with iref(12 + k) = k.
    EXPECT_EQ(t.cell(14, 3).substr(0, 5), "13 2 ");
    EXPECT_EQ(t.cell(8, 4).substr(0, 17), "+sqrt(3)/2,+1/2,0");
    EXPECT_EQ(t.cell(30, 3).substr(0, 5), "25 6 ");  // cubic rows beyond 24 stay
    for (const auto& c : t.cells) EXPECT_EQ(c.size(), 40u);
}

}  // namespace
}  // namespace harmonics
