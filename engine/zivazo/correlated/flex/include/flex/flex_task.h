#pragma once
// The task of a fluctuation-exchange run: its run keyword, which of the
// per-q files it makes or reads, and the q range it works on.

#include <string>

namespace flex {

inline constexpr int TASK_CHI = 1;    // susceptibility run: the whole loop, chi step
inline constexpr int TASK_FILES = 2;  // file set-up run: stops after SetChi
inline constexpr int TASK_LOCAL = 3;  // local run: stops after SetLoc
inline constexpr int TASK_FLEX = 4;   // self-energy run: the whole loop, FLEX step

// File-use flags: 0 not used, 1 made by this run, 2 read from an existing file.
struct FlexTask {
    std::string keyword;  // the run keyword, the first six characters of RUNMODE
    int TASK_CODE = -1;
    int ICHI = 0, ISPF = 0, IINT = 0, IHII = 0, IJEY = 0, IJHI = 0, ISIG = 0, IPAI = 0;
    int ILAM = 0;     // spflam
    int ISIGMAI = 0;  // sigmai
    int IQMIN = -1, IQMAX = -1, NQTOT = -1;
    std::string QRANGE_LABEL;  // IQMIN "to" IQMAX, each to the digit count of NQTOT

    // The exchange tasks, which need two spin channels.
    bool exchange() const { return IJEY > 0 || IJHI > 0; }
};

// CHI_CTRLINF.  INPINFO (folded, squeezed) may name only ini, str, scs,
// hop, hub, ihi, pnt and grp.  RUNMODE, folded and squeezed, begins with one
// of the 22 run keywords and holds the q range after its first "+":
// IQMIN "to" IQMAX "from" NQTOT.  A missing part, a number that is no
// integer, a negative NQTOT or a bound with more digits than NQTOT (the
// per-q file names would collide) ends the run naming RUNMODE.
FlexTask CHI_CTRLINF(std::string& INPINFO, std::string& RUNMODE);

// The q range against the q list the run has: 0..NQPNT, or 0..NKIRR for a
// self-energy run (its q-points are the irreducible k-points).  Stops naming
// RUNMODE when a bound lies outside.
void check_q_range(const FlexTask& task, int NQPNT, int NKIRR);

// The digit count INT_TO_CHARZ pads to.
int digit_count(int value);
// `value` with leading zeros to the digit count of `maxv`.
std::string zero_padded(int value, int maxv);

}  // namespace flex
