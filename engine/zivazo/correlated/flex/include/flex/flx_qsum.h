#pragma once
// The momentum and frequency sum of the FLEX self-energy of one q-point,
// shared by the tight-binding and LMTO twins of the FLEX step: the
// accumulators are cleared, and for every class k of the q-point's k-mesh
// the tetrahedron weights are built, and for every irreducible point j that
// pairs with the class the eigenvector sets are made and each chi frequency
// adds its term (FLX_FLXINT, then FLX_SIGMAQ).  What the sums need from the
// band pass comes in through the callables, so either twin plugs in its own
// eigenvector provider.

#include "flex/flx_arrays.h"
#include "flex/flx_flxint.h"
#include "flex/flx_sigmaq.h"
#include "flex/flx_symq.h"
#include "taskfiles/frequency_mesh.h"

#include <filesystem>
#include <functional>

namespace flex {

struct FlexQSum {
    int iq = 0;
    int nclass = 0;  // classes of the k-mesh reduced for q (NKQ)
    int nkirr = 0;   // irreducible k-points
    std::function<bool(int k, int j)> pairs;    // the pair table entry of (k, j) is not negative
    std::function<int(int k)> element;          // the star element of class k
    std::function<void(int k)> weights;         // FLX_FLXTET for class k
    std::function<void(int j, int k)> vectors;  // CHI_FTBVEC(j, k, iq, 1, 2) or its LMTO twin
    const FlxintInput* interaction = nullptr;
    const SigmaqInput* sigma = nullptr;
};

void sum_q_point(const FlexQSum& s, susceptibility::ChiArrays& chi, FlexArrays& flex);

// After the sum: the sigmai real part rebuilt (FLX_SIGMAKK on every element
// and on the frequency term), the self-energy averaged over the group of q
// and handed record by record to `write_sigma`, the pairing data averaged,
// and PAIFILE written.  The pairing data's norms and velocities are the
// caller's (the density of states and velocities of the band pass).
struct FlexQFinish {
    int iq = 0;
    Vec3 q{};  // zero for q index 0
    const taskfiles::ChiMesh* flx = nullptr;
    int retadv = 2;
    const CorrelatedOrbitals* orbitals = nullptr;
    const std::vector<SymOperation>* ops = nullptr;  // the group of q (all operations for index 0)
    std::function<void(int n, const std::vector<std::complex<double>>&)> write_sigma;
    std::filesystem::path paifile;
    std::vector<double> wchi;
};

void finish_q_point(const FlexQFinish& f, FlexArrays& flex);

}  // namespace flex
