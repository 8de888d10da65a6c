#pragma once
// One fit of the fits window's routines: the input grid and its values,
// the output grid, and the fitted values with the routine's status.  Values
// run with the first index fastest: value (i, j, k) at i + n1 (j + n2 k).

#include <array>
#include <string>
#include <vector>

namespace trevik {

struct FitCall {
    std::array<std::vector<double>, 3> arguments;  // input coordinates per dimension
    std::vector<double> values;
    std::array<std::vector<double>, 3> outputs;    // output coordinates per dimension
    std::vector<double> result;                    // as many as output points
    int dimensions = 0;                            // 0 one, 1 two, 2 three dimensions
    int status = 0;
    std::string message;
};

// The spline routine: tensor-product not-a-knot splines through the grid
// fit.  1 with status 0 and an empty message on success.  Counts that do
// not match the grids: 0 and "Error!" (status untouched).  A failed grid
// fit: 0, its status and its text without trailing blanks.
int SplineFit(FitCall& call);

}  // namespace trevik
