#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <utility>

namespace platform {

DynamicLibrary::~DynamicLibrary() { unload(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      file_(std::move(other.file_)),
      error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
        file_ = std::move(other.file_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynamicLibrary::load(const std::filesystem::path& file) {
    unload();
    file_ = file;
    error_.clear();
    // dlopen searches the library path for a bare name; a name with a '/'
    // is opened as given, so the module always comes from the folder named.
    std::filesystem::path to_open = file;
    if (!file.has_parent_path()) to_open = std::filesystem::path(".") / file;
    dlerror();
    handle_ = dlopen(to_open.c_str(), RTLD_NOW | RTLD_NODELETE);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = "Cannot load " + file.string() + ": " + (why != nullptr ? why : "unknown error");
        return false;
    }
    return true;
}

void DynamicLibrary::unload() noexcept {
    if (handle_ != nullptr) {
        dlclose(handle_);  // the code stays mapped (RTLD_NODELETE)
        handle_ = nullptr;
    }
}

void* DynamicLibrary::symbol(const std::string& name) {
    if (handle_ == nullptr) {
        error_ = "Cannot look up " + name + ": no library loaded";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name.c_str());
    if (address == nullptr) {
        const char* why = dlerror();
        error_ = "Cannot find " + name + " in " + file_.string() + ": " +
                 (why != nullptr ? why : "symbol is null");
        return nullptr;
    }
    error_.clear();
    return address;
}

namespace {

std::mutex root_mutex;
std::filesystem::path root_override;

std::string lower_ascii(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return result;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           lower_ascii(text.substr(text.size() - suffix.size())) == lower_ascii(suffix);
}

// A logical name is a bare file name: anything that could reach another
// folder is refused.
bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return false;
    if (name.find('\0') != std::string_view::npos) return false;
    return name.find("..") == std::string_view::npos;
}

std::optional<std::filesystem::path> find_ignoring_case(const std::filesystem::path& folder,
                                                        const std::string& wanted_lower,
                                                        bool want_executable) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    std::optional<std::filesystem::path> found;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (lower_ascii(name) != wanted_lower) continue;
        if (!entry.is_regular_file(error)) continue;
        if (want_executable && access(entry.path().c_str(), X_OK) != 0) continue;
        // Several spellings of one name: take the first in name order, so the
        // choice does not depend on the order the folder lists them in.
        if (!found || name < found->filename().string()) found = entry.path();
    }
    return found;
}

std::string strip_extension(std::string_view name, std::string_view extension) {
    if (ends_with_ignoring_case(name, extension)) name.remove_suffix(extension.size());
    return std::string(name);
}

}  // namespace

std::filesystem::path installation_root() {
    {
        std::lock_guard lock(root_mutex);
        if (!root_override.empty()) return root_override;
    }
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path(error);
    return executable.parent_path().parent_path();
}

void set_installation_root(const std::filesystem::path& root) {
    std::lock_guard lock(root_mutex);
    root_override = root;
}

std::filesystem::path module_directory() { return installation_root() / "lib" / "sorvane"; }

std::filesystem::path program_directory() { return installation_root() / "bin"; }

std::optional<std::filesystem::path> resolve_library_name(std::string_view logical_name) {
    if (!is_plain_name(logical_name)) return std::nullopt;
    std::string stem = strip_extension(logical_name, ".dll");
    if (stem.size() == logical_name.size()) stem = strip_extension(logical_name, ".so");
    if (stem.empty()) return std::nullopt;
    return find_ignoring_case(module_directory(), lower_ascii(stem + ".so"), false);
}

std::optional<std::filesystem::path> resolve_program_name(std::string_view logical_name) {
    if (!is_plain_name(logical_name)) return std::nullopt;
    const std::string stem = strip_extension(logical_name, ".exe");
    if (stem.empty()) return std::nullopt;
    return find_ignoring_case(program_directory(), lower_ascii(stem), true);
}

}  // namespace platform
