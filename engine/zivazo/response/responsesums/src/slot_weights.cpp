/*
 * Turns the weights of one k-point pair into two dense matrices per spin slot for the band sums.
 * The constructor validates the pair, loads its weights and averages them over degenerate states;
 * fill then evaluates them for the spins that slot_spins picks. If no band pair exists the weights
 * stay unset, and fill returns matrices of zeros.
 */
#include "slot_weights.h"

#include "engine/run_stop.h"

namespace responsesums::detail {

// With norbs = 1 a slot joins exactly one spin on each side, s2 at k and s1 at k+q. Otherwise
// states carry no single spin, so all of them take part on both sides.
SlotSpins slot_spins(const SphereShape& s, const SpinSlot& slot) {
    SlotSpins out;
    if (s.norbs == 1) {
        out.k = {slot.s2};
        out.kq = {slot.s1};
        return out;
    }
    for (int i = 1; i <= s.nspin; ++i) {
        out.k.push_back(i);
        out.kq.push_back(i);
    }
    return out;
}

SlotWeights::SlotWeights(const SphereShape& s, const PolarizabilityPair& pair, const std::string& routine)
    : s_(s), p_(pair), nstates_(s.nspin * pair.bands.top()) {
    if (pair.omega < 0.0) engine::TERMINATE("<PLZ_" + routine + ">: Omega<0 not ready");
    const bool pairs = pair.bands.nblast >= 1 && pair.bands.nbfirst <= pair.bands.top() && s.nspin >= 1;
    // This return precedes the panel test, so a later panel stops the run only if it has pairs to
    // sum.
    if (!pairs) return;
    // The weights of partly filled bands exist for the first panel only.
    if (pair.ipan > 1) engine::TERMINATE("<DELTOS>: Error in empty bands for ipan>1");
    if (!pair.layout) engine::stop_in(routine, {"The k-point pair has no weight record."});
    lrt_setup::PairWeightSettings ws;
    ws.nspin = s.nspin;
    ws.nbfi = pair.bands.nbfirst;
    ws.nbfs = pair.bands.nblast;
    ws.nbtop = pair.bands.top();
    ws.panel = pair.ipan;
    ws.broad = pair.broad;
    ws.scheme = 2;
    ws.task = 1;
    weights_.emplace(std::vector<double>(pair.weights.begin(), pair.weights.end()), *pair.layout, ws, routine);
    const auto need = static_cast<std::size_t>(nstates_);
    // fill indexes the energies without checks and relies on this test.
    if (pair.e_k.size() < need || pair.e_kq.size() < need || !pair.bpair || pair.bpair->n < nstates_)
        engine::stop_in(routine, {"The band energies or the band-pair matrix of the k-point pair hold fewer than " +
                                  std::to_string(nstates_) + " states."});
    // Degenerate window states take one weight, as in every response band
    // sum: their states are defined up to a mixing the sums must not see.
    std::vector<double> at_k, at_kq;
    for (int band = pair.bands.nbfirst; band <= pair.bands.nblast; ++band)
        for (int spin = 1; spin <= s.nspin; ++spin) {
            // Spin runs fastest: with nspin = 2, band 3 and spin 1 give index 4.
            const auto ibs = static_cast<std::size_t>((band - 1) * s.nspin + spin - 1);
            at_k.push_back(pair.e_k[ibs]);
            at_kq.push_back(pair.e_kq[ibs]);
        }
    weights_->average_over_degenerate_states(at_k, at_kq, pair.same_states);
}

void SlotWeights::fill(const SpinSlot& slot, const SlotSpins& spins, std::vector<double>& c, std::vector<double>& b) {
    const auto n2 = static_cast<std::size_t>(nstates_) * static_cast<std::size_t>(nstates_);
    c.assign(n2, 0.0);
    b.assign(n2, 0.0);
    if (!weights_) return;
    const double f = density_slot_factor(slot.s1, slot.s2);
    for (int i : spins.k)
        for (int J = 1; J <= p_.bands.nblast; ++J) {
            const int Jp = s_.nspin * (J - 1) + i;
            for (int sp : spins.kq)
                for (int N = p_.bands.nbfirst; N <= p_.bands.top(); ++N) {
                    const int Np = s_.nspin * (N - 1) + sp;
                    // d1 has J at k and N at k+q, and d2 swaps them. For omega = 0.1, J at 0.2 and
                    // N at 0.5, d1 is -0.2.
                    const double d1 = p_.omega + p_.e_k[static_cast<std::size_t>(Jp - 1)] -
                                      p_.e_kq[static_cast<std::size_t>(Np - 1)];
                    const double d2 = p_.omega + p_.e_k[static_cast<std::size_t>(Np - 1)] -
                                      p_.e_kq[static_cast<std::size_t>(Jp - 1)];
                    const auto w = weights_->pair(J, i, N, sp, d1, d2, f);
                    // Column-major with J' fastest: for nstates = 4, J' = 2 and N' = 3 give
                    // element 9.
                    const auto at = static_cast<std::size_t>(Jp - 1) + static_cast<std::size_t>(nstates_) * (Np - 1);
                    c[at] = w.wh.real();
                    b[at] = w.wg.real();
                }
        }
}

}  // namespace responsesums::detail
