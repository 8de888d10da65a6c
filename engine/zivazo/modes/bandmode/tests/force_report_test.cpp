// BND_FORCES: assembly of the derivative terms, the lines each force mode
// prints, and the sum rules.

#include "bandmode/force_report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace bandmode {
namespace {

// Two atoms whose terms are mirror images: every force sums to zero.
ForceInputs mirrored(int mode) {
    ForceInputs in;
    in.frcpul = mode;
    // Sized for two atoms first, since the fill below writes through at(component, atom, term).
    for (DerivativeArray* F : {&in.ptn, &in.cou, &in.exc, &in.hf, &in.mlt, &in.mtz}) *F = DerivativeArray(2);
    double v = 0.01;
    for (DerivativeArray* F : {&in.ptn, &in.cou, &in.exc, &in.hf, &in.mlt, &in.mtz})
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c) {
                // v runs on from one array to the next, so the 72 values given to atom 0 all
                // differ and a mixed-up term or component changes the totals. Value n is 0.01 +
                // 0.013 n: ptn holds 0.023 to 0.166, and cou starts at 0.179.
                v += 0.013;
                F->at(c, 0, k) = v;
                F->at(c, 1, k) = -v;
            }
    // The second outer group is the first one negated, which lets the Pulay part cancel between
    // the atoms too.
    in.pulay = {{{{{{0.1, 0.2, 0.3}}, {{0.4, 0.5, 0.6}}}}, {{{{-0.1, -0.2, -0.3}}, {{-0.4, -0.5, -0.6}}}}}};
    in.rhodot = {{1e-3, 2e-3}};
    in.positions = {{0.0, 0.0, 0.0}, {0.25, 0.25, 0.25}};
    in.labels = {"Ga        ", "As        "};  // 10-character sort labels
    return in;
}

// A closing newline adds no empty entry, while blank lines inside the text are kept, so an index
// counts printed lines from the top.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    // With start position 0, rfind can match nowhere but at the start of the line, which makes
    // this a prefix test; its bool adds 0 or 1.
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

TEST(Forces, AssemblyFollowsTheFormulationsOfEachMode) {
    for (int mode : {FORCES_FULL, FORCES_FAST}) {
        ForceInputs in = mirrored(mode);
        // The expected values are built from this copy, so they hold even if the assembly changes
        // its argument.
        const ForceInputs copy = in;
        const DerivativeArray tot = assemble_forces(in);
        const int a = 0, c = 2;
        // k counts terms from 1 while at() counts from 0: t(copy.hf, 3) reads index 2.
        auto t = [&](const DerivativeArray& F, int k) { return F.at(c, a, k - 1); };
        const cplx P = spherical_to_cartesian(copy.pulay[0][0][0])[c] + spherical_to_cartesian(copy.pulay[0][0][1])[c];
        // The full mode has the Pulay sum in this total, the fast mode does not. With the values
        // of mirrored() the fast result is 0.595 - 0.127 + 0.517 = 0.985.
        const cplx expect4 = mode == FORCES_FULL ? P - t(copy.ptn, 4) + t(copy.hf, 2) + t(copy.hf, 1)
                                                 : t(copy.hf, 3) - t(copy.ptn, 3) + t(copy.hf, 1);
        EXPECT_NEAR(std::abs(tot.at(c, a, 3) - expect4), 0.0, 1e-14) << mode;
        EXPECT_NEAR(std::abs(tot.at(c, a, 2) - (P - t(copy.ptn, 1) - t(copy.cou, 3))), 0.0, 1e-14);
        EXPECT_NEAR(std::abs(tot.at(c, a, 1) - (P - t(copy.cou, 1) - t(copy.exc, 1) - t(copy.exc, 2) + t(copy.mtz, 1))),
                    0.0, 1e-14);
        // Differs from the total before it by adding mlt term 1 and by taking the mean of cou
        // terms 1 and 2 in place of cou term 1.
        EXPECT_NEAR(std::abs(tot.at(c, a, 0) - (P + t(copy.mlt, 1) - 0.5 * (t(copy.cou, 1) + t(copy.cou, 2)) -
                                                t(copy.exc, 1) - t(copy.exc, 2) + t(copy.mtz, 1))),
                    0.0, 1e-14);
        // Mirror images cancel in every formulation.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(tot.at(c, 0, k) + tot.at(c, 1, k)), 0.0, 1e-14);
    }
}

TEST(Forces, LinesOfEachMode) {
    struct Case {
        int mode;
        std::vector<std::pair<std::string, int>> counts;  // line prefix, expected count
    };
    // Several entries with count 0 stop before ": Fx=", so that a line of that title in whatever
    // form would fail the case.
    const Case cases[] = {
        {FORCES_FULL,
         {{" * QIR 1 FORCE: Fx=", 2}, {" * QIR 2 FORCE: Fx=", 2}, {" * HF+PL FORCE: Fx=", 2}, {" * HF    FORCE", 0},
          {" * HF+PL SUMRL: Sx=", 1}, {" * QIR 3 Contributions", 2}, {" * hlf \" deriv: Fx=", 2},
          {" * Panel #  1 : MT-part,Int-part, Rho-dot error", 2}, {" * mt0\"s\"deriv: Fx=", 2}}},
        {FORCES_FAST,
         {{" * QIR 1 FORCE: Fx=", 2}, {" * QIR 2 FORCE", 0}, {" * HF    FORCE: Fx=", 2}, {" * CR    FORCE: Fx=", 2},
          {" * HF+CR FORCE: Fx=", 2}, {" * HF+CR SUMRL: Sx=", 1}, {" * QIR 1 Contributions", 2},
          {" * QIR 2 Contributions", 0}, {" * Comparison between Surface Integrals", 2}}},
        // Without Pulay terms the core-relaxation term was not computed.
        {FORCES_NONE,
         {{" * Position --> (", 2}, {" * HF    FORCE: Fx=", 2}, {" * CR    FORCE", 0}, {" * HF+CR", 0},
          {" * DIFFERENT CONTRIBUTIONS", 0}}},
    };
    for (const auto& c : cases) {
        ForceInputs in = mirrored(c.mode);
        std::ostringstream log;
        BND_FORCES(in, log);
        const auto lines = lines_of(log.str());
        for (const auto& [prefix, n] : c.counts) EXPECT_EQ(count_prefix(lines, prefix), n) << c.mode << " " << prefix;
    }
}

TEST(Forces, FormatsAndSumRules) {
    ForceInputs in = mirrored(FORCES_FULL);
    in.hf.at(0, 0, 0) += 5e-11;  // below the clean-up threshold after the mirror is broken
    std::ostringstream log;
    BND_FORCES(in, log);
    const auto lines = lines_of(log.str());
    EXPECT_EQ(lines[0], " * CALCULATED FORCES AT THE CENTERS OF ATOMS ------>");
    EXPECT_EQ(lines[1], " * Position --> (  0.0000    ,  0.0000    ,  0.0000    ) Ga        ");
    // A value field of 14 characters, trailing blanks included, the same width the length check
    // below uses.
    const std::string zero = "  0.000000    ";
    EXPECT_NE(log.str().find(" * QIR 1 SUMRL: Sx=" + zero + "; Sy=" + zero + "; Sz=" + zero), std::string::npos)
        << log.str();
    for (const auto& l : lines) {
        if (l.find("FORCE: Fx=") == std::string::npos) continue;
        // One blank, a 15-character title, "Fx=", then three 14-character values parted by two
        // 5-character separators: 71 in all.
        EXPECT_EQ(l.size(), 1u + 15u + 3u + 14u + 5u + 14u + 5u + 14u) << l;
    }

    ForceInputs asa = mirrored(FORCES_FULL);
    // With this method even the heading is left out, so the log must stay empty.
    asa.method = 1;
    std::ostringstream none;
    BND_FORCES(asa, none);
    EXPECT_EQ(none.str(), "");
}

}  // namespace
}  // namespace bandmode
