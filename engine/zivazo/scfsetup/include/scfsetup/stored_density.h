#pragma once
// Turning a stored density into the starting density of the current run:
// the sphere part interpolated onto the current radial meshes and mapped
// onto the current atoms, sorts and spins, the interstitial part folded onto
// the current plane waves, and the stored linearisation energies carried
// over; then the settings that depend on the stored density, and the files.

#include "density/density_file.h"
#include "scfsetup/allowed_components.h"
#include "scfsetup/radial_meshes.h"
#include "scfsetup/structure_match.h"

#include <complex>
#include <string>
#include <vector>

namespace scfsetup {

using cplx = std::complex<double>;

// The density arrays of the current run.  RHOCOR0 is the frozen-core copy
// (the one array also known as RHO_CORFRZ); RHOPLW2 is the auxiliary
// interstitial array, written to files and never taken from them.
struct DensityArrays {
    int nradmax = 0, nlmc = 0, natom = 0, nsort = 0, nspin = 1, norbs = 1, nplw = -1;
    std::vector<cplx> RHOMT, RHOPLW, RHOPLW2;
    std::vector<double> RHOCOR, VSPH, RHOCOR0;
    double chem = 0.0;
    bool rho_is_scf = false;

    void allocate(int nradmax_, int nlmc_, int natom_, int nsort_, int nspin_, int norbs_, int nplw_);
    // Indices: point i from 0, slot k, atom, sort, spin s and block b from 1.
    cplx& mt(int i, int k, int atom, int s, int b) {
        return RHOMT[static_cast<std::size_t>(i + (nradmax + 1) * ((k - 1) + nlmc * ((atom - 1) + natom * ((s - 1) + nspin * (b - 1)))))];
    }
    double& cor(int i, int sort, int s) { return RHOCOR[radial(i, sort, s)]; }
    double& vsph(int i, int sort, int s) { return VSPH[radial(i, sort, s)]; }
    cplx& plw(int g, int s, int b) { return RHOPLW[static_cast<std::size_t>(g + (nplw + 1) * ((s - 1) + nspin * (b - 1)))]; }
    cplx& plw2(int g, int s, int b) { return RHOPLW2[static_cast<std::size_t>(g + (nplw + 1) * ((s - 1) + nspin * (b - 1)))]; }

private:
    std::size_t radial(int i, int sort, int s) const {
        return static_cast<std::size_t>(i + (nradmax + 1) * ((sort - 1) + nsort * (s - 1)));
    }
};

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
                     const CurrentGrids& grids, DensityArrays& rho);
// Returns the scheme used (the caller's "auto" becomes the scheme chosen).
int INI_READSCF(const StoredScf& file, const MappingTables& maps, const CurrentStructure& cur, const CurrentGrids& grids,
                int scheme, DensityArrays& rho);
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
};

// The density file of the current arrays.
density::DensityFileContent density_content(const CurrentStructure& cur, const CurrentGrids& grids,
                                            const LinearisationTable& lin, DensityArrays& rho);

// READSCF: read, check, map, then adjust the settings and write the files.
// Nothing of the run changes before the whole file has been read and checked.
DensityArrays READSCF(ReadScfSettings& settings, const CurrentStructure& cur, const CurrentGrids& grids,
                      LinearisationTable& lin);

}  // namespace scfsetup
