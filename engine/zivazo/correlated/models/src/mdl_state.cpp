/*
 * Sizes the arrays of a model run and mixes one of them between iterations of a self-consistency
 * loop. ModelMixer picks the self-energy or the hybridization, flattens it into a vector and hands
 * it to StageMixer, which counts steps, keeps the Broyden history and judges convergence. A stage
 * 0 call ahead of the solver records the starting vector; the later call whose stage equals mixfun
 * mixes the new one and writes it back.
 */
#include "models/mdl_state.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cmath>

namespace models {

// The second argument of each array is its last index, so npol_ = 3 gives pole slots 0 to 2, and
// npol_ = 0 still gives slot 0. The larger mesh sets m, letting the same arrays hold either axis.
ModelArrays::ModelArrays(int norb, int nmsb, int nomg, int npol_)
    : n(norb),
      m(std::max(nmsb, nomg)),
      npol(npol_),
      green(norb, m),
      sigma(norb, m),
      delta(norb, m),
      sigma_c(static_cast<std::size_t>(norb * norb)),
      sigma_inf(static_cast<std::size_t>(norb * norb)),
      pole_v(norb, std::max(npol_, 1) - 1),
      pole_w(norb, std::max(npol_, 1) - 1),
      pole_p(norb, std::max(npol_, 1) - 1),
      pole_o(norb, std::max(npol_, 1) - 1) {}

void MixerForm::exponent_step_line(double weight, double d) {
    engine::write_line(" Mixing, Iter-Weight=" + kernels::format_E(weight, 14, 7) + " Accuracy=" +
                       kernels::format_E(d, 14, 7));
}

StageMixer::StageMixer(const MixSettings& s, std::filesystem::path history, std::function<void()> abort_check,
                       MixerForm form)
    : s_(s), file_(std::move(history)), abort_(std::move(abort_check)), form_(std::move(form)) {}

void StageMixer::step(int iteration, int& converged, int stage, std::size_t length, int points,
                      const std::function<void(std::vector<cplx>&)>& pack,
                      const std::function<void(const std::vector<cplx>&)>& unpack) {
    if (abort_) abort_();
    if (stage != 0 && stage != s_.mixfun) return;
    // Cleared only after the stage filter, so a call for the other stage keeps a convergence flag
    // already set in this iteration.
    converged = 0;
    if (first_) {
        hist_ = scfsetup::BroydenHistory(file_, s_.nbroy);
        restart_ = true;
        counter_ = 0;
        first_ = false;
    }
    if (iteration == 1 && stage == 0) counter_ = 0;
    // With nbroy = 5 the counter runs 0 to 4; the next accepted call starts again from 0.
    if (counter_ == s_.nbroy - 1) {
        engine::write_line(form_.restart_text);
        restart_ = true;
    }
    // Outside a restart, stage 0 has nothing to record, since the previous mixed vector already
    // serves as input.
    if (restart_)
        counter_ = 0;
    else if (stage == 0 && counter_ != 0)
        return;
    if (stage != 0) ++counter_;
    // Without Broyden the counter stays at 1, which keeps every mixing step linear.
    if (!s_.broy && counter_ != 0) counter_ = 1;

    if (counter_ > 0) alpha_ = form_.weight ? form_.weight(alpha_) : s_.mixing;

    // A pack may also size the vector itself.
    std::vector<cplx> packed(length);
    pack(packed);
    std::vector<cplx> mixed(packed.size());
    const std::vector<double> weight(packed.size(), 1.0);
    if (form_.kernel) {
        mixed = packed;
        form_.kernel(packed, mixed, counter_, alpha_, hist_, restart_);
    } else {
        scfsetup::MIX_BROYKERN(packed, mixed, weight, counter_, alpha_, hist_);
    }
    // Step 0 only records the vector: the caller's array stays untouched and no distance is
    // measured.
    if (counter_ == 0) {
        restart_ = false;
        return;
    }
    double d = 0.0;
    if (form_.measure) {
        d = form_.measure(packed, mixed);
    } else {
        double sum = 0.0;
        for (std::size_t k = 0; k < packed.size(); ++k) {
            d += std::norm(packed[k] - mixed[k]);
            sum += std::norm(packed[k] + mixed[k]);
        }
        d = std::sqrt(d) / points;
        sum = std::sqrt(sum) / points;
        // Differences 2 and sum 4 give 0.5 for q_power 1; a near-zero sum leaves d absolute.
        if (sum > 1e-10)
            for (int p = 0; p < form_.q_power; ++p) d /= sum;
    }
    if (d <= s_.epsdmf) converged = 1;
    // A plain copy (weight 1 on a linear step) says nothing about convergence.
    if (alpha_ == 1.0 && counter_ == 1) converged = 0;
    // Applied after the distance is taken, so clamping cannot affect convergence.
    if (form_.clamp_imaginary)
        for (cplx& x : mixed)
            if (x.imag() > -1e-14) x.imag(-1e-14);
    unpack(mixed);
    if (form_.line) form_.line(hist_.w[static_cast<std::size_t>(counter_)], d);
}

ModelMixer::ModelMixer(const MixSettings& s, std::filesystem::path history, std::function<void()> abort_check)
    : core_(s, std::move(history), std::move(abort_check)) {}

void ModelMixer::step(int iteration, int& converged, int stage, ModelArrays& a) {
    PairArray& q = core_.settings().mixfun == 2 ? a.sigma : a.delta;
    const int n = q.n, m = q.m;
    // For n = 2 and m = 3, element (1, 0, 2) lands at (1*2+0)*4+2 = 10 of 16.
    const std::size_t len = static_cast<std::size_t>(m + 1) * n * n;
    // Vector order: i, then j, then the frequency innermost.
    auto index = [&](int i, int j, int k) { return static_cast<std::size_t>((i * n + j) * (m + 1) + k); };
    core_.step(
        iteration, converged, stage, len, m + 1,
        [&](std::vector<cplx>& v) {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    for (int k = 0; k <= m; ++k) v[index(i, j, k)] = q(i, j, k);
        },
        [&](const std::vector<cplx>& v) {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    for (int k = 0; k <= m; ++k) q(i, j, k) = v[index(i, j, k)];
        });
}

}  // namespace models
