/*
 * Interpolates a tabulated self-energy, solves the window's eigenproblem at one k-point and
 * frequency, and stores its eigenvectors in a record file. TRA_TRABND lets a callback fill hmat
 * and omat, the solver replaces them with the left and right eigenvectors, and the energies go to
 * the task's ebndk and ebndw. Writing and reading a record share one traversal, each_value, which
 * fixes both its length and its order. The task's hmat and omat are shared working storage: a
 * solve or a read overwrites them, so their contents must be used or saved before the next one.
 */
#include "transport/complex_bands.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "numlib/eigen_general.h"
#include "numlib/eigen_herm.h"
#include "potpar/record_file.h"

#include <cmath>

namespace transport {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The record's values: for each window state, the spin blocks of its
// column (only its own spin's block without spin-orbit coupling), first
// the right eigenvectors, then the left ones.
template <class F>
void each_value(const TransportTask& t, F&& f) {
    const int N = t.nbwin() + t.nxtra, nspin = t.nspin;
    const int nd = t.ndimw();
    for (int part = 0; part < 2; ++part)
        for (int i = 1; i <= N; ++i) {
            // With N = 3, nspin = 2, state i = 2 and s = 2, the rows are 3..5 of column 3, offsets
            // 21..23 for nd = 6. The other branch walks two blocks of N rows per column, which fit
            // into nd = nspin N rows only when nspin is 2.
            if (t.norbs == 1) {
                for (int s = 1; s <= nspin; ++s)
                    for (int l = 1; l <= N; ++l) f(part, at(l + N * (s - 1) - 1) + at(nd) * at(nspin * (i - 1) + s - 1));
            } else {
                for (int a = 1; a <= 2; ++a)
                    for (int s = 1; s <= nspin; ++s)
                        for (int m = 1; m <= N; ++m) f(part, at(m + N * (a - 1) - 1) + at(nd) * at(nspin * (i - 1) + s - 1));
            }
        }
}

// Counts by running the traversal itself, so the length follows any change to each_value. N = 3,
// nspin = 2 and norbs = 1 give 2 * 3 * 2 * 3 = 36 values.
std::int64_t record_values(const TransportTask& t) {
    std::int64_t n = 0;
    each_value(t, [&n](int, std::size_t) { ++n; });
    return n;
}

}  // namespace

// The mesh must be ascending and hold at least one point, since the walk stops at the first point
// above w and record 0 is the fallback.
std::vector<cplx> TRA_READSCR(const SelfEnergySource& src, double w) {
    const int nomg = static_cast<int>(src.mesh.size()) - 1;
    int u = 0, exact = -1;
    // On the mesh {0, 1, 2} with w = 1.25 the walk ends at u = 2, so i0 = 1, i1 = 2 and t = 0.25.
    while (u <= nomg && src.mesh[at(u)] <= w) {
        if (std::abs(src.mesh[at(u)] - w) <= 1e-10) exact = u;
        ++u;
    }
    int i0 = 0, i1 = 0;
    if (exact >= 0) {
        i0 = i1 = exact;
    } else if (u == 0) {
        // Below the first point: the first record alone.
        i0 = i1 = 0;
    } else {
        i0 = std::min(u - 1, nomg);
        // Past the last point both indices become nomg, which makes dm zero and keeps the last
        // record.
        i1 = i0 == nomg ? nomg : i0 + 1;
    }
    const std::vector<cplx> a = src.record(i0), b = src.record(i1);
    const double dm = src.mesh[at(i1)] - src.mesh[at(i0)];
    // The guard covers i0 == i1 and coinciding mesh points, where the division would fail; record
    // i0 then stands alone.
    const double t = std::abs(dm) > 1e-10 ? (w - src.mesh[at(i0)]) / dm : 0.0;
    std::vector<cplx> out(a.size());
    for (std::size_t x = 0; x < a.size(); ++x) out[x] = a[x] + t * (b[x] - a[x]);
    return out;
}

WaveFunctionFile::WaveFunctionFile() = default;
WaveFunctionFile::~WaveFunctionFile() = default;

void WaveFunctionFile::open(const std::string& path, const TransportTask& t, std::int64_t basis_units) {
    // A complex value takes 16 bytes and a basis unit 4. The later floor of 16 keeps the record
    // length positive.
    const std::int64_t bytes = std::max<std::int64_t>(4 * basis_units, 16 * record_values(t));
    file_ = std::make_unique<potpar::RecordFile>(path, std::max<std::int64_t>(bytes, 16),
                                                  static_cast<std::int64_t>(t.nkpt) * (t.nomgtra + 1));
}

void WaveFunctionFile::write(const TransportTask& t, int ik, int iw) {
    std::vector<cplx> rec;
    rec.reserve(static_cast<std::size_t>(record_values(t)));
    each_value(t, [&](int part, std::size_t x) { rec.push_back(part == 0 ? t.omat[x] : t.hmat[x]); });
    // Records count from 1 because ik does, while iw starts at 0: nkpt = 10, iw = 2, ik = 3 is
    // record 23. The last one, nkpt (nomgtra + 1), equals the count given in open.
    file_->write(static_cast<std::int64_t>(t.nkpt) * iw + ik, rec);
}

void WaveFunctionFile::read(TransportTask& t, int ik, int iw) {
    std::vector<cplx> rec(static_cast<std::size_t>(record_values(t)));
    file_->read(static_cast<std::int64_t>(t.nkpt) * iw + ik, rec);
    // Without spin-orbit coupling the record leaves out the blocks between different spins, so
    // they must be cleared or they would keep values of the previous solve.
    std::fill(t.omat.begin(), t.omat.end(), cplx{});
    std::fill(t.hmat.begin(), t.hmat.end(), cplx{});
    std::size_t k = 0;
    each_value(t, [&](int part, std::size_t x) { (part == 0 ? t.omat : t.hmat)[x] = rec[k++]; });
}

void TRA_TRABND(TransportTask& t, const BandProblem& p, WaveFunctionFile& file, int ik, int iw) {
    if (p.poll) p.poll();
    const int nd = t.ndimw(), nspin = t.nspin;
    p.matrices(ik, iw, t.hmat, t.omat);
    // The check only reports and the run goes on. The diagonal is included, where the difference
    // is twice the imaginary part.
    if (t.hermit == 1)
        for (auto* X : {&t.hmat, &t.omat})
            for (int i = 1; i <= nd; ++i)
                for (int j = 1; j <= i; ++j) {
                    const double d = std::abs((*X)[at(i - 1) + at(nd) * at(j - 1)] - std::conj((*X)[at(j - 1) + at(nd) * at(i - 1)]));
                    if (d >= 0.00001)
                        engine::write_line(std::string(X == &t.hmat ? " HMAT-->" : " OMAT-->") + kernels::list_directed_int(i) +
                                           kernels::list_directed_int(j) + kernels::list_directed_real(d));
                }
    std::vector<cplx> eig(at(nd));
    // Two separate spin blocks for nspin = 2 and norbs = 1, otherwise one block for nspin = norbs.
    const int nblocks = nspin - t.norbs + 1;
    if (t.hermit == 0) {
        int ierr = 0;
        numlib::CMPEIG1A(nd, t.hmat, t.omat, eig, nspin, t.norbs, 1, ierr, 0, 0.00001, p.memory);
        if (ierr != 0)
            engine::stop_in("TRA_TRABND", {"The band problem of k-point " + std::to_string(ik) + " at frequency " +
                                           std::to_string(iw) + " has no solution."},
                            "<CMPEIG1A>: ERROR IN DIAGONALIZATION PROGRAM");
    } else {
        std::vector<double> e(at(nd));
        int fallbk = 0;
        if (numlib::LIB_EIGEN1C(nd, t.hmat, t.omat, e, nspin, t.norbs, 1, fallbk, 1, 0.00001, p.memory) != numlib::kEigOk)
            engine::stop_in("TRA_TRABND", {"The band problem of k-point " + std::to_string(ik) + " at frequency " +
                                           std::to_string(iw) + " has no solution."},
                            "<CMPEIG1A>: ERROR IN DIAGONALIZATION PROGRAM");
        // The real energies get a zero imaginary part. The conjugation that follows makes the bras
        // of TRA_GETVEC the exact conjugates of its kets.
        for (int j = 0; j < nd; ++j) eig[at(j)] = e[at(j)];
        // The left vectors of a Hermitian problem: the conjugated right ones.
        for (std::size_t x = 0; x < t.omat.size(); ++x) t.hmat[x] = std::conj(t.omat[x]);
    }
    // The solvers keep block b's vector k in column (b - 1) m + k; the
    // states run spin fastest.
    if (nblocks > 1) {
        // With nd = 6 and two blocks m is 3, so the first vector of the second block moves from
        // column 3 to column 1. Copies are needed because the target columns overlap sources still
        // to be read.
        const int m = nd / nblocks;
        const std::vector<cplx> h = t.hmat, o = t.omat;
        for (int b = 0; b < nblocks; ++b)
            for (int k = 0; k < m; ++k)
                for (int r = 0; r < nd; ++r) {
                    t.omat[at(r) + at(nd) * at(k * nblocks + b)] = o[at(r) + at(nd) * at(b * m + k)];
                    t.hmat[at(r) + at(nd) * at(k * nblocks + b)] = h[at(r) + at(nd) * at(b * m + k)];
                }
    }
    for (int s = 1; s <= nspin; ++s)
        for (int b = 1; b <= t.nbnd + t.nxtra; ++b) {
            // The window covers nxtra states more than it has bands, so the bands above it shift
            // up. With ibbot = 3, ibtop = 6 and nxtra = 2, states 3..8 come from the solver and
            // state 9 takes band 7 of the band pass.
            const int n = nspin * (b - 1) + s;
            t.E(t.sbndk, n, ik, iw) = 0.0;
            t.zbndk[at(n - 1) + at(t.ndimb()) * at(ik - 1)] = 1.0;
            cplx value;
            if (b < t.ibbot)
                value = p.eband(n, ik);
            else if (b > t.ibtop + t.nxtra)
                value = p.eband(nspin * (b - t.nxtra - 1) + s, ik);
            else
                value = eig[at(nspin * (b - t.ibbot) + s - 1)];
            t.E(t.ebndk, n, ik, iw) = value;
            // The weights mesh is the integration mesh of this task.
            t.E(t.ebndw, n, ik, iw) = value;
        }
    if (file.is_open()) file.write(t, ik, iw);
}

}  // namespace transport
