// fcc Cu in a cell of two atoms (a/sqrt2 x a/sqrt2 x a), the atoms given
// two sorts of the same settings: the translation that maps one atom onto
// the other is then no operation of the run, and without the point group
// either (lgroup = Unit) nothing averages the two atoms' densities.  The run
// must still converge, to equal sorts and to the energy of the run that
// keeps the group.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

struct SplitCopper {
    int status = -1;
    std::string out;
};

SplitCopper split_copper(const std::string& group) {
    const std::string ini = read_file(fs::path(SORVANE_EXAMPLES_DIR) / "cu" / "cu.ini");
    const auto sort = ini.find("<section=sort>"), ffts = ini.find("<section=ffts>");
    EXPECT_TRUE(sort != std::string::npos && ffts != std::string::npos);
    const std::string second_sort = ini.substr(sort, ffts - sort);
    Folder run("split_sorts");
    copy_example(run, "cu",
                 {{"lgroup = Find", "lgroup = " + group},
                  {"natom = 1", "natom = 2"},
                  {"nsort = 1", "nsort = 2"},
                  {"is(:) = 1", "is(:) = 1 2"},
                  {"<section=ffts>", second_sort + "<section=ffts>"},
                  {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 3"},
                  {"nfft(:) = 24 24 24", "nfft(:) = 24 24 36"}},
                 {{"natom=1 ", "natom=2 "},
                  {"  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n", "  1/2, -1/2, 0\n  1/2, 1/2, 0\n  0, 0, 1\n"},
                  {"ATOMS :\n  0, 0, 0\n", "ATOMS :\n  0, 0, 0\n  1/2, 0, 1/2\n"}});
    EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
    SplitCopper r;
    r.status = child.wait();
    r.out = child.out();
    return r;
}

// The last iteration's diagonal occupations of each sort, as printed.
std::vector<double> last_occupations(const std::string& out) {
    std::vector<double> v;
    const auto at = out.rfind("Occupation numbers for the  1th panel");
    if (at == std::string::npos) return v;
    for (const char* label : {"  4s   fix.D ", "  4p   fix.D ", "  3d   fix.D "})
        for (std::size_t p = out.find(label, at); p != std::string::npos && p < out.find("E{ptn}", at);
             p = out.find(label, p + 1)) {
            std::istringstream in(out.substr(p + std::string(label).size(), 60));
            double e = 0, tos = 0;
            in >> e >> tos;
            v.push_back(tos);
        }
    return v;
}

TEST(SplitSorts, TwoSortsOfOneCellConvergeWithoutTheGroup) {
    const SplitCopper unit = split_copper("Unit"), find = split_copper("Find");
    ASSERT_EQ(unit.status, 0) << unit.out;
    ASSERT_EQ(find.status, 0) << find.out;
    EXPECT_TRUE(converged(unit.out)) << unit.out;
    const std::vector<double> n = last_occupations(unit.out);
    ASSERT_EQ(n.size(), 6u) << unit.out;  // s, p, d of both sorts
    for (std::size_t l = 0; l < 6; l += 2) EXPECT_NEAR(n[l], n[l + 1], 1e-5) << "l block " << l / 2;
    EXPECT_NEAR(last_number_after(unit.out, "TOTAL ENERGY    ="), last_number_after(find.out, "TOTAL ENERGY    ="), 5e-5);
}

}  // namespace
