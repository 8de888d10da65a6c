// The data-group parser that the density file, the potential file and the
// stored-density reader share: written content reads back whole for both
// kinds, and faults name the line and use the naming of the reader.

#include "density/data_groups.h"

#include "kernels/list_directed.h"

#include <gtest/gtest.h>

#include <cmath>

namespace density {
namespace {

// Two atoms of two sorts, two spins, one block, a few plane waves; atom 1
// keeps two harmonics, atom 2 one.
DensityFileContent small_content() {
    DensityFileContent c;
    c.natom = 2;
    c.nsort = 2;
    c.nspin = 2;
    c.norbs = 1;
    // Sorts are numbered from 1 here: atom 1 is of sort 1 and atom 2 of sort 2.
    c.is = {1, 2};
    c.a = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    c.b = c.a;
    c.par0 = 5.25;
    c.strain = c.a;
    c.strain_inv = c.a;
    c.tau0 = {0, 0, 0, 0.5, 0.5, 0.5};
    // The last coordinate differs from tau0 (0.123 against 0.5), so its printed form finds the
    // lines that hold tau in the fault test.
    c.tau = {0, 0, 0, 0.5, 0.5, 0.123};
    c.znuc = {26, 8};
    c.smt = {2.2, 1.6};
    c.axmag = {0, 0, 1, 0, 0, 1};
    // A mesh runs from point 0 to nrad, so nrad 4 goes with five radii in r and five values in
    // each radial function.
    c.nrad = {4, 4};
    c.nlmat = {2, 1};
    c.lmaxv = {1, 0};
    c.r = {{0.01, 0.1, 0.5, 1.2, 2.2}, {0.02, 0.2, 0.6, 1.1, 1.6}};
    c.harmonics = {{1, 3}, {1}};
    // Six functions: three harmonics (two of atom 1, one of atom 2) times two spins times one
    // block. Values such as 1/3 have no finite decimal form, so reading them back equal needs text
    // of full precision.
    for (int i = 0; i < 6; ++i) c.rho_mt.push_back({{1.0 / (i + 3), -0.5}, {2.0, 0}, {3, 1e-9}, {4, 4}, {5, 5}});
    for (int i = 0; i < 4; ++i) {
        c.core.push_back({1.0 / (i + 7), 2, 3, 4, 5});
        c.vsph.push_back({-1, -2, -3, -4, -5.0 / 3.0});
    }
    // Waves are counted from 0 to nplw, so nplw 2 means three waves: nine numbers in gplw and
    // three coefficients in each entry of c1 and c2.
    c.nplw = 2;
    c.nfft = {4, 4, 6};
    c.gplw = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 2; ++i) {
        c.c1.push_back({{1, 0}, {0.5, -0.25}, {1.0 / 3.0, 0}});
        c.c2.push_back({{0, 1}, {0.25, 0.5}, {0, 0}});
    }
    c.nkap = 1;
    c.lmaxt = {1, 0};
    c.lmaxb = {1, -1};
    // Two spins of three l channels: lmaxt {1, 0} gives l = 0, 1 for atom 1 and l = 0 for atom 2.
    // mnu and mqn hold the three channels once, without spin.
    c.enu = {-0.1, -0.2, -0.3, -0.15, -0.25, -0.35};
    c.dnu = {-1, -2, -3, -1.5, -2.5, -3.5};
    c.mnu = {3, 3, 1};
    c.mqn = {4, 3, 2};
    c.chem = 0.4321;
    c.rho_is_scf = true;
    return c;
}

std::size_t first_data_line(DataFileKind kind) { return kind == DataFileKind::potential ? 1 : 8; }

// Runs the three reads on one parser and one content object, in the order counts, sorts, rest. A
// DataFileFault passes through to the caller, which the fault test relies on.
DensityFileContent parse(const std::vector<std::string>& lines, DataFileKind kind,
                         DataFileNaming naming = DataFileNaming::run_file) {
    DensityFileContent c;
    DataGroupParser g(lines, first_data_line(kind), kind, naming);
    g.read_counts(c);
    g.read_sorts(c);
    g.read_rest(c);
    return c;
}

TEST(DataGroups, WrittenContentReadsBackWholeForBothKinds) {
    for (DataFileKind kind : {DataFileKind::density, DataFileKind::potential}) {
        DensityFileContent c = small_content();
        if (kind == DataFileKind::potential)
            for (auto& v : c.vsph) v.clear();  // the potential file keeps only an empty line there
        // The comparisons below are exact, so lost digits would show. For the potential kind vsph
        // must come back as four empty entries, not as an empty list.
        const DensityFileContent back = parse(data_file_lines(data_file_text(c, kind)), kind);
        EXPECT_EQ(back.is, c.is);
        EXPECT_EQ(back.a, c.a);
        EXPECT_EQ(back.par0, c.par0);
        EXPECT_EQ(back.tau, c.tau);
        EXPECT_EQ(back.axmag, c.axmag);
        EXPECT_EQ(back.r, c.r);
        EXPECT_EQ(back.harmonics, c.harmonics);
        EXPECT_EQ(back.rho_mt, c.rho_mt);
        EXPECT_EQ(back.core, c.core);
        EXPECT_EQ(back.vsph, c.vsph);
        EXPECT_EQ(back.nfft, c.nfft);
        EXPECT_EQ(back.gplw, c.gplw);
        EXPECT_EQ(back.c1, c.c1);
        EXPECT_EQ(back.c2, c.c2);
        EXPECT_EQ(back.lmaxb, c.lmaxb);
        EXPECT_EQ(back.enu, c.enu);
        EXPECT_EQ(back.mqn, c.mqn);
        EXPECT_EQ(back.chem, c.chem);
        EXPECT_TRUE(back.rho_is_scf);
    }
}

TEST(DataGroups, FaultsNameTheLineAndTheReadersNaming) {
    const std::string text = data_file_text(small_content(), DataFileKind::density);
    const std::vector<std::string> good = data_file_lines(text);
    // Without a match this returns good.size(), one past the end, which the assertion on radial
    // checks for.
    auto line_of = [&](const std::string& piece, bool last) {
        std::size_t found = good.size();
        for (std::size_t i = 0; i < good.size(); ++i)
            if (good[i].find(piece) != std::string::npos) {
                found = i;
                if (!last) break;
            }
        return found;
    };
    // Edits a copy, so the good lines stay whole for the next case. If the text is absent, find
    // gives npos and replace throws, so no case runs unedited.
    auto edited = [&](std::size_t i, const std::string& from, const std::string& to) {
        auto v = good;
        const auto at = v.at(i).find(from);
        v[i].replace(at, from.size(), to);
        return v;
    };
    auto replaced = [&](std::size_t i, const std::string& to) {
        auto v = good;
        v.at(i) = to;
        return v;
    };
    const std::string z = kernels::list_directed_real(0.123);
    const std::size_t radial = line_of("(", false), second_copy = line_of(z, true), last = good.size() - 1;
    ASSERT_LT(radial, good.size());
    // The positions are written twice. The case needs two separate lines, so that editing the
    // later one sets it against the earlier.
    ASSERT_GT(second_copy, line_of(z, false));
    // 1.2 follows 0.5 in the mesh of sort 1, so putting 0.05 in its place makes the mesh fall.
    const std::string mesh_point = kernels::list_directed_real(1.2);
    const std::size_t mesh = line_of(mesh_point, false);

    struct Case {
        const char* what;
        std::vector<std::string> lines;
        DataFileNaming naming;
        // The helpers give zero-based indices, hence the + 1 in the cases. For the file cut short
        // this is one past the last line left.
        std::size_t line;  // 1-based
        const char* detail;
    };
    const Case cases[] = {
        {"spins, stored copy", replaced(8, " 2 2 3 1"), DataFileNaming::stored_copy, 9, "NSPIN_OLD = 3 is outside 1 .. 2"},
        {"spins, run file", replaced(8, " 2 2 3 1"), DataFileNaming::run_file, 9, "NSPIN = 3 is outside 1 .. 2"},
        {"not finite", edited(radial, "(", "(NaN,0) ("), DataFileNaming::run_file, radial + 1,
         "a radial function holds a value that is not finite"},
        // Ten mesh points, four to a line: the group ends two lines further on.
        {"mesh", edited(mesh, mesh_point, kernels::list_directed_real(0.05)), DataFileNaming::stored_copy, mesh + 3,
         "the radial mesh of stored sort 1 does not increase"},
        {"second copy", edited(second_copy, z, kernels::list_directed_real(0.124)), DataFileNaming::run_file,
         second_copy + 1, "other positions than the structure block"},
        {"logical", edited(last, "T", "x"), DataFileNaming::run_file, last + 1, "cannot read the logical of"},
        {"cut short", std::vector<std::string>(good.begin(), good.begin() + static_cast<long>(radial)),
         DataFileNaming::stored_copy, radial + 1, "the file ends before a radial function"},
    };
    for (const Case& k : cases) {
        try {
            parse(k.lines, DataFileKind::density, k.naming);
            ADD_FAILURE() << k.what << ": read without a fault";
        } catch (const DataFileFault& f) {
            EXPECT_EQ(f.line, k.line) << k.what << ": " << f.detail;
            EXPECT_NE(f.detail.find(k.detail), std::string::npos) << k.what << ": " << f.detail;
        }
    }

    // The last record is list-directed: its logical may follow on the next line.
    auto split = good;
    // The copy has to be taken before erase cuts the line at the blank. The new line goes behind
    // the old one, so last still names the shortened line.
    const auto blank = split[last].find_last_of(' ');
    split.push_back(split[last].substr(blank));
    split[last].erase(blank);
    EXPECT_TRUE(parse(split, DataFileKind::density).rho_is_scf);
}

}  // namespace
}  // namespace density
