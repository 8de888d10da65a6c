#include "kernels/list_directed.h"
#include "results/result_layout.h"

#include <gtest/gtest.h>

namespace devuzu6 {
namespace {

// Control lines are the next run's input: a value that fits keeps the
// columns of its field, one too wide takes the columns it needs from the
// blanks after it instead of turning into asterisks, and reads back.
TEST(OlderResultLayout, ControlFieldsWidenInsteadOfAsterisks) {
    struct Case {
        std::array<int, 3> d;
        std::string line;
    };
    for (const Case& c : {Case{{8, 8, 8}, " nDiv(:)= 8  8  8             ! Tetrahedron mesh                      "},
                          Case{{99, 1, 10}, " nDiv(:)=99  1 10             ! Tetrahedron mesh                      "},
                          Case{{100, 8, 1000}, " nDiv(:)=100  8 1000          ! Tetrahedron mesh                      "}}) {
        const std::string line = control_divisions_line("nDiv(:)=", c.d, "! Tetrahedron mesh");
        EXPECT_EQ(line, c.line);
        std::array<int, 3> back{};
        EXPECT_EQ(kernels::read_values(std::string_view(line).substr(9), back), kernels::ListStatus::ok);
        EXPECT_EQ(back, c.d);
    }
    EXPECT_EQ(control_int_line("nEnrDOS=", 100, 5, 16, "! Energy mesh for DOS").size(), 70u);
    EXPECT_EQ(control_int_line("nEnrDOS=", 1234567, 5, 16, "! Energy mesh for DOS"),
              " nEnrDOS=1234567              ! Energy mesh for DOS                   ");
    EXPECT_EQ(control_int_line("nDivDir=", 1000, 3, 19, "! # of divisions"),
              " nDivDir=1000                  ! # of divisions                        ");
}

}  // namespace
}  // namespace devuzu6
