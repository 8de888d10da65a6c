#pragma once
// The relativistic correction of the local exchange (the exchange of a
// uniform gas of Dirac electrons): near a heavy nucleus the Fermi momentum
// is no longer small against mc, and the exchange energy and potential of
// the Slater form shrink by factors of β = ħk_F/(mc).  The published
// relativistic free-atom tables are computed with it.

namespace xc {

struct RelativisticExchange {
    double energy = 1.0;     // Φ(β): factor on the local exchange energy per particle
    double potential = 1.0;  // R(β) = Φ + βΦ'/4: factor on the local exchange potential
};

// The factors for an unpolarised density n (electrons per bohr³), with the
// engine's speed of light; 1 for n <= 0.
RelativisticExchange relativistic_exchange(double n);

}  // namespace xc
