/*
 * Opens a run's output file afresh and deletes files left by an earlier run, ending in stop_in
 * with the system's reason when either fails.
 */
#include "engine/output_file.h"

#include "engine/run_stop.h"
#include "engine/system_reason.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace engine {

void open_output_file(std::ofstream& file, const std::string& path, std::string_view routine) {
    if (file.is_open()) file.close();
    // Cleared so that a failed open cannot report an older error; the value is saved right after
    // the open, before building the message can change it.
    errno = 0;
    file.open(path, std::ios::out | std::ios::trunc);
    const int open_error = errno;
    if (!file) stop_in(routine, {"The output file OUTFILE " + path, "cannot be created" + system_reason(open_error)});
}

void delete_earlier_file(const std::string& name, std::string_view routine, std::size_t indent) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(name, ec);
    // The status is tested rather than ec, which may also be set for a file that is merely
    // missing.
    if (!std::filesystem::status_known(status))
        stop_in(routine, {"The file " + name, "cannot be looked for: " + ec.message()});
    if (status.type() == std::filesystem::file_type::not_found) return;
    // Checked before the removal, because remove would delete an empty folder.
    if (std::filesystem::is_directory(status)) stop_in(routine, {"Cannot write " + name + ": it is a folder"});
    const bool removed = std::filesystem::remove(name, ec);
    if (ec) stop_in(routine, {"The file " + name, "cannot be deleted: " + ec.message()});
    // Gone between the look and the removal (another process): nothing of
    // an earlier run is left, and this run deleted nothing.
    if (!removed) return;
    write_line(std::string(indent, ' ') + name + " DELETED !");
}

}  // namespace engine
