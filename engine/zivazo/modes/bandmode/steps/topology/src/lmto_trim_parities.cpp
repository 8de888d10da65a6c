/*
 * Computes the inversion parity of every state at each k-point as the ratio of two overlaps. It
 * reads the coefficients of a point, keeps them as the row side throughout, and calls the overlap
 * once with the same states as columns and once with their inverted images. The overlap must
 * already be set up at q = 0. The task's band window and coefficient tables are overwritten on the
 * way.
 */
#include "bandmode/lmto_trim_parities.h"

#include "engine/run_stop.h"
#include "responsesums/band_states.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The coefficients of I psi from those of psi, for every state.
void invert(const topology::StateCoefficients& from, const topology::TopologyTask& t, const InversionMap& inv,
            const topology::Vec3& k, topology::StateCoefficients& to) {
    // The copy gives the result its dimensions; source and target must be different objects, since
    // atoms that swap places would otherwise be read after being overwritten.
    to = from;
    std::vector<double> sign(at(from.nlm()));
    for (int lm = 1; lm <= from.nlm(); ++lm) sign[at(lm - 1)] = responsesums::harmonic_l(lm) % 2 == 0 ? 1.0 : -1.0;
    for (int a = 1; a <= t.natom; ++a) {
        const int img = inv.image.at(at(a - 1));
        const auto& T = inv.shift.at(at(a - 1));
        // For k = (0.5, 0, 0) and a shift of (1, 0, 0) the angle is pi and the phase -1.
        const topology::cplx phase = std::polar(1.0, 2.0 * std::numbers::pi * (k[0] * T[0] + k[1] * T[1] + k[2] * T[2]));
        for (int st = 1; st <= t.ndimb(); ++st)
            for (int c = 1; c <= t.nspin; ++c)
                for (int kap = 1; kap <= t.nkap; ++kap)
                    for (int lm = 1; lm <= from.nlm(); ++lm)
                        to(lm, a, kap, c, st) = sign[at(lm - 1)] * phase * from(lm, img, kap, c, st);
    }
}

}  // namespace

std::vector<topology::cplx> trim_parities(topology::TopologyTask& task, const topology::LmtoLinkModel& model,
                                          const std::vector<topology::Vec3>& kpoints, const InversionMap& inversion,
                                          const std::function<bool(const topology::Vec3&)>& lattice_vector,
                                          const LinkOverlap& overlap) {
    if (!inversion.found())
        engine::TERMINATE("The parities of the trims scheme need the space inversion; the group of the crystal has none.");
    // Every band of the pass, at q = 0.
    task.itbot = 1;
    // The window is left at all bands when the function returns, and the caller's state count
    // relies on it.
    task.ittop = task.nbst;
    task.ntwin = task.nbst;
    const int nd = task.ndimb();
    task.coef1.reset(task.nlm1, task.natom, task.nkap, task.nspin, nd);
    task.coef2.reset(task.nlm1, task.natom, task.nkap, task.nspin, nd);
    std::vector<topology::cplx> parity(at(nd) * kpoints.size());
    topology::LmtoLinkCoefficients own, inverted;
    for (std::size_t ik = 0; ik < kpoints.size(); ++ik) {
        const topology::Vec3& k = kpoints[ik];
        if (!lattice_vector || !lattice_vector({2.0 * k[0], 2.0 * k[1], 2.0 * k[2]}))
            engine::TERMINATE("The k-point (" + std::to_string(k[0]) + ", " + std::to_string(k[1]) + ", " +
                              std::to_string(k[2]) + ") of the trims scheme is no time-reversal invariant momentum.");
        const int p = static_cast<int>(ik) + 1;
        topology::TOP_GETKPT(task, model, own, p, 0, p, 0);
        // A true copy, because COEF1 is overwritten by the inverted states further down while the
        // originals are still needed.
        const topology::StateCoefficients heads = task.coef1;
        const topology::LinkEnds ends{k, k};
        // <psi|psi>: both ends the state itself.
        task.coef2 = heads;
        own.coef2x = own.coef1x;
        const topology::LinkBandMatrix norm = overlap(task, own, ends);
        // <psi| I |psi>: the column side inverted.
        invert(heads, task, inversion, k, task.coef1);
        // The row side keeps the tails of the original state; just the columns are inverted.
        inverted.coef2x = own.coef1x;
        invert(own.coef1x, task, inversion, k, inverted.coef1x);
        const topology::LinkBandMatrix image = overlap(task, inverted, ends);
        for (int st = 1; st <= nd; ++st) {
            const topology::cplx n = norm(st, st);
            // A state with a vanishing norm gets parity 0 instead of a division by almost zero.
            parity[at(st - 1) + at(nd) * ik] = std::abs(n) > 1e-10 ? image(st, st) / n : topology::cplx{};
        }
    }
    return parity;
}

}  // namespace bandmode
