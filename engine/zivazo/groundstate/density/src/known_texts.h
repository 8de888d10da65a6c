#pragma once
// The last text of each data-file kind written or parsed in this process,
// with what it reads as (internal to the density library).

#include "density/density_file.h"

#include <istream>
#include <memory>
#include <optional>
#include <string>

namespace density {

// The content of `text` when it is the text kept for `kind`, else null.
std::shared_ptr<const DensityFileContent> known_content(DataFileKind kind, const std::string& text);
// The same for the rest of a stream, compared with the kept text a block at
// a time as it is read: a file that holds the kept text is never held in
// memory whole.  Null when it differs, with `text` then the stream's text.
std::shared_ptr<const DensityFileContent> known_content(DataFileKind kind, std::istream& in, std::string& text);
// A text that parsed into `content`.
void keep_parsed(DataFileKind kind, std::string text, std::shared_ptr<const DensityFileContent> content);
// A text written from `c`: kept with read_back_form(c), or forgotten when
// that form cannot stand in for a parse (a writer done with `c` moves it in).
void keep_written(DataFileKind kind, std::string text, DensityFileContent c);
// The kept text of `kind` when this process wrote it from a content whose
// read-back form equals `back`, else null: writing the same content again needs no
// editing of its numbers.
std::shared_ptr<const std::string> known_text(DataFileKind kind, const DensityFileContent& back);
// A text written from a content whose read-back form is `back` (forgotten
// when there is none).
void keep_written_back(DataFileKind kind, std::string text, std::optional<DensityFileContent> back);
// The bytes of the kept texts and contents.
std::size_t kept_bytes();

}  // namespace density
