// Screened structure constants by the Dyson equation S^α = S + S α S^α.

#include "potpar/screening_transformation.h"
#include "potpar/work_memory.h"

#include "engine/run_stop.h"
#include "numlib/cfinv.h"
#include "zgemm.h"

#include <cmath>
#include <string>
#include <vector>

namespace potpar {

namespace {

// One row or column of the matrices: L = l(l+1) + m counts from 0 within the atom, so l = 2 covers
// L = 4 to 8. The screening constants depend on sort and l, and are repeated for each m.
struct Orbital {
    int atom, L;
    cplx alpha, alphadot;
};

}  // namespace

// Replaces the bare structure constants in s by the screened ones, one tail energy at a time.
// Basis rows of sk and skdot are both transformed; of the higher tail rows only sk is. The result
// overwrites its input, so a second call on the same s would screen twice. Only lmto = 2 is
// handled, whereas SCRSTR serves lmto = 3.
void STRALP(const StageContext& ctx, StructureConstants& s, int ipan) {
    ctx.poll_abort();
    const OrbitalSetup& set = ctx.setup;
    if (set.lmto != 2) return;
    // The screening matrix and the derivative product, (NLMB·NATOM)² each.
    const double nb = static_cast<double>((set.lmaxbmax + 1) * (set.lmaxbmax + 1)) * s.natom;
    const engine::MemoryCharge work(ctx.memory, complex_megabytes(2.0 * nb * nb), "STRALP");
    const int nk = set.nkap.at(static_cast<std::size_t>(ipan));
    for (int ie = 0; ie < nk; ++ie) {
        // When the constants of all basis orbitals together are negligible, this tail energy keeps
        // its bare values in s.
        double sum = 0.0;
        for (int t = 0; t < set.nsort(); ++t)
            for (int l = 0; l <= set.sorts[static_cast<std::size_t>(t)].lmaxb; ++l) sum += std::abs(set.alpha(l, t, ie, ipan));
        // The threshold is the single-precision 1e-7 of the stored settings.
        if (sum <= 1.0000000116860974e-07) continue;

        // Basis orbitals (atom, l, m) and tail rows, in that order.
        std::vector<Orbital> basis, tail;
        for (int a = 0; a < s.natom; ++a) {
            const int t = set.atom_sort.at(static_cast<std::size_t>(a));
            const SortOrbitals& so = set.sorts[static_cast<std::size_t>(t)];
            for (int l = 0; l <= so.lmaxt; ++l) {
                const cplx al = set.alpha(l, t, ie, ipan), ad = set.alphadot(l, t, ie, ipan);
                // The formulas below divide by α, so a single exact zero among the basis orbitals
                // stops the run even when the sum passed the threshold.
                if (l <= so.lmaxb && al == cplx{})
                    engine::stop_in("STRALP", {"Screening constant ALPHA is zero for sort " + std::to_string(t + 1) +
                                                   ", l = " + std::to_string(l) + ", tail energy " +
                                                   std::to_string(ie + 1) + ";",
                                               "the screened structure constants are undefined."});
                // With lmaxb = 1 and lmaxt = 2 an atom gives 4 basis orbitals and 5 tail rows.
                // Tail orbitals appear as rows only, and their own α is not used.
                for (int m = -l; m <= l; ++m)
                    (l <= so.lmaxb ? basis : tail).push_back({a, l * (l + 1) + m, al, ad});
            }
        }
        const int n = static_cast<int>(basis.size()), nt = static_cast<int>(tail.size());
        if (n == 0) continue;
        const auto nn = static_cast<std::size_t>(n);
        auto idx = [nn](int r, int c) { return static_cast<std::size_t>(r) + nn * static_cast<std::size_t>(c); };

        // A = α (α^-1 − S) α, inverted in place.
        std::vector<cplx> ainv(nn * nn), sbare(nn * nn), sdot(nn * nn);
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) {
                const Orbital &o = basis[static_cast<std::size_t>(r)], &p = basis[static_cast<std::size_t>(c)];
                sbare[idx(r, c)] = s.sk(o.L, o.atom, p.L, p.atom, ie);
                sdot[idx(r, c)] = s.skdot(o.L, o.atom, p.L, p.atom, ie);
                // Multiplying α^-1 - S by α on both sides leaves α - α S α, which is formed
                // without a division. Both bare blocks are copied before s is overwritten at the
                // end.
                ainv[idx(r, c)] = -o.alpha * sbare[idx(r, c)] * p.alpha;
                if (r == c) ainv[idx(r, c)] += o.alpha;
            }
        std::vector<int> pivots(nn);
        int status = 0;
        // From here on ainv holds A^-1 = α^-1 + S^α, which the derivative needs again below. For
        // one orbital with α = 0.5 and S = 1, A = 0.25 and A^-1 = 4; taking off 1/α = 2 gives S^α
        // = 2, and indeed 1 + 1 · 0.5 · 2 = 2.
        numlib::LIB_CFINV(n, ainv, n, pivots, status);
        if (status != 0) {
            engine::write_line("<STRALP>:: ERROR IN INVERSION PROGRAM");
            engine::stop_in("STRALP", {"The screening matrix of tail energy " + std::to_string(ie + 1) +
                                       " could not be inverted (status " + std::to_string(status) + ");",
                                       "the screened structure constants would be wrong."});
        }
        // S^α = A^-1 − α^-1 on the diagonal.
        std::vector<cplx> salpha = ainv;
        for (int r = 0; r < n; ++r) salpha[idx(r, r)] -= 1.0 / basis[static_cast<std::size_t>(r)].alpha;

        // Tail rows: W = S_t + (S_t α) S^α with the bare S_t.
        if (nt > 0) {
            const auto ntt = static_cast<std::size_t>(nt);
            std::vector<cplx> st(ntt * nn), sta(ntt * nn);
            for (int c = 0; c < n; ++c)
                for (int r = 0; r < nt; ++r) {
                    const Orbital &o = tail[static_cast<std::size_t>(r)], &p = basis[static_cast<std::size_t>(c)];
                    st[static_cast<std::size_t>(r) + ntt * static_cast<std::size_t>(c)] = s.sk(o.L, o.atom, p.L, p.atom, ie);
                    sta[static_cast<std::size_t>(r) + ntt * static_cast<std::size_t>(c)] =
                        st[static_cast<std::size_t>(r) + ntt * static_cast<std::size_t>(c)] * p.alpha;
                }
            // The last factor 1.0 adds the product to the bare rows already in st, so W needs no
            // separate array. The screened basis block must be complete before this step.
            detail::zgemm(false, false, nt, n, n, 1.0, sta.data(), nt, salpha.data(), n, 1.0, st.data(), nt);
            for (int c = 0; c < n; ++c)
                for (int r = 0; r < nt; ++r) {
                    const Orbital &o = tail[static_cast<std::size_t>(r)], &p = basis[static_cast<std::size_t>(c)];
                    s.sk(o.L, o.atom, p.L, p.atom, ie) = st[static_cast<std::size_t>(r) + ntt * static_cast<std::size_t>(c)];
                }
        }

        // T = α Ṡ α A^-1, then Ṡ^α = A^-1 (T + α̇ S^α) − (α̇/α) S^α.
        std::vector<cplx> asda(nn * nn), tmat(nn * nn);
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r)
                asda[idx(r, c)] = basis[static_cast<std::size_t>(r)].alpha * sdot[idx(r, c)] * basis[static_cast<std::size_t>(c)].alpha;
        detail::zgemm(false, false, n, n, n, 1.0, asda.data(), n, ainv.data(), n, 0.0, tmat.data(), n);
        // Added after the product with A^-1, because α̇ S^α must be multiplied by A^-1 from the
        // left only.
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) tmat[idx(r, c)] += basis[static_cast<std::size_t>(r)].alphadot * salpha[idx(r, c)];
        std::vector<cplx> dnew(nn * nn);
        detail::zgemm(false, false, n, n, n, 1.0, ainv.data(), n, tmat.data(), n, 0.0, dnew.data(), n);
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) {
                const Orbital &o = basis[static_cast<std::size_t>(r)], &p = basis[static_cast<std::size_t>(c)];
                s.sk(o.L, o.atom, p.L, p.atom, ie) = salpha[idx(r, c)];
                // A^-1 contains α^-1 besides S^α, so the product has an extra (α̇/α) S^α, which is
                // taken off here to leave S^α α̇ S^α. With α = 0.5, S = 1, α̇ = 1 and Ṡ = 0, dnew
                // is 4 · 2 = 8 and the result 8 - 2 · 2 = 4, the derivative of S/(1 - αS).
                s.skdot(o.L, o.atom, p.L, p.atom, ie) = dnew[idx(r, c)] - o.alphadot / o.alpha * salpha[idx(r, c)];
            }
    }
}

}  // namespace potpar
