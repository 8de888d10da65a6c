// A model-DMFT set-up as the DMFT window's controls hold it: numbers are the
// texts the user typed, choices are list entries (-1: nothing selected).
// The windows copy their controls into this record and back; the files and
// the database work on the record alone.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kestiva {

// One correlated level: a row of the level table, columns 1 to 6.
struct Level {
    std::string title = "Lev";
    std::string energy = "0.0";
    std::string degeneracy = "2";
    std::string quarter_bandwidth = "0.5";
    std::string conduction_centre = "0.0";  // periodic Anderson model only
    std::string hybridization = "0.0";      // periodic Anderson model only

    bool operator==(const Level&) const = default;
};

enum Model { MODEL_HUB = 0, MODEL_PAM = 1 };
enum Solver { SOLVER_HUB1 = 0, SOLVER_SBMF = 1, SOLVER_IRAT = 2, SOLVER_QMCM = 3 };

// The solvers the model engine runs a DMFT loop with; it stops at once on
// the QMC solver, which it does not have.
constexpr bool solver_available(int solver) {
    return solver == SOLVER_HUB1 || solver == SOLVER_SBMF || solver == SOLVER_IRAT;
}
enum Symmetry { SYMMETRY_SUN = 0, SYMMETRY_CRF = 1 };
enum MixingFunction { MIX_DELTA = 0, MIX_SIGMA = 1 };
enum Mixing { MIXING_NONE = -1, MIXING_LINEAR = 0, MIXING_BROYDEN = 1 };

struct ModelSetup {
    // Section ctrl.
    int model = -1;
    int solver = -1;
    int shape = -1;  // 0: semicircular
    std::string upar, jpar;

    // Section dmft.
    std::string nmsb, obnd, nmsl, temp, nmse, wmin, wmax;
    std::string nitimw = "10", nitrew = "10", epsmdl = "0.0001";
    int mixing_scheme = MIXING_BROYDEN;
    std::string nbroy = "15", mixing = "0.35";
    int mixfun = MIX_DELTA;

    // The solver pages: each solver's own symmetry, and the QMC page's slices
    // and sweeps.
    std::array<int, 4> symmetry{-1, -1, -1, -1};
    std::string ntau, nsweep;

    std::vector<Level> levels;

    bool operator==(const ModelSetup&) const = default;
};

}  // namespace kestiva
