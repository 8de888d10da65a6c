// The sphere part of the first-order band matrices against the same
// matrix elements formed as plain matrix products: per atom the one-centre
// operator is assembled as a dense matrix on (part, lm, kappa), part being
// the basis (head) or the wave-function (tail) coefficient, and sandwiched
// between the coefficient vectors of the two bands.

#include "lrt_kernel/sphere_matrices.h"

#include "lrt_setup/response_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace lrt_kernel {
namespace {

// The tables and coefficient arrays are addressed with counts from 1, so callers subtract 1 before
// casting; a zero passed as such a count would wrap to a huge index.
std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

struct PassCase {
    int nspin = 1, norbs = 1, task = 1, scheme = 1, ipan = 1;
    bool clear_p_of_atom1 = false;
    // With four bands and both at 2, band 1 has filled states only, bands 3 and 4 empty ones only,
    // and band 2 both.
    int w1 = 2, w2 = 2;  // the window's first band with empty states, last with filled ones (panel 1)
};

// Holds one complete set of inputs for a call. The inputs point back into the object (records,
// starting matrices, the captured this), so a Fixture must stay at the address where it was built
// and must not be copied or moved.
struct Fixture {
    PassCase s;
    CoefficientTables t;
    CoefficientPair c;
    lrt_setup::ResponseArrays records;
    SphereMatrixInputs in;
    std::vector<std::pair<int, int>> slices;
    PairMatrix dv_start, dov_start;
    int nbs = 0;

    explicit Fixture(const PassCase& pass) : s(pass) {
        t.limits.nspin = s.nspin;
        t.limits.norbs = s.norbs;
        t.limits.nkap = 2;
        // Atom 1 has heads up to l = 1 and tails up to l = 2, atom 2 up to 0 and 1. The unequal
        // cutoffs make a mixed-up atom index or head and tail limit show in the sums.
        t.limits.lmaxb = {1, 0};
        t.limits.lmaxt = {2, 1};
        t.runtask_state = s.task;
        t.nb_total = {3, 2};
        t.nb_h = {1, 0};
        t.nb_empty = {s.w1, 1};
        t.nb_filled = {s.w2, 2};
        // Size of the output matrices: panel 1 has 3 + 1 bands and panel 2 has 2 + 0, so two spins
        // give 8 and 4 states.
        nbs = s.nspin * (t.nb_total[uz(s.ipan - 1)] + t.nb_h[uz(s.ipan - 1)]);
        // The coefficients have columns for the four bands of panel 1; a panel 2 case uses just
        // the first two bands of them.
        const int nch = t.limits.nchannel(), njb = s.nspin * 4;
        // The seed is fixed, so fixtures with equal spin and spin-orbit counts get equal
        // coefficients.
        std::mt19937 gen(17);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        auto fill = [&](SphereCoefficients& x, int nlm) {
            x = SphereCoefficients(nlm, 2, 2, nch, njb);
            for (int jb = 1; jb <= njb; ++jb)
                for (int ch = 1; ch <= nch; ++ch)
                    for (int k = 1; k <= 2; ++k)
                        for (int a = 1; a <= 2; ++a)
                            for (int lm = 1; lm <= nlm; ++lm) x(lm, a, k, ch, jb) = cplx(u(gen), u(gen));
        };
        fill(c.vk_basis, 4);
        fill(c.vkq_basis, 4);
        // Sixteen lm values are more than the nine that the largest tail expansion here, l up to
        // 2, reaches.
        fill(c.vk_wave, 16);
        fill(c.vkq_wave, 16);
        lrt_setup::ResponseDims d;
        d.natom = 2;
        d.nspin = s.nspin;
        d.norbs = s.norbs;
        // These dimensions follow the larger of the two atoms' cutoffs above and have to be raised
        // with them, because at() and rad() index the records up to those cutoffs.
        d.lmbmax = 1;
        d.lmtvmax = 2;
        d.nkap = 2;
        d.iboff = {0};
        d.nbfs = {4};
        d.nball = {4};
        records.LRT_ALLOCATE('A', d, nullptr);
        in.records = &records;
        // Every slice gets its own values.
        in.read_slice = [this](int ispin, int iorb) {
            // The log grows with every call, the test's own replay included, so the order of
            // slices must be compared before any replay.
            slices.emplace_back(ispin, iorb);
            // Seeding anew from the slice, for example 121 for spin 2 and iorb 1 and 112 for spin
            // 1 and iorb 2, makes a second read of a slice return the same numbers. The replay in
            // the first test depends on this.
            std::mt19937 g(static_cast<unsigned>(100 + 10 * ispin + iorb));
            std::uniform_real_distribution<double> v(-1.0, 1.0);
            for (const char* n : {"OCR_BB", "OCR_TB", "OCR_BT", "OCR_TT", "RMB_1", "RMB_2", "RMB_3", "RMT_1"})
                for (cplx& x : records[n].v) x = cplx(v(g), v(g));
        };
        // A zero code takes the l = 1 heads of atom 1 out of the basis while the tails stay;
        // head() repeats this rule for the expected values, and the two must change together.
        in.basis_code = [this](int l, int atom, int, int) { return s.clear_p_of_atom1 && atom == 1 && l == 1 ? 0 : 1; };
        in.lrt_scheme = s.scheme;
        dv_start = dov_start = PairMatrix(nbs);
        for (int j = 1; j <= nbs; ++j)
            for (int i = 1; i <= nbs; ++i) {
                // Each element encodes its own position, so a transposed or exchanged starting
                // matrix is noticed: dv_start(1,2) is 1 + 2i, dv_start(2,1) is 2 + i, and
                // dov_start(1,2) is 2 - i.
                dv_start(i, j) = cplx(i, j);
                dov_start(i, j) = cplx(j, -i);
            }
        in.dv_start = &dv_start;
        in.dov_start = &dov_start;
    }

    // The dense one-centre operator of atom a on (part, lm, kappa) of the
    // current slice: rows and columns [head lm, tail lm] per kappa.
    struct Space {
        std::vector<std::tuple<int, int, int>> e;  // (part 0 head / 1 tail, lm, kappa)
    };
    // Lists the index set of atom a: for atom 1 four heads and nine tails per kappa, 26 entries in
    // all, for atom 2 one and four, 10 entries. Since sandwich() runs over pairs of entries, this
    // cutoff decides which record elements are read.
    Space space(int a) const {
        Space sp;
        const int nb = (t.limits.lmaxb[uz(a - 1)] + 1) * (t.limits.lmaxb[uz(a - 1)] + 1);
        const int nt = (t.limits.lmaxt[uz(a - 1)] + 1) * (t.limits.lmaxt[uz(a - 1)] + 1);
        for (int k = 1; k <= 2; ++k) {
            for (int lm = 1; lm <= nb; ++lm) sp.e.emplace_back(0, lm, k);
            for (int lm = 1; lm <= nt; ++lm) sp.e.emplace_back(1, lm, k);
        }
        return sp;
    }
    bool head(int a, int lm) const {
        // Recovers l from the combined index. The added half keeps the root clear of whole
        // numbers: lm = 4 gives sqrt(3.5) = 1.87, so l = 1, and lm = 5 gives sqrt(4.5) = 2.12, so
        // l = 2.
        const int l = static_cast<int>(std::sqrt(lm - 1 + 0.5));
        return !(s.clear_p_of_atom1 && a == 1 && l == 1);
    }
    // Reads one element of a record holding just the slice loaded last, with the first index
    // running fastest and all five indices counted from 1. The extents come from the record
    // itself, so the stride follows its allocation.
    cplx at(const char* n, int i, int j, int a, int k, int kp) {
        const auto& e = records[n].extents;
        return records[n].v[uz((i - 1) + e[0] * ((j - 1) + e[1] * ((a - 1) + e[2] * ((k - 1) + e[3] * (kp - 1)))))];
    }
    // Same storage order for the radial records, except that l counts from 0 and is not shifted.
    // These records also have spin and iorb axes, so the slice must be named as well as loaded.
    cplx rad(const char* n, int k, int kp, int l, int a, int spin, int iorb) {
        const auto& e = records[n].extents;
        return records[n].v[uz((k - 1) + e[0] * ((kp - 1) + e[1] * (l + e[2] * ((a - 1) + e[3] * ((spin - 1) + e[4] * (iorb - 1))))))];
    }
    // <bra| op |ket> for one atom and slice; hamiltonian or overlap.
    cplx sandwich(int a, bool ham, int ispin, int iorb, int c_out, int jbp, int c_in, int jb) {
        const Space sp = space(a);
        cplx sum = 0.0;
        auto lof = [](int lm) { return static_cast<int>(std::sqrt(lm - 1 + 0.5)); };
        for (const auto& [p1, lm1, k1] : sp.e)
            for (const auto& [p2, lm2, k2] : sp.e) {
                // A cleared head drops out on either side, but the tails with the same lm still
                // contribute.
                if ((p1 == 0 && !head(a, lm1)) || (p2 == 0 && !head(a, lm2))) continue;
                cplx op = 0.0;
                if (ham) {
                    static const char* names[2][2] = {{"OCR_BB", "OCR_BT"}, {"OCR_TB", "OCR_TT"}};
                    // The first index of the name table is the bra's part, the second the ket's.
                    // Head-head and tail-tail terms enter with plus, mixed ones with minus,
                    // because the tail is subtracted from the head in both wave functions.
                    op = at(names[p1][p2], lm1, lm2, a, k1, k2) * (p1 == p2 ? 1.0 : -1.0);
                } else {
                    // The overlap is diagonal in lm and in the spin channel, so the spin-flip
                    // slices (iorb = 2) add nothing to it; the Hamiltonian has neither
                    // restriction.
                    if (lm1 != lm2 || c_out != c_in) continue;
                    static const char* names[2][2] = {{"RMB_1", "RMB_3"}, {"RMB_2", "RMT_1"}};
                    op = rad(names[p1][p2], k1, k2, lof(lm1), a, ispin, iorb) * (p1 == p2 ? 1.0 : -1.0);
                }
                const cplx bra = std::conj(p1 == 0 ? c.vkq_basis(lm1, a, k1, c_out, jbp) : c.vkq_wave(lm1, a, k1, c_out, jbp));
                const cplx ket = p2 == 0 ? c.vk_basis(lm2, a, k2, c_in, jb) : c.vk_wave(lm2, a, k2, c_in, jb);
                sum += bra * op * ket;
            }
        return sum;
    }
};

TEST(SphereMatrices, MatchTheDenseOneCentreOperatorsBetweenTheTwoBands) {
    // The values are nspin, norbs, task, scheme, panel and the cleared head, then the window;
    // entries that stop after six keep the window 2..2.
    const std::vector<PassCase> setups{
        {1, 1, 1, 1, 1, false}, {2, 1, 3, 1, 1, false}, {2, 2, 1, 3, 1, false}, {1, 1, 5, 1, 1, true},
        {1, 1, 1, 2, 1, false}, {1, 1, 2, 2, 1, false}, {2, 1, 1, 1, 2, false}, {1, 1, 4, 1, 2, false},
        // Other windows on panel 1: a filled side of one band of four (with
        // two spins, spin-orbit, a head cleared, the phonon start, an empty
        // side starting above band 2, task 4) and of three.
        {1, 1, 1, 1, 1, false, 1, 1}, {2, 1, 1, 1, 1, false, 2, 1}, {2, 2, 1, 1, 1, false, 1, 1},
        {1, 1, 1, 1, 1, true, 2, 1}, {1, 1, 1, 2, 1, false, 3, 1}, {1, 1, 4, 1, 1, false, 3, 1},
        {1, 1, 1, 1, 1, false, 1, 3}};
    for (const PassCase& s : setups) {
        SCOPED_TRACE(testing::Message() << "nspin " << s.nspin << " norbs " << s.norbs << " task " << s.task
                                        << " scheme " << s.scheme << " panel " << s.ipan << " p cleared "
                                        << s.clear_p_of_atom1 << " window " << s.w1 << ".." << s.w2);
        Fixture f(s);
        PairMatrix dv, dov;
        // The output matrices go in empty and the call gives them their size, which is checked
        // before any element is read.
        LRT_DELVEC(f.t, f.in, f.c, s.ipan, dv, dov);
        ASSERT_EQ(dv.size(), f.nbs);
        std::vector<std::pair<int, int>> want_slices;
        // The slices must be asked for with spin running inside iorb, once each: for two spins
        // with spin-orbit (1,1), (2,1), (1,2), (2,2).
        for (int iorb = 1; iorb <= s.norbs; ++iorb)
            for (int ispin = 1; ispin <= s.nspin; ++ispin) want_slices.emplace_back(ispin, iorb);
        EXPECT_EQ(f.slices, want_slices);
        const int nb = f.t.nb_total[uz(s.ipan - 1)] + f.t.nb_h[uz(s.ipan - 1)];
        int lo = 1, hi = nb;
        // Task 5 is limited to the bands that have both filled and empty states, here band 2
        // alone; elements outside must keep their starting value.
        if (s.task == 5) lo = s.w1, hi = s.w2;
        // Scheme 2 adds to the given starting matrices, except in task 2, where the sums begin at
        // zero although the matrices are supplied.
        const bool start = s.scheme == 2 && s.task != 2;
        const bool tasks45 = s.task == 4 || s.task == 5;
        PairMatrix wv(f.nbs), wo(f.nbs);
        for (int j = 1; j <= f.nbs; ++j)
            for (int i = 1; i <= f.nbs; ++i) {
                wv(i, j) = start ? f.dv_start(i, j) : cplx{};
                wo(i, j) = start ? f.dov_start(i, j) : cplx{};
            }
        // The records of the last slice stand in the arrays; replay each slice.
        for (int iorb = 1; iorb <= s.norbs; ++iorb)
            for (int ispin = 1; ispin <= s.nspin; ++ispin) {
                // The records hold one slice at a time, so each must be loaded again before
                // sandwich() can use it.
                f.in.read_slice(ispin, iorb);
                // The second orbital part couples opposite channels: for two spins, ispin = 1
                // gives out 1 and in 2, ispin = 2 the reverse.
                const int c_out = ispin, c_in = iorb == 1 ? ispin : s.nspin - ispin + 1;
                for (int n = lo; n <= hi; ++n)
                    for (int sk = 1; sk <= s.nspin; ++sk)
                        for (int np = lo; np <= hi; ++np)
                            for (int sq = 1; sq <= s.nspin; ++sq) {
                                // Without spin-orbit coupling a state lives in a single channel,
                                // so only states of the slice's own spin contribute. With it each
                                // state has both components, and all spin pairs stay.
                                if (s.norbs == 1 && (sk != c_in || sq != c_out)) continue;
                                // Spin runs fastest in the state index: with two spins, band 2
                                // with spin 1 is state 3.
                                const int jb = (n - 1) * s.nspin + sk, jbp = (np - 1) * s.nspin + sq;
                                // One band must be able to be filled and the other to be empty, in
                                // either order. For the window 2..2 the pair (1,3) passes through
                                // the first or second half, while (1,1) and (3,3) fail both.
                                const bool window = (n <= s.w2 && np >= s.w1) || (n >= s.w1 && np <= s.w2);
                                const bool ham = tasks45 || (s.ipan == 1 && window);
                                for (int a = 1; a <= 2; ++a) {
                                    // The overlap is expected for every pair in the band range;
                                    // only the Hamiltonian part depends on the window, the panel
                                    // and the task.
                                    wo(jbp, jb) += f.sandwich(a, false, ispin, iorb, c_out, jbp, c_in, jb);
                                    if (ham) wv(jbp, jb) += f.sandwich(a, true, ispin, iorb, c_out, jbp, c_in, jb);
                                }
                            }
            }
        double scale = 0.0;
        for (int j = 1; j <= f.nbs; ++j)
            for (int i = 1; i <= f.nbs; ++i) scale = std::max(scale, std::abs(wo(i, j)));
        // Guards against a comparison of matrices that are nearly zero, and makes the relative
        // bound meaningful; the overlap's scale serves for both matrices.
        ASSERT_GT(scale, 0.5);
        for (int j = 1; j <= f.nbs; ++j)
            for (int i = 1; i <= f.nbs; ++i) {
                EXPECT_NEAR(std::abs(dv(i, j) - wv(i, j)), 0.0, 1e-12 * scale) << i << " " << j;
                EXPECT_NEAR(std::abs(dov(i, j) - wo(i, j)), 0.0, 1e-12 * scale) << i << " " << j;
            }
        // Pairs of two bands on one side of the window get no Hamiltonian
        // change in panel 1 outside tasks 4 and 5 (bands 1 and 1 here);
        // without spin-orbit coupling no element couples different spins.
        if (s.ipan == 1 && !tasks45 && !start && s.w1 > 1) {
            EXPECT_EQ(dv(1, 1), cplx{});
        }
        if (s.ipan == 2 && !tasks45) {
            // Holds because the panel 2 setup outside task 4 uses scheme 1. With scheme 2 and task
            // 1 the starting value 1 + i would remain here.
            EXPECT_EQ(dv(1, 1), cplx{});
        }
        if (s.nspin == 2 && s.norbs == 1) {
            EXPECT_EQ(dov(1, 2), cplx{});
        }
        if (s.nspin == 2 && s.norbs == 2) {
            // State 1 is band 1 with spin 1 and state 4 is band 2 with spin 2, a pair inside the
            // window in these setups, so a value must come from the spin-flip slices.
            EXPECT_NE(dv(1, 4), cplx{});
        }
    }
}

// The components of a displaced atom side by side, each with its own radial
// records (and starting matrices), give each component's matrices of its
// own call: one and two spins, spin-orbit, the phonon start and the rstart
// state, a head cleared, panel 2 and the matrix-element tasks; one to three
// components.
TEST(SphereMatrices, ComponentsSideBySideGiveEachComponentsOwnMatrices) {
    const std::vector<PassCase> setups{
        {1, 1, 1, 1, 1, false}, {2, 1, 3, 1, 1, false}, {2, 2, 1, 3, 1, false}, {1, 1, 5, 1, 1, true},
        {1, 1, 1, 2, 1, false}, {1, 1, 2, 2, 1, false}, {2, 1, 1, 2, 2, false}, {1, 1, 4, 2, 2, true}};
    for (const PassCase& s : setups)
        for (const int n : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "nspin " << s.nspin << " norbs " << s.norbs << " task " << s.task
                                            << " scheme " << s.scheme << " panel " << s.ipan << " components " << n);
            // The fixtures are held by pointer so that their addresses stay fixed while the vector
            // grows; the inputs and the reader below refer to them.
            std::vector<std::unique_ptr<Fixture>> f;
            for (int m = 0; m < n; ++m) {
                f.push_back(std::make_unique<Fixture>(s));
                Fixture* x = f.back().get();
                // Each component's records and start their own values.
                x->in.read_slice = [x, m](int ispin, int iorb) {
                    // The offset of 1000 per component keeps the seeds apart from those of every
                    // slice of the other components: 111 for the first component's slice (1,1),
                    // 1111 for the second's.
                    std::mt19937 g(static_cast<unsigned>(100 + 10 * ispin + iorb + 1000 * m));
                    std::uniform_real_distribution<double> v(-1.0, 1.0);
                    for (const char* name : {"OCR_BB", "OCR_TB", "OCR_BT", "OCR_TT", "RMB_1", "RMB_2", "RMB_3", "RMT_1"})
                        for (cplx& e : x->records[name].v) e = cplx(v(g), v(g));
                };
                // Component 0 keeps its start and the others are shifted, so a start handed to the
                // wrong component changes the result. The overlap start is the same for all of
                // them.
                for (int j = 1; j <= x->nbs; ++j)
                    for (int i = 1; i <= x->nbs; ++i) x->dv_start(i, j) += cplx(0.5 * m, -m);
            }
            // Sized in full before the addresses of the elements are taken; growing either vector
            // afterwards would leave the component list pointing at released storage.
            std::vector<PairMatrix> dv(uz(n)), dov(uz(n));
            std::vector<SphereComponent> together;
            for (int m = 0; m < n; ++m) together.push_back({&f[uz(m)]->in, &dv[uz(m)], &dov[uz(m)]});
            LRT_DELVEC(f[0]->t, together, f[0]->c, s.ipan);
            for (int m = 0; m < n; ++m) {
                PairMatrix av, ao;
                // The single call must use the coefficients of the first fixture too, since the
                // joint call takes one set for all components; only records and starting matrices
                // differ.
                LRT_DELVEC(f[uz(m)]->t, f[uz(m)]->in, f[0]->c, s.ipan, av, ao);
                ASSERT_EQ(dv[uz(m)].size(), av.size());
                double scale = 1e-300, diff = 0.0;
                for (int j = 1; j <= av.size(); ++j)
                    for (int i = 1; i <= av.size(); ++i) {
                        scale = std::max({scale, std::abs(av(i, j)), std::abs(ao(i, j))});
                        diff = std::max({diff, std::abs(av(i, j) - dv[uz(m)](i, j)), std::abs(ao(i, j) - dov[uz(m)](i, j))});
                    }
                EXPECT_LE(diff, 1e-12 * scale) << "component " << m;
            }
        }
}

// The correlated-set terms, pair by pair straight from their definition
// (no intermediate coupling arrays), and the cases that must add nothing.
TEST(SphereMatrices, CorrelatedSetTermsPairByPair) {
    struct SetCase {
        int nspin, norbs, hub, ipan;
    };
    for (const SetCase sc : {SetCase{1, 1, 4, 1}, SetCase{2, 1, 4, 1}, SetCase{2, 2, 4, 1}, SetCase{1, 1, 3, 1},
                             SetCase{1, 1, 4, 2}}) {
        SCOPED_TRACE(testing::Message() << "nspin " << sc.nspin << " norbs " << sc.norbs << " scheme " << sc.hub
                                        << " panel " << sc.ipan);
        PassCase pc;
        // The panel is left at 1 here, so the matrices have the size of panel 1 even when the call
        // below is made for panel 2.
        pc.nspin = sc.nspin;
        pc.norbs = sc.norbs;
        Fixture f(pc);
        f.t.hub_scheme = sc.hub;
        // Atom 1: a correlated p shell with two sets and an s shell without
        // sets; atom 2 is not correlated.  Their matrices are NaN: nothing
        // may read them.
        f.t.corr_atom = {1, 0};
        f.t.corr_shell = [](int, int) { return 1; };
        f.t.corr_count = [](int l, int a) { return a == 1 && l == 1 ? 2 : 0; };
        const int nch = f.t.limits.nchannel(), njb = sc.nspin * 4;
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        // The third index counts the correlated sets here, not kappa. Only lm 2 to 4 of atom 1,
        // its p shell, receive values.
        for (SphereCoefficients* x : {&f.c.vk_cor, &f.c.vkq_cor}) {
            *x = SphereCoefficients(4, 2, 2, nch, njb);
            for (int jb = 1; jb <= njb; ++jb)
                for (int ch = 1; ch <= nch; ++ch)
                    for (int i = 1; i <= 2; ++i)
                        for (int lm = 2; lm <= 4; ++lm) (*x)(lm, 1, i, ch, jb) = cplx(u(gen), u(gen));
        }
        // A NaN that entered any sum would spread to the matrix element, and the comparison with
        // the expected value would then fail.
        const double nan = std::nan("");
        CorrelatedSetInputs in;
        // A repeatable number that depends on the order of its arguments: {1, 2} gives about
        // -0.144 and {2, 1} about -0.120. Exchanged rows, columns, spins or sets therefore change
        // the result.
        auto hash = [](std::initializer_list<int> v) {
            double h = 0.3;
            for (int x : v) h = std::fmod(h * 7.31 + x * 1.37, 2.0) - 1.0;
            return h;
        };
        // The first argument selects the matrix. The expected sums use 4 and 5 between two set
        // projections, 1 and 3 with the k' band, and 0 and 2 with the k'+q band.
        in.set_matrix = [&](int which, int l, int r, int c, int atom, int ispin, int iorb, int set) -> cplx {
            if (atom != 1 || l != 1) return nan;
            return {hash({which, r, c, ispin, iorb, set}), hash({c, which, set, r, 3 * ispin + iorb})};
        };
        in.bphi = [&](int l, int a, int k, int ch) -> cplx { return a == 1 && l == 1 ? cplx(hash({k, ch}), 0.4) : cplx(nan); };
        in.tphi = [&](int l, int a, int k, int ch) -> cplx { return a == 1 && l == 1 ? cplx(0.2, hash({ch, k, 1})) : cplx(nan); };
        in.tnorm = [&](int l, int a) { return a == 1 && l == 1 ? 0.7 : nan; };
        // Kappa comes before the atom here, whereas bphi and tphi take the atom first. The last
        // argument is 1 for the k' side and 2 for the k'+q side.
        in.dbphi = [&](int l, int k, int a, int ch, int side) -> cplx {
            return a == 1 && l == 1 ? cplx(hash({k, ch, side}), -0.1) : cplx(nan);
        };
        in.dtphi = [&](int l, int k, int a, int ch, int side) -> cplx {
            return a == 1 && l == 1 ? cplx(0.3, hash({side, ch, k})) : cplx(nan);
        };
        in.efermi = 0.45;
        int polls = 0;
        // The abort check must run exactly once per call, also in the cases that add nothing.
        in.check_abort = [&] { ++polls; };
        // The matrices are sized and zeroed by the caller, unlike those of LRT_DELVEC, so the
        // expected sums can start from zero.
        PairMatrix dv(f.nbs), dov(f.nbs);
        LRT_DELVEC2(f.t, in, f.c, sc.ipan, dv, dov);
        EXPECT_EQ(polls, 1);
        // In the other cases the expected sums stay empty, and the comparison below then requires
        // zero matrices.
        const bool active = sc.hub == 4 && sc.ipan == 1;
        double scale = 0.0;
        for (int jb = 1; jb <= f.nbs; ++jb)
            for (int jbp = 1; jbp <= f.nbs; ++jbp) {
                cplx wv = 0.0, wo = 0.0;
                // Undoes the state numbering: with two spins, state 4 gives (4 - 1) % 2 + 1 = 2.
                const int s = (jb - 1) % sc.nspin + 1, s2 = (jbp - 1) % sc.nspin + 1;
                for (int iorb = 1; active && iorb <= sc.norbs; ++iorb)
                    for (int ispin = 1; ispin <= sc.nspin; ++ispin) {
                        const int co = ispin, ci = iorb == 1 ? ispin : sc.nspin - ispin + 1;
                        if (sc.norbs == 1 && (s != ci || s2 != co)) continue;
                        for (int i = 1; i <= 2; ++i)
                            for (int mu = 0; mu <= 2; ++mu) {
                                // The p shell occupies lm 2 to 4, so mu and nu run from 0 and are
                                // shifted by 2. The k'+q projection is conjugated as the bra; the
                                // k' one below is not.
                                const cplx q = std::conj(f.c.vkq_cor(2 + mu, 1, i, co, jbp));
                                const cplx v = f.c.vk_cor(2 + mu, 1, i, ci, jb);
                                for (int nu = 0; nu <= 2; ++nu) {
                                    const cplx vn = f.c.vk_cor(2 + nu, 1, i, ci, jb);
                                    const cplx v3 = in.set_matrix(4, 1, mu, nu, 1, ispin, iorb, i);
                                    const cplx v4 = in.set_matrix(5, 1, mu, nu, 1, ispin, iorb, i);
                                    // The term between two sets does not depend on kappa and must
                                    // stay outside the kappa loop, or it would be counted twice.
                                    wv += q * (v3 + in.efermi * v4) * vn;
                                    wo += q * v4 * vn;
                                    for (int k = 1; k <= 2; ++k) {
                                        const int lmn = 2 + nu;
                                        const cplx rk = in.set_matrix(1, 1, mu, nu, 1, ispin, iorb, i);
                                        const cplx h2 = in.set_matrix(3, 1, mu, nu, 1, ispin, iorb, i);
                                        // For the k'+q coupling the band's orbital nu is the row
                                        // and the set's mu the column, the reverse of the order
                                        // used for the k' coupling.
                                        const cplx rb = in.set_matrix(0, 1, nu, mu, 1, ispin, iorb, i);
                                        const cplx h1 = in.set_matrix(2, 1, nu, mu, 1, ispin, iorb, i);
                                        // The sets' coupling to the k' band, met by the k'+q projection ...
                                        wv += q * ((in.dbphi(1, k, 1, ci, 1) * rk + in.bphi(1, 1, k, ci) * h2) * f.c.vk_basis(lmn, 1, k, ci, jb) -
                                                   (in.dtphi(1, k, 1, ci, 1) * rk + in.tphi(1, 1, k, ci) * h2) * f.c.vk_wave(lmn, 1, k, ci, jb) * 0.7);
                                        // ... and the k'+q band's coupling to the sets, met by the k' projection.
                                        wv += v * ((in.dbphi(1, k, 1, co, 2) * rb + std::conj(in.bphi(1, 1, k, co)) * h1) *
                                                       std::conj(f.c.vkq_basis(lmn, 1, k, co, jbp)) -
                                                   (in.dtphi(1, k, 1, co, 2) * rb + std::conj(in.tphi(1, 1, k, co)) * h1) *
                                                       std::conj(f.c.vkq_wave(lmn, 1, k, co, jbp)) * 0.7);
                                    }
                                }
                            }
                    }
                scale = std::max(scale, std::abs(wv));
                EXPECT_NEAR(std::abs(dv(jbp, jb) - wv), 0.0, 1e-12) << jbp << " " << jb;
                EXPECT_NEAR(std::abs(dov(jbp, jb) - wo), 0.0, 1e-12) << jbp << " " << jb;
            }
        if (active) {
            // Shows that the active cases really produced terms, so agreement was not reached
            // between two zero matrices.
            EXPECT_GT(scale, 0.5);
        }
    }
}

}  // namespace
}  // namespace lrt_kernel
