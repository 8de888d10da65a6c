/*
 * Keeps scratch file names in four lists, chosen by a number from 1 to 4, and deletes the files
 * they name. Names are stored as given, trailing blanks included, and trimmed only on deletion.
 * Deleting leaves the lists as they are, so a registry that is to be reused has to be cleared
 * separately.
 */
#include "engine/scratch_names.h"

#include "engine/run_stop.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace engine {

namespace {
void check_indices(int indices) {
    if (indices < 1 || indices > 4) throw std::out_of_range("scratch registry index must be 1 to 4");
}

std::string trim_right(const std::string& s) {
    auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}
}  // namespace

void ScratchNames::add(int indices, std::string full_name) {
    // Must come before the subtraction: 1 selects lists_[0] and 4 selects lists_[3].
    check_indices(indices);
    lists_[indices - 1].push_back(std::move(full_name));
}

const std::vector<std::string>& ScratchNames::registry(int indices) const {
    check_indices(indices);
    return lists_[indices - 1];
}

void ScratchNames::clear() {
    for (auto& list : lists_) list.clear();
}

void delete_scratch_files(const ScratchNames& names) {
    for (int indices = 1; indices <= 4; ++indices) {
        for (const auto& entry : names.registry(indices)) {
            std::string name = trim_right(entry);
            if (name.find_first_not_of(' ') == std::string::npos) continue;
            // With an error_code these calls report instead of throwing, so a file already gone or
            // listed twice is passed over and the loop goes on.
            std::error_code ec;
            if (!std::filesystem::is_regular_file(name, ec)) continue;
            if (std::filesystem::remove(name, ec))
                write_line(" " + name + " DELETED !");
            else if (ec)
                write_line(" Scratch file " + name + " was left behind: " + ec.message());
        }
    }
}

}  // namespace engine
