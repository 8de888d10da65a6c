#pragma once
// The set-up's three item tables (atoms, correlated states, hybridised
// states) on the workbenches' shared item-table model, with their defaults.

#include "wbshared/item_table.h"

namespace nalbora::setup {

using fenwic::CCharArr;
using wbshared::GridRow;
using wbshared::ItemEditor;
using wbshared::ItemTable;
using wbshared::kInitialRows;
using wbshared::kTableColumns;

ItemTable make_atoms_table();
ItemTable make_cstates_table();
ItemTable make_hstates_table();

}  // namespace nalbora::setup
