// The Taylor-scheme completion of the band matrices against the same
// terms written as dense matrix products: the band coefficients with their
// structure phases form C_k(p, m) and C_k+q(p, m) on the orbital-spin
// positions p, the records become C_k+q^H M C_k and R C_k, R conj(C_k+q),
// and the plane-wave coefficients of the states close the vector terms.

#include "lrt_kernel/wave_function_products.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numbers>
#include <random>

namespace lrt_kernel {
namespace {

// Indices here are signed and start at 1. The cast happens after the subtraction, so an argument
// such as p - 1 must already be 0 or more; a negative value would wrap to a huge offset.
std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// Cases are brace-initialised by position, so the member order matters: {1, 1, 1, true} sets
// clear_p, and {1, 1, 1, false, false} turns taylor off. With norbs 2 the two spins couple, so it
// is paired with nspin 2.
struct Case {
    int nspin = 1, norbs = 1, task = 1;
    bool clear_p = false, taylor = true;
};

// A small two-atom problem with five orbitals: lm 1 to 4 on atom 1 and lm 1 on atom 2. The
// generator seed is fixed, so two fixtures of the same Case hold the same numbers. The callbacks
// in `in` capture this, so a fixture must stay at its address for as long as they can be called,
// also through copies of `in`.
struct Fixture {
    Case cs;
    CoefficientTables t;
    OrbitalProductInputs in;
    CoefficientPair c;
    PlaneWaveImages pw;
    std::map<long long, std::vector<cplx>> records;
    std::vector<long long> reads;
    std::vector<std::tuple<int, int, int, int>> orbs;  // (atom, lm, kappa, index in the component block)
    // nbs counts band-spin states and also sizes the orbital-spin axis of the dense matrices. That
    // axis needs nb * nspin positions: 5 of 6 for one spin, 10 of 12 for two. The spare positions
    // stay zero and add nothing, but nbands must not drop below nb.
    int nb = 5, nbands = 6, ng = 4, nbs = 0;

    explicit Fixture(const Case& k) : cs(k) {
        t.limits.nspin = k.nspin;
        t.limits.norbs = k.norbs;
        t.limits.nkap = 1;
        t.limits.lmaxb = {1, 0};
        t.limits.lmaxt = {1, 0};
        t.runtask_state = k.task;
        t.nb_total = {nb};
        t.nb_h = {1};
        t.nb_empty = {2};
        t.nb_filled = {4};
        nbs = nbands * k.nspin;
        int i = 0;
        for (int a = 1; a <= 2; ++a)
            for (int lm = 1; lm <= (a == 1 ? 4 : 1); ++lm) orbs.emplace_back(a, lm, 1, ++i);
        in.taylor = k.taylor;
        in.ng = ng;
        in.tau = {{0.0, 0.0, 0.0}, {0.25, 0.25, 0.25}};
        // Positions are blocked by spin component: atom 2, lm 1 is orbital 5, so it sits at 5 for
        // j = 1 and at 10 for j = 2. An orbital that is not in orbs, such as lm 2 on atom 2, gives
        // -1.
        in.orbidx = [this](int lm, int atom, int, int j, int) {
            for (const auto& [a, l, kap, idx] : orbs)
                if (a == atom && l == lm) return (j - 1) * nb + idx;
            return -1;
        };
        // Code 0 marks the p shell of atom 1 as cleared. coefficients() must leave out the same
        // shell, lm 2 to 4 of atom 1, or the dense reference would keep terms that the products
        // drop.
        in.basis_code = [this](int l, int atom, int, int) { return cs.clear_p && atom == 1 && l == 1 ? 0 : 1; };
        std::mt19937 gen(31);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        // A record is an nb by nb matrix followed by one vector of nb elements for each plane wave
        // 0..ng, here 25 + 5 * 5 = 50 numbers.
        const std::size_t len = uz(nb) * uz(nb + ng + 1);
        // There are two records for each pair of spin and orbital-spin coupling, numbered from 1:
        // 2 for one spin, 4 for two separate spins, 8 with spin-orbit coupling.
        for (long long r = 1; r <= 2 * k.norbs * k.nspin; ++r) {
            auto& v = records[r];
            for (std::size_t x = 0; x < len; ++x) v.push_back(cplx(u(gen), u(gen)));
        }
        // The record number is logged before the copy, so a test can check which records were read
        // and in what order. An unknown number makes at() throw, and a copied `in` still logs into
        // this fixture.
        in.read_bloch = [this](long long r, std::span<cplx> out) {
            reads.push_back(r);
            const auto& v = records.at(r);
            std::copy(v.begin(), v.end(), out.begin());
        };
        const int nch = t.limits.nchannel();
        // Atom 2 gets values for lm 2 to 4 as well, although it has no such orbitals. They act as
        // noise: a product that picked them up would differ from the dense form.
        for (SphereCoefficients* x : {&c.vk_basis, &c.vkq_basis}) {
            *x = SphereCoefficients(4, 2, 1, nch, nbs);
            for (int jb = 1; jb <= nbs; ++jb)
                for (int ch = 1; ch <= nch; ++ch)
                    for (int a = 1; a <= 2; ++a)
                        for (int lm = 1; lm <= 4; ++lm) (*x)(lm, a, 1, ch, jb) = cplx(u(gen), u(gen));
        }
        pw.xk = {0.1, 0.2, -0.3};
        // The two points differ by q = (0.25, 0, 0), so mixing up xk and xkq changes the gradient
        // factors in the phonon test.
        pw.xkq = {0.35, 0.2, -0.3};
        for (PlaneWaveCoefficients* x : {&pw.pwk, &pw.pwkq}) {
            *x = PlaneWaveCoefficients(ng, nch, nbs);
            for (int jb = 1; jb <= nbs; ++jb)
                for (int ch = 1; ch <= nch; ++ch)
                    for (int ig = 0; ig <= ng; ++ig) (*x)(ig, ch, jb) = cplx(u(gen), u(gen));
        }
    }

    // C(p, m): the coefficient of band-spin m on orbital-spin position p.
    std::vector<cplx> coefficients(bool kq) const {
        // Column-major, with position p as the row and band-spin jb as the column. Entries that
        // are skipped below stay zero.
        std::vector<cplx> m(uz(nbs) * uz(nbs));
        const int ncomp = cs.norbs == 2 ? 2 : cs.nspin;
        for (const auto& [a, lm, kap, idx] : orbs) {
            if (cs.clear_p && a == 1 && lm >= 2) continue;
            const Vec3& tau = in.tau[uz(a - 1)];
            // The phase is built from xk for both values of kq; kq switches just the coefficient
            // table.
            const cplx e = std::polar(1.0, -2.0 * std::numbers::pi * (pw.xk[0] * tau[0] + pw.xk[1] * tau[1] + pw.xk[2] * tau[2]));
            for (int j = 1; j <= ncomp; ++j)
                for (int band = 1; band <= nbands; ++band)
                    for (int s = 1; s <= cs.nspin; ++s) {
                        // Without spin-orbit coupling a state of spin s has weight in its own spin
                        // block and nowhere else. With norbs 2 it has both components, and the
                        // channel then follows the component j, not s.
                        if (cs.norbs == 1 && j != s) continue;
                        // The two axes are ordered differently: states interleave spin within a
                        // band, positions keep a whole spin block together. With nspin 2, band 3
                        // and s = 2 give jb = 6, while orbital 5 in component 2 gives p = 10.
                        const int jb = (band - 1) * cs.nspin + s, p = (j - 1) * nb + idx;
                        const int ch = cs.norbs == 2 ? j : s;
                        m[uz(p - 1) + uz(nbs) * uz(jb - 1)] =
                            e * (kq ? c.vkq_basis(lm, a, kap, ch, jb) : c.vk_basis(lm, a, kap, ch, jb));
                    }
        }
        return m;
    }
};

TEST(WaveFunctionProducts, EqualTheDenseBandRepresentationOfTheRecords) {
    const std::vector<Case> cases{{1, 1, 1}, {2, 1, 3}, {2, 2, 1}, {1, 1, 5}, {1, 1, 1, true}, {1, 1, 1, false, false}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << "nspin " << cs.nspin << " norbs " << cs.norbs << " task " << cs.task
                                        << " p cleared " << cs.clear_p << " taylor " << cs.taylor);
        Fixture f(cs);
        PairMatrix dv(f.nbs), bas(f.nbs);
        // The matrix starts with distinct non-zero values, so a call that overwrites it instead of
        // adding to it, or swaps row and column, is caught.
        for (int j = 1; j <= f.nbs; ++j)
            for (int i = 1; i <= f.nbs; ++i) dv(i, j) = cplx(i, -j);
        const PairMatrix before = dv;
        LRT_WFPROD(f.t, f.in, f.c, f.pw, 0, 1, 1, dv, bas);
        // The polarizability's completion adds the same to its band-pair
        // matrix, also from a phonon pass's inputs; without interstitial
        // plane waves it adds nothing.
        responsesums::PairMatrix plz, empty;
        plz.resize(f.nbs);
        for (int j = 1; j <= f.nbs; ++j)
            for (int i = 1; i <= f.nbs; ++i) plz(i, j) = before(i, j);
        empty = plz;
        // The copy has scheme 2 but no phonon reader, so this call has to get by with the Bloch
        // records alone. Its reader still logs into f.reads, which is cleared first so that the
        // later check of the read order sees the reads of PLZ_WFPROD and not those of LRT_WFPROD.
        OrbitalProductInputs phonon = f.in;
        phonon.lrt_scheme = 2;
        f.reads.clear();
        PLZ_WFPROD(f.t, phonon, f.c, f.pw, -1, 1, empty);
        EXPECT_TRUE(f.reads.empty());
        PLZ_WFPROD(f.t, phonon, f.c, f.pw, 3, 1, plz);
        for (int j = 1; j <= f.nbs; ++j)
            for (int i = 1; i <= f.nbs; ++i) {
                // The comparison is exact: both routines must form the same sums in the same
                // order, not merely agree within rounding.
                EXPECT_EQ(plz(i, j), dv(i, j)) << i << " " << j;
                EXPECT_EQ(empty(i, j), before(i, j));
            }
        // With the Taylor key off nothing may be read or added, so the dense comparison below does
        // not apply.
        if (!cs.taylor) {
            EXPECT_TRUE(f.reads.empty());
            for (int j = 1; j <= f.nbs; ++j)
                for (int i = 1; i <= f.nbs; ++i) EXPECT_EQ(dv(i, j), before(i, j));
            continue;
        }
        // The records are expected once each in ascending order; a repeated or skipped read fails
        // here even if the numbers come out right.
        std::vector<long long> want_reads;
        for (long long r = 1; r <= 2 * cs.norbs * cs.nspin; ++r) want_reads.push_back(r);
        EXPECT_EQ(f.reads, want_reads);
        // The orbital-spin matrix and vectors as the records lay them out.
        const int n = f.nbs, nb = f.nb, ng = f.ng;
        std::vector<cplx> q(uz(n) * uz(n));
        std::vector<cplx> x0(uz(n) * uz(ng + 1) * uz(cs.nspin)), xq = x0;
        auto xi = [&](int p, int ig, int c) { return uz(p - 1) + uz(n) * (uz(ig) + uz(ng + 1) * uz(c - 1)); };
        for (int j = 1; j <= cs.norbs; ++j)
            for (int s = 1; s <= cs.nspin; ++s) {
                // The second coupling joins a spin to the opposite one: for nspin 2, s = 1 gives
                // sa = 2. With j = 2 and s = 1 the pair is 3, its records are 5 and 6, and the
                // matrix fills rows 1 to 5 and columns 6 to 10.
                const int sa = j == 1 ? s : cs.nspin - s + 1;
                const long long pair = (j - 1) * cs.nspin + s;
                for (int side = 0; side < 2; ++side) {
                    const auto& rec = f.records.at(2 * pair - 1 + side);
                    // This assigns rather than adds, and it runs for both records of the pair, so
                    // the matrix of the even record is the one that stays. The vectors of both are
                    // kept, the odd record's in x0 and the even record's in xq.
                    for (int i = 1; i <= nb; ++i)
                        for (int ip = 1; ip <= nb; ++ip)
                            q[uz((s - 1) * nb + ip - 1) + uz(n) * uz((sa - 1) * nb + i - 1)] = rec[uz((ip - 1) + nb * (i - 1))];
                    // The vectors follow the matrix in the record: ig = 2 and i = 3 lie at offset
                    // 25 + 2 + 10 = 37. The row is the block of spin s and the plane-wave channel
                    // is sa, which matters when the two differ.
                    for (int ig = 0; ig <= ng; ++ig)
                        for (int i = 1; i <= nb; ++i)
                            (side == 0 ? x0 : xq)[xi((s - 1) * nb + i, ig, sa)] = rec[uz(nb * nb + (i - 1) + nb * ig)];
                }
            }
        const auto ck = f.coefficients(false), cq = f.coefficients(true);
        auto C = [&](const std::vector<cplx>& m, int p, int jb) { return m[uz(p - 1) + uz(n) * uz(jb - 1)]; };
        // In task 5 both bands of a pair must lie between nb_empty = 2 and nb_filled = 4. Elements
        // outside that window are still checked, with an expected change of zero.
        const int lo = cs.task == 5 ? 2 : 1, hi = cs.task == 5 ? 4 : f.nbands;
        double scale = 0.0;
        for (int bp = 1; bp <= f.nbands; ++bp)
            for (int s = 1; s <= cs.nspin; ++s)
                for (int b = 1; b <= f.nbands; ++b)
                    for (int sp = 1; sp <= cs.nspin; ++sp) {
                        const int row = (bp - 1) * cs.nspin + s, col = (b - 1) * cs.nspin + sp;
                        cplx want = 0.0;
                        const bool in_range = bp >= lo && bp <= hi && b >= lo && b <= hi;
                        // Without spin-orbit coupling elements between different spins must keep
                        // their starting value, so want stays zero for them.
                        if (in_range && (cs.norbs == 2 || s == sp)) {
                            for (int p = 1; p <= n; ++p)
                                for (int pp = 1; pp <= n; ++pp)
                                    want += std::conj(C(cq, pp, row)) * q[uz(pp - 1) + uz(n) * uz(p - 1)] * C(ck, p, col);
                            for (int ch = 1; ch <= cs.nspin; ++ch) {
                                if (cs.norbs == 1 && ch != s) continue;
                                // The two vector terms mirror each other: x0 joins the conjugated
                                // plane waves of the row state to C_k of the column state, xq
                                // joins the plane waves of the column state to the conjugated
                                // C_k+q of the row state.
                                for (int ig = 0; ig <= ng; ++ig)
                                    for (int p = 1; p <= n; ++p)
                                        want += std::conj(f.pw.pwkq(ig, ch, row)) * x0[xi(p, ig, ch)] * C(ck, p, col) +
                                                f.pw.pwk(ig, ch, col) * xq[xi(p, ig, ch)] * std::conj(C(cq, p, row));
                            }
                        }
                        scale = std::max(scale, std::abs(want));
                        EXPECT_NEAR(std::abs(dv(row, col) - before(row, col) - want), 0.0, 1e-11) << row << " " << col;
                    }
        // Guards against an empty success: if the reference came out as zero, a routine that adds
        // nothing would pass the comparison above.
        EXPECT_GT(scale, 1.0);
    }
}


// The phonon moving-basis blocks, each written out as dense products: the
// k' + q or k' side of the records restricted to the displaced atom, the
// gradient factors of the component on the plane-wave coefficients of the
// displaced atom's parts, and the component's own records.
TEST(WaveFunctionProducts, PhononBlocksEqualTheirDenseForms) {
    struct PhononCase {
        int nspin, norbs, my, task, scheme;
    };
    // The last two cases expect no moving-basis blocks at all: task 2 under scheme 2, and scheme
    // 3.
    for (const PhononCase pc : {PhononCase{1, 1, 1, 1, 2}, PhononCase{1, 1, -1, 3, 2}, PhononCase{2, 2, 0, 1, 2},
                                PhononCase{2, 1, 1, 1, 2}, PhononCase{1, 1, 1, 2, 2}, PhononCase{1, 1, 1, 1, 3}}) {
        SCOPED_TRACE(testing::Message() << "nspin " << pc.nspin << " norbs " << pc.norbs << " my " << pc.my << " task "
                                        << pc.task << " scheme " << pc.scheme);
        Case cs;
        cs.nspin = pc.nspin;
        cs.norbs = pc.norbs;
        cs.task = pc.task;
        Fixture f(cs);
        // The displaced atom is atom 2, which owns the single orbital 5 of each spin block. The
        // rows of atom 1 must therefore drop out wherever a restricted side is used.
        const int iptb = 2, n = f.nbs, nb = f.nb, ng = f.ng;
        constexpr double alat = 6.1;
        std::vector<double> gplw;
        // Triples (x, y, z) for each plane wave: (0,0,0), (1,0,0), (0,-1,0), (1,-1,1), (0,-2,0).
        // The first must be zero, since the factor fk below is formed from it.
        for (int ig = 0; ig <= ng; ++ig) {
            gplw.push_back(ig % 2);
            gplw.push_back(-(ig / 2));
            gplw.push_back(ig == 3 ? 1.0 : 0.0);
        }
        f.in.lrt_scheme = pc.scheme;
        f.in.alat = alat;
        f.in.gplw = gplw;
        std::map<long long, std::vector<cplx>> ph;
        std::mt19937 gen(41);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        const long long pairs = 2LL * pc.norbs * pc.nspin;
        // The first `pairs` records are the displaced atom's own, followed by six for each pair,
        // two for each component. The highest number used is pairs + 6 * norbs * nspin; the last
        // six are spare.
        for (long long r = 1; r <= pairs + 6LL * pc.norbs * pc.nspin + 6; ++r)
            for (std::size_t x = 0; x < uz(nb) * uz(nb + ng + 1); ++x) ph[r].push_back(cplx(u(gen), u(gen)));
        f.in.read_phonon = [&](long long r, std::span<cplx> out) { std::copy(ph.at(r).begin(), ph.at(r).end(), out.begin()); };
        const int nch = f.t.limits.nchannel();
        for (PlaneWaveCoefficients* x : {&f.pw.dpwk, &f.pw.dpwkq}) {
            *x = PlaneWaveCoefficients(ng, nch, n);
            for (int jb = 1; jb <= n; ++jb)
                for (int ch = 1; ch <= nch; ++ch)
                    for (int ig = 0; ig <= ng; ++ig) (*x)(ig, ch, jb) = cplx(u(gen), u(gen));
        }
        // bas starts at 2 so that the checks can tell adding from overwriting, and can see that it
        // is left alone when no moving-basis blocks are due.
        PairMatrix dv(n), bas(n), plain(n), unused(n);
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) bas(i, j) = cplx(2.0, 0.0);
        LRT_WFPROD(f.t, f.in, f.c, f.pw, pc.my, iptb, 1, dv, bas);
        // The same call under scheme 1 gives the part without moving-basis blocks. Subtracting it
        // from dv leaves those blocks alone, to be compared with want.
        OrbitalProductInputs off = f.in;
        off.lrt_scheme = 1;
        LRT_WFPROD(f.t, off, f.c, f.pw, pc.my, iptb, 1, plain, unused);
        const bool moving = pc.scheme == 2 && pc.task != 2;

        // Orbital-space matrix and vectors of one record per pair.
        auto xi = [&](int p, int ig, int c) { return uz(p - 1) + uz(n) * (uz(ig) + uz(ng + 1) * uz(c - 1)); };
        auto matrix = [&](const std::function<long long(long long)>& rec) {
            std::vector<cplx> q(uz(n) * uz(n));
            for (int j = 1; j <= pc.norbs; ++j)
                for (int s = 1; s <= pc.nspin; ++s) {
                    // Same spin layout as for the Bloch records, but here a single record serves
                    // each pair; rec maps the pair number to it.
                    const int sa = j == 1 ? s : pc.nspin - s + 1;
                    const auto& r = ph.at(rec((j - 1) * pc.nspin + s));
                    for (int i = 1; i <= nb; ++i)
                        for (int ip = 1; ip <= nb; ++ip)
                            q[uz((s - 1) * nb + ip - 1) + uz(n) * uz((sa - 1) * nb + i - 1)] = r[uz((ip - 1) + nb * (i - 1))];
                }
            return q;
        };
        auto vectors = [&](const std::function<long long(long long)>& rec) {
            std::vector<cplx> x(uz(n) * uz(ng + 1) * uz(pc.nspin));
            for (int j = 1; j <= pc.norbs; ++j)
                for (int s = 1; s <= pc.nspin; ++s) {
                    const int sa = j == 1 ? s : pc.nspin - s + 1;
                    const auto& r = ph.at(rec((j - 1) * pc.nspin + s));
                    for (int ig = 0; ig <= ng; ++ig)
                        for (int i = 1; i <= nb; ++i) x[xi((s - 1) * nb + i, ig, sa)] = r[uz(nb * nb + (i - 1) + nb * ig)];
                }
            return x;
        };
        auto odd = [](long long p) { return 2 * p - 1; };
        auto even = [](long long p) { return 2 * p; };
        // The component's two records within a pair's group of six: for one spin pairs is 2, so p
        // = 1 gives records 3 and 4 for my = -1, 5 and 6 for my = 0, 7 and 8 for my = 1. shift is
        // captured by value because the returned function outlives the call that owns it.
        auto comp = [&](int shift) { return [&, shift](long long p) { return pairs + 6 * p + 2 * pc.my + shift; }; };
        const auto m1 = matrix(odd), m2 = matrix(even), m3 = matrix(comp(-3)), m4 = matrix(comp(-2));
        const auto r1 = vectors(odd), r2 = vectors(even), r3 = vectors(comp(-3)), r4 = vectors(comp(-2));
        auto ck = f.coefficients(false), cq = f.coefficients(true);
        // Takes its argument by value, so ck and cq stay whole. The check against n is needed for
        // one spin, where n is 6: j = 2 with orbital 2 would be row 7, which is row 1 of the next
        // column in storage.
        auto restrict = [&](std::vector<cplx> m) {  // rows of the displaced atom only
            for (const auto& [a, lm, kap, idx] : f.orbs)
                if (a != iptb)
                    for (int j = 1; j <= 2; ++j)
                        for (int jb = 1; jb <= n; ++jb)
                            if ((j - 1) * nb + idx <= n) m[uz((j - 1) * nb + idx - 1) + uz(n) * uz(jb - 1)] = 0.0;
            return m;
        };
        const auto cki = restrict(ck), cqi = restrict(cq);
        auto C = [&](const std::vector<cplx>& m, int p, int jb) { return m[uz(p - 1) + uz(n) * uz(jb - 1)]; };
        // One element of left^H q right. Passing cqi or cki for a side restricts that side to the
        // displaced atom while the other still runs over both atoms.
        auto band = [&](const std::vector<cplx>& q, const std::vector<cplx>& left, const std::vector<cplx>& right, int row, int col) {
            cplx s = 0.0;
            for (int p = 1; p <= n; ++p)
                for (int pp = 1; pp <= n; ++pp) s += std::conj(C(left, pp, row)) * q[uz(pp - 1) + uz(n) * uz(p - 1)] * C(right, p, col);
            return s;
        };
        // Contracts a record's vector with a state's coefficients for one plane wave and channel.
        // The two flags are separate because the gradient terms conjugate the record itself, which
        // the other terms do not.
        auto term = [&](const std::vector<cplx>& x, bool conj_x, const std::vector<cplx>& w, bool conj_w, int m, int ig, int c) {
            cplx s = 0.0;
            for (int p = 1; p <= n; ++p) {
                const cplx xv = conj_x ? std::conj(x[xi(p, ig, c)]) : x[xi(p, ig, c)];
                s += xv * (conj_w ? std::conj(C(w, p, m)) : C(w, p, m));
            }
            return s;
        };
        const cplx tpi(0.0, 2.0 * std::numbers::pi / alat);
        // Spherical components of x + G: my = 1 is -(px + i py) / sqrt 2, my = -1 is (px - i py) /
        // sqrt 2, my = 0 is pz. For xk, my = 1 and ig = 3 the sum is (1.1, -0.8, 0.7), which gives
        // about -0.78 + 0.57i.
        auto hcomp = [&](const Vec3& x, int ig) {
            const double px = x[0] + gplw[uz(3 * ig)], py = x[1] + gplw[uz(3 * ig + 1)], pz = x[2] + gplw[uz(3 * ig + 2)];
            return pc.my == 1 ? -cplx(px, py) / std::sqrt(2.0) : pc.my == -1 ? cplx(px, -py) / std::sqrt(2.0) : cplx(pz);
        };
        const cplx fk = tpi * hcomp(f.pw.xk, 0);
        // f uses XK itself, not XK + G_0 (G_0 = 0 here).
        ASSERT_EQ(gplw[0], 0.0);
        double scale = 0.0;
        for (int bp = 1; bp <= f.nbands; ++bp)
            for (int s = 1; s <= pc.nspin; ++s)
                for (int b = 1; b <= f.nbands; ++b)
                    for (int sp = 1; sp <= pc.nspin; ++sp) {
                        const int row = (bp - 1) * pc.nspin + s, col = (b - 1) * pc.nspin + sp;
                        cplx want = 0.0;
                        if (moving && (pc.norbs == 2 || s == sp)) {
                            // The factor fk enters with opposite signs on the two sides: plus
                            // where the row state is restricted to the displaced atom, minus where
                            // the column state is. The component's own records m3 and m4 enter
                            // without it.
                            want += fk * band(m1, cqi, ck, row, col) - fk * band(m2, cq, cki, row, col) +
                                    band(m3, cqi, ck, row, col) + band(m4, cq, cki, row, col);
                            for (int c = 1; c <= pc.nspin; ++c) {
                                if (pc.norbs == 1 && c != s) continue;
                                for (int ig = 0; ig <= ng; ++ig) {
                                    // The inner conjugate cancels the outer one for the component,
                                    // so l2 equals -tpi * hcomp * conj(dpwk). Conjugating hcomp as
                                    // well would turn the component my into -my. Note that dpwk is
                                    // taken at the row state and dpwkq at the column state, the
                                    // reverse of pwk and pwkq.
                                    const cplx l2 = std::conj(tpi * std::conj(hcomp(f.pw.xk, ig)) * f.pw.dpwk(ig, c, row));
                                    const cplx l3 = tpi * hcomp(f.pw.xkq, ig) * f.pw.dpwkq(ig, c, col);
                                    want += term(r1, true, ck, false, col, ig, c) * l2;
                                    want += term(r2, true, cq, true, row, ig, c) * l3;
                                    want += f.pw.pwk(ig, c, col) *
                                            (fk * term(r1, false, cqi, true, row, ig, c) + term(r3, false, cqi, true, row, ig, c));
                                    want += std::conj(f.pw.pwkq(ig, c, row)) *
                                            (-fk * term(r2, false, cki, false, col, ig, c) + term(r4, false, cki, false, col, ig, c));
                                }
                            }
                        }
                        scale = std::max(scale, std::abs(want));
                        EXPECT_NEAR(std::abs(dv(row, col) - plain(row, col) - want), 0.0, 1e-10) << row << " " << col;
                        if (moving) {
                            // The blocks added to dv must also be added to bas, on top of its
                            // starting 2.
                            EXPECT_NEAR(std::abs(bas(row, col) - 2.0 - want), 0.0, 1e-10) << row << " " << col;
                        } else {
                            EXPECT_EQ(bas(row, col), cplx(2.0, 0.0));
                        }
                    }
        // Without moving-basis blocks want is zero throughout, so the lower bound on its size
        // applies just to the moving cases.
        if (moving) {
            EXPECT_GT(scale, 1.0);
        }
    }
}

// The components of a displaced atom side by side, each with its own
// Bloch-sum and gradient records (the displaced atom's own records the
// panel's, common to all), give each component's matrices of its own
// call: one and two spins, spin-orbit, a head cleared, the moving basis
// (first iteration and update) and the rstart state, the Taylor key off;
// one to three components.
TEST(WaveFunctionProducts, ComponentsSideBySideGiveEachComponentsOwnMatrices) {
    struct SideCase {
        int nspin, norbs, task, scheme;
        bool clear_p, taylor;
    };
    for (const SideCase sc : {SideCase{1, 1, 1, 1, false, true}, SideCase{2, 1, 1, 1, false, true},
                              SideCase{2, 2, 1, 1, true, true}, SideCase{1, 1, 1, 2, false, true},
                              SideCase{2, 2, 3, 2, false, true}, SideCase{2, 1, 2, 2, true, true},
                              SideCase{1, 1, 1, 2, false, false}})
        for (const int ncomp : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "nspin " << sc.nspin << " norbs " << sc.norbs << " task " << sc.task
                                            << " scheme " << sc.scheme << " p cleared " << sc.clear_p << " taylor "
                                            << sc.taylor << " components " << ncomp);
            Case cs;
            cs.nspin = sc.nspin;
            cs.norbs = sc.norbs;
            cs.task = sc.task;
            cs.clear_p = sc.clear_p;
            cs.taylor = sc.taylor;
            // Held by pointer because the callbacks of a fixture refer to its own address; storing
            // fixtures by value would leave those callbacks dangling when the vector grows.
            std::vector<std::unique_ptr<Fixture>> f;
            // Sized once and not resized later, since the phonon readers below keep pointers to
            // its elements.
            std::vector<std::map<long long, std::vector<cplx>>> ph(uz(ncomp));
            std::vector<double> gplw;
            for (int ig = 0; ig <= 4; ++ig) {
                gplw.push_back(ig % 2);
                gplw.push_back(-(ig / 2));
                gplw.push_back(ig == 3 ? 1.0 : 0.0);
            }
            std::mt19937 gen(53);
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            for (int m = 0; m < ncomp; ++m) {
                f.push_back(std::make_unique<Fixture>(cs));
                Fixture& x = *f.back();
                // Fixtures built from one Case start with equal records. New values make the
                // components differ, so that using one component's records for another shows up.
                for (auto& [r, v] : x.records)
                    for (cplx& e : v) e = cplx(u(gen), u(gen));
                // The displaced atom's own records (1 .. pairs) are the panel's,
                // the same for every component; the gradient records after
                // them are each component's own.
                const long long pairs = 2LL * sc.norbs * sc.nspin;
                for (long long r = 1; r <= pairs + 6LL * sc.norbs * sc.nspin + 6; ++r) {
                    if (m > 0 && r <= pairs) {
                        ph[uz(m)][r] = ph[0][r];
                        continue;
                    }
                    for (std::size_t e = 0; e < uz(x.nb) * uz(x.nb + x.ng + 1); ++e) ph[uz(m)][r].push_back(cplx(u(gen), u(gen)));
                }
                x.in.lrt_scheme = sc.scheme;
                x.in.alat = 6.1;
                x.in.gplw = gplw;
                // The reader copies this pointer; capturing the loop's locals by reference would
                // leave it dangling once the iteration ends.
                auto* records = &ph[uz(m)];
                x.in.read_phonon = [records](long long r, std::span<cplx> out) {
                    std::copy(records->at(r).begin(), records->at(r).end(), out.begin());
                };
            }
            Fixture& f0 = *f[0];
            const int nch = f0.t.limits.nchannel();
            for (PlaneWaveCoefficients* x : {&f0.pw.dpwk, &f0.pw.dpwkq}) {
                *x = PlaneWaveCoefficients(f0.ng, nch, f0.nbs);
                for (int jb = 1; jb <= f0.nbs; ++jb)
                    for (int ch = 1; ch <= nch; ++ch)
                        for (int ig = 0; ig <= f0.ng; ++ig) (*x)(ig, ch, jb) = cplx(u(gen), u(gen));
            }
            const int iptb = 2, n = f0.nbs;
            const int my[3] = {1, -1, 0};
            std::vector<PairMatrix> dv(uz(ncomp), PairMatrix(n)), bas(uz(ncomp), PairMatrix(n));
            std::vector<ProductComponent> together;
            for (int m = 0; m < ncomp; ++m) {
                // The real part is shifted by the component number, so results written to the
                // wrong component's matrix are noticed even where no product is added.
                for (int j = 1; j <= n; ++j)
                    for (int i = 1; i <= n; ++i) dv[uz(m)](i, j) = cplx(i - m, 0.5 * j);
                together.push_back({my[m], &f[uz(m)]->in, &dv[uz(m)], &bas[uz(m)]});
            }
            // Copied before the joint call, which adds in place; the single calls have to start
            // from the same values.
            const std::vector<PairMatrix> before = dv;
            LRT_WFPROD(f0.t, together, f0.c, f0.pw, iptb, 1);
            for (int m = 0; m < ncomp; ++m) {
                PairMatrix av = before[uz(m)], ab(n);
                // The tables, sphere coefficients and plane waves are those of the first fixture
                // in both calls; the inputs and my belong to the component.
                LRT_WFPROD(f0.t, f[uz(m)]->in, f0.c, f0.pw, my[m], iptb, 1, av, ab);
                double scale = 1e-300, diff = 0.0;
                for (int j = 1; j <= n; ++j)
                    for (int i = 1; i <= n; ++i) {
                        scale = std::max({scale, std::abs(av(i, j)), std::abs(ab(i, j))});
                        diff = std::max({diff, std::abs(av(i, j) - dv[uz(m)](i, j)), std::abs(ab(i, j) - bas[uz(m)](i, j))});
                    }
                // The bound is relative to the largest element of either matrix, which leaves room
                // for rounding when the joint call sums in another order. With the Taylor key off
                // the results must be equal to the last bit.
                EXPECT_LE(diff, 1e-12 * scale) << "component " << m;
                if (!sc.taylor) {
                    EXPECT_EQ(diff, 0.0);
                }
            }
        }
}

}  // namespace
}  // namespace lrt_kernel
