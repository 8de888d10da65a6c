// The density and potential files: bit-exact round trips with and without
// plane waves, the header rules, and a table of damaged and mismatched
// copies of a real file that must be refused naming the file.

#include "density/data_files.h"

#include "engine/testing/run_until_stop.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace density {
namespace {

namespace fs = std::filesystem;

using testing::FileCase;
using testing::make_case;

// Values with every bit in use.
template <class V>
void fill_random(V& data, unsigned seed) {
    // The fixed seed makes a failure repeatable. Callers give each array its own seed, so arrays
    // stored in each other's place would not compare equal.
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (auto& x : data) {
        // Real parts reach about 143 and imaginary parts about 3e-10, so both large and tiny
        // exponents pass through the file. The divisions by 7 and 3 leave no short decimal form,
        // so a writer that drops digits is caught.
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, cplx>)
            x = cplx(u(gen) * 1e3 / 7.0, u(gen) * 1e-9 / 3.0);
        else
            x = u(gen) / 7.0;
    }
}

// Entries outside the used range are never stored; keep them zero.
void clear_unused(SphereField& f, const SiteComponents& comps) {
    // Each atom uses its first NLMC_AT components, while the array is as wide as nlmc() for all
    // atoms. The tests compare whole arrays, so random values left in the unused tail would differ
    // from what a read returns.
    for (int b = 0; b < f.norbs(); ++b)
        for (int s = 0; s < f.nspin(); ++s)
            for (int a = 0; a < f.natom(); ++a)
                for (int c = comps.NLMC_AT[static_cast<std::size_t>(a)]; c < f.nlmc(); ++c)
                    for (cplx& v : f.radial(c, a, s, b)) v = 0.0;
}

std::string read_text(const fs::path& p) {
    // The whole file comes back as one string with its newlines, which the tests rely on when they
    // cut by offset. A file that cannot be opened gives an empty string.
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id in the directory name keeps test programs running at the same time apart. The
// directory is removed with all its content after each test, so a test may leave damaged files
// behind.
class DataFiles : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("sorvane_datafiles_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(DataFiles, DensityRoundTripIsBitExactWithAndWithoutPlaneWaves) {
    for (int nplw : {-1, 3}) {
        FileCase f = make_case(dir / "x.scf", nplw);
        DensityArrays d;
        // The first letter chooses the file action and the second what happens to the arrays. '!'
        // means nothing to do, so this call only allocates. Below, 'W', 'R' and 'D' write, read
        // and delete the file, while 'A' and 'D' in second place allocate and free.
        RHOFILES(f.run, '!', 'A', d);
        fill_random(d.RHO_MT.data(), 1);
        clear_unused(d.RHO_MT, f.cell.comps);
        fill_random(d.RHO_COR.data(), 2);
        fill_random(d.VSPH_FRZ.data(), 3);
        if (nplw >= 0) {
            fill_random(d.RHO_PW.data(), 4);
            fill_random(d.AUX_PW.data(), 5);
        }
        d.RHO_SCFDONE = true;
        // The copy has to be taken before the write, because the 'D' in that call frees the arrays
        // of d.
        const DensityArrays written = d;
        RHOFILES(f.run, 'W', 'D', d);
        EXPECT_FALSE(d.RHO_MT.allocated());
        const std::string text = read_text(f.run.path);
        EXPECT_EQ(text.substr(0, 39), " <FILE=SCFFILE,INPUT=MODERN,VERSION=2>\n");
        EXPECT_NE(text.find("\n <SECTION=DATA>               ! DENSITY DATA:\n"), std::string::npos);

        DensityArrays back;
        const FileExtras extra = RHOFILES(f.run, 'R', 'A', back);
        // The comparison is exact, with no tolerance. Without plane waves the two plane-wave
        // arrays must compare equal as well, and the check on allocated() below makes sure that
        // the read did not create one.
        EXPECT_EQ(back.RHO_MT.data(), written.RHO_MT.data()) << nplw;
        EXPECT_EQ(back.RHO_COR.data(), written.RHO_COR.data());
        EXPECT_EQ(back.VSPH_FRZ.data(), written.VSPH_FRZ.data());
        EXPECT_EQ(back.RHO_PW.data(), written.RHO_PW.data());
        EXPECT_EQ(back.AUX_PW.data(), written.AUX_PW.data());
        EXPECT_EQ(back.RHO_PW.allocated(), nplw >= 0);
        EXPECT_TRUE(back.RHO_SCFDONE);
        EXPECT_EQ(extra.chem, 0.25);
        EXPECT_EQ(extra.mqn, f.run.frame.mqn);
        // Written again from what was read: the same text.
        RHOFILES(f.run, 'W', '!', back);
        EXPECT_EQ(read_text(f.run.path), text);
        RHOFILES(f.run, 'D', '!', back);
        EXPECT_FALSE(fs::exists(f.run.path));
    }
}

// The older layout: the bare header line and the data from line 2, read
// back bit for bit; the same arrays written in the current layout read back
// alike, so one reader serves both.  Deleting a file that is not there
// leaves none and is no error.
TEST_F(DataFiles, OlderLayoutRoundTripIsBitExact) {
    for (int nplw : {-1, 3}) {
        FileCase f = make_case(dir / "older.scf", nplw);
        // Only the writer needs to be told the layout. A reader can tell them apart by the first
        // line, which carries VERSION=2 in the current layout and no version in this one.
        f.run.density_layout = DensityLayout::older;
        DensityArrays d;
        RHOFILES(f.run, '!', 'A', d);
        fill_random(d.RHO_MT.data(), 31);
        clear_unused(d.RHO_MT, f.cell.comps);
        fill_random(d.RHO_COR.data(), 32);
        fill_random(d.VSPH_FRZ.data(), 33);
        if (nplw >= 0) {
            fill_random(d.RHO_PW.data(), 34);
            fill_random(d.AUX_PW.data(), 35);
        }
        d.RHO_SCFDONE = true;
        const DensityArrays written = d;
        RHOFILES(f.run, 'W', '!', d);
        const std::string text = read_text(f.run.path);
        ASSERT_EQ(text.substr(0, 29), " <FILE=SCFFILE,INPUT=MODERN>\n") << text.substr(0, 200);
        // The header line with its newline is 29 characters long, so the second line starts at
        // offset 29 and runs to the next newline. The length check above is an ASSERT because this
        // cut depends on it.
        std::istringstream counts(text.substr(29, text.find('\n', 29) - 29));
        int natom = 0, nsort = 0, nspin = 0, norbs = 0;
        counts >> natom >> nsort >> nspin >> norbs;
        EXPECT_EQ(std::vector<int>({natom, nsort, nspin, norbs}), std::vector<int>({2, 2, 2, 2})) << "the counts on line 2";
        EXPECT_EQ(text.find("VERSION"), std::string::npos);
        EXPECT_EQ(text.find("<SECTION"), std::string::npos);

        DensityArrays back;
        RHOFILES(f.run, 'R', 'A', back);
        EXPECT_EQ(back.RHO_MT.data(), written.RHO_MT.data()) << nplw;
        EXPECT_EQ(back.RHO_COR.data(), written.RHO_COR.data());
        EXPECT_EQ(back.VSPH_FRZ.data(), written.VSPH_FRZ.data());
        EXPECT_EQ(back.RHO_PW.data(), written.RHO_PW.data());
        EXPECT_EQ(back.AUX_PW.data(), written.AUX_PW.data());
        EXPECT_TRUE(back.RHO_SCFDONE);
        RHOFILES(f.run, 'W', '!', back);
        EXPECT_EQ(read_text(f.run.path), text);

        // The current layout differs only in its header and control section.
        f.run.density_layout = DensityLayout::version2;
        // The earlier write left d allocated, so the same values can be written a second time in
        // the other layout.
        RHOFILES(f.run, 'W', '!', d);
        const std::string current = read_text(f.run.path);
        const std::string data_tag = "! DENSITY DATA:\n";
        ASSERT_NE(current.find(data_tag), std::string::npos);
        // The tag includes its newline, so the text after it starts with the first data record. It
        // must equal everything behind the first line of the older file, which ties both layouts
        // to one data format.
        EXPECT_EQ(current.substr(current.find(data_tag) + data_tag.size()), text.substr(text.find('\n') + 1));

        RHOFILES(f.run, 'D', '!', back);
        EXPECT_FALSE(fs::exists(f.run.path));
        // The file is already gone here. Running the call through run_until_stop turns a stop into
        // a value that can be checked.
        EXPECT_FALSE(engine::testing::run_until_stop([&] { RHOFILES(f.run, 'D', '!', back); }).stopped);
        EXPECT_FALSE(fs::exists(f.run.path));
    }
}

// A loop reads the same density file twice; the second read may reuse the
// first one's content, but never once the bytes on disk have changed.
TEST_F(DataFiles, ReadsAgainGiveTheFileAsItIsNow) {
    FileCase f = make_case(dir / "again.scf", 3);
    DensityArrays d;
    RHOFILES(f.run, '!', 'A', d);
    // Each call uses seed and seed + 1, so the calls with 21 and 23 share no seed and both arrays
    // change between the two files. The returned copy keeps the values of that write after d is
    // filled again.
    auto write = [&](unsigned seed) {
        fill_random(d.RHO_MT.data(), seed);
        clear_unused(d.RHO_MT, f.cell.comps);
        fill_random(d.RHO_PW.data(), seed + 1);
        RHOFILES(f.run, 'W', '!', d);
        return d;
    };
    const DensityArrays first = write(21);
    // The first pass has to read the new file, the second may be served from kept content. Both
    // must give the same arrays.
    for (int pass = 0; pass < 2; ++pass) {
        DensityArrays back;
        RHOFILES(f.run, 'R', 'A', back);
        EXPECT_EQ(back.RHO_MT.data(), first.RHO_MT.data()) << pass;
        EXPECT_EQ(back.RHO_PW.data(), first.RHO_PW.data()) << pass;
    }
    const DensityArrays second = write(23);
    // If both writes held the same values, a read that returned stale content would pass the
    // checks below, so the difference is asserted first.
    ASSERT_NE(second.RHO_MT.data(), first.RHO_MT.data());
    {
        DensityArrays back;
        RHOFILES(f.run, 'R', 'A', back);
        EXPECT_EQ(back.RHO_MT.data(), second.RHO_MT.data());
        EXPECT_EQ(back.RHO_PW.data(), second.RHO_PW.data());
    }
    // Edited behind the writer's back: the last record's Fermi energy and flag.
    std::string text = read_text(f.run.path);
    // The last character is the final newline, so the search starts one before it and finds the
    // end of the line before the last. Adding 1 keeps that newline and drops only the last record.
    text.resize(text.rfind('\n', text.size() - 2) + 1);
    // The stream is a temporary that is closed at the end of this statement, so the text is on
    // disk before the read that follows. The tests rewrite files this way throughout.
    std::ofstream(f.run.path) << text << " 0.75 T\n";
    DensityArrays back;
    const FileExtras extra = RHOFILES(f.run, 'R', 'A', back);
    EXPECT_EQ(extra.chem, 0.75);
    EXPECT_TRUE(back.RHO_SCFDONE);
    // Only the last record was replaced, so the arrays must still be those of the second write.
    EXPECT_EQ(back.RHO_MT.data(), second.RHO_MT.data());
    // Then damaged: refused, although its start is the text read before.
    std::ofstream(f.run.path) << text.substr(0, text.size() / 2);
    EXPECT_TRUE(engine::testing::run_until_stop([&] { RHOFILES(f.run, 'R', 'A', back); }).stopped);
}

TEST_F(DataFiles, PotentialRoundTripAndItsLayout) {
    for (int nplw : {-1, 2}) {
        FileCase f = make_case(dir / "x.pot", nplw, 2, 1);
        PotentialArrays p;
        POTFILES(f.run, '!', 'A', p);
        fill_random(p.V_MT.data(), 7);
        clear_unused(p.V_MT, f.cell.comps);
        fill_random(p.VSPH_POT.data(), 8);
        if (nplw >= 0) {
            fill_random(p.V_PW.data(), 9);
            fill_random(p.VTH_PW.data(), 10);
        }
        const PotentialArrays written = p;
        POTFILES(f.run, 'W', '!', p);
        EXPECT_EQ(p.V_MT.data(), written.V_MT.data());  // still allocated, unchanged
        const std::string text = read_text(f.run.path);
        EXPECT_EQ(text.substr(0, 29), " <FILE=POTFILE,INPUT=MODERN>\n");
        PotentialArrays back;
        POTFILES(f.run, 'R', 'A', back);
        EXPECT_EQ(back.V_MT.data(), written.V_MT.data());
        EXPECT_EQ(back.VSPH_POT.data(), written.VSPH_POT.data());
        EXPECT_EQ(back.V_PW.data(), written.V_PW.data());
        EXPECT_EQ(back.VTH_PW.data(), written.VTH_PW.data());
        // Without its empty lines the file no longer reads.
        std::string squeezed = text;
        // Each round removes one newline of a pair and searches again from the start, so longer
        // runs shrink too: three newlines become two, then one. The empty lines belong to the
        // layout, and the refusal below also shows that the writer puts them there.
        for (std::size_t at; (at = squeezed.find("\n\n")) != std::string::npos;) squeezed.erase(at, 1);
        std::ofstream(f.run.path) << squeezed;
        EXPECT_TRUE(engine::testing::run_until_stop([&] { POTFILES(f.run, 'R', 'A', back); }).stopped) << nplw;
    }
}

TEST_F(DataFiles, HeaderRules) {
    FileCase f = make_case(dir / "h.scf", -1, 1, 1);
    DensityArrays d;
    RHOFILES(f.run, '!', 'A', d);
    fill_random(d.RHO_MT.data(), 11);
    clear_unused(d.RHO_MT, f.cell.comps);
    RHOFILES(f.run, 'W', '!', d);
    const std::string text = read_text(f.run.path);
    // The tag with its newline is 16 characters long, so body holds the data records alone and
    // every case can put its own header in front of them.
    const std::size_t data = text.find("! DENSITY DATA:\n") + 16;
    const std::string body = text.substr(data);
    struct Case {
        const char* what;
        std::string text;
        bool reads;
        const char* message;
    };
    const std::string filler = std::string(" filler line\n");
    std::string hundred, hundred_one;
    for (int k = 0; k < 99; ++k) hundred += filler;
    hundred_one = hundred + filler;
    const Case cases[] = {
        {"no version: data from line 2", " anything at all\n" + body, true, ""},
        {"mixed case, blanks in the tag", " < File = scffile , Version = 2 >\n < Section = Data >\n" + body, true, ""},
        {"data tag on the 100th line", " <FILE=SCFFILE,VERSION=2>\n" + hundred + " <SECTION=DATA>\n" + body, true, ""},
        {"data tag on the 101st line", " <FILE=SCFFILE,VERSION=2>\n" + hundred_one + " <SECTION=DATA>\n" + body, false,
         "<RHO_RHOFILES> :: NO DATA SECTION"},
    };
    for (const Case& k : cases) {
        std::ofstream(f.run.path) << k.text;
        DensityArrays back;
        const engine::testing::Stopped st = engine::testing::run_until_stop([&] { RHOFILES(f.run, 'R', 'A', back); });
        EXPECT_EQ(st.stopped, !k.reads) << k.what << "\n" << st.printed;
        if (k.reads) {
            EXPECT_EQ(back.RHO_MT.data(), d.RHO_MT.data()) << k.what;
        } else {
            EXPECT_EQ(st.message, k.message) << k.what;
        }
    }
    fs::remove(f.run.path);
    // The missing file is tested last, once the cases are done with the path. The message is
    // compared line by line because it has to name the path that was tried.
    const engine::testing::Stopped missing = engine::testing::run_until_stop([&] { RHOFILES(f.run, 'R', 'A', d); });
    EXPECT_EQ(missing.lines(), (std::vector<std::string>{"Terminated in <RHOFILES>:", "Input data file " + f.run.path.string(),
                                                          "cannot be found. Check for its existence", "and/or correct path."}));
}

// Copies of a real file, cut short or edited, and runs that differ from the
// one that wrote it: each is refused, naming the file.
TEST_F(DataFiles, DamagedAndForeignFilesAreRefused) {
    FileCase f = make_case(dir / "real.scf", 3);
    DensityArrays d;
    RHOFILES(f.run, '!', 'A', d);
    fill_random(d.RHO_MT.data(), 12);
    clear_unused(d.RHO_MT, f.cell.comps);
    fill_random(d.RHO_PW.data(), 13);
    RHOFILES(f.run, 'W', '!', d);
    const std::string text = read_text(f.run.path);
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        // getline drops the newlines and join puts one back after each line, so joining the
        // unedited lines gives a text with the same records.
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    auto join = [](const std::vector<std::string>& ls) {
        std::string s;
        for (const auto& l : ls) s += l + "\n";
        return s;
    };
    // The edit is made on a copy of the lines, so each case differs from the real file in one line
    // only.
    auto edited_line = [&](std::size_t i, const std::string& replacement) {
        std::vector<std::string> ls = lines;
        ls[i] = replacement;
        return join(ls);
    };
    // The index counts from zero: eight lines of header and control section come before the counts
    // in the current layout.
    const std::size_t first_data = 8;  // the counts
    // The line of the first lm integer of atom 2 (component 2 of atom 2 is lm = 2).
    std::size_t lm_line = 0;
    // The line wanted holds a single character after its leading blanks, and that character is a
    // 2. The counts line has four numbers and cannot match, although the search starts on it.
    for (std::size_t i = first_data; i < lines.size(); ++i)
        if (lines[i].find_first_not_of(' ') == lines[i].size() - 1 && lines[i].back() == '2') {
            lm_line = i;
            break;
        }
    // lm_line stays 0 when no such line is found. The cases below would then edit the header
    // instead of the sphere data, so the test ends here.
    ASSERT_GT(lm_line, first_data);

    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // Two kinds of refusal are told apart. Text that cannot be read as a density file, such as an
    // atom count of -3, is called damaged. A readable count that differs from the run, such as 3
    // atoms against 2, is reported with both numbers.
    const Case cases[] = {
        {"cut after the header", text.substr(0, text.find("DENSITY DATA:\n") + 14), "is damaged"},
        {"cut inside the sphere data", join(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(lm_line) + 3)),
         "is damaged"},
        {"cut before the last record", join(std::vector<std::string>(lines.begin(), lines.end() - 1)), "is damaged"},
        {"a value that is no number", edited_line(lm_line + 1, " (1.0,x)"), "is damaged"},
        {"atom count out of range", edited_line(first_data, " -3 2 2 2"), "is damaged"},
        {"another atom count", edited_line(first_data, " 3 2 2 2"), "NATOM 3 in the file, 2 here"},
        {"another spin count", edited_line(first_data, " 2 2 1 1"), "NSPIN 1 in the file, 2 here"},
    };
    for (const Case& k : cases) {
        std::ofstream(f.run.path) << k.text;
        DensityArrays back;
        const engine::testing::Stopped st = engine::testing::run_until_stop([&] { RHOFILES(f.run, 'R', 'A', back); });
        EXPECT_TRUE(st.stopped) << k.what;
        EXPECT_NE(st.printed.find("Density file " + f.run.path.string()), std::string::npos) << k.what << "\n" << st.printed;
        EXPECT_NE(st.printed.find(k.message), std::string::npos) << k.what << "\n" << st.printed;
    }

    // The lm integers play no part in the read: the set-up's symmetry places
    // the components, so a file with edited ones is read the same.
    {
        // The component marked 2 is now marked 3, yet its values must land where they did before.
        std::ofstream(f.run.path) << edited_line(lm_line, " 3");
        DensityArrays edited;
        RHOFILES(f.run, 'R', 'A', edited);
        std::ofstream(f.run.path) << text;
        DensityArrays back;
        RHOFILES(f.run, 'R', 'A', back);
        EXPECT_EQ(edited.RHO_MT.data(), back.RHO_MT.data());
        EXPECT_EQ(edited.RHO_MT.data(), d.RHO_MT.data());
    }

    // The unchanged file read by runs of another structure.
    std::ofstream(f.run.path) << text;
    struct Foreign {
        const char* what;
        void (*change)(FileCase&);
        const char* message;
    };
    // Each entry changes one property of an otherwise fitting run, so the refusal can be traced to
    // that property. The messages count sorts and atoms from 1 while the indices here start at 0:
    // mesh column 0 is reported as sort 1.
    const Foreign foreign[] = {
        {"other radius", [](FileCase& c) { c.run.frame.smt[1] = 2.5; }, "the sphere radii differ"},
        {"other position", [](FileCase& c) { c.run.frame.tau[5] = 0.7; }, "the atomic positions differ"},
        {"other nucleus", [](FileCase& c) { c.run.frame.znuc[0] = 27; }, "the nuclear charges differ"},
        {"other mesh", [](FileCase& c) { c.cell.meshes.R[c.cell.meshes.at(5, 0)] *= 1.01; }, "the radial mesh of sort 1 differs"},
        {"other plane waves", [](FileCase& c) { c.run.frame.gplw[4] = 0.5; }, "the plane waves differ"},
        {"fewer plane waves", [](FileCase& c) { c.cell.layout.NPLW = 2; }, "NPLW 3 in the file, 2 here"},
        {"other symmetry", [](FileCase& c) { c.cell.comps = all_components(std::vector<int>{2, 2}); }, "harmonic count of atom 1"},
    };
    for (const Foreign& k : foreign) {
        FileCase other = make_case(f.run.path, 3);
        // The run reaches layout, components and meshes through pointers. They are aimed at this
        // case's own cell, so that a change made to other.cell is what the reader compares with
        // the file.
        other.run.layout = &other.cell.layout;
        other.run.comps = &other.cell.comps;
        other.run.meshes = &other.cell.meshes;
        k.change(other);
        DensityArrays back;
        const engine::testing::Stopped st = engine::testing::run_until_stop([&] { RHOFILES(other.run, 'R', 'A', back); });
        EXPECT_TRUE(st.stopped) << k.what;
        EXPECT_NE(st.printed.find("does not fit this run: "), std::string::npos) << k.what << "\n" << st.printed;
        EXPECT_NE(st.printed.find(k.message), std::string::npos) << k.what << "\n" << st.printed;
    }
}

}  // namespace
}  // namespace density
