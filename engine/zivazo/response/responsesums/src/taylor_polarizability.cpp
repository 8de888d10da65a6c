/*
 * Adds to the interstitial density the plane-wave products in which at least one factor lies
 * beyond the Taylor cutoff nfour. PLZ_INTPOL tabulates the orbital tails once, then reads one
 * record of band sums per spin channel and convolves low with tail, tail with low and tail with
 * tail into that channel's column. Products of two low coefficients are not formed here, and the
 * records must already hold the finished sums.
 */
#include "responsesums/taylor_polarizability.h"

#include "numkernels/plane_wave_convolution.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace responsesums {

void PLZ_INTPOL(const TaylorPolarizabilityPass& in, ScratchRecords& sums, int nplw, std::span<cplx> drhoint) {
    if (!in.taylor || in.mode == 5) return;
    // Checked before the references below are formed, because the envelopes are dereferenced at
    // once.
    if (!in.tails || !in.tails->envelopes || !in.tails->box)
        throw std::invalid_argument("PLZ_INTPOL: envelopes or plane-wave box missing");
    auto uz = [](long long i) { return static_cast<std::size_t>(i); };
    const lrt_setup::TailSumInputs& t = *in.tails;
    const lrt_setup::TailFactors factors(t, in.q);
    const int nb = static_cast<int>(t.orbitals.size()), ng = t.envelopes->count_hankel, ngt = t.nfour;
    // Low indices run 0..ngm and tails start at lo. With ng = 10 and nfour = 4 the low part is
    // 0..4, and an orbital with cut 8 has the tail 5..8.
    const int ngm = std::min(ng, ngt), lo = ngt + 1;
    const std::size_t column = uz(nplw + 1), width = uz(ng + 1), nb2 = uz(nb) * uz(nb);
    if (drhoint.size() < column * uz(in.nspin) * uz(in.norbs))
        throw std::invalid_argument("PLZ_INTPOL: interstitial record shorter than its spin channels");
    // The tails beyond the Taylor sphere: conj of the coefficient at G (bra)
    // and the coefficient at q + G (ket), by row.
    std::vector<cplx> ta(uz(nb) * width), tb(ta.size());
    std::vector<int> cut(uz(nb));
    for (const lrt_setup::BasisOrbital& o : t.orbitals) {
        const std::size_t r = uz(o.row - 1);
        cut[r] = factors.cut(o);
        for (int n = lo; n <= cut[r]; ++n) {
            ta[r * width + uz(n)] = std::conj(factors.coefficient(o, n, false));
            tb[r * width + uz(n)] = factors.coefficient(o, n, true);
        }
    }
    auto series = [&](const std::vector<cplx>& v, int row) {
        return std::span<const cplx>(v).subspan(uz(row - 1) * width, width);
    };
    // A record holds the nb x nb orbital matrix, then two nb x (ngm + 1) tables for a1 and a2. For
    // nb = 2 and ngm = 3 these start at 0, 4 and 12, 20 values in all.
    std::vector<cplx> rec(nb2 + 2 * uz(nb) * uz(std::max(ngm + 1, 0))), a1(width), a2(width), sigma(width);
    for (int iso = 1; iso <= in.norbs; ++iso)
        for (int j = 1; j <= in.nspin; ++j) {
            sums.read((iso - 1) * in.nspin + j, rec);
            const std::span<cplx> u = drhoint.subspan(column * uz((j - 1) + in.nspin * (iso - 1)), column);
            for (const lrt_setup::BasisOrbital& o : t.orbitals) {
                const int b = o.row, n_o = cut[uz(b - 1)];
                // No tail, so none of the three products has a term for this orbital.
                if (n_o <= ngt) continue;
                std::fill(a1.begin(), a1.end(), cplx());
                std::fill(a2.begin(), a2.end(), cplx());
                for (int n = 0; n <= ngm; ++n) {
                    a1[uz(n)] = rec[nb2 + uz(b - 1) + uz(nb) * uz(n)];
                    a2[uz(n)] = rec[nb2 + uz(nb) * uz(ngm + 1) + uz(b - 1) + uz(nb) * uz(n)];
                }
                if (ngm >= 0) {
                    numkernels::FFT_PLWMAPP(*t.box, u, a1, series(tb, b), "P", 0, ngm, lo, n_o);
                    numkernels::FFT_PLWMAPP(*t.box, u, series(ta, b), a2, "P", lo, n_o, 0, ngm);
                }
                // The partner sum of the orbital row over every ket orbital's tail.
                std::fill(sigma.begin(), sigma.end(), cplx());
                for (const lrt_setup::BasisOrbital& op : t.orbitals) {
                    const int bp = op.row;
                    const cplx w = rec[uz(b - 1) + uz(nb) * uz(bp - 1)];
                    // Summing over the partners first needs one tail-tail convolution per orbital
                    // instead of one per pair. Entries above the longest partner cut stay zero, so
                    // the range up to ng below adds no false terms.
                    for (int n = lo; n <= cut[uz(bp - 1)]; ++n) sigma[uz(n)] += w * tb[uz(bp - 1) * width + uz(n)];
                }
                numkernels::FFT_PLWMAPP(*t.box, u, series(ta, b), sigma, "P", lo, n_o, lo, ng);
            }
        }
}

}  // namespace responsesums
