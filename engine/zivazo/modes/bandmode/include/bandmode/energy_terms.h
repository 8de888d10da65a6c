#pragma once
// The total energy of one iteration of the band mode, assembled from its
// terms, printed in its framed block and tested against the previous
// iteration's.

#include <cmath>
#include <iosfwd>
#include <string>
#include <vector>

namespace bandmode {

struct EnergyTerms {
    double band = 0.0;       // E_band: sum of the occupied band energies
    double core = 0.0;       // E_core: core eigenvalue sum
    double potential = 0.0;  // E_pot: density times the input potential
    double coulomb = 0.0;
    double xc = 0.0;
    double hubbard = 0.0;    // LDA+U correction
    double dmft = 0.0;       // DMFT correction

    // The kinetic energy follows from the eigenvalue sums: the band and core
    // energies hold the kinetic plus the potential energy of the states.
    double kinetic() const { return (core - potential) + band; }
    // Summed in this order, so that a repeated evaluation is bit-identical.
    double total() const { return (((coulomb + kinetic()) + xc) + hubbard) + dmft; }
};

// The eleven lines of the block, each beginning with one blank.
std::vector<std::string> energy_block(const EnergyTerms& e);

// The six lines of the tight-binding loop's block (band energy, the LDA+U
// and DMFT corrections and their total).
std::vector<std::string> tight_binding_energy_block(double band, double hubbard, double dmft);

// The convergence test of the Energy step against the total energy of the
// previous iteration (0 before the first).
class TotalEnergyTest {
public:
    explicit TotalEnergyTest(double epstot) : epstot_(epstot) {}
    // Prints the block on `log` (and the TOTAL line on standard output as
    // well when `log` is not it), then returns whether |E - previous| <=
    // epstot and keeps E as the previous value.  A term or total that is not
    // finite ends the run naming the Energy step and the term: it must
    // never reach a convergence test or a file.
    bool check(const EnergyTerms& e, std::ostream& log, bool log_is_standard_output);
    double previous() const { return previous_; }
    // The change of the total energy at the last check; NaN until two
    // checks were made.
    double change() const { return change_; }
    double epstot() const { return epstot_; }

private:
    double epstot_;
    double previous_ = 0.0;
    double change_ = std::nan("");
    int checks_ = 0;
};

}  // namespace bandmode
