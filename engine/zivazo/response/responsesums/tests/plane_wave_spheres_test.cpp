// The plane wave inside the spheres.  Its harmonic components rebuild
// exp(i k.(tau + r)) up to the truncation of the harmonic sum; at k = 0 it
// is 1 and its matrix elements are the radial overlaps of the head and tail
// functions (with the tail factors), diagonal in the harmonic, and zero in
// the spin-flip slots.

#include "responsesums/plane_wave_spheres.h"

#include "responsesums/band_pair_matrix.h"

#include "harmonics/ylm.h"
#include "radial/quadrature.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace responsesums {
namespace {

// Feeds PLZ_PLWMAT a small two-atom crystal with made-up radial functions and checks both of its
// results: the harmonic components of the wave in dvmt and the radial matrix elements in the
// scratch records. The fixture owns the shape, meshes, Gaunt table and radial functions, and the
// tests integrate those same functions to form their references. Control runs from PLZ_PLWMAT,
// which fills the records, to a direct read of them or to PLZ_GETVEC, which combines them with
// band coefficients; the records must be written before either.
struct Spheres {
    SphereShape s;
    PlaneWaveSpheres in;
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(4);
    std::map<std::array<int, 5>, std::vector<cplx>> funcs;
    std::mt19937 rng{41};
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }

    Spheres(int nspin, int norbs) {
        s.natom = 2;
        s.nspin = nspin;
        s.norbs = norbs;
        s.nkap = 2;
        s.atom_sort = {1, 2};
        s.lmaxb = {1, 0};
        s.lmaxt = {2, 1};
        s.set_all_heads();
        // Clears the head of l = 1 on atom 1 for the second kappa, so that an absent basis
        // function is covered too. It has to follow set_all_heads, which would otherwise switch it
        // on again.
        s.basis[static_cast<std::size_t>(((2 - 1) * s.natom + 0) * (s.lbmax + 1) + 1)] = 0;
        // The shape, the Gaunt table and the callback below all refer back to this object, so a
        // fixture must not be copied or moved after construction.
        in.shape = &s;
        in.lmaxv = {4, 2};
        in.alat = 6.0;
        in.pos = {{0.0, 0.0, 0.0}, {0.25, 0.3, 0.35}};
        // The tail factors are listed by sort and then by l, up to the tail limits 2 and 1.
        in.tnorm = {{1.0, 0.8, 0.6}, {0.9, 0.7}};
        for (double smt : {2.2, 1.8}) {
            SortMesh m;
            m.nrad = 200;
            m.h = 0.03;
            m.smt = smt;
            // The mesh is r_i = b (exp(i h) - 1), with b chosen so that r_0 = 0 and the last point
            // falls on the sphere radius. The weight r + b is dr/di without the factor h, which
            // the Simpson routine is given separately.
            const double b = smt / (std::exp(m.nrad * m.h) - 1.0);
            for (int i = 0; i <= m.nrad; ++i) {
                m.r.push_back(b * (std::exp(i * m.h) - 1.0));
                m.w.push_back(m.r.back() + b);
            }
            in.mesh.push_back(m);
        }
        in.gaunt = &gaunt;
        in.potential.natom = 2;
        in.potential.nspin = nspin;
        in.potential.norbs = norbs;
        in.potential.nradmax = 200;
        // 25 = (4 + 1)^2 harmonics, enough for the larger of the two limits in lmaxv.
        in.potential.nlmv = 25;
        in.potential.atom_sort = {1, 2};
        in.potential.lmaxv = in.lmaxv;
        in.potential.nrad = {200, 200};
        // Makes each radial function at its first request and keeps it, so the tests later
        // integrate the same functions that PLZ_PLWMAT saw. The returned view stays valid while
        // further functions are added, because a std::map does not move its entries. The
        // coefficients come from the shared generator, so their values depend on the order of the
        // requests.
        in.radial = [this](int a, int l, int k, int sp, bool tail) -> std::span<const cplx> {
            auto& f = funcs[{a, l, k, sp, tail ? 1 : 0}];
            if (f.empty()) {
                const cplx c1(uni(), uni()), c2(uni(), uni());
                for (double r : in.mesh[static_cast<std::size_t>(s.sort(a) - 1)].r)
                    f.push_back(c1 * std::pow(r, l) * std::exp(-r) + c2 * r * r);
            }
            return f;
        };
    }
    std::int64_t values() const {
        std::int64_t v = 0;
        // A record holds the head and tail blocks for one atom and pair of kappas, together (nlb +
        // nlt)^2 values. Atom 1 sets the size with (4 + 9)^2 = 169; atom 2 needs (1 + 4)^2 = 25.
        for (int a = 1; a <= 2; ++a) v = std::max<std::int64_t>(v, (s.nlb(a) + s.nlt(a)) * (s.nlb(a) + s.nlt(a)));
        return v;
    }
};

TEST(PlaneWaveSpheres, HarmonicComponentsRebuildThePlaneWave) {
    // kS about 0.03 and about 0.5: the harmonic sum stops at l = 4 (sort 1)
    // and l = 2 (sort 2), so the tolerance follows the first term left out.
    // The regular harmonic matched at the boundary, b_l (r/S)^l / (2l + 1),
    // is off by about (kS)^2 / 3 already in the spherical term.
    struct Case {
        std::array<double, 3> v;
        double tol1, tol2;
    };
    // For the small wave vector and sort 2, kS is about 0.0217. The first harmonic left out, l =
    // 3, is at most (kS)^3 / 15, or 6.8e-7, which fits under 2e-6. Raising lmaxv or the wave
    // vector changes these bounds.
    for (const Case& c : {Case{{0.004, -0.006, 0.009}, 1e-10, 2e-6}, Case{{0.06, -0.09, 0.135}, 1e-4, 5e-3}}) {
        Spheres sp(1, 1);
        // One record per atom and pair of kappas, 2 * 2 * 2 = 8 for a single spin slot.
        ScratchRecords rec(engine::testing::unique_temp_path("plz_plw").string(), sp.values(), 2LL * 2 * 2, nullptr, "TEST");
        std::vector<cplx> dvmt;
        PLZ_PLWMAT(sp.in, c.v, dvmt, rec);
        const double scale = 2.0 * std::numbers::pi / sp.in.alat;
        for (int a = 1; a <= 2; ++a) {
            const auto& m = sp.in.mesh[static_cast<std::size_t>(a - 1)];
            const int lv = sp.in.lmaxv[static_cast<std::size_t>(a - 1)];
            for (int i : {40, 150, 200})
                for (const std::array<double, 3> dir : {std::array<double, 3>{0.0, 0.0, 1.0}, {0.6, -0.48, 0.64}}) {
                    const double r = m.r[static_cast<std::size_t>(i)];
                    std::vector<cplx> y(25);
                    harmonics::LIB_YLM(dir[0], dir[1], dir[2], lv, y);
                    cplx sum;
                    for (int l = 0; l <= lv; ++l)
                        for (int mm = -l; mm <= l; ++mm) {
                            // Harmonics are numbered from 1 with m running fastest: l = 2, m = -1
                            // gives 4 + 2 - 1 + 1 = 6. The array y starts at 0, hence L - 1 there.
                            const int L = l * l + l + mm + 1;
                            // The stored components leave out the factor i^l, which is applied
                            // here, but already contain the phase of the atom's position.
                            sum += std::pow(cplx(0.0, 1.0), l) * dvmt[sp.in.potential.radial(i, L, a, 1, 1)] *
                                   y[static_cast<std::size_t>(L - 1)];
                        }
                    const auto& t = sp.in.pos[static_cast<std::size_t>(a - 1)];
                    double ph = 0.0;
                    // The wave vector is in units of 2 pi / alat and the positions are in units of
                    // alat, while r is a plain length; so only the position is multiplied by alat.
                    for (std::size_t d = 0; d < 3; ++d) ph += scale * c.v[d] * (t[d] * sp.in.alat + r * dir[d]);
                    EXPECT_NEAR(std::abs(sum - cplx(std::cos(ph), std::sin(ph))), 0.0, a == 1 ? c.tol1 : c.tol2)
                        << a << " " << i << " kS " << scale * std::sqrt(c.v[0] * c.v[0] + c.v[1] * c.v[1] + c.v[2] * c.v[2]) * m.smt;
                }
        }
    }
}

TEST(PlaneWaveSpheres, ZeroWaveVectorGivesTheRadialOverlaps) {
    for (auto [nspin, norbs] : {std::pair{1, 1}, {2, 2}}) {
        Spheres sp(nspin, norbs);
        ScratchRecords rec(engine::testing::unique_temp_path("plz_plw0").string(), sp.values(), 2LL * 2 * 2 * nspin * norbs, nullptr, "TEST");
        std::vector<cplx> dvmt;
        PLZ_PLWMAT(sp.in, {0.0, 0.0, 0.0}, dvmt, rec);
        for (int a = 1; a <= 2; ++a)
            for (int i = 0; i <= 200; i += 50) {
                // The spherical harmonic of l = 0 is 1 / sqrt(4 pi), so a wave equal to 1 has the
                // component sqrt(4 pi). The loop includes i = 0, where r = 0.
                EXPECT_NEAR(std::abs(dvmt[sp.in.potential.radial(i, 1, a, 1, 1)] - std::sqrt(4.0 * std::numbers::pi)), 0.0, 1e-14);
                EXPECT_EQ(dvmt[sp.in.potential.radial(i, 2, a, 1, 1)], cplx());
            }
        const auto& s = sp.s;
        std::vector<cplx> r(static_cast<std::size_t>(rec.record_values()));
        double worst = 0.0;
        for (const auto& slot : spin_slots(nspin, norbs))
            for (int a = 1; a <= 2; ++a) {
                const auto& m = sp.in.mesh[static_cast<std::size_t>(a - 1)];
                const auto& tn = sp.in.tnorm[static_cast<std::size_t>(a - 1)];
                for (int k1 = 1; k1 <= 2; ++k1)
                    for (int k2 = 1; k2 <= 2; ++k2) {
                        rec.read(radial_record(s, slot.number, a, k1, k2), r);
                        const int nlb = s.nlb(a), nlt = s.nlt(a);
                        std::size_t at = 0;
                        // The blocks follow each other as head-head, tail-head, head-tail and
                        // tail-tail (row, then column), each stored column by column. For atom 1
                        // they start at 0, 16, 52 and 88 and end at 169. The running position at
                        // depends on this order.
                        for (auto [hr, hc] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}})
                            for (int col = 1; col <= (hc ? nlb : nlt); ++col)
                                for (int row = 1; row <= (hr ? nlb : nlt); ++row, ++at) {
                                    cplx want;
                                    const int l = harmonic_l(row);
                                    // Flags apply to heads alone. A head that is switched off
                                    // keeps its place in the record, and its values must be zero.
                                    const bool flags = (!hr || s.head(l, a, k1)) && (!hc || s.head(harmonic_l(col), a, k2));
                                    if (slot.isb == 1 && row == col && flags) {
                                        const auto F1 = sp.in.radial(a, l, k1, slot.s1, !hr);
                                        const auto F2 = sp.in.radial(a, l, k2, slot.s2, !hc);
                                        std::vector<cplx> f(201);
                                        for (std::size_t i = 0; i <= 200; ++i) f[i] = std::conj(F1[i]) * F2[i] * m.r[i] * m.r[i] * m.w[i];
                                        // Each tail side brings its own factor, so a tail-tail
                                        // element has it squared: 0.8 * 0.8 = 0.64 for l = 1 on
                                        // sort 1.
                                        want = radial::csimpson_total(m.h, f) * (hr ? 1.0 : tn[static_cast<std::size_t>(l)]) *
                                               (hc ? 1.0 : tn[static_cast<std::size_t>(l)]);
                                    }
                                    worst = std::max(worst, std::abs(r[at] - want));
                                }
                    }
            }
        EXPECT_LT(worst, 1e-12) << nspin << norbs;
    }
}

TEST(PlaneWaveSpheres, ZeroWaveVectorRecordsGiveTheBandPairOverlaps) {
    // The records as the band-pair matrix reads them: at q + G = 0 its
    // sphere part is the overlap of the band states inside the spheres,
    // psi_L = sum_kappa (c_L H_l - f_l c~_L T_l), on the pairs the band
    // sums use.
    Spheres sp(2, 2);
    const auto& s = sp.s;
    ScratchRecords rec(engine::testing::unique_temp_path("plz_plw_pair").string(), sp.values(), 2LL * 2 * 2 * 4, nullptr, "TEST");
    std::vector<cplx> dvmt;
    PLZ_PLWMAT(sp.in, {0.0, 0.0, 0.0}, dvmt, rec);
    // Six bands, nbtot + nbhb = 5 + 1, times two spins. The coefficient tables hold 4 harmonics
    // for heads and 9 for tails, the larger counts of the two atoms.
    const int ns = 2 * 6;
    CoefficientTable h1, t1, h2, t2;
    for (auto* c : {&h1, &h2}) {
        c->resize(4, 2, 2, 2, ns);
        for (auto& v : c->v) v = {sp.uni(), sp.uni()};
    }
    for (auto* c : {&t1, &t2}) {
        c->resize(9, 2, 2, 2, ns);
        for (auto& v : c->v) v = {sp.uni(), sp.uni()};
    }
    PairBands b;
    b.nbtot = 5;
    b.nbhb = 1;
    b.nbemp = b.nbemp1 = 3;
    b.nbfil = b.nbfil1 = 4;
    PairMatrix m;
    PLZ_GETVEC(s, b, rec, {&h1, &t1, &h2, &t2}, m);
    // Builds the radial part of one band state for one harmonic and spin. Tails enter with a minus
    // sign and their factor, as PLZ_GETVEC has to combine them.
    auto psi = [&](const CoefficientTable& hd, const CoefficientTable& tl, int lm, int a, int t, int beta) {
        const int l = harmonic_l(lm);
        const double f = sp.in.tnorm[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(l)];
        std::vector<cplx> out(201);
        for (int k = 1; k <= 2; ++k) {
            const auto H = sp.in.radial(a, l, k, t, false), T = sp.in.radial(a, l, k, t, true);
            for (std::size_t i = 0; i <= 200; ++i) {
                // Atom 1 runs to lm = 9 while the head tables hold 4 harmonics, so this counts on
                // the flag being off for l above the head limit.
                if (s.head(l, a, k)) out[i] += hd(lm, a, k, t, beta) * H[i];
                out[i] -= f * tl(lm, a, k, t, beta) * T[i];
            }
        }
        return out;
    };
    double worst = 0.0, scale = 0.0;
    for (int nup = 1; nup <= 6; ++nup)
        for (int nu = 1; nu <= 6; ++nu)
            for (int sp1 = 1; sp1 <= 2; ++sp1)
                for (int sg = 1; sg <= 2; ++sg) {
                    // Spin runs fastest in the state number: band 3 with spin 2 is (3 - 1) * 2 + 2
                    // = 6.
                    const int betap = (nup - 1) * 2 + sp1, beta = (nu - 1) * 2 + sg;
                    cplx want;
                    // A pair that is not taken keeps a reference of zero and is still compared, so
                    // the matrix must be zero there as well.
                    if (b.taken(nu, nup))
                        for (int t = 1; t <= 2; ++t)
                            for (int a = 1; a <= 2; ++a) {
                                const auto& mesh = sp.in.mesh[static_cast<std::size_t>(a - 1)];
                                // One loop over lm is enough, because at zero wave vector the
                                // harmonics on both sides must agree; likewise one spin t serves
                                // both states.
                                for (int lm = 1; lm <= s.nlt(a); ++lm) {
                                    const auto f1 = psi(h1, t1, lm, a, t, betap), f2 = psi(h2, t2, lm, a, t, beta);
                                    std::vector<cplx> g(201);
                                    for (std::size_t i = 0; i <= 200; ++i)
                                        g[i] = std::conj(f1[i]) * f2[i] * mesh.r[i] * mesh.r[i] * mesh.w[i];
                                    want += radial::csimpson_total(mesh.h, g);
                                }
                            }
                    worst = std::max(worst, std::abs(m(betap, beta) - want));
                    scale = std::max(scale, std::abs(want));
                }
    EXPECT_GT(scale, 0.1);
    EXPECT_LT(worst, 1e-11 * scale);
}

}  // namespace
}  // namespace responsesums
