#pragma once
// Turning a stored density into the starting density of the current run:
// the sphere part interpolated onto the current radial meshes and mapped
// onto the current atoms, sorts and spins, the interstitial part folded onto
// the current plane waves, and the stored linearisation energies carried
// over; then the settings that depend on the stored density, and the files.

#include "density/density_file.h"
#include "density/representation.h"
#include "scfsetup/allowed_components.h"
#include "scfsetup/radial_meshes.h"
#include "scfsetup/structure_match.h"

#include <complex>
#include <string>
#include <vector>

namespace scfsetup {

using cplx = std::complex<double>;

// The starting density READSCF leaves: the run's density arrays (VSPH_FRZ
// holds the stored spherical potential, AUX_PW is never taken from a file)
// and the frozen-core copy of the mapped core density.
struct StartingDensity {
    density::DensityArrays rho;
    density::SphericalField RHO_CORFRZ;
    double chem = 0.0;
    int converged = -1;  // as the stored file's last record says (-1: not said)
};

// Allocates the arrays of the current structure, all zero.
void allocate_starting_density(StartingDensity& d, int nradmax, int nlmc, int natom, int nsort, int nspin, int norbs,
                               int nplw);

// Linearisation parameters of panel 1: (l, sort, k, spin), l = 0..lmax.
struct LinearisationTable {
    int lmax = 0, nsort = 0, nkap = 1, nspin = 1;
    std::vector<int> lmaxt, lmaxb;           // per sort
    std::vector<int> mnu, mqn;               // (l, sort, k)
    std::vector<double> enu, dnu;            // (l, sort, k, spin)
    std::size_t at(int l, int s, int k) const { return static_cast<std::size_t>(l + (lmax + 1) * (s + nsort * k)); }
    std::size_t at(int l, int s, int k, int spin) const {
        return static_cast<std::size_t>(l + (lmax + 1) * (s + nsort * (k + nkap * spin)));
    }
};

// What the current run holds beyond the matching data.
struct CurrentGrids {
    const RadialMeshes* meshes = nullptr;
    const AllowedComponents* components = nullptr;
    std::vector<int> lmaxv;                      // per sort
    std::array<int, 3> nfft{0, 0, 0};
    std::vector<lattice::Vec3> gplw;             // 0..NPLW
    std::array<double, 9> b{}, strain{};         // column by column
    double btoa = 1.0, ctoa = 1.0;
    std::vector<double> tau;                     // with displacements
};

// INI_READSCF_MTS, INI_READSCF and INI_READSCF_ENU on a parsed file.
void INI_READSCF_MTS(const StoredScf& file, const MappingTables& maps, const CurrentStructure& cur,
                     const CurrentGrids& grids, StartingDensity& rho);
// Returns the scheme used (the caller's "auto" becomes the scheme chosen).
int INI_READSCF(const StoredScf& file, const MappingTables& maps, const CurrentStructure& cur, const CurrentGrids& grids,
                int scheme, StartingDensity& rho);
void INI_READSCF_ENU(const StoredScf& file, const MappingTables& maps, LinearisationTable& lin, int lrwf);

// The run settings READSCF may change, and the files it writes.
struct ReadScfSettings {
    int method = 2;
    int kfrm = 0;                      // 2: keep the INIFILE Fermi energy
    std::vector<int> ispl;             // per sort
    std::vector<double> split;         // per sort, may be zeroed
    int lrwf = 2;
    double chem = 0.0;
    int scs_use = 0;                   // 1: the run writes SCFFILE back
    std::string scffile;               // the stored density
    std::string density_file;          // the run's density file
    // The layout both are written in (the older engine's has no VERSION=2).
    density::DensityLayout layout = density::DensityLayout::version2;
    bool same_layout_by_identity = false;  // READSCF_MATCH's rule for the same atom layout
    // A response run: the stored density must belong to this structure and
    // to a converged ground state, or the run stops naming what differs.
    bool response_start = false;
};

// The response run's check of the stored density: the structure, the
// radial meshes and the plane waves of the current run, and a ground state
// that converged.  Stops naming SCSFILE and the first thing that differs.
void check_response_start(const StoredScf& file, const CurrentStructure& cur, const CurrentGrids& grids);

// The density file of the current arrays.
density::DensityFileContent density_content(const CurrentStructure& cur, const CurrentGrids& grids,
                                            const LinearisationTable& lin, const StartingDensity& rho);

// READSCF: read, check, map, then adjust the settings and write the files.
// Nothing of the run changes before the whole file has been read and checked.
StartingDensity READSCF(ReadScfSettings& settings, const CurrentStructure& cur, const CurrentGrids& grids,
                      LinearisationTable& lin);

}  // namespace scfsetup
