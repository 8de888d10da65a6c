/*
 * Averages, over the atoms of each sort, the products of the coefficients a and b summed over m,
 * for one (ik, is) pair and panel. The results are kept apart by l, sort and the pair (ki, kk),
 * with ki on the conjugated left factor and kk on the right one. Sorts without atoms are skipped,
 * so their entries in sums keep whatever the caller left there.
 */
#include "numkernels/sphere_sums.h"

namespace numkernels {

void LIB_SPHKAPSUM(const SphereSumData& d, std::span<cplx> sums, int ik, int is, int js, int ipan) {
    // The index arguments count from 1: with nspin = 2, ik = 3 and is = 2 give slot 5.
    const int kspin = (ik - 1) * d.nspin + (is - 1);
    // When nblock is 1, js is ignored and is selects the block.
    const int block = (d.nblock == 1 ? is : js) - 1;
    const int panel = ipan - 1;
    const int nkappa = d.panel_nkappa[static_cast<std::size_t>(panel)];
    const int nsort = static_cast<int>(d.sort_lmax.size());
    const int natom = static_cast<int>(d.atom_sort.size());
    std::vector<int> atoms_of_sort(static_cast<std::size_t>(nsort), 0);
    for (int s : d.atom_sort) ++atoms_of_sort[static_cast<std::size_t>(s)];

    for (int ki = 0; ki < nkappa; ++ki) {
        for (int kk = 0; kk < nkappa; ++kk) {
            for (int sort = 0; sort < nsort; ++sort) {
                if (atoms_of_sort[sort] == 0) continue;
                for (int l = 0; l <= d.sort_lmax[sort]; ++l) {
                    const bool fi = d.hankel[d.flag(l, sort, ki, panel)] != 0;
                    const bool fk = d.hankel[d.flag(l, sort, kk, panel)] != 0;
                    // The parameters belong to the tail energy of the right-hand factor.
                    const std::size_t p = d.param(l, sort, kk, panel, block);
                    const cplx c0 = d.c0[p], c1 = d.c1[p], c2 = d.c2[p], c3 = d.c3[p];
                    cplx sum = 0.0;
                    for (int atom = 0; atom < natom; ++atom) {
                        if (d.atom_sort[atom] != sort) continue;
                        for (int m = -l; m <= l; ++m) {
                            // Components run through l and m together: l = 2 takes 4 to 8.
                            const int comp = l * l + l + m;
                            const cplx ai = d.a[d.coef(comp, atom, ki, block, kspin)];
                            const cplx ak = d.a[d.coef(comp, atom, kk, block, kspin)];
                            const cplx bi = d.b[d.coef(comp, atom, ki, block, kspin)];
                            const cplx bk = d.b[d.coef(comp, atom, kk, block, kspin)];
                            sum += std::conj(ai) * c0 * ak;
                            // A b term enters only if the flag of its own side is set; c2 pairs
                            // with b on the right, c1 with b on the left.
                            if (fk) sum -= std::conj(ai) * c2 * bk;
                            if (fi) sum -= std::conj(bi) * c1 * ak;
                            if (fi && fk) sum += std::conj(bi) * c3 * bk;
                        }
                    }
                    sums[sums_index(d, l, sort, ki, kk)] = sum / static_cast<double>(atoms_of_sort[sort]);
                }
            }
        }
    }
}

}  // namespace numkernels
