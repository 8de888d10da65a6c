#pragma once
// READSTR: the run's crystal from STRFILE into the structure record, with
// the file written back in normalised form unless record 1 holds
// "overwrite=false".

#include "calc/engine_calc.h"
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

// What sets the older engine's STRFILE apart from this engine's own; every
// switch defaults to this engine's form.
struct StructureDialect {
    // "overwrite=false" in record 1 keeps the file from being rewritten.
    bool overwrite_flag = true;
    // A first record without "input=modern" stops with "Structure file
    // STRFILE is not recoginized." under the reader's name.
    bool header_stop_names_file = false;
    // The first letter of rsys is compared as written: "C", "H", "A".
    bool system_letter_as_written = false;
    // Every ibrz other than 1 takes the zone section; a zone section without
    // lines falls back to the reciprocal vectors instead of stopping.
    bool zone_falls_back = false;
    // The two labels of a dirs line are the characters in columns 2 and 4
    // of its label record (else the characters around the record's last
    // "-" among columns 2 to 149).
    bool labels_in_columns_2_and_4 = false;
    // The texts of the expression evaluator's stops.
    CalcTexts calc_texts;
};

// Fills `str` or ends the run through TERMINATE.
void READSTR(const StructureFiles& files, const StructureSettings& settings, StructureRecord& str,
             const StructureDialect& dialect = StructureDialect{});

}  // namespace zivazo
