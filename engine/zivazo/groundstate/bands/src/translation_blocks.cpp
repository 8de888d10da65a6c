#include "bands/translation_blocks.h"

#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"
#include "numlib/eigen_herm.h"
#include "potpar/basis_positions.h"

#include "engine/k_point_threads.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace bands {

namespace {

using cplx = TranslationBlocks::cplx;

// The matrices commute with the translations to rounding (1e-15 of their
// largest element in the examples); a misfit above this is no rounding.
constexpr double kCommuteTolerance = 1e-12;

// Sets of weights tried for the combination whose eigenvectors are the
// translations' common ones.
constexpr int kWeightSets = 3;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// a b and conj(a) b written out: the library's complex product checks for
// infinities and NaNs on every call, which the loops below cannot afford.
cplx times(const cplx& a, const cplx& b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
cplx conj_times(const cplx& a, const cplx& b) {
    return {a.real() * b.real() + a.imag() * b.imag(), a.real() * b.imag() - a.imag() * b.real()};
}

}  // namespace

bool identity_rotation(const harmonics::RotationData& rot, int h) {
    if (rot.lrotg < 1 || h < 1 || rot.U.size() < static_cast<std::size_t>(rot.nlmbg()) * static_cast<std::size_t>(h)) return false;
    const std::span<const cplx> d = rot.u(h).subspan(static_cast<std::size_t>(harmonics::lblock_offset(1)), 9);
    for (std::size_t i = 0; i < 9; ++i)
        if (std::abs(d[i] - (i % 4 == 0 ? 1.0 : 0.0)) > 1e-10) return false;
    return true;
}

TranslationBlocks::TranslationBlocks(const numkernels::SpaceGroup& group, const harmonics::RotationData& rotations,
                                     const potpar::BasisPositions& basis)
    : n_(basis.nlmto) {
    const int natom = basis.natom;
    std::vector<int> orbital_L(at(n_), -1), kappa(at(n_), -1);
    atom_of_.assign(at(n_), -1);
    for (int k = 0; k < basis.nkap; ++k)
        for (int a = 0; a < natom; ++a)
            for (int L = 0; L < basis.nlm; ++L) {
                const int p = basis(L, a, k, 0);
                if (p < 0) continue;
                atom_of_[at(p)] = a, orbital_L[at(p)] = L, kappa[at(p)] = k;
            }
    // A group without the atom maps of its elements (or made for other
    // atoms) names no translation.
    const auto elements = static_cast<std::size_t>(std::max(group.NGRP, 0));
    if (group.natom != natom || group.IRGRP.size() < elements || group.IPATOM.size() < at(natom) * elements ||
        group.RDC.size() < 3 * at(natom) * elements)
        return;
    for (int g = 1; g <= group.NGRP; ++g) {
        if (!identity_rotation(rotations, group.irgrp(g))) continue;
        Translation t;
        bool identity = true;
        for (int a = 0; a < natom; ++a) {
            t.image.push_back(group.ipatom(a + 1, g) - 1);
            const auto r = group.rdc(a + 1, g);
            t.shift.push_back({r[0], r[1], r[2]});
            if (t.image.back() < 0 || t.image.back() >= natom) return;
            identity = identity && t.image.back() == a;
        }
        if (identity) continue;
        for (int p = 0; p < n_; ++p) {
            const int q = basis(orbital_L[at(p)], t.image[at(atom_of_[at(p)])], kappa[at(p)], 0);
            if (q < 0) return;  // an image atom without the orbital: not this basis
            t.moved.push_back(q);
        }
        translations_.push_back(std::move(t));
    }
    // Generators: each translation outside the group made by the ones
    // before (as atom permutations, which tell translations apart).
    std::vector<std::vector<int>> made{std::vector<int>(at(natom))};
    std::iota(made[0].begin(), made[0].end(), 0);
    for (std::size_t g = 0; g < translations_.size(); ++g) {
        if (std::find(made.begin(), made.end(), translations_[g].image) != made.end()) continue;
        generators_.push_back(g);
        made.push_back(translations_[g].image);
        for (bool grown = true; grown;) {
            grown = false;
            for (std::size_t i = 0; i < made.size(); ++i)
                for (std::size_t j = 0; j < made.size(); ++j) {
                    std::vector<int> product(at(natom));
                    for (int a = 0; a < natom; ++a) product[at(a)] = made[i][at(made[j][at(a)])];
                    if (std::find(made.begin(), made.end(), product) != made.end()) continue;
                    made.push_back(std::move(product));
                    grown = true;
                }
        }
    }
    // The orbits of the atoms, and the rows of each orbital on them.
    std::vector<bool> placed(at(natom), false);
    for (int a = 0; a < natom && !translations_.empty(); ++a) {
        if (placed[at(a)]) continue;
        std::vector<int> orbit{a};
        placed[at(a)] = true;
        for (const Translation& t : translations_)
            if (!placed[at(t.image[at(a)])]) {
                orbit.push_back(t.image[at(a)]);
                placed[at(t.image[at(a)])] = true;
            }
        std::vector<int> rows;
        for (int p = 0; p < n_; ++p) {
            if (atom_of_[at(p)] != a) continue;
            for (int b : orbit) {
                const int q = basis(orbital_L[at(p)], b, kappa[at(p)], 0);
                if (q < 0) {
                    translations_.clear();
                    return;
                }
                rows.push_back(q);
            }
        }
        orbits_.push_back(std::move(orbit));
        orbital_rows_.push_back(std::move(rows));
    }
}

std::size_t TranslationBlocks::Work::bytes() const {
    return sizeof(cplx) * h.capacity();
}

std::size_t TranslationBlocks::bytes() const { return work_.bytes(); }

bool TranslationBlocks::solve(const lattice::Vec3& k, std::span<const cplx> h, std::span<const cplx> o,
                              std::span<double> e, std::span<cplx> z, engine::MemoryBook* memory, int& fallbk) const {
    return solve(k, h, o, e, z, memory, fallbk, work_);
}

bool TranslationBlocks::solve(const lattice::Vec3& k, std::span<const cplx> h, std::span<const cplx> o,
                              std::span<double> e, std::span<cplx> z, engine::MemoryBook* memory, int& fallbk,
                              Work& work) const {
    std::vector<cplx>& block_h = work.h;
    if (translations_.empty() || n_ < 1) return false;
    const auto n = at(n_);
    const std::size_t nt = translations_.size();
    // exp(−ik·T_a) of each translation and atom.
    std::vector<std::vector<cplx>> phase(nt);
    for (std::size_t g = 0; g < nt; ++g)
        for (const lattice::Vec3& t : translations_[g].shift)
            phase[g].push_back(std::polar(1.0, -2.0 * std::numbers::pi * (k[0] * t[0] + k[1] * t[1] + k[2] * t[2])));

    // P† X P = X for the generators: (P† X P)(p, q) = conj(ph_p) X(p', q') ph_q,
    // on and below the diagonal (both sides are Hermitian).
    // Both passes go a fixed chunk of columns at a time, side by side where
    // threads are free: a maximum and a yes or no do not depend on the split.
    constexpr std::size_t kCheckColumns = 64;
    const std::size_t chunks = (n + kCheckColumns - 1) / kCheckColumns;
    std::vector<double> chunk_largest(chunks);
    std::vector<char> chunk_kept(chunks);
    std::vector<std::vector<cplx>> ph(generators_.size(), std::vector<cplx>(n));
    for (std::size_t i = 0; i < generators_.size(); ++i)
        for (std::size_t p = 0; p < n; ++p) ph[i][p] = phase[generators_[i]][at(atom_of_[p])];
    for (const std::span<const cplx> x : {h, o}) {
        engine::parallel_column_chunks(n, kCheckColumns, [&](std::size_t first, std::size_t count) {
            double largest = 0.0;
            for (std::size_t i = n * first; i < n * (first + count); ++i)
                largest = std::max({largest, std::abs(x[i].real()), std::abs(x[i].imag())});
            chunk_largest[first / kCheckColumns] = largest;
        });
        const double tol = kCommuteTolerance * *std::max_element(chunk_largest.begin(), chunk_largest.end());
        engine::parallel_column_chunks(n, kCheckColumns, [&](std::size_t first, std::size_t count) {
            bool kept = true;
            for (std::size_t i = 0; i < generators_.size() && kept; ++i) {
                const Translation& t = translations_[generators_[i]];
                const std::vector<cplx>& phg = ph[i];
                for (std::size_t q = first; q < first + count && kept; ++q) {
                    const cplx* xq = x.data() + n * at(t.moved[q]);
                    const cplx* x0 = x.data() + n * q;
                    for (std::size_t p = q; p < n; ++p) {
                        const cplx d = times(conj_times(phg[p], xq[at(t.moved[p])]), phg[q]) - x0[p];
                        if (std::abs(d.real()) > tol || std::abs(d.imag()) > tol) {
                            kept = false;
                            break;
                        }
                    }
                }
            }
            chunk_kept[first / kCheckColumns] = kept ? 1 : 0;
        });
        if (std::find(chunk_kept.begin(), chunk_kept.end(), 0) != chunk_kept.end()) return false;
    }

    // Per orbit the common eigenvectors of the translations: those of a
    // Hermitian combination of them with unequal complex weights, whose
    // eigenvalues part every two characters.  Each vector's character is the
    // list of its eigenvalues under the translations.
    struct Vector {
        std::size_t orbit;
        std::vector<cplx> v, character;
    };
    std::vector<Vector> vectors;
    for (std::size_t orb = 0; orb < orbits_.size(); ++orb) {
        const std::vector<int>& atoms = orbits_[orb];
        const std::size_t s = atoms.size();
        std::vector<int> index(at(*std::max_element(atoms.begin(), atoms.end()) + 1), -1);
        for (std::size_t i = 0; i < s; ++i) index[at(atoms[i])] = static_cast<int>(i);
        // A_g(i', i) = phase of atom i, i' its image.
        auto apply = [&](std::size_t g, const std::vector<cplx>& v) {
            std::vector<cplx> w(s);
            for (std::size_t i = 0; i < s; ++i)
                w[at(index[at(translations_[g].image[at(atoms[i])])])] += phase[g][at(atoms[i])] * v[i];
            return w;
        };
        // The weights are fixed, so every run splits alike; a set whose
        // eigenvalues happen to come too close at this k-point (two
        // characters whose weighted sums nearly agree) is followed by
        // another before the split is given up.
        std::vector<cplx> id;
        std::vector<double> ev(s);
        bool parted = false;
        for (int attempt = 0; attempt < kWeightSets && !parted; ++attempt) {
            std::vector<cplx> b(s * s);
            id.assign(s * s, cplx{});
            double weights = 0.0;
            const double turn = 1.7 + 0.61 * static_cast<double>(attempt);
            for (std::size_t g = 0; g < nt; ++g) {
                const cplx c = std::polar(1.0 + 0.25 * static_cast<double>(g), 0.9 + turn * static_cast<double>(g));
                weights += 2.0 * std::abs(c);
                for (std::size_t i = 0; i < s; ++i) {
                    const std::size_t j = at(index[at(translations_[g].image[at(atoms[i])])]);
                    const cplx a = c * phase[g][at(atoms[i])];  // c A_g at (j, i), and its adjoint at (i, j)
                    b[j + s * i] += a;
                    b[i + s * j] += std::conj(a);
                }
            }
            for (std::size_t i = 0; i < s; ++i) id[i + s * i] = 1.0;
            int fb = 0;
            if (numlib::LIB_EIGEN1C(static_cast<int>(s), b, id, ev, 1, 1, 1, fb, 0, 1e-7, nullptr, -1) != numlib::kEigOk ||
                fb != 0)
                return false;
            parted = true;
            for (std::size_t i = 0; i + 1 < s && parted; ++i) parted = ev[i + 1] - ev[i] >= 1e-6 * weights;
        }
        if (!parted) return false;
        for (std::size_t c = 0; c < s; ++c) {
            Vector vec{orb, std::vector<cplx>(id.begin() + static_cast<std::ptrdiff_t>(s * c),
                                              id.begin() + static_cast<std::ptrdiff_t>(s * (c + 1))),
                       {}};
            for (std::size_t g = 0; g < nt; ++g) {
                const std::vector<cplx> w = apply(g, vec.v);
                cplx lambda{};
                for (std::size_t i = 0; i < s; ++i) lambda += std::conj(vec.v[i]) * w[i];
                for (std::size_t i = 0; i < s; ++i)
                    if (std::abs(w[i] - lambda * vec.v[i]) > 1e-9) return false;
                vec.character.push_back(lambda);
            }
            vectors.push_back(std::move(vec));
        }
    }
    // The characters, and the vectors of each.
    std::vector<std::vector<std::size_t>> classes;
    for (std::size_t x = 0; x < vectors.size(); ++x) {
        bool found = false;
        for (auto& cl : classes) {
            const std::vector<cplx>& c0 = vectors[cl.front()].character;
            bool same = true;
            for (std::size_t g = 0; g < nt && same; ++g) same = std::abs(vectors[x].character[g] - c0[g]) <= 1e-6;
            if (same) {
                cl.push_back(x);
                found = true;
                break;
            }
        }
        if (!found) classes.push_back({x});
    }

    // Each block: the columns U_c (orbit vector times an orbital of the
    // orbit), H_c = U_c† H U_c and O_c likewise, solved whole.
    struct Eigenpair {
        double e;
        std::size_t block, column;
    };
    std::vector<Eigenpair> pairs;
    struct Block {
        std::vector<std::vector<int>> rows;
        std::vector<std::vector<cplx>> values;
        std::vector<cplx> z;
    };
    std::vector<Block> blocks(classes.size());
    for (std::size_t c = 0; c < classes.size(); ++c) {
        Block& bl = blocks[c];
        for (std::size_t x : classes[c]) {
            const Vector& vec = vectors[x];
            const std::size_t s = orbits_[vec.orbit].size();
            const std::vector<int>& rows = orbital_rows_[vec.orbit];
            for (std::size_t j = 0; j * s < rows.size(); ++j) {
                bl.rows.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(j * s),
                                     rows.begin() + static_cast<std::ptrdiff_t>((j + 1) * s));
                bl.values.push_back(vec.v);
            }
        }
    }
    // The blocks are solved side by side where threads are free (each into
    // its own arrays); their eigenpairs are then taken in block order.
    std::vector<std::vector<double>> block_e(blocks.size());
    std::vector<char> failed(blocks.size(), 0), fell_back(blocks.size(), 0);
    const auto solve_block = [&](std::size_t c, std::vector<cplx>& bh) {
        Block& bl = blocks[c];
        const std::size_t m = bl.rows.size();
        if (m == 0) return;
        // Each term of U_c† X U_c with a bra row on another atom of the
        // orbit is one with the row on its first atom (X commutes with the
        // translations and each column of U_c is a common eigenvector):
        //   X_c(x, y) = s conj(u_x(0)) sum_j u_y(j) X(row_x(0), row_y(j)),
        // the work of one row of atoms instead of all of them.  The overlap
        // block becomes the block's vectors.
        bh.assign(m * m, cplx{});
        bl.z.assign(m * m, cplx{});
        for (int which = 0; which < 2; ++which) {
            const std::span<const cplx> x = which == 0 ? h : o;
            std::vector<cplx>& to = which == 0 ? bh : bl.z;
            for (std::size_t y = 0; y < m; ++y)
                for (std::size_t xx = 0; xx < m; ++xx) {
                    const auto r = at(bl.rows[xx][0]);
                    cplx sum{};
                    for (std::size_t j = 0; j < bl.rows[y].size(); ++j) sum += times(bl.values[y][j], x[r + n * at(bl.rows[y][j])]);
                    to[xx + m * y] = static_cast<double>(bl.rows[xx].size()) * conj_times(bl.values[xx][0], sum);
                }
        }
        block_e[c].resize(m);
        int fb = 0;
        if (numlib::LIB_EIGEN1C(static_cast<int>(m), bh, bl.z, block_e[c], 1, 1, 1, fb, 0, 1e-7, memory, -1) !=
            numlib::kEigOk) {
            failed[c] = 1;
            return;
        }
        fell_back[c] = fb != 0 ? 1 : 0;
    };
    if (memory) {
        // The book is the calling thread's: the blocks in order there.
        for (std::size_t c = 0; c < blocks.size(); ++c) solve_block(c, block_h);
    } else {
        engine::parallel_blocks(static_cast<int>(blocks.size()), [&](int c) {
            std::vector<cplx> bh;
            solve_block(static_cast<std::size_t>(c), bh);
        });
    }
    for (std::size_t c = 0; c < blocks.size(); ++c) {
        if (failed[c]) return false;
        if (fell_back[c]) fallbk = 1;
        for (std::size_t j = 0; j < block_e[c].size(); ++j) pairs.push_back({block_e[c][j], c, j});
    }
    if (pairs.size() != n) return false;
    std::stable_sort(pairs.begin(), pairs.end(), [](const Eigenpair& a, const Eigenpair& b) { return a.e < b.e; });
    for (std::size_t j = 0; j < n; ++j) e[j] = pairs[j].e;
    // Each vector is a column of its own.
    constexpr std::size_t kVectorColumns = 32;
    engine::parallel_column_chunks(n, kVectorColumns, [&](std::size_t first, std::size_t count) {
        std::fill_n(z.begin() + static_cast<std::ptrdiff_t>(n * first), n * count, cplx{});
        for (std::size_t j = first; j < first + count; ++j) {
            const Eigenpair& pr = pairs[j];
            const Block& bl = blocks[pr.block];
            const std::size_t m = bl.rows.size();
            cplx* zj = z.data() + n * j;
            for (std::size_t x = 0; x < m; ++x) {
                const cplx w = bl.z[x + m * pr.column];
                for (std::size_t i = 0; i < bl.rows[x].size(); ++i) zj[at(bl.rows[x][i])] += times(bl.values[x][i], w);
            }
        }
    });
    return true;
}

}  // namespace bands
