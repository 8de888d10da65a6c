#pragma once
// SUP_WRIPDS, the PhnDos step of the supra run: the phonon count and density
// of states on an energy mesh and, per atom, the symmetrised partial density
// of states in the three spherical components of its displacement (PDSFILE).

#include "runcontrol/file_table.h"
#include "supercond/phonon_frequencies.h"
#include "supercond/supra_storage.h"
#include "tetrahedra/band_pass.h"

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace supercond {

// One operation of the crystal's point group: the l = 1 block of its Wigner
// matrix (rows and columns m = -1, 0, 1, by columns) and the atom each atom
// goes to (from 1).
struct PointOperation {
    std::array<std::complex<double>, 9> D{};
    std::vector<int> atom;
};

struct CellSorts {
    std::vector<int> is;                 // sort of every atom, from 1
    std::vector<std::string> names;      // per sort
};

struct PhononMesh {
    tetrahedra::TetraGrid grid;
    tetrahedra::CellCorners corners{};
    int bzint = 1;
};

// The PDSFILE output unit, kept from call to call (THz at first).
struct DosFileState {
    int unit = 4;
};

void SUP_WRIPDS(const PhononSpectrum& spectrum, const PhononMesh& mesh, const std::vector<PointOperation>& group,
                const CellSorts& sorts, const SupraResultFile& file, const std::vector<zivazo::OutputUnit>& units,
                DosFileState& state);

}  // namespace supercond
