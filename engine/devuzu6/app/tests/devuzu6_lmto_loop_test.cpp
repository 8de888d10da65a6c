// The older engine's LMTO loop run to self-consistency on its two examples,
// with atomic spheres and with plane waves, against the all-electron
// reference of engine/zivazo/modes/bandmode/tests/reference/lapw/: the band
// energies at the named points relative to the Fermi level within the
// tolerance of that table (30 mRy for atomic spheres, 10 mRy for plane
// waves), the iron moment within 0.05 muB.  The band energies come from a
// fat-band task on the converged density.  Each run takes a second or two.

#include "engine_runs.h"
#include "engine/testing/file_numbers.h"
#include "readers/band_readers.h"
#include "readers/dos_readers.h"
#include "readers/fat_readers.h"
#include "readers/frs_readers.h"
#include "readers/harmonics_change.h"
#include "readers/pdos_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

const std::string kDevuzu6 = std::string(SORVANE_STAGE_DIR) + "/bin/devuzu6";

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A copy of examples/devuzu6-<name> with the INIFILE edited.
void copy_older_example(const Folder& run, const std::string& name, const Edits& ini_edits) {
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-" + name + "/";
    run.write(name + ".ini", edited(read_file(dir + name + ".ini"), ini_edits));
    run.write(name + ".str", read_file(dir + name + ".str"));
    run.write(name + ".ctr", read_file(dir + name + ".ctr"));
}

EngineRun run_older(const Folder& run, const std::string& project, const std::string& control) {
    return EngineRun({command_line(run, project, control)}, run.dir, kDevuzu6);
}

// The reference levels of one point and channel ("cu.band.X",
// "fe.band.up.G"), lowest first, with the tolerance of the method (column 1
// of the table's fields for plane waves, 2 for atomic spheres).
struct Level {
    double value, tol;
};
std::vector<Level> reference_levels(const std::string& prefix, std::size_t tolerance_column) {
    static const auto rows = named_rows(SORVANE_LAPW_REFERENCE);
    std::vector<Level> levels;
    for (int n = 1;; ++n) {
        const std::string index = (n < 10 ? ".0" : ".") + std::to_string(n);
        const auto it = rows.find(prefix + index);
        if (it == rows.end()) break;
        levels.push_back({it->second.value, field_number(it->second, tolerance_column)});
    }
    EXPECT_FALSE(levels.empty()) << prefix;
    return levels;
}

struct Point {
    std::string name, coordinates;  // units of 2 pi / a
};

// The older FATFILE through `points`: the lines from each point to the
// next, one division each.
std::string older_fat_task(const std::vector<Point>& points) {
    std::string t = "<FILE=FATFILE,INPUT=MODERN>\n<section=ctrl>\n ndivdir = 1\n<section=dirs>\n " +
                    std::to_string(points.size() - 1) + "\n";
    const auto commas = [](std::string v) {
        std::replace(v.begin(), v.end(), ' ', ',');
        return v;
    };
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        t += " " + points[i].name.substr(0, 1) + "-" + points[i + 1].name.substr(0, 1) + "\n " +
             commas(points[i].coordinates) + ", " + commas(points[i + 1].coordinates) + "\n";
    return t;
}

// The band energies of each k-point of an older FATFILE: [point][spin] ->
// sorted energies.  The numbers of its data section, the projections'
// complex values left out, end with the k-point records (three
// coordinates, then the nspin NB energies, spin fastest); record 1 gives
// NB and the number of points after the structure prefix and nkap.
std::vector<std::vector<std::vector<double>>> older_fat_band_energies(const std::string& text, int nspin) {
    const auto data = text.find("<SECTION=DATA>");
    EXPECT_NE(data, std::string::npos) << text;
    if (data == std::string::npos) return {};
    const std::string numbers_only =
        std::regex_replace(text.substr(text.find('\n', data) + 1), std::regex(R"(\([^)]*\))"), " ");
    std::istringstream in(numbers_only);
    std::vector<double> numbers;
    for (std::string word; in >> word;) {
        char* end = nullptr;
        const double x = std::strtod(word.c_str(), &end);
        if (end != word.c_str() && *end == '\0') numbers.push_back(x);
    }
    const int natom = static_cast<int>(numbers.at(0)), nsort = static_cast<int>(numbers.at(1));
    const std::size_t head = static_cast<std::size_t>(4 + natom + 2 * nsort);
    const int nb = static_cast<int>(numbers.at(head + 3)), nk = static_cast<int>(numbers.at(head + 4));
    const std::size_t per_point = static_cast<std::size_t>(3 + nspin * nb);
    std::vector<std::vector<std::vector<double>>> e(static_cast<std::size_t>(nk));
    EXPECT_GE(numbers.size(), per_point * static_cast<std::size_t>(nk));
    if (numbers.size() < per_point * static_cast<std::size_t>(nk)) return {};
    std::size_t at = numbers.size() - per_point * static_cast<std::size_t>(nk);
    for (auto& point : e) {
        for (int s = 0; s < nspin; ++s) {
            std::vector<double> levels;
            for (int b = 0; b < nb; ++b) levels.push_back(numbers[at + 3 + static_cast<std::size_t>(nspin * b + s)]);
            std::sort(levels.begin(), levels.end());
            point.push_back(levels);
        }
        at += per_point;
    }
    return e;
}

// A fat-band task on the converged density of `project`; per point and spin
// the sorted energies relative to the Fermi level the loop ended with.
std::vector<std::vector<std::vector<double>>> band_energies(const Folder& run, const std::string& project,
                                                            const std::vector<Point>& points, int nspin, double ef) {
    fs::copy_file(run.path(project + ".scf"), run.path(project + ".scs"), fs::copy_options::overwrite_existing);
    run.write(project + ".fat", older_fat_task(points));
    run.write("bands.ctr", project + "\nini+str+scs\nfat\n");
    EngineRun bands = run_older(run, project, "bands.ctr");
    EXPECT_EQ(bands.wait(), 0) << bands.out();
    // The lines join the points in turn, one division each: every point
    // but the first and the last comes twice.
    const auto along = older_fat_band_energies(read_file(run.path(project + ".fat")), nspin);
    std::vector<std::vector<std::vector<double>>> e;
    for (std::size_t i = 0; i < along.size(); i += i == 0 ? 1 : 2) e.push_back(along[i]);
    for (auto& point : e)
        for (auto& spin : point)
            for (double& x : spin) x -= ef;
    return e;
}

// The older listing's sphere-boundary and charge-transfer reports: every
// number in E14.7 and each atom under its sort tag, "for " and six
// characters of the name in ten.
void expect_older_report_forms(const std::string& out, const std::string& sort) {
    const std::string tag = ("for " + sort + "      ").substr(0, 10);
    const auto at = out.rfind(" Input data " + tag + " in the position   1 ------->\n");
    ASSERT_NE(at, std::string::npos) << out;
    const std::regex e14(R"([ -][0-9]\.[0-9]{7}E[+-][0-9]{2})");
    std::istringstream block(out.substr(at));
    std::string line;
    std::getline(block, line);
    std::getline(block, line);
    ASSERT_EQ(line.substr(0, 9), "    V(S)=") << line;
    EXPECT_TRUE(std::regex_match(line.substr(9, 14), e14)) << line;
    EXPECT_TRUE(std::regex_match(line.substr(37, 14), e14)) << line;
    const auto interstitial = out.rfind(" Average potential in the interstitial region is ");
    ASSERT_NE(interstitial, std::string::npos);
    EXPECT_TRUE(std::regex_match(out.substr(interstitial + 49, 14), e14)) << out.substr(interstitial, 70);
    const auto transfer = out.rfind(" Input/output charge transfer at the iteration  --->\n");
    ASSERT_NE(transfer, std::string::npos) << out;
    std::istringstream table(out.substr(transfer));
    for (int i = 0; i < 3; ++i) std::getline(table, line);
    EXPECT_TRUE(std::regex_match(line.substr(1, 14), e14)) << line;
    EXPECT_TRUE(std::regex_match(line.substr(21, 14), e14)) << line;
    EXPECT_EQ(line.substr(35), "  " + tag) << line;
}

struct Crystal {
    std::string name;
    Edits edits;  // of the example's INIFILE, besides lift = scf
    int nspin;
    double electrons;
    std::vector<Point> points;
};

const Point kGamma{"G", "0 0 0"};
const std::vector<Point> kFcc{kGamma, {"X", "1 0 0"}, {"L", "0.5 0.5 0.5"}};
const std::vector<Point> kBcc{kGamma, {"H", "1 0 0"}, {"N", "0.5 0.5 0"}, {"P", "0.5 0.5 0.5"}};

// One crystal to self-consistency (status 0, no missing step), the band
// count of the last Fermi search and the charge the new density is scaled
// to, the iron moment within 0.05 muB, and every reference level of every
// point and spin within the method's tolerance.
void expect_reference_physics(const Crystal& c, std::size_t tolerance_column) {
    Folder run("devuzu6_lmto_" + c.name);
    Edits edits{{"lift = struc", "lift = scf"}};
    edits.insert(edits.end(), c.edits.begin(), c.edits.end());
    copy_older_example(run, c.name, edits);
    EngineRun scf = run_older(run, c.name, c.name + ".ctr");
    EXPECT_EQ(scf.wait(), 0) << c.name << scf.out();
    const std::string out = scf.out();
    ASSERT_TRUE(converged(out)) << c.name << out;
    EXPECT_FALSE(holds(out, "is not available in this build.")) << out;
    EXPECT_FALSE(holds(out, "Terminated in")) << out;
    EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS==", 1), c.electrons, 1e-6) << c.name;
    // The new valence density is scaled to the nuclear charges less the
    // core electrons, and the bands held nearly that already.
    EXPECT_EQ(last_number_after(out, " Valence charge in whole  elementary cell  must be"), c.electrons) << c.name;
    EXPECT_NEAR(last_number_after(out, " Renormalization coefficient of the val.density is"), 1.0, 0.01) << c.name;
    // The plane waves' interstitial average of the potential is negative in
    // these metals and is kept as it is (atomic spheres have none: 0).
    const double vint = last_number_after(out, " Average potential in the interstitial region is");
    if (tolerance_column == 1) EXPECT_LT(vint, -1e-3) << c.name;
    else EXPECT_EQ(vint, 0.0) << c.name;
    expect_older_report_forms(out, c.name == "cu" ? "Cu" : "Fe");
    if (c.nspin == 2) {
        const double moment = named_values(SORVANE_LAPW_REFERENCE).at("fe.spin_moment_cell");
        EXPECT_NEAR(last_number_after(out, " Total magnetization found in elementary cell is"), moment, 0.05) << c.name;
    }
    const double ef = last_number_after(out, " EF,TOS,DOS==");
    const auto e = band_energies(run, c.name, c.points, c.nspin, ef);
    ASSERT_EQ(e.size(), c.points.size()) << c.name;
    const std::vector<std::string> channels = c.nspin == 1 ? std::vector<std::string>{""} : std::vector<std::string>{"up.", "down."};
    for (std::size_t p = 0; p < c.points.size(); ++p)
        for (std::size_t s = 0; s < channels.size(); ++s) {
            const std::string what = c.name + ".band." + channels[s] + c.points[p].name;
            const auto reference = reference_levels(what, tolerance_column);
            const auto& ours = e[p][s];
            ASSERT_GE(ours.size(), reference.size()) << what;
            for (std::size_t i = 0; i < reference.size(); ++i)
                EXPECT_NEAR(ours[i], reference[i].value, reference[i].tol) << what << " level " << i + 1;
        }
}

// Atomic spheres on coarser meshes than the examples' (8^3 for copper, 10^3
// for iron): within 30 mRy.
TEST(Devuzu6LmtoLoop, AtomicSpheresGiveTheAllElectronBandsAndMoment) {
    const Crystal crystals[] = {
        {"cu", {{"fulpot = PLW", "fulpot = ASA"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}}, 1, 11.0, kFcc},
        {"fe", {{"ndiv(:) = 20 20 20", "ndiv(:) = 10 10 10"}}, 2, 8.0, kBcc},
    };
    for (const auto& c : crystals) expect_reference_physics(c, 2);
}

// The plane-wave form, within 10 mRy: copper as in its example (on an 8^3
// mesh its Gamma_12 lies 14 mRy low), iron on a 10^3 mesh with the overlap
// of the full basis.  One test each: a plane-wave run takes a few seconds.
TEST(Devuzu6LmtoLoop, PlaneWaveCopperGivesTheAllElectronBands) { expect_reference_physics({"cu", {}, 1, 11.0, kFcc}, 1); }

TEST(Devuzu6LmtoLoop, PlaneWaveIronGivesTheAllElectronBandsAndMoment) {
    expect_reference_physics(
        {"fe", {{"fulpot = ASA", "fulpot = PLW"}, {"ovrmat = asas", "ovrmat = auto"}, {"ndiv(:) = 20 20 20", "ndiv(:) = 10 10 10"}}, 2,
         8.0, kBcc},
        1);
}

// The loop writes its density in the older layout (no "VERSION=2"); a run
// that starts from the converged density it wrote is converged in its
// first iteration, at the same total energy.
TEST(Devuzu6LmtoLoop, ARunFromItsConvergedDensityIsConvergedAtOnce) {
    Folder run("devuzu6_lmto_restart");
    copy_older_example(run, "cu", {{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"},
                                   {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}});
    std::vector<double> total;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
        EngineRun scf = run_older(run, "cu", "cu.ctr");
        EXPECT_EQ(scf.wait(), 0) << scf.out();
        const std::string out = scf.out();
        ASSERT_TRUE(converged(out)) << out;
        EXPECT_FALSE(holds(read_file(run.path("cu.scf")), "VERSION=2"));
        if (pass == 1) {
            EXPECT_FALSE(holds(out, "Start building initial charge density:")) << out;
            EXPECT_FALSE(holds(out, "                ITERATION   2\n")) << out;
        }
        total.push_back(last_number_after(out, " *       TOTAL ENERGY    ="));
    }
    EXPECT_NEAR(total[1], total[0], 1e-7);
}

// The items of an older result file's data section: numbers, words (the
// labels) and the projections' complex values.
struct DataItems {
    std::vector<double> real;
    std::vector<std::complex<double>> complex;
    std::vector<std::size_t> complex_at;  // how many reals precede each complex value
};
DataItems data_items(const std::string& text) {
    DataItems items;
    const auto data = text.find("<SECTION=DATA>");
    if (data == std::string::npos) return items;
    const std::string body = text.substr(text.find('\n', data) + 1);
    const std::regex item(R"(\(\s*([^,()]+?)\s*,\s*([^()]+?)\s*\)|(\S+))");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), item); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (!m[3].matched) {
            items.complex.emplace_back(std::stod(m[1]), std::stod(m[2]));
            items.complex_at.push_back(items.real.size());
            continue;
        }
        const std::string w = m[3];
        char* end = nullptr;
        const double x = std::strtod(w.c_str(), &end);
        if (end != w.c_str() && *end == '\0') items.real.push_back(x);
    }
    return items;
}

// The LMTO loop's task files in the older layouts, on converged copper with
// atomic spheres (8^3): each run again from its own file writes the same
// file (the older readers take back what the writers wrote).
// - FATFILE along G-X-L: the control, line and data heads; every band at the
//   X ending one line equals that starting the next; the sphere characters of
//   the five d bands at G lie above 0.95 and are of d (l = 2) type.
// - DOSFILE from 0.3 Ry to E_F: 11 electrons at E_F, and the traces of the
//   partial matrices, the sphere parts of the density of states, between 0.7
//   and 1 of the total in the d band.
// - FRSFILE on the default cube: (8 + 1)^3 points; the corner
//   (-0.5, -0.5, -0.5) is L, whose bands are those of the FATFILE.
TEST(Devuzu6LmtoLoop, TheTaskFilesAreTheOlderOnesAndAreReadBack) {
    Folder run("devuzu6_lmto_tasks");
    copy_older_example(run, "cu", {{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"},
                                   {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}});
    EngineRun scf = run_older(run, "cu", "cu.ctr");
    ASSERT_EQ(scf.wait(), 0) << scf.out();
    const double ef = last_number_after(scf.out(), " EF,TOS,DOS==");
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    std::string listing;
    const auto task = [&](const std::string& code, const std::string& input) {
        run.write("cu." + code, input);
        run.write("task.ctr", "cu\nini+str+scs\n" + code + "\n");
        std::string first;
        for (int pass = 0; pass < 2; ++pass) {
            EngineRun r = run_older(run, "cu", "task.ctr");
            EXPECT_EQ(r.wait(), 0) << r.out();
            listing = r.out();
            const std::string text = read_file(run.path("cu." + code));
            if (pass == 1) {
                EXPECT_EQ(text, first) << code;
            }
            first = text;
        }
        return first;
    };

    const std::string fat = task("fat", older_fat_task({{"G", "0 0 0"}, {"X", "1 0 0"}, {"L", "0.5 0.5 0.5"}}));
    EXPECT_TRUE(holds(fat, " <FILE=FATFILE,INPUT=MODERN>\n" + std::string(52, '*') +
                               "\n <SECTION=CTRL>               ! CONTROL PARAMETERS:\n"
                               " nDivDir=  1                   ! # of divisions                        \n"
                               " <SECTION=DIRS>               ! HIGH-SYMMETRY LINES:\n"
                               "          2                ! # of directions in BZ\n G-X\n"))
        << fat;
    const DataItems f = data_items(fat);
    // natom nsort nspin norbs is lmaxb na, nkap last first NB nk ndir ndivdir EF.
    ASSERT_GE(f.real.size(), 15u);
    const int nb = static_cast<int>(f.real[10]);
    EXPECT_EQ(f.real[8], nb);
    EXPECT_EQ(f.real[9], 1);
    EXPECT_EQ(f.real[11], 4);  // G, X and X, L
    EXPECT_NEAR(f.real[14], ef, 1e-7);  // the listing's seven digits
    // Then the flags and the principal numbers (s p d each), and per point
    // three coordinates and the energies, then 1 + 9 + 25 values a band.
    const std::size_t first_point = 15 + 6;
    const std::size_t per_point = static_cast<std::size_t>(3 + nb);
    ASSERT_EQ(f.real.size(), first_point + 4 * per_point);
    ASSERT_EQ(f.complex.size(), static_cast<std::size_t>(4 * 35 * nb));
    const auto energy = [&](int k, int b) { return f.real[first_point + static_cast<std::size_t>(k) * per_point + 3 + static_cast<std::size_t>(b)]; };
    for (int b = 0; b < nb; ++b) EXPECT_NEAR(energy(1, b), energy(2, b), 1e-10) << "band " << b + 1;
    for (int b = 1; b <= 5; ++b) {
        double s = 0, d = 0;
        for (int m = 0; m < 1; ++m) s += f.complex[static_cast<std::size_t>(b)].real();
        for (int m = 0; m < 5; ++m) d += f.complex[static_cast<std::size_t>(10 * nb + 25 * b + 6 * m)].real();
        EXPECT_GT(d, 0.95) << "band " << b + 1 << " at G";
        EXPECT_LT(s, 1e-6) << "band " << b + 1 << " at G";
    }

    const std::string dos = task("dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\n nEnrDOS = 4\n EminDOS = 0.3\n EmaxDOS = " +
                                            std::to_string(ef) + "\n");
    EXPECT_TRUE(holds(dos, "\n nEnrDOS=    4                ! Energy mesh for DOS                   \n"
                           " EminDOS= 0.3000000E+00       ! Min.Energy (Ry) for DOS               \n"))
        << dos;
    EXPECT_TRUE(holds(dos, "\n nDiv(:)= 8  8  8             ! Tetrahedron mesh                      \n")) << dos;
    // Each mesh energy's count is listed.
    EXPECT_TRUE(holds(listing, "\n EF,TOS,DOS==      0.3000000 ")) << listing;
    const DataItems g = data_items(dos);
    // Record 1, the flags and numbers, then per energy E, N, D and 35 values.
    ASSERT_EQ(g.real.size(), 11u + 6u + 5u * 3u);
    ASSERT_EQ(g.complex.size(), 5u * 35u);
    for (int i = 0; i < 5; ++i) {
        const double e = g.real[17 + 3 * static_cast<std::size_t>(i)], n = g.real[18 + 3 * static_cast<std::size_t>(i)],
                     density = g.real[19 + 3 * static_cast<std::size_t>(i)];
        double trace = 0;
        for (int l = 0, first = 0; l <= 2; first += (2 * l + 1) * (2 * l + 1), ++l)
            for (int m = 0; m < 2 * l + 1; ++m)
                trace += g.complex[static_cast<std::size_t>(35 * i + first + m * (2 * l + 2))].real();
        if (i == 4) {
            EXPECT_NEAR(n, 11.0, 1e-4) << e;
        }
        if (i >= 1 && i <= 2) {
            EXPECT_GT(trace, 0.7 * density) << e;
            EXPECT_LT(trace, density) << e;
        }
    }

    const std::string frs = task("frs", "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\n ndiv(:) = 8 8 8\n");
    EXPECT_TRUE(holds(frs, " <SECTION=CUBE>               ! DRAWING CUBE:\n"
                           "  0.1000000E+01 ,  0.0000000E+00 ,  0.0000000E+00\n"))
        << frs;
    std::istringstream data(frs.substr(frs.find('\n', frs.find("<SECTION=DATA>")) + 1));
    std::vector<double> v;
    for (double x; data >> x;) v.push_back(x);
    ASSERT_GE(v.size(), 6u);
    EXPECT_EQ(v[1], 8);
    EXPECT_EQ(v[4], nb);
    EXPECT_EQ(v[5], 1);
    // A point: its vector, the energies and three velocity components.
    EXPECT_EQ(v.size(), 6u + 729u * static_cast<std::size_t>(3 + 4 * nb));
    EXPECT_EQ(v[6], -0.5);
    // (five digits in the FRSFILE)
    for (int b = 0; b < nb; ++b)
        EXPECT_NEAR(v[9 + static_cast<std::size_t>(b)], energy(3, b), 5e-5 * std::max(1.0, std::abs(energy(3, b))))
            << "band " << b + 1 << " at L";
}

// The band workbench's readers on the task files the LMTO loop writes in
// the older layouts, copper (one spin, 8^3) and iron (two spins, 8^3), both
// converged with atomic spheres:
// - FATFILE along G-X-L (copper) or G-H (iron): the energies at G of each
//   spin are the all-electron reference levels within 30 mRy (the older
//   file lists the spins' energies spin fastest, iron's 0.12 Ry exchange
//   splitting shows a mix-up), and the d weights of the five d bands at G
//   lie above 0.95;
// - DOSFILE in the d band: the partial densities of states are the real
//   matrices of the file, all orbitals together between 0.7 and 1 of each
//   spin's total; in cubic harmonics the three t2g entries are equal, so
//   are the two eg entries, and the d sum is that in spherical harmonics
//   (the off-diagonal elements enter the change of harmonics);
// - FRSFILE, the vector switch absent: the velocities are those of the
//   file, band 1's x velocity at an inner point the central difference of
//   its energies along the first axis.
TEST(Devuzu6LmtoLoop, TheBandWorkbenchReadsTheOlderTaskFiles) {
    namespace rd = nalbora::readers;
    struct Case {
        std::string name;
        Edits edits;
        int nspin;
        std::vector<Point> path;
    };
    const Case cases[] = {
        {"cu", {{"fulpot = PLW", "fulpot = ASA"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}}, 1, kFcc},
        {"fe", {{"ndiv(:) = 20 20 20", "ndiv(:) = 8 8 8"}}, 2, {kGamma, {"H", "1 0 0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder run("devuzu6_lmto_viz_" + c.name);
        Edits edits{{"lift = struc", "lift = scf"}};
        edits.insert(edits.end(), c.edits.begin(), c.edits.end());
        copy_older_example(run, c.name, edits);
        EngineRun scf = run_older(run, c.name, c.name + ".ctr");
        ASSERT_EQ(scf.wait(), 0) << scf.out();
        const double ef = last_number_after(scf.out(), " EF,TOS,DOS==");
        fs::copy_file(run.path(c.name + ".scf"), run.path(c.name + ".scs"), fs::copy_options::overwrite_existing);
        run.write(c.name + ".fat", older_fat_task(c.path));
        run.write(c.name + ".dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\n nEnrDOS = 4\n EminDOS = 0.3\n EmaxDOS = " +
                                       std::to_string(ef) + "\n");
        run.write(c.name + ".frs", "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\n ndiv(:) = 8 8 8\n");
        for (const char* tasks : {"fat", "dos", "frs"}) {
            run.write("task.ctr", c.name + "\nini+str+scs\n" + tasks + "\n");
            EngineRun r = run_older(run, c.name, "task.ctr");
            ASSERT_EQ(r.wait(), 0) << r.out();
        }
        const auto ns = static_cast<std::size_t>(c.nspin);
        std::string why;
        int error = -1, natom = 0;
        // One atom in the global frame, s to d of each spin selected.
        const std::vector<double> directions{0, 0, 1}, angles{0};
        const std::vector<int> inversions{0}, selection(9 * ns, 1);
        const rd::AtomFrames frames{directions, angles, inversions};

        const std::string fat = run.path(c.name + ".fat");
        int nsort = 0, nspin = 0, nspc = 0, nkp = 0, npts = 0, ib1 = 0, ib2 = 0;
        double emin = 0, emax = 0, efat = 0;
        rd::VIZ_FATINFO(natom, nsort, nspin, nspc, nkp, npts, emin, emax, efat, error, fat, &why);
        ASSERT_EQ(error, 0) << why;
        EXPECT_EQ((std::array{natom, nspin, nspc, nkp}), (std::array{1, c.nspin, 1, 2 * static_cast<int>(c.path.size() - 1)}));
        rd::VIZ_BNDINFO(-100.0, 100.0, ib1, ib2, error, fat, &why);
        ASSERT_EQ(error, 0) << why;
        ASSERT_EQ(ib1, 1);
        const auto nb = static_cast<std::size_t>(ib2), nk = static_cast<std::size_t>(nkp);
        std::vector<double> energies(ns * nb * nk), weights(ns * nb * nk * 9), kpoints(3 * nk);
        rd::VIZ_BANDS(frames, natom, energies, weights, kpoints, ib1, ib2, selection, 2, rd::HARMONICS_SPHERICAL, error, fat, &why);
        ASSERT_EQ(error, 0) << why;
        EXPECT_EQ((std::vector<double>(kpoints.begin(), kpoints.begin() + 3)), (std::vector<double>{0, 0, 0}));
        for (std::size_t s = 0; s < ns; ++s) {
            const std::string channel = c.nspin == 1 ? "" : s == 0 ? "up." : "down.";
            const auto reference = reference_levels(c.name + ".band." + channel + "G", 2);
            ASSERT_LE(reference.size(), nb);
            for (std::size_t b = 0; b < reference.size(); ++b)
                EXPECT_NEAR(energies[s + ns * b] - ef, reference[b].value, reference[b].tol) << "spin " << s + 1 << " band " << b + 1;
            for (std::size_t b = 1; b <= 5; ++b) {
                // Weights per selected entry (spin, l, m), band fastest.
                double d = 0;
                for (std::size_t m = 4; m < 9; ++m) d += weights[b + nb * nk * (m + 9 * s)];
                EXPECT_GT(d, 0.95) << "spin " << s + 1 << " band " << b + 1 << " at G";
            }
        }

        const std::string dos = run.path(c.name + ".dos");
        int ie1 = 0, ie2 = 0;
        rd::VIZ_PDOSINFO(0.0, 1.0, ie1, ie2, error, dos, &why);
        ASSERT_EQ(error, 0) << why;
        ASSERT_EQ((std::array{ie1, ie2}), (std::array{0, 4}));
        std::vector<double> e(5), tos(5 * ns), dens(5 * ns), spherical(5 * 9 * ns), cubic(spherical.size());
        for (auto [kind, pdos] : {std::pair{rd::HARMONICS_SPHERICAL, &spherical}, std::pair{rd::HARMONICS_CUBIC, &cubic}}) {
            rd::VIZ_PDOS(frames, natom, e, tos, dens, *pdos, ie1, ie2, selection, 2, kind, error, dos, &why);
            ASSERT_EQ(error, 0) << why;
        }
        const auto entry = [&](const std::vector<double>& p, std::size_t s, std::size_t lm, std::size_t i) { return p[i + 5 * (lm + 9 * s)]; };
        for (std::size_t i = 1; i <= 2; ++i)
            for (std::size_t s = 0; s < ns; ++s) {
                SCOPED_TRACE("energy " + std::to_string(e[i]) + " spin " + std::to_string(s + 1));
                double all = 0, d_spherical = 0, d_cubic = 0;
                for (std::size_t lm = 0; lm < 9; ++lm) {
                    EXPECT_GE(entry(spherical, s, lm, i), -1e-12 * dens[s + ns * i]) << lm;
                    all += entry(spherical, s, lm, i);
                    if (lm >= 4) {
                        d_spherical += entry(spherical, s, lm, i);
                        d_cubic += entry(cubic, s, lm, i);
                    }
                }
                const double total = dens[s + ns * i];
                EXPECT_GT(all, 0.7 * total);
                EXPECT_LT(all, total);
                EXPECT_NEAR(d_cubic, d_spherical, 1e-9 * total);
                // The cubic d entries: two of one value and three of another.
                std::vector<double> d;
                for (std::size_t lm = 4; lm < 9; ++lm) d.push_back(entry(cubic, s, lm, i));
                std::sort(d.begin(), d.end());
                EXPECT_NEAR(d[0], d[1], 1e-9 * total);
                EXPECT_NEAR(d[3], d[4], 1e-9 * total);
                EXPECT_LT(std::min(d[2] - d[1], d[3] - d[2]), 1e-9 * total);
                EXPECT_GT(d[4] - d[0], 0.01 * total);  // t2g and eg differ in the d band
            }

        const std::string frs = run.path(c.name + ".frs");
        int n1 = 0, n2 = 0, n3 = 0, nbnd = 0;
        double efrs = 0;
        rd::VIZ_FRSINFO(efrs, n1, n2, n3, nbnd, nspin, error, frs, &why);
        ASSERT_EQ(error, 0) << why;
        EXPECT_EQ((std::array{n1, n2, n3, nbnd, nspin}), (std::array{8, 8, 8, static_cast<int>(nb), c.nspin}));
        constexpr std::size_t points = 729;
        std::vector<double> a1(9), a2(9), a3(9), fe(points), vx(points), vy(points), vz(points);
        for (int s = 1; s <= c.nspin; ++s) {
            rd::VIZ_FRSDATA(1, 1, s, n1, n2, n3, a1, a2, a3, fe, vx, vy, vz, error, frs, &why);
            ASSERT_EQ(error, 0) << why;
            // (2 pi / a) / 8 per step (a the example's par0), along the row
            // (i1, 2, 3) of the box.
            const double alat = c.name == "cu" ? 6.822 : 5.42, step = 2 * std::acos(-1.0) / alat / 8;
            const auto at = [](std::size_t i1, std::size_t i2, std::size_t i3) { return i1 + 9 * (i2 + 9 * i3); };
            for (std::size_t i1 : {2, 4, 5}) {
                const double central = (fe[at(i1 + 1, 2, 3)] - fe[at(i1 - 1, 2, 3)]) / (2 * step);
                EXPECT_NEAR(vx[at(i1, 2, 3)], central, 2e-3 + 1e-3 * std::abs(central)) << "spin " << s << " point " << i1;
            }
            EXPECT_GT(std::abs(vx[at(2, 2, 3)]) + std::abs(vy[at(2, 2, 3)]), 0.05) << "spin " << s;
        }
    }
}

// The loop's other ends: one that runs out of iterations before either test
// holds ends with status 3 after its last iteration has written the density;
// run level bands ends after the first band pass with status 0.
TEST(Devuzu6LmtoLoop, AnExhaustedLoopExitsThreeAndLevelBandsEndsAfterItsBandPass) {
    struct End {
        const char* what;
        Edits edits;
        int status;
        std::string heading;
        int iterations;
    };
    const End ends[] = {
        {"exhausted", {{"lift = struc", "lift = scf"}, {"niter1 = 30", "niter1 = 2"}}, 3,
         "Number of iterations exceeded in the SCF1 loop", 2},
        {"bands", {{"lift = struc", "lift = bands"}}, 0, "No SCF loop", 1},
    };
    for (const auto& e : ends) {
        Folder run("devuzu6_lmto_end");
        Edits edits = e.edits;
        edits.push_back({"fulpot = PLW", "fulpot = ASA"});
        edits.push_back({"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"});
        copy_older_example(run, "cu", edits);
        EngineRun scf = run_older(run, "cu", "cu.ctr");
        EXPECT_EQ(scf.wait(), e.status) << e.what << scf.out();
        const std::string out = scf.out();
        EXPECT_TRUE(holds(out, "                ITERATION   " + std::to_string(e.iterations) + "\n")) << e.what << out;
        EXPECT_FALSE(holds(out, "                ITERATION   " + std::to_string(e.iterations + 1) + "\n")) << e.what << out;
        EXPECT_TRUE(holds(out, "\n " + e.heading + "\n")) << e.what << out;
        EXPECT_TRUE(holds(out, "***** Bands    finished")) << e.what << out;
        EXPECT_EQ(holds(out, "***** FullRHO  started"), e.status == 3) << e.what << out;
        EXPECT_FALSE(converged(out)) << e.what << out;
        EXPECT_EQ(fs::exists(run.path("cu.scf")), true) << e.what;
    }
}

// The plane-wave sums with the Taylor key off (every plane wave summed at
// each k-point) and on (the interstitial matrices through the stored
// expansion) give one self-consistent copper: total energies within 1e-4 Ry,
// the Fermi levels within 2 mRy and the levels at Gamma relative to them
// within 1 mRy (8^3 mesh).
TEST(Devuzu6LmtoLoop, TheTaylorKeyOnAndOffGiveOneCopper) {
    std::vector<double> total, ef;
    std::vector<std::vector<double>> gamma;
    for (const char* key : {"keyt = on", "keyt = off"}) {
        Folder run("devuzu6_lmto_keyt");
        copy_older_example(run, "cu", {{"lift = struc", "lift = scf"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"keyt = on", key}});
        EngineRun scf = run_older(run, "cu", "cu.ctr");
        EXPECT_EQ(scf.wait(), 0) << key << scf.out();
        const std::string out = scf.out();
        ASSERT_TRUE(converged(out)) << key << out;
        total.push_back(last_number_after(out, " *       TOTAL ENERGY    ="));
        ef.push_back(last_number_after(out, " EF,TOS,DOS=="));
        const std::string heading = " Energy bands at the Gamma-point are\n";
        const auto at = out.rfind(heading);
        ASSERT_NE(at, std::string::npos) << out;
        std::istringstream in(out.substr(at + heading.size(), 200));
        gamma.emplace_back();
        for (double x; gamma.back().size() < 6 && in >> x;) gamma.back().push_back(x);
    }
    EXPECT_NEAR(total[0], total[1], 1e-4);
    EXPECT_NEAR(ef[0], ef[1], 2e-3);
    ASSERT_EQ(gamma[0].size(), 6u);
    ASSERT_EQ(gamma[1].size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(gamma[0][i] - ef[0], gamma[1][i] - ef[1], 1e-3) << "Gamma level " << i + 1;
}

// The odf task of lda+sgm on the LMTO bands (Cu with atomic spheres, s p d
// heads on two tail energies, a constant self-energy -0.05 i on the d
// orbitals, a broadening of 0.02 Ry, the window below E_F = 0.6 Ry in the d
// band): eps_2 of an absorbing crystal is positive at every frequency, the
// cubic group's average leaves a multiple of the unit tensor, and the
// tensor of w = 0 is zero.
// Without a HUBFILE of that scheme the task returns at once, leaving the
// settings file as it was.
TEST(Devuzu6LmtoLoop, OdfTaskGivesAnIsotropicPositiveEps2) {
    const auto d_block = [](double c) {
        std::string rows;
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) rows += i == j ? " " + std::to_string(c) : " 0.0";
            rows += "\n";
        }
        return rows;
    };
    const Edits edits{{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"}, {"niter1 = 30", "niter1 = 1"},
                      {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}, {"bzint = Ttrs", "bzint = Ttrs\ntemp = 0.001"}};
    const std::string odf_ctrl = "<FILE=ODFFILE,INPUT=MODERN>\n<section=ctrl>\n nOmgOPT = 2\n WminOPT = 0.0\n WmaxOPT = 0.4\n"
                                 " NenrOPT = 1\n nDiv(:) = 4 4 4\n";
    {
        Folder run("devuzu6_lmto_odf_plain");
        copy_older_example(run, "cu", edits);
        run.write("cu.odf", odf_ctrl);
        run.write("cu.ctr", "cu\nini+str+scs\ncon+scf+odf\n");
        EngineRun r = run_older(run, "cu", "cu.ctr");
        EXPECT_EQ(r.wait(), 3) << r.out();
        EXPECT_EQ(read_file(run.path("cu.odf")), odf_ctrl);
    }
    Folder run("devuzu6_lmto_odf");
    copy_older_example(run, "cu", edits);
    std::string hub = "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+sgm\n ncrl = 1\n"
                      "<section=dmft>\n efermi = 0.6\n brddmf = -0.02\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.0\n"
                      "<section=sgmp>\n nmse = 1\n";
    for (const char* w : {"-3.0", "3.0"})
        hub += std::string(" cState=Cu@1::3d ; wMse = ") + w + "\n t\n" + d_block(0.0) + " t\n" + d_block(-0.05);
    run.write("cu.hub", hub);
    run.write("cu.odf", odf_ctrl);
    run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+odf\n");
    EngineRun job = run_older(run, "cu", "cu.ctr");
    EXPECT_EQ(job.wait(), 3) << job.out();  // one iteration, not converged
    EXPECT_TRUE(holds(job.out(), "***** LmtOpt   finished")) << job.out();
    const std::string odf = read_file(run.path("cu.odf"));
    std::istringstream in(odf);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 11u + 3u) << odf;
    for (std::size_t i = 0; i <= 2; ++i) {
        std::istringstream row(lines[11 + i]);
        double w = -1;
        std::vector<double> e(9, -1.0);
        row >> w;
        for (double& x : e) row >> x;
        EXPECT_NEAR(w, 0.2 * static_cast<double>(i), 1e-12);
        if (i > 0) {
            EXPECT_GT(e[0], 0.0) << odf;
        }
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const double want = i == 0 || r != c ? 0.0 : e[0];
                EXPECT_NEAR(e[static_cast<std::size_t>(r + 3 * c)], want, 1e-4 * std::abs(e[0]) + 1e-30)
                    << "w " << w << " element " << r << c << "\n" << odf;
            }
    }
}

// The first real rows (5 x 5) of the last d-shell occupation block after
// `header` in a listing or a HUBFILE, whichever engine's layout (the newer
// one marks the row labels with "!").
std::vector<double> last_d_block(const std::string& text, const std::string& header) {
    const auto at = text.rfind(header);
    if (at == std::string::npos) return {};
    std::istringstream in(text.substr(at));
    std::string line;
    for (int i = 0; i < 3; ++i) std::getline(in, line);
    std::vector<double> v;
    for (int r = 0; r < 5 && std::getline(in, line); ++r) {
        std::istringstream row(line.substr(0, line.find('!')));
        double x = 0.0;
        for (int c = 0; c < 5 && row >> x; ++c) v.push_back(x);
    }
    return v;
}

// The real 5 x 5 blocks (spin by spin, shell by shell) of the last section
// `header` of a listing or a HUBFILE.
std::vector<std::vector<double>> real_d_blocks(const std::string& text, const std::string& header) {
    std::vector<std::vector<double>> blocks;
    const auto at = text.rfind(header);
    if (at == std::string::npos) return blocks;
    std::istringstream in(text.substr(at + header.size()));
    std::string line;
    while (std::getline(in, line) && !holds(line, "<SECTION=")) {
        if (!holds(line, "REAL,")) continue;
        std::vector<double> v;
        for (int r = 0; r < 5 && std::getline(in, line); ++r) {
            std::istringstream row(line.substr(0, line.find('!')));
            double x = 0.0;
            for (int c = 0; c < 5 && row >> x; ++c) v.push_back(x);
        }
        blocks.push_back(v);
    }
    return blocks;
}

// The four spin blocks (up-up, dn-dn, up-dn, dn-up) of the d occupations
// after the last `header` of a HUBFILE with spin-orbit blocks: per block a
// label row and five rows of real parts, then the same of the imaginary
// parts; element (m1, m2) at 5 (m1 + 2) + m2 + 2.
std::vector<std::vector<std::complex<double>>> spin_orbit_d_blocks(const std::string& text, const std::string& header) {
    const auto at = text.rfind(header);
    if (at == std::string::npos) return {};
    std::istringstream in(text.substr(at));
    std::string line;
    for (int i = 0; i < 2; ++i) std::getline(in, line);
    std::vector<std::vector<std::complex<double>>> blocks(4, std::vector<std::complex<double>>(25));
    for (int b = 0; b < 8; ++b) {
        if (!std::getline(in, line)) return {};
        for (int r = 0; r < 5; ++r) {
            if (!std::getline(in, line)) return {};
            std::istringstream row(line);
            for (int c = 0; c < 5; ++c) {
                double x = 0.0;
                if (!(row >> x)) return {};
                auto& v = blocks[static_cast<std::size_t>(b / 2)][static_cast<std::size_t>(5 * r + c)];
                v += b % 2 == 0 ? std::complex<double>(x, 0.0) : std::complex<double>(0.0, x);
            }
        }
    }
    return blocks;
}

// Time reversal of a non-magnetic crystal in the d occupations of the last
// DHUB section of a HUBFILE with spin-orbit blocks, complex harmonics with
// the Condon-Shortley phase: N_uu(m1, m2) = (-1)^(m1 + m2) N_dd(-m2, -m1)
// and N_ud(m1, m2) = -(-1)^(m1 + m2) N_ud(-m2, -m1), likewise dn-up; the
// HUBFILE keeps seven digits.  The spin-flip blocks are kept with the
// factors +sqrt2 (up-dn) and -sqrt2 (dn-up) of their storage:
// N_ud(m1, m2) = -conj(N_du(m2, m1)), to `hermitian` (the occupations of
// an interacting run carry a small anti-Hermitian part).  With the sorts'
// coupling the shell has spin-flip occupations, without it none.
void expect_time_reversed_d_shell(const std::string& hubfile, bool coupled, double hermitian = 2e-7) {
    const auto n = spin_orbit_d_blocks(hubfile, " <SECTION=DHUB>");
    ASSERT_EQ(n.size(), 4u) << hubfile;
    double flips = 0.0;
    for (int m1 = -2; m1 <= 2; ++m1)
        for (int m2 = -2; m2 <= 2; ++m2) {
            const auto x = [](int a, int b) { return static_cast<std::size_t>(5 * (a + 2) + b + 2); };
            const double sign = (m1 + m2) % 2 == 0 ? 1.0 : -1.0;
            EXPECT_LT(std::abs(n[0][x(m1, m2)] - sign * n[1][x(-m2, -m1)]), 2e-7) << m1 << " " << m2;
            for (const std::size_t b : {2u, 3u}) {
                EXPECT_LT(std::abs(n[b][x(m1, m2)] + sign * n[b][x(-m2, -m1)]), 2e-7) << b << ": " << m1 << " " << m2;
                flips = std::max(flips, std::abs(n[b][x(m1, m2)]));
            }
            EXPECT_LT(std::abs(n[2][x(m1, m2)] + std::conj(n[3][x(m2, m1)])), hermitian) << m1 << " " << m2;
        }
    if (coupled) {
        EXPECT_GT(flips, 1e-4);
    } else {
        EXPECT_EQ(flips, 0.0);
    }
}

// The odf task with spin-orbit blocks (nspin 2, norbs 2, unsplit Cu, the
// same self-energy -0.05 i on the d orbitals, broadening and window as the
// spin-diagonal run with one spin).  With the sorts' coupling every level
// is a Kramers pair, and eps_2 keeps the cubic form (a multiple of the unit
// tensor) although the group of a spin-orbit run keeps only the 8
// operations that keep the spin axis; the coupling moves it by a few per
// cent.  Without coupling the levels of the cubic points (Gamma, X, L on
// this 4 x 4 x 4 mesh) are degenerate in orbital and spin, the tetrahedron
// weights of their poles then depend on the states the pencil solver
// picks, and the 8 operations do not average that out: eps_2 is
// tetragonal, xx = yy 1 % below zz, and its trace is the spin-diagonal
// run's to 0.4 %.
TEST(Devuzu6LmtoLoop, OdfTaskWithSpinOrbitBlocksKeepsTheCubicEps2) {
    std::string rows;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) rows += i == j ? " -0.05" : " 0.0";
        rows += "\n";
    }
    std::string zero;
    for (int i = 0; i < 5; ++i) zero += " 0.0 0.0 0.0 0.0 0.0\n";
    // Each frequency's blocks: real and imaginary parts of up-up, then (with
    // spin-orbit blocks) of dn-dn and of the two spin-flip blocks.
    const auto hub = [&](int norbs) {
        std::string h = "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+sgm\n ncrl = 1\n"
                        "<section=dmft>\n efermi = 0.6\n brddmf = -0.02\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.0\n"
                        "<section=sgmp>\n nmse = 1\n";
        for (const char* w : {"-3.0", "3.0"}) {
            h += std::string(" cState=Cu@1::3d ; wMse = ") + w + "\n t\n" + zero + " t\n" + rows;
            if (norbs == 2) h += " t\n" + zero + " t\n" + rows + " t\n" + zero + " t\n" + zero + " t\n" + zero + " t\n" + zero;
        }
        return h;
    };
    const std::string odf_ctrl = "<FILE=ODFFILE,INPUT=MODERN>\n<section=ctrl>\n nOmgOPT = 2\n WminOPT = 0.0\n WmaxOPT = 0.4\n"
                                 " NenrOPT = 1\n nDiv(:) = 4 4 4\n";
    // The frequency and the nine elements of every frequency row.
    // The three runs (spin-diagonal, spin-orbit blocks without and with the
    // coupling) go side by side.
    struct Case {
        int norbs;
        const char* lsco;
    };
    const Case cases[] = {{1, "none"}, {2, "none"}, {2, "lsco"}};
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const Case& c : cases) {
        folders.push_back(std::make_unique<Folder>("devuzu6_lmto_odf_soc" + std::to_string(runs.size())));
        const Folder& run = *folders.back();
        Edits edits{{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"}, {"niter1 = 30", "niter1 = 1"},
                    {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}, {"bzint = Ttrs", "bzint = Ttrs\ntemp = 0.001"}};
        if (c.norbs == 2) {
            edits.push_back({"nspin = 1", "nspin = 2"});
            edits.push_back({"norbs = 1", "norbs = 2"});
            edits.push_back({"name = Cu", std::string("name = Cu\nsplit = 0.0\nlsco = ") + c.lsco});
        }
        copy_older_example(run, "cu", edits);
        run.write("cu.hub", hub(c.norbs));
        run.write("cu.odf", odf_ctrl);
        run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+odf\n");
        runs.push_back(std::make_unique<EngineRun>(std::vector<std::string>{command_line(run, "cu", "cu.ctr")}, run.dir, kDevuzu6));
    }
    // The frequency and the nine elements of every frequency row of a run.
    std::vector<std::vector<std::vector<double>>> eps;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        EngineRun& r = *runs[c];
        EXPECT_EQ(r.wait(), 3) << r.out();  // one iteration, not converged
        EXPECT_TRUE(holds(r.out(), "***** LmtOpt   finished")) << r.out();
        std::istringstream in(read_file(folders[c]->path("cu.odf")));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        auto& out = eps.emplace_back();
        for (std::size_t i = 11; i < lines.size(); ++i) {
            std::istringstream row(lines[i]);
            std::vector<double> v(10, 0.0);
            for (double& x : v) row >> x;
            out.push_back(v);
        }
    }
    const auto &plain = eps[0], &blocks = eps[1], &coupled = eps[2];
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(blocks.size(), 3u);
    ASSERT_EQ(coupled.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(::testing::Message() << "w " << plain[i][0]);
        EXPECT_NEAR(blocks[i][0], plain[i][0], 1e-12);
        EXPECT_NEAR(coupled[i][0], plain[i][0], 1e-12);
        const double e = plain[i][1];
        if (i == 0) {
            for (std::size_t x = 1; x < 10; ++x) {
                EXPECT_EQ(blocks[i][x], 0.0);
                EXPECT_EQ(coupled[i][x], 0.0);
            }
            continue;
        }
        EXPECT_GT(e, 1.0);
        for (std::size_t x = 1; x < 10; ++x) {
            const bool diagonal = x == 1 || x == 5 || x == 9;
            EXPECT_NEAR(coupled[i][x], diagonal ? coupled[i][1] : 0.0, 1e-6 * e) << "element " << x;
            if (!diagonal) {
                EXPECT_NEAR(blocks[i][x], 0.0, 1e-6 * e) << "element " << x;
            }
        }
        EXPECT_NEAR(coupled[i][1], e, 0.03 * e);
        EXPECT_NEAR(blocks[i][1], blocks[i][5], 1e-6 * e);
        EXPECT_NEAR((blocks[i][1] + blocks[i][5] + blocks[i][9]) / 3.0, e, 5e-3 * e);
    }
}

// lda+u on the copper d shell: the older loop runs the newer engine's
// LDA+U (Hubbard and double-counting potentials, the band pass's
// one-centre correction, the occupations of the band sums and their
// mixing), so four iterations of each engine on the same crystal, mesh and
// shell give the same Hubbard energies, total energies and occupation
// matrices; the older listing and result file carry the older layout.  A
// run without the shell differs (the correction acts).
TEST(Devuzu6LmtoLoop, LdaPlusUOfTheOlderHubfileIsTheNewerEnginesLdaPlusU) {
    const std::string shell = " cstate = Cu@1::3d\n f0 = 0.3\n f2 = 0.4\n f4 = 0.25\n dcount = u(ns-a)\n";
    const Edits edits{{"fulpot = PLW", "fulpot = ASA"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"}, {"niter1 = 30", "niter1 = 4"}};
    struct Result {
        std::string out, hbr;
    };
    const auto run_engine = [&](bool older, bool correlated) {
        Folder run(older ? "devuzu6_lmto_ldau" : "zivazo_lmto_ldau");
        // The newer example runs at level SCF already.
        if (older) {
            Edits e = edits;
            e.push_back({"lift = struc", "lift = scf"});
            copy_older_example(run, "cu", e);
        } else {
            copy_example(run, "cu", edits);
        }
        run.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = " + std::string(correlated ? "lda+u" : "lda") +
                                "\n ncrl = 1\n<section=corr>\n" + shell + (older ? " solver = matfock\n" : " sigmai = matnscf\n"));
        run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+hbr\n");
        EngineRun r = older ? run_older(run, "cu", "cu.ctr") : EngineRun(run, "cu", "cu.ctr");
        EXPECT_EQ(r.wait(), 3) << older << r.out();
        return Result{r.out(), fs::exists(run.path("cu.hbr")) ? read_file(run.path("cu.hbr")) : std::string()};
    };
    const Result older = run_engine(true, true), newer = run_engine(false, true), plain = run_engine(true, false);
    const std::string total = " *       TOTAL ENERGY    =";
    const auto e_older = numbers_after(older.out, total), e_newer = numbers_after(newer.out, total);
    ASSERT_EQ(e_older.size(), 4u) << older.out;
    ASSERT_EQ(e_newer.size(), 4u) << newer.out;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(e_older[i], e_newer[i], 1e-9) << "iteration " << i + 1;
    for (int part : {0, 1}) {
        const std::string hub = " E{hub} : Et,bnd-parts are";
        const auto h_older = numbers_after(older.out, hub, part), h_newer = numbers_after(newer.out, hub, part);
        ASSERT_EQ(h_older.size(), 4u) << older.out;
        EXPECT_EQ(h_older, h_newer);
        EXPECT_GT(std::abs(h_older.back()), 1e-3);
    }
    // The older listing gives both parts in exponent form.
    const auto line = older.out.rfind(" E{hub} : Et,bnd-parts are ");
    ASSERT_NE(line, std::string::npos);
    const std::string parts = older.out.substr(line + 27, 29);
    EXPECT_EQ(parts.substr(10, 1) + parts.substr(25, 1), "EE") << parts;
    EXPECT_GT(std::abs(numbers_after(plain.out, total).at(1) - e_older[1]), 1e-3);
    // The older listing: the potentials after FullPOT and the occupations
    // after the potential file, each iteration, in the older layout.
    for (const char* header : {" <SECTION=VHUB>              ! LDA+U POTENTIAL:\n cState=Cu@1::3d             ! spin up/dn-up/dn data are :\n"
                               "     -2          -1           0          +1          +2        REAL,Up-Up\n",
                               " <SECTION=VDBC>              ! DBL.COUNTING POT:\n",
                               " <SECTION=VCNS>              ! CONSTRAINED POTENTIAL:\n",
                               " <SECTION=DHUB>              ! PARTIAL OCCUPANCIES:\n"}) {
        std::size_t count = 0;
        for (auto at = older.out.find(header); at != std::string::npos; at = older.out.find(header, at + 1)) ++count;
        EXPECT_EQ(count, 4u) << header << older.out;
    }
    const auto d_older = last_d_block(older.out, " <SECTION=DHUB>"), d_newer = last_d_block(newer.out, " <SECTION=DHUB>");
    ASSERT_EQ(d_older.size(), 25u) << older.out;
    EXPECT_EQ(d_older, d_newer);
    EXPECT_GT(d_older[0], 1.0);
    // The result copy holds the occupations just listed, in the older
    // dialect (no newer DMFT sections).
    EXPECT_EQ(last_d_block(older.hbr, " <SECTION=DHUB>"), d_older) << older.hbr;
    EXPECT_TRUE(holds(older.hbr, " solver = matfock")) << older.hbr;
}

// The same with spin-orbit blocks (nspin 2, norbs 2, a split of 0.05 Ry
// along z to start the moment): the older HUBFILE's shell hands its
// spin-flip blocks over, and both engines give the same total energies and
// Hubbard-energy parts in every iteration.
TEST(Devuzu6LmtoLoop, SpinOrbitLdaPlusUOfTheOlderHubfileIsTheNewerEnginesLdaPlusU) {
    const std::string shell = " cstate = Cu@1::3d\n f0 = 0.3\n f2 = 0.4\n f4 = 0.25\n dcount = u(ns-a)\n split = 0.05\n";
    const Edits edits{{"fulpot = PLW", "fulpot = ASA"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"}, {"niter1 = 30", "niter1 = 4"},
                      {"nspin = 1", "nspin = 2"}, {"norbs = 1", "norbs = 2"}};
    const auto run_engine = [&](bool older) {
        Folder run(older ? "devuzu6_lmto_soc_ldau" : "zivazo_lmto_soc_ldau");
        if (older) {
            Edits e = edits;
            e.push_back({"lift = struc", "lift = scf"});
            copy_older_example(run, "cu", e);
        } else {
            copy_example(run, "cu", edits);
        }
        run.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+u\n ncrl = 1\n<section=corr>\n" + shell +
                                (older ? " solver = matfock\n" : " sigmai = matnscf\n"));
        run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf\n");
        EngineRun r = older ? run_older(run, "cu", "cu.ctr") : EngineRun(run, "cu", "cu.ctr");
        EXPECT_EQ(r.wait(), 3) << older << r.out();
        return r.out();
    };
    const std::string older = run_engine(true), newer = run_engine(false);
    const std::string total = " *       TOTAL ENERGY    =";
    const auto e_older = numbers_after(older, total), e_newer = numbers_after(newer, total);
    ASSERT_EQ(e_older.size(), 4u) << older;
    ASSERT_EQ(e_newer.size(), 4u) << newer;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(e_older[i], e_newer[i], 1e-9) << "iteration " << i + 1;
    for (int part : {0, 1}) {
        const std::string hub = " E{hub} : Et,bnd-parts are";
        const auto h_older = numbers_after(older, hub, part), h_newer = numbers_after(newer, hub, part);
        ASSERT_EQ(h_older.size(), 4u) << older;
        EXPECT_EQ(h_older, h_newer);
    }
}

// Per energy point of the data section of a GRFFILE or DOSFILE: the point's
// head record (energy, count or zeros, density of states) and the complex
// values of the records after it.
struct EnergyPoint {
    std::vector<double> head;
    std::vector<std::complex<double>> values;
};

// `head` numbers in a point's density record: 3 with one spin, 5 with two.
std::vector<EnergyPoint> energy_points(const std::string& text, std::size_t head = 3) {
    std::vector<EnergyPoint> out;
    const std::size_t data = text.find("<SECTION=DATA>");
    if (data == std::string::npos) return out;
    std::istringstream in(text.substr(data));
    for (std::string line; std::getline(in, line);) {
        if (line.find('(') == std::string::npos) {
            std::istringstream l(line);
            std::vector<double> v;
            for (double x = 0; l >> x;) v.push_back(x);
            if (v.size() == head && line.find('.') != std::string::npos) out.push_back({v, {}});
            continue;
        }
        if (out.empty()) continue;
        for (char& c : line)
            if (c == '(' || c == ')' || c == ',') c = ' ';
        std::istringstream l(line);
        for (double re = 0, im = 0; l >> re >> im;) out.back().values.emplace_back(re, im);
    }
    return out;
}

// The Green-function task of lda+sgm on the LMTO bands (Cu with atomic
// spheres and with plane waves, s p d heads on two tail energies, the first
// iteration from the atomic density), against the densities of states the DOS task writes for the
// band pass (the DOSFILE's group-averaged partial matrices), made on
// another path: the band pass's eigenvectors and
// tetrahedron weights there, the poles of the task's k-matrix with the head
// and tail projections and the complex tetrahedron weights at E + i0 here.
// - Without self-energy and double counting: GRFFILE's total density and
//   the s, p and d local spectral matrices at points across the d band are
//   the same run's DOSFILE.
// - With a real self-energy 0.03 Ry on the d orbitals: they are the DOSFILE
//   of an lda+c run whose constraining potential is the same 0.03 Ry (the
//   band pass's LDA+U term); the d band moves, at 0.6 Ry the density by
//   40 %.
// Both are linear tetrahedra ("Sttr": the corrections of "Ttrs" enter the
// band pass's densities only) at a temperature of 1e-8 Ry (the DOS task's
// densities move with the temperature, 0.8 % at 0.6 Ry with 1e-5 Ry; the
// task's do not).  They agree to about 1e-5 (the total to 3.4e-6 at most,
// every partial element to 1e-5).  A second run from the same start,
// reading the written GRFFILE's control section, writes the same file
// (atomic spheres without self-energy).
TEST(Devuzu6LmtoLoop, GreenFunctionTaskGivesTheBandPassDensitiesWithItsSelfEnergyAsPotential) {
    const Edits plane_waves{{"lift = struc", "lift = scf"}, {"niter1 = 30", "niter1 = 1"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"},
                            {"bzint = Ttrs", "bzint = Sttr\ntemp = 0.00000001"}};
    Edits spheres = plane_waves;
    spheres.push_back({"fulpot = PLW", "fulpot = ASA"});
    // The d block times c, one row a record.
    const auto d_block = [](double c) {
        std::string rows;
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) rows += i == j ? " " + std::to_string(c) : " 0.0";
            rows += "\n";
        }
        return rows;
    };
    const std::string mesh = "<section=ctrl>\n nEnrGRF = 4\n EminGRF = 0.3\n EmaxGRF = 0.7\n nDiv(:) = 6 6 6\n";
    const std::string dos_mesh = "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\n nEnrDOS = 4\n EminDOS = 0.3\n EmaxDOS = 0.7\n";
    struct Case {
        const char* method;
        double sigma;
    };
    for (const Case c : {Case{"ASA", 0.0}, Case{"ASA", 0.03}, Case{"PLW", 0.0}, Case{"PLW", 0.03}}) {
        const double sigma = c.sigma;
        const Edits& edits = std::string(c.method) == "ASA" ? spheres : plane_waves;
        SCOPED_TRACE(::testing::Message() << c.method << " sigma " << sigma);
        Folder run("devuzu6_lmto_grf");
        copy_older_example(run, "cu", edits);
        std::string hub = "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+sgm\n ncrl = 1\n"
                          "<section=dmft>\n efermi = 0.0\n brddmf = 0.0\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.0\n";
        if (sigma != 0.0) {
            hub += "<section=sgmp>\n nmse = 1\n";
            for (const char* w : {"-3.0", "3.0"})
                hub += std::string(" cState=Cu@1::3d ; wMse = ") + w + "\n t\n" + d_block(sigma) + " t\n" + d_block(0.0);
        }
        run.write("cu.hub", hub);
        run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+grf+dos\n");
        run.write("cu.grf", "<FILE=GRFFILE,INPUT=MODERN>\n" + mesh);
        run.write("cu.dos", dos_mesh);
        // The reference: the same run's DOSFILE, or that of the lda+c run.
        std::string reference_dos;
        if (sigma != 0.0) {
            Folder ldac("devuzu6_lmto_grf_ldac");
            copy_older_example(ldac, "cu", edits);
            ldac.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+c\n ncrl = 1\n format = real\n"
                                 "<section=corr>\n cstate = Cu@1::3d\n split = 0.0\n<section=vcns>\n cState=Cu@1::3d\n t\n" +
                                     d_block(sigma));
            ldac.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+dos\n");
            ldac.write("cu.dos", dos_mesh);
            EngineRun r = run_older(ldac, "cu", "cu.ctr");
            EXPECT_EQ(r.wait(), 3) << r.out();
            reference_dos = read_file(ldac.path("cu.dos"));
        }
        const std::string ini = read_file(run.path("cu.ini"));
        std::string first;
        // The file read back once, in the first case.
        const int passes = std::string(c.method) == "ASA" && sigma == 0.0 ? 2 : 1;
        for (int pass = 1; pass <= passes; ++pass) {
            // The second run starts as the first did (the engine writes the
            // INIFILE back with its values rounded, and the density files
            // are the first run's), except for the GRFFILE it reads.
            for (const char* kept : {"cu.scf", "cu.pot", "cu.con", "cu.mad", "cu.scs"}) std::filesystem::remove(run.path(kept));
            run.write("cu.ini", ini);
            EngineRun r = run_older(run, "cu", "cu.ctr");
            EXPECT_EQ(r.wait(), 3) << r.out();  // one iteration, not converged
            EXPECT_TRUE(holds(r.out(), "***** DMFT     finished")) << r.out();
            const std::string grf = read_file(run.path("cu.grf"));
            if (pass == 2) {
                EXPECT_EQ(grf, first);
                break;
            }
            first = grf;
            if (sigma == 0.0) reference_dos = read_file(run.path("cu.dos"));
            const std::vector<EnergyPoint> g = energy_points(grf), d = energy_points(reference_dos);
            ASSERT_EQ(g.size(), 5u) << grf;
            ASSERT_EQ(d.size(), 5u);
            for (std::size_t i = 0; i < 5; ++i) {
                EXPECT_NEAR(g[i].head[0], 0.3 + 0.1 * static_cast<double>(i), 1e-12);
                EXPECT_NEAR(g[i].head[0], d[i].head[0], 1e-12);
                EXPECT_GT(d[i].head[2], 1.0);
                EXPECT_NEAR(g[i].head[2], d[i].head[2], 1e-5 * d[i].head[2]) << "E " << g[i].head[0];
                // s, p and d blocks: 1 + 9 + 25 values.
                ASSERT_EQ(g[i].values.size(), 35u);
                ASSERT_EQ(d[i].values.size(), 35u);
                for (std::size_t v = 0; v < 35; ++v) {
                    const double want = d[i].values[v].real();
                    EXPECT_NEAR(g[i].values[v].real(), want, 3e-5 * std::max(std::abs(want), 0.1))
                        << "E " << g[i].head[0] << " value " << v;
                    EXPECT_NEAR(g[i].values[v].imag(), 0.0, 1e-9);
                }
            }
        }
    }
}

// The Green-function task of lda+sgm with spin-orbit blocks (Cu with atomic
// spheres, nspin 2 and norbs 2, no initial spin splitting, so the crystal
// is non-magnetic; the first iteration from the atomic density).  The
// group then keeps only the elements that keep the spin axis (8 here), and
// every one of them turns the spin with the orbitals.
// - With and without the sorts' spin-orbit coupling (lsco, none): the
//   densities of states are the DOSFILE's of the same run's band pass (to
//   1.3e-6); without it each spin's is half the total of the run without
//   spin-orbit blocks (norbs 1).
// - With it the spin-diagonal local matrices are the DOSFILE's (its partial
//   matrices of both spins, to 3e-5), and time reversal holds in every shell:
//   A_up,up(m1, m2) = (-1)^(m1 - m2) A_dn,dn(-m2, -m1) (measured to 4e-12;
//   the group's elements keep up-up apart from down-down, so it is the
//   bands' own Kramers pairs that give it), and the coupling moves the d
//   matrices.
// Without the coupling every band is doubly degenerate in spin on top of
// the orbital degeneracies, and with the 8 elements those local matrices
// depend on the states each solver picks within a degenerate level: at
// 0.6 Ry, in the d band, the band pass's DOSFILE differs from that of the
// norbs 1 run by up to 0.3 and the task's from the DOSFILE by up to 0.13,
// so they are not compared.
TEST(Devuzu6LmtoLoop, GreenFunctionTaskWithSpinOrbitBlocksKeepsTheSpinsOfANonMagneticCrystal) {
    const std::string mesh = "<section=ctrl>\n nEnrGRF = 4\n EminGRF = 0.3\n EmaxGRF = 0.7\n nDiv(:) = 6 6 6\n";
    const std::string dos_mesh = "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\n nEnrDOS = 4\n EminDOS = 0.3\n EmaxDOS = 0.7\n";
    // The GRFFILE and DOSFILE of one run, the DOSFILE's data points alone
    // (its header record looks like a point's density record).
    const auto run_task = [&](int norbs, const std::string& lsco, std::vector<EnergyPoint>& grf, std::vector<EnergyPoint>& dos) {
        Folder run("devuzu6_lmto_grf_soc");
        copy_older_example(run, "cu",
                           {{"lift = struc", "lift = scf"}, {"niter1 = 30", "niter1 = 1"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"},
                            {"bzint = Ttrs", "bzint = Sttr\ntemp = 0.00000001"}, {"fulpot = PLW", "fulpot = ASA"},
                            {"nspin = 1", "nspin = 2"}, {"norbs = 1", "norbs = " + std::to_string(norbs)},
                            {"name = Cu", "name = Cu\nsplit = 0.0\nlsco = " + lsco}});
        run.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+sgm\n ncrl = 1\n"
                            "<section=dmft>\n efermi = 0.0\n brddmf = 0.0\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.0\n");
        run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+grf+dos\n");
        run.write("cu.grf", "<FILE=GRFFILE,INPUT=MODERN>\n" + mesh);
        run.write("cu.dos", dos_mesh);
        EngineRun r = run_older(run, "cu", "cu.ctr");
        EXPECT_EQ(r.wait(), 3) << r.out();  // one iteration, not converged
        EXPECT_TRUE(holds(r.out(), "***** DMFT     finished")) << r.out();
        grf = energy_points(read_file(run.path("cu.grf")), 5);
        dos.clear();
        for (const EnergyPoint& p : energy_points(read_file(run.path("cu.dos")), 5))
            if (!p.values.empty()) dos.push_back(p);
    };
    std::vector<EnergyPoint> plain, plain_dos, off, off_dos, on, on_dos;
    run_task(1, "none", plain, plain_dos);
    run_task(2, "none", off, off_dos);
    run_task(2, "lsco", on, on_dos);
    ASSERT_EQ(plain.size(), 5u);
    double moved = 0.0;
    for (const bool coupled : {false, true}) {
        const std::vector<EnergyPoint>& g = coupled ? on : off;
        const std::vector<EnergyPoint>& d = coupled ? on_dos : off_dos;
        ASSERT_EQ(g.size(), 5u);
        ASSERT_EQ(d.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(::testing::Message() << (coupled ? "lsco" : "none") << " E " << g[i].head[0]);
            // Both spins: the s, p and d blocks, 35 values each (the
            // DOSFILE's two channels are the blocks of the two spins).
            ASSERT_EQ(g[i].values.size(), 70u);
            ASSERT_EQ(d[i].values.size(), 70u);
            EXPECT_NEAR(g[i].head[0], d[i].head[0], 1e-12);
            EXPECT_NEAR(g[i].head[0], plain[i].head[0], 1e-12);
            const double total = plain[i].head[3] + plain[i].head[4];
            EXPECT_GT(total, 1.0);
            for (const std::size_t s : {3u, 4u}) {
                EXPECT_NEAR(g[i].head[s], d[i].head[s], 1e-5 * d[i].head[s]);
                if (!coupled) {
                    EXPECT_NEAR(g[i].head[s], 0.5 * total, 1e-6 * total);
                }
            }
            if (!coupled) continue;
            for (std::size_t v = 0; v < 70; ++v) {
                const double want = d[i].values[v].real();
                EXPECT_NEAR(g[i].values[v].real(), want, 5e-5 * std::max(std::abs(want), 0.1)) << "value " << v;
                // The pole solver meets every band twice (a Kramers pair)
                // and leaves a little noise in the imaginary parts.
                EXPECT_NEAR(g[i].values[v].imag(), 0.0, 2e-7 * std::max(std::abs(want), 0.1)) << "value " << v;
                moved = std::max(moved, std::abs(on[i].values[v] - off[i].values[v]));
            }
            // Time reversal, shell by shell.
            std::size_t first = 0;
            for (int l = 0; l <= 2; ++l) {
                const int n = 2 * l + 1;
                const auto at = [&](std::size_t spin, int m1, int m2) {
                    return g[i].values[35 * spin + first + static_cast<std::size_t>((m1 + l) + n * (m2 + l))];
                };
                for (int m2 = -l; m2 <= l; ++m2)
                    for (int m1 = -l; m1 <= l; ++m1) {
                        const double sign = (m1 - m2) % 2 == 0 ? 1.0 : -1.0;
                        EXPECT_LT(std::abs(at(0, m1, m2) - sign * at(1, -m2, -m1)), 1e-9 * std::max(std::abs(at(0, m1, m2)), 1.0))
                            << "l " << l << " m " << m1 << ", " << m2;
                    }
                first += static_cast<std::size_t>(n * n);
            }
        }
    }
    EXPECT_GT(moved, 1e-3);  // the coupling moves the d matrices
}

// The DMFT iteration schemes of the older HUBFILE pass ReadHUB and the
// plain band pass, and with a force mode (frcpul) the run stops at the DMFT
// step: the DMFT steps sum no Pulay terms of their density (their k-points
// make no force sums, and the end of their pass has none to turn into
// forces), so such a run would report the band pass's forces for the DMFT
// density.
TEST(Devuzu6LmtoLoop, ADmftSchemeWithAForceModeStopsAtTheDmftStep) {
    struct Case {
        std::string scheme, shell, fulpot, frcpul, tasks, message;
    };
    const Case cases[] = {
        {"lda+rat", " solver = sunhub1\n npol = 1\n", "PLW", "fast", "con+scf",
         "Terminated in <LMT_DMFRUN2>:\n"
         " The DMFT steps make no Pulay force terms of their density: the forces would be the band pass's.\n"
         " Set INIFILE key frcpul to none with a DMFT scheme.\n"},
        {"lda+ima", " solver = sunhub1\n", "PLW", "fast", "con+scf",
         "Terminated in <LMT_DMFRUN1>:\n"
         " The DMFT steps make no Pulay force terms of their density: the forces would be the band pass's.\n"
         " Set INIFILE key frcpul to none with a DMFT scheme.\n"},
    };
    for (const Case& c : cases) {
        Folder run("devuzu6_lmto_dmft_scheme");
        // The DMFT schemes need a temperature.
        Edits edits{{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = " + c.fulpot}, {"frcpul = none", "frcpul = " + c.frcpul},
                    {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"}, {"bzint = Ttrs", "bzint = Ttrs\ntemp = 0.005"}};
        copy_older_example(run, "cu", edits);
        run.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = " + c.scheme +
                                "\n ncrl = 1\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.3\n" + c.shell);
        run.write("cu.ctr", "cu\nini+str+scs+hub\n" + c.tasks + "\n");
        run.write("cu.dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\n nEnrDOS = 4\n EminDOS = -1.2\n EmaxDOS = 1.2\n");
        EngineRun r = run_older(run, "cu", "cu.ctr");
        EXPECT_EQ(r.wait(), 1) << c.scheme << r.out();
        const std::string out = r.out();
        EXPECT_TRUE(holds(out, "***** ReadHUB  finished")) << c.scheme << out;
        EXPECT_TRUE(holds(out, "***** Bands    finished")) << c.scheme << out;
        EXPECT_TRUE(holds(out, "***** DMFT     started")) << c.scheme << out;
        EXPECT_FALSE(holds(out, " DMFT ITERATION 1")) << c.scheme << out;
        EXPECT_TRUE(holds(out, c.message)) << c.scheme << out;
    }
}

using engine::testing::file_numbers;

// lda+ima in the LMTO loop without interaction (F0 = 0): the Hubbard-I
// self-energy and the double counting vanish, so the DMFT iteration on the
// LMTO bands (its self-energy carried in with the structure constants, its
// shell projected with the tails) must keep the band pass's chemical
// potential, band energy and d occupations, and its final pass, whose poles
// are then the bands, must give the band pass's density back: the loop's
// output density, charges and total energy are those of the plain band pass
// (lda+u with the same zero interaction) to the accuracy of the Matsubara
// sums.  With 12 frequencies at T = 5 mRy that is about 1e-7 Ry with atomic
// spheres (with 4 the total energy is off by 4e-7, the density by 3e-6);
// the plane-wave sums of the full potential converge more slowly (5e-6 Ry
// with 12 frequencies, 4e-7 with 40).  With spin-orbit blocks (norbs 2) the
// same holds with the spin-flip records, sums and occupations, and the
// occupations keep time reversal.  With the sorts' coupling the DMFT run is
// checked against the band pass with the same coupling.  Without it the
// reference is the spin-diagonal band pass: norbs 2 keeps only the 8
// operations that keep the spin axis, and the band pass's tetrahedron
// weights of bands degenerate at a point (the cubic d levels at Gamma)
// then depend on the states its eigensolver picks (its occupations differ
// from the spin-diagonal pass's by 5e-4, its total energy by 5e-6 Ry); the
// DMFT run with Sttr, which averages the weights of degenerate poles, is
// free of that choice.
TEST(Devuzu6LmtoLoop, HubbardOneWithoutInteractionGivesTheBandPassDensityAndEnergyBack) {
    const std::string shell = " cstate = Cu@1::3d\n f0 = 0.0\n";
    const std::string band_hub = "<section=ctrl>\n scheme = lda+u\n ncrl = 1\n<section=corr>\n" + shell + " solver = matfock\n";
    const std::string dmft_hub = "<section=ctrl>\n scheme = lda+ima\n ncrl = 1\n<section=dmft>\n nmsb = 12\n ndit = 3\n"
                                 "<section=corr>\n" + shell + " solver = sunhub1\n";
    struct Case {
        const char* method;
        int nspin;
        double energy_tol, density_tol;  // Ry; absolute, in the density file
        int norbs = 1, band_norbs = 1;   // of the DMFT run and of the band pass it is checked against
        const char* lsco = "none";       // the sorts' spin-orbit coupling
        const char* bzint = "Ttrs";
    };
    const Case cases[] = {{"ASA", 1, 3e-7, 1e-6},
                          {"ASA", 2, 3e-7, 1e-6},
                          {"PLW", 1, 2e-5, 3e-5},
                          {"ASA", 2, 3e-7, 1e-6, 2, 1, "none", "Sttr"},
                          {"ASA", 2, 3e-7, 1e-6, 2, 2, "lsco"}};
    // The runs go side by side: per case the band pass and the DMFT
    // iteration.
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const Case& c : cases) {
        const int nspin = c.nspin;
        Edits edits{{"lift = struc", "lift = scf"}, {"fulpot = PLW", std::string("fulpot = ") + c.method}, {"niter1 = 30", "niter1 = 1"},
                    {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}, {"bzint = Ttrs", std::string("bzint = ") + c.bzint + "\ntemp = 0.005"}};
        // Two spins start unsplit, so that the run stays nonmagnetic.
        if (nspin == 2) {
            edits.push_back({"nspin = 1", "nspin = 2"});
            edits.push_back({"srou = 0", "srou = 0\nsplit = 0"});
        }
        for (const std::string* hub : {&band_hub, &dmft_hub}) {
            folders.push_back(std::make_unique<Folder>("devuzu6_lmto_ima" + std::to_string(runs.size())));
            const Folder& run = *folders.back();
            Edits e = edits;
            if ((hub == &band_hub ? c.band_norbs : c.norbs) == 2) {
                e.push_back({"norbs = 1", "norbs = 2"});
                e.push_back({"name = Cu", std::string("name = Cu\nlsco = ") + c.lsco});
            }
            copy_older_example(run, "cu", e);
            run.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n" + *hub);
            run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+hbr\n");
            runs.push_back(std::make_unique<EngineRun>(std::vector<std::string>{command_line(run, "cu", "cu.ctr")}, run.dir, kDevuzu6));
        }
    }
    std::vector<double> traces;  // of the spin-up d occupations, per case
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(std::string(cases[c].method) + " nspin " + std::to_string(cases[c].nspin) + " norbs " +
                     std::to_string(cases[c].norbs) + " lsco " + cases[c].lsco);
        EngineRun &band_run = *runs[2 * c], &dmft_run = *runs[2 * c + 1];
        // One iteration each, not converged.
        EXPECT_EQ(band_run.wait(), 3) << band_run.out();
        EXPECT_EQ(dmft_run.wait(), 3) << dmft_run.out();
        const std::string band = band_run.out(), dmft = dmft_run.out();
        const fs::path hbr = folders[2 * c + 1]->path("cu.hbr");
        const std::string dmft_hbr = fs::exists(hbr) ? read_file(hbr) : std::string();
        EXPECT_TRUE(holds(dmft, " DMFT ITERATION 1\n")) << dmft;
        EXPECT_TRUE(holds(dmft, ", converged, chemical potential ")) << dmft;
        EXPECT_TRUE(holds(dmft, "***** DMFT     finished")) << dmft;
        EXPECT_TRUE(holds(dmft, "***** FullRHO  finished")) << dmft;
        EXPECT_FALSE(holds(dmft, "is not available in this build.")) << dmft;
        const double ef = last_number_after(band, " EF,TOS,DOS=="), mu = last_number_after(dmft, " EF,TOS,DOS= ");
        EXPECT_GT(ef, 0.6);
        EXPECT_NEAR(mu, ef, 2e-7);
        const std::string band_energy = " *       BAND ENERGY     =", total = " *       TOTAL ENERGY    =";
        // The band energy of the iteration's k-sum is the band pass's.
        EXPECT_NEAR(last_number_after(dmft, " *     DMFT BAND ENERGY  ="), last_number_after(band, band_energy), 1e-6);
        EXPECT_NEAR(last_number_after(dmft, " *     DMFT INT. ENERGY  ="), 0.0, 1e-9);
        // The first block is spin up's.
        const auto d_band = last_d_block(band, " <SECTION=DHUB>"), d_dmft = last_d_block(dmft_hbr, " <SECTION=DHUB>");
        ASSERT_EQ(d_band.size(), 25u) << band;
        ASSERT_EQ(d_dmft.size(), 25u) << dmft_hbr;
        for (std::size_t i = 0; i < 25; ++i) EXPECT_NEAR(d_dmft[i], d_band[i], 2e-6) << i;
        double trace = 0.0;
        for (std::size_t i = 0; i < 25; i += 6) trace += d_dmft[i];
        traces.push_back(trace);
        // The final pass's band sums: the band energy of their moments, the
        // charge the density step finds, the total energy and the mixed
        // output density of the loop.
        EXPECT_NEAR(last_number_after(dmft, band_energy), last_number_after(band, band_energy), cases[c].energy_tol);
        // Printed with six decimals: equal with atomic spheres; the
        // plane-wave sums' charge is good to about 1e-5 of 11 electrons
        // (the interstitial charge below), so the last printed digit may
        // differ.
        const double renorm_tol = std::string(cases[c].method) == "PLW" ? 2e-6 : 1e-7;
        EXPECT_NEAR(last_number_after(dmft, " Renormalization coefficient of the val.density is"),
                    last_number_after(band, " Renormalization coefficient of the val.density is"), renorm_tol);
        EXPECT_NEAR(last_number_after(dmft, total), last_number_after(band, total), cases[c].energy_tol);
        if (std::string(cases[c].method) == "PLW") {
            const std::string interstitial = " Interst. Charge after Broyden  =";
            EXPECT_GT(std::abs(last_number_after(band, interstitial)), 0.1);
            EXPECT_NEAR(last_number_after(dmft, interstitial), last_number_after(band, interstitial), 1e-5);
        }
        const std::vector<double> rho_band = file_numbers(folders[2 * c]->path("cu.scf")),
                                  rho_dmft = file_numbers(folders[2 * c + 1]->path("cu.scf"));
        ASSERT_GT(rho_band.size(), 1000u);
        if (cases[c].norbs == 2) expect_time_reversed_d_shell(dmft_hbr, std::string(cases[c].lsco) != "none");
        // A density file with spin-orbit blocks holds the spin pairs and
        // the components of the smaller group: compared with a band pass
        // of the same form only.
        if (cases[c].band_norbs != cases[c].norbs) continue;
        ASSERT_EQ(rho_dmft.size(), rho_band.size());
        std::size_t off = 0;
        for (std::size_t i = 0; i < rho_band.size(); ++i)
            if (std::abs(rho_dmft[i] - rho_band[i]) > cases[c].density_tol + 1e-8 * std::abs(rho_band[i]) && off++ < 5)
                ADD_FAILURE() << "density file number " << i << ": " << rho_dmft[i] << " against " << rho_band[i];
        EXPECT_EQ(off, 0u);
    }
    // Nearly ten d electrons, half of them in each spin of the two-spin run.
    EXPECT_GT(traces[0], 9.0);
    EXPECT_NEAR(2.0 * traces[1], traces[0], 1e-5);
}

// bcc Fe with spin-orbit coupling, lda+ima without interaction (F0 = 0):
// every DMFT iteration must keep the band pass's chemical potential and
// band energy, and the loop converge.  In the magnet with the coupling a
// band's values at the corners of many tetrahedra nearly coincide (gaps of
// 1e-5 to 1e-4 Ry against a spread of 0.05 Ry), where the closed forms of
// the resolvent weights lose most of their digits; the pole energies of
// the second iteration differ from the reference bands in their last bits
// only, but their Matsubara weights then differed by up to 1e-5 per
// tetrahedron: the electron count jumped by 1e-4 between chemical
// potentials 1e-10 apart, the band energy drifted by 1e-4 (3e-6 and then
// 1e-4 on 4 x 4 x 4), and the run ended not converged.
TEST(Devuzu6LmtoLoop, MagneticIronWithSpinOrbitCouplingAndNoInteractionKeepsTheBandPassAtEveryIteration) {
    const std::string shell = " cstate = Fe@1::3d\n f0 = 0.0\n";
    const std::string band_hub = "<section=ctrl>\n scheme = lda+u\n ncrl = 1\n<section=corr>\n" + shell + " solver = matfock\n";
    const std::string dmft_hub = "<section=ctrl>\n scheme = lda+ima\n ncrl = 1\n<section=dmft>\n nmsb = 12\n ndit = 3\n"
                                 "<section=corr>\n" + shell + " solver = sunhub1\n";
    const Edits edits{{"lift = struc", "lift = scf"}, {"niter1 = 40", "niter1 = 1"}, {"nspin = 2", "nspin = 2\nnorbs = 2"},
                      {"name = Fe", "name = Fe\nlsco = lsco"}, {"ndiv(:) = 20 20 20", "ndiv(:) = 3 3 3"},
                      {"temp = 0.0", "bzint = Ttrs\ntemp = 0.005"}};
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const std::string* hub : {&band_hub, &dmft_hub}) {
        folders.push_back(std::make_unique<Folder>("devuzu6_lmto_fe_so" + std::to_string(runs.size())));
        const Folder& run = *folders.back();
        copy_older_example(run, "fe", edits);
        run.write("fe.hub", "<FILE=HUBFILE,INPUT=MODERN>\n" + *hub);
        run.write("fe.ctr", "fe\nini+str+scs+hub\ncon+scf\n");
        runs.push_back(std::make_unique<EngineRun>(std::vector<std::string>{command_line(run, "fe", "fe.ctr")}, run.dir, kDevuzu6));
    }
    EXPECT_EQ(runs[0]->wait(), 3) << runs[0]->out();
    EXPECT_EQ(runs[1]->wait(), 3) << runs[1]->out();
    const std::string band = runs[0]->out(), dmft = runs[1]->out();
    EXPECT_TRUE(holds(dmft, " DMFT ITERATION 2\n")) << dmft;
    EXPECT_TRUE(holds(dmft, " iterations, converged, chemical potential ")) << dmft;
    const std::string band_energy = " *       BAND ENERGY     =", total = " *       TOTAL ENERGY    =";
    const double ef = last_number_after(band, " EF,TOS,DOS=="), eband = last_number_after(band, band_energy);
    // Each iteration's search ends at the band pass's Fermi level with the
    // 8 valence electrons; the band energy is printed for every iteration
    // but the converged one.
    std::size_t iterations = 0;
    for (std::size_t at = dmft.find(" DMFT ITERATION "); at != std::string::npos; ++iterations) {
        const std::size_t next = dmft.find(" DMFT ITERATION ", at + 1);
        const std::string part = dmft.substr(at, next == std::string::npos ? std::string::npos : next - at);
        EXPECT_NEAR(last_number_after(part, " EF,TOS,DOS= "), ef, 2e-7) << "iteration " << iterations + 1;
        EXPECT_NEAR(last_number_after(part, " EF,TOS,DOS= ", 1), 8.0, 1e-6) << "iteration " << iterations + 1;
        at = next;
    }
    EXPECT_GE(iterations, 2u);
    const std::vector<double> e_dmft = numbers_after(dmft, " *     DMFT BAND ENERGY  =");
    ASSERT_GE(e_dmft.size(), 1u) << dmft;
    for (std::size_t i = 0; i < e_dmft.size(); ++i) EXPECT_NEAR(e_dmft[i], eband, 1e-7) << "iteration " << i + 1;
    EXPECT_NEAR(last_number_after(dmft, band_energy), eband, 3e-7);
    EXPECT_NEAR(last_number_after(dmft, total), last_number_after(band, total), 3e-7);
    // A magnet: the moment is there.
    EXPECT_GT(first_number_after(band, " M_z   = ("), 2.0) << band;
}

// lda+rat in the LMTO loop without interaction and without poles (F0 = 0,
// npol 0): the lattice pass at its one energy index has the band pass's
// bands, so the chemical potential, the final pass's band sums, the total
// energy and the output density are the band pass's (lda+u with the same
// zero interaction), with atomic spheres for one and two spins, whether
// the shell's solver is the Hubbard-I step or the rational one (whose
// slave-boson mixer keeps its history in a scratch file that the run
// deletes at its end; without interaction its atomic self-energy is a
// constant with no poles to expand, where the zero search between the
// coinciding Hubbard poles used to stop the run with status 2).  With
// spin-orbit blocks (norbs 2) the same holds with the spin-flip records
// and sums, and the occupations keep time reversal: with the sorts'
// coupling against the band pass with the same coupling, without it
// against the spin-diagonal band pass, with Sttr for the reason given at
// the lda+ima test above (norbs 2 keeps the 8 operations of the spin axis,
// and the band pass's weights of the degenerate cubic levels depend on the
// states its eigensolver picks); a density file with spin-orbit blocks has
// another layout and is compared with the band pass of the same form only.
TEST(Devuzu6LmtoLoop, RationalSchemeWithoutInteractionGivesTheBandPassBack) {
    const std::string shell = " cstate = Cu@1::3d\n f0 = 0.0\n";
    const std::string band_hub = "<section=ctrl>\n scheme = lda+u\n ncrl = 1\n<section=corr>\n" + shell + " solver = matfock\n";
    const char* solvers[] = {"sunhub1", "sunirat"};
    auto dmft_hub = [&shell](const std::string& solver) {
        return "<section=ctrl>\n scheme = lda+rat\n ncrl = 1\n<section=dmft>\n nmsb = 12\n ndit = 3\n<section=corr>\n" + shell +
               " solver = " + solver + "\n npol = 0\n";
    };
    struct Case {
        int nspin;
        int norbs = 1, band_norbs = 1;  // of the DMFT runs and of the band pass they are checked against
        const char* lsco = "none";      // the sorts' spin-orbit coupling
        const char* bzint = "Ttrs";
    };
    const Case cases[] = {{1}, {2}, {2, 2, 2, "lsco"}, {2, 2, 1, "none", "Sttr"}};
    // Per case the band pass, then one run per solver.
    const std::size_t per = 1 + std::size(solvers);
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const Case& c : cases) {
        Edits edits{{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"}, {"niter1 = 30", "niter1 = 1"},
                    {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}, {"bzint = Ttrs", std::string("bzint = ") + c.bzint + "\ntemp = 0.005"}};
        if (c.nspin == 2) {
            edits.push_back({"nspin = 1", "nspin = 2"});
            edits.push_back({"srou = 0", "srou = 0\nsplit = 0"});
        }
        std::vector<std::string> hubs{band_hub};
        for (const char* solver : solvers) hubs.push_back(dmft_hub(solver));
        for (const std::string& hub : hubs) {
            folders.push_back(std::make_unique<Folder>("devuzu6_lmto_rat" + std::to_string(runs.size())));
            const Folder& run = *folders.back();
            Edits e = edits;
            if ((&hub == &hubs.front() ? c.band_norbs : c.norbs) == 2) {
                e.push_back({"norbs = 1", "norbs = 2"});
                e.push_back({"name = Cu", std::string("name = Cu\nlsco = ") + c.lsco});
            }
            copy_older_example(run, "cu", e);
            run.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n" + hub);
            run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+hbr\n");
            runs.push_back(std::make_unique<EngineRun>(std::vector<std::string>{command_line(run, "cu", "cu.ctr")}, run.dir, kDevuzu6));
        }
    }
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        EngineRun& band_run = *runs[per * c];
        EXPECT_EQ(band_run.wait(), 3) << band_run.out();
        const std::string band = band_run.out();
        const double ef = last_number_after(band, " EF,TOS,DOS==");
        EXPECT_GT(ef, 0.6);
        const std::vector<double> rho_band = file_numbers(folders[per * c]->path("cu.scf"));
        ASSERT_GT(rho_band.size(), 1000u);
        for (std::size_t s = 0; s < std::size(solvers); ++s) {
            SCOPED_TRACE("nspin " + std::to_string(cases[c].nspin) + " norbs " + std::to_string(cases[c].norbs) + " lsco " +
                         cases[c].lsco + ", solver " + solvers[s]);
            EngineRun& dmft_run = *runs[per * c + 1 + s];
            const Folder& folder = *folders[per * c + 1 + s];
            EXPECT_EQ(dmft_run.wait(), 3) << dmft_run.out();
            const std::string dmft = dmft_run.out();
            EXPECT_TRUE(holds(dmft, ", converged, chemical potential ")) << dmft;
            EXPECT_TRUE(holds(dmft, "***** FullRHO  finished")) << dmft;
            EXPECT_NEAR(last_number_after(dmft, " EF,TOS,DOS= "), ef, 2e-7);
            const std::string band_energy = " *       BAND ENERGY     =", total = " *       TOTAL ENERGY    =";
            EXPECT_NEAR(last_number_after(dmft, " *     DMFT BAND ENERGY  ="), last_number_after(band, band_energy), 1e-6);
            EXPECT_NEAR(last_number_after(dmft, band_energy), last_number_after(band, band_energy), 3e-7);
            EXPECT_NEAR(last_number_after(dmft, total), last_number_after(band, total), 3e-7);
            if (cases[c].norbs == 2) {
                const fs::path hbr = folder.path("cu.hbr");
                expect_time_reversed_d_shell(fs::exists(hbr) ? read_file(hbr) : std::string(), std::string(cases[c].lsco) != "none");
            }
            // The rational solver's history file was made and is gone.
            EXPECT_EQ(holds(dmft, "cu.scr55 DELETED !"), s > 0) << dmft;
            EXPECT_FALSE(fs::exists(folder.path("cu.scr55")));
            if (cases[c].band_norbs != cases[c].norbs) continue;
            const std::vector<double> rho_dmft = file_numbers(folder.path("cu.scf"));
            ASSERT_EQ(rho_dmft.size(), rho_band.size());
            std::size_t off = 0;
            for (std::size_t i = 0; i < rho_band.size(); ++i)
                if (std::abs(rho_dmft[i] - rho_band[i]) > 1e-6 + 1e-8 * std::abs(rho_band[i]) && off++ < 5)
                    ADD_FAILURE() << "density file number " << i << ": " << rho_dmft[i] << " against " << rho_band[i];
            EXPECT_EQ(off, 0u);
        }
    }
}

// lda+rat with one pole per d orbital of copper coupled to the bands (V =
// W = 0.1 Ry, the level P = -0.3 Ry, overlap O = 1; HUBFILE section ratp),
// no solver.
std::string copper_pole_hubfile() {
    // One 5 x 5 matrix per block, real parts only.
    auto matrix = [](double diagonal) {
        std::string m = "     -2          -1           0          +1          +2        REAL,Up-Up\n";
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 5; ++c) m += c == r ? (diagonal < 0 ? " " : "  ") + std::to_string(diagonal).substr(0, 9) + " " : "  0.0000000 ";
            m += "\n";
        }
        return m;
    };
    std::string ratp = "<section=ratp>\n cState=Cu@1::3d   ; nPol =   1\n!!! Sigma(infinity)\n cState=Cu@1::3d\n" + matrix(0.0);
    const char* kinds[] = {"!!! V coefficients", "!!! W coefficients", "!!! P poles positions", "!!! O overlap matrix"};
    const double values[] = {0.1, 0.1, -0.3, 1.0};
    for (int i = 0; i < 4; ++i) ratp += std::string(kinds[i]) + "\n cState=Cu@1::3d   ; iPol =   1\n" + matrix(values[i]);
    return "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+rat\n ncrl = 1\n format = real\n<section=dmft>\n"
           " nmsb = 12\n ndit = 1\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.0\n solver = none\n npol = 1\n" + ratp;
}

// Without interaction and without poles (F0 = 0, npol = 0) the lda+rat
// pass's lattice problem is the band pass's, and at run level bands its one
// lattice pass writes the band pass's files (converged copper, atomic
// spheres, 8^3): the DOSFILE's counts, densities and partial matrices and
// the FRSFILE's energies and velocities to 1e-9, the FATFILE's energies to
// 1e-9 and the sum of the projection matrices over every set of degenerate
// bands (the one the eigenvector basis cannot change) to 1e-9.  The
// projections are the sphere weights of the lattice states' heads and
// tails; the band pass's are its orbital characters.  With one pole per d
// orbital coupled to the bands the FATFILE holds NB + 5 states per point,
// and at every point the projection matrices summed over all of them are
// the band pass's summed over its bands (the states are complete in the
// LMTO space; the auxiliary states do not overlap it).
TEST(Devuzu6LmtoLoop, RationalPassFilesAreTheBandPassFilesWithoutSelfEnergyAndSumToThemWithPoles) {
    Folder run("devuzu6_lmto_rat_files");
    copy_older_example(run, "cu", {{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"},
                                   {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"bzint = Ttrs", "bzint = Ttrs\ntemp = 0.005"}});
    EngineRun scf = run_older(run, "cu", "cu.ctr");
    ASSERT_EQ(scf.wait(), 0) << scf.out();
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    std::string ini = read_file(run.path("cu.ini"));
    ini.replace(ini.find("lift = scf"), 10, "lift = bands");
    run.write("cu.ini", ini);
    run.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+rat\n ncrl = 1\n<section=dmft>\n nmsb = 12\n"
                        " brddmf = 0.0\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.0\n solver = sunhub1\n npol = 0\n");
    const std::pair<std::string, std::string> tasks[] = {
        {"dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\n nEnrDOS = 4\n EminDOS = 0.3\n EmaxDOS = 0.63\n"},
        {"fat", older_fat_task(kFcc)},
        {"frs", "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\n ndiv(:) = 8 8 8\n"},
    };
    DataItems band_fat;
    for (const auto& [code, input] : tasks) {
        SCOPED_TRACE(code);
        DataItems items[2];
        for (int rational = 0; rational < 2; ++rational) {
            run.write("cu." + code, input);
            run.write("task.ctr", std::string("cu\nini+str+scs") + (rational ? "+hub" : "") + "\n" + code + "\n");
            EngineRun r = run_older(run, "cu", "task.ctr");
            ASSERT_EQ(r.wait(), 0) << r.out();
            EXPECT_EQ(holds(r.out(), " DMFT ITERATION 1\n"), rational == 1) << r.out();
            EXPECT_FALSE(holds(r.out(), " DMFT ITERATION 2")) << r.out();
            items[rational] = data_items(read_file(run.path("cu." + code)));
        }
        const DataItems &band = items[0], &dmft = items[1];
        if (code == "fat") band_fat = band;
        ASSERT_EQ(dmft.real.size(), band.real.size());
        ASSERT_EQ(dmft.complex.size(), band.complex.size());
        ASSERT_GT(band.real.size(), 20u);
        for (std::size_t i = 0; i < band.real.size(); ++i)
            EXPECT_NEAR(dmft.real[i], band.real[i], 1e-9 * std::max(1.0, std::abs(band.real[i]))) << "number " << i;
        if (code != "fat") {
            for (std::size_t i = 0; i < band.complex.size(); ++i)
                EXPECT_LT(std::abs(dmft.complex[i] - band.complex[i]), 1e-9 * std::max(1.0, std::abs(band.complex[i])))
                    << "matrix value " << i;
            continue;
        }
        // natom nsort nspin norbs is lmaxb na, nkap last first NB nk ...;
        // per point three coordinates and NB energies, then the s, p and d
        // records of (2l + 1)^2 values a band.
        const auto nb = static_cast<std::size_t>(band.real[10]), nk = static_cast<std::size_t>(band.real[11]);
        const std::size_t first_point = 21, per_point = 3 + nb;
        ASSERT_EQ(band.complex.size(), nk * 35 * nb);
        for (std::size_t k = 0; k < nk; ++k) {
            const auto e = [&](std::size_t b) { return band.real[first_point + k * per_point + 3 + b]; };
            for (std::size_t b0 = 0; b0 < nb;) {
                std::size_t b1 = b0 + 1;
                while (b1 < nb && e(b1) - e(b1 - 1) < 1e-6) ++b1;
                std::size_t l_first = 0;
                for (std::size_t l = 0; l <= 2; ++l) {
                    const std::size_t d = (2 * l + 1) * (2 * l + 1);
                    for (std::size_t x = 0; x < d; ++x) {
                        std::complex<double> sb{}, sd{};
                        for (std::size_t b = b0; b < b1; ++b) {
                            const std::size_t at = k * 35 * nb + l_first + x + d * b;
                            sb += band.complex[at];
                            sd += dmft.complex[at];
                        }
                        EXPECT_LT(std::abs(sd - sb), 1e-9) << "point " << k + 1 << " bands " << b0 + 1 << " to " << b1 << " l " << l;
                    }
                    l_first += d * nb;
                }
                b0 = b1;
            }
        }
    }

    run.write("cu.hub", copper_pole_hubfile());
    run.write("cu.fat", older_fat_task(kFcc));
    run.write("task.ctr", "cu\nini+str+scs+hub\nfat\n");
    EngineRun poles = run_older(run, "cu", "task.ctr");
    ASSERT_EQ(poles.wait(), 0) << poles.out();
    const DataItems p = data_items(read_file(run.path("cu.fat")));
    ASSERT_GT(p.real.size(), 11u);
    ASSERT_GT(band_fat.real.size(), 11u);
    const auto nb = static_cast<std::size_t>(p.real[10]), nk = static_cast<std::size_t>(p.real[11]);
    const auto nb0 = static_cast<std::size_t>(band_fat.real[10]);
    ASSERT_EQ(nb, nb0 + 5);
    ASSERT_EQ(p.complex.size(), nk * 35 * nb);
    ASSERT_EQ(band_fat.complex.size(), nk * 35 * nb0);
    for (std::size_t k = 0; k < nk; ++k)
        for (std::size_t l = 0, first = 0; l <= 2; ++l) {
            const std::size_t d = (2 * l + 1) * (2 * l + 1);
            for (std::size_t x = 0; x < d; ++x) {
                std::complex<double> sb{}, sd{};
                for (std::size_t b = 0; b < nb0; ++b) sb += band_fat.complex[k * 35 * nb0 + first * nb0 + x + d * b];
                for (std::size_t b = 0; b < nb; ++b) sd += p.complex[k * 35 * nb + first * nb + x + d * b];
                EXPECT_LT(std::abs(sd - sb), 1e-8) << "point " << k + 1 << " l " << l << " element " << x;
            }
            first += d;
        }
}

// Below run level scf, with none of its result files asked for, the lda+rat
// pass of the LMTO loop has nothing to do: the DMFT step runs no iteration
// and leaves the correlated input as it was, and the run ends after the
// step as every run below scf does.
TEST(Devuzu6LmtoLoop, RationalSchemeBelowTheScfLevelLeavesTheCorrelatedInput) {
    Folder run("devuzu6_lmto_rat_bands");
    copy_older_example(run, "cu", {{"lift = struc", "lift = bands"}, {"fulpot = PLW", "fulpot = ASA"},
                                   {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}, {"bzint = Ttrs", "bzint = Ttrs\ntemp = 0.005"}});
    const std::string hub = "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+rat\n ncrl = 1\n<section=dmft>\n nmsb = 12\n"
                            " ndit = 20\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.02\n solver = sunhub1\n npol = 1\n";
    run.write("cu.hub", hub);
    run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+hbr\n");
    EngineRun r = run_older(run, "cu", "cu.ctr");
    EXPECT_EQ(r.wait(), 0) << r.out();
    const std::string out = r.out();
    EXPECT_TRUE(holds(out, "***** DMFT     finished")) << out;
    EXPECT_FALSE(holds(out, " DMFT ITERATION")) << out;
    EXPECT_TRUE(holds(out, " No SCF loop")) << out;
    EXPECT_FALSE(fs::exists(run.path("cu.hbr")));
    // The input's echo keeps its empty occupations: no iteration wrote them.
    const auto d = last_d_block(read_file(run.path("cu.hub")), " <SECTION=DHUB>");
    ASSERT_EQ(d.size(), 25u);
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](double x) { return x == 0.0; }));
}

// lda+rat with one pole per d orbital coupled to the bands (V = W = 0.1 Ry,
// the level 0.3 Ry below the chemical potential, HUBFILE section ratp, no
// solver): the poles of the k-matrices carry part of their norm on the
// auxiliary states, and the final pass counts each in the panel totals
// with its weight in the LMTO basis only.  Its band energy is then the
// iteration's (the k-sum of L H X over the LMTO rows) to 0.02 Ry, where
// counting the poles whole adds the d level's 10 electrons at 0.43 Ry
// (4.3 Ry); the sphere's d charge is the iteration's shell occupation.
TEST(Devuzu6LmtoLoop, RationalPolesCountInTheBandSumsWithTheirLmtoWeight) {
    Folder run("devuzu6_lmto_rat_poles");
    copy_older_example(run, "cu", {{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"}, {"niter1 = 30", "niter1 = 1"},
                                   {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}, {"bzint = Ttrs", "bzint = Ttrs\ntemp = 0.005"}});
    run.write("cu.hub", copper_pole_hubfile());
    run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+hbr\n");
    EngineRun r = run_older(run, "cu", "cu.ctr");
    EXPECT_EQ(r.wait(), 3) << r.out();
    const std::string out = r.out();
    ASSERT_TRUE(holds(out, "***** FullRHO  finished")) << out;
    const double lattice = last_number_after(out, " *     DMFT BAND ENERGY  ="),
                 summed = last_number_after(out, " *       BAND ENERGY     =");
    EXPECT_GT(lattice, 5.0);
    EXPECT_NEAR(summed, lattice, 0.02);
    const auto d = last_d_block(read_file(run.path("cu.hbr")), " <SECTION=DHUB>");
    ASSERT_EQ(d.size(), 25u);
    double trace = 0.0;
    for (std::size_t i = 0; i < 25; i += 6) trace += d[i];
    EXPECT_NEAR(last_number_after(out, "  3d   fix.D", 1), trace, 0.01);
}

// lda+rat with spin-orbit blocks (norbs 2) but without the sorts' coupling:
// the bands and the given pole (HUBFILE section ratp, no solver: V = W =
// 0.1 Ry, O = 1, the level -0.3 Ry for spin up and -0.1 Ry for spin down
// along z) then turn freely in spin space, so the same pole split along x
// (the levels -0.2 Ry on both spin diagonals and -0.1 Ry in the spin-flip
// blocks, which the HUBFILE keeps times +sqrt2 up-dn and -sqrt2 dn-up, as
// the other local matrices) has the same spectrum: the chemical potential,
// the lattice band energy, the final pass's band energy and the d charge
// are those of the split along z; split along z each spin's d charge
// differs, along x they are equal.  The group of a run with the crystal's
// symmetry keeps the spin axis z, and the split along x is not invariant
// under it, so its symmetrised occupations, density and total energy are
// compared only in the runs without symmetry (lgroup = Unit): there the
// occupation matrix along x is the one along z turned, R N R^T with
// R = (1, 1; 1, -1)/sqrt2 on the spins, to the HUBFILE's seven digits, and
// the final pass's density with its spin-flip parts has the moment along
// x that the other has along z, and the same total energy.  A
// spin-flip pole block dropped or stored with the wrong sign moves the
// spectrum.
TEST(Devuzu6LmtoLoop, APoleSplitAcrossTheSpinAxisHasTheSpectrumOfTheSplitAlongIt) {
    // The four spin blocks of one 5 x 5 matrix per kind, real parts only,
    // each a multiple of the unit matrix.
    auto matrix = [](const std::array<double, 4>& diagonal) {
        const char* labels[] = {"Up-Up", "Dn-Dn", "Up-Dn", "Dn-Up"};
        std::string m;
        for (std::size_t b = 0; b < 4; ++b) {
            m += std::string("     -2          -1           0          +1          +2        REAL,") + labels[b] + "\n";
            for (int r = 0; r < 5; ++r) {
                for (int c = 0; c < 5; ++c) {
                    char field[16];
                    std::snprintf(field, sizeof field, "%12.7f", c == r ? diagonal[b] : 0.0);
                    m += field;
                }
                m += "\n";
            }
        }
        return m;
    };
    const double up = -0.3, dn = -0.1, mean = 0.5 * (up + dn), half = 0.5 * (up - dn), r2 = std::sqrt(2.0);
    const std::array<double, 4> levels[] = {{up, dn, 0.0, 0.0}, {mean, mean, half * r2, -half * r2}};
    const char* groups[] = {"Find", "Unit"};
    // Per group the split along z, then along x.
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const char* group : groups)
        for (const auto& p : levels) {
            std::string ratp = "<section=ratp>\n cState=Cu@1::3d   ; nPol =   1\n!!! Sigma(infinity)\n cState=Cu@1::3d\n" +
                               matrix({0.0, 0.0, 0.0, 0.0});
            const char* kinds[] = {"!!! V coefficients", "!!! W coefficients", "!!! P poles positions", "!!! O overlap matrix"};
            const std::array<double, 4> values[] = {{0.1, 0.1, 0.0, 0.0}, {0.1, 0.1, 0.0, 0.0}, p, {1.0, 1.0, 0.0, 0.0}};
            for (std::size_t i = 0; i < 4; ++i) ratp += std::string(kinds[i]) + "\n cState=Cu@1::3d   ; iPol =   1\n" + matrix(values[i]);
            folders.push_back(std::make_unique<Folder>("devuzu6_lmto_rat_axis" + std::to_string(runs.size())));
            const Folder& run = *folders.back();
            copy_older_example(run, "cu", {{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"}, {"niter1 = 30", "niter1 = 1"},
                                           {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}, {"bzint = Ttrs", "bzint = Sttr\ntemp = 0.005"},
                                           {"nspin = 1", "nspin = 2"}, {"srou = 0", "srou = 0\nsplit = 0"}, {"norbs = 1", "norbs = 2"},
                                           {"name = Cu", "name = Cu\nlsco = none"}, {"lgroup = Find", std::string("lgroup = ") + group}});
            run.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+rat\n ncrl = 1\n format = real\n"
                                "<section=dmft>\n nmsb = 12\n ndit = 1\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.0\n solver = none\n"
                                " npol = 1\n" + ratp);
            run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+hbr\n");
            runs.push_back(std::make_unique<EngineRun>(std::vector<std::string>{command_line(run, "cu", "cu.ctr")}, run.dir, kDevuzu6));
        }
    for (std::size_t g = 0; g < std::size(groups); ++g) {
        SCOPED_TRACE(std::string("lgroup ") + groups[g]);
        std::vector<std::string> out;
        std::vector<std::array<double, 2>> d;  // the last d charge of each spin
        for (std::size_t c = 2 * g; c < 2 * g + 2; ++c) {
            EXPECT_EQ(runs[c]->wait(), 3) << runs[c]->out();
            out.push_back(runs[c]->out());
            ASSERT_TRUE(holds(out.back(), "***** FullRHO  finished")) << out.back();
            const std::vector<double> v = numbers_after(out.back(), "  3d   fix.D", 1);
            ASSERT_GE(v.size(), 2u) << out.back();
            d.push_back({v[v.size() - 2], v.back()});
        }
        const auto same = [&out](const std::string& label, double tol) {
            EXPECT_NEAR(last_number_after(out[1], label), last_number_after(out[0], label), tol) << label;
        };
        same(" EF,TOS,DOS= ", 1e-7);
        same(" *     DMFT BAND ENERGY  =", 1e-9);
        same(" *       BAND ENERGY     =", 1e-7);
        EXPECT_NEAR(d[1][0] + d[1][1], d[0][0] + d[0][1], 3e-6);
        EXPECT_GT(d[0][1] - d[0][0], 0.02);  // the deeper spin-up level takes d weight off the bands
        EXPECT_NEAR(d[1][0], d[1][1], 2e-6);
        if (std::string(groups[g]) != "Unit") continue;
        same(" *       TOTAL ENERGY    =", 1e-7);
        // The output moment of the sphere (x, y, z) turns with the split:
        // along z in the first run, the same along x in the second.
        std::array<double, 3> moment[2];
        for (std::size_t c = 0; c < 2; ++c) {
            const auto at = out[c].rfind(" Input/output magnetic moment at the iteration  --->\n");
            ASSERT_NE(at, std::string::npos) << out[c];
            std::istringstream lines(out[c].substr(at));
            std::string line;
            std::getline(lines, line);
            std::getline(lines, line);
            for (double& m : moment[c]) {
                std::getline(lines, line);
                std::istringstream row(line);
                double in = 0.0;
                ASSERT_TRUE(row >> in >> m) << line;
            }
        }
        EXPECT_LT(moment[0][2], -0.05);
        EXPECT_NEAR(moment[1][0], moment[0][2], 1e-6);
        EXPECT_NEAR(moment[1][1], 0.0, 1e-6);
        EXPECT_NEAR(moment[1][2], 0.0, 1e-6);
        // The true spin-flip blocks are the stored ones over +sqrt2 (up-dn)
        // and -sqrt2 (dn-up).
        std::vector<std::vector<double>> n[2];
        for (std::size_t c = 0; c < 2; ++c) {
            const auto blocks = real_d_blocks(read_file(folders[2 * g + c]->path("cu.hbr")), " <SECTION=DHUB>");
            ASSERT_EQ(blocks.size(), 4u);
            n[c] = {blocks[0], blocks[2], blocks[3], blocks[1]};  // uu, ud, du, dd
            for (std::size_t i = 0; i < 25; ++i) {
                n[c][1][i] /= r2;
                n[c][2][i] /= -r2;
            }
        }
        // (R N R^T)(s1, s2) = sum over t1, t2 of R(s1, t1) N(t1, t2) R(s2, t2).
        const double R[2][2] = {{1.0 / r2, 1.0 / r2}, {1.0 / r2, -1.0 / r2}};
        double flips = 0.0;
        for (std::size_t s1 = 0; s1 < 2; ++s1)
            for (std::size_t s2 = 0; s2 < 2; ++s2)
                for (std::size_t i = 0; i < 25; ++i) {
                    double turned = 0.0;
                    for (std::size_t t1 = 0; t1 < 2; ++t1)
                        for (std::size_t t2 = 0; t2 < 2; ++t2) turned += R[s1][t1] * n[0][2 * t1 + t2][i] * R[s2][t2];
                    EXPECT_LT(std::abs(n[1][2 * s1 + s2][i] - turned), 2e-7) << s1 << s2 << " element " << i;
                    if (s1 != s2) flips = std::max(flips, std::abs(n[1][2 * s1 + s2][i]));
                }
        EXPECT_GT(flips, 1e-3);  // half the spin difference of the d occupations
    }
}

// Hubbard-I on the copper d shell (F0 = 0.02 Ry) under lda+rat and under
// lda+ima: the one-pole self-energy enters the first as auxiliary states
// coupled through the partial-wave coefficients of the heads and tails
// (VUR_MATLMT), the second as Sigma(i w) carried in by the sphere overlaps
// (SGMMAT) and summed over the Matsubara points.  For so weak an
// interaction the one pole is nearly the whole Hubbard-I self-energy, and
// the two converged runs agree: chemical potential 1.3e-3 Ry, d charge
// 1.2e-3, band energy 5e-4 Ry, total energy 4e-4 Ry (to be compared with
// the shifts the interaction makes: 0.12 Ry, 0.29, 1.5 Ry, 2.4 Ry), with
// one spin and with two (whose pole states follow each spin's LMTO
// functions).  The lda+rat run's sphere d charge is its iteration's shell
// occupation.  With spin-orbit blocks (norbs 2, the sorts' coupling; on a
// 3 x 3 x 3 mesh, where the 8 operations of the spin axis leave fewer
// points) the two runs agree within the same bounds (measured: chemical
// potential 5e-7 Ry, band energy 6e-6 Ry, total energy 2e-5 Ry; on the 4 x
// 4 x 4 mesh 1.2e-3, 4e-4 and 3e-4 Ry, as with the spin-diagonal blocks),
// and both keep the time reversal of the non-magnetic crystal in their
// shell occupations, whose spin-flip blocks the coupling makes.  (The converged one-pole
// self-energy of this nearly full shell is nearly static and the same for
// every orbital, Sigma(inf) 0.16 Ry without spin-flip part and couplings
// V = W of 4e-6 Ry: the spin-flip pole blocks are checked by the split
// across the spin axis above.)
TEST(Devuzu6LmtoLoop, RationalAndMatsubaraHubbardOneAgreeForAWeakInteraction) {
    struct Case {
        int nspin, norbs;
        const char* ndiv;  // the k-mesh
    };
    const Case cases[] = {{1, 1, "4 4 4"}, {2, 1, "4 4 4"}, {2, 2, "3 3 3"}};
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const auto [nspin, norbs, ndiv] : cases) {
        Edits edits{{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"}, {"niter1 = 30", "niter1 = 1"},
                    {"ndiv(:) = 16 16 16", std::string("ndiv(:) = ") + ndiv}, {"bzint = Ttrs", "bzint = Ttrs\ntemp = 0.005"}};
        // Two spins start unsplit, so that the run stays nonmagnetic.
        if (nspin == 2) {
            edits.push_back({"nspin = 1", "nspin = 2"});
            edits.push_back({"srou = 0", "srou = 0\nsplit = 0"});
        }
        if (norbs == 2) {
            edits.push_back({"norbs = 1", "norbs = 2"});
            edits.push_back({"name = Cu", "name = Cu\nlsco = lsco"});
        }
        for (const std::string scheme : {"lda+rat", "lda+ima"}) {
            folders.push_back(std::make_unique<Folder>("devuzu6_lmto_weak_" + scheme.substr(4) + std::to_string(nspin) +
                                                       std::to_string(norbs)));
            const Folder& run = *folders.back();
            copy_older_example(run, "cu", edits);
            run.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = " + scheme + "\n ncrl = 1\n<section=dmft>\n"
                                " nmsb = 12\n ndit = 20\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.02\n solver = sunhub1\n" +
                                    (scheme == "lda+rat" ? " npol = 1\n" : ""));
            run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+hbr\n");
            runs.push_back(std::make_unique<EngineRun>(std::vector<std::string>{command_line(run, "cu", "cu.ctr")}, run.dir, kDevuzu6));
        }
    }
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE("nspin " + std::to_string(cases[c].nspin) + " norbs " + std::to_string(cases[c].norbs));
        EngineRun &rat_run = *runs[2 * c], &ima_run = *runs[2 * c + 1];
        EXPECT_EQ(rat_run.wait(), 3) << rat_run.out();
        EXPECT_EQ(ima_run.wait(), 3) << ima_run.out();
        const std::string rat = rat_run.out(), ima = ima_run.out();
        ASSERT_TRUE(holds(rat, " iterations, converged, chemical potential ")) << rat;
        ASSERT_TRUE(holds(ima, " iterations, converged, chemical potential ")) << ima;
        const std::string mu = " EF,TOS,DOS= ", d = "  3d   fix.D", band = " *       BAND ENERGY     =",
                          total = " *       TOTAL ENERGY    =";
        EXPECT_GT(last_number_after(rat, mu), 0.8);
        EXPECT_NEAR(last_number_after(rat, mu), last_number_after(ima, mu), 4e-3);
        EXPECT_NEAR(last_number_after(rat, d, 1), last_number_after(ima, d, 1), 4e-3);
        EXPECT_NEAR(last_number_after(rat, band), last_number_after(ima, band), 2e-3);
        EXPECT_NEAR(last_number_after(rat, total), last_number_after(ima, total), 1.5e-3);
        // The Broyden steps of the DMFT mixing combine the occupations, with
        // the complex frequency functions, under complex coefficients (complex
        // inner products), which leaves the occupations of both schemes an
        // anti-Hermitian part (imaginary diagonal elements
        // of 4e-7 here, 2e-6 on the 4 x 4 x 4 mesh and 2e-5 in the
        // spin-diagonal lda+rat run there; none with linear mixing): the
        // spin-flip blocks are each other's conjugates to 1e-6.
        if (cases[c].norbs == 2)
            for (std::size_t r = 0; r < 2; ++r)
                expect_time_reversed_d_shell(read_file(folders[2 * c + r]->path("cu.hbr")), true, 2e-6);
        if (cases[c].nspin == 2) continue;
        EXPECT_LT(last_number_after(rat, d, 1), 9.3677 - 0.2);
        const auto dhub = last_d_block(read_file(folders[2 * c]->path("cu.hbr")), " <SECTION=DHUB>");
        ASSERT_EQ(dhub.size(), 25u);
        double trace = 0.0;
        for (std::size_t i = 0; i < 25; i += 6) trace += dhub[i];
        EXPECT_NEAR(last_number_after(rat, d, 1), trace, 1e-4);
    }
}

// The rational Hubbard-I step ("sunirat") and the Hubbard-I step under
// lda+rat on the copper d shell (F0 = 0.02 Ry, one pole), with one spin and
// with two: both expand the atomic self-energy of the shell into its pole;
// the rational step takes the pole's amplitudes from the slave-boson
// solution of the hybridised shell instead of the bare atomic
// probabilities and scales the pole's energy argument by its weight.  For
// so weak an interaction the slave-boson quasiparticle weight is 1 to 1e-4
// (sqrt Z = 0.99995 in BMAS) and the slave-boson weights are nearly the
// atomic ones, so the converged runs agree: chemical potential 8e-4 Ry, d
// charge 1.1e-3, band energy 1.5e-4 Ry, total energy 1e-4 Ry, under 1% of
// the shifts the interaction makes (0.12 Ry, 0.29, 1.5 Ry, 2.4 Ry).
TEST(Devuzu6LmtoLoop, RationalHubbardOneAndHubbardOneAgreeUnderTheRationalScheme) {
    const char* solvers[] = {"sunhub1", "sunirat"};
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const int nspin : {1, 2}) {
        Edits edits{{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"}, {"niter1 = 30", "niter1 = 1"},
                    {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}, {"bzint = Ttrs", "bzint = Ttrs\ntemp = 0.005"}};
        // Two spins start unsplit, so that the run stays nonmagnetic.
        if (nspin == 2) {
            edits.push_back({"nspin = 1", "nspin = 2"});
            edits.push_back({"srou = 0", "srou = 0\nsplit = 0"});
        }
        for (const char* solver : solvers) {
            folders.push_back(std::make_unique<Folder>(std::string("devuzu6_lmto_rat_") + solver + std::to_string(nspin)));
            const Folder& run = *folders.back();
            copy_older_example(run, "cu", edits);
            run.write("cu.hub", std::string("<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+rat\n ncrl = 1\n<section=dmft>\n"
                                            " nmsb = 12\n ndit = 20\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.02\n solver = ") +
                                    solver + "\n npol = 1\n");
            run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+hbr\n");
            runs.push_back(std::make_unique<EngineRun>(std::vector<std::string>{command_line(run, "cu", "cu.ctr")}, run.dir, kDevuzu6));
        }
    }
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE("nspin " + std::to_string(c + 1));
        EngineRun &hub1_run = *runs[2 * c], &irat_run = *runs[2 * c + 1];
        EXPECT_EQ(hub1_run.wait(), 3) << hub1_run.out();
        EXPECT_EQ(irat_run.wait(), 3) << irat_run.out();
        const std::string hub1 = hub1_run.out(), irat = irat_run.out();
        ASSERT_TRUE(holds(hub1, " iterations, converged, chemical potential ")) << hub1;
        ASSERT_TRUE(holds(irat, " iterations, converged, chemical potential ")) << irat;
        const std::string mu = " EF,TOS,DOS= ", d = "  3d   fix.D", band = " *       BAND ENERGY     =",
                          total = " *       TOTAL ENERGY    =";
        // The interaction lowers the d charge (9.3677 without it).
        EXPECT_LT(last_number_after(irat, d, 1), 9.3677 - 0.2);
        EXPECT_NEAR(last_number_after(irat, mu), last_number_after(hub1, mu), 2e-3);
        EXPECT_NEAR(last_number_after(irat, d, 1), last_number_after(hub1, d, 1), 2.5e-3);
        EXPECT_NEAR(last_number_after(irat, band), last_number_after(hub1, band), 5e-4);
        EXPECT_NEAR(last_number_after(irat, total), last_number_after(hub1, total), 3e-4);
        // The slave-boson step ran: its weight is just below 1.
        const auto bmas = last_d_block(read_file(folders[2 * c + 1]->path("cu.hbr")), " <SECTION=BMAS>");
        ASSERT_EQ(bmas.size(), 25u);
        EXPECT_LT(bmas[0], 1.0);
        EXPECT_GT(bmas[0], 0.999);
        // Its history went to the run's scratch file, deleted at the end.
        EXPECT_TRUE(holds(irat, "cu.scr55 DELETED !")) << irat;
        EXPECT_FALSE(fs::exists(folders[2 * c + 1]->path("cu.scr55")));
    }
}

// lda+ima with interaction (F0 = 0.02 Ry): at convergence the final pass
// sums the poles of the converged self-energy, so the d charge its
// one-centre sums put in the copper sphere (the occupation listing of the
// density step, from the density-matrix records and the sphere integrals)
// is the trace of the shell occupation the iteration found from the same
// Green function by its own projection (the DHUB section of the result
// file).  Without interaction both are 9.3677 (the test above); here the
// d charge falls by 0.29 and the two agree to the iteration's convergence
// (2e-5).
TEST(Devuzu6LmtoLoop, HubbardOneFinalPassPutsTheIterationsShellOccupationInTheSphere) {
    Folder run("devuzu6_lmto_ima_f0");
    copy_older_example(run, "cu", {{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"}, {"niter1 = 30", "niter1 = 1"},
                                   {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}, {"bzint = Ttrs", "bzint = Ttrs\ntemp = 0.005"}});
    run.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+ima\n ncrl = 1\n<section=dmft>\n nmsb = 12\n"
                        " ndit = 20\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.02\n solver = sunhub1\n");
    run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+hbr\n");
    EngineRun r = run_older(run, "cu", "cu.ctr");
    EXPECT_EQ(r.wait(), 3) << r.out();
    const std::string out = r.out();
    ASSERT_TRUE(holds(out, " iterations, converged, chemical potential ")) << out;
    const auto d = last_d_block(read_file(run.path("cu.hbr")), " <SECTION=DHUB>");
    ASSERT_EQ(d.size(), 25u);
    double trace = 0.0;
    for (std::size_t i = 0; i < 25; i += 6) trace += d[i];
    const double sphere = last_number_after(out, "  3d   fix.D", 1);
    EXPECT_LT(sphere, 9.3677 - 0.2);
    EXPECT_NEAR(sphere, trace, 1e-4);
    // The loop's total energy carries the iteration's interaction energy.
    EXPECT_NEAR(last_number_after(out, " *       DMFT CORRECTION ="), last_number_after(out, " *     DMFT INT. ENERGY  ="), 1e-10);
    EXPECT_GT(last_number_after(out, " *       DMFT CORRECTION ="), 0.0);
}

// examples/devuzu6-nio-hubbard1 on a 3 x 3 x 3 mesh from its LSDA density,
// one SCF iteration with one DMFT iteration.  Without interaction (F0 = F2
// = F4 = 0) the DMFT pass's shell occupations, summed from the lattice
// Green function over the Matsubara mesh, are the band pass's (lda+u with
// the same zero interaction, its occupations summed from the band states):
// both Ni shells and both spins, the antiferromagnetic pattern of the LSDA
// moments included, to three units of the 7th decimal the files carry; and
// each shell's count is the band pass's sphere charge of its d channel.  With
// the example's U and J every Ni shell is solved as the d8 ion (levels
// averaged over the spin channels: 4 electrons in each spin, to the
// temperature's accuracy).
TEST(Devuzu6NioExample, WithoutInteractionTheShellsAreTheBandPassesAndWithItTheIonIsD8) {
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-nio-hubbard1/";
    const Edits mesh{{"ndiv(:) = 6 6 6", "ndiv(:) = 3 3 3"}};
    Folder lsda("devuzu6_nio_lsda");
    lsda.write("nio.ini", edited(read_file(dir + "nio.ini"), mesh));
    for (const std::string f : {"nio.str", "lsda.ctr"}) lsda.write(f, read_file(dir + f));
    EngineRun first = run_older(lsda, "nio", "lsda.ctr");
    ASSERT_EQ(first.wait(), 0) << first.out();
    const std::string density = read_file(lsda.path("nio.scf"));

    const std::string example_hub = read_file(dir + "nio.hub");
    // Without interaction the chemical potential is searched, as in the band pass.
    Edits no_u{{" ndit = 30", " ndit = 1"}, {" kfermi = keep", " kfermi = auto"}};
    for (const char* f : {" f0 = 0.58799", " f2 = 0.60155", " f4 = 0.37597"})
        for (int shell = 0; shell < 2; ++shell) no_u.push_back({f, std::string(f).substr(0, 5) + " 0.0"});
    const std::string band_hub = "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+u\n ncrl = 2\n"
                                 "<section=corr>\n cstate = Ni@1::3d\n f0 = 0.0\n solver = matfock\n"
                                 "<section=corr>\n cstate = Ni@2::3d\n f0 = 0.0\n solver = matfock\n";
    const std::string hubs[] = {edited(example_hub, no_u), band_hub, edited(example_hub, {{" ndit = 30", " ndit = 1"}})};
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const std::string& hub : hubs) {
        folders.push_back(std::make_unique<Folder>("devuzu6_nio_dmft" + std::to_string(runs.size())));
        const Folder& run = *folders.back();
        // One iteration each, under the tight default tolerances: none of
        // the three runs may end as converged.
        run.write("nio.ini", edited(read_file(dir + "nio.ini"), {{"ndiv(:) = 6 6 6", "ndiv(:) = 3 3 3"},
                                                                 {"niter1 = 60", "niter1 = 1"},
                                                                 {"epsrho = 1e-5", "epsrho = 1e-7"},
                                                                 {"epsmag = 1e-5", "epsmag = 1e-7"}}));
        run.write("nio.str", read_file(dir + "nio.str"));
        run.write("nio.ctr", read_file(dir + "nio.ctr"));
        run.write("nio.scs", density);
        run.write("nio.hub", hub);
        runs.push_back(std::make_unique<EngineRun>(std::vector<std::string>{command_line(run, "nio", "nio.ctr")}, run.dir, kDevuzu6));
    }
    for (auto& r : runs) EXPECT_EQ(r->wait(), 3) << r->out();  // one iteration, not converged
    const std::string dmft = runs[0]->out(), band = runs[1]->out(), ion = runs[2]->out();
    EXPECT_TRUE(holds(dmft, " DMFT: 1 iterations")) << dmft;
    const auto d_dmft = real_d_blocks(read_file(folders[0]->path("nio.hbr")), " <SECTION=DHUB>");
    const auto d_band = real_d_blocks(band, " <SECTION=DHUB>");
    ASSERT_EQ(d_dmft.size(), 4u) << dmft;
    ASSERT_EQ(d_band.size(), 4u) << band;
    std::vector<double> traces;
    for (std::size_t b = 0; b < 4; ++b) {
        ASSERT_EQ(d_dmft[b].size(), 25u);
        ASSERT_EQ(d_band[b].size(), 25u);
        double trace = 0.0;
        // Three units of the files' last decimal (and the binary slack of 3e-7 itself).
        for (std::size_t i = 0; i < 25; ++i) EXPECT_NEAR(d_dmft[b][i], d_band[b][i], 3.5e-7) << "block " << b << " element " << i;
        for (std::size_t i = 0; i < 25; i += 6) trace += d_band[b][i];
        traces.push_back(trace);
    }
    // The correlated orbital is the d partial wave inside the Ni sphere, its
    // phi-dot part included: the count of each shell and spin is the band
    // pass's own sphere charge of that d channel (the "3d" lines of its
    // occupation tables, Ni1 up, Ni1 down, Ni2 up, Ni2 down, then O).
    const auto sphere = numbers_after(band, "  3d   fix.D", 1);
    ASSERT_GE(sphere.size(), 6u) << band;
    for (std::size_t b = 0; b < 4; ++b) {
        double trace = 0.0;
        for (std::size_t i = 0; i < 25; i += 6) trace += d_dmft[b][i];
        EXPECT_NEAR(trace, sphere[sphere.size() - 6 + b], 2e-6) << "block " << b;
    }
    // Ni1 up is Ni2 down: the antiferromagnet, with a moment of about 1.2.
    EXPECT_NEAR(traces[0], traces[3], 1e-4);
    EXPECT_NEAR(traces[1], traces[2], 1e-4);
    EXPECT_GT(std::abs(traces[0] - traces[1]), 1.0);

    // The atom's levels are the fixed ones of the info lines, per spin
    // channel as written (the even code of "fixlev" must not average
    // them), and each Ni is the d8 ion with Sz = 1 along its own moment:
    // "Zhub" of each spin channel is 5 and 3 on Ni1, 3 and 5 on Ni2.
    std::vector<double> fixed;
    for (std::size_t at = example_hub.find("! lRep, iSpin, Eloc"); at != std::string::npos;
         at = example_hub.find("! lRep, iSpin, Eloc", at + 1)) {
        const std::size_t line = example_hub.rfind('\n', at) + 1;
        std::istringstream in(example_hub.substr(line, at - line));
        int deg = 0, spin = 0;
        double e = 0.0;
        in >> deg >> spin >> e;
        fixed.push_back(e);
    }
    const auto eloc = numbers_after(ion, " Eloc =");
    ASSERT_EQ(fixed.size(), 20u);
    ASSERT_EQ(eloc.size(), 20u) << ion;
    for (std::size_t k = 0; k < 20; ++k) EXPECT_NEAR(eloc[k], fixed[k], 1e-4) << "level " << k;
    const auto zhub = numbers_after(ion, " Zhub=");
    ASSERT_EQ(zhub.size(), 4u) << ion;
    const double ion_spins[] = {5.0, 3.0, 3.0, 5.0};
    for (std::size_t b = 0; b < 4; ++b) EXPECT_NEAR(zhub[b], ion_spins[b], 1e-3) << ion;
}

}  // namespace
