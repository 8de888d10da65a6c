#pragma once
// The mark of completed response iterations that closes a kept DROFILE and
// DPSFILE.  The files are rewritten many times within one iteration (the
// start, the starting gradients, the band pass's parts); only the density
// update that ends an iteration raises the count.  A run that starts from
// stored files (rstart, update, dynmat, epimat) takes a file only when its
// mark counts at least one completed iteration: files that an fstart left
// when it was stopped in its first iteration hold a start that is not yet
// whole (the perturbation's rigid part may be missing) and are refused.

#include "lrt_chi/record_stream.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace lrt_chi {

// The last record of a main response file: a tag and the count.
void write_completion_mark(RecordWriter& out, std::int32_t completed);

// The count of the file's mark; -1 when the file holds no mark (a file of
// another layout).  A file that cannot be read stops the run naming
// `routine` and the file.
int read_completion_mark(const std::filesystem::path& path, const std::string& routine);

// Refuses a stored file whose mark counts no completed iteration, naming
// the file kind (DROFILE, DPSFILE) and the file.
void require_completed_iteration(const std::filesystem::path& path, const std::string& kind, const std::string& routine);

}  // namespace lrt_chi
