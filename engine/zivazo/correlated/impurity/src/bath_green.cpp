/*
 * Builds the bath Green function of one shell by inverting, at each mesh point, w times the
 * inverse overlap minus the levels plus sigma_inf minus Delta.
 */
#include "impurity/shell_problem.h"

#include "numlib/cfinv.h"

namespace impurity {

int build_bath_green(ShellProblem& p, std::span<const cplx> z, double chem) {
    const int n = p.n;
    int failed = -1;
    std::vector<int> piv(static_cast<std::size_t>(n));
    for (int j = 0; j <= p.delta.last(); ++j) {
        const cplx w = z[static_cast<std::size_t>(j)] + chem;
        ShellMatrix gi(n);
        for (int b = 1; b <= n; ++b)
            for (int a = 1; a <= n; ++a)
                gi(a, b) = w * p.inverse_overlap(a, b) - p.local_levels(a, b) + p.sigma_inf(a, b) - p.delta(j, a, b);
        int info = 0;
        numlib::LIB_CFINV(n, gi.data(), n, piv, info);
        if (info != 0) {
            // A singular point is stored as zero and the loop goes on; the caller gets the first
            // such index, or -1.
            gi.zero();
            if (failed < 0) failed = j;
        }
        p.bath_green.set_slot(j, gi);
    }
    return failed;
}

}  // namespace impurity
