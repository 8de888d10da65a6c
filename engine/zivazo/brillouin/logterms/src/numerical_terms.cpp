#include "logterms/numerical_terms.h"

#include "anatetra/dilog.h"
#include "anatetra/log_cut.h"
#include "radial/quadrature.h"
#include "term_parts.h"

#include <cmath>
#include <string_view>
#include <vector>

namespace logterms {

namespace {

constexpr int kPoints = 1001;
const cplx kTwoPiI(0.0, 2.0 * kPi);

// The cut finder's verdict on the straight path from (a, c) at lo to (b, d)
// at the sample: the sign of the one crossing after which the path ends
// beyond the cut, else 0; its status goes into ctx.error when that is 0.
int path_sign(TermContext& ctx, cplx a, cplx b, cplx c, cplx d, std::string_view kind) {
    anatetra::CutCrossing cut;
    anatetra::TET_LOGCUT(a, b - a, c, d - c, 0.0, 1.0, ctx.tol_equal, ctx.tol_zero, kind, cut);
    if (ctx.error == 0) ctx.error = cut.diag;
    return (cut.count == 1 && cut.crossings == 1) ? cut.direction[0] : 0;
}

}  // namespace

void TET_TERMN(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
               std::span<cplx> /*B*/, int r, char sub) {
    if (std::string_view("QRITLPM").find(sub) == std::string_view::npos) {
        ctx.error = 2;
        return;
    }
    const double tz = ctx.tol_zero, te = ctx.tol_equal;
    auto vanishes = [tz](cplx v) { return std::abs(v) <= tz; };
    const bool ratio = sub == 'P' || sub == 'M';
    if (ratio && std::abs(p2 * p3 - p1 * p4) <= te) {
        bool have = false;
        cplx lambda = 0.0;
        if (vanishes(p1) && vanishes(p3)) {
            lambda = p2 / p4;
            have = true;
        } else if (vanishes(p1) && vanishes(p2)) {
            if (sub == 'M') {
                ctx.error = 1;
                return;
            }
            have = true;
        } else if (vanishes(p2) && vanishes(p4)) {
            lambda = p1 / p3;
            have = true;
        } else if (vanishes(p3) && vanishes(p4)) {
            ctx.error = 1;
            return;
        }
        if (have) {
            for (int k = 0; k <= r; ++k) A[k] = 0.0;
            detail::add_power_moments(A, r, lo, hi, sub == 'P' ? anatetra::TET_DILOG(lambda) : principal_log(lambda));
            ctx.count = r < 0 ? 0 : r + 1;
            return;
        }
    }
    // A function that hardly changes is the constant it starts with.
    const bool constP = ratio && std::abs(p1) > tz && std::abs(p2 / p1) <= te;
    const bool constQ = ratio && std::abs(p3) > tz && std::abs(p4 / p3) <= te;
    auto P = [&](double x) { return constP ? p1 : p1 + p2 * x; };
    auto Q = [&](double x) { return constQ ? p3 : p3 + p4 * x; };
    if (ratio && vanishes(Q(lo))) {
        ctx.error = 1;
        return;
    }

    const int cols = r < 0 ? 0 : r + 1;
    std::vector<cplx> f(std::size_t(cols) * kPoints);
    const double h = (hi - lo) / double(kPoints - 1);
    const cplx Plo = P(lo), Qlo = Q(lo);
    for (int i = 0; i < kPoints; ++i) {
        const double x = lo + double(i) * h;
        const cplx Px = P(x), Qx = Q(x);
        cplx F = 0.0;
        auto continued = [&](cplx vlo, cplx v) {
            cplx L = principal_log(v);
            const int s = path_sign(ctx, vlo, v, 0.0, 0.0, "PLOG");
            if (s != 0) L -= kTwoPiI * double(s);
            return L;
        };
        switch (sub) {
            case 'Q':
                F = continued(Plo, Px);
                break;
            case 'R':
                F = 1.0 / Px;
                break;
            case 'I':
            case 'L':
            case 'T': {
                const cplx LP = continued(Plo, Px);
                if (ctx.error != 0) break;
                const cplx LQ = continued(Qlo, Qx);
                F = sub == 'I' ? LP / Qx : (sub == 'L' ? LP * LQ : (1.0 - x) / (Px * Qx));
                break;
            }
            default: {
                if (vanishes(Qx)) {
                    ctx.error = 1;
                    break;
                }
                const cplx R = Px * std::conj(Qx) / std::norm(Qx);
                if (sub == 'P') {
                    // Continued as the ratio-cut correction does: its jump's
                    // log R continued from the crossing (with the principal
                    // log R this twin was 1.0 off where R went on to cross
                    // the negative real axis).
                    F = anatetra::TET_DILOG(R);
                    TET_CUTRDIL(ctx, Plo, Px, Qlo, Qx, F);
                } else {
                    F = principal_log(R);
                    const int s = path_sign(ctx, Plo, Px, Qlo, Qx, "RLOG");
                    if (s != 0) F -= kTwoPiI * double(s);
                }
            }
        }
        if (ctx.error != 0) return;
        double xk = 1.0;
        for (int k = 0; k < cols; ++k) {
            f[std::size_t(k) * kPoints + std::size_t(i)] = xk * F;
            xk *= x;
        }
    }
    for (int k = 0; k < cols; ++k)
        A[k] = radial::csimpson_total(h, std::span<const cplx>(f).subspan(std::size_t(k) * kPoints, kPoints));
}

}  // namespace logterms
