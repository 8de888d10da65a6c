#include "potpar/sphere_kappa_sums.h"

#include "potpar/band_lsum.h"

#include <algorithm>

namespace potpar {

void LIB_SPHKAPSUM(const SphereSumData& d, std::span<cplx> sums, int ik, int is, int js, int ipan) {
    const int kspin = (ik - 1) * d.nspin + (is - 1);
    const int block = (d.nblock == 1 ? is : js) - 1;
    const int panel = ipan - 1;
    const int nkappa = d.panel_nkappa[static_cast<std::size_t>(panel)];
    if (nkappa <= 0) return;
    const int nsort = static_cast<int>(d.sort_lmax.size());

    // The orbitals of the band pass with this call's flags as its heads.
    OrbitalSetup setup;
    setup.atom_sort = d.atom_sort;
    setup.nkap.assign(static_cast<std::size_t>(panel + 1), 0);
    setup.nkap[static_cast<std::size_t>(panel)] = nkappa;
    setup.sbasis.resize({d.lb + 1, std::max(nsort, 1), nkappa, panel + 1});
    for (int t = 0; t < nsort; ++t) {
        SortOrbitals so;
        so.lmaxb = so.lmaxt = d.sort_lmax[static_cast<std::size_t>(t)];
        setup.sorts.push_back(so);
        for (int l = 0; l <= so.lmaxt; ++l)
            for (int k = 0; k < nkappa; ++k) setup.sbasis(l, t, k, panel) = d.hankel[d.flag(l, t, k, panel)] != 0;
    }
    // Overlap tables (k1, k2, l, sort, panel, spin) that hold the parameter
    // of the right-hand factor's tail energy k2 for every k1.
    ParameterArrays a;
    const std::array<int, 7> extents{nkappa, nkappa, d.lb + 1, std::max(nsort, 1), panel + 1, block + 1, 1};
    struct Table {
        Grid<cplx, 7>& grid;
        std::span<const cplx> c;
    };
    for (const Table& table : {Table{a.SPJJ, d.c0}, Table{a.SPHJ, d.c1}, Table{a.SPJH, d.c2}, Table{a.SPHH, d.c3}}) {
        table.grid.resize(extents);
        for (int t = 0; t < nsort; ++t)
            for (int l = 0; l <= d.sort_lmax[static_cast<std::size_t>(t)]; ++l)
                for (int k2 = 0; k2 < nkappa; ++k2)
                    for (int k1 = 0; k1 < nkappa; ++k1)
                        table.grid(k1, k2, l, t, panel, block, 0) = table.c[d.param(l, t, k2, panel, block)];
    }
    // A the one-centre tails, B the heads, contiguous in (l, m) from l = 0.
    const auto heads = [&](int atom, int kappa) { return d.b.data() + d.coef(0, atom - 1, kappa - 1, block, kspin); };
    const auto tails = [&](int atom, int kappa) { return d.a.data() + d.coef(0, atom - 1, kappa - 1, block, kspin); };
    const auto put = [&](int l, int sort, int k1, int k2, cplx w) { sums[sums_index(d, l, sort - 1, k1 - 1, k2 - 1)] = w; };
    BandLSumWork work;
    band_lsum_pair(setup, a, ipan, block + 1, heads, tails, heads, tails, put, work);
}

}  // namespace potpar
