#pragma once
// BND_STORAGE: which files take part in a band-mode run and how, the task
// files it reads, its listing file and scratch names, and how far the run
// goes.  Results of an earlier run are kept: their writers replace them
// through a temporary name, so a run that fails leaves the last good files.

#include "bandmode/task_files.h"
#include "bands/task_settings.h"
#include "runcontrol/run_state.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bandmode {

// One file kind of the run: its path ("<project>.<code>") and its status
// (0 not used; otherwise as the kind's rule says, see band_storage.cpp).
struct BandFile {
    std::string path;
    int status = 0;
};

struct BandRunFiles {
    std::map<std::string, BandFile, std::less<>> kinds;
    std::vector<std::string> scratch;  // the numbered scratch names 01..99
    int output_level = -1;             // -1 nothing, 0 structure, 1 density, 4 bands

    int status(std::string_view code) const;
    const std::string& path(std::string_view code) const;
};

// The Fermi window of the first band panel.
struct FermiWindow {
    int nbfirst = 1, nblast = 0, nbcross = 0, nband = 0;
};

inline constexpr int LMTO_RSPACE = 3;
inline constexpr int LRT_SCHEME_LRTSCF = 1;

struct BandStorageInputs {
    int lmto = 1;                       // INIFILE "lmto": 1 bare, 2 screened, 3 rspace
    int lrt_scheme = 0;                 // LRTFILE scheme, 0 without LRTFILE
    int ndiv1 = 0, ndiw1 = 0;           // first divisions of the k-mesh and weights mesh
    TaskReadContext task_context;       // what the task-file readers need
    std::function<int()> hub_scheme;    // GET_HUBSCHEME: the HUBFILE scheme code
};

// OUTFILE at `path` as the run's print unit, kept when the run ends; an old
// copy is deleted (and the deletion listed) first.
void open_listing_file(zivazo::RunState& run, const std::string& path);

// "Terminated in <STORAGE>::", `text` followed by the file's path, and
// `last`; the run ends.
[[noreturn]] void storage_file_stop(std::string_view text, const std::string& path, std::string_view last);

// Expects INPINFO and RUNMODE as BND_CTRLINF leaves them.  Fills `files`,
// reads the requested task files into `task` (whose dirs the caller presets
// with the structure's lines), widens `window` for the tasks that need every
// band, opens OUTFILE as the print unit when asked, registers the scratch
// names, and sets `lift` (the run level) from what is requested.  Every
// refusal ends the run.
void BND_STORAGE(zivazo::RunState& run, const BandStorageInputs& in, FermiWindow& window, BandTaskSettings& task,
                 int& lift, BandRunFiles& files);

}  // namespace bandmode
