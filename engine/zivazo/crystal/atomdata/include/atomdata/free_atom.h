#pragma once
// The spherical free atom, solved self-consistently with the engine's radial
// solvers and exchange-correlation functionals: non-relativistic (mode 0),
// scalar-relativistic (mode 1) or with the spin-orbit term, one level per j
// (mode 2, the Dirac equation for the large component).  Rydberg units.

#include "radial/mesh.h"

#include <functional>
#include <string>
#include <vector>

namespace atomdata {

struct AtomLevel {
    int n = 1, l = 0;
    int j2 = -1;  // 2j in mode 2, −1 otherwise
    double occupation = 0.0;
    double energy = 0.0;  // eigenvalue (Ry)
};

struct FreeAtomSettings {
    int mode = 2;
    int ilda = 4;            // the engine's default functional
    // Modes 1 and 2: the local exchange with its relativistic correction, as
    // in the published relativistic free-atom tables.
    bool relativistic_exchange = true;
    double radius = 80.0;    // outer radius of the atom's mesh (bohr)
    int nrad = 1000;         // even
    double h = 0.0175;       // step of the mesh variable
    int max_iterations = 300;
    double tolerance = 1e-10;  // on the change of rV between iterations, relative to 2Z
};

struct FreeAtom {
    int z = 0;
    int mode = 0;
    std::vector<AtomLevel> levels;
    radial::RadialMesh mesh;
    std::vector<double> rho;  // electrons per bohr³ on the mesh
    std::vector<double> rv;   // −r V(r) of the self-consistent potential
    // Total energy and its parts (Ry).
    double total = 0.0, kinetic = 0.0, nuclear = 0.0, hartree = 0.0, xc = 0.0;
    // ∫ v_xc (3ρ + r ρ') d³r, the change of E_xc under uniform scaling:
    // the virial theorem reads 2T + E_nuc + E_H + this = 0.
    double xc_scaling = 0.0;
    int iterations = 0;
    double virial_ratio() const { return (2.0 * kinetic + nuclear + hartree + xc_scaling) / kinetic; }
};

// Levels of the ground state of Z: per (n, l) in modes 0 and 1; in mode 2
// one level per j, l >= 1 split in proportion to 2j + 1.
std::vector<AtomLevel> atom_levels(int z, int mode);

// Solves the atom; throws std::runtime_error naming the element and level
// when a level cannot be found or the iteration does not settle.
FreeAtom solve_free_atom(int z, std::vector<AtomLevel> levels, const FreeAtomSettings& settings);

// The density at radius r (interpolated on the atom's mesh; 0 outside it).
double density_at(const FreeAtom& atom, double r);

}  // namespace atomdata
