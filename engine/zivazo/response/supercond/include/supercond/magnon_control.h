#pragma once
// The magnon mode's control strings: MAG_CTRLINF checks INPINFO and cuts
// RUNMODE into the run task and the fields Qvector, OmegaHi, PTBtask and
// RunTask; MAG_RUNTASK turns RunTask and PTBtask into the (component,
// perturbation) pairs the run computes, the polarization basis and the task
// letters of the run's file names.

#include "supercond/linear_response_settings.h"

#include <array>
#include <string>
#include <string_view>

namespace supercond {

struct MagnonControl {
    int MODE = -1;  // fstart 1, rstart 2, eeimat 5
    std::string Qvector, OmegaHi, PTBtask;  // at most 10 characters each
    std::string RunTask;                    // at most 60 characters
    // Set by MAG_RUNTASK.
    std::string task_letters;               // at most 10 characters
    std::array<bool, 4> flags{};            // components -1, 0, 1, 2
    int pol_basis = 0;                      // 1 mnp, 2 xyz, 3 abc, 0 none given
};

// INPINFO may hold ini, str, scs, hub, lrt and pnt.  The fields that become
// parts of file names (Qvector, OmegaHi) must not hold '/', '..' or wildcards.
// A field that is missing or too long stops the run with lines that name
// `control` (the control file the RUNMODE line came from), the line and the
// field, and the form the line takes.
void MAG_CTRLINF(std::string& INPINFO, std::string& RUNMODE, MagnonControl& c,
                 std::string_view control = "the control file");

// After READLRT: sets the task letters, flags, basis, the labels and output
// basis of `lrt`, and clears the iteration limits of the pairs not asked
// for.  A PTBtask other than "all" or a perturbation number 1..nptb stops.
// A task the band structure cannot carry stops naming the task letters and
// `ini` (the INIFILE with nspin and norbs).
void MAG_RUNTASK(MagnonControl& c, int nspin, int norbs, LinearResponseSettings& lrt,
                 std::string_view ini = "INIFILE");

}  // namespace supercond
