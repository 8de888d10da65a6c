#pragma once
// The grids of the set-up's three item tables on the workbenches' shared
// item-table view, with their columns and explorer looks.

#include "setup/setup_tables.h"
#include "wbshared/item_table_view.h"

namespace nalbora::setup {

using wbshared::FillTreeItems;
using wbshared::GridChange;
using wbshared::ItemTableView;
using wbshared::SetupGrid;
using wbshared::SetupGridView;
using wbshared::TreeLook;

ItemTableView* MakeAtomsTableView(ItemTable& atoms, QWidget* parent = nullptr);
ItemTableView* MakeCStatesTableView(ItemTable& states, QWidget* parent = nullptr);
ItemTableView* MakeHStatesTableView(ItemTable& states, QWidget* parent = nullptr);

}  // namespace nalbora::setup
