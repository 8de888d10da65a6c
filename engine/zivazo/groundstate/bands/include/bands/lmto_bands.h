#pragma once
// The band problem of one k-point of one energy panel: the Hamiltonian and
// overlap of the LMTO basis are checked, cleaned and symmetrised, the
// generalised eigenproblem is solved spin block by spin block, and the
// eigenvectors become the coefficient sets of the basis heads, their
// screened form and the one-centre expansion of the tails.

#include "bands/band_arrays.h"
#include "bands/translation_blocks.h"
#include "engine/memory_book.h"
#include "lattice/vec3.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace engine {
class MemoryBook;
}
namespace potpar {
class RecordFile;
}

namespace bands {

// The basis of one panel: which orbitals belong to it and where they sit
// in the Hamiltonian.
struct PanelBasis {
    int natom = 0;
    int nkapp = 1;
    int nspin = 1;
    std::vector<int> is;     // sort of each atom, from 1
    std::vector<int> lmaxb;  // per sort
    std::vector<int> lmaxt;  // per sort
    int nlmb = 1;            // lm extent of `iorb`
    int lmax = 0;            // l extent - 1 of `lbasis`
    // IORB(lm, atom, ikap, spin): the row from 1 (0: not in the basis).
    std::vector<int> iorb;
    // LBASIS(l, atom, ikap).
    std::vector<std::uint8_t> lbasis;

    void resize(int natom_, int nkapp_, int nspin_, int lmax_);
    int& row(int lm, int atom, int ikap, int spin) {
        return iorb[static_cast<std::size_t>((lm - 1) + nlmb * ((atom - 1) + natom * ((ikap - 1) + nkapp * (spin - 1))))];
    }
    int row(int lm, int atom, int ikap, int spin) const {
        return iorb[static_cast<std::size_t>((lm - 1) + nlmb * ((atom - 1) + natom * ((ikap - 1) + nkapp * (spin - 1))))];
    }
    bool in_basis(int l, int atom, int ikap) const {
        return l <= lmax && lbasis[static_cast<std::size_t>(l + (lmax + 1) * ((atom - 1) + natom * (ikap - 1)))] != 0;
    }
    void set_basis(int l, int atom, int ikap, bool on) {
        lbasis[static_cast<std::size_t>(l + (lmax + 1) * ((atom - 1) + natom * (ikap - 1)))] = on ? 1 : 0;
    }
    int sort(int atom) const { return is[static_cast<std::size_t>(atom - 1)]; }
    int lmaxb_of(int atom) const { return lmaxb[static_cast<std::size_t>(sort(atom) - 1)]; }
    int lmaxt_of(int atom) const { return lmaxt[static_cast<std::size_t>(sort(atom) - 1)]; }
};

// Orbitals of the correlated shells and the potential parameters that
// project the bands on them (used by the DMFT schemes only).
struct CorrelatedProjection {
    std::vector<int> corrat;              // per atom: non-zero when correlated
    std::vector<std::vector<int>> corrl;  // per atom and l
    int ncorb = 0;
    // POTPA, POTPB (l, sort, ikap, spin) and POTPR (l, sort).
    std::function<cplx(int l, int sort, int ikap, int spin)> potpa, potpb;
    std::function<double(int l, int sort)> potpr;
};

struct BasisNames;

struct LmtbndSettings {
    int norbs = 1;
    int lmtorep = 1;     // 1 bare, 2 screened, 3 rspace
    int hub_scheme = 0;  // above 2: a DMFT scheme
    int psiflag = 0;
    int pskflag = 0;
    double epsmach = 1e-15;
    std::vector<int> nk, nkw, ibot, itop;  // per panel
    // Bands per spin of panel 1 whose eigenvectors and coefficients are
    // formed, the lowest ones (0: all).  Only honoured where no record or
    // projection of all bands is asked for.
    int vectors = 0;
    const std::function<cplx(int l, int sort, int ikap, int ipan)>* alpha = nullptr;  // screening constants
    const CorrelatedProjection* correlated = nullptr;
    // The self-consistent pass: a state it sums (bands up to the panel's
    // window top) whose orbitals cancel beyond kCancellationBound stops the
    // run, the sort, l and tail energies named from these names (see
    // dependent_orbitals.h).  Null: the passes of tasks, which keep the
    // Cholesky warning alone.
    const BasisNames* dependence_names = nullptr;
};

// The record files the band problem writes (units 57, 14, 15 and 11); each
// may be absent when the run does not need it.
struct LmtbndRecords {
    potpar::RecordFile* eigenvectors = nullptr;  // 57
    potpar::RecordFile* projections = nullptr;   // 14
    potpar::RecordFile* window = nullptr;        // 15 (psi)
    potpar::RecordFile* all_bands = nullptr;     // 11 (psk)
};

// The coefficient record of bands b1..b2 (units 15 and 11), CLMB, CLMBD and
// CLMV in turn, each looping band, spin, [orbital spin], tail energy, atom,
// orbital, put back into the arrays by the passes that re-read it.
void unpack_coefficients(BandPassArrays& a, const PanelBasis& basis, int norbs, int b1, int b2,
                         std::span<const cplx> record);
std::size_t coefficient_record_length(const PanelBasis& basis, int norbs, int nbands);
// Record ik of `f` (bands b1..b2) unpacked into CLMB, CLMBD and CLMV, read
// straight into them.  `keep`: the file keeps a copy for a second read of
// the same record (a reader that takes each record once leaves it out).
void read_coefficients(potpar::RecordFile& f, int ik, BandPassArrays& a, const PanelBasis& basis, int norbs, int b1,
                       int b2, bool keep = true);
// Record ik of `f` in the same layout, from coefficients held elsewhere:
// `run`(block, atom, ikap, orbital spin, band-spin index) gives the first
// of the atom's orbitals of block 0 (CLMB), 1 (CLMBD) or 2 (CLMV).
void write_coefficients(potpar::RecordFile& f, int ik, const PanelBasis& basis, int nspin, int norbs, int b1, int b2,
                        const std::function<const cplx*(int block, int at, int ikap, int c, int j)>& run);
// The same layout as pieces appended to `pieces` (a record made of more
// than this layout).
void append_coefficient_pieces(const PanelBasis& basis, int nspin, int norbs, int b1, int b2,
                               const std::function<const cplx*(int block, int at, int ikap, int c, int j)>& run,
                               std::vector<std::span<const cplx>>& pieces);

// The work of making one point's band coefficients: the basis rows of a
// tail energy and spin, Z on those rows, and the products.
struct CoefficientWork {
    std::vector<int> list_lm, list_atom, list_row;
    std::vector<cplx> zk, sv, out;
    std::size_t bytes() const;
};

// One k-point's eigenproblem made ready to be solved beside those of other
// points: its checked and cleaned matrices, then the solution the solve
// leaves.  Each point has its own, so that the solves share nothing.
struct StagedProblem {
    int ik = 0, ipan = 0, mode = 0;
    int n = 0;  // order of the problem
    lattice::Vec3 k{};
    std::vector<cplx> h, o;            // checked Hamiltonian and overlap (n x n)
    std::vector<cplx> hb, ob, ob_split;  // per block work
    std::vector<double> eb;
    TranslationBlocks::Work translation_work;
    // The solution: energies (blocks interleaved), eigenvectors (n x n, the
    // layout of ZMAT), whether a block needed the Lowdin fallback, and the
    // first block (from 1) without a solution (0: none).
    std::vector<double> e;
    std::vector<cplx> z;
    std::vector<double> diagonal;  // the checked overlap's diagonal, which the solve does not keep
    bool fallback = false;
    int failed_block = 0;
    // With `coefficients` set (a point of the band mesh, mode 0), the
    // point's CLMB, CLMBD and CLMV, shaped as the band arrays' up to the
    // states it forms (formed_states) and made by stage_coefficients;
    // BND_LMTBND takes them, shape and all, for the band arrays'.
    bool coefficients = false;
    BandArray<cplx> clmb, clmbd, clmv;
    std::size_t bytes() const;
};

class LmtBandSolver {
public:
    LmtBandSolver(const LmtbndSettings& settings, engine::MemoryBook* memory = nullptr)
        : s_(settings), memory_(memory), held_(memory) {}

    // BND_LMTBND(IK, IPAN, MODE) on the panel arrays of `a` (HMAT, OMAT and
    // SKV of the k-point filled).  A k-point whose eigenproblem cannot be
    // solved stops the run naming it.  With `staged` the eigenproblem was
    // solved already (stage, solve_staged): its solution is taken instead.
    void BND_LMTBND(int ik, int ipan, int mode, BandPassArrays& a, const PanelBasis& basis,
                    const LmtbndRecords& records = {}, StagedProblem* staged = nullptr);

    // The checks of BND_LMTBND on HMAT and OMAT of `a` (their reports
    // printed here), the cleaned matrices kept in `p` for solve_staged; the
    // translations of the next k-point as set_translations left them.
    void stage(int ik, int ipan, int mode, const BandPassArrays& a, StagedProblem& p) const;
    // The same on a point's own matrices (order n, as HMAT and OMAT hold
    // them) at k, the point the translations are taken at; its reports go
    // to the engine's output of the calling thread.
    void stage(int ik, int ipan, int mode, int n, std::span<const cplx> hmat, std::span<const cplx> omat,
               const lattice::Vec3& k, StagedProblem& p) const;
    // The eigenproblem of `p`, alone: it prints nothing, touches no shared
    // state and books nothing, so that several points solve at once.
    void solve_staged(StagedProblem& p, int nspin) const;
    // The band coefficients of a solved point from its eigenvectors and its
    // SKV (the band arrays' shape, the point's values), into the point's own
    // arrays: like solve_staged, side by side with other points; `a` gives
    // the shapes alone.
    void stage_coefficients(StagedProblem& p, const BandPassArrays& a, const BandArray<cplx>& skv,
                            const PanelBasis& basis, CoefficientWork& work) const;
    // What one staged solve holds in LIB_EIGEN1C's work besides `p`.
    static double staged_work_megabytes(int n, int nspin, int norbs);

    int cholesky_failures() const { return ncholerr_; }
    // The states (the last index of CLMB, CLMBD and CLMV) whose coefficients
    // a problem of order n of panel ipan forms: those above are never made
    // and never read.
    int formed_states(int ipan, int n, int nspin) const {
        return s_.norbs == 1 ? nspin * vector_bands(ipan, n / nspin) : n;
    }

    // The translations that split the eigenproblems of the next k-point, k
    // itself (Cartesian, units of 2π/a); none: every problem solved whole.
    void set_translations(const TranslationBlocks* translations, const lattice::Vec3& k) {
        translations_ = translations;
        k_ = k;
    }

private:
    void check_and_clean(int n, std::span<const cplx> hmat, std::span<const cplx> omat, std::vector<cplx>& h,
                         std::vector<cplx>& o, std::vector<double>& diagonal) const;
    // The spin blocks of H z = e O z, h and o checked (order n); the
    // eigenvectors go into z (leading dimension n), which the caller has
    // cleared where blocks coupling two spins would be.
    void solve_blocks(int ipan, int n, int nspin, const lattice::Vec3& k, std::vector<cplx>& h, std::vector<cplx>& o,
                      std::vector<cplx>& hb, std::vector<cplx>& ob, std::vector<cplx>& ob_split,
                      std::vector<double>& eb, std::vector<double>& e, std::span<cplx> z, bool& fallback,
                      int& failed_block, engine::MemoryBook* memory,
                      TranslationBlocks::Work* translation_work = nullptr) const;
    // The stop of a k-point without a solution.
    void stop_without_solution(int ik, int ipan, int failed_block) const;
    // The stop of the self-consistent pass on a state its nearly dependent
    // orbitals make of garbage (eigenvectors in ZMAT, energies in e_).
    void check_dependence(int ik, int ipan, bool fallback, const BandPassArrays& a, const PanelBasis& basis,
                          std::span<const double> diagonal) const;
    // The Cholesky tally and its warning.
    void count_cholesky(int ik, int ipan, bool fallback);
    void coefficients(int ipan, BandPassArrays& a, const PanelBasis& basis);
    struct CoefficientArrays {
        BandArray<cplx>& CLMB;
        BandArray<cplx>& CLMBD;
        BandArray<cplx>& CLMV;
    };
    // The coefficients from the eigenvectors z (leading dimension ldz, the
    // problem's order) and the point's SKV.
    void make_coefficients(int ipan, int nspin, const cplx* z, std::size_t ldz, const BandArray<cplx>& SKV,
                           CoefficientArrays a, const PanelBasis& basis, CoefficientWork& w) const;
    // Bands per spin of the panel whose vectors are formed.
    int vector_bands(int ipan, int nband) const;
    void projections(BandPassArrays& a, const PanelBasis& basis);
    void write_records(int ik, int ipan, BandPassArrays& a, const PanelBasis& basis, const LmtbndRecords& r);

    const LmtbndSettings& s_;
    engine::MemoryBook* memory_;
    const TranslationBlocks* translations_ = nullptr;
    lattice::Vec3 k_{};
    int ncholerr_ = 0;
    // Work storage kept between k-points: the basis size changes only with
    // the panel.
    std::vector<cplx> h_, o_, hb_, ob_, ob_split_, proj_, record_;
    CoefficientWork coefficient_work_;
    std::vector<std::span<const cplx>> pieces_;  // the coefficient record's runs
    std::vector<double> e_, eb_, diagonal_;
    // The work storage on the book between k-points, as it stands.
    engine::MemoryHold held_;
    double work_megabytes() const;
};

}  // namespace bands
