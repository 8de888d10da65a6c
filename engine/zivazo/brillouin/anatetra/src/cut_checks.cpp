/*
 * Checks two routines over a grid of complex linear functions and reports disagreements as text.
 * One sweep samples each segment from TET_SERIES and tests that the ratio lies in the region its
 * label names. The other compares the intervals and directions from TET_LOGCUT with the branch
 * jump computed directly from arguments. Both write the grid indices first, so a failure line
 * belongs to the index line above it.
 */
#include "anatetra/cut_checks.h"

#include "anatetra/log_cut.h"
#include "anatetra/series_regions.h"
#include "kernels/list_directed.h"
#include "numkernels/simplex.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <ostream>
#include <string_view>

namespace anatetra {

namespace {

using cplx = std::complex<double>;
constexpr double kPi = 3.141592653589793;

// Steps of 60 degrees from -pi to pi. Indices 0 and 6 both give the negative real axis, but with
// imaginary parts of opposite rounding sign, so both sides of the cut are met.
double phase(int k) { return k == 6 ? kPi : -kPi + k * kPi / 3.0; }

void index_line(std::ostream& out, const std::array<int, 8>& m) {
    char line[64];
    std::snprintf(line, sizeof line, "%4d%4d%4d%4d%4d%4d%4d%4d\n", m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
    out << line;
}

// Whether z lies in the region the label names, with the sweep's slack.
bool label_holds(std::string_view label, cplx z) {
    constexpr double one = 1.0000000000001, half = 0.5000000000001;
    const double r = std::abs(z);
    const bool inside = label[0] == 'z';
    // Written as negated comparisons so that a NaN modulus fails instead of passing.
    if (inside ? !(r <= one) : !(r * one >= 1.0)) return false;
    const cplx w = inside ? z : 1.0 / z;
    const std::string_view kind = label.substr(1);
    if (kind == "c0") return std::abs(w) <= half;
    if (kind == "c1") return std::abs(1.0 - w) <= half;
    // The slack loosens this bound too: |w| may fall about 1e-13 below 0.5, so a point on the
    // circle satisfies both neighbouring labels.
    return std::abs(w) * half >= 0.25 && std::abs(1.0 - w) * half >= 0.25;
}


}  // namespace

int series_test(std::ostream& out, int moduli, int phases) {
    constexpr double eps1 = 1e-6, eps2 = 1e-14;
    int failures = 0;
    sweep_grid(moduli, phases, [&](const std::array<int, 8>& m) {
        // The 0.1 offset keeps a0 and b0 away from zero, while a1 and b1 may vanish: index 0 gives
        // 0.1 here and index 6 gives 5.0.
        const cplx a0 = std::polar(0.1 + m[0] * 4.9 / 6.0, phase(m[4]));
        const cplx a1 = std::polar(m[1] * 5.0 / 6.0, phase(m[5]));
        const cplx b0 = std::polar(0.1 + m[2] * 4.9 / 6.0, phase(m[6]));
        const cplx b1 = std::polar(m[3] * 5.0 / 6.0, phase(m[7]));
        index_line(out, m);
        std::array<SeriesSegment, 18> seg{};
        int count = 0, failure = 0;
        // TET_SERIES may rewrite this copy; b1 stays intact for the comparison below.
        cplx bb1 = b1;
        TET_SERIES(a0, a1, b0, bb1, 0.0, 1.0, seg, count, eps1, eps2, 'W', failure);
        if (failure != 0) {
            out << " Series regions failed:" << kernels::list_directed_int(failure) << '\n';
            ++failures;
            return;
        }
        // A constant argument: the proportional case rewrote b1.
        const bool constant = bb1 != b1 || (a1 == 0.0 && b1 == 0.0);
        for (int i = 0; i < count; ++i) {
            const SeriesSegment& s = seg[std::size_t(i)];
            for (int k = 0; k <= 20; ++k) {
                // Samples stay eps1 inside the segment, since labels may change at its ends: on
                // [0, 1], k = 0 gives 1e-6 and k = 10 gives 0.5.
                const double x = s.start + eps1 + (s.end - s.start - 2.0 * eps1) * k / 20.0;
                const cplx z = constant ? a0 / b0 : (a0 + a1 * x) / (b0 + bb1 * x);
                if (label_holds(s.label, z)) continue;
                out << " Label mismatch " << s.label << " at x =" << kernels::list_directed_real(x)
                    << " z =" << kernels::list_directed_complex(z) << '\n';
                ++failures;
            }
        }
    });
    return failures;
}

int logcut_test(std::ostream& out, int moduli, int phases) {
    constexpr double p = 1e-6, q = 1e-14;
    // Indexed by m[0] to m[3], which must therefore stay within 0 to 2.
    constexpr std::array<double, 3> kModuli{0.5, 1.0, 2.0};
    int failures = 0;
    sweep_grid(moduli, phases, [&](const std::array<int, 8>& m) {
        std::array<cplx, 4> c;
        for (int z = 0; z < 4; ++z) c[std::size_t(z)] = std::polar(kModuli[std::size_t(m[z])], phase(m[4 + z]));
        numkernels::ANA_SIMPLEX(c, '4', 1e-10);
        index_line(out, m);
        CutCrossing cut;
        TET_LOGCUT(c[0], c[1], c[2], c[3], 0.0, 1.0, p, q, "WLOG", cut);
        // An undecided cut is skipped, not counted as a failure.
        if (cut.diag != 0) return;
        for (int i = 0; i <= 100; ++i) {
            const double x = 10.0 * p + (1.0 - 20.0 * p) * i / 100.0;
            const cplx P = c[0] + c[1] * x, Q = c[2] + c[3] * x;
            // Whole turns by which Log P - Log Q exceeds Log(P/Q). With arg P = 3 and arg Q = -2
            // the difference is 5, arg(P/Q) is 5 - 2 pi, and k = 1.
            const int k = int(std::lround((std::arg(P) - std::arg(Q) - std::arg(P / Q)) / (2.0 * kPi)));
            int inside = -1;
            for (int j = 0; j < cut.count; ++j)
                if (cut.b[std::size_t(j)] <= x && x <= cut.r[std::size_t(j)]) inside = j;
            if (inside >= 0 && cut.direction[std::size_t(inside)] != k) {
                out << " Failure within interval" << kernels::list_directed_int(k)
                    << kernels::list_directed_int(cut.direction[std::size_t(inside)]) << '\n';
                ++failures;
            } else if (inside < 0 && k != 0) {
                out << " Failure outside interval" << kernels::list_directed_int(k) << '\n';
                ++failures;
            }
        }
    });
    return failures;
}

// The count is dropped, so failures show only in the output.
void TET_SERIESTEST(std::ostream& out) { series_test(out, 7, 7); }
void TET_LOGCUTTEST(std::ostream& out) { logcut_test(out, 3, 7); }

}  // namespace anatetra
