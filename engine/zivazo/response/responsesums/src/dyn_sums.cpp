/*
 * Sums one k-point's electronic contribution to the dynamical matrix, for each pair of selected
 * displacements. DYNBND combines first-order matrices of two perturbations, band energies at k and
 * k + q, and the second-order expectation values kept in SecondOrderTerms. For each state up to
 * nbfil it gathers nine complex slots C: 1 to 3 take the second-order terms, 4 the pairs with an
 * empty partner and the overlap corrections, 5 to 8 the pairs of partly occupied bands. Slots 1 to
 * 8 are then added to the caller's sums, so those must be cleared before the first k-point and not
 * between calls.
 */
#include "responsesums/phonon_sums.h"

#include "lrt_setup/band_pair_weights.h"

#include "engine/run_stop.h"

#include <array>
#include <optional>

namespace responsesums {

// The factor 9 covers m1 and m2, each -1..1, and the last 3 the components. Two atoms and 10
// states give 36 * 10 * 3 = 1080 values per array.
void SecondOrderTerms::resize(int atoms, int states) {
    natom = atoms;
    n = states;
    const auto size = static_cast<std::size_t>(9 * atoms * atoms) * static_cast<std::size_t>(states) * 3u;
    for (auto* x : {&hk, &ok, &hkq, &okq, &dvhk, &dvok, &dvhkq, &dvokq}) x->assign(size, cplx());
}

// In every matrix the row is a state at k + q and the column one at k. States are numbered with
// spin fastest, and both energy lists and all matrices must reach nspin * (nbtot + nbhb). Modes
// other than 4 return 0 and leave dband alone.
int DYNBND(const Displacements& d, const DynBandInput& in, const FirstOrderMatrices& first,
           const FirstOrderMatrices& second, std::span<const cplx> delv2, const SecondOrderTerms& d2,
           DynamicalSums& dband) {
    if (in.mode != 4) return 0;
    const int ns = d.nspin;
    const int top = in.nbtot + in.nbhb;
    const int nst = ns * top;
    if (static_cast<int>(in.e_k.size()) < nst || static_cast<int>(in.e_kq.size()) < nst || first.n < nst ||
        second.n < nst || delv2.size() < second.delh.size() || d2.n < nst)
        engine::stop_in("DYNBND", {"The band energies or band matrices of the k-point end below state " +
                                   std::to_string(nst) + "."});
    if (in.weights.empty()) engine::stop_in("DYNBND", {"The k-point has no weight record."});
    const double wk = in.weights[0];
    // The weights of partly occupied bands exist for the first panel only.
    std::optional<lrt_setup::BandPairWeights> w;
    if (in.ipan == 1) {
        lrt_setup::PairWeightSettings ws;
        ws.nspin = ns;
        ws.nbfi = in.nbemp;
        ws.nbfs = in.nbfil;
        ws.nbtop = top;
        ws.panel = 1;
        ws.broad = in.poles;
        ws.scheme = 2;
        ws.task = 1;
        w.emplace(std::vector<double>(in.weights.begin(), in.weights.end()), *in.layout, ws, "DYNBND");
    }
    auto E = [&](int b) { return in.e_k[static_cast<std::size_t>(b - 1)]; };
    auto Eq = [&](int b) { return in.e_kq[static_cast<std::size_t>(b - 1)]; };
    const double delta = in.poles;
    for (int a1 = 1; a1 <= d.natom; ++a1)
        for (int a2 = 1; a2 <= d.natom; ++a2)
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2) {
                    // The second perturbation is read at -m2, so that component must have been
                    // selected too. Times (-1)^m2, its conjugate stands for component m2.
                    if (!d.selected(m1, a1) || !d.selected(m2, a2) || !d.selected(-m2, a2)) continue;
                    // The remainder is compared with 0 because -1 % 2 is -1 in C++; a test against
                    // 1 would give m2 = -1 the wrong sign.
                    const double sigma = (m2 % 2 == 0) ? 1.0 : -1.0;
                    // <i| dH - e dS |j> of either perturbation.
                    auto h1 = [&](int i, int j, double e) {
                        const auto k = first.index(i, j, m1, a1);
                        return first.delh[k] - e * first.delo[k];
                    };
                    // delv2 is added here at the same index as second.delh, so the two must share
                    // one layout. The first perturbation gets no such addition.
                    auto h2 = [&](int i, int j, double e) {
                        const auto k = second.index(i, j, -m2, a2);
                        return second.delh[k] + delv2[k] - e * second.delo[k];
                    };
                    auto o1 = [&](int i, int j) { return first.delo[first.index(i, j, m1, a1)]; };
                    auto o2 = [&](int i, int j) { return second.delo[second.index(i, j, -m2, a2)]; };
                    for (int s = 1; s <= ns; ++s)
                        for (int nb = 1; nb <= in.nbfil; ++nb) {
                            const int N = s + ns * (nb - 1);
                            std::array<cplx, 9> C{};
                            for (int sp = 1; sp <= ns; ++sp)
                                for (int nbp = in.nbemp; nbp <= top; ++nbp) {
                                    // A later panel may pass only if this loop is empty, which
                                    // takes nbemp > top: with top = 12, nbemp has to be at least
                                    // 13.
                                    if (in.ipan >= 2) engine::TERMINATE("<DELTOS>: Error in empty bands for ipan>1");
                                    const int B = sp + ns * (nbp - 1);
                                    // Each element is taken at the mean energy of its two states.
                                    // F couples N at k to B at k + q, G couples B at k to N at k +
                                    // q, hence the swapped energies in e2 and dd2.
                                    const double e1 = 0.5 * (E(N) + Eq(B)), e2 = 0.5 * (Eq(N) + E(B));
                                    const double d1 = E(N) - Eq(B), dd2 = E(B) - Eq(N);
                                    const cplx F = h1(B, N, e1) * sigma * std::conj(h2(B, N, e1));
                                    const cplx G = h1(N, B, e2) * sigma * std::conj(h2(N, B, e2));
                                    const bool npart = nb >= in.nbemp, bpart = nbp <= in.nbfil;
                                    // Both bands lie in nbemp..nbfil here, the range the
                                    // partial-occupation weights are numbered for, from 1 at band
                                    // nbemp.
                                    if (npart && bpart) {
                                        const int p = s + ns * (nb - in.nbemp), pp = sp + ns * (nbp - in.nbemp);
                                        const double A = w->pair_weight(p, pp, 1) + w->pair_weight(p, pp, 3);
                                        const double B2 = w->pair_weight(pp, p, 2) + w->pair_weight(pp, p, 4);
                                        // With a nonzero delta the quotient d / (delta^2 + d^2)
                                        // stays finite for degenerate states: at d = delta = 0.01
                                        // it is 50, where 1 / d would be 100, and at d = 0 it
                                        // vanishes.
                                        C[5] += d1 * w->occupation(nb, s, 1) / (delta * delta + d1 * d1) * F -
                                                dd2 * w->occupation(nb, s, 2) / (delta * delta + dd2 * dd2) * G;
                                        C[6] += (A - w->pair_weight(p, pp, 5)) * F - (B2 - w->pair_weight(pp, p, 6)) * G;
                                        // This is slot 6 without the subtraction of weights 5 and
                                        // 6, so the two slots differ by exactly those terms.
                                        C[7] += A * F - B2 * G;
                                        C[8] += w->pair_weight(p, pp, 3) * F - w->pair_weight(pp, p, 4) * G;
                                    } else {
                                        const auto to = w ? w->pair(nb, s, nbp, sp, d1, dd2, 1.0)
                                                          : lrt_setup::BandPairWeights::Weights{wk / d1, wk / dd2};
                                        C[4] += to.wh.real() * F - to.wg.real() * G;
                                    }
                                }
                            // f weights terms with N at k, fp those with N at k + q. Both are the
                            // bare k-point weight unless the first panel's weights replace them.
                            double f = wk, fp = wk;
                            if (w) {
                                const auto occ = w->diagonal(nb, s, 1.0);
                                f = occ.wh.real();
                                fp = occ.wg.real();
                            }
                            // Each term here holds a first-order overlap element, so the whole sum
                            // vanishes if neither perturbation changes the overlap. Unlike the
                            // pair sum above, it runs over all states, occupied ones and N itself
                            // included.
                            for (int sx = 1; sx <= ns; ++sx)
                                for (int j = 1; j <= top; ++j) {
                                    const int X = sx + ns * (j - 1);
                                    const double V = 0.5 * (E(N) + Eq(X)), U = 0.5 * (Eq(N) + E(X));
                                    C[4] += (f * sigma / 2.0) *
                                                ((E(N) - Eq(X)) * std::conj(o2(X, N) / 2.0) - std::conj(h2(X, N, V))) *
                                                o1(X, N) -
                                            f * sigma * h1(X, N, V) * std::conj(o2(X, N) / 2.0) -
                                            fp * sigma * h1(N, X, U) * std::conj(o2(N, X) / 2.0) -
                                            (fp * sigma / 2.0) * (E(X) - Eq(N)) * o1(N, X) * std::conj(o2(N, X) / 2.0) -
                                            (fp * sigma / 2.0) * o1(N, X) * std::conj(h2(N, X, U));
                                }
                            for (int c = 1; c <= 3; ++c) {
                                const auto k = d2.index(m1, a1, m2, a2, N, c);
                                // The expectation values enter as H - E S, with E(N) for the k
                                // arrays and Eq(N) for the k + q arrays.
                                C[static_cast<std::size_t>(c)] = f * (d2.hk[k] - E(N) * d2.ok[k]) + fp * (d2.hkq[k] - Eq(N) * d2.okq[k]);
                                // Component 1 has no potential share to move, and an empty dvhk
                                // means that the shares were not supplied.
                                if (c == 1 || d2.dvhk.empty()) continue;
                                // The first-order potential's share moves to its own element:
                                // X(m1, a1, m2, a2) is <d chi(m2, a2)| dV(m1, a1) |chi>, which
                                // belongs to (m2, a2, m1, a1); the element takes
                                // (-1)^(m1 + m2) conj X(-m2, a2, -m1, a1), the derivative
                                // along (m1, a1) with the potential of (m2, a2).
                                const auto t = d2.index(-m2, a2, -m1, a1, N, c);
                                const double st = ((m1 + m2) % 2 == 0) ? 1.0 : -1.0;
                                C[static_cast<std::size_t>(c)] +=
                                    st * (f * (std::conj(d2.dvhk[t]) - E(N) * std::conj(d2.dvok[t])) +
                                          fp * (std::conj(d2.dvhkq[t]) - Eq(N) * std::conj(d2.dvokq[t]))) -
                                    (f * (d2.dvhk[k] - E(N) * d2.dvok[k]) + fp * (d2.dvhkq[k] - Eq(N) * d2.dvokq[k]));
                            }
                            for (int c = 1; c <= 8; ++c) dband.at(m1, a1, m2, a2, c) += C[static_cast<std::size_t>(c)];
                        }
                }
    return w ? w->reported() : 0;
}

}  // namespace responsesums
