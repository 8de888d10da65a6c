#pragma once
// ECHO_STRFILE: the structure record on the run log, laid out like a
// structure file with the values the calculation uses.

#include "structure/structure_record.h"

#include <ostream>
#include <span>
#include <string>

namespace zivazo {

// `atom_sorts` holds the 10-character sort name of each atom (entry i for
// atom i + 1); atoms beyond its end are tagged with blanks.
void ECHO_STRFILE(const StructureRecord& str, std::span<const std::string> atom_sorts,
                  std::ostream& out);

}  // namespace zivazo
