#include "gutzwiller/mixing.h"

#include "dmft/self_energy_mixing.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <string>
#include <vector>

namespace gutzwiller {

namespace {

using zivazo::hub::LocalSet;
using cplx = std::complex<double>;

// The correlated blocks in the order of the mixing vector: atom, spin-block
// kind, spin, shell.
template <class F>
void for_blocks(const zivazo::hub::HubRunInputs& in, const std::vector<zivazo::hub::Shell>& shells, F f) {
    int last_atom = -1;
    for (std::size_t i = 0; i < shells.size(); ++i) {
        const int atom = shells[i].atom;
        if (atom == last_atom) continue;
        last_atom = atom;
        for (int t = 1; t <= in.norbs; ++t)
            for (int s = 1; s <= in.nspin; ++s)
                for (const auto& sh : shells)
                    if (sh.atom == atom) f(sh, atom, s, t);
    }
}

// Every element of those blocks, rows first within a block (m1 outer, m2
// inner).
template <class F>
void for_elements(const zivazo::hub::HubRunInputs& in, const std::vector<zivazo::hub::Shell>& shells, F f) {
    for_blocks(in, shells, [&](const zivazo::hub::Shell& sh, int atom, int s, int t) {
        for (int m1 = -sh.l; m1 <= sh.l; ++m1)
            for (int m2 = -sh.l; m2 <= sh.l; ++m2) f(harmonics::lblock_index(sh.l, m1, m2), atom, s, t);
    });
}

// The position in the mixing vector of every element's Hermitian partner:
// (m1, m2) and (m2, m1) of the same block.  Only the spin-diagonal blocks
// (kind 1) are Hermitian on their own; the elements of the others have no
// partner (npos) and are left as they are.
std::vector<std::size_t> hermitian_partners(const zivazo::hub::HubRunInputs& in,
                                            const std::vector<zivazo::hub::Shell>& shells) {
    std::vector<std::size_t> partner;
    for_blocks(in, shells, [&](const zivazo::hub::Shell& sh, int, int, int t) {
        const std::size_t first = partner.size(), d = static_cast<std::size_t>(2 * sh.l + 1);
        for (std::size_t a = 0; a < d; ++a)
            for (std::size_t b = 0; b < d; ++b)
                for (std::size_t kind = 0; kind < 5; ++kind)
                    partner.push_back(t == 1 ? first + 5 * (b * d + a) + kind : std::string::npos);
    });
    return partner;
}

// Each spin-diagonal block made Hermitian, (M + M^+)/2: the five matrices
// are Hermitian by construction (the pass checks them), and the rounding
// noise of their anti-Hermitian parts has no restoring force in the fixed
// point, so that Broyden steps near the Mott point amplify it into the
// quasiparticle Hamiltonian.  The blocks of a real model stay real.
void make_hermitian(std::vector<cplx>& v, const std::vector<std::size_t>& partner) {
    const std::vector<cplx> u = v;
    for (std::size_t i = 0; i < partner.size(); ++i)
        if (partner[i] != std::string::npos) v[i] = 0.5 * (u[i] + std::conj(u[partner[i]]));
}

}  // namespace

void MIXGUZ(zivazo::hub::HubState& hub, const zivazo::hub::HubRunInputs& in, GuzMixer& x, int iter, int& converged,
            int mode, const std::function<void()>& poll, engine::MemoryBook* memory) {
    if (poll) poll();
    const auto& it = hub.iter;
    if (it.ndit == 1) return;
    converged = 0;
    if (!x.started) {
        x.kernel = scfsetup::BroydenHistory(x.history, x.nbroy);
        x.restart = true;
        x.mter = 0;
        x.started = true;
    }
    if (iter == 1 && mode == 0) {
        x.mter = 0;
        x.limit_reached = false;  // a new loop: the run's end is judged by its last loop
    }
    if (x.mter == x.nbroy - 1) {
        engine::write_line(" <MIXDMF>:: Mter>Ntermem, Broyden restarted");
        x.restart = true;
    }
    if (x.restart) {
        x.mter = 0;
    } else if (mode == 0) {
        if (x.mter != 0) return;  // the input of this iteration is stored already
    }
    if (mode != 0) {
        ++x.mter;
        if (!it.broy) x.mter = 1;
        if (x.alpha != 0.0) x.alpha = it.mixing;
        if (x.alpha == 0.0) x.alpha = it.admix1;
    }

    const auto shells = zivazo::hub::correlated_shells(in, hub.corr);
    std::size_t nlen = 1;
    for_elements(in, shells, [&](int, int, int, int) { nlen += 5; });
    const engine::MemoryCharge charge(memory, engine::MemoryBook::megabytes(16.0 * static_cast<double>(nlen)), "MIXGUZ");
    auto& m = hub.mats;
    const LocalSet* sources[5] = {&m.sigma_0, &m.local[zivazo::hub::VDBC], &m.local[zivazo::hub::BMAS],
                                  &m.local[zivazo::hub::EIMP], &m.local[zivazo::hub::OINV]};
    std::vector<cplx> X, Y(nlen);
    X.reserve(nlen);
    const std::vector<double> W(nlen, 1.0);
    for_elements(in, shells, [&](int e, int atom, int s, int t) {
        for (const LocalSet* set : sources) X.push_back((*set)(e, atom, s, t));
    });
    X.push_back(hub.mesh.chem);
    if (X.size() != nlen) engine::TERMINATE("<MixGuz>:: iLen.ne.Nlen");
    const std::vector<std::size_t> partner = hermitian_partners(in, shells);
    make_hermitian(X, partner);

    if (!dmft::broyden_or_linear(X, Y, W, x.mter, x.alpha, x.kernel, x.restart, "MIXGUZ")) return;
    make_hermitian(Y, partner);

    // The change measure over the five kinds and the chemical potential.
    double S = 0.0, R = 0.0;
    auto add_group = [&](std::size_t first, std::size_t stride, std::size_t end) {
        double p2 = 0.0, m2 = 0.0;
        for (std::size_t i = first; i < end; i += stride) {
            p2 += std::norm(Y[i] + X[i]);
            m2 += std::norm(Y[i] - X[i]);
        }
        const double sk = std::sqrt(p2), dk = std::sqrt(m2);
        S += sk;
        R += sk > 1e-10 ? dk / sk : dk;
    };
    for (std::size_t kind = 0; kind < 5; ++kind) add_group(kind, 5, nlen - 1);
    add_group(nlen - 1, 1, nlen);
    const double D = S > 1e-10 ? R / S : R;
    x.accuracy = D;

    // A full linear step hands the output on unmixed: its measure is zero
    // whatever the change and judges nothing.
    const bool judged = !(x.alpha == 1.0 && x.mter == 1);
    const bool within = judged && D <= it.epsdmf && !x.solver_failed;
    converged = within ? 1 : 0;
    if (iter == it.ndit && mode == 1) {
        converged = 1;
        if (!within) {
            engine::write_line(" <MIXGUZ>:: The DMFT iterations did not converge in ndit =" +
                               kernels::format_I(it.ndit, 4) + " iterations: accuracy" + kernels::format_E(D, 14, 6) +
                               (x.solver_failed ? ", a Gutzwiller solver failed" : "") + ", epsdmf" +
                               kernels::format_E(it.epsdmf, 14, 6));
            x.limit_reached = true;
        }
    }
    if (converged == 1) Y = X;

    std::size_t i = 0;
    for_elements(in, shells, [&](int e, int atom, int s, int t) {
        m.sigma_0(e, atom, s, t) = Y[i];
        m.local[zivazo::hub::VHUB](e, atom, s, t) = Y[i];
        m.sigma_c(e, atom, s, t) = Y[i];
        m.local[zivazo::hub::VDBC](e, atom, s, t) = Y[i + 1];
        m.local[zivazo::hub::BMAS](e, atom, s, t) = Y[i + 2];
        m.local[zivazo::hub::EIMP](e, atom, s, t) = Y[i + 3];
        m.local[zivazo::hub::OINV](e, atom, s, t) = Y[i + 4];
        i += 5;
    });
    if (i + 1 != nlen) engine::TERMINATE("<MixGuz>:: iLen.ne.Nlen");
    engine::write_line(" Mixing, Iter-Weight=" + kernels::format_E(x.kernel.w[static_cast<std::size_t>(x.mter)], 14, 7) +
                       " Accuracy=" + kernels::format_E(D, 14, 7));
    hub.mesh.chem = Y[nlen - 1].real();
}

}  // namespace gutzwiller
