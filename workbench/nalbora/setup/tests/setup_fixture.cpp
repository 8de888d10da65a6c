/*
 * Gives the set-up tests scratch folders, example models and the engine's readers on a folder's
 * case.ini and case.str. The engine readers run under run_until_stop, so an engine stop turns into
 * a test failure carrying its output. The checks use EXPECT because ASSERT needs a function
 * returning void; after a failure the helpers still return what they have.
 */
#include "setup_fixture.h"

#include "engine/run_stop.h"
#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "lorvex/expression.h"
#include "runcontrol/run_state.h"
#include "settings/readini.h"
#include "structure/read_str.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace nalbora::setup::test {

TempDir::TempDir() {
    std::random_device rd;
    // Two random draws make a name clash between test processes running side by side unlikely.
    dir_ = fs::temp_directory_path() / ("sorvane_setup_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing, which in a destructor would
    // end the test program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::array<double, 3> evaluated(const std::string& coords) {
    std::array<double, 3> v{};
    int error = 0;
    std::string message;
    lorvex::UseCalc(coords, v, {}, {}, error, message);
    EXPECT_EQ(error, 0) << coords;
    return v;
}

std::string read_text(const fs::path& file) { return engine::testing::read_file(file.string()); }

void write_text(const fs::path& file, const std::string& text) {
    // Binary mode keeps line ends exactly as given; the stream closes on return, so a reader
    // called next finds the whole text.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

SetupModel example_setup(const std::string& name) {
    SetupModel s;
    s.name = name;
    const FileResult ini = ReadIniFile(s, kExamplesDir / name / (name + ".ini"), kAtomicDir);
    EXPECT_TRUE(ini.ok) << name << ": " << (ini.messages.empty() ? "" : ini.messages.front());
    const FileResult str = ReadStrFile(s, kExamplesDir / name / (name + ".str"));
    EXPECT_TRUE(str.ok) << name << ": " << (str.messages.empty() ? "" : str.messages.front());
    return s;
}

zivazo::IniSettings engine_read_ini(const fs::path& dir) {
    zivazo::RunState run;
    zivazo::SET_DEFAULTS(run.files);
    run.files.LMT_PREFIX = (kAtomicDir / "lmt.").string();
    run.project = (dir / "case").string();
    run.INPINFO = "ini str";
    // Fills up with blanks, not the null characters resize would add by default.
    run.INPINFO.resize(zivazo::NAME_LENGTH, ' ');
    zivazo::IniSettings ini;
    const auto outcome = engine::testing::run_until_stop([&] { zivazo::READINI(run, ini); });
    EXPECT_FALSE(outcome.stopped) << outcome.printed << "|" << outcome.message;
    return ini;
}

zivazo::StructureRecord engine_read_str(const fs::path& dir, int natom, double par) {
    zivazo::StructureFiles files;
    files.project = (dir / "case").string();
    files.INPINFO = "ini+str";
    files.INPINFO.resize(130, ' ');
    files.str_prefix = SORVANE_STR_PREFIX;
    zivazo::StructureRecord str;
    const auto outcome = engine::testing::run_until_stop(
        [&] { zivazo::READSTR(files, zivazo::StructureSettings{natom, par}, str); });
    EXPECT_FALSE(outcome.stopped) << outcome.printed << "|" << outcome.message;
    return str;
}

void fill_atoms(SetupModel& s, const std::vector<std::array<std::string, 6>>& rows) {
    const int n = static_cast<int>(rows.size());
    // Columns 0..12, rows 0..n-1; without rows the upper bound stays 0 instead of -1 and the count
    // handed on is 0. Text c-1 goes to column c: the third text of a row, "0,0,0", lands in column
    // 3.
    CCharArr table(0, 12, 0, std::max(n - 1, 0));
    for (int i = 0; i < n; ++i)
        for (int c = 1; c <= 6; ++c) table.SetVal(c, i, rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(c - 1)]);
    s.atoms.set_table(&table, n);
}

}  // namespace nalbora::setup::test
