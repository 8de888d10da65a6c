// The plane-wave-to-mesh transform: values and derivatives of single plane
// waves in closed form, the round trip through the mesh, and the shared
// half-mesh planes.

#include "density/plane_wave_transform.h"

#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace density {
namespace {

using lattice::operator*;
using lattice::operator+;
constexpr double PI = 3.141592653589793;

// Mesh and wave set belong together: pw is built from the mesh's own n, b and par, so a change to
// any of these calls for a new MAKEPLW before the pair goes to REDFCEL.
struct TransformCase {
    MeshGeometry mesh;
    scfsetup::PlaneWaves pw;
};

// A sheared cell; a_i·b_j = δ_ij.
TransformCase make_setup() {
    TransformCase s;
    // Even counts in every direction, so the planes at ±3, ±3 and ±4 exist and fold onto each
    // other; the round-trip test depends on them.
    s.mesh.n = {6, 6, 8};
    s.mesh.par = 4.5;
    s.mesh.a = {{{1.0, 0.0, 0.0}, {0.25, 1.1, 0.0}, {0.1, -0.2, 1.3}}};
    // The triple product, here 1.0 · 1.1 · 1.3 = 1.43. Dividing the cross products by it gives
    // a_i·b_j = δ_ij without a 2π, which is why every phase below writes its 2π out.
    const double vol = lattice::dot(s.mesh.a[0], lattice::cross(s.mesh.a[1], s.mesh.a[2]));
    for (std::size_t i = 0; i < 3; ++i)
        s.mesh.b[i] = (1.0 / vol) * lattice::cross(s.mesh.a[(i + 1) % 3], s.mesh.a[(i + 2) % 3]);
    for (std::size_t d = 0; d < 3; ++d) s.mesh.steps[d] = (1.0 / s.mesh.n[d]) * s.mesh.a[d];
    scfsetup::PlaneWaveInput in;
    in.nfftg = s.mesh.n;
    // Rows of gbas are the reciprocal vectors.
    in.gbas = s.mesh.b;
    in.par = s.mesh.par;
    in.strain = in.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // Declared before the call and alive until the return, so the capture is in place while
    // MAKEPLW runs.
    engine::testing::CapturedOutput quiet;
    s.pw = scfsetup::MAKEPLW(in);
    return s;
}

// Mesh point in the units of the axes a; par does not enter here, only in the derivatives.
lattice::Vec3 point(const MeshGeometry& m, int j1, int j2, int j3) {
    return static_cast<double>(j1) * m.steps[0] + static_cast<double>(j2) * m.steps[1] + static_cast<double>(j3) * m.steps[2];
}

TEST(Redfcel, SinglePlaneWaveValuesAndDerivatives) {
    TransformCase s = make_setup();
    // NPLW is the last valid index, not the count: the arrays hold NPLW + 1 waves, from 0. Without
    // this check ig = 5 could read past them.
    ASSERT_GT(s.pw.NPLW, 5);
    const int ig = 5;
    const lattice::Vec3 G = s.pw.GPLW[ig];
    const lattice::Vec3 q{0.1, -0.05, 0.2};
    const cplx c(0.3, -0.7);
    std::vector<cplx> pwin(static_cast<std::size_t>(s.pw.NPLW + 1)), out(static_cast<std::size_t>(s.mesh.points()));
    // The other coefficients stay zero, so the whole mesh holds one wave with a closed form.
    pwin[ig] = c;
    // A derivative brings down 2π/par times the component of q + G, here 2π/4.5 ≈ 1.396.
    const double k = 2 * PI / s.mesh.par;
    struct Case {
        int ia, ib;
    };
    // Axes count from 1 and 0 means no derivative. The cases cover the plain value, a first
    // derivative asked for through either slot, a mixed second one and a repeated axis.
    for (const Case& d : {Case{0, 0}, Case{2, 0}, Case{0, 3}, Case{1, 3}, Case{2, 2}}) {
        REDFCEL(s.mesh, s.pw, pwin, out, d.ia, d.ib, q);
        cplx factor = 1.0;
        auto comp = [&](int i) { return q[static_cast<std::size_t>(i - 1)] + G[static_cast<std::size_t>(i - 1)]; };
        // Two derivatives give (ik)² = −k², so the factor is real; a single one keeps the i.
        if (d.ia && d.ib) factor = -k * k * comp(d.ia) * comp(d.ib);
        else if (d.ia || d.ib) factor = cplx(0, k * comp(d.ia ? d.ia : d.ib));
        for (auto [j1, j2, j3] : {std::array<int, 3>{0, 0, 0}, {1, 4, 7}, {5, 2, 3}}) {
            const lattice::Vec3 r = point(s.mesh, j1, j2, j3);
            const cplx exact = factor * c * std::exp(cplx(0, 2 * PI * lattice::dot(q + G, r)));
            // The first index runs fastest and both 6s are mesh counts: point {1, 4, 7} is entry 1
            // + 6·(4 + 6·7) = 277 of 288.
            EXPECT_NEAR(std::abs(out[static_cast<std::size_t>(j1 + 6 * (j2 + 6 * j3))] - exact), 0.0, 1e-12) << d.ia << d.ib;
        }
    }
}

// The box sweep is kept between calls: alternating meshes, axes and
// plane-wave sets must each get their own (a stale sweep puts the wave on
// the wrong mesh points or keeps a wave the set no longer has).
TEST(Redfcel, AnotherMeshOrWaveSetIsSweptAnew) {
    TransformCase first = make_setup();
    TransformCase other = make_setup();
    // Again 288 points, as in 6 × 6 × 8, so a kept sweep cannot be told apart by the size of the
    // mesh alone.
    other.mesh.n = {8, 6, 6};
    other.mesh.a = {{{1.1, 0.1, 0.0}, {0.0, 1.0, 0.2}, {0.0, 0.0, 1.2}}};
    {
        const double vol = lattice::dot(other.mesh.a[0], lattice::cross(other.mesh.a[1], other.mesh.a[2]));
        for (std::size_t i = 0; i < 3; ++i)
            other.mesh.b[i] = (1.0 / vol) * lattice::cross(other.mesh.a[(i + 1) % 3], other.mesh.a[(i + 2) % 3]);
        for (std::size_t d = 0; d < 3; ++d) other.mesh.steps[d] = (1.0 / other.mesh.n[d]) * other.mesh.a[d];
        scfsetup::PlaneWaveInput in;
        in.nfftg = other.mesh.n;
        in.gbas = other.mesh.b;
        in.par = other.mesh.par;
        in.strain = in.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        engine::testing::CapturedOutput quiet;
        // The set must be rebuilt after n, a and b have changed, since make_setup filled pw for
        // the first mesh.
        other.pw = scfsetup::MAKEPLW(in);
    }
    const int ig = 5;
    TransformCase without = make_setup();
    // A negative entry in INDG marks a box position without a wave. Mesh, NPLW, GPLW and KVEC stay
    // those of the first case, so only the content of INDG tells the two sets apart.
    without.pw.INDG[without.pw.box_index(without.pw.KVEC[ig])] = -1;
    const cplx c(0.3, -0.7);
    // The first case comes back after each of the others, so a sweep left by either would show.
    for (TransformCase* s : {&first, &other, &first, &without, &first}) {
        std::vector<cplx> pwin(static_cast<std::size_t>(s->pw.NPLW + 1)), out(static_cast<std::size_t>(s->mesh.points()));
        pwin[ig] = c;
        REDFCEL(s->mesh, s->pw, pwin, out, 0, 0, {0.0, 0.0, 0.0});
        // The coefficient is still passed in for the removed wave, but the mesh must come out
        // zero.
        const double scale = s == &without ? 0.0 : 1.0;
        // These points lie inside both meshes: the third index stays below 6.
        for (auto [j1, j2, j3] : {std::array<int, 3>{0, 0, 0}, {1, 4, 5}, {5, 2, 3}}) {
            const cplx exact = scale * c * std::exp(cplx(0, 2 * PI * lattice::dot(s->pw.GPLW[ig], point(s->mesh, j1, j2, j3))));
            // The stride has to follow the mesh: {1, 4, 5} is entry 205 with n[0] = 6 and entry
            // 273 with n[0] = 8.
            const std::size_t at = static_cast<std::size_t>(j1 + s->mesh.n[0] * (j2 + s->mesh.n[1] * j3));
            EXPECT_NEAR(std::abs(out[at] - exact), 0.0, 1e-12) << (s == &other ? "other mesh" : s == &without ? "wave removed" : "first");
        }
    }
}

// The mesh values are turned by e^(−2πi t·r) before the transform, in place.
// Unshifted (t = 0, of either sign) the factor is taken without the
// exponential; it must be the exponential's own to the bit, zeros and their
// signs included, and so must the shifted one.
TEST(Redfcel, MeshPhaseIsTheExponentialsOwnFactorBitForBit) {
    TransformCase s = make_setup();
    const std::size_t total = static_cast<std::size_t>(s.mesh.points());
    std::vector<cplx> g(total), work(total), out(static_cast<std::size_t>(s.pw.NPLW + 1));
    // Every fifth value is a zero, and the signs go through all four pairs: i = 0 gives (+, +), 5
    // gives (−, −), 10 gives (+, −) and 15 gives (−, +).
    for (std::size_t i = 0; i < total; ++i)
        g[i] = i % 5 == 0 ? cplx(i % 2 ? -0.0 : 0.0, i % 3 ? -0.0 : 0.0) : cplx(std::sin(0.3 * i), i % 4 ? 0.0 : -0.5 * i);
    for (const lattice::Vec3& t : {lattice::Vec3{0.0, 0.0, 0.0}, lattice::Vec3{-0.0, 0.0, -0.0}, lattice::Vec3{0.1, 0.0, -0.2}}) {
        std::vector<cplx> mesh = g, want = g;
        for (int i3 = 0; i3 < s.mesh.n[2]; ++i3)
            for (int i2 = 0; i2 < s.mesh.n[1]; ++i2)
                for (int i1 = 0; i1 < s.mesh.n[0]; ++i1)
                    want[static_cast<std::size_t>(i1 + 6 * (i2 + 6 * i3))] *=
                        std::exp(cplx(0.0, -2 * PI * lattice::dot(t, point(s.mesh, i1, i2, i3))));
        // Only mesh is compared afterwards: it must still hold the turned values when the call
        // returns, not the transformed ones.
        REDFCEL_PT(out, mesh, work, s.mesh.n, s.mesh.steps, s.mesh.a, s.pw.GPLW, t);
        for (std::size_t i = 0; i < total; ++i) {
            // Compared as bits because == takes −0.0 and 0.0 for equal.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(mesh[i].real()), std::bit_cast<std::uint64_t>(want[i].real())) << i;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(mesh[i].imag()), std::bit_cast<std::uint64_t>(want[i].imag())) << i;
        }
    }
}

TEST(Redfcel, RoundTripRestoresEveryPlaneWaveOffTheHalfMeshPlanes) {
    TransformCase s = make_setup();
    std::vector<cplx> pwin(static_cast<std::size_t>(s.pw.NPLW + 1)), mesh(static_cast<std::size_t>(s.mesh.points())),
        work(mesh.size()), back(pwin.size());
    for (std::size_t g = 0; g < pwin.size(); ++g) pwin[g] = cplx(std::sin(1.0 + g), std::cos(2.0 * g));
    const lattice::Vec3 q{0.0, 0.1, 0.0};
    REDFCEL(s.mesh, s.pw, pwin, mesh, 0, 0, q);
    // REDFCEL_PT adds to its output, so back has to start from zero. The same q undoes the phase
    // that REDFCEL put on the mesh.
    REDFCEL_PT(back, mesh, work, s.mesh.n, s.mesh.steps, s.mesh.a, s.pw.GPLW, q);
    int checked = 0;
    for (int g = 0; g <= s.pw.NPLW; ++g) {
        const std::array<int, 3>& kv = s.pw.KVEC[static_cast<std::size_t>(g)];
        bool half = false;
        // One component at ±n/2 is enough: the mesh cannot tell the two signs apart, so such a
        // wave need not get its own coefficient back.
        for (std::size_t d = 0; d < 3; ++d) half = half || std::abs(kv[d]) == s.mesh.n[d] / 2;
        if (half) {
            // The shared plane carries the positive partner's coefficient.
            std::array<int, 3> pos = kv;
            // Each component at −n/2 is flipped by itself: {−3, 1, −4} becomes {3, 1, 4}.
            for (std::size_t d = 0; d < 3; ++d)
                if (pos[d] == -s.mesh.n[d] / 2) pos[d] = s.mesh.n[d] / 2;
            // Negative when the partner is not in the set; there is then no coefficient to compare
            // with and the wave is passed over.
            const int gp = s.pw.indg(pos);
            if (gp >= 0) {
                EXPECT_NEAR(std::abs(back[static_cast<std::size_t>(g)] - pwin[static_cast<std::size_t>(gp)]), 0.0, 1e-12);
            }
            continue;
        }
        EXPECT_NEAR(std::abs(back[static_cast<std::size_t>(g)] - pwin[static_cast<std::size_t>(g)]), 0.0, 1e-12) << g;
        ++checked;
    }
    // Guards against a set in which nearly all waves lie on the half-mesh planes, where the loop
    // would pass while testing little.
    EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace density
