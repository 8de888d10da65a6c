#pragma once
// The two auxiliary local matrices of the Gutzwiller scheme, in the layout
// of the other local matrices (hub_state.h), kept beside them.

#include "hubfile/hub_state.h"

namespace zivazo::hub {

struct GutzwillerMatrices {
    LocalSet Xmat1, Xmat2;
};

}  // namespace zivazo::hub
