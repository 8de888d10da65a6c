#pragma once
// The two halves of ALIGN_COMMENTS, for the writers that keep a rewrite
// before they write it (settings_rewrites.h).

#include "keyinput/records.h"

#include <string>
#include <vector>

namespace zivazo {

// Moves the trailing comments of the records to one column when they fit
// within the record width.
void align_comment_column(std::vector<Record>& records);

// The file's text: each record without its trailing blanks, a blank record
// as one blank, every line ended by LF.
std::string records_text(const std::vector<Record>& records);

// Replaces the file atomically with the text; a failure stops the run naming
// the file and the system's reason, the old file kept.
void write_settings_text(const std::string& path, const std::string& text);

}  // namespace zivazo
