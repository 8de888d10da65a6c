/*
 * Turns one k-point's input into the one-based arrays the band solver reads. panel_basis gives the
 * map from (lm, atom, tail energy, spin) to matrix row, by which make_coefficients later picks
 * rows of the eigenvectors. The matrix loaders first compare orders through check_order, then copy
 * or swap the buffers. Structure constants are copied block by block, either into the band arrays
 * or, through load_point_arrays, into arrays belonging to a single point.
 */
#include "bands/k_point_input.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "potpar/basis_positions.h"
#include "potpar/k_matrices.h"
#include "potpar/stage_input.h"
#include "potpar/structure_constants.h"

#include <algorithm>
#include <string>

namespace bands {

PanelBasis panel_basis(const potpar::OrbitalSetup& setup, const potpar::BasisPositions& positions, int ipan) {
    const int natom = setup.natom();
    const int nkapp = setup.nkap.at(static_cast<std::size_t>(ipan - 1));
    PanelBasis b;
    // Must come before the loops below: it sizes the tables for lmaxbmax and zeroes them, so an
    // orbital outside the basis keeps row 0, which no real one-based row can be.
    b.resize(natom, nkapp, setup.nspin, setup.lmaxbmax);
    for (const potpar::SortOrbitals& so : setup.sorts) {
        b.lmaxb.push_back(so.lmaxb);
        b.lmaxt.push_back(so.lmaxt);
    }
    for (int at = 0; at < natom; ++at) b.is.push_back(setup.atom_sort[static_cast<std::size_t>(at)] + 1);
    for (int k = 0; k < nkapp; ++k)
        for (int at = 0; at < natom; ++at)
            for (int l = 0; l <= setup.sort_of_atom(at).lmaxb; ++l) {
                const bool on = setup.is_atom_basis(l, at, k, ipan - 1);
                b.set_basis(l, at + 1, k + 1, on);
                if (!on) continue;
                for (int spin = 0; spin < setup.nspin; ++spin)
                    for (int m = -l; m <= l; ++m) {
                        // Zero-based index of (l, m): l = 1 takes 1 to 3, and l = 2, m = 0 gives
                        // 6, stored under lm = 7.
                        const int L = l * (l + 1) + m;
                        b.row(L + 1, at + 1, k + 1, spin + 1) = positions(L, at, k, spin) + 1;
                    }
            }
    return b;
}

namespace {

// The order counts both spins: nspin = 2 with 9 bands needs m.n = 18 and an HMAT of 324 elements.
// The loaders call this before they touch any buffer.
void check_order(const potpar::KMatrices& m, int ipan, const BandPassArrays& a) {
    const int n = a.counts().nspin * a.counts().nband.at(static_cast<std::size_t>(ipan - 1));
    if (m.n != n || !a.HMAT.exists() || a.HMAT.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n))
        engine::stop_in("BND_LMTBND",
                        {" The k-point matrices have order " + std::to_string(m.n) + ", the basis of panel " +
                         std::to_string(ipan) + " needs " + std::to_string(n) + "."},
                        "<BND_LMTBND>: MATRIX ORDER MISMATCH");
}

}  // namespace

void load_k_matrices(const potpar::KMatrices& m, int ipan, BandPassArrays& a) {
    check_order(m, ipan, a);
    std::copy(m.HAMK.begin(), m.HAMK.end(), a.HMAT.data.begin());
    std::copy(m.OVLK.begin(), m.OVLK.end(), a.OMAT.data.begin());
}

void load_k_matrices(potpar::KMatrices&& m, int ipan, BandPassArrays& a) {
    check_order(m, ipan, a);
    // Same sizes (checked): the buffers change hands, and m keeps the
    // previous HMAT and OMAT storage for the next point to clear and fill.
    m.HAMK.swap(a.HMAT.data);
    m.OVLK.swap(a.OMAT.data);
}

namespace {

void load_structure_constants(const potpar::StructureConstants& s, BandArray<cplx>& SKV, BandArray<cplx>& SKB) {
    const int nkap = static_cast<int>(SKV.extent.at(4));
    // Source and target may differ in size, so only their common part is copied. The bounds of the
    // last four indices come from SKV and serve SKB too, which must be at least as large there.
    const int natom = std::min(s.natom, static_cast<int>(SKV.extent.at(1)));
    const int ncol = std::min(s.ncol, static_cast<int>(SKV.extent.at(2)));
    const int rows_v = std::min(s.nrow_sk, static_cast<int>(SKV.extent.at(0)));
    const int rows_b = std::min(s.nrow_skdot, static_cast<int>(SKB.extent.at(0)));
    const int nk = std::min(nkap, s.nkap);
    // Clear only arrays the copies below do not cover whole.
    auto covered = [&](const auto& x, int rows) {
        return x.extent.size() == 5 && rows == x.extent[0] && natom == x.extent[1] && ncol == x.extent[2] &&
               natom == x.extent[3] && nk == x.extent[4];
    };
    // Elements the copies miss would otherwise keep the previous point's values: with 16 rows in
    // the array and 9 in the source, rows 10 to 16 must become zero.
    if (!covered(SKV, rows_v)) std::fill(SKV.data.begin(), SKV.data.end(), cplx{});
    if (!covered(SKB, rows_b)) std::fill(SKB.data.begin(), SKB.data.end(), cplx{});
    // Each (tail energy, atom) is its own part of both arrays: copies, side
    // by side where threads are free.
    engine::parallel_blocks(nk * natom, [&](int block) {
        // With natom = 4, block 6 is tail energy 1, atom 2, both zero-based. No two blocks share
        // an element, so they need no locking.
        const int k = block / natom, i = block % natom;
        for (int Lp = 0; Lp < ncol; ++Lp)
            for (int j = 0; j < natom; ++j) {
                // The row index runs along memory in both layouts.
                if (rows_v > 0) std::copy_n(s.sk_rows(j, Lp, i, k), rows_v, &SKV(1, j + 1, Lp + 1, i + 1, k + 1));
                if (rows_b > 0) std::copy_n(s.skdot_rows(j, Lp, i, k), rows_b, &SKB(1, j + 1, Lp + 1, i + 1, k + 1));
            }
    });
}

}  // namespace

void load_structure_constants(const potpar::StructureConstants& s, BandPassArrays& a) {
    load_structure_constants(s, a.SKV, a.SKB);
}

// Here a lends only its counts and shapes and stays unchanged, so the results land in the point's
// own arrays.
void load_point_arrays(potpar::KMatrices&& m, const potpar::StructureConstants& s, int ipan, const BandPassArrays& a,
                       std::vector<cplx>& hmat, std::vector<cplx>& omat, BandArray<cplx>& skv, BandArray<cplx>& skb) {
    check_order(m, ipan, a);
    // The size of hmat is not compared, so m may get back storage of another size than it gave.
    m.HAMK.swap(hmat);
    m.OVLK.swap(omat);
    // The extents must match beforehand, since the copy would silently clip to the smaller shape
    // instead of resizing.
    if (skv.extent != a.SKV.extent || skb.extent != a.SKB.extent)
        engine::TERMINATE("The structure constants of a point were not given the band arrays' shape.");
    load_structure_constants(s, skv, skb);
}

}  // namespace bands
