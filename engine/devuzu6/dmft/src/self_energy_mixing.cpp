/*
 * Mixes the gathered self-energy vector with its history and measures how far the mixing moved it.
 * MIXSIG gathers the vector, flattens it, lets the Broyden or linear kernel update a copy, and
 * scatters the result. A call with mode 0 stores the starting vector, and later calls with mode
 * equal to mixfun do the mixing; the DmftMixer carries the counter, history and admixture between
 * them.
 */
#include "dmft_pass/self_energy_mixing.h"

#include "dmft/self_energy_mixing.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <cstddef>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;

// The parts of the change measure: sqrt of sum |y + x|^2 and of |y - x|^2.
struct Part {
    double n = 0.0, d = 0.0;
    void add(cplx y, cplx x) {
        n += std::norm(y + x);
        d += std::norm(y - x);
    }
    double ratio() const { return n > 1e-10 ? d / n : d; }
};

// Statics hold five values per block and energy holds nenergy: 20 statics mean 4 blocks, so 100
// energies need 400 values. A mismatch ends the run before any index is formed from the sizes.
std::size_t block_count(const MixingVector& v) {
    const std::size_t b = v.statics.size() / 5;
    if (v.nenergy < 1 || v.statics.size() != 5 * b || v.energy.size() != static_cast<std::size_t>(v.nenergy) * b)
        engine::TERMINATE("<MixVur>:: iLen.ne.Nlen");
    return b;
}

// The order is energy part, statics, Fermi level last; MIXSIG unpacks by the same offsets.
std::vector<cplx> flatten(const MixingVector& v) {
    std::vector<cplx> x(v.energy);
    x.insert(x.end(), v.statics.begin(), v.statics.end());
    x.push_back(v.efermi);
    return x;
}

}  // namespace

int MIXSIG(DmftMixer& m, const MixingSettings& s, int iter, int mode, const std::function<MixingVector()>& gather,
           const std::function<void(const MixingVector&)>& scatter, const std::function<void()>& check_abort) {
    if (check_abort) check_abort();
    // Returns -1 for a call meant for another mixing function, 0 when not converged or nothing was
    // mixed, 1 when converged.
    if (mode != 0 && mode != s.mixfun) return -1;
    if (m.first_call) {
        m.kernel = scfsetup::BroydenHistory(s.history, s.nbroy);
        m.mter = 0;
        m.restart = true;
    }
    if (iter == 1 && mode == 0) m.mter = 0;
    m.first_call = false;
    if (m.mter == s.nbroy - 1) {
        engine::write_line(" <MIXDMF>:: Mter>Ntermem, Broyden restarted");
        m.restart = true;
    }
    if (m.restart) m.mter = 0;
    else if (mode == 0 && m.mter != 0) return 0;
    if (mode != 0) ++m.mter;
    if (!s.broyden && m.mter != 0) m.mter = 1;
    if (m.mter > 0) {
        // The first mixing uses admix1 while alpha is still zero, later ones use mixing: 0.1 and
        // 0.3 give 0.1, then 0.3. A zero mixing falls back to admix1.
        const double chosen = m.alpha == 0.0 ? s.admix1 : s.mixing;
        m.alpha = chosen == 0.0 ? s.admix1 : chosen;
    }

    const MixingVector gathered = gather();
    const std::size_t b = block_count(gathered);
    const std::vector<cplx> x = flatten(gathered);
    std::vector<cplx> y(x);
    const std::vector<double> weights(x.size(), 1.0);
    dmft::broyden_or_linear(x, y, weights, m.mter, m.alpha, m.kernel, m.restart, "MixVur");
    if (m.mter == 0) return 0;  // the starting vector is stored; nothing goes back

    const std::size_t ne = static_cast<std::size_t>(gathered.nenergy) * b;
    Part parts[7];
    for (std::size_t i = 0; i < ne; ++i) parts[0].add(y[i], x[i]);
    // The five static kinds are interleaved, so i % 5 picks the kind, and each gets its own part.
    for (std::size_t i = 0; i < 5 * b; ++i) parts[1 + i % 5].add(y[ne + i], x[ne + i]);
    parts[6].add(y.back(), x.back());
    double accuracy = 0.0, scale = 0.0;
    for (int k = 0; k < 7; ++k) {
        parts[k].n = std::sqrt(parts[k].n);
        parts[k].d = std::sqrt(parts[k].d);
        if (k == 0) {
            parts[k].n /= gathered.nenergy;
            parts[k].d /= gathered.nenergy;
        }
        accuracy += parts[k].ratio();
        scale += parts[k].n;
    }
    if (scale > 1e-10) accuracy /= scale;
    m.accuracy = accuracy;
    int iconv = accuracy <= s.epsdmf ? 1 : 0;
    if (m.alpha == 1.0 && m.mter == 1) iconv = 0;  // a full first replacement never counts

    MixingVector mixed = gathered;
    for (std::size_t i = 0; i < ne; ++i) mixed.energy[i] = y[i];
    for (std::size_t i = 0; i < 5 * b; ++i) mixed.statics[i] = y[ne + i];
    mixed.efermi = y.back().real();
    scatter(mixed);
    const double weight = m.mter < static_cast<int>(m.kernel.w.size()) ? m.kernel.w[static_cast<std::size_t>(m.mter)] : 0.0;
    engine::write_line(" Mixing, Iter-Weight=" + kernels::format_E(weight, 14, 7) + " Accuracy=" + kernels::format_E(accuracy, 14, 7));
    return iconv;
}

}  // namespace devuzu6
