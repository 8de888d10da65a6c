/*
 * Sums the stored k-point weights into the hi tables for one q-point and one frequency. The slice
 * is cleared first, then every star member and k-point that is not flagged out adds its record
 * from the weight file. Each record is read only after both k and k + q have been found on the
 * grid.
 */
#include "chiq/hiq_sums.h"

#include "engine/run_stop.h"
#include "lrt_chi/wgtfile.h"

#include <cmath>

namespace chiq {

namespace {

// Multiplies v by each column of M and asks for whole numbers to within 0.001: 3.0004 passes,
// 3.002 does not.
bool on_grid(const std::array<double, 9>& M, const Vec3& v) {
    for (int j = 0; j < 3; ++j) {
        const double t = M[std::size_t(3 * j)] * v[0] + M[std::size_t(1 + 3 * j)] * v[1] + M[std::size_t(2 + 3 * j)] * v[2];
        if (std::abs(t - std::round(t)) >= 0.001) return false;
    }
    return true;
}

}  // namespace

void HIQ_INTHIQ(HiqArrays& hiq, int iq, int j, const Vec3& q, double w, const StarPairs& star,
                const lrt_chi::WgtFileReader& file) {
    const HiqSizes& s = hiq.sizes();
    const int nb = s.nb(), nharm = s.nharm();
    // Without states there is nothing to clear or to read.
    if (nb == 0) return;
    const int nkpt = static_cast<int>(star.kpt.size());
    if (static_cast<int>(star.flag.size()) != star.nstar * nkpt)
        engine::stop_in("HIQ_INTHIQ", {"The star table does not fit " + std::to_string(star.nstar) + " members and " +
                                           std::to_string(nkpt) + " k-points."});
    for (int n = 1; n <= nb; ++n)
        for (int m = 1; m <= nb; ++m) {
            // Clearing here lets a slice be computed again without adding to its earlier content.
            hiq.rehi(n, m, iq, j) = 0.0;
            hiq.imhi(n, m, iq, j) = 0.0;
            for (int h = 0; h <= nharm; ++h) hiq.hilm(n, m, iq, j, h) = 0.0;
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b)
                    for (int c = 1; c <= 3; ++c) hiq.imtr(n, m, iq, j, a, b, c) = 0.0;
        }
    // A run of the single frequency zero takes the double-delta weights.
    const int comp = (std::abs(w) <= 1e-14 && s.nomg == 0) ? 3 : 1;
    // L gives both the record length and the position of each weight, so it must be built with the
    // same nb and lwave as the file.
    const lrt_chi::WeightRecordLayout L(nb, s.lwave);
    std::vector<double> r(static_cast<std::size_t>(L.reals));
    auto at = [&r](std::int64_t i) { return r[static_cast<std::size_t>(i)]; };
    for (int g = 1; g <= star.nstar; ++g)
        for (int k = 1; k <= nkpt; ++k) {
            // A negative flag leaves this member and k-point out of the sum.
            if (star.flag[std::size_t((g - 1) + star.nstar * (k - 1))] < 0) continue;
            const Vec3 kr = star.carry(g, star.kpt[std::size_t(k - 1)]);
            const Vec3 kq{kr[0] + q[0], kr[1] + q[1], kr[2] + q[2]};
            if (!on_grid(star.frac, kr) || !on_grid(star.frac, kq)) engine::TERMINATE("<HIQ_INTHIQ>:: K-POINT IS NOT ON GRID");
            // Record 1 is passed over, and skipped points still count: with nkpt = 10, g = 2 and k
            // = 3 read record 14.
            file.read(1 + static_cast<std::int64_t>(g - 1) * nkpt + k, r);
            for (int m = 1; m <= nb; ++m)
                for (int n = 1; n <= nb; ++n) {
                    hiq.rehi(n, m, iq, j) += at(L.p(n, m, 1)) - at(L.p(n, m, 2)) + at(L.p(n, m, 3)) - at(L.p(n, m, 4));
                    // comp selects the weight set for this sum and the harmonic one only; the real
                    // part and the tensor have no such choice.
                    hiq.imhi(n, m, iq, j) += at(L.i(n, m, comp));
                    for (int h = 0; h <= nharm; ++h) hiq.hilm(n, m, iq, j, h) += at(L.h4(n, m, comp, h));
                    for (int c = 1; c <= 3; ++c)
                        for (int b = 1; b <= 3; ++b)
                            for (int a = 1; a <= 3; ++a) hiq.imtr(n, m, iq, j, a, b, c) += at(L.v(n, m, a, b, c));
                }
        }
}

}  // namespace chiq
