// The band workbench's look and start option: the shared record in the
// section "CustomizeNalbora", with the band workbench's texts.
#pragma once

#include "wbshared/workbench_custom.h"

namespace nalbora {

using wbshared::ColorRecord;
using CCustomizeNalboraGeneralPage = wbshared::CCustomizeGeneralPage;

class CNalboraCustom : public wbshared::CWorkbenchCustom {
public:
    CNalboraCustom()
        : CWorkbenchCustom({"CustomizeNalbora", "CreateNalbora", "Nalbora Appearance",
                            "Create Nalbora window at the beginning", "CCustomizeNalboraGeneralPage", 5717}) {}
};

}  // namespace nalbora
