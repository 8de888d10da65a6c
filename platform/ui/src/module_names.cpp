#include "platform/ui/module_names.h"

#include <algorithm>
#include <system_error>

#include "platform/dynamic_library.h"

namespace platform::ui {

std::optional<std::filesystem::path> ModuleFileForLogicalName(std::string_view logical_name) {
    return platform::resolve_library_name(logical_name);
}

std::string LogicalNameForModuleFile(const std::filesystem::path& file) {
    if (file.extension() == ".so") return file.stem().string() + ".dll";
    return file.filename().string();
}

std::vector<std::string> InstalledModuleNames() {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(platform::module_directory(), error);
    if (error) return names;
    for (const auto& entry : it) {
        const std::filesystem::path& file = entry.path();
        if (file.extension() != ".so") continue;
        // The suite's own shared libraries (libFenwic.so, ...) carry the
        // linker's "lib" prefix; loadable modules are named without it.
        if (file.filename().string().starts_with("lib")) continue;
        std::error_code type_error;
        if (!entry.is_regular_file(type_error)) continue;
        names.push_back(LogicalNameForModuleFile(file));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform::ui
