/*
 * Accumulates the radial density of the orbital moment in its three spherical components from
 * pairs of head and tail functions. A site record weights each product of two radial functions,
 * and moment_element supplies the angular factor. The caller's vectors are added to, not reset, so
 * contributions of several calls sum up and the caller must start them at zero.
 */
#include "bandmode/orbital_moment_density.h"

#include <cmath>

namespace bandmode {

namespace {
constexpr double SQRT4PI = 3.5449077018110318;
constexpr double SQRT2 = 1.4142135623730951;

// <l m | L_mu | l m'> / sqrt(4 pi) for m = m' + mu.
double moment_element(int l, int mp, int mu) {
    // For l = 1, mp = 0, mu = 1 the last branch gives -sqrt(1 * 2) / sqrt(2) = -1, divided by
    // sqrt(4 pi). At the ends of the ladder, such as mp = l with mu = 1, the root is zero.
    if (mu == 0) return mp / SQRT4PI;
    if (mu == -1) return std::sqrt(double((l + mp) * (l - mp + 1))) / SQRT2 / SQRT4PI;
    return -std::sqrt(double((l - mp) * (l + mp + 1))) / SQRT2 / SQRT4PI;
}
}  // namespace

void add_orbital_moment_density(const OrbitalMomentInputs& in, std::array<std::vector<cplx>, 3>& m) {
    const auto npts = static_cast<std::size_t>(in.nrad + 1);
    // Vectors are only enlarged, so values already summed stay in place; new points start at zero.
    for (auto& v : m)
        if (v.size() < npts) v.resize(npts);
    for (int s = 1; s <= in.nspin; ++s)
        for (int k = 1; k <= in.nkap; ++k)
            for (int kp = 1; kp <= in.nkap; ++kp) {
                const SiteRecord rec = in.record(s, k, kp);
                for (int l = 0; l <= in.lmaxt; ++l) {
                    const double t = in.tail_scale[static_cast<std::size_t>(l)];
                    const bool head_k = in.is_head(l, k), head_kp = in.is_head(l, kp);
                    for (int mu = -1; mu <= 1; ++mu)
                        for (int mm = -l; mm <= l; ++mm)
                            for (int mp = -l; mp <= l; ++mp) {
                                // The operator component mu shifts m by exactly mu, so other pairs
                                // have no matrix element.
                                if (mm != mp + mu) continue;
                                const double c = moment_element(l, mp, mu);
                                const int j = l * (l + 1) + mm + 1, jp = l * (l + 1) + mp + 1;
                                // Signs: +1 for a head function, -t_l for a tail.
                                const cplx tt = t * t * rec.TT(j, jp);
                                // Head terms are read only where the function belongs to the
                                // basis; elsewhere the coefficient is zero and in.head is not
                                // called below.
                                const cplx th = head_kp ? -t * rec.TH(j, jp) : cplx{};
                                const cplx ht = head_k ? -t * rec.HT(j, jp) : cplx{};
                                const cplx hh = head_k && head_kp ? rec.HH(j, jp) : cplx{};
                                for (int r = 0; r <= in.nrad; ++r) {
                                    // The function of k is the conjugated left factor and that of
                                    // kp the right one, matching the order of j and jp in the
                                    // record.
                                    const cplx T = std::conj(in.tail(r, l, k, s)), Tp = in.tail(r, l, kp, s);
                                    cplx sum = tt * T * Tp;
                                    if (head_kp) sum += th * T * in.head(r, l, kp, s);
                                    if (head_k) {
                                        const cplx H = std::conj(in.head(r, l, k, s));
                                        sum += ht * H * Tp;
                                        if (head_kp) sum += hh * H * in.head(r, l, kp, s);
                                    }
                                    m[static_cast<std::size_t>(mu + 1)][static_cast<std::size_t>(r)] += c * sum;
                                }
                            }
                }
            }
}

}  // namespace bandmode
