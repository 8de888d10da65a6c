// A rotation file read by the older engine goes through the shared reader:
// its contents must fit the 48-element tables, and the orbital moment asked
// for must not exceed the bound the Wigner blocks were sized for.

#include "older_calls/newer_routines.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace devuzu6 {
namespace {

class OlderKovFile : public ::testing::Test {
protected:
    std::filesystem::path dir = engine::testing::unique_temp_path("devuzu6-kov");
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::vector<std::string>& lines) {
        const auto p = dir / name;
        std::ofstream out(p);
        for (const auto& l : lines) out << l << "\n";
        return p.string();
    }
};

// 49 identity entries would run past the 48 rows of the table; element
// numbers outside 1..48 would index past the matrices.
TEST_F(OlderKovFile, ContentsOutsideTheTablesStopTheRun) {
    std::vector<std::string> many{"49"};
    for (int g = 1; g <= 49; ++g) {
        many.push_back("U");
        many.push_back(std::to_string(g));
    }
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"many.kov", many, "number of elements 49 outside 1..48"},
        {"high.kov", {"2", "U", "1", "Z", "49", "pi"}, "element number 49 outside 1..48"},
        {"zero.kov", {"1", "U", "0"}, "element number 0 outside 1..48"},
        {"negative.kov", {"-1"}, "number of elements -1 outside 1..48"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = write(c.name, c.lines);
        harmonics::RotationData d;
        const auto r = engine::testing::run_until_stop([&] { WIGMAT(d, 1, 'A', path); });
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.kind, engine::StopKind::fatal);
        EXPECT_NE(r.printed.find("KOVFILE " + path), std::string::npos) << r.printed;
        EXPECT_NE(r.printed.find(c.why), std::string::npos) << r.printed;
        EXPECT_EQ(d.NROT, 0);  // no group taken from a refused file
    }
}

// The largest table the file may give, 48 elements, is accepted; the
// orbital moment may reach the bound but not pass it: beyond it the run
// ends in order.
TEST_F(OlderKovFile, FullTableAcceptedAndMomentBoundedByTheBlocks) {
    harmonics::RotationData cubic;
    const auto ok = engine::testing::run_until_stop([&] { WIGMAT(cubic, 3, 'C'); });
    ASSERT_FALSE(ok.stopped) << ok.message;
    ASSERT_EQ(cubic.NROT, 48);

    harmonics::RotationData d;
    d.lrotg = 2;
    EXPECT_FALSE(engine::testing::run_until_stop([&] { WIGMAT(d, 2, 'C'); }).stopped);
    harmonics::RotationData e;
    e.lrotg = 2;
    const auto beyond = engine::testing::run_until_stop([&] { WIGMAT(e, 3, 'C'); });
    EXPECT_TRUE(beyond.stopped);
}

}  // namespace
}  // namespace devuzu6
