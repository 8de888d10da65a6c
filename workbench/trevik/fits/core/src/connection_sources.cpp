/*
 * Keeps one program-wide list of callbacks and builds a new list of connections by running them in
 * turn.
 */
#include "trevik/fits/connection_sources.h"

namespace trevik {

namespace {

std::vector<ConnectionSource>& sources() {
    // Created on first use, so static initialisers elsewhere can register too.
    static std::vector<ConnectionSource> list;
    return list;
}

}  // namespace

void RegisterConnectionSource(ConnectionSource source) { sources().push_back(std::move(source)); }

std::vector<NamedConnection> ListConnections(CTrevikFrame& workbench) {
    std::vector<NamedConnection> out;
    for (const ConnectionSource& source : sources()) source(workbench, out);
    return out;
}

}  // namespace trevik
