#pragma once
// The double counting of a Gutzwiller shell, one value per selected
// spin-orbital by the shell's dcount code, its energy, and the energy
// summary of the impurity step.

#include <array>
#include <span>

namespace gutzwiller {

// One selected spin-orbital of the shell.
struct DcOrbital {
    int half = 0;        // 0 for the first 2l+1 basis positions, 1 for the rest
    double D = 0.0;      // level shift of the solver
    double R = 1.0;      // renormalisation factor
    double eimp = 0.0;   // mean-field impurity level
    double oinv = 0.0;   // inverse overlap
    double dhub = 0.0;   // incoming VHUB diagonal
    double n = 0.0;      // occupation
    double vdc = 0.0;    // in: incoming VDBC diagonal; out: the new potential
};

struct DcShell {
    int code = 0;                  // dcount code as the HUBFILE reader stores it
    double U = 0.0, J = 0.0;       // shell averages (J = 0 after a Gutzwiller call)
    double a = 0.5;                // aconst
    std::array<double, 2> n_in{};  // occupation sums of the two halves before the call
    std::array<double, 2> n_imp{}; // the same after it
    double eguz = 0.0;             // energy zero of the static self-energy
};

// Sets every v_dc of the shell and returns the shell's double-counting
// energy.  An unknown code leaves v_dc and adds nothing.
double guz_double_counting(const DcShell& shell, std::span<DcOrbital> orbitals);

struct GuzEnergies {
    double band = 0.0, corr = 0.0, interaction = 0.0, double_counting = 0.0;
    double total() const { return interaction - double_counting - corr + band; }
};

// The seven-line energy block of the run log.
void write_energy_summary(const GuzEnergies& e);

}  // namespace gutzwiller
