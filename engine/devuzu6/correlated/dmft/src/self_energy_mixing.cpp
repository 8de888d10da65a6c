/*
 * Mixes the self-energy, its static parts and the Fermi level between iterations, by driving a
 * shared mixing protocol held in core_. MIXSIG lends that protocol two callbacks: one flattens the
 * gathered quantities into a single complex vector, the other restores their shape and scatters
 * the mixed result. The constructor supplies the step weight, the change measure and the mixing
 * kernel. The gathered vector stays in gathered_, because measure and the unpacking both take
 * their section sizes from it.
 */
#include "dmft_pass/self_energy_mixing.h"

#include "dmft/self_energy_mixing.h"
#include "engine/run_stop.h"

#include <cmath>
#include <cstddef>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;

// One part of the change measure: sqrt of sum |y + x|^2 and of |y - x|^2.
struct Part {
    double n = 0.0, d = 0.0;
    void add(cplx y, cplx x) {
        n += std::norm(y + x);
        d += std::norm(y - x);
    }
    // Call this once measure has replaced the sums of squares by their roots. For x = 1, y = 3
    // that gives n = 4, d = 2 and a ratio of 0.5; a part whose n is nearly zero falls back to the
    // absolute change d.
    double ratio() const { return n > 1e-10 ? d / n : d; }
};

std::size_t block_count(const MixingVector& v) {
    // The division truncates, so the product test below catches a remainder: 12 statics give b =
    // 2, and 10 differs from 12.
    const std::size_t b = v.statics.size() / 5;
    if (v.nenergy < 1 || v.statics.size() != 5 * b || v.energy.size() != static_cast<std::size_t>(v.nenergy) * b)
        engine::TERMINATE("<MixVur>:: iLen.ne.Nlen");
    return b;
}

models::MixSettings stage_settings(const MixingSettings& s) {
    models::MixSettings m;
    m.mixfun = s.mixfun;
    m.mixing = s.mixing;
    m.broy = s.broyden;
    m.nbroy = s.nbroy;
    m.epsdmf = s.epsdmf;
    return m;
}

}  // namespace

// The callbacks capture this, so they are valid only while the mixer stays at the same address.
DmftMixer::DmftMixer(const MixingSettings& s, std::function<void()> check_abort)
    : s_(s),
      core_(stage_settings(s), s.history, std::move(check_abort), [this] {
          models::MixerForm f;
          f.restart_text = " <MIXDMF>:: Mter>Ntermem, Broyden restarted";  // a free-format line
          // The first step of the run takes admix1, every later one mixing
          // (admix1 again when that is 0).
          f.weight = [this](double previous) {
              const double chosen = previous == 0.0 ? s_.admix1 : s_.mixing;
              return chosen == 0.0 ? s_.admix1 : chosen;
          };
          f.measure = [this](const std::vector<cplx>& x, const std::vector<cplx>& y) { return measure(x, y); };
          f.clamp_imaginary = false;
          f.kernel = [](const std::vector<cplx>& packed, std::vector<cplx>& mixed, int counter, double alpha,
                        scfsetup::BroydenHistory& history, bool& restart) {
              // Unit weights let every element count equally in the kernel.
              const std::vector<double> weights(packed.size(), 1.0);
              dmft::broyden_or_linear(packed, mixed, weights, counter, alpha, history, restart, "MixVur");
          };
          return f;
      }()) {}

double DmftMixer::measure(const std::vector<cplx>& x, const std::vector<cplx>& y) {
    const std::size_t b = gathered_.statics.size() / 5, ne = gathered_.energy.size();
    Part parts[7];
    for (std::size_t i = 0; i < ne; ++i) parts[0].add(y[i], x[i]);
    // The statics interleave five quantities, so i % 5 picks the part: elements 0, 5, 10 all go to
    // parts[1].
    for (std::size_t i = 0; i < 5 * b; ++i) parts[1 + i % 5].add(y[ne + i], x[ne + i]);
    parts[6].add(y.back(), x.back());
    double accuracy = 0.0, scale = 0.0;
    for (int k = 0; k < 7; ++k) {
        parts[k].n = std::sqrt(parts[k].n);
        parts[k].d = std::sqrt(parts[k].d);
        if (k == 0) {
            // This cancels in d / n but reduces the energy part's share of scale.
            parts[k].n /= gathered_.nenergy;
            parts[k].d /= gathered_.nenergy;
        }
        accuracy += parts[k].ratio();
        scale += parts[k].n;
    }
    if (scale > 1e-10) accuracy /= scale;
    accuracy_ = accuracy;
    return accuracy;
}

int DmftMixer::MIXSIG(int iter, int mode, const std::function<MixingVector()>& gather,
                      const std::function<void(const MixingVector&)>& scatter) {
    int converged = 0;
    // The protocol polls the abort file and returns at once for a mode it
    // does not mix; the caller's flag is then left as it is.
    if (mode != 0 && mode != s_.mixfun) {
        core_.step(iter, converged, mode, 0, 1, [](std::vector<cplx>&) {}, [](const std::vector<cplx>&) {});
        return -1;
    }
    // The vector is gathered only when the protocol asks for it.
    auto pack = [&](std::vector<cplx>& v) {
        gathered_ = gather();
        // Called for its size checks alone; the count is not needed here.
        block_count(gathered_);
        v.assign(gathered_.energy.begin(), gathered_.energy.end());
        v.insert(v.end(), gathered_.statics.begin(), gathered_.statics.end());
        v.push_back(gathered_.efermi);
    };
    auto unpack = [&](const std::vector<cplx>& y) {
        // Copying keeps nenergy and the array sizes, and leaves gathered_ unmixed.
        MixingVector mixed = gathered_;
        const std::size_t ne = mixed.energy.size();
        for (std::size_t i = 0; i < ne; ++i) mixed.energy[i] = y[i];
        // Offsets must mirror pack: with 6 energy values and 15 statics, the statics start at y[6]
        // and the Fermi level is y[21].
        for (std::size_t i = 0; i < mixed.statics.size(); ++i) mixed.statics[i] = y[ne + i];
        mixed.efermi = y.back().real();
        scatter(mixed);
    };
    core_.step(iter, converged, mode, 0, 1, pack, unpack);
    return converged;
}

}  // namespace devuzu6
