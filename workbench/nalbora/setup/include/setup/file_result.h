#pragma once
// What an engine-file writer or reader reports: success, and the messages
// the window shows (in order, each as one message box).

#include <filesystem>
#include <string>
#include <vector>

namespace nalbora::setup {

struct FileResult {
    bool ok = true;
    std::vector<std::string> messages;

    static FileResult success() { return {}; }
    static FileResult failure(std::vector<std::string> messages) { return {false, std::move(messages)}; }
};

// The message a writer shows for an error text: "Error! " and the text, or
// "Error in input data " when there is none.
std::string writer_error(const std::string& text);

// Collects the lines of a file and replaces the file in one step, so that a
// failed write leaves the previous file as it was.
class FileText {
public:
    void line(const std::string& text) {
        text_ += text;
        text_ += '\n';
    }
    const std::string& text() const { return text_; }
    // Replaces `path` with the collected lines; a file error becomes a
    // failure whose message names the file.
    FileResult commit(const std::filesystem::path& path) const;

private:
    std::string text_;
};

// Reading a file's lines; a missing file gives "File " + path + "not found!".
bool file_exists(const std::filesystem::path& path);
std::string not_found_message(const std::filesystem::path& path);

}  // namespace nalbora::setup
