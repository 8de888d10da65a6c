/*
 * Keeps a set-up as whole file texts in texts_, keyed by kind such as "ini" or "str", and moves
 * them between memory and a folder without parsing them. StoreFiles and LoadFiles walk the kinds
 * in a fixed order and stop at the first failure. The shared read and write helpers report a
 * failure as a warning and return false.
 */
#include "text_setup_files.h"

#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/prompt.h"

namespace nalbora {

namespace {

void warn(const std::string& text) {
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::warning);
}

// The extension is appended, not replaced, so a name with a dot survives: "cu.2" and "ini" give
// "cu.2.ini".
std::filesystem::path file_of(const std::filesystem::path& folder, const std::string& name, const char* extension) {
    return folder / (name + "." + extension);
}

}  // namespace

bool TextSetupFiles::StoreFiles(const std::filesystem::path& folder, const std::string& name) {
    const auto file = [&](const char* extension) { return file_of(folder, name, extension); };
    // The chain ends at the first false; files written before it stay on disk. An optional kind
    // without text returns true, so the chain goes on.
    return WriteIniFile(file("ini"), 0, 0) && WriteStrFile(file("str")) && WriteHopFile(file("hop"), 6) &&
           WriteHubFile(file("hub"), 5) && WritePntFile(file("pnt"));
}

bool TextSetupFiles::LoadFiles(const std::filesystem::path& folder, const std::string& name) {
    ClearSetup();
    struct Step {
        const char* extension;
        const char* kind;
        bool required;
        bool (TextSetupFiles::*read)(const std::filesystem::path&);
    };
    // Only ini and str must exist; the others are skipped when absent.
    const Step steps[] = {{"ini", "IniFile", true, &TextSetupFiles::ReadIniFile},
                          {"str", "StrFile", true, &TextSetupFiles::ReadStrFile},
                          {"hop", "HopFile", false, &TextSetupFiles::ReadHopFile},
                          {"pnt", "PntFile", false, &TextSetupFiles::ReadPntFile},
                          {"hub", "HubFile", false, &TextSetupFiles::ReadHubFile}};
    for (const Step& step : steps) {
        const std::filesystem::path file = file_of(folder, name, step.extension);
        std::error_code ec;
        // With the error_code overload a failed lookup does not throw and counts as absent. An
        // optional file that exists but cannot be read still fails the load.
        if (!step.required && !std::filesystem::exists(file, ec)) continue;
        if (!(this->*step.read)(file)) {
            warn(std::string("Error while loading ") + step.kind + ".");
            return false;
        }
    }
    return true;
}

std::string TextSetupFiles::text(const std::string& kind) const {
    const auto it = texts_.find(kind);
    // An unknown kind and a stored empty text both give an empty string.
    return it == texts_.end() ? std::string() : it->second;
}

// Even an empty text makes the kind present, so write then produces an empty file.
void TextSetupFiles::set_text(const std::string& kind, const std::string& text) { texts_[kind] = text; }

bool TextSetupFiles::read(const std::string& kind, const std::filesystem::path& file) {
    // Binary mode keeps line ends as they are in the file.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    if (!in || in.bad()) {
        warn("Cannot read the file " + file.string() + ".");
        return false;
    }
    texts_[kind] = content.str();
    return true;
}

bool TextSetupFiles::write(const std::string& kind, const std::filesystem::path& file, bool required) {
    const auto it = texts_.find(kind);
    if (it == texts_.end()) {
        if (required) warn("The set-up has no " + kind + " file to write to " + file.string() + ".");
        // A missing text is a failure only for a required kind.
        return !required;
    }
    // Exceptions end here as a warning and false, so callers need only test the result.
    try {
        platform::replace_file_atomically(file, it->second);
    } catch (const std::exception& error) {
        warn(error.what());
        return false;
    }
    return true;
}

// The number arguments are ignored, since the text is written as stored.
bool TextSetupFiles::WriteIniFile(const std::filesystem::path& file, int, int) { return write("ini", file, true); }
bool TextSetupFiles::WriteStrFile(const std::filesystem::path& file) { return write("str", file, true); }
bool TextSetupFiles::WriteHopFile(const std::filesystem::path& file, int) { return write("hop", file, false); }
bool TextSetupFiles::WriteHubFile(const std::filesystem::path& file, int) { return write("hub", file, false); }
bool TextSetupFiles::WritePntFile(const std::filesystem::path& file) { return write("pnt", file, false); }

}  // namespace nalbora
