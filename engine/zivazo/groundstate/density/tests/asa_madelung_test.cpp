// The atomic-sphere boundary sums on small synthetic Madelung records: the
// monopole term in closed form, the shell moments, the dipole background,
// and a record too short for the pair.

#include "density/asa_madelung.h"

#include "../../../crystal/lattice/tests/lattice_fixture.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "scfsetup/gaunt_tables.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace density {
namespace {

constexpr double PI = 3.141592653589793;

struct AsaCase {
    testing::Cell cell;
    scfsetup::GauntTables tables;
    AsaInputs in;
    Moments m;
};

AsaCase make_case(int lmax, double smt, double sasa, std::vector<cplx> record) {
    AsaCase c{testing::make_cell({smt}, lmax, 1, 1, 100, 0.04), scfsetup::MAKEGNT(2 * lmax + 2), {}, {}};
    c.in.layout = &c.cell.layout;
    c.in.comps = &c.cell.comps;
    c.in.SMT = {smt};
    c.in.SASA = {sasa};
    c.in.RWS = 2.7;
    c.in.gaunt = &c.tables.GAUNT;
    const scfsetup::GauntTables* t = &c.tables;
    c.in.dfcoef = [t](int k, int a, int b) { return t->dfcoef(k, a, b); };
    c.in.pair_record = [record](int, int) { return record; };
    c.m.allocate(c.cell.comps.NLMC, 1, 1, 1);
    return c;
}

TEST(AsaMadelung, MonopoleSumInClosedForm) {
    std::vector<cplx> record(9, 0.0);
    record[0] = {0.37, 0.0};
    AsaCase c = make_case(0, 2.2, 2.2, record);
    c.m.qmom_mt(0, 0, 0, 0) = -0.8;
    POT_ASAMADEL(c.in, c.cell.rho, c.m);
    // −G(0;00,00) DF(0,0,0) D0 F w Q with G = Y00, DF = −4√π, F = (S/2)(S/RWS), w = √(4π)/S².
    EXPECT_NEAR(std::abs(c.m.qlm(0, 0, 0, 0) - 0.37 * std::sqrt(4 * PI) * -0.8 / 2.7), 0.0, 1e-14);
    EXPECT_EQ(c.m.qlm(1, 0, 0, 0), cplx(0.0));  // SASA = SMT: no shell
}

TEST(AsaMadelung, ShellMomentsUseTheBoundaryDensity) {
    std::vector<cplx> record(9, 0.0);
    record[0] = 1.0;
    AsaCase c = make_case(0, 2.0, 2.5, record);
    for (int i = 0; i <= 100; ++i) c.cell.rho.RHO_MT(i, 0, 0, 0, 0) = 0.1 * i;  // boundary value 10
    POT_ASAMADEL(c.in, c.cell.rho, c.m);
    const double shell = std::sqrt(4 * PI) * 10.0 * (std::pow(2.5, 3) - 8.0) / 3.0;
    EXPECT_NEAR(std::abs(c.m.qlm(1, 0, 0, 0) - std::sqrt(4 * PI) * shell / 2.7), 0.0, 1e-12);
}

TEST(AsaMadelung, DipoleBackgroundIsOnTheDiagonalOnly) {
    AsaCase c = make_case(1, 2.0, 2.0, std::vector<cplx>(25, 0.0));
    const int c1 = c.cell.comps.component(2, 0), c2 = c.cell.comps.component(4, 0);
    c.m.qmom_mt(c1, 0, 0, 0) = 0.5;  // (1, −1) only
    POT_ASAMADEL(c.in, c.cell.rho, c.m);
    const double S = 2.0, rws = 2.7;
    const double F = S / 2 * std::pow(S / rws, 3), w = 1 / S / 3 * std::sqrt(4 * PI) / S / 3;
    EXPECT_NEAR(std::abs(c.m.qlm(0, c1, 0, 0) + 3 * S * S * S * S / (rws * rws * rws) * w * 0.5), 0.0, 1e-14);
    EXPECT_EQ(c.m.qlm(0, c2, 0, 0), cplx(0.0));
    (void)F;
}

TEST(AsaMadelung, ShortRecordStops) {
    AsaCase c = make_case(1, 2.0, 2.0, std::vector<cplx>(9, 0.0));  // orders up to 2, 4 are needed
    const engine::testing::Stopped st = engine::testing::run_until_stop([&] { POT_ASAMADEL(c.in, c.cell.rho, c.m); });
    EXPECT_TRUE(st.stopped);
    EXPECT_NE(st.printed.find("holds 9 values, 25 are needed"), std::string::npos) << st.printed;
}

}  // namespace
}  // namespace density

namespace density {
namespace {

// The Madelung file the Strmsh step writes for the cell g (its lists made
// here), in dir.
std::filesystem::path write_madelung_file(const lattice::LatticeInput& g, lattice::LatticeLists& lists,
                                          const std::filesystem::path& dir) {
    engine::testing::CapturedOutput quiet;
    lists = lattice::VECGEN(g);
    lattice::StrmshSetup s;
    s.geometry = &g;
    s.lists = &lists;
    s.NDIV = s.NDIC = {2, 2, 2};
    s.EK = {{{-0.3, 0.0}}};
    s.XKP = {{{0, 0, 0}}};
    s.madelung = dir / "case.mad";
    lattice::STRMSH(s);
    return s.madelung;
}

// The lattice's own Madelung file of an fcc cell read through the adapter:
// the monopole sum of one charged sphere against its closed form with the
// fcc Madelung sum of the file.
TEST(AsaMadelung, RecordsOfTheLatticeMadelungFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("asa_madelung_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    lattice::LatticeInput g = lattice::fixture::cell(lattice::fixture::fcc(), {{0, 0, 0}}, 1, 1, 0);
    g.PAR = 2.0;
    lattice::LatticeLists lists;
    const fs::path file = write_madelung_file(g, lists, dir);
    lattice::MadelungReader reader(file, g, lists);
    AsaCase c = make_case(0, 1.3, 1.3, {});
    c.in.pair_record = madelung_pair_records(reader, lists, file.string());
    c.m.qmom_mt(0, 0, 0, 0) = 0.6;
    POT_ASAMADEL(c.in, c.cell.rho, c.m);
    const double d0 = reader.read(0)[0].real();
    EXPECT_NEAR(std::abs(c.m.qlm(0, 0, 0, 0) - d0 * std::sqrt(4 * PI) * 0.6 / 2.7), 0.0, 1e-12);

    // A pair outside the file stops the run naming the file.
    const engine::testing::Stopped st = engine::testing::run_until_stop([&] { c.in.pair_record(1, 0); });
    fs::remove_all(dir);
    EXPECT_TRUE(st.stopped);
    EXPECT_NE(st.printed.find("Madelung file " + file.string()), std::string::npos) << st.printed;
}


// Ionic crystals of two spheres with charges +q and -q, the lattice's own
// Madelung file: the boundary sum of each sphere is sqrt(4 pi) times the
// potential of all the other charges, -alpha Q_i / R0 with the published
// Madelung constants of rock salt and caesium chloride (R0 the
// nearest-neighbour distance).  A factor of the lattice constant or of the
// sphere radius out of place would show at once.
TEST(AsaMadelung, IonicCrystalsGiveTheirMadelungConstants) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        lattice::Mat3 a;
        std::vector<lattice::Vec3> tau;
        double par, nn, alpha;  // nn: nearest-neighbour distance in units of par
    };
    const Case cases[] = {
        {"NaCl", lattice::fixture::fcc(), {{0, 0, 0}, {0.5, 0, 0}}, 10.6, 0.5, 1.747564594633},
        {"CsCl", lattice::fixture::sc(), {{0, 0, 0}, {0.5, 0.5, 0.5}}, 7.7, std::sqrt(3.0) / 2, 1.762674773070},
    };
    for (const Case& k : cases) {
        const fs::path dir = fs::temp_directory_path() / ("asa_ionic_" + std::to_string(::getpid()) + k.name);
        fs::create_directories(dir);
        lattice::LatticeInput g = lattice::fixture::cell(k.a, k.tau, 0, 0, 0);
        g.PAR = k.par;
        lattice::LatticeLists lists;
        const fs::path file = write_madelung_file(g, lists, dir);
        lattice::MadelungReader reader(file, g, lists);
        const double det = k.a[0][0] * (k.a[1][1] * k.a[2][2] - k.a[1][2] * k.a[2][1]) -
                           k.a[0][1] * (k.a[1][0] * k.a[2][2] - k.a[1][2] * k.a[2][0]) +
                           k.a[0][2] * (k.a[1][0] * k.a[2][1] - k.a[1][1] * k.a[2][0]);
        const double rws = std::cbrt(3.0 * std::abs(det) * std::pow(k.par, 3) / (4.0 * PI * 2.0));
        testing::Cell cell = testing::make_cell({rws, rws}, 0, 1, 1, 100, 0.04);
        scfsetup::GauntTables tables = scfsetup::MAKEGNT(2);
        AsaInputs in;
        in.layout = &cell.layout;
        in.comps = &cell.comps;
        in.SMT = in.SASA = {rws, rws};
        in.RWS = rws;
        in.gaunt = &tables.GAUNT;
        in.dfcoef = [&tables](int a, int b, int c) { return tables.dfcoef(a, b, c); };
        in.pair_record = madelung_pair_records(reader, lists, file.string());
        Moments m;
        m.allocate(cell.comps.NLMC, 2, 1, 1);
        const double q = 0.7;
        m.qmom_mt(0, 0, 0, 0) = q;
        m.qmom_mt(0, 1, 0, 0) = -q;
        POT_ASAMADEL(in, cell.rho, m);
        fs::remove_all(dir);
        const double r0 = k.nn * k.par;
        EXPECT_NEAR(m.qlm(0, 0, 0, 0).real(), std::sqrt(4 * PI) * -k.alpha * q / r0, 1e-9) << k.name;
        EXPECT_NEAR(m.qlm(0, 0, 1, 0).real(), std::sqrt(4 * PI) * k.alpha * q / r0, 1e-9) << k.name;
    }
}

}  // namespace
}  // namespace density

namespace density {
namespace {

// The example's NiO cell (two Ni spheres of 2.69132 bohr, two O spheres of
// 2.11426 bohr, a = 7.88 bohr), two spins: the boundary amplitudes of every
// sphere against the fields of point charges summed by Ewald's method
// (tests/ewald_point_charges.py, which prints the values below).  A field
// phi_ext = sum c_lm r^l Y_lm about a site, in charge/bohr, is the Rydberg
// potential 2 phi_ext (e^2 = 2) of an electron, so the amplitude of (l, m)
// is i^(-l) S^l c_lm.  The cases break the cubic symmetry, so monopole,
// dipole and quadrupole fields all enter, and the two sorts' radii differ
// from the Wigner-Seitz radius: a sign, a factor 2, a radius or a Rydberg
// factor out of place shows in every row.
TEST(AsaMadelung, PointChargeFieldsOfAnIonicCrystal) {
    namespace fs = std::filesystem;
    struct Moment {
        int atom, lm;  // 0-based atom, lm = l(l+1)+m+1
        cplx q;
    };
    struct Case {
        const char* name;
        int lmax;                                 // of the amplitudes checked
        std::vector<Moment> moments;
        std::vector<std::vector<cplx>> expected;  // per atom, lm = 1 .. (lmax+1)^2
        double tol;
    };
    const double sqrt4pi = std::sqrt(4 * PI), rni = 2.69132, ro = 2.11426;
    // Excess electrons on the four spheres (a neutral set).
    const Case charges{"charges", 2, {{0, 1, -0.7}, {1, 1, -1.1}, {2, 1, 0.5}, {3, 1, 1.3}},
                       {{{1.257858922, 0}, {-0.155537996, 0.155537996}, {0, 0.219963944}, {-0.155537996, -0.155537996},
                         {0, 0.027708455}, {0.027708455, 0.027708455}, {0, 0}, {-0.027708455, 0.027708455}, {0, -0.027708455}},
                        {{1.572323653, 0}, {0.155537996, -0.155537996}, {0, -0.219963944}, {0.155537996, 0.155537996},
                         {0, -0.027708455}, {-0.027708455, -0.027708455}, {0, 0}, {0.027708455, -0.027708455}, {0, 0.027708455}},
                        {{-1.100626557, 0}, {-0.061094140, 0.061094140}, {0, 0.086400162}, {-0.061094140, -0.061094140},
                         {0, -0.034200182}, {-0.034200182, -0.034200182}, {0, 0}, {0.034200182, -0.034200182}, {0, 0.034200182}},
                        {{-1.729556018, 0}, {0.061094140, -0.061094140}, {0, -0.086400162}, {0.061094140, 0.061094140},
                         {0, 0.034200182}, {0.034200182, 0.034200182}, {0, 0}, {-0.034200182, 0.034200182}, {0, -0.034200182}}},
                       1e-8};
    // A dipole p = 0.2 along z on the first O: its moment sqrt(4 pi) i^(-1)
    // p Y_10(z) / S (the pair of charges of the script differs from a point
    // dipole by about 2e-6 relative).
    const cplx dipole{0.0, -sqrt4pi * 0.2 * std::sqrt(3 / (4 * PI)) / ro};
    const Case dipoles{"dipole", 1, {{2, 3, dipole}},
                       {{{-0.035390585, 0}, {0, 0}, {0, 0.018861840}, {0, 0}},
                        {{0.035390585, 0}, {0, 0}, {0, 0.018861840}, {0, 0}},
                        {{0, 0}, {0.009042640, -0.009042640}, {0, 0.014817406}, {0.009042640, 0.009042640}},
                        {{0, 0}, {-0.009042640, 0.009042640}, {0, 0.014817416}, {-0.009042640, -0.009042640}}},
                       5e-7};

    const fs::path dir = fs::temp_directory_path() / ("asa_nio_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const lattice::Mat3 a = {lattice::Vec3{0.5, 0.5, 1}, lattice::Vec3{0.5, 1, 0.5}, lattice::Vec3{1, 0.5, 0.5}};
    lattice::LatticeInput g = lattice::fixture::cell(a, {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0}, {1, 0.5, 0}}, 2, 2, 2);
    g.PAR = 7.88;
    lattice::LatticeLists lists;
    const fs::path file = write_madelung_file(g, lists, dir);
    lattice::MadelungReader reader(file, g, lists);
    testing::Cell cell = testing::make_cell({rni, ro}, 2, 2, 1, 100, 0.04, 2);
    scfsetup::GauntTables tables = scfsetup::MAKEGNT(6);
    AsaInputs in;
    in.layout = &cell.layout;
    in.comps = &cell.comps;
    in.SMT = in.SASA = {rni, ro};
    in.RWS = std::cbrt(3.0 * 0.5 * std::pow(7.88, 3) / (4.0 * PI * 4.0));
    in.gaunt = &tables.GAUNT;
    in.dfcoef = [&tables](int k, int l1, int l2) { return tables.dfcoef(k, l1, l2); };
    in.pair_record = madelung_pair_records(reader, lists, file.string());

    for (const Case& k : {charges, dipoles}) {
        Moments m;
        m.allocate(cell.comps.NLMC, 4, 2, 1);
        // Unequal shares of the two spins: the sums are linear spin by spin.
        for (const Moment& q : k.moments) {
            const int c = cell.comps.component(q.lm, q.atom);
            m.qmom_mt(c, q.atom, 0, 0) = 0.3 * q.q;
            m.qmom_mt(c, q.atom, 1, 0) = 0.7 * q.q;
        }
        POT_ASAMADEL(in, cell.rho, m);
        for (int atom = 0; atom < 4; ++atom)
            for (int lm = 1; lm <= (k.lmax + 1) * (k.lmax + 1); ++lm) {
                const int c = cell.comps.component(lm, atom);
                const cplx sum = m.qlm(0, c, atom, 0) + m.qlm(0, c, atom, 1);
                const cplx want = k.expected[static_cast<std::size_t>(atom)][static_cast<std::size_t>(lm - 1)];
                EXPECT_NEAR(std::abs(sum - want), 0.0, k.tol) << k.name << " atom " << atom + 1 << " lm " << lm << ": " << sum;
                // No shells: the atomic spheres are the muffin-tin spheres.
                EXPECT_EQ(m.qlm(1, c, atom, 0) + m.qlm(1, c, atom, 1), cplx(0.0)) << k.name;
            }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace density
