#pragma once
// The inputs of the space-group and k-mesh steps as every mode's set-up
// builds them from its settings and structure.

#include "kmesh/makettr.h"
#include "scfsetup/space_group_setup.h"
#include "settings/ini_settings.h"
#include "structure/structure_record.h"
#include "taskfiles/task_shared.h"

#include <vector>

namespace scfsetup {

// The l cut-off of the angular tables: one above every expansion of the run.
int angular_cutoff(const zivazo::IniSettings& ini);

// MAKEGRP's input: sorts, atoms, lattice, the group switches and the
// angular cut-off.
GroupInput group_input(const zivazo::IniSettings& ini, const zivazo::StructureRecord& str);

// MAKETTR's input for the settings' meshes over the reciprocal cell (k-grid
// kind 0), with the operations of the group found.
kmesh::KMeshInput kmesh_input(const zivazo::IniSettings& ini, const zivazo::StructureRecord& str, const GroupSetup& group);

// What the task-file readers take from the settings and the structure.
taskfiles::TaskReadContext task_read_context(const zivazo::IniSettings& ini, const zivazo::StructureRecord& str);

// The structure's high-symmetry lines in the form the task settings keep.
std::vector<taskfiles::SymmetryLine> structure_lines(const zivazo::StructureRecord& str);

}  // namespace scfsetup
