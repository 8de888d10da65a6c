#pragma once
// The plane-wave band sums of a panel kept in memory over its k-points.
//
// The smooth density of the summed bands adds D(g1, g2) = sum over states of
// v(g1) partner(g2) to the plane wave G(g2) - G(g1).  The plane-wave list,
// and so the difference of every pair, is that of the whole pass: the
// scatter is linear and needs doing once, on the sum of D over the k-points.
// The states of each block are multiplied into a kept D, one per plane of
// RHOPLW (spin, orbital part).  Where the partner is the state itself
// (every plane but the spin-off-diagonal one of the two-component case) D
// is Hermitian: its upper triangle is enough, made from the columns scaled
// with sqrt|w|, the states of negative weight subtracted.
//
// The orbital records of unit 19 (AINT, CPLW), sums over the states of
// q(r) c(r2) and q(r) partner(g), are kept in memory as well: read from the
// file at their first use in the panel, added to a block of states at a
// time, and written back at the flush.
//
// flush() must run before anything reads RHOPLW or unit 19 (the panel's
// closing sums) and before the panel's records are removed.

#include "bands/band_arrays.h"
#include "engine/memory_book.h"

#include <cstddef>
#include <span>
#include <vector>

namespace potpar {
class RecordFile;
}

namespace bands {

struct PlaneWaveSumInputs;

// The orbital block of add_orbital_terms, q c^T of no orbitals and ns
// states (q and c as there), into `out` (no x no), made by blocks of rows
// on up to `threads` threads: the same product add_orbital_terms makes.
void orbital_terms_product(std::size_t no, std::size_t ns, const cplx* q, const cplx* c, std::vector<cplx>& out, int threads);

// Whether the orbitals' rows follow each other (rows[x] = rows[0] + x): the
// plane-wave block of add_orbital_terms is then added into the record by
// the product itself, otherwise made apart and added afterwards.
bool rows_follow_each_other(const std::vector<int>& rows);

// The plane-wave block of add_orbital_terms where the rows do not follow
// each other, q partner^T of no orbitals, nph plane waves and ns states (as
// there), into `out` (no x nph), made by blocks of rows on up to `threads`
// threads: the same product add_orbital_terms makes.
void plane_wave_terms_product(std::size_t no, std::size_t nph, std::size_t ns, const cplx* q, const cplx* partner,
                              std::vector<cplx>& out, int threads);

class PlaneWaveBandSums {
public:
    // Adds the states of one block to plane `plane` (0-based (s1 - 1) +
    // nspin (p - 1)) of nph plane waves: psi holds their expansions as
    // columns (nph, w.size()), each state with weight w and the partner
    // conj(psi) psi.
    void add_states(std::size_t plane, std::size_t nph, std::span<const double> w, const cplx* psi);
    // The same with the partner conj(psi) partner, partner shaped as psi.
    void add_pairs(std::size_t plane, std::size_t nph, std::span<const double> w, const cplx* psi, const cplx* partner);

    // The orbital terms of ns states into unit-19 record `record` of `file`
    // (n bands, plane waves 0..ngexp; read from the file at its first use in
    // the panel): AINT(r, r2) += sum of q(r) c(r2) for r2 <= r and CPLW(r, g)
    // += sum of q(r) partner(g), r = rows[o] + 1 of the orbitals o.  q and c
    // are (orbitals, ns), partner (ngexp + 1, ns), a column per state.
    // `orbital`: the product q c^T (orbitals x orbitals) made beforehand by
    // orbital_terms_product, or null: made here.  `plane_wave`: where the
    // rows do not follow each other, the product q partner^T made
    // beforehand by plane_wave_terms_product, or null: made here.
    void add_orbital_terms(potpar::RecordFile& file, long long record, int n, int ngexp, const std::vector<int>& rows,
                           std::size_t ns, const cplx* q, const cplx* c, const cplx* partner, const cplx* orbital = nullptr,
                           const cplx* plane_wave = nullptr);

    // Adds the kept density into RHOPLW, writes the kept records to unit 19
    // and starts empty.
    void flush(BandPassArrays& a, const PlaneWaveSumInputs& in);
    bool empty() const;
    // The kept planes and records are held on `book` while they live.
    void set_book(engine::MemoryBook* book) { held_.set_book(book); }

private:
    struct Plane {
        bool used = false;      // D or the waiting columns hold sums
        bool made = false;      // D holds sums (else it is stale and overwritten)
        bool hermitian = true;  // partner is the state itself: upper triangle of D only
        std::vector<cplx> d;
        std::vector<cplx> pending[2];  // scaled columns not yet in D, of positive and of negative weight
    };
    struct Record {
        long long number = 0;
        potpar::RecordFile* file = nullptr;
        int n = 0, ngexp = 0;
        std::vector<int> rows;     // 0-based rows of the orbitals
        std::vector<cplx> values;  // AINT(n, n), then CPLW(n, 0..ngexp)
        // The orbitals' block of AINT, (orbitals, orbitals) in the orbitals'
        // order, and where their rows are apart the orbitals' rows of CPLW,
        // (orbitals, 0..ngexp): taken from `values` at the first use and
        // put back at the flush, so that each point adds into one dense
        // block instead of into the rows of a record of the whole basis.
        std::vector<cplx> orbital, plane_wave;
    };
    // The dense blocks of `r` back into its values.
    static void put_back(Record& r);
    Plane& plane_of(std::size_t plane, std::size_t nph, bool hermitian);
    // The waiting columns of one sign (0 positive, 1 negative) into D.
    void multiply_pending(Plane& p, int side);

    std::size_t nph_ = 0;
    std::vector<Plane> planes_;
    std::vector<Record> records_;
    std::vector<cplx> columns_;  // the scaled columns of one block
    std::vector<cplx> product_;  // one block's orbital terms before they are added to a record
    std::vector<cplx> plane_product_;  // and its plane-wave terms, where the orbitals' rows are apart
    engine::MemoryHold held_;
    // Holds what the planes, records and buffers take now.
    void book();
};

}  // namespace bands
