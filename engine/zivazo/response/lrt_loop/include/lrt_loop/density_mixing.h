#pragma once
// MIXDBRD: Broyden mixing of the first-order density of every perturbation
// pair.  The sphere components up to the pair's Broyden l limit and the
// whole interstitial, as total and spin difference (and the second orbital
// channel), form one vector per pair; the pair's first-order local matrices
// take the same combination of their history.  Pairs coupled by symmetry
// (the coupling table) are mixed as one: their vectors are joined into one
// vector with one history, so that every pair of the set takes the same
// combination of its own history, as the equal linear weights of coupled
// pairs do.  Separate histories would give each pair coefficients of its
// own and carry the next input out of the symmetric relation between the
// pairs that the pass's symmetrised output keeps.  Call code 1 at the start
// of an iteration starts (or restarts) a history from the entering density,
// code 2 at its end mixes the iteration's output into the next input.

#include "lrt_loop/response_pair.h"

#include "lrt_scf/coulomb.h"
#include "lrt_scf/response_broyden.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lrt_chi {

// The LRTFILE's Broyden settings of a pair: the l limit ("lbroy"; the
// density updates read −1 as "mix linearly"), the start ("ibroy": Broyden
// runs in iterations after it), α ("admixb") and the step counter MTER.
struct PairBroyden {
    int lbroy = -1;
    int ibroy = 0;
    double admixb = 0.5;
    int mter = 0;
};

// The working DROFILE and DPSFILE of a pair (part D: sphere and
// interstitial density, first-order local matrices).
class PairDensityFiles {
public:
    virtual ~PairDensityFiles() = default;
    virtual void read_density(int my, int iptb, ResponsePair& p) = 0;
    virtual void write_density(int my, int iptb, const ResponsePair& p) = 0;
};

struct MixingInputs {
    const lrt_scf::ResponseGeometry* geo = nullptr;
    lattice::Vec3 q{};
    int nptb = 1;
    int my_lowest = 2, my_highest = 2;
    std::function<int(int my, int iptb)> activity;  // a pair takes part while > 0
    // Above 1e-6 where pair (my1, iptb1) is coupled by symmetry to (my,
    // iptb); without it every pair is mixed alone.
    std::function<double(int my, int iptb, int my1, int iptb1)> coupling;
    std::function<std::filesystem::path(int my, int iptb)> history_file;
    std::vector<std::string> sort_name;
    std::function<char(int my)> letter;
    std::vector<int> listed;  // plane-wave indices of the listed reciprocal vectors
    const lrt_scf::GroundCharge* ground = nullptr;  // phonon scheme
};

class DensityMixing {
public:
    // nbroy: the history length K; a history restarts once MTER reaches K − 1.
    explicit DensityMixing(int nbroy) : nbroy_(nbroy), broyden_(nbroy) {}

    // settings: the pair tables, changed here (l limit, MTER).
    void MIXDBRD(int iter, int callcode, const MixingInputs& in, std::map<std::pair<int, int>, PairBroyden>& settings,
                 PairDensityFiles& files);

    const lrt_scf::ResponseBroyden& broyden() const { return broyden_; }
    // The bytes of the arrays of the pairs the last call worked on, kept
    // for the next.
    std::size_t work_bytes() const;

private:
    using PairKey = std::pair<int, int>;
    struct PairState {
        int saved_lbroy = -1;
        bool restart = true;
        std::vector<std::vector<lrt_scf::cplx>> local_history;  // slots 0..K of the local matrices
        std::vector<std::pair<int, int>> members;               // the set whose history this pair leads
    };
    // The active pairs in loop order, as sets coupled by symmetry (each in
    // loop order; its first pair holds the set's history).
    static std::vector<std::vector<PairKey>> coupled_sets(const MixingInputs& in);
    void process(const std::vector<PairKey>& set, int callcode, int m, const MixingInputs& in,
                 std::map<PairKey, PairBroyden>& settings, PairDensityFiles& files);
    void report(int my, int iptb, int m, const PairKey& lead, const MixingInputs& in, ResponsePair& p);

    int nbroy_;
    lrt_scf::ResponseBroyden broyden_;
    std::map<std::pair<int, int>, PairState> pairs_;
    std::vector<ResponsePair> work_;
    lrt_scf::CoulombState coulomb_;
};

}  // namespace lrt_chi
