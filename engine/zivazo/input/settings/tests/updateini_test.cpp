// UPDATEINI: computed values reach the items asked for with "?".

#include "ini_fixture.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <limits>

namespace zivazo::test {
namespace {

// The record of INIFILE that begins with `start` (after leading blanks).
std::string record(const std::string& text, const std::string& start) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find_first_not_of(' ') != std::string::npos && line.substr(line.find_first_not_of(' ')).starts_with(start))
            return line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "<no record " + start + ">";
}

std::string iron_with_questions() {
    return patched(iron_ini(), {{"znuc = 26", "znuc = 26\nzval = ?\nsmts = ?\nsrou = 2.5\nsasa = #"},
                                {"ndiv(:) = 8 8 8", "ndiv(:) = 8 8 8\nndic(:) = ?\nnfft(:) = 16 16 16"}});
}

TEST(Updateini, AskedItemsReceiveTheRunsValues) {
    IniRun r;
    r.write_ini(iron_with_questions());
    r.read_ok();
    r.ini.sorts[0].smts = 2.31;
    r.ini.semicore_mesh[0] = 4;
    r.ini.nfft = {20, 20, 20};
    UPDATEINI(r.ini);
    const std::string text = r.read_ini();
    EXPECT_NE(record(text, "smts").find("= 2.31000"), std::string::npos) << text;
    EXPECT_NE(record(text, "smts").find("! non-overlapping MT-sphere"), std::string::npos) << text;
    EXPECT_NE(record(text, "zval").find("= 8.00000"), std::string::npos) << text;
    EXPECT_NE(record(text, "zval").find("! # of valence electrons"), std::string::npos);
    EXPECT_NE(record(text, "srou").find("= 2.50000"), std::string::npos);  // a number stays
    EXPECT_NE(record(text, "srou").find("! circumscribed sphere"), std::string::npos);
    EXPECT_EQ(record(text, "sasa"), "sasa = #");
    EXPECT_NE(record(text, "ndic(:)").find("=4 "), std::string::npos) << text;
    EXPECT_NE(record(text, "ndic(:)").find("! Tetrahedron mesh for semicore panels"), std::string::npos);
    EXPECT_NE(record(text, "nfft(:)").find("=16 16 16"), std::string::npos) << text;
    EXPECT_EQ(r.ini.nfft, (std::array{20, 20, 20}));

    // Once every "?" is answered a second rewrite changes nothing.
    UPDATEINI(r.ini);
    EXPECT_EQ(r.read_ini(), text);
}

// mended: the radii go back on the uncompressed lattice the file refers to,
// so a run that reads its own answer gets the radius it computed.
// A value the run worked out that is no finite number (a sphere radius from
// a lattice parameter of 1e308) stops the run naming the key and the sort,
// and INIFILE keeps what it held.
TEST(Updateini, AComputedValueThatIsNotFiniteStopsBeforeTheFileIsWritten) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const char* key : {"smts", "sasa", "zval"}) {
        IniRun r;
        r.write_ini(iron_with_questions());
        r.read_ok();
        const std::string before = r.read_ini();
        auto& sort = r.ini.sorts[0];
        (std::string(key) == "smts" ? sort.smts : std::string(key) == "sasa" ? sort.sasa : sort.zval) = inf;
        const auto stop = engine::testing::run_until_stop([&] { UPDATEINI(r.ini); });
        ASSERT_TRUE(stop.stopped) << key;
        EXPECT_NE(stop.printed.find("The value of key " + std::string(key) + " of sort "), std::string::npos) << stop.printed;
        EXPECT_NE(stop.printed.find("is not rewritten"), std::string::npos) << stop.printed;
        EXPECT_EQ(r.read_ini(), before) << key;
    }
}

TEST(Updateini, RadiiOfACompressedLatticeReadBackUnchanged) {
    IniRun r;
    r.write_ini(patched(iron_with_questions(), {{"par0 = 5.42", "par0 = 5.42; vv0 = 0.729"}}));
    r.read_ok();
    r.ini.sorts[0].smts = 1.8;  // computed for par = 0.9 par0
    UPDATEINI(r.ini);
    EXPECT_NE(record(r.read_ini(), "smts").find("= 2.00000"), std::string::npos) << r.read_ini();
    r.read_ok();
    EXPECT_NEAR(r.ini.sorts[0].smts, 1.8, 1e-12);
}

TEST(Updateini, OverwriteFalseAndSurplusSorts) {
    IniRun r;
    const std::string original = patched(iron_with_questions(), {{"TRACE=FALSE", "overwrite=false"}});
    r.write_ini(original);
    r.read_ok();
    r.ini.sorts.push_back(r.ini.sorts[0]);  // a sort without a section of its own
    UPDATEINI(r.ini);
    EXPECT_EQ(r.read_ini(), original);

    r.write_ini(patched(original, {{"overwrite=false", ""}}));
    UPDATEINI(r.ini);
    EXPECT_NE(record(r.read_ini(), "smts").find("! non-overlapping MT-sphere"), std::string::npos);
}

TEST(Updateini, FileThatLostItsFormatStops) {
    IniRun r;
    r.write_ini(iron_ini());
    r.read_ok();
    r.write_ini(patched(iron_ini(), {{"INPUT=MODERN", "INPUT=CLASSIC"}}));
    EXPECT_NE(r.stop_text([&] { UPDATEINI(r.ini); }).find("|<INIFILE> format not recognized!"), std::string::npos);
}

}  // namespace
}  // namespace zivazo::test
