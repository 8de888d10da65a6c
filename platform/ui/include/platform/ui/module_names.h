#pragma once
// Logical module names as projects and settings store them ("Trevik.dll")
// and the module files they stand for (<installation>/lib/sorvane/Trevik.so).
// Stored data keeps the logical names; only loading uses the files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// The existing module for a logical name, matched without regard to letter
// case; nullopt for an unknown or refused name (one holding a path, "..",
// or nothing).
std::optional<std::filesystem::path> ModuleFileForLogicalName(std::string_view logical_name);

// The logical name of a module file: its stem followed by ".dll"
// ("/x/lib/sorvane/Trevik.so" -> "Trevik.dll").  A file that is not a ".so"
// module keeps its file name.
std::string LogicalNameForModuleFile(const std::filesystem::path& file);

// The logical names of every module installed in lib/sorvane/, sorted.
std::vector<std::string> InstalledModuleNames();

}  // namespace platform::ui
