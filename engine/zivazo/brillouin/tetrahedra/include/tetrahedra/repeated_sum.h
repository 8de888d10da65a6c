#pragma once
// t + v added n times over, each sum rounded, in one addition where that
// gives the same bits.  Between two powers of two every double is a
// multiple of one spacing u, so adding a positive v to a t there adds v
// rounded to a multiple of u, the same amount every time (unless v lies
// halfway between two multiples, where the rounding to even looks at t) as
// long as the sums stay below the next power of two.  The count of a
// tetrahedron sum adds the volume of a tetrahedron once per state filled
// there, a long chain of additions each waiting for the one before.

#include <cfloat>
#include <cmath>

namespace tetrahedra::detail {

class RepeatedSum {
public:
    explicit RepeatedSum(double v) : v_(v) {}

    // The sum after adding v to t n times, one after the other.
    double add(double t, int n) {
        if (n <= 0) return t;
        if (!(t >= lo_ && t < hi_)) place(t);
        if (exact_) {
            const double next = t + n * step_;
            // Inside the spacing's range the sum of two of its multiples is
            // exact; past it, it rounds to at least the power of two.
            if (next <= hi_ - ulp_) return next;
        }
        for (int i = 0; i < n; ++i) t += v_;
        return t;
    }

private:
    void place(double t) {
        exact_ = false;
        lo_ = 1.0;
        hi_ = 0.0;  // no t lies in [1, 0): every call places again
        if (!(t >= DBL_MIN) || !(t <= DBL_MAX) || !(v_ > 0.0) || !(v_ <= DBL_MAX)) return;
        int e = 0;
        std::frexp(t, &e);  // t = m 2^e, 1/2 <= m < 1
        lo_ = std::ldexp(1.0, e - 1);
        hi_ = std::ldexp(1.0, e);
        ulp_ = std::ldexp(1.0, e - 53);
        const double q = v_ / ulp_;  // exact: a power of two apart, unless it overflows
        if (!(q <= 0x1p52)) return;  // v near or above t: the sums leave the range at once
        const double whole = std::floor(q);
        if (q - whole == 0.5) return;  // halfway: the rounding depends on t
        step_ = (q - whole < 0.5 ? whole : whole + 1.0) * ulp_;
        exact_ = true;
    }

    double v_;
    double lo_ = 1.0, hi_ = 0.0, ulp_ = 0.0, step_ = 0.0;
    bool exact_ = false;
};

}  // namespace tetrahedra::detail
