#pragma once
// A temporary project folder for the structure tests, and the capture of
// what a run prints before it stops.

#include "engine/run_stop.h"
#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "structure/read_str.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace zivazo::testing {

using engine::testing::read_file;
void write_file(const std::filesystem::path& path, const std::string& text);

// The lines a call printed and the stop it ended with (if any).
using Outcome = engine::testing::Stopped;
Outcome capture(const std::function<void()>& call);

class ProjectFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dir;
    std::string project() const { return (dir / "case").string(); }
    std::filesystem::path file(const std::string& code) const { return dir / ("case." + code); }

    // READSTR on case.str with the installed reference files.
    StructureFiles files(const std::string& prefix = SORVANE_ATOMIC_DATA_DIR "str.") const;
    Outcome read_structure(const std::string& text, StructureRecord& str, int natom = 4, double par = 1.0);
};

}  // namespace zivazo::testing
