// What the band window needs of the set-up editors: writing the engine's
// input files from the set-up and reading them back into it.  The set-up
// editors implement it (ModelSetupFiles).
#pragma once

#include <filesystem>
#include <string>

namespace nalbora {

class SetupFiles {
public:
    virtual ~SetupFiles() = default;
    // Each returns true on success and tells its own failure through the
    // prompt.
    virtual bool WriteIniFile(const std::filesystem::path& file, int trace, int sphere_request) = 0;
    virtual bool WriteStrFile(const std::filesystem::path& file) = 0;
    virtual bool WriteHopFile(const std::filesystem::path& file, int mode) = 0;
    virtual bool WriteHubFile(const std::filesystem::path& file, int mode) = 0;
    virtual bool WritePntFile(const std::filesystem::path& file) = 0;
    virtual bool ReadIniFile(const std::filesystem::path& file) = 0;
    virtual bool ReadStrFile(const std::filesystem::path& file) = 0;
    virtual bool ReadHopFile(const std::filesystem::path& file) = 0;
    virtual bool ReadHubFile(const std::filesystem::path& file) = 0;
    virtual bool ReadPntFile(const std::filesystem::path& file) = 0;
    // The five files of a set-up as folder/name.ini, .str, .hop, .hub and
    // .pnt.  StoreFiles replaces none of them unless all were written;
    // LoadFiles needs the INIFILE and the STRFILE, reads the others where
    // present, and tells a failure as "Error while loading IniFile." (and
    // the like).
    virtual bool StoreFiles(const std::filesystem::path& folder, const std::string& name) = 0;
    virtual bool LoadFiles(const std::filesystem::path& folder, const std::string& name) = 0;
    // Empties the set-up (bars and tables).
    virtual void ClearSetup() = 0;
    // True when a stored density fits the set-up.
    virtual bool CheckScfConsistency(const std::filesystem::path& density) = 0;
};

}  // namespace nalbora
