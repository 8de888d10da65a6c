#pragma once
// The writers of HUBFILE's data sections and the updater that writes a whole
// new HUBFILE (target 1) or the result copy HBRFILE (target 2).

#include "hubfile/hub_state.h"

#include <ostream>

namespace zivazo::hub {

// One local-matrix section, kinds 1 to 8 as read (dhub, vhub, vdbc, vcns,
// oinv, eimp, eloc, bmas), 9 and 10 the linear-response changes (given as
// `changes`, printed only).  Nothing without correlated shells.
void HUB_WRIREP(std::ostream& out, int kind, const HubRunInputs& in, const HubState& st,
                const LocalSet* changes = nullptr, int format = 0);
void HUB_WRICSYS(std::ostream& out, const HubRunInputs& in, const HubState& st, int format = 0);
void HUB_WRIVCPA(std::ostream& out, const HubRunInputs& in, const HubState& st, int format = 0);
// Kind 1 srat, 2 drat.
void HUB_WRIRAT(std::ostream& out, int kind, const HubRunInputs& in, const HubState& st, int format = 0);
// Kind 1 the self-energy, 2 the hybridisation, from the frequency scratch file.
void HUB_WRISIGW(std::ostream& out, int kind, const HubRunInputs& in, HubState& st, int format = 0);
void HUB_WRISIGR(std::ostream& out, int kind, const HubRunInputs& in, HubState& st, int format = 0);
// Kind 1 sigf, 2 delf: the plot tables appended after the aligned part.
void HUB_WRIPLOT(std::ostream& out, int kind, const HubRunInputs& in, HubState& st);

// The 14-column frequency form: 0.5 -> "0.5000000" right-aligned in 10
// columns and 4 blanks, 0.05 -> "0.5000000E-01" in 14 columns.
std::string frequency_text(double w);

void HUB_UPDATEHUB(int target, const HubRunInputs& in, HubState& st);

// The settings echo on the run output.
void HUB_ECHOHUB(const HubRunInputs& in, const HubState& st);

}  // namespace zivazo::hub
