/*
 * Computes angular coupling numbers. MAKEGNT_FACT evaluates a single Clebsch-Gordan coefficient by
 * adding and subtracting log-factorials from a table built once, with the exponential taken last
 * so that products of large factorials do not overflow. MAKEGNT checks the l cut-off, gets the
 * Gaunt table from the harmonics library and fills DFCOEF with ratios of odd double factorials.
 * The two do not call each other here.
 */
#include "scfsetup/gaunt_tables.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace scfsetup {
namespace {

constexpr int FACTORIALS = 100;

// Entries 0 and 1 stay at zero from the value initialisation, which is ln 0! = ln 1! = 0, so the
// recurrence can start at n = 2.
const std::array<double, FACTORIALS>& log_factorials() {
    static const std::array<double, FACTORIALS> fl = [] {
        std::array<double, FACTORIALS> t{};
        for (int n = 2; n < FACTORIALS; ++n) t[static_cast<std::size_t>(n)] = t[static_cast<std::size_t>(n - 1)] + std::log(n);
        return t;
    }();
    return fl;
}

// The largest argument MAKEGNT_FACT passes is j1+j2+j3+1, so a sum above 98 stops the run instead
// of reading past the table.
double FL(int n) {
    if (n < 0 || n >= FACTORIALS) engine::stop_in("MAKEGNT_FACT", {"Factorial of " + std::to_string(n) + " is beyond the table."});
    return log_factorials()[static_cast<std::size_t>(n)];
}

double odd_double_factorial(int n) {  // (2n-1)!!, 1 for n = 0
    double p = 1.0;
    for (int k = 1; k <= 2 * n - 1; k += 2) p *= k;
    return p;
}

}  // namespace

double MAKEGNT_FACT(double j1, double j2, double m1, double m2, double j3, double m3) {
    auto trunc = [](double x) { return static_cast<int>(x); };
    if (trunc(0.1 + m1 + m2 - m3) != 0) return 0.0;
    // The extra 1.1 gives each triangle difference plus one and absorbs small rounding. For j1 =
    // j2 = 1, j3 = 3, t1 = trunc(0.1) = 0, so the triangle rule fails and the result is zero.
    const int t1 = trunc(1.1 + j1 + j2 - j3), t2 = trunc(1.1 + j1 - j2 + j3), t3 = trunc(1.1 - j1 + j2 + j3);
    if (t1 <= 0 || t2 <= 0 || t3 <= 0) return 0.0;
    const int nsum = trunc(2.1 + j1 + j2 + j3);
    // The two truncations differ when the sum of the j is half-integer: 2.5 gives 4 and 5.
    if (nsum != trunc(2.6 + j1 + j2 + j3)) return 0.0;
    std::array<int, 3> p{}, q{};
    const std::array<std::pair<double, double>, 3> jm{{{j1, m1}, {j2, m2}, {j3, m3}}};
    for (std::size_t i = 0; i < 3; ++i) {
        p[i] = trunc(1.1 + jm[i].first + jm[i].second);
        if (p[i] <= 0 || p[i] != trunc(1.6 + jm[i].first + jm[i].second)) return 0.0;
        q[i] = trunc(1.1 + jm[i].first - jm[i].second);
        if (q[i] <= 0) return 0.0;
    }
    const int a = t1 - 1, b = t2 - 1, c = t3 - 1, jsum = nsum - 2;  // j1+j2-j3, j1-j2+j3, -j1+j2+j3, j1+j2+j3
    const double f = FL(a) + FL(b) + FL(c) - FL(jsum + 1);
    const int J3 = (b + c) / 2;  // j3
    // With m1 = m2 = 0 the sum has a closed form, which vanishes for odd j1+j2+j3. For j1 = j2 =
    // 1, j3 = 0: f = ln(1/3), g = 1, the sign is negative and the result is -1/sqrt(3).
    if (p[0] == q[0] && p[1] == q[1]) {
        if (jsum % 2 != 0) return 0.0;
        const int g = jsum / 2;
        const int J1 = (a + b) / 2, J2 = (a + c) / 2;
        const double sign = ((g - J3) % 2 == 0) ? 1.0 : -1.0;
        return sign * std::sqrt(2.0 * J3 + 1.0) * std::exp(f / 2.0 + FL(g) - FL(g - J1) - FL(g - J2) - FL(g - J3));
    }
    // Integer arithmetic on j + m and j - m keeps Racah's sum exact in its limits.
    const int j1pm = p[0] - 1, j1mm = q[0] - 1, j2pm = p[1] - 1, j2mm = q[1] - 1, j3pm = p[2] - 1, j3mm = q[2] - 1;
    const double g = (FL(j1pm) + FL(j1mm) + FL(j2pm) + FL(j2mm) + FL(j3pm) + FL(j3mm) + f) / 2.0;
    // In doubled units: j2 - j3 - m1 = ((j2pm + j2mm) - (j3pm + j3mm) - (j1pm - j1mm)) / 2, etc.
    const int kmin = std::max({0, ((j2pm + j2mm) - (j3pm + j3mm) - (j1pm - j1mm)) / 2,
                               ((j1pm + j1mm) - (j3pm + j3mm) + (j2pm - j2mm)) / 2});
    // Together with kmin this keeps every factorial argument in the loop non-negative; an empty
    // range gives zero.
    const int kmax = std::min({a, j1mm, j2pm});
    const int e5 = ((j3pm + j3mm) - (j2pm + j2mm) + (j1pm - j1mm)) / 2;  // j3 - j2 + m1
    const int e6 = ((j3pm + j3mm) - (j1pm + j1mm) - (j2pm - j2mm)) / 2;  // j3 - j1 - m2
    double sum = 0.0;
    for (int k = kmin; k <= kmax; ++k) {
        const double term = std::exp(g - FL(k) - FL(a - k) - FL(j1mm - k) - FL(j2pm - k) - FL(e5 + k) - FL(e6 + k));
        sum += (k % 2 == 0) ? term : -term;
    }
    return std::sqrt(2.0 * J3 + 1.0) * sum;
}

GauntTables MAKEGNT(int lgnt, engine::MemoryBook* book) {
    if (lgnt < 0 || lgnt > 24)
        engine::stop_in("MAKEGNT", {"l cut-off of the angular tables is " + std::to_string(lgnt) + "; allowed are 0 .. 24."});
    GauntTables t;
    t.LGNT = lgnt;
    t.NLMGNT = (lgnt + 1) * (lgnt + 1);
    t.GAUNT = harmonics::make_gaunt_table(lgnt);
    const auto n = static_cast<std::size_t>(lgnt + 1);
    t.DFCOEF.assign(n * n * n, 0.0);
    // c has the parity of a + b, so c / 2 is a distinct slot for each c of a pair and never
    // exceeds lgnt. For a = 2, b = 1, c = 1 and 3 go to slots 0 and 1; slots outside the triangle
    // stay zero.
    for (int a = 0; a <= lgnt; ++a)
        for (int b = 0; b <= lgnt; ++b)
            for (int c = std::abs(a - b); c <= a + b; c += 2)
                t.DFCOEF[static_cast<std::size_t>(c / 2 + (lgnt + 1) * (a + (lgnt + 1) * b))] =
                    -7.089815403622064 * odd_double_factorial(c) / (odd_double_factorial(a) * odd_double_factorial(b));
    // The bookkeeping is optional: a null book skips it.
    if (book)
        book->add(engine::MemoryBook::megabytes(8.0 * static_cast<double>(t.GAUNT.g.size() + t.DFCOEF.size())), "MAKEGNT");
    return t;
}

}  // namespace scfsetup
