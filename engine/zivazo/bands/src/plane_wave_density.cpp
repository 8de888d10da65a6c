/*
 * Sums the plane-wave density and the orbital records of a band pass in batches, so the work is
 * done by matrix products and not state by state. States and pairs are copied as columns into the
 * buffers of their plane, orbital terms into those of their record, and a full buffer is
 * multiplied out before the next column goes in. The flush multiplies what is left, adds the plane
 * matrices to RHOPLW and writes the records back to their files. Until then both targets lack part
 * of the sum, so a flush has to follow the last add.
 */
#include "bands/plane_wave_density.h"

#include "bands/plane_wave_sums.h"
#include "numkernels/plane_wave_convolution.h"
#include "potpar/record_file.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace bands {

// Finds or creates the buffers of a plane. The planes share one nph_, so another count is accepted
// only while all of them are idle, and it drops their buffers. A busy plane cannot change its
// kind, because its matrix holds just the upper triangle if Hermitian and the full square
// otherwise. Do not keep the reference over another call: planes_ may be resized.
PlaneWaveBandSums::Plane& PlaneWaveBandSums::plane_of(std::size_t plane, std::size_t nph, bool hermitian) {
    if (nph != nph_) {
        for (const Plane& q : planes_)
            if (q.used || q.positive + q.negative + q.pairs > 0)
                throw std::logic_error("PlaneWaveBandSums: another plane-wave count before the flush");
        nph_ = nph;
        planes_.clear();
    }
    if (plane >= planes_.size()) planes_.resize(plane + 1);
    Plane& p = planes_[plane];
    const bool busy = p.used || p.positive + p.negative + p.pairs > 0;
    if (busy && p.hermitian != hermitian) throw std::logic_error("PlaneWaveBandSums: a plane summed with two kinds of partner");
    p.hermitian = hermitian;
    const std::size_t n = nph * static_cast<std::size_t>(kBatch);
    if (p.d.size() != nph * nph) p.d.resize(nph * nph);
    if (p.cols.size() != n) p.cols.resize(n);
    if (!hermitian && p.partners.size() != n) p.partners.resize(n);
    return p;
}

// Adds the pending columns to D and resets their counts. While used is false, beta is 0 and BLAS
// overwrites D, which is why D needs no clearing on creation or after a flush.
void PlaneWaveBandSums::multiply(Plane& p) {
    const int n = static_cast<int>(nph_);
    if (p.hermitian) {
        // D += A A^H over the columns of positive weight, D -= A A^H over
        // those of negative weight.
        if (p.positive > 0) {
            cblas_zherk(CblasColMajor, CblasUpper, CblasNoTrans, n, p.positive, 1.0, p.cols.data(), n, p.used ? 1.0 : 0.0,
                        p.d.data(), n);
            p.used = true;
        }
        if (p.negative > 0) {
            // Negative columns fill the buffer from its end, the newest lowest: three of them are
            // the columns kBatch - 3 to kBatch - 1.
            const cplx* first = p.cols.data() + nph_ * static_cast<std::size_t>(kBatch - p.negative);
            cblas_zherk(CblasColMajor, CblasUpper, CblasNoTrans, n, p.negative, -1.0, first, n, p.used ? 1.0 : 0.0,
                        p.d.data(), n);
            p.used = true;
        }
        p.positive = p.negative = 0;
        return;
    }
    if (p.pairs > 0) {
        const cplx one = 1.0, beta = p.used ? 1.0 : 0.0;
        cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, n, n, p.pairs, &one, p.cols.data(), n, p.partners.data(), n,
                    &beta, p.d.data(), n);
        p.used = true;
    }
    p.pairs = 0;
}

// With A = sqrt(|w|) conj(psi), A A^H has the elements |w| conj(psi(g1)) psi(g2). The root loses
// the sign of w, so the end of the buffer at which the column is put records it: w = -0.25 scales
// by 0.5 and is subtracted later. The two groups share kBatch columns and must not meet, hence the
// test on their sum.
void PlaneWaveBandSums::add_state(std::size_t plane, std::size_t nph, double w, const cplx* psi) {
    Plane& p = plane_of(plane, nph, true);
    if (p.positive + p.negative == kBatch) multiply(p);
    const double s = std::sqrt(std::abs(w));
    // A weight of zero goes with the negative ones; its column is zero and only takes up a slot.
    cplx* col = w > 0.0 ? p.cols.data() + nph * static_cast<std::size_t>(p.positive++)
                        : p.cols.data() + nph * static_cast<std::size_t>(kBatch - ++p.negative);
    for (std::size_t g = 0; g < nph; ++g) col[g] = s * std::conj(psi[g]);
}

// The whole weight, sign included, goes on the psi side, so one product serves both signs. The
// partner is stored unconjugated and multiplied with a plain transpose, giving D(g1, g2) = w
// conj(psi(g1)) partner(g2), which need not be Hermitian.
void PlaneWaveBandSums::add_pair(std::size_t plane, std::size_t nph, double w, const cplx* psi, const cplx* partner) {
    Plane& p = plane_of(plane, nph, false);
    if (p.pairs == kBatch) multiply(p);
    const std::size_t at = nph * static_cast<std::size_t>(p.pairs++);
    for (std::size_t g = 0; g < nph; ++g) {
        p.cols[at + g] = w * std::conj(psi[g]);
        p.partners[at + g] = partner[g];
    }
}

// Queues one state's terms for a record, which is identified by file and number together. The
// record is read on first use, summed in memory and written whole by the flush, so a write to it
// from elsewhere in between would be lost. Later calls must repeat the same n, ngexp and rows,
// since the batch buffers are laid out by them.
void PlaneWaveBandSums::add_orbital_terms(potpar::RecordFile& file, long long record, int n, int ngexp,
                                          const std::vector<int>& rows, const cplx* q, const cplx* c,
                                          const cplx* partner) {
    Record* r = nullptr;
    for (Record& x : records_)
        if (x.number == record && x.file == &file) r = &x;
    if (!r) {
        Record& x = records_.emplace_back();
        x.number = record;
        // Only the address is kept, so the file object must outlive the flush.
        x.file = &file;
        x.n = n;
        x.ngexp = ngexp;
        x.rows = rows;
        for (int row : rows)
            if (row < 0 || row >= n) throw std::logic_error("PlaneWaveBandSums: an orbital row outside the record");
        x.values.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n + ngexp + 1));
        file.read(record, x.values);
        r = &x;
    }
    if (r->n != n || r->ngexp != ngexp || r->rows != rows)
        throw std::logic_error("PlaneWaveBandSums: a record summed with two layouts");
    const std::size_t no = rows.size(), nph = static_cast<std::size_t>(ngexp + 1);
    if (r->pending == kBatch) multiply(*r);
    if (r->q.empty()) {
        r->q.resize(no * kBatch);
        r->c.resize(no * kBatch);
        r->partner.resize(nph * kBatch);
    }
    const std::size_t b = static_cast<std::size_t>(r->pending++);
    std::copy(q, q + no, r->q.begin() + static_cast<std::ptrdiff_t>(b * no));
    std::copy(c, c + no, r->c.begin() + static_cast<std::ptrdiff_t>(b * no));
    std::copy(partner, partner + nph, r->partner.begin() + static_cast<std::ptrdiff_t>(b * nph));
}

// Multiplies the queued states and scatters the compact products into the full rows of the record.
// The values hold an n by n block followed by n by (ngexp + 1) plane-wave columns.
void PlaneWaveBandSums::multiply(Record& r) {
    if (r.pending == 0) return;
    const int no = static_cast<int>(r.rows.size()), nph = r.ngexp + 1, k = r.pending;
    const std::size_t n = static_cast<std::size_t>(r.n), uno = r.rows.size();
    const cplx one = 1.0, zero = 0.0;
    // Both products use this scratch array in turn, so it is sized for the wider one.
    product_.resize(uno * static_cast<std::size_t>(std::max(no, nph)));
    // AINT(r, r2) += sum over states of q(r) c(r2), the lower triangle.
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, no, no, k, &one, r.q.data(), no, r.c.data(), no, &zero,
                product_.data(), no);
    for (std::size_t y = 0; y < uno; ++y)
        for (std::size_t x = 0; x < uno; ++x) {
            const std::size_t rx = static_cast<std::size_t>(r.rows[x]), ry = static_cast<std::size_t>(r.rows[y]);
            // The test compares record rows, not compact indices: with rows {2, 5}, the product
            // element (1, 0) goes to (5, 2), while (0, 1) would land in the upper triangle and is
            // dropped.
            if (ry <= rx) r.values[rx + n * ry] += product_[x + uno * y];
        }
    // CPLW(r, g) += sum over states of q(r) partner(g).
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, no, nph, k, &one, r.q.data(), no, r.partner.data(), nph, &zero,
                product_.data(), no);
    cplx* cplw = r.values.data() + n * n;
    for (std::size_t g = 0; g < static_cast<std::size_t>(nph); ++g)
        for (std::size_t x = 0; x < uno; ++x) cplw[static_cast<std::size_t>(r.rows[x]) + n * g] += product_[x + uno * g];
    r.pending = 0;
}

void PlaneWaveBandSums::flush(BandPassArrays& a, const PlaneWaveSumInputs& in) {
    const std::size_t n = nph_;
    const bool tabled = in.differences.size() == n * n;
    const std::size_t nrho = static_cast<std::size_t>(in.nplw + 1);
    for (std::size_t ip = 0; ip < planes_.size(); ++ip) {
        Plane& p = planes_[ip];
        // The leftover batch has to be multiplied first, as only then does used tell whether this
        // plane has anything to add.
        multiply(p);
        if (!p.used) continue;
        p.used = false;
        if (nrho * (ip + 1) > a.RHOPLW.data.size()) throw std::logic_error("PlaneWaveBandSums: a plane outside RHOPLW");
        cplx* rho = a.RHOPLW.data.data() + nrho * ip;
        // D(g1, g2) into the plane wave G(g2) - G(g1); of a Hermitian D
        // the lower triangle is the conjugate of the upper one.
        const auto difference = [&](std::size_t g2, std::size_t g1) {
            return tabled ? in.differences[g1 + n * g2] : in.box->difference(static_cast<int>(g2), static_cast<int>(g1));
        };
        for (std::size_t g2 = 0; g2 < n; ++g2) {
            const cplx* column = p.d.data() + g2 * n;
            if (p.hermitian) {
                for (std::size_t g1 = 0; g1 <= g2; ++g1) {
                    const int d = difference(g2, g1);
                    // A negative index means the difference has no place in the density, and the
                    // element is left out.
                    if (d >= 0) rho[d] += column[g1];
                    // A diagonal element is its own mirror image and would otherwise be counted
                    // twice.
                    if (g1 == g2) continue;
                    const int e = difference(g1, g2);
                    if (e >= 0) rho[e] += std::conj(column[g1]);
                }
                continue;
            }
            for (std::size_t g1 = 0; g1 < n; ++g1) {
                const int d = difference(g2, g1);
                if (d >= 0) rho[d] += column[g1];
            }
        }
    }
    for (Record& r : records_) {
        multiply(r);
        r.file->write(r.number, r.values);
    }
    // The planes keep their buffers for the next pass, but the records are dropped and will be
    // read again from their files.
    records_.clear();
}

// A held record counts as work even with no state pending, because its sums are not yet written
// back.
bool PlaneWaveBandSums::empty() const {
    for (const Plane& p : planes_)
        if (p.used || p.positive + p.negative + p.pairs > 0) return false;
    return records_.empty();
}

}  // namespace bands
