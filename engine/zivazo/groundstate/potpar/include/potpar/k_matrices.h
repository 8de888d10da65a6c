#pragma once
// The sphere parts of the Hamiltonian and overlap of a k-point: one-centre
// records and overlap parameters combined with the structure constants,
// plus the envelope term through SKDOT where the two tail energies agree.

#include "potpar/basis_positions.h"
#include "potpar/one_centre_records.h"
#include "potpar/parameter_arrays.h"
#include "potpar/structure_constants.h"

#include "engine/memory_book.h"

#include <vector>

namespace potpar {

// Matrices of order nspin·nlmto, column-major, Hermitian after the call.
struct KMatrices {
    int n = 0;
    std::vector<cplx> HAMK, OVLK;
    void clear(int order) {
        n = order;
        HAMK.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), cplx{});
        OVLK.assign(HAMK.size(), cplx{});
    }
    cplx& h(int r, int c) { return HAMK[static_cast<std::size_t>(r) + static_cast<std::size_t>(n) * static_cast<std::size_t>(c)]; }
    cplx& o(int r, int c) { return OVLK[static_cast<std::size_t>(r) + static_cast<std::size_t>(n) * static_cast<std::size_t>(c)]; }
};

// What BND_KMATS combines with the structure constants, per spin block,
// bra spin and pair of tail energies (b, s1, k1, k2): the one-centre blocks
// laid out over the tail rows of all atoms and the overlap parameters, with
// the bra and ket orbitals.  None of it depends on the k-point, so a panel
// makes it once and keeps it when all of it fits in `max_bytes`; otherwise
// each pair is made from the records when it is needed.
class KMatrixOneCentre {
public:
    struct Orbital {
        int atom, L, l, pos;
    };
    // The non-zero elements of a matrix by lines (columns or rows): line j
    // holds index[start[j]..start[j+1]) with their values.  The one-centre
    // blocks couple few (L, L') over the tail rows of a site, so products
    // with them run over these elements only.
    struct SparseLines {
        std::vector<int> start, index;
        std::vector<cplx> value;
        // Lines of a dense column-major rows×cols matrix: its columns, or
        // its rows when by_rows.
        static SparseLines of(const std::vector<cplx>& dense, std::size_t rows, std::size_t cols, bool by_rows);
        std::size_t bytes() const { return sizeof(int) * (start.size() + index.size()) + sizeof(cplx) * value.size(); }
    };
    struct Pair {
        int s1 = 0, s2 = 0, k1 = 0, k2 = 0;
        bool equal = false;  // equal (or conjugate) tail energies and spins: the SKDOT term enters
        std::vector<Orbital> bra, ket;
        // Over the tail rows T of all atoms: JJ and oJJ by columns (T×T), JH
        // and oJH by columns (T×ket), HJ and oHJ by rows (bra×T).
        SparseLines JJ, JH, HJ, oJJ, oJH, oHJ;
        std::vector<cplx> h0, o0;  // bra×ket, the one-centre HH and overlap
        // The matrices take the elements on and below their diagonal only:
        // of ket column q, the bra rows from_row[q] on (the bra positions
        // rise with the row).  A pair entirely above the diagonal adds nothing.
        std::vector<int> from_row;
        bool below_diagonal() const { return !from_row.empty() && static_cast<std::size_t>(from_row.front()) < bra.size(); }
        std::size_t bytes() const;
    };
    KMatrixOneCentre(const StageContext& ctx, OneCentreRecords& records, const BasisPositions& basis, int ipan,
                     std::size_t max_bytes);
    static Pair make_pair(const StageContext& ctx, OneCentreRecords& records, const BasisPositions& basis, int ipan,
                          int b, int s1, int k1, int k2);
    // Pair number n in the order b, s1, k1, k2 (k2 fastest); null when not kept.
    const Pair* kept(std::size_t n) const { return n < kept_.size() ? &kept_[n] : nullptr; }
    // Every pair kept: BND_KMATS then reads no records, and points on
    // different threads may share the object (each with its own Work).
    bool kept_whole() const { return kept_.size() == pairs_; }
    OneCentreRecords& records() const { return *records_; }
    int panel() const { return ipan_; }
    int nlmto() const { return nlmto_; }

    // BND_KMATS's work arrays, the same size at every k-point of the panel:
    // per tail energy the structure constants over the tail rows and their
    // conjugate transpose, and the products of one pair.
    struct Work {
        std::vector<std::vector<cplx>> S, Sh;
        std::vector<cplx> ho, w;
    };
    Work& work() const { return work_; }
    // The kept pairs and the work arrays go on `book` as they are now.
    void account(engine::MemoryBook* book) const;

private:
    mutable Work work_;
    mutable engine::MemoryHold held_;
    OneCentreRecords* records_;
    int ipan_, nlmto_;
    std::vector<Pair> kept_;
    std::size_t pairs_ = 0;
};

// Adds to the matrices (which hold the interstitial part of the k-point).
void BND_KMATS(const StageContext& ctx, OneCentreRecords& records, const StructureConstants& s,
               const BasisPositions& basis, KMatrices& m, int ipan);
void BND_KMATS(const StageContext& ctx, const KMatrixOneCentre& one_centre, const StructureConstants& s,
               const BasisPositions& basis, KMatrices& m, int ipan);
// The same in the caller's work arrays, with nothing put on the book.
void BND_KMATS(const StageContext& ctx, const KMatrixOneCentre& one_centre, const StructureConstants& s,
               const BasisPositions& basis, KMatrices& m, int ipan, KMatrixOneCentre::Work& work);

}  // namespace potpar
