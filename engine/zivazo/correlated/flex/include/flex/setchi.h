#pragma once
// SETCHI, the SetChi step of both flex loops: the grid lines, the Sigma mesh
// as the frequency mesh of the DMFT loop, the per-q file names with their
// checks, the per-q scratch names with the stale files removed and, for a
// file set-up run, the file work its run keyword asks for.

#include "flex/flex_files.h"
#include "susceptibility/chi_record_files.h"

#include <functional>
#include <string>
#include <vector>

namespace flex {

using susceptibility::RecordKind;

// The three grid lines of the run output.
std::vector<std::string> grid_lines(const IhiSettings& ihi);

// The DMFT loop's mesh on the real axis: the Sigma points, each with the
// weight (w(N) - w(0)) / (N + 1), so that the weights add up to the width.
struct RealAxisMesh {
    std::vector<double> points, weights;
};
RealAxisMesh dmft_mesh(const IhiSettings& ihi);

struct SetchiResult;

// The file work of a file set-up run, step by step, through the routines of
// the files (each named as the log names it).
struct FileSetupSteps {
    std::function<void(RecordKind, int q)> read_chi;      // CHI_READCHI
    std::function<void(RecordKind, int q)> write_chi;     // CHI_WRITECHI
    std::function<void(const char* section, int q)> read_jey;   // CHI_READJEY "jnot", "jmat", "jchi"
    std::function<void(const char* section, int q)> write_jey;  // CHI_WRITEJEY "jchi"
    std::function<void()> spflams;                         // CHI_SPFLAMS
    std::function<void(int q)> delete_records;            // the four record files of q, mode "D"
    std::function<void()> write_ihi;                       // CHI_WRITEIHI
    // The step's names and scratch table, handed over before the file work.
    std::function<void(const SetchiResult&)> tables;
};
// For task code 2 only: per q of the range the files flagged 2 are read,
// rewritten in the output representation when it differs from the input
// one, the files flagged 1 made; then the coupling constants of spflam, the
// record files deleted and IHIFILE rewritten.
void file_setup_run(const FlexTask& task, const IhiSettings& ihi, const FileSetupSteps& steps);

struct SetchiResult {
    QFileNames names;
    ScratchNameTable scratch;
    RealAxisMesh mesh;
};
// The whole step: grid lines on the run output, names and checks, stale
// scratch files deleted (" DELETED !" on the log), and the file set-up run.
SetchiResult SETCHI(const FlexTask& task, const IhiSettings& ihi, int NQPNT, int NKIRR, const std::string& scratch_dir,
                    const std::string& project, const FileSetupSteps& steps);

}  // namespace flex
