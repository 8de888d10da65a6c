/*
 * Computes the tensor from the stored poles and velocity products. The product of two pole terms
 * splits as 1/((e - l)(e + w - l')) = [1/(e - l) - 1/(e + w - l')] / (w - (l' - l)). TTRGRF_ODF
 * integrates the last denominator over k, ODF_LOGINT turns the bracket into logarithms and adds up
 * the bands, and ODF_SYMSCALE finishes the sum over points and intervals. The x and y indices of
 * the weights must mean the same conjugations in the first two.
 */
#include "odf/odf_task.h"

#include "engine/run_stop.h"
#include "tetra/complex_resolvent_older.h"
#include "tetrahedra/fine_in_coarse.h"

#include <cmath>
#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Log of one quotient, formed as a single complex number.
cplx log_ratio(cplx num, cplx den) { return std::log(num * std::conj(den) / std::norm(den)); }

}  // namespace

OdfWeights TTRGRF_ODF(const tetrahedra::BandPassMeshes& meshes, const OdfSlots& slots, cplx omega_plus, double brd) {
    const int n = slots.shape().n(), nk = slots.points();
    // The fine corners index the stored poles directly, so the weight mesh has to number the same
    // points as the task mesh.
    if (meshes.coarse.points != nk || meshes.fine.points != nk || meshes.fine.div != meshes.coarse.div)
        engine::stop_in("TTRGRF_ODF", {"The odf task integrates on its own k-mesh: the meshes hold " +
                                           std::to_string(meshes.coarse.points) + " and " +
                                           std::to_string(meshes.fine.points) + " points for " + std::to_string(nk) +
                                           " task points."});
    const tetrahedra::FineInCoarse geo = tetrahedra::fine_in_coarse(meshes, "<TTRGRF>:: INTERNAL ERROR: W=0", "TTRGRF");
    const double vol = tetrahedra::fine_tetrahedron_volume(meshes);
    OdfWeights out;
    out.n = n;
    out.w.assign(at(nk), std::vector<cplx>(at(n) * at(n) * 4));
    const cplx ib(0.0, brd);
    CornerBlockC e{}, w{}, dw{};
    for (const auto& pair : geo.pairs) {
        const auto& l = geo.interpolation(pair);
        for (int b = 1; b <= n; ++b)
            for (int bp = 1; bp <= n; ++bp)
                for (int y = 1; y <= 2; ++y)
                    for (int x = 1; x <= 2; ++x) {
                        for (int f = 0; f < 4; ++f) {
                            const int p = pair.fine[at(f)];
                            const cplx lam = slots.eigenvalue(b, p, 1), lamp = slots.eigenvalue(bp, p, 2);
                            const cplx l1 = x == 1 ? std::conj(lam) : lam, l2 = y == 1 ? std::conj(lamp) : lamp;
                            // Without conjugation, or with both poles conjugated, the imaginary
                            // parts subtract: two poles at -0.05 i leave a real difference, which
                            // brd moves off the real axis. In the mixed cases they add, here to
                            // -0.1 i or +0.1 i, and no broadening is applied.
                            e[at(f)] = l2 - l1 + (x == 1 && y == 1 ? -ib : x == 2 && y == 2 ? ib : cplx{});
                        }
                        TTR_CRESWGT(e, vol, omega_plus, w, dw, 1);
                        // Corner 0 takes what the other three leave, so the four shares add up to
                        // w[0].
                        const std::array<cplx, 4> corner{w[0] - w[1] - w[2] - w[3], w[1], w[2], w[3]};
                        const std::size_t slot = at((bp - 1) + n * ((b - 1) + n * ((x - 1) + 2 * (y - 1))));
                        for (int c = 0; c < 4; ++c) {
                            const int k = pair.coarse[at(c)];
                            // A corner numbered 0 has no task point to receive its share, and k -
                            // 1 would index outside the array.
                            if (k == 0) continue;
                            cplx sum = l[at(c)][0] * corner[0];
                            for (int f = 1; f < 4; ++f) sum += l[at(c)][at(f)] * corner[at(f)];
                            // Added, not assigned, because a point is a corner of many tetrahedra.
                            // The offset must match OdfWeights::at.
                            out.w[at(k - 1)][slot] += sum;
                        }
                    }
    }
    // One spin component counts twice, two components once each.
    const double spin = 2.0 / slots.shape().ns;
    for (auto& wk : out.w)
        for (cplx& v : wk) v *= spin;
    return out;
}

void ODF_LOGINT(const OdfSlots& slots, int k, const OdfWeights& w, const OdfSlots::Products& p, cplx omega_plus,
                double start, double delta, double efermi, Tensor3& t) {
    const int n = slots.shape().n();
    // The first interval starts at start = -w/2, so slot 1 runs up from Ef - w and slot 2 from Ef;
    // in the last one they end at Ef and Ef + w. Adding efermi puts these limits on the absolute
    // scale, on which the poles must lie too.
    const cplx za = start - omega_plus / 2.0 + efermi, zb = start + delta - omega_plus / 2.0 + efermi;
    const cplx wa = start + omega_plus / 2.0 + efermi, wb = start + delta + omega_plus / 2.0 + efermi;
    // The logarithms depend on one band each.
    std::vector<cplx> l1(at(n)), l1c(at(n)), l2(at(n)), l2c(at(n));
    for (int b = 1; b <= n; ++b) {
        const cplx lam = slots.eigenvalue(b, k, 1), lamp = slots.eigenvalue(b, k, 2);
        // For a pole off the real axis, the angle between the two ends of a real segment stays
        // below pi, so the principal logarithm of the quotient is the integral. A difference of
        // two logarithms could be off by 2 pi i. A zero-width interval gives log 1 = 0.
        l1[at(b - 1)] = log_ratio(zb - lam, za - lam);
        l1c[at(b - 1)] = log_ratio(zb - std::conj(lam), za - std::conj(lam));
        l2[at(b - 1)] = log_ratio(wb - lamp, wa - lamp);
        l2c[at(b - 1)] = log_ratio(wb - std::conj(lamp), wa - std::conj(lamp));
    }
    const auto el = [n](const std::vector<cplx>& m, int r, int c) { return m[at(r - 1) + at(n) * at(c - 1)]; };
    for (int a = -1; a <= 1; ++a)
        for (int bb = -1; bb <= 1; ++bb) {
            const std::size_t ia = at(a + 1), ib = at(bb + 1);
            cplx sum{};
            for (int b = 1; b <= n; ++b)
                for (int bp = 1; bp <= n; ++bp) {
                    const std::size_t i = at(b - 1), j = at(bp - 1);
                    // The signs come from (G - G^+)(G - G^+): with the square of 1/(2 pi i)
                    // negative, the G G and G^+ G^+ terms enter with minus and the two mixed ones
                    // with plus. Each line pairs logarithms, weight and products of the same
                    // conjugation, for instance l1c with x = 1 and conj(Z1) X1^H.
                    sum += -(l1c[i] - l2c[j]) * w.at(k, bp, b, 1, 1) * el(p.rl21[ia], bp, b) * el(p.rl12[ib], b, bp) -
                           (l1[i] - l2[j]) * w.at(k, bp, b, 2, 2) * el(p.lr21[ia], bp, b) * el(p.lr12[ib], b, bp) +
                           (l1c[i] - l2[j]) * w.at(k, bp, b, 1, 2) * el(p.ll21[ia], bp, b) * el(p.rr12[ib], b, bp) +
                           (l1[i] - l2c[j]) * w.at(k, bp, b, 2, 1) * el(p.rr21[ia], bp, b) * el(p.ll12[ib], b, bp);
                }
            t[t9(a, bb)] += sum;
        }
}

// Works in place and divides by w and the volume, so it may run only once per frequency, after the
// last interval has been added.
void ODF_SYMSCALE(Tensor3& t, const std::vector<std::array<cplx, 9>>& rotations, double omega, double volume) {
    constexpr double kPi = 3.141592653589793;
    if (rotations.empty()) engine::stop_in("ODF_SYMSCALE", {"The point group has no operation."});
    // Collected apart from t, since every operation has to rotate the unchanged tensor.
    Tensor3 s{};
    for (const auto& D : rotations)
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b) {
                cplx sum{};
                for (int g = -1; g <= 1; ++g)
                    for (int d = -1; d <= 1; ++d) sum += std::conj(D[t9(a, g)]) * t[t9(g, d)] * std::conj(D[t9(b, d)]);
                s[t9(a, b)] += sum;
            }
    const double nops = static_cast<double>(rotations.size());
    // For one operation, w = 0.2 and V = 30 the factor is -2 / (pi * 6), about -0.106. The test on
    // w comes first, so w = 0 never reaches the division.
    for (std::size_t i = 0; i < 9; ++i)
        t[i] = std::abs(omega) > 1e-10 ? -2.0 * s[i] / (nops * kPi * omega * volume) : cplx{};
}

}  // namespace devuzu6
