// What the band window needs of the set-up editors: writing the engine's
// input files from the set-up and reading them back into it.  The set-up
// editors implement it (ModelSetupFiles); TextSetupFiles keeps each input
// file as the text it was loaded from, for tests of the run control alone.
#pragma once

#include <filesystem>
#include <map>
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
    // the like).  These write and read one file after the other; the set-up
    // editors store and load the set-up as a whole.
    virtual bool StoreFiles(const std::filesystem::path& folder, const std::string& name);
    virtual bool LoadFiles(const std::filesystem::path& folder, const std::string& name);
    // Empties the set-up (bars and tables).
    virtual void ClearSetup() = 0;
    // True when a stored density fits the set-up.
    virtual bool CheckScfConsistency(const std::filesystem::path& density) = 0;
};

// Keeps the text of each input file ("ini", "str", "hop", "hub", "pnt").  A
// file the set-up has no text for is not written; the INIFILE and the
// STRFILE are required.
class TextSetupFiles : public SetupFiles {
public:
    bool WriteIniFile(const std::filesystem::path& file, int trace, int sphere_request) override;
    bool WriteStrFile(const std::filesystem::path& file) override;
    bool WriteHopFile(const std::filesystem::path& file, int mode) override;
    bool WriteHubFile(const std::filesystem::path& file, int mode) override;
    bool WritePntFile(const std::filesystem::path& file) override;
    bool ReadIniFile(const std::filesystem::path& file) override { return read("ini", file); }
    bool ReadStrFile(const std::filesystem::path& file) override { return read("str", file); }
    bool ReadHopFile(const std::filesystem::path& file) override { return read("hop", file); }
    bool ReadHubFile(const std::filesystem::path& file) override { return read("hub", file); }
    bool ReadPntFile(const std::filesystem::path& file) override { return read("pnt", file); }
    void ClearSetup() override { texts_.clear(); }
    bool CheckScfConsistency(const std::filesystem::path&) override { return true; }

    // The text of one kind ("" when the set-up has none); editing sets it.
    std::string text(const std::string& kind) const;
    void set_text(const std::string& kind, const std::string& text);

private:
    bool read(const std::string& kind, const std::filesystem::path& file);
    bool write(const std::string& kind, const std::filesystem::path& file, bool required);
    std::map<std::string, std::string> texts_;
};

}  // namespace nalbora
