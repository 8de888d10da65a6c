/*
 * Stores a set-up as five files in a folder and loads it back, showing messages through the
 * prompt. Storing writes each file under a temporary name and starts renaming only when all five
 * are written, so a failed write leaves the stored files alone. Loading fills a fresh model and
 * hands it over only when every step has succeeded.
 */
#include "setup/setup_files.h"

#include <system_error>

namespace nalbora::setup {

// Messages are shown even when the result is ok, so a successful step can still warn.
bool ShowResult(const FileResult& result, platform::Prompt& prompt) {
    for (const std::string& m : result.messages)
        prompt.Ask(m, platform::PromptKind::ok, platform::PromptSeverity::warning);
    return result.ok;
}

// The extension is appended, not replaced, so a dot in the name survives: "a.b" with "ini" gives
// "a.b.ini".
path SetupFile(const path& folder, const std::string& name, const char* extension) {
    return folder / (name + "." + extension);
}

bool StoreSetupFiles(const SetupModel& setup, const path& folder, platform::Prompt& prompt) {
    struct Step {
        const char* extension;
        FileResult (*write)(const SetupModel&, const path&);
    };
    // Lambdas without captures convert to the plain function pointer in Step; they give all
    // writers one signature, including the one for "hop", which takes a further argument.
    const Step steps[] = {
        {"ini", [](const SetupModel& s, const path& p) { return WriteIniFile(s, p); }},
        {"str", [](const SetupModel& s, const path& p) { return WriteStrFile(s, p); }},
        {"hop", [](const SetupModel& s, const path& p) { return WriteHopFile(s, p, 6); }},
        {"hub", [](const SetupModel& s, const path& p) { return WriteHubFile(s, p); }},
        {"pnt", [](const SetupModel& s, const path& p) { return WritePntFile(s, p); }},
    };
    // Written beside the stored files first, renamed over them at the end.
    std::vector<std::pair<path, path>> written;
    const auto discard = [&] {
        // Errors are ignored on purpose of cleaning up only: a file already renamed no longer
        // exists under its fresh name, and removing it does nothing.
        std::error_code ec;
        for (const auto& [fresh, target] : written) std::filesystem::remove(fresh, ec);
    };
    for (const Step& step : steps) {
        const path target = SetupFile(folder, setup.name, step.extension);
        // Kept in the same folder as the target, as in "x.ini.new", so the rename does not have to
        // cross file systems.
        const path fresh = path(target).concat(".new");
        const FileResult r = step.write(setup, fresh);
        if (!r.ok) {
            discard();
            return ShowResult(r, prompt);
        }
        written.emplace_back(fresh, target);
    }
    for (const auto& [fresh, target] : written) {
        std::error_code ec;
        std::filesystem::rename(fresh, target, ec);
        if (ec) {
            discard();
            return ShowResult(FileResult::failure({writer_error(target.string() + ": " + ec.message())}), prompt);
        }
    }
    return true;
}

bool LoadSetupFiles(SetupModel& setup, const path& folder, const path& atomic_dir, platform::Prompt& prompt) {
    // A load starts from an empty set-up: nothing of the previous one stays.
    SetupModel copy;
    // Set before any step runs, because the file names are built from it.
    copy.name = setup.name;
    // Returns true to go on. An optional file that is missing leaves the defaults of the fresh
    // model, while a required one goes to its reader in any case.
    const auto step = [&](const char* extension, bool required, const char* failure, auto read) {
        const path file = SetupFile(folder, copy.name, extension);
        if (!required && !file_exists(file)) return true;
        if (ShowResult(read(file), prompt)) return true;
        prompt.Ask(failure, platform::PromptKind::ok, platform::PromptSeverity::error);
        return false;
    };
    // The first step that fails ends the chain, so later files are not read.
    const bool ok =
        step("ini", true, "Error while loading IniFile.", [&](const path& p) { return ReadIniFile(copy, p, atomic_dir); }) &&
        step("str", true, "Error while loading StrFile.", [&](const path& p) { return ReadStrFile(copy, p); }) &&
        step("hop", false, "Error while loading HopFile.", [&](const path& p) { return ReadHopFile(copy, p); }) &&
        step("pnt", false, "Error while loading PntFile.", [&](const path& p) { return ReadPntFile(copy, p); }) &&
        step("hub", false, "Error while loading HubFile.", [&](const path& p) { return ReadHubFile(copy, p); });
    if (ok) setup = copy;
    return ok;
}

}  // namespace nalbora::setup
