// The applied field of a magnon perturbation: its sphere components are the
// harmonic projections of the field in real space (found here by quadrature
// over the sphere), its interstitial part the plane wave K − q; the
// correlated-state fields fill the local blocks.

#include "lrt_scf/applied_field.h"

#include "response_cell.h"

#include "harmonics/ylm.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <tuple>

namespace lrt_scf {
namespace {

using testing::Cell;
using testing::make_cell;
using testing::integer_waves;
using testing::wave_index;

// The three vectors are tied together: 0.1 + 1 = 1.1, 0.2 + 0 = 0.2 and 0.05 − 1 = −0.95. The
// tests pass kQ and kK to LRT_EXTPOT and look for the result at kG0, so a change to one needs a
// matching change to another.
const lattice::Vec3 kQ{0.1, 0.2, 0.05};
const lattice::Vec3 kG0{1.0, 0.0, -1.0};
const lattice::Vec3 kK{1.1, 0.2, -0.95};  // q + G0

// i^-l ∫ conj(Y_lm) F dΩ for l = 0..lmax, by Gauss-Legendre in cos θ and
// the trapezoid in φ (exact for these smooth functions to rounding).
std::vector<cplx> project(const std::function<cplx(const lattice::Vec3&)>& F, int lmax) {
    // 40 Gauss-Legendre nodes integrate polynomials in cos θ exactly up to degree 79, and 80 equal
    // steps in φ do the same for e^{imφ} with 0 < |m| < 80, far above the l ≤ 3 projected here.
    const int nt = 40, np = 80;
    std::vector<double> x(nt), w(nt);
    radial::Genleg(nt, x, w);
    // Component (l, m) sits at l² + l + m, so lmax = 3 needs 16 entries. The sums start from zero
    // because the loops add to `out`.
    std::vector<cplx> out(static_cast<std::size_t>((lmax + 1) * (lmax + 1))), y(out.size());
    for (int it = 0; it < nt; ++it)
        for (int ip = 0; ip < np; ++ip) {
            const double ct = x[static_cast<std::size_t>(it)], st = std::sqrt(1.0 - ct * ct), ph = TWO_PI * ip / np;
            const lattice::Vec3 u{st * std::cos(ph), st * std::sin(ph), ct};
            harmonics::LIB_YLM(u[0], u[1], u[2], lmax, y);
            // The weights add up to 2 · 2π = 4π, the area of the unit sphere, so F = 1 gives √(4π)
            // ≈ 3.545 at l = m = 0.
            const cplx v = F(u) * w[static_cast<std::size_t>(it)] * (TWO_PI / np);
            for (std::size_t k = 0; k < out.size(); ++k) out[k] += std::conj(y[k]) * v;
        }
    // conj(i^l) is i^-l: 1, −i, −1, i for l = 0 to 3. F is then recovered as Σ i^l f_lm Y_lm, the
    // convention expected of `v_mt` and used by `splitting` below.
    for (int l = 0; l <= lmax; ++l)
        for (int m = -l; m <= l; ++m) out[static_cast<std::size_t>(l * l + l + m)] *= std::conj(cplx(std::pow(cplx(0, 1), l)));
    return out;
}

// e^{iK·(τ + r)} at r = radius·u.
cplx wave_at(const ResponseGeometry& geo, int a, double radius, const lattice::Vec3& u) {
    // `tau` is in units of `par` while `radius` is a length, so τ is multiplied by `par` before
    // 2π/par is applied. At radius 0 the phase is 2π K·τ, the site phase of the correlated-state
    // test.
    const double f = TWO_PI / geo.par;
    const lattice::Vec3& t = geo.tau[static_cast<std::size_t>(a)];
    double arg = 0.0;
    for (int d = 0; d < 3; ++d) arg += kK[static_cast<std::size_t>(d)] * f * (t[static_cast<std::size_t>(d)] * geo.par + radius * u[static_cast<std::size_t>(d)]);
    return std::polar(1.0, arg);
}

// The scales and the polarisation entries all differ, so a value taken from the wrong place shows
// up as a mismatch. The tests read e[0], e[1], e[2] as em, e0, ep. `k_index` is not set here; the
// tests of "plwave1" and "plwave2" set it before the call.
AppliedField field(int code) {
    AppliedField fd;
    fd.pfield = code;
    fd.k = kK;
    fd.e = {cplx(0.3, 0.4), cplx(-0.5, 0.1), cplx(0.2, -0.7)};
    fd.scale = {0.7, 1.3, -0.9, 2.5};
    return fd;
}

// `scheme` and `norbs` are set before `allocate`, which gets the geometry as its argument; the
// tests index channels up to norbs − 1.
Cell magnon_cell(int nspin, int norbs) {
    Cell c = make_cell(2.5, 3, nspin, 2.0, 120, 0.07);
    c.geo.scheme = kMagnons;
    c.geo.norbs = norbs;
    c.f.allocate(c.geo);
    return c;
}

// Plane-wave fields: which (spin, channel) gets which multiple of the wave.
TEST(AppliedField, PlaneWaveFieldIsTheWaveInSpheresAndInterstitial) {
    struct Case {
        int my, nspin, norbs;
        std::map<std::pair<int, int>, cplx> want;  // (spin, channel) -> multiple of e^{iK·r}
    };
    const AppliedField fd = field(kPlwave0);
    const double s0 = fd.scale_of(0), s2 = fd.scale_of(2), sm = fd.scale_of(-1);
    const cplx em = fd.e[0], e0 = fd.e[1], ep = fd.e[2];
    // my = 2 gives both spins the same field. The other values give opposite signs through e0 in
    // channel 0 and, with two channels, em to spin 0 and ep to spin 1 of channel 1. With a single
    // spin, my = 0 expects no field at all.
    const Case cases[] = {
        {2, 1, 1, {{{0, 0}, s2}}},
        {2, 2, 1, {{{0, 0}, s2}, {{1, 0}, s2}}},
        {0, 2, 1, {{{0, 0}, s0 * e0}, {{1, 0}, -s0 * e0}}},
        {0, 2, 2, {{{0, 0}, s0 * e0}, {{1, 0}, -s0 * e0}, {{0, 1}, s0 * em}, {{1, 1}, s0 * ep}}},
        {-1, 2, 2, {{{0, 0}, sm * e0}, {{1, 0}, -sm * e0}, {{0, 1}, sm * em}, {{1, 1}, sm * ep}}},
        {0, 1, 1, {}},
    };
    for (const Case& cs : cases) {
        Cell c = magnon_cell(cs.nspin, cs.norbs);
        LRT_EXTPOT(cs.my, 1, kQ, c.geo, fd, nullptr, nullptr, c.f);
        const int g0 = wave_index(c.geo, kG0);
        for (int s = 0; s < cs.nspin; ++s)
            for (int ch = 0; ch < cs.norbs; ++ch) {
                // A pair absent from `want` must be zero, so a field written to the wrong spin or
                // channel is caught too.
                const auto it = cs.want.find({s, ch});
                const cplx mult = it == cs.want.end() ? cplx{} : it->second;
                // The interstitial coefficient is the bare multiple; the phase of the atom's
                // position enters only the sphere components, through `wave_at`.
                EXPECT_LT(std::abs(c.f.v_pw(g0, s, ch) - mult), 1e-15) << "my " << cs.my << " spin " << s << " ch " << ch;
                for (int a = 0; a < 2; ++a)
                    for (int i : {30, 120}) {
                        const double r = c.geo.mesh->r(i, a);
                        const auto want = project([&](const lattice::Vec3& u) { return mult * wave_at(c.geo, a, r, u); }, 3);
                        for (int lm = 1; lm <= 16; ++lm)
                            ASSERT_LT(std::abs(c.f.v_mt(i, lm - 1, a, s, ch) - want[static_cast<std::size_t>(lm - 1)]), 1e-12)
                                << "my " << cs.my << " spin " << s << " ch " << ch << " atom " << a << " lm " << lm;
                    }
            }
    }
}

// "plwave1": the wave times half the ground-state spin splitting, in the
// spin-off-diagonal channel; exact for l'' up to ILSV − 1 when the
// splitting has l ≤ 1.  "plwave2": the splitting alone.
TEST(AppliedField, SpinSplittingFieldsAreTheWaveTimesTheSplitting) {
    Cell c = magnon_cell(2, 2);
    const density::SiteComponents comps = density::all_components(std::vector<int>{1, 1});
    density::SphereField v0;
    v0.allocate(c.geo.mesh->NRADMAX, comps.NLMC, 2, 2, 1);
    // Y_00 = 1/√(4π), so the lm = 1 term is 1 + r in real space. The others vanish at r = 0 and
    // have a relative imaginary part that grows with lm, such as 1.2 r (1 + 0.3i) for lm = 3, so a
    // mixed-up m or a wrong conjugate is noticed.
    auto dv = [&](int lm, double r) -> cplx {
        if (lm == 1) return SQRT4PI * (1.0 + r);
        return 0.3 * (lm + 1) * r * cplx(1.0, 0.1 * lm);
    };
    for (int a = 0; a < 2; ++a)
        for (int i = 0; i <= 120; ++i)
            for (int lm = 1; lm <= 4; ++lm) {
                const double r = c.geo.mesh->r(i, a);
                // The spins differ by exactly dv, and the common 0.25 cancels. A field built from
                // one spin alone would still carry it.
                v0(i, comps.component(lm, a), a, 0, 0) = 0.25 + 0.5 * dv(lm, r);
                v0(i, comps.component(lm, a), a, 1, 0) = 0.25 - 0.5 * dv(lm, r);
            }
    const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(3);
    const scfsetup::PlaneWaves pw = integer_waves(c.geo);
    density::PlaneWaveField v0_pw;
    v0_pw.allocate(pw.NPLW, 2, 1);
    // `ground` is built from addresses, so these five objects must outlive the calls that use it.
    const GroundSplitting ground{&v0, &comps, &v0_pw, &pw, &gaunt};
    // Inverse of `project` for l ≤ 1: the factor i^l is 1 for lm = 1 and i for the three l = 1
    // terms.
    auto splitting = [&](double r, const lattice::Vec3& u) {
        std::vector<cplx> y(4);
        harmonics::LIB_YLM(u[0], u[1], u[2], 1, y);
        cplx v = 0.0;
        for (int lm = 1; lm <= 4; ++lm) v += dv(lm, r) * (lm == 1 ? cplx(1, 0) : cplx(0, 1)) * y[static_cast<std::size_t>(lm - 1)];
        return v;
    };
    for (int code : {kPlwave1, kPlwave2}) {
        AppliedField fd = field(code);
        fd.k_index = wave_index(c.geo, kG0);
        // Both codes use the same cell, so the sphere field is cleared to keep the values of the
        // first out of the second comparison.
        std::fill(c.f.v_mt.data().begin(), c.f.v_mt.data().end(), cplx{});
        LRT_EXTPOT(1, 1, kQ, c.geo, fd, &ground, nullptr, c.f);
        const double s = fd.scale_of(1);
        for (int a = 0; a < 2; ++a)
            for (int i : {40, 120}) {
                const double r = c.geo.mesh->r(i, a);
                // The product is formed point by point in real space and then projected, so the
                // expected values do not depend on the Gaunt table handed to the call.
                const auto want = project(
                    [&](const lattice::Vec3& u) { return 0.5 * s * splitting(r, u) * (code == kPlwave1 ? wave_at(c.geo, a, r, u) : 1.0); },
                    3);
                // A splitting with l ≤ 1 couples l'' to wave parts up to l'' + 1: l'' = 2 needs l
                // = 3, but l'' = 3 would need l = 4. Hence the product is compared up to lm = (2 +
                // 1)² = 9.
                const int upto = code == kPlwave1 ? 9 : 4;  // l'' <= 2, or the splitting's own components
                for (int lm = 1; lm <= upto; ++lm) {
                    EXPECT_LT(std::abs(c.f.v_mt(i, lm - 1, a, 0, 1) - fd.e[0] * want[static_cast<std::size_t>(lm - 1)]), 1e-12)
                        << "code " << code << " atom " << a << " lm " << lm;
                    EXPECT_LT(std::abs(c.f.v_mt(i, lm - 1, a, 1, 1) - fd.e[2] * want[static_cast<std::size_t>(lm - 1)]), 1e-12)
                        << "code " << code << " atom " << a << " lm " << lm;
                    EXPECT_EQ(c.f.v_mt(i, lm - 1, a, 0, 0), cplx{});
                }
            }
    }
}

// The interstitial part of "plwave1": the wave times the ground-state
// interstitial splitting, that is ΔV0(G − K_p) at G.
TEST(AppliedField, InterstitialSplittingFieldShiftsTheSplittingByThePerturbationWave) {
    Cell c = magnon_cell(2, 2);
    const scfsetup::PlaneWaves pw = integer_waves(c.geo);
    density::PlaneWaveField v0;
    v0.allocate(pw.NPLW, 2, 1);
    for (int g = 0; g <= pw.NPLW; ++g) {
        // The spin difference is 0.15 g + i(0.02 − 0.01 g), different for each g, so a coefficient
        // read at a wrong wave does not match. At g = 2 it is 0.3.
        v0(g, 0, 0) = cplx(0.1 * g, 0.02);
        v0(g, 1, 0) = cplx(-0.05 * g, 0.01 * g);
    }
    density::SphereField vmt;
    const density::SiteComponents comps = density::all_components(std::vector<int>{0, 0});
    vmt.allocate(c.geo.mesh->NRADMAX, comps.NLMC, 2, 2, 1);
    const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(3);
    const GroundSplitting ground{&vmt, &comps, &v0, &pw, &gaunt};
    AppliedField fd = field(kPlwave1);
    fd.k_index = wave_index(c.geo, kG0);
    LRT_EXTPOT(0, 1, kQ, c.geo, fd, &ground, nullptr, c.f);
    const double s = fd.scale_of(0);
    for (const lattice::Vec3 G : {lattice::Vec3{1, 0, -1}, lattice::Vec3{2, 1, -1}, lattice::Vec3{0, 0, 0}, lattice::Vec3{-1, 0, 1}}) {
        const int g = wave_index(c.geo, G);
        // This is G − G0 with the components of kG0 written out, so it must follow a change of
        // kG0. G = (1, 0, −1) reads the wave (0, 0, 0), and (2, 1, −1) reads (1, 1, 0).
        const int n = wave_index(c.geo, {G[0] - 1, G[1], G[2] + 1});
        // A negative index means that the shifted wave is not in the set, and its splitting then
        // counts as zero.
        const cplx d = n >= 0 ? v0(n, 0, 0) - v0(n, 1, 0) : cplx{};
        EXPECT_LT(std::abs(c.f.v_pw(g, 0, 1) - 0.5 * s * fd.e[0] * d), 1e-15) << G[0] << G[1] << G[2];
        EXPECT_LT(std::abs(c.f.v_pw(g, 1, 1) - 0.5 * s * fd.e[2] * d), 1e-15) << G[0] << G[1] << G[2];
    }
}

// Correlated-state fields: the e_p term goes to spin 1 and the e_m term to
// spin 2 of the off-diagonal channel (the other way round from the
// plane-wave fields).
TEST(AppliedField, CorrelatedStateFieldsFillTheLocalBlocks) {
    std::map<std::tuple<int, int, int, int, int, int>, cplx> dv;
    CorrelatedField cf;
    cf.atoms = {1};
    cf.lvalues = {{2}};
    // Returning a reference lets the call write straight into the map. `operator[]` creates a
    // missing entry as zero, so a block that was not written reads as zero in the comparison
    // below.
    cf.dv = [&](int a, int s, int ch, int l, int m, int mp) -> cplx& { return dv[{a, s, ch, l, m, mp}]; };
    cf.bmas = [](int, int s, int, int m, int mp) { return cplx(0.1 * m + 0.3 * s, 0.05 * mp); };
    cf.eloc = [](int, int s, int, int m, int mp) { return cplx(0.02 * mp * s, 0.01 * m); };
    Cell c = magnon_cell(2, 2);
    const cplx ph = std::polar(1.0, TWO_PI * lattice::dot(kK, c.geo.tau[1]));
    struct Case {
        int code, my;
    };
    for (const Case cs : {Case{kCstate0, 2}, Case{kCstate0, 0}, Case{kCstate1, -1}, Case{kCstate2, 1}}) {
        dv.clear();
        const AppliedField fd = field(cs.code);
        LRT_EXTPOT(cs.my, 1, kQ, c.geo, fd, nullptr, &cf, c.f);
        const double s = fd.scale_of(cs.my);
        const cplx em = fd.e[0], e0 = fd.e[1], ep = fd.e[2];
        for (int m = -2; m <= 2; ++m)
            for (int mp = -2; mp <= 2; ++mp) {
                cplx want[2][2] = {};
                // The m terms and the imaginary parts cancel between the spins, which leaves −0.3
                // + 0.02 mp, for example −0.26 at mp = 2. The result depends on mp but not on m,
                // so swapped indices are noticed.
                const cplx dm = (cf.bmas(1, 0, 2, m, mp) - cf.bmas(1, 1, 2, m, mp)) - (cf.eloc(1, 0, 2, m, mp) - cf.eloc(1, 1, 2, m, mp));
                if (cs.my == 2) {
                    // The same value is expected for each (m, mp), not just on the diagonal m =
                    // mp.
                    want[0][0] = want[1][0] = s * ph;
                } else if (cs.code == kCstate0) {
                    want[0][0] = s * e0 * ph;
                    want[1][0] = -s * e0 * ph;
                    want[0][1] = s * std::sqrt(2.0) * ep * ph;
                    want[1][1] = -s * std::sqrt(2.0) * em * ph;
                } else {
                    // kCstate1 carries the phase of the site and kCstate2 does not, just as
                    // "plwave2" drops the wave.
                    const cplx w = cs.code == kCstate1 ? ph : 1.0;
                    want[0][1] = s * ep / std::sqrt(2.0) * dm * w;
                    want[1][1] = -s * em / std::sqrt(2.0) * dm * w;
                }
                for (int sp = 0; sp < 2; ++sp)
                    for (int ch = 0; ch < 2; ++ch)
                        EXPECT_LT(std::abs(dv[{1, sp, ch, 2, m, mp}] - want[sp][ch]), 1e-15)
                            << "code " << cs.code << " my " << cs.my << " spin " << sp << " ch " << ch;
            }
        EXPECT_EQ(c.f.v_pw(wave_index(c.geo, kG0), 0, 0), cplx{});
    }
}

TEST(AppliedField, OtherSchemesAndLocalOrbitalCodesAddNothing) {
    struct Case {
        int scheme, code;
    };
    // my = 2 with kPlwave0 does fill a magnon cell, as the first test shows, so in the first two
    // cases the scheme alone must suppress the field. The cell is allocated as a magnon cell
    // before the scheme changes, so there are entries to inspect.
    for (const Case cs : {Case{kPhonons, kPlwave0}, Case{kBandResponse, kPlwave0}, Case{kMagnons, 11}, Case{kMagnons, 13}}) {
        Cell c = magnon_cell(2, 2);
        c.geo.scheme = cs.scheme;
        LRT_EXTPOT(2, 1, kQ, c.geo, field(cs.code), nullptr, nullptr, c.f);
        for (const cplx& x : c.f.v_mt.data()) ASSERT_EQ(x, cplx{});
        for (const cplx& x : c.f.v_pw.data()) ASSERT_EQ(x, cplx{});
    }
}

}  // namespace
}  // namespace lrt_scf
