#pragma once
// The state of one engine run: the file table, the three control lines, the
// chosen mode, the streams the run reads its answers from and writes its
// listing to, and the registered scratch files.  The run owns it; every
// routine of run control takes it by reference.

#include "engine/scratch_names.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_lock.h"

#include <array>
#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

namespace zivazo {

// Run modes (MODE_CODE); -1 while no mode has been chosen.
enum ModeCode : int {
    MODE_NONE = -1,
    MODE_MODELS = 1,
    MODE_ZIVAZO = 2,
    MODE_ATOMS = 3,
    MODE_PHONONS = 4,
    MODE_MAGNONS = 5,
    MODE_SUPRA = 6,
    MODE_QMC = 7,
    MODE_FLEX = 8,
    MODE_FLOQUET = 9,
};

// One atom sort as the final run report shows it.
struct HeadingSort {
    double radius = 0.0;
    std::array<int, 3> lmax{};
    bool relativistic = false;
    std::string name;  // 10 characters
};

// What PRINT_HEADING reports; filled by the settings readers.
struct HeadingData {
    double lattice_parameter = 0.0;
    double b_over_a = 1.0;
    double c_over_a = 1.0;
    std::vector<HeadingSort> sorts;
    int xc_code = 0;
    int gradient_code = 0;
    int relativity_code = 0;
    int spin_code = 1;
    // The lattice parameter, the axis ratios and the sphere radii in the
    // exponent form (E14.7) instead of the fixed form (F14.7).
    bool exponent_form = false;
};

struct RunState {
    EngineFileTable files;

    std::string project;  // blank-free, at most 130 characters
    std::string INPINFO;  // 130 characters, blank-padded
    std::string RUNMODE;  // 130 characters, blank-padded; rewritten by the mode choice
    int MODE_CODE = MODE_NONE;

    bool trace = false;   // INIFILE "trace=true"
    int lift = 3;         // run level

    HeadingData heading;
    engine::ScratchNames scratch;
    RunLock lock;  // held from the control file on

    // INPUT_UNIT: the control file while it is open, else the terminal.
    std::ifstream control;
    std::istream* terminal = nullptr;  // standard input unless a test sets it

    // OUTFILE, when a storage check opens one for the listing.
    std::string outfile_path;
    bool keep_outfile = false;
    std::ofstream outfile;

    bool input_is_terminal() const { return files.INPUT_UNIT == files.TERMINAL_UNIT; }
    std::istream& input();         // INPUT_UNIT
    std::ostream& print_unit();    // PRINT_UNIT: OUTFILE when open, else OUTPUT_UNIT
};

// Writes one line on PRINT_UNIT and flushes it.
void print_line(RunState& run, std::string_view line);

}  // namespace zivazo
