/*
 * Keeps the intermediate data of the pass in record files and in memory tables. BandRecords holds
 * the band matrices, ProjectionRecords the eigenvector parts on the correlated orbitals, and
 * SigmaRecords the self-energy, which SigmaWindow loads whole for repeated access. VUR_GRFEIG
 * connects them: for one k-point and energy index it files the poles, evaluates the band matrices
 * in the pole states, and writes one projection record per state. The band matrices of a k-point
 * must therefore be stored before VUR_GRFEIG runs for it. Record numbers come from PassLayout
 * throughout, so writer and reader agree on positions.
 */
#include "dmft_pass/pass_records.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "potpar/record_file.h"

#include <cblas.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace devuzu6 {
namespace {

std::size_t sz(long long v) { return static_cast<std::size_t>(v); }

}  // namespace

BandRecords::BandRecords(const PassSettings& s, const PassLayout& layout, std::string path)
    : s_(&s), layout_(&layout),
      file_(std::make_unique<potpar::RecordFile>(std::move(path), static_cast<std::int64_t>(layout.slot57_record_bytes()),
                                                 -1)) {}

BandRecords::~BandRecords() = default;

// Splits the two matrices into spin blocks, one record per (iso, sp), each holding the block of hb
// followed by that of sb. With norbs 1 only the spin-diagonal blocks are written.
void BandRecords::put(int k, bool own_list, std::span<const cplx> hb, std::span<const cplx> sb) {
    const int nb = s_->nbas, nband = s_->nspin * nb;
    if (hb.size() < sz(nband) * sz(nband) || sb.size() < sz(nband) * sz(nband))
        engine::stop_in("BandRecords", {"The band matrices are smaller than the band basis."});
    std::vector<cplx> rec(2 * sz(nb) * sz(nb));
    for (int iso = 1; iso <= s_->norbs; ++iso)
        for (int sp = 1; sp <= s_->nspin; ++sp) {
            // iso 1 is the diagonal block; iso 2 couples sp to the other spin, so with nspin 2 and
            // sp 1 the column spin is 2.
            const int r = sp, c = iso == 1 ? sp : s_->nspin - sp + 1;
            for (int q = 1; q <= nb; ++q)
                for (int p = 1; p <= nb; ++p) {
                    // Column-major place in the full matrix. For nb 3, nspin 2, r = 1, c = 2, p =
                    // 2 and q = 1 this is 1 + 6 * 3 = 19.
                    const std::size_t band = sz((r - 1) * nb + p - 1) + sz(nband) * sz((c - 1) * nb + q - 1);
                    rec[sz(p - 1) + sz(nb) * sz(q - 1)] = hb[band];
                    rec[sz(nb) * sz(nb) + sz(p - 1) + sz(nb) * sz(q - 1)] = sb[band];
                }
            file_->write(layout_->slot57_record(k, iso, sp, own_list), rec);
        }
}

void BandRecords::get(int k, bool own_list, std::vector<cplx>& hb, std::vector<cplx>& sb) const {
    const int nb = s_->nbas, nband = s_->nspin * nb;
    // Blocks that put never stores, the spin-flip ones with norbs 1, must read back as zero, so
    // both matrices are cleared first.
    hb.assign(sz(nband) * sz(nband), cplx(0.0));
    sb.assign(hb.size(), cplx(0.0));
    std::vector<cplx> rec(2 * sz(nb) * sz(nb));
    for (int iso = 1; iso <= s_->norbs; ++iso)
        for (int sp = 1; sp <= s_->nspin; ++sp) {
            file_->read(layout_->slot57_record(k, iso, sp, own_list), rec);
            const int r = sp, c = iso == 1 ? sp : s_->nspin - sp + 1;
            for (int q = 1; q <= nb; ++q)
                for (int p = 1; p <= nb; ++p) {
                    const std::size_t band = sz((r - 1) * nb + p - 1) + sz(nband) * sz((c - 1) * nb + q - 1);
                    hb[band] = rec[sz(p - 1) + sz(nb) * sz(q - 1)];
                    sb[band] = rec[sz(nb) * sz(nb) + sz(p - 1) + sz(nb) * sz(q - 1)];
                }
        }
}

PoleTables::PoleTables(const PassSettings& s, const PassLayout& layout, int nmsb, engine::MemoryBook* memory)
    : lattice(s.nspin, s.nbas + layout.nextra(), nmsb, s.nkp, s.nkp2), bham(layout.order(), s.nkp, nmsb + 2),
      memory_(memory) {
    // Slots run over indices 0..nmsb + 1. Counting in double keeps large products from overflowing
    // an int.
    const double m = layout.order(), slots = nmsb + 2;
    // The first term covers the tables with an energy index, one on the weight mesh and two on the
    // k-list; the second covers those without. For order 10, 100 slots, nkp 5 and nkp2 20 this is
    // 30000 + 300 elements of 16 bytes.
    const double elements = m * slots * (s.nkp2 + 2.0 * s.nkp) + m * (s.nkp2 + 2.0 * s.nkp);
    mb_ = engine::MemoryBook::megabytes(16.0 * elements);
    if (memory_) memory_->add(mb_, "VUR_GRFOPEN");
}

PoleTables::~PoleTables() {
    // Gives back the amount booked in the constructor, so the memory book must outlive the tables.
    if (memory_) memory_->release(mb_);
}

ProjectionRecords::ProjectionRecords(const PassLayout& layout, std::string path)
    : layout_(&layout),
      file_(std::make_unique<potpar::RecordFile>(std::move(path), static_cast<std::int64_t>(layout.slot53_record_bytes()),
                                                 -1)) {}

ProjectionRecords::~ProjectionRecords() = default;

void ProjectionRecords::put(int i, int s, int v, int k, int ie, const ProjectionRecord& r) {
    // The order of the four pieces defines the record, and get has to list them the same way.
    const std::span<const cplx> pieces[4] = {r.xh, r.lh, r.xt, r.lt};
    file_->write(layout_->slot53_record(i, s, v, k, ie), pieces);
}

ProjectionRecord ProjectionRecords::get(int i, int s, int v, int k, int ie) const {
    ProjectionRecord r;
    // The vectors are sized before the spans are taken, because the spans fix how much is read and
    // would dangle after a later resize.
    const std::size_t n = sz(layout_->norb());
    r.xh.resize(n);
    r.lh.resize(n);
    r.xt.resize(n);
    r.lt.resize(n);
    const std::span<cplx> pieces[4] = {r.xh, r.lh, r.xt, r.lt};
    file_->read(layout_->slot53_record(i, s, v, k, ie), pieces, false);
    return r;
}

// Every record has the length of the largest correlated atom's slice times the number of sections,
// so any atom fits in any record.
SigmaRecords::SigmaRecords(const PassSettings& s, const PassLayout& layout, int sections, std::string path)
    : s_(&s), layout_(&layout), sections_(sections) {
    for (int a = 1; a <= s.natom; ++a)
        if (s.correlated_atom[sz(a - 1)] != 0) values_ = std::max(values_, slice_length(a) * s.nspin * s.norbs);
    // Without correlated atoms the length would be zero; one complex value keeps it positive.
    const std::int64_t bytes = values_ == 0 ? 16 : 16 * static_cast<std::int64_t>(sections_) * values_;
    file_ = std::make_unique<potpar::RecordFile>(std::move(path), bytes, -1);
}

SigmaRecords::~SigmaRecords() = default;

int SigmaRecords::slice_length(int atom) const {
    // A negative lmaxb is treated as 0, so the length is still defined.
    return harmonics::lblock_length(std::max(s_->sort_lmaxb[sz(s_->atom_sort[sz(atom - 1)] - 1)], 0));
}

int SigmaRecords::record_of(int ie, int atom) const {
    if (atom < 1 || atom > s_->natom || s_->correlated_atom[sz(atom - 1)] == 0 || ie < 0)
        engine::stop_in("SigmaRecords", {"Self-energy record asked for energy index " + std::to_string(ie) + " of atom " +
                                         std::to_string(atom) + ", which has no correlated shell."});
    // Counts the correlated atoms up to and including this one: with flags 1, 0, 1 atom 3 is
    // number 2. Uncorrelated atoms take no records.
    int c = 0;
    for (int a = 1; a <= atom; ++a) c += s_->correlated_atom[sz(a - 1)] != 0 ? 1 : 0;
    return layout_->slot54_record(ie, c);
}

// A record not yet written comes back as zeros without touching the file, which lets put fill its
// first section.
std::vector<cplx> SigmaRecords::read_record(int record) const {
    std::vector<cplx> rec(sz(sections_) * sz(values_));
    if (sz(record) < written_.size() && written_[sz(record)]) file_->read(record, rec);
    return rec;
}

void SigmaRecords::put(int ie, int atom, int section, const impurity::AtomSlice& x) {
    const int record = record_of(ie, atom), nl = slice_length(atom);
    if (section < 0 || section >= sections_ || x.nlm() < nl)
        engine::stop_in("SigmaRecords", {"Section " + std::to_string(section) + " does not fit the self-energy record."});
    // The whole record is read, changed in one section and written back, so the other sections
    // keep their values.
    std::vector<cplx> rec = read_record(record);
    for (int iso = 1; iso <= s_->norbs; ++iso)
        for (int sp = 1; sp <= s_->nspin; ++sp)
            for (int e = 0; e < nl; ++e)
                rec[sz(section) * sz(values_) + sz(e) + sz(nl) * sz((sp - 1) + s_->nspin * (iso - 1))] = x(e, sp, iso);
    file_->write(record, rec);
    // Marked only after the write, and the list grows as records appear, so records may be written
    // in any order.
    if (written_.size() <= sz(record)) written_.resize(sz(record) + 1, false);
    written_[sz(record)] = true;
}

impurity::AtomSlice SigmaRecords::get(int ie, int atom, int section) const {
    const int record = record_of(ie, atom), nl = slice_length(atom);
    if (section < 0 || section >= sections_)
        engine::stop_in("SigmaRecords", {"Section " + std::to_string(section) + " does not fit the self-energy record."});
    // Unlike read_record, asking for a record never written stops the run instead of passing zeros
    // on as a self-energy. The mark is per record, so a section that was not put while another was
    // reads as zeros.
    if (sz(record) >= written_.size() || !written_[sz(record)])
        engine::stop_in("SigmaRecords", {"The self-energy record of energy index " + std::to_string(ie) + " and atom " +
                                         std::to_string(atom) + " was never written."});
    const std::vector<cplx> rec = read_record(record);
    impurity::AtomSlice x(nl);
    for (int iso = 1; iso <= s_->norbs; ++iso)
        for (int sp = 1; sp <= s_->nspin; ++sp)
            for (int e = 0; e < nl; ++e)
                x(e, sp, iso) = rec[sz(section) * sz(values_) + sz(e) + sz(nl) * sz((sp - 1) + s_->nspin * (iso - 1))];
    return x;
}

// Loads sections 0 and 1 of all correlated atoms for indices 0..nmsb, so each of those records
// must already be written, and the records object must outlive the window.
SigmaWindow::SigmaWindow(SigmaRecords& records, const PassSettings& s, int nmsb, engine::MemoryBook* memory)
    : records_(&records), s_(&s), nmsb_(nmsb), memory_(memory) {
    double bytes = 0.0;
    // Uncorrelated atoms keep empty slices, which wastes little and leaves the index formula free
    // of a lookup.
    slices_.resize(2 * sz(s.natom) * sz(nmsb + 1));
    for (int which = 0; which <= 1; ++which)
        for (int a = 1; a <= s.natom; ++a)
            for (int ie = 0; ie <= nmsb; ++ie)
                if (s.correlated_atom[sz(a - 1)] != 0) {
                    auto& x = slices_[sz(ie) + sz(nmsb + 1) * (sz(a - 1) + sz(s.natom) * sz(which))];
                    x = records.get(ie, a, which);
                    bytes += 16.0 * static_cast<double>(x.data().size());
                }
    mb_ = engine::MemoryBook::megabytes(bytes);
    if (memory_) memory_->add(mb_, "VUR_IMPMOD");
}

SigmaWindow::~SigmaWindow() {
    if (memory_) memory_->release(mb_);
}

// Returns a reference into the window; changes made through it reach the file only when store() is
// called.
impurity::AtomSlice& SigmaWindow::slice(int ie, int atom, int which) {
    if (ie < 0 || ie > nmsb_ || atom < 1 || atom > s_->natom || which < 0 || which > 1 ||
        s_->correlated_atom[sz(atom - 1)] == 0)
        engine::stop_in("SigmaWindow", {"No self-energy slice of energy index " + std::to_string(ie) + ", atom " +
                                        std::to_string(atom) + " and section " + std::to_string(which) + "."});
    return slices_[sz(ie) + sz(nmsb_ + 1) * (sz(atom - 1) + sz(s_->natom) * sz(which))];
}

void SigmaWindow::store() {
    // Only section 0 is written back. Changes to section 1 stay in memory, and put preserves what
    // the file holds for it.
    for (int a = 1; a <= s_->natom; ++a)
        if (s_->correlated_atom[sz(a - 1)] != 0)
            for (int ie = 0; ie <= nmsb_; ++ie) records_->put(ie, a, 0, slice(ie, a, 0));
}

namespace {

// The correlated orbital q of a projection record (tail, atom, l, m) and,
// for the LMTO methods, its tail row: Omega over the basis orbitals of the
// same tail energy, each with its k-matrix row for the projection spin 1
// (spin v adds (v - 1) Mb).
struct RecordOrbital {
    int tail, atom, l, m;
    std::vector<int> rows;        // k-matrix rows of the basis orbitals of the tail, spin 1
    std::vector<cplx> omega;      // their coefficients in the tail function of the orbital
};

// The order of the list, tail outermost, then atom, l and m, is the order of the elements within a
// projection record.
std::vector<RecordOrbital> record_orbitals(const PassSettings& s, const PassLayout& layout, int method,
                                           const TailExpansion& tails) {
    std::vector<RecordOrbital> out;
    for (int t = 1; t <= s.nkap; ++t)
        for (int a = 1; a <= s.natom; ++a) {
            if (s.correlated_atom[sz(a - 1)] == 0) continue;
            const int lmax = s.sort_lmaxb[sz(s.atom_sort[sz(a - 1)] - 1)];
            for (int l = 0; l <= lmax; ++l) {
                if (!s.basis_channel(l, a, t) || !s.correlated_shell(l, a)) continue;
                for (int mm = -l; mm <= l; ++mm) out.push_back({t, a, l, mm, {}, {}});
            }
        }
    // Method 0 has no tail part, so rows and omega stay empty and the tail function is never
    // called.
    if (method == 0) return out;
    for (RecordOrbital& q : out) {
        // Packed (l, m) index from 1, as the tail function takes it: l = 2 and m = -1 give 4 + 2 -
        // 1 + 1 = 6.
        const int L = q.l * q.l + q.l + q.m + 1;
        for (int ap = 1; ap <= s.natom; ++ap) {
            const int lmax = s.sort_lmaxb[sz(s.atom_sort[sz(ap - 1)] - 1)];
            for (int lp = 0; lp <= lmax; ++lp) {
                if (!s.basis_channel(lp, ap, q.tail)) continue;
                for (int mp = -lp; mp <= lp; ++mp) {
                    q.rows.push_back(layout.idxbas(lp, mp, ap, q.tail, 1));
                    q.omega.push_back(tails(L, q.atom, lp * lp + lp + mp + 1, ap, q.tail));
                }
            }
        }
    }
    return out;
}

}  // namespace

// Needs the poles of one k-point at index ie, with the band matrices of that k-point already in
// the own list. Fills the pole tables first, then the expectation values, then the projection
// records.
void VUR_GRFEIG(const PassSettings& s, const PassLayout& layout, const PencilPoles& poles, int k, int ie, int nmsb,
                int method, const BandRecords& bands, PoleTables& tables, ProjectionRecords& slot53,
                const TailExpansion& tails) {
    if (method != 0 && !tails)
        engine::stop_in("VUR_GRFEIG", {" The LMTO method " + std::to_string(method) + " needs the tail expansion of k-point " +
                                           std::to_string(k) + " for the projections on the correlated orbitals."});
    const int m = layout.order(), mb = s.nbas + layout.nextra();
    if (poles.m != m) engine::stop_in("VUR_GRFEIG", {"The pencil's order does not match the k-matrix of the pass."});
    // In scheme 4 the call at index 0 stands for all energies, so its values are copied into every
    // slot 0..nmsb + 1. Otherwise a call fills just its own slot.
    const bool rat_static = ie == 0 && s.scheme == 4;
    LatticePoles& lp = tables.lattice;
    for (int n = 1; n <= m; ++n) {
        const cplx w = poles.e[sz(n - 1)];
        for (int j = rat_static ? 0 : ie; j <= (rat_static ? nmsb + 1 : ie); ++j) lp.eigg(n, k, j) = w;
        // The band energies without an energy index are taken at index 0 and again at nmsb + 1;
        // the later call overwrites the earlier.
        if (ie == 0 || ie == nmsb + 1) lp.ebndg(n, k) = w;
    }
    // With equally long k-lists the same poles also serve the weight mesh; otherwise
    // store_weight_mesh_poles has to be called separately for that mesh.
    if (s.nkp == s.nkp2) store_weight_mesh_poles(s, poles, k, ie, nmsb, tables);

    std::vector<cplx> hb, sb;
    bands.get(k, true, hb, sb);
    std::vector<int> rows;
    // Maps the band basis to k-matrix rows, leaving out the extra rows at the end of each spin.
    // For nbas 3 and nextra 2 the first orbital of spin 2 is row 6, not 4.
    for (int sp = 1; sp <= s.nspin; ++sp)
        for (int p = 1; p <= s.nbas; ++p) rows.push_back((sp - 1) * mb + p);
    // One call evaluates both matrices; the first result goes to bham, the second to bnorm.
    const std::vector<std::vector<cplx>> ho = band_expectations_level3(poles, {&hb, &sb}, rows);
    const std::vector<cplx>& h = ho[0];
    const std::vector<cplx>& o = ho[1];
    for (int n = 1; n <= m; ++n) {
        for (int j = rat_static ? 0 : ie; j <= (rat_static ? nmsb + 1 : ie); ++j) tables.bham(n, k, j) = h[sz(n - 1)];
        lp.bnorm(n, k) = o[sz(n - 1)];
    }

    const std::vector<RecordOrbital> orbitals = record_orbitals(s, layout, method, tails);
    const std::size_t norb = sz(layout.norb());
    // norb counts every correlated shell on every tail, while the list drops those without a basis
    // channel, so nq can be smaller than the record.
    const std::size_t nq = std::min(orbitals.size(), norb);
    const int nv = s.norbs == 1 ? s.nspin : s.norbs;
    // The k-matrix row of each recorded orbital's head, per spin block v.
    std::vector<std::size_t> head_row(nq * sz(nv));
    for (int v = 1; v <= nv; ++v)
        for (std::size_t q = 0; q < nq; ++q) {
            const RecordOrbital& o = orbitals[q];
            // The list holds only orbitals with a basis channel, so idxbas is not 0 for a valid
            // spin and subtracting 1 does not wrap around.
            head_row[q + nq * sz(v - 1)] = sz(layout.idxbas(o.l, o.m, o.atom, o.tail, v) - 1);
        }
    // The tail coefficients as a dense (orbital, spin-1 row) matrix W: the
    // tail parts of the poles of one spin and block are W X and conj(W) L
    // over the block's rows, one product each for all the poles.
    bool any_tail = false;
    std::vector<cplx> w(nq * sz(mb)), wc(nq * sz(mb));
    for (std::size_t q = 0; q < nq; ++q)
        for (std::size_t b = 0; b < orbitals[q].rows.size(); ++b) {
            const std::size_t at = q + nq * sz(orbitals[q].rows[b] - 1);
            w[at] = orbitals[q].omega[b];
            // Left vectors are expanded with the conjugate coefficients, so a second matrix is
            // kept.
            wc[at] = std::conj(orbitals[q].omega[b]);
            any_tail = true;
        }
    std::vector<cplx> xt(nq * sz(mb)), lt(nq * sz(mb));
    ProjectionRecord r;
    for (int j = 1; j <= s.norbs; ++j)
        for (int sp = 1; sp <= s.nspin; ++sp) {
            // With norbs 1 a state has parts in its own spin only, so v follows sp; otherwise each
            // state gets one record per spin block v.
            const int v = s.norbs == 1 ? sp : j;
            const std::size_t spin_rows = sz(v - 1) * sz(mb);
            // Column n = nspin (i - 1) + sp of the pole matrices for i = 1..mb.
            const std::size_t first = sz(m) * sz(sp - 1) + spin_rows;
            if (any_tail && nq > 0) {
                // Guards the raw pointers handed to the products below, which check no bounds
                // themselves.
                if (spin_rows + sz(mb) > sz(m))
                    engine::stop_in("VUR_GRFEIG", {"The tail rows of spin block " + std::to_string(v) +
                                                       " lie outside the k-matrix of the pass."});
                const cplx one = 1.0, zero = 0.0;
                // A leading dimension of nspin * m steps over the columns of the other spin: for
                // nspin 2 and sp = 2 the product sees columns 2, 4, 6 and so on as neighbours. The
                // zero factor makes each product overwrite the result of the previous block.
                const int M = static_cast<int>(nq), ldb = s.nspin * m;
                cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, M, mb, mb, &one, w.data(), M,
                            poles.x.data() + first, ldb, &zero, xt.data(), M);
                cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, M, mb, mb, &one, wc.data(), M,
                            poles.l.data() + first, ldb, &zero, lt.data(), M);
            }
            for (int i = 1; i <= mb; ++i) {
                const int n = s.nspin * (i - 1) + sp;
                const std::size_t col = sz(m) * sz(n - 1);
                // A correlated shell missing on some tail leaves its share of
                // the record zero.
                r.xh.assign(norb, cplx(0.0));
                r.lh.assign(norb, cplx(0.0));
                r.xt.assign(norb, cplx(0.0));
                r.lt.assign(norb, cplx(0.0));
                for (std::size_t q = 0; q < nq; ++q) {
                    const std::size_t row = head_row[q + nq * sz(v - 1)];
                    r.xh[q] = poles.x[col + row];
                    r.lh[q] = poles.l[col + row];
                    // Without tails the arrays xt and lt hold nothing to copy, and the record's
                    // tail parts stay zero.
                    if (any_tail) {
                        r.xt[q] = xt[q + nq * sz(i - 1)];
                        r.lt[q] = lt[q + nq * sz(i - 1)];
                    }
                }
                slot53.put(i, sp, v, k, ie, r);
            }
        }
}

// Fills the weight-mesh tables alone, with the same slot rule as VUR_GRFEIG; no expectation values
// or projections are needed for these points.
void store_weight_mesh_poles(const PassSettings& s, const PencilPoles& poles, int k, int ie, int nmsb,
                             PoleTables& tables) {
    const bool rat_static = ie == 0 && s.scheme == 4;
    LatticePoles& lp = tables.lattice;
    // The order and k are checked before any table is indexed; k counts from 1 to nkp2.
    if (poles.m != lp.order() || k < 1 || k > lp.nkp2)
        engine::stop_in("VUR_GRFEIG", {"Weight-mesh point " + std::to_string(k) + " does not fit the pole tables."});
    for (int n = 1; n <= poles.m; ++n) {
        const cplx w = poles.e[sz(n - 1)];
        for (int j = rat_static ? 0 : ie; j <= (rat_static ? nmsb + 1 : ie); ++j) lp.eigw(n, k, j) = w;
        if (ie == 0 || ie == nmsb + 1) lp.ebndw(n, k) = w;
    }
}

}  // namespace devuzu6
