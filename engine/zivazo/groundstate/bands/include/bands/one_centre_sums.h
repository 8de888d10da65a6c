#pragma once
// The contribution of the eigenstates of one k-point to the one-centre
// density matrices of every atom, the l-resolved band sums of every sort
// and the panel totals.

#include "bands/band_scratch.h"
#include "bands/lmto_bands.h"
#include "engine/memory_book.h"

#include <functional>

namespace potpar {
struct OrbitalSetup;
struct ParameterArrays;
}  // namespace potpar

namespace bands {

// LIB_BANDLSUM: LW(l, sort, k1, k2) of eigenstate j, orbital spin sigma.
using BandLSum = std::function<void(BandArray<cplx>& lw, int state, int sigma, int ik, int ipan)>;

// LIB_BANDLSUM over the coefficients CLMB, CLMV of the current k-point in
// `a` and the sphere overlaps of the parameter stage.  The three objects
// must outlive the returned function.
BandLSum band_lsum(const potpar::OrbitalSetup& setup, const potpar::ParameterArrays& arrays, const BandPassArrays& a);
// The same over the head and tail coefficients of one point held apart
// from the band arrays (shaped as CLMB and CLMV).
BandLSum band_lsum(const potpar::OrbitalSetup& setup, const potpar::ParameterArrays& arrays, const BandArray<cplx>& clmb,
                   const BandArray<cplx>& clmv);

struct OneCentreSettings {
    int run_level = 3;
    int hub_scheme = 0;
    int norbs = 1;
    std::vector<int> ibot, itop;           // per panel
    std::vector<std::vector<double>> wkpt;  // per panel, per k-point
};

class GatheredOneCentreProducts;

struct OneCentreInputs {
    const OneCentreSettings* settings = nullptr;
    const PanelBasis* basis = nullptr;
    BandScratchFiles* scratch = nullptr;
    potpar::RecordFile* window_records = nullptr;  // unit 15, mode 1
    potpar::RecordFile* all_records = nullptr;     // unit 11, mode 2
    BandLSum lsum;
    // The work of the sums (each atom's product, the threads' factors) is
    // charged on it while a point is summed; null: not counted.
    engine::MemoryBook* memory = nullptr;
};

// What one k-point adds to the sums, made before it is added: each atom's
// product of the point's weighted coefficients per block of spins, and
// each summed state's l-resolved sums.  None of it is a sum over
// k-points, so the terms of several points can be made side by side and
// then added in k-point order, as the points summed one by one add them.
struct OneCentreTerms {
    struct Block {
        int kind = 1, spin = 1;
        std::vector<std::vector<cplx>> products;  // by atom; empty for an atom without sums
    };
    struct State {
        int bp = 0, sigma = 1;
        double w = 0.0, wf = 0.0;
    };
    bool made = false;
    std::size_t nblocks = 0;    // the blocks made; those after them are kept for their storage
    std::vector<Block> blocks;
    std::vector<State> states;
    std::vector<BandArray<cplx>> lws;  // by state; more may be kept from an earlier point
    std::size_t bytes() const;
};

// The terms of point ik of panel ipan from its head and tail coefficients
// `clmb`, `clmv` (shaped as the band arrays'; the weights and energies are
// read from `a`).  `lsum` makes the l-resolved sums of those coefficients.
// in.memory is not read: the products and each thread's factors are held
// on `held` while they are made, when given.  Nothing is written outside
// `t` (and `held`), so points may be made on several threads at once, each
// with its own `lsum`.
// With `gathered` the products are not made: the point's columns go there,
// and `t` holds no blocks.
void one_centre_terms(int ik, int ipan, int mode, const BandPassArrays& a, const BandArray<cplx>& clmb,
                      const BandArray<cplx>& clmv, const OneCentreInputs& in, const BandLSum& lsum, OneCentreTerms& t,
                      engine::MemoryHold* held = nullptr, GatheredOneCentreProducts* gathered = nullptr);
// Adds terms made by one_centre_terms to the density records and to
// TOSMAT, TOSMOM and TOSPAN of `a`.
void add_one_centre_terms(int ik, int ipan, int mode, BandPassArrays& a, const OneCentreInputs& in, const OneCentreTerms& t);

// The density-matrix products of the points of one list (a panel's band
// mesh, or the window bands' re-accumulation), gathered over the points:
// each point's weighted columns wait, by block of spins, atom and sign of
// weight, until a batch of them is full; a batch is multiplied into the
// atom's kept product, and the kept products go to the density records
// once, at the flush.  A cell of one or two atoms has a few states a point
// on a basis of a hundred orbitals: a product of each point alone is
// narrow, and the records would take an addition a point.  The batches
// follow the points and their states alone, whatever the number of threads.
class GatheredOneCentreProducts {
public:
    struct Slot {
        std::size_t n = 0;       // the atom's rows (heads and tails of every tail energy)
        bool hermitian = true;   // the partner is the state itself: the upper triangle of d is made
        bool made = false;       // d holds products (else it is stale and overwritten)
        std::vector<cplx> d;     // n x n
        // Hermitian: the columns sqrt|w| conj(x) of positive and of negative
        // weight; otherwise the first and the second factors of a pair.
        std::vector<cplx> pending[2];
    };
    // The slots of block (kind, spin) of every atom, for the points of panel
    // ipan in `mode`; the points of another list before a flush stop the run.
    std::vector<Slot>& block(int kind, int spin, int natom, int ipan, int mode);
    // `count` columns of `n` rows, the first `positive` of positive weight.
    void add_columns(Slot& slot, std::size_t n, const cplx* x, int positive, int count) const;
    // `count` pairs of columns of `n` rows: d += x1 x2^T.
    void add_pairs(Slot& slot, std::size_t n, const cplx* x1, const cplx* x2, int count) const;
    // The kept products added to the density records, and the slots emptied.
    void flush(const OneCentreInputs& in);
    bool empty() const { return blocks_.empty(); }
    std::size_t bytes() const;

private:
    struct Block {
        int kind = 1, spin = 1;
        std::vector<Slot> atoms;
    };
    static void multiply(Slot& slot, int side);
    std::vector<Block> blocks_;
    int ipan_ = 0, mode_ = 0;
};

// LMTBND(IK, IPAN, MODE).  `unpacked`: in modes 1 and 2 the k-point's
// coefficients are in `a` already (read_coefficients), not read again.
// With `gathered` the point's density-matrix products wait there (the
// l-resolved sums and the panel totals are added at once).
void LMTBND(int ik, int ipan, int mode, BandPassArrays& a, const OneCentreInputs& in, bool unpacked = false,
            GatheredOneCentreProducts* gathered = nullptr);

}  // namespace bands
