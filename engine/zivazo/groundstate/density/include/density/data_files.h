#pragma once
// RHOFILES and POTFILES: the density and potential arrays of a run and their
// files.  Each call takes a file action (WHAT: 'D' delete, 'R' read, 'W'
// write, other letters nothing) and an array action (MEM: 'A' allocate and
// reset, 'D' release, other letters nothing), performed in the order delete,
// allocate, read or write, release.
//
// A file is written to a temporary name and renamed over the old one.  A
// file is read into local data first and checked against the run (counts of
// atoms, sorts, spins and blocks, the sorts of the atoms, the meshes and
// radii, the kept harmonics, the positions, the plane waves); only when it
// fits are the density or potential arrays filled.  Nothing read replaces a
// setting of the run: the linearisation data and the Fermi energy of the
// file are returned for the callers that map a stored density.  A density
// text read again byte for byte (the loop reads each iteration's file twice)
// reuses the content of its first reading, still checked against the run.

#include "density/density_file.h"
#include "density/representation.h"
#include "engine/memory_book.h"
#include "scfsetup/radial_meshes.h"

#include <filesystem>

namespace density {

struct DataFileRun {
    std::filesystem::path path;
    const Layout* layout = nullptr;
    const SiteComponents* comps = nullptr;
    const scfsetup::RadialMeshes* meshes = nullptr;
    // The structure, plane-wave and linearisation values of the run; its
    // count, mesh and array members are filled from the layout and arrays.
    DensityFileContent frame;
    engine::MemoryBook* book = nullptr;
    // The layout RHOFILES writes; both are read.
    DensityLayout density_layout = DensityLayout::version2;
};

// The values of a read file that are not arrays of the run (for callers
// that need them: the linearisation settings and the Fermi energy).
struct FileExtras {
    int nkap = 0;
    std::vector<int> lmaxt, lmaxb, mnu, mqn;
    std::vector<double> enu, dnu;
    double chem = 0.0;
};

FileExtras RHOFILES(const DataFileRun& run, char what, char mem, DensityArrays& d);
FileExtras POTFILES(const DataFileRun& run, char what, char mem, PotentialArrays& p);

// What the texts kept for a read of the same bytes hold (the last density
// and potential file written or parsed, with their contents), for the
// memory book of the loop that keeps them.
std::size_t kept_file_bytes();

// Both files read through the shared data-group parser, not yet checked
// against a run.  A damaged file (one that ends early, holds an unreadable
// or non-finite value, or a count out of range) stops the run in the name of
// RHOFILES or POTFILES, naming the file, the line and the group.
// counts_only: the first group alone.
DensityFileContent parse_data_file(const std::string& text, const std::string& path, DataFileKind kind,
                                   bool counts_only = false);

}  // namespace density
