/*
 * Keeps set-ups as folders on disk: a catalogue is a folder, an item is a sub-folder of it, and an
 * item's comment is an .inf file named after the item. Two roots are merged, the user's and the
 * installation's examples. Lookups go through catalogue_dir, which prefers the user's folder,
 * while creating and removing work on the user's root. Folder contents are not cached, so a query
 * sees the disk as it is at that moment.
 */
#include "wbshared/setup_database.h"

#include <QStandardPaths>

#include <algorithm>
#include <fstream>
#include <set>

#include "lorvex/conversions.h"
#include "lorvex/paths.h"
#include "platform/atomic_file.h"
#include "platform/prompt.h"

namespace wbshared {

namespace fs = std::filesystem;

namespace {

void warn(const std::string& text) {
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::warning);
}

std::vector<std::string> sub_directories(const fs::path& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable directory sets ec at construction, so the loop is skipped and the
    // list stays empty.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Folders of an unfinished store begin with a dot.
        if (it->is_directory(ec) && !name.empty() && name.front() != '.') names.push_back(name);
    }
    // Directory iteration has no specified order; sorting gives callers a stable list.
    std::sort(names.begin(), names.end());
    return names;
}

// Titles that differ just in spaces get the same key: "Si O2" and "SiO2" match.
std::string key_of(std::string title) {
    title.erase(std::remove(title.begin(), title.end(), ' '), title.end());
    lorvex::ConvertToLowCase(title);
    return title;
}

}  // namespace

std::string folder_title_problem(const std::string& title) {
    if (title.find_first_not_of(' ') == std::string::npos) return "The title is empty.";
    // front() is defined here because the check above has already returned for an empty title.
    if (title == "." || title == ".." || title.front() == '.') return "A title may not begin with '.'.";
    for (char c : title) {
        // Where char is signed, bytes from 0x80 up are negative and would compare below 0x20; the
        // cast lets UTF-8 letters through.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "The title holds a control character.";
        if (std::string_view("/\\*?[]|").find(c) != std::string_view::npos)
            return std::string("A title may not hold the character '") + c + "'.";
    }
    return {};
}

fs::path user_database_dir() {
    return fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) / "Brask" /
           "Sorvane" / "DataBase";
}

SetupDatabase::SetupDatabase(fs::path user_dir, fs::path examples_dir)
    : user_dir_(std::move(user_dir)), examples_dir_(std::move(examples_dir)) {}

std::vector<std::string> SetupDatabase::catalogues() const {
    std::set<std::string> all;
    for (const auto& n : sub_directories(user_dir_)) all.insert(n);
    for (const auto& n : sub_directories(examples_dir_)) all.insert(n);
    return {all.begin(), all.end()};
}

fs::path SetupDatabase::catalogue_dir(const std::string& catalogue) const {
    std::error_code ec;
    // The examples are chosen when the catalogue exists there and not in the user's root. One
    // found in both resolves to the user's folder and hides the example; one found in neither
    // resolves to the user's path.
    if (!fs::is_directory(user_dir_ / catalogue, ec) && fs::is_directory(examples_dir_ / catalogue, ec))
        return examples_dir_ / catalogue;
    return user_dir_ / catalogue;
}

bool SetupDatabase::is_example(const std::string& catalogue) const {
    return catalogue_dir(catalogue).parent_path() == examples_dir_;
}

std::vector<std::string> SetupDatabase::items(const std::string& catalogue) const {
    return sub_directories(catalogue_dir(catalogue));
}

fs::path SetupDatabase::item_dir(const std::string& catalogue, const std::string& item) const {
    return catalogue_dir(catalogue) / item;
}

std::string SetupDatabase::comment(const std::string& catalogue, const std::string& item) const {
    std::ifstream in(item_dir(catalogue, item) / (item + ".inf"));
    if (!in) return "No comments available.";
    std::string text, line;
    while (std::getline(in, line)) {
        // Files with CRLF line ends lose the carriage return, and the last line gains a newline if
        // it had none: "a\r\nb" becomes "a\nb\n".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += line + "\n";
    }
    return text;
}

bool SetupDatabase::write_comment(const std::string& catalogue, const std::string& item, const std::string& text) const {
    // An empty text writes nothing and counts as success; an .inf file already there stays as it
    // is.
    if (text.empty()) return true;
    try {
        platform::replace_file_atomically(item_dir(catalogue, item) / (item + ".inf"), text);
    } catch (const std::exception& error) {
        warn(error.what());
        return false;
    }
    return true;
}

bool SetupDatabase::create_catalogue(const std::string& title) const {
    if (const std::string problem = folder_title_problem(title); !problem.empty()) {
        warn(problem);
        return false;
    }
    std::error_code ec;
    fs::create_directories(user_dir_, ec);
    // Zero is success here, whereas the removals below take zero from RemoveDirAndContent as
    // failure.
    return lorvex::CreateDir((user_dir_ / title).string()) == 0;
}

bool SetupDatabase::remove_catalogue(const std::string& title) const {
    if (!folder_title_problem(title).empty()) return false;
    if (is_example(title)) {
        warn("The catalog " + title + " belongs to the installation's examples and cannot be removed.");
        return false;
    }
    const fs::path dir = user_dir_ / title;
    if (lorvex::RemoveDirAndContent(dir.string()) == 0) {
        warn("Cannot remove directory " + dir.string() + ". It maybe not empty.");
        return false;
    }
    return true;
}

bool SetupDatabase::remove_item(const std::string& catalogue, const std::string& item) const {
    // Both names must be plain folder titles before anything is deleted: an empty item would make
    // dir the whole catalogue, and ".." would lead out of it.
    if (!folder_title_problem(catalogue).empty() || !folder_title_problem(item).empty()) return false;
    if (is_example(catalogue)) {
        warn("The catalog " + catalogue + " belongs to the installation's examples and cannot be changed.");
        return false;
    }
    const fs::path dir = user_dir_ / catalogue / item;
    if (lorvex::RemoveDirAndContent(dir.string()) == 0) {
        warn("Cannot remove directory " + dir.string() + ". It maybe not empty.");
        return false;
    }
    return true;
}

std::vector<fs::path> SetupDatabase::item_files(const std::string& catalogue, const std::string& item) const {
    std::vector<fs::path> files;
    const std::string key = key_of(item);
    std::error_code ec;
    for (fs::directory_iterator it(item_dir(catalogue, item), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string title, extension;
        lorvex::GetTitleAndExtension(it->path().filename().string(), title, extension);
        // Comparing keys instead of names lets "Si O2.dat" count as a file of the item "SiO2". The
        // result keeps the directory's own order.
        if (key_of(title) == key) files.push_back(it->path());
    }
    return files;
}

}  // namespace wbshared
