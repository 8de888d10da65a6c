// Stored band energies: files written here (no program of the suite writes
// them) are read into the energy tables of the mesh for weights; the file
// lists, the fat-data kinds of the control part, and every refusal.
#include "bands/enrfile_reader.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bands {
namespace {

// Two atoms of one sort with s and p basis orbitals, two spins, three bands.
EnrRun small_run(const std::filesystem::path& folder) {
    EnrRun r;
    r.enrmode = 2;
    r.folder = folder;
    r.project = "cu";
    r.natom = 2;
    r.nsort = 1;
    r.nspin = 2;
    r.norbs = 1;
    r.is = {1, 1};
    r.lmaxb = {1};
    r.natsort = {2};
    r.nkapp1 = 2;
    r.nband1 = 3;
    r.kptw = {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}};
    return r;
}

double energy(int b, int s, int point) { return -0.5 + 0.25 * b + 0.01 * s + 0.001 * point; }

// The writer of the tests.  `ctrl` holds the control lines; flags1 marks
// which (atom, l) carry orbital fat data.
struct EnrWriter {
    std::string ctrl = " FatData= true";
    std::vector<std::array<double, 3>> points = {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}};
    std::string lead = " 2 1 2 1";
    int lmaxb = 1, natsort = 2, nkap = 2, nband = 3;
    int nlab = 3;
    int nkf = -1;  // -1: the number of points
    std::vector<int> flags1 = {1, 0, 1, 1};
    int fat_kind = 1;

    std::string text() const {
        std::ostringstream o;
        o << "<FILE=ENRFILE>\n ignored\n <SECTION=CTRL>\n" << ctrl << "\n <SECTION=DATA>\n";
        o << lead << "\n 1 1\n " << lmaxb << "\n " << natsort << "\n " << nkap << " 0 0 " << nband << " "
          << (nkf < 0 ? static_cast<int>(points.size()) : nkf) << " " << nlab << " 0\n 0.0\n";
        o << "Cu        \n";
        o << " G X L W K U\n";  // three label pairs, one line
        for (int f : flags1) o << ' ' << f;
        o << "\n";
        for (int f : flags1) o << ' ' << f;
        o << "\n";
        int point = 0;
        for (const auto& k : points) {
            ++point;
            o << ' ' << k[0] << ' ' << k[1] << ' ' << k[2] << "\n";
            for (int s = 1; s <= 2; ++s) {
                for (int b = 1; b <= nband; ++b) o << ' ' << energy(b, s, point);
                o << "\n";
            }
            if (fat_kind == 1) {
                int f = 0;
                for (int a = 1; a <= 2; ++a)
                    for (int l = 0; l <= 1; ++l, ++f) {
                        if (flags1[static_cast<std::size_t>(f)] == 0) continue;
                        for (int i = 0; i < (2 * l + 1) * (2 * l + 1) * nband * 2; ++i) o << " (0.5,-0.25)";
                        o << " trailing words are skipped\n";
                    }
            } else if (fat_kind == 2) {
                for (int i = 0; i < 2 * nband * 2; ++i) o << " 0.125";
                o << "\n";
            }
        }
        return o.str();
    }
    void write(const std::filesystem::path& p) const { std::ofstream(p) << text(); }
};

struct EnrCase : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("enr_" + std::to_string(::getpid()));
    EnrRun run = small_run(dir);
    std::vector<double> ew = std::vector<double>(8 * 3, -99.0), ej = std::vector<double>(10 * 3, -99.0);
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    engine::testing::Stopped read() {
        return engine::testing::run_until_stop([&] { BND_GETENR(run, EnrTargets{ew, 8, ej, 10}); });
    }
    double w(int b, int s, int ik) const { return ew[static_cast<std::size_t>((b - 1) * 2 + s - 1 + 8 * (ik - 1))]; }
    double j(int b, int s, int ik) const { return ej[static_cast<std::size_t>((b - 1) * 2 + s - 1 + 10 * (ik - 1))]; }
};

TEST_F(EnrCase, EnergiesOfEveryFatKindLandInBothTables) {
    struct Case {
        std::string ctrl;
        int fat_kind;
    };
    // A key that starts past column 60 of the 64-character record.
    const std::string far_key = std::string(60, ' ') + "FatData= atom";
    for (const Case& c : {Case{" FatData= true", 1}, Case{" FatData= Atom", 2}, Case{" FatData= none ! c", 0},
                          Case{" c FatData= atom", 2}, Case{" Nfat= 1", 1}, Case{" FatData= falsehood", 0},
                          Case{far_key, 1}}) {
        EnrWriter wr;
        wr.ctrl = c.ctrl;
        wr.fat_kind = c.fat_kind;
        wr.points = {{0.5, 0.5, 0}, {0, 0, 0}, {0.5, 1e-7, 0}};  // in another order; 1e-7 off still matches
        wr.write(dir / "one.enr");
        run.enrname = "one.enr";
        std::fill(ew.begin(), ew.end(), -99.0);
        auto r = read();
        ASSERT_FALSE(r.stopped) << c.ctrl << ": " << r.printed;
        for (int s = 1; s <= 2; ++s)
            for (int b = 1; b <= 3; ++b) {
                EXPECT_DOUBLE_EQ(w(b, s, 3), energy(b, s, 1)) << c.ctrl;
                EXPECT_DOUBLE_EQ(w(b, s, 1), energy(b, s, 2));
                EXPECT_DOUBLE_EQ(w(b, s, 2), energy(b, s, 3));
                EXPECT_DOUBLE_EQ(j(b, s, 2), energy(b, s, 3));
            }
        EXPECT_EQ(ew[6], -99.0);  // beyond nband * nspin: untouched
    }
}

TEST_F(EnrCase, FileListsOfTheEnrfileValue) {
    struct Case {
        const char* value;
        std::vector<std::string> names;
    };
    for (const Case& c : {Case{"auto", {"cu.enr"}},
                          Case{"1thru3extn:enr", {"1.enr", "2.enr", "3.enr"}},
                          Case{"8thru10extn:enr", {"08.enr", "09.enr", "10.enr"}},
                          Case{"3thru1extn:enr", {}},
                          Case{"1thru3", {"1thru3"}},
                          Case{"bands.enr", {"bands.enr"}}}) {
        run.enrname = c.value;
        EXPECT_EQ(enr_file_list(run), c.names) << c.value;
    }
    // Three files of one point each make up the mesh.
    for (int n = 1; n <= 3; ++n) {
        EnrWriter wr;
        wr.points = {small_run(dir).kptw[static_cast<std::size_t>(n - 1)]};
        wr.write(dir / (std::to_string(n) + ".enr"));
    }
    run.enrname = "1thru3extn:enr";
    EXPECT_FALSE(read().stopped);
    EXPECT_DOUBLE_EQ(w(3, 2, 3), energy(3, 2, 1));
}

TEST_F(EnrCase, RefusalsNameTheirCause) {
    struct Case {
        const char* what;
        std::function<void(EnrWriter&, EnrRun&)> change;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"missing", [](EnrWriter&, EnrRun& r) { r.enrname = "absent.enr"; }, "<BND_GETENR>:: ENRFILE SHOULD EXIST!"},
        {"atoms", [](EnrWriter& w, EnrRun&) { w.lead = " 3 1 2 1"; }, "<BND_GETENR>: ATOMIC DATA MISMATCHES"},
        {"split lead", [](EnrWriter& w, EnrRun&) { w.lead = " 2 1\n 2 1"; }, "<BND_GETENR>: ATOMIC DATA MISMATCHES"},
        {"bands", [](EnrWriter& w, EnrRun&) { w.nband = 4; }, "<BND_GETENR>: BAND DATA MISMATCHES"},
        {"kappa", [](EnrWriter& w, EnrRun&) { w.nkap = 1; }, "<BND_GETENR>: BAND DATA MISMATCHES"},
        {"k off mesh", [](EnrWriter& w, EnrRun&) { w.points[1][2] = 2e-7; }, "<BND_GETENR>: K-POINT NOT FOUND"},
        {"too few", [](EnrWriter& w, EnrRun&) { w.points.pop_back(); }, "<BND_GETENR>: # OF K-POINTS READ MISMATCHES"},
        {"huge count", [](EnrWriter& w, EnrRun&) { w.nkf = 2000000000; }, "<BND_GETENR>: # OF K-POINTS READ MISMATCHES"},
        {"negative labels", [](EnrWriter& w, EnrRun&) { w.nlab = -4; }, "<BND_GETENR>: ENRFILE DATA UNREADABLE"},
        {"twice", [](EnrWriter& w, EnrRun&) { w.points[2] = w.points[0]; }, "<BND_GETENR>: NOT ALL K-POINTS READ"},
        {"no fat data", [](EnrWriter& w, EnrRun&) { w.fat_kind = 0; }, "<BND_GETENR>: ENRFILE DATA UNREADABLE"},
        {"truncated", [](EnrWriter& w, EnrRun&) { w.nkf = 3; w.points.pop_back(); },
         "<BND_GETENR>: ENRFILE DATA INCOMPLETE"},
    };
    for (const Case& c : cases) {
        EnrWriter wr;
        run = small_run(dir);
        run.enrname = "x.enr";
        c.change(wr, run);
        wr.write(dir / "x.enr");
        auto r = read();
        EXPECT_TRUE(r.stopped) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_NE(r.printed.find("Terminated in <BND_GETENR>"), std::string::npos) << c.what;
    }
    // Broken control parts.
    run = small_run(dir);
    run.enrname = "x.enr";
    std::ofstream(dir / "x.enr") << " no sections here\n";
    EXPECT_EQ(read().message, "<BND_GETENR>: SECTION=CTRL NOT FOUND");
    std::ofstream(dir / "x.enr") << " <SECTION=CTRL>\n nothing\n";
    EXPECT_EQ(read().message, "<BND_GETENR>: ENRFILE NOT RECOGNIZED");
    std::ofstream(dir / "x.enr") << " <SECTION=CTRL>\n FatData= none\n";
    EXPECT_EQ(read().message, "<BND_GETENR>: SECTION=DATA NOT FOUND");
}

TEST_F(EnrCase, NothingHappensWithoutStoredBands) {
    run.enrmode = 0;
    run.enrname = "absent.enr";
    EXPECT_FALSE(read().stopped);
    for (double v : ew) EXPECT_EQ(v, -99.0);
}

}  // namespace
}  // namespace bands
