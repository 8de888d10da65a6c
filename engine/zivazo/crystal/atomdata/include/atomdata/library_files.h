#pragma once
// The files of the atomic-data directory written from a solved free atom:
// the density file "den.<el>" and the default LMTO data file "lmt.<el>".

#include "atomdata/free_atom.h"
#include "atomdata/library_mesh.h"

#include <string>

namespace atomdata {

// "den.<el>": a title, then Z, the relativistic mode and 421, then the
// density (electrons per bohr³) at the library radii.
std::string density_file_text(const FreeAtom& atom);

// "lmt.<el>": the sort keys, the semicore and valence defaults and the
// configuration, one row per level (per j in mode 2: the third integer is
// 2j), with the free atom's eigenvalues as level energies.
std::string lmt_file_text(const FreeAtom& atom);

// The generator's log block of one element: total energy and eigenvalues.
std::string log_text(const FreeAtom& atom);

}  // namespace atomdata
