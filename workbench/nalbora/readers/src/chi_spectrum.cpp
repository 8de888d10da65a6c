/*
 * Extracts one q-point and one pair of block codes from a susceptibility file as spectra over
 * frequency: a total, and on request the diagonal matrix elements of chosen orbital pairs. The
 * head gives the pair list, which fixes the meaning of every matrix row and column. From it two
 * changes of basis are built once, a rotation into each atom's local frame and a step to cubic
 * harmonics, and applied to each wanted matrix. The blocks are read strictly in sequence, wanted
 * or not.
 */
#include <array>
#include <complex>
#include <vector>

#include "harmonics/lblock.h"
#include "kernels/specfun.h"
#include "readers/chi_readers.h"
#include "readers/rotations.h"
#include "readers/scf_structure.h"

namespace nalbora::readers {

namespace {

using cplx = std::complex<double>;

// One orbital pair: its atom and (l1, m1, l2, m2).
struct Pair {
    std::size_t atom;
    int l1, m1, l2, m2;
};

// The pairs in pair-index order (atom, flagged l1, m1, flagged l2, m2).
std::vector<Pair> pairs_of(const ChiHead& h) {
    std::vector<Pair> pairs;
    // m2 runs fastest. One atom with s and p flagged has 16 pairs: 0 to 3 have l1 = 0, and pair 4
    // is (1, -1, 0, 0). The list is as long as chi_pairs counts, and its order has to stay that of
    // the file's matrix index.
    for (std::size_t a = 0; a < h.flags.size(); ++a)
        for (int l1 = 0; l1 < static_cast<int>(h.flags[a].size()); ++l1) {
            if (h.flags[a][static_cast<std::size_t>(l1)] != 1) continue;
            for (int m1 = -l1; m1 <= l1; ++m1)
                for (int l2 = 0; l2 < static_cast<int>(h.flags[a].size()); ++l2) {
                    if (h.flags[a][static_cast<std::size_t>(l2)] != 1) continue;
                    for (int m2 = -l2; m2 <= l2; ++m2) pairs.push_back({a, l1, m1, l2, m2});
                }
        }
    return pairs;
}

// A change of basis on the pair index that acts within each (atom, l1, l2)
// group: entry (p', p) = conj(f(l1, m1', m1)) * f(l2, m2', m2).  Held as the
// non-zero entries of each column p.
struct PairTransform {
    std::vector<std::vector<std::pair<std::size_t, cplx>>> columns;
};

template <typename F>
PairTransform pair_transform(const std::vector<Pair>& pairs, F f) {
    PairTransform t;
    t.columns.resize(pairs.size());
    for (std::size_t p = 0; p < pairs.size(); ++p)
        for (std::size_t q = 0; q < pairs.size(); ++q) {
            const Pair& a = pairs[q];
            const Pair& b = pairs[p];
            // Pairs of different groups do not mix, so a column holds at most (2 l1 + 1)(2 l2 + 1)
            // entries, 15 for l1 = 1 and l2 = 2.
            if (a.atom != b.atom || a.l1 != b.l1 || a.l2 != b.l2) continue;
            const cplx v = std::conj(f(a.atom, b.l1, a.m1, b.m1)) * f(a.atom, b.l2, a.m2, b.m2);
            if (v != cplx(0)) t.columns[p].push_back({q, v});
        }
    return t;
}

// M := A^T M A for a pair transform A.
std::vector<cplx> transformed(const std::vector<cplx>& m, const PairTransform& t) {
    const std::size_t n = t.columns.size();
    // `half` is M A and `out` is A^T times it, both stored by columns (row + n * col). Going
    // through the column lists costs n * n times the group size for each product instead of n
    // cubed. The transpose takes no conjugate here, since the conjugate on the first orbital is
    // already part of the entries of A.
    std::vector<cplx> half(n * n), out(n * n);
    for (std::size_t col = 0; col < n; ++col)
        for (const auto& [q, v] : t.columns[col])
            for (std::size_t row = 0; row < n; ++row) half[row + n * col] += m[row + n * q] * v;
    for (std::size_t col = 0; col < n; ++col)
        for (std::size_t row = 0; row < n; ++row)
            for (const auto& [q, v] : t.columns[row]) out[row + n * col] += v * half[q + n * col];
    return out;
}

}  // namespace

// A q-point or block code that the file does not have is no error: the file is read to its end and
// neither totals nor elements is written.
void VIZ_CHIQW(const AtomFrames& frames, const ChiSelection& select, std::span<double> totals,
               std::span<double> elements, int& npair, int& nq, int& nfreq, int& natom, int& error,
               const std::string& path, std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        const ChiHead h = read_chi_head(file);
        nq = h.nq;
        nfreq = h.nfreq;
        natom = h.natom;
        const auto na = static_cast<std::size_t>(h.natom);
        const std::vector<Pair> pairs = pairs_of(h);
        const std::size_t n = pairs.size();
        npair = static_cast<int>(n);
        const auto nw = static_cast<std::size_t>(h.nfreq) + 1;
        check_capacity(file, frames.directions.size(), 3 * na, "frame axes");
        check_capacity(file, frames.angles.size(), na, "frame angles");
        check_capacity(file, frames.inversions.size(), na, "inversion switches");
        check_capacity(file, totals.size(), nw, "totals");
        check_capacity(file, select.chosen.size(), n, "chosen elements");
        std::size_t chosen = 0;
        for (std::size_t p = 0; p < n; ++p) chosen += select.chosen[p] == 1 ? 1 : 0;
        // A negative ncol counts as 0 here; cast directly to an unsigned type it would become a
        // huge number and let every choice through.
        if (chosen > static_cast<std::size_t>(std::max(select.ncol, 0)))
            file.fail(0, std::to_string(chosen) + " elements are chosen for " + std::to_string(select.ncol) + " columns.");
        check_capacity(file, elements.size(), static_cast<std::size_t>(std::max(select.ncol, 0)) * nw, "elements");
        if (select.harmonics == 1)
            for (const Pair& p : pairs)
                if (p.l1 > 3 || p.l2 > 3) file.fail(0, "cubic harmonics stop at l = 3.");

        // Each atom's rotation, and the cubic table.
        int lall = 0;
        for (int l : h.lmax_of_sort) lall = std::max(lall, l);
        std::vector<std::vector<cplx>> rotation(na, std::vector<cplx>(static_cast<std::size_t>(harmonics::lblock_length(lall))));
        for (std::size_t a = 0; a < na; ++a) {
            const std::array<double, 3> axis = {frames.directions[3 * a], frames.directions[3 * a + 1],
                                                frames.directions[3 * a + 2]};
            // Only a switch equal to 1 inverts; other values pass 0.0, which is below the
            // threshold WIGROT uses for the inversion.
            for (int l = 0; l <= h.lmax_of_sort[static_cast<std::size_t>(h.sort_of_atom[a] - 1)]; ++l)
                WIGROT(l, axis, frames.angles[a], frames.inversions[a] == 1 ? 1.0 : 0.0, rotation[a]);
        }
        std::vector<kernels::Complex> cubic(kernels::trans_table_size);
        kernels::LIB_SPH2CUB(cubic);
        const PairTransform rotate = pair_transform(pairs, [&](std::size_t a, int l, int mp, int m) {
            return rotation[a][static_cast<std::size_t>(harmonics::lblock_index(l, mp, m))];
        });
        // The cubic function i stands where m = i - l - 1 stands.
        const PairTransform to_cubic = pair_transform(pairs, [&](std::size_t, int l, int m, int m_of_i) {
            // Turns the position m back into the cubic index, which counts from 1: for l = 2, the
            // positions -2 to 2 are the functions 1 to 5.
            return cubic[static_cast<std::size_t>(kernels::trans_index(m_of_i + l + 1, m, l))];
        });

        for (int iq = 1; iq <= h.nq; ++iq)
            for (std::size_t w = 0; w < nw; ++w)
                for (int a = -1; a <= 2; ++a)
                    for (int b = -1; b <= 2; ++b) {
                        {
                            Statement st(file);
                            st.integer("the block head");
                            st.integer("the block head");
                            for (int k = 0; k < 4; ++k) st.real("the block head");
                        }
                        Statement st(file);
                        const cplx c1 = st.complex("the block totals"), c2 = st.complex("the block totals");
                        // True for one block per frequency. The numbers of the other blocks are
                        // still read, to reach the next block head, but `m` stays empty for them.
                        const bool wanted = iq == select.iq && a == select.code_a && b == select.code_b;
                        std::vector<cplx> m(wanted ? n * n : 0);
                        for (std::size_t k = 0; k < n * n; ++k) {
                            const cplx z = st.complex("the susceptibility matrix");
                            if (wanted) m[k] = z;
                        }
                        if (!wanted) continue;
                        totals[w] = select.part == 2 ? c2.real() : c1.real();
                        // Other values of `harmonics` ask for the totals alone and leave
                        // `elements` unwritten.
                        if (select.harmonics != 1 && select.harmonics != 2) continue;
                        // The rotation has to come first: the cubic functions are then those of
                        // the atom's local frame, not of the global one.
                        m = transformed(m, rotate);
                        if (select.harmonics == 1) m = transformed(m, to_cubic);
                        // Extraction: atom, l1, l2, then m1, m2.
                        std::size_t k = 0;
                        // The output order is not the pair order, as l2 runs outside m1. For one
                        // atom with s and p flagged and all pairs chosen, the columns take pairs
                        // 0, 1, 2, 3, then 4, 8, 12, then 5, 6, 7, 9 and so on. Columns beyond the
                        // chosen count are left untouched.
                        for (std::size_t atom = 0; atom < na; ++atom)
                            for (int l1 = 0; l1 <= MAX_LMAX; ++l1)
                                for (int l2 = 0; l2 <= MAX_LMAX; ++l2)
                                    for (std::size_t p = 0; p < n; ++p) {
                                        const Pair& pr = pairs[p];
                                        if (pr.atom != atom || pr.l1 != l1 || pr.l2 != l2 || select.chosen[p] != 1) continue;
                                        elements[w * static_cast<std::size_t>(select.ncol) + k++] = m[p + n * p].real();
                                    }
                    }
    });
}

}  // namespace nalbora::readers
