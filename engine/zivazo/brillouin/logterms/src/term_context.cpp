#include "logterms/term_context.h"

#include "anatetra/log_cut.h"

#include <cmath>
#include <string_view>

namespace logterms {
namespace {

bool finite(cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// A path of length zero, from a finite value to itself (the lower end of
// every closed form's difference F(hi) - F(lo)), crosses no cut: the cut
// finder would find its argument's imaginary part of one sign, or zero at
// both ends, and report nothing.
bool stays(cplx a, cplx slope, cplx c, cplx dslope) {
    return slope == 0.0 && dslope == 0.0 && finite(a) && finite(c);
}

// Asks the cut finder about the path and returns its status; s is the sign
// of the one crossing after which the path ends beyond the cut, else 0.
int crossing_sign(const TermContext& ctx, cplx a, cplx slope, cplx c, cplx dslope, std::string_view kind,
                  int& s) {
    s = 0;
    if (stays(a, slope, c, dslope)) return 0;
    anatetra::CutCrossing out;
    anatetra::TET_LOGCUT(a, slope, c, dslope, 0.0, 1.0, ctx.tol_equal, ctx.tol_zero, kind, out);
    if (out.count == 1 && out.crossings == 1) s = out.direction[0];
    return out.diag;
}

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

// Beyond the crossing of (1, inf) the continued dilogarithm is the principal
// one minus 2 pi i s log w, with log w continued from the crossing, where w
// is real and above 1.  A ratio of two linear functions runs along a circle
// and may still cross the negative real axis after that (a line cannot):
// from there on the continued log w is the principal one minus 2 pi i times
// that crossing's sign, and the principal Log w alone was 4 pi^2 off.
void TET_CUTRDIL(TermContext& ctx, cplx a, cplx b, cplx c, cplx d, cplx& acc) {
    if (stays(a, b - a, c, d - c)) return;
    anatetra::CutCrossing cut;
    anatetra::TET_LOGCUT(a, b - a, c, d - c, 0.0, 1.0, ctx.tol_equal, ctx.tol_zero, "RDIL", cut);
    int status = cut.diag;
    if (cut.count == 1 && cut.crossings == 1 && cut.direction[0] != 0) {
        cplx log_w = principal_log(b * std::conj(d) / std::norm(d));
        anatetra::CutCrossing after;
        anatetra::TET_LOGCUT(a, b - a, c, d - c, cut.b[0], 1.0, ctx.tol_equal, ctx.tol_zero, "RLOG", after);
        if (after.count == 1 && after.crossings == 1) log_w -= kTwoPiI * double(after.direction[0]);
        if (status == 0) status = after.diag;
        acc -= kTwoPiI * double(cut.direction[0]) * log_w;
    }
    keep_first(ctx, status);
}

int series_terms(double rho) {
    if (rho == 0.0) return 1;
    const int m = int(std::lround(std::log(1e-14) / std::log(rho)));
    return m < 1 ? 1 : m;
}

}  // namespace logterms
