#pragma once
// The weights c (band J at k, band N at k+q) and b (band N at k, band J at
// k+q) of every band pair of one spin slot, from the pair's WGTFILE record
// by the shared band-pair weight rules.  Internal to the band sums.

#include "responsesums/polarizability_sums.h"

#include "lrt_setup/band_pair_weights.h"

#include <optional>
#include <string>
#include <vector>

namespace responsesums::detail {

// The spins of the k side (i) and the k+q side (s') a slot pairs.
struct SlotSpins {
    std::vector<int> k, kq;
};
SlotSpins slot_spins(const SphereShape& s, const SpinSlot& slot);

class SlotWeights {
public:
    // Checks the frequency and the panel (a band pair after panel 1 stops
    // the run) and reads the record; `routine` names the sums in messages.
    SlotWeights(const SphereShape& s, const PolarizabilityPair& pair, const std::string& routine);
    // Whether any pair is summed at all.
    bool any() const { return weights_.has_value(); }
    // Fills c and b for the slot: index (J' - 1) + nstates (N' - 1).
    void fill(const SpinSlot& slot, const SlotSpins& spins, std::vector<double>& c, std::vector<double>& b);
    int nstates() const { return nstates_; }
    int warnings() const { return weights_ ? weights_->reported() : 0; }

private:
    const SphereShape& s_;
    const PolarizabilityPair& p_;
    int nstates_ = 0;
    std::optional<lrt_setup::BandPairWeights> weights_;
};

}  // namespace responsesums::detail
