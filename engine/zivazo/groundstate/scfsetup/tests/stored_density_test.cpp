// Reading a stored density: the bit-exact round trip into the same
// structure, damaged and foreign files, and the matching of structures.

#include "scfsetup/plane_waves.h"
#include "scfsetup/stored_density.h"

#include "density/known_density.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"

#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace scfsetup {
namespace {

using engine::testing::CapturedOutput;
using engine::testing::run_until_stop;

// Nine numbers in a flat array, used for cells, strains and reciprocal vectors alike. An identity
// reads the same by rows and by columns, so tests built on it say nothing about the storage order.
constexpr std::array<double, 9> UNIT9{1, 0, 0, 0, 1, 0, 0, 0, 1};

// Two atoms of two sorts in a simple cubic cell, two spins, plane waves of
// an 8 x 8 x 8 mesh; some harmonics forbidden so that slots and indices differ.
class StoredDensityTest : public ::testing::Test {
protected:
    std::filesystem::path dir = engine::testing::unique_temp_path("scfsetup_scf");
    // The mesh and the component table have to live as long as grids, which holds plain pointers
    // to both. As members of the fixture they keep their addresses for the whole test.
    RadialMeshes mesh;
    AllowedComponents comp;
    PlaneWaves pw;
    CurrentStructure cur;
    CurrentGrids grids;
    LinearisationTable lin;
    StartingDensity rho;

    void SetUp() override {
        std::filesystem::create_directories(dir);
        // RADMESH and MAKEPLW run inside this capture, so what they print stays out of the counts
        // that the tests make with captures of their own.
        CapturedOutput quiet;
        zivazo::IniSettings ini;
        ini.nsort = 2;
        ini.nspin = 2;
        ini.par = ini.par0 = 6.0;
        ini.sorts.resize(2);
        ini.sorts[0].znuc = 26.0;
        ini.sorts[1].znuc = 8.0;
        ini.sorts[0].lmaxv = ini.sorts[1].lmaxv = 2;
        // The sphere radii repeat those put into cur.smt below. The meshes and the described
        // structure have to agree, or the stored density would no longer belong to the same
        // structure.
        const double smt[] = {2.2, 1.6}, sasa[] = {2.5, 1.8};
        mesh = RADMESH(ini, smt, sasa);
        comp.nlmtv = 9;
        // Two blocks of nine, one per atom. Atom 1 allows the harmonics 1, 3, 5, 7 and 9 and packs
        // them into slots 1 to 5, so harmonic 9 sits in slot 5. Atom 2 allows all nine, where slot
        // and harmonic agree. LMIND is 0 for a forbidden harmonic, and NLMC_AT counts the slots of
        // each atom.
        comp.LMSYM = {1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        comp.LMIND = {1, 0, 2, 0, 3, 0, 4, 0, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        comp.NLMC_AT = {5, 9};
        comp.NLMC = 9;
        PlaneWaveInput pin;
        pin.nfftg = {8, 8, 8};
        pin.gbas = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        pin.par = 6.0;
        pin.strain = pin.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        pw = MAKEPLW(pin);

        cur.natom = 2;
        cur.nsort = 2;
        cur.nspin = 2;
        cur.is = {1, 2};
        cur.znuc = {26.0, 8.0};
        cur.smt = {2.2, 1.6};
        // Three components per sort, here +z for both. The same axis stored and current means that
        // no spin rotation mixes the two spins, which the bit-exact comparison relies on.
        cur.axmag = {0, 0, 1, 0, 0, 1};
        cur.name = {"Fe        ", "O         "};
        cur.par = 6.0;
        cur.a = UNIT9;
        cur.strain_inv = UNIT9;
        // Positions are x, y, z per atom, one atom after the other. The grids take the same vector
        // below, so the two must be changed together.
        cur.tau0 = {0, 0, 0, 0.5, 0.5, 0.5};
        grids.meshes = &mesh;
        grids.components = &comp;
        grids.lmaxv = {2, 2};
        grids.nfft = {8, 8, 8};
        grids.gplw = pw.GPLW;
        grids.b = UNIT9;
        grids.strain = UNIT9;
        grids.tau = cur.tau0;

        lin.lmax = 2;
        lin.nsort = 2;
        lin.nkap = 1;
        lin.nspin = 2;
        lin.lmaxt = {2, 1};
        lin.lmaxb = {2, 1};
        // One entry per l and sort, with l running fastest: l = 0, 1, 2 of sort 1, then of sort 2.
        // Sort 2 stops at lmaxt = 1, so its l = 2 place is padding with 0. The energies repeat
        // this block of six for the second spin, hence twelve values: entry 9 is l = 0 of sort 2,
        // spin 2.
        lin.mnu = {3, 3, 1, 3, 1, 0};
        lin.mqn = {4, 4, 3, 2, 2, 0};
        lin.enu.resize(12);
        lin.dnu.resize(12);
        for (std::size_t i = 0; i < 12; ++i) {
            // Thirds and square roots have no short decimal form, so these values come back equal
            // only if the file carries enough digits to restore each double.
            lin.enu[i] = -0.3 + 0.07 * static_cast<double>(i) / 3.0;
            lin.dnu[i] = -1.1 + std::sqrt(static_cast<double>(i));
        }

        // The arrays have to be sized before the loops below fill them; the sizes come from the
        // radial mesh and the plane waves built above.
        allocate_starting_density(rho, mesh.NRADMAX, 9, 2, 2, 2, 1, pw.NPLW);
        double x = 0.1234567891234;
        // A repeatable sequence without a random generator: each call updates x and returns it.
        // The first gives 0.12346 * 7.3 + 0.61803 = 1.51927, whose fraction less 0.25 is 0.26927.
        // Signs vary, since fmod keeps the sign of its first argument. Tests compare with the
        // filled arrays, not with literal numbers.
        auto next = [&] { return x = std::fmod(x * 7.3 + 0.61803398875, 1.0) - 0.25; };
        // The first slot, the spherical part, gets real values and the others complex ones. Radial
        // indices run from 0 to NRAD inclusive. NRAD is kept per sort; indexing it by atom works
        // here because atom 1 is of sort 1 and atom 2 of sort 2.
        for (int a = 1; a <= 2; ++a)
            for (int s = 1; s <= 2; ++s)
                for (int k = 1; k <= comp.NLMC_AT[static_cast<std::size_t>(a - 1)]; ++k)
                    for (int i = 0; i <= mesh.NRAD[static_cast<std::size_t>(a - 1)]; ++i)
                        rho.rho.RHO_MT(i, k - 1, a - 1, s - 1, 0) = k == 1 ? cplx(next(), 0.0) : cplx(next(), next());
        for (int sort = 1; sort <= 2; ++sort)
            for (int s = 1; s <= 2; ++s)
                for (int i = 0; i <= mesh.NRAD[static_cast<std::size_t>(sort - 1)]; ++i) {
                    rho.rho.RHO_COR(i, sort - 1, s - 1) = next();
                    rho.rho.VSPH_FRZ(i, sort - 1, s - 1) = next() * 100.0;
                }
        for (int s = 1; s <= 2; ++s)
            for (int g = 0; g <= pw.NPLW; ++g) rho.rho.RHO_PW(g, s - 1, 0) = cplx(next(), next());
        // Differs from the 0.1 in settings(), so a test can tell whether the Fermi energy came
        // from the file or stayed as set.
        rho.chem = 0.4321;
        rho.rho.RHO_SCFDONE = true;
    }
    // GoogleTest also calls this after a failed assertion in the test body, so the directory goes
    // away on failure too.
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string stored_path() const { return (dir / "case.scs").string(); }
    // Goes through write_density_file, which also makes this text the density the process
    // remembers as written last. A test that needs the file parsed has to write another density
    // afterwards or change the file's text.
    void store() { density::write_density_file(stored_path(), density_content(cur, grids, lin, rho)); }
    // Returns a fresh copy on each call, which matters because READSCF writes into its settings.
    // The values of chem, split and lrwf are chosen to show such changes: after a self-consistent
    // density, split {0.2, 0.3} with ispl {0, 1} becomes {0.0, 0.3}.
    ReadScfSettings settings() const {
        ReadScfSettings s;
        s.scffile = stored_path();
        s.density_file = (dir / "case.rho").string();
        s.ispl = {0, 1};
        s.split = {0.2, 0.3};
        s.lrwf = 0;
        s.chem = 0.1;
        return s;
    }
};

TEST_F(StoredDensityTest, StoredDensityReadIntoTheSameStructureIsUnchanged) {
    store();
    auto set = settings();
    // READSCF writes stored energies into the table it is given. Reading into a copy leaves lin as
    // the reference for the comparisons below.
    auto lin_read = lin;
    CapturedOutput out;
    auto back = READSCF(set, cur, grids, lin_read);
    // Whole arrays are compared for equality with no tolerance, including the elements beyond a
    // sort's last mesh point that SetUp never filled. Any interpolation or refolding between equal
    // grids would show here.
    EXPECT_EQ(back.rho.RHO_MT.data(), rho.rho.RHO_MT.data());
    EXPECT_EQ(back.rho.RHO_COR.data(), rho.rho.RHO_COR.data());
    EXPECT_EQ(back.rho.VSPH_FRZ.data(), rho.rho.VSPH_FRZ.data());
    EXPECT_EQ(back.rho.RHO_PW.data(), rho.rho.RHO_PW.data());
    // The frozen core density handed back starts out as the stored core density itself.
    EXPECT_EQ(back.RHO_CORFRZ.data(), rho.rho.RHO_COR.data());
    EXPECT_EQ(lin_read.enu, lin.enu);
    EXPECT_EQ(lin_read.dnu, lin.dnu);
    // The run's density file is the stored one, byte for byte.
    EXPECT_TRUE(engine::testing::read_file(set.density_file) == engine::testing::read_file(stored_path()));
    // Linearisation energies chosen at the band centre (code 3) come from the file.
    auto fresh = lin;
    // Zero marks what the read leaves alone. With the codes {3, 3, 1, 3, 1, 0}, entries 0, 1 and 3
    // and their second-spin partners 6, 7 and 9 must be filled from the file, and the rest must
    // stay 0.
    for (auto& e : fresh.enu) e = 0.0;
    auto again = settings();
    READSCF(again, cur, grids, fresh);
    for (std::size_t i = 0; i < lin.enu.size(); ++i) EXPECT_EQ(fresh.enu[i], lin.mnu[i % 6] == 3 ? lin.enu[i] : 0.0) << i;
    EXPECT_EQ(set.chem, 0.4321);
    EXPECT_EQ(set.split, (std::vector<double>{0.0, 0.3}));  // a self-consistent density keeps its splitting
    // The capture spans both reads, and each prints the line once. Equal old, new and coinciding
    // counts mean that each stored plane wave found its partner.
    EXPECT_EQ(out.lines_containing(" Plane waves: old=    122; new=    122; coinciding     122"), 2);
}

// A stored linearisation energy of exactly zero (and a zero companion
// parameter) is a value like any other: it replaces the settings' value.
TEST_F(StoredDensityTest, AStoredZeroEnergyIsCarriedOver) {
    // Entry 6 is entry 0 of the second spin, as each spin takes six places (three l values times
    // two sorts).
    lin.enu[0] = lin.enu[6] = 0.0;  // l = 0 of sort 1, both spins (code 3)
    lin.dnu[0] = 0.0;
    store();
    auto fresh = lin;
    // No entry of lin equals 0.5, so a 0.5 left after the read is a value kept from the settings
    // and a 0 is one taken from the file. Starting from zeros could not tell a carried zero from a
    // skipped one.
    for (auto& e : fresh.enu) e = 0.5;
    for (auto& e : fresh.dnu) e = 0.5;
    auto set = settings();
    CapturedOutput out;
    READSCF(set, cur, grids, fresh);
    EXPECT_EQ(fresh.enu[0], 0.0);
    EXPECT_EQ(fresh.enu[6], 0.0);
    EXPECT_EQ(fresh.dnu[0], 0.0);
    // Energies not chosen at the band centre keep the settings' value.
    EXPECT_EQ(fresh.enu[2], 0.5);
    EXPECT_EQ(fresh.enu[1], lin.enu[1]);
}

// A response run takes the stored density only when it is the converged
// ground state of this very structure; a ground-state run may start from any
// of them.  The convergence flag is a third item of the last record, which a
// two-item reader passes over.
TEST_F(StoredDensityTest, AResponseRunTakesOnlyTheConvergedDensityOfItsOwnStructure) {
    struct Case {
        const char* what;
        std::function<void(CurrentStructure&, StartingDensity&)> stored;  // how the stored run differed
        const char* expected;  // "" : taken
    };
    // The flag has three states: 1 converged, 0 not converged, -1 not known. A response run takes
    // -1 as well as 1, so a density without the record remains usable; an explicit 0 is refused.
    const std::vector<Case> cases{
        {"converged, same structure", [](CurrentStructure&, StartingDensity& r) { r.converged = 1; }, ""},
        {"no convergence record (older file)", [](CurrentStructure&, StartingDensity& r) { r.converged = -1; }, ""},
        {"unconverged ground state", [](CurrentStructure&, StartingDensity& r) { r.converged = 0; },
         "was written by a ground state that had not converged"},
        {"free atoms", [](CurrentStructure&, StartingDensity& r) { r.rho.RHO_SCFDONE = false; },
         "holds the free atoms' starting density"},
        {"other nucleus", [](CurrentStructure& c, StartingDensity&) { c.znuc[0] = 29.0; },
         "sort 1 has the nuclear charge 29 stored, 26 in this run"},
        {"other lattice parameter", [](CurrentStructure& c, StartingDensity&) { c.par = 6.1; },
         "the lattice parameter par0 is 6.1 stored, 6 in this run"},
        {"sorts swapped", [](CurrentStructure& c, StartingDensity&) { c.is = {2, 1}; }, "atom 1 is of sort 2 stored, 1 in this run"},
    };
    for (const auto& c : cases) {
        auto stored_cur = cur;
        auto stored_rho = rho;
        // Each case starts from a converged density, so the one thing its function changes is the
        // one possible ground for refusal. Without this line the structure cases might stop on the
        // flag instead.
        stored_rho.converged = 1;
        c.stored(stored_cur, stored_rho);
        density::write_density_file(stored_path(), density_content(stored_cur, grids, lin, stored_rho));
        for (bool response : {false, true}) {
            auto set = settings();
            // The ground-state pass comes first and leaves a density file behind. Unless it is
            // removed here, the check that a refused response run writes nothing would find the
            // file of the pass before.
            std::filesystem::remove(set.density_file);
            set.response_start = response;
            auto lin_copy = lin;
            const auto r = run_until_stop([&] { READSCF(set, cur, grids, lin_copy); });
            // A case with an expected message is refused in the response pass alone; an empty
            // message means that both passes take the density.
            const bool refused = response && std::string(c.expected) != "";
            // A ground-state run folds even a foreign density (or stops on
            // no match as before, which none of these cases is).
            EXPECT_EQ(r.stopped, refused) << c.what << " response " << response << "\n" << r.printed;
            if (!refused) continue;
            EXPECT_NE(r.printed.find(c.expected), std::string::npos) << c.what << "\n" << r.printed;
            EXPECT_NE(r.printed.find("SCSFILE " + stored_path()), std::string::npos) << c.what;
            // Nothing written when refused: the run's density file is not made.
            EXPECT_FALSE(std::filesystem::exists(set.density_file)) << c.what;
        }
    }
}

// The convergence flag reads back as written, and a file with the two-item
// last record (written before the flag existed) reads as "not known".
TEST_F(StoredDensityTest, TheConvergenceFlagRidesOnTheLastRecord) {
    CapturedOutput quiet;
    const CurrentCounts counts{cur.natom, cur.nsort, cur.nspin, cur.norbs, grids.nfft};
    for (int flag : {1, 0, -1}) {
        auto r = rho;
        r.converged = flag;
        const auto text = density::data_file_text(density_content(cur, grids, lin, r), density::DataFileKind::density);
        // The search starts one character before the final newline and so finds the newline that
        // ends the record before. For "a\nb\n" it starts at index 2, finds index 1 and returns
        // "b\n".
        const auto last = text.substr(text.rfind('\n', text.size() - 2) + 1);
        // The number is 0.4321 written with 17 significant digits, enough to restore the same
        // double. The first T is RHO_SCFDONE; the flag follows as T or F, and -1 adds no third
        // item at all.
        EXPECT_EQ(last, flag < 0 ? "   0.43209999999999998     T\n" : std::string("   0.43209999999999998     T ") + (flag ? "T" : "F") + "\n");
        // Written by another process (not this one's known text): parsed.
        std::ofstream(stored_path(), std::ios::binary) << text;
        // Writing a density with another Fermi energy replaces the one the process remembers.
        // Without it, read_scffile could answer from memory and the flag in the text would go
        // untested.
        auto other = rho;
        other.chem = 0.77;
        density::write_density_file((dir / "other.scs").string(), density_content(cur, grids, lin, other));
        EXPECT_EQ(read_scffile(stored_path(), counts).stored.converged, flag);
        // The older layout keeps its two-item record.
        const auto older = density::data_file_text(density_content(cur, grids, lin, r), density::DataFileKind::density,
                                                   density::DensityLayout::older);
        // Holds for each of the three flag values: in the older layout even a known flag is
        // dropped, so a density written this way reads back as not known.
        EXPECT_EQ(older.substr(older.rfind('\n', older.size() - 2) + 1), "   0.43209999999999998     T\n");
    }
}

TEST_F(StoredDensityTest, TextJustWrittenReadsAsTheParsedFile) {
    // The density this process wrote last is taken from what it was written
    // from; once another density was written, the same file is parsed.  Both
    // must read alike.
    store();
    CapturedOutput quiet;
    const CurrentCounts counts{cur.natom, cur.nsort, cur.nspin, cur.norbs, grids.nfft};
    // This assertion and its counterpart below prove that the two reads take different routes. If
    // both were parsed, or both came from memory, the comparison at the end would hold trivially.
    ASSERT_NE(density::known_density_content(engine::testing::read_file(stored_path())), nullptr);
    const StoredScf kept = read_scffile(stored_path(), counts);
    auto other = rho;
    other.chem = 0.5;
    density::write_density_file((dir / "other.scs").string(), density_content(cur, grids, lin, other));
    ASSERT_EQ(density::known_density_content(engine::testing::read_file(stored_path())), nullptr);
    const StoredScf parsed = read_scffile(stored_path(), counts);
    EXPECT_EQ(kept.version2, parsed.version2);
    EXPECT_EQ(kept.scheme, parsed.scheme);
    // Comparing the two as file text covers whatever the format writes, without listing the fields
    // here. The version and the scheme are kept outside the stored content and are compared
    // separately.
    EXPECT_EQ(density::density_file_text(kept.stored), density::density_file_text(parsed.stored));
    EXPECT_EQ(kept.stored.chem, 0.4321);
}

TEST_F(StoredDensityTest, AtomicStartSetsRelaxationAndKeepFermiEnergy) {
    // Marks the stored density as superposed free atoms. Such a start keeps the run's own Fermi
    // energy and both splittings, where a self-consistent density would replace the first and
    // clear the splitting of sort 1.
    rho.rho.RHO_SCFDONE = false;
    store();
    auto set = settings();
    // The relaxation key lrwf is 0 in the settings, and with an atomic start it takes the value of
    // kfrm, here 2.
    set.kfrm = 2;
    CapturedOutput out;
    READSCF(set, cur, grids, lin);
    EXPECT_EQ(set.lrwf, 2);
    EXPECT_EQ(set.chem, 0.1);
    EXPECT_EQ(set.split, (std::vector<double>{0.2, 0.3}));
    EXPECT_EQ(out.lines_containing("potential key LRWF=0 avaiable. LRWF is set to 2,"), 1);
}

TEST_F(StoredDensityTest, DamagedOrForeignFilesStopWithoutTouchingTheRun) {
    store();
    std::vector<std::string> good;
    {
        std::ifstream f(stored_path());
        for (std::string l; std::getline(f, l);) good.push_back(l);
    }
    // The line number of the data marker, from which the edits below are counted: the counts stand
    // one line after it, the sort pointers two after, SchemeINT three before and SchemeMTS four
    // before. A change in the header or in the first data records shifts these offsets.
    const auto data = static_cast<std::size_t>(std::find_if(good.begin(), good.end(), [](const std::string& l) { return l.rfind(" <SECTION=DATA>", 0) == 0; }) - good.begin());
    auto replaced = [&](std::size_t line, const std::string& text) {
        auto v = good;
        v.at(line) = text;
        return v;
    };
    // Returns the number of lines when nothing matches. The at() in replaced then throws, so a
    // changed format fails loudly instead of testing an undamaged file.
    auto first_line_with = [&](const std::string& what, std::size_t from) {
        for (std::size_t i = from; i < good.size(); ++i)
            if (good[i].find(what) != std::string::npos) return i;
        return good.size();
    };
    // The keyword is replaced before the rows go in. It stands above the insertion point, so its
    // offset would hold in either order; the subsection lands directly before the data marker.
    auto with_cint = [&](std::vector<std::string> rows) {
        auto v = good;
        v.at(data - 3) = " SchemeINT= cust";
        v.insert(v.begin() + static_cast<long>(data), rows.begin(), rows.end());
        return v;
    };
    auto truncated = good;
    truncated.resize(good.size() / 2);
    // Drops the marker line alone and keeps the records after it, so the reader has to miss the
    // section itself and not its contents.
    auto no_data = good;
    no_data.erase(no_data.begin() + static_cast<long>(data));
    // The counts record is atoms, sorts, spins and one more, so " 2 2 3 1" asks for three spins.
    // For the interval cases the mesh has points 0 to 7: 0 to 9 leaves it, while 0 to 7 against 0
    // to 6 pairs eight points with seven.
    struct Case {
        const char* what;
        std::vector<std::string> file;
        const char* expected;
    } cases[] = {
        {"truncated", truncated, "the file ends before"},
        {"spins", replaced(data + 1, " 2 2 3 1"), "NSPIN_OLD = 3 is outside 1 .. 2"},
        {"atoms", replaced(data + 1, " -4 2 2 1"), "NATOM_OLD = -4"},
        {"sort pointer", replaced(data + 2, " 1 7"), "a stored sort number = 7"},
        {"radial points", replaced(first_line_with("          316", data + 3), " 2 220 5 9 2 2"), "NRAD_OLD = 2 is outside 3"},
        {"harmonic index", replaced(static_cast<std::size_t>(std::find(good.begin(), good.end(), std::string(12, ' ') + "1") - good.begin()), " 99"),
         "harmonic index of atom 1 = 99"},
        {"no data section", no_data, "NO DATA SECTION"},
        {"control word", replaced(data - 3, " SchemeINT= wrong"), "Wrong <<SchemeINT>> keyword in SCFFILE"},
        {"custom map missing", replaced(data - 4, " SchemeMTS= CUST"), "no subsection <subsection=cmts>"},
        {"not a number", replaced(data + 5, " x y z"), "cannot read the stored structure"},
        {"cint interval", with_cint({" <subsection=cint>", " 1 1", " 0 9 0 9 0 0"}), "outside the FFT meshes"},
        {"cint lengths", with_cint({" <subsection=cint>", " 1 1", " 0 7 0 6 0 0"}), "FFT INTERVALS DO NOT MATCH"},
    };
    for (const auto& c : cases) {
        {
            std::ofstream f(stored_path());
            for (const auto& l : c.file) f << l << "\n";
        }
        // Fresh settings and a fresh table per case, so the checks that nothing was changed look
        // at this read and not at an earlier one.
        auto set = settings();
        auto lin_copy = lin;
        const auto r = run_until_stop([&] { READSCF(set, cur, grids, lin_copy); });
        ASSERT_TRUE(r.stopped) << c.what;
        EXPECT_NE((r.printed + r.message).find(c.expected), std::string::npos) << c.what << "\n" << r.printed.substr(0, 600) << r.message;
        const std::string what = c.what;
        // For these three cases the message is not required to name the file; for the others the
        // path must appear in the printed text.
        if (what != "control word" && what != "no data section" && what != "cint lengths") {
            EXPECT_NE(r.printed.find(stored_path()), std::string::npos) << c.what;
        }
        // A stop must come before any result is handed over: Fermi energy, relaxation key,
        // splitting and energies stay as they were. The density file is not removed between cases,
        // since no case may create it.
        EXPECT_EQ(set.chem, 0.1) << c.what;
        EXPECT_EQ(set.lrwf, 0) << c.what;
        EXPECT_EQ(set.split, (std::vector<double>{0.2, 0.3})) << c.what;
        EXPECT_EQ(lin_copy.enu, lin.enu) << c.what;
        EXPECT_FALSE(std::filesystem::exists(set.density_file)) << c.what;
    }
}

TEST_F(StoredDensityTest, GridFoldingsReproduceThePlaneWaveCoefficients) {
    // Without aliasing on the 8-point mesh, sampling the stored series and
    // transforming back must return the stored coefficients; "cust" copies
    // the mesh in two intervals along a1.
    store();
    std::vector<std::string> good;
    {
        std::ifstream f(stored_path());
        for (std::string l; std::getline(f, l);) good.push_back(l);
    }
    const auto data = static_cast<std::size_t>(std::find_if(good.begin(), good.end(), [](const std::string& l) { return l.rfind(" <SECTION=DATA>", 0) == 0; }) - good.begin());
    // The " 2 1" row announces two intervals along direction 1, points 0 to 3 and 4 to 7, which
    // together cover the eight points once. In the last case the direction is 4, which matches
    // none of the three axes, so nothing is copied.
    struct Case {
        const char* word;
        std::vector<std::string> subsection;
        bool copies = true;  // false: the intervals run along no mesh direction
    } cases[] = {{"cell", {}},
                 {"slab", {}},
                 {"cust", {" <subsection=cint>", " 2 1", " 0 3 0 3 0 0", " 4 7 4 7 0 0"}},
                 {"cust", {" <subsection=cint>", " 1 4", " 0 7 0 7 0 0"}, false}};
    for (const auto& c : cases) {
        auto lines = good;
        // The keyword is set first, then the subsection is inserted before the data marker. For
        // "cell" and "slab" the inserted range is empty and the file gains no lines.
        lines.at(data - 3) = std::string(" SchemeINT= ") + c.word;
        lines.insert(lines.begin() + static_cast<long>(data), c.subsection.begin(), c.subsection.end());
        {
            std::ofstream f(stored_path());
            for (const auto& l : lines) f << l << "\n";
        }
        auto set = settings();
        CapturedOutput out;
        const auto back = READSCF(set, cur, grids, lin);
        // Shows that the coefficients went through the real-space mesh. A direct transfer between
        // equal plane-wave sets would also pass the comparison below, without testing the folding.
        EXPECT_EQ(out.lines_containing("; Interstititial Density Rebuilt"), 1) << c.word;
        // The worst deviation serves the copying cases, where rounding in the transforms is
        // allowed. The largest coefficient serves the other case, where the result must be exactly
        // zero.
        double worst = 0.0, largest = 0.0;
        for (std::size_t i = 0; i < rho.rho.RHO_PW.size(); ++i) {
            worst = std::max(worst, std::abs(back.rho.RHO_PW.data()[i] - rho.rho.RHO_PW.data()[i]));
            largest = std::max(largest, std::abs(back.rho.RHO_PW.data()[i]));
        }
        if (c.copies)
            EXPECT_LT(worst, 1e-12) << c.word;
        else
            EXPECT_EQ(largest, 0.0) << c.word;
    }
}

// Matching on stored files built in memory.
StoredScf stored_cell(std::array<double, 9> a, std::vector<double> tau0, std::vector<int> is, std::vector<double> znuc,
                      int nspin = 2, std::vector<double> axmag = {}) {
    StoredScf f;
    auto& c = f.stored;
    // The counts are taken from is and znuc before these are moved into the structure further
    // down; a moved-from vector no longer has a dependable size. Later lines therefore use c.znuc.
    c.natom = static_cast<int>(is.size());
    c.nsort = static_cast<int>(znuc.size());
    c.nspin = nspin;
    c.norbs = 1;
    c.is = std::move(is);
    c.a = a;
    c.strain = c.strain_inv = UNIT9;
    c.par0 = 5.0;
    c.tau0 = std::move(tau0);
    c.znuc = std::move(znuc);
    c.smt.assign(c.znuc.size(), 2.0);
    // Without a given axis each sort gets +z, that is {0, 0, 1, 0, 0, 1} for two sorts, the same
    // as in current_cell. A given axis passes through unchanged.
    c.axmag = axmag.empty() ? std::vector<double>(3 * c.znuc.size(), 0.0) : axmag;
    for (std::size_t s = 0; s < c.znuc.size(); ++s) c.axmag[3 * s + 2] = axmag.empty() ? 1.0 : c.axmag[3 * s + 2];
    return f;
}

// The counterpart of stored_cell, with the same lattice parameter, radii, spin count and axes. A
// match or a stop then depends on the cell, the positions, the sort pointers and the nuclear
// charges that a test passes.
CurrentStructure current_cell(std::array<double, 9> a, std::vector<double> tau0, std::vector<int> is, std::vector<double> znuc) {
    CurrentStructure c;
    c.natom = static_cast<int>(is.size());
    c.nsort = static_cast<int>(znuc.size());
    c.nspin = 2;
    c.is = std::move(is);
    c.znuc = std::move(znuc);
    c.smt.assign(c.znuc.size(), 2.0);
    c.axmag.assign(3 * c.znuc.size(), 0.0);
    for (std::size_t s = 0; s < c.znuc.size(); ++s) c.axmag[3 * s + 2] = 1.0;
    c.name.assign(c.znuc.size(), "X         ");
    c.par = 5.0;
    c.a = a;
    c.strain_inv = UNIT9;
    c.tau0 = std::move(tau0);
    return c;
}

TEST(StructureMatchTest, SupercellsAndTheirReverse) {
    // The second atom at 1, 0, 0 shows that positions are Cartesian in units of the lattice
    // parameter. It lies halfway along the doubled cell; as a fraction of that cell, 1 would fall
    // on the first atom again.
    const std::array<double, 9> doubled{2, 0, 0, 0, 1, 0, 0, 0, 1};
    {
        const auto m = READSCF_MATCH(stored_cell(UNIT9, {0, 0, 0}, {1}, {26}), current_cell(doubled, {0, 0, 0, 1, 0, 0}, {1, 1}, {26}));
        // Both current atoms are images of the one stored atom, so each takes it with weight 1.
        // Braces give the sort map one element of value 1; parentheses would give one element of
        // value 0.
        EXPECT_EQ(m.ATOM_MAP, (std::vector<double>{1, 1}));
        EXPECT_EQ(m.SORT_MAP, (std::vector<double>{1}));
    }
    const auto m = READSCF_MATCH(stored_cell(doubled, {0, 0, 0, 1, 0, 0}, {1, 2}, {26, 26}), current_cell(UNIT9, {0, 0, 0}, {1}, {26}));
    // In reverse, two stored atoms fall on one current atom and are averaged with weight 0.5 each.
    // Their two sorts merge in the same way.
    EXPECT_EQ(m.ATOM_MAP, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(m.SORT_MAP, (std::vector<double>{0.5, 0.5}));
}

TEST(StructureMatchTest, AtomsCorrespondByPositionWithinTolerance) {
    CapturedOutput quiet;
    const std::array<double, 9> doubled{2, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        double shift;
        // The two shifts enclose the tolerance: 0.000005 lattice parameters still counts as the
        // same place, 0.00002 does not.
        bool matches;
    } cases[] = {{5e-6, true}, {2e-5, false}};
    for (const auto& c : cases) {
        const auto r = run_until_stop([&] {
            READSCF_MATCH(stored_cell(UNIT9, {0, 0, 0}, {1}, {26}),
                          current_cell(doubled, {c.shift, 0, 0, 1, 0, 0}, {1, 1}, {26}));
        });
        EXPECT_EQ(r.stopped, !c.matches) << c.shift;
        if (r.stopped) {
            EXPECT_NE(r.printed.find("Cannot find an association between old and new"), std::string::npos);
        }
    }
    // Three atoms from two: no integer ratio.
    const std::array<double, 9> tripled{3, 0, 0, 0, 1, 0, 0, 0, 1};
    // The cells have volumes 3 and 2, so neither is a whole multiple of the other, although the
    // atoms lie on the same chain of sites.
    EXPECT_TRUE(run_until_stop([&] {
                    READSCF_MATCH(stored_cell(doubled, {0, 0, 0, 1, 0, 0}, {1, 1}, {26}),
                                  current_cell(tripled, {0, 0, 0, 1, 0, 0, 2, 0, 0}, {1, 1, 1}, {26}));
                }).stopped);
    // The same atoms listed in another order are found at their positions, not by index.
    const auto m = READSCF_MATCH(stored_cell(UNIT9, {0, 0, 0, .5, .5, .5}, {1, 2}, {26, 8}),
                                 current_cell(UNIT9, {.5, .5, .5, 0, 0, 0}, {2, 1}, {26, 8}));
    // Current atom 1 sits where stored atom 2 was and the other way round, which gives the
    // exchanged atom map. The sorts keep their numbers and nuclear charges, so the sort map stays
    // the identity.
    EXPECT_EQ(m.ATOM_MAP, (std::vector<double>{0, 1, 1, 0}));
    EXPECT_EQ(m.SORT_MAP, (std::vector<double>{1, 0, 0, 1}));
    // A position that is no stored atom is no association, whatever the counts say.
    EXPECT_TRUE(run_until_stop([&] {
                    READSCF_MATCH(stored_cell(UNIT9, {0, 0, 0, .5, .5, .5}, {1, 2}, {26, 8}),
                                  current_cell(UNIT9, {0, 0, 0, .25, .5, .5}, {1, 2}, {26, 8}));
                }).stopped);
}

// The older rule for one atom layout: with the same counts and
// atom-to-sort pointers atom i is stored atom i, wherever it now sits (a
// displaced atom); pointers in another order leave the positions to decide.
TEST(StructureMatchTest, TheSameLayoutMapsAtomsByTheirNumbersWhereAsked) {
    CapturedOutput quiet;
    struct Case {
        std::vector<double> tau;
        std::vector<int> is;
        bool by_identity, stops;
        std::vector<double> atom_map, sort_map;
    };
    // The second case has the stored pointers {1, 2} and maps by number despite the displacement
    // that stops the first. In the last two the pointers are {2, 1}, so positions decide: exact
    // ones give the exchanged map, and one at .4 instead of .5 finds no partner.
    const std::vector<Case> cases{
        {{0, 0, 0, .25, .5, .5}, {1, 2}, false, true, {}, {}},
        {{0, 0, 0, .25, .5, .5}, {1, 2}, true, false, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {{.5, .5, .5, 0, 0, 0}, {2, 1}, true, false, {0, 1, 1, 0}, {1, 0, 0, 1}},
        {{.5, .5, .4, 0, 0, 0}, {2, 1}, true, true, {}, {}},
    };
    for (const Case& c : cases) {
        // Declared outside the lambda so that the result outlives the call. After a stop it still
        // holds its initial state, which is why the loop moves on before comparing the maps.
        MappingTables m;
        const auto r = run_until_stop([&] {
            m = READSCF_MATCH(stored_cell(UNIT9, {0, 0, 0, .5, .5, .5}, {1, 2}, {26, 8}),
                              current_cell(UNIT9, c.tau, c.is, {26, 8}), c.by_identity);
        });
        EXPECT_EQ(r.stopped, c.stops) << c.tau[3] << " " << c.by_identity;
        if (r.stopped) continue;
        EXPECT_EQ(m.ATOM_MAP, c.atom_map);
        EXPECT_EQ(m.SORT_MAP, c.sort_map);
    }
}

TEST(StructureMatchTest, SpinRotationsOfTheMagnetisationAxis) {
    // Stored +z onto current +x: the two spins share the charge equally.
    auto t = spin_rotation({1, 0, 0}, {0, 0, 1});
    // These are the four elements linking the two spin charges in a 4 x 4 matrix stored by
    // columns. Axes at 90 degrees give cos^2(45 degrees) = 0.5 for each.
    for (int i : {0, 1, 4, 5}) EXPECT_NEAR(std::abs(t[static_cast<std::size_t>(i)] - 0.5), 0.0, 1e-15) << i;
    // Stored -z onto +z: spins exchanged, and the transverse components too.
    t = spin_rotation({0, 0, 1}, {0, 0, -1});
    // Read by columns, the ones at 1 and 4 exchange the two spin charges, and those at 11 and 14
    // exchange the two transverse components.
    const std::array<double, 16> swapped{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(std::abs(t[i] - swapped[i]), 0.0, 1e-15) << i;
    // Unchanged axes: exactly the identity.
    t = spin_rotation({0.3, 0.4, 0.5}, {0.3, 0.4, 0.5});
    // In a 4 x 4 matrix stored flat the diagonal sits at 0, 5, 10 and 15. Exact equality is asked
    // for because rounding here would spoil the bit-exact reading of a density whose axes did not
    // change. The axis is not of unit length, so callers need not normalise it.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(t[i], (i % 5 == 0 ? 1.0 : 0.0));
    // Magnetisation kept under any rotation: charge n = c11 + c21 unchanged.
    t = spin_rotation({0.1, -0.7, 0.2}, {0.6, 0.3, -0.4});
    // Each b is a column, and the first two rows are added. The sum must be 1 for the two spin
    // charges and 0 for the transverse components, so these never leak into the total charge.
    for (int b = 0; b < 4; ++b)
        EXPECT_NEAR(std::abs(t[static_cast<std::size_t>(4 * b)] + t[static_cast<std::size_t>(1 + 4 * b)] - (b < 2 ? 1.0 : 0.0)), 0.0, 1e-14);
}

}  // namespace
}  // namespace scfsetup
