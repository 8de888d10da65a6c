#pragma once
// Minimisation of a smooth function of a few variables from function values
// alone: a variable-metric (quasi-Newton) method whose gradients come from
// central differences.

#include <functional>
#include <span>

namespace numlib {

// LIB_VARMIN.  x: the start, on return the best point found, f its value.
// xm: the scales of the variables (difference steps hh * xm).  dfn < 0 asks
// for a first reduction of |dfn * f|.  Stops when a step changes every
// variable by less than eps * xm, or after maxfn evaluations.  Returns 0 on
// convergence, 1 when the evaluations ran out, 2 when no line search step
// lowered f.
int LIB_VARMIN(const std::function<double(std::span<const double>)>& funct, std::span<double> x, double& f,
               std::span<const double> xm, double dfn, double hh, double eps, int maxfn);

}  // namespace numlib
