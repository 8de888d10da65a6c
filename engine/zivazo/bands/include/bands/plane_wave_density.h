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
// The orbital records of unit 19 (AINT, CPLW), read, added to and written
// back at every k-point, are kept in memory as well: read from the file at
// their first use in the panel and written back at the flush.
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
    static constexpr int kBatch = 48;

    // Adds the state psi of weight w, with the partner conj(psi) psi, to
    // plane `plane` (0-based (s1 - 1) + nspin (p - 1)) of nph plane waves.
    void add_state(std::size_t plane, std::size_t nph, double w, const cplx* psi);
    // Adds the state with the partner conj(psi) partner, weight w.
    void add_pair(std::size_t plane, std::size_t nph, double w, const cplx* psi, const cplx* partner);

    // The unit-19 record `record` into a.AINT, a.CPLW (n bands, plane waves
    // 0..ngexp), from memory or, at its first use, from `file`.
    void load_record(potpar::RecordFile& file, long long record, BandPassArrays& a, int n, int ngexp);
    // a.AINT, a.CPLW kept as record `record` of `file`.
    void store_record(potpar::RecordFile& file, long long record, const BandPassArrays& a, int n, int ngexp);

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
        std::vector<cplx> values;
    };
    Plane& plane_of(std::size_t plane, std::size_t nph, bool hermitian);
    void multiply(Plane& p);

    std::size_t nph_ = 0;
    std::vector<Plane> planes_;
    std::vector<Record> records_;
};

}  // namespace bands
