#include "tetrahedra/single_kernels.h"

#include "divided_difference.h"
#include "segment_polynomials.h"
#include "tetrahedra/occupation_weights.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace tetrahedra {
namespace {

using detail::divided_difference;
using X4 = std::array<double, 4>;

constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

// Floor at +1e-8 and pairwise snapping, as every real log kernel prepares
// its corner values.
X4 prepared(X4 x, double snap) {
    for (double& v : x)
        if (std::fabs(v) <= 1e-8) v = 1e-8;
    for (const auto& p : kPairs)
        if (std::fabs(x[p[0]] - x[p[1]]) <= snap) x[p[1]] = x[p[0]];
    return x;
}

// Taylor data f, f', f''/2, f'''/6, f''''/24 of y^k ln|y| for k = 1, 2, 3,
// from l = ln|y| (or log(y/r) for complex values).
template <class T>
std::array<T, 5> y_log_y_row(int k, const T& y, const T& l) {
    switch (k) {
        case 1: return {y * l, l + 1.0, 0.5 / y, -1.0 / (6.0 * y * y), 1.0 / (12.0 * y * y * y)};
        case 2: return {y * y * l, 2.0 * y * l + y, l + 1.5, 1.0 / (3.0 * y), -1.0 / (12.0 * y * y)};
        default: return {y * y * y * l, 3.0 * y * y * l + y * y, 3.0 * y * l + 2.5 * y, l + 11.0 / 6.0, 0.25 / y};
    }
}

double real_log(double y) { return std::log(std::fabs(y)); }

// f^(j)(y)/j! of y^k ln|y| (or y^k log(y/r)) for j > k:
// k! (-1)^(j-k-1) (j-k-1)! / (j! y^(j-k)); lower orders from the closed forms.
// The series of the crowded corners asks for every order up to 54 of every
// group in every tetrahedron: the factorial ratios come from a table, built
// once with the same products and quotients in the same order.
constexpr int kMaxCoefficientOrder = 54;

double y_log_y_factor(int k, int j) {
    double c = 1.0;  // k! (j-k-1)! / j!
    for (int i = 2; i <= k; ++i) c *= i;
    for (int i = 2; i <= j - k - 1; ++i) c *= i;
    for (int i = 2; i <= j; ++i) c /= i;
    if ((j - k - 1) % 2) c = -c;
    return c;
}

using FactorTable = std::array<std::array<double, kMaxCoefficientOrder + 1>, 4>;

const FactorTable& y_log_y_factor_table() {
    static const FactorTable table = [] {
        FactorTable t{};
        for (int kk = 1; kk <= 3; ++kk)
            for (int jj = 5; jj <= kMaxCoefficientOrder; ++jj) t[kk][jj] = y_log_y_factor(kk, jj);
        return t;
    }();
    return table;
}

bool same_value(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }
bool same_value(const std::complex<double>& a, const std::complex<double>& b) {
    return same_value(a.real(), b.real()) && same_value(a.imag(), b.imag());
}

// The Taylor data of y^k ln|y| at the few values one block visits: its
// corner values and the centres of its crowded groups, each visited by both
// families, by every order of a series and by all the divided differences
// of the block.  Each value's logarithm, rows and powers y^n (the running
// product, as the coefficients take them) are made once.
template <class T, class Log>
class YLogYValues {
public:
    explicit YLogYValues(const Log& log_of) : log_of_(log_of) {}

    const std::array<T, 5>& row(int k, const T& y) {
        Entry& e = entry(y);
        const auto kk = static_cast<std::size_t>(k);
        if (!e.have_row[kk]) {
            e.rows[kk] = y_log_y_row(k, e.y, e.l);
            e.have_row[kk] = true;
        }
        return e.rows[kk];
    }

    T coefficient(int k, const T& y, int j) {
        if (j <= 4) return row(k, y)[static_cast<std::size_t>(j)];  // k <= 3
        const int n = j - k;
        if (j > kMaxCoefficientOrder) {
            T p = y;
            for (int i = 1; i < n; ++i) p *= y;
            return y_log_y_factor(k, j) / p;
        }
        Entry& e = entry(y);
        make_powers(e, n);
        const auto row = static_cast<std::size_t>(k), order = static_cast<std::size_t>(j);
        return factors_[row][order] / e.power[static_cast<std::size_t>(n)];
    }

    // coefficient(k, y, j0 + m) for every m of `out`, each the same value.
    template <std::size_t M>
    void coefficients(int k, const T& y, int j0, std::array<T, M>& out) {
        const int count = static_cast<int>(M);
        int j = j0;
        for (; j < j0 + count && j <= 4; ++j) out[static_cast<std::size_t>(j - j0)] = coefficient(k, y, j);
        const int top = std::min(j0 + count - 1, kMaxCoefficientOrder);
        if (j <= top) {
            Entry& e = entry(y);
            make_powers(e, top - k);
            const auto& factor = factors_[static_cast<std::size_t>(k)];
            if constexpr (std::is_same_v<T, double>) {
                // Two quotients to an instruction, each rounded as alone.
                using Pair = double __attribute__((vector_size(16)));
                for (; j + 1 <= top; j += 2) {
                    const auto f = static_cast<std::size_t>(j), p = static_cast<std::size_t>(j - k);
                    const Pair q = Pair{factor[f], factor[f + 1]} / Pair{e.power[p], e.power[p + 1]};
                    out[static_cast<std::size_t>(j - j0)] = q[0];
                    out[static_cast<std::size_t>(j - j0 + 1)] = q[1];
                }
            }
            for (; j <= top; ++j)
                out[static_cast<std::size_t>(j - j0)] =
                    factor[static_cast<std::size_t>(j)] / e.power[static_cast<std::size_t>(j - k)];
        }
        for (; j < j0 + count; ++j) out[static_cast<std::size_t>(j - j0)] = coefficient(k, y, j);
    }

private:
    struct Entry {
        T y{}, l{};
        int powers = 0;
        std::array<bool, 4> have_row{};
        std::array<std::array<T, 5>, 4> rows;
        std::array<T, kMaxCoefficientOrder + 1> power;
    };
    static constexpr std::size_t kEntries = 16;

    // y^1 .. y^n in the entry, each the one below times y.  The running
    // product is carried in a register: read back from the table, every
    // step of the chain also waited on the store of the step before.
    static void make_powers(Entry& e, int n) {
        if (e.powers >= n) return;
        auto i = static_cast<std::size_t>(e.powers);
        const auto top = static_cast<std::size_t>(n);
        if (i == 0) {
            e.power[1] = e.y;
            i = 1;
        }
        T p = e.power[i];
        for (; i < top; ++i) {
            p = p * e.y;
            e.power[i + 1] = p;
        }
        e.powers = n;
    }

    Entry& entry(const T& y) {
        // A series asks for its centre some fifty times in a row.
        if (used_ > 0 && same_value(entries_[last_].y, y)) return entries_[last_];
        for (std::size_t i = 0; i < used_; ++i)
            if (same_value(entries_[i].y, y)) {
                last_ = i;
                return entries_[i];
            }
        // Full: the oldest value gives way.
        const std::size_t i = used_ < kEntries ? used_++ : (next_++ % kEntries);
        last_ = i;
        Entry& e = entries_[i];
        e.y = y;
        e.l = log_of_(y);
        e.powers = 0;
        e.have_row = {};
        return e;
    }

    const Log& log_of_;
    // Fetched once per block rather than once per coefficient.
    const FactorTable& factors_ = y_log_y_factor_table();
    std::array<Entry, kEntries> entries_;
    std::size_t used_ = 0, next_ = 0, last_ = 0;
};

// The Taylor coefficients of y^k ln|y|, times a scale when `scaled`, one
// order or a run of them.
template <class T, class Log>
struct YLogYCoefficients {
    YLogYValues<T, Log>& values;
    int k;
    double scale;
    bool scaled;
    T operator()(const T& y, int j) const {
        return scaled ? scale * values.coefficient(k, y, j) : values.coefficient(k, y, j);
    }
    template <std::size_t M>
    void block(const T& y, int j0, std::array<T, M>& out) const {
        values.coefficients(k, y, j0, out);
        // A unit scale leaves every value as it is.
        if (scaled && scale != 1.0)
            for (auto& a : out) a = scale * a;
    }
};

// The block (scale1 times the third antiderivative's divided difference for
// element 1, the fourth's for the corners) of y^k1 ln|y| and y^kc ln|y|
// types, with series for crowded corner values; log_of(y) gives ln|y| or
// its complex counterpart.
template <class T, class Log>
std::array<T, 4> log_family_block(const std::array<T, 4>& x, double v, double scale1, int k1, int kc, double scalec,
                                  const Log& log_of) {
    std::array<T, 4> out{};
    YLogYValues<T, Log> values(log_of);
    auto f1 = [&](const T& y) { return values.row(k1, y); };
    const YLogYCoefficients<T, Log> c1{values, k1, 1.0, false};
    auto fc = [&](const T& y) {
        auto t = values.row(kc, y);
        for (auto& e : t) e *= scalec;
        return t;
    };
    const YLogYCoefficients<T, Log> cc{values, kc, scalec, true};
    auto distance = [](const T& y) { return detail::magnitude_of(y); };  // the logarithm's branch point
    out[0] = v * scale1 * divided_difference(detail::sorted(x), f1, c1, distance);
    // The three corner sets differ in one node: their crowded groups recur.
    detail::SeriesMemo<T> memo;
    for (int c = 1; c < 4; ++c) {
        const std::array<T, 5> nodes{x[0], x[1], x[2], x[3], x[c]};
        out[c] = v * divided_difference(detail::sorted(nodes), fc, cc, distance, &memo);
    }
    return out;
}

Block log_block(const X4& x, double v) {
    return log_family_block(x, v, 3.0, 2, 3, 1.0, real_log);
}

int equal_pairs(const X4& x) {
    int n = 0;
    for (const auto& p : kPairs) n += std::fabs(x[p[0]] - x[p[1]]) <= 1e-5;
    return n;
}

}  // namespace

Block TTR_LOGINT(const X4& x, double v) { return log_block(prepared(x, 1e-4), v); }

Block TTR_LOGINT2(const X4& x, double v) { return TTR_LOGINT(x, v); }

Block TTR_EQWGT(double v) { return {v, v / 4.0, v / 4.0, v / 4.0}; }

void TTR_IMRES(const BlockC& e, double v, std::complex<double> z, BlockC& y, BlockC& y2) {
    X4 x{};
    for (int n = 0; n < 4; ++n) x[n] = z.real() - e[n].real();
    const Block l = TTR_LOGINT(x, v);
    const CornerWeights d = TTR_INTSEL(x, 0.0, v, 'T', 'W');
    y[0] = {l[0], -std::numbers::pi * (d.dw[0] + d.dw[1] + d.dw[2] + d.dw[3])};
    for (int n = 1; n < 4; ++n) y[n] = {l[n], -std::numbers::pi * d.dw[n]};
    y2 = {0.0, 0.0, 0.0, 0.0};
}

DeltaWeights TTR_DOSCORN(const X4& x, double e, double v) {
    std::array<int, 4> order{0, 1, 2, 3};
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return x[a] > x[b]; });
    std::array<double, 4> s{x[order[0]], x[order[1]], x[order[2]], x[order[3]]};
    const std::array<double, 4> before = s;
    if (std::fabs(before[0] - before[1]) < 1e-7) s[0] += 1e-7;
    if (std::fabs(before[1] - before[2]) < 1e-7) s[1] += 5e-8;
    if (std::fabs(before[2] - before[3]) < 1e-7) s[2] += 1e-7 / 3.0;
    const double lift[4] = {1e-8, 5e-9, 1e-8 / 3.0, 2.5e-9};
    for (int k = 0; k < 4; ++k)
        if (std::fabs(s[k] - e) < 1e-8) s[k] += lift[k];
    DeltaWeights out;
    if (e <= s[3] || e > s[0]) return out;
    const std::array<double, 4> up{s[3], s[2], s[1], s[0]};
    const int segment = e <= up[1] ? 0 : (e <= up[2] ? 1 : 2);
    const auto poly = detail::occupation_polynomials(up, segment, e, 1.0);
    for (int k = 0; k < 4; ++k) {
        const int corner = order[3 - k];
        out.w[corner] = v * poly[k][1];
        out.g += out.w[corner];
    }
    return out;
}

std::vector<Block> TTR_LOGMOM(const X4& x, double v, double e1, double e2, int nmax) {
    std::vector<Block> m(static_cast<std::size_t>(std::max(nmax + 1, 0)), Block{});
    if (nmax < 0) return m;
    constexpr int kIntervals = 1000;
    const double h = (e2 - e1) / kIntervals;
    for (int t = 0; t <= kIntervals; ++t) {
        const double u = t == kIntervals ? e2 : e1 + t * h;
        const Block r = TTR_LOGINT({x[0] + u, x[1] + u, x[2] + u, x[3] + u}, v);
        const double simpson = (t == 0 || t == kIntervals) ? 1.0 : (t % 2 ? 4.0 : 2.0);
        double power = 1.0;
        for (int k = 0; k <= nmax; ++k) {
            for (int c = 0; c < 4; ++c) m[k][c] += simpson * h / 3.0 * power * r[c];
            power *= u;
        }
    }
    return m;
}

void TTR_RESWGT(const X4& in, double v, Block& a, Block& b) {
    const X4 x = prepared(in, 1e-4);
    const int count = equal_pairs(x);
    if (count == 6 && std::fabs(x[0]) <= 1e-7) {
        a = {0, 0, 0, 0};
        b = {0, 0, 0, 0};
        return;
    }
    a = log_block(x, v);
    b = log_family_block(x, v, 6.0, 1, 2, 3.0, real_log);
    if (count == 3) {
        // The threefold value W is the one shared by at least two corners.
        const double w = std::fabs(x[0] - x[1]) <= 1e-5 || std::fabs(x[0] - x[2]) <= 1e-5 ? x[0] : x[1];
        if (std::fabs(w) <= 1e-7) {
            b[0] = 0.0;
            for (int c = 1; c < 4; ++c)
                if (std::fabs(x[c] - w) <= 1e-5) b[c] = 0.0;
        }
    }
}

std::vector<Block> TTR_BINMOM(const X4& in, double v, double z1, double z2, int mmax) {
    std::vector<Block> out;
    if (mmax < 0) return out;
    const X4 x = prepared(in, 1e-4);
    auto ipow = [](double b, int n) {
        double r = 1.0;
        for (int i = 0; i < n; ++i) r *= b;
        return r;
    };
    auto binom = [](int k, int i) {
        static constexpr int kRow[5][5] = {{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1}};
        return kRow[k][i];
    };
    // Integrals over the bin for one value y and power m: J_k of
    // t^m (t+y)^k L(t+y), P_k of t^m (t+y)^k, and R of t^m / (t+y).
    struct Integrals {
        double j[4], p[4], r;
    };
    auto integrals = [&](double y, int m) {
        auto reg_log = [y](double z) { return 0.5 * std::log((z + y) * (z + y) + 1e-8); };
        const double l1 = reg_log(z1), l2 = reg_log(z2);
        auto w = [&](int n) {  // integral of t^(n-1) L(t + y)
            const double my = ipow(-y, n);
            double sum = 0.0;
            for (int p = 1; p <= n; ++p) sum += ipow(-y, n - p) * (ipow(z2, p) - ipow(z1, p)) / p;
            return ((ipow(z2, n) - my) * l2 - (ipow(z1, n) - my) * l1) / n - sum / n;
        };
        auto power = [&](int n) { return (ipow(z2, n) - ipow(z1, n)) / n; };  // integral of t^(n-1)
        Integrals s{};
        for (int k = 0; k <= 3; ++k)
            for (int i = 0; i <= k; ++i) {
                s.j[k] += binom(k, i) * ipow(y, k - i) * w(m + i + 1);
                s.p[k] += binom(k, i) * ipow(y, k - i) * power(m + i + 1);
            }
        s.r = ipow(-y, m) * (l2 - l1);
        for (int p = 1; p <= m; ++p) s.r += ipow(-y, m - p) * (ipow(z2, p) - ipow(z1, p)) / p;
        return s;
    };
    for (int m = 0; m <= mmax; ++m) {
        // F = J2 (element 1, times 3) and G = J3 (corner elements), with
        // y-derivatives J_k' = k J_(k-1) + P_(k-1) and J_0' = R.
        auto f = [&](double y) {
            const Integrals s = integrals(y, m);
            return std::array<double, 5>{s.j[2], 2 * s.j[1] + s.p[1], (2 * s.j[0] + 3 * s.p[0]) / 2, 2 * s.r / 6, 0.0};
        };
        auto g = [&](double y) {
            const Integrals s = integrals(y, m);
            return std::array<double, 5>{s.j[3], 3 * s.j[2] + s.p[2], (6 * s.j[1] + 5 * s.p[1]) / 2,
                                         (6 * s.j[0] + 11 * s.p[0]) / 6, 6 * s.r / 24};
        };
        // Orders beyond the closed forms: F^(3+p) = 2 R^(p), G^(4+p) = 6 R^(p),
        // R^(p)(y) = (-1)^p p! Q_(p+1)(y) with Q_n(y) the bin integral of
        // t^m (t+y)^(-n), expanded in powers of u = t + y.
        auto q = [&](double y, int n) {
            double sum = 0.0;
            const double u1 = z1 + y, u2 = z2 + y;
            for (int i = 0; i <= m; ++i) {
                double c = ipow(-y, m - i);
                for (int k = 1; k <= i; ++k) c = c * (m - k + 1) / k;
                const int e = i - n + 1;
                sum += e == 0 ? c * 0.5 * (std::log(u2 * u2 + 1e-8) - std::log(u1 * u1 + 1e-8))
                              : c * (std::pow(u2, e) - std::pow(u1, e)) / e;
            }
            return sum;
        };
        // The closed forms (low) are evaluated only for the orders they give:
        // the series of a crowded group asks for some fifty orders per node.
        auto derivative_coef = [&](double y, int j, int base, double factor, const auto& low) {
            if (j < base || j <= 4) return low(y)[std::min(j, 4)];
            const int p = j - base;
            double c = factor;
            for (int i = 2; i <= p; ++i) c *= i;
            for (int i = 2; i <= j; ++i) c /= i;
            if (p % 2) c = -c;
            return c * q(y, p + 1);
        };
        auto fc = [&](double y, int j) {
            if (j == 4) return 2.0 * (-1.0) * q(y, 2) / 24.0;
            return derivative_coef(y, j, 3, 2.0, f);
        };
        auto gc = [&](double y, int j) { return derivative_coef(y, j, 4, 6.0, g); };
        // The integrands are singular where t + y = 0 inside the bin.
        auto distance = [&](double y) {
            const double lo = -z2, hi = -z1;
            return y < std::min(lo, hi) ? std::min(lo, hi) - y : (y > std::max(lo, hi) ? y - std::max(lo, hi) : 0.0);
        };
        Block b{};
        b[0] = v * 3.0 * divided_difference(detail::sorted(x), f, fc, distance);
        for (int c = 1; c < 4; ++c)
            b[c] = v * divided_difference(detail::sorted(std::array<double, 5>{x[0], x[1], x[2], x[3], x[c]}), g, gc,
                                          distance);
        out.push_back(b);
    }
    return out;
}

BlockC TTR_CINVWGT(const BlockC& in, double v) {
    using C = std::complex<double>;
    BlockC d = in;
    for (auto& x : d)
        if (std::abs(x) <= 1e-8) x = 1e-8;
    for (const auto& p : kPairs) {
        const C a = d[p[0]];
        C& b = d[p[1]];
        const double diff = std::abs(a - b);
        if (diff <= 1e-3 ||
            (std::abs(a) > 1e-7 && std::abs(b) > 1e-7 && diff <= 1e-3 * std::abs(a) && diff <= 1e-3 * std::abs(b)))
            b = a;
    }
    // Logarithms relative to one corner value: log(y / r) is analytic on the
    // convex hull of the corner values whenever that hull leaves out 0, so
    // values on both sides of the negative real axis stay on one branch; the
    // quadratic and cubic terms the reference adds drop out of the divided
    // differences.
    const C r = d[0];
    auto log_of = [r](const C& y) { return std::log(y / r); };
    return log_family_block(d, v, 3.0, 2, 3, 1.0, log_of);
}

}  // namespace tetrahedra
