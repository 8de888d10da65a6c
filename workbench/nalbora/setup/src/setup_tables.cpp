#include "setup/setup_tables.h"

namespace nalbora::setup {

// 33 fields for an atom (its label also in field 1), 29 for a correlated
// state and 7 for a hybridised one.
ItemTable make_atoms_table() {
    return ItemTable(33, GridRow{"", "El", "0", "0,0,0", "0", "", ""}, true, " atoms(s) defined.");
}

ItemTable make_cstates_table() {
    return ItemTable(29, GridRow{"", "El@0::0s", "0,0,1", "0*pi", "n", "", ""}, false, " Orbitals defined.");
}

ItemTable make_hstates_table() {
    return ItemTable(7, GridRow{"", "El@0::0s", "0,0,1", "0*pi", "n", "", ""}, false, " Orbitals defined.");
}

}  // namespace nalbora::setup
