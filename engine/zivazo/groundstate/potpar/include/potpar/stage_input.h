#pragma once
// What the parameter stage of one band pass reads: the spherical potential
// and radial mesh of every sort, and the orbital set with its tail energies
// and screening constants.  Indices are 0-based (sort, tail energy, panel,
// spin; panel 0 the valence panel); orbital moments l keep their values.

#include "radial/mesh.h"
#include "radial/radial_solutions.h"
#include "settings/grid.h"

#include "lattice/screening.h"

#include <complex>
#include <span>
#include <vector>

namespace zivazo {
struct IniSettings;
}

namespace potpar {

using cplx = std::complex<double>;
using zivazo::Grid;

// The sphere of one sort: its logarithmic mesh (r_nrad = SMT) and, per spin,
// the spherical potential as −r·V(r) in Ry·bohr on points 0..nrad, 2Z at
// r = 0.  The band-mode driver fills it from the SCF set-up's meshes and the
// potential files; spherical_rv() turns the first harmonic component of a
// full potential into this form.
struct SortSphere {
    radial::RadialMesh mesh;
    std::vector<std::vector<double>> rv;  // [spin][i]
    radial::MeshView view() const { return {mesh.nrad, mesh.h, mesh.r, mesh.dr}; }
    double smt() const { return mesh.radius(); }
};

// The full potential in the sphere of one atom: per present harmonic e
// (e = 0 the spherical harmonic Y00), spin and spin block (0 spin-diagonal,
// 1 the spin-off-diagonal part used with spin-orbit coupling), the complex
// harmonic component of V itself in Ry on points 0..nrad, so that the
// spherical potential is Re v(i, 0, ..)/√(4π).
struct AtomPotential {
    int nrad = 0, nharm = 0, nspin = 1, nblock = 1;
    std::vector<int> harmonic_of;  // per L'' = l''(l''+1)+m'' (from 0): e, or −1 when absent
    std::vector<cplx> v;           // (i, e, spin, block), i fastest

    void allocate(int nrad_, int nharm_, int nspin_, int nblock_, int lmaxv);
    cplx& at(int i, int e, int spin, int block) { return v[index(i, e, spin, block)]; }
    cplx at(int i, int e, int spin, int block) const { return v[index(i, e, spin, block)]; }
    // The points 0..nrad of one component, neighbours in memory.
    const cplx* points(int e, int spin, int block) const { return v.data() + index(0, e, spin, block); }
    int harmonic(int L) const {
        return L < static_cast<int>(harmonic_of.size()) ? harmonic_of[static_cast<std::size_t>(L)] : -1;
    }

private:
    std::size_t index(int i, int e, int spin, int block) const {
        return static_cast<std::size_t>(i + (nrad + 1) * (e + nharm * (spin + nspin * block)));
    }
};

struct SphericalPotentialInput {
    std::vector<SortSphere> sorts;
    std::vector<AtomPotential> atoms;  // needed by the spin-orbit and non-muffin-tin terms
};

// −r·V from the component that stores √(4π)·(−r·V) of the spherical harmonic.
std::vector<double> spherical_rv(std::span<const cplx> component1);

struct SortOrbitals {
    int lmaxb = -1;   // basis l cut-off
    int lmaxt = -1;   // l cut-off of the one-centre expansions
    int lrtv = 1;     // radial mode: 0 non-relativistic, 1 scalar-relativistic
    double sasa = 0;  // atomic-sphere radius
    int natoms = 0;   // atoms of the sort
    double znuc = 0;  // nuclear charge
    double lsco = 0;  // scale of the spin-orbit coupling
    int lmaxv = -1;   // l cut-off of the potential
};

// How an orbital's linearisation energy is chosen.
enum EnuChoice : int { kFixedEnergy = 0, kFixedLogDerivative = 1, kBoundEnergy = 2, kBandCentre = 3 };

struct OrbitalSetup {
    int nspin = 1;
    int norbs = 1;     // 2: spin-orbit coupling (only with nspin = 2)
    int locpro = 0;    // local projection: 0 full sphere overlaps, 1 products of the φ coefficients
    int ovrmat = 0;    // 1: envelope integrals left out of the overlap
    // The mean energy in the relativistic mass of the spin-orbit integrals:
    // false, of the bra's tail energy at spin 1 and the ket's at the last
    // spin; true, of the ket's tail energy at both spins (the older engine).
    bool spin_orbit_ket_energy = false;
    int method = 2;    // 1 atomic spheres (adds the shell term), 2 plane waves
    int lmto = 1;      // structure constants: 1 bare, 2 screened at each k-point, 3 real-space screened
    int npan = 1;
    int nkapmax = 1;
    int lmaxtmax = 0;  // largest of all lmaxt and lmaxv
    int lmaxbmax = 0;
    double alat = 0;   // lattice parameter in use
    double avw = 0;    // average Wigner-Seitz radius
    std::vector<SortOrbitals> sorts;
    std::vector<int> atom_sort;  // sort of each atom
    std::vector<int> nkap;  // per panel
    Grid<cplx, 2> ek;       // (k, panel): κ² in Ry
    // (l 0..lmaxtmax, sort, k, panel)
    Grid<int, 4> mnu, mqn, orbclass, sbasis;
    Grid<int, 2> sortpan;   // (sort, panel): non-zero when the sort has basis orbitals there
    Grid<int, 4> atom_basis;  // (l, atom, k, panel) basis flags per atom; empty: the sort's flags
    Grid<cplx, 4> alpha;    // (l 0..lmaxtmax+1, sort, k, panel) screening constants
    Grid<cplx, 4> alphadot; // their energy derivatives, same shape

    int nsort() const { return static_cast<int>(sorts.size()); }
    int natom() const { return static_cast<int>(atom_sort.size()); }
    const SortOrbitals& sort_of_atom(int atom) const {
        return sorts.at(static_cast<std::size_t>(atom_sort.at(static_cast<std::size_t>(atom))));
    }
    bool is_basis(int l, int sort, int k, int pan) const {
        return l <= sorts[static_cast<std::size_t>(sort)].lmaxb && sbasis(l, sort, k, pan) != 0;
    }
    bool is_atom_basis(int l, int atom, int k, int pan) const {
        if (atom_basis.empty()) return is_basis(l, atom_sort.at(static_cast<std::size_t>(atom)), k, pan);
        return l <= sort_of_atom(atom).lmaxb && atom_basis(l, atom, k, pan) != 0;
    }
    // Sizes every table with zeros for the given counts.
    void allocate_tables();
};

// The orbital set of a run as READINI left it; the screening constants stay
// zero (the bare representation) until set from the screening step.
OrbitalSetup orbital_setup_from(const zivazo::IniSettings& ini, double avw);

// Takes the screening constants of the screening step (sorts and panels
// counted from 1 there) into the setup's tables; l above the step's range
// stays zero, as the step leaves every l above a sort's basis.
void set_screening_constants(OrbitalSetup& s, const lattice::ScreeningConstants& c);

}  // namespace potpar
