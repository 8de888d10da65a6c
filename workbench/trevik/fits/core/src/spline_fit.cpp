/*
 * Fits a spline through values on a grid of one to three dimensions and evaluates it on an output
 * grid. SplineFit checks the sizes in the call, joins the axes end to end for the kernel, and
 * moves the fitted values into the call only on success, so a failed call keeps its earlier result
 * and gains a message.
 */
#include "trevik/fits/spline_fit.h"

#include "numkernels/spline_grid_fit.h"

namespace trevik {

int SplineFit(FitCall& call) {
    call.message.clear();
    // dimensions is one less than the real number, so 2 means a three-dimensional fit.
    if (call.dimensions < 0 || call.dimensions > 2) {
        call.message = "Error!";
        return 0;
    }
    const int dims = call.dimensions + 1;
    std::array<int, 3> nin{0, 0, 0}, nout{0, 0, 0};
    std::size_t in_points = 1, out_points = 1;
    std::vector<double> xin, xout;
    for (std::size_t d = 0; d < static_cast<std::size_t>(dims); ++d) {
        nin[d] = static_cast<int>(call.arguments[d].size());
        nout[d] = static_cast<int>(call.outputs[d].size());
        in_points *= call.arguments[d].size();
        out_points *= call.outputs[d].size();
        xin.insert(xin.end(), call.arguments[d].begin(), call.arguments[d].end());
        xout.insert(xout.end(), call.outputs[d].begin(), call.outputs[d].end());
    }
    if (call.values.size() != in_points || call.result.size() != out_points || in_points == 0 || out_points == 0) {
        call.message = "Error!";
        return 0;
    }
    std::vector<double> fout(out_points, 0.0);
    std::array<char, numkernels::SPLINE_TEXT_WIDTH> text{};
    int status = 0;
    numkernels::SPLINE_FIT_ND(xin, call.values, nin, xout, fout, nout, dims, status, text);
    // The size checks above return before this line and leave the caller's status as it was.
    call.status = status;
    if (status > 0) {
        call.message = std::string(numkernels::TrimmedSplineText(text));
        return 0;
    }
    call.result = std::move(fout);
    return 1;
}

}  // namespace trevik
