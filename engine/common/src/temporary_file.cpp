/*
 * Replaces a file by renaming a finished temporary over it; the temporary lies in the target's own
 * folder, and the destructor removes it unless commit succeeded.
 */
#include "engine/temporary_file.h"

#include <system_error>
#include <utility>

namespace engine {

TemporaryFile::TemporaryFile(std::filesystem::path target)
    : target_(std::move(target)), temporary_(target_.string() + ".tmp") {}

TemporaryFile::~TemporaryFile() {
    if (committed_) return;
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
}

std::string TemporaryFile::commit() {
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);
    // An empty result means success, so a failure returns the system's text.
    if (ec) return ec.message();
    committed_ = true;
    return {};
}

}  // namespace engine
