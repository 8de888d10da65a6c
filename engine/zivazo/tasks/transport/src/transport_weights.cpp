/*
 * Turns the complex bands into integration weights for one frequency pair by the tetrahedron
 * method. Each fine tetrahedron yields corner weights, for products of two resolvents between
 * window states and for single resolvents of all states; these are handed to the coarse k-points
 * and added up over the tetrahedra. How a pair is integrated depends on how far its bands lie from
 * the frequencies. The results stay in the task's wpairk and wbndk, where TRA_TRAINT reads them.
 */
#include "transport/transport_weights.h"

#include "anatetra/analytic_weights.h"
#include "engine/run_stop.h"
#include "engine/work_poll.h"
#include "tetrahedra/complex_resolvent.h"
#include "tetrahedra/single_kernels.h"

#include <cmath>

namespace transport {

namespace {

using C4 = std::array<cplx, 4>;

std::size_t at(int i) { return static_cast<std::size_t>(i); }


// The corner weights of (T, w2, w3, w4): corner 1 takes T - w2 - w3 - w4.
C4 corners(const C4& b) { return {b[0] - b[1] - b[2] - b[3], b[1], b[2], b[3]}; }

// Single-resolvent weights of 1/(w - e) over a tetrahedron.
C4 resolvent(const TransportTask& t, const C4& e, double vol, cplx w) {
    // Both kernels return a block whose first element is the sum over all four corners, so callers
    // pass the result through corners(). Mode 0 asks for weights only; work is filled but not
    // used.
    C4 out{}, work{};
    if (t.hermit == 0)
        tetrahedra::TTR_CRESWGT(e, vol, w, out, work, 0);
    else
        tetrahedra::TTR_IMRES(e, vol, w, out, work);
    return out;
}

}  // namespace

// The placement of fine tetrahedra in the coarse mesh is worked out once here and reused for every
// frequency pair.
TransportWeights::TransportWeights(const tetrahedra::BandPassMeshes& meshes)
    : placement_(tetrahedra::fine_in_coarse(meshes, "<TRA_TTRTRA>:: INTERNAL ERROR: W=0", "TRA_TTRTRA")) {}

void TransportWeights::weights(TransportTask& t, int i, int jj, cplx w1, cplx w2) const {
    // The complex bands are known at the integration mesh's points: a finer
    // weights mesh would find none at its own (the TRAFILE reader sets the
    // two meshes equal).
    if (placement_.meshes.fine.points != t.nkpt || placement_.meshes.coarse.points != t.nkpt)
        engine::stop_in("TRA_TTRTRA", {"The weights mesh of the transport task must be its integration mesh:",
                                       "the complex bands are known at the " + std::to_string(t.nkpt) + " points of that mesh only."});
    // Equal indices name the same slot of wbndk, so its weights must be added and scaled once
    // only.
    const bool two = i != jj;
    const int nspin = t.nspin;
    for (int iw : {i, jj})
        for (int k = 1; k <= t.nkpt; ++k)
            for (int n = 1; n <= t.ndimf(); ++n) t.E(t.wbndk, n, k, iw) = 0.0;
    // wpairk has no frequency index: it holds the current pair alone, and the sums below need it
    // to start from zero.
    std::fill(t.wpairk.begin(), t.wpairk.end(), cplx{});
    const double vol = tetrahedra::fine_tetrahedron_volume(placement_.meshes);
    const double mu = t.chempot;
    // The analytic weights of bands that nearly agree take their integral
    // on up to 4096 panels, and a frequency pair of hcp Co on an 8^3 mesh
    // holds tens of seconds of them: the loop reaches the run's abort poll
    // at every tetrahedron and every pair of states (a clock read until its
    // interval has passed, against four weights a pair).
    for (const tetrahedra::FineInCoarse::Pair& pair : placement_.pairs) {
        engine::poll_long_work();
        const auto& K = pair.coarse;
        // Corner index 0 means no coarse point; a tetrahedron without one contributes nothing.
        if (K[0] + K[1] + K[2] + K[3] == 0) continue;
        const tetrahedra::CornerInterpolation& lam = placement_.interpolation(pair);
        // A fine tetrahedron's corner weights, handed to the coarse corners.
        auto hand_on = [&](const C4& wf, auto&& add) {
            for (int c = 0; c < 4; ++c) {
                if (K[at(c)] == 0) continue;
                cplx s{};
                for (int f = 0; f < 4; ++f) s += lam[at(c)][at(f)] * wf[at(f)];
                add(K[at(c)], s);
            }
        };
        auto energies = [&](int n, int iw) {
            C4 e{};
            // Energies are measured from the chemical potential, as the frequencies are, so w - e
            // needs no further shift.
            for (int f = 0; f < 4; ++f) e[at(f)] = t.E(t.ebndw, n, pair.fine[at(f)], iw) - mu;
            return e;
        };
        // A band is far only when all four corners lie on the same side of w by more than wintra.
        // With wintra 0.02 and w 0, real parts 0.03 to 0.06 are far, but -0.03 and 0.03 together
        // are not, as the band crosses w in between.
        auto far = [&](const C4& e, cplx w) {
            bool above = true, below = true;
            for (const cplx& x : e) {
                above = above && x.real() - w.real() > t.wintra;
                below = below && x.real() - w.real() < -t.wintra;
            }
            return above || below;
        };
        // Pair weights of the selected states.
        for (int s1 = 1; s1 <= nspin; ++s1)
            for (int b1 = t.itbot; b1 <= t.ittop; ++b1) {
                const C4 E1 = energies(nspin * (b1 - 1) + s1, i);
                const bool far1 = far(E1, w1);
                for (int s2 = 1; s2 <= nspin; ++s2)
                    for (int b2 = t.itbot; b2 <= t.ittop; ++b2) {
                        engine::poll_long_work();
                        const C4 E2 = energies(nspin * (b2 - 1) + s2, jj);
                        const bool far2 = far(E2, w2);
                        // The same window numbering as in TRA_TRAINT; the two must change
                        // together.
                        const int p1 = nspin * (b1 - t.itbot) + s1, p2 = nspin * (b2 - t.itbot) + s2;
                        for (int kind1 = 1; kind1 <= 2; ++kind1)
                            for (int kind2 = 1; kind2 <= 2; ++kind2) {
                                C4 a1{}, a2{};
                                for (int f = 0; f < 4; ++f) {
                                    // Kind 1 is the advanced resolvent, with conjugated energies,
                                    // and kind 2 the retarded one.
                                    a1[at(f)] = kind1 == 1 ? std::conj(E1[at(f)]) : E1[at(f)];
                                    a2[at(f)] = kind2 == 1 ? std::conj(E2[at(f)]) : E2[at(f)];
                                }
                                C4 wf{};
                                if (t.keysum == 1 || (far1 && far2)) {
                                    // Neither denominator comes near zero, or keysum asks for
                                    // plain sampling: the product is taken at the corners with
                                    // equal weights, corner 1 getting vol - 3 vol/4 = vol/4.
                                    const C4 c = corners({vol, vol / 4, vol / 4, vol / 4});
                                    for (int f = 0; f < 4; ++f) wf[at(f)] = c[at(f)] / ((w1 - a1[at(f)]) * (w2 - a2[at(f)]));
                                } else if (far1) {
                                    // Only the second resolvent can be nearly singular, so it is
                                    // integrated over the tetrahedron while the smooth first
                                    // factor is sampled at each corner.
                                    const C4 c = corners(resolvent(t, a2, vol, w2));
                                    for (int f = 0; f < 4; ++f) wf[at(f)] = c[at(f)] / (w1 - a1[at(f)]);
                                } else if (far2) {
                                    // The mirrored case: the first resolvent is integrated, the
                                    // second sampled.
                                    const C4 c = corners(resolvent(t, a1, vol, w1));
                                    for (int f = 0; f < 4; ++f) wf[at(f)] = c[at(f)] / (w2 - a2[at(f)]);
                                } else {
                                    int status = 0;
                                    wf = corners(anatetra::TET_ANAWGT(vol, w1, a1, w2, a2, 2e-15, 'W', status));
                                    // The tetrahedron number in the message is the pair's position
                                    // in placement_.pairs counted from 1, which works only while
                                    // the loop variable is a reference into that array.
                                    if (status != 0)
                                        engine::stop_in("TRA_TTRTRA",
                                                        {"The analytic weights of tetrahedron " +
                                                             std::to_string(&pair - placement_.pairs.data() + 1) +
                                                             ", bands " + std::to_string(b1) + " and " +
                                                             std::to_string(b2) + ", frequencies " +
                                                             std::to_string(w1.real()) + " and " +
                                                             std::to_string(w2.real()) + " failed with status " +
                                                             std::to_string(status) + "."});
                                }
                                hand_on(wf, [&](int k, cplx v) { t.WP(p1, p2, kind1, kind2, k) += v; });
                            }
                    }
            }
        // Single weights of every state.
        for (int pass = 0; pass < (two ? 2 : 1); ++pass) {
            const int iw = pass == 0 ? i : jj;
            const cplx w = pass == 0 ? w1 : w2;
            for (int n = 1; n <= t.ndimf(); ++n) {
                const C4 e = energies(n, iw);
                C4 wf{};
                if (t.keysum == 0) {
                    wf = corners(resolvent(t, e, vol, w));
                } else {
                    const C4 c = corners({vol, vol / 4, vol / 4, vol / 4});
                    for (int f = 0; f < 4; ++f) wf[at(f)] = c[at(f)] / (w - e[at(f)]);
                }
                hand_on(wf, [&](int k, cplx v) { t.E(t.wbndk, n, k, iw) += v; });
            }
        }
    }
    // Without separate spins each state counts twice: the factor is 2 for nspin 1 and 1 for nspin
    // 2.
    const double f = 2.0 / nspin;
    for (cplx& x : t.wpairk) x *= f;
    // Listing i twice for an equal pair would scale its weights by the square of the factor, 4
    // instead of 2 for nspin 1.
    for (int iw : two ? std::vector<int>{i, jj} : std::vector<int>{i})
        for (int k = 1; k <= t.nkpt; ++k)
            for (int n = 1; n <= t.ndimf(); ++n) t.E(t.wbndk, n, k, iw) *= f;
}

}  // namespace transport
