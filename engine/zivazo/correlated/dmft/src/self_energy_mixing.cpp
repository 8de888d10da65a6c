#include "dmft/self_energy_mixing.h"

#include "dmft/per_k_inputs.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <string>

namespace dmft {

namespace {

using zivazo::hub::LocalSet;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The correlated blocks in the order of the mixing vector: atom, orbital
// spin, spin, shell.
template <class F>
void for_blocks(const PassContext& c, const std::vector<int>& atoms, const std::vector<CorrelatedShell>& shells, F f) {
    for (std::size_t r = 0; r < atoms.size(); ++r)
        for (int t = 1; t <= c.run.norbs; ++t)
            for (int s = 1; s <= c.run.nspin; ++s)
                for (const auto& sh : shells)
                    if (sh.atom == atoms[r]) f(static_cast<int>(r) + 1, sh, s, t);
}

template <class F>
void for_elements(int l, F f) {
    for (int m1 = -l; m1 <= l; ++m1)
        for (int m2 = -l; m2 <= l; ++m2) f(harmonics::lblock_index(l, m1, m2));
}

}  // namespace

void MIXSIG(PassContext& c, SigmaMixer& x, int iter, int& converged, int mode) {
    c.poll();
    auto& hub = c.hub;
    const auto& it = hub.iter;
    if (it.ndit == 1) return;
    if (mode != 0 && mode != it.mixfun) return;
    converged = 0;
    if (!x.started) {
        x.kernel = scfsetup::BroydenHistory(x.history, x.nbroy);
        x.restart = true;
        x.mter = 0;
        x.started = true;
    }
    if (iter == 1 && mode == 0) {
        x.mter = 0;
        // Before the first lattice pass of a step the hybridisation, the
        // levels and the occupations are not yet those of this step's bands,
        // and the static self-energy and double counting are not yet the
        // solver's answer to them: a history started there teaches Broyden a
        // step from that state to the first output that no iteration took,
        // and its next step pulls every quantity toward the empty state (the
        // NiO d occupations fell from 0.97 to 0.36 in one step).  With Delta
        // mixing the first mixing call, after the first lattice pass, starts
        // the history instead.
        if (it.mixfun == 1) {
            x.start_at_mixing = true;
            return;
        }
    }
    if (mode != 0 && x.start_at_mixing) {
        x.start_at_mixing = false;
        x.restart = true;
        x.mter = -1;
    }
    if (x.mter == x.nbroy - 1) {
        engine::write_line(" <MIXDMF>:: Mter>Ntermem, Broyden restarted");
        x.restart = true;
    }
    if (x.mter < 0) x.mter = 0;  // this mixing call starts the history
    else if (x.restart) {
        x.mter = 0;
        if (mode != 0) ++x.mter;
    } else if (mode == 0 && x.mter != 0) return;
    else if (mode != 0) ++x.mter;
    if (!it.broy && x.mter != 0) x.mter = 1;
    if (x.mter > 0) x.alpha = (x.alpha != 0.0 && it.mixing != 0.0) ? it.mixing : it.admix1;

    const auto atoms = zivazo::hub::correlated_atoms(c.run, hub.corr);
    const auto shells = correlated_shells(c);
    const int nw = hub.meshes.nfrq;
    std::size_t nlen = 1;
    for_blocks(c, atoms, shells, [&](int, const CorrelatedShell& sh, int, int) {
        nlen += at((2 * sh.l + 1) * (2 * sh.l + 1) * (nw + 6));
    });
    engine::MemoryCharge charge(c.memory, engine::MemoryBook::megabytes(5.0 * double(nlen) * 16.0), "MIXSIG");
    std::vector<cplx> X, Y(nlen);
    X.reserve(nlen);
    const std::vector<double> W(nlen, 1.0);
    auto& m = hub.mats;
    LocalSet& mixed = it.mixfun == 1 ? m.delta_w : m.sigma_w;
    const LocalSet* statics[5] = {&m.local[zivazo::hub::DHUB], &m.local[zivazo::hub::VDBC], &m.sigma_inf,
                                  &m.local[zivazo::hub::EIMP], &m.local[zivazo::hub::OINV]};
    for (int iw = 0; iw <= nw; ++iw) {
        for (std::size_t r = 0; r < atoms.size(); ++r) hub.scratch.read(iw, static_cast<int>(r) + 1, m);
        for_blocks(c, atoms, shells, [&](int, const CorrelatedShell& sh, int s, int t) {
            for_elements(sh.l, [&](int e) { X.push_back(mixed(e, sh.atom, s, t)); });
        });
    }
    const std::size_t nfreq = X.size();
    for_blocks(c, atoms, shells, [&](int, const CorrelatedShell& sh, int s, int t) {
        for_elements(sh.l, [&](int e) {
            for (const LocalSet* set : statics) X.push_back((*set)(e, sh.atom, s, t));
        });
    });
    X.push_back(hub.mesh.chem);
    if (X.size() != nlen) engine::TERMINATE("<MixVur>:: iLen.ne.Nlen");

    if (!broyden_or_linear(X, Y, W, x.mter, x.alpha, x.kernel, x.restart, "MIXSIG")) return;

    // The change measure.
    double sp = 0.0, sm = 0.0;
    for (std::size_t i = 0; i < nfreq; ++i) {
        sp += std::norm(Y[i] + X[i]);
        sm += std::norm(Y[i] - X[i]);
    }
    const double s0 = std::sqrt(sp) / (nw + 1), d0 = std::sqrt(sm) / (nw + 1);
    double S = s0, R = s0 > 1e-10 ? d0 / s0 : d0;
    for (int kind = 0; kind < 5; ++kind) {
        double p2 = 0.0, m2 = 0.0;
        for (std::size_t i = nfreq + at(kind); i + 1 < nlen; i += 5) {
            p2 += std::norm(Y[i] + X[i]);
            m2 += std::norm(Y[i] - X[i]);
        }
        const double sk = std::sqrt(p2);
        S += sk;
        R += sk > 1e-10 ? std::sqrt(m2) / sk : std::sqrt(m2);
    }
    const double smu = std::abs(Y[nlen - 1] + X[nlen - 1]), dmu = std::abs(Y[nlen - 1] - X[nlen - 1]);
    S += smu;
    R += smu > 1e-10 ? dmu / smu : dmu;
    const double D = S > 1e-10 ? R / S : R;
    if (!std::isfinite(D)) engine::stop_in("MIXSIG", {"The change of the mixed self-energy is not a number."});
    x.accuracy = D;

    // A first step of weight 1 hands the new values on unmixed, so the
    // change measure is zero whatever the change: it judges nothing, and
    // a loop whose last iteration is that step has not converged.
    const bool judged = !(x.alpha == 1.0 && x.mter == 1);
    const bool within = judged && D <= it.epsdmf;
    converged = within ? 1 : 0;
    if (iter == it.ndit) {
        converged = 1;
        if (!within) {
            engine::write_line(" <MIXSIG>:: The DMFT iterations did not converge in ndit =" + kernels::format_I(it.ndit, 4) +
                               " iterations: accuracy" + kernels::format_E(D, 14, 6) + " above epsdmf" +
                               kernels::format_E(it.epsdmf, 14, 6));
            x.limit_reached = true;
        }
    }
    if (converged == 1) Y = X;

    // Write-back.
    std::size_t i = 0;
    for (int iw = 0; iw <= nw; ++iw) {
        for (std::size_t r = 0; r < atoms.size(); ++r) hub.scratch.read(iw, static_cast<int>(r) + 1, m);
        for_blocks(c, atoms, shells, [&](int, const CorrelatedShell& sh, int s, int t) {
            for_elements(sh.l, [&](int e) {
                mixed(e, sh.atom, s, t) = Y[i++];
                if (iw == nw && it.mixfun == 1)
                    m.delta_inf(e, sh.atom, s, t) = hub.mesh.grid == 2 ? mixed(e, sh.atom, s, t) : cplx{};
            });
        });
        for (std::size_t r = 0; r < atoms.size(); ++r) hub.scratch.write(iw, static_cast<int>(r) + 1, m);
    }
    LocalSet* targets[5] = {&m.local[zivazo::hub::DHUB], &m.local[zivazo::hub::VDBC], &m.sigma_inf,
                            &m.local[zivazo::hub::EIMP], &m.local[zivazo::hub::OINV]};
    for_blocks(c, atoms, shells, [&](int, const CorrelatedShell& sh, int s, int t) {
        for_elements(sh.l, [&](int e) {
            for (LocalSet* set : targets) (*set)(e, sh.atom, s, t) = Y[i++];
        });
    });
    hub.mesh.chem = Y[i++].real();
    if (i != nlen) engine::TERMINATE("<MixVur>:: iLen.ne.Nlen");
    // The Broyden weight grows as the residual shrinks: a field of its own
    // magnitude, as the density mixer prints it.
    engine::write_line(" Mixing, Iter-Weight=" + kernels::format_G(x.kernel.w[at(x.mter)], 14, 7) +
                       " Accuracy=" + kernels::format_F_wide(D, 14, 7));
}

bool broyden_or_linear(std::span<const cplx> y, std::span<cplx> x, std::span<const double> c, int mter, double alpha,
                       scfsetup::BroydenHistory& kernel, bool& restart, std::string_view routine) {
    const scfsetup::BroydenStatus status = scfsetup::MIX_BROYKERN(y, x, c, mter, alpha, kernel);
    if (mter == 0) {
        restart = false;
        return false;
    }
    if (status != scfsetup::BroydenStatus::ok) {
        engine::write_line(" <" + std::string(routine) + ">:: Broyden step " + std::to_string(mter) +
                           (status == scfsetup::BroydenStatus::singular_overlap ? " met a singular history matrix"
                                                                                : " met a vanishing residual") +
                           "; linear mixing, history restarted");
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = x[i] + alpha * (y[i] - x[i]);
        restart = true;
    }
    return true;
}

}  // namespace dmft
