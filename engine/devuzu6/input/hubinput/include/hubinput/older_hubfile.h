#pragma once
// HUBFILE in the older engine's dialect: the reader frame with its section
// table, the section readers, the block writers, the rewrite and the echo.
// Every reader works on the file's records (rebuilt items land there) and
// stops the run through TERMINATE on an input error.

#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

#include "hubinput/older_hub_state.h"
#include "keyinput/records.h"

namespace devuzu6::hub {

using zivazo::Record;

// A section reader of the dialect: the records, the run, the state and the
// representation of this file (set by the ctrl reader, read by the others).
using SectionReader = std::function<void(std::vector<Record>&, const OlderHubInputs&, OlderHubState&, Representation&)>;

struct SectionEntry {
    std::string_view name;                  // "ctrl", "mats" (the eight sections), ...
    std::function<bool(int scheme)> wanted; // read for this scheme
    SectionReader read;
};

// The dialect's sections in the order READHUB reads them (the updater
// writes them in the same order).
const std::vector<SectionEntry>& older_section_table();

// READHUB: nothing unless the HUBFILE role flag is at least 1; otherwise the
// form check, every section of the table, the write-back with aligned
// comments and HUB_UPDATEHUB in mode 1.
void READHUB(const OlderHubInputs& in, OlderHubState& st);

void HUB_READHUB_CTRL(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep);
void HUB_READHUB_DMFT(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep);
void HUB_READHUB_CORR(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep);
void HUB_READHUB_MATS(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep);
void HUB_READHUB_CSYS(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep);
void HUB_READHUB_SIGW(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep);
void HUB_READHUB_SGMP(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep);
void HUB_READHUB_RAT(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep);

// The rational self-energy of a shell at the complex frequency z, as a set
// (packed length, 2 slots, 2 orbit sets) whose block l holds Sigma(z) in the
// engine's representation.  A singular z O - P stops the run.
std::vector<cplx> rational_self_energy(const OlderHubInputs& in, const OlderHubState& st, const Shell& shell, cplx z);

// The block writers: the lines of one section in the engine's output
// representation (harmonics yharm, each shell's output frame, nspin slots,
// norbs orbit sets); none when the run uses no HUBFILE or no shell is
// correlated.  HUB_PUTSIG takes the local-matrix code 1..8.
std::vector<std::string> HUB_PUTSIG(int code, const OlderHubInputs& in, const OlderHubState& st);
std::vector<std::string> HUB_PUTCSYS(const OlderHubInputs& in, const OlderHubState& st);
// selector 1 sigw, 2 delw
std::vector<std::string> HUB_PUTSIGW(int selector, const OlderHubInputs& in, const OlderHubState& st);
std::vector<std::string> HUB_PUTSGMP(const OlderHubInputs& in, const OlderHubState& st);
std::vector<std::string> HUB_PUTRAT(const OlderHubInputs& in, const OlderHubState& st);

// HUB_UPDATEHUB: mode 1 rewrites HUBFILE, mode 2 writes the hbr file, each
// in canonical form (replaced atomically); nothing when the file's role flag
// is 0.  Sections the dialect does not know are carried through unchanged.
void HUB_UPDATEHUB(int mode, const OlderHubInputs& in, const OlderHubState& st);

// HUB_ECHOHUB: the settings read, in the shape of a HUBFILE, line by line
// to `print` (the run's output unit).
void HUB_ECHOHUB(const OlderHubInputs& in, const OlderHubState& st, const std::function<void(std::string_view)>& print);

}  // namespace devuzu6::hub
