// A stand-in for the set-up editors in the run-control tests: each input
// file is kept as the text it was loaded from.
#pragma once

#include <map>
#include <string>

#include "nalbora/setup_files.h"

namespace nalbora {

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
    // One file after the other.
    bool StoreFiles(const std::filesystem::path& folder, const std::string& name) override;
    bool LoadFiles(const std::filesystem::path& folder, const std::string& name) override;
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
