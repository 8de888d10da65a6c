#include "gutzwiller/mixing.h"

#include "dmft/self_energy_mixing.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <iomanip>
#include <sstream>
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

// The positions in the mixing vector of the Gutzwiller factors R, the
// BMAS diagonal of the spin-diagonal blocks.
std::vector<std::size_t> diagonal_factors(const zivazo::hub::HubRunInputs& in,
                                          const std::vector<zivazo::hub::Shell>& shells) {
    std::vector<std::size_t> at;
    std::size_t i = 0;
    for_blocks(in, shells, [&](const zivazo::hub::Shell& sh, int, int, int t) {
        for (int m1 = -sh.l; m1 <= sh.l; ++m1)
            for (int m2 = -sh.l; m2 <= sh.l; ++m2, i += 5)
                if (t == 1 && m1 == m2) at.push_back(i + 2);
    });
    return at;
}

// A Gutzwiller factor lies in [0, 1], and the solver's R answers the R of
// its input monotonically.  Near the Brinkman-Rice point the map of R is
// nearly flat, and at a temperature it has no metallic root at all once U
// lies beyond the U_c of the smeared band: R_out - R_in stays below zero
// with a maximum of a few 1e-4 (6^3 and 12^3 points at T = 2e-4 Ry,
// U = 0.39 Ry).  About that maximum the secant model of Broyden changes
// the sign of its slope, and its step to the model's root goes up against
// the solver's answer, or past 0 or far above 1, where the quasiparticle
// Hamiltonian no longer means anything (R of 1e4, band energies of 1e2 Ry,
// and then a rounding-level Hermiticity stop).  Such a step is replaced by
// the linear step from the iteration's input, which keeps R between its
// input and the solver's answer, and the history restarts; the loop then
// follows the solver down to the insulator (or to the metal).  Residuals
// of R below FACTOR_NOISE are not judged (the solver's own rounding).
constexpr double FACTOR_NOISE = 1.0e-6;

void keep_factors_in_reach(const std::vector<cplx>& X, std::vector<cplx>& Y, GuzMixer& x,
                           const std::vector<std::size_t>& factors) {
    const std::vector<cplx>& I = x.input;
    for (std::size_t i : factors) {
        const double in = I[i].real(), out = X[i].real(), step = Y[i].real() - in, answer = out - in;
        const bool outside = !(Y[i].real() >= 0.0 && Y[i].real() <= 1.0 + FACTOR_NOISE);
        const bool against = std::abs(answer) > FACTOR_NOISE && step * answer < 0.0 && std::abs(step) > std::abs(answer);
        if (!outside && !against) continue;
        std::ostringstream o;
        o << std::setprecision(6) << " <MIXGUZ>:: Broyden step " << x.mter << " took a Gutzwiller factor R from " << in
          << " to " << Y[i].real();
        if (outside)
            o << ", outside 0 ... 1";
        else
            o << ", away from the solver's " << out;
        o << "; linear mixing, history restarted";
        engine::write_line(o.str());
        if (x.refused++ == 0) x.refused_first_R = in;
        x.refused_last_R = in;
        x.refused_last_out = out;
        for (std::size_t k = 0; k < Y.size(); ++k) Y[k] = I[k] + x.alpha * (X[k] - I[k]);
        x.restart = true;
        return;
    }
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
        x.refused = 0;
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

    if (!dmft::broyden_or_linear(X, Y, W, x.mter, x.alpha, x.kernel, x.restart, "MIXGUZ")) {
        x.input = Y;
        return;
    }
    make_hermitian(Y, partner);
    if (x.mter > 1 && x.input.size() == nlen) keep_factors_in_reach(X, Y, x, diagonal_factors(in, shells));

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
            if (x.refused > 0) {
                std::ostringstream o;
                o << std::setprecision(6) << " <MIXGUZ>:: " << x.refused
                  << " Broyden steps of this loop were refused for taking a Gutzwiller factor R away from the solver's "
                     "answer (R from " << x.refused_first_R << " to " << x.refused_last_R << ", the solver's "
                  << x.refused_last_out
                  << " last): the loop follows the solver with linear steps where R has no fixed point near, as on "
                     "the way to the Mott insulator R = 0 beyond the U_c of the band at this temperature and mesh.  "
                     "Raise ndit to follow it further, or lower U (f0) or temp.";
                engine::write_line(o.str());
            }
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
    x.input = Y;
}

}  // namespace gutzwiller
