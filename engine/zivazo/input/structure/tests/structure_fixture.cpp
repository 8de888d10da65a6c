/*
 * Gives each test its own folder under the system temp directory, where a structure text is
 * written as case.str and read back through READSTR with its output and stop captured.
 */
#include "structure_fixture.h"

#include <fstream>
#include <unistd.h>

namespace zivazo::testing {

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

Outcome capture(const std::function<void()>& call) { return engine::testing::run_until_stop(call); }

void ProjectFolder::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterized tests carry "/" in their names, which would nest folders: "A/B_c/0" becomes
    // "A_B_c_0".
    for (auto& c : name)
        if (c == '/') c = '_';
    dir = std::filesystem::temp_directory_path() / ("sorvane-structure-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
}

void ProjectFolder::TearDown() {
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing out of the
    // teardown.
    std::filesystem::remove_all(dir, ec);
}

StructureFiles ProjectFolder::files(const std::string& prefix) const {
    StructureFiles f;
    f.project = project();
    f.INPINFO = "ini+str";
    // Blank-padded to 130 characters: 7 of text, then 123 blanks.
    f.INPINFO.resize(130, ' ');
    f.str_prefix = prefix;
    return f;
}

Outcome ProjectFolder::read_structure(const std::string& text, StructureRecord& str, int natom, double par) {
    // The stream closes when write_file returns, so the text is on file before READSTR opens it.
    write_file(file("str"), text);
    const StructureFiles f = files();
    return capture([&] { READSTR(f, StructureSettings{natom, par}, str); });
}

}  // namespace zivazo::testing
