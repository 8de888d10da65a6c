#pragma once
// The eigenvector files (PSIFILE, PSKFILE) that a DMFT pass writes in place
// of the band pass's: the records are written beside the pass's scratch and
// replace the kept file only once the post pass has written them all, so
// that a stopped run leaves the band pass's file as it was.

#include "dmft/lattice_pass.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace potpar {
class RecordFile;
}
namespace bands {
struct PanelBasis;
}

namespace dmft {

struct SphereSumInputs;

class StateFiles {
public:
    // One kept file: its path, the suffix of its scratch records and the
    // states n = first..last each of its records holds.
    struct Kept {
        std::string path, scratch_suffix;
        int first = 1, last = 0;
    };
    // `record_values(first, last)`: the complex values of one record;
    // `records`: how many records the files hold.
    StateFiles(const std::string& scratch_prefix, std::vector<Kept> kept,
               const std::function<std::int64_t(int first, int last)>& record_values, std::int64_t records);
    ~StateFiles();
    StateFiles(const StateFiles&) = delete;
    StateFiles& operator=(const StateFiles&) = delete;

    bool empty() const { return files_.empty(); }
    std::vector<std::string> scratch_paths() const;
    // write(file, first, last) for each file in turn.
    void write(const std::function<void(potpar::RecordFile&, int first, int last)>& write);
    // The records as the kept files; the scratch records are gone after.
    void save();

private:
    struct Open {
        Kept kept;
        std::unique_ptr<potpar::RecordFile> records;
    };
    std::vector<Open> files_;
};

// The record of the DMFT states n = first..last of the LMTO methods at the
// point and slot of the last band step: the right screened heads, bare
// heads, tails and extra-state components, then the same four of the left
// vectors (conjugated), each block looping state, spin, [orbital spin],
// tail energy, atom, orbital.  The first three blocks are the band pass's
// coefficient record of the same states.
std::int64_t lmto_state_record_values(const bands::PanelBasis& basis, const PassSizes& z, int first, int last);
void write_lmto_state_record(PassContext& c, const SphereSumInputs& in, potpar::RecordFile& f, std::int64_t record,
                             int first, int last);

// The record of the tight-binding method: the right orbital components of
// the states, then the conjugate-left ones, each looping state, spin,
// [orbital spin], orbital.
std::int64_t tight_binding_state_record_values(const PassSizes& z, int first, int last);
void write_tight_binding_state_record(const PassContext& c, potpar::RecordFile& f, std::int64_t record, int first, int last);

// The record number of point k at frequency slot iw.
inline std::int64_t state_record(const PassSizes& z, int k, int iw) {
    return static_cast<std::int64_t>(z.nkx) * iw + k;
}

}  // namespace dmft
