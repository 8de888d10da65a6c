// A whole input file through the keyword library, the way a rewriting
// reader uses it: sections and a subsection, comments, items sharing a
// record, an array continued on the next record, "?" and "#", update and
// write rewrites with their labels, then the aligned write-back.  The result
// is compared with a reviewed copy of the expected file.

#include "keyinput/read_char.h"

#include "record_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using zivazo::ItemMode;
using zivazo::READ_CHAR;

using keyinput_test::read_file;

TEST(Rewrite, SettingsFileRoundTrip) {
    const fs::path dir = fs::temp_directory_path() / ("keyinput_rewrite_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "case.ini").string();
    fs::copy_file(fs::path(SORVANE_TEST_DATA_DIR) / "settings.ini", path, fs::copy_options::overwrite_existing);

    auto recs = zivazo::read_records(path);
    ASSERT_TRUE(zivazo::header_flag(recs[0], "input=modern"));

    auto ctrl = zivazo::open_section(recs, "ctrl");
    std::string lift = "SCF", units = "eV", title = "Compound";
    int nit = 10;
    double mix = 0.5;
    READ_CHAR(ctrl, "lift", lift, 10, "! set: Struc  / Bands / SCF", ItemMode::update);
    auto units_flags = READ_CHAR(ctrl, "units", units, 10, "! Output Units: eV,K,rsm,THz", ItemMode::update);
    READ_CHAR(ctrl, "title", title, 64, "! Compound title", ItemMode::update);
    READ_CHAR(ctrl, "nit", nit, "! number of iterations", ItemMode::update);
    READ_CHAR(ctrl, "mix", mix, "! mixing", ItemMode::update);
    zivazo::READ_ERRR(ctrl, "CTRL");
    EXPECT_TRUE(units_flags.ask);
    EXPECT_EQ(lift.substr(0, 4), " scf");
    EXPECT_EQ(title.substr(0, 11), " Fe? #2 bcc");
    EXPECT_EQ(nit, 20);
    EXPECT_EQ(mix, 0.1);

    auto iter = zivazo::open_section(recs, "iter");
    std::vector<double> eloc{-1.5, 123456.0, 0.25};
    std::vector<int> ndiv{8, 8, 8};
    READ_CHAR(iter, "eloc(:)", std::span<double>(eloc), "! energy levels", ItemMode::write);
    auto ndiv_flags = READ_CHAR(iter, "ndiv(:)", std::span<int>(ndiv), "! divisions", ItemMode::update);
    zivazo::READ_ERRR(iter, "ITER");
    EXPECT_TRUE(ndiv_flags.hash);

    auto ffts = zivazo::open_section(recs, "ffts");
    std::vector<int> nfft(3);
    READ_CHAR(ffts, "nfft(:)", std::span<int>(nfft), "");
    zivazo::READ_ERRR(ffts, "FFTS");
    EXPECT_EQ(nfft, (std::vector<int>{16, 16, 16}));

    zivazo::ALIGN_COMMENTS(path, recs);
    EXPECT_EQ(read_file(path), read_file(fs::path(SORVANE_TEST_DATA_DIR) / "settings.expected"));
    fs::remove_all(dir);
}

}  // namespace
