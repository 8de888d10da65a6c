// Force runs of the plane-wave method: the staged zivazo as a child process
// on a temporary copy of the fcc Cu example and of a two-atom cubic cell of
// copper (the bcc structure described with two atoms), whose second atom is
// moved off its centre of inversion.  The forces the listing prints are
// checked against symmetry, against each other's sum rule and against the
// finite-difference derivative of the converged total energy of the same
// engine (tests/reference/displaced_cell_energies.txt, made by
// tests/reference/displaced_cell_energies.sh), and a two-atom cell of
// aluminium in the zone-boundary pattern against its own energies
// (displaced_al_cell_energies.txt and .sh beside them).

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// The copper example with the given INIFILE and STRFILE edits; returns the
// listing and the exit status.
std::pair<int, std::string> run_copper(const std::string& tag, const Edits& ini, const Edits& str) {
    Folder run(tag);
    copy_example(run, "cu", ini, str);
    EngineRun child(run, "cu", "cu.ctr");
    const int status = child.wait();
    return {status, child.out() + child.err()};  // the two streams, as one listing
}

// bcc copper as a simple-cubic cell of two atoms, at the volume per atom of
// the fcc example; `z` is the third coordinate of the second atom.  The
// sphere radius is fixed below the touching radius of every displacement
// used: the force is the derivative at fixed spheres, so the energies it is
// compared with must not carry a change of the radius.
Edits two_atom_cell(const std::string& z) {
    return {{"natom=1 ", "natom=2 "},
            {"  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0", "  1, 0, 0\n  0, 1, 0\n  0, 0, 1"},
            {" <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0",
             " <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0\n  1/2, 1/2, " + z}};
}
// The mesh, the FFT divisions and the expansions are the smallest for which
// the finite difference of the energies stays within a few per cent of its
// converged value (a 4x4x4 mesh or 16 divisions are 10 to 15 % off).
Edits two_atom_settings(const std::string& niter) {
    return {{"frcpul = none", "frcpul = full"}, {"natom = 1", "natom = 2"}, {"is(:) = 1", "is(:) = 1 1"},
            {"par0 = 6.822", "par0 = 5.4147"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"},
            {"nfft(:) = 24 24 24", "nfft(:) = 18 18 18"}, {"smts = ?", "smts = 2.25"},
            {"lmaxv = 6", "lmaxv = 4"}, {"lmaxt = 6", "lmaxt = 4"}, {"epsrho = 1.0e-6", "epsrho = 1.0e-5"},
            {"niter1 = 30", "niter1 = " + niter}};
}

// The z components of every force line with `label` in the last force
// block, one per atom, and of its sum-rule line.
struct ForceBlock {
    std::map<std::string, std::vector<std::array<double, 3>>> forces;
    std::map<std::string, std::array<double, 3>> sums;
};
ForceBlock last_force_block(const std::string& out) {
    ForceBlock b;
    const std::size_t at = out.rfind(" * CALCULATED FORCES AT THE CENTERS OF ATOMS");
    if (at == std::string::npos) return b;
    std::istringstream in(out.substr(at));
    auto xyz = [](const std::string& line) {
        std::array<double, 3> v{};
        std::size_t p = 0;
        for (int c = 0; c < 3; ++c) {
            p = line.find("=", p) + 1;
            v[static_cast<std::size_t>(c)] = std::stod(line.substr(p, 14));
        }
        return v;
    };
    for (std::string line; std::getline(in, line) && line.rfind(" ****", 0) != 0;) {
        if (line.size() > 15 && line.find(" FORCE: Fx=") == 8) b.forces[line.substr(3, 5)].push_back(xyz(line));
        if (line.size() > 15 && line.find(" SUMRL: Sx=") == 8) b.sums[line.substr(3, 5)] = xyz(line);
    }
    return b;
}

const std::vector<std::string> kFullModeForces = {"QIR 1", "QIR 2", "QIR 3", "HF+PL"};

// Atoms at centres of inversion feel no force: the fcc example (one atom)
// and the two-atom cubic cell (both atoms), in every formulation of the full
// mode.  Two iterations suffice: the symmetry holds in every iteration.
TEST(ZivazoForces, AtomsAtCentresOfInversionFeelNoForce) {
    struct Case {
        std::string tag;
        Edits ini, str;
        std::size_t atoms;
    };
    const std::vector<Case> cases = {
        {"fcc", {{"frcpul = none", "frcpul = full"}, {"niter1 = 30", "niter1 = 2"}}, {}, 1},
        {"cubic2", two_atom_settings("2"), two_atom_cell("1/2"), 2},
    };
    for (const Case& c : cases) {
        const auto [status, out] = run_copper(c.tag, c.ini, c.str);
        ASSERT_TRUE(status == 0 || status == 3) << c.tag << "\n" << out;
        EXPECT_EQ(out.find("is not available in this build."), std::string::npos) << out;
        // The core-relaxation variant belongs to the fast and the force-free
        // modes only.
        EXPECT_EQ(out.find("HF+CR"), std::string::npos) << c.tag;
        const ForceBlock b = last_force_block(out);
        // Each atom's panel breakdown ends with the rho-dot error estimate of
        // the energy-derivative density: a finite number, not zero (the
        // cubic sphere potential has l = 4 parts).
        std::size_t estimates = 0;
        const std::string mark = " * Int {dRho/dE*Vnmt}dr =";
        for (std::size_t at = out.find(mark, out.rfind(" * CALCULATED FORCES")); at != std::string::npos;
             at = out.find(mark, at + 1), ++estimates) {
            const double v = std::stod(out.substr(at + mark.size(), 14));
            EXPECT_TRUE(std::isfinite(v) && v != 0.0) << c.tag << " " << out.substr(at, 40);
        }
        EXPECT_EQ(estimates, c.atoms) << c.tag;
        for (const std::string& f : kFullModeForces) {
            ASSERT_EQ(b.forces.count(f), 1u) << c.tag << " " << f;
            ASSERT_EQ(b.forces.at(f).size(), c.atoms) << c.tag << " " << f;
            for (const auto& v : b.forces.at(f))
                for (double x : v) EXPECT_EQ(x, 0.0) << c.tag << " " << f;
        }
    }
}

// Each formulation `forms` in the last force block of a two-atom cell:
// atom `moved` feels the force `fd` of the energy's central difference along
// z (its sign, and within `rel` of it), the other atom the opposite force,
// neither a force across z, and the z forces sum to zero.
void expect_opposite_forces_of_the_energy_derivative(const ForceBlock& b, std::size_t moved, double fd,
                                                     const std::vector<std::string>& forms = kFullModeForces,
                                                     double rel = 0.1) {
    const std::size_t other = 1 - moved;
    for (const std::string& f : forms) {
        ASSERT_EQ(b.forces.count(f), 1u) << f;
        const auto& v = b.forces.at(f);
        ASSERT_EQ(v.size(), 2u) << f;
        EXPECT_GT(v[moved][2] * fd, 0.0) << f;
        EXPECT_NEAR(v[moved][2], fd, rel * std::abs(fd)) << f;
        EXPECT_NEAR(v[other][2], -v[moved][2], 1e-3 * std::abs(fd) + 1e-5) << f;
        for (std::size_t atom = 0; atom < 2; ++atom)
            for (std::size_t c = 0; c < 2; ++c) EXPECT_EQ(v[atom][c], 0.0) << f;
        EXPECT_LT(std::abs(b.sums.at(f)[2]), 1e-4) << f;
    }
}

// The second atom of the two-atom cell moved by 0.02 a along z.  The total
// energies of the converged runs with the atom at 0.51 a and 0.53 a (same
// settings, stored) give the force by central differences, -0.01419 Ry/bohr;
// every formulation of the full mode has the restoring sign and agrees with
// it to within 10 % (the run gives 7 % to 8 %: the Pulay terms leave out
// the change of the envelope functions with the band energy, and the
// difference quotient carries the k-mesh's noise).  The two atoms feel
// opposite forces.
TEST(ZivazoForces, DisplacedAtomForceIsMinusTheEnergyDerivative) {
    const std::map<std::string, double> ref = named_values(SORVANE_FORCE_REFERENCE);
    ASSERT_EQ(ref.count("energy.z0.51"), 1u);
    ASSERT_EQ(ref.count("energy.z0.53"), 1u);
    const double par = 5.4147;
    const double fd = -(ref.at("energy.z0.53") - ref.at("energy.z0.51")) / (0.02 * par);
    ASSERT_LT(fd, -1e-3);  // the displaced atom is pushed back

    const auto [status, out] = run_copper("displaced", two_atom_settings("30"), two_atom_cell("0.52"));
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(converged(out));
    expect_opposite_forces_of_the_energy_derivative(last_force_block(out), 1, fd);
}

// fcc aluminium as a tetragonal cell of two atoms, translations
// (1/2, 1/2, 0), (1/2, -1/2, 0) and (0, 0, 1) a, with the atoms at (0, 0, u)
// and (1/2, 0, 1/2 - u): the longitudinal zone-boundary (X) pattern, the
// two atoms moved by u in opposite senses.  The sphere radius is fixed
// below the touching radius of every u used (see two_atom_cell).
Edits aluminium_x_cell(const std::string& u, const std::string& half_minus_u) {
    return {{"natom=1 ", "natom=2 "},
            {"  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0", "  1/2, 1/2, 0\n  1/2, -1/2, 0\n  0, 0, 1"},
            {" <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0",
             " <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, " + u + "\n  1/2, 0, " + half_minus_u}};
}
const Edits kAluminiumSettings = {{"frcpul = none", "frcpul = full"}, {"natom = 1", "natom = 2"},
                                  {"is(:) = 1", "is(:) = 1 1"},       {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 6"},
                                  {"nfft(:) = 24 24 24", "nfft(:) = 18 18 24"}, {"smts = ?", "smts = 2.5"},
                                  {"lmaxv = 6", "lmaxv = 4"},         {"lmaxt = 6", "lmaxt = 4"}};

// The aluminium cell at u = 0.01 a.  The atom moved up is pushed down and
// the atom moved down is pushed up, by equal and opposite forces: the
// listing prints forces, the negative of the energy's gradient, atom by
// atom in the order of the STRFILE.  Along the pattern the energy changes
// by dE/du = -F1 + F2 = -2 F1, so the converged energies at u = 0.005 a and
// 0.015 a (same settings, stored) give F1 by central differences, -0.01445
// Ry/bohr (a 12x12x8 mesh gives 4 % more); every formulation of the full
// mode agrees with it to within 10 % (the run gives 6.8 % to 7.3 %, the
// same shortfall as copper's).  Smaller patterns are no test of the
// forces on this mesh: near the symmetric cell the tetrahedron weights'
// correction, which the total energy is not stationary against, leaves
// the forces 1.5e-3 to 2e-3 Ry/bohr off the energy's slope.
TEST(ZivazoForces, AluminiumZoneBoundaryPatternIsRestored) {
    const std::map<std::string, double> ref = named_values(SORVANE_AL_FORCE_REFERENCE);
    ASSERT_EQ(ref.count("energy.u0.005"), 1u);
    ASSERT_EQ(ref.count("energy.u0.015"), 1u);
    const double par = 7.65;
    const double fd = -(ref.at("energy.u0.015") - ref.at("energy.u0.005")) / (2 * 0.01 * par);
    ASSERT_LT(fd, -1e-3);  // the energy rises along the pattern

    Folder run("aluminium");
    copy_example(run, "al", kAluminiumSettings, aluminium_x_cell("0.01", "0.49"));
    EngineRun child(run, "al", "al.ctr");
    const int status = child.wait();
    const std::string out = child.out() + child.err();
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(converged(out));
    // Atom 1, at +u, pushed down; atom 2, at -u, pushed up.
    expect_opposite_forces_of_the_energy_derivative(last_force_block(out), 0, fd);
}

// fcc copper as its simple-cubic cell of four atoms, the first atom moved by
// 0.01 a along z.  Its folded bands lie a fraction of a mRy apart, and with
// the tetrahedron weights the loop does not converge; Gaussian weights
// converge it.  The converged energies at 0.005 a and 0.015 a (same
// settings, stored) give the force by central differences, -0.00979
// Ry/bohr; every formulation of the full mode agrees with it within 1
// mRy/bohr, the other atoms' z forces add up to the opposite of the moved
// atom's, and nothing acts across z.
TEST(ZivazoForces, DisplacedAtomOfASupercellFeelsTheEnergysSlope) {
    const std::map<std::string, double> ref = named_values(SORVANE_CU4_FORCE_REFERENCE);
    ASSERT_EQ(ref.count("energy.z0.005"), 1u);
    ASSERT_EQ(ref.count("energy.z0.015"), 1u);
    const double par = 6.822;
    const double fd = -(ref.at("energy.z0.015") - ref.at("energy.z0.005")) / (0.01 * par);
    ASSERT_LT(fd, -1e-3);  // the moved atom is pushed back

    const auto [status, out] = run_copper(
        "supercell",
        {{"frcpul = none", "frcpul = full"}, {"natom = 1", "natom = 4"}, {"is(:) = 1", "is(:) = 1 1 1 1"},
         {"bzint = Ttrs", "bzint = Gaus"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"},
         {"lmaxv = 6", "lmaxv = 4"}, {"lmaxt = 6", "lmaxt = 4"}, {"smts = ?", "smts = 2.35"},
         {"niter1 = 30", "niter1 = 60"}},
        {{"natom=1 ", "natom=4 "},
         {"  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0", "  1, 0, 0\n  0, 1, 0\n  0, 0, 1"},
         {" <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0",
          " <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0.01\n  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0"}});
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(converged(out));
    const ForceBlock b = last_force_block(out);
    for (const std::string& f : kFullModeForces) {
        ASSERT_EQ(b.forces.count(f), 1u) << f;
        const auto& v = b.forces.at(f);
        ASSERT_EQ(v.size(), 4u) << f;
        EXPECT_NEAR(v[0][2], fd, 1e-3) << f;
        double others = 0.0;
        for (std::size_t atom = 1; atom < 4; ++atom) others += v[atom][2];
        EXPECT_NEAR(others, -v[0][2], 1e-4) << f;
        for (std::size_t atom = 0; atom < 4; ++atom)
            for (std::size_t c = 0; c < 2; ++c) EXPECT_NEAR(v[atom][c], 0.0, 1e-10) << f;
    }
}

// The displaced two-atom cell on spinor orbitals without spin-orbit
// coupling has the plain run's bands, so every formulation of the full mode
// must give the plain run's forces.  The runs
// use every k-point of the mesh (lgroup = Unit): the spinor run keeps only
// the operations that leave a moment axis in place, and tetrahedra on a mesh
// reduced by another group weigh the states differently.  A multipole term
// summed spin by spin gave every two-spin run's "QIR 1" force 3 % short.
TEST(ZivazoForces, SpinorOrbitalsWithoutCouplingGiveThePlainRunsForces) {
    struct Case {
        std::string tag;
        Edits spin;
    };
    const std::vector<Case> cases = {
        {"plain", {}},
        {"spinor", {{"nspin = 1", "nspin = 2"}, {"norbs = 1", "norbs = 2"}, {"lmaxt = 4", "lmaxt = 4\nlsco = none"}}},
    };
    std::vector<ForceBlock> blocks;
    for (const Case& c : cases) {
        Edits ini = two_atom_settings("60");
        ini.push_back({"lgroup = Find", "lgroup = Unit"});
        ini.push_back({"ndiv(:) = 6 6 6", "ndiv(:) = 3 3 3"});
        ini.push_back({"epsrho = 1.0e-5", "epsrho = 1.0e-7"});
        ini.insert(ini.end(), c.spin.begin(), c.spin.end());
        const auto [status, out] = run_copper("spins-" + c.tag, ini, two_atom_cell("0.52"));
        ASSERT_EQ(status, 0) << c.tag << "\n" << out;
        EXPECT_TRUE(converged(out)) << c.tag;
        blocks.push_back(last_force_block(out));
    }
    // The Hellmann-Feynman form is first order in the density's residual
    // (1e-7 here), the QIR forms second order.
    for (std::size_t k = 1; k < cases.size(); ++k)
        for (const std::string& f : kFullModeForces) {
            ASSERT_EQ(blocks[k].forces.count(f), 1u) << cases[k].tag << " " << f;
            ASSERT_EQ(blocks[0].forces.count(f), 1u) << f;
            const double tol = f == "HF+PL" ? 1e-5 : 1e-6;
            for (std::size_t atom = 0; atom < 2; ++atom)
                EXPECT_NEAR(blocks[k].forces.at(f)[atom][2], blocks[0].forces.at(f)[atom][2], tol)
                    << cases[k].tag << " " << f << " atom " << atom + 1;
        }
}

// The displaced two-atom cell on spinor orbitals with the spin-orbit
// coupling scaled by 30, which takes a third off the force: the QIR forces
// against the central difference of the same runs' energies at 0.51 a and
// 0.53 a (displaced_cell_spin_orbit_energies.txt, made by
// displaced_cell_energies.sh --lsco 30).  They come 9.4 % short, against the
// plain cell's 7-8 % (the rest not traced); without the spin-flip blocks in
// the sphere's Pulay sums they were 61 % short.  HF+PL is not checked: its Hellmann-Feynman
// term takes the potential's gradient on the density, which has no part for
// the gradient of the spin-orbit operator (12.6 % short here).
TEST(ZivazoForces, DisplacedAtomWithSpinOrbitCouplingFeelsTheEnergysSlope) {
    const std::map<std::string, double> ref = named_values(SORVANE_SO_FORCE_REFERENCE);
    ASSERT_EQ(ref.count("energy.z0.51"), 1u);
    ASSERT_EQ(ref.count("energy.z0.53"), 1u);
    const double par = 5.4147;
    const double fd = -(ref.at("energy.z0.53") - ref.at("energy.z0.51")) / (0.02 * par);
    ASSERT_LT(fd, -1e-3);

    Edits ini = two_atom_settings("60");
    ini.insert(ini.end(), {{"nspin = 1", "nspin = 2"}, {"norbs = 1", "norbs = 2"}, {"lmaxt = 4", "lmaxt = 4\nlsco = 30"}});
    const auto [status, out] = run_copper("spin-orbit", ini, two_atom_cell("0.52"));
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(converged(out));
    expect_opposite_forces_of_the_energy_derivative(last_force_block(out), 1, fd, {"QIR 1", "QIR 2", "QIR 3"}, 0.12);
}

}  // namespace
