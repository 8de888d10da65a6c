#pragma once
// The files of a fluctuation-exchange run: the output file and the numbered
// scratch files of the set-up (CHI_STORAGE), and what the SetChi step builds
// before the loop: the per-q file names with their existence checks and the
// per-q scratch names.  (The numbering of the correlated orbital pairs is
// the channel table of the chi step, susceptibility::ChiChannels.)

#include "flex/flex_task.h"
#include "flex/ihi_file.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace flex {

// The refusals of the set-up that need the run's settings: the q range
// against the q list (NQPNT, or NKIRR for a self-energy run) and, for the
// exchange tasks (getjey, chijey, setjhi, rotjey, rotjhi), two spin channels.
void check_storage(const FlexTask& task, int NQPNT, int NKIRR, int nspin);

// The OUTFILE of the run: empty for "stdout" (any case), else the outfile
// value followed by IQMIN for one q-point, the project's ".out" for the
// whole list, the outfile value followed by QRANGE_LABEL otherwise.
std::string outfile_name(const std::string& outfile, const std::string& project, const FlexTask& task);

// The input files of a flex run as CHI_STORAGE checks them: for each kind,
// in the order ini, str, scs, hub, hop, ihi, (enr), qup, pol, pnt, grp, the
// path project.code and the state (2 when INPINFO names the code, else 0).
// A missing file that the run needs (ini, str, hub, ihi and pnt always; scs
// for the LMTO methods 1 and 2; hop for the tight-binding method 4; qup,
// pol and grp when INPINFO names them) prints the three lines under
// "Terminated in <STORAGE>::" and ends the run.  ENRFILE: an "auto" value
// needs project.enr ("<STORAGE>:: ENRFILE SHOULD EXIST"); none, with a
// weight mesh other than the tetrahedron mesh, is only noted.
struct StorageFile {
    std::string code, path;
    int state = 0;
};
std::vector<StorageFile> storage_inputs(const std::string& INPINFO, const std::string& project, int method,
                                        const IhiSettings& ihi, bool weight_mesh_differs,
                                        const std::function<bool(const std::string&)>& exists = {});

// The 99 numbered scratch names of the set-up: dir + project + ".scr" + NN
// and the range tail ("q" IQMIN for one q-point, nothing for the whole list,
// "q" QRANGE_LABEL otherwise).
std::vector<std::string> storage_scratch_names(const std::string& dir, const std::string& project,
                                               const FlexTask& task);

// The per-q names of the eight kinds and their checks: a kind flagged 1
// whose file exists, or flagged 2 whose file is missing, ends the run with
// "<SETCHI>:: CHIFILE EXIST, DELETE IT !" or "<SETCHI>:: CHIFILE DOES NOT
// EXIST   !" (the kind named); the local index 0 of a local run must not
// exist.  `exists` asks the file system (a test may answer instead).
struct QFileNames {
    std::array<std::vector<std::string>, QFILE_KINDS> names;  // index q; empty where not built
    const std::string& at(int kind, int q) const {
        return names[static_cast<std::size_t>(kind)][static_cast<std::size_t>(q)];
    }
};
QFileNames q_file_names(const FlexTask& task, const IhiSettings& ihi, int NQPNT, int NKIRR,
                        const std::function<bool(const std::string&)>& exists = {});

// SCRATCH_NAME_TABLE: unit u = 1..99 and q = 0..max(NQPNT, NKIRR): dir,
// project, ".", "scr", UU, "k", Q, and the tail (none for the whole list,
// QRANGE_LABEL otherwise, "q" and IQMIN for one q-point).
struct ScratchNameTable {
    int nq = 0;
    std::vector<std::string> names;  // (u - 1) + 99 q
    const std::string& at(int u, int q) const { return names[static_cast<std::size_t>(u - 1 + 99 * q)]; }
};
ScratchNameTable scratch_name_table(const std::string& dir, const std::string& project, const FlexTask& task,
                                    int NQPNT, int NKIRR);

}  // namespace flex
