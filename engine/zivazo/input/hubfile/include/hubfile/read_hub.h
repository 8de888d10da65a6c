#pragma once
// HUBFILE, the correlated-electron input file: the reader frame and its
// section readers, in the order the frame calls them.  Every reader works on
// the file's records (rewritten items land there) and stops the run through
// TERMINATE on a fatal input error.

#include "hubfile/hub_state.h"
#include "keyinput/records.h"

#include <string>
#include <vector>

namespace zivazo::hub {

// The whole read: format line, every section, and (unless record 1 holds
// "overwrite=false") the rewrite of HUBFILE with every setting explicit.
void HUB_READHUB(const HubRunInputs& in, HubState& st);

// GET_HUBSCHEME: the scheme code of HUBFILE's ctrl key "scheme" (0 lda,
// 1 lda+c, 2 lda+u, 3 ima, 4 rat, 5 rea, 6 guz), read without changing the
// file; a missing file or a word of no scheme stops the run.
int GET_HUBSCHEME(const std::string& hubfile);

// The word of HUBFILE's key "scheme" that messages name for a scheme code
// (the DMFT schemes in their "-dmft" spelling); "code N" for a code of no
// scheme.
std::string scheme_word(int scheme);

// The correlated shells as the self-energy files carry them (state labels,
// orbital numbers, input and output frames); a state label too long for
// the file stops the run.
std::vector<dmftmesh::SigmaShell> sigma_shells(const HubRunInputs& in, const HubState& st);

void HUB_READHUB_CTRL(std::vector<Record>& records, const HubRunInputs& in, HubState& st);
void HUB_READHUB_MESH(std::vector<Record>& records, const HubRunInputs& in, HubState& st);
void HUB_READHUB_ITER(std::vector<Record>& records, const HubRunInputs& in, HubState& st);
void HUB_READHUB_GLOC(std::vector<Record>& records, const HubRunInputs& in, HubState& st);
void HUB_READHUB_CORR(std::vector<Record>& records, const HubRunInputs& in, HubState& st);
void HUB_READHUB_MATS(std::vector<Record>& records, const HubRunInputs& in, HubState& st);
void HUB_READHUB_CSYS(std::vector<Record>& records, const HubRunInputs& in, HubState& st);
void HUB_READHUB_SIGK(std::vector<Record>& records, const HubRunInputs& in, HubState& st);
void HUB_READHUB_RAT(std::vector<Record>& records, const HubRunInputs& in, HubState& st);
void READHUB_VCPA(std::vector<Record>& records, const HubRunInputs& in, HubState& st);
void HUB_READHUB_SIGW(std::vector<Record>& records, const HubRunInputs& in, HubState& st);
void HUB_READHUB_SIGR(std::vector<Record>& records, const HubRunInputs& in, HubState& st);

}  // namespace zivazo::hub
