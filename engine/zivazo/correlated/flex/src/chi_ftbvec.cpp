/*
 * Fills the two coefficient sets of a k-point pair for the tight-binding bands, vecb1 from the
 * record of point i and vecb2 from the record of its partner. spread unpacks a stored record into
 * the head layout, carry_heads takes it into the set, and clear zeroes a set that is not asked
 * for. The partner is settled before either set is written.
 */
#include "flex/chi_ftbvec.h"

#include "engine/run_stop.h"

#include <string>

namespace flex {
namespace {

using susceptibility::cplx;

// The stored items of record k in the carry's head layout (lm, atom, 1, c, j).
susceptibility::EigenvectorRecord spread(int k, const FtbvecInput& in, const susceptibility::ChiArrays& A) {
    const susceptibility::ChiDims& d = A.dims();
    const int ns = d.nspin, na = d.natom, nb = in.carry.nbrec, nlm = in.carry.nlmh, no = in.norbtb;
    // With norbs = 2 a stored column holds both spin components, otherwise only that of its own
    // spin s. Nine orbitals, four bands, nspin = 2 and norbs = 1 make 9 * 4 * 2 = 72 items.
    const std::size_t rows = std::size_t(no) * std::size_t(d.norbs == 2 ? 2 : 1);
    std::vector<cplx> items;
    in.read(k, items);
    if (items.size() != rows * std::size_t(nb) * std::size_t(ns))
        engine::stop_in("CHI_FTBVEC", {"The eigenvector record of k-point " + std::to_string(k) + " holds " +
                                           std::to_string(items.size()) + " items, not " +
                                           std::to_string(rows * std::size_t(nb) * std::size_t(ns)) + "."});
    if (in.orbidx.size() < std::size_t(nlm) * std::size_t(na))
        engine::stop_in("CHI_FTBVEC", {"The orbital rows do not cover " + std::to_string(na) + " atoms."});
    susceptibility::EigenvectorRecord rec;
    // Shells that are not carried are skipped below and keep this zero.
    rec.H.assign(std::size_t(nlm) * std::size_t(na) * std::size_t(ns) * std::size_t(ns) * std::size_t(nb), cplx{});
    std::size_t item = 0;
    for (int b = 1; b <= nb; ++b)
        for (int s = 1; s <= ns; ++s) {
            // Spin runs fastest in the column number: with ns = 2, band 3 of spin 1 is j = 5.
            const int j = ns * (b - 1) + s;
            // The column of band b, spin s, over the rows o + NORBTB (sigma - 1).
            std::vector<cplx> column(std::size_t(no) * std::size_t(ns), cplx{});
            for (int sg = 1; sg <= (d.norbs == 2 ? 2 : 1); ++sg) {
                const int comp = d.norbs == 2 ? sg : s;
                // item only moves forward, so the loop nesting must match the stored order:
                // orbital fastest, then spin component, spin s and band. Unless norbs is 2, the
                // components other than s stay zero.
                for (int o = 1; o <= no; ++o) column[std::size_t(o - 1 + no * (comp - 1))] = items[item++];
            }
            for (int a = 1; a <= na; ++a) {
                const int sort = in.carry.atom_sort[std::size_t(a - 1)];
                const int lmax = in.carry.lmaxb[std::size_t(sort - 1)];
                for (int l = 0; l <= lmax; ++l) {
                    // Tested before the row look-up, so a shell that is not carried needs no row
                    // in orbidx.
                    if (!in.carry.carried(l, a)) continue;
                    for (int m = -l; m <= l; ++m) {
                        // Counts from 1: l = 1, m = -1 gives 2, and l = 2, m = 0 gives 7.
                        const int lm = l * l + l + m + 1;
                        const int row = in.orbidx[std::size_t(lm - 1 + nlm * (a - 1))];
                        if (row < 1 || row > no)
                            engine::stop_in("CHI_FTBVEC", {"Orbital " + std::to_string(lm) + " of atom " + std::to_string(a) +
                                                               " has no row in the tight-binding basis."});
                        for (int sg = 1; sg <= ns; ++sg)
                            rec.H[std::size_t(lm - 1) + std::size_t(nlm) * (std::size_t(a - 1) + std::size_t(na) * (std::size_t(sg - 1) + std::size_t(ns) * std::size_t(j - 1)))] =
                                column[std::size_t(row - 1 + no * (sg - 1))];
                    }
                }
            }
        }
    return rec;
}

// The entries of the basis moments (l up to lmaxb of each atom's sort) of a
// set that is not built are cleared.
void clear(std::vector<cplx>& set, const FtbvecInput& in, const susceptibility::ChiArrays& A) {
    const susceptibility::ChiDims& d = A.dims();
    for (int col = 1; col <= d.nall(); ++col)
        for (int sg = 1; sg <= d.nspin; ++sg)
            for (int a = 1; a <= d.natom; ++a) {
                // The limit is that of the atom's sort: lmax = 2 clears lm = 1..9 and leaves
                // higher entries as they are.
                const int lmax = in.carry.lmaxb[std::size_t(in.carry.atom_sort[std::size_t(a - 1)] - 1)];
                for (int lm = 1; lm <= (lmax + 1) * (lmax + 1); ++lm) set[A.vecb_at(lm, a, 1, sg, col)] = cplx{};
            }
}

}  // namespace

// A nonzero lk builds vecb1. lkq = 1 takes the partner from the q set-up, lkq = 2 takes the fixed
// point kpntq, and any other value clears vecb2.
void CHI_FTBVEC(int i, int c, int lk, int lkq, const FtbvecInput& in, susceptibility::ChiArrays& A) {
    const susceptibility::LmtvecInput& cin = in.carry;
    if (cin.group == nullptr) engine::stop_in("CHI_FTBVEC", {"No group data to carry the eigenvectors with."});
    // nkap must be 1 because clear addresses only index 1 of that dimension, and the lm count of
    // the records must equal that of the sets.
    if (A.dims().nkap != 1 || cin.nlmh != A.dims().nlmb())
        engine::stop_in("CHI_FTBVEC", {"The coefficient sets do not have the tight-binding layout."});
    int p = 0, g = 0;
    if (lkq == 1) {
        // The k-point runs fastest in the partner tables: with 10 points, i = 3 and c = 2 give e =
        // 12. An i or c below 1 could wrap the unsigned index, hence their separate tests.
        const std::size_t e = std::size_t(i - 1) + cin.kpt.size() * std::size_t(c - 1);
        if (i < 1 || c < 1 || e >= cin.kq_kpt.size() || e >= cin.kq_op.size())
            engine::stop_in("CHI_FTBVEC", {"k-point " + std::to_string(i) + " has no partner in the q set-up."});
        p = cin.kq_kpt[e];
        g = cin.kq_op[e];
    } else if (lkq == 2) {
        // 0 means that no partner point is set, so the run stops before a record of that number is
        // asked for.
        if (cin.kpntq == 0) engine::TERMINATE("<CHI_FTBVEC>:: KPNTQ=0");
        p = cin.kpntq;
        g = 1;
    }
    if (lk != 0)
        susceptibility::carry_heads(spread(i, in, A), i, c, cin, A, A.vecb1);
    else
        clear(A.vecb1, in, A);
    if (lkq == 1 || lkq == 2)
        susceptibility::carry_heads(spread(p, in, A), p, g, cin, A, A.vecb2);
    else
        clear(A.vecb2, in, A);
}

}  // namespace flex
