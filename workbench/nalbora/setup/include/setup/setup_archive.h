#pragma once
// A whole set-up as one record of an archive: every text, choice and table
// row of the bars, pages and tables, and each item's editor with the
// fields only its property pages hold.  The band window's part of the
// project file is made of these records; unlike the engine files, a record
// holds a set-up that is not complete yet (no atoms, fields still wrong) as
// the user left it.

#include "setup/setup_model.h"

#include "platform/archive.h"

namespace nalbora::setup {

void StoreSetupRecord(platform::Archive& archive, const SetupModel& setup);
// Fills `setup` from a record (its name is kept).  Throws
// platform::ArchiveError on a short or damaged record, and leaves the
// set-up as it was then.
void LoadSetupRecord(platform::Archive& archive, SetupModel& setup);

}  // namespace nalbora::setup
