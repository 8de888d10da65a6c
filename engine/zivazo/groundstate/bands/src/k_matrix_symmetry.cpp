#include "bands/k_matrix_symmetry.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "kernels/specfun.h"
#include "numkernels/space_group.h"
#include "potpar/basis_positions.h"
#include "potpar/complex_product.h"

#include <algorithm>
#include <functional>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <string>

namespace bands {

namespace {

using cplx = KMatrixSymmetry::cplx;

// A rotated k-point that differs from k by a reciprocal lattice vector
// differs by integers in the lattice coordinates.
constexpr double kLatticeTolerance = 1e-8;
// The operations keep the overlap to rounding (1e-13 of its largest element
// in the examples).
constexpr double kOverlapTolerance = 1e-8;
// Two rotations of the table whose l = 1 blocks agree this closely are one
// rotation (their elements are sines and cosines of the cubic and hexagonal
// angles, rounded).
constexpr double kRotationTolerance = 1e-6;

// The l = 1 block of a rotation as it acts on the basis (row p, column m).
using Block3 = std::array<cplx, 9>;

Block3 product(const Block3& a, const Block3& b) {
    Block3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            cplx s = 0.0;
            for (int q = 0; q < 3; ++q) s += a[static_cast<std::size_t>(i + 3 * q)] * b[static_cast<std::size_t>(q + 3 * j)];
            c[static_cast<std::size_t>(i + 3 * j)] = s;
        }
    return c;
}

bool same(const Block3& a, const Block3& b) {
    for (std::size_t i = 0; i < 9; ++i)
        if (std::abs(a[i] - b[i]) > kRotationTolerance) return false;
    return true;
}

[[noreturn]] void overlap_not_kept(const lattice::Vec3& k, double moved) {
    engine::stop_in("BND_KMATS", {" The space group does not keep the overlap matrix at k = (" + std::to_string(k[0]) + ", " +
                                      std::to_string(k[1]) + ", " + std::to_string(k[2]) + "): its elements move by " +
                                      std::to_string(moved) + ".",
                                  " The operations do not fit the basis of the cell."});
}

// The square of the largest element's modulus.
double largest_norm(const std::vector<cplx>& m) {
    double size = 0.0;
    for (const cplx& v : m) size = std::max(size, std::norm(v));
    return size;
}

}  // namespace

KMatrixSymmetry::KMatrixSymmetry(const numkernels::SpaceGroup& group, const harmonics::RotationData& rotations,
                                 const lattice::Mat3& lattice, const potpar::BasisPositions& basis, int nspin)
    : group_(group), rot_(rotations), lattice_(lattice), basis_(basis), nspin_(nspin) {
    orbitals_.assign(static_cast<std::size_t>(basis.nlmto), {-1, -1, -1, 0});
    for (int k = 0; k < basis.nkap; ++k)
        for (int a = 0; a < basis.natom; ++a)
            for (int l = 0; (l + 1) * (l + 1) <= basis.nlm; ++l)
                for (int m = -l; m <= l; ++m) {
                    const int p = basis(l * (l + 1) + m, a, k, 0);
                    if (p < 0) continue;
                    if (l > rot_.lrotg) active_ = false;
                    orbitals_[static_cast<std::size_t>(p)] = {a, k, l, m};
                }
    if (rot_.U.empty() || group_.NGRP < 1) active_ = false;
}

// sum += U† m U for the order-n matrix m (column-major).  x is work space
// of n² elements.  The products without the check for a NaN result, which
// keeps the loops from running freely.  Each column of the sum is its own,
// formed in the same order whoever forms it: the columns go in fixed chunks,
// which the free threads of a batch of k-points take (on a 64-atom cell a
// boundary point's average is some ten such products of order 1152, which
// the point's thread otherwise did alone after the others had finished).
void KMatrixSymmetry::add_conjugate(const Operator& u, const cplx* m, cplx* sum, std::vector<cplx>& x, std::size_t n) {
    constexpr std::size_t kColumns = 64;
    if (u.monomial) {
        // One entry per column: (U† m U)(r, c) = conj(u_r) m(row_r, row_c) u_c.
        engine::parallel_column_chunks(n, kColumns, [&](std::size_t first, std::size_t count) {
            for (std::size_t c = first; c < first + count; ++c) {
                const cplx* mc = m + n * u.row[c];
                const cplx vc = u.value[c];
                cplx* sc = sum + n * c;
                for (std::size_t r = 0; r < n; ++r)
                    potpar::add_product(sc[r], potpar::product(std::conj(u.value[r]), mc[u.row[r]]), vc);
            }
        });
        return;
    }
    // x = m U, then sum += U† x; column c of the sum takes column c of x
    // alone.
    x.resize(n * n);
    cplx* const xd = x.data();
    engine::parallel_column_chunks(n, kColumns, [&](std::size_t first, std::size_t count) {
        for (std::size_t c = first; c < first + count; ++c) {
            cplx* xc = xd + n * c;
            std::fill_n(xc, n, cplx{});
            for (std::size_t i = u.first[c]; i < u.first[c + 1]; ++i) {
                const cplx* mc = m + n * u.row[i];
                const cplx v = u.value[i];
                for (std::size_t r = 0; r < n; ++r) potpar::add_product(xc[r], mc[r], v);
            }
            cplx* sc = sum + n * c;
            for (std::size_t r = 0; r < n; ++r) {
                cplx acc = 0.0;
                for (std::size_t i = u.first[r]; i < u.first[r + 1]; ++i)
                    potpar::add_product(acc, std::conj(u.value[i]), xc[u.row[i]]);
                sc[r] += acc;
            }
        }
    });
}

std::vector<int> KMatrixSymmetry::little_group(const lattice::Vec3& k, bool* boundary) const {
    std::vector<int> ops;
    if (boundary) *boundary = false;
    for (int g = 1; g <= group_.NGRP; ++g) {
        const auto d1 = rot_.u(group_.irgrp(g)).subspan(static_cast<std::size_t>(harmonics::lblock_offset(1)), 9);
        double mk[3];
        kernels::LIB_ROTVEC(k[0], k[1], k[2], mk[0], mk[1], mk[2], d1, 2);
        bool keeps = true, shifted = false;
        for (int i = 0; i < 3 && keeps; ++i) {
            double x = 0.0;
            for (int c = 0; c < 3; ++c) x += (mk[c] - k[static_cast<std::size_t>(c)]) * lattice_[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
            keeps = std::abs(x - std::round(x)) <= kLatticeTolerance;
            shifted = shifted || std::round(x) != 0.0;
        }
        if (!keeps) continue;
        ops.push_back(g);
        if (boundary && shifted) *boundary = true;
    }
    return ops;
}

void KMatrixSymmetry::make_operator(int g, const lattice::Vec3& k, Operator& u) const {
    const int nb = basis_.nlmto;
    const std::span<const cplx> blocks = rot_.u(group_.irgrp(g));
    u.first.assign(1, 0);
    u.row.clear();
    u.value.clear();
    u.monomial = true;
    for (int s = 0; s < nspin_; ++s)
        for (int p = 0; p < nb; ++p) {
            const Orbital& orb = orbitals_[static_cast<std::size_t>(p)];
            const int image = group_.ipatom(orb.atom + 1, g) - 1;
            const auto t = group_.rdc(orb.atom + 1, g);
            const double kt = k[0] * t[0] + k[1] * t[1] + k[2] * t[2];
            const cplx phase = std::exp(cplx(0.0, -2.0 * std::numbers::pi * kt));
            for (int mp = -orb.l; mp <= orb.l; ++mp) {
                const int r = basis_(orb.l * (orb.l + 1) + mp, image, orb.kappa, 0);
                // The stored blocks are those of the inverse rotation: D(R) = D(R⁻¹)†.
                const cplx d = std::conj(blocks[static_cast<std::size_t>(harmonics::lblock_index(orb.l, orb.m, mp))]);
                if (r < 0 || d == cplx{}) continue;
                u.row.push_back(static_cast<std::size_t>(r + s * nb));
                u.value.push_back(d * phase);
            }
            u.monomial = u.monomial && u.row.size() == u.first.back() + 1;
            u.first.push_back(u.row.size());
        }
}

std::vector<KMatrixSymmetry::cplx> KMatrixSymmetry::average_over_every_element(const lattice::Vec3& k,
                                                                               const std::vector<cplx>& m) const {
    const std::vector<int> ops = little_group(k);
    const std::size_t n = static_cast<std::size_t>(nspin_) * static_cast<std::size_t>(basis_.nlmto);
    std::vector<cplx> sum(n * n), x;
    Operator u;
    for (const int g : ops) {
        make_operator(g, k, u);
        add_conjugate(u, m.data(), sum.data(), x, n);
    }
    const double w = 1.0 / static_cast<double>(ops.size());
    for (cplx& v : sum) v *= w;
    return sum;
}

KMatrixSymmetry::Factors KMatrixSymmetry::factors(const std::vector<int>& ops) const {
    // The rotations of the little group, each with its first element, and
    // the l = 1 block by which each acts on the basis.
    Factors f;
    std::vector<int> representative;  // one element per rotation
    std::vector<int> rotation_of;     // per element of ops
    std::vector<Block3> block;
    std::vector<int> table_entry;
    for (const int g : ops) {
        const int h = group_.irgrp(g);
        auto found = std::find(table_entry.begin(), table_entry.end(), h);
        if (found == table_entry.end()) {
            table_entry.push_back(h);
            representative.push_back(g);
            const auto s = rot_.u(h).subspan(static_cast<std::size_t>(harmonics::lblock_offset(1)), 9);
            Block3 e{};
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q) e[static_cast<std::size_t>(p + 3 * q)] = std::conj(s[static_cast<std::size_t>(q + 3 * p)]);
            block.push_back(e);
            found = table_entry.end() - 1;
        }
        rotation_of.push_back(static_cast<int>(found - table_entry.begin()));
    }
    const std::size_t nq = block.size();
    Block3 one{};
    one[0] = one[4] = one[8] = 1.0;
    int identity = -1;
    for (std::size_t q = 0; q < nq; ++q)
        if (same(block[q], one)) identity = static_cast<int>(q);
    if (identity < 0) return {};
    // Every rotation comes with the same number of translations.
    for (std::size_t q = 0; q < nq; ++q)
        if (std::count(rotation_of.begin(), rotation_of.end(), static_cast<int>(q)) * static_cast<long>(nq) !=
            static_cast<long>(ops.size()))
            return {};
    // The translations, told apart by how they permute the atoms, and
    // their products as the operators on the basis multiply (atom a to
    // p2(a), then to p1(p2(a))).
    std::vector<int> translations;
    std::vector<std::vector<int>> permutation;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (rotation_of[i] != identity) continue;
        translations.push_back(ops[i]);
        std::vector<int> p(static_cast<std::size_t>(group_.natom));
        for (int a = 1; a <= group_.natom; ++a) p[static_cast<std::size_t>(a - 1)] = group_.ipatom(a, ops[i]) - 1;
        if (std::find(permutation.begin(), permutation.end(), p) != permutation.end()) return {};
        permutation.push_back(std::move(p));
    }
    const std::size_t nt = translations.size();
    int unmoved = -1;
    std::vector<int> times(nt * nt, -1);
    for (std::size_t a = 0; a < nt; ++a) {
        const std::vector<int>& pa = permutation[a];
        bool still = true;
        for (std::size_t i = 0; i < pa.size(); ++i) still = still && pa[i] == static_cast<int>(i);
        if (still) unmoved = static_cast<int>(a);
        for (std::size_t b = 0; b < nt; ++b) {
            std::vector<int> ab(pa.size());
            for (std::size_t i = 0; i < pa.size(); ++i) ab[i] = pa[static_cast<std::size_t>(permutation[b][i])];
            const auto c = std::find(permutation.begin(), permutation.end(), ab);
            if (c == permutation.end()) return {};
            times[a + nt * b] = static_cast<int>(c - permutation.begin());
        }
    }
    if (unmoved < 0) return {};
    Chain chain;
    if (!subgroup_chain(nt, unmoved, times, chain)) return {};
    for (const std::vector<int>& step : chain.steps) {
        f.steps.emplace_back();
        for (const int t : step) f.steps.back().push_back(translations[static_cast<std::size_t>(t)]);
    }
    for (const int t : chain.generators) f.generators.push_back(translations[static_cast<std::size_t>(t)]);
    // The rotations' products as the operators on the basis multiply.
    times.assign(nq * nq, -1);
    for (std::size_t a = 0; a < nq; ++a)
        for (std::size_t b = 0; b < nq; ++b) {
            const Block3 ab = product(block[a], block[b]);
            for (std::size_t c = 0; c < nq && times[a + nq * b] < 0; ++c)
                if (same(block[c], ab)) times[a + nq * b] = static_cast<int>(c);
            if (times[a + nq * b] < 0) return {};
        }
    if (!subgroup_chain(nq, identity, times, chain)) return {};
    for (const std::vector<int>& step : chain.steps) {
        f.steps.emplace_back();
        for (const int q : step) f.steps.back().push_back(representative[static_cast<std::size_t>(q)]);
    }
    for (const int q : chain.generators) f.generators.push_back(representative[static_cast<std::size_t>(q)]);
    f.valid = true;
    return f;
}

bool KMatrixSymmetry::subgroup_chain(std::size_t n, int identity, const std::vector<int>& times, Chain& chain) {
    chain = {};
    const auto mul = [&](int a, int b) { return times[static_cast<std::size_t>(a) + n * static_cast<std::size_t>(b)]; };
    // The subgroup generated by `gens`.
    const auto generated = [&](const std::vector<int>& gens) {
        std::vector<int> members{identity};
        std::vector<char> in(n, 0);
        in[static_cast<std::size_t>(identity)] = 1;
        for (std::size_t i = 0; i < members.size(); ++i)
            for (const int s : gens) {
                const int p = mul(members[i], s);
                if (in[static_cast<std::size_t>(p)]) continue;
                in[static_cast<std::size_t>(p)] = 1;
                members.push_back(p);
            }
        return members;
    };
    // {1} = S_0 ⊂ S_1 ⊂ ... ⊂ S_m, each step adding the element that makes
    // the next subgroup smallest, so that the sum of the indices
    // [S_(i+1) : S_i] (the conjugations made) stays small.
    std::vector<int> gens, sub{identity};
    while (sub.size() < n) {
        std::vector<int> best;
        int chosen = -1;
        for (int x = 0; x < static_cast<int>(n); ++x) {
            if (std::find(sub.begin(), sub.end(), x) != sub.end()) continue;
            std::vector<int> g = gens;
            g.push_back(x);
            std::vector<int> next = generated(g);
            if (chosen < 0 || next.size() < best.size()) {
                chosen = x;
                best = std::move(next);
            }
        }
        // The right cosets S_i c of the larger subgroup, one element each;
        // S_i itself stands for its own coset.
        std::vector<char> covered(n, 0);
        for (const int s : sub) covered[static_cast<std::size_t>(s)] = 1;
        std::vector<int> step;
        for (const int c : best) {
            if (covered[static_cast<std::size_t>(c)]) continue;
            step.push_back(c);
            for (const int s : sub) covered[static_cast<std::size_t>(mul(s, c))] = 1;
        }
        if (step.size() * sub.size() + sub.size() != best.size()) return false;
        gens.push_back(chosen);
        chain.generators.push_back(chosen);
        chain.steps.push_back(std::move(step));
        sub = std::move(best);
    }
    return true;
}

void KMatrixSymmetry::apply(const lattice::Vec3& k, std::vector<cplx>& h, const std::vector<cplx>& o) const {
    apply(k, h, o, work_);
}

void KMatrixSymmetry::apply(const lattice::Vec3& k, std::vector<cplx>& h, const std::vector<cplx>& o,
                            Work& work) const {
    if (!active_) return;
    // Where every operation takes k to itself, not to k + K, the plane-wave
    // sets and the Taylor phases are kept by the little group, and so are the
    // matrices (to 1e-12 of their largest element): only points on the zone
    // boundary are averaged.
    bool boundary = false;
    const std::vector<int> ops = little_group(k, &boundary);
    if (!boundary) return;
    const std::size_t n = static_cast<std::size_t>(nspin_) * static_cast<std::size_t>(basis_.nlmto);
    const Factors f = factors(ops);
    if (!f.valid) {
        // Rotations that do not close as the l = 1 blocks multiply: the
        // average element by element, with its check of the overlap.
        const std::vector<cplx> sum_o = average_over_every_element(k, o);
        double moved = 0.0;
        for (std::size_t i = 0; i < n * n; ++i) moved = std::max(moved, std::norm(sum_o[i] - o[i]));
        if (moved > kOverlapTolerance * kOverlapTolerance * largest_norm(o)) overlap_not_kept(k, std::sqrt(moved));
        h = average_over_every_element(k, h);
        return;
    }
    std::vector<cplx>& sum = work.sum;
    sum.resize(n * n);
    // The overlap has no part that breaks the symmetry: the operations must
    // keep it.  If they do not, they do not belong to this basis, and an
    // average would mix unrelated orbitals.  The group keeps it when its
    // generators do: the translations and the rotations the chain adds.
    double moved = 0.0;  // squared
    // The element-wise passes over the matrices go a fixed chunk of columns
    // at a time, side by side where threads are free (a maximum and a
    // scaling do not depend on the split).
    constexpr std::size_t kColumns = 64;
    const auto by_columns = [n](const std::function<void(std::size_t i0, std::size_t i1)>& pass) {
        engine::parallel_column_chunks(n, kColumns, [&](std::size_t first, std::size_t count) { pass(n * first, n * (first + count)); });
    };
    std::vector<double> chunk_moved((n + kColumns - 1) / kColumns);
    auto check = [&](int g) {
        make_operator(g, k, work.op);
        by_columns([&](std::size_t i0, std::size_t i1) {
            std::fill(sum.begin() + static_cast<std::ptrdiff_t>(i0), sum.begin() + static_cast<std::ptrdiff_t>(i1), cplx{});
        });
        add_conjugate(work.op, o.data(), sum.data(), work.x, n);
        std::fill(chunk_moved.begin(), chunk_moved.end(), 0.0);
        by_columns([&](std::size_t i0, std::size_t i1) {
            double m = 0.0;
            for (std::size_t i = i0; i < i1; ++i) m = std::max(m, std::norm(sum[i] - o[i]));
            chunk_moved[i0 / (n * kColumns)] = m;
        });
        for (const double m : chunk_moved) moved = std::max(moved, m);
    };
    for (const int g : f.generators) check(g);
    double largest = 0.0;  // squared, as largest_norm gives it
    std::fill(chunk_moved.begin(), chunk_moved.end(), 0.0);
    by_columns([&](std::size_t i0, std::size_t i1) {
        double m = 0.0;
        for (std::size_t i = i0; i < i1; ++i) m = std::max(m, std::norm(o[i]));
        chunk_moved[i0 / (n * kColumns)] = m;
    });
    for (const double m : chunk_moved) largest = std::max(largest, m);
    if (moved > kOverlapTolerance * kOverlapTolerance * largest) overlap_not_kept(k, std::sqrt(moved));
    // A group average factorises over a subgroup and the cosets: when every
    // element is b·a, b in B and a one of a set A of representatives of the
    // cosets B·a, the average over the group is the average over A of
    // a† (average over B of b† H b) a.  The translations are a normal
    // subgroup (each takes atoms to atoms with the phases of k), averaged
    // along a chain of their subgroups; the average over them is kept by
    // every element of a rotation's coset, so one element per rotation
    // serves, and the rotations are averaged along a chain of subgroups
    // too, one coset representative at a time.
    for (const std::vector<int>& step : f.steps) {
        by_columns([&](std::size_t i0, std::size_t i1) {
            std::copy(h.begin() + static_cast<std::ptrdiff_t>(i0), h.begin() + static_cast<std::ptrdiff_t>(i1),
                      sum.begin() + static_cast<std::ptrdiff_t>(i0));
        });
        for (const int g : step) {
            make_operator(g, k, work.op);
            add_conjugate(work.op, h.data(), sum.data(), work.x, n);
        }
        const double w = 1.0 / static_cast<double>(step.size() + 1);
        by_columns([&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) h[i] = sum[i] * w;
        });
    }
}

std::size_t KMatrixSymmetry::Work::bytes() const {
    return sizeof(cplx) * (sum.capacity() + x.capacity() + op.value.capacity()) +
           sizeof(std::size_t) * (op.first.capacity() + op.row.capacity());
}

std::size_t KMatrixSymmetry::bytes() const { return work_.bytes(); }

}  // namespace bands
