/*
 * Supplies the inputs of the force sums made during the band pass and forwards each stage to the
 * bands routines. The constructor builds the sphere inputs and the scratch record file once; the
 * later calls add the files of the current panel or hand out a view of that record file. The
 * object must therefore outlive every sum that uses it.
 */
#include "bandmode/band_pass_forces.h"

#include "harmonics/gaunt.h"
#include "potpar/panel_stage.h"
#include "potpar/parameter_arrays.h"
#include "potpar/record_file.h"
#include "potpar/stage_input.h"

namespace bandmode {

PulaySums::PulaySums(const PulaySumInput& in) : in_(in) {
    const potpar::OrbitalSetup& s = *in.setup;
    sphere_.dynmat = 1;
    sphere_.norbs = s.norbs;
    sphere_.alat = in.alat;
    sphere_.itop = in.itop;
    for (const auto& sort : in.potential->sorts) sphere_.smt.push_back(sort.smt());
    // The lambdas below capture these plain pointers, so setup, parameters and Gaunt table must
    // outlive this object. Callers count k, panel, sort and spin from 1, the tables from 0; l is
    // passed on unchanged.
    const potpar::OrbitalSetup* setup = in.setup;
    potpar::ParameterArrays* par = in.parameters;
    const harmonics::GauntTable* gaunt = in.gaunt;
    sphere_.ekap = [setup](int k, int ipan) { return setup->ek(k - 1, ipan - 1); };
    sphere_.gnt = [gaunt](int k, int L1, int L2) { return (*gaunt)(k, L1, L2); };
    sphere_.ovrtt = [par](int k1, int k2, int l, int sort, int spin) { return par->OVJJ(k1 - 1, k2 - 1, l, sort - 1, spin - 1); };
    sphere_.ovrth = [par](int k1, int k2, int l, int sort, int spin) { return par->OVJH(k1 - 1, k2 - 1, l, sort - 1, spin - 1); };
    sphere_.ovrht = [par](int k1, int k2, int l, int sort, int spin) { return par->OVHJ(k1 - 1, k2 - 1, l, sort - 1, spin - 1); };
    // One record of both parts (3 components, every atom) per k-point of
    // panel 1, orbital block, spin and window band.
    const int nw = std::max(0, in.itop.at(0) - in.ibot.at(0) + 1);
    const std::int64_t records = static_cast<std::int64_t>(in.nk1) * s.norbs * s.nspin * std::max(nw, 1);
    // Six complex numbers per atom: two parts of three components.
    window_terms_ = std::make_unique<potpar::RecordFile>(
        in.scratch + ".frc", static_cast<std::int64_t>(sizeof(bands::cplx)) * 6 * s.natom(), records);
}

PulaySums::~PulaySums() {
    // The scratch file goes with the object.
    if (window_terms_) window_terms_->remove();
}

bands::PulayInputs PulaySums::pulay() const {
    bands::PulayInputs p;
    p.dynmat = 1;
    p.alat = in_.alat;
    // Lent, not handed over: window_terms_ keeps ownership.
    p.band_forces = window_terms_.get();
    p.vplw = in_.vplw;
    return p;
}

void PulaySums::sphere_terms(int k, int p, int mode, bands::BandPassArrays& a, const bands::PanelBasis& basis,
                             potpar::PanelFiles& files) {
    // Set anew on every call because the files belong to the caller's panel. This writes to shared
    // state, so calls on one object must not overlap.
    sphere_.one_centre = files.one_centre.get();
    bands::LMTVAR(k, p, mode, a, basis, sphere_);
}

void PulaySums::interstitial_terms(int k, int p, int mode, bands::BandPassArrays& a, const bands::PlaneWaveSumInputs& sums,
                                   potpar::PanelFiles& files) {
    bands::INTVAR(k, p, mode, a, sums, pulay(), files.interstitial.get());
}

void PulaySums::accumulate(int k, int p, int mode, bands::BandPassArrays& a, const bands::PlaneWaveSumInputs& sums) {
    bands::FRC_PULINT(k, p, mode, a, sums, pulay());
}

void PulaySums::close_panel(int p, bands::BandPassArrays& a, const bands::PlaneWaveSumInputs& sums) {
    bands::PULEND(p, a, sums, pulay());
}

}  // namespace bandmode
