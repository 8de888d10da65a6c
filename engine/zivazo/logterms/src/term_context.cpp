/*
 * Corrects logarithm and dilogarithm terms whose argument, a straight line or a ratio of two,
 * crosses the branch cut between x = 0 and 1. Each corrector asks the cut finder for the
 * crossing's sign, subtracts the matching multiple of 2 pi i from the caller's accumulator, then
 * records the status in the context. No crossing leaves the accumulator as it was. A separate
 * helper sets the length of a power series.
 */
#include "logterms/term_context.h"

#include "anatetra/log_cut.h"

#include <cmath>
#include <string_view>

namespace logterms {
namespace {

// Asks the cut finder about the path and returns its status; s is the sign
// of the one crossing after which the path ends beyond the cut, else 0.
int crossing_sign(const TermContext& ctx, cplx a, cplx slope, cplx c, cplx dslope, std::string_view kind,
                  int& s) {
    anatetra::CutCrossing out;
    anatetra::TET_LOGCUT(a, slope, c, dslope, 0.0, 1.0, ctx.tol_equal, ctx.tol_zero, kind, out);
    s = 0;
    if (out.count == 1 && out.crossings == 1) s = out.direction[0];
    return out.diag;
}

// The first nonzero status stays, so later calls on the same context cannot hide it.
void keep_first(TermContext& ctx, int status) {
    if (ctx.error == 0) ctx.error = status;
}

const cplx kTwoPiI(0.0, 2.0 * kPi);

}  // namespace

void TET_CUTPLOG(TermContext& ctx, cplx a, cplx b, cplx& acc) {
    int s = 0;
    const int status = crossing_sign(ctx, a, b - a, 0.0, 0.0, "PLOG", s);
    if (s != 0) acc -= kTwoPiI * double(s);
    keep_first(ctx, status);
}

void TET_CUTRLOG(TermContext& ctx, cplx a, cplx b, cplx c, cplx d, cplx& acc) {
    int s = 0;
    const int status = crossing_sign(ctx, a, b - a, c, d - c, "RLOG", s);
    if (s != 0) acc -= kTwoPiI * double(s);
    keep_first(ctx, status);
}

void TET_CUTPDIL(TermContext& ctx, cplx a, cplx b, cplx& acc) {
    int s = 0;
    const int status = crossing_sign(ctx, a, b - a, 0.0, 0.0, "PDIL", s);
    if (s != 0) acc -= kTwoPiI * double(s) * principal_log(b);
    keep_first(ctx, status);
}

void TET_CUTRDIL(TermContext& ctx, cplx a, cplx b, cplx c, cplx d, cplx& acc) {
    int s = 0;
    const int status = crossing_sign(ctx, a, b - a, c, d - c, "RDIL", s);
    // The logarithm is taken at the path's end, where the ratio is b / d.
    if (s != 0) acc -= kTwoPiI * double(s) * principal_log(b * std::conj(d) / std::norm(d));
    keep_first(ctx, status);
}

int series_terms(double rho) {
    if (rho == 0.0) return 1;
    // Solves rho^m = 1e-14: rho = 0.1 gives 14 terms. A rho above 1 makes the quotient negative
    // and ends at 1.
    const int m = int(std::lround(std::log(1e-14) / std::log(rho)));
    return m < 1 ? 1 : m;
}

}  // namespace logterms
