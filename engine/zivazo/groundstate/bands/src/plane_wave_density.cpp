#include "bands/plane_wave_density.h"

#include "bands/column_products.h"
#include "bands/plane_wave_sums.h"
#include "engine/k_point_threads.h"
#include "numkernels/plane_wave_convolution.h"
#include "potpar/row_block_products.h"
#include "potpar/record_file.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace bands {
namespace {

// Columns of one sign of weight gathered over k-points before they are
// multiplied into D.
constexpr std::size_t kBatchColumns = 64;
// The work of an element added into a unit-19 record, in complex products.
constexpr double kAddedElementWork = 8.0;

}  // namespace

void PlaneWaveBandSums::book() {
    std::size_t values = columns_.capacity() + product_.capacity() + plane_product_.capacity();
    for (const Plane& p : planes_) values += p.d.capacity() + p.pending[0].capacity() + p.pending[1].capacity();
    for (const Record& r : records_) values += r.values.capacity() + r.orbital.capacity() + r.plane_wave.capacity();
    held_.hold(engine::MemoryBook::megabytes(static_cast<double>(sizeof(cplx) * values)), "BND_TOSINT");
}

PlaneWaveBandSums::Plane& PlaneWaveBandSums::plane_of(std::size_t plane, std::size_t nph, bool hermitian) {
    if (nph != nph_) {
        for (const Plane& q : planes_)
            if (q.used) throw std::logic_error("PlaneWaveBandSums: another plane-wave count before the flush");
        nph_ = nph;
        planes_.clear();
    }
    if (plane >= planes_.size()) planes_.resize(plane + 1);
    Plane& p = planes_[plane];
    if (p.used && p.hermitian != hermitian) throw std::logic_error("PlaneWaveBandSums: a plane summed with two kinds of partner");
    p.hermitian = hermitian;
    if (p.d.size() != nph * nph) {
        p.d.resize(nph * nph);
        book();
    }
    return p;
}

void PlaneWaveBandSums::add_states(std::size_t plane, std::size_t nph, std::span<const double> w, const cplx* psi) {
    if (nph == 0 || w.empty()) return;
    Plane& p = plane_of(plane, nph, true);
    // The columns sqrt|w| conj(psi) wait, those of positive and those of
    // negative weight apart, until a batch of them is full: D += A A^H of
    // the first, D -= A A^H of the second, a few wide products per pass
    // instead of narrow ones per k-point.
    for (std::size_t b = 0; b < w.size(); ++b) {
        const int side = w[b] > 0.0 ? 0 : 1;
        std::vector<cplx>& cols = p.pending[side];
        if (cols.capacity() < kBatchColumns * nph) {
            cols.reserve(kBatchColumns * nph);  // one batch exactly, never a grown copy
            book();
        }
        const double scale = std::sqrt(std::abs(w[b]));
        // Appended without clearing first: the batch's room was reserved.
        const cplx* column = psi + nph * b;
        for (std::size_t g = 0; g < nph; ++g) cols.push_back(scale * std::conj(column[g]));
        p.used = true;
        if (cols.size() >= kBatchColumns * nph) multiply_pending(p, side);
    }
}

void PlaneWaveBandSums::multiply_pending(Plane& p, int side) {
    std::vector<cplx>& cols = p.pending[side];
    const std::size_t nph = nph_;
    if (cols.empty() || nph == 0) return;
    // Sixteen blocks of columns whatever the order, as the sums were made
    // before the one-centre sums took the same products.
    add_upper_products(cols.data(), nph, static_cast<int>(cols.size() / nph), side == 0 ? 1.0 : -1.0, p.made, p.d.data(), 16);
    p.made = true;
    cols.clear();
}

void PlaneWaveBandSums::add_pairs(std::size_t plane, std::size_t nph, std::span<const double> w, const cplx* psi,
                                  const cplx* partner) {
    if (nph == 0 || w.empty()) return;
    Plane& p = plane_of(plane, nph, false);
    const std::size_t ns = w.size();
    columns_.resize(nph * ns);
    for (std::size_t b = 0; b < ns; ++b)
        for (std::size_t g = 0; g < nph; ++g) columns_[g + nph * b] = w[b] * std::conj(psi[g + nph * b]);
    const int n = static_cast<int>(nph);
    const cplx one = 1.0, beta = p.made ? 1.0 : 0.0;
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, n, n, static_cast<int>(ns), &one, columns_.data(), n, partner, n, &beta,
                p.d.data(), n);
    p.used = true;
    p.made = true;
}

namespace {

potpar::RowBlockProduct orbital_block_product(int no, int k, const cplx* q, const cplx* c, cplx* out) {
    const cplx one = 1.0, zero = 0.0;
    return {false, true, no, no, k, one, q, no, c, no, zero, out, no};
}

// The plane-wave block q partner^T into `out` (leading dimension no), where
// the rows are apart.
potpar::RowBlockProduct plane_wave_block_product(int no, int nph, int k, const cplx* q, const cplx* partner, cplx* out) {
    const cplx one = 1.0, zero = 0.0;
    return {false, true, no, nph, k, one, q, no, partner, nph, zero, out, no};
}

}  // namespace

void orbital_terms_product(std::size_t no, std::size_t ns, const cplx* q, const cplx* c, std::vector<cplx>& out, int threads) {
    out.resize(no * no);
    if (no == 0 || ns == 0) return;
    orbital_block_product(static_cast<int>(no), static_cast<int>(ns), q, c, out.data()).run(threads);
}

bool rows_follow_each_other(const std::vector<int>& rows) {
    for (std::size_t x = 1; x < rows.size(); ++x)
        if (rows[x] != rows[0] + static_cast<int>(x)) return false;
    return true;
}

void plane_wave_terms_product(std::size_t no, std::size_t nph, std::size_t ns, const cplx* q, const cplx* partner,
                              std::vector<cplx>& out, int threads) {
    out.resize(no * nph);
    if (no == 0 || nph == 0 || ns == 0) return;
    plane_wave_block_product(static_cast<int>(no), static_cast<int>(nph), static_cast<int>(ns), q, partner, out.data())
        .run(threads);
}

void PlaneWaveBandSums::add_orbital_terms(potpar::RecordFile& file, long long record, int n, int ngexp,
                                          const std::vector<int>& rows, std::size_t ns, const cplx* q, const cplx* c,
                                          const cplx* partner, const cplx* orbital_made, const cplx* plane_wave_made) {
    Record* r = nullptr;
    for (Record& x : records_)
        if (x.number == record && x.file == &file) r = &x;
    if (!r) {
        Record& x = records_.emplace_back();
        x.number = record;
        x.file = &file;
        x.n = n;
        x.ngexp = ngexp;
        x.rows = rows;
        for (int row : rows)
            if (row < 0 || row >= n) throw std::logic_error("PlaneWaveBandSums: an orbital row outside the record");
        std::vector<int> sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            throw std::logic_error("PlaneWaveBandSums: an orbital row twice in a record");
        x.values.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n + ngexp + 1));
        file.read(record, x.values);
        // The orbitals' elements of the record, each where a point's
        // product holds its term: every addition is then the same one, in
        // the same order, as into the record itself.
        const std::size_t un = static_cast<std::size_t>(n), uno = rows.size();
        x.orbital.resize(uno * uno);
        for (std::size_t y = 0; y < uno; ++y)
            for (std::size_t o = 0; o < uno; ++o)
                x.orbital[o + uno * y] = x.values[static_cast<std::size_t>(rows[o]) + un * static_cast<std::size_t>(rows[y])];
        if (!rows_follow_each_other(rows)) {
            const cplx* cplw = x.values.data() + un * un;
            const std::size_t nph = static_cast<std::size_t>(ngexp + 1);
            x.plane_wave.resize(uno * nph);
            for (std::size_t g = 0; g < nph; ++g)
                for (std::size_t o = 0; o < uno; ++o)
                    x.plane_wave[o + uno * g] = cplw[static_cast<std::size_t>(rows[o]) + un * g];
        }
        r = &x;
        book();
    }
    if (r->n != n || r->ngexp != ngexp || r->rows != rows)
        throw std::logic_error("PlaneWaveBandSums: a record summed with two layouts");
    if (ns == 0 || rows.empty()) return;
    const int no = static_cast<int>(rows.size()), nph = ngexp + 1, k = static_cast<int>(ns);
    const std::size_t un = static_cast<std::size_t>(n), uno = rows.size();
    const cplx one = 1.0;
    // CPLW(r, g) += sum over states of q(r) partner(g).  Where the orbitals'
    // rows follow each other the product is added in place.  While the states
    // fit in one block of the library's product this gives the sums of a
    // product added afterwards, to the bit; with more states the library adds
    // its partial sums over blocks of states into the record one after
    // another, which may differ from those in the last bits (rounding only,
    // and the same from run to run).
    cplx* cplw = r->values.data() + un * un;
    const bool consecutive = rows_follow_each_other(rows);
    // A plane-wave block made beforehand is that of rows apart only.
    if (consecutive) plane_wave_made = nullptr;
    const std::size_t before = product_.capacity() + plane_product_.capacity();
    if (!orbital_made) product_.resize(uno * uno);
    if (nph > 0 && !consecutive && !plane_wave_made) plane_product_.resize(uno * static_cast<std::size_t>(nph));
    if (product_.capacity() + plane_product_.capacity() != before) book();
    // The orbital block of the record and its plane-wave block are apart,
    // and each product is made by blocks of rows (each element the same sum
    // on any number of threads), each block added on its own: all of them
    // side by side.
    const potpar::RowBlockProduct orbital = orbital_block_product(no, k, q, c, product_.data());
    const cplx* orbital_product = orbital_made ? orbital_made : product_.data();
    const potpar::RowBlockProduct plane_wave =
        consecutive ? potpar::RowBlockProduct{false, true, no, nph, k, one, q, no, partner, nph, one, cplw + rows[0], n}
                    : plane_wave_block_product(no, nph, k, q, partner, plane_product_.data());
    const cplx* plane_wave_product = plane_wave_made ? plane_wave_made : plane_product_.data();
    const int first_blocks = orbital.blocks(), tasks = first_blocks + plane_wave.blocks();
    const auto task = [&](int index, int) {
        const bool orbital_task = index < first_blocks;
        const int block = orbital_task ? index : index - first_blocks;
        const std::size_t x0 = static_cast<std::size_t>(block) * potpar::kProductRowBlock;
        const std::size_t x1 = std::min(uno, x0 + potpar::kProductRowBlock);
        if (orbital_task) {
            // AINT(r, r2) += sum over states of q(r) c(r2), into the
            // orbitals' block: all of it, of which the flush puts back the
            // lower triangle (r2 <= r) only.
            if (!orbital_made) orbital.block(block);
            cplx* to = r->orbital.data();
            for (std::size_t y = 0; y < uno; ++y)
                for (std::size_t x = x0; x < x1; ++x) to[x + uno * y] += orbital_product[x + uno * y];
            return;
        }
        if (!plane_wave_made) plane_wave.block(block);
        if (consecutive) return;
        cplx* to = r->plane_wave.data();
        for (std::size_t g = 0; g < static_cast<std::size_t>(nph); ++g)
            for (std::size_t x = x0; x < x1; ++x) to[x + uno * g] += plane_wave_product[x + uno * g];
    };
    // An element added is a load and a store in blocks of megabytes: it
    // costs about as much as several complex products, counted as
    // kAddedElementWork of them.
    const double added = static_cast<double>(uno) * static_cast<double>(uno + (consecutive ? 0 : nph));
    const double products = (orbital_made ? 0.0 : orbital.products()) + (plane_wave_made ? 0.0 : plane_wave.products()) +
                            kAddedElementWork * added;
    engine::parallel_points(tasks, engine::threads_for_work(products, tasks), task);
}

void PlaneWaveBandSums::flush(BandPassArrays& a, const PlaneWaveSumInputs& in) {
    const std::size_t n = nph_;
    const bool tabled = in.differences.size() == n * n;
    const std::size_t nrho = static_cast<std::size_t>(in.nplw + 1);
    for (std::size_t ip = 0; ip < planes_.size(); ++ip) {
        Plane& p = planes_[ip];
        if (!p.used) continue;
        multiply_pending(p, 0);
        multiply_pending(p, 1);
        p.used = false;
        p.made = false;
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
    for (Record& r : records_) {
        put_back(r);
        r.file->write(r.number, r.values);
    }
    records_.clear();
    book();
}

void PlaneWaveBandSums::put_back(Record& r) {
    const std::size_t un = static_cast<std::size_t>(r.n), uno = r.rows.size();
    for (std::size_t y = 0; y < uno; ++y)
        for (std::size_t x = 0; x < uno; ++x) {
            const std::size_t rx = static_cast<std::size_t>(r.rows[x]), ry = static_cast<std::size_t>(r.rows[y]);
            if (ry <= rx) r.values[rx + un * ry] = r.orbital[x + uno * y];
        }
    if (r.plane_wave.empty()) return;
    cplx* cplw = r.values.data() + un * un;
    const std::size_t nph = static_cast<std::size_t>(r.ngexp + 1);
    for (std::size_t g = 0; g < nph; ++g)
        for (std::size_t x = 0; x < uno; ++x) cplw[static_cast<std::size_t>(r.rows[x]) + un * g] = r.plane_wave[x + uno * g];
}

bool PlaneWaveBandSums::empty() const {
    for (const Plane& p : planes_)
        if (p.used) return false;
    return records_.empty();
}

}  // namespace bands
