/*
 * Mixes site-local matrices from step to step, either linearly with fixed weights or with the
 * coefficients the density mixer left in the shared cycle. The free functions unpack the Hubbard
 * state and call the class methods, which filter by scheme and hand each matrix to mix together
 * with its own history. The density mixer has to run first in a phase, because step number and
 * coefficients are read from the cycle and not computed here. Mode 1 seeds the histories and
 * leaves the matrices unchanged; mode 2 overwrites them with mixed values.
 */
#include "scfsetup/local_matrix_mixer.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"

namespace scfsetup {

using zivazo::hub::LocalSet;

void LocalMatrixMixer::mix(LocalSet& x, History& h, int mode, const LocalMixContext& c, bool split_spin) {
    const int mter = c.cycle->MTER;
    const auto slots = static_cast<std::size_t>(c.cycle->history.NB + 1);
    const int natom = static_cast<int>(c.lmaxb_of_atom.size());
    // Slots run from 0 to NB, so MTER may not exceed NB. A changed NB rebuilds the history and
    // drops what was recorded.
    if (h.size() != slots) h.assign(slots, LocalSet(x.nlm(), natom, c.nspin, c.norbs));
    const int ns = c.nspin;
    for (int a = 1; a <= natom; ++a) {
        const int lmax = c.lmaxb_of_atom[static_cast<std::size_t>(a - 1)];
        // A negative lmax marks an atom without a local block; its entries stay unmixed.
        if (lmax < 0) continue;
        const int n = harmonics::lblock_length(lmax);
        for (int e = 0; e < n; ++e) {
            if (c.lbroy < 0) {
                LocalSet& h0 = h[0];
                if (mode == 2) {
                    if (split_spin) {
                        const double g = ns, xr = c.amixrho, y = c.amixmag;
                        // Charge and spin mix with separate weights. With ns = 2, amixrho = 0.5,
                        // amixmag = 1, new values (0.8, 0.2) and old (0.4, 0.2), charge is 0.5 +
                        // 0.3 = 0.8 and spin 0.6, giving 0.7 and 0.1. With ns = 1 both terms read
                        // the same element and the factor g / 2 keeps the charge from doubling.
                        const cplx charge = xr * g * (x(e, a, 1, 1) + x(e, a, ns, 1)) / 2.0 +
                                            (1.0 - xr) * g * (h0(e, a, 1, 1) + h0(e, a, ns, 1)) / 2.0;
                        const cplx spin = ns == 1 ? cplx{} : y * (x(e, a, 1, 1) - x(e, a, ns, 1)) + (1.0 - y) * (h0(e, a, 1, 1) - h0(e, a, ns, 1));
                        x(e, a, 1, 1) = (charge + spin) / g;
                        x(e, a, ns, 1) = (charge - spin) / g;
                        if (c.norbs == 2)
                            for (int s = 1; s <= ns; ++s) x(e, a, s, 2) = y * x(e, a, s, 2) + (1.0 - y) * h0(e, a, s, 2);
                    } else {
                        for (int b = 1; b <= c.norbs; ++b)
                            for (int s = 1; s <= ns; ++s) x(e, a, s, b) = c.amixrho * x(e, a, s, b) + (1.0 - c.amixrho) * h0(e, a, s, b);
                    }
                }
                // Slot 0 takes the result after mixing, so the next linear step blends with the
                // mixed matrix, not with the raw output.
                for (int b = 1; b <= c.norbs; ++b)
                    for (int s = 1; s <= ns; ++s) h0(e, a, s, b) = x(e, a, s, b);
                continue;
            }
            for (int b = 1; b <= c.norbs; ++b)
                for (int s = 1; s <= ns; ++s) {
                    if (mode == 1) {
                        if (mter == 0) h[0](e, a, s, b) = x(e, a, s, b);
                        continue;
                    }
                    // The density's coefficients combine the start of the
                    // history with the outputs of its steps: slot k keeps the
                    // output of step k (the mixed matrix in its place would
                    // take another combination than the density's).
                    const auto m = static_cast<std::size_t>(mter);
                    // The raw output must be stored before the sum, whose last term k = mter reads
                    // this slot. For mter = 2 the result is CFIN(2) h[0] + CFOUT(2,1) h[1] +
                    // CFOUT(2,2) h[2].
                    h[m](e, a, s, b) = x(e, a, s, b);
                    cplx j = c.cycle->CFIN(mter) * h[0](e, a, s, b);
                    for (int k = 1; k <= mter; ++k) j += c.cycle->CFOUT(mter, k) * h[static_cast<std::size_t>(k)](e, a, s, b);
                    x(e, a, s, b) = j;
                }
        }
    }
}

void LocalMatrixMixer::MIXHUB1(int mode, int scheme, LocalSet& dhub, const LocalMixContext& c) {
    if (scheme != zivazo::hub::SCHEME_LDAC && scheme != zivazo::hub::SCHEME_LDAU) return;
    // Before the density mixer of this phase, MTER and the coefficients are
    // still those of the last phase: the matrices would take another
    // combination than the density.
    if (c.cycle->started && c.cycle->mode != mode)
        engine::stop_in("MIXHUB1", {"The local matrices of phase " + std::to_string(mode) +
                                    " are mixed before the density of that phase (the density mixer's last phase is " +
                                    std::to_string(c.cycle->mode) + ")."});
    mix(dhub, hist_d_, mode, c, true);
}

void LocalMatrixMixer::MIXHUB2(int mode, int scheme, int ndit, std::array<LocalSet*, 8> matrices, double chem,
                               const LocalMixContext& c) {
    // Later inner iterations (ndit > 1) leave matrices and histories untouched, so a step is
    // recorded once.
    if (scheme != zivazo::hub::SCHEME_GUZ || ndit > 1) return;
    for (std::size_t i = 0; i < matrices.size(); ++i) mix(*matrices[i], hist2_[i], mode, c, false);
    const auto slots = static_cast<std::size_t>(c.cycle->history.NB + 1);
    if (hist_e_.size() != slots) hist_e_.assign(slots, 0.0);
    // The Fermi energy is recorded; nothing reads a mixed value back.
    if (c.lbroy < 0)
        hist_e_[0] = mode == 2 ? c.amixrho * chem + (1.0 - c.amixrho) * hist_e_[0] : chem;
    else if (mode == 1 && c.cycle->MTER == 0)
        hist_e_[0] = chem;
    else if (mode == 2)
        hist_e_[static_cast<std::size_t>(c.cycle->MTER)] = chem;
}

void MIXHUB1(LocalMatrixMixer& m, int mode, zivazo::hub::HubState& hub, const LocalMixContext& c) {
    m.MIXHUB1(mode, hub.ctrl.scheme, hub.mats.local[zivazo::hub::DHUB], c);
}

void MIXHUB2(LocalMatrixMixer& m, int mode, zivazo::hub::HubState& hub, zivazo::hub::GutzwillerMatrices& x, double chem,
             const LocalMixContext& c) {
    auto& l = hub.mats.local;
    using namespace zivazo::hub;
    // The position in this list selects the history in hist2_, so the order has to stay the same
    // between calls; a swap would mix one matrix with the past of another.
    m.MIXHUB2(mode, hub.ctrl.scheme, hub.iter.ndit,
              {&l[DHUB], &l[VDBC], &l[VHUB], &l[EIMP], &l[OINV], &l[BMAS], &x.Xmat1, &x.Xmat2}, chem, c);
}

void RHO_MIXDMF(int scheme, int ndit) {
    if (zivazo::hub::dmft_scheme(scheme) && ndit <= 1) engine::TERMINATE("<RHO_MIXDMF> NOT READY");
}

}  // namespace scfsetup
