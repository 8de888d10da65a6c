#include "bands/band_symmetrisation.h"

#include "engine/k_point_threads.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "kernels/specfun.h"
#include "kernels/vector_extensions.h"
#include "numkernels/space_group.h"
#include "potpar/complex_product.h"
#include "scfsetup/plane_waves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace bands {
namespace {

constexpr const char* kRoutine = "BND_SYMTOS";
// Rotation elements closer than this are taken as the same number: the
// tables hold their zeros and ones as rounded products of sines and
// cosines (a few 1e-17 off).
constexpr double kRepeatTolerance = 1e-12;

struct SpinPair {
    int s1, s2;
    double f;
};

SpinPair spin_pair(int kind, int i, int nspin) {
    if (kind == 1) return {i, i, 1.0};
    const int s2 = nspin + 1 - i;
    return {i, s2, i == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2};
}

class Rotations {
public:
    Rotations(const SymmetrisationInputs& in, int nspin) : in_(in), nspin_(nspin) {}
    int ngroup() const { return in_.group->NGRP; }
    cplx d(int op, int l, int m, int mp) const {
        return in_.rotations->u(in_.group->irgrp(op))[static_cast<std::size_t>(harmonics::lblock_index(l, m, mp))];
    }
    int source_atom(int atom, int op) const { return in_.group->ipatom(atom, op); }
    cplx uspin(int s, int sp, int op) const {
        if (nspin_ == 1) return s == sp ? 1.0 : 0.0;
        return in_.group->uspingrp(s, sp, op);
    }
    // The l blocks of the rotation of operation op, D(l)(m, p) at
    // lblock_index(l, m, p).
    std::span<const cplx> blocks(int op) const { return in_.rotations->u(in_.group->irgrp(op)); }
    std::span<const cplx> d1(int op) const {
        return in_.rotations->u(in_.group->irgrp(op)).subspan(static_cast<std::size_t>(harmonics::lblock_offset(1)), 9);
    }

private:
    const SymmetrisationInputs& in_;
    int nspin_;
};

// The operations of the group that act alike on a density block: the same
// rotation and the same spin factor.  They differ only in the atom they take
// the block from (a supercell's group repeats every rotation with each of
// its translations), so the blocks of a class are summed first and rotated
// once.
struct OperationClass {
    cplx c;                // spin factor of the target pair from the source pair
    std::vector<int> ops;  // from 1; the first one stands for the rotation
};

std::vector<OperationClass> operation_classes(const Rotations& rot, const SpinPair& t, const SpinPair& s,
                                              const numkernels::SpaceGroup& group) {
    std::vector<OperationClass> classes;
    for (int op = 1; op <= rot.ngroup(); ++op) {
        const cplx c = std::conj(rot.uspin(t.s1, s.s1, op)) * rot.uspin(t.s2, s.s2, op) * (t.f / s.f);
        if (c == cplx{}) continue;
        auto same = std::find_if(classes.begin(), classes.end(), [&](const OperationClass& k) {
            return k.c == c && group.irgrp(k.ops.front()) == group.irgrp(op);
        });
        if (same == classes.end())
            classes.push_back({c, {op}});
        else
            same->ops.push_back(op);
    }
    return classes;
}

// Does block (0 BB, 1 BV, 2 VB, 3 VV) have sub-block (l1, l2) for this atom?
bool exists(int block, int l1, int l2, int atom, int nu1, int nu2, const PanelBasis& basis) {
    const bool h1 = l1 <= basis.lmaxb_of(atom) && basis.in_basis(l1, atom, nu1);
    const bool h2 = l2 <= basis.lmaxb_of(atom) && basis.in_basis(l2, atom, nu2);
    switch (block) {
    case 0: return h1 && h2;
    case 1: return h1;
    case 2: return h2;
    default: return true;
    }
}

// The non-zero elements of each row of the l blocks of one rotation, in the
// order of their columns.  A rotation of the cubic groups has many zeros in
// these blocks; leaving their products out of a sum changes none of its
// bits (a sum that starts at +0 never holds -0, and adding a signed zero to
// anything else leaves it as it is).
struct RotationRows {
    // d, its parts as the pairs that multiply a complex number (d_r, d_r),
    // (-d_i, d_i), and the same of its conjugate.
    struct Entry {
        int p;
        cplx d;
        potpar::ComplexPair dr, di, cr, ci;
    };
    std::vector<Entry> entries;
    std::vector<std::size_t> first;  // per (l, m): the row's first entry; one more at the end

    RotationRows(std::span<const cplx> u, int lmax) {
        for (int l = 0; l <= lmax; ++l) {
            const int n = 2 * l + 1;
            const cplx* d = u.data() + harmonics::lblock_offset(l);
            for (int m = 0; m < n; ++m) {
                first.push_back(entries.size());
                for (int p = 0; p < n; ++p) {
                    const cplx v = d[m + n * p];
                    if (v == cplx{}) continue;
                    entries.push_back({p, v, potpar::real_part_pair(v), potpar::imaginary_part_pair(v),
                                       potpar::real_part_pair(std::conj(v)), potpar::imaginary_part_pair(std::conj(v))});
                }
            }
        }
        first.push_back(entries.size());
    }
    // Row m (from 0) of block l.
    std::span<const Entry> row(int l, int m) const {
        const std::size_t r = static_cast<std::size_t>(l * l + m);
        return std::span<const Entry>(entries).subspan(first[r], first[r + 1] - first[r]);
    }
};

// The (l1, l2) sub-blocks one block of an atom holds, for l up to lt, and
// the rows and columns any of them touch.
struct SubBlocks {
    int lt = 0;
    std::vector<bool> pair;        // (l1, l2) held, at l1 + (lt + 1) l2
    std::vector<bool> column;      // per l2: held with some l1
    std::size_t row_end = 0;       // the rows below the last l1 held
    std::size_t column_end = 0;    // the columns below the last l2 held
    bool holds(int l1, int l2) const { return pair[static_cast<std::size_t>(l1 + (lt + 1) * l2)]; }
};

template <class Present>
SubBlocks sub_blocks(int lt, Present present) {
    SubBlocks b;
    b.lt = lt;
    b.pair.assign(static_cast<std::size_t>((lt + 1) * (lt + 1)), false);
    b.column.assign(static_cast<std::size_t>(lt + 1), false);
    for (int l1 = 0; l1 <= lt; ++l1)
        for (int l2 = 0; l2 <= lt; ++l2) {
            if (!present(l1, l2)) continue;
            b.pair[static_cast<std::size_t>(l1 + (lt + 1) * l2)] = true;
            b.column[static_cast<std::size_t>(l2)] = true;
            b.row_end = static_cast<std::size_t>((l1 + 1) * (l1 + 1));
            b.column_end = std::max(b.column_end, static_cast<std::size_t>((l2 + 1) * (l2 + 1)));
        }
    return b;
}

// The work space of rotate_columns for moments up to lmax: the right
// factor's product, half(p1, m2) at [m2 + ld p1], rows and columns counted
// over all l.
struct RotationWork {
    std::size_t ld;
    std::vector<cplx> half;
    explicit RotationWork(int lmax)
        : ld(static_cast<std::size_t>((lmax + 1) * (lmax + 1))), half(ld * ld) {}
};

#if defined(__GNUC__) && defined(__x86_64__)
#define SORVANE_ROTATION_AVX 1
using potpar::WidePair;

// acc[k] += x[2k, 2k + 1] y for k < K, y given as the pairs of
// potpar::times; each lane the operations of that product.
template <int K>
[[gnu::always_inline]] inline void add_wide(WidePair (&acc)[K], const cplx* x, const potpar::ComplexPair& r,
                                            const potpar::ComplexPair& i) {
    const WidePair yr{r[0], r[1], r[0], r[1]}, yi{i[0], i[1], i[0], i[1]};
    for (int k = 0; k < K; ++k) {
        WidePair v, term;
        std::memcpy(&v, x + 2 * k, sizeof v);
        potpar::times(term, v, yr, yi);
        acc[k] += term;
    }
}

// out[k stride] = the k-th complex number of acc.
template <int K>
[[gnu::always_inline]] inline void store_wide(const WidePair (&acc)[K], cplx* out, std::size_t stride) {
    for (int k = 0; k < K; ++k) {
        out[stride * static_cast<std::size_t>(2 * k)] = cplx(acc[k][0], acc[k][1]);
        out[stride * static_cast<std::size_t>(2 * k + 1)] = cplx(acc[k][2], acc[k][3]);
    }
}
#endif

// The columns of l2 of D^(l1)† s D^(l2) for every l1 the block holds with
// l2, `block` the first element of column l2² of s (columns ld apart,
// sub-block (l1, l2) at row l1²), into out: row r and column l2² + m2 at [r + ldo m2].
// The right factor first, m and p from -l.  Each element is summed over p in
// order, starting from zero, each product as the complex product is, both
// parts at once; four elements of a column (of a row for the left factor)
// are summed side by side, with Wide eight on 256-bit vectors, each lane the
// same operations (no fused multiply-add).  Every element is made on its
// own, so which elements are made together changes none of its bits.
template <bool Wide>
[[gnu::always_inline]] inline void rotate_columns_with(const cplx* block, std::size_t ld, const SubBlocks& b, int l2,
                                                       const RotationRows& u, RotationWork& work, cplx* out, std::size_t ldo) {
    using potpar::ComplexPair;
    const std::size_t lh = work.ld;
    cplx* half = work.half.data();
    const std::size_t rend = b.row_end;
    const std::size_t c0 = static_cast<std::size_t>(l2 * l2), c1 = static_cast<std::size_t>((l2 + 1) * (l2 + 1));
    for (int m2 = 0; m2 <= 2 * l2; ++m2) {
        const std::span<const RotationRows::Entry> row = u.row(l2, m2);
        const std::size_t c = c0 + static_cast<std::size_t>(m2);
        std::size_t p1 = 0;
#if defined(SORVANE_ROTATION_AVX)
        if constexpr (Wide) {
            for (; p1 + 8 <= rend; p1 += 8) {
                WidePair a[4] = {};
                for (const RotationRows::Entry& e : row)
                    add_wide(a, block + ld * static_cast<std::size_t>(e.p) + p1, e.dr, e.di);
                store_wide(a, half + c + lh * p1, lh);
            }
        }
#endif
        for (; p1 + 4 <= rend; p1 += 4) {
            ComplexPair a0{}, a1{}, a2{}, a3{};
            for (const RotationRows::Entry& e : row) {
                const cplx* col = block + ld * static_cast<std::size_t>(e.p) + p1;
                a0 += potpar::times(col[0], e.dr, e.di);
                a1 += potpar::times(col[1], e.dr, e.di);
                a2 += potpar::times(col[2], e.dr, e.di);
                a3 += potpar::times(col[3], e.dr, e.di);
            }
            half[c + lh * p1] = potpar::as_complex(a0);
            half[c + lh * (p1 + 1)] = potpar::as_complex(a1);
            half[c + lh * (p1 + 2)] = potpar::as_complex(a2);
            half[c + lh * (p1 + 3)] = potpar::as_complex(a3);
        }
        for (; p1 < rend; ++p1) {
            ComplexPair a{};
            for (const RotationRows::Entry& e : row) a += potpar::times(block[ld * static_cast<std::size_t>(e.p) + p1], e.dr, e.di);
            half[c + lh * p1] = potpar::as_complex(a);
        }
    }
    for (int l1 = 0; l1 <= b.lt; ++l1) {
        if (!b.holds(l1, l2)) continue;
        for (int m1 = 0; m1 <= 2 * l1; ++m1) {
            const std::span<const RotationRows::Entry> row = u.row(l1, m1);
            const std::size_t r = static_cast<std::size_t>(l1 * l1 + m1);
            const cplx* rows = half + lh * static_cast<std::size_t>(l1 * l1);
            std::size_t c = c0;
#if defined(SORVANE_ROTATION_AVX)
            if constexpr (Wide) {
                for (; c + 8 <= c1; c += 8) {
                    WidePair a[4] = {};
                    for (const RotationRows::Entry& e : row)
                        add_wide(a, rows + lh * static_cast<std::size_t>(e.p) + c, e.cr, e.ci);
                    store_wide(a, out + r + ldo * (c - c0), ldo);
                }
                for (; c + 4 <= c1; c += 4) {
                    WidePair a[2] = {};
                    for (const RotationRows::Entry& e : row)
                        add_wide(a, rows + lh * static_cast<std::size_t>(e.p) + c, e.cr, e.ci);
                    store_wide(a, out + r + ldo * (c - c0), ldo);
                }
            }
#endif
            for (; c + 4 <= c1; c += 4) {
                ComplexPair a0{}, a1{}, a2{}, a3{};
                for (const RotationRows::Entry& e : row) {
                    const cplx* h = rows + lh * static_cast<std::size_t>(e.p) + c;
                    a0 += potpar::times(h[0], e.cr, e.ci);
                    a1 += potpar::times(h[1], e.cr, e.ci);
                    a2 += potpar::times(h[2], e.cr, e.ci);
                    a3 += potpar::times(h[3], e.cr, e.ci);
                }
                out[r + ldo * (c - c0)] = potpar::as_complex(a0);
                out[r + ldo * (c + 1 - c0)] = potpar::as_complex(a1);
                out[r + ldo * (c + 2 - c0)] = potpar::as_complex(a2);
                out[r + ldo * (c + 3 - c0)] = potpar::as_complex(a3);
            }
            for (; c < c1; ++c) {
                ComplexPair a{};
                for (const RotationRows::Entry& e : row) a += potpar::times(rows[lh * static_cast<std::size_t>(e.p) + c], e.cr, e.ci);
                out[r + ldo * (c - c0)] = potpar::as_complex(a);
            }
        }
    }
}

void rotate_columns_plain(const cplx* block, std::size_t ld, const SubBlocks& b, int l2, const RotationRows& u, RotationWork& work,
                          cplx* out, std::size_t ldo) {
    rotate_columns_with<false>(block, ld, b, l2, u, work, out, ldo);
}

#if defined(SORVANE_ROTATION_AVX)
__attribute__((target("avx"))) void rotate_columns_wide(const cplx* block, std::size_t ld, const SubBlocks& b, int l2,
                                                        const RotationRows& u, RotationWork& work, cplx* out, std::size_t ldo) {
    rotate_columns_with<true>(block, ld, b, l2, u, work, out, ldo);
}
#endif

void rotate_columns(const cplx* block, std::size_t ld, const SubBlocks& b, int l2, const RotationRows& u, RotationWork& work,
                    cplx* out, std::size_t ldo) {
#if defined(SORVANE_ROTATION_AVX)
    if (kernels::has_avx()) {
        rotate_columns_wide(block, ld, b, l2, u, work, out, ldo);
        return;
    }
#endif
    rotate_columns_plain(block, ld, b, l2, u, work, out, ldo);
}

// How the rotation of one operation repeats another's row by row: row m of
// every l block of D_b is sign times row `from` of the same block of D_a,
// rows counted over all l (l² + m, m from 0).
struct RowRelation {
    std::vector<int> from;
    std::vector<double> sign;  // ±1
};

// The relation of D_b to D_a for every l up to lmax, elements agreeing
// within tol, or nothing.  The rotations of a cubic group repeat each other
// this way in cosets of the operations that only permute the harmonics and
// change their signs (two-fold axes along the cube edges, the inversion);
// an operation times the inversion repeats every row with the sign (-1)^l,
// to the bit.
std::optional<RowRelation> row_relation(std::span<const cplx> a, std::span<const cplx> b, int lmax, double tol) {
    RowRelation rel;
    for (int l = 0; l <= lmax; ++l) {
        const int n = 2 * l + 1;
        const cplx* x = a.data() + harmonics::lblock_offset(l);
        const cplx* y = b.data() + harmonics::lblock_offset(l);
        std::vector<bool> used(static_cast<std::size_t>(n), false);
        for (int m = 0; m < n; ++m) {
            int found = -1;
            double sign = 1.0;
            for (int k = 0; k < n && found < 0; ++k) {
                if (used[static_cast<std::size_t>(k)]) continue;
                bool plus = true, minus = true;
                for (int p = 0; p < n && (plus || minus); ++p) {
                    const cplx yv = y[m + n * p], xv = x[k + n * p];
                    plus = plus && std::fabs(yv.real() - xv.real()) <= tol && std::fabs(yv.imag() - xv.imag()) <= tol;
                    minus = minus && std::fabs(yv.real() + xv.real()) <= tol && std::fabs(yv.imag() + xv.imag()) <= tol;
                }
                if (plus || minus) {
                    found = k;
                    sign = plus ? 1.0 : -1.0;
                }
            }
            if (found < 0) return std::nullopt;
            used[static_cast<std::size_t>(found)] = true;
            rel.from.push_back(l * l + found);
            rel.sign.push_back(sign);
        }
    }
    return rel;
}

// t += w sign(r) sign(c) a(from(r), from(c)) over the columns c of l2 and
// the rows r of every l1 held with it, a as rotate_columns leaves it (column
// l2² + m2 at [ldv m2]), t's columns ld apart; w a as the complex product
// is.  A negated w gives the negated product to the bit.  A real w (zero
// imaginary part of either sign) adds a times its real part alone: the
// dropped products are zeros, and a zero added to a target changes it only
// where both are zeros of opposite sign, which the targets, summed from +0,
// never hold (finite a).
void add_related(const cplx* a, std::size_t lda, const RowRelation& rel, cplx* t, std::size_t ld, const SubBlocks& b, int l2,
                 cplx w) {
    using potpar::ComplexPair;
    const std::size_t c0 = static_cast<std::size_t>(l2 * l2), n = static_cast<std::size_t>(2 * l2 + 1);
    const int* from = rel.from.data();
    const double* sign = rel.sign.data();
    const bool real = w.imag() == 0.0;
    for (int l1 = 0; l1 <= b.lt; ++l1) {
        if (!b.holds(l1, l2)) continue;
        const std::size_t r0 = static_cast<std::size_t>(l1 * l1), r1 = static_cast<std::size_t>((l1 + 1) * (l1 + 1));
        for (std::size_t c = c0; c < c0 + n; ++c) {
            double* target = reinterpret_cast<double*>(t + ld * c);
            const cplx* column = a + lda * (static_cast<std::size_t>(from[c]) - c0);
            if (real) {
                // Both parts side by side, each the product and sum it was.
                const double wc = sign[c] * w.real();
                for (std::size_t r = r0; r < r1; ++r) {
                    const double f = sign[r] * wc;
                    const cplx v = column[from[r]];
                    const ComplexPair sum = ComplexPair{target[2 * r], target[2 * r + 1]} + ComplexPair{v.real(), v.imag()} * f;
                    target[2 * r] = sum[0];
                    target[2 * r + 1] = sum[1];
                }
            } else {
                const cplx wc = sign[c] < 0 ? -w : w;
                const ComplexPair wr[2] = {potpar::real_part_pair(wc), potpar::real_part_pair(-wc)};
                const ComplexPair wi[2] = {potpar::imaginary_part_pair(wc), potpar::imaginary_part_pair(-wc)};
                for (std::size_t r = r0; r < r1; ++r) {
                    const int k = sign[r] < 0 ? 1 : 0;
                    const ComplexPair sum = ComplexPair{target[2 * r], target[2 * r + 1]} + potpar::times(column[from[r]], wr[k], wi[k]);
                    target[2 * r] = sum[0];
                    target[2 * r + 1] = sum[1];
                }
            }
        }
    }
}

// Classes whose rotations repeat each other row by row and that rotate the
// same sum of source blocks give the same rotated block up to the order and
// signs of its rows and columns (the spin factor only weighs it).  Such
// classes form a set whose block is made once, with the rotation of its
// member with the fewest non-zero elements, when the first member comes in
// the order of the classes, and kept while the columns of one l2 are made.
struct ClassPlan {
    int set = 0;       // the set it belongs to
    RowRelation rows;  // its rotation from that of the set's maker
};
struct ClassSet {
    int first = 0;  // the class that comes first
    int maker = 0;  // the class whose rotation makes the block
    int slot = -1;  // where its block is kept (-1: a set of one, made where it is added)
};

// The sets of the classes for the blocks of one atom.
void class_sets(const std::vector<OperationClass>& classes, const Rotations& rot, int atom,
                const std::function<const std::optional<RowRelation>&(int, int)>& relation,
                const std::function<std::size_t(int)>& elements, std::vector<ClassPlan>& plans, std::vector<ClassSet>& sets) {
    plans.assign(classes.size(), {});
    sets.clear();
    std::vector<std::vector<int>> sources(classes.size());
    for (std::size_t k = 0; k < classes.size(); ++k)
        for (int op : classes[k].ops) sources[k].push_back(rot.source_atom(atom, op));
    const auto op_of = [&](int k) { return classes[static_cast<std::size_t>(k)].ops.front(); };
    std::vector<std::vector<int>> members;
    for (std::size_t k = 0; k < classes.size(); ++k) {
        int joined = -1;
        for (std::size_t q = 0; q < sets.size() && joined < 0; ++q) {
            const int f = sets[q].first;
            if (sources[static_cast<std::size_t>(f)] == sources[k] && relation(op_of(f), op_of(static_cast<int>(k))))
                joined = static_cast<int>(q);
        }
        if (joined < 0) {
            joined = static_cast<int>(sets.size());
            sets.push_back({static_cast<int>(k), static_cast<int>(k), -1});
            members.emplace_back();
        }
        members[static_cast<std::size_t>(joined)].push_back(static_cast<int>(k));
        plans[k].set = joined;
    }
    int slots = 0;
    for (std::size_t q = 0; q < sets.size(); ++q) {
        ClassSet& set = sets[q];
        const std::vector<int>& m = members[q];
        // The sparsest rotation that every member repeats makes the block
        // (the first member's, which every member repeats, failing that).
        std::vector<int> by_elements = m;
        std::stable_sort(by_elements.begin(), by_elements.end(),
                         [&](int x, int y) { return elements(op_of(x)) < elements(op_of(y)); });
        int maker = set.first;
        for (int k : by_elements) {
            if (k == set.first) break;
            bool all = true;
            for (int j : m) all = all && relation(op_of(k), op_of(j)).has_value();
            if (all) {
                maker = k;
                break;
            }
        }
        set.maker = maker;
        for (int k : m) plans[static_cast<std::size_t>(k)].rows = *relation(op_of(maker), op_of(k));
        if (m.size() > 1) set.slot = slots++;
    }
}

void symmetrise_densities(int mode, const SymmetrisationInputs& in, const Rotations& rot) {
    const ScratchLayout& L = *in.layout;
    const int nspin = L.nspin;
    const int npan = mode == 2 ? 1 : L.npan;
    int lx = 0;
    for (int l : L.lmaxt) lx = std::max(lx, l);
    if (lx > in.rotations->lrotg)
        engine::stop_in(kRoutine, {" The rotation matrices reach l = " + std::to_string(in.rotations->lrotg) +
                                   ", the one-centre densities l = " + std::to_string(lx) + "."},
                        "<BND_SYMTOS>: ROTATIONS TOO SHORT");
    const int nlmv = (lx + 1) * (lx + 1);
    const std::size_t ldv = static_cast<std::size_t>(nlmv);
    const std::size_t sum_size = static_cast<std::size_t>(nlmv * nlmv);
    // The non-zero rotation elements of each operation, made when first used.
    std::vector<std::unique_ptr<RotationRows>> rotation_rows(static_cast<std::size_t>(rot.ngroup()));
    auto rows_of = [&](int op) -> const RotationRows& {
        auto& r = rotation_rows[static_cast<std::size_t>(op - 1)];
        if (!r) r = std::make_unique<RotationRows>(rot.blocks(op), lx);
        return *r;
    };
    // How the rotation of one operation repeats another's, found when first
    // asked and kept for the pairs asked only (a supercell's group has
    // thousands of operations: a table of every pair would be the pass's
    // largest array).
    const std::size_t ng = static_cast<std::size_t>(rot.ngroup());
    std::unordered_map<std::size_t, std::optional<RowRelation>> relation_table;
    const std::function<const std::optional<RowRelation>&(int, int)> relation = [&](int a, int b) -> const std::optional<RowRelation>& {
        const std::size_t at = static_cast<std::size_t>(a - 1) + ng * static_cast<std::size_t>(b - 1);
        auto found = relation_table.find(at);
        if (found == relation_table.end())
            found = relation_table.emplace(at, row_relation(rot.blocks(a), rot.blocks(b), lx, kRepeatTolerance)).first;
        return found->second;
    };
    std::vector<std::size_t> element_count(ng, 0);
    const std::function<std::size_t(int)> elements = [&](int op) {
        std::size_t& n = element_count[static_cast<std::size_t>(op - 1)];
        if (n == 0) {
            const std::span<const cplx> u = rot.blocks(op);
            for (int l = 0; l <= lx; ++l) {
                const cplx* d = u.data() + harmonics::lblock_offset(l);
                for (int i = 0; i < (2 * l + 1) * (2 * l + 1); ++i) n += d[i] != cplx{} ? 1 : 0;
            }
        }
        return n;
    };
    // The rotated columns of one l2: of the class being added, and of the
    // classes a later one repeats.
    const std::size_t per_column_block = ldv * static_cast<std::size_t>(2 * lx + 1);
    // The atoms of one record are averaged side by side, each into its own
    // blocks; each thread has its own sums and rotated columns.
    struct AtomWork {
        std::vector<cplx> sum, rotated, kept;
        std::vector<int> summed, class_sources;
        RotationWork rotation;
        AtomWork(std::size_t sum_size, std::size_t column_block, int lmax)
            : sum(sum_size), rotated(column_block), rotation(lmax) {}
    };
    const int threads = std::min(engine::k_point_threads(), std::max(L.natom, 1));
    std::vector<AtomWork> atom_work;
    for (int t = 0; t < threads; ++t) atom_work.emplace_back(sum_size, per_column_block, lx);
    // Each thread's sums, rotated columns and rotation work are on the book
    // while the densities are averaged.
    const double work_values =
        static_cast<double>(threads) * static_cast<double>(sum_size + per_column_block + atom_work.front().rotation.half.size());
    const engine::MemoryCharge work_charge(in.memory, engine::MemoryBook::megabytes(sizeof(cplx) * work_values), "BND_SYMTOS");
    // The records of every atom of one block, copied out: the sources of
    // the atom being averaged.
    std::vector<std::vector<cplx>> source(static_cast<std::size_t>(L.natom));
    for (int ipan = 1; ipan <= npan; ++ipan) {
        const PanelBasis& basis = *in.panels[static_cast<std::size_t>(ipan - 1)];
        const int nk = L.nkapp(ipan);
        // The work records of the panel, held in memory: [a][i][nu2][nu1][atom] blocks.
        const std::size_t per = static_cast<std::size_t>(4 * nlmv * nlmv);
        std::vector<cplx> work(static_cast<std::size_t>(L.norbs * nspin * nk * nk * L.natom) * per, cplx{});
        auto work_block = [&](int kind, int i, int nu2, int nu1, int atom, int block) {
            const std::size_t rec = static_cast<std::size_t>(
                (atom - 1) + L.natom * ((nu1 - 1) + nk * ((nu2 - 1) + nk * ((i - 1) + nspin * (kind - 1)))));
            return work.data() + rec * per + static_cast<std::size_t>(block) * ldv * ldv;
        };
        for (int ka = 1; ka <= L.norbs; ++ka)
            for (int i = 1; i <= nspin; ++i) {
                const SpinPair t = spin_pair(ka, i, nspin);
                for (int kb = 1; kb <= L.norbs; ++kb)
                    for (int j = 1; j <= nspin; ++j) {
                        if (L.norbs == 1 && j != i) continue;
                        const SpinPair s = spin_pair(kb, j, nspin);
                        const std::vector<OperationClass> classes = operation_classes(rot, t, s, *in.group);
                        std::vector<std::vector<ClassPlan>> plans(static_cast<std::size_t>(L.natom));
                        std::vector<std::vector<ClassSet>> sets(static_cast<std::size_t>(L.natom));
                        for (int at = 1; at <= L.natom; ++at) {
                            class_sets(classes, rot, at, relation, elements, plans[static_cast<std::size_t>(at - 1)],
                                       sets[static_cast<std::size_t>(at - 1)]);
                            // The rotations the atoms' threads read are made here, once.
                            for (const ClassSet& q : sets[static_cast<std::size_t>(at - 1)])
                                rows_of(classes[static_cast<std::size_t>(q.maker)].ops.front());
                        }
                        for (int nu2 = 1; nu2 <= nk; ++nu2)
                            for (int nu1 = 1; nu1 <= nk; ++nu1) {
                                for (int at = 1; at <= L.natom; ++at) {
                                    const std::span<const cplx> r =
                                        in.scratch->density_record(in.scratch->denrec(kb, j, at, nu2, nu1, ipan, mode), at);
                                    source[static_cast<std::size_t>(at - 1)].assign(r.begin(), r.end());
                                }
                                engine::parallel_points(L.natom, threads, [&](int atom_index, int thread) {
                                    const int at = atom_index + 1;
                                    AtomWork& own = atom_work[static_cast<std::size_t>(thread)];
                                    std::vector<cplx>& sum = own.sum;
                                    std::vector<cplx>& rotated = own.rotated;
                                    std::vector<cplx>& kept = own.kept;
                                    std::vector<int>& summed = own.summed;
                                    std::vector<int>& class_sources = own.class_sources;
                                    RotationWork& work_space = own.rotation;
                                    const auto rows_made = [&](int op) -> const RotationRows& {
                                        return *rotation_rows[static_cast<std::size_t>(op - 1)];
                                    };
                                    const std::vector<ClassPlan>& plan = plans[static_cast<std::size_t>(at - 1)];
                                    const std::vector<ClassSet>& set_of = sets[static_cast<std::size_t>(at - 1)];
                                    std::size_t slots = 0;
                                    for (const ClassSet& q : set_of) slots += q.slot >= 0 ? 1 : 0;
                                    kept.resize(per_column_block * slots);
                                    const int lt = basis.lmaxt_of(at);
                                    const int nb = L.head_count(at), nt = L.tail_count(at);
                                    // Blocks 0 BB, 1 BV, 2 VB, 3 VV: their rows, columns and
                                    // places in the record (BB, VB, BV, VV by columns).
                                    const int rows[4] = {nb, nb, nt, nt}, cols[4] = {nb, nt, nb, nt};
                                    const std::size_t place[4] = {0, static_cast<std::size_t>(nb * nb + nt * nb),
                                                                  static_cast<std::size_t>(nb * nb),
                                                                  static_cast<std::size_t>(nb * nb + 2 * nt * nb)};
                                    for (int block = 0; block < 4; ++block) {
                                        const SubBlocks held =
                                            sub_blocks(lt, [&](int l1, int l2) { return exists(block, l1, l2, at, nu1, nu2, basis); });
                                        const std::size_t ld = static_cast<std::size_t>(rows[block]);
                                        const std::size_t used_rows = std::max(ld, held.row_end);
                                        cplx* target = work_block(ka, i, nu2, nu1, at, block);
                                        // Column by column group (one l2), the classes in order: each
                                        // element of the target is summed over the classes as before.
                                        for (int l2 = 0; l2 <= lt; ++l2) {
                                            if (!held.column[static_cast<std::size_t>(l2)]) continue;
                                            const std::size_t c0 = static_cast<std::size_t>(l2 * l2);
                                            const std::size_t c1 = static_cast<std::size_t>((l2 + 1) * (l2 + 1));
                                            bool have_sum = false;
                                            summed.clear();  // the sources the sum holds
                                            for (std::size_t k = 0; k < classes.size(); ++k) {
                                                const ClassPlan& p = plan[k];
                                                const ClassSet& q = set_of[static_cast<std::size_t>(p.set)];
                                                const cplx w = classes[k].c / static_cast<double>(rot.ngroup());
                                                cplx* a = q.slot >= 0 ? kept.data() + per_column_block * static_cast<std::size_t>(q.slot)
                                                                      : rotated.data();
                                                if (q.first == static_cast<int>(k)) {
                                                    // The blocks of the source atoms of the class, summed
                                                    // before the one rotation they share; the sum of the
                                                    // class before is taken again when its sources are the same.
                                                    const OperationClass& maker = classes[static_cast<std::size_t>(q.maker)];
                                                    class_sources.clear();
                                                    for (int op : maker.ops) class_sources.push_back(rot.source_atom(at, op));
                                                    if (!have_sum || summed != class_sources) {
                                                        for (std::size_t c = c0; c < c1; ++c)
                                                            std::fill_n(sum.begin() + static_cast<std::ptrdiff_t>(ldv * c), used_rows, cplx{});
                                                        const std::size_t cend = std::min(c1, static_cast<std::size_t>(cols[block]));
                                                        for (int from : class_sources) {
                                                            const cplx* src = source[static_cast<std::size_t>(from - 1)].data() + place[block];
                                                            for (std::size_t c = c0; c < cend; ++c)
                                                                for (std::size_t r = 0; r < ld; ++r) sum[r + ldv * c] += src[r + ld * c];
                                                        }
                                                    }
                                                    have_sum = true;
                                                    summed.swap(class_sources);
                                                    rotate_columns(sum.data() + ldv * c0, ldv, held, l2, rows_made(maker.ops.front()), work_space, a, ldv);
                                                }
                                                add_related(a, ldv, p.rows, target, ldv, held, l2, w);
                                            }
                                        }
                                    }
                                });
                            }
                    }
            }
        // Copy the work records into the density-matrix records.
        for (int ka = 1; ka <= L.norbs; ++ka)
            for (int i = 1; i <= nspin; ++i)
                for (int nu2 = 1; nu2 <= nk; ++nu2)
                    for (int nu1 = 1; nu1 <= nk; ++nu1)
                        for (int at = 1; at <= L.natom; ++at) {
                            const int nb = L.head_count(at), nt = L.tail_count(at);
                            const long long record = in.scratch->denrec(ka, i, at, nu2, nu1, ipan, mode);
                            const std::span<cplx> r = in.scratch->density_record(record, at, true);
                            std::size_t k = 0;
                            for (int block : {0, 2, 1, 3}) {
                                const int rows = block < 2 ? nb : nt, cols = block % 2 == 0 ? nb : nt;
                                const cplx* from = work_block(ka, i, nu2, nu1, at, block);
                                for (int c = 0; c < cols; ++c)
                                    for (int rr = 0; rr < rows; ++rr)
                                        r[k++] = from[static_cast<std::size_t>(rr) + ldv * static_cast<std::size_t>(c)];
                            }
                            in.scratch->commit_density_record(record);
                        }
    }
}

void symmetrise_forces(BandPassArrays& a, const SymmetrisationInputs& in, const Rotations& rot) {
    const ScratchLayout& L = *in.layout;
    std::vector<cplx> acc(static_cast<std::size_t>(3 * L.natom * 2));
    for (int ipan = 1; ipan <= L.npan; ++ipan)
        for (int sp = 1; sp <= L.nspin; ++sp) {
            std::fill(acc.begin(), acc.end(), cplx{});
            // Atom by atom on the threads: an atom's sums over the group are
            // its own, in the order of the operations.  Each of its 18 terms
            // an operation looks up a rotation element and a source atom's
            // sum, about 8 complex products' time: on a supercell, whose
            // group repeats every rotation with each translation, the loop
            // is a millisecond or more.
            const double work = 8.0 * 18.0 * rot.ngroup() * L.natom;
            engine::parallel_points(L.natom, engine::threads_for_work(work, L.natom), [&](int atom_index, int) {
                const int at = atom_index + 1;
                for (int k = 1; k <= 2; ++k)
                    for (int op = 1; op <= rot.ngroup(); ++op)
                        for (int m = -1; m <= 1; ++m)
                            for (int mp = -1; mp <= 1; ++mp)
                                acc[static_cast<std::size_t>((m + 1) + 3 * ((at - 1) + L.natom * (k - 1)))] +=
                                    std::conj(rot.d(op, 1, m, mp)) * a.FRCPUL(mp, rot.source_atom(at, op), ipan, sp, k);
            });
            for (int at = 1; at <= L.natom; ++at)
                for (int k = 1; k <= 2; ++k)
                    for (int m = -1; m <= 1; ++m)
                        a.FRCPUL(m, at, ipan, sp, k) =
                            acc[static_cast<std::size_t>((m + 1) + 3 * ((at - 1) + L.natom * (k - 1)))] / static_cast<double>(rot.ngroup());
        }
}

void symmetrise_pseudo_density(BandPassArrays& a, const SymmetrisationInputs& in, const Rotations& rot,
                               const PlaneWaveImages& images, BandArray<cplx>& rhopws) {
    const ScratchLayout& L = *in.layout;
    const int nplw = L.nplw;
    if (!rhopws.exists()) rhopws.create({nplw + 1, L.nspin, L.norbs}, {0, 1, 1});
    std::fill(rhopws.data.begin(), rhopws.data.end(), cplx{});
    // The spin factor of each operation and pair of target and source
    // components, the same for every plane wave.
    struct Term {
        std::size_t target, source;  // the first plane wave's place in rhopws and RHOPLW
        cplx c;                      // conj(U(s1, s1')) U(s2, s2') f / f'
    };
    std::vector<Term> terms;
    for (int op = 1; op <= rot.ngroup(); ++op)
        for (int ka = 1; ka <= L.norbs; ++ka)
            for (int i = 1; i <= L.nspin; ++i) {
                const SpinPair tp = spin_pair(ka, i, L.nspin);
                for (int kb = 1; kb <= L.norbs; ++kb)
                    for (int j = 1; j <= L.nspin; ++j) {
                        if (L.norbs == 1 && j != i) continue;
                        const SpinPair sp = spin_pair(kb, j, L.nspin);
                        const cplx c = std::conj(rot.uspin(tp.s1, sp.s1, op)) * rot.uspin(tp.s2, sp.s2, op);
                        terms.push_back({rhopws.offset(0, i, ka), a.RHOPLW.offset(0, j, kb), c * (tp.f / sp.f)});
                    }
            }
    const std::size_t per_op = terms.size() / static_cast<std::size_t>(std::max(rot.ngroup(), 1));
    // Plane waves are the first index of both arrays.
    const std::size_t to = rhopws.stride(0), from = a.RHOPLW.stride(0);
    // Without translations every phase is 1 (with a zero of either sign).
    // When each operation has one term and its factor with either phase is
    // exactly 1, the product adds the image's coefficient as it is (it
    // differs from it at most in the sign of a zero, which a sum begun at +0
    // never keeps, for finite values): the coefficients are summed in the
    // order of the operations, both parts side by side.
    const auto one = [](const cplx& c, double zero) {
        const cplx f = potpar::product(c, cplx(1.0, zero));
        return f.real() == 1.0 && f.imag() == 0.0;
    };
    const bool plain = images.unit_phases() && per_op == 1 &&
                       std::all_of(terms.begin(), terms.end(), [&](const Term& t) { return one(t.c, 0.0) && one(t.c, -0.0); });
    // Each plane wave's sums are its own: the waves are summed side by
    // side, a range of them on each thread, each in the order one thread
    // sums it.
    const int waves = nplw + 1;
    const int ranges = std::min(waves, 64);
    const auto range = [&](int r) {
        return std::pair<int, int>{static_cast<int>(static_cast<long long>(waves) * r / ranges),
                                   static_cast<int>(static_cast<long long>(waves) * (r + 1) / ranges)};
    };
    const double products = static_cast<double>(waves) * images.classes() * static_cast<double>(plain ? 1 : 2 * per_op);
    const int threads = engine::threads_for_work(products, ranges);
    if (plain) {
        const cplx* source = a.RHOPLW.data.data() + terms[0].source;
        cplx* target = rhopws.data.data() + terms[0].target;
        engine::parallel_points(ranges, threads, [&](int r, int) {
            const auto [first, last] = range(r);
            for (int ig = first; ig < last; ++ig) {
                cplx* o = target + to * static_cast<std::size_t>(ig);
                const int* image = images.images_of(ig);
                potpar::ComplexPair sum, add;
                std::memcpy(&sum, static_cast<const void*>(o), sizeof(sum));
                for (int k = 0; k < images.classes(); ++k) {
                    std::memcpy(&add, static_cast<const void*>(source + from * static_cast<std::size_t>(image[k])), sizeof(add));
                    sum += add;
                }
                std::memcpy(static_cast<void*>(o), &sum, sizeof(sum));
            }
        });
        for (cplx& v : rhopws.data) v /= static_cast<double>(rot.ngroup());
        return;
    }
    cplx* out = rhopws.data.data();
    const cplx* in_ = a.RHOPLW.data.data();
    // One term per class of operations: its image, the sum of its phases
    // and the spin factors of its first operation (the same for all).
    engine::parallel_points(ranges, threads, [&](int r, int) {
        const auto [first, last] = range(r);
        for (int ig = first; ig < last; ++ig) {
            const std::size_t at = to * static_cast<std::size_t>(ig);
            for (int c = 0; c < images.classes(); ++c) {
                const Term* term = terms.data() + per_op * static_cast<std::size_t>(images.first_of(c) - 1);
                const std::size_t idx = from * static_cast<std::size_t>(images.class_image(ig, c));
                const cplx phase = images.class_phase(ig, c);
                // Each product as the complex product forms it for finite values.
                for (std::size_t k = 0; k < per_op; ++k, ++term)
                    out[term->target + at] += potpar::product(potpar::product(term->c, phase), in_[term->source + idx]);
            }
        }
    });
    for (cplx& v : rhopws.data) v /= static_cast<double>(rot.ngroup());
}

// The inverse of the matrix whose rows are those of r; false when r is
// singular.
bool inverse_of(const std::array<std::array<double, 3>, 3>& r, std::array<std::array<double, 3>, 3>& inv) {
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    if (!(std::abs(det) > 1e-12)) return false;
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) {
            const int k1 = (k + 1) % 3, k2 = (k + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            inv[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] =
                (r[static_cast<std::size_t>(c1)][static_cast<std::size_t>(k1)] * r[static_cast<std::size_t>(c2)][static_cast<std::size_t>(k2)] -
                 r[static_cast<std::size_t>(c1)][static_cast<std::size_t>(k2)] * r[static_cast<std::size_t>(c2)][static_cast<std::size_t>(k1)]) /
                det;
        }
    return true;
}

// The image of every plane wave under the first operation of each class,
// image[k + classes * ig], from integer matrices: a rotation that keeps the
// reciprocal lattice acts on a wave's integer coordinates as an integer
// matrix, made once per class from the rotated reciprocal basis.  The same
// images as rotating each wave and rounding its coordinates (the rounding
// errors stay far below the half that could change them).  False, with
// nothing made, when a wave is off the lattice or a matrix is not integral:
// the wave by wave search then finds and names what is wrong.
bool integer_images(const SymmetrisationInputs& in, const Rotations& rot, int nplw, const std::vector<int>& first,
                    std::vector<int>& image) {
    const scfsetup::PlaneWaves& pw = *in.plane_waves;
    const auto& r = in.rbas;
    // The reciprocal basis: b_j . rbas[c] = 1 for c = j, else 0, the
    // columns of the inverse.
    std::array<std::array<double, 3>, 3> inv{};
    if (!inverse_of(r, inv)) return false;
    const auto coordinate = [&](const std::array<double, 3>& g, std::size_t c) {
        return g[0] * r[c][0] + g[1] * r[c][1] + g[2] * r[c][2];
    };
    std::vector<std::array<int, 3>> m(static_cast<std::size_t>(nplw + 1));
    for (int ig = 0; ig <= nplw; ++ig)
        for (std::size_t c = 0; c < 3; ++c) {
            const double x = coordinate(pw.GPLW[static_cast<std::size_t>(ig)], c);
            const long v = std::lround(x);
            if (std::abs(static_cast<double>(v) - x) > 1e-6) return false;
            m[static_cast<std::size_t>(ig)][c] = static_cast<int>(v);
        }
    const std::size_t nclass = first.size();
    std::vector<std::array<int, 9>> matrix(nclass);  // (c, j) at c + 3 j
    for (std::size_t k = 0; k < nclass; ++k)
        for (std::size_t j = 0; j < 3; ++j) {
            std::array<double, 3> b{};
            kernels::LIB_ROTVEC(inv[0][j], inv[1][j], inv[2][j], b[0], b[1], b[2], rot.d1(first[k]), 2);
            for (std::size_t c = 0; c < 3; ++c) {
                const double x = coordinate(b, c);
                const long v = std::lround(x);
                if (std::abs(static_cast<double>(v) - x) > 1e-9) return false;
                matrix[k][c + 3 * j] = static_cast<int>(v);
            }
        }
    // Each wave's images are its own: ranges of waves side by side.  A wave
    // whose image is not listed stops the run (the same message for any).
    const int waves = nplw + 1, ranges = std::max(1, std::min(waves, 64));
    const double lookups = static_cast<double>(waves) * static_cast<double>(nclass);
    engine::parallel_points(ranges, engine::threads_for_work(16.0 * lookups, ranges), [&](int rr, int) {
        const int first_wave = static_cast<int>(static_cast<long long>(waves) * rr / ranges);
        const int last_wave = static_cast<int>(static_cast<long long>(waves) * (rr + 1) / ranges);
        for (int ig = first_wave; ig < last_wave; ++ig) {
            const std::array<int, 3>& g = m[static_cast<std::size_t>(ig)];
            for (std::size_t k = 0; k < nclass; ++k) {
                const std::array<int, 9>& a = matrix[k];
                const std::array<int, 3> gr{a[0] * g[0] + a[3] * g[1] + a[6] * g[2], a[1] * g[0] + a[4] * g[1] + a[7] * g[2],
                                            a[2] * g[0] + a[5] * g[1] + a[8] * g[2]};
                const int idx = pw.indg(gr);
                if (idx < 0) engine::TERMINATE("<TTRINT2>:: ERROR IN IPLWR");
                image[k + nclass * static_cast<std::size_t>(ig)] = idx;
            }
        }
    });
    return true;
}

}  // namespace

PlaneWaveImages::PlaneWaveImages(const SymmetrisationInputs& in) {
    const scfsetup::PlaneWaves& pw = *in.plane_waves;
    const Rotations rot(in, in.layout->nspin);
    const int nplw = in.layout->nplw;
    const int nspin = in.layout->nspin;
    ngroup_ = rot.ngroup();
    gplw_.assign(pw.GPLW.begin(), pw.GPLW.begin() + nplw + 1);
    for (int op = 1; op <= ngroup_; ++op) {
        const auto d = rot.d1(op);
        d1_.insert(d1_.end(), d.begin(), d.end());
    }
    trans_ = in.trans;
    rbas_ = in.rbas;
    for (int op = 1; op <= ngroup_; ++op) {
        irgrp_.push_back(in.group->irgrp(op));
        for (int s1 = 1; s1 <= nspin; ++s1)
            for (int s2 = 1; s2 <= nspin; ++s2) uspin_.push_back(rot.uspin(s1, s2, op));
    }
    // The classes: the same rotation and the same spin matrix.
    const auto alike = [&](int a, int b) {
        if (in.group->irgrp(a) != in.group->irgrp(b)) return false;
        for (int s1 = 1; s1 <= nspin; ++s1)
            for (int s2 = 1; s2 <= nspin; ++s2)
                if (rot.uspin(s1, s2, a) != rot.uspin(s1, s2, b)) return false;
        return true;
    };
    for (int op = 1; op <= ngroup_; ++op) {
        int k = 0;
        while (k < nclass_ && !alike(first_[static_cast<std::size_t>(k)], op)) ++k;
        if (k == nclass_) {
            first_.push_back(op);
            class_size_.push_back(0);
            ++nclass_;
        }
        class_of_.push_back(k);
        ++class_size_[static_cast<std::size_t>(k)];
    }
    const std::size_t n = static_cast<std::size_t>(nplw + 1) * static_cast<std::size_t>(nclass_);
    image_.assign(n, -1);
    // A supercell's group is its rotations times the translations that map
    // the crystal onto itself: when every class holds the same translations
    // D (up to lattice vectors), the sum of a class's phases at the image G'
    // is S(G') = sum over D of exp(2 pi i d.G'), the same for every class,
    // so one sum per wave is kept instead of one per wave and class.
    compact_ = nclass_ < ngroup_ && translations_repeat(in);
    std::vector<cplx> phases(compact_ ? 0 : n);
    const bool images_made = integer_images(in, rot, nplw, first_, image_);
    // The waves' images and phases are each wave's own: ranges of waves go
    // on the threads.  A wave taken off the lattice stops the run with the
    // message of the first such wave and operation in the order one thread
    // meets them.
    struct OffLattice {
        int ig = -1, op = 0, c = 0;
        double x = 0.0;
        bool unlisted = false;  // the image is not in the list
    };
    const int waves = nplw + 1, ranges = std::max(1, std::min(waves, 64));
    std::vector<OffLattice> off(static_cast<std::size_t>(ranges));
    const auto range = [&](int r) {
        return std::pair<int, int>{static_cast<int>(static_cast<long long>(waves) * r / ranges),
                                   static_cast<int>(static_cast<long long>(waves) * (r + 1) / ranges)};
    };
    const int threads = engine::threads_for_work(16.0 * waves * ngroup_, ranges);
    if (!(compact_ && images_made))
        engine::parallel_points(ranges, threads, [&](int rr, int) {
            const auto [first, last] = range(rr);
            OffLattice& fault = off[static_cast<std::size_t>(rr)];
            for (int ig = first; ig < last && fault.ig < 0; ++ig)
                for (int op = 1; op <= ngroup_ && fault.ig < 0; ++op) {
                    const int k = class_of(op);
                    // With shared translations only the image of each class is made.
                    if (compact_ && op != first_of(k)) continue;
                    const auto& g = pw.GPLW[static_cast<std::size_t>(ig)];
                    double gx = 0, gy = 0, gz = 0;
                    kernels::LIB_ROTVEC(g[0], g[1], g[2], gx, gy, gz, rot.d1(op), 2);
                    const std::size_t where = at(ig, k);
                    if (image_[where] < 0) {
                        const double gr[3] = {gx, gy, gz};
                        std::array<int, 3> m{};
                        for (int c = 0; c < 3 && fault.ig < 0; ++c) {
                            const auto& r = in.rbas[static_cast<std::size_t>(c)];
                            const double x = gr[0] * r[0] + gr[1] * r[1] + gr[2] * r[2];
                            m[static_cast<std::size_t>(c)] = static_cast<int>(x + (x >= 0 ? 0.5 : -0.5));
                            if (std::abs(m[static_cast<std::size_t>(c)] - x) >= 1e-4) fault = {ig, op, c, x, false};
                        }
                        if (fault.ig >= 0) break;
                        const int idx = pw.indg(m);
                        if (idx < 0) {
                            fault = {ig, op, 0, 0.0, true};
                            break;
                        }
                        image_[where] = idx;
                    }
                    if (compact_) continue;
                    const auto& t = in.trans[static_cast<std::size_t>(op - 1)];
                    const double arg = 2.0 * std::numbers::pi * (t[0] * gx + t[1] * gy + t[2] * gz);
                    // cos(±0) is 1 and sin(±0) the same zero, exactly.
                    const cplx phase = arg == 0.0 ? cplx(1.0, arg) : cplx(std::cos(arg), std::sin(arg));
                    // A class of one keeps its phase as it is (a sum begun at +0
                    // would lose the sign of a zero).
                    phases[where] = op == first_of(k) ? phase : phases[where] + phase;
                }
        });
    for (const OffLattice& f : off) {
        if (f.ig < 0) continue;
        if (f.unlisted) engine::TERMINATE("<TTRINT2>:: ERROR IN IPLWR");
        engine::stop_in(kRoutine,
                        {" Operation " + std::to_string(f.op) + " takes plane wave " + std::to_string(f.ig) +
                             " off the reciprocal lattice (coordinate " + std::to_string(f.c + 1) + " = " + std::to_string(f.x) +
                             ").",
                         " The symmetry data do not fit the lattice; the pseudo-density would lose charge."},
                        "<BND_SYMTOS>: ROTATED PLANE WAVE OFF THE LATTICE");
    }
    if (compact_) {
        wave_phase_.assign(static_cast<std::size_t>(nplw + 1), cplx{});
        engine::parallel_points(ranges, threads, [&](int rr, int) {
            const auto [first, last] = range(rr);
            for (int ig = first; ig < last; ++ig) {
                const auto& g = pw.GPLW[static_cast<std::size_t>(ig)];
                cplx sum{};
                for (const auto& d : shifts_) {
                    const double arg = 2.0 * std::numbers::pi * (d[0] * g[0] + d[1] * g[1] + d[2] * g[2]);
                    sum += cplx(std::cos(arg), std::sin(arg));
                }
                wave_phase_[static_cast<std::size_t>(ig)] = sum;
            }
        });
        return;
    }
    // Without translations every phase is 1 and only the sign of its zero
    // imaginary part is kept.
    if (std::all_of(phases.begin(), phases.end(), [](const cplx& p) { return p == cplx(1.0, 0.0); })) {
        negative_zero_.resize(n);
        for (std::size_t i = 0; i < n; ++i) negative_zero_[i] = std::signbit(phases[i].imag()) ? 1 : 0;
    } else {
        phase_ = std::move(phases);
    }
}

bool PlaneWaveImages::translations_repeat(const SymmetrisationInputs& in) {
    // A translation's coordinates along the lattice vectors (the rows of
    // rbas, as a plane wave's integer coordinates are its products with
    // them), reduced to [0, 1) and rounded far below any real translation:
    // translations that differ by a lattice vector give every plane wave
    // the same phase.
    // t = sum over k of f_k a_k with a_k the rows of rbas, so f is t times
    // the inverse of rbas: coordinate k is column k of the inverse dotted
    // with t.
    std::array<std::array<double, 3>, 3> inverse{};
    if (!inverse_of(in.rbas, inverse)) return false;
    std::array<std::array<double, 3>, 3> inv{};  // inv[k] . t = coordinate k
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t c = 0; c < 3; ++c) inv[k][c] = inverse[c][k];
    using Key = std::array<long long, 3>;
    const auto key = [&](const std::array<double, 3>& t) {
        Key q{};
        for (std::size_t k = 0; k < 3; ++k) {
            const double f = inv[k][0] * t[0] + inv[k][1] * t[1] + inv[k][2] * t[2];
            const long long scaled = std::llround((f - std::floor(f)) * 1e8);
            q[k] = scaled % 100000000;
        }
        return q;
    };
    std::vector<std::vector<Key>> sets(static_cast<std::size_t>(nclass_));
    for (int op = 1; op <= ngroup_; ++op)
        sets[static_cast<std::size_t>(class_of(op))].push_back(key(in.trans[static_cast<std::size_t>(op - 1)]));
    for (auto& set : sets) std::sort(set.begin(), set.end());
    for (const auto& set : sets)
        if (set != sets[0]) return false;
    shifts_.clear();
    for (int op = 1; op <= ngroup_; ++op)
        if (class_of(op) == 0) shifts_.push_back(in.trans[static_cast<std::size_t>(op - 1)]);
    return true;
}

cplx PlaneWaveImages::operation_phase(int ig, int op) const {
    const auto& g = gplw_[static_cast<std::size_t>(ig)];
    double gx = 0, gy = 0, gz = 0;
    kernels::LIB_ROTVEC(g[0], g[1], g[2], gx, gy, gz,
                        std::span<const cplx>(d1_).subspan(9 * static_cast<std::size_t>(op - 1), 9), 2);
    const auto& t = trans_[static_cast<std::size_t>(op - 1)];
    const double arg = 2.0 * std::numbers::pi * (t[0] * gx + t[1] * gy + t[2] * gz);
    return arg == 0.0 ? cplx(1.0, arg) : cplx(std::cos(arg), std::sin(arg));
}

cplx PlaneWaveImages::phase(int ig, int op) const {
    const int k = class_of(op);
    if (class_size_[static_cast<std::size_t>(k)] == 1) return class_phase(ig, k);
    return operation_phase(ig, op);
}

bool PlaneWaveImages::made_from(const SymmetrisationInputs& in) const {
    const Rotations rot(in, in.layout->nspin);
    const int nplw = in.layout->nplw;
    if (rot.ngroup() != ngroup_ || nplw + 1 != static_cast<int>(gplw_.size()) || in.trans != trans_ || in.rbas != rbas_ ||
        static_cast<int>(in.plane_waves->GPLW.size()) < nplw + 1)
        return false;
    if (!std::equal(gplw_.begin(), gplw_.end(), in.plane_waves->GPLW.begin())) return false;
    const int nspin = in.layout->nspin;
    std::size_t u = 0;
    for (int op = 1; op <= ngroup_; ++op) {
        const auto d = rot.d1(op);
        if (!std::equal(d.begin(), d.end(), d1_.begin() + 9 * (op - 1))) return false;
        if (in.group->irgrp(op) != irgrp_[static_cast<std::size_t>(op - 1)]) return false;
        for (int s1 = 1; s1 <= nspin; ++s1)
            for (int s2 = 1; s2 <= nspin; ++s2)
                if (u >= uspin_.size() || rot.uspin(s1, s2, op) != uspin_[u++]) return false;
    }
    return true;
}

bool PlaneWaveImages::made_for(const scfsetup::PlaneWaves& pw) const {
    return pw.NPLW + 1 == static_cast<int>(gplw_.size()) && pw.GPLW.size() >= gplw_.size() &&
           std::equal(gplw_.begin(), gplw_.end(), pw.GPLW.begin());
}

void BND_SYMTOS(int mode, BandPassArrays& a, const SymmetrisationInputs& in, BandArray<cplx>& rhopws) {
    const Rotations rot(in, in.layout->nspin);
    symmetrise_densities(mode, in, rot);
    if (mode != 2) symmetrise_forces(a, in, rot);
    if (in.layout->nplw < 0) return;
    std::unique_ptr<PlaneWaveImages> own;
    std::unique_ptr<PlaneWaveImages>& images = in.images ? *in.images : own;
    if (!images || !images->made_from(in)) images = std::make_unique<PlaneWaveImages>(in);
    symmetrise_pseudo_density(a, in, rot, *images, rhopws);
}

}  // namespace bands
