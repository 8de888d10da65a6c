#pragma once
// Reading SCFFILE, the stored density a run starts from: header, control
// section and mapping subsections here, and the data section through the
// data-group parser the run's density file shares.  Everything read
// goes into local values that are checked against what they index before
// any of it is used; a file that does not fit stops the run naming the file,
// the line and the value.  Nothing here touches the run's settings.

#include "density/density_file.h"

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace scfsetup {

enum SchemeCode : int { SCHEME_AUTO = 0, SCHEME_CUST = 1, SCHEME_PLWS = 2, SCHEME_CELL = 3, SCHEME_SLAB = 4 };

// The counts of the current run that the mapping subsections are sized by.
struct CurrentCounts {
    int natom = 0, nsort = 0, nspin = 1, norbs = 1;
    std::array<int, 3> nfft{0, 0, 0};
};

// The "cust" maps as the subsections give them (only those asked for).
struct CustomMaps {
    std::vector<double> atom_map;           // (NATOM, NATOM_OLD) by columns
    std::vector<double> sort_map;           // (NSORT, NSORT_OLD)
    std::vector<double> spin_map_rho, spin_map_fld;  // (NSPIN, NSPIN_OLD)
    std::vector<std::complex<double>> spin_rot;      // (NSPIN, NORBS, NSPIN_OLD, NORBS_OLD, 0:NSORT)
    std::vector<std::array<int, 6>> int_rows;        // rows 1..n of INT_MAP
    int int_direction = 0;
};

struct StoredScf {
    std::string path;
    bool version2 = false;
    std::array<int, 4> scheme{SCHEME_AUTO, SCHEME_AUTO, SCHEME_AUTO, SCHEME_AUTO};  // MTS, INT, MAG, ROT
    CustomMaps custom;
    density::DensityFileContent stored;
};

// Parses the whole file.  Stops on: no data section within 100 lines of a
// version-2 file, a control value that is no word of its key, a missing or
// short "cust" subsection, "cint" intervals of different lengths, and any
// count, index or value of the data section that does not fit.
StoredScf read_scffile(const std::string& path, const CurrentCounts& current);

}  // namespace scfsetup
