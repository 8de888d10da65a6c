#pragma once
// The fits bar's choice of curve or surface: every registered source's
// connections by their paths; the 2D curves are listed here, the 3D graphs
// register theirs (trevik/fits/connection_sources.h).

#include <QComboBox>

#include <string>
#include <vector>

#include "trevik/fits/connection_sources.h"

namespace trevik {

// The 2D curves of the plot pages.
void ListCurves(CTrevikFrame& workbench, std::vector<NamedConnection>& out);

class CDataConnectionList : public QComboBox {
    Q_OBJECT
public:
    CDataConnectionList(CTrevikFrame& workbench, QWidget* parent);
    // Lists every connection and selects the first entry that begins with
    // `select` (none when none does), telling the owner by
    // currentIndexChanged.
    void FillConnections(const std::string& select);
    // The connection of an entry's text; null when it is no longer there.
    DataConnection* FindConnection(const std::string& path) const;

private:
    CTrevikFrame& workbench_;
};

}  // namespace trevik
