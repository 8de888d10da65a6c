/*
 * Connects a setup model to the functions that read and write its files, showing their results
 * through the current prompt and returning success as a bool. Two optional callbacks tie it to the
 * editors: before_write runs ahead of WriteIniFile and StoreFiles, and changed runs after the
 * model may have been modified. Reading a single file works directly on the model, while loading a
 * whole set works on a copy that replaces the model on success. The stored density is read here
 * too, for the consistency check.
 */
#include "nalbora/model_setup_files.h"

#include <utility>
#include <vector>

#include "platform/prompt.h"
#include "readers/scf_structure.h"
#include "setup/bar_state.h"
#include "setup/engine_files.h"
#include "setup/setup_files.h"

namespace nalbora {

namespace {

bool shown(const setup::FileResult& result) { return setup::ShowResult(result, platform::CurrentPrompt()); }

}  // namespace

ModelSetupFiles::ModelSetupFiles(setup::SetupModel& model, std::filesystem::path atomic_dir)
    : model_(model), atomic_dir_(std::move(atomic_dir)) {}

// The argument is evaluated before the call, so the file has been read and its result shown by the
// time changed runs. The read's result is passed through.
bool ModelSetupFiles::after_read(bool ok) {
    // A reader may have changed part of the model before it failed: the
    // editors show what the model now holds either way.
    if (changed) changed();
    return ok;
}

bool ModelSetupFiles::WriteIniFile(const std::filesystem::path& file, int trace, int sphere_request) {
    // Runs before the model is handed to the writer, so whatever the callback puts into the model
    // reaches the file.
    if (before_write) before_write();
    return shown(setup::WriteIniFile(model_, file, trace != 0, sphere_request != 0));
}
bool ModelSetupFiles::WriteStrFile(const std::filesystem::path& file) { return shown(setup::WriteStrFile(model_, file)); }
bool ModelSetupFiles::WriteHopFile(const std::filesystem::path& file, int mode) {
    return shown(setup::WriteHopFile(model_, file, mode));
}
bool ModelSetupFiles::WriteHubFile(const std::filesystem::path& file, int mode) {
    return shown(setup::WriteHubFile(model_, file, mode));
}
bool ModelSetupFiles::WritePntFile(const std::filesystem::path& file) { return shown(setup::WritePntFile(model_, file)); }

bool ModelSetupFiles::ReadIniFile(const std::filesystem::path& file) {
    return after_read(shown(setup::ReadIniFile(model_, file, atomic_dir_)));
}
bool ModelSetupFiles::ReadStrFile(const std::filesystem::path& file) {
    return after_read(shown(setup::ReadStrFile(model_, file)));
}
bool ModelSetupFiles::ReadHopFile(const std::filesystem::path& file) {
    return after_read(shown(setup::ReadHopFile(model_, file)));
}
bool ModelSetupFiles::ReadHubFile(const std::filesystem::path& file) {
    return after_read(shown(setup::ReadHubFile(model_, file)));
}
bool ModelSetupFiles::ReadPntFile(const std::filesystem::path& file) {
    return after_read(shown(setup::ReadPntFile(model_, file)));
}

bool ModelSetupFiles::StoreFiles(const std::filesystem::path& folder, const std::string& name) {
    if (before_write) before_write();
    // The files carry the item's title, which need not be the window's ...
    setup::SetupModel named = model_;
    named.name = name;
    // ... while the INIFILE keeps the title the window would write.
    if (named.general_title.find_first_not_of(" \t") == std::string::npos) named.general_title = model_.name;
    return setup::StoreSetupFiles(named, folder, platform::CurrentPrompt());
}

// Loads into a copy, so a failure leaves the model as it was and changed is not called. The item's
// name is used for the load; the model's own name is put back before the copy takes over.
bool ModelSetupFiles::LoadFiles(const std::filesystem::path& folder, const std::string& name) {
    setup::SetupModel loaded = model_;
    loaded.name = name;
    if (!setup::LoadSetupFiles(loaded, folder, atomic_dir_, platform::CurrentPrompt())) return false;
    loaded.name = model_.name;
    model_ = loaded;
    return after_read(true);
}

void ModelSetupFiles::ClearSetup() {
    // The name outlives the reset, so it has to be saved before the model is replaced.
    const std::string name = model_.name;
    model_ = setup::SetupModel();
    model_.name = name;
    if (changed) changed();
}

// The density reader is passed in as a function for the check to call. A result other than 1
// counts as not consistent.
bool ModelSetupFiles::CheckScfConsistency(const std::filesystem::path& density) {
    return setup::CheckScfConsistency(model_, density, read_stored_density, platform::CurrentPrompt()) == 1;
}

// Reads in two steps: the first call gives the dimensions, the second fills buffers of that size.
// Gives nullopt if either step reports an error or there are no atoms or sorts.
std::optional<setup::StoredDensity> read_stored_density(const std::filesystem::path& file) {
    int natom = 0, nsort = 0, nspin = 0, nblock = 0, error = 0;
    readers::VIZ_SCFDIMS(natom, nsort, nspin, nblock, error, file.string());
    // Tested before the buffers are sized, since a negative count cast to size_t would ask for a
    // huge allocation.
    if (error != 0 || natom <= 0 || nsort <= 0) return std::nullopt;
    std::vector<int> sorts(static_cast<std::size_t>(natom));
    std::vector<double> charges(static_cast<std::size_t>(nsort));
    std::vector<double> ratios(2), radii(static_cast<std::size_t>(nsort));
    // Ten characters per atom, so 4 atoms need 40. Labels, ratios and radii are filled by the
    // reader but not kept in the result.
    std::vector<char> labels(static_cast<std::size_t>(natom) * 10);
    readers::VIZ_SCFSTRU(natom, nsort, nspin, nblock, sorts, charges, ratios, radii, labels, error, file.string());
    if (error != 0) return std::nullopt;
    setup::StoredDensity stored;
    stored.natom = natom;
    stored.nsort = nsort;
    stored.sort_of_atom = std::move(sorts);
    stored.charge = std::move(charges);
    return stored;
}

}  // namespace nalbora
