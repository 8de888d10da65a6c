/*
 * Turns the eigenvectors of one k-point into three kinds of band data: orbital or atomic
 * characters, spin components, and the overlap of each state with its inverted image. The three
 * routines read run.m.z, two of them also the overlap run.m.o, so they must run after that point
 * is solved and before the next one overwrites the matrices. Each acts on the band mesh only and
 * only when its own setting asks for it. A state is found at column (band - 1) * nspin + s, and
 * results go to the fat-band file or into run.spin and run.parity.
 */
#include "tbmodel/band_characters.h"

#include "bands/band_characters.h"
#include "engine/memory_book.h"

#include <cmath>
#include <numbers>

namespace tbmodel {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The visited spin pairs of root spin s: pass 1 (s, s), pass 2 (s, nspin + 1 - s).
std::vector<std::array<int, 2>> visited_pairs(int nspin, int norbs) {
    // With nspin = 2 and norbs = 2 the list is (1,1), (2,2), (1,2), (2,1); with norbs = 1 only the
    // diagonal pairs are visited.
    std::vector<std::array<int, 2>> v;
    for (int pass = 1; pass <= norbs; ++pass)
        for (int s = 1; s <= nspin; ++s) v.push_back({s, pass == 1 ? s : nspin + 1 - s});
    return v;
}

}  // namespace

// Products of eigenvector coefficients are collected atom by atom and l by l, without the overlap
// matrix. With fatdata 1 the full m1 by m2 block is kept for each spin slot; with fatdata 2 the
// real parts of the m1 = m2 products are summed to one number per atom, band and spin. The k-point
// index p is the record that gets written.
void FTB_FTBFAT(FtbRun& run, int p, int list) {
    run.poll();
    if (list != LIST_BAND || !run.fat || !run.s.characters || run.s.fatdata == 0) return;
    const ModelBasis& b = run.basis;
    const int nspin = run.s.nspin, norbs = run.s.norbs, nbnd = run.nbnd(), natom = run.s.natom;
    const int npair = norbs * norbs;
    std::vector<cplx> packed;
    std::vector<double> weights;
    if (run.s.fatdata == 1) packed.assign(at(run.nfat) * at(npair) * at(nbnd) * at(nspin), cplx{});
    else weights.assign(at(natom) * at(nbnd) * at(nspin), 0.0);
    // One of the two vectors is empty, so the sum counts just the array in use: 16 bytes a complex
    // value, 8 a double.
    const double mb = engine::MemoryBook::megabytes(16.0 * static_cast<double>(packed.size()) + 8.0 * static_cast<double>(weights.size()));
    const engine::MemoryCharge charge(run.s.memory, mb, "FTB_FTBFAT");
    for (int s = 1; s <= nspin; ++s)
        for (int band = 1; band <= nbnd; ++band) {
            // This j counts from 0, while the two routines below count from 1 and subtract 1 on
            // access. Band 3 with spin 2 of nspin = 2 gives column 5.
            const int j = (band - 1) * nspin + s - 1;
            for (int slot = 1; slot <= npair; ++slot) {
                const auto [r, c] = bands::character_slot_spins(slot, s, norbs);
                for (int a = 1; a <= natom; ++a)
                    for (int l = 0; l <= std::min(b.lmax[at(a - 1)], 3); ++l) {
                        if (!run.s.lmto_orbital(a, l) || !b.in_basis(l, a)) continue;
                        const int off = run.s.fatdata == 1 ? run.fat_offset(a, l) : -1;
                        for (int m1 = -l; m1 <= l; ++m1)
                            for (int m2 = -l; m2 <= l; ++m2) {
                                const cplx rho = std::conj(run.m.z(b.index(a, l, m1, r), j)) * run.m.z(b.index(a, l, m2, c), j);
                                if (run.s.fatdata == 1 && off >= 0) {
                                    // Within an orbital block m1 runs fastest: for l = 1, m1 = 0
                                    // and m2 = 1 the element lies 1 + 3 * 2 = 7 places after off.
                                    const std::size_t e = at(off + (m1 + l) + (2 * l + 1) * (m2 + l));
                                    // From fastest to slowest the indices are the orbital element,
                                    // the slot, the band and the spin, in line with the size given
                                    // to packed above.
                                    packed[e + at(run.nfat) * (at(slot - 1) + at(npair) * (at(band - 1) + at(nbnd) * at(s - 1)))] = rho;
                                } else if (run.s.fatdata == 2 && slot <= norbs && m1 == m2) {
                                    weights[at(a - 1) + at(natom) * (at(band - 1) + at(nbnd) * at(s - 1))] += rho.real();
                                }
                            }
                    }
            }
        }
    if (run.s.fatdata == 1) run.fat->write_orbital(p, packed);
    else run.fat->write_atom(p, weights);
}

// For each state the routine sums conj(z) O z over the visited spin pairs, weights the sums with
// the spin matrices and divides by the norm. In a run with norbs = 1 only diagonal pairs occur, so
// T(-1) and T(1) stay zero; a normalised spin 1 state gets 0.5 for T(0) and a spin 2 state gets
// -0.5.
void FTB_FRSSPIN(FtbRun& run, int p, int list) {
    run.poll();
    if (list != LIST_BAND || !run.s.spin_vectors) return;
    const ModelBasis& b = run.basis;
    const int nspin = run.s.nspin, n = run.nroot();
    const double r2 = std::numbers::sqrt2;
    // T(-1), T(0), T(1) and D, rows and columns the spins.
    auto T = [r2](int mm, int r, int c) -> double {
        if (mm == -1) return r == 1 && c == 2 ? r2 : 0.0;
        if (mm == 0) return r == c ? (r == 1 ? 1.0 : -1.0) : 0.0;
        return r == 2 && c == 1 ? -r2 : 0.0;
    };
    const auto pairs = visited_pairs(nspin, run.s.norbs);
    // A window limits the work to bands up to its last one; entries of higher bands are left
    // untouched.
    const int last = run.s.window_last > 0 ? run.s.window_last : run.nbnd();
    for (int s = 1; s <= nspin; ++s)
        for (int band = 1; band <= last; ++band) {
            const int j = (band - 1) * nspin + s;
            std::array<cplx, 4> V{};
            double norm = 0.0;
            for (const auto& [r, c] : pairs) {
                cplx rho{};
                for (int x = 0; x < b.ntbs; ++x)
                    for (int y = 0; y < b.ntbs; ++y) {
                        // Rows are grouped by spin, ntbs to a group, so spin 2 starts at row ntbs.
                        // The r and c variants address the same orbital in the two spins of the
                        // pair.
                        const int xr = x + (r - 1) * b.ntbs, yr = y + (r - 1) * b.ntbs, yc = y + (c - 1) * b.ntbs,
                                  xc = x + (c - 1) * b.ntbs;
                        const cplx zx = std::conj(run.m.z(xr, j - 1)), zy = run.m.z(yc, j - 1);
                        // For a pair of different spins the overlap is the mean of the two
                        // spin-diagonal blocks; for equal spins the mean is the block itself.
                        rho += zx * 0.5 * (run.m.o(xr, yr) + run.m.o(xc, yc)) * zy;
                        // The norm uses the block between the two spins instead, and it is
                        // complete only once all pairs are added, which is why the division waits
                        // until after the loop.
                        norm += (zx * run.m.o(xr, yc) * zy).real();
                    }
                for (int mm = -1; mm <= 1; ++mm) V[at(mm + 1)] += T(mm, r, c) * rho;
                V[3] += (r == c ? 3.0 : 0.0) * rho;
            }
            // A vanishing norm is replaced by 1, so that an empty state yields small numbers and
            // no division by zero.
            if (std::abs(norm) <= 1e-10) norm = 1.0;
            for (int mm = -1; mm <= 1; ++mm) run.spin[spin_index(mm, j, p, n)] = V[at(mm + 1)] / norm / 2.0;
            // V[3] carries a factor 3, so the division by 4 gives 3/4 for a normalised state, the
            // value of s(s + 1) at s = 1/2.
            run.spin[spin_index(2, j, p, n)] = V[3] / norm / 4.0;
        }
}

// The sum runs over basis pairs x and y, taking the coefficient of y from the atom that is the
// inversion image of y's own atom. It is stored as a complex number and is not divided by a norm.
// When no inversion images are given, the loops are skipped and zero is stored.
void FTB_TRIMPAR(FtbRun& run, int p, int list) {
    run.poll();
    if (list != LIST_BAND || !run.s.parities) return;
    const ModelBasis& b = run.basis;
    const int nspin = run.s.nspin, n = run.nroot();
    const bool inversion = !run.s.inversion_image.empty();
    const Vec3& k = run.s.kband[at(p - 1)];
    const auto pairs = visited_pairs(nspin, run.s.norbs);
    const int last = run.s.window_last > 0 ? run.s.window_last : run.nbnd();
    for (int s = 1; s <= nspin; ++s)
        for (int band = 1; band <= last; ++band) {
            const int j = (band - 1) * nspin + s;
            cplx P{};
            if (inversion)
                for (const auto& [r, c] : pairs)
                    for (int a = 1; a <= b.natom; ++a)
                        for (int l = 0; l <= b.lmax[at(a - 1)]; ++l)
                            for (int mm = -l; mm <= l; ++mm) {
                                const int x = b.index(a, l, mm, r);
                                // A negative index marks an orbital outside the basis; it must be
                                // skipped before it is used to address the matrices.
                                if (x < 0) continue;
                                const cplx zx = std::conj(run.m.z(x, j - 1));
                                for (int a2 = 1; a2 <= b.natom; ++a2) {
                                    const int img = run.s.inversion_image[at(a2 - 1)];
                                    const Vec3& t = run.s.inversion_shift[at(a2 - 1)];
                                    // The shift of the atom enters as a Bloch phase: k = (0.5, 0,
                                    // 0) with t = (1, 0, 0) gives exp(i pi) = -1.
                                    const cplx e = std::polar(1.0, 2.0 * std::numbers::pi * (k[0] * t[0] + k[1] * t[1] + k[2] * t[2]));
                                    for (int lp = 0; lp <= b.lmax[at(a2 - 1)]; ++lp)
                                        for (int mp = -lp; mp <= lp; ++mp) {
                                            const int y = b.index(a2, lp, mp, c), ybar = b.index(img, lp, mp, c);
                                            if (y < 0 || ybar < 0) continue;
                                            // Inversion multiplies a harmonic by (-1)^l, so s and
                                            // d terms keep their sign and p and f terms change it.
                                            P += (lp % 2 == 0 ? 1.0 : -1.0) * zx * e * run.m.o(x, y) * run.m.z(ybar, j - 1);
                                        }
                                }
                            }
            run.parity[parity_index(j, p, n)] = P;
        }
}

}  // namespace tbmodel
