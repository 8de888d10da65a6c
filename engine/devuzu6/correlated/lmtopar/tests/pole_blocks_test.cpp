// The pole states of a rational self-energy in the LMTO k-matrix.
//
// A single s band eps coupled to one pole at the chemical potential mu with
// V = W = U/2 (the Hubbard-I self-energy of the half-filled shell, U^2 / 4z)
// through the projection c = h - S t q of the LMTO orbital on phi: the
// pencil's two eigenvalues are the Hubbard bands
//   E+- = (eps + mu)/2 +- sqrt(((eps - mu)/2)^2 + |c|^2 U^2 / 4),
// which at mu = 0 is the closed form (eps +- sqrt(eps^2 + |c|^2 U^2))/2.
// With the heads 1 and no tails the blocks must be those of the
// tight-binding pass (FTB_RATBLK), whose numbering, spin pairs and storage
// factors come from its own description; any couplings, also
// non-symmetric ones, must then agree element by element.
#include "lmtopar/pole_blocks.h"

#include "harmonics/lblock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Pole tables [pole][atom] of level, scale, right and left couplings.
struct PoleTables {
    std::vector<std::vector<impurity::AtomSlice>> P, O, V, W;
    PoleTables(int npol, const std::vector<int>& lmaxb) {
        for (auto* t : {&P, &O, &V, &W}) {
            t->resize(at(npol));
            for (auto& poles : *t)
                for (int lm : lmaxb) poles.emplace_back(harmonics::lblock_length(std::max(lm, 0)));
        }
    }
    RationalSigma sigma() const {
        auto pick = [](const std::vector<std::vector<impurity::AtomSlice>>& t) {
            return [&t](int p, int a) -> const impurity::AtomSlice& { return t[at(p - 1)][at(a - 1)]; };
        };
        return {pick(P), pick(O), pick(V), pick(W)};
    }
};

PassSettings s_band(int nspin) {
    PassSettings p;
    p.natom = 1;
    p.nspin = nspin;
    p.nbas = 1;
    p.scheme = 4;
    p.atom_sort = {1};
    p.sort_lmaxb = {0};
    p.sort_lmaxt = {0};
    p.basis_channel = [](int l, int, int) { return l == 0; };
    p.correlated_atom = {1};
    p.correlated_shell = [](int l, int) { return l == 0; };
    p.npol = [](int, int) { return 1; };
    return p;
}

TEST(PoleBlocks, OnePoleGivesTheTwoHubbardBandsOfTheProjectedOrbital) {
    struct Case {
        double eps, U, mu;
        cplx head, tail, sk;
        double q;
    };
    const Case cases[] = {
        {0.3, 0.8, 0.0, 1.0, 0.0, 0.0, 1.0},                              // heads only: (e +- sqrt(e^2 + U^2))/2
        {-0.25, 0.5, 0.0, cplx(0.7, 0.2), cplx(0.3, -0.4), cplx(0.6, 0.5), 0.8},  // tails of the own site
        {0.1, 1.2, 0.35, cplx(-0.9, 0.1), cplx(0.2, 0.2), cplx(-0.3, 1.1), 1.3},  // pole off the origin
    };
    for (const Case& c : cases) {
        for (int nspin : {1, 2}) {
            SCOPED_TRACE("eps " + std::to_string(c.eps) + " nspin " + std::to_string(nspin));
            const PassSettings s = s_band(nspin);
            const PassLayout layout(s);
            ASSERT_EQ(layout.nextra(), 1);
            PoleTables t(1, {0});
            // Spin 2 sees the double interaction, so a swapped spin shows.
            for (int sp = 1; sp <= nspin; ++sp) {
                const double u = sp * c.U;
                t.P[0][0](0, sp, 1) = 0.0;
                t.O[0][0](0, sp, 1) = 1.0;
                t.V[0][0](0, sp, 1) = 0.5 * u;
                t.W[0][0](0, sp, 1) = 0.5 * u;
            }
            PartialWaveCoefficients phi;
            phi.head = [&](int, int, int, int spin) { return spin == 1 ? c.head : 2.0 * c.head; };
            phi.tail = [&](int, int, int, int spin) { return spin == 1 ? c.tail : 2.0 * c.tail; };
            phi.tail_scale = [&](int, int) { return c.q; };
            const StructureConstants sk = [&](int, int, int, int, int) { return c.sk; };
            const KMatrixShape shape{nspin, 1, 1, 1};
            const int m = shape.order();
            KPointMatrices km{std::vector<cplx>(at(m * m)), std::vector<cplx>(at(m * m))};
            for (int sp = 1; sp <= nspin; ++sp) {
                const int r = (sp - 1) * 2;
                km.k[at(r + m * r)] = c.eps;
                km.o[at(r + m * r)] = 1.0;
            }
            VUR_MATLMT(s, layout, phi, sk, t.sigma(), c.mu, km);
            const PencilPoles poles = decompose_pencil(shape, km, 1, 0);
            for (int sp = 1; sp <= nspin; ++sp) {
                const cplx proj = (sp == 1 ? 1.0 : 2.0) * (c.head - c.sk * c.tail * c.q);
                const double u = sp * c.U, mid = 0.5 * (c.eps + c.mu),
                             root = std::sqrt(0.25 * (c.eps - c.mu) * (c.eps - c.mu) + std::norm(proj) * u * u / 4.0);
                std::vector<double> got;
                for (int i = 1; i <= 2; ++i) {
                    const cplx e = poles.e[at(nspin * (i - 1) + sp - 1)];
                    EXPECT_NEAR(e.imag(), 0.0, 1e-12);
                    got.push_back(e.real());
                }
                std::sort(got.begin(), got.end());
                EXPECT_NEAR(got[0], mid - root, 1e-12) << "spin " << sp;
                EXPECT_NEAR(got[1], mid + root, 1e-12) << "spin " << sp;
            }
        }
    }
}

// A p shell on atom 1 (poles 2) and an s shell on atom 2 (pole 1) beside
// uncorrelated s orbitals; random couplings, levels and scales in every
// spin and orbit set.
PassSettings two_atoms(int nspin, int norbs) {
    PassSettings p;
    p.natom = 2;
    p.nspin = nspin;
    p.norbs = norbs;
    p.nbas = 5;
    p.scheme = 4;
    p.atom_sort = {1, 2};
    p.sort_lmaxb = {1, 0};
    p.sort_lmaxt = {1, 0};
    p.basis_channel = [](int, int, int tail) { return tail == 1; };
    p.correlated_atom = {1, 1};
    p.correlated_shell = [](int l, int atom) { return atom == 1 ? l == 1 : l == 0; };
    p.npol = [](int l, int atom) { return atom == 1 && l == 1 ? 2 : atom == 2 ? 1 : 0; };
    return p;
}

void fill_random(PoleTables& t, std::mt19937& gen) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (auto* table : {&t.P, &t.O, &t.V, &t.W})
        for (auto& poles : *table)
            for (auto& slice : poles)
                for (cplx& x : slice.data()) x = cplx(u(gen), u(gen));
}

TEST(PoleBlocks, HeadsWithoutTailsGiveTheTightBindingBlocks) {
    std::mt19937 gen(71);
    for (const auto& [nspin, norbs] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}}) {
        SCOPED_TRACE("nspin " + std::to_string(nspin) + " norbs " + std::to_string(norbs));
        const PassSettings s = two_atoms(nspin, norbs);
        const PassLayout layout(s);
        ASSERT_EQ(layout.nextra(), 3 * 2 + 1);
        PoleTables t(2, {1, 0});
        fill_random(t, gen);
        const int m = layout.order();
        // The LMTO blocks hold markers that neither routine may touch; the
        // tight-binding pass leaves the couplings between a pole state and
        // the orbitals of other channels as they were (zero).
        KPointMatrices tb{std::vector<cplx>(at(m * m)), std::vector<cplx>(at(m * m))};
        const int block = s.nbas + layout.nextra();
        for (int c = 0; c < m; ++c)
            for (int r = 0; r < m; ++r) {
                if (r % block >= s.nbas || c % block >= s.nbas) continue;
                tb.k[at(r + m * c)] = cplx(r, c);
                tb.o[at(r + m * c)] = cplx(c, -r);
            }
        KPointMatrices lmto = tb;
        FTB_RATBLK(s, layout, t.sigma(), 0.37, tb);
        PartialWaveCoefficients phi;
        phi.head = [](int, int, int, int) { return cplx(1.0); };
        phi.tail = [](int, int, int, int) { return cplx(0.3, 0.1); };
        phi.tail_scale = [](int, int) { return 1.0; };
        const StructureConstants none = [](int, int, int, int, int) { return cplx{}; };
        VUR_MATLMT(s, layout, phi, none, t.sigma(), 0.37, lmto);
        int differ = 0;
        for (std::size_t i = 0; i < tb.k.size(); ++i) {
            if (std::abs(tb.k[i] - lmto.k[i]) > 1e-14 && differ++ < 5) ADD_FAILURE() << "K element " << i;
            if (std::abs(tb.o[i] - lmto.o[i]) > 1e-14 && differ++ < 5) ADD_FAILURE() << "O element " << i;
        }
        EXPECT_EQ(differ, 0);
    }
}

// A dense complex matrix, column by column, and the solution of A X = B
// by Gaussian elimination with partial pivoting (B overwritten by X).
struct Dense {
    int n = 0;
    std::vector<cplx> a;
    explicit Dense(int order) : n(order), a(at(order * order)) {}
    cplx& operator()(int r, int c) { return a[at(r + n * c)]; }
    cplx operator()(int r, int c) const { return a[at(r + n * c)]; }
};
Dense solve(Dense A, Dense B) {
    const int n = A.n;
    for (int k = 0; k < n; ++k) {
        int piv = k;
        for (int r = k + 1; r < n; ++r)
            if (std::abs(A(r, k)) > std::abs(A(piv, k))) piv = r;
        for (int c = 0; c < n; ++c) std::swap(A(k, c), A(piv, c));
        for (int c = 0; c < B.n; ++c) std::swap(B(k, c), B(piv, c));
        for (int r = k + 1; r < n; ++r) {
            const cplx f = A(r, k) / A(k, k);
            for (int c = k; c < n; ++c) A(r, c) -= f * A(k, c);
            for (int c = 0; c < B.n; ++c) B(r, c) -= f * B(k, c);
        }
    }
    for (int k = n - 1; k >= 0; --k)
        for (int c = 0; c < B.n; ++c) {
            cplx x = B(k, c);
            for (int j = k + 1; j < n; ++j) x -= A(k, j) * B(j, c);
            B(k, c) = x / A(k, k);
        }
    return B;
}
Dense product(const Dense& x, const Dense& y) {
    Dense z(x.n);
    for (int c = 0; c < x.n; ++c)
        for (int k = 0; k < x.n; ++k)
            for (int r = 0; r < x.n; ++r) z(r, c) += x(r, k) * y(k, c);
    return z;
}

// The pole states eliminated from the pencil at an energy z leave, in the
// LMTO block, the self-energy of the shells carried by the orbitals'
// projections c_s(r, i) on phi at each orbital's spin s:
//   G_LMTO(z) = (z O - H - Sigma(z))^-1,
//   Sigma(r s, r' s') = sum_shells conj(c_s(r, i)) Sigma_shell(i s, i' s') c_s'(r', i'),
//   Sigma_shell(z) = sum_p V_p ((z - mu) O_p - P_p)^-1 W_p
// in the shell's spin-orbitals (i s) of both spins, the true blocks of the
// pole matrices.  A spin-flip block (s, 3 - s) is stored in orbit set 2 at
// spin s times +sqrt2 (s = 1) or -sqrt2 (s = 2), as the impurity shells
// store it.  Random blocks of every spin pair, spin-dependent heads and
// tails and random structure constants: the spin pair of each projection,
// the conjugation and the storage factors all show in G.
TEST(PoleBlocks, EliminatedPoleStatesGiveTheSpinorSelfEnergyOfTheShells) {
    std::mt19937 gen(2026);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const auto draw = [&] { return cplx(u(gen), u(gen)); };
    for (const int norbs : {1, 2}) {
        SCOPED_TRACE("norbs " + std::to_string(norbs));
        const PassSettings s = two_atoms(2, norbs);
        const PassLayout layout(s);
        const int block = s.nbas + layout.nextra(), m = layout.order();
        ASSERT_EQ(layout.nextra(), 3 * 2 + 1);
        // The shells (atom, l, poles) and, per shell and pole, the true
        // blocks of level, scale, right and left coupling over (i s).
        struct Shell {
            int atom, l, npol;
        };
        const Shell shells[] = {{1, 1, 2}, {2, 0, 1}};
        PoleTables t(2, {1, 0});
        std::vector<std::vector<std::array<Dense, 4>>> full;  // [shell][pole]: P, O, V, W
        for (const Shell& sh : shells) {
            const int nl = 2 * sh.l + 1, n = 2 * nl;
            full.emplace_back();
            for (int p = 1; p <= sh.npol; ++p) {
                std::array<Dense, 4> x{Dense(n), Dense(n), Dense(n), Dense(n)};
                std::vector<impurity::AtomSlice>* tables[] = {&t.P[at(p - 1)], &t.O[at(p - 1)], &t.V[at(p - 1)], &t.W[at(p - 1)]};
                for (std::size_t w = 0; w < 4; ++w) {
                    impurity::AtomSlice& slot = (*tables[w])[at(sh.atom - 1)];
                    for (int s1 = 1; s1 <= 2; ++s1)
                        for (int s2 = 1; s2 <= 2; ++s2) {
                            if (norbs == 1 && s1 != s2) continue;
                            const double f = s1 == s2 ? 1.0 : s1 == 1 ? std::sqrt(2.0) : -std::sqrt(2.0);
                            for (int j = 0; j < nl; ++j)
                                for (int i = 0; i < nl; ++i) {
                                    // The scale near the unit matrix keeps the poles apart.
                                    const cplx v = w == 1 && i == j && s1 == s2 ? 1.0 + 0.2 * draw() : draw();
                                    x[w]((s1 - 1) * nl + i, (s2 - 1) * nl + j) = v;
                                    slot(harmonics::lblock_index(sh.l, i - sh.l, j - sh.l), s1, s1 == s2 ? 1 : 2) = v * f;
                                }
                        }
                }
                full.back().push_back(std::move(x));
            }
        }
        PartialWaveCoefficients phi;
        phi.head = [](int l, int sort, int, int spin) { return cplx(0.9 - 0.1 * l + 0.05 * sort, 0.1 * spin); };
        phi.tail = [](int l, int sort, int, int spin) { return cplx(0.4 + 0.1 * spin, -0.2 + 0.1 * l - 0.05 * sort); };
        phi.tail_scale = [](int l, int sort) { return 0.8 + 0.1 * l + 0.2 * sort; };
        std::vector<cplx> skv(at(4 * 2 * 4 * 2));
        for (cplx& x : skv) x = 0.5 * draw();
        const StructureConstants sk = [&skv](int j, int b, int lm, int a, int) {
            return skv[at((j - 1) + 4 * ((b - 1) + 2 * ((lm - 1) + 4 * (a - 1))))];
        };
        // The basis in its order (tail, atom, l, m): atom 1 s and p, atom 2 s.
        struct Orbital {
            int l, mm, atom;
        };
        const Orbital basis[] = {{0, 0, 1}, {1, -1, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 2}};
        const int nb = s.nbas, nn = 2 * nb;
        ASSERT_EQ(static_cast<int>(std::size(basis)), nb);
        const auto proj = [&](const Orbital& o, const Shell& sh, int i, int spin) {
            const int sort = sh.atom;
            cplx c = -sk(sh.l * sh.l + i + 1, sh.atom, o.l * o.l + o.l + o.mm + 1, o.atom, 1) * phi.tail(sh.l, sort, 1, spin) *
                     phi.tail_scale(sh.l, sort);
            if (o.atom == sh.atom && o.l == sh.l && o.mm + o.l == i) c += phi.head(sh.l, sort, 1, spin);
            return c;
        };
        // The LMTO blocks: any matrices; the rest of the pencil starts at zero.
        Dense H(nn), O(nn);
        KPointMatrices km{std::vector<cplx>(at(m * m)), std::vector<cplx>(at(m * m))};
        const auto row = [block, nb](int r) { return (r / nb) * block + r % nb; };  // LMTO function r (0..nn-1) in the pencil
        for (int c = 0; c < nn; ++c)
            for (int r = 0; r < nn; ++r) {
                if (norbs == 1 && r / nb != c / nb) continue;
                H(r, c) = draw();
                O(r, c) = (r == c ? 1.0 : 0.0) + 0.1 * draw();
                km.k[at(row(r) + m * row(c))] = H(r, c);
                km.o[at(row(r) + m * row(c))] = O(r, c);
            }
        const double mu = 0.37;
        VUR_MATLMT(s, layout, phi, sk, t.sigma(), mu, km);
        for (const cplx z : {cplx(0.3, 0.25), cplx(-0.8, 0.6)}) {
            // The pencil's resolvent in the LMTO rows.
            Dense A(m), unit(m);
            for (int c = 0; c < m; ++c) {
                unit(c, c) = 1.0;
                for (int r = 0; r < m; ++r) A(r, c) = z * km.o[at(r + m * c)] - km.k[at(r + m * c)];
            }
            const Dense R = solve(A, unit);
            // The same from the shells' self-energy.
            Dense B(nn), one(nn);
            for (int c = 0; c < nn; ++c) {
                one(c, c) = 1.0;
                for (int r = 0; r < nn; ++r) B(r, c) = z * O(r, c) - H(r, c);
            }
            for (std::size_t q = 0; q < std::size(shells); ++q) {
                const Shell& sh = shells[q];
                const int nl = 2 * sh.l + 1, n = 2 * nl;
                Dense sigma(n);
                for (const auto& x : full[q]) {
                    Dense d(n);
                    for (std::size_t e = 0; e < d.a.size(); ++e) d.a[e] = (z - mu) * x[1].a[e] - x[0].a[e];
                    const Dense vw = product(x[2], solve(d, x[3]));
                    for (std::size_t e = 0; e < vw.a.size(); ++e) sigma.a[e] += vw.a[e];
                }
                for (int c = 0; c < nn; ++c)
                    for (int r = 0; r < nn; ++r) {
                        const int sr = r / nb + 1, sc = c / nb + 1;
                        cplx x{};
                        for (int i = 0; i < nl; ++i)
                            for (int j = 0; j < nl; ++j)
                                x += std::conj(proj(basis[r % nb], sh, i, sr)) * sigma((sr - 1) * nl + i, (sc - 1) * nl + j) *
                                     proj(basis[c % nb], sh, j, sc);
                        B(r, c) -= x;
                    }
            }
            const Dense G = solve(B, one);
            double worst = 0.0, size = 0.0;
            for (int c = 0; c < nn; ++c)
                for (int r = 0; r < nn; ++r) {
                    worst = std::max(worst, std::abs(R(row(r), row(c)) - G(r, c)));
                    size = std::max(size, std::abs(G(r, c)));
                }
            EXPECT_LT(worst, 1e-11 * size) << "z " << z;
            EXPECT_GT(size, 0.1);
        }
    }
}

// The two coupling arrays (every basis orbital against every auxiliary state
// of a spin pair) are booked for the call and given back at its end: the
// book returns to what it held before, in every spin and orbit setting.
TEST(PoleBlocks, TheCouplingArraysAreBookedForTheCallOnly) {
    std::mt19937 gen(17);
    for (const auto& [nspin, norbs] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}}) {
        SCOPED_TRACE("nspin " + std::to_string(nspin) + " norbs " + std::to_string(norbs));
        const PassSettings s = two_atoms(nspin, norbs);
        const PassLayout layout(s);
        PoleTables t(2, {1, 0});
        fill_random(t, gen);
        const int m = layout.order();
        KPointMatrices km{std::vector<cplx>(at(m * m)), std::vector<cplx>(at(m * m))};
        PartialWaveCoefficients phi;
        phi.head = [](int, int, int, int) { return cplx(1.0); };
        phi.tail = [](int, int, int, int) { return cplx(0.3, 0.1); };
        phi.tail_scale = [](int, int) { return 1.0; };
        const StructureConstants sk = [](int, int, int, int, int) { return cplx(0.2, -0.1); };
        engine::MemoryBook book;
        book.add_quietly(1.5);
        VUR_MATLMT(s, layout, phi, sk, t.sigma(), 0.37, km, {}, &book);
        EXPECT_NEAR(book.current(), 1.5, 1e-15);
        // Five basis orbitals (s and p of atom 1, s of atom 2) against
        // 3 x 2 + 1 pole states, two complex arrays.
        EXPECT_NEAR(book.peak(), 1.5 + engine::MemoryBook::megabytes(2.0 * 16.0 * 5 * 7), 1e-15);
    }
}

// The numbering keeps a channel that no tail energy has in the basis, but
// writes none of its states; a channel without poles owns none; an orbital
// of another atom or moment couples through its tail alone; the overlap of
// LMTO functions and pole states is zero.
TEST(PoleBlocks, ChannelsOutsideTheBasisAndOrbitalsOfOtherSites) {
    PassSettings s = two_atoms(1, 1);
    s.nbas = 4;
    // Atom 2's s orbital is on no tail energy; atom 1's p shell has no poles
    // in the second case.
    s.basis_channel = [](int l, int atom, int tail) { return tail == 1 && !(atom == 2 && l == 0); };
    for (const int ppoles : {2, 0}) {
        SCOPED_TRACE("p poles " + std::to_string(ppoles));
        s.npol = [ppoles](int l, int atom) { return atom == 1 && l == 1 ? ppoles : atom == 2 ? 1 : 0; };
        const PassLayout layout(s);
        ASSERT_EQ(layout.nextra(), 3 * ppoles + 1);
        std::mt19937 gen(5);
        PoleTables t(2, {1, 0});
        fill_random(t, gen);
        const int m = layout.order();
        const cplx marker(7.0, -7.0);
        KPointMatrices km{std::vector<cplx>(at(m * m), marker), std::vector<cplx>(at(m * m), marker)};
        PartialWaveCoefficients phi;
        phi.head = [](int l, int, int, int) { return cplx(0.8 + 0.1 * l, 0.2); };
        phi.tail = [](int l, int, int, int) { return cplx(0.5, -0.1 * l); };
        phi.tail_scale = [](int, int) { return 0.9; };
        const StructureConstants sk = [](int j, int b, int lm, int a, int) {
            return cplx(0.1 * j + 0.05 * b, 0.03 * lm - 0.02 * a);
        };
        VUR_MATLMT(s, layout, phi, sk, t.sigma(), 0.0, km);
        const auto el = [m](const std::vector<cplx>& x, int r, int c) { return x[at(r - 1 + m * (c - 1))]; };
        // The last state (atom 2's pole) is written nowhere.
        for (int r = 1; r <= m; ++r) {
            EXPECT_EQ(el(km.k, r, m), marker) << r;
            EXPECT_EQ(el(km.k, m, r), marker) << r;
        }
        if (ppoles == 0) {
            EXPECT_TRUE(std::all_of(km.k.begin(), km.k.end(), [&](cplx x) { return x == marker; }));
            continue;
        }
        // Orbital 1 is atom 1's s: its coupling to p pole state j runs through
        // its tail expansion on the p shell of atom 1, -sum_i S(2+i; s) t q.
        const int aux0 = s.nbas;  // before the first pole state
        for (int p = 1; p <= 2; ++p)
            for (int j = 0; j < 3; ++j) {
                const int a = aux0 + 3 * (p - 1) + j + 1;
                cplx col{}, row{};
                for (int i = 0; i < 3; ++i) {
                    const cplx c = -sk(2 + i, 1, 1, 1, 1) * phi.tail(1, 1, 1, 1) * 0.9;
                    col += t.V[at(p - 1)][0](harmonics::lblock_index(1, i - 1, j - 1), 1, 1) * std::conj(c);
                    row += t.W[at(p - 1)][0](harmonics::lblock_index(1, j - 1, i - 1), 1, 1) * c;
                }
                EXPECT_NEAR(std::abs(el(km.k, 1, a) - col), 0.0, 1e-14);
                EXPECT_NEAR(std::abs(el(km.k, a, 1) - row), 0.0, 1e-14);
                for (int r = 1; r <= s.nbas; ++r) {
                    EXPECT_EQ(el(km.o, r, a), cplx{});
                    EXPECT_EQ(el(km.o, a, r), cplx{});
                }
            }
        // The LMTO-by-LMTO block is left alone.
        for (int r = 1; r <= s.nbas; ++r)
            for (int c = 1; c <= s.nbas; ++c) EXPECT_EQ(el(km.k, r, c), marker);
    }
}

}  // namespace
}  // namespace devuzu6
