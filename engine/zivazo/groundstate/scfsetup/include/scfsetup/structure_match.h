#pragma once
// The correspondence between a stored structure and the current one: which
// stored atoms, sorts and spin components make up each current one, and
// how the stored magnetisation axis of each sort turns onto the current one.

#include "density/density_file.h"
#include "scfsetup/scffile_reader.h"

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace scfsetup {

// The current run as the matching sees it.  Matrices column by column; a
// holds the strained translations a1, a2, a3 (lattice units).
struct CurrentStructure {
    int natom = 0, nsort = 0, nspin = 1, norbs = 1;
    std::vector<int> is;                 // from 1
    std::vector<double> znuc, smt, axmag;  // per sort (axmag 3 per sort)
    std::vector<std::string> name;       // per sort
    bool smt_auto = false;
    double par = 1.0;
    std::array<double, 9> a{}, strain_inv{};
    std::vector<double> tau0;            // 3 per atom, strained, undisplaced
};

struct MappingTables {
    int natom = 0, nsort = 0, nspin = 1, norbs = 1;            // current
    int natom_old = 0, nsort_old = 0, nspin_old = 1, norbs_old = 1;
    std::vector<double> ATOM_MAP, SORT_MAP, SPIN_MAP_RHO, SPIN_MAP_FLD;  // by columns
    std::vector<std::complex<double>> SPIN_ROT;  // (nspin, norbs, nspin_old, norbs_old, 0:nsort)

    double atom_map(int i, int j) const { return ATOM_MAP[static_cast<std::size_t>(i + natom * j)]; }
    double sort_map(int s, int t) const { return SORT_MAP[static_cast<std::size_t>(s + nsort * t)]; }
    double spin_map_rho(int k, int kk) const { return SPIN_MAP_RHO[static_cast<std::size_t>(k + nspin * kk)]; }
    double spin_map_fld(int k, int kk) const { return SPIN_MAP_FLD[static_cast<std::size_t>(k + nspin * kk)]; }
    // All indices from 0; sort 0 is the interstitial, sorts 1..nsort the current sorts.
    std::complex<double> spin_rot(int k, int o, int kk, int oo, int sort) const {
        return SPIN_ROT[static_cast<std::size_t>((k + nspin * o) + nspin * norbs * ((kk + nspin_old * oo) + nspin_old * norbs_old * sort))];
    }
};

// READSCF_MATCH.  Atoms are matched by their positions in the unstrained
// cells, also when the two cells hold the same number of atoms; no
// association stops the run with the lines that advise deleting SCFFILE.
// With `same_layout_by_identity` (the older engine) a stored structure of
// the same atom and sort counts and the same atom-to-sort pointers maps
// atom i onto atom i and sort s onto sort s without comparing positions,
// so a density is carried onto the cell with a displaced atom.
MappingTables READSCF_MATCH(const StoredScf& file, const CurrentStructure& cur, bool same_layout_by_identity = false);

// The 4 x 4 map of the spin-density components (1,1), (2,1), (1,2), (2,2)
// that turns a magnetisation along `from` into one along `to`.
std::array<std::complex<double>, 16> spin_rotation(const std::array<double, 3>& to, const std::array<double, 3>& from);

}  // namespace scfsetup
