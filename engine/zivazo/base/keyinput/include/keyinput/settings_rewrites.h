#pragma once
// The rewrites of the settings files a run reads (INIFILE, STRFILE, LRTFILE,
// PNTFILE, HUBFILE, RATFILE ...: every value with its label, the computed
// presets filled in) wait until the run's set-up has checked every value
// (engine/setup_writes.h), so that a run stopping in its set-up leaves each
// file as the user wrote it.  Until then a reader that takes such a file
// again gets the rewritten records, as it would have found them on disk.

#include "keyinput/records.h"

#include <optional>
#include <string>
#include <vector>

namespace zivazo {

// Writes the records back like ALIGN_COMMENTS (their comments aligned by it),
// or, while the set-up is open, keeps them until it ends.  A later rewrite
// of the same file replaces a kept one.
void REWRITE_SETTINGS(const std::string& path, std::vector<Record>& records);

// The records a kept rewrite holds for `path`, for the record readers.
std::optional<std::vector<Record>> kept_settings_records(const std::string& path);

}  // namespace zivazo
