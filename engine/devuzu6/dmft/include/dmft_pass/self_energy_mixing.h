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

#include "scfsetup/broyden.h"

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

// What the mixer keeps over the run.
struct DmftMixer {
    int mter = 0;
    bool restart = true;
    double alpha = 0.0;
    bool first_call = true;
    scfsetup::BroydenHistory kernel;
    double accuracy = 0.0;  // of the last mixing step
};

// mode 0 stores the starting vector of a history, 1 and 2 mix when they
// equal mixfun.  Returns -1 when the call does nothing (the caller keeps its
// flag), else 1 converged / 0 not.  A gathered vector whose parts do not fit
// each other stops the run with "<MixVur>:: iLen.ne.Nlen".
int MIXSIG(DmftMixer& mixer, const MixingSettings& s, int iter, int mode, const std::function<MixingVector()>& gather,
           const std::function<void(const MixingVector&)>& scatter, const std::function<void()>& check_abort = {});

}  // namespace devuzu6
