/*
 * Builds the screened structure constants and their energy derivatives for a cluster of neighbours
 * round each atom, and keeps them in a cache file between runs. SCRCON drives it: it tries the
 * file in read mode, and if that is refused or not asked for it calls screened_records for each
 * energy and rewrites the file. screened_records gets raw blocks from screened_clusters, which
 * inverts one matrix per cluster, then symmetrises them and adds the higher rows. Atoms, sorts and
 * the screening tables count from 1, while sites, orbitals and the energy arguments here count
 * from 0. The first site of a cluster has to be its centre.
 */
#include "lattice/screened_constants.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/allocation.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "lattice/cache_file.h"
#include "numlib/cfinv.h"
#include "platform/atomic_file.h"

namespace lattice {

namespace {

using kernels::format_F;
using kernels::format_I;

// 02: the derivative block has the basis rows of the member, not of the centre.
// 03: every record carries its checksum.
constexpr char kFtrMagic[8] = {'S', 'V', 'F', 'T', 'R', 'F', '0', '3'};
// Written after the last record together with the record count, and handed to check_trailer when
// the file is read back.
constexpr char kFtrEnd[8] = {'S', 'V', 'F', 'T', 'R', 'E', 'N', 'D'};

// Both the atom number and the sort number stored in IS count from 1, hence the two shifts. The
// result counts the (l, m) pairs up to LMAXB, so LMAXB = 2 gives 9.
int nb_of(const ScrconSetup& s, int atom) {
    const int l = s.sorts[static_cast<std::size_t>(s.IS[static_cast<std::size_t>(atom - 1)] - 1)].LMAXB;
    return (l + 1) * (l + 1);
}
// Row count of a member's S block. It may exceed nb_of for the same atom, and those extra rows are
// the tails filled in at the end of screened_records.
int nt_of(const ScrconSetup& s, int atom) {
    const int l = s.sorts[static_cast<std::size_t>(s.IS[static_cast<std::size_t>(atom - 1)] - 1)].LMAXT;
    return (l + 1) * (l + 1);
}
PairSort pair_sort(const ScrconSetup& s, int atom) {
    const ScreenedSort& so = s.sorts[static_cast<std::size_t>(s.IS[static_cast<std::size_t>(atom - 1)] - 1)];
    return {so.LMAXB, so.LMAXT, so.SMT};
}

// Common block dimensions over all sorts. They serve as strides, so the bare blocks of different
// pairs can be indexed alike whatever sorts they join.
struct Dims {
    int nlmb = 0, nlmt = 0;
};
Dims dims(const ScrconSetup& s) {
    Dims d;
    for (const auto& so : s.sorts) {
        d.nlmb = std::max(d.nlmb, (so.LMAXB + 1) * (so.LMAXB + 1));
        // The larger of the two limits is taken because the cluster matrix reads basis rows out of
        // a block with stride nlmt. With LMAXT = 1 and LMAXB = 2 the block still needs 9 rows, not
        // 4.
        d.nlmt = std::max(d.nlmt, (std::max(so.LMAXT, so.LMAXB) + 1) * (std::max(so.LMAXT, so.LMAXB) + 1));
    }
    return d;
}

// The energy in units of 1/PAR squared, the scale on which the bare constants are evaluated. ikap
// counts from 0 here, while the screening tables are asked for ikap + 1.
cplx ekap_of(const ScrconSetup& s, int ikap) { return s.EK[static_cast<std::size_t>(ikap)] * s.PAR * s.PAR; }

cplx alpha(const ScrconSetup& s, int l, int atom, int ikap) {
    return s.screening->alpha(l, s.IS[static_cast<std::size_t>(atom - 1)], ikap + 1, s.panel);
}
cplx alphadot(const ScrconSetup& s, int l, int atom, int ikap) {
    return s.screening->alphadot(l, s.IS[static_cast<std::size_t>(atom - 1)], ikap + 1, s.panel);
}

// Recovers l from the packed index L, which counts from 0: L = 0 gives 0, 1 to 3 give 1, 4 to 8
// give 2. The small addend keeps a root that rounds just under an integer from dropping to the l
// below.
int l_of(int L) { return static_cast<int>(std::floor(std::sqrt(static_cast<double>(L)) + 1e-9)); }

// Collects the inputs that identify a cache file. Both the choice of fields and their order
// matter: SCRCON compares the bytes, so a change here makes it recompute files written before.
// List lengths go in ahead of TAU and of the energies.
Fingerprint ftr_fingerprint(const ScrconSetup& s) {
    Fingerprint fp;
    fp.add_owner(s.owner);
    fp.add(s.PAR);
    fp.add(s.WSR);
    fp.add(s.lmto);
    fp.add(static_cast<int>(s.TAU.size()));
    for (const Vec3& t : s.TAU) fp.add(std::span<const double>(t));
    fp.add(std::span<const int>(s.IS));
    for (const auto& so : s.sorts) {
        fp.add(so.LMAXB);
        fp.add(so.LMAXT);
        fp.add(so.SMT);
        fp.add(so.RLOC);
    }
    const ClusterTables& c = *s.clusters;
    fp.add(std::span<const int>(c.NENV));
    for (const auto& atom : c.RENV)
        for (const Vec3& v : atom) fp.add(std::span<const double>(v));
    fp.add(static_cast<int>(s.EK.size()));
    for (std::size_t k = 0; k < s.EK.size(); ++k) {
        fp.add(ekap_of(s, static_cast<int>(k)));
        for (std::size_t is = 1; is <= s.sorts.size(); ++is)
            for (int l = 0; l <= s.sorts[is - 1].LMAXB; ++l) {
                fp.add(s.screening->alpha(l, static_cast<int>(is), static_cast<int>(k) + 1, 1));
                fp.add(s.screening->alphadot(l, static_cast<int>(is), static_cast<int>(k) + 1, 1));
            }
    }
    return fp;
}

}  // namespace

// For each atom sets up T = alpha - alpha S0 alpha over its cluster and inverts it; the centre's
// columns of T^-1 - 1/alpha are the screened constants S0 (1 - alpha S0)^-1. With scalars alpha =
// 0.5 and S0 = 0.4, T is 0.4, its inverse 2.5, and 2.5 - 2 = 0.5, which equals 0.4 / 0.8. Every
// basis channel needs a nonzero alpha, since a zero one gives T a zero row and also appears as a
// divisor.
ClusterInverse screened_clusters(const ScrconSetup& s, int ikap) {
    const ClusterTables& c = *s.clusters;
    const Dims dm = dims(s);
    ClusterInverse out;
    out.nlmb = dm.nlmb;
    const int natom = static_cast<int>(s.TAU.size());
    out.works.resize(static_cast<std::size_t>(natom));
    out.workd.resize(static_cast<std::size_t>(natom));
    const cplx e = ekap_of(s, ikap);
    BareConstantsSetup bs{s.PAR, s.WSR, dm.nlmt, dm.nlmb, s.gaunt};
    for (int a = 1; a <= natom; ++a) {
        const int nenv = c.NENV[static_cast<std::size_t>(a - 1)];
        // A negative NENV marks an atom without a cluster. Its works and workd stay empty, and
        // screened_records skips it by the same test.
        if (nenv < 0) continue;
        const int ns = nenv + 1;
        const auto& at = c.IATENV[static_cast<std::size_t>(a - 1)];
        const auto& renv = c.RENV[static_cast<std::size_t>(a - 1)];
        // Orbital offsets of the sites in the packed cluster matrix.
        std::vector<int> off(static_cast<std::size_t>(ns) + 1, 0);
        // Running sum of basis sizes: sites with 9, 4 and 9 orbitals give offsets 0, 9, 13 and a
        // total of 22. Site 0 starts at 0, so the centre's orbitals are the first columns of T.
        for (int j = 0; j < ns; ++j) off[static_cast<std::size_t>(j + 1)] = off[static_cast<std::size_t>(j)] + nb_of(s, at[static_cast<std::size_t>(j)]);
        const int n = off.back();
        // Bare constants of every ordered pair: s0[i][k] (nlmt x nlmb), d0 (nlmb x nlmb).
        std::vector<std::vector<std::vector<cplx>>> s0(static_cast<std::size_t>(ns)), d0(static_cast<std::size_t>(ns));
        for (int i = 0; i < ns; ++i)
            for (int k = 0; k < ns; ++k) {
                std::vector<cplx> S(static_cast<std::size_t>(dm.nlmt * dm.nlmb), 0.0), D(static_cast<std::size_t>(dm.nlmb * dm.nlmb), 0.0);
                // The vector runs from site i to site k. Swapping the two would turn it round, so
                // it has to stay in step with the order of the two sorts and with the same call in
                // screened_records.
                SCRCON_HANK(bs, e, pair_sort(s, at[static_cast<std::size_t>(i)]), pair_sort(s, at[static_cast<std::size_t>(k)]),
                            renv[static_cast<std::size_t>(k)] - renv[static_cast<std::size_t>(i)], S, D);
                s0[static_cast<std::size_t>(i)].push_back(std::move(S));
                d0[static_cast<std::size_t>(i)].push_back(std::move(D));
            }
        auto alpha_site = [&](int j, int L) { return alpha(s, l_of(L), at[static_cast<std::size_t>(j)], ikap); };
        auto alphadot_site = [&](int j, int L) { return alphadot(s, l_of(L), at[static_cast<std::size_t>(j)], ikap); };
        // The cluster's matrix, its two blocks of screened constants and the
        // product between them, with the bare constants of the pairs.
        const int nba_book = nb_of(s, a);
        // Counts complex values of 16 bytes: the matrix, the two result blocks, P, and the S and D
        // blocks of all ns * ns pairs. A new work array of similar size belongs in this sum as
        // well.
        const double elements = static_cast<double>(n) * n + 2.0 * dm.nlmb * ns * dm.nlmb + static_cast<double>(n) * nba_book +
                                static_cast<double>(ns) * ns * (static_cast<double>(dm.nlmt) * dm.nlmb + static_cast<double>(dm.nlmb) * dm.nlmb);
        const engine::MemoryCharge held(s.memory, engine::MemoryBook::megabytes(16.0 * elements), "SCRCON");
        std::vector<cplx> t = engine::allocate_or_stop<cplx>(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), "SCRCON",
                                                             "TMAT", engine::AllocationReport::complex_array);
        // Column-major access, p being the row. The lambda refers to the storage of t, so after
        // the inversion the same T(p, q) reads the inverse.
        auto T = [&](int p, int q) -> cplx& { return t[static_cast<std::size_t>(p) + static_cast<std::size_t>(n) * static_cast<std::size_t>(q)]; };
        // Off-diagonal and diagonal site pairs alike get -alpha S0 alpha; the bare block is read
        // with row stride nlmt although only basis rows are used.
        for (int i = 0; i < ns; ++i)
            for (int k = 0; k < ns; ++k)
                for (int Li = 0; Li < nb_of(s, at[static_cast<std::size_t>(i)]); ++Li)
                    for (int Lk = 0; Lk < nb_of(s, at[static_cast<std::size_t>(k)]); ++Lk)
                        T(off[static_cast<std::size_t>(i)] + Li, off[static_cast<std::size_t>(k)] + Lk) =
                            -alpha_site(i, Li) * s0[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)][static_cast<std::size_t>(Li + dm.nlmt * Lk)] *
                            alpha_site(k, Lk);
        // Adds alpha on the orbital diagonal only, which completes T. It has to follow the loop
        // above, because that loop assigns rather than accumulates.
        for (int i = 0; i < ns; ++i)
            for (int Li = 0; Li < nb_of(s, at[static_cast<std::size_t>(i)]); ++Li) T(off[static_cast<std::size_t>(i)] + Li, off[static_cast<std::size_t>(i)] + Li) += alpha_site(i, Li);
        // Reports departures from a Hermitian matrix and carries on. An off-diagonal pair shows up
        // twice, as (p, q) and (q, p), and a diagonal element counts with twice its imaginary
        // part. The printed indices start from 1.
        for (int p = 0; p < n; ++p)
            for (int q = 0; q < n; ++q) {
                const double dev = std::abs(T(p, q) - std::conj(T(q, p)));
                if (dev > 1e-10)
                    engine::write_line(" " + kernels::list_directed_int(p + 1) + kernels::list_directed_int(q + 1) + kernels::list_directed_real(dev));
            }
        std::vector<int> ipiv(static_cast<std::size_t>(n));
        int info = 0;
        // Overwrites t, so the bare matrix is gone from here on. S-dot is therefore formed from
        // the inverse and the separately kept d0, not from the original T.
        numlib::LIB_CFINV(n, t, n, ipiv, info);
        if (info != 0) engine::TERMINATE("<SCRCON>:: ERROR IN INVERSION PROGRAM");

        const int nba = nb_of(s, a);
        const auto nlmb = static_cast<std::size_t>(dm.nlmb);
        auto& works = out.works[static_cast<std::size_t>(a - 1)];
        auto& workd = out.workd[static_cast<std::size_t>(a - 1)];
        works = engine::allocate_or_stop<cplx>(nlmb * static_cast<std::size_t>(ns) * nlmb, "SCRCON", "WORKS",
                                               engine::AllocationReport::complex_array);
        workd = engine::allocate_or_stop<cplx>(works.size(), "SCRCON", "WORKD", engine::AllocationReport::complex_array);
        // Index order is member orbital, site, centre orbital, with strides nlmb and ns.
        // screened_records repeats this formula in its own accessor, so the two must change
        // together.
        auto W = [&](std::vector<cplx>& v, int L2, int j, int L) -> cplx& {
            return v[static_cast<std::size_t>(L2) + nlmb * (static_cast<std::size_t>(j) + static_cast<std::size_t>(ns) * static_cast<std::size_t>(L))];
        };
        for (int j = 0; j < ns; ++j)
            for (int L2 = 0; L2 < nb_of(s, at[static_cast<std::size_t>(j)]); ++L2)
                for (int L = 0; L < nba; ++L) {
                    W(works, L2, j, L) = T(off[static_cast<std::size_t>(j)] + L2, L);
                    // The 1/alpha term sits on the orbital diagonal, and of the columns kept only
                    // the centre's own block touches that diagonal, hence j == 0.
                    if (j == 0 && L2 == L) W(works, L2, j, L) -= 1.0 / alpha_site(0, L);
                }
        // P = alpha S0-dot alpha T^-1 (column of the centre), then S-dot.
        std::vector<cplx> P(static_cast<std::size_t>(n) * static_cast<std::size_t>(nba), 0.0);
        for (int i = 0; i < ns; ++i)
            for (int Li = 0; Li < nb_of(s, at[static_cast<std::size_t>(i)]); ++Li)
                for (int L = 0; L < nba; ++L) {
                    cplx sum = 0.0;
                    // T is already the inverse here, so the sum applies the bare derivative to the
                    // centre's columns and passes through every site of the cluster, not just the
                    // pair (i, centre).
                    for (int k = 0; k < ns; ++k)
                        for (int Lk = 0; Lk < nb_of(s, at[static_cast<std::size_t>(k)]); ++Lk)
                            sum += alpha_site(i, Li) * d0[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)][static_cast<std::size_t>(Li + dm.nlmb * Lk)] *
                                   alpha_site(k, Lk) * T(off[static_cast<std::size_t>(k)] + Lk, L);
                    P[static_cast<std::size_t>(off[static_cast<std::size_t>(i)] + Li) + static_cast<std::size_t>(n) * static_cast<std::size_t>(L)] = sum;
                }
        // Needs P complete for all sites, because each element sums over every row of it. works
        // must also be final, with 1/alpha already taken off.
        for (int i = 0; i < ns; ++i)
            for (int Li = 0; Li < nb_of(s, at[static_cast<std::size_t>(i)]); ++Li)
                for (int L = 0; L < nba; ++L) {
                    cplx sum = 0.0;
                    for (int k = 0; k < ns; ++k)
                        for (int Lk = 0; Lk < nb_of(s, at[static_cast<std::size_t>(k)]); ++Lk)
                            sum += T(off[static_cast<std::size_t>(i)] + Li, off[static_cast<std::size_t>(k)] + Lk) *
                                   (P[static_cast<std::size_t>(off[static_cast<std::size_t>(k)] + Lk) + static_cast<std::size_t>(n) * static_cast<std::size_t>(L)] +
                                    alphadot_site(k, Lk) * W(works, Lk, k, L));
                    // Follows from differentiating S0 (1 - alpha S0)^-1 with both alpha and S0
                    // depending on energy. Continuing the scalar case with alpha-dot = 0.1 and
                    // S0-dot = 0.2: P = 0.125, the sum is 2.5 * (0.125 + 0.05) = 0.4375, and less
                    // 0.1 / 0.5 * 0.5 it leaves 0.3375. The direct derivative (0.2 + 0.1 * 0.16) /
                    // 0.64 gives the same.
                    W(workd, Li, i, L) = sum - alphadot_site(i, Li) / alpha_site(i, Li) * W(works, Li, i, L);
                }
    }
    return out;
}

// Turns the cluster inverses of energy k into one record per atom and cluster member. The basis
// rows of every member are filled first, since the tail rows are computed from them.
std::vector<std::vector<ScreenedRecord>> screened_records(const ScrconSetup& s, int k) {
    const ClusterTables& c = *s.clusters;
    const Dims dm = dims(s);
    const int natom = static_cast<int>(s.TAU.size());
    BareConstantsSetup bs{s.PAR, s.WSR, dm.nlmt, dm.nlmb, s.gaunt};
    const auto nlmb = static_cast<std::size_t>(dm.nlmb);
    // All clusters are inverted before any record is built, because the block of atom a is
    // averaged with one taken from the cluster of its neighbour b.
    const ClusterInverse inv = screened_clusters(s, k);
    std::vector<std::vector<ScreenedRecord>> recs(static_cast<std::size_t>(natom));
    for (int a = 1; a <= natom; ++a) {
        const int nenv = c.NENV[static_cast<std::size_t>(a - 1)];
        if (nenv < 0) continue;
        const int ns = nenv + 1;
        const auto& at = c.IATENV[static_cast<std::size_t>(a - 1)];
        const int nba = nb_of(s, a);
        auto work = [&](const std::vector<std::vector<cplx>>& w, int atom, int nsites, int L2, int j, int L) {
            return w[static_cast<std::size_t>(atom - 1)][static_cast<std::size_t>(L2) + nlmb * (static_cast<std::size_t>(j) + static_cast<std::size_t>(nsites) * static_cast<std::size_t>(L))];
        };
        std::vector<ScreenedRecord> blocks(static_cast<std::size_t>(ns));
        for (int j = 0; j < ns; ++j) {
            ScreenedRecord& r = blocks[static_cast<std::size_t>(j)];
            // Rows belong to the member and columns to the centre. S has NT rows, whereas SD has
            // the member's basis rows, so the two blocks may differ in height.
            r.NT = nt_of(s, at[static_cast<std::size_t>(j)]);
            r.NB = nba;
            r.S.assign(static_cast<std::size_t>(r.NT * r.NB), 0.0);
            const int b = at[static_cast<std::size_t>(j)];
            // Position of this centre within the cluster of member b. A negative value means there
            // is no such partner block, and the one-sided value is then kept as it is.
            const int jp = c.icenv(0, j, a);
            const int nsb = c.NENV[static_cast<std::size_t>(b - 1)] + 1;
            const int nbj = nb_of(s, b);
            r.SD.assign(static_cast<std::size_t>(nbj * r.NB), 0.0);
            for (int L2 = 0; L2 < nbj; ++L2)
                for (int L = 0; L < nba; ++L) {
                    cplx vs = work(inv.works, a, ns, L2, j, L), vd = work(inv.workd, a, ns, L2, j, L);
                    if (jp >= 0) {
                        // The pair is computed in two different clusters, whose finite extents
                        // need not give the same number. Averaging with the conjugate transpose
                        // makes the pair Hermitian: real values 0.30 and 0.32 both become 0.31.
                        // Row and column orbitals swap in the partner, and its stride uses nsb,
                        // the size of b's cluster.
                        vs = 0.5 * (vs + std::conj(work(inv.works, b, nsb, L, jp, L2)));
                        vd = 0.5 * (vd + std::conj(work(inv.workd, b, nsb, L, jp, L2)));
                    }
                    if (L2 < r.NT) r.S[static_cast<std::size_t>(L2 + r.NT * L)] = vs;
                    r.SD[static_cast<std::size_t>(L2 + nbj * L)] = vd;
                }
        }
        // Tails: l'' above the basis of site i from the bare constants.
        const cplx e = ekap_of(s, k);
        // Rows beyond the basis are not in T, so they come from S = S0 + S0 alpha S, which needs
        // only the basis rows of the members. The scalars used above satisfy it: 0.4 + 0.4 * 0.5 *
        // 0.5 = 0.5. With LMAXB = 1 and LMAXT = 2 the pass fills rows 4 to 8. The derivative block
        // gets no such rows.
        for (int i = 0; i < ns; ++i) {
            const int nbi = nb_of(s, at[static_cast<std::size_t>(i)]), nti = nt_of(s, at[static_cast<std::size_t>(i)]);
            if (nti <= nbi) continue;
            std::vector<std::vector<cplx>> s0(static_cast<std::size_t>(ns));
            for (int kk = 0; kk < ns; ++kk) {
                std::vector<cplx> S(static_cast<std::size_t>(dm.nlmt * dm.nlmb), 0.0), D(static_cast<std::size_t>(dm.nlmb * dm.nlmb), 0.0);
                SCRCON_HANK(bs, e, pair_sort(s, at[static_cast<std::size_t>(i)]), pair_sort(s, at[static_cast<std::size_t>(kk)]),
                            c.RENV[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(kk)] - c.RENV[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(i)], S, D);
                s0[static_cast<std::size_t>(kk)] = std::move(S);
            }
            ScreenedRecord& ri = blocks[static_cast<std::size_t>(i)];
            for (int L2 = nbi; L2 < nti; ++L2)
                for (int L = 0; L < nba; ++L) {
                    // Starts from the bare constant between site i and the centre, which is member
                    // 0; the loop then adds the screening contribution of each member, the centre
                    // included.
                    cplx v = s0[0][static_cast<std::size_t>(L2 + dm.nlmt * L)];
                    for (int kk = 0; kk < ns; ++kk) {
                        const ScreenedRecord& rk = blocks[static_cast<std::size_t>(kk)];
                        for (int Lk = 0; Lk < nb_of(s, at[static_cast<std::size_t>(kk)]); ++Lk)
                            v += s0[static_cast<std::size_t>(kk)][static_cast<std::size_t>(L2 + dm.nlmt * Lk)] *
                                 alpha(s, l_of(Lk), at[static_cast<std::size_t>(kk)], k) * rk.S[static_cast<std::size_t>(Lk + rk.NT * L)];
                    }
                    ri.S[static_cast<std::size_t>(L2 + ri.NT * L)] = v;
                }
        }
        // Atoms without a cluster keep an empty list, which matches the file loops: with NENV = -1
        // they run over no member at all.
        recs[static_cast<std::size_t>(a - 1)] = std::move(blocks);
    }
    return recs;
}

// Returns the records by energy, atom and cluster member, or none for the bare method or mode
// kFtrNone. The returned mode can differ from the requested one, as a refused file turns kFtrRead
// into kFtrCreate.
ScreenedConstants SCRCON(const ScrconSetup& s) {
    if (s.check_abort) s.check_abort();
    ScreenedConstants out;
    out.mode = s.mode;
    if (s.lmto == kBare || s.mode == kFtrNone) return out;
    const ClusterTables& c = *s.clusters;
    const int natom = static_cast<int>(s.TAU.size());
    const int nkap = static_cast<int>(s.EK.size());
    const Fingerprint fp = ftr_fingerprint(s);

    int recl = 4 + natom + 4 * nkap;
    for (int a = 1; a <= natom; ++a)
        for (int j = 0; j <= c.NENV[static_cast<std::size_t>(a - 1)]; ++j) {
            const int member = c.IATENV[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(j)];
            const int nt = nt_of(s, member), nb = nb_of(s, a);
            // One length for all records, taken from the largest, lets a record be found by its
            // number alone. A complex value counts as 4 units and 8 more are added; a member with
            // nt = 9 and 9 basis rows beside a centre with 9 gives 4 * 18 * 9 + 8 = 656.
            recl = std::max(recl, 4 * (nt + nb_of(s, member)) * nb + 8);
        }
    const auto rec_bytes = static_cast<std::size_t>(record_bytes(recl));

    out.records.resize(static_cast<std::size_t>(nkap));
    bool read = false;
    if (out.mode == kFtrRead) {
        try {
            CacheReader in(s.ftrfile, kFtrMagic);
            // The fingerprint is compared before anything else is taken from the file, so a file
            // of another setup is refused before its records are looked at.
            if (in.fingerprint() != fp.bytes()) throw CacheFileError("was built for another setup");
            if (record_bytes(in.i32()) != static_cast<std::int64_t>(rec_bytes)) throw CacheFileError("has another record length");
            const std::int64_t start = in.position();
            const std::int64_t stride = sealed_bytes(static_cast<std::int64_t>(rec_bytes));
            std::int64_t count = 0;
            for (int k = 0; k < nkap; ++k) {
                out.records[static_cast<std::size_t>(k)].resize(static_cast<std::size_t>(natom));
                for (int a = 1; a <= natom; ++a)
                    for (int j = 0; j <= c.NENV[static_cast<std::size_t>(a - 1)]; ++j) {
                        // Record number count starts at start + count * stride, where the stride
                        // includes what sealing adds. The loop order k, a, j must equal the
                        // writer's, as records carry sizes but no atom or energy number.
                        in.open_record(start + count * stride, static_cast<std::int64_t>(rec_bytes));
                        ++count;
                        ScreenedRecord r;
                        r.NT = in.i32();
                        r.NB = in.i32();
                        // The sizes are compared with the setup before the vectors are sized from
                        // them, so wrong values in the record end in recalculation and not in a
                        // bad allocation.
                        if (r.NT != nt_of(s, c.IATENV[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(j)]) || r.NB != nb_of(s, a))
                            throw CacheFileError("holds a record of another size");
                        r.S.resize(static_cast<std::size_t>(r.NT * r.NB));
                        r.SD.resize(static_cast<std::size_t>(nb_of(s, c.IATENV[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(j)]) * r.NB));
                        for (cplx& v : r.S) v = in.c16();
                        for (cplx& v : r.SD) v = in.c16();
                        out.records[static_cast<std::size_t>(k)][static_cast<std::size_t>(a - 1)].push_back(std::move(r));
                    }
            }
            in.check_trailer(start + count * stride, static_cast<std::uint64_t>(count), kFtrEnd);
            // Set only after the trailer has been checked; an exception at any earlier point
            // leaves it false and leads to the recalculation below.
            read = true;
        } catch (const CacheFileError& why) {
            engine::warning_from("SCRCON", {"Current setup does not match with the", "setup for which the screened structure",
                                            "constants (stored in FTRFILE) have been", "calculated. FTRFILE " + s.ftrfile.string(),
                                            "will be recalculated.", std::string("(The file ") + why.what() + ".)"});
            out.mode = kFtrCreate;
            // Drops whatever was read before the failure but keeps nkap empty entries, which the
            // recalculation assigns by index.
            out.records.assign(static_cast<std::size_t>(nkap), {});
        }
    }

    if (!read) {
        // Everything is computed before the file is touched, so a stop during an inversion happens
        // before the replacement begins.
        for (int k = 0; k < nkap; ++k) out.records[static_cast<std::size_t>(k)] = screened_records(s, k);
        platform::replace_file_atomically(s.ftrfile, [&](std::ostream& o) {
            o << cache_head(kFtrMagic, fp);
            RecordWriter h;
            // The unpadded length follows the head directly. The reader takes it before asking for
            // its position, so the records start right behind it.
            h.i32(recl);
            o << h.data();
            std::uint64_t count = 0;
            RecordWriter r;
            for (const auto& k : out.records)
                for (const auto& atom : k)
                    for (const ScreenedRecord& rec : atom) {
                        // One writer is reused for all records, so it has to be emptied each time.
                        // Padding comes before sealing because the reader expects the payload at
                        // its full fixed length, rec_bytes.
                        r.clear();
                        r.i32(rec.NT);
                        r.i32(rec.NB);
                        for (cplx v : rec.S) r.c16(v);
                        for (cplx v : rec.SD) r.c16(v);
                        r.pad_to(rec_bytes);
                        r.seal();
                        o << r.data();
                        ++count;
                    }
            o << cache_trailer(kFtrEnd, count);
        });
    }

    // Diagnostics per energy and atom.
    for (int k = 0; k < nkap; ++k) {
        const cplx e = ekap_of(s, k);
        for (int a = 1; a <= natom; ++a) {
            const int sa = s.IS[static_cast<std::size_t>(a - 1)];
            const ScreenedSort& so = s.sorts[static_cast<std::size_t>(sa - 1)];
            const auto& blocks = out.records[static_cast<std::size_t>(k)][static_cast<std::size_t>(a - 1)];
            const int nenv = c.NENV[static_cast<std::size_t>(a - 1)];
            // s1 sums j0(kappa r) * alpha * S over the members for the s channel. s2 collects the
            // energy derivative of the same products by the product rule, and its start at -1
            // subtracts 1 from that derivative.
            cplx s1 = 0.0, s2 = -1.0;
            for (int j = 0; j < static_cast<int>(blocks.size()); ++j) {
                const double r = norm(c.RENV[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(j)]);
                const cplx kap = std::sqrt(e);
                // Limits for vanishing kappa or r, where the closed forms would divide by zero:
                // sin(x)/x tends to 1 and its derivative with respect to the energy to -r^2/6. For
                // e = 0.01 and r = 1 the closed form gives about -0.1665, close to -1/6.
                cplx jj = 1.0, jd = -r * r / 6.0;
                if (std::abs(kap) > 1e-10 && r > 1e-10) {
                    jj = std::sin(kap * r) / (kap * r);
                    jd = (std::cos(kap * r) - jj) / (2.0 * e);
                }
                const int sj = s.IS[static_cast<std::size_t>(c.IATENV[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(j)] - 1)];
                const double ratio = s.sorts[static_cast<std::size_t>(sj - 1)].SMT / so.SMT;
                const cplx a0 = s.screening->alpha(0, sj, k + 1, 1), ad0 = s.screening->alphadot(0, sj, k + 1, 1);
                // Element 0 of a block is the s-s constant. The ratio of the member's SMT to the
                // centre's weights each member's contribution.
                const cplx x = a0 * ratio * blocks[static_cast<std::size_t>(j)].S[0];
                s1 += jj * x;
                s2 += a0 * ratio * blocks[static_cast<std::size_t>(j)].SD[0] + ad0 * ratio * blocks[static_cast<std::size_t>(j)].S[0] + jd * x;
            }
            std::string label = so.label;
            // Pads or cuts the copied label to 10 characters, so the setup itself keeps its full
            // text.
            label.resize(10, ' ');
            const Vec3& t = s.TAU[static_cast<std::size_t>(a - 1)];
            engine::write_line(" Position : (" + format_F(t[0], 12, 5) + "," + format_F(t[1], 12, 5) + "," + format_F(t[2], 12, 5) + ") " + label);
            engine::write_line(" cluster size = " + format_F(so.RLOC, 12, 5) + "   | nenv = " + format_I(nenv, 3));
            engine::write_line(" tail energy  = " + format_F(s.EK[static_cast<std::size_t>(k)].real(), 12, 5) + " ; s-sum rule =" +
                               format_F(s1.real(), 14, 7) + " " + format_F(s2.real(), 14, 7));
            engine::write_line(" &      |R\"-R|      &   S^a(R\"L\"RL)    & S^a-dot(R\"L\"RL)  &");
            auto row = [&](double d, cplx sv, cplx dv) {
                engine::write_line(" &  " + format_F(d, 14, 7) + "  &  " + format_F(sv.real(), 14, 7) + "  &  " + format_F(dv.real(), 14, 7) + "  &");
            };
            if (!blocks.empty()) {
                row(0.0, blocks[0].S[0], blocks[0].SD[0]);
                // A row appears only where the s-s constant differs from that of the member just
                // before, so a run of equivalent neighbours takes one line. The test looks at S
                // alone, not at the distance or at SD.
                for (int j = 1; j < static_cast<int>(blocks.size()); ++j)
                    if (std::abs(blocks[static_cast<std::size_t>(j)].S[0] - blocks[static_cast<std::size_t>(j - 1)].S[0]) > 1e-10)
                        row(norm(c.RENV[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(j)]), blocks[static_cast<std::size_t>(j)].S[0],
                            blocks[static_cast<std::size_t>(j)].SD[0]);
            }
            // Prints at most four values to a line and repeats the heading on the next. The line
            // is flushed when a fifth value arrives, so exactly four values leave no empty line
            // behind.
            auto values = [&](const char* head, auto get) {
                std::string line = std::string(" ") + head;
                int n = 0;
                for (int l = 0; l <= so.LMAXB; ++l) {
                    if (n == 4) {
                        engine::write_line(line);
                        line = std::string(" ") + head;
                        n = 0;
                    }
                    line += " " + format_F(get(l).real(), 12, 5);
                    ++n;
                }
                engine::write_line(line);
            };
            values("spd log.deriv=", [&](int l) { return s.screening->logder(l, sa, k + 1, 1); });
            values("spd scr.alpha=", [&](int l) { return s.screening->alpha(l, sa, k + 1, 1); });
            values("spd alpha-dot=", [&](int l) { return s.screening->alphadot(l, sa, k + 1, 1); });
        }
    }
    return out;
}

}  // namespace lattice
