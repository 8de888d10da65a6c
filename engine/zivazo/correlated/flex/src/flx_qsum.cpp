/*
 * Handles one q-point in two stages that share the FlexArrays: sum_q_point starts from FLX_CLEARQ
 * and adds up the self-energy and pairing sums, and finish_q_point completes, symmetrises and
 * writes them. The second stage therefore belongs after the whole sum and before the next q-point
 * is started.
 */
#include "flex/flx_qsum.h"

#include "engine/run_stop.h"
#include "flex/flx_sigmakk.h"
#include "flex/pairing_file.h"

namespace flex {

void sum_q_point(const FlexQSum& s, susceptibility::ChiArrays& chi, FlexArrays& flex) {
    if (s.interaction == nullptr || s.sigma == nullptr || !s.pairs || !s.element || !s.weights || !s.vectors)
        engine::stop_in("FLX_FTBFLX", {"The q-point sum is missing one of its steps."});
    flex.FLX_CLEARQ(s.iq);
    const int nomgchi = flex.dims().nomgchi;
    for (int k = 1; k <= s.nclass; ++k) {
        s.weights(k);
        const int g0 = s.element(k);
        for (int j = 1; j <= s.nkirr; ++j) {
            if (!s.pairs(k, j)) continue;
            // FLX_SIGMAQ reads the coefficient sets and the interaction from chi, so the vectors
            // of this pair come first, and FLX_FLXINT precedes it at every frequency n.
            s.vectors(j, k);
            for (int n = 0; n <= nomgchi; ++n) {
                FLX_FLXINT(j, g0, s.iq, n, *s.interaction, chi);
                FLX_SIGMAQ(j, n, *s.sigma, chi, flex);
            }
        }
    }
}

void finish_q_point(const FlexQFinish& f, FlexArrays& flex) {
    if (f.flx == nullptr || f.orbitals == nullptr || f.ops == nullptr || !f.write_sigma)
        engine::stop_in("FLX_FTBFLX", {"The q-point's output is missing its mesh, orbitals, group or writer."});
    const FlexDims& d = flex.dims();
    if (d.tsigi == 1) {
        // Each element's frequency series is strided in sigflx: rebuild it
        // in a copy and put it back.
        const std::size_t nf = std::size_t(d.nomgflx + 1), block = flex.sigflx.size() / nf;
        // Frequency is the slowest index: with 20 values and nf = 5, block is 4 and element 1 at n
        // = 2 is sigflx[9]. The extra last copy is for sigflxw.
        std::vector<std::vector<std::complex<double>>> copies(block + 1, std::vector<std::complex<double>>(nf));
        std::vector<std::span<std::complex<double>>> series;
        for (std::size_t e = 0; e < block; ++e) {
            for (std::size_t n = 0; n < nf; ++n) copies[e][n] = flex.sigflx[e + block * n];
            series.emplace_back(copies[e]);
        }
        copies[block].assign(flex.sigflxw.begin(), flex.sigflxw.end());
        // The span is taken only after assign, which may reallocate the copy.
        series.emplace_back(copies[block]);
        FLX_SIGMAKK(d.tsigi, *f.flx, d.nomgflx, f.retadv, series);
        for (std::size_t e = 0; e < block; ++e)
            for (std::size_t n = 0; n < nf; ++n) flex.sigflx[e + block * n] = copies[e][n];
        std::copy(copies[block].begin(), copies[block].end(), flex.sigflxw.begin());
    }
    // Runs after the transform so that the written matrices include the rebuilt real parts.
    FLX_SYMQ_sigr(flex, *f.orbitals, *f.ops, f.q, f.write_sigma);
    FLX_SYMQ_pair(flex.pairing, *f.ops);
    FLX_WRITEPAI(f.paifile, f.iq, f.q, f.wchi, flex.pairing);
}

}  // namespace flex
