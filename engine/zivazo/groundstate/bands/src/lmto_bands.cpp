#include "bands/lmto_bands.h"
#include "bands/translation_blocks.h"
#include "bands/dependent_orbitals.h"

#include "engine/k_point_threads.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "numlib/eigen_herm.h"
#include "potpar/record_file.h"

#include <cblas.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

namespace bands {
namespace {

constexpr const char* kRoutine = "BND_LMTBND";

void zgemm_nn(int m, int n, int k, const cplx* a, int lda, const cplx* b, int ldb, cplx* c, int ldc) {
    if (m <= 0 || n <= 0) return;
    const cplx one = 1.0, zero = 0.0;
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, m, n, k, &one, a, lda, b, ldb, &zero, c, ldc);
}

// The same by fixed blocks, side by side where threads are free: chunks of
// band columns (a column's rounding does not depend on them) and, for the
// tails of many atoms, parts of the rows.  Each block packs its rows of the
// left factor again, so the chunks are wide and the tall products go in
// parts of rows, which give more blocks without packing more.
void zgemm_nn_by_bands(int m, int n, int k, const cplx* a, int lda, const cplx* b, int ldb, cplx* c, int ldc) {
    constexpr int kBands = 64;
    constexpr int kRows = 576;
    if (m <= 0 || n <= 0) return;
    const int parts = (m + kRows - 1) / kRows, chunks = (n + kBands - 1) / kBands;
    engine::parallel_blocks(parts * chunks, [&](int block) {
        const int first = kBands * (block / parts), count = std::min(kBands, n - first);
        const int r0 = kRows * (block % parts), rows = std::min(kRows, m - r0);
        zgemm_nn(rows, count, k, a + r0, lda, b + static_cast<std::size_t>(ldb) * static_cast<std::size_t>(first), ldb,
                 c + r0 + static_cast<std::size_t>(ldc) * static_cast<std::size_t>(first), ldc);
    });
}

// The lower-triangle element with its rounding noise removed.
cplx cleaned(cplx h, bool diagonal, double eps) {
    double re = h.real(), im = h.imag();
    if (std::abs(re) <= eps) re = 0.0;
    if (std::abs(im) <= eps || diagonal) im = 0.0;
    return {re, im};
}

void report_pair(const char* label, int c, int r, long double d) {
    engine::write_line(std::string(" ") + label + kernels::list_directed_int(c) + kernels::list_directed_int(r) +
                       kernels::list_directed_real(static_cast<double>(d)));
}

long double asymmetry(cplx lower, cplx upper) {
    const long double re = static_cast<long double>(lower.real()) - static_cast<long double>(upper.real());
    const long double im = static_cast<long double>(lower.imag()) + static_cast<long double>(upper.imag());
    return std::sqrt(re * re + im * im);
}

}  // namespace

namespace {

// Walks the coefficient record layout, handing f each run of coefficients
// that are neighbours in the record and in their array (the lm of one
// atom, tail energy, spin and band).
template <class F>
void walk_coefficients(const PanelBasis& basis, int nspin, int norbs, int b1, int b2, F f) {
    for (int block = 0; block < 3; ++block)
        for (int ib = b1; ib <= b2; ++ib)
            for (int is = 1; is <= nspin; ++is)
                for (int jo = 1; jo <= norbs; ++jo)
                    for (int ikap = 1; ikap <= basis.nkapp; ++ikap)
                        for (int at = 1; at <= basis.natom; ++at) {
                            const int lmax = block == 2 ? basis.lmaxt_of(at) + 1 : basis.lmaxb_of(at);
                            const int c = norbs == 1 ? is : jo;
                            if (lmax >= 0) f(block, (lmax + 1) * (lmax + 1), at, ikap, c, nspin * (ib - 1) + is);
                        }
}

}  // namespace

namespace {

// The coefficient record of bands b1..b2 as the runs of CLMB, CLMBD and
// CLMV it is made of, in record order; runs that are neighbours in their
// array too are one piece.  The record file takes them where they lie.
template <class Arrays, class T>
void coefficient_pieces(Arrays& a, const PanelBasis& basis, int norbs, int b1, int b2, std::vector<std::span<T>>& pieces) {
    pieces.clear();
    const auto list = std::array{&a.CLMB, &a.CLMBD, &a.CLMV};
    int last_block = -1;
    walk_coefficients(basis, a.counts().nspin, norbs, b1, b2, [&](int block, int n, int at, int ikap, int c, int j) {
        T* from = &(*list[static_cast<std::size_t>(block)])(1, at, ikap, c, j);
        const auto count = static_cast<std::size_t>(n);
        if (block == last_block && pieces.back().data() + pieces.back().size() == from)
            pieces.back() = std::span<T>(pieces.back().data(), pieces.back().size() + count);
        else
            pieces.emplace_back(from, count);
        last_block = block;
    });
}

}  // namespace

void unpack_coefficients(BandPassArrays& a, const PanelBasis& basis, int norbs, int b1, int b2,
                         std::span<const cplx> record) {
    BandArray<cplx>* x[3] = {&a.CLMB, &a.CLMBD, &a.CLMV};
    std::size_t i = 0;
    walk_coefficients(basis, a.counts().nspin, norbs, b1, b2, [&](int block, int n, int at, int ikap, int c, int j) {
        std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(i), n, &(*x[block])(1, at, ikap, c, j));
        i += static_cast<std::size_t>(n);
    });
}

void read_coefficients(potpar::RecordFile& f, int ik, BandPassArrays& a, const PanelBasis& basis, int norbs, int b1,
                       int b2, bool keep) {
    thread_local std::vector<std::span<cplx>> pieces;  // one list per k-point of every re-accumulation
    coefficient_pieces(a, basis, norbs, b1, b2, pieces);
    f.read(ik, pieces, keep);
}

void append_coefficient_pieces(const PanelBasis& basis, int nspin, int norbs, int b1, int b2,
                               const std::function<const cplx*(int block, int at, int ikap, int c, int j)>& run,
                               std::vector<std::span<const cplx>>& pieces) {
    walk_coefficients(basis, nspin, norbs, b1, b2, [&](int block, int n, int at, int ikap, int c, int j) {
        pieces.emplace_back(run(block, at, ikap, c, j), static_cast<std::size_t>(n));
    });
}

void write_coefficients(potpar::RecordFile& f, int ik, const PanelBasis& basis, int nspin, int norbs, int b1, int b2,
                        const std::function<const cplx*(int block, int at, int ikap, int c, int j)>& run) {
    std::vector<std::span<const cplx>> pieces;
    append_coefficient_pieces(basis, nspin, norbs, b1, b2, run, pieces);
    f.write(ik, pieces);
}

std::size_t coefficient_record_length(const PanelBasis& basis, int norbs, int nbands) {
    std::size_t n = 0;
    for (int at = 1; at <= basis.natom; ++at) {
        const int b = (basis.lmaxb_of(at) + 1) * (basis.lmaxb_of(at) + 1);
        const int t = (basis.lmaxt_of(at) + 2) * (basis.lmaxt_of(at) + 2);
        n += static_cast<std::size_t>(2 * b + t);
    }
    return n * static_cast<std::size_t>(basis.nkapp * basis.nspin * norbs * std::max(nbands, 0));
}

void PanelBasis::resize(int natom_, int nkapp_, int nspin_, int lmax_) {
    natom = natom_;
    nkapp = nkapp_;
    nspin = nspin_;
    lmax = lmax_;
    nlmb = (lmax + 1) * (lmax + 1);
    iorb.assign(static_cast<std::size_t>(nlmb * natom * nkapp * nspin), 0);
    lbasis.assign(static_cast<std::size_t>((lmax + 1) * natom * nkapp), 0);
}

void LmtBandSolver::check_and_clean(int n, std::span<const cplx> hmat, std::span<const cplx> omat,
                                    std::vector<cplx>& h_out, std::vector<cplx>& o_out,
                                    std::vector<double>& diagonal) const {
    const std::size_t nn = static_cast<std::size_t>(n);
    if (hmat.size() < nn * nn || omat.size() < nn * nn)
        engine::TERMINATE("<BND_LMTBND>: the k-point matrices are smaller than the problem's order.");
    h_out.assign(hmat.begin(), hmat.begin() + static_cast<std::ptrdiff_t>(nn * nn));
    o_out.assign(omat.begin(), omat.begin() + static_cast<std::ptrdiff_t>(nn * nn));
    // The k-point matrices come Hermitian to the last bit as a rule.
    cplx* h = h_out.data();
    cplx* o = o_out.data();
    // Fixed chunks of c side by side where threads are free, each writing
    // its own rows of the lower triangle and columns of the upper one, a
    // tile of rows r at a time (both triangles then run along memory).  The
    // pairs to report come back to this thread and are printed in the
    // order of the loop over c and r, H's before O's.
    struct Report {
        int c, r, which;
        long double d;
    };
    constexpr int kRows = 32;
    const int chunks = (n + kRows - 1) / kRows;
    std::vector<std::vector<Report>> reports(static_cast<std::size_t>(chunks));
    engine::parallel_blocks(chunks, [&](int chunk) {
        const int c0 = 1 + chunk * kRows, c1 = std::min(n, c0 + kRows - 1);
        std::vector<Report>& found = reports[static_cast<std::size_t>(chunk)];
        const auto check = [&found](int which, int c, int r, cplx lower, cplx upper) {
            if (lower.real() == upper.real() && lower.imag() == -upper.imag()) return;
            const long double d = asymmetry(lower, upper);
            if (d >= 1e-5L) found.push_back({c, r, which, d});
        };
        for (int r = 1; r <= c1; ++r)
            for (int c = std::max(c0, r); c <= c1; ++c) {
                const std::size_t lo = static_cast<std::size_t>(c - 1) + nn * static_cast<std::size_t>(r - 1);
                const std::size_t up = static_cast<std::size_t>(r - 1) + nn * static_cast<std::size_t>(c - 1);
                check(0, c, r, h[lo], h[up]);
                check(1, c, r, o[lo], o[up]);
                const cplx hc = cleaned(h[lo], r == c, s_.epsmach);
                h[lo] = hc;
                h[up] = std::conj(hc);
                const cplx oc = cleaned(o[lo], r == c, s_.epsmach);
                o[lo] = oc;
                o[up] = std::conj(oc);
            }
        std::sort(found.begin(), found.end(), [](const Report& a, const Report& b) {
            return std::tie(a.c, a.r, a.which) < std::tie(b.c, b.r, b.which);
        });
    });
    for (const std::vector<Report>& found : reports)
        for (const Report& x : found) report_pair(x.which == 0 ? "Hmat-->" : "Omat-->", x.c, x.r, x.d);
    diagonal.resize(nn);
    for (std::size_t r = 0; r < nn; ++r) diagonal[r] = o[r * (nn + 1)].real();
}

int LmtBandSolver::vector_bands(int ipan, int nband) const {
    const bool all = ipan != 1 || s_.vectors <= 0 || s_.norbs != 1 || s_.pskflag > 0 || s_.hub_scheme > 2;
    return all ? nband : std::min(s_.vectors, nband);
}

namespace {

// Whether the blocks coupling the two spins of a spinor problem (rows of one
// spin, columns of the other; spin 1 first) are zero in both matrices: so
// they are without spin-orbit coupling and with the moment along the axis.
bool spin_blocks_uncoupled(std::size_t nn, const std::vector<cplx>& h, const std::vector<cplx>& o) {
    const std::size_t m = nn / 2;
    for (std::size_t c = 0; c < nn; ++c)
        for (std::size_t r = c < m ? m : 0; r < (c < m ? nn : m); ++r)
            if (h[r + nn * c] != cplx{} || o[r + nn * c] != cplx{}) return false;
    return true;
}

}  // namespace

void LmtBandSolver::solve_blocks(int ipan, int n, int nspin, const lattice::Vec3& k, std::vector<cplx>& h,
                                 std::vector<cplx>& o, std::vector<cplx>& hb, std::vector<cplx>& ob,
                                 std::vector<cplx>& ob_split, std::vector<double>& eb, std::vector<double>& e,
                                 std::span<cplx> z, bool& fallback, int& failed_block, engine::MemoryBook* memory,
                                 TranslationBlocks::Work* translation_work) const {
    // One solve per spin block, so that each block's status is seen; the
    // bands of the blocks interleave in Z's columns and in E.
    // Spinor orbitals whose spins the Hamiltonian does not couple are solved
    // spin by spin as well and laid out as plain orbitals' bands are: state
    // 2b - 1 is spin 1's band b, state 2b spin 2's.  Ordered by energy over
    // both spins, a state would change its spin wherever a majority and a
    // minority band cross, and the tetrahedra, which interpolate each state
    // between their corners, would mix the two spins' bands.
    int nblocks = nspin - s_.norbs + 1;
    const std::size_t nn = static_cast<std::size_t>(n);
    if (nblocks == 1 && nspin == 2 && s_.norbs == 2 && spin_blocks_uncoupled(nn, h, o)) {
        nblocks = 2;
        std::fill(z.begin(), z.end(), cplx{});
    }
    const int m = n / nblocks;
    const std::size_t mm = static_cast<std::size_t>(m);
    e.resize(nn);  // every element set below
    eb.resize(mm);
    if (nblocks > 1) {
        hb.resize(mm * mm);
        ob.resize(mm * mm);
    }
    fallback = false;
    failed_block = 0;
    for (int b = 0; b < nblocks; ++b) {
        const std::size_t off = static_cast<std::size_t>(b) * mm;
        // A single block is the whole matrix, solved in place: the checked
        // copies are not read after the solve.
        if (nblocks == 1) {
            h.swap(hb);
            o.swap(ob);
        } else {
            for (std::size_t c = 0; c < mm; ++c)
                for (std::size_t r = 0; r < mm; ++r) {
                    hb[r + mm * c] = h[(off + r) + nn * (off + c)];
                    ob[r + mm * c] = o[(off + r) + nn * (off + c)];
                }
        }
        int fallbk = 0;
        // Per spin block the columns are that spin's bands in turn.
        const int nvec = nblocks == nspin ? vector_bands(ipan, m) : m;
        // The translations of a supercell split a spin block into small ones.
        bool split = false;
        if (translations_ && nblocks == nspin) {
            ob_split.resize(mm * mm);
            split = translation_work ? translations_->solve(k, hb, ob, eb, ob_split, memory, fallbk, *translation_work)
                                     : translations_->solve(k, hb, ob, eb, ob_split, memory, fallbk);
            if (split) ob.swap(ob_split);
        }
        const int status = split ? numlib::kEigOk : numlib::LIB_EIGEN1C(m, hb, ob, eb, 1, 1, 1, fallbk, 0, 1e-7, memory, nvec);
        if (status != numlib::kEigOk) {
            failed_block = b + 1;
            return;
        }
        fallback = fallback || fallbk != 0;
        for (std::size_t kk = 0; kk < mm; ++kk) {
            const std::size_t col = static_cast<std::size_t>(nblocks) * kk + static_cast<std::size_t>(b);
            e[col] = eb[kk];
            for (std::size_t r = 0; r < mm; ++r) z[(off + r) + nn * col] = ob[r + mm * kk];
        }
    }
}

void LmtBandSolver::stop_without_solution(int ik, int ipan, int failed_block) const {
    if (failed_block != 0)
        engine::stop_in(kRoutine,
                        {" The eigenproblem of k-point " + std::to_string(ik) + " of panel " + std::to_string(ipan) +
                         " (spin block " + std::to_string(failed_block) + ") has no solution."},
                        "<BND_LMTBND>: EIGENSOLVER FAILED AT K-POINT " + std::to_string(ik));
}

void LmtBandSolver::check_dependence(int ik, int ipan, bool fallback, const BandPassArrays& a,
                                     const PanelBasis& basis, std::span<const double> diagonal) const {
    if (!s_.dependence_names) return;
    const int nspin = a.counts().nspin;
    const std::size_t p = static_cast<std::size_t>(ipan - 1);
    const int n = nspin * a.counts().nband[p];
    // The states the pass sums: every band up to the panel's window top.
    const int top = p < s_.itop.size() ? s_.itop[p] : n / nspin;
    const CancellingState worst = most_cancelling_state(basis, n, a.ZMAT.data, diagonal, e_, nspin * top);
    const BasisNames& names = *s_.dependence_names;
    const double lowest = names.lowest_linearisation ? names.lowest_linearisation(ipan) : std::nan("");
    // A failed Cholesky decomposition alone is left to the warning: the
    // fallback's bands are garbage where the basis is nearly dependent,
    // which the cancellation shows, and a basis cut off in real space
    // (lmto = rspace) has its own stop after the solve.
    if (garbage_state(worst, lowest)) stop_on_dependent_orbitals(worst, basis, names, ik, ipan, nspin, fallback, lowest);
}

void LmtBandSolver::count_cholesky(int ik, int ipan, bool fallback) {
    if (ik == 1) ncholerr_ = 0;
    if (fallback) ++ncholerr_;
    const std::size_t p = static_cast<std::size_t>(ipan - 1);
    if ((ik == s_.nk[p] || ik == s_.nkw[p]) && ncholerr_ != 0) {
        engine::write_line("Warning from <LMTBND>:");
        engine::write_line(" There were " + kernels::list_directed_int(ncholerr_) + " errors in Cholesky decomposition");
    }
}

std::size_t StagedProblem::bytes() const {
    std::size_t b = 0;
    for (const auto* v : {&h, &o, &hb, &ob, &ob_split, &z, &clmb.data, &clmbd.data, &clmv.data})
        b += sizeof(cplx) * v->capacity();
    return b + sizeof(double) * (e.capacity() + eb.capacity() + diagonal.capacity()) + translation_work.bytes();
}

void LmtBandSolver::stage(int ik, int ipan, int mode, const BandPassArrays& a, StagedProblem& p) const {
    const int n = a.counts().nspin * a.counts().nband[static_cast<std::size_t>(ipan - 1)];
    p.ik = ik;
    p.ipan = ipan;
    p.mode = mode;
    p.n = n;
    p.k = k_;
    check_and_clean(n, a.HMAT.data, a.OMAT.data, p.h, p.o, p.diagonal);
}

void LmtBandSolver::stage(int ik, int ipan, int mode, int n, std::span<const cplx> hmat, std::span<const cplx> omat,
                          const lattice::Vec3& k, StagedProblem& p) const {
    p.ik = ik;
    p.ipan = ipan;
    p.mode = mode;
    p.n = n;
    p.k = k;
    check_and_clean(n, hmat, omat, p.h, p.o, p.diagonal);
}

void LmtBandSolver::solve_staged(StagedProblem& p, int nspin) const {
    const int n = p.n;
    const std::size_t nn = static_cast<std::size_t>(n);
    // Blocks coupling two spins stay zero; the columns of a single block are
    // all written.
    if (nspin - s_.norbs + 1 > 1) p.z.assign(nn * nn, cplx{});
    else p.z.resize(nn * nn);
    solve_blocks(p.ipan, n, nspin, p.k, p.h, p.o, p.hb, p.ob, p.ob_split, p.eb, p.e, p.z, p.fallback, p.failed_block,
                 nullptr, &p.translation_work);
}

double LmtBandSolver::staged_work_megabytes(int n, int nspin, int norbs) {
    const int nblocks = nspin - norbs + 1;
    return numlib::LIB_EIGEN1C_megabytes(n / std::max(nblocks, 1), 1);
}

double LmtBandSolver::work_megabytes() const {
    std::size_t b = 0;
    for (const auto* v : {&h_, &o_, &hb_, &ob_, &ob_split_, &proj_, &record_}) b += sizeof(cplx) * v->capacity();
    if (translations_) b += translations_->bytes();
    b += sizeof(double) * (e_.capacity() + eb_.capacity() + diagonal_.capacity()) + sizeof(std::span<const cplx>) * pieces_.capacity() +
         coefficient_work_.bytes();
    return engine::MemoryBook::megabytes(static_cast<double>(b));
}

void LmtBandSolver::BND_LMTBND(int ik, int ipan, int mode, BandPassArrays& a, const PanelBasis& basis,
                               const LmtbndRecords& records, StagedProblem* staged) {
    const int nspin = a.counts().nspin;
    const int nband = a.counts().nband[static_cast<std::size_t>(ipan - 1)];
    const int n = nspin * nband;
    const double mb = engine::MemoryBook::megabytes(8.0 * n + 16.0 * 2.0 * n * n +
                                                    16.0 * (s_.correlated ? s_.correlated->ncorb : 0) * nspin * n);
    // The work storage outlives the call; until this k-point has sized it,
    // the book holds at least what it will take.
    held_.hold(std::max(mb, work_megabytes()), kRoutine);
    const std::size_t nn = static_cast<std::size_t>(n);
    const bool coupled = nspin - s_.norbs + 1 > 1;
    if (staged) {
        if (staged->ik != ik || staged->ipan != ipan || staged->mode != mode || staged->z.size() != nn * nn ||
            a.ZMAT.data.size() != nn * nn)
            engine::TERMINATE("<BND_LMTBND>: the solved problem is not that of k-point " + std::to_string(ik) + ".");
        stop_without_solution(ik, ipan, staged->failed_block);
        e_.swap(staged->e);
        // The solution's vectors, every element written by its solve (the
        // blocks coupling two spins as zeros), become the band arrays' by a
        // swap of the storage, both of n x n: the next solve of the slot
        // writes all of its own again.
        a.ZMAT.data.swap(staged->z);
        check_dependence(ik, ipan, staged->fallback, a, basis, staged->diagonal);
        count_cholesky(ik, ipan, staged->fallback);
    } else {
        check_and_clean(n, a.HMAT.data, a.OMAT.data, h_, o_, diagonal_);
        // Every block writes its own rows of its own columns; only the blocks
        // coupling two spins stay zero.
        if (coupled) std::fill(a.ZMAT.data.begin(), a.ZMAT.data.end(), cplx{});
        bool fallback = false;
        int failed_block = 0;
        solve_blocks(ipan, n, nspin, k_, h_, o_, hb_, ob_, ob_split_, eb_, e_, std::span<cplx>(a.ZMAT.data),
                     fallback, failed_block, memory_);
        stop_without_solution(ik, ipan, failed_block);
        check_dependence(ik, ipan, fallback, a, basis, diagonal_);
        count_cholesky(ik, ipan, fallback);
    }
    const std::size_t p = static_cast<std::size_t>(ipan - 1);
    const bool same_mesh = s_.nk[p] == s_.nkw[p];
    for (int i = 1; i <= n; ++i) {
        const double e = e_[static_cast<std::size_t>(i - 1)];
        if (mode == 0) {
            a.EBND(i, ik, ipan) = a.EBNDJ(i, ik, ipan) = e;
            if (same_mesh) a.EBNDW(i, ik, ipan) = a.EBNDJW(i, ik, ipan) = e;
        } else if (same_mesh) {
            a.EBNDW(i, ik, ipan) = a.EBND(i, ik, ipan);
            a.EBNDJW(i, ik, ipan) = a.EBNDJ(i, ik, ipan);
        } else if (mode == 1) {
            a.EBNDW(i, ik, ipan) = a.EBNDJW(i, ik, ipan) = e;
        }
    }
    const bool correlated = s_.hub_scheme > 2 && ipan == 1;
    if (correlated && records.eigenvectors)
        records.eigenvectors->write(ik, std::span<const cplx>(a.ZMAT.data.data(), static_cast<std::size_t>(n) * n));
    if (mode == 1) return;
    if (staged && staged->coefficients) {
        // Made beside the solution: the point's arrays become the band
        // arrays, with the shape of the states it formed.
        std::swap(a.CLMB, staged->clmb);
        std::swap(a.CLMBD, staged->clmbd);
        std::swap(a.CLMV, staged->clmv);
    } else {
        coefficients(ipan, a, basis);
    }
    if (correlated) projections(a, basis);
    write_records(ik, ipan, a, basis, records);
}

std::size_t CoefficientWork::bytes() const {
    return sizeof(cplx) * (zk.capacity() + sv.capacity() + out.capacity()) +
           sizeof(int) * (list_lm.capacity() + list_atom.capacity() + list_row.capacity());
}

void LmtBandSolver::coefficients(int ipan, BandPassArrays& a, const PanelBasis& basis) {
    const int nspin = a.counts().nspin;
    const int n = nspin * a.counts().nband[static_cast<std::size_t>(ipan - 1)];
    make_coefficients(ipan, nspin, a.ZMAT.data.data(), static_cast<std::size_t>(n), a.SKV,
                      {a.CLMB, a.CLMBD, a.CLMV}, basis, coefficient_work_);
}

void LmtBandSolver::stage_coefficients(StagedProblem& p, const BandPassArrays& a, const BandArray<cplx>& skv,
                                       const PanelBasis& basis, CoefficientWork& work) const {
    // A point without a solution makes none: its turn stops the run.
    if (!p.coefficients || p.failed_block != 0) return;
    const long long formed = formed_states(p.ipan, p.n, a.counts().nspin);
    for (auto [mine, band] : {std::pair{&p.clmb, &a.CLMB}, std::pair{&p.clmbd, &a.CLMBD}, std::pair{&p.clmv, &a.CLMV}})
        if (mine->extent.size() != band->extent.size() || mine->extent.empty() || mine->extent.back() < formed ||
            !std::equal(mine->extent.begin(), mine->extent.end() - 1, band->extent.begin()) || mine->lower != band->lower)
            engine::TERMINATE("<BND_LMTBND>: the coefficients of a point were not staged.");
    make_coefficients(p.ipan, a.counts().nspin, p.z.data(), static_cast<std::size_t>(p.n), skv,
                      {p.clmb, p.clmbd, p.clmv}, basis, work);
}

void LmtBandSolver::make_coefficients(int ipan, int nspin, const cplx* z, std::size_t ldz, const BandArray<cplx>& SKV,
                                      CoefficientArrays a, const PanelBasis& basis, CoefficientWork& w) const {
    // Bands above those formed keep no coefficients: nothing reads them.
    const int nband = vector_bands(ipan, static_cast<int>(ldz) / nspin);
    const bool screened = s_.lmtorep != 1;
    for (int jo = 1; jo <= s_.norbs; ++jo)
        for (int is = 1; is <= nspin; ++is) {
            const int js = s_.norbs == 1 ? is : jo;
            for (int ikap = 1; ikap <= basis.nkapp; ++ikap) {
                // The basis orbitals of this tail energy and spin.
                w.list_lm.clear();
                w.list_atom.clear();
                w.list_row.clear();
                for (int at = 1; at <= basis.natom; ++at)
                    for (int l = 0; l <= basis.lmaxb_of(at); ++l) {
                        if (!basis.in_basis(l, at, ikap)) continue;
                        for (int m = -l; m <= l; ++m) {
                            const int lm = l * (l + 1) + m + 1;
                            w.list_lm.push_back(lm);
                            w.list_atom.push_back(at);
                            w.list_row.push_back(basis.row(lm, at, ikap, js));
                        }
                    }
                const int nbo = static_cast<int>(w.list_row.size());
                const std::size_t nb = static_cast<std::size_t>(nband);
                // Z restricted to those rows, band columns of spin `is`.
                w.zk.resize(static_cast<std::size_t>(nbo) * nb);
                for (std::size_t b = 0; b < nb; ++b)
                    for (int o = 0; o < nbo; ++o)
                        w.zk[static_cast<std::size_t>(o) + static_cast<std::size_t>(nbo) * b] =
                            z[static_cast<std::size_t>(w.list_row[static_cast<std::size_t>(o)] - 1) +
                              ldz * (static_cast<std::size_t>(nspin) * b + static_cast<std::size_t>(is - 1))];
                // Heads.  The lm of one atom are neighbours in CLMB and CLMBD,
                // and so are the atoms when they all have the array's lm range.
                const std::size_t atom_stride = a.CLMB.stride(1);
                for (std::size_t b = 0; b < nb; ++b) {
                    const int j = static_cast<int>(nspin * b) + is;
                    cplx* heads = &a.CLMB(1, 1, ikap, js, j);
                    cplx* dots = &a.CLMBD(1, 1, ikap, js, j);
                    for (int at = 1; at <= basis.natom; ++at) {
                        const int nlb = (basis.lmaxb_of(at) + 1) * (basis.lmaxb_of(at) + 1);
                        if (nlb <= 0) continue;
                        const std::size_t off = atom_stride * static_cast<std::size_t>(at - 1);
                        std::fill_n(heads + off, nlb, cplx{});
                        std::fill_n(dots + off, nlb, cplx{});
                    }
                    for (int o = 0; o < nbo; ++o)
                        heads[static_cast<std::size_t>(w.list_lm[static_cast<std::size_t>(o)] - 1) +
                              atom_stride * static_cast<std::size_t>(w.list_atom[static_cast<std::size_t>(o)] - 1)] =
                            w.zk[static_cast<std::size_t>(o) + static_cast<std::size_t>(nbo) * b];
                }
                // Tails expanded at every site: SKV times the heads.
                int nv = 0;
                for (int at = 1; at <= basis.natom; ++at) nv += (basis.lmaxt_of(at) + 2) * (basis.lmaxt_of(at) + 2);
                // The first index of SKV and CLMV runs along memory.  Where the
                // atoms' tails fill SKV's first two indices and the orbitals are
                // every (lm, atom) of its next two in order, SKV is the product's
                // left factor as it stands; else its columns are copied out.
                const std::size_t tail_stride = SKV.stride(2);
                const int nlmb = nbo / std::max(basis.natom, 1);
                bool skv_whole = nbo > 0 && nlmb * basis.natom == nbo && static_cast<std::size_t>(nv) == tail_stride &&
                                 static_cast<std::size_t>(nlmb) * tail_stride == SKV.stride(3);
                for (int o = 0; o < nbo && skv_whole; ++o)
                    skv_whole = w.list_lm[static_cast<std::size_t>(o)] == o % nlmb + 1 && w.list_atom[static_cast<std::size_t>(o)] == o / nlmb + 1;
                int v = 0;
                if (!skv_whole) {
                    w.sv.resize(static_cast<std::size_t>(nv) * static_cast<std::size_t>(nbo));  // every element copied below
                    for (int at = 1; at <= basis.natom; ++at) {
                        const int nlv = (basis.lmaxt_of(at) + 2) * (basis.lmaxt_of(at) + 2);
                        for (int o = 0; o < nbo; ++o)
                            std::copy_n(&SKV(1, at, w.list_lm[static_cast<std::size_t>(o)], w.list_atom[static_cast<std::size_t>(o)], ikap),
                                        nlv, w.sv.begin() + static_cast<std::ptrdiff_t>(v + nv * o));
                        v += nlv;
                    }
                }
                const cplx* left = skv_whole ? &SKV(1, 1, 1, 1, ikap) : w.sv.data();
                w.out.resize(static_cast<std::size_t>(std::max(nv, nbo)) * nb);
                // Where the atoms' tails fill CLMV's lm range they follow each
                // other there as in the product, which then goes in place.
                bool in_place = nbo > 0 && nband > 0;
                for (int at = 1; at <= basis.natom; ++at)
                    in_place = in_place && static_cast<std::size_t>((basis.lmaxt_of(at) + 2) * (basis.lmaxt_of(at) + 2)) == a.CLMV.stride(1);
                if (in_place) {
                    zgemm_nn_by_bands(nv, nband, nbo, left, nv, w.zk.data(), nbo, &a.CLMV(1, 1, ikap, js, is),
                                      static_cast<int>(a.CLMV.stride(4) * static_cast<std::size_t>(nspin)));
                } else {
                    zgemm_nn_by_bands(nv, nband, nbo, left, std::max(nv, 1), w.zk.data(), std::max(nbo, 1), w.out.data(),
                                      std::max(nv, 1));
                    for (std::size_t b = 0; b < nb; ++b) {
                        const int j = static_cast<int>(nspin * b) + is;
                        v = 0;
                        for (int at = 1; at <= basis.natom; ++at) {
                            const int nlv = (basis.lmaxt_of(at) + 2) * (basis.lmaxt_of(at) + 2);
                            cplx* to = &a.CLMV(1, at, ikap, js, j);
                            if (nbo > 0)
                                std::copy_n(w.out.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(v) + static_cast<std::size_t>(nv) * b),
                                            nlv, to);
                            else
                                std::fill_n(to, nlv, cplx{});
                            v += nlv;
                        }
                    }
                }
                // Screened heads: (1 + alpha S) times the heads.
                if (!screened) {
                    for (std::size_t b = 0; b < nb; ++b) {
                        const int j = static_cast<int>(nspin * b) + is;
                        const cplx* heads = &a.CLMB(1, 1, ikap, js, j);
                        cplx* dots = &a.CLMBD(1, 1, ikap, js, j);
                        for (int o = 0; o < nbo; ++o) {
                            const std::size_t x = static_cast<std::size_t>(w.list_lm[static_cast<std::size_t>(o)] - 1) +
                                                  atom_stride * static_cast<std::size_t>(w.list_atom[static_cast<std::size_t>(o)] - 1);
                            dots[x] = heads[x];
                        }
                    }
                    continue;
                }
                w.sv.resize(static_cast<std::size_t>(nbo) * static_cast<std::size_t>(nbo));
                for (int o2 = 0; o2 < nbo; ++o2)
                    for (int o = 0; o < nbo; ++o)
                        w.sv[static_cast<std::size_t>(o) + static_cast<std::size_t>(nbo) * static_cast<std::size_t>(o2)] =
                            SKV(w.list_lm[static_cast<std::size_t>(o)], w.list_atom[static_cast<std::size_t>(o)],
                                  w.list_lm[static_cast<std::size_t>(o2)], w.list_atom[static_cast<std::size_t>(o2)], ikap);
                zgemm_nn_by_bands(nbo, nband, nbo, w.sv.data(), std::max(nbo, 1), w.zk.data(), std::max(nbo, 1), w.out.data(),
                                  std::max(nbo, 1));
                for (int o = 0; o < nbo; ++o) {
                    const int lm = w.list_lm[static_cast<std::size_t>(o)], at = w.list_atom[static_cast<std::size_t>(o)];
                    const int l = static_cast<int>(std::sqrt(static_cast<double>(lm - 1)));
                    const cplx alpha = s_.alpha ? (*s_.alpha)(l, basis.sort(at), ikap, ipan) : cplx{};
                    for (std::size_t b = 0; b < nb; ++b) {
                        const int j = static_cast<int>(nspin * b) + is;
                        a.CLMBD(lm, at, ikap, js, j) =
                            w.zk[static_cast<std::size_t>(o) + static_cast<std::size_t>(nbo) * b] +
                            alpha * w.out[static_cast<std::size_t>(o) + static_cast<std::size_t>(nbo) * b];
                    }
                }
            }
        }
}

void LmtBandSolver::projections(BandPassArrays& a, const PanelBasis& basis) {
    const CorrelatedProjection& c = *s_.correlated;
    const int nspin = a.counts().nspin;
    const int n = nspin * a.counts().nband[0];
    proj_.assign(static_cast<std::size_t>(c.ncorb) * nspin * n, cplx{});
    auto P = [&](int ic, int sp, int j) -> cplx& {
        return proj_[static_cast<std::size_t>((ic - 1) + c.ncorb * ((sp - 1) + nspin * (j - 1)))];
    };
    for (int jo = 1; jo <= s_.norbs; ++jo)
        for (int is = 1; is <= nspin; ++is) {
            const int js = s_.norbs == 1 ? is : jo;
            for (int ib = 1; ib <= a.counts().nband[0]; ++ib) {
                const int j = nspin * (ib - 1) + is;
                int ic = 0;
                for (int at = 1; at <= basis.natom; ++at) {
                    if (c.corrat[static_cast<std::size_t>(at - 1)] == 0) continue;
                    for (int l = 0; l <= basis.lmaxb_of(at); ++l) {
                        if (c.corrl[static_cast<std::size_t>(at - 1)][static_cast<std::size_t>(l)] == 0) continue;
                        for (int m = -l; m <= l; ++m) {
                            const int lm = l * (l + 1) + m + 1;
                            if (++ic > c.ncorb)
                                engine::stop_in(kRoutine, {" More correlated orbitals than NCORB = " + std::to_string(c.ncorb) + "."},
                                                "<BND_LMTBND>: NCORB MISMATCH");
                            cplx sum = 0.0;
                            const int sort = basis.sort(at);
                            for (int ikap = 1; ikap <= basis.nkapp; ++ikap) {
                                if (basis.in_basis(l, at, ikap)) sum += c.potpb(l, sort, ikap, js) * a.CLMB(lm, at, ikap, js, j);
                                sum -= c.potpr(l, sort) * c.potpa(l, sort, ikap, js) * a.CLMV(lm, at, ikap, js, j);
                            }
                            P(ic, js, j) = sum;
                        }
                    }
                }
            }
        }
}

void LmtBandSolver::write_records(int ik, int ipan, BandPassArrays& a, const PanelBasis& basis, const LmtbndRecords& r) {
    const int nspin = a.counts().nspin;
    const std::size_t p = static_cast<std::size_t>(ipan - 1);
    if (s_.psiflag > 0 && ipan == 1 && r.window) {
        coefficient_pieces(std::as_const(a), basis, s_.norbs, s_.ibot[0], s_.itop[0], pieces_);
        r.window->write(ik, pieces_);
    }
    if (s_.pskflag > 0 && r.all_bands) {
        long long rec = ik;
        for (std::size_t q = 0; q < p; ++q) rec += s_.nk[q];
        coefficient_pieces(std::as_const(a), basis, s_.norbs, 1, a.counts().nband[p], pieces_);
        r.all_bands->write(rec, pieces_);
    }
    if (s_.hub_scheme > 2 && ipan == 1 && r.projections && s_.correlated) {
        const int nc = s_.correlated->ncorb;
        record_.clear();
        for (int ib = 1; ib <= a.counts().nband[0]; ++ib)
            for (int is = 1; is <= nspin; ++is)
                for (int jo = 1; jo <= s_.norbs; ++jo)
                    for (int ic = 1; ic <= nc; ++ic) {
                        const int c = s_.norbs == 1 ? is : jo;
                        record_.push_back(proj_[static_cast<std::size_t>((ic - 1) + nc * ((c - 1) + nspin * (nspin * (ib - 1) + is - 1)))]);
                    }
        r.projections->write(ik, record_);
    }
}

}  // namespace bands
