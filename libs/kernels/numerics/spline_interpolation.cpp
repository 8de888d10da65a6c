/*
 * Fits a cubic spline, natural or not-a-knot, through tabulated points and evaluates it with its
 * first two derivatives. INTERPOLATE_1D checks sizes, turns descending arrays round in place,
 * fills COEF through SetUp or reuses it, runs Evaluate and turns the arrays back. One to three
 * knots go to LowOrder, which gives values without derivatives. COEF is the only link between a
 * set-up call and later calls with positive MODE, so those need the same X, F, N and LDCOEF. Short
 * arrays throw; bad knots and out-of-range points are reported through IERR and ERRTEXT.
 */
#include "numkernels/spline_interpolation.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace numkernels {

namespace {

// The fifteen-digit factors of the spline formulas (not the exact fractions,
// so that results match the workbench's stored fits to the last digit).
constexpr double kSixth = 0.166666666666667;
constexpr double kThird = 0.333333333333333;
// How far beyond the last knot a point still belongs to the last interval.
constexpr double kRangeSlack = 1e-10;

void Require(bool condition, const char* what) {
    if (!condition) throw std::invalid_argument(std::string("INTERPOLATE_1D: ") + what);
}

// Reverses the first n elements of a span, and of a column of a
// column-major array that starts at `offset`.
void Reverse(std::span<double> values, int n, std::size_t offset = 0) {
    std::reverse(values.begin() + static_cast<long>(offset), values.begin() + static_cast<long>(offset) + n);
}

// The negated comparison also rejects NaN knots; fewer than two knots pass.
bool StrictlyIncreasing(std::span<const double> x, int n) {
    for (int i = 1; i < n; ++i)
        if (!(x[static_cast<std::size_t>(i)] > x[static_cast<std::size_t>(i - 1)])) return false;
    return true;
}

// Second derivatives M(i) = COEF(i,2), then first derivatives COEF(i,1), of
// the spline through ascending knots (N >= 4, all intervals positive).
void SetUp(std::span<const double> X, std::span<const double> F, std::span<double> COEF, int N, int LDCOEF,
           bool not_a_knot) {
    auto x = [&](int i) { return X[static_cast<std::size_t>(i - 1)]; };
    auto f = [&](int i) { return F[static_cast<std::size_t>(i - 1)]; };
    auto c1 = [&](int i) -> double& { return COEF[static_cast<std::size_t>(i - 1)]; };
    // Indices are 1-based as in the formulas, and column 2 starts LDCOEF elements in, so c2(1) is
    // COEF[LDCOEF].
    auto c2 = [&](int i) -> double& { return COEF[static_cast<std::size_t>(LDCOEF + i - 1)]; };
    auto h = [&](int i) { return x(i + 1) - x(i); };
    auto s = [&](int i) { return (f(i + 1) - f(i)) / h(i); };

    // For natural ends these zeros are the final end values. For not-a-knot they keep the ends out
    // of both sweeps until they are filled in afterwards.
    c2(1) = 0.0;
    c2(N) = 0.0;
    c1(1) = 0.0;
    double q1 = 1.0, e1 = 1.0, qN = 1.0, eN = 1.0;
    if (not_a_knot) {
        const double rho1 = h(1) / h(2);
        // Not-a-knot gives M(1) = (1 + rho1) M(2) - rho1 M(3). Putting that into row 2 makes its
        // diagonal 1 + rho1/2 and its coefficient of M(3) b (1 - rho1^2); q1 scales the diagonal
        // back to 1. Row N-1 mirrors this.
        q1 = 1.0 / (0.5 * h(1) / h(2) + 1.0);
        e1 = (1.0 - rho1 * rho1) * q1;
        const double rhoN = h(N - 1) / h(N - 2);
        qN = 1.0 / (0.5 * h(N - 1) / h(N - 2) + 1.0);
        eN = (1.0 - rhoN * rhoN) * qN;
    }
    // Forward sweep over a(i) M(i-1) + M(i) + b(i) M(i+1) = 3 r(i); column 1
    // holds the elimination factors meanwhile.
    for (int i = 2; i <= N - 1; ++i) {
        double a = 0.5 * h(i - 1) / (h(i - 1) + h(i));
        double b = 0.5 - a;
        double r = (s(i) - s(i - 1)) / (h(i - 1) + h(i));
        if (i == 2) {
            // A known end value moves to the right-hand side; the factor is a third because r is
            // multiplied by 3 below.
            r -= kThird * c2(1) * a;
            a = 0.0;
            if (not_a_knot) {
                b *= e1;
                r *= q1;
            }
        }
        if (i == N - 1) {
            r -= kThird * c2(N) * b;
            if (not_a_knot) {
                a *= eN;
                r *= qN;
            }
        }
        // No pivoting is done: in interior rows a + b is 0.5 against a diagonal of 1.
        const double p = 1.0 / (c1(i - 1) * a + 1.0);
        c1(i) = -b * p;
        c2(i) = p * (3.0 * r - c2(i - 1) * a);
    }
    // Back substitution needs the factors in column 1, so the slopes may overwrite them only after
    // this loop.
    for (int i = N - 1; i >= 2; --i) c2(i) = c2(i) + c1(i) * c2(i + 1);
    if (not_a_knot) {
        // The ends follow from their solved neighbours. For x^3 on knots 0, 1, 2, 3 the sweeps
        // give M(2) = 6 and M(3) = 12, so M(1) = 2*6 - 12 = 0 and M(4) = 2*12 - 6 = 18.
        c2(1) = ((x(3) - x(1)) / h(2)) * c2(2) - (h(1) / h(2)) * c2(3);
        c2(N) = ((x(N) - x(N - 2)) / h(N - 2)) * c2(N - 1) - (h(N - 1) / h(N - 2)) * c2(N - 2);
    }
    for (int i = 1; i <= N - 1; ++i) c1(i) = s(i) - h(i) * (kThird * c2(i) + kSixth * c2(i + 1));
    c1(N) = s(N - 1) + h(N - 1) * (kSixth * c2(N - 1) + kThird * c2(N));
}

// Evaluates the spline of ascending knots at ascending points; returns the
// last range status met, else `status`.
int Evaluate(std::span<const double> X, std::span<const double> F, std::span<const double> COEF, int K, int LDCOEF,
             std::span<const double> XOUT, std::span<double> FOUT, std::span<double> DOUT, int M, int LDDOUT,
             int status) {
    auto x = [&](int i) { return X[static_cast<std::size_t>(i - 1)]; };
    // The interval i carries over from point to point, so ascending points cost one walk through
    // the knots; fi, d1, m2 and d belong to interval i only while ready is true.
    int i = 1;
    bool ready = false;
    double fi = 0, d1 = 0, m2 = 0, d = 0;
    for (int j = 1; j <= M; ++j) {
        const double at = XOUT[static_cast<std::size_t>(j - 1)];
        double& fout = FOUT[static_cast<std::size_t>(j - 1)];
        double& dout1 = DOUT[static_cast<std::size_t>(j - 1)];
        double& dout2 = DOUT[static_cast<std::size_t>(LDDOUT + j - 1)];
        // The point gets zeros, not an extrapolated value, and the search resumes from the nearest
        // end interval. Later points in range do not clear the status.
        const auto out_of_range = [&](int code, int interval) {
            fout = dout1 = dout2 = 0.0;
            status = code;
            i = interval;
            ready = false;
        };
        // The slack holds at every upper knot: with knots 0, 1, 2, 3 a first point at 1 + 5e-11
        // stays on interval 1. There is no slack below x(1).
        if (at > x(i + 1) + kRangeSlack) {
            int k = i + 2;
            while (k <= K && !(at <= x(k) + kRangeSlack)) ++k;
            if (k > K) {
                out_of_range(SPLINE_ABOVE_RANGE, K - 1);
                continue;
            }
            i = k - 1;
            ready = false;
        } else if (at < x(i)) {
            if (at < x(1)) {
                out_of_range(SPLINE_BELOW_RANGE, 1);
                continue;
            }
            // Here x(1) <= at < x(i), so i is at least 2 and m starts at a valid interval.
            int m = i - 1;
            while (m > 1 && x(m) > at) --m;
            i = m;
            ready = false;
        }
        if (!ready) {
            const auto k = static_cast<std::size_t>(i - 1);
            fi = F[k];
            d1 = COEF[k];
            m2 = COEF[static_cast<std::size_t>(LDCOEF) + k];
            // The second derivative is linear within an interval, so its slope d is the constant
            // third derivative.
            d = (COEF[static_cast<std::size_t>(LDCOEF) + k + 1] - m2) / (x(i + 1) - x(i));
            ready = true;
        }
        const double t = at - x(i);
        // Taylor polynomial about the left knot. For x^3 on knots 0 to 3 at 1.5: t = 0.5, fi = 1,
        // d1 = 3, m2 = 6, d = 6, giving ((0.5 + 3)*0.5 + 3)*0.5 + 1 = 3.375.
        fout = ((kSixth * d * t + 0.5 * m2) * t + d1) * t + fi;
        dout1 = (0.5 * d * t + m2) * t + d1;
        dout2 = d * t + m2;
    }
    return status;
}

// The constant, the straight line and the parabola through one to three
// knots, at every output point.
void LowOrder(std::span<const double> X, std::span<const double> F, int N, std::span<const double> XOUT,
              std::span<double> FOUT, int M) {
    for (int j = 0; j < M; ++j) {
        const auto k = static_cast<std::size_t>(j);
        const double at = XOUT[k];
        if (N == 1) {
            FOUT[k] = F[0];
        } else if (N == 2) {
            // Points outside the knots are extrapolated without a range status: knots 1 and 3 with
            // values 2 and 6 give 12 - 2 = 10 at 5.
            FOUT[k] = (at - X[0]) * F[1] / (X[1] - X[0]) - (at - X[1]) * F[0] / (X[1] - X[0]);
        } else {
            // Lagrange form; the divisions rely on the caller having rejected equal knots.
            double sum = 0.0;
            for (int a = 0; a < 3; ++a) {
                double term = F[static_cast<std::size_t>(a)];
                for (int b = 0; b < 3; ++b)
                    if (b != a)
                        term *= (at - X[static_cast<std::size_t>(b)]) /
                                (X[static_cast<std::size_t>(a)] - X[static_cast<std::size_t>(b)]);
                sum += term;
            }
            FOUT[k] = sum;
        }
    }
}

}  // namespace

const char* SplineStatusText(int status) {
    switch (status) {
        case SPLINE_TOO_FEW: return "The number of argument points too small, must be > 3";
        case SPLINE_NOT_INCREASING: return "The argument points not in increasing order";
        case SPLINE_ABOVE_RANGE: return "Argument to be used in interpolation above range";
        case SPLINE_BELOW_RANGE: return "Argument to be used in interpolation below range";
        default: return "";
    }
}

// Blank-padded to the full width with no terminating null; longer text is cut.
void SetSplineText(SplineText target, const char* text) {
    std::fill(target.begin(), target.end(), ' ');
    const std::size_t n = std::min(std::strlen(text), target.size());
    std::copy_n(text, n, target.begin());
}

// The result is a view into the caller's buffer, so it must not outlive it.
std::string_view TrimmedSplineText(std::span<const char, SPLINE_TEXT_WIDTH> text) {
    std::string_view view(text.data(), text.size());
    const std::size_t end = view.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : view.substr(0, end + 1);
}

void INTERPOLATE_1D(std::span<double> X, std::span<double> F, std::span<double> COEF, int N, int LDCOEF,
                    std::span<double> XOUT, std::span<double> FOUT, std::span<double> DOUT, int M, int LDDOUT,
                    int MODE, int& IERR, SplineText ERRTEXT) {
    const auto n = static_cast<std::size_t>(std::max(N, 0));
    const auto m = static_cast<std::size_t>(std::max(M, 0));
    // All size checks precede the reversals, so a throw leaves the caller's arrays as they were.
    Require(X.size() >= n && F.size() >= n, "fewer knots than N");
    Require(XOUT.size() >= m && FOUT.size() >= m, "fewer output points than M");
    if (N >= 4) {
        Require(LDCOEF >= N && COEF.size() >= 2 * static_cast<std::size_t>(LDCOEF), "COEF smaller than LDCOEF x 2");
        Require(LDDOUT >= M && DOUT.size() >= 2 * static_cast<std::size_t>(std::max(LDDOUT, 0)),
                "DOUT smaller than LDDOUT x 2");
    }

    // Only the end knots decide the direction; a turn in between is caught by StrictlyIncreasing
    // after the reversal.
    const bool knots_reversed = N >= 2 && X[0] > X[n - 1];
    const bool points_reversed = M >= 2 && XOUT[0] > XOUT[m - 1];
    if (knots_reversed) {
        Reverse(X, N);
        Reverse(F, N);
    }
    if (points_reversed) Reverse(XOUT, M);

    // A reuse call starts from the status passed in IERR, so an earlier range status survives even
    // if every point is now in range.
    int status = MODE > 0 ? IERR : SPLINE_OK;
    bool fout_written = false, dout_written = false;
    if (N >= 2 && !StrictlyIncreasing(X, N)) {
        // Equal or turning knots: no spline and no line through them.
        status = SPLINE_NOT_INCREASING;
    } else if (N >= 4 && MODE > 0) {
        status = Evaluate(X, F, COEF, N, LDCOEF, XOUT, FOUT, DOUT, M, LDDOUT, status);
        fout_written = dout_written = M > 0;
    } else if (N >= 4) {
        // Only MODE -1 selects not-a-knot; zero and other negative values give natural ends. COEF
        // stays in ascending knot order even for descending knots, which suits reuse because each
        // call reverses X and F again first.
        SetUp(X, F, COEF, N, LDCOEF, MODE == -1);
        status = Evaluate(X, F, COEF, N, LDCOEF, XOUT, FOUT, DOUT, M, LDDOUT, SPLINE_OK);
        fout_written = dout_written = M > 0;
    } else if (N >= 1) {
        LowOrder(X, F, N, XOUT, FOUT, M);
        fout_written = M > 0;
    }

    if (status >= SPLINE_OK && status <= SPLINE_BELOW_RANGE) SetSplineText(ERRTEXT, SplineStatusText(status));
    IERR = status;

    if (knots_reversed) {
        Reverse(X, N);
        Reverse(F, N);
    }
    if (points_reversed) {
        Reverse(XOUT, M);
        // Outputs are turned only if this call wrote them; otherwise the caller's old contents
        // would be flipped. The two DOUT columns are reversed separately, since LDDOUT may exceed
        // M.
        if (fout_written) Reverse(FOUT, M);
        if (dout_written) {
            Reverse(DOUT, M);
            Reverse(DOUT, M, static_cast<std::size_t>(LDDOUT));
        }
    }
}

}  // namespace numkernels
