// GUZFILE: positional values with comments, the path as written and then
// folded, and every refusal naming the file and line or the shell.  The
// double counting: each potential is the derivative of its energy.
#include "gutzwiller/double_counting.h"
#include "gutzwiller/guzfile.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace gutzwiller;
namespace fs = std::filesystem;

// Line order decides the meaning: iteration limit, steps, spare, orbital count, lowest and highest
// particle number, tolerance, mixing, difference step, then five parameters. The tests replace
// single lines of this list, so the rest must stay valid for a shell of 4 spin-orbitals.
const std::vector<std::string> kLines = {
    "200", "  8   ! continuation steps", "-3", "4", "0", "4", "1.0e-10", "0.5, mixing", "1e-5", "9.0", "9.0",
    "1", "1", "1"};

// The folder lives as long as the object and goes with all its files when the test leaves scope,
// also after a failed ASSERT. Paths from write are useless after that.
struct Folder {
    fs::path dir = engine::testing::unique_temp_path("guzfile");
    Folder() { fs::create_directories(dir); }
    ~Folder() { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::vector<std::string>& lines) const {
        std::ofstream out(dir / name);
        for (const auto& l : lines) out << l << '\n';
        // The stream closes on return, so the file is complete before the caller hands its path to
        // the reader.
        return (dir / name).string();
    }
};

// The stop message and the log of a refused read.
struct Refusal { std::string message, log; };
// Turns a read into two strings that a table can compare; "accepted" stands for a read that did
// not stop. Only RunStop is caught, so any other exception fails the test.
Refusal refusal(const std::vector<std::string>& impinfo, int ndeg) {
    engine::testing::CapturedOutput log;
    GuzSettings s;
    try {
        read_guzfile(impinfo, ndeg, "atom 1, l = 1", s);
    } catch (const engine::RunStop& stop) {
        return {stop.message(), log.str()};
    }
    return {"accepted", log.str()};
}

TEST(GuzFile, ReadsTheFourteenValuesWithComments) {
    Folder f;
    const std::string path = f.write("guz.dat", kLines);
    GuzSettings s;
    // The file is named in the first IMPINFO line, behind the key guzfile=.
    read_guzfile(std::vector<std::string>{"guzfile=" + path}, 4, "atom 1, l = 1", s);
    EXPECT_EQ(s.max_iter, 200);
    EXPECT_EQ(s.steps, 8);
    EXPECT_EQ(s.spare, -3);
    EXPECT_EQ(s.num_orb, 4);
    EXPECT_EQ(s.n_hi, 4);
    EXPECT_EQ(s.tol, 1e-10);
    // The value ends at the comma of "0.5, mixing", just as the step count ends before its
    // exclamation mark.
    EXPECT_EQ(s.mix, 0.5);
    EXPECT_EQ(s.dstep, 1e-5);
    EXPECT_EQ(s.p[0], 9.0);
    EXPECT_EQ(s.p[4], 1.0);
}

TEST(GuzFile, PathAsWrittenThenFolded) {
    Folder f;
    const std::string lower = f.write("guz.dat", kLines);
    const std::string upper = f.write("Guz.Dat", {"7"});  // a different file, only as written
    // Both spellings exist here, and the name as written must win over its folded form guz.dat.
    EXPECT_EQ(resolve_guzfile(upper), upper);
    EXPECT_EQ(resolve_guzfile(""), "");
    // A folder written in lower case reaches the folded name.
    const std::string dir_lower = f.dir.string();
    // Folding lowers the whole path, not only the file name. If the temporary folder itself
    // contains a capital, the folded path cannot reach it, and the two checks are left out.
    bool dir_has_upper = false;
    for (char c : dir_lower) dir_has_upper = dir_has_upper || (c >= 'A' && c <= 'Z');
    if (!dir_has_upper) {
        EXPECT_EQ(resolve_guzfile(dir_lower + "/GUZ.DAT"), lower);
        // Blanks are dropped as well, at the ends and inside the name: "GUZ .DAT" becomes guz.dat.
        EXPECT_EQ(resolve_guzfile("  " + dir_lower + "/GUZ .DAT  "), lower);
    }
    // An empty string is the answer for a file found under neither spelling.
    EXPECT_EQ(resolve_guzfile(dir_lower + "/nothing.dat"), "");
}

TEST(GuzFile, Refusals) {
    Folder f;
    int files = 0;
    auto with = [&](int line, const std::string& text) {
        std::vector<std::string> l = kLines;
        l[static_cast<std::size_t>(line - 1)] = text;
        return "guzfile=" + f.write("g" + std::to_string(line) + "-" + std::to_string(++files) + ".dat", l);
    };
    const std::string good = "guzfile=" + f.write("good.dat", kLines);
    std::vector<std::string> thirteen(kLines.begin(), kLines.end() - 1);
    // The stop message must match exactly, while log need only occur somewhere in the output.
    // Refusals of a single value stop with a message of one blank, so their reason is found in the
    // log alone.
    struct Case { std::vector<std::string> impinfo; int ndeg; std::string message, log; };
    const std::vector<Case> cases = {
        {{}, 4, "<IMP_IMPGUZ>:: IMPINFO is empty", "atom 1, l = 1"},
        {{"solver=x", good}, 4, "<GUZFILE> not found!", "atom 1, l = 1"},  // the key only counts on line 1
        {{"guzfile=" + f.write("short.dat", thirteen)}, 4, "<VUR_IMPGUZ> :: GUZFILE IS TOO SHORT", "13 lines"},
        {{good}, 6, "<VUR_IMPGUZ> :: GW_NUM_ORB.NE.NDEG in GUZFILE",
         "good.dat, line 4: GW_NUM_ORB = 4, but kstates(:) in HUBFILE selects 6 spin-orbitals"},
        {{with(7, "  abc")}, 4, " ", "line 7: the tolerance cannot be read"},
        {{with(1, "")}, 4, " ", "line 1: the GW_Maximum_ITER cannot be read"},
        {{with(2, "0")}, 4, " ", "line 2: the number of continuation steps"},
        {{with(5, "-1")}, 4, " ", "line 5: the lowest particle number must lie in 0 ... 4"},
        {{with(6, "5")}, 4, " ", "line 6: the highest particle number must lie in 0 ... 4"},
        {{with(7, "nan")}, 4, " ", "line 7: the tolerance nan must be a positive number"},
        {{with(7, "0")}, 4, " ", "line 7: the tolerance 0 must be a positive number"},
        {{with(8, "2 ! step fraction")}, 4, " ", "line 8: the step fraction (mixing) 2 must lie in 0 ... 1"},
        {{with(8, "nan")}, 4, " ", "line 8: the step fraction (mixing) nan must lie"},
        {{with(8, "-0.5")}, 4, " ", "line 8: the step fraction (mixing) -0.5 must lie"},
        {{with(9, "-1e-5")}, 4, " ", "line 9: the difference step"},
        {{with(8, "1")}, 4, "accepted", ""},
        {{with(8, "0")}, 4, "accepted", ""},  // the searches keep their start and say so
        {{with(5, "3"), }, 4, "accepted", ""},
    };
    for (const Case& c : cases) {
        const Refusal r = refusal(c.impinfo, c.ndeg);
        EXPECT_EQ(r.message, c.message) << c.log;
        // An accepted case has an empty log text, which find meets at position 0, so this check
        // then passes whatever was written.
        EXPECT_NE(r.log.find(c.log), std::string::npos) << r.log;
    }
    // Step counts that keep a solve busy for seconds are announced once per
    // read, naming the file, the line, the count and the shell; the read goes on.
    const std::pair<std::string, std::string> steps[] = {
        {"1000000", ""},
        {"1000001", ", line 2: 1000001 continuation steps for each solve of shell atom 1, l = 1;\n"
                    "at a microsecond or more a step, a solve takes at least 1 s in every DMFT iteration."},
        {"1000000000", ", line 2: 1000000000 continuation steps for each solve of shell atom 1, l = 1;\n"
                       "at a microsecond or more a step, a solve takes at least 1000 s"},
    };
    // The limit is one second at a microsecond a step: 1000000 steps stay silent, 1000001 are
    // announced, and 1000000000 give 1000 s.
    for (const auto& [count, announced] : steps) {
        const std::string impinfo = with(2, count + " ! continuation steps");
        const Refusal r = refusal({impinfo}, 4);
        EXPECT_EQ(r.message, "accepted") << count;
        // The position is kept because the search for a second warning starts just behind it.
        const std::size_t at = r.log.find("Warning from <VUR_IMPGUZ>");
        if (announced.empty()) {
            EXPECT_EQ(at, std::string::npos) << r.log;
            continue;
        }
        // substr(8) cuts off "guzfile=", which has eight characters, and leaves the path as the
        // warning prints it.
        EXPECT_NE(r.log.find("GUZFILE " + impinfo.substr(8) + announced), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("Warning from", at + 1), std::string::npos) << r.log;
    }
    // Lowest 3 and highest 2 both lie in 0 ... 4, so only the comparison of the two can refuse
    // them. This takes two changed lines, which the helper above cannot write.
    std::vector<std::string> crossed = kLines;
    crossed[4] = "3";
    crossed[5] = "2";
    const Refusal r = refusal({"guzfile=" + f.write("crossed.dat", crossed)}, 4);
    EXPECT_NE(r.log.find("line 6: the highest particle number is below the lowest"), std::string::npos) << r.log;

    engine::testing::CapturedOutput log;
    // Label 0 passes, and the limit is inclusive: 1000 is accepted below, 1001 is refused by name
    // together with its shell.
    EXPECT_THROW(check_labels(std::vector<int>{1, 0, 1001}, "atom 3, l = 2"), engine::RunStop);
    EXPECT_NE(log.str().find("atom 3, l = 2: the kstates label 1001"), std::string::npos);
    EXPECT_NO_THROW(check_labels(std::vector<int>{1, 0, 1000}, "x"));
}

// Every potential of the density-dependent codes is the derivative of the
// code's energy: by the occupation of its own half for the spin-resolved
// codes, by the total occupation for the averaged ones.
TEST(GuzDoubleCounting, PotentialIsTheDerivativeOfTheEnergy) {
    // A central difference errs by the order of h squared, about 1e-10, and rounding adds a
    // similar amount, so both stay well under the tolerance of 1e-8.
    const double h = 1e-5;
    for (int code : {11, 13, 21, 23, 12, 14, 22, 24}) {
        // The even codes in this list are the averaged ones.
        const bool averaged = code % 2 == 0;
        // The call returns the energy and also writes the potentials into orb, so one function
        // serves for both sides of the comparison.
        auto energy = [&](std::array<double, 2> n, std::vector<DcOrbital>& orb) {
            DcShell sh{code, 4.2, 0.7, 0.3, n, n, 0.0};
            return guz_double_counting(sh, orb);
        };
        // Six selected spin-orbitals, three in each half.
        std::vector<DcOrbital> orb(6);
        for (int k = 0; k < 6; ++k) orb[static_cast<std::size_t>(k)].half = k < 3 ? 0 : 1;
        const std::array<double, 2> n = {1.3, 0.8};
        energy(n, orb);
        // The displaced calls overwrite vdc, so they work on a copy and orb keeps the potentials
        // at n itself.
        std::vector<DcOrbital> scratch = orb;
        double derivative = 0.0;
        if (averaged) {
            // Moving each half by h / 2 moves the total by h, so the two energies lie 2 h apart in
            // the total occupation.
            derivative = (energy({n[0] + h / 2, n[1] + h / 2}, scratch) - energy({n[0] - h / 2, n[1] - h / 2}, scratch)) /
                         (2 * h);
        } else {
            // Only the first half is moved, because orb[0], whose potential is compared, belongs
            // to it.
            derivative = (energy({n[0] + h, n[1]}, scratch) - energy({n[0] - h, n[1]}, scratch)) / (2 * h);
        }
        EXPECT_NEAR(orb[0].vdc, derivative, 1e-8) << code;
        if (averaged) {
            // orb[5] lies in the other half, and an averaged code must give both halves the same
            // potential.
            EXPECT_EQ(orb[0].vdc, orb[5].vdc) << code;
        }
    }
}

TEST(GuzDoubleCounting, LevelShiftCodes) {
    struct Case { int code; double v0, v1, energy; };
    // D = (0.4, 1.0), R = (1, 0.5), eimp = (2, 3), oinv = (1, 2), eguz = 0.5, dhub = (7, 8), n = (0.5, 0.25)
    const double s1 = 1.0 + (1 - 0.25) * (3.0 - 0.5 * 2.0);
    // s1 is 1 + 0.75 * 2 = 2.5, with 0.25 as the square of R = 0.5. Codes 52 and 53 use the plain
    // mean over both orbitals: (0.4 + 1.0) / 2 = 0.7 and (0.4 + 2.5) / 2 = 1.45.
    const Case cases[] = {{0, -9.0, -9.5, 0.0},
                          {30, -9.0, -9.5, 0.5 * (-9.0 * 0.5 - 9.5 * 0.25)},
                          {50, 0.4, 1.0, 0.5 * (0.4 * 0.5 + 0.25)},
                          {51, 0.4, s1, 0.5 * (0.4 * 0.5 + s1 * 0.25)},  // R = 1: D exactly
                          {52, 0.7, 0.7, 0.5 * 0.7 * 0.75},
                          {53, (0.4 + s1) / 2, (0.4 + s1) / 2, 0.5 * (0.4 + s1) / 2 * 0.75},
                          {60, 7.0, 8.0, 0.5 * (3.5 + 2.0)},
                          {77, -9.0, -9.5, 0.0}};
    for (const Case& c : cases) {
        // The last entries, -9.0 and -9.5, are potentials set beforehand. Codes 0 and 77 must
        // leave them and return no energy; code 30 leaves them too but counts their energy.
        std::vector<DcOrbital> orb = {{0, 0.4, 1.0, 2.0, 1.0, 7.0, 0.5, -9.0}, {1, 1.0, 0.5, 3.0, 2.0, 8.0, 0.25, -9.5}};
        const double e = guz_double_counting(DcShell{c.code, 4.0, 0.0, 0.5, {}, {}, 0.5}, orb);
        EXPECT_DOUBLE_EQ(orb[0].vdc, c.v0) << c.code;
        EXPECT_DOUBLE_EQ(orb[1].vdc, c.v1) << c.code;
        EXPECT_DOUBLE_EQ(e, c.energy) << c.code;
    }
    // u(ns-a) with U = 4, a = 0.5 and J = 0: 4 n(other) + 4 (n(own) - 0.5);
    // u(ns-n) with two orbitals (L = 1): U n(other).
    std::vector<DcOrbital> two(2);
    two[1].half = 1;
    guz_double_counting(DcShell{11, 4.0, 0.0, 0.5, {0.3, 0.6}, {0.3, 0.6}, 0.0}, two);
    // In numbers 2.4 - 0.8 = 1.6.
    EXPECT_DOUBLE_EQ(two[0].vdc, 4 * 0.6 + 4 * (0.3 - 0.5));
    // J is 1 here, yet it does not enter: with one orbital in each half there is no second
    // electron of the same spin to exchange with.
    guz_double_counting(DcShell{21, 4.0, 1.0, 0.5, {0.3, 0.6}, {0.3, 0.6}, 0.0}, two);
    EXPECT_DOUBLE_EQ(two[0].vdc, 4 * 0.6);
    EXPECT_DOUBLE_EQ(two[1].vdc, 4 * 0.3);
}

TEST(GuzDoubleCounting, EnergySummaryBlock) {
    engine::testing::CapturedOutput log;
    // The total is -1.5 - 0.25 + 2.0 - 0.75 = -0.5: the third value is added, the second and
    // fourth are subtracted.
    write_energy_summary(GuzEnergies{-1.5, 0.25, 2.0, 0.75});
    const auto lines = log.lines();
    // ASSERT is needed because the lines below are read by index.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], " " + std::string(53, '*'));
    EXPECT_EQ(lines[1], " * GUTZWILLER BAND ENERGY  =    -1.50000000000000     *");
    EXPECT_EQ(lines[5], " * GUTZWILLER TOTAL ENERGY =    -0.50000000000000     *");
    // One leading blank and 53 characters make 54, so the closing line is as wide as the first.
    EXPECT_EQ(lines[6].size(), 54u);
}

}  // namespace
