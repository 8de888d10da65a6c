#pragma once
// The phonon mode's control strings: PHN_CTRLINF checks INPINFO and cuts
// RUNMODE into the run task, the q-point label, the upper frequency and the
// task string; RunTask turns the task string into the perturbations the run
// computes and the run's task label.

#include <string>
#include <vector>

namespace phonons {

struct PhononControl {
    int MODE = -1;        // fstart 1, rstart 2, update 3, dynmat 4, epimat/rmtmat 5
    int RMTFLAG = 0;      // 1 for rmtmat
    std::string QVEC;     // q-point label, at most 10 characters
    std::string OMEGAHI = "0.0thz";  // upper frequency with its unit
    std::string TASKSTR;  // at most 60 characters
    std::string TASKLBL;  // the task label, at most 10 characters; empty for none
};

// INPINFO may hold ini, str, scs, hub, lrt and pnt; both strings are left
// folded and without blanks, the mode words blanked in RUNMODE.  The fields
// that become parts of file names (QVEC, OMEGAHI) must not hold '/', '..'
// or wildcards.
void PHN_CTRLINF(std::string& INPINFO, std::string& RUNMODE, PhononControl& c);

// The response iterations of each perturbation, (IPOL -1..1, atom 1..natom):
// entry (ipol + 1) + 3 (atom - 1).
struct PerturbationTable {
    int natom = 0;
    std::vector<int> iterations;
    int& at(int ipol, int atom) { return iterations[static_cast<std::size_t>(ipol + 1 + 3 * (atom - 1))]; }
    int at(int ipol, int atom) const { return iterations[static_cast<std::size_t>(ipol + 1 + 3 * (atom - 1))]; }
};

// RunTask: clears the entries the task does not name; a task that names no
// perturbation at all stops the run.
void RunTask(PhononControl& c, PerturbationTable& ptbtask);

}  // namespace phonons
