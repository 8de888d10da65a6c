#pragma once
// GRPFILE: the group a run found, written for the reader of the file and
// for later runs, or a group of the user's read back in place of the found
// one.  Only section grat is read; sections ctrl and elem describe the
// elements for people and for the band workbench.

#include "scfsetup/space_group_setup.h"

#include <string>

namespace scfsetup {

inline constexpr int GRPMODE_NONE = 0, GRPMODE_WRITE = 1, GRPMODE_READ = 2;

// The records of the file for the group (before the comments are aligned).
std::vector<std::string> grpfile_lines(const GroupSetup& g);

// Writes GRPFILE (replacing any file of that name atomically).
void write_grpfile(const std::string& path, const GroupSetup& g);

// Reads section grat and, once every value has been checked (element
// numbers present in the loaded rotation table, atom images and sorts, the
// mapping of every atom, the closure of the set), replaces the group of `g`.
// A file that fails a check stops the run naming the file, the record and
// the value; the group in memory is then untouched.
void read_grpfile(const std::string& path, GroupSetup& g, std::span<const int> is,
                  const std::vector<lattice::Vec3>& tau);

// The GRPFILE turn of MAKEGRP.
void grpfile_step(int grpmode, const std::string& path, GroupSetup& g, std::span<const int> is,
                  const std::vector<lattice::Vec3>& tau);

}  // namespace scfsetup
