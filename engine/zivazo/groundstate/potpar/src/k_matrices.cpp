#include "potpar/k_matrices.h"

#include "potpar/complex_product.h"
#include "zgemm.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "kernels/vector_extensions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace potpar {

BasisPositions basis_positions(const OrbitalSetup& s, int ipan) {
    BasisPositions b;
    b.natom = s.natom();
    b.nkap = s.nkap.at(static_cast<std::size_t>(ipan));
    b.nlm = (s.lmaxbmax + 1) * (s.lmaxbmax + 1);
    b.pos.assign(static_cast<std::size_t>(b.nlm * b.natom * std::max(b.nkap, 1) * s.nspin), -1);
    int next = 0;
    for (int spin = 0; spin < s.nspin; ++spin)
        for (int k = 0; k < b.nkap; ++k)
            for (int a = 0; a < b.natom; ++a)
                for (int l = 0; l <= s.sort_of_atom(a).lmaxb; ++l) {
                    if (!s.is_atom_basis(l, a, k, ipan)) continue;
                    for (int m = -l; m <= l; ++m)
                        b.pos[static_cast<std::size_t>(l * (l + 1) + m + b.nlm * (a + b.natom * (k + b.nkap * spin)))] =
                            next++;
                }
    b.nlmto = s.nspin > 0 ? next / s.nspin : 0;
    return b;
}

namespace {

// Tail rows (u, N) of all atoms: atom a's rows start at toff[a].
std::vector<int> tail_offsets(const OrbitalSetup& set) {
    std::vector<int> toff(static_cast<std::size_t>(set.natom() + 1), 0);
    for (int a = 0; a < set.natom(); ++a) {
        const int lt = set.sort_of_atom(a).lmaxt;
        toff[static_cast<std::size_t>(a + 1)] = toff[static_cast<std::size_t>(a)] + (lt + 1) * (lt + 1);
    }
    return toff;
}

using Sparse = KMatrixOneCentre::SparseLines;

// Sparse lines appended one after the other; exact zeros are left out.
struct LineBuilder {
    Sparse lines;
    explicit LineBuilder(std::size_t count) {
        lines.start.reserve(count + 1);
        lines.start.push_back(0);
    }
    void put(int i, cplx v) {
        if (v == cplx{}) return;
        lines.index.push_back(i);
        lines.value.push_back(v);
    }
    void end_line() { lines.start.push_back(static_cast<int>(lines.index.size())); }
};

// The structure constants of the orbitals of one tail energy over all tail
// rows: S (T×n) and its conjugate transpose (n×T), whose columns the sparse
// products below run along.
struct TailConstants {
    const std::vector<cplx>& S;
    const std::vector<cplx>& Sh;
};

#if defined(__GNUC__) && defined(__x86_64__)
#define SORVANE_SPHERE_AVX 1
#endif

// acc[0..n) += x[0..n) y; with Wide two elements at a time on 256-bit
// vectors, lane by lane the same operations as the 128-bit form (no fused
// multiply-add), so the same roundings.
template <bool Wide>
[[gnu::always_inline]] inline void axpy(std::size_t n, const cplx* x, const cplx& y, cplx* acc) {
    const ComplexPair yr = real_part_pair(y), yi = imaginary_part_pair(y);
    std::size_t p = 0;
#if defined(SORVANE_SPHERE_AVX)
    if constexpr (Wide) {
        const WidePair wr = {y.real(), y.real(), y.real(), y.real()};
        const WidePair wi = {-y.imag(), y.imag(), -y.imag(), y.imag()};
        for (; p + 2 <= n; p += 2) {
            WidePair v, a, term;
            std::memcpy(&v, x + p, sizeof v);
            std::memcpy(&a, acc + p, sizeof a);
            times(term, v, wr, wi);
            a += term;
            std::memcpy(static_cast<void*>(acc + p), &a, sizeof a);
        }
    }
#endif
    for (; p < n; ++p) acc[p] += as_complex(times(x[p], yr, yi));
}

// The sparse half of the sphere terms of one pair (see sphere_products),
// in two parts that each write their own columns: −S1† JH and −S1† oJH into
// the ket columns q0 .. q1-1 of `ho`, and the tail columns v0 .. v1-1 of
//   W = [S1† JJ − HJ ; S1† oJJ − oHJ], 2·n1 × T,
// from their S1† JJ terms (the −HJ terms follow in sparse_hj_terms).
template <bool Wide>
[[gnu::always_inline]] inline void sparse_ket_terms(const KMatrixOneCentre::Pair& pr, const TailConstants& t1,
                                                    std::size_t q0, std::size_t q1, std::vector<cplx>& ho) {
    const std::size_t N1 = pr.bra.size(), R = 2 * N1;
    std::size_t half = 0;
    for (const Sparse* A : {&pr.JH, &pr.oJH}) {
        for (std::size_t q = q0; q < q1; ++q)
            for (auto x = static_cast<std::size_t>(A->start[q]); x < static_cast<std::size_t>(A->start[q + 1]); ++x)
                axpy<Wide>(N1, t1.Sh.data() + N1 * static_cast<std::size_t>(A->index[x]), -A->value[x], ho.data() + half + R * q);
        half = N1;
    }
}

template <bool Wide>
[[gnu::always_inline]] inline void sparse_tail_terms(const KMatrixOneCentre::Pair& pr, const TailConstants& t1,
                                                     std::size_t v0, std::size_t v1, std::vector<cplx>& w) {
    const std::size_t N1 = pr.bra.size(), R = 2 * N1;
    std::fill(w.begin() + static_cast<std::ptrdiff_t>(R * v0), w.begin() + static_cast<std::ptrdiff_t>(R * v1), cplx{});
    std::size_t half = 0;
    for (const Sparse* A : {&pr.JJ, &pr.oJJ}) {
        for (std::size_t v = v0; v < v1; ++v)
            for (auto x = static_cast<std::size_t>(A->start[v]); x < static_cast<std::size_t>(A->start[v + 1]); ++x)
                axpy<Wide>(N1, t1.Sh.data() + N1 * static_cast<std::size_t>(A->index[x]), A->value[x], w.data() + half + R * v);
        half = N1;
    }
}

void sparse_hj_terms(const KMatrixOneCentre::Pair& pr, std::vector<cplx>& w) {
    const std::size_t N1 = pr.bra.size(), R = 2 * N1;
    std::size_t half = 0;
    for (const Sparse* A : {&pr.HJ, &pr.oHJ}) {
        for (std::size_t p = 0; p < N1; ++p)
            for (auto x = static_cast<std::size_t>(A->start[p]); x < static_cast<std::size_t>(A->start[p + 1]); ++x)
                w[half + p + R * static_cast<std::size_t>(A->index[x])] -= A->value[x];
        half = N1;
    }
}

void sparse_ket_terms_plain(const KMatrixOneCentre::Pair& pr, const TailConstants& t1, std::size_t q0, std::size_t q1,
                            std::vector<cplx>& ho) {
    sparse_ket_terms<false>(pr, t1, q0, q1, ho);
}

void sparse_tail_terms_plain(const KMatrixOneCentre::Pair& pr, const TailConstants& t1, std::size_t v0, std::size_t v1,
                             std::vector<cplx>& w) {
    sparse_tail_terms<false>(pr, t1, v0, v1, w);
}

#if defined(SORVANE_SPHERE_AVX)
__attribute__((target("avx"))) void sparse_ket_terms_wide(const KMatrixOneCentre::Pair& pr, const TailConstants& t1,
                                                          std::size_t q0, std::size_t q1, std::vector<cplx>& ho) {
    sparse_ket_terms<true>(pr, t1, q0, q1, ho);
}

__attribute__((target("avx"))) void sparse_tail_terms_wide(const KMatrixOneCentre::Pair& pr, const TailConstants& t1,
                                                           std::size_t v0, std::size_t v1, std::vector<cplx>& w) {
    sparse_tail_terms<true>(pr, t1, v0, v1, w);
}
#endif

// Columns of the sparse terms taken together: each element's terms are
// added in the same order whatever the split, so the chunks only decide
// which threads share the work.
constexpr std::size_t kSparseColumns = 16;

// Ket columns of one product where a pair skips the rows above the diagonal,
// and of one block of a product over all rows (wider: each block packs the
// whole left factor again).
constexpr std::size_t kProductChunk = 16;
constexpr std::size_t kWholeProductChunk = 48;

// Orbitals (columns) and tail rows of the gathered structure constants
// copied together.
constexpr std::size_t kGatherColumns = 32;
constexpr std::size_t kGatherRows = 256;

// The sphere terms of one pair of tail energies over the tail rows:
//   h += −S1† JH + (S1† JJ − HJ) S2,  o likewise with the overlap parameters,
// with h over o stacked in `ho` (2·n1 rows, one column per ket orbital).
// The one-centre blocks enter through their non-zero elements (a zero
// element's term is an exact zero); the dense product with S2 is made by
// blocks of ket columns, each block's h rows and o rows apart.
void sphere_products(const KMatrixOneCentre::Pair& pr, const TailConstants& t1, const TailConstants& t2, std::size_t T,
                     std::vector<cplx>& ho, std::vector<cplx>& w) {
    const std::size_t N1 = pr.bra.size(), N2 = pr.ket.size(), R = 2 * N1;
#if defined(SORVANE_SPHERE_AVX)
    const bool wide = kernels::has_avx();
    const auto ket_terms = wide ? sparse_ket_terms_wide : sparse_ket_terms_plain;
    const auto tail_terms = wide ? sparse_tail_terms_wide : sparse_tail_terms_plain;
#else
    const auto ket_terms = sparse_ket_terms_plain;
    const auto tail_terms = sparse_tail_terms_plain;
#endif
    engine::parallel_column_chunks(N2, kSparseColumns,
                                   [&](std::size_t q0, std::size_t cols) { ket_terms(pr, t1, q0, q0 + cols, ho); });
    w.resize(R * T);
    engine::parallel_column_chunks(T, kSparseColumns,
                                   [&](std::size_t v0, std::size_t cols) { tail_terms(pr, t1, v0, v0 + cols, w); });
    sparse_hj_terms(pr, w);
    // The dense product goes a chunk of ket columns at a time, each chunk
    // its own block of `ho` (the chunks are fixed, so the columns round
    // alike on any number of threads).  Only the rows on and below the
    // diagonal are read: a pair of one tail energy takes each chunk from the
    // chunk's first such row, in h and in o.
    const auto product = [&](std::size_t row, std::size_t rows, std::size_t col, std::size_t cols) {
        detail::zgemm(false, false, static_cast<int>(rows), static_cast<int>(cols), static_cast<int>(T), 1.0,
                      w.data() + row, static_cast<int>(R), t2.S.data() + T * col, static_cast<int>(T), 1.0,
                      ho.data() + row + R * col, static_cast<int>(R));
    };
    if (N2 <= kProductChunk) {
        product(0, R, 0, N2);
        return;
    }
    const bool all_rows = pr.from_row.empty() || pr.from_row.back() == 0;
    const std::size_t chunk = all_rows ? kWholeProductChunk : kProductChunk;
    // Each chunk's rows go as blocks of their own, more blocks to share
    // among the threads, each packing its part of the left factor: a pair
    // over all rows in four parts of the stacked h and o rows, a pair of one
    // tail energy in its h rows and its o rows.
    const std::size_t chunks = (N2 + chunk - 1) / chunk;
    const std::size_t parts = all_rows ? 4 : 2;
    engine::parallel_blocks(static_cast<int>(parts * chunks), [&](int block) {
        const std::size_t q0 = chunk * (static_cast<std::size_t>(block) / parts);
        const std::size_t q1 = std::min(N2, q0 + chunk);
        const std::size_t part = static_cast<std::size_t>(block) % parts;
        if (all_rows) {
            const std::size_t r0 = R * part / parts, r1 = R * (part + 1) / parts;
            product(r0, r1 - r0, q0, q1 - q0);
            return;
        }
        const std::size_t half = N1 * part;
        const auto first = static_cast<std::size_t>(*std::min_element(pr.from_row.begin() + static_cast<std::ptrdiff_t>(q0),
                                                                      pr.from_row.begin() + static_cast<std::ptrdiff_t>(q1)));
        if (first >= N1) return;
        product(half + first, N1 - first, q0, q1 - q0);
    });
}

}  // namespace

KMatrixOneCentre::Pair KMatrixOneCentre::make_pair(const StageContext& ctx, OneCentreRecords& records,
                                                   const BasisPositions& basis, int ipan, int b, int s1, int k1, int k2) {
    const OrbitalSetup& set = ctx.setup;
    const ParameterArrays& A = ctx.arrays;
    const int natom = set.natom();
    const std::vector<int> toff = tail_offsets(set);
    const int T = toff.back();
    Pair pr;
    pr.s1 = s1;
    pr.s2 = b == 0 ? s1 : set.nspin - 1 - s1;
    pr.k1 = k1;
    pr.k2 = k2;
    const int s2 = pr.s2;
    std::vector<OneCentreBlocks> blk(static_cast<std::size_t>(natom));
    for (int a = 0; a < natom; ++a) records.get(b, s1, a, k1, k2, blk[static_cast<std::size_t>(a)]);
    auto orbitals = [&](int k, int spin) {
        std::vector<Orbital> out;
        for (int a = 0; a < natom; ++a)
            for (int l = 0; l <= set.sort_of_atom(a).lmaxb; ++l) {
                if (!set.is_atom_basis(l, a, k, ipan)) continue;
                for (int mm = -l; mm <= l; ++mm) {
                    const int L = l * (l + 1) + mm;
                    out.push_back({a, L, l, basis(L, a, k, spin)});
                }
            }
        return out;
    };
    pr.bra = orbitals(k1, s1);
    pr.ket = orbitals(k2, s2);
    const auto N1 = pr.bra.size(), N2 = pr.ket.size(), TT = static_cast<std::size_t>(T);
    if (N1 == 0 || N2 == 0) return pr;
    const std::vector<Orbital>&bra = pr.bra, &ket = pr.ket;
    // Hamiltonian: H = HH − S1† JH − HJ S2 + S1† JJ S2 with the one-centre
    // blocks; overlap likewise with the parameters.  JJ couples the tail rows
    // of one site only and oJJ is diagonal, so each line is built from its
    // site's block directly, in the order (and without the exact zeros) of a
    // scan of the dense matrix.
    const auto site = [&](int a) {
        const int off = toff[static_cast<std::size_t>(a)];
        return std::pair<int, int>{off, toff[static_cast<std::size_t>(a + 1)] - off};
    };
    LineBuilder JJ(TT), oJJ(TT), JH(N2), oJH(N2), HJ(N1), oHJ(N1);
    for (int a = 0; a < natom; ++a) {
        const int t = set.atom_sort[static_cast<std::size_t>(a)];
        const auto [off, nt] = site(a);
        OneCentreBlocks& r = blk[static_cast<std::size_t>(a)];
        for (int v = 0; v < nt; ++v) {
            const int lv = static_cast<int>(std::sqrt(v + 0.5));
            for (int u = 0; u < nt; ++u) JJ.put(off + u, r.JJ(u, v));
            JJ.end_line();
            oJJ.put(off + v, A.OVJJ(k1, k2, lv, t, s2));
            oJJ.end_line();
        }
    }
    for (const Orbital& o : ket) {
        const int t = set.atom_sort[static_cast<std::size_t>(o.atom)];
        const auto [off, nt] = site(o.atom);
        OneCentreBlocks& r = blk[static_cast<std::size_t>(o.atom)];
        for (int u = 0; u < nt; ++u) JH.put(off + u, r.JH(u, o.L));
        JH.end_line();
        oJH.put(off + o.L, A.OVJH(k1, k2, o.l, t, s2));
        oJH.end_line();
    }
    for (const Orbital& o : bra) {
        const int t = set.atom_sort[static_cast<std::size_t>(o.atom)];
        const auto [off, nt] = site(o.atom);
        OneCentreBlocks& r = blk[static_cast<std::size_t>(o.atom)];
        for (int u = 0; u < nt; ++u) HJ.put(off + u, r.HJ(o.L, u));
        HJ.end_line();
        oHJ.put(off + o.L, A.OVHJ(k1, k2, o.l, t, s2));
        oHJ.end_line();
    }
    pr.JJ = std::move(JJ.lines);
    pr.JH = std::move(JH.lines);
    pr.HJ = std::move(HJ.lines);
    pr.oJJ = std::move(oJJ.lines);
    pr.oJH = std::move(oJH.lines);
    pr.oHJ = std::move(oHJ.lines);
    pr.h0.assign(N1 * N2, cplx{});
    pr.o0.assign(N1 * N2, cplx{});
    for (std::size_t q = 0; q < N2; ++q)
        for (std::size_t p = 0; p < N1; ++p)
            if (bra[p].atom == ket[q].atom) {
                pr.h0[p + N1 * q] = blk[static_cast<std::size_t>(bra[p].atom)].HH(bra[p].L, ket[q].L);
                if (bra[p].L == ket[q].L)
                    pr.o0[p + N1 * q] = A.OVHH(k1, k2, bra[p].l, set.atom_sort[static_cast<std::size_t>(bra[p].atom)], s2);
            }
    // Rows above the diagonal are skipped only where the bra positions rise.
    const bool rising = std::is_sorted(bra.begin(), bra.end(), [](const Orbital& x, const Orbital& y) { return x.pos < y.pos; });
    for (std::size_t q = 0; q < N2; ++q) {
        std::size_t p = 0;
        if (rising)
            while (p < N1 && bra[p].pos < ket[q].pos) ++p;
        pr.from_row.push_back(static_cast<int>(p));
    }
    // The interstitial envelope term of equal (or conjugate) tail energies.
    pr.equal = std::abs(set.ek(k2, 0) - std::conj(set.ek(k1, 0))) <= 1e-10 && s2 == s1;
    return pr;
}

KMatrixOneCentre::SparseLines KMatrixOneCentre::SparseLines::of(const std::vector<cplx>& dense, std::size_t rows,
                                                                std::size_t cols, bool by_rows) {
    SparseLines s;
    const std::size_t lines = by_rows ? rows : cols, along = by_rows ? cols : rows;
    s.start.reserve(lines + 1);
    s.start.push_back(0);
    for (std::size_t j = 0; j < lines; ++j) {
        for (std::size_t i = 0; i < along; ++i) {
            const cplx v = by_rows ? dense[j + rows * i] : dense[i + rows * j];
            if (v == cplx{}) continue;
            s.index.push_back(static_cast<int>(i));
            s.value.push_back(v);
        }
        s.start.push_back(static_cast<int>(s.index.size()));
    }
    return s;
}

std::size_t KMatrixOneCentre::Pair::bytes() const {
    return JJ.bytes() + JH.bytes() + HJ.bytes() + oJJ.bytes() + oJH.bytes() + oHJ.bytes() + sizeof(cplx) * (h0.size() + o0.size()) +
           sizeof(Orbital) * (bra.size() + ket.size()) + sizeof(Pair);
}

KMatrixOneCentre::KMatrixOneCentre(const StageContext& ctx, OneCentreRecords& records, const BasisPositions& basis,
                                   int ipan, std::size_t max_bytes)
    : records_(&records), ipan_(ipan), nlmto_(basis.nlmto) {
    const OrbitalSetup& set = ctx.setup;
    const int K = set.nkap.at(static_cast<std::size_t>(ipan));
    pairs_ = static_cast<std::size_t>(set.norbs) * static_cast<std::size_t>(set.nspin) *
             static_cast<std::size_t>(std::max(K, 0)) * static_cast<std::size_t>(std::max(K, 0));
    // The pairs are kept when all of them fit.  Their size is that of the
    // non-zero one-centre elements, far below a bound from the dense
    // layout (a site's tail rows couple to its own rows only), so it is
    // counted as they are made; a set that outgrows the limit is dropped.
    if (max_bytes == 0) return;
    std::size_t bytes = 0;
    for (int b = 0; b < set.norbs; ++b)
        for (int s1 = 0; s1 < set.nspin; ++s1)
            for (int k1 = 0; k1 < K; ++k1)
                for (int k2 = 0; k2 < K; ++k2) {
                    kept_.push_back(make_pair(ctx, records, basis, ipan, b, s1, k1, k2));
                    bytes += kept_.back().bytes();
                    if (bytes > max_bytes) {
                        kept_ = {};
                        return;
                    }
                }
}

void KMatrixOneCentre::account(engine::MemoryBook* book) const {
    std::size_t b = sizeof(cplx) * (work_.ho.capacity() + work_.w.capacity());
    for (std::size_t k = 0; k < work_.S.size(); ++k) b += sizeof(cplx) * (work_.S[k].capacity() + work_.Sh[k].capacity());
    for (const Pair& p : kept_) b += p.bytes();
    held_.set_book(book);
    held_.hold(engine::MemoryBook::megabytes(static_cast<double>(b)), "BND_KMATS");
}

void BND_KMATS(const StageContext& ctx, OneCentreRecords& records, const StructureConstants& s,
               const BasisPositions& basis, KMatrices& m, int ipan) {
    BND_KMATS(ctx, KMatrixOneCentre(ctx, records, basis, ipan, 0), s, basis, m, ipan);
}

void BND_KMATS(const StageContext& ctx, const KMatrixOneCentre& one_centre, const StructureConstants& s,
               const BasisPositions& basis, KMatrices& m, int ipan) {
    BND_KMATS(ctx, one_centre, s, basis, m, ipan, one_centre.work());
    one_centre.account(ctx.memory);
}

void BND_KMATS(const StageContext& ctx, const KMatrixOneCentre& one_centre, const StructureConstants& s,
               const BasisPositions& basis, KMatrices& m, int ipan, KMatrixOneCentre::Work& work) {
    ctx.poll_abort();
    if (one_centre.panel() != ipan || one_centre.nlmto() != basis.nlmto)
        engine::stop_in("BND_KMATS", {"The one-centre matrices were made for panel " + std::to_string(one_centre.panel() + 1) +
                                          ", not for panel " + std::to_string(ipan + 1) + "."});
    const OrbitalSetup& set = ctx.setup;
    const int K = set.nkap.at(static_cast<std::size_t>(ipan));
    const int natom = set.natom();
    const double W = set.alat * set.alat * set.alat;
    const std::vector<int> toff = tail_offsets(set);
    const int T = toff.back();
    // The orbitals of one tail energy are the same atoms and L in every pair
    // (only their spin rows differ), so their structure constants over the
    // tail rows are gathered once per tail energy and call.
    work.S.resize(static_cast<std::size_t>(std::max(K, 0)));
    work.Sh.resize(work.S.size());
    std::vector<std::vector<KMatrixOneCentre::Orbital>> made_for(work.S.size());
    std::vector<bool> gathered(work.S.size(), false);
    auto tails = [&](int k, const std::vector<KMatrixOneCentre::Orbital>& orb) -> TailConstants {
        const auto kk = static_cast<std::size_t>(k);
        std::vector<cplx>& S = work.S[kk];
        std::vector<cplx>& Sh = work.Sh[kk];
        const bool same = gathered[kk] && made_for[kk].size() == orb.size() &&
                          std::equal(orb.begin(), orb.end(), made_for[kk].begin(), [](const auto& x, const auto& y) {
                              return x.atom == y.atom && x.L == y.L;
                          });
        if (same) return {S, Sh};
        made_for[kk] = orb;
        gathered[kk] = true;
        const auto TT = static_cast<std::size_t>(T), n = orb.size();
        S.resize(TT * n);
        Sh.resize(TT * n);
        // The tail rows of one site are neighbours in both layouts.  Each
        // orbital's column of S, and each tile of rows of Sh, is its own:
        // copies, side by side where threads are free.
        engine::parallel_column_chunks(n, kGatherColumns, [&](std::size_t first, std::size_t count) {
            for (std::size_t p = first; p < first + count; ++p)
                for (int a = 0; a < natom; ++a) {
                    const auto off = static_cast<std::size_t>(toff[static_cast<std::size_t>(a)]);
                    const auto nt = static_cast<std::size_t>(toff[static_cast<std::size_t>(a + 1)]) - off;
                    std::copy_n(s.sk_rows(a, orb[p].L, orb[p].atom, k), nt, S.begin() + static_cast<std::ptrdiff_t>(off + TT * p));
                }
        });
        engine::parallel_column_chunks(TT, kGatherRows, [&](std::size_t first, std::size_t count) {
            // Tiles of 16 orbitals keep the reads of S within a few pages.
            for (std::size_t p0 = 0; p0 < n; p0 += 16)
                for (std::size_t row = first; row < first + count; ++row)
                    for (std::size_t p = p0; p < std::min(n, p0 + 16); ++p) Sh[p + n * row] = std::conj(S[row + TT * p]);
        });
        return {S, Sh};
    };
    std::size_t next = 0;
    KMatrixOneCentre::Pair made;
    const auto TT = static_cast<std::size_t>(T);
    std::vector<cplx>& ho = work.ho;
    std::vector<cplx>& w = work.w;
    for (int b = 0; b < set.norbs; ++b)
        for (int s1 = 0; s1 < set.nspin; ++s1)
            for (int k1 = 0; k1 < K; ++k1)
                for (int k2 = 0; k2 < K; ++k2) {
                    const KMatrixOneCentre::Pair* kept = one_centre.kept(next++);
                    if (!kept) {
                        made = KMatrixOneCentre::make_pair(ctx, one_centre.records(), basis, ipan, b, s1, k1, k2);
                        kept = &made;
                    }
                    const KMatrixOneCentre::Pair& pr = *kept;
                    const int s2 = pr.s2;
                    const auto& bra = pr.bra;
                    const auto& ket = pr.ket;
                    const std::size_t N1 = bra.size(), N2 = ket.size(), R = 2 * N1;
                    if (N1 == 0 || N2 == 0 || !pr.below_diagonal()) continue;
                    ho.resize(R * N2);
                    engine::parallel_column_chunks(N2, kGatherColumns, [&](std::size_t first, std::size_t count) {
                        for (std::size_t q = first; q < first + count; ++q) {
                            std::copy_n(pr.h0.begin() + static_cast<std::ptrdiff_t>(N1 * q), N1, ho.begin() + static_cast<std::ptrdiff_t>(R * q));
                            std::copy_n(pr.o0.begin() + static_cast<std::ptrdiff_t>(N1 * q), N1, ho.begin() + static_cast<std::ptrdiff_t>(R * q + N1));
                        }
                    });
                    // Structure constants of the bra and ket orbitals over all tail rows.
                    sphere_products(pr, tails(k1, bra), tails(k2, ket), TT, ho, w);
                    const cplx wek = W * set.ek(k2, ipan);
                    // Each ket column q adds to its own elements (P, Q) and
                    // their mirrors (the orbitals' positions are distinct):
                    // fixed chunks of columns side by side where threads are free.
                    engine::parallel_column_chunks(N2, kGatherColumns, [&](std::size_t q0, std::size_t cols) {
                        for (std::size_t q = q0; q < q0 + cols; ++q)
                            for (auto p = static_cast<std::size_t>(pr.from_row[q]); p < N1; ++p) {
                                const int P = bra[p].pos, Q = ket[q].pos;
                                if (Q > P) continue;
                                cplx hv = ho[p + R * q], ov = ho[N1 + p + R * q];
                                if (pr.equal) {
                                    const cplx sd = s.skdot(ket[q].L, ket[q].atom, bra[p].L, bra[p].atom, k2);
                                    hv -= wek * std::conj(sd);
                                    if (set.ovrmat == 0) ov -= W * std::conj(sd);
                                }
                                if (s2 != s1) ov = 0.0;
                                if (P == Q) hv = hv.real(), ov = ov.real();
                                m.h(P, Q) += hv;
                                m.o(P, Q) += ov;
                                m.h(Q, P) = std::conj(m.h(P, Q));
                                m.o(Q, P) = std::conj(m.o(P, Q));
                            }
                    });
                }
}

}  // namespace potpar
