#pragma once
// CHI_SETLOC_PAIR, the pailoc branch of the SetLoc step: the pairing data of
// every q-point summed (unweighted), averaged over the point group and
// written as PAIFILE 0, and the spin-fluctuation coupling constants from it:
// specific-heat, superconducting and transport lambdas on the run output, a
// table per pairing symmetry, the channel lambdas and the transport lambda
// against temperature in two side files.

#include "flex/flx_symq.h"
#include "flex/pairing_file.h"
#include "taskfiles/frequency_mesh.h"

#include <complex>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace flex {

struct PairLocalInputs {
    int nq = 0;                 // the q-points of the list
    int lwave = 0, nspin = 1;
    taskfiles::ChiMesh chi;     // omega, derivative factor, step
    int nomgchi = 0;
    std::function<std::filesystem::path(int iq)> paifile;  // PAIFILE of q index iq
    std::vector<SymOperation> ops;                          // the point group
    std::filesystem::path channel_file;      // the channel lambdas, one line per channel index
    std::filesystem::path temperature_file;  // lambda_tr(T), T = 0..1000 K
};

struct PairLambdas {
    std::complex<double> specific_heat, superconducting, transport;
    std::vector<std::complex<double>> channel;  // Lam(I; s1..s4), I fastest, then s1 .. s4
    std::vector<double> transport_of_T;         // T = 0..1000 K
};

// The two side files of a pailoc run, named after the project: the channel
// lambdas "<project>.lsf" and the transport lambda against temperature
// "<project>.ltr".
std::pair<std::filesystem::path, std::filesystem::path> pairing_side_files(const std::string& project);

// Int[P] = int P(w) / |w| dw over the chi mesh (Simpson's rule in the mesh
// variable, the derivative factor as Jacobian; a point at w = 0 adds nothing).
std::complex<double> coupling_integral(const taskfiles::ChiMesh& chi, int nomgchi,
                                       const std::function<std::complex<double>(int n)>& P);

// The whole step.  Every q-point's norms must be those of the first
// (within 1e-6): sums of pairing data made with other bands stop the run
// naming the file.
PairLambdas CHI_SETLOC_PAIR(const PairLocalInputs& in);

}  // namespace flex
