// The sweeps of the series regions and the "WLOG" crossings on a part of
// their grids: no failure, and every coefficient set has its index line.

#include "anatetra/cut_checks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace anatetra {
namespace {

int lines(const std::string& text) {
    int n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

TEST(CutChecks, SweepsReportNoFailure) {
    {
        std::ostringstream out;
        EXPECT_EQ(series_test(out, 3, 4), 0) << out.str().substr(0, 4000);
        EXPECT_EQ(lines(out.str()), 81 * 256);
    }
    {
        std::ostringstream out;
        EXPECT_EQ(logcut_test(out, 2, 4), 0) << out.str().substr(0, 4000);
        EXPECT_EQ(lines(out.str()), 16 * 256);
    }
}

}  // namespace
}  // namespace anatetra
