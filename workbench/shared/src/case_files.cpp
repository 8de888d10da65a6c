/*
 * Derives the file names of a case from its title, deletes or copies files and builds the engine's
 * command line. case_name_of reduces a title to the name, case_title_problem tells whether that
 * name can be used, and case_file joins directory, name and extension.
 */
#include "wbshared/case_files.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "lorvex/paths.h"
#include "lorvex/text_split.h"
#include "platform/atomic_file.h"

namespace wbshared {

std::string case_name_of(std::string_view title) {
    std::string name(title);
    lorvex::RemoveBlanksAndContinuations(name);
    return name;
}

std::string case_title_problem(std::string_view title) {
    const std::string name = case_name_of(title);
    if (name.empty()) return "The title is empty.";
    if (name == "." || name == "..") return "The title \"" + name + "\" cannot name files.";
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters; the cast keeps UTF-8 letters allowed.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "The title holds a control character.";
        // A '/' would lead into another directory, and '|' separates the fields of
        // engine_command_line.
        if (std::string_view("/\\*?[]|").find(c) != std::string_view::npos)
            return std::string("The title may not hold the character '") + c + "'.";
    }
    return {};
}

std::filesystem::path case_file(const std::filesystem::path& directory, std::string_view case_name,
                                std::string_view extension) {
    // The extension is appended, not replaced, and comes without its dot: "run.1" and "log" give
    // "run.1.log".
    return directory / (std::string(case_name) + "." + std::string(extension));
}

int delete_case_files(const std::filesystem::path& directory, std::string_view case_name,
                      const std::vector<std::string>& extensions) {
    if (!case_title_problem(case_name).empty()) return 0;
    int removed = 0;
    for (const std::string& extension : extensions) {
        const std::filesystem::path file = case_file(directory, case_name, extension);
        std::error_code ec;
        // With the error code overloads, a file that is absent or cannot be removed is passed over
        // uncounted instead of throwing.
        if (std::filesystem::is_regular_file(file, ec) && std::filesystem::remove(file, ec)) ++removed;
    }
    return removed;
}

bool copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    // The source is read before the target is touched. An empty source sets the fail bit of
    // content, not of in, so it is still copied as an empty file.
    content << in.rdbuf();
    if (in.bad()) return false;
    try {
        platform::replace_file_atomically(to, content.str());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

namespace {

// A directory as the command line carries it: ending with '/'.
std::string directory_text(const std::filesystem::path& directory) {
    std::string text = directory.string();
    lorvex::CheckPathSyntax(text);
    return text;
}

}  // namespace

std::string engine_command_line(const std::filesystem::path& working_dir, const std::filesystem::path& scratch_dir,
                                const std::filesystem::path& atomic_dir, std::string_view case_name) {
    // Six fields, for case c1: /w/|/s/|/a/|/w/c1.ctr|/w/c1.log|/w/c1.abr. The three case files lie
    // in the working directory.
    const std::string work = directory_text(working_dir);
    return work + "|" + directory_text(scratch_dir) + "|" + directory_text(atomic_dir) + "|" +
           case_file(work, case_name, "ctr").string() + "|" + case_file(work, case_name, "log").string() + "|" +
           case_file(work, case_name, "abr").string();
}

}  // namespace wbshared
