/*
 * Projects the eigenvector pairs of a k-matrix onto the heads and tails at each atom and turns the
 * projections into weight matrices per channel (l, atom). For a given vector, head picks the
 * coefficient of the channel's own orbital and tail sums the structure constants over the basis
 * orbitals; weights contracts the left and right projections with the sphere integrals. Records
 * are appended to proj by block, then atom, then l, skipping channels without a basis function,
 * and they carry no labels here, so a reader has to walk the channels in the same order.
 */
#include "lmtopar/grf_weights.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"

#include <vector>

namespace devuzu6 {
namespace {

std::size_t sz(int i) { return static_cast<std::size_t>(i); }

// Atoms and sorts both count from 1, hence the two shifts: for atom 2 of sort 3 this reads
// atom_sort[1] = 3 and then sort_lmaxb[2].
int lmaxb_of(const PassSettings& p, int atom) { return p.sort_lmaxb[sz(p.atom_sort[sz(atom - 1)] - 1)]; }

}  // namespace

void VUR_GETLMT(const PassLayout& layout, const PassSettings& p, std::span<const cplx> L, std::span<const cplx> X,
                const StructureConstants& sscon, const OverlapTable& sphere, GrfProjections& proj, engine::MemoryBook* memory,
                const std::function<void()>& check_abort) {
    if (check_abort) check_abort();
    const int nb = p.nbas + layout.nextra();
    const std::size_t M = sz(layout.order());
    if (L.size() < M * M || X.size() < M * M)
        engine::stop_in("VUR_GETLMT", {"The eigenvector matrices are smaller than the k-matrix."});
    double bytes = 0.0;
    // The head and tail parts of column `col` of V on orbital (l, m) of atom a
    // with tail energy t and component r; conj_tails for the left vectors.
    auto head = [&](std::span<const cplx> V, std::size_t col, int l, int m, int a, int t, int r) {
        // A position of 0 or less is taken as an orbital outside the basis, whose head coefficient
        // is zero.
        const int row = layout.idxbas(l, m, a, t, r);
        return row > 0 ? V[col + sz(row - 1)] : cplx{};
    };
    auto tail = [&](std::span<const cplx> V, std::size_t col, int l, int m, int a, int t, int r, bool left) {
        const int lm = l * l + l + m + 1;
        cplx sum{};
        for (int ap = 1; ap <= p.natom; ++ap)
            for (int lp = 0; lp <= lmaxb_of(p, ap); ++lp) {
                // The filter also guards the index: idxbas is used below without the test that
                // head makes, and a position of 0 would wrap around as an unsigned offset.
                if (!p.basis_channel(lp, ap, t)) continue;
                for (int mp = -lp; mp <= lp; ++mp) {
                    const cplx s = sscon(lm, a, lp * lp + lp + mp + 1, ap, t);
                    sum += (left ? std::conj(s) : s) * V[col + sz(layout.idxbas(lp, mp, ap, t, r) - 1)];
                }
            }
        return sum;
    };
    // The weights of channel (l, a): the left vectors' component r, the right
    // vectors' component c and the sphere integrals between the two spins'
    // functions (for norbs 1 both the band's own spin).
    auto weights = [&](int l, int a, int r, int c) {
        const int sort = p.atom_sort[sz(a - 1)];
        const int d = 2 * l + 1;
        std::vector<cplx> rec(sz(d * d) * sz(nb) * sz(p.nspin));
        // Channels above l = 3 still return a full-size record of zeros, so the sequence of
        // records keeps its place for them.
        if (l > 3) return rec;
        for (int s = 1; s <= p.nspin; ++s) {
            const int rs = p.norbs == 1 ? s : r, cs = p.norbs == 1 ? s : c;
            for (int i = 1; i <= nb; ++i) {
                // Columns run over spin first, then band: with nspin 2, band 3 of spin 2 is column
                // 2 * 2 + 1 = 5, counted from 0. The record is laid out the other way, with all
                // bands of spin 1 before those of spin 2.
                const std::size_t col = M * sz(p.nspin * (i - 1) + s - 1);
                cplx* out = rec.data() + sz(d * d) * sz(i - 1 + nb * (s - 1));
                // [head, -tail] of both vectors per tail energy and m.
                std::vector<cplx> lh(sz(d * p.nkap)), lt(lh.size()), xh(lh.size()), xt(lh.size());
                for (int t = 1; t <= p.nkap; ++t)
                    for (int m = -l; m <= l; ++m) {
                        const std::size_t q = sz(m + l + d * (t - 1));
                        lh[q] = head(L, col, l, m, a, t, rs);
                        xh[q] = head(X, col, l, m, a, t, cs);
                        lt[q] = tail(L, col, l, m, a, t, rs, true);
                        xt[q] = tail(X, col, l, m, a, t, cs, false);
                    }
                for (int k1 = 1; k1 <= p.nkap; ++k1)
                    for (int k2 = 1; k2 <= p.nkap; ++k2) {
                        const SphereOverlaps o = sphere(k1, k2, l, sort, rs, cs);
                        const bool f1 = p.basis_channel(l, a, k1), f2 = p.basis_channel(l, a, k2);
                        for (int m2 = -l; m2 <= l; ++m2)
                            for (int m1 = -l; m1 <= l; ++m1) {
                                const std::size_t q1 = sz(m1 + l + d * (k1 - 1)), q2 = sz(m2 + l + d * (k2 - 1));
                                // lt and xt hold the tail sums without their minus sign, so it
                                // enters here: the mixed terms are subtracted, while tail-tail and
                                // head-head are added. Tails need no basis test because they
                                // gather orbitals of other channels and atoms too; a head exists
                                // only where its own tail energy is in the basis.
                                cplx w = lt[q1] * o.jj * xt[q2];
                                if (f2) w -= lt[q1] * o.jh * xh[q2];
                                if (f1) w -= lh[q1] * o.hj * xt[q2];
                                if (f1 && f2) w += lh[q1] * o.hh * xh[q2];
                                // m1 runs fastest: for l = 1, m1 = 0 and m2 = 1 the entry is 1 + 3
                                // * 2 = 7.
                                out[(m1 + l) + d * (m2 + l)] += w;
                            }
                    }
            }
        }
        return rec;
    };
    const bool flips = p.norbs == 2 && proj.spin_flips;
    for (int j = 1; j <= p.norbs; ++j)
        for (int a = 1; a <= p.natom; ++a)
            for (int l = 0; l <= lmaxb_of(p, a); ++l) {
                bool present = false;
                for (int t = 1; t <= p.nkap; ++t) present = present || p.basis_channel(l, a, t);
                if (!present) continue;
                proj.records.push_back(weights(l, a, j, j));
                bytes += 16.0 * static_cast<double>(proj.records.back().size());
                if (flips) {
                    // 3 - j is the other spin, so block 1 pairs left component 1 with right
                    // component 2, and block 2 the reverse.
                    proj.flips.push_back(weights(l, a, j, 3 - j));
                    bytes += 16.0 * static_cast<double>(proj.flips.back().size());
                }
            }
    const double mb = engine::MemoryBook::megabytes(bytes);
    if (memory) memory->add(mb, "VUR_GETLMT");
    proj.booked_mb += mb;
}

}  // namespace devuzu6
