#pragma once
// A temporary folder for the set-up file tests, the bundled examples as
// set-ups, and the engine's own readers run on the files the set-up writes.

#include "setup/engine_files.h"

#include "settings/ini_settings.h"
#include "structure/structure_record.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

namespace nalbora::setup::test {

namespace fs = std::filesystem;

inline const fs::path kExamplesDir = SORVANE_EXAMPLES_DIR;
inline const fs::path kAtomicDir = SORVANE_ATOMIC_DIR;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path operator/(const std::string& name) const { return dir_ / name; }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
};

std::string read_text(const fs::path& file);
void write_text(const fs::path& file, const std::string& text);

// The example set-up read by the workbench's own readers.
SetupModel example_setup(const std::string& name);

// Three coordinates written as expressions (as the set-up stores them),
// evaluated; a failed evaluation fails the test.
std::array<double, 3> evaluated(const std::string& coords);

// The engine's readers on "<dir>/case.ini" and "<dir>/case.str"; a stop
// fails the test with the engine's output.
zivazo::IniSettings engine_read_ini(const fs::path& dir);
zivazo::StructureRecord engine_read_str(const fs::path& dir, int natom, double par);

// An item table filled from rows of six texts.
void fill_atoms(SetupModel& s, const std::vector<std::array<std::string, 6>>& rows);

}  // namespace nalbora::setup::test
