/*
 * Brings the lattice sums of the structure constants from their making at one k-point to the SK
 * and SKDOT elements built from them. STRSUM computes a panel's sums and writes one record per
 * tail energy and pair vector; a BlochSumSource then hands them out, whether from those records, a
 * Confile reader or the sums kept in memory. StructureConstantExpansion prepares every factor that
 * does not depend on k, then combines it with the sums of a point. The writer, the readers and the
 * cache share the numbering ie * NDVEC + p, so they must change together.
 */
#include "potpar/bloch_sums.h"
#include "potpar/complex_product.h"
#include "potpar/work_memory.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "lattice/bare_constants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace potpar {

namespace {

// The largest NLMS + NLMD of one pair vector, or 0 when there are no vectors.
int max_count(const lattice::LatticeLists& l) {
    int most = 0;
    for (int p = 0; p < l.NDVEC; ++p)
        most = std::max(most, l.NLMS[static_cast<std::size_t>(p)] + l.NLMD[static_cast<std::size_t>(p)]);
    return most;
}

}  // namespace

// All records have the length of the longest: 16 bytes per complex number, plus one number for the
// header STRSUM puts in front. With at most 25 + 16 sums a record takes 16 * 42 = 672 bytes.
std::unique_ptr<RecordFile> create_bloch_sum_records(const std::string& path, const lattice::LatticeLists& lists,
                                                     int nkapmax) {
    const std::int64_t bytes = 16 * (1 + static_cast<std::int64_t>(max_count(lists)));
    return std::make_unique<RecordFile>(path, bytes, static_cast<std::int64_t>(nkapmax) * lists.NDVEC);
}

// The record numbers carry neither panel nor k-point, so each call writes again from record 1: the
// sums must be used or kept before the next call on the same file.
void STRSUM(const StageContext& ctx, const BlochSumSetup& bs, RecordFile& records, const lattice::Vec3& k, int ipan,
            bool first, bool last) {
    ctx.poll_abort();
    const OrbitalSetup& s = ctx.setup;
    const lattice::LatticeLists& l = *bs.lists;
    const int ne = s.nkap.at(static_cast<std::size_t>(ipan));
    // Starting from 1 keeps the strides and the arrays non-empty even when no vector has any sums.
    int ns = 1, nd = 1;
    for (int p = 0; p < l.NDVEC; ++p) {
        ns = std::max(ns, l.NLMS[static_cast<std::size_t>(p)]);
        nd = std::max(nd, l.NLMD[static_cast<std::size_t>(p)]);
    }
    std::vector<cplx> ekl(static_cast<std::size_t>(std::max(ne, 1)));
    // BlochSumCache::energies forms the same product in the same order; find compares the results
    // exactly, so the two expressions must stay alike.
    for (int i = 0; i < ne; ++i) ekl[static_cast<std::size_t>(i)] = s.ek(i, ipan) * s.alat * s.alat;
    const std::size_t nsigma = static_cast<std::size_t>(ns) * static_cast<std::size_t>(l.NDVEC) * static_cast<std::size_t>(std::max(ne, 1));
    const std::size_t nsigmd = static_cast<std::size_t>(nd) * static_cast<std::size_t>(l.NDVEC) * static_cast<std::size_t>(std::max(ne, 1));
    std::vector<cplx> sigma = allocate_or_stop<cplx>(nsigma, "STRSUM", "SIGMA");
    std::vector<cplx> sigmd = allocate_or_stop<cplx>(nsigmd, "STRSUM", "SIGMD");
    const engine::MemoryCharge charge(ctx.memory, complex_megabytes(static_cast<double>(nsigma + nsigmd)), "STRSUM");
    // sigma and sigmd are filled as (L, p, ie) with leading lengths ns and nd, the layout the
    // record loop below reads.
    const lattice::StructureConstantRequest rq{k, l.LMXS, l.LMXD, ekl, first, last, ns, nd, std::max(ne, 1), sigma, sigmd};
    // The valence panel always takes the Ewald sums; a deep semicore panel
    // sums the decaying envelopes directly.
    if (ipan == 0 || ne < 1 || s.ek(0, ipan).real() >= l.EMIN)
        bs.sums->DSTR(rq);
    else
        bs.sums->HSTR(rq);
    std::vector<cplx> rec;
    for (int ie = 0; ie < ne; ++ie)
        for (int p = 0; p < l.NDVEC; ++p) {
            const int nls = l.NLMS[static_cast<std::size_t>(p)], nld = l.NLMD[static_cast<std::size_t>(p)];
            // The header holds the two counts as the real and imaginary parts, by which
            // records_source recognises a record that belongs to its lists.
            rec.assign(1, cplx(nls, nld));
            for (int L = 0; L < nls; ++L) rec.push_back(sigma[static_cast<std::size_t>(L + ns * (p + l.NDVEC * ie))]);
            for (int L = 0; L < nld; ++L) rec.push_back(sigmd[static_cast<std::size_t>(L + nd * (p + l.NDVEC * ie))]);
            // Records count from 1: with NDVEC = 10, ie = 1 and p = 2 go to record 13.
            records.write(static_cast<std::int64_t>(ie) * l.NDVEC + p + 1, rec);
        }
}

// The source holds references, so the file and the lists must outlive it. It writes just the NLMS
// and NLMD values of the vector; whatever lies beyond them in the caller's spans stays as it was.
BlochSumSource records_source(RecordFile& records, const lattice::LatticeLists& lists) {
    return [&records, &lists](int ie, int p, std::span<cplx> sigma, std::span<cplx> sigmd) {
        const int nls = lists.NLMS[static_cast<std::size_t>(p)], nld = lists.NLMD[static_cast<std::size_t>(p)];
        std::vector<cplx> rec(static_cast<std::size_t>(1 + nls + nld));
        const std::int64_t n = static_cast<std::int64_t>(ie) * lists.NDVEC + p + 1;
        records.read(n, rec);
        // The counts in the header must match exactly, and both spans must have room, before
        // anything is copied.
        if (rec[0] != cplx(nls, nld) || static_cast<int>(sigma.size()) < nls || static_cast<int>(sigmd.size()) < nld)
            engine::stop_in("STRSUM_K", {"Bloch-sum record " + std::to_string(n) + " of " + records.path() +
                                         " does not hold the sums of vector " + std::to_string(p + 1) + "."});
        std::copy(rec.begin() + 1, rec.begin() + 1 + nls, sigma.begin());
        std::copy(rec.begin() + 1 + nls, rec.end(), sigmd.begin());
    };
}

// The reader is held by reference and must outlive the source; panel and k-point are fixed here,
// so a source serves one point only.
BlochSumSource confile_source(lattice::ConfileReader& reader, int ipan, int kpoint) {
    return [&reader, ipan, kpoint](int ie, int p, std::span<cplx> sigma, std::span<cplx> sigmd) {
        reader.read(ipan, kpoint, ie, p, sigma, sigmd);
    };
}

BlochSumCache::BlochSumCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

// The energies in the form that keep stores and find compares, scaled as in STRSUM.
std::vector<cplx> BlochSumCache::energies(const OrbitalSetup& s, int ipan) {
    std::vector<cplx> e;
    for (int i = 0; i < s.nkap.at(static_cast<std::size_t>(ipan)); ++i) e.push_back(s.ek(i, ipan) * s.alat * s.alat);
    return e;
}

// The counts that fix how many sums each record has and where its parts lie, on which the offsets
// of a kept entry rest. ETA and EMIN are compared separately in find.
std::vector<int> BlochSumCache::lattice_key(const lattice::LatticeLists& l) {
    std::vector<int> key{l.NDVEC, static_cast<int>(l.RVEC.size()), static_cast<int>(l.GVEC.size()),
                         static_cast<int>(l.SVEC.size())};
    key.insert(key.end(), l.NLMS.begin(), l.NLMS.end());
    key.insert(key.end(), l.NLMD.begin(), l.NLMD.end());
    return key;
}

// Counts sizes, not capacities, so that an entry gives the same number when keep adds it to bytes_
// and when it is later taken off.
std::size_t BlochSumCache::Entry::bytes() const {
    return sizeof(cplx) * (sums.size() + ekl.size()) + sizeof(std::size_t) * offset.size() + sizeof(int) * lattice.size() +
           sizeof(Entry);
}

// An empty source means that nothing usable is kept. A returned source points into the kept entry
// and at the lists: it must not be used after keep has replaced that entry or the lists are gone.
BlochSumSource BlochSumCache::find(int ipan, int mode, int point, const lattice::Vec3& k, const std::vector<cplx>& ekl,
                                   const lattice::LatticeLists& lists) const {
    const auto found = kept_.find({ipan, mode, point});
    if (found == kept_.end()) return {};
    const Entry& e = found->second;
    // Exact comparison is intended: sums belong to precisely this k-point, these energies and this
    // Ewald setup, and any difference makes the caller compute them anew.
    if (e.k != k || e.ekl != ekl || e.eta != lists.ETA || e.emin != lists.EMIN || e.lattice != lattice_key(lists)) return {};
    return [&e, &lists](int ie, int p, std::span<cplx> sigma, std::span<cplx> sigmd) {
        const auto x = static_cast<std::size_t>(ie) * static_cast<std::size_t>(lists.NDVEC) + static_cast<std::size_t>(p);
        // A negative ie or p has wrapped to a huge x by now, so the signs are tested before x is
        // used as an index.
        if (ie < 0 || p < 0 || p >= lists.NDVEC || x >= e.offset.size())
            engine::stop_in("STRSUM_K", {"The kept Bloch sums hold no record " + std::to_string(x + 1) + "."});
        const std::size_t at = e.offset[x];
        const auto nls = static_cast<std::size_t>(lists.NLMS[static_cast<std::size_t>(p)]);
        const auto nld = static_cast<std::size_t>(lists.NLMD[static_cast<std::size_t>(p)]);
        if (sigma.size() < nls || sigmd.size() < nld || at + nls + nld > e.sums.size())
            engine::stop_in("STRSUM_K", {"The kept Bloch sums do not hold those of vector " + std::to_string(p + 1) + "."});
        std::copy_n(e.sums.begin() + static_cast<std::ptrdiff_t>(at), nls, sigma.begin());
        std::copy_n(e.sums.begin() + static_cast<std::ptrdiff_t>(at + nls), nld, sigmd.begin());
    };
}

// Copies the sums of one point out of the records, which must still hold what STRSUM wrote for
// this panel and k-point. When the entry does not fit the budget nothing is kept, and a former
// entry under the same key is gone all the same.
void BlochSumCache::keep(int ipan, int mode, int point, const lattice::Vec3& k, const std::vector<cplx>& ekl,
                         const lattice::LatticeLists& lists, RecordFile& records) {
    const std::array<int, 3> key{ipan, mode, point};
    const auto old = kept_.find(key);
    // The former entry goes first, so that its bytes do not count against its successor.
    if (old != kept_.end()) {
        bytes_ -= old->second.bytes();
        kept_.erase(old);
    }
    Entry e;
    e.k = k;
    e.ekl = ekl;
    e.lattice = lattice_key(lists);
    e.eta = lists.ETA;
    e.emin = lists.EMIN;
    // The sums of all vectors at one tail energy: counts 25 + 16 and 9 + 4 give n = 54.
    std::size_t n = 0;
    for (int p = 0; p < lists.NDVEC; ++p)
        n += static_cast<std::size_t>(lists.NLMS[static_cast<std::size_t>(p)] + lists.NLMD[static_cast<std::size_t>(p)]);
    const std::size_t nrec = static_cast<std::size_t>(lists.NDVEC) * ekl.size();
    // At this point e.bytes() covers the key data alone; the added terms are the sums and offsets
    // still to come. The total equals e.bytes() after filling, so the limit is settled before any
    // record is read.
    if (bytes_ + e.bytes() + sizeof(cplx) * n * ekl.size() + sizeof(std::size_t) * nrec > max_bytes_) return;
    e.sums.reserve(n * ekl.size());
    const BlochSumSource from = records_source(records, lists);
    for (int ie = 0; ie < static_cast<int>(ekl.size()); ++ie)
        for (int p = 0; p < lists.NDVEC; ++p) {
            std::vector<cplx> sigma(static_cast<std::size_t>(lists.NLMS[static_cast<std::size_t>(p)]));
            std::vector<cplx> sigmd(static_cast<std::size_t>(lists.NLMD[static_cast<std::size_t>(p)]));
            from(ie, p, sigma, sigmd);
            // Taken before the insertions, so it marks the record's first sum. Energies run
            // outside and vectors inside, which makes the position in offset ie * NDVEC + p; with
            // the counts 25 + 16 and 9 + 4 the offsets run 0, 41, 54, 95.
            e.offset.push_back(e.sums.size());
            e.sums.insert(e.sums.end(), sigma.begin(), sigma.end());
            e.sums.insert(e.sums.end(), sigmd.begin(), sigmd.end());
        }
    // The size must be read before the move below empties the entry.
    bytes_ += e.bytes();
    kept_.emplace(key, std::move(e));
}

// Lists, for each pair of atoms and tail energy, which sums enter which element and with what
// factor. None of it depends on k, so one expansion serves all k-points of a panel. It also checks
// that the sums reach far enough, which expand relies on.
StructureConstantExpansion::StructureConstantExpansion(const StageContext& ctx, const BlochSumSetup& bs, int ipan,
                                                       int ider) {
    const OrbitalSetup& set = ctx.setup;
    const lattice::LatticeLists& l = *bs.lists;
    const harmonics::GauntTable& gnt = *bs.gnt;
    // ider = 1 takes the column index lp one l further; ider = 0 or kSecondGradientRows takes the
    // row index lr one further.
    const int A = ider == 1 ? 1 : 0, Bx = ider == 0 || ider == kSecondGradientRows ? 1 : 0;
    // The SKDOT rows beyond the basis l: one, or two (within the SK rows)
    // for the second gradients of the phonon pass.
    const int Dx = ider == kSecondGradientRows ? 2 : Bx;
    ns_ = 1, nd_ = 1;
    ndvec_ = l.NDVEC;
    for (int p = 0; p < l.NDVEC; ++p) {
        ns_ = std::max(ns_, l.NLMS[static_cast<std::size_t>(p)]);
        nd_ = std::max(nd_, l.NLMD[static_cast<std::size_t>(p)]);
    }
    const double avw = bs.avw, alat = set.alat;
    const int ne = set.nkap.at(static_cast<std::size_t>(ipan));
    const int natom = set.natom();
    ne_ = ne;
    // The entries of a pair of atoms, with their terms, depend on the tail
    // energy and the sorts of the two atoms alone: each such pattern is made
    // once and every pair of those sorts refers to it.
    std::map<std::array<int, 3>, std::size_t> made;
    // Gives an index and not a reference, because patterns_ may move its storage when it grows.
    auto pattern_of = [&](int ie, int i, int j) {
        const int ti = set.atom_sort[static_cast<std::size_t>(i)], tj = set.atom_sort[static_cast<std::size_t>(j)];
        // The index is entered before the pattern exists; it holds because exactly one pattern is
        // appended before this call ends.
        const auto [found, fresh] = made.emplace(std::array<int, 3>{ie, ti, tj}, patterns_.size());
        if (!fresh) return found->second;
        // The maxima start at -1, so a pattern without terms asks for no sums and passes the check
        // below.
        Pattern pat{entries_.size(), entries_.size(), -1, -1};
        const SortOrbitals& si = set.sort_of_atom(i);
        const SortOrbitals& sj = set.sort_of_atom(j);
        const double smti = ctx.sphere(ti).smt(), smtj = ctx.sphere(tj).smt();
        const cplx ekl = set.ek(ie, ipan) * alat * alat;
        // The factor alat cancels, leaving the square root of the tail energy times avw. A complex
        // root lets negative energies through.
        const cplx z = std::sqrt(ekl) * avw / alat;
        if (si.lmaxb + A >= 0)
            for (int lp = 0; lp <= si.lmaxb + A; ++lp) {
                if (sj.lmaxt + Bx < 0) continue;
                for (int lr = 0; lr <= sj.lmaxt + Bx; ++lr) {
                    const double c = std::pow(smtj / avw, lr + 0.5) * std::pow(smti / avw, lp + 0.5) *
                                     std::sqrt(smtj / (2.0 * alat)) * std::sqrt(smti / (2.0 * alat));
                    const double cd = c * avw * avw / (alat * alat);
                    // Derivative rows stop at the basis l plus Dx, but never beyond the rows SK
                    // itself has.
                    const bool deriv = lr <= std::min(sj.lmaxb + Dx, sj.lmaxt + Bx);
                    for (int mp = -lp; mp <= lp; ++mp)
                        for (int m = -lr; m <= lr; ++m) {
                            // Combined index from 0: l = 2, m = -1 gives 5.
                            const int L = lr * (lr + 1) + m, Lp = lp * (lp + 1) + mp;
                            Entry e{L, Lp, deriv, terms_.size(), terms_.size()};
                            // The coupling needs l2 between |lr - lp| and lr + lp with the parity
                            // of the sum: lr = 2 and lp = 1 leave 1 and 3.
                            for (int l2 = std::abs(lr - lp); l2 <= lr + lp; l2 += 2) {
                                if (l2 < std::abs(m - mp)) continue;
                                // As l2 moves in steps of two, l2 / 2 numbers the values without
                                // clashes (1 and 3 give 0 and 1). The table counts L from 1.
                                const double g = gnt(l2 / 2, L + 1, Lp + 1) * lattice::gaunt_factor(l2, lr, lp);
                                const int n = lr + lp - l2;
                                const int L2 = l2 * (l2 + 1) + (m - mp);
                                // zn is z^n and en its derivative with respect to z squared, (n/2)
                                // z^(n-2). For n = 0 these are 1 and 0, the starting values.
                                cplx zn = 1.0, en = 0.0;
                                if (n != 0) {
                                    zn = std::pow(z, n);
                                    // At zero energy n = 2 would ask for zero to the power zero,
                                    // so the limits are put in directly: 1 for n = 2 and 0 for the
                                    // higher even n.
                                    if (std::abs(ekl) != 0.0)
                                        en = (n / 2.0) * std::pow(z, n - 2);
                                    else
                                        en = n == 2 ? 1.0 : 0.0;
                                }
                                terms_.push_back({L2, c * g * zn, cd * g, zn, en});
                                pat.most = std::max(pat.most, L2);
                                if (deriv) pat.most_deriv = std::max(pat.most_deriv, L2);
                            }
                            e.end_term = terms_.size();
                            entries_.push_back(e);
                        }
                }
            }
        pat.end_entry = entries_.size();
        patterns_.push_back(pat);
        return patterns_.size() - 1;
    };
    for (int ie = 0; ie < ne; ++ie)
        for (int i = 0; i < natom; ++i)
            for (int j = 0; j < natom; ++j) {
                // Pair class of the ordered pair (row j, column i).
                const int p = l.idvec(j, i);
                const int nls = l.NLMS[static_cast<std::size_t>(p)], nld = l.NLMD[static_cast<std::size_t>(p)];
                const std::size_t k = pattern_of(ie, i, j);
                const Pattern& pat = patterns_[k];
                // Checked once here, because expand indexes the sums through bare pointers.
                // Indices count from 0: 25 components serve L2 up to 24.
                if (pat.most >= nls || pat.most_deriv >= nld) {
                    // The first term, in the order the pattern was made, that
                    // the sums of this pair cannot serve.
                    for (std::size_t x = pat.first_entry; x < pat.end_entry; ++x)
                        for (std::size_t y = entries_[x].first_term; y < entries_[x].end_term; ++y) {
                            const int L2 = terms_[y].L2;
                            if (L2 < nls && !(entries_[x].deriv && L2 >= nld)) continue;
                            // Recovers l from the combined index: 9 to 15 all give 3. The small
                            // addend keeps the root of a perfect square from being cut to the
                            // integer below.
                            const int l2 = static_cast<int>(std::sqrt(static_cast<double>(L2)) + 1e-9);
                            engine::stop_in("STRSUM_K", {"The Bloch sums of atoms " + std::to_string(j + 1) + " and " +
                                                             std::to_string(i + 1) + " hold " + std::to_string(nls) +
                                                             " and " + std::to_string(nld) + " components; l'' = " +
                                                             std::to_string(l2) + " is needed."});
                        }
                }
                groups_.push_back({ie, p, i, j, k});
            }
}

// Assigns the elements of one atom pair at one energy rather than adding to them. No other group
// writes the same elements, which is what allows the threaded apply.
void StructureConstantExpansion::expand(const Group& g, const cplx* sigma, const cplx* sigmd,
                                        StructureConstants& s) const {
    const Pattern& pat = patterns_[g.pattern];
    for (std::size_t x = pat.first_entry; x < pat.end_entry; ++x) {
        const Entry& e = entries_[x];
        cplx sk{}, skd{};
        for (std::size_t y = e.first_term; y < e.end_term; ++y) {
            const Term& t = terms_[y];
            const auto L2 = static_cast<std::size_t>(t.L2);
            add_product(sk, t.czn, sigma[L2]);
            // The product rule for z^n times the sum: sigmd carries the derivative of the sum, en
            // that of the power.
            if (e.deriv) skd += t.cdg * (product(t.zn, sigmd[L2]) + product(t.en, sigma[L2]));
        }
        s.sk(e.L, g.j, e.Lp, g.i, g.ie) = sk;
        if (e.deriv) s.skdot(e.L, g.j, e.Lp, g.i, g.ie) = skd;
    }
}

// Asks the source once per atom pair, even where several pairs share a vector; gather followed by
// the other apply reads each vector once.
void StructureConstantExpansion::apply(const StageContext& ctx, const BlochSumSource& source, StructureConstants& s) const {
    ctx.poll_abort();
    std::vector<cplx> sigma(static_cast<std::size_t>(ns_)), sigmd(static_cast<std::size_t>(nd_));
    for (const Group& g : groups_) {
        // A source fills just its vector's own counts, so without this the longer sums of the
        // previous group would remain in the tail.
        std::fill(sigma.begin(), sigma.end(), cplx{});
        std::fill(sigmd.begin(), sigmd.end(), cplx{});
        source(g.ie, g.p, sigma, sigmd);
        expand(g, sigma.data(), sigmd.data(), s);
    }
}

// Capacities count here, since gather clears and refills the same buffers without giving their
// memory back.
std::size_t StructureConstantExpansion::Gathered::bytes() const {
    return sizeof(cplx) * (sigma.capacity() + sigmd.capacity()) + sizeof(std::size_t) * record_of.capacity();
}

// Calls the source one record after another, once per energy and vector in use, so that the
// threaded apply needs no reading. Groups with vectors 0, 1, 1, 0 at one energy cause two reads
// and record_of = 0, 1, 1, 0.
void StructureConstantExpansion::gather(const BlochSumSource& source, Gathered& out) const {
    constexpr std::size_t unread = static_cast<std::size_t>(-1);
    const auto ns = static_cast<std::size_t>(ns_), nd = static_cast<std::size_t>(nd_);
    std::vector<std::size_t> slot(static_cast<std::size_t>(ne_) * static_cast<std::size_t>(ndvec_), unread);
    out.sigma.clear();
    out.sigmd.clear();
    out.record_of.clear();
    std::size_t records = 0;
    for (const Group& g : groups_) {
        std::size_t& r = slot[static_cast<std::size_t>(g.ie) * static_cast<std::size_t>(ndvec_) + static_cast<std::size_t>(g.p)];
        if (r == unread) {
            // The values apply would have: zeros past the record's length.
            out.sigma.resize((records + 1) * ns, cplx{});
            out.sigmd.resize((records + 1) * nd, cplx{});
            // The spans are made after both arrays have grown, because growing may move them.
            source(g.ie, g.p, std::span<cplx>(out.sigma.data() + records * ns, ns),
                   std::span<cplx>(out.sigmd.data() + records * nd, nd));
            r = records++;
        }
        out.record_of.push_back(r);
    }
}

// The sums must come from gather on this same expansion, as record_of runs parallel to groups_.
void StructureConstantExpansion::apply(const StageContext& ctx, const Gathered& sums, StructureConstants& s) const {
    ctx.poll_abort();
    if (sums.record_of.size() != groups_.size())
        engine::stop_in("STRSUM_K", {"The gathered Bloch sums belong to another expansion."});
    const auto ns = static_cast<std::size_t>(ns_), nd = static_cast<std::size_t>(nd_);
    // Each group (a pair of atoms at one energy) writes its own elements:
    // fixed runs of groups side by side where threads are free.
    constexpr std::size_t kGroups = 64;
    engine::parallel_column_chunks(groups_.size(), kGroups, [&](std::size_t first, std::size_t count) {
        for (std::size_t x = first; x < first + count; ++x) {
            const std::size_t r = sums.record_of[x];
            expand(groups_[x], sums.sigma.data() + r * ns, sums.sigmd.data() + r * nd, s);
        }
    });
}

// Lists whose derivative sums reach one l further, as the second-gradient rows of SKDOT need, but
// no further than the plain sums: LMXD = 3 under LMXS = 6 becomes 4, while LMXD = LMXS stays.
lattice::LatticeLists second_gradient_lists(const lattice::LatticeLists& l) {
    lattice::LatticeLists out = l;
    int con = 0;
    for (std::size_t p = 0; p < out.LMXD.size(); ++p) {
        if (out.LMXD[p] >= 0) out.LMXD[p] = std::min(out.LMXD[p] + 1, out.LMXS[p]);
        // A vector without derivative sums, LMXD = -1, keeps the count 0.
        out.NLMD[p] = (out.LMXD[p] + 1) * (out.LMXD[p] + 1);
        con = std::max(con, out.NLMS[p] + out.NLMD[p]);
    }
    // Recomputed because the longest record may have grown; the value is a quarter of 16 * (1 +
    // con), the record's length in bytes.
    out.RECLCON = 4 * con + 4;
    return out;
}

// Builds the expansion for this single use; callers with many k-points save that work by keeping
// one expansion.
void STRSUM_K(const StageContext& ctx, const BlochSumSetup& bs, const BlochSumSource& source, int ipan, int ider,
              StructureConstants& s) {
    ctx.poll_abort();
    StructureConstantExpansion(ctx, bs, ipan, ider).apply(ctx, source, s);
}

}  // namespace potpar
