#pragma once
// The plane-wave band sums of a panel kept in memory over its k-points.
//
// The smooth density of the summed bands adds D(g1, g2) = sum over states of
// v(g1) partner(g2) to the plane wave G(g2) - G(g1).  The plane-wave list,
// and so the difference of every pair, is that of the whole pass: the
// scatter is linear and needs doing once, on the sum of D over the k-points.
// The states' columns are gathered until a batch is full and then multiplied
// into a kept D, one per plane of RHOPLW (spin, orbital part).  Where the
// partner is the state itself (every plane but the spin-off-diagonal one of
// the two-component case) D is Hermitian: its upper triangle is enough, made
// as a rank-k update of the columns scaled with sqrt|w|, the states of
// negative weight subtracted.
//
// The orbital records of unit 19 (AINT, CPLW), sums over the states of
// q(r) c(r2) and q(r) partner(g), are kept in memory as well: read from the
// file at their first use in the panel, added to a batch of states at a
// time, and written back at the flush.
//
// flush() must run before anything reads RHOPLW or unit 19 (the panel's
// closing sums) and before the panel's records are removed.

#include "bands/band_arrays.h"

#include <cstddef>
#include <vector>

namespace potpar {
class RecordFile;
}

namespace bands {

struct PlaneWaveSumInputs;

class PlaneWaveBandSums {
public:
    // Columns gathered per plane before they are multiplied into its D.
    static constexpr int kBatch = 32;

    // Adds the state psi of weight w, with the partner conj(psi) psi, to
    // plane `plane` (0-based (s1 - 1) + nspin (p - 1)) of nph plane waves.
    void add_state(std::size_t plane, std::size_t nph, double w, const cplx* psi);
    // Adds the state with the partner conj(psi) partner, weight w.
    void add_pair(std::size_t plane, std::size_t nph, double w, const cplx* psi, const cplx* partner);

    // The orbital terms of one state into unit-19 record `record` of `file`
    // (n bands, plane waves 0..ngexp; read from the file at its first use in
    // the panel): AINT(r, r2) += q(r) c(r2) for r2 <= r and CPLW(r, g) +=
    // q(r) partner(g), r = rows[o] + 1 of the orbitals o.  The states are
    // gathered and added a batch at a time as two matrix products.
    void add_orbital_terms(potpar::RecordFile& file, long long record, int n, int ngexp, const std::vector<int>& rows,
                           const cplx* q, const cplx* c, const cplx* partner);

    // Adds the kept density into RHOPLW, writes the kept records to unit 19
    // and starts empty.
    void flush(BandPassArrays& a, const PlaneWaveSumInputs& in);
    bool empty() const;

private:
    struct Plane {
        bool used = false;       // D holds sums
        bool hermitian = true;   // partner is the state itself: upper triangle of D only
        int positive = 0;        // columns of positive weight, from the left of `cols`
        int negative = 0;        // of negative weight, from the right
        int pairs = 0;           // general planes: columns of `cols` and `partners`
        std::vector<cplx> d, cols, partners;
    };
    struct Record {
        long long number = 0;
        potpar::RecordFile* file = nullptr;
        int n = 0, ngexp = 0;
        std::vector<int> rows;   // 0-based rows of the orbitals
        std::vector<cplx> values;  // AINT(n, n), then CPLW(n, 0..ngexp)
        int pending = 0;         // states gathered: q, c (per orbital) and partner (per plane wave)
        std::vector<cplx> q, c, partner;
    };
    Plane& plane_of(std::size_t plane, std::size_t nph, bool hermitian);
    void multiply(Plane& p);
    void multiply(Record& r);

    std::size_t nph_ = 0;
    std::vector<Plane> planes_;
    std::vector<Record> records_;
    std::vector<cplx> product_;  // one batch's terms before they are added to a record
};

}  // namespace bands
