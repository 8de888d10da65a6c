#pragma once
// Shared modules loaded by name and entry points looked up by name.
// Modules are opened with RTLD_NOW | RTLD_NODELETE: closing the handle never
// unmaps code that objects may still refer to.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Opens the module at `file` (a path, never searched for); false on
    // failure with error_text() saying why.  A library already open is
    // released first.
    bool load(const std::filesystem::path& file);
    bool is_loaded() const noexcept { return handle_ != nullptr; }
    void unload() noexcept;

    // The address of the exported symbol, or nullptr with error_text() set.
    void* symbol(const std::string& name);
    template <class F>
    F* function(const std::string& name) {
        return reinterpret_cast<F*>(symbol(name));
    }

    const std::string& error_text() const noexcept { return error_; }
    const std::filesystem::path& file() const noexcept { return file_; }

private:
    void* handle_ = nullptr;
    std::filesystem::path file_;
    std::string error_;
};

// The installation root: the folder above the running executable's folder
// (/proc/self/exe -> bin/.. ), unless an override is set.
std::filesystem::path installation_root();
void set_installation_root(const std::filesystem::path& root);  // empty path: back to automatic

std::filesystem::path module_directory();   // <root>/lib/sorvane
std::filesystem::path program_directory();  // <root>/bin

// Logical library name "X.dll" -> the existing module X.so in
// module_directory(), matched without regard to letter case ("X" alone is
// taken as "X.dll", and "X.so" as itself).  Names holding a path separator, "..", or nothing are
// refused; no match gives nullopt.
std::optional<std::filesystem::path> resolve_library_name(std::string_view logical_name);
// Logical program name "X.exe" -> the existing program x in
// program_directory(), matched without regard to letter case.
std::optional<std::filesystem::path> resolve_program_name(std::string_view logical_name);

}  // namespace platform
