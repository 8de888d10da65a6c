#pragma once
// Minimisation of a smooth function of n variables from function values
// alone: a quasi-Newton method whose gradients come from finite differences
// (forward, later central), with the Hessian approximation held as packed
// L D L^T factors and improved by rank-two updates done as two rank-one
// modifications of the factors, and a line search on function values.

#include <functional>
#include <span>

namespace numlib {

// Exit codes of conjugate.
inline constexpr int kConjNotPositive = 0;   // the start matrix is not positive definite: nothing done
inline constexpr int kConjConverged = 1;     // a step below the accuracy
inline constexpr int kConjNoDescent = 2;     // no descent direction even with central differences
inline constexpr int kConjEvaluations = 3;   // the evaluation limit was reached

// Start matrix modes.
inline constexpr int kConjStartUnit = 1, kConjStartMatrix = 2, kConjStartFactors = 3;

// conjugate.  x(n): the start, on return the best point found; f: read only
// when decr0 = 0, on return f(x); g(n): the gradient estimate at x;
// h(n(n+1)/2): the Hessian approximation, packed column after column from
// the diagonal down, as a matrix (start 2), as L D L^T factors (start 3, and
// always on return), or ignored on entry (start 1: the unit matrix).
// decr0: the expected first decrease of f (> 0 as is; 0: the change of f at
// the first evaluation; < 0: |decr0 f|).  The difference step of variable i
// is dstep xscale(i); a step moving no variable by more than xacc xscale(i)
// counts as converged.  nfmax limits the evaluations.  nprint != 0 writes an
// iteration report to the run output every |nprint| iterations (with the x
// and g lines when nprint > 0) and a final report.  Returns the exit code.
int conjugate(const std::function<double(std::span<const double>)>& objfun, std::span<double> x, double& f,
              std::span<double> g, std::span<double> h, double decr0, std::span<const double> xscale, double dstep,
              double xacc, int start, int nfmax, int nprint);

}  // namespace numlib
