// The Dos(E) file of a correlated shell's cluster model.  The reference is
// the shell with one ligand: two levels e_d, e_b coupled by t have the poles
// e+- = (e_d + e_b)/2 +- R, R = sqrt(((e_d - e_b)/2)^2 + |t|^2), and the
// shell's weight in the upper pole is (1 + (e_d - e_b) / (2R)) / 2, so its
// spectral function is the sum of the two Lorentzians with those weights,
// written out here without the engine's eigensolver.

#include "bands/cluster_dos.h"

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "hopping/hopping_arrays.h"
#include "kernels/list_directed.h"
#include "lattice/clusters.h"
#include "settings/ini_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cplx = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// The closed-form spectral function of one orbital of a two-level pair.
struct TwoLevel {
    double own = 0.0, other = 0.0;  // the orbital's level and its partner's
    cplx t;
    double operator()(double x, double damp) const {
        const double half = (own - other) / 2.0, R = std::sqrt(half * half + std::norm(t)), mid = (own + other) / 2.0;
        const double upper = (1.0 + half / R) / 2.0;
        auto lorentz = [damp](double y) { return damp / (kPi * (y * y + damp * damp)); };
        return upper * lorentz(x - mid - R) + (1.0 - upper) * lorentz(x - mid + R);
    }
    // Its weight between x = a and x = b: per pole (atan((b - p) / damp) -
    // atan((a - p) / damp)) / pi times the pole's weight.
    double inside(double a, double b, double damp) const {
        const double half = (own - other) / 2.0, R = std::sqrt(half * half + std::norm(t)), mid = (own + other) / 2.0;
        const double upper = (1.0 + half / R) / 2.0;
        auto part = [&](double p) { return (std::atan((b - p) / damp) - std::atan((a - p) / damp)) / kPi; };
        return upper * part(mid + R) + (1.0 - upper) * part(mid - R);
    }
};

// Atom 1 (sort A, its s shell correlated) and atom 2 (sort B, one s
// orbital), the only neighbour of atom 1.  Levels per spin, the bond in
// pass 1 (spin-diagonal) or pass 2 (spin-flip, with spin-orbit coupling).
struct ShellWithLigand {
    zivazo::IniSettings ini;
    lattice::ClusterTables env;
    hopping::HoppingArrays tables;
    bandmode::BandTaskSettings task;
    bands::ClusterDosInputs in;
    fs::path dir = engine::testing::unique_temp_path("cluster_dos");

    // `lmax_a`: the largest basis moment of atom 1 (its s to that l in the
    // basis).
    ShellWithLigand(int nspin, int norbs, int lmax_a = 0) {
        ini.natom = ini.nsort = 2;
        ini.nspin = nspin;
        ini.norbs = norbs;
        ini.is = {1, 2};
        ini.sorts.resize(2);
        ini.sorts[0].name = "A         ";
        ini.sorts[1].name = "B         ";
        ini.sorts[0].lmaxb = lmax_a;
        ini.valence.mqn.resize({2, 2, 1, 1});
        ini.valence.mqn(0, 0, 0, 0) = 3;  // a 4s shell
        ini.valence.mqn(0, 1, 0, 0) = 1;  // a 2s ligand
        ini.orbitals.basatm.resize({2, 2, 1, 1}, -1);
        env.NENV = {1, 1};
        env.IATENV = {{1, 2}, {2, 1}};
        tables.allocate(lmax_a, 2, 1, nspin, norbs);
        for (int s = 1; s <= nspin; ++s) {
            for (int lm = 1; lm <= (lmax_a + 1) * (lmax_a + 1); ++lm) tables.overlaps[tables.at(lm, lm, 1, 0, s, 1)] = 1.0;
            tables.overlaps[tables.at(1, 1, 2, 0, s, 1)] = 1.0;
        }
        task.tasks.dos = 1;
        task.nenrdos = 1000;
        task.wbnddos = 0.5;
        task.meshdos = 0;
        for (int i = 0; i <= 1000; ++i) task.edos.push_back(-0.3 + 0.001 * i);
        fs::create_directories(dir);
        in.method = 3;
        in.task = &task;
        in.dosfile = dir / "model.dos";
        in.ini = &ini;
        in.env = &env;
        in.tables = &tables;
        in.ncrl = 1;
        in.correlated_atom = [](int a) { return a == 1; };
        in.correlated_shell = [](int l, int a) { return a == 1 && l == 0; };
        in.mu = 0.2;
        in.damp_source = "HUBFILE model.hub, gloc damsig";
    }
    ~ShellWithLigand() { fs::remove_all(dir); }
    void level(int atom, int spin, double e) { tables.hoppings[tables.at(1, 1, atom, 0, spin, 1)] = e; }
    void bond(int spin, int pass, cplx t) { tables.hoppings[tables.at(1, 1, 1, 1, spin, pass)] = t; }
};

// The file's records from the DATA marker on, each a list of its values.
struct DosRecords {
    std::vector<std::string> head;  // the lines before the DATA marker, and the marker
    std::vector<std::string> data;  // the lines after it
};

DosRecords split(const std::string& text) {
    DosRecords r;
    std::istringstream in(text);
    bool data = false;
    for (std::string line; std::getline(in, line);) {
        if (data) r.data.push_back(line);
        else r.head.push_back(line);
        data = data || line.find("<SECTION=DATA>") != std::string::npos;
    }
    return r;
}

// The next record of `count` values (five to a line) from line `at` on.
template <class T>
std::vector<T> record(const std::vector<std::string>& lines, std::size_t& at, int count) {
    std::string text;
    for (int n = 0; n < (count + 4) / 5; ++n) text += lines.at(at++) + " ";
    std::vector<T> values(static_cast<std::size_t>(count));
    EXPECT_EQ(kernels::read_values(text, std::span<T>(values)), kernels::ListStatus::ok) << text;
    return values;
}

// Per mesh energy: the energy record and the blocks (site 1 then site 2 of
// spin 1, then spin 2), each one value for these s shells.
struct EnergyPoint {
    std::vector<double> energy_record;
    std::vector<cplx> blocks;
};

std::vector<EnergyPoint> energy_points(const DosRecords& r, int nspin, int n) {
    std::size_t at = 0;
    const auto head = record<double>(r.data, at, 14);  // 4 counts, 3 x 2 site values, mu, E0, En, n
    EXPECT_EQ(head[0], 2.0);
    EXPECT_EQ(head[2], nspin);
    EXPECT_EQ(head[13], n);
    ++at;                                // the sort names
    EXPECT_EQ(record<int>(r.data, at, 2), (std::vector<int>{1, 1}));  // both s shells in the basis
    EXPECT_EQ(record<int>(r.data, at, 2), (std::vector<int>{4, 2}));  // mqn + l + 1
    std::vector<EnergyPoint> points;
    for (int i = 0; i <= n; ++i) {
        EnergyPoint p;
        p.energy_record = record<double>(r.data, at, 1 + 2 * nspin);
        for (int b = 0; b < 2 * nspin; ++b) p.blocks.push_back(record<cplx>(r.data, at, 1)[0]);
        points.push_back(std::move(p));
    }
    EXPECT_EQ(at, r.data.size());
    return points;
}

// Spin-diagonal bonds with different levels per spin, and a spin-flip bond
// of spin-orbit coupling: each spin of the shell is a two-level pair with
// the closed form, to 1e-12 of the peak height.  The ligand's spectrum is
// the pair's other orbital, the spin total their sum, and the integral of
// the total over the mesh the states' Lorentzian weight inside it, which is
// the number of states less the tails beyond the mesh ends.
TEST(ClusterDos, ShellAndLigandSpectraAreTheTwoPoleLorentzians) {
    const double damp = 0.01;
    struct Case {
        const char* name;
        int nspin, norbs;
        double ed[2], eb[2];
        cplx t[2];        // the bond of each spin row of the shell
        int pass;         // 1 spin-diagonal, 2 spin-flip
    };
    const Case cases[] = {
        {"one spin", 1, 1, {0.1, 0.1}, {-0.05, -0.05}, {{0.03, 0.04}, {0.03, 0.04}}, 1},
        {"two spins, split levels", 2, 1, {0.1, 0.16}, {-0.05, 0.02}, {{0.03, 0.04}, {0.05, -0.01}}, 1},
        {"spin-flip bond", 2, 2, {0.1, 0.16}, {-0.05, 0.02}, {{0.03, 0.04}, {0.05, -0.01}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellWithLigand m(c.nspin, c.norbs);
        for (int s = 1; s <= c.nspin; ++s) {
            m.level(1, s, c.ed[s - 1]);
            m.level(2, s, c.eb[s - 1]);
            m.bond(s, c.pass, c.t[s - 1]);
        }
        bands::SETDOS(m.in, 0, 1, damp);
        const auto points = energy_points(split(engine::testing::read_file(m.in.dosfile)), c.nspin, 1000);
        std::vector<double> integral(2, 0.0), inside(2, 0.0), count_at_ends[2];
        const double a = -0.3 - m.in.mu, b = 0.7 - m.in.mu;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const EnergyPoint& p = points[i];
            const double E = m.task.edos[i], x = E - m.in.mu;
            EXPECT_DOUBLE_EQ(p.energy_record[0], E);
            for (int s = 0; s < c.nspin; ++s) {
                // The partners of spin s: the shell's and the ligand's of its
                // own spin, or of the other one through the spin-flip bond.
                const int other = c.pass == 1 ? s : 1 - s;
                const TwoLevel shell{c.ed[s], c.eb[other], c.t[s]};
                const TwoLevel ligand{c.eb[s], c.ed[other], c.t[other]};
                if (i == 0) inside[static_cast<std::size_t>(s)] = shell.inside(a, b, damp) + ligand.inside(a, b, damp);
                const cplx a_shell = p.blocks[static_cast<std::size_t>(2 * s)], a_ligand = p.blocks[static_cast<std::size_t>(2 * s + 1)];
                EXPECT_NEAR(a_shell.real(), shell(x, damp), 1e-12 / damp) << "E = " << E << ", spin " << s + 1;
                EXPECT_NEAR(a_ligand.real(), ligand(x, damp), 1e-12 / damp) << "E = " << E << ", spin " << s + 1;
                EXPECT_EQ(a_shell.imag(), 0.0);
                const std::size_t at_total = static_cast<std::size_t>(1 + c.nspin + s);
                const double total = p.energy_record[at_total];
                EXPECT_NEAR(total, a_shell.real() + a_ligand.real(), 1e-12 / damp);
                if (i > 0) integral[static_cast<std::size_t>(s)] += 0.5 * 0.001 * (total + points[i - 1].energy_record[at_total]);
                if (i == 0 || i + 1 == points.size()) count_at_ends[s].push_back(p.energy_record[static_cast<std::size_t>(1 + s)]);
            }
        }
        // Two states per spin, less the tails beyond the mesh (below 0.05
        // here); the trapezoid sum misses the peaks by about 1e-4.
        double both = 0.0;
        for (int s = 0; s < c.nspin; ++s) both += inside[static_cast<std::size_t>(s)];
        for (int s = 0; s < c.nspin; ++s) {
            EXPECT_NEAR(integral[static_cast<std::size_t>(s)], inside[static_cast<std::size_t>(s)], 2e-4) << "spin " << s + 1;
            EXPECT_NEAR(inside[static_cast<std::size_t>(s)], 2.0, 0.05);
            // The number of states gained over the mesh: the spin's own,
            // or with spin-orbit coupling the mean of both spins.
            const double gained = c.norbs == 1 ? inside[static_cast<std::size_t>(s)] : both / c.nspin;
            EXPECT_NEAR(count_at_ends[s][1] - count_at_ends[s][0], gained, 1e-12) << "spin " << s + 1;
        }
    }
}

// A p shell on an atom whose s orbital is in the basis too: the cluster
// holds only the shell of site 1, whose s block is written as zeros so the
// records keep the layout of the site's basis.  The ligand couples to
// m = 0 alone: that orbital is the two-level pair, m = +-1 stay at the
// shell's level, and no element couples two m.
TEST(ClusterDos, OtherShellsOfTheCorrelatedSiteGiveZeroBlocks) {
    const double damp = 0.02, ep = 0.05, eb = -0.1;
    const cplx t(0.04, -0.03);
    ShellWithLigand m(1, 1, 1);
    m.ini.valence.mqn(1, 0, 0, 0) = 2;  // a 4p shell
    for (int lm = 2; lm <= 4; ++lm) m.tables.hoppings[m.tables.at(lm, lm, 1, 0, 1, 1)] = ep;
    m.tables.hoppings[m.tables.at(1, 1, 1, 0, 1, 1)] = 0.3;  // the s level, outside the model
    m.level(2, 1, eb);
    m.tables.hoppings[m.tables.at(3, 1, 1, 1, 1, 1)] = t;     // p, m = 0 to the ligand
    m.tables.hoppings[m.tables.at(1, 1, 1, 1, 1, 1)] = 0.07;  // s to the ligand, outside the model
    m.task.nenrdos = 50;
    m.task.edos.clear();
    for (int i = 0; i <= 50; ++i) m.task.edos.push_back(-0.2 + 0.01 * i);
    bands::SETDOS(m.in, 1, 1, damp);
    const DosRecords r = split(engine::testing::read_file(m.in.dosfile));
    std::size_t at = 0;
    const auto head = record<double>(r.data, at, 14);
    EXPECT_EQ(head[6], 1.0);  // lmax of site 1
    EXPECT_EQ(head[7], 0.0);  // lmax of site 2
    ++at;
    EXPECT_EQ(record<int>(r.data, at, 3), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(record<int>(r.data, at, 3), (std::vector<int>{4, 4, 2}));
    const TwoLevel coupled{ep, eb, t}, ligand_pair{eb, ep, t};
    auto lorentz = [damp](double x) { return damp / (kPi * (x * x + damp * damp)); };
    for (int i = 0; i <= 50; ++i) {
        const double x = m.task.edos[static_cast<std::size_t>(i)] - m.in.mu;
        const auto energy = record<double>(r.data, at, 3);
        EXPECT_EQ(record<cplx>(r.data, at, 1)[0], cplx{});  // site 1, s
        const auto p = record<cplx>(r.data, at, 9);         // site 1, p: m = -1, 0, 1 fastest
        const auto ligand = record<cplx>(r.data, at, 1)[0];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                const double expected = a != b ? 0.0 : (a == 1 ? coupled(x, damp) : lorentz(x - ep));
                EXPECT_NEAR(std::abs(p[static_cast<std::size_t>(a + 3 * b)] - expected), 0.0, 1e-12 / damp) << a << b << " at " << x;
            }
        EXPECT_NEAR(ligand.real(), ligand_pair(x, damp), 1e-12 / damp);
        EXPECT_NEAR(energy[2], p[0].real() + p[4].real() + p[8].real() + ligand.real(), 1e-12 / damp);
    }
    EXPECT_EQ(at, r.data.size());
}

// The control echo of the Dos(E) file, and a degenerate mesh replaced by
// mu + emin - 0.1 .. mu + emax + 0.1 over the model's eigenvalues.
TEST(ClusterDos, DegenerateMeshIsReplacedAroundTheModelLevels) {
    ShellWithLigand m(1, 1);
    m.level(1, 1, 0.1);
    m.level(2, 1, -0.05);
    m.bond(1, 1, 0.05);
    m.task.nenrdos = 4;
    m.task.edos.assign(5, 0.0);
    bands::SETDOS(m.in, 0, 1, 0.01);
    const double R = std::sqrt(0.075 * 0.075 + 0.0025), lo = 0.2 + 0.025 - R - 0.1, hi = 0.2 + 0.025 + R + 0.1;
    ASSERT_EQ(m.task.edos.size(), 5u);
    for (int i = 0; i <= 4; ++i) EXPECT_NEAR(m.task.edos[static_cast<std::size_t>(i)], lo + i * (hi - lo) / 4.0, 1e-15);
    const auto head = split(engine::testing::read_file(m.in.dosfile)).head;
    ASSERT_EQ(head.size(), 9u);
    EXPECT_EQ(head[0], " <FILE=DOSFILE,INPUT=MODERN>");
    EXPECT_EQ(head[1], std::string(52, '*'));
    EXPECT_EQ(head[2], " <SECTION=CTRL>              ! CONTROL PARAMETERS:");
    EXPECT_EQ(head[3], " nEnrDOS=    4                ! Energy mesh for Dos(E)                ");
    EXPECT_EQ(head[6], " WbndDOS= 0.5000000E+00       ! Effective bandwidth for the mesh      ");
    EXPECT_EQ(head[7], " MeshDOS= Linear              ! Frequency mesh: linear/log            ");
    for (int k : {3, 4, 5, 6, 7}) EXPECT_EQ(head[static_cast<std::size_t>(k)].size(), 70u) << head[static_cast<std::size_t>(k)];
    double emin = 0.0, emax = 0.0;
    ASSERT_TRUE(kernels::read_first_double(head[4].substr(9), emin));
    ASSERT_TRUE(kernels::read_first_double(head[5].substr(9), emax));
    EXPECT_NEAR(emin, lo, 1e-7);
    EXPECT_NEAR(emax, hi, 1e-7);
    EXPECT_EQ(head[8], " <SECTION=DATA>              ! DOS  DATA:");
}

// No file and no new mesh unless the method is imp and RUNMODE asks for the
// DOS task; a broadening that is not above 0 would divide by zero at a
// pole and stops naming where it came from.
TEST(ClusterDos, WritesOnlyForTheImpurityMethodsDosTaskAndNeedsABroadening) {
    for (const auto& [method, dos] : {std::pair{4, 1}, std::pair{3, 0}}) {
        ShellWithLigand m(1, 1);
        m.in.method = method;
        m.task.tasks.dos = dos;
        m.task.edos.assign(1001, 0.0);
        bands::SETDOS(m.in, 0, 1, 0.01);
        EXPECT_FALSE(fs::exists(m.in.dosfile)) << method << " " << dos;
        EXPECT_EQ(m.task.edos.back(), 0.0);
    }
    for (double damp : {0.0, -0.01}) {
        ShellWithLigand m(1, 1);
        const auto stop = engine::testing::run_until_stop([&] { bands::SETDOS(m.in, 0, 1, damp); });
        ASSERT_TRUE(stop.stopped) << damp;
        EXPECT_NE(stop.printed.find("shell l = 0 of atom 1"), std::string::npos) << stop.printed;
        EXPECT_NE(stop.printed.find("HUBFILE model.hub, gloc damsig"), std::string::npos) << stop.printed;
        EXPECT_FALSE(fs::exists(m.in.dosfile));
    }
}

// The file of each shell: the DOSFILE itself with one correlated shell,
// else its name with the shell number; shells are counted over the
// correlated atoms with orbitals, within an atom by l.
TEST(ClusterDos, FileNameCarriesTheShellNumber) {
    struct Case {
        int ncrl, icrl;
        const char* name;
    };
    for (const Case& c : {Case{1, 7, "x.dos"}, Case{3, 2, "x.dos2"}, Case{12, 10, "x.dos10"}, Case{2, 99, "x.dos99"}})
        EXPECT_EQ(bands::cluster_dos_file("x.dos", c.ncrl, c.icrl), fs::path(c.name)) << c.ncrl << " " << c.icrl;
    for (int ncrl : {1, 120}) {
        const auto stop = engine::testing::run_until_stop([&] { (void)bands::cluster_dos_file("x.dos", ncrl, 100); });
        ASSERT_TRUE(stop.stopped);
        EXPECT_EQ(stop.message, "<SETDOS> :: ICRL > 99 NOT READY");
    }

    // Atoms: 1 correlated d and p; 2 not correlated; 3 correlated but
    // without orbitals; 4 correlated s and f.
    zivazo::IniSettings ini;
    ini.natom = ini.nsort = 4;
    ini.is = {1, 2, 3, 4};
    ini.sorts.resize(4);
    for (int s = 0; s < 4; ++s) ini.sorts[static_cast<std::size_t>(s)].lmaxb = s == 2 ? -1 : 3;
    bands::ClusterDosInputs in;
    in.ini = &ini;
    in.correlated_atom = [](int a) { return a != 2; };
    in.correlated_shell = [](int l, int a) { return (a == 1 && (l == 1 || l == 2)) || (a == 2 && l == 0) || (a == 3) || (a == 4 && (l == 0 || l == 3)); };
    struct Shell {
        int l, atom, icrl;
    };
    for (const Shell& s : {Shell{1, 1, 1}, Shell{2, 1, 2}, Shell{0, 4, 3}, Shell{3, 4, 4}, Shell{0, 2, 0}, Shell{0, 1, 0}})
        EXPECT_EQ(bands::cluster_shell_number(in, s.l, s.atom), s.icrl) << "l " << s.l << " atom " << s.atom;
}

}  // namespace
