#pragma once
// ENGINE_FILE_TABLE: the engine's run-wide data about files and constants:
// the names of the control and abort files, the scratch and atomic-data
// locations, the unit numbers of the standard streams, the default names of
// every file kind, the element symbols, the output-unit table and the book of
// memory held in large arrays.

#include "engine/memory_book.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zivazo {

// Unit numbers whose use run control fixes.  Any other channel belongs to the
// subsystem that opens it.
inline constexpr int INPUT_FILE_UNIT = 1;   // keyword files read and rewritten
inline constexpr int OUTFILE_UNIT = 2;      // OUTFILE when the run asks for one
inline constexpr int RESULT_UNIT = 3;       // result and task files
inline constexpr int CONTROL_UNIT = 100;    // the control file
inline constexpr int ABORT_UNIT = 102;      // the abort file

// Names the engine keeps in 130-character fixed-length settings; longer
// values are refused rather than cut, since a cut name could address another
// file.
inline constexpr int NAME_LENGTH = 130;
inline constexpr int NAME_LIMIT = NAME_LENGTH - 1;  // the 130th character stays blank

// Directory the atomic-data prefixes point to before the command line sets them.
inline constexpr std::string_view DEFAULT_ATOMIC_DATA_DIR = "/usr/share/sorvane/";

struct OutputUnit {
    std::string label;  // "eV ", "K  ", "rsm", "THz"
    double factor;      // multiplies a value in eV
};

// The file kinds of one group: codes (default names) in declaration order.
struct FileGroup {
    std::string name;
    std::vector<std::string> codes;
};

struct EngineFileTable {
    std::string CONTROL_NAME;
    std::string ABORT_NAME;
    std::string SCRATCH_DIR;
    std::string STR_PREFIX;
    std::string RAT_PREFIX;
    std::string LMT_PREFIX;
    std::string DEN_PREFIX;

    int OUTPUT_UNIT = 6;
    int PRINT_UNIT = 6;
    int INPUT_UNIT = 5;
    int TERMINAL_UNIT = 5;
    int CODE_LENGTH = 3;

    engine::MemoryBook memory;  // large arrays held now and at the peak, for the step lines

    double ZERO_LIMIT = 0.0;
    std::array<int, 4> element_sizes{};         // integer, real, 4-byte kind, complex
    std::array<std::string, 2> spin_labels;     // "up", "dn"
    std::vector<std::string> element_symbols;   // 0..104, two characters each
    std::vector<OutputUnit> output_units;       // set with the superconductivity group

    std::vector<FileGroup> groups;              // main first, then the mode groups
    bool unit_numbers_set = false;
};

// Start-up defaults and the names of the main group; run once by the shell
// before the command-line values are written.
void SET_DEFAULTS(EngineFileTable& table);

// The group initialisers, in their fixed order: names of the models, atoms,
// linear-response, superconductivity (with the output-unit table), qmc, flex
// and floquet groups, then the unit numbers.  Run first by the main program.
void INIT_FILE_GROUPS(EngineFileTable& table);

// The smallest power of ten (10^-25 .. 10^1) that still changes 1.0.
double compute_zero_limit();

// "e " for 0, chemical symbols for 1..102 in lower case, "lw" for 103, "??"
// for 104 and anything else.
std::string_view element_symbol(int atomic_number);

// The group named `group` ("main", "models", "atoms", "linear response",
// "superconductivity", "qmc", "flex", "floquet"), or nullptr.
const FileGroup* find_group(const EngineFileTable& table, std::string_view group);

// Identifier of a file kind as messages and headers name it: "ini" -> "INIFILE".
std::string file_identifier(std::string_view code);

// A run's file of a kind: the trimmed project string, "." and the trimmed code.
std::string file_name(std::string_view project, std::string_view code);

// The case name of a project string: the trimmed string after its last '/'.
std::string case_name(std::string_view project);

// A scratch file of the run: the scratch folder, the case name and `suffix`
// (".bnd", ".scr07").  A project string with a folder ("/path/case") keeps
// the run's own files in that folder, while its scratch files stay in the
// scratch folder.
std::string scratch_file_name(std::string_view scratch_dir, std::string_view project, std::string_view suffix);

}  // namespace zivazo
