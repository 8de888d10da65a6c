#pragma once
// The density text this process wrote or parsed last, for readers of stored
// densities outside the run's own density file.

#include "density/density_file.h"

#include <memory>
#include <string>

namespace density {

// What `text` reads as when it is, byte for byte, the density text this
// process wrote or parsed last, else null: a reader of that text may take
// it instead of parsing the text again.
std::shared_ptr<const DensityFileContent> known_density_content(const std::string& text);

}  // namespace density
