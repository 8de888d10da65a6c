#pragma once
// Pieces the closed forms and series of several term evaluators share.

#include "logterms/term_context.h"

#include "anatetra/log_cut.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace logterms::detail {

// Work storage for `count` moments, zeroed: on the stack for the orders the
// face integrals of the tetrahedron weights use (each of their terms passes
// through here several times), on the heap beyond.  Not copyable: the view
// points into the object.
class Work {
public:
    explicit Work(int count) : n_(count < 0 ? 0 : std::size_t(count)) {
        if (n_ > kOnStack) heap_.resize(n_);
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    cplx* data() { return n_ > kOnStack ? heap_.data() : stack_.data(); }
    std::size_t size() const { return n_; }
    cplx& operator[](std::size_t k) { return data()[k]; }
    cplx& operator[](int k) { return data()[k]; }
    operator std::span<cplx>() { return {data(), n_}; }

private:
    static constexpr std::size_t kOnStack = 24;
    std::size_t n_;
    std::array<cplx, kOnStack> stack_{};
    std::vector<cplx> heap_;
};

// Log zu continued from zlo along the straight path (a value exactly 0 has
// logarithm 0); the cut status goes into ctx.error as in TET_CUTPLOG.
cplx continued_log(TermContext& ctx, cplx zlo, cplx zu);

// The slope ratio rho = |c1/c0| (0.2 when the constant term is negligible)
// as the two-function closed forms test it: whether it is finite (not when
// either coefficient is not), and whether it is above 0.1.  Decided as from
// std::abs of the ratio, without its square root where the components
// settle it.
struct SlopeRatio {
    bool finite;
    bool large;  // rho > 0.1
};
SlopeRatio slope_ratio(cplx c0, cplx c1, double tz);

// The powers z^n of a value that stays the same over a closed form (a root,
// a coefficient), each exactly as std::pow(z, n) gives it: the closed forms
// ask for the same small powers at both ends and in every moment, and the
// library forms each by repeated squaring anew.  Powers up to kStored are
// formed once; higher ones are passed through to std::pow.
class Powers {
public:
    static constexpr int kStored = 3;
    explicit Powers(cplx z) : z_(z) {
        for (int n = 0; n <= kStored; ++n) p_[std::size_t(n)] = std::pow(z, n);
    }
    cplx operator()(int n) const { return n >= 0 && n <= kStored ? p_[std::size_t(n)] : std::pow(z_, n); }

private:
    cplx z_;
    std::array<cplx, kStored + 1> p_{};
};

// G_j(u) = int^u x^j log z1 for j = 0..min(count, 3) - 1, with x1 = -p1/p2
// the root of z1 (its powers in px) and L1 = log z1(u).
void log_antiderivatives(const Powers& px, double u, cplx L1, int count, cplx* G);

using MomentEvaluator = void (*)(TermContext&, double, double, cplx, cplx, std::span<cplx>, std::span<cplx>, int);

// Moments of log(q0 + q1 x) times what `other` integrates for (o0 + o1 x),
// by the series log(q0 + q1 x) = Log q0 + log(1 + w x), w = q1/q0, over
// the moments of `other` to order r + M, then the corrections that continue
// the logarithm from lo ("PLOG" crossings of q0 + q1 x, and "WLOG" of
// 1 + w x against 1/q0).  Sets ctx.branch to `branch`; error 1 for a
// negligible q0.
void log_series(TermContext& ctx, int branch, double lo, double hi, cplx q0, cplx q1, cplx o0, cplx o1,
                MomentEvaluator other, std::span<cplx> A, int r);

// The start of a closed form in z1 = p1 + p2 x and z3 = p3 + p4 x: their
// determinant D = p2 p3 - p1 p4 and whether they are proportional (|D| at
// most ctx.tol_equal; ctx.branch 2, else 1).  Nothing when no moment is to
// be formed: r < 0, or r > 2 (error 2: the closed forms give orders 0..2).
struct PairDeterminant {
    cplx D;
    bool proportional;
};
std::optional<PairDeterminant> closed_form_start(TermContext& ctx, cplx p1, cplx p2, cplx p3, cplx p4, int r);

// Zeroes A[0..r] and B[0..r] (B where it has room) and sets ctx.count.
void clear_moments(TermContext& ctx, std::span<cplx> A, std::span<cplx> B, int r);

// A[k] += f (b^(k+1) - a^(k+1))/(k+1) for k = 0..r: f times the moments of 1
// over [a, b].
void add_power_moments(std::span<cplx> A, int r, double a, double b, cplx f);

// The four places where log n - log d of two continued logarithms differs
// from the continued log(n/d), n = n0 + n1 x, d = d0 + d1 x: the ratio
// crossing its cut, log n - log d against the principal ratio, and each
// function crossing its own cut.  Along a reported sub-interval with
// direction s the continued log(n/d) is log n - log d + 2 pi i N s.
inline constexpr std::array<int, 4> kRatioCutWeight{-1, -1, +1, -1};

// Asks the cut finder about the four terms over [lo, hi] in that order,
// writing each status into ctx.error (replacing what it held) and stopping at
// the first nonzero one; `apply(term, cut)` runs after each clean term.
// Returns false when a status stopped it.  A caller that asks for many
// numerators over one denominator may pass the denominator's own crossings
// (the last term, which depends on d alone) as found once.
template <class Apply>
bool ratio_cuts(TermContext& ctx, double lo, double hi, cplx n0, cplx n1, cplx d0, cplx d1, Apply&& apply,
                const anatetra::CutCrossing* denominator = nullptr) {
    struct Term {
        const char* kind;
        cplx a, b, c, d;
    };
    const std::array<Term, 4> terms{
        Term{"RLOG", n0, n1, d0, d1}, Term{"WLOG", n0, n1, d0, d1}, Term{"PLOG", n0, n1, n0, n1},
        Term{"PLOG", d0, d1, d0, d1}};
    for (int e = 0; e < 4; ++e) {
        anatetra::CutCrossing cut;
        if (e == 3 && denominator != nullptr)
            cut = *denominator;
        else
            anatetra::TET_LOGCUT(terms[e].a, terms[e].b, terms[e].c, terms[e].d, lo, hi, ctx.tol_equal,
                                 ctx.tol_zero, terms[e].kind, cut);
        ctx.error = cut.diag;
        if (ctx.error != 0) return false;
        apply(e, cut);
    }
    return true;
}

}  // namespace logterms::detail
