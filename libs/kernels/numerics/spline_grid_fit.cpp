#include "numkernels/spline_grid_fit.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace numkernels {

namespace {

// The input and output coordinates of one dimension.
struct Pass {
    std::vector<double> x_in, x_out;
    int n_in = 0, n_out = 0;
};

// The passes of one fit, with the status they met.
class Passes {
public:
    // Resamples the lines that start at `starts` (input, output position),
    // their elements `in_stride` and `out_stride` apart.  Returns false when a line could not be computed (status 2): nothing of
    // the pass is then usable.
    bool Run(const Pass& pass, std::span<const double> in, std::size_t in_stride, std::span<double> out,
             std::size_t out_stride, const std::vector<std::pair<std::size_t, std::size_t>>& starts) {
        x_in_ = pass.x_in;
        x_out_ = pass.x_out;
        line_in_.assign(static_cast<std::size_t>(pass.n_in), 0.0);
        line_out_.assign(static_cast<std::size_t>(pass.n_out), 0.0);
        coef_.assign(2 * static_cast<std::size_t>(pass.n_in), 0.0);
        dout_.assign(2 * static_cast<std::size_t>(pass.n_out), 0.0);
        for (const auto& [from, to] : starts) {
            for (std::size_t k = 0; k < line_in_.size(); ++k) line_in_[k] = in[from + k * in_stride];
            int status = 0;
            std::array<char, SPLINE_TEXT_WIDTH> text{};
            INTERPOLATE_1D(x_in_, line_in_, coef_, pass.n_in, pass.n_in, x_out_, line_out_, dout_, pass.n_out,
                           pass.n_out, -1, status, text);
            if (status == SPLINE_NOT_INCREASING) {
                Note(status, text);
                return false;
            }
            if (status != SPLINE_OK) Note(status, text);
            for (std::size_t k = 0; k < line_out_.size(); ++k) out[to + k * out_stride] = line_out_[k];
        }
        return true;
    }

    int status() const { return status_; }
    const std::array<char, SPLINE_TEXT_WIDTH>& text() const { return text_; }

private:
    void Note(int status, const std::array<char, SPLINE_TEXT_WIDTH>& text) {
        if (status_ != SPLINE_OK && status != SPLINE_NOT_INCREASING) return;
        status_ = status;
        text_ = text;
    }

    std::vector<double> x_in_, x_out_, line_in_, line_out_, coef_, dout_;
    int status_ = SPLINE_OK;
    std::array<char, SPLINE_TEXT_WIDTH> text_{};
};

}  // namespace

void SPLINE_FIT_ND(std::span<const double> XIN, std::span<const double> FIN, const std::array<int, 3>& NIN,
                   std::span<const double> XOUT, std::span<double> FOUT, const std::array<int, 3>& NOUT, int NDIM,
                   int& IERR, SplineText ERRTEXT) {
    if (NDIM > 3) {
        IERR = SPLINE_TOO_FEW;
        SetSplineText(ERRTEXT, "NDIM > 3 NOT SUPPORTED");
        return;
    }
    IERR = SPLINE_OK;
    if (NDIM < 1) return;
    const auto dims = static_cast<std::size_t>(NDIM);
    for (std::size_t d = 0; d < dims; ++d)
        if (NIN[d] < 1 || NOUT[d] < 1) {
            IERR = SPLINE_TOO_FEW;
            SetSplineText(ERRTEXT, "A grid dimension has no points");
            return;
        }

    // The coordinates of each dimension.
    std::array<Pass, 3> pass;
    std::size_t in_offset = 0, out_offset = 0, in_count = 1, out_count = 1;
    for (std::size_t d = 0; d < dims; ++d) {
        const auto n_in = static_cast<std::size_t>(NIN[d]), n_out = static_cast<std::size_t>(NOUT[d]);
        if (XIN.size() < in_offset + n_in || XOUT.size() < out_offset + n_out)
            throw std::invalid_argument("SPLINE_FIT_ND: fewer coordinates than NIN or NOUT demand");
        pass[d].x_in.assign(XIN.begin() + static_cast<long>(in_offset), XIN.begin() + static_cast<long>(in_offset + n_in));
        pass[d].x_out.assign(XOUT.begin() + static_cast<long>(out_offset),
                             XOUT.begin() + static_cast<long>(out_offset + n_out));
        pass[d].n_in = NIN[d];
        pass[d].n_out = NOUT[d];
        in_offset += n_in;
        out_offset += n_out;
        in_count *= n_in;
        out_count *= n_out;
    }
    if (FIN.size() < in_count || FOUT.size() < out_count)
        throw std::invalid_argument("SPLINE_FIT_ND: fewer values than the grids hold");

    const auto i1 = static_cast<std::size_t>(NIN[0]), o1 = static_cast<std::size_t>(NOUT[0]);
    const auto i2 = dims > 1 ? static_cast<std::size_t>(NIN[1]) : 1, o2 = dims > 1 ? static_cast<std::size_t>(NOUT[1]) : 1;
    const auto i3 = dims > 2 ? static_cast<std::size_t>(NIN[2]) : 1;
    // Every pass writes into a work grid first, so a pass that fails leaves
    // the caller's FOUT as it was.
    Passes run;
    std::vector<std::pair<std::size_t, std::size_t>> starts;
    // Dimension 1: FIN(., j, k) -> T1(., j, k), with T1 of o1 x i2 x i3.
    std::vector<double> t1(o1 * i2 * i3);
    for (std::size_t k = 0; k < i3; ++k)
        for (std::size_t j = 0; j < i2; ++j) starts.emplace_back(i1 * (j + i2 * k), o1 * (j + i2 * k));
    bool ok = run.Run(pass[0], FIN, 1, t1, 1, starts);
    std::vector<double> result;
    if (ok && dims == 1) result = std::move(t1);
    if (ok && dims >= 2) {
        // Dimension 2: T1(i, ., k) -> T2(i, ., k), with T2 of o1 x o2 x i3.
        std::vector<double> t2(o1 * o2 * i3);
        starts.clear();
        for (std::size_t i = 0; i < o1; ++i)
            for (std::size_t k = 0; k < i3; ++k) starts.emplace_back(i + o1 * i2 * k, i + o1 * o2 * k);
        ok = run.Run(pass[1], t1, o1, t2, o1, starts);
        if (ok && dims == 2) result = std::move(t2);
        if (ok && dims == 3) {
            // Dimension 3: T2(i, j, .) -> FOUT(i, j, .).
            std::vector<double> t3(out_count);
            starts.clear();
            for (std::size_t i = 0; i < o1; ++i)
                for (std::size_t j = 0; j < o2; ++j) starts.emplace_back(i + o1 * j, i + o1 * j);
            ok = run.Run(pass[2], t2, o1 * o2, t3, o1 * o2, starts);
            if (ok) result = std::move(t3);
        }
    }
    if (ok) std::copy(result.begin(), result.end(), FOUT.begin());
    IERR = run.status();
    if (IERR != SPLINE_OK) std::copy(run.text().begin(), run.text().end(), ERRTEXT.begin());
    else SetSplineText(ERRTEXT, "");
}

}  // namespace numkernels
