#pragma once
// The orbital-dependent potential of the LDA+U schemes carried into the
// one-centre records: U = VHUB − VDBC + VCNS of every correlated shell,
// with the local-projection overlaps of the four head/tail blocks.

#include "potpar/one_centre_records.h"
#include "potpar/parameter_arrays.h"

#include "hubfile/hub_state.h"

#include <vector>

namespace potpar {

struct HubbardInput {
    int scheme = 0;                                  // acts for 1 ("lda+c") and 2 ("lda+u")
    std::vector<std::vector<char>> shell_correlated;  // [atom][l]: the shell is a correlated state
    const zivazo::hub::LocalSet* vhub = nullptr;     // l-blocked matrices, atoms and spins from 1
    const zivazo::hub::LocalSet* vdbc = nullptr;
    const zivazo::hub::LocalSet* vcns = nullptr;

    bool atom_correlated(int atom) const;
};

// The correlated shells of the HUBFILE tables (coridx over (lm, atom)).
HubbardInput hubbard_input_from(const zivazo::hub::HubState& hub, int natom);

// Valence panel only; once per panel (a second call changes nothing).
void BND_PARIO(const StageContext& ctx, const HubbardInput& hub, OneCentreRecords& records, int ipan);

}  // namespace potpar
