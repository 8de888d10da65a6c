#pragma once
// A whole set-up as one record of an archive: every text, choice and table
// row of the bars, pages and tables, and each item's editor with the
// fields only its property pages hold.  The band window's part of the
// project file is made of these records; unlike the engine files, a record
// holds a set-up that is not complete yet (no atoms, fields still wrong) as
// the user left it.

#include "setup/setup_model.h"

#include "platform/archive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nalbora::setup {

void StoreSetupRecord(platform::Archive& archive, const SetupModel& setup);
// Fills `setup` from a record (its name is kept).  Throws
// platform::ArchiveError on a short or damaged record, and leaves the
// set-up as it was then.
void LoadSetupRecord(platform::Archive& archive, SetupModel& setup);

// The band workbench's block of a project file: the mark "Nalbora Bands
// Windows", the form it was stored in and the count of band windows, then
// per window its title, its set-up record and its result files.  A block
// without windows (or of an earlier build) has no mark at all.
inline constexpr const char* kBandWindowsMark = "Nalbora Bands Windows";
// Form 2 stores a digest with each result file, form 3 also whether the
// run that wrote it converged; forms 1 and 2 are still read (their results
// count as converged).
inline constexpr std::int32_t kBandWindowsForm = 3;

struct BandWindowsHeader {
    std::int32_t form = 0;
    std::int32_t count = 0;  // 0: the block holds no band windows
};
// Reads the mark, form and window count; throws platform::ArchiveError on
// a form this build does not read or a count that is none.
BandWindowsHeader LoadBandWindowsHeader(platform::Archive& archive);

// A result file of a band window as stored: its extension and bytes,
// whether the bytes still match the digest stored with them (always so in
// form 1, which has none) and whether its run converged (so before form 3).
struct StoredResult {
    std::string extension;
    std::string bytes;
    bool intact = true;
    bool converged = true;
};
// Reads the result files that follow a band window's set-up record.
// Throws platform::ArchiveError on a count that is none or a short record.
std::vector<StoredResult> LoadStoredResults(platform::Archive& archive, std::int32_t form);

}  // namespace nalbora::setup
