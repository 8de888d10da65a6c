#pragma once
// The charge and spin mixing weights of each perturbation pair of the
// response loop, chosen at the end of every iteration: the fixed high-l
// weight when a Broyden stage mixes the low moments; otherwise a secant
// step on a scalar measure of the pair's screened sphere moments, clamped
// to bounds that are halved whenever the sphere density change of that
// part stops decreasing; pairs coupled by symmetry then share the smaller
// weights.

#include <array>
#include <complex>
#include <functional>
#include <map>
#include <span>
#include <utility>

namespace lrt_chi {

struct PartWeights {
    double weight = 0.5;
    double lower = 0.5, upper = 0.5;
    double initial = 0.5;
    int start_rule = 0;
};

// MixingSettings of a pair.
struct MixingSettings {
    int lbroy = -1;
    double admixh = 0.5;  // both weights when lbroy >= 0
    PartWeights charge, spin;
};

class MixingWeights {
public:
    // Steps 1-4 for one pair at the end of iteration iter (1 or more):
    // deviation holds the sphere parts of DensityDeviation (charge, x, y,
    // z); screened(j, atom, spin), j = 1..4, are the pair's screened sphere
    // moments of orbital component 1 (atoms and spins 0-based).
    void weigh(int my, int iptb, int iter, int startmode, int natom, int nspin, int norbs,
               const std::array<std::complex<double>, 4>& deviation,
               const std::function<std::complex<double>(int j, int atom, int spin)>& screened, MixingSettings& s);

    // Step 5 over the pairs (IPTB outer, MY inner): an active pair and any
    // pair whose coupling entry exceeds 1e-6 both take the smaller weights.
    static void couple(int my_lowest, int my_highest, int nptb, const std::function<int(int my, int iptb)>& activity,
                       const std::function<double(int my, int iptb, int my1, int iptb1)>& coupling,
                       std::map<std::pair<int, int>, MixingSettings>& settings);

    // Whether any damping or secant history exists (none while every pair
    // has a Broyden stage).
    bool has_history() const { return !charge_damp_.empty() || !spin_damp_.empty() || !secant_.empty(); }

private:
    struct Damping {
        double current = 0.0, previous = 0.0;
    };
    // The scalar iteration of one part: previous input xp, input x and
    // previous output yp.  x starts at 0: the first iteration's update
    // reads it before anything has set it.
    struct Secant {
        double xp = 0.0, x = 0.0, yp = 0.0;
    };
    static void damp(Damping& d, double v, int iter, PartWeights& w);
    static void secant(Secant& h, double y, int iter, PartWeights& w);

    std::map<std::pair<int, int>, Damping> charge_damp_, spin_damp_;
    std::map<std::pair<int, int>, std::array<Secant, 2>> secant_;
};

}  // namespace lrt_chi
