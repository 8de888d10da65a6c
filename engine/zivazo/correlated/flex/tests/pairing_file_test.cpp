// PAIFILE: what is written reads back to the text's precision, the layout a
// user sees (q line, spin combinations, labels), and the files the reader
// refuses.

#include "flex/pairing_file.h"

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace flex {
namespace {

using engine::testing::run_until_stop;
using cplx = std::complex<double>;

// Pairing data go out through FLX_WRITEPAI and come back through FLX_READPAI, and the text in
// between is checked from both sides. Seeded random data supply the values, so a failing case can
// be repeated. The first test compares what was read with what was written, and the second looks
// at single lines of the text. The last one edits one good file in one place at a time and
// collects what the reader says when it stops. The files lie in the scratch folder `dir`.
class PairingFile : public engine::testing::ScratchFolderTest {
protected:
    PairingFile() : ScratchFolderTest("flex_pai") {}
};

// allocate comes first, since it sizes the vectors the loops then fill. The norms are 1 plus a
// draw from -0.95..0.95, so they stay near 0.05..1.95 and away from zero, which the relative bound
// in the read-back test relies on.
PairingData random_data(int lwave, int nspin, int nomg, unsigned seed) {
    PairingData p;
    p.allocate(lwave, nspin, nomg);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-0.95, 0.95);
    for (double& e : p.etanorm) e = 1.0 + u(gen);
    p.vsqavr = {0.5 + u(gen) * 0.1, 0.25, 0.125};
    for (auto* v : {&p.paiflx, &p.paimat, &p.paivec})
        for (cplx& z : *v) z = {u(gen), u(gen)};
    return p;
}

// Largest modulus of the differences. The loop runs over the length of a, so b must be at least as
// long; an empty a gives 0.
double worst(const std::vector<cplx>& a, const std::vector<cplx>& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

TEST_F(PairingFile, WrittenDataReadBack) {
    const std::vector<double> wchi{-0.5, 0.0, 0.25};
    for (const auto& [lwave, nspin] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
        SCOPED_TRACE("lwave " + std::to_string(lwave) + " nspin " + std::to_string(nspin));
        const PairingData p = random_data(lwave, nspin, 2, 7u + static_cast<unsigned>(lwave));
        const auto path = dir / "case.pai3";
        FLX_WRITEPAI(path, 3, {0.5, 0.25, 0.0}, wchi, p);
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
        PairingData r;
        // The caller names l, the spin count and the last frequency index before the call; these
        // must agree with the file. No allocate is called on r here.
        r.lwave = lwave;
        r.nspin = nspin;
        r.nomgchi = 2;
        FLX_READPAI(path, wchi, r);
        EXPECT_LT(worst(r.paiflx, p.paiflx), 1e-7);
        EXPECT_LT(worst(r.paimat, p.paimat), 1e-7);
        EXPECT_LT(worst(r.paivec, p.paivec), 1e-7);
        // The bound scales with the value: a norm of 0.05 may be off by 5e-8, one of 1.5 by
        // 1.5e-6.
        for (std::size_t i = 0; i < p.etanorm.size(); ++i) EXPECT_NEAR(r.etanorm[i], p.etanorm[i], 1e-6 * std::abs(p.etanorm[i]));
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(r.vsqavr[i], p.vsqavr[i], 1e-7);
    }
}

TEST_F(PairingFile, LayoutOfTheFile) {
    const PairingData p = random_data(1, 2, 0, 3u);
    const auto path = dir / "case.pai0";
    FLX_WRITEPAI(path, 0, {0.5, 0.5, 0.5}, {0.0}, p);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], " <FILE=PAIFILE,INPUT=MODERN>");
    EXPECT_EQ(lines[2], " <SECTION=PAIR>              ! PAIR-INTERACTION AT REAL AXIS:");
    // The call passed q = (0.5, 0.5, 0.5), yet zeros are expected: with index 0 the line shows the
    // zero vector.
    EXPECT_EQ(lines[5].substr(0, 46), "   0.000000       0.000000       0.000000     ");  // q index 0
    std::vector<std::string> spins;
    for (const auto& l : lines)
        if (l.rfind(" ! ", 0) == 0) spins.push_back(l);
    // Two spins in four places give 2^4 = 16 combinations, with one label line each.
    ASSERT_EQ(spins.size(), 16u);
    EXPECT_EQ(spins.front(), " ! Up-Up Up-Up");
    EXPECT_EQ(spins.back(), " ! Dn-Dn Dn-Dn");
    // The l = 1 label line centres each harmonic over its column.
    const std::string gap(7, ' ');
    // A column is 24 characters wide: 7 blanks, a label of 10, 7 blanks.
    EXPECT_NE(engine::testing::read_file(path).find("!" + gap + "     x    " + gap + gap + "     y    " + gap + gap +
                                                    "     z    " + gap + "\n"),
              std::string::npos);
}

TEST_F(PairingFile, FilesThatDoNotFitAreRefused) {
    const std::vector<double> wchi{-0.5, 0.0, 0.25};
    const PairingData p = random_data(1, 1, 2, 5u);
    const auto good = dir / "good";
    FLX_WRITEPAI(good, 1, {0.5, 0.0, 0.0}, wchi, p);
    const std::string text = engine::testing::read_file(good);
    int copies = 0;
    // Replaces the first match only. The copies are numbered because the table below makes its
    // files before the loop reads the first of them.
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        t.replace(at, from.size(), to);
        const auto path = dir / ("edited" + std::to_string(++copies));
        std::ofstream(path) << t;
        return path;
    };
    auto refusal = [&](const std::filesystem::path& path) {
        PairingData r;
        r.lwave = 1;
        r.nomgchi = 2;
        const auto s = run_until_stop([&] { FLX_READPAI(path, wchi, r); });
        return s.stopped ? s.message + s.printed : "(accepted)";
    };
    // Skips the newline and one character, then takes 14 characters of the line under the heading:
    // the place of the density of states, which a case below turns into 9.9999.
    const std::string first = " " + text.substr(text.find('\n', text.find("PAIR-INTERACTION")) + 2, 14);
    struct Case {
        std::filesystem::path path;
        const char* message;
    };
    const Case cases[] = {
        {dir / "missing", "<FLX_READPAI> :: FILE MUST EXIST!"},
        {edited("<SECTION=PAIR>", "<SECTION=PAIX>"), "<FLX_READPAI> :: SECTION=PAIR MUST EXIST!"},
        {edited(first, " 9.9999"), "DOS MISMATCH :: the density of states 9.9999"},
        {edited("-0.5000000  ", "-0.4000000  "), "FREQUENCIES MISMATCH :: the file has w = -0.4"},
        {edited("! Transport matrix: <v(k)_a*v(q)_b>\n", ""), "does not hold 3 complex value(s)"},
        {edited(" ! Up-Up Up-Up\n (", " ! Up-Up Up-Up\n (z"), "does not hold 1 complex value(s)"},
    };
    for (const Case& c : cases) EXPECT_NE(refusal(c.path).find(c.message), std::string::npos) << c.message << "\n" << refusal(c.path);
    // The header in mixed case with blanks inside is found; a file cut
    // short names its end.
    EXPECT_EQ(refusal(edited("<SECTION=PAIR>", "< Section = Pair >")), "(accepted)");
    // The cut falls just behind a line break, so the last line left is whole and the reader meets
    // the end of the file, not a broken number.
    std::ofstream(dir / "short") << text.substr(0, text.rfind('\n', text.size() / 2) + 1);
    EXPECT_NE(refusal(dir / "short").find("the file ends early"), std::string::npos);
}

}  // namespace
}  // namespace flex
