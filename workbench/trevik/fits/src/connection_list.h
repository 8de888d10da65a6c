#pragma once
// The curves of 2D graphs and the surface-like objects of 3D graphs, named
// by their four-part paths ("page::graph::layer::curve"), for the fits bar
// to pick one.  Each kind of owner registers a source that lists its own;
// the 2D curves are listed by the fits themselves, 3D graphs add theirs
// when they join.

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

namespace trevik {

class CTrevikFrame;
class DataConnection;

struct NamedConnection {
    std::string path;
    DataConnection* connection = nullptr;
};
using ConnectionSource = std::function<void(CTrevikFrame&, std::vector<NamedConnection>&)>;
void RegisterConnectionSource(ConnectionSource source);
// Every source's connections, in the order of registration.
std::vector<NamedConnection> ListConnections(CTrevikFrame& workbench);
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
