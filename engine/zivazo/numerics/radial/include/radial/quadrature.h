#pragma once
// Quadrature, derivatives, splines and Gauss-Legendre nodes for functions on
// a radial mesh.

#include <complex>
#include <span>
#include <string>
#include <vector>

namespace harmonics {
struct GauntTable;
}

namespace radial {

// Cumulative Simpson integral on an equidistant mesh of step h: fi[k] is the
// integral of f from point 0 to point k (f.size() points; fi as long).  Half
// panels are rescaled four-point estimates, so every point gets a value of
// fourth order; an even point count closes with a trapezoid.
void LIB_SIMPSON(double h, std::span<const double> f, std::span<double> fi);
void LIB_SIMPSON2(double h, std::span<const double> f, std::span<double> fi);
void LIB_CSIMPSON(double h, std::span<const std::complex<double>> f, std::span<std::complex<double>> fi);
// The last value of LIB_CSIMPSON's fi, bit for bit, without the half panels
// (the whole-panel sum and the closing trapezoid are all it depends on).
std::complex<double> csimpson_total(double h, std::span<const std::complex<double>> f);

// dF/dr on the mesh r_i = b (exp(i h) − 1), i = 0..n (n >= 7, else the run
// stops); rmt = r_n.
void LIB_DERIV1(std::span<const double> f, std::span<double> df, int n, double h, std::span<const double> r,
                double rmt);
void LIB_CDERIV1(std::span<const std::complex<double>> f, std::span<std::complex<double>> df, int n, double h,
                 std::span<const double> r, double rmt);

// Spherical component mu (−1, 0, +1) of the gradient of Σ f_lm Y_lm: f and
// g are (0:nradmax, (lmax+1)²) column-major; rows 0..n of g are written.
// The Gaunt table must cover l up to lmax.
void LIB_CDERIV2(std::span<const std::complex<double>> f, std::span<std::complex<double>> g, int mu, int lmax,
                 int nradmax, int n, double h, std::span<const double> r, double rmt,
                 const harmonics::GauntTable& gnt);
// The same from df, LIB_CDERIV1 of every column of f in f's layout (rows
// 1..n read): the same values to the last bit, the radial derivatives
// taken once for all three components of one f.
void LIB_CDERIV2(std::span<const std::complex<double>> f, std::span<const std::complex<double>> df,
                 std::span<std::complex<double>> g, int mu, int lmax, int nradmax, int n, std::span<const double> r,
                 const harmonics::GauntTable& gnt);
// df: LIB_CDERIV1 of the columns 1..(lmax+1)² of f, both (0:nradmax, lm);
// left as it is for lmax < 1, where LIB_CDERIV2 reads none.
void column_derivatives(std::span<const std::complex<double>> f, std::span<std::complex<double>> df, int lmax,
                        int nradmax, int n, double h, std::span<const double> r, double rmt);

// Cubic spline with slopes and second derivatives at the knots.  Keeps the
// knot count of its last successful fit for evaluation-only calls.
class Splin3 {
public:
    enum Status : int { ok = 0, too_few_knots = 1, knots_not_increasing = 2, above_last_knot = 3, below_first_knot = 4 };
    // mode −1: not-a-knot fit, other values < 1: natural fit; both followed
    // by evaluation at xi; mode >= 1: evaluation only with coef of the last
    // fit.  coef: slopes (column 0) and second derivatives (column 1), n
    // rows each, leading dimension ldc.  yi, d1, d2 get S, S', S'' at xi.
    // Errors are printed as the engine's spline lines and returned; an
    // evaluation error zeroes that point only and the last one is returned.
    Status operator()(std::span<const double> x, std::span<const double> y, std::span<double> coef, int n, int ldc,
                      std::span<const double> xi, std::span<double> yi, std::span<double> d1, std::span<double> d2,
                      int mode);
    int knots() const { return knots_; }

private:
    int knots_ = 0;
};

// Gauss-Legendre nodes (descending) and weights of order n.  The Newton
// iteration of each root is capped; a root that does not settle, or two
// equal roots, stop the run.
void Genleg(int n, std::span<double> x, std::span<double> w, int iprint = 0);
double LIB_LEGPOL(int n, double x);
double LIB_LEGDER(int n, double x);

// Simpson weights 1, 4, 2, ..., 4, 1 (over x = i h) of a product of three
// functions, points 0..n; n must be even (the run stops otherwise).
double CORSCH_AUX(std::span<const double> f, std::span<const double> g, int n, double h, std::span<const double> w);
std::complex<double> RAD_NORMAUX(std::span<const double> f, std::span<const std::complex<double>> g, int n, double h,
                                 std::span<const double> w);

}  // namespace radial
