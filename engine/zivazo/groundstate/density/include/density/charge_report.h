#pragma once
// The input/output charge and moment report of an iteration: mode 1 keeps
// the values of the density that entered the iteration, mode 2 computes
// those of the output density and prints both.

#include "density/multipoles.h"

#include <optional>
#include <string>
#include <vector>

namespace density {

struct ChargeReportInputs {
    const Layout* layout = nullptr;
    const scfsetup::RadialMeshes* meshes = nullptr;
    std::vector<std::string> NAME;     // per sort, 10 characters
    std::vector<double> SMT, SASA;     // per sort
    double VCELL = 1.0, FILL = 0.0, ZVTOT = 0.0;
    bool exponent_form = false;        // E14.7 instead of G14.7 (the older engine's listing)
};

class ChargeReport {
public:
    // SCF_CHGREPORT.  Mode 2 before any mode 1 of the run prints the output
    // values with blank input columns, never values of another run.
    void SCF_CHGREPORT(const ChargeReportInputs& in, const DensityArrays& d, const Moments& m, int mode);

private:
    struct Values {
        std::vector<cplx> q;                      // per atom
        std::vector<std::array<cplx, 3>> moment;  // per atom, k = −1, 0, +1
        double qint = 0.0, qneu = 0.0;
    };
    static Values values_of(const ChargeReportInputs& in, const DensityArrays& d, const Moments& m);
    std::optional<Values> input_;
};

}  // namespace density
