#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "kernels/specfun.h"
#include "kmesh/group_ops.h"
#include "numkernels/space_group.h"
#include "tbinput/older_hopfile.h"
#include "frame_bond.h"
#include "simple_cubic_site.h"
#include "spin_orbit_bond.h"
#include "spin_orbit_checks.h"

namespace {

using namespace devuzu6;
using engine::testing::run_until_stop;
using cplx = std::complex<double>;
namespace fs = std::filesystem;

// One atom with s and p shells on a simple cubic lattice of edge 1, its 48
// operations and the cluster of its six nearest neighbours.
class OlderHop : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("older_hop_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        devuzu6::testing::simple_cubic_site(ini, rot, clusters, ctx, 1, 1, 1, (dir / "case.hop").string());
        ctx.print = [this](std::string_view l) { listing.emplace_back(l); };
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& text) { std::ofstream(ctx.path) << text; }
    std::string read() {
        std::ifstream in(ctx.path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    engine::testing::Stopped run() {
        listing.clear();
        return run_until_stop([&] { older_READHOP(model, ini, ctx); });
    }
    // The site of the cluster at vector v.
    int site(const lattice::Vec3& v) const {
        for (int e = 0; e <= clusters.NENV[0]; ++e) {
            const auto& q = clusters.RENV[0][static_cast<std::size_t>(e)];
            if (std::abs(q[0] - v[0]) + std::abs(q[1] - v[1]) + std::abs(q[2] - v[2]) < 1e-9) return e;
        }
        return -1;
    }
    // Element (p1, p2) of the hopping block of shells l1, l2 towards the site
    // at v, in cubic harmonics (x, y, z for p): conj(U1) X U2^T.
    cplx cubic(int l1, int p1, int l2, int p2, const lattice::Vec3& v, int spin = 1, int block = 1) const {
        std::vector<kernels::Complex> u(kernels::trans_table_size);
        kernels::LIB_SPH2CUB(u);
        auto U = [&](int l, int p, int m) { return u[static_cast<std::size_t>(kernels::trans_index(p + 1, m, l))]; };
        const int e = site(v);
        cplx s{};
        for (int m1 = -l1; m1 <= l1; ++m1)
            for (int m2 = -l2; m2 <= l2; ++m2)
                s += std::conj(U(l1, p1, m1)) * model.tb.hoppings[model.tb.at(l1 * (l1 + 1) + m1 + 1, l2 * (l2 + 1) + m2 + 1, 1, e, spin, block)] *
                     U(l2, p2, m2);
        return s;
    }

    fs::path dir;
    zivazo::IniSettings ini;
    OlderHopContext ctx;
    OlderHopModel model;
    harmonics::RotationData rot;
    lattice::ClusterTables clusters;
    std::vector<std::string> listing;
};

const std::string kHeader = "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = bnd1\n yharm = cubic\n format = real\n ntbs = 2\n"
                            "<section=tbas>\n hstate = X@1::1s\n<section=tbas>\n hstate = X@1::2p\n<section=hopp>\n";

// Four Slater-Koster parameters given along +x only: ss sigma -1, sp sigma
// 0.5, pp sigma 0.3, pp pi -0.1.  The completion over the cube's operations
// must give the two-centre form at every neighbour d: <s|s> = ss sigma,
// <s|p_j> = d_j sp sigma, <p_i|p_j> = d_i d_j pp sigma + (delta_ij - d_i d_j) pp pi,
// and <p_j|s> = -d_j sp sigma (the reverse hop, T(j, i) = conj T(i, j)).
// With two spins each line is kept as one record per spin, more records
// than lines; the completion must take them all, in both spins.
TEST_F(OlderHop, SymmetryCompletionGivesTheTwoCentreForm) {
    for (const int nspin : {2, 1}) {
        ini.nspin = nspin;
        write(kHeader + " nhop = 4\n! title\n"
                        " X@1::1s{s}    | X@1::1s{s}    | 1,0,0 | -1.0 | 0.0\n"
                        " X@1::1s{s}    | X@1::2p{x}    | 1,0,0 |  0.5 | 0.0\n"
                        " X@1::2p{x}    | X@1::2p{x}    | 1,0,0 |  0.3 | 0.0\n"
                        " X@1::2p{y}    | X@1::2p{y}    | 1,0,0 | -0.1 | 0.0\n");
        const auto r = run();
        ASSERT_FALSE(r.stopped) << r.printed << r.message;
        EXPECT_EQ(r.printed.find("MISMATCHES"), std::string::npos) << r.printed;  // the input obeys the symmetry
        const double ss = -1.0, sp = 0.5, pps = 0.3, ppp = -0.1;
        for (int s = 1; s <= nspin; ++s)
            for (const lattice::Vec3& d : {lattice::Vec3{1, 0, 0}, lattice::Vec3{-1, 0, 0}, lattice::Vec3{0, 1, 0},
                                           lattice::Vec3{0, -1, 0}, lattice::Vec3{0, 0, 1}, lattice::Vec3{0, 0, -1}}) {
                ASSERT_GE(site(d), 1);
                const std::string where = "nspin " + std::to_string(nspin) + " spin " + std::to_string(s) + " at " +
                                          std::to_string(d[0]) + " " + std::to_string(d[1]) + " " + std::to_string(d[2]);
                EXPECT_NEAR(std::abs(cubic(0, 0, 0, 0, d, s) - ss), 0.0, 1e-12) << where;
                for (int j = 0; j < 3; ++j) {
                    const double dj = d[static_cast<std::size_t>(j)];
                    EXPECT_NEAR(std::abs(cubic(0, 0, 1, j, d, s) - dj * sp), 0.0, 1e-12) << where << " s-p " << j;
                    EXPECT_NEAR(std::abs(cubic(1, j, 0, 0, d, s) + dj * sp), 0.0, 1e-12) << where << " p-s " << j;
                    for (int i = 0; i < 3; ++i) {
                        const double di = d[static_cast<std::size_t>(i)];
                        EXPECT_NEAR(std::abs(cubic(1, i, 1, j, d, s) - (di * dj * pps + ((i == j ? 1.0 : 0.0) - di * dj) * ppp)), 0.0,
                                    1e-12)
                            << where << " p-p " << i << j;
                    }
                }
            }
    }
    EXPECT_EQ(model.norb, 4);
    EXPECT_EQ(listing, (std::vector<std::string>{" Tight-binding basis set::   ,total # =  4", " s-electrons X   # 1", " p-electrons X   # 1"}));

    // The rewritten file reads back to the same arrays, and again to the same file.
    const std::string first = read();
    EXPECT_NE(first.find(" nHop =     4"), std::string::npos) << first;
    EXPECT_NE(first.find("X@1::1s{s}       |  X@1::2p{x}       |   1.00000, 0.00000, 0.00000|   0.50000 |  0.00000"), std::string::npos) << first;
    const auto before = model.tb.hoppings;
    ASSERT_FALSE(run().stopped);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(std::abs(model.tb.hoppings[i] - before[i]), 0.0, 1e-5) << i;
    EXPECT_EQ(read(), first);
}

// Hoppings read in spherical harmonics and written in cubic ones: the
// written list is that of the output harmonics, and reading it back gives
// the same arrays.  With nhop 0 the list of the independent elements is
// generated, all values zero.
// The tables READHOP keeps for the run are booked once, under its name:
// four complex tables of (lm, lm', atom, site, spin, block) for s and p on
// one atom and its cluster of seven sites, and the keys of the lines.
TEST_F(OlderHop, TablesAreEnteredInTheMemoryBook) {
    write(kHeader + " nhop = 1\n! title\n X@1::1s{s}    | X@1::1s{s}    | 1,0,0 | -1.0 | 0.0\n");
    engine::MemoryBook book;
    ctx.memory = &book;
    ASSERT_FALSE(run().stopped);
    const double tables = 4.0 * 16.0 * (4 * 4 * 1 * 7);
    EXPECT_GE(book.current(), engine::MemoryBook::megabytes(tables));
    EXPECT_LT(book.current(), engine::MemoryBook::megabytes(tables + 4.0 * 17 * 8));
    EXPECT_EQ(book.peak(), book.current());
    EXPECT_EQ(book.peak_routine(), "<READHOP> Subroutine");
}

TEST_F(OlderHop, OutputRepresentationAndGeneratedList) {
    write("<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n yharm = cubic\n iharm = spherical\n format = real\n ntbs = 2\n"
          "<section=tbas>\n hstate = X@1::1s\n<section=tbas>\n hstate = X@1::2p\n<section=hopp>\n nhop = 3\n! title\n"
          " X@1::1s{s} | X@1::1s{s} | 1,0,0 | -1.0 | 0.0\n"
          " X@1::2p{0} | X@1::2p{0} | 0,0,1 |  0.3 | 0.0\n"
          " X@1::2p{+1} | X@1::2p{+1} | 0,0,1 | -0.1 | 0.0\n");
    auto r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    const auto spherical = model.tb.hoppings;
    EXPECT_NEAR(std::abs(cubic(1, 2, 1, 2, {0, 0, 1}) - 0.3), 0.0, 1e-12);   // z z along z: pp sigma
    EXPECT_NEAR(std::abs(cubic(1, 0, 1, 0, {0, 0, 1}) + 0.1), 0.0, 1e-12);   // x x along z: pp pi
    const std::string text = read();
    EXPECT_NE(text.find(" Iharm =cubic"), std::string::npos) << text;
    EXPECT_NE(text.find("{x}"), std::string::npos) << text;
    EXPECT_EQ(text.find("{+1}"), std::string::npos) << text;
    r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    for (std::size_t i = 0; i < spherical.size(); ++i) EXPECT_NEAR(std::abs(model.tb.hoppings[i] - spherical[i]), 0.0, 1e-5) << i;

    write("<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n yharm = cubic\n ntbs = 2\n<section=tbas>\n hstate = X@1::1s\n"
          "<section=tbas>\n hstate = X@1::2p\n<section=hopp>\n nhop = 0\n");
    r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    EXPECT_EQ(model.source, 2);
    EXPECT_FALSE(model.tb.hopkey.empty());
    const std::string made = read();
    EXPECT_NE(made.find(" nHop ="), std::string::npos) << made;
    r = run();  // the generated file reads as a list of given (zero) hoppings
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    EXPECT_EQ(model.source, 1);
}

TEST_F(OlderHop, MismatchedInputIsReported) {
    // ss sigma given along x and along y with values a fourfold axis cannot join.
    write(kHeader + " nhop = 2\n! title\n"
                    " X@1::1s{s} | X@1::1s{s} | 1,0,0 | -1.0 | 0.0\n"
                    " X@1::1s{s} | X@1::1s{s} | 0,1,0 | -0.5 | 0.0\n");
    const auto r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    EXPECT_NE(r.printed.find("<READHOP>: ROTATED TMATRIX MISMATCHES WITH INPUT:"), std::string::npos) << r.printed;
}

// With two spins a line that names none holds for both: the file written
// back has a line for each spin, and read again it gives both spins the
// hopping once more (a single line would be read back for one spin only).
TEST_F(OlderHop, ALineForBothSpinsIsWrittenBackForEach) {
    ini.nspin = 2;
    write("<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = bnd0\n format = real\n ntbs = 1\n<section=tbas>\n"
          " hstate = X@1::1s\n<section=hopp>\n nhop = 1\n! title\n X@1::1s{s} | X@1::1s{s} | 1,0,0 | -0.125 | 0.0\n");
    for (int pass = 0; pass < 2; ++pass) {
        const auto r = run();
        ASSERT_FALSE(r.stopped) << r.printed << r.message;
        const auto& h = model.tb;
        const int e = site({1, 0, 0});
        ASSERT_GE(e, 1);
        for (int s = 1; s <= 2; ++s) EXPECT_EQ(h.hoppings[h.at(1, 1, 1, e, s, 1)], cplx(-0.125)) << "pass " << pass << " spin " << s;
        const std::string text = read();
        EXPECT_NE(text.find(" X@1-up::1s{s}       |  X@1-up::1s{s}       |   1.00000, 0.00000, 0.00000|  -0.12500 |"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(" X@1-dn::1s{s}       |  X@1-dn::1s{s}       |   1.00000, 0.00000, 0.00000|  -0.12500 |"),
                  std::string::npos)
            << text;
    }
}

TEST_F(OlderHop, SpinFlipLinesFillTheirBlock) {
    ini.nspin = 2;
    ini.norbs = 2;
    // An on-site spin flip of an s shell is a field on the spin, which only a
    // group without rotations leaves in place: the identity alone here (the
    // full group's case follows).
    ASSERT_EQ(ctx.rotation[0], 1);
    ctx.rotation.resize(1);
    ctx.igatom.resize(1);
    write("<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = bnd0\n ntbs = 1\n<section=tbas>\n hstate = X@1::1s\n<section=hopp>\n nhop = 1\n"
          "! title\n X@1-up::1s{s} | X@1-dn::1s{s} | 0,0,0 | (0.2,0.1) | (0,0)\n");
    const auto r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    const auto& h = model.tb;
    EXPECT_EQ(h.hoppings[h.at(1, 1, 1, 0, 2, 2)], cplx(0.2, 0.1));
    EXPECT_EQ(h.hoppings[h.at(1, 1, 1, 0, 1, 2)], cplx(0.2, -0.1));
    EXPECT_EQ(h.overlaps[h.at(1, 1, 1, 0, 1, 1)], cplx(1.0));  // on-site overlap diagonal
    ASSERT_EQ(h.hopkey.size(), 1u);
    EXPECT_EQ(h.hopkey[0][10], 2);  // spin nspin, block norbs
    EXPECT_EQ(h.hopkey[0][11], 2);
    // Written back with the spins of the line: block 2, spin 2 is FROM up, TO down.
    EXPECT_NE(read().find(" X@1-up::1s{s}       |  X@1-dn::1s{s}       |   0.00000, 0.00000, 0.00000|  ( 0.20000, 0.10000) |"),
              std::string::npos)
        << read();
}

TEST_F(OlderHop, SpinFieldTheCubicGroupForbidsIsZeroed) {
    // The same on-site spin flip under the 48 operations with their spin
    // rotations: no direction of the spin is left in place, so the line
    // contradicts the symmetry, is reported and set to zero.
    ini.nspin = 2;
    ini.norbs = 2;
    write("<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = bnd0\n ntbs = 1\n<section=tbas>\n hstate = X@1::1s\n<section=hopp>\n nhop = 1\n"
          "! title\n X@1-up::1s{s} | X@1-dn::1s{s} | 0,0,0 | (0.2,0.1) | (0,0)\n");
    const auto r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    const auto& h = model.tb;
    EXPECT_EQ(h.hoppings[h.at(1, 1, 1, 0, 2, 2)], cplx(0.0));
    EXPECT_EQ(h.hoppings[h.at(1, 1, 1, 0, 1, 2)], cplx(0.0));
    EXPECT_NE(r.printed.find(" Warning from <FindIRR>::\n Input hopping will be set to zero due to symmetry\n iAtom,l1,l,m1,m =="),
              std::string::npos)
        << r.printed;
}

// A spin-orbit hopping given on the +x bond alone (the spin-up rows of the
// independent model of spin_orbit_bond_oracle.py, numpy; a spin flip from i
// up to j down is the line from i down to j up here) is completed over the
// pairs with R (x) U(R): the Bloch Hamiltonian equals the model's at general
// k, the bands are the same at the 48 images of k, no rotated element
// mismatches a line, and a line the symmetry forbids is reported.
TEST_F(OlderHop, SpinOrbitBondIsCompletedWithTheSpinRotations) {
    ini.nspin = 2;
    ini.norbs = 2;
    const char* names[3] = {"x", "y", "z"};
    auto line = [&](int row, int col, cplx v) {
        const bool flip = row / 3 != col / 3;
        std::ostringstream o;
        o.precision(15);
        o << " X@1-" << (flip ? "dn" : row < 3 ? "up" : "dn") << "::2p{" << names[row % 3] << "} | X@1-" << (flip ? "up" : col < 3 ? "up" : "dn")
          << "::2p{" << names[col % 3] << "} | 1, 0, 0 | (" << v.real() << "," << v.imag() << ") | (0,0)\n";
        return o.str();
    };
    std::string lines;
    for (const auto& e : spin_orbit_bond::given) lines += line(e.row, e.col, e.value);
    lines += line(0, 2, {0.3, 0.0});
    write("<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = bnd1\n yharm = cubic\n format = complex\n ntbs = 1\n<section=tbas>\n"
          " hstate = X@1::2p\n<section=hopp>\n nhop = " +
          std::to_string(spin_orbit_bond::given.size() + 1) + "\n! title\n" + lines);
    const auto r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    EXPECT_EQ(r.printed.find("MISMATCHES"), std::string::npos) << r.printed;
    EXPECT_NE(r.printed.find(" Input hopping will be set to zero due to symmetry\n iAtom,l1,l,m1,m ==           1           1           1          -1           1"),
              std::string::npos)
        << r.printed;
    auto site = [&](int e) { return clusters.RENV[0][static_cast<std::size_t>(e)]; };
    auto element = [&](int e, int row, int col) {
        const int s1 = row / 3 + 1, s2 = col / 3 + 1;
        return cubic(1, row % 3, 1, col % 3, site(e), s1, s1 == s2 ? 1 : 2);
    };
    auto bloch = [&](const std::array<double, 3>& k) { return spin_orbit_bond::bloch_sum(k, clusters.NENV[0] + 1, site, element); };
    for (std::size_t n = 0; n < spin_orbit_bond::kpoints.size(); ++n) {
        const auto hk = bloch(spin_orbit_bond::kpoints[n]);
        for (std::size_t a = 0; a < 6; ++a)
            for (std::size_t b = 0; b < 6; ++b) EXPECT_NEAR(std::abs(hk[a][b] - spin_orbit_bond::bloch[n][a][b]), 0.0, 1e-10) << n << " " << a << " " << b;
    }
    EXPECT_LT(spin_orbit_bond::band_asymmetry({0.11, 0.23, 0.37}, bloch), 1e-10);
}

// A sigma/pi bond of p orbitals without spin, given by two local elements
// of frame_bond_oracle.py (numpy) in site frames turned about an axis: the
// reader keeps the completed model in the global frame, where it must be
// the two-centre form at every neighbour, so the bands are the same at k
// and at its 48 images.  With output frames other than the input ones the
// list of the output representation is made in those frames from blocks
// stored in the global one, and must leave them as they are.
TEST_F(OlderHop, BondInTurnedSiteFramesGivesTheTwoCentreForm) {
    struct Case {
        const char* bond;
        const std::array<frame_bond::Element, 2>& given;
        const char* output;  // the output frames
    };
    std::ostringstream turned;
    turned.precision(17);
    turned << " outsys = local\n outaxis = " << frame_bond::axis[0] << "," << frame_bond::axis[1] << "," << frame_bond::axis[2]
           << "\n outangle = " << frame_bond::angle << "\n";
    const std::string local = turned.str();
    const std::string swapped = " outsys = local\n outaxis = 0,0,1\n outangle = 1.1\n";
    const Case cases[] = {{"1,0,0", frame_bond::given_x, ""},           {"0,-1,0", frame_bond::given_minus_y, ""},
                          {"1,0,0", frame_bond::given_x, local.c_str()}, {"0,-1,0", frame_bond::given_minus_y, local.c_str()},
                          {"0,-1,0", frame_bond::given_minus_y, swapped.c_str()}};
    for (const Case& c : cases)
        for (const int nspin : {1, 2}) {
            ini.nspin = nspin;
            ini.norbs = nspin;
            const char* names[3] = {"x", "y", "z"};
            std::ostringstream o;
            o.precision(17);
            o << "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = bnd1\n yharm = cubic\n format = real\n ntbs = 1\n<section=tbas>\n"
              << " hstate = X@1::2p\n inpsys = local\n inpaxis = " << frame_bond::axis[0] << "," << frame_bond::axis[1] << ","
              << frame_bond::axis[2] << "\n inpangle = " << frame_bond::angle << "\n" << c.output << "<section=hopp>\n nhop = " << c.given.size()
              << "\n! title\n";
            for (const auto& e : c.given)
                o << " X@1::2p{" << names[e.row] << "} | X@1::2p{" << names[e.col] << "} | " << c.bond << " | " << e.value << " | 0.0\n";
            write(o.str());
            const auto r = run();
            const std::string where = std::string(c.bond) + " output " + c.output + " nspin " + std::to_string(nspin);
            ASSERT_FALSE(r.stopped) << r.printed << r.message;
            EXPECT_EQ(r.printed.find("MISMATCHES"), std::string::npos) << r.printed;
            for (const lattice::Vec3& d : {lattice::Vec3{1, 0, 0}, lattice::Vec3{-1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, -1, 0},
                                           lattice::Vec3{0, 0, 1}, lattice::Vec3{0, 0, -1}}) {
                ASSERT_GE(site(d), 1);
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        const double dd = d[static_cast<std::size_t>(i)] * d[static_cast<std::size_t>(j)];
                        const double want = dd * frame_bond::v_sigma + ((i == j ? 1.0 : 0.0) - dd) * frame_bond::v_pi;
                        EXPECT_NEAR(std::abs(cubic(1, i, 1, j, d, nspin) - want), 0.0, 1e-12)
                            << where << " at " << d[0] << " " << d[1] << " " << d[2] << " p-p " << i << j;
                    }
            }
            auto sitevec = [&](int e) { return clusters.RENV[0][static_cast<std::size_t>(e)]; };
            auto element = [&](int e, int row, int col) { return cubic(1, row, 1, col, sitevec(e), nspin); };
            auto bloch = [&](const std::array<double, 3>& k) { return spin_orbit_bond::bloch_sum<3>(k, clusters.NENV[0] + 1, sitevec, element); };
            EXPECT_LT(spin_orbit_bond::band_asymmetry({0.11, 0.23, 0.37}, bloch), 1e-10) << where;
        }
}

TEST_F(OlderHop, FilesThatStop) {
    struct Case {
        std::string text;
        std::string message;
        std::string last_line;  // checked when not empty
    };
    const std::string ok = "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n ntbs = 1\n format = real\n yharm = cubic\n<section=tbas>\n hstate = X@1::1s\n"
                           "<section=hopp>\n";
    const Case cases[] = {
        {"<FILE=HOPFILE>\n", "<READHOP>: CLASSIC INPUT NOT SUPPORTED", ""},
        {"input=classic input=modern\n", "<READHOP>: CLASSIC INPUT NOT SUPPORTED", ""},
        {"input=modern\n<section=ctrl>\n scheme = bnd2\n", "Syntax error: SET SCHEME in HOPFILE", ""},
        {"input=modern\n<section=ctrl>\n iharm = polar\n", "Syntax error: SET CUBIC OR SPHERICAL in HOPFILE", ""},
        {"input=modern\n<section=ctrl>\n format = double\n", "Syntax error: SET REAL OR COMPLEX in HOPFILE", ""},
        {"input=modern\n<section=ctrl>\n ntbs = 1\n<section=tbas>\n hstate = X@2::1s\n", "<READHOP>: WRONG POINTER TO HSTATE", ""},
        {ok + " nhop = 2\n! title\n X@1::1s{s} | X@1::1s{s} | 0,0,0 | 1 | 1\n", "<<READHOP>:: CANNOT READ HOPPINGS", ""},
        {ok + " nhop = 1\n! title\n X@1::1s{s} | X@1::1s{s} | 2,0,0 | 1 | 1\n", "<REDORB> RLOC IS TOO SMALL", ""},
        {ok + " nhop = 1\n! title\n X@1::1s{s} | X@1::1s{s} | 0.5,0,0 | 1 | 1\n", "<REDORB>: CANNOT FIND <TO IENV>", ""},
        {ok + " nhop = 1\n! title\n X@1::1s{s} | X@1::2p{x} | 1,0,0 | 1 | 1\n", "<FindIRR> L does not belong to the basis.",
         " State l,iatom:: 1 1 is not described in the section TBAS!"},
        {ok + " nhop = 1\n! title\n X@1::1s{s}  X@1::1s{s}  0,0,0  1  1\n", "<READHOP>: WRONG Syntax", ""},
        {ok + " nhop = 1\n! title\n X@1::1s{s} | X@1::1s{s} | 1,0,0 | nan | 0\n", " ", "Correct the value in the file."},
        {ok + " nhop = 1\n! title\n X@1::1s{s} | X@1::1s{s} | 1,0,0 | -1 | inf\n", " ", "Correct the value in the file."},
    };
    for (const Case& c : cases) {
        write(c.text);
        const auto r = run();
        ASSERT_TRUE(r.stopped) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text << r.printed;
        if (!c.last_line.empty()) {
            ASSERT_FALSE(r.lines().empty());
            EXPECT_EQ(r.lines().back(), c.last_line) << c.text;
        }
    }
    // The NaN hopping is named with its file and line, and the file stays as written.
    const std::string with_nan = ok + " nhop = 1\n! title\n X@1::1s{s} | X@1::1s{s} | 1,0,0 | nan | 0\n";
    write(with_nan);
    const auto refused = run();
    EXPECT_NE(refused.printed.find("HOPFILE " + ctx.path + ", hopping line 1: the values \"nan   0\""), std::string::npos)
        << refused.printed;
    std::ifstream back(ctx.path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), with_nan);
    // A neighbour within squared distance 1e-4 of the vector is found.
    write(ok + " nhop = 1\n! title\n X@1::1s{s} | X@1::1s{s} | 1.0099,0,0 | -1 | 0\n");
    const auto near = run();
    EXPECT_FALSE(near.stopped) << near.message << near.printed;
    // No cluster: the hopping file cannot be used.
    clusters.NENVMAX = -1;
    write(ok);
    const auto r = run();
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.lines()[1], "Non-zero cluster size must be specified");
    // Not an input: nothing happens.
    ctx.in_use = false;
    fs::remove(ctx.path);
    EXPECT_FALSE(run().stopped);
}

}  // namespace
