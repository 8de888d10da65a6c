// Tight-binding bands of three-dimensional lattices at listed k-points
// against their closed forms: an s and a p orbital on the simple cubic
// lattice with one bond given along z and the cubic group making the other
// five; an s-p chain along c in a cell with c/a = 0.6 (sigma and pi bonds,
// and an s-p{0} hopping odd under reversal of the bond, once given
// explicitly, once made by the group); and a triclinic s-p model whose third
// bond leaves the plane of the first two.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iomanip>
#include <numbers>
#include <sstream>

namespace {

using namespace zivazo_testing;

using Vec = std::array<double, 3>;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::string structure(const std::string& ctoa, const std::array<std::string, 3>& tran) {
    return "<FILE=STRFILE,INPUT=MODERN>\n <SECTION=HEDS>\n  slabl=lattice\n <SECTION=CTRS>\n  natom=1\n  btoa= 1.0\n"
           "  ctoa= " + ctoa + "\n  icrd=1\n  iang=0\n  nvecs=500\n  evald= 1.0\n <SECTION=TRAN>\n  " + tran[0] + "\n  " +
           tran[1] + "\n  " + tran[2] + "\n <SECTION=BASS>\n  0, 0, 0\n <SECTION=SYMM>\n  rsys=C\n";
}

std::string hopfile(const std::string& format, const std::vector<std::string>& shells, const std::vector<std::string>& lines) {
    std::string t = "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = Electrons\n hopmod = hopp\n format = " + format +
                    "\n ntbs = " + std::to_string(shells.size()) + "\n";
    for (const auto& s : shells) t += "<section=tbas>\n hstate = C@1::0" + s + "\n";
    t += "<section=hopp>\n nhop = " + std::to_string(lines.size()) + "\n\n";
    for (const auto& l : lines) t += " " + l + "\n";
    return t;
}

struct Lattice {
    std::string name;
    std::string lgroup;
    std::string radius;  // rcls and rloc: the bonds of the model and no more
    std::string ndiv;
    std::string str;
    std::string hop;
    double ctoa = 1.0;  // the listed points' third component is read in units 2 pi / c
    std::vector<Vec> k;  // Cartesian, units 2 pi / a
    std::function<std::vector<double>(const Vec&)> bands;
};

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void check_bands(const Lattice& c) {
    SCOPED_TRACE(c.name);
    Folder run("tblattice");
    const std::string ini = read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-haldane" / "haldane.ini");
    run.write("lat.ini", edited(ini, {{"lgroup = Unit", "lgroup = " + c.lgroup},
                                      {"natom = 2", "natom = 1"},
                                      {"is(:) = 1 1", "is(:) = 1"},
                                      {"rcls = 1.05", "rcls = " + c.radius},
                                      {"rloc = 1.05", "rloc = " + c.radius},
                                      {"ndiv(:) = 6 6 1", "ndiv(:) = " + c.ndiv}}));
    run.write("lat.str", c.str);
    run.write("lat.hop", c.hop);
    std::vector<std::string> points;
    for (const Vec& k : c.k) {
        std::ostringstream p;
        p << std::setprecision(17) << k[0] << ", " << k[1] << ", " << k[2] * c.ctoa;
        points.push_back(p.str());
    }
    run.write("lat.fat", fat_task(points));
    run.write("lat.ctr", "lat\nini+str+hop\nfat\n");
    {
        EngineRun zivazo(run, "lat", "lat.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    }
    const auto e = fat_band_energies(read_file(run.path("lat.fat")), 1);
    ASSERT_EQ(e.size(), c.k.size());
    for (std::size_t p = 0; p < c.k.size(); ++p) {
        std::vector<double> want = c.bands(c.k[p]);
        std::sort(want.begin(), want.end());
        ASSERT_EQ(e[p][0].size(), want.size()) << "point " << p;
        for (std::size_t b = 0; b < want.size(); ++b) EXPECT_NEAR(e[p][0][b], want[b], 1e-10) << "point " << p << " band " << b;
    }
}

const std::vector<Vec> kCubicPoints = {{0, 0, 0}, {0.5, 0, 0}, {0, 0, 0.5}, {0.1, 0.2, 0.3}, {-0.37, 0.11, 0.29}, {0.23, -0.41, -0.07}};

TEST(TightBindingLattices, CubicSAndPBandsFromOneBondAlongZ) {
    const std::string cubic = structure("1.0", {"1, 0, 0", "0, 1, 0", "0, 0, 1"});
    const auto c = [](double k) { return std::cos(kTwoPi * k); };
    check_bands({"s", "Find", "1.05", "6 6 6", cubic,
                 hopfile("Real", {"s"}, {"C@1::0s{s} | C@1::0s{s} | 0, 0, 0 | 0.3 | 1.0",
                                         "C@1::0s{s} | C@1::0s{s} | 0, 0, 1 | -0.1 | 0.0"}),
                 1.0, kCubicPoints,
                 [&](const Vec& k) { return std::vector<double>{0.3 - 0.2 * (c(k[0]) + c(k[1]) + c(k[2]))}; }});
    // Sigma 0.2 and pi -0.05 along z; each of the three p orbitals has its
    // sigma bonds along its own axis.
    check_bands({"p", "Find", "1.05", "6 6 6", cubic,
                 hopfile("Real", {"p"}, {"C@1::0p{0} | C@1::0p{0} | 0, 0, 1 | 0.2 | 0.0",
                                         "C@1::0p{+1} | C@1::0p{+1} | 0, 0, 1 | -0.05 | 0.0",
                                         "C@1::0p{-1} | C@1::0p{-1} | 0, 0, 1 | -0.05 | 0.0"}),
                 1.0, kCubicPoints, [&](const Vec& k) {
                     const double x = c(k[0]), y = c(k[1]), z = c(k[2]);
                     return std::vector<double>{0.4 * x - 0.1 * (y + z), 0.4 * y - 0.1 * (z + x), 0.4 * z - 0.1 * (x + y)};
                 }});
}

TEST(TightBindingLattices, SpChainAlongCKeepsTheParityOfTheReversedBond) {
    // c = 0.6 a: the bonds along c and none in the plane within 0.7 a.
    const std::string cell = structure("0.6", {"1, 0, 0", "0, 1, 0", "0, 0, 1"});
    std::vector<std::string> lines = {"C@1::0s{s} | C@1::0s{s} | 0, 0, 0 | 0.5 | 1.0",
                                      "C@1::0s{s} | C@1::0s{s} | 0, 0, 1 | -0.1 | 0.0",
                                      "C@1::0p{0} | C@1::0p{0} | 0, 0, 1 | 0.2 | 0.0",
                                      "C@1::0p{+1} | C@1::0p{+1} | 0, 0, 1 | -0.05 | 0.0",
                                      "C@1::0p{-1} | C@1::0p{-1} | 0, 0, 1 | -0.05 | 0.0",
                                      "C@1::0s{s} | C@1::0p{0} | 0, 0, 1 | 0.15 | 0.0"};
    // H(s, p0) = 0.15 (e^{i theta} - e^{-i theta}), theta = 2 pi k_z c.
    const auto bands = [](const Vec& k) {
        const double th = kTwoPi * 0.6 * k[2], hs = 0.5 - 0.2 * std::cos(th), hp = 0.4 * std::cos(th);
        const double v = 0.3 * std::sin(th), r = std::sqrt(0.25 * (hs - hp) * (hs - hp) + v * v);
        return std::vector<double>{0.5 * (hs + hp) - r, 0.5 * (hs + hp) + r, -0.1 * std::cos(th), -0.1 * std::cos(th)};
    };
    const std::vector<Vec> k = {{0, 0, 0}, {0, 0, 1 / 2.4}, {0, 0, 1 / 1.2}, {0.3, 0.1, 0.2}, {-0.2, 0.4, -0.35}, {0.05, 0.21, 0.61}};
    check_bands({"group", "Find", "0.7", "6 6 6", cell, hopfile("Real", {"s", "p"}, lines), 0.6, k, bands});
    lines.push_back("C@1::0s{s} | C@1::0p{0} | 0, 0, -1 | -0.15 | 0.0");
    check_bands({"explicit", "Unit", "0.7", "6 6 6", cell, hopfile("Real", {"s", "p"}, lines), 0.6, k, bands});
}

TEST(TightBindingLattices, TriclinicBondOutOfThePlaneFollowsTheClosedForm) {
    // On s and p{+1}: H = d . sigma with
    //   d_z = -0.215 + 0.2 (cos t1 + cos t2) + 0.05 cos t3,
    //   |d_x - i d_y| = 0.2 |i (sin t1 - sin 2 t1) - (sin t2 - sin 2 t2)|,
    // t_i = 2 pi k . a_i; p{0} and p{-1} at 2 Ry.  The gap closes at
    // k . a1 = k . a2 = 1/6, cos t3 = 0.3.
    const std::array<Vec, 3> a = {Vec{1, 0, 0}, Vec{0.13, 1.07, 0}, Vec{0.08, 0.21, 1.15}};
    const std::vector<std::string> lines = {
        "C@1::0s{s} | C@1::0s{s} | 0, 0, 0 | (-0.215, 0.0) | (1.0, 0.0)",
        "C@1::0p{+1} | C@1::0p{+1} | 0, 0, 0 | ( 0.215, 0.0) | (1.0, 0.0)",
        "C@1::0p{0} | C@1::0p{0} | 0, 0, 0 | ( 2.0, 0.0) | (1.0, 0.0)",
        "C@1::0p{-1} | C@1::0p{-1} | 0, 0, 0 | ( 2.0, 0.0) | (1.0, 0.0)",
        "C@1::0s{s} | C@1::0s{s} | 1, 0, 0 | ( 0.1, 0.0) | (0.0, 0.0)",
        "C@1::0p{+1} | C@1::0p{+1} | 1, 0, 0 | (-0.1, 0.0) | (0.0, 0.0)",
        "C@1::0s{s} | C@1::0s{s} | 0.13, 1.07, 0 | ( 0.1, 0.0) | (0.0, 0.0)",
        "C@1::0p{+1} | C@1::0p{+1} | 0.13, 1.07, 0 | (-0.1, 0.0) | (0.0, 0.0)",
        "C@1::0s{s} | C@1::0s{s} | 0.08, 0.21, 1.15 | ( 0.025, 0.0) | (0.0, 0.0)",
        "C@1::0p{+1} | C@1::0p{+1} | 0.08, 0.21, 1.15 | (-0.025, 0.0) | (0.0, 0.0)",
        "C@1::0s{s} | C@1::0p{+1} | 1, 0, 0 | ( 0.1, 0.0) | (0.0, 0.0)",
        "C@1::0s{s} | C@1::0p{+1} | -1, 0, 0 | (-0.1, 0.0) | (0.0, 0.0)",
        "C@1::0s{s} | C@1::0p{+1} | 2, 0, 0 | (-0.1, 0.0) | (0.0, 0.0)",
        "C@1::0s{s} | C@1::0p{+1} | -2, 0, 0 | ( 0.1, 0.0) | (0.0, 0.0)",
        "C@1::0s{s} | C@1::0p{+1} | 0.13, 1.07, 0 | (0.0,  0.1) | (0.0, 0.0)",
        "C@1::0s{s} | C@1::0p{+1} | -0.13, -1.07, 0 | (0.0, -0.1) | (0.0, 0.0)",
        "C@1::0s{s} | C@1::0p{+1} | 0.26, 2.14, 0 | (0.0, -0.1) | (0.0, 0.0)",
        "C@1::0s{s} | C@1::0p{+1} | -0.26, -2.14, 0 | (0.0,  0.1) | (0.0, 0.0)"};
    // The reciprocal vectors b_i . a_j = delta_ij; points given by their
    // coordinates along them.
    const auto cross = [](const Vec& x, const Vec& y) {
        return Vec{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    };
    const double volume = dot(a[0], cross(a[1], a[2]));
    const std::array<Vec, 3> b = {cross(a[1], a[2]), cross(a[2], a[0]), cross(a[0], a[1])};
    const double weyl3 = std::acos(0.3) / kTwoPi;
    std::vector<Vec> k;
    for (const Vec& f : {Vec{0, 0, 0}, Vec{1.0 / 6, 1.0 / 6, weyl3}, Vec{1.0 / 6, 1.0 / 6, 0.25}, Vec{1.0 / 6, 1.0 / 6, 0.5},
                         Vec{0.31, -0.12, 0.44}, Vec{-0.27, 0.38, -0.19}, Vec{0.05, 0.45, 0.33}}) {
        Vec v{};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t x = 0; x < 3; ++x) v[x] += f[i] * b[i][x] / volume;
        k.push_back(v);
    }
    const auto bands = [a](const Vec& kv) {
        const double t1 = kTwoPi * dot(kv, a[0]), t2 = kTwoPi * dot(kv, a[1]), t3 = kTwoPi * dot(kv, a[2]);
        const double dz = -0.215 + 0.2 * (std::cos(t1) + std::cos(t2)) + 0.05 * std::cos(t3);
        const double u = std::sin(t1) - std::sin(2 * t1), w = std::sin(t2) - std::sin(2 * t2);
        const double d = std::sqrt(dz * dz + 0.04 * (u * u + w * w));
        return std::vector<double>{-d, d, 2.0, 2.0};
    };
    check_bands({"triclinic", "Unit", "2.5", "8 8 8",
                 structure("1.0", {"1, 0, 0", "0.13, 1.07, 0", "0.08, 0.21, 1.15"}), hopfile("Complex", {"s", "p"}, lines), 1.0, k,
                 bands});
}

}  // namespace
