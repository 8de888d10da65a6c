// The band window's set-up files written from and read into the set-up
// editors' model.  Every message goes to the current prompt; a read that
// changed the model calls `changed` so that the editors show it again.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "nalbora/setup_files.h"
#include "setup/scf_check.h"
#include "setup/setup_model.h"

namespace nalbora {

class ModelSetupFiles : public SetupFiles {
public:
    // atomic_dir: the atomic-data folder whose element defaults the INIFILE
    // reader fills in.
    ModelSetupFiles(setup::SetupModel& model, std::filesystem::path atomic_dir);

    setup::SetupModel& model() { return model_; }
    // After a read changed the model; before the model is written (values
    // other windows keep are handed to it then).
    std::function<void()> changed;
    std::function<void()> before_write;

    bool WriteIniFile(const std::filesystem::path& file, int trace, int sphere_request) override;
    bool WriteStrFile(const std::filesystem::path& file) override;
    bool WriteHopFile(const std::filesystem::path& file, int mode) override;
    bool WriteHubFile(const std::filesystem::path& file, int mode) override;
    bool WritePntFile(const std::filesystem::path& file) override;
    bool ReadIniFile(const std::filesystem::path& file) override;
    bool ReadStrFile(const std::filesystem::path& file) override;
    bool ReadHopFile(const std::filesystem::path& file) override;
    bool ReadHubFile(const std::filesystem::path& file) override;
    bool ReadPntFile(const std::filesystem::path& file) override;
    // The set-up as a whole: stored files are replaced only when all five
    // were written, and the set-up changes only when all its files were read.
    bool StoreFiles(const std::filesystem::path& folder, const std::string& name) override;
    bool LoadFiles(const std::filesystem::path& folder, const std::string& name) override;
    void ClearSetup() override;
    // Compares the atoms, sorts and nuclear charges with those of the
    // density file; a mismatch is asked about.
    bool CheckScfConsistency(const std::filesystem::path& density) override;

private:
    bool after_read(bool ok);
    setup::SetupModel& model_;
    std::filesystem::path atomic_dir_;
};

// The structure part of a density file, read with the result-file readers;
// nullopt when the file cannot be read as one.
std::optional<setup::StoredDensity> read_stored_density(const std::filesystem::path& file);

}  // namespace nalbora
