#include "bands/plane_wave_density.h"

#include "bands/plane_wave_sums.h"
#include "numkernels/plane_wave_convolution.h"
#include "potpar/record_file.h"

#include <cblas.h>

#include <cmath>
#include <stdexcept>

namespace bands {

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

void PlaneWaveBandSums::add_state(std::size_t plane, std::size_t nph, double w, const cplx* psi) {
    Plane& p = plane_of(plane, nph, true);
    if (p.positive + p.negative == kBatch) multiply(p);
    const double s = std::sqrt(std::abs(w));
    cplx* col = w > 0.0 ? p.cols.data() + nph * static_cast<std::size_t>(p.positive++)
                        : p.cols.data() + nph * static_cast<std::size_t>(kBatch - ++p.negative);
    for (std::size_t g = 0; g < nph; ++g) col[g] = s * std::conj(psi[g]);
}

void PlaneWaveBandSums::add_pair(std::size_t plane, std::size_t nph, double w, const cplx* psi, const cplx* partner) {
    Plane& p = plane_of(plane, nph, false);
    if (p.pairs == kBatch) multiply(p);
    const std::size_t at = nph * static_cast<std::size_t>(p.pairs++);
    for (std::size_t g = 0; g < nph; ++g) {
        p.cols[at + g] = w * std::conj(psi[g]);
        p.partners[at + g] = partner[g];
    }
}

void PlaneWaveBandSums::load_record(potpar::RecordFile& file, long long record, BandPassArrays& a, int n, int ngexp) {
    const std::size_t len = static_cast<std::size_t>(n) * static_cast<std::size_t>(n + ngexp + 1);
    Record* r = nullptr;
    for (Record& x : records_)
        if (x.number == record && x.file == &file) r = &x;
    if (!r) {
        records_.push_back({record, &file, std::vector<cplx>(len)});
        r = &records_.back();
        file.read(record, r->values);
    }
    if (r->values.size() != len) throw std::logic_error("PlaneWaveBandSums: a record kept with another length");
    std::size_t i = 0;
    for (int c = 1; c <= n; ++c)
        for (int rr = 1; rr <= n; ++rr) a.AINT(rr, c) = r->values[i++];
    for (int g = 0; g <= ngexp; ++g)
        for (int rr = 1; rr <= n; ++rr) a.CPLW(rr, g) = r->values[i++];
}

void PlaneWaveBandSums::store_record(potpar::RecordFile& file, long long record, const BandPassArrays& a, int n,
                                     int ngexp) {
    Record* r = nullptr;
    for (Record& x : records_)
        if (x.number == record && x.file == &file) r = &x;
    if (!r) {
        records_.push_back({record, &file, {}});
        r = &records_.back();
    }
    r->values.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n + ngexp + 1));
    std::size_t i = 0;
    for (int c = 1; c <= n; ++c)
        for (int rr = 1; rr <= n; ++rr) r->values[i++] = a.AINT(rr, c);
    for (int g = 0; g <= ngexp; ++g)
        for (int rr = 1; rr <= n; ++rr) r->values[i++] = a.CPLW(rr, g);
}

void PlaneWaveBandSums::flush(BandPassArrays& a, const PlaneWaveSumInputs& in) {
    const std::size_t n = nph_;
    const bool tabled = in.differences.size() == n * n;
    const std::size_t nrho = static_cast<std::size_t>(in.nplw + 1);
    for (std::size_t ip = 0; ip < planes_.size(); ++ip) {
        Plane& p = planes_[ip];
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
                    if (d >= 0) rho[d] += column[g1];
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
    for (const Record& r : records_) r.file->write(r.number, r.values);
    records_.clear();
}

bool PlaneWaveBandSums::empty() const {
    for (const Plane& p : planes_)
        if (p.used || p.positive + p.negative + p.pairs > 0) return false;
    return records_.empty();
}

}  // namespace bands
