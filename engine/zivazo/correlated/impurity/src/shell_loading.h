#pragma once
// One correlated shell taken out of the local matrix arrays and the
// local-frequency scratch into its impurity problem (rotated into the
// shell's output frame, assembled, changed into its representation) and
// put back.

#include "step_support.h"

#include "impurity/shell_frames.h"
#include "impurity/shell_problem.h"

namespace impurity::detail {

struct ShellView {
    CorrelatedShell shell;
    int rank = 0;  // of the shell's atom among the correlated atoms
    ShellFrame frame;
    TransformationPair pair;
    int code = 0;
    std::vector<std::vector<int>> labels;  // kstates of the runs
};

ShellView shell_view(const StepContext& c, const CorrelatedShell& sh, const std::vector<int>& atoms);

// Block l of the atom's slice of `set`, rotated in and assembled (times
// factor; occupation-type rotation when asked).
ShellMatrix load_static(const StepContext& c, const ShellView& v, const zivazo::hub::LocalSet& set, double factor = 1.0,
                        bool occupation = false);
// Disassembled, rotated back and copied into block l of the atom's slice.
void store_static(const StepContext& c, const ShellView& v, const ShellMatrix& m, zivazo::hub::LocalSet& set);

void load_poles(const StepContext& c, const ShellView& v, const std::vector<zivazo::hub::LocalSet>& sets, PoleMatrices& m,
                int count);
void store_poles(const StepContext& c, const ShellView& v, const PoleMatrices& m, std::vector<zivazo::hub::LocalSet>& sets,
                 int count);

// Which current-frequency array of the scratch records.
enum class FrequencyItem { sigma, delta, green };
zivazo::hub::LocalSet& item(StepContext& c, FrequencyItem which);

// Loads the frequency points 0..nfrq of the items into the meshes (pass 1).
void load_frequencies(StepContext& c, const ShellView& v, std::initializer_list<std::pair<FrequencyItem, MeshMatrix*>> items);
// Writes one item back into block l of every record (pass 2).
void store_frequencies(StepContext& c, const ShellView& v, FrequencyItem which, const MeshMatrix& m);

}  // namespace impurity::detail
