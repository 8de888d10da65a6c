#pragma once
// Cuts of one tetrahedron by levels of quantities linear inside it, and the
// kernels that integrate over the parts: Lindhard-type weights of the
// susceptibility and optics sums and the double-delta Fermi-surface weights
// of the electron-phonon sums.
//
// A cut returns points (their coordinates (lambda2, lambda3, lambda4) with
// respect to corners 2, 3, 4 of the tetrahedron that was cut), pieces
// (sub-tetrahedra, four point numbers each, counted from 0 here) and piece
// volumes (the volume weight times their share of the tetrahedron).  Side 1
// keeps the part where the quantity is below the level, side 0 the part
// above it.

#include <array>

namespace tetrahedra {

using Point3 = std::array<double, 3>;

struct TetraCut {
    int npoints = 0;
    int npieces = 0;
    std::array<Point3, 18> points{};
    std::array<std::array<int, 4>, 9> pieces{};
    std::array<double, 9> volumes{};
};

// TTR_CUT1: at most 6 points and 3 pieces.
TetraCut TTR_CUT1(const std::array<double, 4>& e, double v, double level, int side);

// TTR_CUT2: E1 on side s1 of L1, then on each piece E2 on side s2 of L2;
// pieces below 1e-8 in volume are dropped (their points stay).
TetraCut TTR_CUT2(const std::array<double, 4>& e1, double l1, const std::array<double, 4>& e2, double l2, double v,
                  int s1, int s2);

// TTR_CHI3: the one-level cut (values within 1e-8 made equal first) with the
// derivatives of the volumes and points with respect to the level.
struct CutWithDerivative {
    TetraCut cut;
    std::array<double, 9> dvolumes{};
    std::array<Point3, 18> dpoints{};
};
CutWithDerivative TTR_CHI3(const std::array<double, 4>& e, double v, double level, int side);

// TTR_CHI2: the cut at level L of values e that depend on an outer level P
// through de = de/dP: values, d/dL, d/dP and d2/dLdP of volumes and points.
struct CutWithMixedDerivatives {
    TetraCut cut;
    std::array<double, 9> dvol_l{}, dvol_p{}, dvol_lp{};
    std::array<Point3, 18> dpt_l{}, dpt_p{}, dpt_lp{};
};
CutWithMixedDerivatives TTR_CHI2(const std::array<double, 4>& e, double level, const std::array<double, 4>& de,
                                 double v, int side);

// TTR_CHICUT2: E1 < mu1 and then E2 < mu2 on a tetrahedron of unit volume,
// with derivatives: d/dL is d/dmu2, d/dP is d/dmu1.
CutWithMixedDerivatives TTR_CHICUT2(const std::array<double, 4>& e1, const std::array<double, 4>& e2, double mu);

// TTR_CHI1: W(n) = v <lambda_n delta(E1 - mu) delta(E2 - mu)>, corner 1's own
// weight in W(1).  Corner values within kDoubleDeltaSame of mu, or of the
// other band, count as equal.  Bands equal at all four corners give zero:
// the weight is the w -> 0 limit of (f1 - f2) delta(w + E1 - E2) / w, and
// f1 = f2 all through such a tetrahedron.
inline constexpr double kDoubleDeltaSame = 1e-8;
std::array<double, 4> TTR_CHI1(const std::array<double, 4>& e1, const std::array<double, 4>& e2, double mu, double v);

// Whether E2 = E1 can meet a tetrahedron: E1 - E2 reaches zero from both
// sides over its corners, a corner within kDoubleDeltaSame of zero counting
// for both.  Where the bands are equal on a face (their crossing runs along
// a mesh plane), the corners of the face differ only by rounding; the two
// tetrahedra that share it must both pass, as each holds half of the line.
bool bands_may_cross(const std::array<double, 4>& e1, const std::array<double, 4>& e2);

// The double delta as the mesh resolves it.  TTR_CHI1's line weight grows as
// 1 / |grad E1 x grad E2|.  Where the two Fermi surfaces touch (a band and
// its image at k + q on a mirror plane of q, at the points where the
// surface's normal lies in the plane) the exact integral diverges
// logarithmically, and a tetrahedron whose line passes next to such a point
// takes a weight without bound, 1 / s of its distance s from it: 150 times
// that of its neighbours on aluminium's 40^3 mesh, and the mesh sums jump
// from one mesh to the next.  Here the second delta is a window of the
// given width, v <lambda_n delta(E1 - mu) window(E2 - mu)>, averaged with
// the bands exchanged.  The width is one for the whole mesh
// (double_delta_width: kDoubleDeltaWindow times the mean spread of the
// corner energies over the tetrahedra the level cuts, which shrinks with
// the mesh), so that the mesh sum is the sum of the line weights averaged
// over the second level, exact to O(width^2); a pair nearly equal all
// through a tetrahedron takes at most its Fermi-surface weight over the
// width.  Bands equal at every corner give zero, as in TTR_CHI1.
inline constexpr double kDoubleDeltaWindow = 0.1;
inline double double_delta_width(double mean_spread) { return kDoubleDeltaWindow * mean_spread; }
// v <lambda_n delta(E1 - mu) window(E2 - mu)> for a window of the given width.
std::array<double, 4> double_delta_in_window(const std::array<double, 4>& e1, const std::array<double, 4>& e2,
                                             double mu, double v, double width);
std::array<double, 4> resolved_double_delta(const std::array<double, 4>& e1, const std::array<double, 4>& e2,
                                            double mu, double v, double width);
// Whether the window can take a weight: E2 - E1 comes within half its width
// of zero at some corner and does not lie wholly beyond it on one side.
bool bands_meet_in_window(const std::array<double, 4>& e1, const std::array<double, 4>& e2, double width);

// TTR_LIND1: corner weights W[r][n] of <lambda_n / (E1 - E2 + w)> over the
// part E1 < mu < E2 (r = 0) and E2 < mu < E1 (r = 1), and of <lambda_n> over
// E1, E2 < mu (r = 2), times v.
using LindhardWeights3 = std::array<std::array<double, 4>, 3>;
LindhardWeights3 TTR_LIND1(const std::array<double, 4>& e1, const std::array<double, 4>& e2, double mu, double w,
                           double v);
// Its two groups r = 0 and 1 alone (the third is left zero), as TTR_LIND1
// gives them, for callers that need no weights of the filled part.
LindhardWeights3 TTR_LIND1_PAIRS(const std::array<double, 4>& e1, const std::array<double, 4>& e2, double mu,
                                 double w, double v);

// TTR_LINDOPT: over E1 < mu < E2 when w >= 0, E2 < mu < E1 when w < 0:
// W[0][n] = v <lambda_n delta(E1 - E2 + w)>, W[1][n] = v <lambda_n theta(-(E1 - E2 + w))>.
// A frequency within kOpticsLevelTouch of a corner's transition energy
// E2 - E1 takes the mean of the weights that far below and above it, so
// that a jump of the delta weight there (three corners on the level) is
// split evenly between its two sides.
inline constexpr double kOpticsLevelTouch = 1e-6;
using LindhardWeights2 = std::array<std::array<double, 4>, 2>;
LindhardWeights2 TTR_LINDOPT(const std::array<double, 4>& e1, const std::array<double, 4>& e2, double mu, double w,
                             double v);

// TTR_LINDOPT of one band pair on one tetrahedron at many frequencies.  The
// cut (E1 < mu < E2 for w >= 0, E2 < mu < E1 for w < 0) does not depend on w:
// each of the two is made once, when a frequency of its sign first asks for
// it with the barycentric coordinates of its pieces' corners, and only the
// integral over its pieces is done per frequency.  The
// weights are those of TTR_LINDOPT to the last bit.
class LindoptPair {
public:
    LindoptPair() = default;
    LindoptPair(const std::array<double, 4>& e1, const std::array<double, 4>& e2, double mu, double v) {
        reset(e1, e2, mu, v);
    }
    // Another band pair (or tetrahedron) in the same storage.
    void reset(const std::array<double, 4>& e1, const std::array<double, 4>& e2, double mu, double v) {
        e1_ = e1;
        e2_ = e2;
        mu_ = mu;
        v_ = v;
        made_[0] = made_[1] = false;
    }
    LindhardWeights2 operator()(double w);
    // W[0] alone, as operator() gives it.
    std::array<double, 4> delta(double w);
    // Whether the weights at w are zero because the part of the tetrahedron
    // they integrate over is empty (both bands on one side of mu, say); the
    // cuts this needs are kept for the frequencies after it.
    bool vanishes(double w);

private:
    LindhardWeights2 weights(double w, bool theta);
    LindhardWeights2 at(double w, bool theta);
    const TetraCut& cut(int s);
    std::array<double, 4> e1_{}, e2_{};
    double mu_ = 0.0, v_ = 0.0;
    TetraCut cut_[2];
    // lambda_n at the corners m of each piece, [piece][4 n + m].
    std::array<std::array<double, 16>, 9> lambda_[2];
    bool made_[2] = {false, false};
};

// TTR_LINDOPT2: the same parts; W[0] the real parts of the complex resolvent
// weights of 1/(E1 - E2 + w + i0), W[1] those of their energy derivatives.
// The frequency enters the denominators once, through the energy.
LindhardWeights2 TTR_LINDOPT2(const std::array<double, 4>& e1, const std::array<double, 4>& e2, double mu, double w,
                              double v);

}  // namespace tetrahedra
