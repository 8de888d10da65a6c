/*
 * Turns the outcome of writing an engine file into a FileResult, so that callers get messages
 * instead of file exceptions.
 */
#include "setup/file_result.h"

#include "platform/atomic_file.h"

#include <system_error>

namespace nalbora::setup {

std::string writer_error(const std::string& text) {
    return text.empty() ? std::string("Error in input data ") : "Error! " + text;
}

// The stored text is handed over in one atomic replacement; an exception becomes a failure with
// one message.
FileResult FileText::commit(const std::filesystem::path& path) const {
    try {
        platform::replace_file_atomically(path, text_);
    } catch (const platform::FileError& e) {
        return FileResult::failure({writer_error(e.what())});
    } catch (const std::system_error& e) {
        return FileResult::failure({writer_error(path.string() + ": " + e.what())});
    }
    return FileResult::success();
}

// The error_code overload makes a path that cannot be queried count as absent instead of throwing.
bool file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string not_found_message(const std::filesystem::path& path) { return "File " + path.string() + "not found!"; }

}  // namespace nalbora::setup
