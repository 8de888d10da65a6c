// The self-energy carried into the LMTO basis against the projections the
// Green-function pass writes: to first order the self-energy moves every
// pole of the k-point by the pole's weight in the correlated shell,
// dE_n/d delta = [L_n head, -L_n tail] V [X_n head; -X_n tail] with V the
// sphere overlaps times dV.  The left side comes from the eigenvalues of the
// k-matrix SGMMAT builds from the records of VUR_HUBPAR; the right side from
// the head and tail projections of VUR_GRFEIG with the same structure
// constants.  A wrong sign of the tails, a conjugation, an exchanged pair of
// tail energies or a record of the wrong spin breaks the equality.
#include "lmtopar/sigma_matrices.h"

#include "lmtopar/grf_weights.h"
#include "lmtopar/lmt_grf_run.h"

#include "dmft_pass/grf_pass.h"
#include "dmft_pass/local_levels.h"
#include "dmft_pass/pass_records.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/temp_folder.h"
#include "harmonics/lblock.h"
#include "numlib/cfinv.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <numbers>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct TempDir : engine::testing::TempFolder {
    TempDir() : TempFolder("lmtopar_test") {}
};

// Two atoms with s and p heads on two tail energies, tails up to d on atom 1;
// the second tail lacks the p orbitals of atom 2.  The p shell of atom 1 is
// correlated.
bool in_basis(int l, int atom, int tail) { return l <= 1 && !(tail == 2 && atom == 2 && l == 1); }

LmtoSites sites(int nspin) {
    LmtoSites s;
    s.natom = 2;
    s.nspin = nspin;
    s.nkap = 2;
    s.atom_sort = {1, 2};
    s.sort_lmaxb = {1, 1};
    s.sort_lmaxt = {2, 1};
    s.basis = in_basis;
    return s;
}

PassSettings pass_settings(int nspin) {
    PassSettings p;
    p.natom = 2;
    p.nspin = nspin;
    p.nkap = 2;
    p.nbas = 13;
    p.scheme = 5;
    p.atom_sort = {1, 2};
    p.sort_lmaxb = {1, 1};
    p.sort_lmaxt = {2, 1};
    p.basis_channel = in_basis;
    p.correlated_atom = {1, 0};
    p.correlated_shell = [](int l, int atom) { return atom == 1 && l == 1; };
    p.npol = [](int, int) { return 0; };
    return p;
}

// With spin-orbit blocks (norbs 2) the band Hamiltonian also couples the
// spins, and the sphere overlaps of the two spins' functions and the
// spin-flip dV (stored as the pass stores it) are drawn after everything
// else, so the spin-diagonal draws are those of norbs 1.
struct Fixture {
    int nspin, norbs;
    LmtoSites s;
    PassSettings p;
    PassLayout layout;
    std::mt19937 rng{41u};
    std::uniform_real_distribution<double> u{-0.5, 0.5};
    std::vector<cplx> hb, sb, sscon, overlaps, dv, flip_overlaps, flip_dv;
    static LmtoSites with_orbs(LmtoSites x, int no) {
        x.norbs = no;
        return x;
    }
    static PassSettings with_orbs(PassSettings x, int no) {
        x.norbs = no;
        return x;
    }
    explicit Fixture(int ns, int no = 1)
        : nspin(ns), norbs(no), s(with_orbs(sites(ns), no)), p(with_orbs(pass_settings(ns), no)), layout(p) {
        const int n = nspin * 13;
        hb.assign(at(n * n), cplx{});
        sb = hb;
        for (int sp = 0; sp < nspin; ++sp)
            for (int c = 0; c < 13; ++c)
                for (int r = 0; r <= c; ++r) {
                    const cplx h(u(rng), r == c ? 0.0 : u(rng)), o = r == c ? cplx(1.0) : 0.1 * cplx(u(rng), u(rng));
                    const int R = 13 * sp + r, C = 13 * sp + c;
                    hb[at(R + n * C)] = h;
                    hb[at(C + n * R)] = std::conj(h);
                    sb[at(R + n * C)] = o;
                    sb[at(C + n * R)] = std::conj(o);
                }
        sscon.resize(9 * 2 * 4 * 2 * 2);
        for (auto& x : sscon) x = cplx(u(rng), u(rng));
        overlaps.resize(4 * 2 * 2 * 2 * 2 * 2);
        for (auto& x : overlaps) x = cplx(u(rng), u(rng));
        dv.resize(9 * 2);
        for (auto& x : dv) x = cplx(u(rng), u(rng));
        radial.resize(2 * 3 * 2 * 2);
        for (auto& r : radial) r = {cplx(1.0 + u(rng), u(rng)), cplx(u(rng), u(rng)), cplx(u(rng), u(rng)), cplx(u(rng), u(rng))};
        if (norbs == 2) {
            for (int c = 0; c < 13; ++c)
                for (int r = 0; r < 13; ++r) {
                    const cplx h = 0.3 * cplx(u(rng), u(rng));
                    hb[at(r + n * (13 + c))] = h;
                    hb[at(13 + c + n * r)] = std::conj(h);
                }
            flip_overlaps.resize(4 * 2 * 2 * 2 * 2 * 2);
            for (auto& x : flip_overlaps) x = cplx(u(rng), u(rng));
            flip_dv.resize(9 * 2);
            for (auto& x : flip_dv) x = cplx(u(rng), u(rng));
        }
    }
    // Sphere overlaps as they are made: the Gram matrix of the continued
    // head and tail functions of tails kr (bra) and kc (ket) on phi and
    // phi-dot, H = a phi + b phi-dot, J = c phi + e phi-dot, with
    // <phi-dot|phi-dot> = w (0: one radial function per orbital).
    struct Radial {
        cplx a, b, c, e;
    };
    std::vector<Radial> radial;  // (tail, l, sort, spin)
    SphereOverlaps gram(int kr, int kc, int l, int sort, int spin, double w) const {
        const auto of = [&](int k) { return radial[at((k - 1) + 2 * (l + 3 * ((sort - 1) + 2 * (spin - 1))))]; };
        const Radial x = of(kr), y = of(kc);
        const auto dot = [w](cplx p1, cplx d1, cplx p2, cplx d2) { return std::conj(p1) * p2 + w * std::conj(d1) * d2; };
        return {dot(x.a, x.b, y.a, y.b), dot(x.c, x.e, y.a, y.b), dot(x.a, x.b, y.c, y.e), dot(x.c, x.e, y.c, y.e)};
    }
    cplx S(int j, int b, int lm, int a, int k) const {
        return sscon[at((j - 1) + 9 * ((b - 1) + 2 * ((lm - 1) + 4 * ((a - 1) + 2 * (k - 1)))))];
    }
    SphereOverlaps O(int kr, int kc, int l, int sort, int spin) const {
        const std::size_t base = 4 * at((kr - 1) + 2 * ((kc - 1) + 2 * (l + 2 * ((sort - 1) + 2 * (spin - 1)))));
        return {overlaps[base], overlaps[base + 1], overlaps[base + 2], overlaps[base + 3]};
    }
    // The overlaps between a bra of spin s1 and a ket of spin s2.
    SphereOverlaps O2(int kr, int kc, int l, int sort, int s1, int s2) const {
        if (s1 == s2) return O(kr, kc, l, sort, s1);
        const std::size_t base = 4 * at((kr - 1) + 2 * ((kc - 1) + 2 * (l + 2 * ((sort - 1) + 2 * (s1 - 1)))));
        return {flip_overlaps[base], flip_overlaps[base + 1], flip_overlaps[base + 2], flip_overlaps[base + 3]};
    }
    // dV on one shell only, the correlated p shell of atom 1 unless chosen.
    int dv_atom = 1, dv_l = 1;
    cplx D(int atom, int spin, int l, int mv, int mu) const {
        if (atom != dv_atom || l != dv_l) return 0.0;
        return dv[at((mv + 1) + 3 * (mu + 1) + 9 * (spin - 1))];
    }
    // dV of a spin block as the local tables hold it: block 2 of spin j is
    // the block of row spin j, column spin 3 - j, stored times +sqrt 2 (j =
    // 1) or -sqrt 2 (j = 2).
    cplx D2(int atom, int spin, int block, int l, int mv, int mu) const {
        if (block == 1) return D(atom, spin, l, mv, mu);
        if (atom != dv_atom || l != dv_l) return 0.0;
        return flip_dv[at((mv + 1) + 3 * (mu + 1) + 9 * (spin - 1))];
    }
    // The true spin block (s1, s2) of dV.
    cplx block(int atom, int s1, int s2, int l, int mv, int mu) const {
        if (s1 == s2) return D(atom, s1, l, mv, mu);
        return D2(atom, s1, 2, l, mv, mu) / (s1 == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2);
    }
    KPointMatrices k_matrix(double delta) const {
        HubbardRecords rec(s);
        VUR_HUBPAR(
            s, [this](int kr, int kc, int l, int sort, int s1, int s2) { return O2(kr, kc, l, sort, s1, s2); },
            [this, delta](int atom, int spin, int b, int l, int mv, int mu) { return delta * D2(atom, spin, b, l, mv, mu); }, rec);
        const KMatrixShape shape{nspin, norbs, 13, 0};
        return SGMMAT(
            s, shape, hb, sb, -0.01, rec, [this](int j, int b, int lm, int a, int k) { return S(j, b, lm, a, k); },
            [this](int lm, int atom, int tail, int spin) {
                const int l = lm <= 1 ? 0 : lm <= 4 ? 1 : 2;
                return layout.idxbas(l, lm - 1 - l * (l + 1), atom, tail, spin);
            });
    }
};

TEST(LmtoSigmaMatrices, SelfEnergyMovesEveryPoleByItsWeightInTheCorrelatedShell) {
    for (const int nspin : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "nspin " << nspin);
        const Fixture f(nspin);
        const KMatrixShape shape{nspin, 1, 13, 0};

        // Without self-energy the k-matrix is the band pass's with broadening.
        const KPointMatrices bare = f.k_matrix(0.0);
        const impurity::AtomSlice none;
        const AtomTable unused = [&none](int) -> const impurity::AtomSlice& { return none; };
        const KPointMatrices plain = build_kpoint_matrices(shape, f.hb, f.sb, -0.01, {}, unused, unused);
        EXPECT_EQ(bare.k, plain.k);
        EXPECT_EQ(bare.o, plain.o);

        // The projections of the poles at zero self-energy.
        TempDir dir;
        BandRecords slot57(f.p, f.layout, dir.file("s57"));
        slot57.put(1, true, f.hb, f.sb);
        ProjectionRecords slot53(f.layout, dir.file("s53"));
        engine::MemoryBook book;
        PoleTables tables(f.p, f.layout, 0, &book);
        const PencilPoles poles = decompose_pencil(shape, bare, 1, 1);
        VUR_GRFEIG(f.p, f.layout, poles, 1, 1, 0, 1, slot57, tables, slot53,
                   [&f](int L, int a, int Lp, int ap, int t) { return f.S(L, a, Lp, ap, t); });

        const double h = 1e-5;
        const PencilPoles up = decompose_pencil(shape, f.k_matrix(h), 1, 1);
        const PencilPoles down = decompose_pencil(shape, f.k_matrix(-h), 1, 1);
        double largest = 0.0;
        for (int sp = 1; sp <= nspin; ++sp)
            for (int i = 1; i <= 13; ++i) {
                const int n = nspin * (i - 1) + sp;
                const ProjectionRecord r = slot53.get(i, sp, sp, 1, 1);
                cplx weight{};
                for (int k1 = 1; k1 <= 2; ++k1)
                    for (int k2 = 1; k2 <= 2; ++k2) {
                        const SphereOverlaps o = f.O(k1, k2, 1, 1, sp);
                        for (int m1 = -1; m1 <= 1; ++m1)
                            for (int m2 = -1; m2 <= 1; ++m2) {
                                const std::size_t q1 = at(3 * (k1 - 1) + m1 + 1), q2 = at(3 * (k2 - 1) + m2 + 1);
                                const cplx d = f.D(1, sp, 1, m1, m2);
                                const cplx bh = r.lh[q1], bt = -r.lt[q1], kh = r.xh[q2], kt = -r.xt[q2];
                                weight += bh * o.hh * d * kh + bh * o.hj * d * kt + bt * o.jh * d * kh + bt * o.jj * d * kt;
                            }
                    }
                const cplx slope = (up.e[at(n - 1)] - down.e[at(n - 1)]) / (2.0 * h);
                largest = std::max(largest, std::abs(weight));
                EXPECT_LT(std::abs(slope - weight), 1e-7 * (1.0 + std::abs(weight))) << "pole " << n;
            }
        EXPECT_GT(largest, 0.05);  // the shell is not empty
    }
}

TEST(LmtoGrfWeights, WeightsOfEveryShellAreTheFirstOrderShiftOfThePoles) {
    // The Green-function task's weights of band n on shell (atom, l) are the
    // residues of the shell's local spectral matrix: with the potential
    // delta D on that shell alone the pole moves by delta sum W(m1, m2)
    // D(m1, m2).  Atom 2's p orbitals lack the second tail energy.
    struct Shell {
        int atom, l;
    };
    for (const int nspin : {1, 2})
        for (const Shell sh : {Shell{1, 0}, Shell{1, 1}, Shell{2, 0}, Shell{2, 1}}) {
            SCOPED_TRACE(::testing::Message() << "nspin " << nspin << " atom " << sh.atom << " l " << sh.l);
            Fixture f(nspin);
            f.dv_atom = sh.atom;
            f.dv_l = sh.l;
            const KMatrixShape shape{nspin, 1, 13, 0};
            const PencilPoles poles = decompose_pencil(shape, f.k_matrix(0.0), 1, 1);
            GrfProjections proj;
            engine::MemoryBook book;
            VUR_GETLMT(
                f.layout, f.p, poles.l, poles.x, [&f](int j, int b, int lm, int a, int k) { return f.S(j, b, lm, a, k); },
                [&f](int kr, int kc, int l, int sort, int s1, int) { return f.O(kr, kc, l, sort, s1); }, proj, &book, {});
            ASSERT_EQ(proj.records.size(), 4u);  // s and p of both atoms
            EXPECT_GT(book.current(), 0.0);
            const std::vector<cplx>& rec = proj.records[at(2 * (sh.atom - 1) + sh.l)];
            const int d = 2 * sh.l + 1;
            const double h = 1e-5;
            const PencilPoles up = decompose_pencil(shape, f.k_matrix(h), 1, 1);
            const PencilPoles down = decompose_pencil(shape, f.k_matrix(-h), 1, 1);
            double largest = 0.0;
            for (int sp = 1; sp <= nspin; ++sp)
                for (int i = 1; i <= 13; ++i) {
                    const int n = nspin * (i - 1) + sp;
                    cplx shift{};
                    for (int m2 = -sh.l; m2 <= sh.l; ++m2)
                        for (int m1 = -sh.l; m1 <= sh.l; ++m1)
                            shift += rec[at((m1 + sh.l) + d * (m2 + sh.l) + d * d * (i - 1 + 13 * (sp - 1)))] *
                                     f.D(sh.atom, sp, sh.l, m1, m2);
                    const cplx slope = (up.e[at(n - 1)] - down.e[at(n - 1)]) / (2.0 * h);
                    largest = std::max(largest, std::abs(shift));
                    EXPECT_LT(std::abs(slope - shift), 1e-7 * (1.0 + std::abs(shift))) << "pole " << n;
                }
            EXPECT_GT(largest, 0.01);
        }
}

// Without structure constants and with unit head overlaps of equal tail
// energies (none between two tails), a band's weights are the products of
// its left and right heads: VUR_GETLMT must give the tight-binding
// projections of VUR_GRFOUT, record for record and spin-flip block for
// spin-flip block, which the GRF point then rotates alike.
TEST(LmtoGrfWeights, WithoutTailsTheWeightsAndTheirSpinFlipsAreTheTightBindingProjections) {
    for (const int norbs : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "norbs " << norbs);
        Fixture f(2, norbs);
        std::fill(f.sscon.begin(), f.sscon.end(), cplx{});
        const KMatrixShape shape{2, norbs, 13, 0};
        const PencilPoles poles = decompose_pencil(shape, f.k_matrix(1.0), 1, 1);
        GrfProjections lmto, tb;
        lmto.spin_flips = tb.spin_flips = true;
        VUR_GETLMT(
            f.layout, f.p, poles.l, poles.x, [&f](int j, int b, int lm, int a, int k) { return f.S(j, b, lm, a, k); },
            [&f](int kr, int kc, int l, int sort, int s1, int s2) {
                SphereOverlaps o = f.O2(kr, kc, l, sort, s1, s2);
                o.hh = kr == kc ? 1.0 : 0.0;
                return o;
            },
            lmto, nullptr, {});
        VUR_GRFOUT(f.layout, f.p, poles.l, poles.x, tb, nullptr, {});
        ASSERT_EQ(lmto.records.size(), tb.records.size());
        ASSERT_EQ(lmto.flips.size(), tb.flips.size());
        EXPECT_EQ(tb.flips.size(), norbs == 2 ? tb.records.size() : 0u);
        double largest = 0.0;
        for (const bool flip : {false, true}) {
            const auto& a = flip ? lmto.flips : lmto.records;
            const auto& b = flip ? tb.flips : tb.records;
            for (std::size_t r = 0; r < a.size(); ++r) {
                ASSERT_EQ(a[r].size(), b[r].size());
                for (std::size_t e = 0; e < a[r].size(); ++e) {
                    EXPECT_LT(std::abs(a[r][e] - b[r][e]), 1e-13) << (flip ? "spin flip " : "record ") << r << " element " << e;
                    largest = std::max(largest, std::abs(b[r][e]));
                }
            }
        }
        EXPECT_GT(largest, 0.05);
    }
}

// Every term of the operator (head - S_k1 tails)^H V (head - S_k2 tails),
// the zeros of the records included, summed element by element: head-head,
// minus the bra's tails against tail-head, minus head-tail against the
// ket's tails, plus the tails through tail-tail of every atom.
std::vector<cplx> every_term(const Fixture& f, const HubbardRecords& rec, const KMatrixShape& shape) {
    const impurity::AtomSlice none;
    const AtomTable unused = [&none](int) -> const impurity::AtomSlice& { return none; };
    std::vector<cplx> k = build_kpoint_matrices(shape, f.hb, f.sb, -0.01, {}, unused, unused).k;
    const LmtoSites& s = f.s;
    const int m = shape.order();
    const auto row = [&f](int lm, int atom, int tail, int spin) {
        const int l = lm <= 1 ? 0 : lm <= 4 ? 1 : 2;
        return f.layout.idxbas(l, lm - 1 - l * (l + 1), atom, tail, spin);
    };
    for (int sp = 1; sp <= s.nspin; ++sp)
        for (int k1 = 1; k1 <= 2; ++k1)
            for (int k2 = 1; k2 <= 2; ++k2)
                for (int y = 1; y <= 2; ++y)
                    for (int lm = 1; lm <= 4; ++lm) {
                        if (!in_basis(lm == 1 ? 0 : 1, y, k1)) continue;
                        std::vector<std::vector<cplx>> tails(2);
                        for (int b = 1; b <= 2; ++b) {
                            const HubbardBlocks& v = rec.at(1, sp, b, k1, k2);
                            for (int i = 1; i <= v.nt; ++i) {
                                cplx sum{};
                                for (int j = 1; j <= v.nt; ++j) sum += v.TT(j, i) * std::conj(f.S(j, b, lm, y, k1));
                                tails[at(b - 1)].push_back(sum);
                            }
                        }
                        const HubbardBlocks& vy = rec.at(1, sp, y, k1, k2);
                        for (int a = 1; a <= 2; ++a)
                            for (int lmp = 1; lmp <= 4; ++lmp) {
                                if (!in_basis(lmp == 1 ? 0 : 1, a, k2)) continue;
                                const HubbardBlocks& va = rec.at(1, sp, a, k1, k2);
                                cplx v = y == a ? vy.BB(lm, lmp) : cplx{};
                                for (int j = 1; j <= va.nt; ++j) v -= std::conj(f.S(j, a, lm, y, k1)) * va.TB(j, lmp);
                                for (int j = 1; j <= vy.nt; ++j) v -= vy.BT(lm, j) * f.S(j, y, lmp, a, k2);
                                for (int b = 1; b <= 2; ++b)
                                    for (std::size_t i = 0; i < tails[at(b - 1)].size(); ++i)
                                        v += tails[at(b - 1)][i] * f.S(static_cast<int>(i) + 1, b, lmp, a, k2);
                                k[at(row(lm, y, k1, sp) - 1) + at(m) * at(row(lmp, a, k2, sp) - 1)] += v;
                            }
                    }
    return k;
}

// SGMMAT leaves out the products with a zero record element (most of them:
// one shell of one atom carries dV).  The k-matrix must still hold the bits
// of the sum of every term, or the files of a run would change: a term
// left out that is not zero, or the order of the others changed, shows in
// the last bits.
TEST(LmtoSigmaMatrices, SkippedZeroTermsLeaveEveryBitOfTheFullSum) {
    struct Shell {
        int atom, l;
    };
    for (const int nspin : {1, 2})
        for (const Shell sh : {Shell{1, 1}, Shell{1, 0}, Shell{2, 1}}) {
            SCOPED_TRACE(::testing::Message() << "nspin " << nspin << " atom " << sh.atom << " l " << sh.l);
            Fixture f(nspin);
            f.dv_atom = sh.atom;
            f.dv_l = sh.l;
            HubbardRecords rec(f.s);
            VUR_HUBPAR(
                f.s, [&f](int kr, int kc, int l, int sort, int s1, int) { return f.O(kr, kc, l, sort, s1); },
                [&f](int atom, int spin, int, int l, int mv, int mu) { return f.D(atom, spin, l, mv, mu); }, rec);
            const KMatrixShape shape{nspin, 1, 13, 0};
            const std::vector<cplx> full = every_term(f, rec, shape);
            const std::vector<cplx> k = f.k_matrix(1.0).k, bare = f.k_matrix(0.0).k;
            ASSERT_EQ(k.size(), full.size());
            std::size_t differ = 0, moved = 0;
            for (std::size_t i = 0; i < k.size(); ++i) {
                if (std::bit_cast<std::array<std::uint64_t, 2>>(k[i]) != std::bit_cast<std::array<std::uint64_t, 2>>(full[i])) ++differ;
                if (k[i] != bare[i]) ++moved;
            }
            EXPECT_EQ(differ, 0u);
            EXPECT_GT(moved, 10u);  // the shell's dV reaches the k-matrix
        }
}

// With spin-orbit blocks the first order of a pole is the sum over all four
// spin pairs: dE_n/d delta = sum over (s1, s2) of W_n(s1, s2) : dV(s1, s2),
// with W_n(j, j) the orbital weights of block j and W_n(j, 3 - j) their
// spin-flip weights, and dV(s1, s2) the true block, from the local tables'
// spin-flip block at the row spin with its storage factor +-sqrt 2
// undone.  The band Hamiltonian couples the spins and the sphere overlaps
// of the two spins' functions differ from the equal-spin ones: a spin-flip
// record with the equal-spin overlaps, dV of the column spin or of the other
// sign, a transposed spin-flip weight or the weights of the wrong spin
// components break the equality.
TEST(LmtoSigmaMatrices, SpinFlipSelfEnergyMovesEveryPoleByTheWeightsOfAllFourSpinPairs) {
    struct Shell {
        int atom, l;
    };
    for (const Shell sh : {Shell{1, 1}, Shell{1, 0}, Shell{2, 1}}) {
        SCOPED_TRACE(::testing::Message() << "atom " << sh.atom << " l " << sh.l);
        Fixture f(2, 2);
        f.dv_atom = sh.atom;
        f.dv_l = sh.l;
        const KMatrixShape shape{2, 2, 13, 0};
        const PencilPoles poles = decompose_pencil(shape, f.k_matrix(0.0), 1, 1);
        GrfProjections proj;
        proj.spin_flips = true;
        engine::MemoryBook book;
        VUR_GETLMT(
            f.layout, f.p, poles.l, poles.x, [&f](int j, int b, int lm, int a, int k) { return f.S(j, b, lm, a, k); },
            [&f](int kr, int kc, int l, int sort, int s1, int s2) { return f.O2(kr, kc, l, sort, s1, s2); }, proj, &book, {});
        ASSERT_EQ(proj.records.size(), 8u);  // s and p of both atoms, blocks j = 1, 2
        ASSERT_EQ(proj.flips.size(), 8u);
        EXPECT_NEAR(book.current(), proj.booked_mb, 1e-15);
        const int d = 2 * sh.l + 1;
        const double h = 1e-5;
        const PencilPoles up = decompose_pencil(shape, f.k_matrix(h), 1, 1);
        const PencilPoles down = decompose_pencil(shape, f.k_matrix(-h), 1, 1);
        double largest = 0.0, flipped = 0.0;
        for (int sp = 1; sp <= 2; ++sp)
            for (int i = 1; i <= 13; ++i) {
                const int n = 2 * (i - 1) + sp;
                cplx shift{}, flip{};
                for (int j = 1; j <= 2; ++j) {
                    const std::size_t r = at(4 * (j - 1) + 2 * (sh.atom - 1) + sh.l);
                    for (int m2 = -sh.l; m2 <= sh.l; ++m2)
                        for (int m1 = -sh.l; m1 <= sh.l; ++m1) {
                            const std::size_t e = at((m1 + sh.l) + d * (m2 + sh.l) + d * d * (i - 1 + 13 * (sp - 1)));
                            shift += proj.records[r][e] * f.block(sh.atom, j, j, sh.l, m1, m2);
                            flip += proj.flips[r][e] * f.block(sh.atom, j, 3 - j, sh.l, m1, m2);
                        }
                }
                shift += flip;
                const cplx slope = (up.e[at(n - 1)] - down.e[at(n - 1)]) / (2.0 * h);
                largest = std::max(largest, std::abs(shift));
                flipped = std::max(flipped, std::abs(flip));
                EXPECT_LT(std::abs(slope - shift), 1e-7 * (1.0 + std::abs(shift))) << "pole " << n;
            }
        EXPECT_GT(largest, 0.01);
        EXPECT_GT(flipped, 0.01);  // the spin-flip blocks carry part of the shift
    }
}

// Without structure constants and with unit head overlaps of equal tail
// energies (none between two tails), the LMTO self-energy operator is the
// self-energy on the basis orbitals: SGMMAT must give the k-matrix the
// tight-binding pass builds from the same local tables (GRNMAT), spin-flip
// blocks included, to the last bits the two sums share.
TEST(LmtoSigmaMatrices, SpinFlipRecordsGiveTheTightBindingKMatrixOfTheSameSelfEnergy) {
    Fixture f(2, 2);
    std::fill(f.sscon.begin(), f.sscon.end(), cplx{});
    const auto unit_heads = [&f](int kr, int kc, int l, int sort, int s1, int s2) {
        SphereOverlaps o = f.O2(kr, kc, l, sort, s1, s2);
        o.hh = kr == kc ? 1.0 : 0.0;
        return o;
    };
    impurity::AtomSlice sigma(harmonics::lblock_length(1));
    for (int b = 1; b <= 2; ++b)
        for (int sp = 1; sp <= 2; ++sp)
            for (int m2 = -1; m2 <= 1; ++m2)
                for (int m1 = -1; m1 <= 1; ++m1) sigma(harmonics::lblock_index(1, m1, m2), sp, b) = f.D2(1, sp, b, 1, m1, m2);
    const impurity::AtomSlice none(harmonics::lblock_length(1));
    HubbardRecords rec(f.s);
    VUR_HUBPAR(
        f.s, unit_heads,
        [&](int atom, int spin, int b, int l, int mv, int mu) {
            return atom == 1 && l == 1 ? sigma(harmonics::lblock_index(1, mv, mu), spin, b) : cplx{};
        },
        rec);
    const KMatrixShape shape{2, 2, 13, 0};
    const auto row = [&f](int lm, int atom, int tail, int spin) {
        const int l = lm <= 1 ? 0 : lm <= 4 ? 1 : 2;
        return f.layout.idxbas(l, lm - 1 - l * (l + 1), atom, tail, spin);
    };
    const KPointMatrices lmto = SGMMAT(
        f.s, shape, f.hb, f.sb, -0.01, rec, [&f](int j, int b, int lm, int a, int k) { return f.S(j, b, lm, a, k); }, row);
    // The p shell of atom 1 on both tail energies, each a channel of its own.
    std::vector<CorrelatedChannel> channels;
    for (int t = 1; t <= 2; ++t) {
        CorrelatedChannel c;
        c.atom = 1;
        c.l = 1;
        for (int sp = 1; sp <= 2; ++sp)
            for (int m = -1; m <= 1; ++m) c.rows[sp - 1].push_back(f.layout.idxbas(1, m, 1, t, sp));
        channels.push_back(c);
    }
    const AtomTable table = [&](int atom) -> const impurity::AtomSlice& { return atom == 1 ? sigma : none; };
    const AtomTable zero = [&](int) -> const impurity::AtomSlice& { return none; };
    const KPointMatrices tb = build_kpoint_matrices(shape, f.hb, f.sb, -0.01, channels, table, zero);
    ASSERT_EQ(lmto.k.size(), tb.k.size());
    double flips = 0.0;
    for (std::size_t i = 0; i < tb.k.size(); ++i) {
        EXPECT_NEAR(std::abs(lmto.k[i] - tb.k[i]), 0.0, 1e-15) << "element " << i;
        const std::size_t r = i % 26, c = i / 26;
        if ((r < 13) != (c < 13)) flips = std::max(flips, std::abs(tb.k[i] - f.hb[i]));
    }
    EXPECT_EQ(lmto.o, tb.o);
    EXPECT_GT(flips, 0.05);  // the spin-flip self-energy reaches the k-matrix
}

// Spin-orbit blocks pair two spins: one spin with norbs 2 stops the records.
TEST(LmtoSigmaMatrices, SpinOrbitRecordsWithOneSpinAreRefused) {
    LmtoSites s = sites(1);
    s.norbs = 2;
    HubbardRecords rec(s);
    engine::testing::CapturedOutput out;
    EXPECT_THROW(VUR_HUBPAR(
                     s, [](int, int, int, int, int, int) { return SphereOverlaps{}; },
                     [](int, int, int, int, int, int) { return cplx{}; }, rec),
                 engine::RunStop);
    EXPECT_NE(out.str().find("need two spins"), std::string::npos) << out.str();
}

// The local-matrix sets of the two atoms, the p shell of atom 1 correlated.
numkernels::LocalMatrixShape shell_shape(int nspin) {
    numkernels::LocalMatrixShape shape;
    shape.nlmbg = harmonics::lblock_length(1);
    shape.natd = shape.natom = 2;
    shape.nspd = shape.nspin = nspin;
    shape.norbs = 1;
    shape.atom_sort = {1, 2};
    shape.sort_lmax = {1, 1};
    shape.icorat = {1, 0};
    shape.icorsh = {{0, 1}, {0, 0}};
    return shape;
}

// A static self-energy d on the correlated shell, carried into the LMTO
// basis (VUR_HUBPAR, SGMMAT), must come back in the shell's mean-field
// levels eimp = A^-1 B A^-1 (VUR_GRFEIG's projections, VUR_GRFLEV) as d
// itself: the lattice's first moment then holds A d A.  That holds when
// every orbital m of the shell is one radial function, the overlaps of the
// continued head and tail functions inside the sphere the products of their
// coefficients on it (rank one in the radial functions), and the local
// overlap A is the same at every k-point (one k-point here, every band
// summed).  A wrong pairing of O1..O4, a missing conjugation of the complex
// tail overlaps, a tail sign or a transposed level matrix breaks it.  The
// whole sphere overlaps of functions that also carry phi-dot are rank two:
// then the first moment takes up d only in part and the levels lag behind
// (by 12 to 20 % here).  In every case the shift is the one the operator
// algebra of the k-point gives (operator_shift).
// The pass's k-point steps on the fixture's one k-point, the sphere
// overlaps the Gram matrices of phi-dot weight w.
struct ShellPass {
    const Fixture& f;
    TempDir dir;
    BandRecords slot57;
    const impurity::AtomSlice zero{harmonics::lblock_length(1)};
    LmtoPassInput lmto;
    FtbPassInput pass;

    ShellPass(const Fixture& fx, double w) : f(fx), slot57(f.p, f.layout, dir.file("s57")) {
        slot57.put(1, true, f.hb, f.sb);
        lmto.settings = &f.p;
        lmto.layout = &f.layout;
        lmto.sites = &f.s;
        lmto.bands = &slot57;
        lmto.structure_constants = [this](int, bool) {
            return StructureConstants([this](int j, int b, int lm, int a, int k) { return f.S(j, b, lm, a, k); });
        };
        lmto.row = [this](int lm, int atom, int tail, int spin) {
            const int l = lm <= 1 ? 0 : lm <= 4 ? 1 : 2;
            return f.layout.idxbas(l, lm - 1 - l * (l + 1), atom, tail, spin);
        };
        lmto.projection = lmto.sphere = [this, w](int kr, int kc, int l, int sort, int s1, int) {
            return f.gram(kr, kc, l, sort, s1, w);
        };
        lmto.vdc = [this](int) -> const impurity::AtomSlice& { return zero; };
        pass = lmto_pass_input(lmto);
    }
    ShellPass(const ShellPass&) = delete;
    ShellPass& operator=(const ShellPass&) = delete;

    // The k-matrix and k-overlap with the static self-energy `sigma` on the
    // correlated shell (no double counting).
    KPointMatrices k_matrix(const impurity::AtomSlice& sigma) const {
        return pass.k_matrices({sigma, zero}, lmto.vdc)(1, true);
    }

    // The mean-field levels of the correlated shell with that self-energy.
    std::vector<cplx> levels(const impurity::AtomSlice& sigma) const {
        const numkernels::LocalMatrixShape shape = shell_shape(f.nspin);
        const KMatrixShape kshape{f.nspin, 1, 13, 0};
        const PencilPoles poles = decompose_pencil(kshape, k_matrix(sigma), 1, 1);
        ProjectionRecords slot53(f.layout, dir.file("s53"));
        engine::MemoryBook book;
        PoleTables tables(f.p, f.layout, 0, &book);
        VUR_GRFEIG(f.p, f.layout, poles, 1, 1, 0, pass.method, slot57, tables, slot53, pass.tails(1));

        ProjectionSums in;
        in.settings = &f.p;
        in.layout = &f.layout;
        in.method = pass.method;
        in.static_slot = 1;
        in.wkpt = {1.0};
        in.band_energy = [&poles](int n, int) { return poles.e[at(n - 1)]; };
        in.shell_weight = [](int, int, int, int) { return 1.0; };
        in.record = [&slot53](int i, int s, int v, int k, int ie) { return slot53.get(i, s, v, k, ie); };
        in.overlap = pass.overlap;
        in.symmetrise = [](std::span<cplx>, double) {};
        std::vector<cplx> eimp(shape.size()), oinv(eimp.size());
        VUR_GRFLEV(in, shape, eimp, oinv);
        return eimp;
    }
};

// The level shift as the operator algebra of the k-point gives it, without
// poles or projection records: summed over every band, sum_n X_n L_n^T is
// O^-1 and sum_n X_n E_n L_n^T is O^-1 K O^-1 (real poles here), so that
// A(m1, m2) = Tr P(m2, m1) O^-1 and d adds Tr P(m2, m1) O^-1 V O^-1 to B,
// with P(a, b) the k-matrix the unit potential on orbitals (a, b) adds and
// V the one d adds; the shift is A^-1 dB A^-1, per spin.
std::array<cplx, 9> operator_shift(const ShellPass& sp, int spin, const impurity::AtomSlice& sigma) {
    const int n = sp.f.nspin * 13;
    const auto nn = at(n) * at(n);
    const impurity::AtomSlice none(harmonics::lblock_length(1));
    const KPointMatrices bare = sp.k_matrix(none);
    std::vector<cplx> oinv = bare.o;
    std::vector<int> piv(at(n));
    int info = 0;
    numlib::LIB_CFINV(n, oinv, n, piv, info);
    EXPECT_EQ(info, 0);
    const auto product = [n](const std::vector<cplx>& x, const std::vector<cplx>& y) {
        std::vector<cplx> z(x.size());
        for (int c = 0; c < n; ++c)
            for (int q = 0; q < n; ++q)
                for (int r = 0; r < n; ++r) z[at(r + n * c)] += x[at(r + n * q)] * y[at(q + n * c)];
        return z;
    };
    const auto trace = [n](const std::vector<cplx>& x, const std::vector<cplx>& y) {
        cplx t{};
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) t += x[at(r + n * q)] * y[at(q + n * r)];
        return t;
    };
    const auto added = [&](const impurity::AtomSlice& x) {
        std::vector<cplx> v = sp.k_matrix(x).k;
        for (std::size_t i = 0; i < nn; ++i) v[i] -= bare.k[i];
        return v;
    };
    const std::vector<cplx> ovo = product(product(oinv, added(sigma)), oinv);
    std::array<cplx, 9> a{}, b{};
    for (int m2 = -1; m2 <= 1; ++m2)
        for (int m1 = -1; m1 <= 1; ++m1) {
            impurity::AtomSlice unit(harmonics::lblock_length(1));
            unit(harmonics::lblock_index(1, m2, m1), spin, 1) = 1.0;
            const std::vector<cplx> p = added(unit);
            a[at((m1 + 1) + 3 * (m2 + 1))] = trace(p, oinv);
            b[at((m1 + 1) + 3 * (m2 + 1))] = trace(p, ovo);
        }
    std::vector<cplx> ai(a.begin(), a.end());
    std::vector<int> p3(3);
    numlib::LIB_CFINV(3, ai, 3, p3, info);
    EXPECT_EQ(info, 0);
    std::array<cplx, 9> shift{};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) shift[at(r + 3 * c)] += ai[at(r + 3 * i)] * b[at(i + 3 * j)] * ai[at(j + 3 * c)];
    return shift;
}

TEST(LmtoShellLevels, StaticSelfEnergyMovesTheLevelsOfAOneFunctionShellByItself) {
    // Per spin a Hermitian d with complex off-diagonal elements (spin 2
    // with a different one), so that a transposed or conjugated level
    // matrix shows.
    const std::array<std::array<cplx, 9>, 2> d{{{cplx(0.30), cplx(0.02, 0.05), cplx(-0.03, 0.01),  //
                                                 cplx(0.02, -0.05), cplx(-0.10), cplx(0.04, -0.02),   //
                                                 cplx(-0.03, -0.01), cplx(0.04, 0.02), cplx(0.05)},
                                                {cplx(-0.20), cplx(0.01, -0.03), cplx(0.02),  //
                                                 cplx(0.01, 0.03), cplx(0.15), cplx(-0.05, 0.04),  //
                                                 cplx(0.02), cplx(-0.05, -0.04), cplx(0.25)}}};
    struct Case {
        int nspin;
        double w;          // phi-dot weight of the sphere overlaps
        bool takes_all;    // the levels move by d
    };
    for (const Case cs : {Case{1, 0.0, true}, Case{2, 0.0, true}, Case{2, 0.3, false}}) {
        SCOPED_TRACE(::testing::Message() << "nspin " << cs.nspin << " w " << cs.w);
        const Fixture f(cs.nspin);
        const ShellPass pass(f, cs.w);
        impurity::AtomSlice sigma(harmonics::lblock_length(1));
        const impurity::AtomSlice none(harmonics::lblock_length(1));
        for (int sp = 1; sp <= cs.nspin; ++sp)
            for (int m2 = -1; m2 <= 1; ++m2)
                for (int m1 = -1; m1 <= 1; ++m1)
                    sigma(harmonics::lblock_index(1, m1, m2), sp, 1) = d[at(sp - 1)][at((m1 + 1) + 3 * (m2 + 1))];
        const std::vector<cplx> e0 = pass.levels(none), e1 = pass.levels(sigma);
        double largest = 0.0;
        for (int sp = 1; sp <= cs.nspin; ++sp) {
            const std::array<cplx, 9> algebra = operator_shift(pass, sp, sigma);
            for (int m2 = -1; m2 <= 1; ++m2)
                for (int m1 = -1; m1 <= 1; ++m1) {
                    const std::size_t x = shell_shape(cs.nspin).index(harmonics::lblock_index(1, m1, m2), 1, sp, 1);
                    const std::size_t e = at((m1 + 1) + 3 * (m2 + 1));
                    const cplx want = d[at(sp - 1)][e], got = e1[x] - e0[x];
                    EXPECT_LT(std::abs(got - algebra[e]), 1e-9) << "spin " << sp << " m " << m1 << ", " << m2;
                    largest = std::max(largest, std::abs(got - want));
                    if (cs.takes_all) {
                        EXPECT_LT(std::abs(got - want), 1e-10) << "spin " << sp << " m " << m1 << ", " << m2;
                    }
                }
        }
        if (!cs.takes_all) {
            EXPECT_GT(largest, 0.01);  // phi-dot in the orbital: the levels lag behind d
        }
    }
}

// A pass keeps each k-point's structure constants from one energy point to
// the next while the records reach the same tails.  Every k-matrix must be
// the one SGMMAT makes afresh from that point's records and that k-point's
// structure constants (every bit): points of the G mesh and of the weights
// mesh with the same number have constants of their own, and a point
// whose records reach other tails (none without self-energy, the p shell's
// with it) takes them anew.
TEST(LmtoSigmaMatrices, PassKeepsEachPointsStructureConstantsForTheTailsTheyServe) {
    Fixture f(1);
    PassSettings p = f.p;
    p.nkp = 2;
    p.nkp2 = 3;
    const PassLayout layout(p);
    TempDir dir;
    BandRecords slot57(p, layout, dir.file("s57"));
    for (int k = 1; k <= 3; ++k) slot57.put(k, false, f.hb, f.sb);
    for (int k = 1; k <= 2; ++k) slot57.put(k, true, f.hb, f.sb);
    const auto constants = [&f](int k, bool own_list) {
        const double c = 1.0 + 0.1 * k + (own_list ? 0.0 : 0.05);
        return StructureConstants([&f, c](int j, int b, int lm, int a, int t) { return c * f.S(j, b, lm, a, t); });
    };
    const auto row = [&layout](int lm, int atom, int tail, int spin) {
        const int l = lm <= 1 ? 0 : lm <= 4 ? 1 : 2;
        return layout.idxbas(l, lm - 1 - l * (l + 1), atom, tail, spin);
    };
    const impurity::AtomSlice zero(harmonics::lblock_length(1));
    LmtoPassInput in;
    in.settings = &p;
    in.layout = &layout;
    in.sites = &f.s;
    in.bands = &slot57;
    in.structure_constants = constants;
    in.row = row;
    in.projection = [&f](int kr, int kc, int l, int sort, int s1, int) { return f.O(kr, kc, l, sort, s1); };
    in.vdc = [&zero](int) -> const impurity::AtomSlice& { return zero; };
    in.brd = -0.01;
    const FtbPassInput pass = lmto_pass_input(in);
    const KMatrixShape shape{1, 1, 13, 0};
    // The energy points' self-energies: none, the p shell's dV, twice that
    // (the same tails), none again.
    for (const double scale : {0.0, 1.0, 2.0, 0.0}) {
        SCOPED_TRACE(::testing::Message() << "dV times " << scale);
        std::vector<impurity::AtomSlice> sigma(2, zero);
        for (int m2 = -1; m2 <= 1; ++m2)
            for (int m1 = -1; m1 <= 1; ++m1) sigma[0](harmonics::lblock_index(1, m1, m2), 1, 1) = scale * f.D(1, 1, 1, m1, m2);
        HubbardRecords rec(f.s);
        VUR_HUBPAR(
            f.s, in.projection,
            [&](int atom, int spin, int block, int l, int mv, int mu) -> cplx {
                return atom == 1 && l == 1 ? sigma[0](harmonics::lblock_index(1, mv, mu), spin, block) : cplx{};
            },
            rec);
        const auto matrices = pass.k_matrices(sigma, in.vdc);
        for (const bool own_list : {false, true})
            for (int k = 1; k <= (own_list ? 2 : 3); ++k) {
                SCOPED_TRACE(::testing::Message() << "k-point " << k << (own_list ? " of the G mesh" : " of the weights mesh"));
                const KPointMatrices got = matrices(k, own_list);
                const KPointMatrices want = SGMMAT(f.s, shape, f.hb, f.sb, -0.01, rec, constants(k, own_list), row);
                EXPECT_EQ(got.k, want.k);
                EXPECT_EQ(got.o, want.o);
            }
    }
}

}  // namespace
}  // namespace devuzu6
