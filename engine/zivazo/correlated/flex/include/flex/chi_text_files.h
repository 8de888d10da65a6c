#pragma once
// The per-q susceptibility text files CHIFILE, SPFFILE, INTFILE and HIIFILE:
// CHI_WRITECHI turns the frequency records of one q index into a file (and
// prints the spin representations of every shell pair to the run output),
// CHI_READCHI turns a file back into records.

#include "chiq/chi_rotchi.h"
#include "orbitlabels/orbit_labels.h"
#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"
#include "susceptibility/chi_record_files.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace flex {

using susceptibility::RecordKind;

struct ChiTextSetup {
    const susceptibility::ChiChannels* channels = nullptr;
    chiq::PairShells rotation;  // the shells and frames CHI_ROTCHI turns
    int inpharm = 2, outharm = 2, inpsys = 2, outsys = 2;
    double filters = 0.0;
    int lwave = 0;
    std::vector<double> wchi;                            // 0..nomgchi
    std::function<std::string(int atom, int l)> state;   // 15-character state label of a shell
    zivazo::ComponentNames names = zivazo::make_component_names();
    // wint and chii made in the run (flag 1): the matrix of the kind from
    // the chi0 matrix of `arrays` (CHI_INVCHII).
    std::function<void(RecordKind, susceptibility::ChiArrays&)> derive;
};

// CHI_WRITECHI.  Nothing when the kind's flag in `arrays` is 0.  The file
// is written to a temporary name beside `path` and renamed over it.  For
// spfl, `etanorm` holds (lwave + 1)^2 + 1 norms.
void CHI_WRITECHI(RecordKind kind, int iq, const std::array<double, 3>& q, const std::filesystem::path& path,
                  const ChiTextSetup& setup, susceptibility::ChiArrays& arrays,
                  const susceptibility::ChiRecordFiles& records, const std::vector<double>& etanorm = {});

// CHI_READCHI.  Nothing when the kind's flag is 0.  A missing file stops
// with "<CHI_READCHI> :: FILE MUST EXIST!", a missing section with
// "<READCHI_CHIQ> :: SECTION=<word> MUST EXIST!".  A frequency more than
// 1e-5 off the mesh, a block header of other shells or spins than the
// run's, an element line where a header stands (a file written with
// filters > 0), or a value that cannot be read stops naming the file, the
// line and the value.  For spfl the file's norms replace `etanorm`.
void CHI_READCHI(RecordKind kind, int iq, const std::filesystem::path& path, const ChiTextSetup& setup,
                 susceptibility::ChiArrays& arrays, const susceptibility::ChiRecordFiles& records,
                 std::vector<double>* etanorm = nullptr);

// The shells and pair numbers CHI_ROTCHI turns, from the channel table
// (which must outlive the result); `frames` gives the input and output
// frames of the shell (atom, l).
chiq::PairShells pair_shells(const susceptibility::ChiChannels& channels, int norbs,
                             const std::function<std::pair<chiq::ShellFrame, chiq::ShellFrame>(int atom, int l)>& frames);

// The task word of a kind: "chi0", "spfl", "wint", "chii".
const char* task_word(RecordKind kind);

}  // namespace flex
