#pragma once
// READSTR: the run's crystal from STRFILE into the structure record, with
// the file written back in normalised form unless record 1 holds
// "overwrite=false".

#include "structure/structure_record.h"

#include <string>

namespace zivazo {

// Where the structure reader finds its files.
struct StructureFiles {
    std::string project;            // project string, blank-free
    std::string INPINFO;            // the input-file codes of the run
    std::string str_code = "str";   // STRFILE identifier
    std::string kov_code = "kov";   // KOVFILE identifier
    std::string str_prefix;         // atomic-data directory followed by "str."
};

// What the structure reader takes from the main settings.
struct StructureSettings {
    int natom = 0;     // atoms of the cell; sizes basis and atpos
    double par = 1.0;  // effective lattice parameter, atomic units
};

// Fills `str` or ends the run through TERMINATE.
void READSTR(const StructureFiles& files, const StructureSettings& settings, StructureRecord& str);

}  // namespace zivazo
