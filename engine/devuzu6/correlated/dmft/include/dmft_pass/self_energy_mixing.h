#pragma once
// MIXSIG of the older DMFT pass: the hybridisation ("delta") or the
// self-energy ("sigma") of every Matsubara index, five static local matrices
// and the chemical potential are mixed as one vector by the shared Broyden
// kernel (or linearly), and a change measure decides convergence.
//
// The caller gathers the vector from the self-energy records and local
// tables and scatters the mixed one back; this part keeps the history and
// its control.  A Broyden step that fails is reported and replaced by a
// linear one, and the history starts again.

#include "models/mdl_state.h"

#include <complex>
#include <filesystem>
#include <functional>
#include <vector>

namespace devuzu6 {

struct MixingSettings {
    int mixfun = 1;          // 1 "delta", 2 "sigma"
    bool broyden = true;     // broy other than "no"
    double mixing = 0.35;    // weight of every step after the first
    double admix1 = 1.0;     // weight of the first step
    double epsdmf = 1e-5;    // convergence threshold
    int nbroy = 15;          // history depth
    std::filesystem::path history;  // the history file
};

// One call's vector: energy[(e, element)] for the energy indices 0..nmsb
// (nenergy of them, each with the same B elements), five static values per
// element (dhub, vdbc, Sigma(inf), eimp, oinv, consecutive), and efermi.
struct MixingVector {
    int nenergy = 1;
    std::vector<std::complex<double>> energy, statics;
    double efermi = 0.0;
};

// The mixer of a run: the shared stage protocol of the DMFT mixers with the
// first-step weight admix1, the change measure of the pass over its seven
// parts and a Broyden step whose failure is reported and replaced by a
// linear one (the history then starts again).
class DmftMixer {
public:
    explicit DmftMixer(const MixingSettings& s, std::function<void()> check_abort = {});
    DmftMixer(const DmftMixer&) = delete;
    DmftMixer& operator=(const DmftMixer&) = delete;

    // MIXSIG: mode 0 stores the starting vector of a history, 1 and 2 mix
    // when they equal mixfun.  Returns -1 when the call does nothing (the
    // caller keeps its flag), else 1 converged / 0 not.  A gathered vector
    // whose parts do not fit each other stops the run with
    // "<MixVur>:: iLen.ne.Nlen".
    int MIXSIG(int iter, int mode, const std::function<MixingVector()>& gather,
               const std::function<void(const MixingVector&)>& scatter);

    int counter() const { return core_.counter(); }
    bool restart_pending() const { return core_.restart_pending(); }
    double accuracy() const { return accuracy_; }  // of the last mixing step

private:
    double measure(const std::vector<std::complex<double>>& x, const std::vector<std::complex<double>>& y);

    MixingSettings s_;
    MixingVector gathered_;
    double accuracy_ = 0.0;
    models::StageMixer core_;
};

}  // namespace devuzu6
