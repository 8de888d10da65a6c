/*
 * Sizes and zeroes the impurity work arrays from the shell and mesh settings, or resets them to a
 * default object. Modes other than 'A' and 'D' change nothing.
 */
#include "qmc_fits/work_arrays.h"

#include <algorithm>

namespace qmc_fits {

void QMC_ALLOCATE(char mode, const QmcFile& f, ImpurityWorkArrays& w) {
    if (mode == 'D') {
        w = ImpurityWorkArrays{};
        return;
    }
    if (mode != 'A') return;
    const std::size_t nd = static_cast<std::size_t>(f.shel.Ndim());
    // A negative count becomes zero; cast straight to size_t it would ask for a huge array.
    const auto extent = [](int n) { return static_cast<std::size_t>(std::max(n, 0)); };
    w.ndim = f.shel.Ndim();
    w.nmsm = f.mesh.Nmsm;
    w.nmomx = f.shel.Nmomx;
    w.nrat = f.shel.Nrat;
    w.npld = f.shel.npld;
    const std::size_t sq = nd * nd;
    for (auto* a : {&w.ImpMom1, &w.ImpMom2}) a->assign(sq * extent(2 * w.nmomx + 1), 0.0);
    // Mesh points run from 0 to Nmsm, so Nmsm = 1 gives two matrices.
    for (auto* a : {&w.ImpMsb1, &w.ImpMsb2, &w.ImpMsb3, &w.ImpMsb4}) a->assign(sq * extent(w.nmsm + 1), 0.0);
    for (auto* a : {&w.ImpLoc1, &w.ImpLoc2, &w.ImpLoc3, &w.ImpLoc4, &w.ImpLoc5, &w.ImpLoc6}) a->assign(sq, 0.0);
    for (auto* a : {&w.ImpRat1, &w.ImpRat2, &w.ImpRat3, &w.ImpRat4}) a->assign(sq * extent(w.nrat), 0.0);
    for (auto* a : {&w.ImpPld1, &w.ImpPld2, &w.ImpPld3, &w.ImpPld4}) a->assign(sq * extent(w.npld), 0.0);
    w.allocated = true;
}

}  // namespace qmc_fits
