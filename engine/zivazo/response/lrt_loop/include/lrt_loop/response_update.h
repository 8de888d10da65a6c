#pragma once
// LRT_NEWDRO and LRT_NEWDPS: the end of a response iteration for the sphere
// and the interstitial part of every pair's first-order density.  Before
// the loop (iteration 0) they put the pair's record sets into the state the
// start mode asks for; after an iteration they measure the change of the
// density, choose the mixing weights (spheres), mix output and input
// linearly where the Broyden stage does not, store the next input density,
// and (interstitial) report, switch off converged pairs and give the run's
// convergence flag.

#include "lrt_loop/density_update.h"
#include "lrt_loop/mixing_weights.h"
#include "lrt_loop/response_pair.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lrt_chi {

// What the start-up pass does with a pair's record sets: the main file
// (input density D, parts T and G) and the working file (density D).
enum class StartHandling {
    none,
    copy_working_to_main,   // main D = T = working D, G kept
    clear_both,             // both files initialised
    clear_working_copy_main,// working initialised, then working D = main D
    interpolate,            // stored q-points give the start density
    clear_working,          // working file initialised
    move_to_t,              // main T = working D, main D = 0
    update_difference,      // main T = working D − main T, working D = main D
};

// The start-up row of a pair by scheme (lrt_scf::Scheme), iteration and start mode.
StartHandling start_handling(int scheme, int iter, int mode);

using PairKey = std::pair<int, int>;

// The record sets of one part (spheres or interstitial) of every pair.
class ResponseRecords {
public:
    virtual ~ResponseRecords() = default;
    virtual void start(int my, int iptb, StartHandling h) = 0;
    virtual void read_input(int my, int iptb, ResponsePair& p) = 0;   // part D of the main file
    virtual void read_output(int my, int iptb, ResponsePair& p) = 0;  // the working file
    virtual void write_input(int my, int iptb, const ResponsePair& p) = 0;  // part D of both files
};

struct UpdateInputs {
    const lrt_scf::ResponseGeometry* geo = nullptr;
    lattice::Vec3 q{};
    int nptb = 1, my_lowest = 2, my_highest = 2;
    std::map<PairKey, int>* activity = nullptr;  // ActivityCounter (the interstitial step changes it)
    std::map<PairKey, MixingSettings>* mixing = nullptr;
    std::function<double(int my, int iptb, int my1, int iptb1)> coupling;
    // The screened sphere moments of a pair (j = 1..4, atom, spin; 0-based).
    std::function<lrt_scf::cplx(int my, int iptb, int j, int atom, int spin)> screened;
    // Interstitial part: mesh, plane waves, point classes, accuracy "epsrho".
    const density::MeshGeometry* mesh = nullptr;
    const scfsetup::PlaneWaves* pw = nullptr;
    std::span<const int> point_class;
    std::function<double(int my, int iptb)> eps;
    std::vector<std::string> sort_name;
    std::function<char(int my)> letter;
    std::function<double(int my, int iptb)> admixb;  // the Broyden mixing value, for the report
};

// The deviation tables the two steps share.  `residual` holds, for the
// pairs the Broyden stage was to mix, the sphere density measure of the
// iteration's output against its input before that stage replaced the
// output (LRT_RESIDUALS).
struct UpdateTables {
    std::map<PairKey, SphereDeviations> sphere;
    std::map<PairKey, Deviation> residual;
};

// The sphere density measure of the output (the working file) against the
// input of every active pair whose Broyden stage is on, kept in
// tables.residual.  Called before the Broyden stage writes its next density
// over the output: the change that LRT_NEWDRO measures afterwards is then
// the step of that stage, which can fall by orders of magnitude in one
// iteration far from the fixed point, and a pair is taken as converged only
// when its output also agrees with its input.
void LRT_RESIDUALS(const UpdateInputs& in, ResponseRecords& files, UpdateTables& tables);

// iconv is set false; mode is the start mode (module data).
void LRT_NEWDRO(int iter, int mode, const UpdateInputs& in, ResponseRecords& files, MixingWeights& weights,
                UpdateTables& tables, bool& iconv);

// Sets iconv true when no pair is left active; mode becomes 2 after
// iteration 1.  Start modes 4 and 5 return at once after iteration 0.
void LRT_NEWDPS(int iter, int& mode, const UpdateInputs& in, ResponseRecords& files, const UpdateTables& tables,
                bool& iconv);

}  // namespace lrt_chi
