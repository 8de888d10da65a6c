#pragma once
// The set-up's tables in the table block of the project file, the layout of
// the suite's grid (column count, last row, display order, per column title,
// width and id, then the cells column by column), so that a set-up stored by
// the workbench loads into any grid and the other way round.

#include "setup/setup_tables.h"
#include "setup/setup_model.h"

#include "platform/archive.h"

#include <array>
#include <string>

namespace nalbora::setup {

// Column titles of the item tables.
using ColumnTitles = std::array<std::string, kTableColumns>;
extern const ColumnTitles kAtomsColumns, kCStatesColumns, kHStatesColumns;

void StoreItemTable(platform::Archive& archive, const ItemTable& table, const ColumnTitles& titles);
// The block's rows replace the table's; its first six columns are the
// cells (missing ones empty).  Items keep their editors where their row is
// unchanged.  Throws platform::ArchiveError on a damaged block, which then
// leaves the table as it was.
void LoadItemTable(platform::Archive& archive, ItemTable& table);

// A Brillouin-zone table: the columns "Title" and "kx, ky, kz".
void StoreBZoneTable(platform::Archive& archive, const BZoneTable& table);
void LoadBZoneTable(platform::Archive& archive, BZoneTable& table);

}  // namespace nalbora::setup
