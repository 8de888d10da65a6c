/*
 * Turns a count, a kind, two limits and a bandwidth into the real-frequency points of a task,
 * linear or logarithmic. The logarithmic builders check their limits first, because log_side
 * divides by quantities that vanish when the range equals the bandwidth; they then lay the points
 * with LogSide::at and overwrite end points so that rounding cannot shift them. The transport
 * mesh, and the chi mesh with a negative lower limit, join two such sides at zero. Input that
 * cannot give a mesh stops the run.
 */
#include "taskfiles/frequency_mesh.h"

#include "dmftmesh/frequency_mesh.h"
#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <cmath>

namespace taskfiles {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Two more slots than n: n = 10 gives 12, of which 0..10 are points. n = -1 still gives one slot,
// and anything lower gives none, so a negative count cannot wrap to a huge size.
std::size_t slots(int n) { return n >= -1 ? static_cast<std::size_t>(n) + 2 : 0; }

// n = 4 over 0..1 gives 0, 0.25, 0.5, 0.75, 1. One point sits at wmin and is handled apart, since
// the formula would divide by zero. The limits are not compared, so a reversed range gives
// descending points.
void fill_linear(std::vector<double>& omega, int n, double wmin, double wmax) {
    if (n < 0) return;
    if (n == 0) {
        omega[0] = wmin;
        return;
    }
    for (int i = 0; i <= n; ++i) omega[at(i)] = wmin + i * (wmax - wmin) / n;
}

// m = n - trunc(0.8 n): the intervals beyond the effective bandwidth.
int outer_intervals(int n) { return n - static_cast<int>(0.8 * n); }

}  // namespace

// Written as a test for wbnd > 0, so that a NaN stops here as well as 0 or a negative value,
// before log_side takes the logarithm of W / wbnd.
void require_positive_bandwidth(double wbnd, const MeshMessages& msg) {
    // The default of every bandwidth key is 0.
    if (wbnd > 0.0) return;
    engine::stop_in(msg.routine, {"A logarithmic " + msg.noun + " mesh needs a positive " + msg.key + " in <" + msg.file +
                                  ">: " + msg.key + " =" + kernels::list_directed_real(wbnd)});
}

// Zero at i = 0; each further interval is exp(g) times as long as the one before it.
double LogSide::at(int i) const { return A * (std::exp(i * g) - 1.0); }

// Chooses g so that the last m of the h intervals span about wbnd to W, and A so that node h lands
// on W. For W = 1, wbnd = 0.1, h = 10, m = 2: g0 = ln(10) / 2 = 1.151, A = 1 / (1e5 - 1), and node
// 8 falls at about 0.1. Needs m and h above 0 and W different from wbnd, or A divides by zero. The
// refit solves the same equation back for g, which changes rounding alone.
LogSide log_side(double W, double wbnd, int h, int m, bool refit) {
    LogSide s;
    const double g0 = std::log(W / wbnd) / m;
    s.A = W / (std::exp(g0 * h) - 1.0);
    s.g = refit ? std::log(W / s.A + 1.0) / h : g0;
    return s;
}

// The points crowd towards wmin. The limits are checked for a logarithmic mesh of at least two
// points; linear and one-point meshes return earlier. A single logarithmic point is the middle of
// the range, 0.5 for 0..1, where a single linear one is wmin.
std::vector<double> task_frequency_mesh(int n, int kind, double wmin, double wmax, double wbnd,
                                        const MeshMessages& msg) {
    std::vector<double> omega(slots(n), 0.0);
    if (kind == MESH_LINEAR) {
        fill_linear(omega, n, wmin, wmax);
        return omega;
    }
    if (n < 0) return omega;
    if (n == 0) {
        omega[0] = 0.5 * (wmin + wmax);
        return omega;
    }
    const double span = wmax - wmin;
    // The negated comparisons here and below also stop on a NaN, which a plain span <= 1e-10 would
    // let through.
    if (!(span > 1e-10)) engine::TERMINATE(msg.range);
    if (!(wbnd < span)) engine::TERMINATE(msg.bandwidth);
    require_positive_bandwidth(wbnd, msg);
    const LogSide side = log_side(span, wbnd, n, outer_intervals(n), false);
    for (int i = 0; i <= n; ++i) omega[at(i)] = wmin + side.at(i);
    omega[0] = wmin;
    omega[at(n)] = wmax;
    return omega;
}

std::vector<double> transport_frequency_mesh(int n, int kind, double wmin, double wmax, double wbnd) {
    std::vector<double> omega(slots(n), 0.0);
    if (kind == MESH_LINEAR) {
        fill_linear(omega, n, wmin, wmax);
        return omega;
    }
    if (n == 0) {
        omega[0] = 0.5 * (wmin + wmax);
        return omega;
    }
    const double span = wmax - wmin;
    if (!(span > 1e-10)) engine::TERMINATE("<GET_GETTRA> :: Set WmaxTra>WminTra");
    if (!(span > wbnd)) engine::TERMINATE("<GET_GETTRA> :: Set WbndTra<WmaxTra-WminTra");
    // Each side is sized by the magnitude of its limit, with a floor of 1e-10 so that a limit of 0
    // does not put a zero into the logarithm.
    const double wp = std::max(std::abs(wmax), 1e-10);
    const double wm = std::max(std::abs(wmin), 1e-10);
    if (n % 2 != 0) engine::TERMINATE("<GET_GETTRA>:: NOMGTRA MUST BE EVEN");
    if (n < 0)
        engine::stop_in("GET_GETTRA", {"A logarithmic transport mesh needs a count above 0:",
                                       "the key nomgtra of <TRAFILE> is " + std::to_string(n) + "."});
    // Each half has h intervals and the two share point h: for n = 20 the lower side fills points
    // 10 down to 0 and the upper side 10 up to 20.
    const int h = n / 2;
    if (wp <= wbnd) engine::TERMINATE("<GET_GETTRAH>:: Grid failure: Wmax<Wbnd");
    require_positive_bandwidth(wbnd, {"GET_GETTRA", "", "", "WbndTra", "TRAFILE"});
    // At |wmin| = wbnd the lower side has no spacing (ln 1 = 0).
    if (wm == wbnd)
        engine::stop_in("GET_GETTRA", {"The lower half of the logarithmic transport mesh has no spacing:",
                                       "|wmintra| equals wbndtra in <TRAFILE>."});
    // The share of the inner intervals is the single-precision 0.8.
    const int m = h - static_cast<int>(0.8f * static_cast<float>(h));
    const LogSide upper = log_side(wp, wbnd, h, m, true);
    // A |wmin| below wbnd is accepted here: the logarithm is negative, so A and g are both
    // negative and the nodes still climb from 0 to wm, but with shrinking intervals.
    const LogSide lower = log_side(wm, wbnd, h, m, true);
    for (int i = 0; i <= h; ++i) {
        omega[at(h - i)] = -lower.at(i);
        omega[at(h + i)] = upper.at(i);
    }
    omega[0] = wmin;
    omega[at(n)] = wmax;
    omega[at(h)] = 0.0;
    return omega;
}

// Besides the points this fills the integration weights and the factor of each point. A single
// point is wmin for either kind, with weight and factor left at 0. The sign of wmin then decides
// between one logarithmic side and two joined at zero.
ChiMesh chi_frequency_mesh(int n, int kind, double wmin, double wmax, double wbnd, const ChiMeshRule& rule) {
    ChiMesh r;
    r.omega.assign(slots(n), 0.0);
    r.weight.assign(slots(n), 0.0);
    r.factor.assign(slots(n), 0.0);
    if (n < 0) return r;
    if (n == 0) {
        r.omega[0] = wmin;
        return r;
    }
    if (kind == MESH_LINEAR) {
        const double d = (wmax - wmin) / n;
        for (int i = 0; i <= n; ++i) {
            r.omega[at(i)] = wmin + i * d;
            // The range is shared equally among n + 1 points: for n = 4 over 0..1 the step is 0.25
            // and every weight 0.2, which add up to 1.
            r.weight[at(i)] = (wmax - wmin) / (n + 1);
            r.factor[at(i)] = rule.linear_factor;
        }
        r.step = d;
        return r;
    }
    if (wmin >= 0.0) {
        const double span = wmax - wmin;
        if (!(span > 1e-10)) engine::TERMINATE("<READCHI> :: Set Wmax" + rule.tag + ">Wmin" + rule.tag);
        if (!(span > wbnd))
            engine::TERMINATE("<READCHI> :: Set Wbnd" + rule.tag + "<Wmax" + rule.tag + "-Wmin" + rule.tag);
        require_positive_bandwidth(wbnd, {"READCHI", "", "", rule.key, rule.file});
        const LogSide side = log_side(span, wbnd, n, outer_intervals(n), false);
        for (int i = 0; i <= n; ++i) {
            // The derivative of the frequency with respect to x = g i, which turns an integral
            // over the frequency into one over the even spacing g.
            r.factor[at(i)] = side.A * std::exp(side.g * i);
            r.omega[at(i)] = wmin + side.at(i);
        }
        // Point n - j takes the weight of node j (the same node for an even n).
        const auto s = dmftmesh::simpson_weights(n, side.g);
        for (int j = 0; j <= n; ++j) r.weight[at(n - j)] = r.factor[at(n - j)] * s[at(j)];
        r.omega[0] = wmin;
        r.omega[at(n)] = wmax;
        r.step = side.g;
        return r;
    }
    if (n % 2 != 0) engine::TERMINATE("<READCHI>:: " + rule.count + " MUST BE EVEN");
    const int h = n / 2;
    const double wp = std::abs(wmax) <= 1e-10 ? 1e-10 : std::abs(wmax);
    const double wm = std::abs(wmin) <= 1e-10 ? 1e-10 : std::abs(wmin);
    if (wbnd >= wp) engine::TERMINATE("<READCHI>:: Grid failure: Wmax<Wbnd");
    if (wbnd >= wm) engine::TERMINATE("<READCHI>:: Grid failure: Wmin<Wbnd");
    require_positive_bandwidth(wbnd, {"READCHI", "", "", rule.key, rule.file});
    const int k = rule.single_precision_sides ? h - static_cast<int>(0.8f * static_cast<float>(h))
                                              : outer_intervals(h);
    const LogSide up = log_side(wp, wbnd, h, k, true);
    const LogSide down = log_side(wm, wbnd, h, k, true);
    for (int i = 0; i <= h; ++i) {
        r.omega[at(h - i)] = -down.at(i);
        r.factor[at(h - i)] = down.A * std::exp(down.g * i);
    }
    const auto sd = dmftmesh::simpson_weights(h, down.g);
    for (int j = 0; j <= h; ++j) r.weight[at(h - j)] = r.factor[at(h - j)] * sd[at(j)];
    for (int i = 0; i <= h; ++i) {
        r.omega[at(h + i)] = up.at(i);
        r.factor[at(h + i)] = up.A * std::exp(up.g * i);
    }
    const auto su = dmftmesh::simpson_weights(h, up.g);
    for (int j = 0; j <= h; ++j) r.weight[at(h + j)] = r.factor[at(h + j)] * su[at(j)];
    // Both loops wrote point h, the second over the first, so the centre is set again here from
    // the mean of the two sides.
    r.factor[at(h)] = 0.5 * (up.A + down.A);
    r.weight[at(h)] = 0.5 * (down.A * sd[0] + up.A * su[0]);
    r.omega[at(h)] = 0.0;
    r.omega[0] = wmin;
    // Without exact_top the last point keeps the computed up.at(h), which matches wp up to
    // rounding.
    if (rule.exact_top) r.omega[at(n)] = wmax;
    r.step = 0.5 * (up.g + down.g);
    return r;
}

}  // namespace taskfiles
