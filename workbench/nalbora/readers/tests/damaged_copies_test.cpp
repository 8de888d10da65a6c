// Damaged copies of files written by the engine's own writers: cut short,
// with counts that do not fit what follows, with text where numbers stand,
// or of another kind altogether.  Each is refused with the error flag and a
// message that names the file and says what is wrong.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "density/density_file.h"
#include "engine_files.h"
#include "readers/band_readers.h"
#include "readers/dos_readers.h"
#include "readers/fat_readers.h"
#include "readers/frs_readers.h"
#include "readers/pdos_readers.h"
#include "readers/scf_map.h"
#include "readers/scf_structure.h"
#include "result_writer.h"
#include "scfsetup/atmfile.h"

namespace nalbora::readers {
namespace {

// Selects the writer in pristine and keys the stored originals in the test. frs and frs_list share
// one writer and differ in the band mode passed to it.
enum class Kind { scf, atm, fat, dos, frs, frs_list };

std::string pristine(Kind kind, const testing::TempDir& dir) {
    // All kinds are written to the same path, so the text has to be read back before the next call
    // overwrites it.
    const std::string path = dir.file("pristine");
    switch (kind) {
        case Kind::scf: density::write_density_file(path, testing::copper_density(1)); break;
        case Kind::atm: scfsetup::MAKEATM(2, path, testing::cu3au_atoms()); break;
        case Kind::fat: testing::write_cu3au_fat(path, 1); break;
        case Kind::dos: testing::write_cu3au_dos(path, 1); break;
        case Kind::frs: testing::write_cu3au_frs(path, 1); break;
        case Kind::frs_list: testing::write_cu3au_frs(path, 0, 1, bandmode::KGRID_KLST); break;
    }
    return testing::read_text(path);
}

// Splits at line ends and drops them. A closing line end adds no empty last line, so text_of
// restores a text that ends in one exactly; an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Ends the last line too, so a cut copy stops cleanly between two lines and never in the middle of
// a number.
std::string text_of(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The index of the first data line: after the data marker, or after the
// header line of a file without one.
std::size_t first_data_line(const std::vector<std::string>& lines) {
    // The search is for the marker in capitals, as the writers put it; the same marker in small
    // letters would not be found here.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("<SECTION=DATA>") != std::string::npos) return i + 1;
    return 1;
}

// ---------------------------------------------------------------- damages

using Damage = std::function<std::string(const std::string&)>;

// Keeps the lines before `drop` lines from the end.
Damage cut_last_lines(std::size_t drop) {
    return [drop](const std::string& text) {
        std::vector<std::string> lines = lines_of(text);
        // The comparison comes first because the sizes are unsigned: dropping 14 of 10 lines would
        // otherwise wrap to a huge count instead of leaving none.
        lines.resize(lines.size() > drop ? lines.size() - drop : 0);
        return text_of(lines);
    };
}

// Keeps the first `fraction` of the lines.
Damage cut_at(double fraction) {
    return [fraction](const std::string& text) {
        std::vector<std::string> lines = lines_of(text);
        // The cast rounds down, so 0.4 of 12 lines keeps 4. The fraction must not exceed 1, since
        // resize would then append blank lines.
        lines.resize(static_cast<std::size_t>(fraction * static_cast<double>(lines.size())));
        return text_of(lines);
    };
}

// Replaces data items (counted from 0 over the blank-separated items of the
// data part) and keeps the line structure.
Damage replace_items(std::vector<std::pair<std::size_t, std::string>> items) {
    // The list is captured by value because the returned function outlives this call: it is stored
    // in the static table and run later.
    return [items](const std::string& text) {
        std::vector<std::string> lines = lines_of(text);
        // The count runs on across lines. After a first data line of four numbers, item 4 is the
        // first number of the next line.
        std::size_t item = 0;
        for (std::size_t i = first_data_line(lines); i < lines.size(); ++i) {
            std::istringstream in(lines[i]);
            std::string rebuilt;
            bool changed = false;
            // The count advances once per original word, whatever replaces it, so several
            // positions in one list all refer to the undamaged file.
            for (std::string word; in >> word; ++item) {
                for (const auto& [at, value] : items)
                    if (at == item) {
                        word = value;
                        changed = true;
                    }
                rebuilt += " " + word;
            }
            // Only the lines with a replaced item are rebuilt: the others,
            // fixed-column labels among them, stay as written.
            if (changed) lines[i] = rebuilt;
            // Stops the scan soon after 200 items, as the positions in the table are small, the
            // highest being 56. The test stands after the rebuild, so the line that crosses the
            // limit is still finished. A position in a later line would be ignored without notice.
            if (item > 200) break;
        }
        return text_of(lines);
    };
}

Damage drop_data_marker() {
    return [](const std::string& text) {
        std::vector<std::string> lines = lines_of(text);
        // The marker is the line just before the first data line. The text must have one: without
        // it the index is 1, and this would erase the header line instead.
        lines.erase(lines.begin() + static_cast<long>(first_data_line(lines)) - 1);
        return text_of(lines);
    };
}

Damage empty() {
    return [](const std::string&) { return std::string(); };
}

// ---------------------------------------------------------------- readers

struct Reading {
    // Starts at -1, which is neither success (0) nor refusal (1), so a reader that never sets the
    // flag fails both checks of the test.
    int error = -1;
    std::string why;
};
using Reader = std::function<Reading(const std::string&)>;

// Asks for a single value, because only the flag and the message matter here. The density files
// damaged among their coefficients go through this reader, those damaged in the opening data
// mostly through scf_structure.
Reading scf_map(const std::string& path) {
    Reading r;
    std::vector<double> d1(1), d2(1), values(1);
    VIZ_SCFMAP(d1, d2, values, 0, {0.25, 0.25, 0.25}, {0, 0, 0}, {0, 0, 0}, 0, 0, r.error, path, &r.why);
    return r;
}

Reading scf_structure(const std::string& path) {
    Reading r;
    int natom = 0, nsort = 0, nspin = 0, nblock = 0;
    VIZ_SCFDIMS(natom, nsort, nspin, nblock, r.error, path, &r.why);
    // The counts from the first call are inputs of the second. Returning here keeps the first
    // message, which the second call could replace with another.
    if (r.error != 0) return r;
    // Room for eight atoms, more than the four of Cu3Au: the labels take ten characters per atom,
    // hence 80.
    std::vector<int> sorts(8);
    std::vector<double> charges(8), ratios(2), radii(8);
    std::vector<char> labels(80);
    VIZ_SCFSTRU(natom, nsort, nspin, nblock, sorts, charges, ratios, radii, labels, r.error, path, &r.why);
    return r;
}

Reading atm_data(const std::string& path) {
    Reading r;
    int natom = 0, nsort = 0, nspin = 0, nblock = 0;
    // Limit 3 means four slots per atom, l = 0 to 3, so eight atoms need 32 flags and 32 shell
    // numbers.
    std::vector<int> sorts(8), flags(32), numbers(32);
    std::vector<double> charges(8), ratios(2), radii(8);
    std::vector<char> labels(80);
    VIZ_ATMDATA(natom, nsort, nspin, nblock, 3, sorts, charges, ratios, radii, labels, flags, numbers, r.error, path,
                &r.why);
    return r;
}

Reading fat_info(const std::string& path) {
    Reading r;
    int natom = 0, nsort = 0, nspin = 0, nspc = 0, nkp = 0, npts = 0;
    double emin = 0, emax = 0, efermi = 0;
    VIZ_FATINFO(natom, nsort, nspin, nspc, nkp, npts, emin, emax, efermi, r.error, path, &r.why);
    return r;
}

Reading fat_bands(const std::string& path) {
    Reading r;
    const std::vector<double> directions(12, 1.0), angles(4, 0.0);
    // No orbital is selected, so the empty weight array below is the right size. The flags cover
    // 16 orbitals for four atoms and two spins.
    const std::vector<int> inversions(4, 0), selection(16 * 4 * 2, 0);
    // Deliberately roomy: the case that raises the k-point count to 10 needs 3 x 10 = 30
    // coordinates and 2 x 3 x 10 = 60 energies. Both fit, so the refusal comes from the missing
    // data and not from a short array.
    std::vector<double> energies(1000), weights, kpoints(100);
    int natom = 0;
    VIZ_BANDS({directions, angles, inversions}, natom, energies, weights, kpoints, 1, 3, selection, 3, 2, r.error, path,
              &r.why);
    return r;
}

Reading dos_info(const std::string& path) {
    Reading r;
    int natom = 0, nsort = 0, nspin = 0, nspc = 0, nenrdos = 0;
    double emin = 0, emax = 0, efermi = 0;
    VIZ_DOSINFO(natom, nsort, nspin, nspc, nenrdos, emin, emax, efermi, r.error, path, &r.why);
    return r;
}

Reading pdos(const std::string& path) {
    Reading r;
    const std::vector<double> directions(12, 1.0), angles(4, 0.0);
    const std::vector<int> inversions(4, 0), selection(16 * 4 * 2, 0);
    // Mesh points 0 to 20 inclusive make 21 energies, and two spins make 42 densities. `values`
    // stays empty because no orbital is selected.
    std::vector<double> energies(21), tos(42), dos(42), values;
    int natom = 0;
    VIZ_PDOS({directions, angles, inversions}, natom, energies, tos, dos, values, 0, 20, selection, 3, 2, r.error, path,
             &r.why);
    return r;
}

Reading frs_data(const std::string& path) {
    Reading r;
    int n1 = 0, n2 = 0, n3 = 0;
    // The velocity arrays take their length from `e`, which therefore has to be declared before
    // them in this statement.
    std::vector<double> a1(4), a2(4), a3(4), e(4 * 64), vx(e.size()), vy(e.size()), vz(e.size());
    VIZ_FRSDATA(1, 4, 0, n1, n2, n3, a1, a2, a3, e, vx, vy, vz, r.error, path, &r.why);
    return r;
}

Reading frs_info(const std::string& path) {
    Reading r;
    double efermi = 0;
    int n1 = 0, n2 = 0, n3 = 0, nbnd = 0, nspin = 0;
    VIZ_FRSINFO(efermi, n1, n2, n3, nbnd, nspin, r.error, path, &r.why);
    return r;
}

// ---------------------------------------------------------------- the table

struct Case {
    const char* name;
    Kind kind;
    Damage damage;
    Reader reader;
    // Matched as a substring, so a row can name the decisive words and leave out the path, which
    // the test looks for separately.
    const char* says;  // part of the message
    // Last and defaulted, so rows that damage a file of the reader's own kind can omit it. When
    // set, the test skips the check that the untouched file reads, which a file of another kind
    // would fail.
    bool foreign = false;  // a file of another kind, unchanged
};

// Lets the rows with a foreign file pass through the same steps as the damaged ones.
std::string unchanged(const std::string& text) { return text; }

const std::vector<Case>& cases() {
    // Built once, on the first call. Positions in replace_items follow the order of the data: a
    // Cu3Au fat-band file has four counts (0 to 3), the sorts of four atoms (4 to 7), two highest
    // moments (8, 9) and two sort numbers (10, 11). Item 5 is thus the sort of atom 2, item 15 the
    // second band count and item 16 the k-point count.
    static const std::vector<Case> table = {
        // Density file.
        {"density cut in its sphere components", Kind::scf, cut_at(0.4), scf_map, "the data end before"},
        {"density cut in its interstitial coefficients", Kind::scf, cut_last_lines(14), scf_map, "the data end before"},
        {"density with three spins", Kind::scf, replace_items({{2, "3"}}), scf_structure, "The spin count 3 is outside 1 to 2"},
        {"density atom of a sort it lacks", Kind::scf, replace_items({{4, "2"}}), scf_structure,
         "The sort of atom 1 2 is outside 1 to 1"},
        {"density with more components than written", Kind::scf, replace_items({{56, "9"}}), scf_map,
         "a number was expected for the harmonic index"},
        {"density with text for the lattice constant", Kind::scf, replace_items({{23, "abc"}}), scf_structure,
         "a number was expected for the lattice constant"},
        {"density without its data marker", Kind::scf, drop_data_marker(), scf_structure, "<section=data"},
        {"empty density file", Kind::scf, empty(), scf_structure, "the file is empty"},
        // Atomic-data file.
        {"density file read as atomic data", Kind::scf, unchanged, atm_data,
         "does not name the file kind \"atmfile\"", true},
        {"atomic data cut before the shell numbers", Kind::atm, cut_last_lines(1), atm_data,
         "the data end before the shell numbers"},
        {"atomic data with an orbital limit of 12", Kind::atm, [](const std::string& t) {
             std::vector<std::string> lines = lines_of(t);
             // Finds the line to change by the label above it instead of by an item count. The
             // bound i + 1 keeps the access to the following line inside the text, and holds for
             // an empty one as well.
             for (std::size_t i = 0; i + 1 < lines.size(); ++i)
                 if (lines[i].starts_with("Au")) lines[i + 1] = " 12 2";
             return text_of(lines);
         },
         atm_data, "The highest orbital moment of sort 1 12 is outside 0 to 10"},
        // Fat-band file.
        {"fat bands cut in the k-point records", Kind::fat, cut_at(0.7), fat_info, "the data end before"},
        {"fat bands with two band counts", Kind::fat, replace_items({{15, "4"}}), fat_info,
         "the two band counts 3 and 4 differ"},
        {"fat bands with more k-points than written", Kind::fat, replace_items({{16, "10"}}), fat_bands,
         "the data end before the k-point"},
        {"fat bands with an atom of a third sort", Kind::fat, replace_items({{5, "3"}}), fat_info,
         "The sort of atom 2 3 is outside 1 to 2"},
        {"density-of-states file read as fat bands", Kind::dos, unchanged, fat_info,
         "a number was expected", true},
        // Density-of-states file.
        {"densities of states cut in the energy records", Kind::dos, cut_at(0.6), pdos, "the data end before"},
        {"densities of states on a longer mesh", Kind::dos, replace_items({{15, "30"}}), pdos,
         "the data end before the mesh energy"},
        {"one spin with two spin components", Kind::dos, replace_items({{2, "1"}, {3, "2"}}), dos_info,
         "one spin channel cannot carry spin-matrix order 2"},
        {"densities of states without a data marker", Kind::dos, drop_data_marker(), dos_info, "<section=data"},
        {"Fermi-surface file read as densities of states", Kind::frs, unchanged, dos_info,
         "a number was expected for the atom count", true},
        // Fermi-surface file.
        {"Fermi surface cut in its grid", Kind::frs, cut_at(0.5), frs_data, "the data end before"},
        {"Fermi surface with three spins", Kind::frs, replace_items({{5, "3"}}), frs_info,
         "The spin count 3 is outside 1 to 2"},
        {"Fermi surface with more divisions than written", Kind::frs, replace_items({{1, "3"}}), frs_data,
         "the data end before the k-point"},
        // The readers take the cube layout only; the engine's band list
        // under the same marker is refused, not misread as a cube.
        {"band list read as a Fermi-surface cube", Kind::frs_list, unchanged, frs_data,
         "The band count 0 is outside 1 to", true},
        {"fat-band file read as a Fermi surface", Kind::fat, unchanged, frs_data,
         "a number was expected for the band energies", true},
    };
    return table;
}

TEST(DamagedCopies, AreRefusedWithTheirReason) {
    testing::TempDir dir;
    std::map<Kind, std::string> originals;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Each kind is written once, on first use; the later cases start from the stored text, so
        // no damage carries over from one case to the next.
        if (!originals.contains(c.kind)) originals[c.kind] = pristine(c.kind, dir);
        // The untouched file reads.
        const std::string good = dir.file("good");
        testing::write_text_file(good, originals[c.kind]);
        if (!c.foreign) {
            const Reading fine = c.reader(good);
            // Without this a refusal would prove nothing, as the reader might reject the intact
            // file too. A failure here ends the whole test, while the checks on the damaged copy
            // let the remaining cases run.
            ASSERT_EQ(fine.error, 0) << fine.why;
        }
        const std::string bad = dir.file("damaged");
        testing::write_text_file(bad, c.damage(originals[c.kind]));
        const Reading r = c.reader(bad);
        EXPECT_EQ(r.error, 1);
        // The message must contain the full path of the damaged copy, which differs from that of
        // the good one read just before.
        EXPECT_NE(r.why.find(bad), std::string::npos) << r.why;
        EXPECT_NE(r.why.find(c.says), std::string::npos) << r.why;
    }
}

}  // namespace
}  // namespace nalbora::readers
