#pragma once
// STORAGE: which files take part in a floquet run and in which direction,
// and the file system brought in line with that before the first step.

#include "runcontrol/run_state.h"

#include <functional>
#include <string>
#include <vector>

namespace zivazo {

// One file kind of the run: its full name ("<project>.<code>") and its
// in-use flag (0 not used; 1 named in RUNMODE, or for CONFILE and FTRFILE:
// to be created; 2 named in INPINFO, or: present and to be read).
struct FileUse {
    std::string name;
    int in_use = 0;
};

struct FloquetRunFiles {
    FileUse ini, str, flo, scs, hub, hop, pnt, grp, con, ftr, psk, out;
    int frs_task = 0, dos_task = 0, fat_task = 0;  // task switches
    std::vector<std::string> scratch;              // scratch names 1..99 at 0..98
};

// The band window of the main valence panel.
struct PanelWindow {
    int nbmin = 1, nbmax = 0, nbwin = 0, nbdim = 0;
};

// What the k-point task files ask for: generation mode (0 gbas, 1 auto or
// cube, 2 dirs, 3 klst), high-symmetry lines and listed k-points.  The
// caller presets `nlines` with the structure's lines; the task readers may
// change all three.
struct KPointRequest {
    int mode = 0;
    int nlines = 0;
    int nklist = 0;
};

// The readers of the Fermi-surface, density-of-states and fat-band task
// files, called when their task is requested.  An empty function reads nothing.
struct TaskFileReaders {
    std::function<void(KPointRequest&)> frs, dos, fat;
};

inline constexpr int LMTO_RSPACE = 3;

// Expects INPINFO and RUNMODE as CTRLINF leaves them.  Sets the names,
// flags and switches in `files`, deletes stale outputs and scratch files,
// registers the scratch names for the orderly stop, opens OUTFILE as the
// print unit when RUNMODE names it, and sets run.lift from the request.
// `window` is widened to all bands for the DOS and fat-band tasks.
// The settings keep their own copies of both: the mode's set-up carries
// run.lift and the window into them (IniSettings::lift and panel 0's
// nbmin, nbmax, nbwin) before TESTINP and ECHO_INIFILE, which read them there.
void STORAGE(RunState& run, int lmto, PanelWindow& window, KPointRequest& kpoints,
             const TaskFileReaders& readers, FloquetRunFiles& files);

}  // namespace zivazo
