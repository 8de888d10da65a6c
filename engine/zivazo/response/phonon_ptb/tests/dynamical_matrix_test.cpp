// The DynMat step: band terms, the four formulas, the printout and the
// contributions report.

#include "phonon_ptb/dynamical_matrix.h"

#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace phonon_ptb {
namespace {

using engine::testing::CapturedOutput;

// Number of elements in one slot: a 3 by 3 block for each ordered pair of atoms, so 36 for two
// atoms. Slots lie one after another, and element e (from 0) of slot s (from 1) is at e +
// slot_size * (s - 1).
std::size_t slot_size(int natom) { return 9 * static_cast<std::size_t>(natom * natom); }

// A run of `natom` atoms of two sorts with every perturbation computed and
// random band sums whose kind 10 is the sum of kinds 1 to 6.
struct Fixture {
    int natom;
    int npan;
    std::vector<int> isort, task;
    std::vector<std::string> names{"Al", "Cu"};
    // One entry per panel. The run is set up from these vectors in the constructor, yet tests
    // change task and sums through the fixture afterwards and expect the step to see the change,
    // so edit elements in place and keep the fixture alive as long as its run.
    std::vector<responsesums::DynamicalSums> sums;
    DynMatRun run;

    Fixture(int natom_, int npan_, int mode = kModeDynmat, int frcpul = kPulayFull)
        : natom(natom_), npan(npan_), task(static_cast<std::size_t>(3 * natom_), 1) {
        // Sorts alternate, starting at 1: atom 1 is sort 1 (Al), atom 2 is sort 2 (Cu). The
        // headings expected in the printout tests count on this.
        for (int a = 0; a < natom; ++a) isort.push_back(1 + a % 2);
        // The fixed seed gives two fixtures of the same natom and npan identical sums. The
        // comparison of slots between FRCPUL settings needs that, since it asks for exact
        // equality.
        std::mt19937 gen(17);
        std::uniform_real_distribution<double> u(-1, 1);
        sums.resize(static_cast<std::size_t>(npan));
        for (auto& p : sums) p.resize(natom);
        for (int p = 1; p <= npan; ++p)
            for (std::size_t e = 0; e < slot_size(natom); ++e) {
                cplx total{};
                for (int k = 1; k <= 9; ++k) {
                    cplx& s = sum(e, k, p);
                    s = cplx(u(gen), u(gen));
                    // Kinds 7 to 9 are random too but stay out of the total, so a step that
                    // wrongly counted one of them among the parts would miss kind 10 and print a
                    // warning.
                    if (k <= 6) total += s;
                }
                sum(e, 10, p) = total;
            }
        run.LRTMODE = mode;
        run.FRCPUL = frcpul;
        run.natom = natom;
        run.q = {0.5, 0.0, -0.25};
        run.ISORT = isort;
        run.SORTNAME = names;
        run.TASK = task;
        run.DYNBSUM = sums;
    }
    // The element e counts from 0, kind k and panel p from 1. With two atoms, kind 10 starts at 36
    // * 9 = 324 in its panel's array. The reference is writable so that a test can spoil a single
    // entry.
    cplx& sum(std::size_t e, int k, int p) {
        return sums[static_cast<std::size_t>(p - 1)].v[e + slot_size(natom) * static_cast<std::size_t>(k - 1)];
    }
    // Element (mu, a, nu, b) of a spherical slice.
    static std::size_t sph(int mu, int a, int nu, int b, int natom) { return pair_index(mu + 2, a, nu + 2, b, 1, natom); }
};

TEST(DynamicalMatrix, BandTermsSumTheKindsAndTurnCartesian) {
    Fixture f(2, 2);
    std::vector<cplx> band;
    CapturedOutput out;
    DYN_BANDTERMS(f.run, band);
    EXPECT_EQ(out.str(), "");
    ASSERT_EQ(band.size(), slot_size(2) * kBandTermSlots);

    // Which kinds each slot sums over the panels.
    const std::vector<std::vector<int>> slot_kinds{{1, 2, 3, 4, 5}, {6}, {5, 6}, {7}, {8}, {10}, {}, {}};
    const double c = 0.70710678118655;
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b)
            for (int s = 1; s <= kBandTermSlots; ++s) {
                // Spherical element of slot s for the pair (a, b): the slot's kinds summed over
                // the panels. Slots 1 and 2 together hold kinds 1 to 6, the same amount as kind 10
                // in slot 6. Kind 9 enters no slot, and slots 7 and 8 have no kinds, so they must
                // come out as zero.
                auto X = [&](int mu, int nu) {
                    cplx v{};
                    for (int p = 1; p <= f.npan; ++p)
                        for (int k : slot_kinds[static_cast<std::size_t>(s - 1)]) v += f.sum(Fixture::sph(mu, a, nu, b, 2), k, p);
                    return v;
                };
                auto D = [&](int i, int j) { return band[pair_index(i, a, j, b, s, 2)]; };
                const cplx I(0, 1);
                // Each index contributes one factor: x takes c times (component -1 minus component
                // +1), y takes I * c times their sum, z takes component 0 alone. Neither index is
                // conjugated, which is why the yy element carries I * I * c * c = -c * c rather
                // than a plus sign.
                const struct {
                    int i, j;
                    cplx want;
                } cases[] = {
                    {1, 1, c * c * (X(-1, -1) - X(-1, 1) - X(1, -1) + X(1, 1))},
                    {1, 2, I * c * c * (X(-1, -1) + X(-1, 1) - X(1, -1) - X(1, 1))},
                    {2, 1, I * c * c * (X(-1, -1) - X(-1, 1) + X(1, -1) - X(1, 1))},
                    {2, 2, -c * c * (X(-1, -1) + X(-1, 1) + X(1, -1) + X(1, 1))},
                    {3, 3, X(0, 0)},
                    {1, 3, c * (X(-1, 0) - X(1, 0))},
                    {3, 1, c * (X(0, -1) - X(0, 1))},
                    {2, 3, I * c * (X(-1, 0) + X(1, 0))},
                    {3, 2, I * c * (X(0, -1) + X(0, 1))},
                };
                for (const auto& k : cases)
                    EXPECT_LT(std::abs(D(k.i, k.j) - k.want), 1e-13)
                        << "slot " << s << " pair " << a << b << " element " << k.i << k.j;
            }
}

TEST(DynamicalMatrix, BandTermsWarnWhenThePartsMissTheTotal) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases fix how the check compares: it uses the modulus, as the purely imaginary 0.99e-5
    // stays below the limit of 1e-5, and a NaN deviation passes without a record because
    // comparisons with NaN are false.
    struct Case {
        const char* name;
        cplx raise;  // added to kind 10 of (mu, a, nu, b) = (-1, 2, 1, 1), panel 2
        int records;
    } cases[] = {
        {"parts add up", 0.0, 0},
        {"2e-5 off", 2e-5, 1},
        {"0.99e-5 off", cplx(0, 0.99e-5), 0},
        {"not a number", cplx(nan, 0), 0},
    };
    for (const Case& k : cases) {
        Fixture f(2, 2);
        // Only the total is shifted, so the parts still add up to the old value and the deviation
        // is the size of the shift. Every other element stays consistent, hence at most one
        // record.
        f.sum(Fixture::sph(-1, 2, 1, 1, 2), 10, 2) += k.raise;
        std::vector<cplx> band;
        CapturedOutput out;
        DYN_BANDTERMS(f.run, band);
        ASSERT_EQ(out.lines_containing("<BNDMAT>:: LOST OF ACCURACY"), k.records) << k.name << "\n" << out.str();
        if (k.records == 0) continue;
        // |d|, then mu', mu, b, a and the total.
        std::istringstream in(out.lines()[0].substr(std::string(" <BNDMAT>:: LOST OF ACCURACY").size()));
        double d = 0;
        int i1 = 0, i2 = 0, i3 = 0, i4 = 0;
        in >> d >> i1 >> i2 >> i3 >> i4;
        EXPECT_NEAR(d, 2e-5, 1e-15) << k.name;
        // The record gives the second index of each kind first, so the raised element (-1, 2, 1,
        // 1) reads back as mu' = 1, mu = -1, b = 1, a = 2.
        EXPECT_EQ((std::array{i1, i2, i3, i4}), (std::array{1, -1, 1, 2})) << k.name;
    }

    // A deviation of exactly 1e-5 is reported: every kind zero, the total -1e-5.
    Fixture f(1, 1);
    // The test counts on this resize to clear the random sums the constructor drew; kinds 1 to 6
    // have to be zero for the deviation to be the total alone.
    f.sums[0].resize(1);
    // Assigned, not added: with zero parts the difference is exactly the literal, free of the
    // rounding that random sums would bring, so the case sits right on the limit.
    f.sum(Fixture::sph(0, 1, 0, 1, 1), 10, 1) = -1e-5;
    std::vector<cplx> band;
    CapturedOutput out;
    DYN_BANDTERMS(f.run, band);
    EXPECT_EQ(out.lines_containing("<BNDMAT>:: LOST OF ACCURACY"), 1);
}

TEST(DynamicalMatrix, BandTermsOnlyForComputedPairsOfADynmatRun) {
    {
        // Outside dynmat: zero whatever the sums hold, and no warning.
        Fixture f(2, 1, kModeEpimat);
        // Adding 1 to every kind raises the six parts by 6 and the total by 1, a mismatch of 5 in
        // each element. A dynmat run would warn about it, so the empty output shows that the check
        // is skipped as well.
        for (auto& p : f.sums)
            for (cplx& s : p.v) s += 1.0;
        // Starts with the wrong length and nonzero contents, so that a step which returned early
        // without resetting its output would be caught.
        std::vector<cplx> band(7, cplx(3, 3));
        CapturedOutput out;
        DYN_BANDTERMS(f.run, band);
        EXPECT_EQ(out.str(), "");
        for (cplx v : band) ASSERT_EQ(v, cplx{});
    }
    {
        // No panels: nothing to sum.
        Fixture f(1, 0);
        std::vector<cplx> band;
        DYN_BANDTERMS(f.run, band);
        for (cplx v : band) ASSERT_EQ(v, cplx{});
    }
    // The z displacement of atom 1 not computed: only mu = 0 feeds z, so the
    // z row and column of atom 1 vanish in every slot; the rest does not.
    Fixture f(2, 1);
    // The mask holds three entries per atom, for mu = -1, 0, 1, so index 1 is mu = 0 of atom 1. It
    // is changed after the run was set up, and the step has to honour it.
    f.task[1] = 0;  // (mu = 0, atom 1)
    std::vector<cplx> band;
    CapturedOutput out;
    DYN_BANDTERMS(f.run, band);
    // Stops at slot 6 because slots 7 and 8 are zero for every pair and would fail the check for
    // nonzero elements.
    for (int s = 1; s <= 6; ++s)
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b)
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) {
                        // Either index can drop an element. In each slot 6 elements have the first
                        // index on atom 1's z, 6 have the second, and 1 has both, so 11 of the 36
                        // vanish and 25 remain.
                        const bool dropped = (i == 3 && a == 1) || (j == 3 && b == 1);
                        const cplx v = band[pair_index(i, a, j, b, s, 2)];
                        if (dropped) {
                            EXPECT_EQ(v, cplx{}) << s << a << b << i << j;
                        } else {
                            EXPECT_GT(std::abs(v), 1e-6) << s << a << b << i << j;
                        }
                    }
}

// Pieces that fill every element with a random value (the same numbers for
// the same seed) and note the order of their calls.
struct RandomPieces {
    std::vector<std::string> calls;
    DynMatPieces make(unsigned seed = 5) {
        auto piece = [this, seed](std::string name, unsigned offset) -> DynMatPiece {
            // The lambda keeps a pointer to this object for the call log, so the RandomPieces must
            // outlive the pieces it made. Name, seed and offset are captured by value.
            return [this, name, seed, offset](std::vector<cplx>& v) {
                calls.push_back(name);
                // A new generator on every call makes the values depend on the seed, the piece's
                // offset and the array length alone. That is how random_terms can rebuild the
                // arrays that BNDMAT was given without access to them.
                std::mt19937 gen(seed + offset);
                std::uniform_real_distribution<double> u(-1, 1);
                for (cplx& x : v) x = cplx(u(gen), u(gen));
            };
        };
        // Positional initialisation: the order must follow the members of DynMatPieces. The
        // different offsets give each piece its own numbers, so a formula that mixed up two pieces
        // would not pass.
        return {piece("sphgrad", 1), piece("vzero", 2), piece("intgrad", 3),
                piece("hartree", 4), piece("plwsph", 5), piece("xcstep", 6)};
    }
};

// The piece arrays the random pieces make, for the expected formulas.
DynMatTerms random_terms(int natom, unsigned seed = 5) {
    RandomPieces r;
    const DynMatPieces p = r.make(seed);
    DynMatTerms t;
    for (auto [piece, terms] : {std::pair{&p.sphgrad, &t.TSG}, {&p.vzero, &t.TVZ}, {&p.intgrad, &t.TIG},
                                {&p.hartree, &t.THA}, {&p.plwsph, &t.TPW}, {&p.xcstep, &t.TXC}}) {
        // Same length as the arrays the step works on, so the generators fill the same element
        // with the same number in both places.
        terms->assign(slot_size(natom) * kPieceSlots, cplx{});
        (*piece)(*terms);
    }
    return t;
}

TEST(DynamicalMatrix, FourFormulasFromBandTermsAndPieces) {
    const int n = 2;
    const DynMatTerms t = random_terms(n);
    // Indexed directly by the FRCPUL value, which works because none, full and fast are 0, 1 and
    // 2.
    std::vector<std::vector<cplx>> slots4(3);
    for (int frcpul : {kPulayNone, kPulayFull, kPulayFast}) {
        Fixture f(n, 2, kModeDynmat, frcpul);
        RandomPieces r;
        std::vector<cplx> dynq, band;
        {
            CapturedOutput out;
            BNDMAT(f.run, r.make(), dynq);
            DYN_BANDTERMS(f.run, band);
        }
        EXPECT_EQ(r.calls, (std::vector<std::string>{"sphgrad", "vzero", "intgrad", "hartree", "plwsph", "xcstep"}));
        ASSERT_EQ(dynq.size(), slot_size(n) * 4);
        for (std::size_t e = 0; e < slot_size(n); ++e) {
            auto X = [&](const std::vector<cplx>& v, int s) { return v[e + slot_size(n) * static_cast<std::size_t>(s - 1)]; };
            const cplx B = X(band, 1) + X(band, 2);
            // The band terms enter the first three formulas under every setting, but the fourth
            // only with kPulayFull, where integral slot 4 and gradient slot 2 replace slots 3 of
            // both. The first formula averages Hartree slots 1 and 2; the second takes slot 1
            // whole.
            const cplx want[4] = {
                X(t.TVZ, 1) - 0.5 * (X(t.THA, 1) + X(t.THA, 2)) + X(t.TPW, 1) - (X(t.TXC, 1) + X(t.TXC, 2)) + B,
                X(t.TVZ, 1) - X(t.THA, 1) - (X(t.TXC, 1) + X(t.TXC, 2)) + B,
                -X(t.TIG, 1) - X(t.THA, 3) + B,
                frcpul == kPulayFull ? X(t.TSG, 1) + X(t.TSG, 2) - X(t.TIG, 4) + B : X(t.TSG, 1) + X(t.TSG, 3) - X(t.TIG, 3),
            };
            for (int s = 1; s <= 4; ++s)
                ASSERT_LT(std::abs(X(dynq, s) - want[s - 1]), 1e-14) << "FRCPUL " << frcpul << " slot " << s << " at " << e;
        }
        slots4[static_cast<std::size_t>(frcpul)] = dynq;
    }
    // Fast and none give the same four slots; full changes slot 4 only.
    EXPECT_EQ(slots4[0], slots4[2]);
    // Start of slot 4: 3 * 36 = 108 of 144 elements. Everything before it must agree bit for bit
    // between the settings.
    const auto s4 = static_cast<std::ptrdiff_t>(3 * slot_size(n));
    EXPECT_TRUE(std::equal(slots4[0].begin(), slots4[0].begin() + s4, slots4[1].begin()));
    EXPECT_FALSE(std::equal(slots4[0].begin() + s4, slots4[0].end(), slots4[1].begin() + s4));
}

TEST(DynamicalMatrix, EpimatRunLeavesTheMatrixAlone) {
    Fixture f(1, 1, kModeEpimat, kPulayNone);
    RandomPieces r;
    // One atom times four slots is 36 elements. The nonzero filling shows that the matrix is
    // neither cleared nor resized in an epimat run.
    std::vector<cplx> dynq(36, cplx(2, -1));
    CapturedOutput out;
    BNDMAT(f.run, r.make(), dynq);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(dynq, std::vector<cplx>(36, cplx(2, -1)));
}

// The label lines of the printout in order (every line that is not a row of
// numbers).
std::vector<std::string> labels(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    // Rows of numbers separate their columns with a bar, and no label contains one, so the bar
    // alone tells the two apart.
    for (const std::string& l : lines)
        if (l.find('|') == std::string::npos) out.push_back(l);
    return out;
}

// The three rows after the first line equal to `label` from `from` on.
std::array<std::array<cplx, 3>, 3> block_after(const std::vector<std::string>& lines, const std::string& label,
                                               std::size_t from = 0) {
    std::size_t k = from;
    while (k < lines.size() && lines[k] != label) ++k;
    EXPECT_LT(k + 3, lines.size()) << "no block " << label;
    std::array<std::array<cplx, 3>, 3> b{};
    // The expectation above does not end the function, so a missing or cut-off block returns zeros
    // here instead of reading past the last line.
    if (k + 3 >= lines.size()) return b;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& row = lines[k + 1 + i];
        // A row is one blank, three complex numbers of two 11-character fields each, and two
        // separators between them: 1 + 66 + 2 = 69 characters. The columns therefore start at 1,
        // 24 and 47, with the imaginary part 11 further on.
        EXPECT_EQ(row.size(), 1u + 3 * 22 + 2) << row;
        for (std::size_t j = 0; j < 3; ++j) {
            const std::size_t at = 1 + 23 * j;
            b[i][j] = cplx(std::stod(row.substr(at, 11)), std::stod(row.substr(at + 11, 11)));
        }
    }
    return b;
}

TEST(DynamicalMatrix, PrintoutByStepFunctionSetting) {
    const std::string first = " First  Formula for Dynamical Matrix -------->",
                      second = " Second Formula for Dynamical Matrix -------->",
                      third = " Third  Formula for Dynamical Matrix -------->",
                      hfpl = " HF+PL  Formula for Dynamical Matrix -------->",
                      hf = " HF     Formula for Dynamical Matrix -------->",
                      cr = " CR     Formula for Dynamical Matrix -------->",
                      hfcr = " HF+CR  Formula for Dynamical Matrix -------->";
    const struct {
        int frcpul;
        std::vector<std::string> blocks;
    } cases[] = {
        {kPulayNone, {hf, cr, hfcr}},
        {kPulayFull, {first, second, third, hfpl}},
        {kPulayFast, {first, hf, cr, hfcr}},
    };
    for (const auto& k : cases) {
        Fixture f(2, 1, kModeDynmat, k.frcpul);
        RandomPieces r;
        std::vector<cplx> dynq;
        CapturedOutput out;
        BNDMAT(f.run, r.make(), dynq);
        const std::vector<std::string> lines = out.lines();
        std::vector<std::string> want{" **** D Y N A M I C A L   M A T R I X (Ry/a.u**2) ****",
                                      " Q-vector: ( 0.5000E+00, 0.0000E+00,-0.2500E+00)"};
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b) {
                want.push_back(" Elements: atom # " + std::to_string(a) + " " + (a == 1 ? "Al        " : "Cu        ") +
                               " and # " + std::to_string(b) + " " + (b == 1 ? "Al        " : "Cu        "));
                want.insert(want.end(), k.blocks.begin(), k.blocks.end());
            }
        want.push_back(" " + std::string(53, '*'));
        std::vector<std::string> got = labels(lines);
        // Without a Pulay setting the labels are compared whole, which also proves that no
        // contributions report follows. For the other settings the report comes after the matrix
        // and is cut off before comparing.
        if (k.frcpul != kPulayNone) {
            const auto report = std::find(got.begin(), got.end(), " DIFFERENT CONTRIBUTIONS TO THE DYNAMICAL MATRIX ");
            ASSERT_NE(report, got.end()) << k.frcpul;
            got.erase(report, got.end());
        }
        EXPECT_EQ(got, want) << "FRCPUL " << k.frcpul;

        // Pair (2, 1): the printed blocks hold the formulas' values.
        const DynMatTerms t = random_terms(2);
        // Two header lines come first, then one heading plus the blocks for each pair, in the
        // order (1,1), (1,2), (2,1). With three blocks the heading of pair (2, 1) is therefore
        // want[2 + 2 * 4] = want[10]. The search takes its first occurrence, ahead of the report.
        const std::size_t pair = std::find(lines.begin(), lines.end(), want[2 + 2 * (1 + k.blocks.size())]) - lines.begin();
        auto X = [&](const std::vector<cplx>& v, int s, std::size_t i, std::size_t j) {
            return v[pair_index(static_cast<int>(i) + 1, 2, static_cast<int>(j) + 1, 1, s, 2)];
        };
        // HF and CR are the two halves of slot 4 when the setting is not full: gradient slot 1,
        // and gradient slot 3 minus integral slot 3. They are checked against the pieces because
        // the matrix keeps only their sum.
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::function<cplx(std::size_t, std::size_t)>>>{
                 {hf, [&](std::size_t i, std::size_t j) { return X(t.TSG, 1, i, j); }},
                 {cr, [&](std::size_t i, std::size_t j) { return X(t.TSG, 3, i, j) - X(t.TIG, 3, i, j); }},
                 {first, [&](std::size_t i, std::size_t j) { return X(dynq, 1, i, j); }},
                 {hfpl, [&](std::size_t i, std::size_t j) { return X(dynq, 4, i, j); }}}) {
            if (std::find(k.blocks.begin(), k.blocks.end(), name) == k.blocks.end()) continue;
            const auto b = block_after(lines, name, pair);
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t j = 0; j < 3; ++j)
                    EXPECT_LT(std::abs(b[i][j] - value(i, j)), 1e-3 * (1 + std::abs(value(i, j)))) << name << i << j;
        }
    }
}

TEST(DynamicalMatrix, TinyElementsAreFlushedBeforeTheyArePrinted) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double value;
        std::string printed;
        bool zero;
    } cases[] = {
        {1e-10, " 0.0000E+00", true},
        {-1e-10, " 0.0000E+00", true},
        {1.0000001e-10, " 0.1000E-09", false},
        {nan, "", false},
    };
    for (const auto& k : cases) {
        // A run that is neither dynmat nor epimat: no band terms.
        Fixture f(1, 1, kModeDynmat - 1, kPulayNone);
        DynMatPieces p;
        // The other pieces stay unset and count as zero. This one value in gradient slot 1 feeds
        // the HF block directly and slot 4 of the matrix, so both the printed and the stored
        // number can be checked.
        p.sphgrad = [&](std::vector<cplx>& v) { v[pair_index(1, 1, 1, 1, 1, 1)] = k.value; };
        std::vector<cplx> dynq;
        CapturedOutput out;
        BNDMAT(f.run, p, dynq);
        const std::vector<std::string> lines = out.lines();
        const auto hf = std::find(lines.begin(), lines.end(), " HF     Formula for Dynamical Matrix -------->");
        ASSERT_NE(hf, lines.end());
        if (!k.printed.empty()) {
            // The row after the label starts with a blank and then the 11-character real part of
            // element (1, 1).
            EXPECT_EQ(hf[1].substr(0, 12), " " + k.printed) << k.value;
        }
        const cplx d = dynq[pair_index(1, 1, 1, 1, 4, 1)];
        if (k.zero) {
            EXPECT_EQ(d, cplx{}) << k.value;
        } else if (std::isnan(k.value)) {
            EXPECT_TRUE(std::isnan(d.real())) << "a NaN passes the flush";
        } else {
            EXPECT_EQ(d, cplx(k.value, 0));
        }
        // Outside a dynmat run the first formula has no band part.
        for (std::size_t e = 0; e < 9; ++e) EXPECT_EQ(dynq[e], cplx{});
    }
}

TEST(DynamicalMatrix, ReportRowsAddUpToTheFormulas) {
    Fixture f(2, 1, kModeDynmat, kPulayFull);
    RandomPieces r;
    std::vector<cplx> dynq;
    CapturedOutput out;
    BNDMAT(f.run, r.make(), dynq);
    const std::vector<std::string> lines = out.lines();
    auto name = [](const std::string& n, int blanks) {
        std::string t = " " + n;
        t.resize(36, ' ');
        return t + ":" + std::string(static_cast<std::size_t>(blanks), ' ');
    };
    // The pair headings occur in the matrix printout and again in the report, so every search
    // below starts at the report's title.
    const std::size_t report = std::find(lines.begin(), lines.end(), " DIFFERENT CONTRIBUTIONS TO THE DYNAMICAL MATRIX ") -
                               lines.begin();
    ASSERT_LT(report, lines.size());
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b) {
            const std::string heading = " Elements: atom # " + std::to_string(a) + " " + (a == 1 ? "Al        " : "Cu        ") +
                                        " and # " + std::to_string(b) + " " + (b == 1 ? "Al        " : "Cu        ");
            const std::size_t at = std::find(lines.begin() + static_cast<std::ptrdiff_t>(report), lines.end(), heading) -
                                   lines.begin();
            ASSERT_LT(at, lines.size());
            auto B = [&](const std::string& n, std::size_t from) { return block_after(lines, name(n, 11), from); };
            // Row names are looked up from the start of their own section, so that an earlier row
            // of the same name is not taken. If a section is missing, the index is the end of the
            // lines and block_after reports the block as not found.
            const std::size_t second = std::find(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(),
                                                 " Contributions in the SECOND FORMULA are ------>") - lines.begin();
            const std::size_t hfpl = std::find(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(),
                                               " Contributions in the HF+PL FORMULA are  ------>") - lines.begin();
            const auto band = B("Band Contribution", at), coul = B("Coulomb1 Contribution", at),
                       xc = B("Exchange-Correlation Contribution", at), mtz = B("MT-zero Contribution", at),
                       total1 = B("Total MATRIX 1", at), coul2 = B("Coulomb2 Contribution", second),
                       total2 = B("Total MATRIX 2", second), pot = B("Potential Contribution", at),
                       coul3 = B("Coulomb3 Contribution", at), total3 = B("Total MATRIX 3", at),
                       pulay = B("Pulay Contribution", hfpl), core = B("Core Correction", hfpl),
                       hf = B("Hellman-Feynman Theorem", hfpl), hf2 = B("Hellman-Feynman\"Theorem", hfpl),
                       total4 = B("Total MATRIX 4", hfpl);
            const double tol = 5e-3;  // four printed digits, five rows of numbers up to about 5
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t j = 0; j < 3; ++j) {
                    const cplx d1 = dynq[pair_index(static_cast<int>(i) + 1, a, static_cast<int>(j) + 1, b, 1, 2)];
                    const cplx d4 = dynq[pair_index(static_cast<int>(i) + 1, a, static_cast<int>(j) + 1, b, 4, 2)];
                    EXPECT_LT(std::abs(total1[i][j] - d1), tol);
                    EXPECT_LT(std::abs(total4[i][j] - d4), tol);
                    // The rows are printed with their signs already applied, so each formula is a
                    // plain sum of its rows, although the formulas themselves subtract pieces.
                    EXPECT_LT(std::abs(band[i][j] + coul[i][j] + xc[i][j] + mtz[i][j] - total1[i][j]), tol);
                    EXPECT_LT(std::abs(band[i][j] + coul2[i][j] + xc[i][j] + mtz[i][j] - total2[i][j]), tol);
                    EXPECT_LT(std::abs(band[i][j] + pot[i][j] + coul3[i][j] - total3[i][j]), tol);
                    EXPECT_LT(std::abs(pulay[i][j] + core[i][j] + hf[i][j] - total4[i][j]), tol);
                    // The row spelled with a quotation mark is what the third formula implies for
                    // the Hellman-Feynman part: total 4 less its own such row is Pulay plus core,
                    // so this equals total 3 minus those two.
                    EXPECT_LT(std::abs(hf2[i][j] - (total3[i][j] - total4[i][j] + hf[i][j])), tol);
                }
        }
}

TEST(DynamicalMatrix, ReportSectionsAndPanels) {
    const std::vector<std::string> full{" Contributions in the FIRST FORMULA are  ------>",
                                        " Contributions in the SECOND FORMULA are ------>",
                                        " Contributions in the THIRD FORMULA are  ------>",
                                        " Contributions in the HF+PL FORMULA are  ------>",
                                        " Comparison between SURFACE INTEGRALS      ------>",
                                        " K-point Convergency Check in BZ-INTEGRALS ------>",
                                        " Contributions from different PANELS       ------>"};
    for (int frcpul : {kPulayFull, kPulayFast})
        for (int npan : {1, 2}) {
            Fixture f(1, npan, kModeDynmat, frcpul);
            RandomPieces r;
            std::vector<cplx> dynq;
            CapturedOutput out;
            BNDMAT(f.run, r.make(), dynq);
            const std::vector<std::string> lines = out.lines();
            std::vector<std::string> sections;
            int panels = 0, panel_blocks = 0;
            for (const std::string& l : lines) {
                // The longer arrows of the formula labels contain this one as well, hence the
                // second condition.
                if (l.find("------>") != std::string::npos && l.find("Formula for") == std::string::npos) sections.push_back(l);
                if (l.rfind(" Panel # ", 0) == 0) {
                    ++panels;
                    EXPECT_EQ(l, " Panel # " + std::string(panels < 10 ? " " : "") + std::to_string(panels) +
                                     " : MT-parts,INT-parts:             ");
                }
                if (l.find("Contribution     [") != std::string::npos) ++panel_blocks;
            }
            std::vector<std::string> want = full;
            // Drops the SECOND, THIRD and HF+PL sections, leaving four: the fast setting reports
            // the first formula, the surface integrals, the k-point check and the panels.
            if (frcpul == kPulayFast) want.erase(want.begin() + 1, want.begin() + 4);
            EXPECT_EQ(sections, want) << frcpul << " " << npan;
            EXPECT_EQ(panels, npan);
            EXPECT_EQ(panel_blocks, 6 * npan);
            EXPECT_EQ(lines.back(), " " + std::string(51, '*'));

            // Panel p, kind 1 holds the Cartesian form of that slice alone:
            // its (z, z) element is the spherical (0, 0) element.
            const std::string k1 = [] {
                std::string t = " d2[r]Hmt  Contribution     [1]";
                t.resize(36, ' ');
                return t + ":" + std::string(13, ' ');
            }();
            std::size_t from = 0;
            for (int p = 1; p <= npan; ++p) {
                // The search goes on from the previous panel's position, so the kind 1 block found
                // next belongs to panel p, although the same label occurs once in every panel.
                while (lines[from].rfind(" Panel # ", 0) != 0 || lines[from].find(std::to_string(p) + " :") == std::string::npos)
                    ++from;
                const auto b = block_after(lines, k1, from);
                const cplx zz = f.sum(Fixture::sph(0, 1, 0, 1, 1), 1, p);
                // The parts are below 1 in size and printed with four digits, so each is off by at
                // most 5e-5 and the complex number by about 7.1e-5, just inside the tolerance.
                EXPECT_LT(std::abs(b[2][2] - zz), 1e-4) << p;
                ++from;
            }
        }
}

}  // namespace
}  // namespace phonon_ptb
