#pragma once
// The engine input files of a whole set-up, as the set-up window stores and
// loads them: every message goes to the prompt, a store that fails leaves
// the stored files as they were, and a load that fails leaves the set-up as
// it was.

#include "setup/engine_files.h"

#include "platform/prompt.h"

namespace nalbora::setup {

// Shows the messages of a result (warning icon); returns result.ok.
bool ShowResult(const FileResult& result, platform::Prompt& prompt);

// The files of set-up `name` in `folder`: name.ini, name.str, name.hop,
// name.hub, name.pnt.
path SetupFile(const path& folder, const std::string& name, const char* extension);

// Writes all five files; they replace the stored ones only when every one
// was written.
bool StoreSetupFiles(const SetupModel& setup, const path& folder, platform::Prompt& prompt);

// Reads INIFILE and STRFILE and, when present, HOPFILE, PNTFILE and HUBFILE
// into a copy of the set-up, which replaces it when all were read.  A failure
// is reported as "Error while loading IniFile." (and the like) after the
// reader's own message.
bool LoadSetupFiles(SetupModel& setup, const path& folder, const path& atomic_dir, platform::Prompt& prompt);

}  // namespace nalbora::setup
