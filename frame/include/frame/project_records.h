#pragma once
// The parts of the frame's project file that the frame itself reads before
// any window is touched: the header (signature, configuration name, the
// plug-in list) and the list of open properties dialogs that ends the
// variables block.  Both are read whole into a record, so that a damaged
// file is refused before anything is mounted or opened.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/ui/window_placement.h"

// The first string of every project file.
inline constexpr const char* SORVANE_PROJECT_SIGNATURE = "Sorvane App. Vers.No 1.00";

// The header of a project file.
struct ProjectHeader {
    std::string configuration;
    std::vector<std::string> libraries;  // the plug-ins' library files, in file order
};

// The most plug-ins a project may list; more means a damaged file.
inline constexpr std::int32_t kMaxProjectPlugins = 10000;

struct ProjectHeaderRead {
    enum class Status {
        read,            // `header` holds the header
        not_recognized,  // the file does not start with the project signature
        damaged          // the file cannot be read (too short for a signature, or the rest
                         // after ours is damaged): `reason` says why
    };
    Status status = Status::damaged;
    ProjectHeader header;
    std::string reason;
};

// Reads the header from the start of `archive`.  A plug-in count below 0,
// above kMaxProjectPlugins or beyond what the bytes that follow can hold
// (each name takes at least one byte) is refused before anything is sized.
ProjectHeaderRead ReadProjectHeader(platform::Archive& archive);

// One properties dialog open on a variable when the project was saved.
struct StoredPropertiesDialog {
    std::string variable;
    platform::ui::WindowPlacement placement;
    bool redraw_after_slide = true;
    bool redraw_during_slide = false;

    friend bool operator==(const StoredPropertiesDialog&, const StoredPropertiesDialog&) = default;
};

// The most properties dialogs a variables block may hold.
inline constexpr std::int32_t kMaxStoredDialogs = 1000;

// The list as the variables block stores it: the index of the last dialog
// (-1 for none), then per dialog the variable's name, its placement and
// the two redraw flags.
void WritePropertiesDialogs(platform::Archive& archive, const std::vector<StoredPropertiesDialog>& dialogs);
// Reads the whole list; a count out of range or beyond the bytes that
// follow, or a list that ends early, throws ArchiveError naming the archive.
std::vector<StoredPropertiesDialog> ReadPropertiesDialogs(platform::Archive& archive);
