// The band window's set-up database dialog: the workbenches' dialog with
// the band window's texts, storing and loading through its session.
#pragma once

#include "wbshared/database_dlg.h"

namespace nalbora {

class CTBandsFrm;

class CDatabaseNlbDlg : public wbshared::CDatabaseDlg {
    Q_OBJECT
public:
    CDatabaseNlbDlg(CTBandsFrm& window, const wbshared::SetupDatabase& database);
};

}  // namespace nalbora
