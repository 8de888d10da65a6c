/*
 * Works out which hopping and overlap elements between pairs of atomic shells crystal symmetry
 * leaves independent. FindIRR first builds the list of blocks (l1, l, i, j), from the hopping
 * lines in mode 1 or from the representative bonds in mode 2. For each block little_group gathers
 * the matrices of the operations that keep the bond in place, and the block analysis uses them to
 * pick irreducible elements and to report given ones that must vanish. Mode 1 then fills in the
 * dependent elements of the arrays in h, while mode 2 replaces h.hopkey by a list of the
 * irreducible ones.
 */
#include "hopping/findirr.h"

#include <cmath>
#include <span>
#include <string>

#include "engine/run_stop.h"
#include "harmonics/basis_matrices.h"
#include "harmonics/lblock.h"
#include "harmonics/local_rotation.h"
#include "harmonics/rotation_blocks.h"
#include "hopping/block_symmetry.h"
#include "kernels/fortran_format.h"
#include "kernels/specfun.h"

namespace hopping {

namespace {

using kernels::format_F;
using kernels::format_I;

// Atoms, sorts and operations are numbered from 1 and the tables from 0, so these accessors hold
// the shift by one. Neighbour slots j start at 0 and are not shifted.
int sort_of(const FindIrrModel& m, int atom) { return m.sort_of_atom[static_cast<std::size_t>(atom - 1)]; }
int lmax_of(const FindIrrModel& m, int atom) { return m.lmax_of_sort[static_cast<std::size_t>(sort_of(m, atom) - 1)]; }
int nbatom(const FindIrrModel& m, int j, int i) { return m.clusters->IATENV[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j)]; }
// This is the last valid slot and not a count: loops over neighbours run from 0 to nnb inclusive.
int nnb(const FindIrrModel& m, int i) { return m.clusters->NENV[static_cast<std::size_t>(i - 1)]; }
const lattice::Vec3& rvec(const FindIrrModel& m, int j, int i) { return m.clusters->RENV[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j)]; }
// Slot to which operation g carries bond j of atom i. It counts in the environment of the image
// atom, so it must be paired with image_atom(m, i, g) and not with i.
int image_site(const FindIrrModel& m, int j, int i, int g) {
    return m.clusters->IGENV[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j)];
}
int image_atom(const FindIrrModel& m, int i, int g) { return m.igatom[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(i - 1)]; }

// Slot, in the environment of neighbour a, of the bond that leads back to atom i. It is found by
// geometry: the vector sought is the negative of r, so their sum must vanish. The test is on the
// squared length, so 1e-10 allows a mismatch of 1e-5. A bond without a reverse ends the run.
int reverse_neighbour(const FindIrrModel& m, int a, int j, int i) {
    const lattice::Vec3& r = rvec(m, j, i);
    for (int k = 0; k <= nnb(m, a); ++k) {
        const lattice::Vec3& q = rvec(m, k, a);
        const double d = (q[0] + r[0]) * (q[0] + r[0]) + (q[1] + r[1]) * (q[1] + r[1]) + (q[2] + r[2]) * (q[2] + r[2]);
        if (d <= 1e-10) return k;
    }
    engine::TERMINATE("<FINDIRR> WRONG CONJUGATION");
}

// Block l of one matrix of l-blocked storage, as a (2l+1)-square matrix.
std::vector<cplx> block_of(std::span<const cplx> lblocked, int l) {
    // Blocks of l = 0, 1, 2 and so on follow one another, so l = 1 takes the 9 values after the
    // single one of l = 0.
    const auto off = static_cast<std::size_t>(harmonics::lblock_offset(l));
    const auto n = static_cast<std::size_t>((2 * l + 1) * (2 * l + 1));
    return {lblocked.begin() + static_cast<std::ptrdiff_t>(off), lblocked.begin() + static_cast<std::ptrdiff_t>(off + n)};
}

// Matrix that turns the l orbitals of the atom into its local axes. It is always one bare block,
// even though the library fills storage for l-blocks.
std::vector<cplx> local_frame(const FindIrrModel& m, int l, int atom) {
    const int n = 2 * l + 1;
    std::vector<cplx> u(static_cast<std::size_t>(n * n), 0.0);
    const LocalFrame f = m.frame(l, atom);
    // Kind zero means the shell has no axes of its own and gets the unit matrix. The diagonal lies
    // at steps of n + 1, which for l = 1 gives 0, 4 and 8.
    if (f.kind == 0.0) {
        for (int k = 0; k < n; ++k) u[static_cast<std::size_t>(k * (n + 1))] = 1.0;
        return u;
    }
    std::vector<cplx> rot(static_cast<std::size_t>(harmonics::lblock_length(l)));
    harmonics::LIB_LROTMAT(l, f.axis, f.angle, f.inversion, f.kind, rot, static_cast<int>(rot.size()));
    return block_of(rot, l);
}

std::vector<cplx> product(const std::vector<cplx>& a, const std::vector<cplx>& b, int l) {
    std::vector<cplx> p(a.size());
    kernels::LIB_LBLKMUL(a, b, p, l);
    return p;
}

std::vector<cplx> adjoint(const std::vector<cplx>& a, int l) {
    const int n = 2 * l + 1;
    std::vector<cplx> t(a.size());
    // Matrices are stored by columns, element (i, j) at i + n j, hence the swapped indices on the
    // right. The blocks of hopping elements further down are numbered by rows instead.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) t[static_cast<std::size_t>(i + n * j)] = std::conj(a[static_cast<std::size_t>(j + n * i)]);
    return t;
}

// The operation's rotation of the l orbitals of a shell in its local frame
// and harmonics: U^H D U, carried to cubic harmonics for code 1.
std::vector<cplx> group_matrix(const FindIrrModel& m, int g, int l, const std::vector<cplx>& u, int code) {
    // g counts the operations of the crystal, and m.rotation translates it to the number of the
    // element in the rotation tables.
    const std::vector<cplx> dr = block_of(m.rotations->u(m.rotation[static_cast<std::size_t>(g - 1)]), l);
    std::vector<cplx> d = product(adjoint(u, l), product(dr, u, l), l);
    if (code == 1) {
        // The conversion works on l-blocked storage, so the bare block is put at its offset with
        // zeros in the lower blocks, and only block l is read back.
        std::vector<cplx> full(static_cast<std::size_t>(harmonics::lblock_length(l)), 0.0), out(full.size(), 0.0);
        std::copy(d.begin(), d.end(), full.begin() + harmonics::lblock_offset(l));
        std::vector<cplx> s(kernels::trans_table_size);
        kernels::LIB_SPH2CUB(s);
        harmonics::LIB_CUBWIG(full, out, l, s);
        d = block_of(out, l);
    }
    return d;
}

using Spin = std::array<cplx, 4>;  // 2 x 2 by columns

Spin spin_product(const Spin& a, const Spin& b) {
    Spin p{};
    kernels::LIB_CMUL2(a, b, p);
    return p;
}

// With storage by columns the off-diagonal elements are entries 1 and 2, so the adjoint swaps
// these and conjugates all four.
Spin spin_adjoint(const Spin& a) { return {std::conj(a[0]), std::conj(a[2]), std::conj(a[1]), std::conj(a[3])}; }

// The spinor axes of a shell: the spin rotation of its local frame.
Spin spin_frame(const FindIrrModel& m, int l, int atom) {
    const LocalFrame f = m.frame(l, atom);
    Spin u{};
    harmonics::LIB_YROTMAT(f.axis, f.angle, f.inversion, f.spin, u);
    return u;
}

// The operation's spin rotation in the spinor axes of a shell: V^H U V.
Spin group_spin(const FindIrrModel& m, int g, const Spin& v) {
    const auto us = m.rotations->uspin(m.rotation[static_cast<std::size_t>(g - 1)]);
    const Spin u{us[0], us[1], us[2], us[3]};
    return spin_product(spin_adjoint(v), spin_product(u, v));
}

// Matrices of the operations that leave both atom i and its bond j in place; the others carry this
// block to a different one and say nothing about relations inside it. Entry k of each filled list
// belongs to the same operation, d1 and u1 for the shell on i, d2 and u2 for the one on the
// neighbour. The spin lists stay empty without spinor, and they are all that tells analyse_block
// whether the block covers both spins.
LittleGroup little_group(const FindIrrModel& m, int code, int l1, int l, int i, int j, bool spinor) {
    const int a = nbatom(m, j, i);
    const std::vector<cplx> u1 = local_frame(m, l1, i), u2 = local_frame(m, l, a);
    const Spin v1 = spinor ? spin_frame(m, l1, i) : Spin{}, v2 = spinor ? spin_frame(m, l, a) : Spin{};
    LittleGroup lg;
    for (int g = 1; g <= static_cast<int>(m.rotation.size()); ++g) {
        if (image_atom(m, i, g) != i || image_site(m, j, i, g) != j) continue;
        lg.d1.push_back(group_matrix(m, g, l1, u1, code));
        lg.d2.push_back(group_matrix(m, g, l, u2, code));
        if (!spinor) continue;
        lg.u1.push_back(group_spin(m, g, v1));
        lg.u2.push_back(group_spin(m, g, v2));
    }
    return lg;
}

// The place in the hopping arrays of element e of a block of both spins.
std::size_t spin_element(const HoppingArrays& h, const BlockAnalysis& b, int e, int i, int j) {
    // The orbital index l (l + 1) + m + 1 counts from 1 through all shells, so l = 1 has 2, 3 and
    // 4 for m = -1, 0 and 1. The last index is 1 for equal spins and 2 for a spin flip; together
    // with the row spin s1 it fixes the column spin.
    const int s1 = b.s1_of(e), s2 = b.s_of(e);
    return h.at(b.l1 * (b.l1 + 1) + b.m1_of(e) + 1, b.l * (b.l + 1) + b.m_of(e) + 1, i, j, s1, s1 == s2 ? 1 : 2);
}

// Name of the atom's sort without its padding, so "Cu" followed by blanks prints as "Cu@". A name
// of blanks only gives an empty string.
std::string name_of(const FindIrrModel& m, int atom) {
    const std::string& n = m.sort_names[static_cast<std::size_t>(sort_of(m, atom) - 1)];
    const auto end = n.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : n.substr(0, end + 1);
}

}  // namespace

// Code 1 takes cubic harmonics and code 2 spherical ones; any other code returns before h is
// touched or anything is printed. A mode other than 1 or 2 analyses the blocks already in
// h.blockkey and zeroes forbidden values, but neither completes blocks nor lists elements.
void FindIRR(int code, const FindIrrModel& m, HoppingArrays& h, bool print, int mode) {
    if (code != 1 && code != 2) return;
    const int ng = static_cast<int>(m.rotation.size());

    if (mode == 1) {
        // Running over all possible blocks and looking for a matching line gives each block once,
        // however many lines name it, and orders the blocks by atom, slot, l1 and l whatever the
        // order of the lines.
        h.blockkey.clear();
        for (int i = 1; i <= m.natom; ++i)
            for (int j = 0; j <= nnb(m, i); ++j)
                for (int l1 = 0; l1 <= lmax_of(m, i); ++l1)
                    for (int l = 0; l <= lmax_of(m, nbatom(m, j, i)); ++l) {
                        const int a = nbatom(m, j, i);
                        bool found = false;
                        for (std::size_t k = 0; k < h.hopkey.size() && !found; ++k) {
                            const HopKey& key = h.hopkey[k];
                            // Places in a key, from 0: atom 0, l1 2, m1 3, neighbour atom 4, l 6,
                            // m 7, slot 8, reverse slot 9, row spin 10, and 11 for equal spins (1)
                            // or a flip (2). The listing of mode 2 fills the same places.
                            found = key[0] == i && key[4] == a && key[2] == l1 && key[6] == l && key[8] == j;
                        }
                        if (!found) continue;
                        // A line that names a shell outside the basis ends the run, whereas mode 2
                        // passes over such shells.
                        if (!m.inbasis(l1, i) || !m.inbasis(l, a)) engine::TERMINATE("<FindIRR> L does not belong to the basis.");
                        h.blockkey.push_back({l1, l, i, j});
                    }
    } else if (mode == 2) {
        h.blockkey.clear();
        // Blocks already covered, by atom, slot, l1 and l. The last two dimensions are 8, so l
        // runs up to 7.
        std::vector<std::vector<std::vector<std::vector<bool>>>> marked(static_cast<std::size_t>(m.natom));
        // Returns the proxy of the bit, so that an assignment to mark(...) writes into the table.
        auto mark = [&](int l1, int l, int i, int j) -> std::vector<bool>::reference {
            auto& mi = marked[static_cast<std::size_t>(i - 1)];
            // The table of an atom is sized at its first use, because an operation can mark a
            // block of an atom that the outer loop has not reached yet.
            if (mi.empty()) mi.assign(static_cast<std::size_t>(nnb(m, i) + 1), std::vector<std::vector<bool>>(8, std::vector<bool>(8, false)));
            return mi[static_cast<std::size_t>(j)][static_cast<std::size_t>(l1)][static_cast<std::size_t>(l)];
        };
        for (int i = 1; i <= m.natom; ++i)
            for (int j = 0; j <= nnb(m, i); ++j) {
                if (m.clusters->IRRENV[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j)] != 1) continue;
                const int a = nbatom(m, j, i);
                for (int l1 = 0; l1 <= lmax_of(m, i); ++l1)
                    for (int l = 0; l <= lmax_of(m, a); ++l) {
                        if (!m.inbasis(l1, i) || !m.inbasis(l, a) || mark(l1, l, i, j)) continue;
                        mark(l1, l, i, j) = true;
                        // Marks each image of the block, and the same bond seen from its other end
                        // with l1 and l swapped. Take one atom with inversion and block l1 = 0, l
                        // = 1 on bond j: inversion leads to the opposite bond, whose reverse is j
                        // again, so l1 = 1, l = 0 on j is marked and not listed as a second block.
                        for (int g = 1; g <= ng; ++g) {
                            const int ip = image_atom(m, i, g), jp = image_site(m, j, i, g);
                            const int ap = nbatom(m, jp, ip);
                            const int k = reverse_neighbour(m, ap, jp, ip);
                            mark(l1, l, ip, jp) = true;
                            mark(l, l1, ap, k) = true;
                        }
                        h.blockkey.push_back({l1, l, i, j});
                    }
            }
        h.nhop = 0;
    }

    // Entry k belongs to h.blockkey[k]; the listing of mode 2 depends on this match.
    std::vector<BlockAnalysis> analyses;
    for (const BlockKey& b : h.blockkey) {
        const int l1 = b[0], l = b[1], i = b[2], j = b[3];
        const int a = nbatom(m, j, i);
        if (print) {
            const lattice::Vec3& r = rvec(m, j, i);
            const int w = m.older_headers ? 2 : 4;
            engine::write_line(std::string(m.older_headers ? " Analysing" : " Analyzing") + " hoppings:" + name_of(m, i) + "@" +
                               format_I(i, w) + " " + name_of(m, a) + "@" + format_I(a, w) +
                               " via (" + format_F(r[0], 12, 5) + " ," + format_F(r[1], 12, 5) + "," + format_F(r[2], 12, 5) + ")");
            engine::write_line(" Processing subblock l1=" + format_I(l1, 1) + " ,l=" + format_I(l, 1));
        }
        // The answer sets the size of the analysis: for l1 = l = 1 it has 9 elements without spin
        // and 36 over both spins.
        const bool spinor = h.spin_dependent_block(l1, l, i, j);
        BlockAnalysis an = analyse_block(l1, l, little_group(m, code, l1, l, i, j, spinor), print);
        const int n2 = 2 * l + 1;
        std::vector<bool> given(static_cast<std::size_t>(an.elements()), false);
        // Every record of the lines: with two spins a line for both spins
        // is kept as one record per spin, more records than lines.  In a
        // block of both spins every spin pair of a named orbital pair that
        // holds a value is given.
        for (const HopKey& key : h.hopkey) {
            if (key[0] != i || key[4] != a || key[2] != l1 || key[6] != l || key[8] != j) continue;
            const int m1 = key[3], mm = key[7];
            if (spinor) {
                for (int e = 0; e < an.elements(); ++e) {
                    if (an.m1_of(e) != m1 || an.m_of(e) != mm) continue;
                    const std::size_t at = spin_element(h, an, e, i, j);
                    // A named element counts as given only if its hopping or its overlap is
                    // nonzero; a line that holds zero in both has no claim to become the
                    // irreducible one.
                    if (std::abs(h.hoppings[at]) > 1e-10 || std::abs(h.overlaps[at]) > 1e-10) given[static_cast<std::size_t>(e)] = true;
                }
                continue;
            }
            const std::size_t at = h.at(l1 * (l1 + 1) + m1 + 1, l * (l + 1) + mm + 1, i, j, key[10], key[11]);
            // Elements are numbered by rows from m1 = -l1 and m = -l: for l1 = l = 1 the pair (1,
            // 0) is element 2 * 3 + 1 = 7.
            if (std::abs(h.hoppings[at]) > 1e-10 || std::abs(h.overlaps[at]) > 1e-10)
                given[static_cast<std::size_t>((m1 + l1) * n2 + (mm + l))] = true;
        }
        std::vector<int> zeroed;
        // Given elements are preferred as irreducible ones. Those that symmetry forbids come back
        // in zeroed and have to be cleared in the arrays here.
        choose_irreducible(an, given, {i}, &zeroed);
        for (int e : zeroed) {
            if (spinor) {
                const std::size_t at = spin_element(h, an, e, i, j);
                h.hoppings[at] = h.overlaps[at] = 0.0;
                continue;
            }
            // An analysis without spin stands for every spin and spin block, so the element is
            // cleared in all of them.
            for (int o = 1; o <= h.norbs; ++o)
                for (int s = 1; s <= h.nspin; ++s) {
                    // Undoes the row numbering: element 7 of a p-p block is row 2, column 1, hence
                    // orbitals 1 + 2 + 1 = 4 and 1 + 1 + 1 = 3.
                    const std::size_t at = h.at(l1 * l1 + e / n2 + 1, l * l + e % n2 + 1, i, j, s, o);
                    h.hoppings[at] = h.overlaps[at] = 0.0;
                }
        }
        if (print)
            for (const std::string& line : pointer_table(an, code)) engine::write_line(line);
        if (mode == 1 && spinor)
            for (auto* arr : {&h.hoppings, &h.overlaps}) {
                // The block is scattered over the array, so it is copied out in the order of the
                // analysis, completed and written back. Hoppings and overlaps obey the same
                // relations and share one analysis.
                std::vector<cplx> v(static_cast<std::size_t>(an.elements()));
                for (int e = 0; e < an.elements(); ++e) v[static_cast<std::size_t>(e)] = (*arr)[spin_element(h, an, e, i, j)];
                complete_block(an, v);
                for (int e = 0; e < an.elements(); ++e) (*arr)[spin_element(h, an, e, i, j)] = v[static_cast<std::size_t>(e)];
            }
        else if (mode == 1)
            for (int o = 1; o <= h.norbs; ++o)
                for (int s = 1; s <= h.nspin; ++s)
                    for (auto* arr : {&h.hoppings, &h.overlaps}) {
                        // Each spin and spin block has its own values and is completed separately
                        // with the same orbital relations.
                        std::vector<cplx> v(static_cast<std::size_t>(an.elements()));
                        for (int e = 0; e < an.elements(); ++e) v[static_cast<std::size_t>(e)] = (*arr)[h.at(l1 * l1 + e / n2 + 1, l * l + e % n2 + 1, i, j, s, o)];
                        complete_block(an, v);
                        for (int e = 0; e < an.elements(); ++e) (*arr)[h.at(l1 * l1 + e / n2 + 1, l * l + e % n2 + 1, i, j, s, o)] = v[static_cast<std::size_t>(e)];
                    }
        analyses.push_back(std::move(an));
    }

    if (mode == 2) {
        // The old lines can go only now, as the loop over the blocks reads them for the given
        // elements.
        h.hopkey.clear();
        for (int o = 1; o <= h.norbs; ++o)
            for (int s = 1; s <= h.nspin; ++s)
                for (std::size_t k = 0; k < h.blockkey.size(); ++k) {
                    const auto [l1, l, i, j] = h.blockkey[k];
                    const BlockAnalysis& an = analyses[k];
                    // In an orbital block the down-up elements are those of
                    // the up-down ones; in a block of both spins they have
                    // their own.
                    if (s == 2 && o == 2 && an.nsp == 1) continue;
                    const int a = nbatom(m, j, i);
                    const int rev = reverse_neighbour(m, a, j, i);
                    int b1 = 0, b2 = 0;
                    // Only scheme 1 numbers the shells, as l + 1 plus an offset by sort if the
                    // model supplies one; otherwise both fields stay 0.
                    if (m.scheme == 1) {
                        b1 = l1 + (m.orbital_offset ? m.orbital_offset(l1, sort_of(m, i)) : 0) + 1;
                        b2 = l + (m.orbital_offset ? m.orbital_offset(l, sort_of(m, a)) : 0) + 1;
                    }
                    // Over both spins the rows run through all m1 of spin 1 and then those of spin
                    // 2, and the columns likewise. For p-p with s = 1 and a spin flip, r0 = 0 and
                    // c0 = 3. Without spin both are 0, and the same elements are listed for each
                    // spin pair kept.
                    const int r0 = an.nsp == 1 ? 0 : (2 * l1 + 1) * (s - 1);
                    const int c0 = an.nsp == 1 ? 0 : (2 * l + 1) * (h.column_spin(s, o) - 1);
                    // Pointers from 1 up mark irreducible elements; dependent and forbidden ones
                    // are left out. One p shell per atom on an fcc lattice with nearest neighbours
                    // gives 1 line on site and 3 on the representative bond.
                    for (int m1 = -l1; m1 <= l1; ++m1)
                        for (int mm = -l; mm <= l; ++mm)
                            if (an.pointer[static_cast<std::size_t>((r0 + m1 + l1) * an.ncols() + (c0 + mm + l))] >= 1)
                                h.hopkey.push_back({i, b1, l1, m1, a, b2, l, mm, j, rev, s, o, 1});
                }
        h.nhop = static_cast<int>(h.hopkey.size());
    }
}

}  // namespace hopping
