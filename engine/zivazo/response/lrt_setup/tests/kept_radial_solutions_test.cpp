// The kept radial solutions of a sphere give the first-order radial
// solutions bit for bit as solving afresh, whatever of the energy, shift,
// potential change, sphere or mode moves between the calls.

#include "lrt_setup/delrad.h"
#include "lrt_setup/kept_radial_solutions.h"

#include "radial/mesh.h"
#include "radial/radial_solutions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lrt_setup {
namespace {

struct Sphere {
    radial::RadialMesh mesh;
    std::vector<double> rv;
};

Sphere sphere(double z, double decay) {
    Sphere s{radial::make_radial_mesh(2.6, 700, 0.016), {}};
    for (double r : s.mesh.r) s.rv.push_back(2.0 * z * std::exp(-r / decay) + 1.0);
    return s;
}

void expect_same(const Delrad1& a, const Delrad1& b, const std::string& what) {
    EXPECT_EQ(a.pb, b.pb) << what;
    EXPECT_EQ(a.db, b.db) << what;
    EXPECT_EQ(a.qb, b.qb) << what;
    EXPECT_EQ(a.eb, b.eb) << what;
    EXPECT_EQ(a.pd, b.pd) << what;
    EXPECT_EQ(a.dpb, b.dpb) << what;
    EXPECT_EQ(a.dpeb, b.dpeb) << what;
    EXPECT_EQ(a.dqb, b.dqb) << what;
    EXPECT_EQ(a.y, b.y) << what;
    EXPECT_EQ(a.z2, b.z2) << what;
}

void expect_same(const Delrad2& a, const Delrad2& b, const std::string& what) {
    EXPECT_EQ(a.dp, b.dp) << what;
    EXPECT_EQ(a.dq, b.dq) << what;
    EXPECT_EQ(a.dpe, b.dpe) << what;
    EXPECT_EQ(a.dqe, b.dqe) << what;
    EXPECT_EQ(a.t, b.t) << what;
    EXPECT_EQ(a.te, b.te) << what;
}

TEST(KeptRadialSolutions, EveryCallGivesTheFreshBits) {
    const Sphere one = sphere(13.0, 0.9), two = sphere(14.0, 0.9);
    std::vector<cplx> dv1(one.mesh.r.size()), dv2(dv1.size());
    for (std::size_t i = 0; i < dv1.size(); ++i) {
        dv1[i] = cplx(0.4, 0.1) * std::exp(-one.mesh.r[i]);
        dv2[i] = cplx(-0.2, 0.3) * std::exp(-0.5 * one.mesh.r[i]);
    }
    const std::vector<double> enu_a{-0.3, 0.2, 0.5}, enu_b{-0.3, 0.25, 0.5};
    const std::vector<cplx> none(3, 0.0), shift{cplx(0.02, 0.01), cplx(-0.01, 0.0), cplx(0.0, 0.03)};
    struct Call {
        const char* what;
        bool second;  // LRT_DELRAD2 rather than LRT_DELRAD1
        const Sphere* s;
        int mode;
        const std::vector<double>* enu;
        const std::vector<cplx>* de;
        const std::vector<cplx>* dv;
    } calls[] = {
        {"first", false, &one, 0, &enu_a, &none, &dv1},
        {"the same again", false, &one, 0, &enu_a, &none, &dv1},
        {"another shift", false, &one, 0, &enu_a, &shift, &dv1},
        {"the functions at that shift", true, &one, 0, &enu_a, &shift, &dv1},
        {"another potential change", true, &one, 0, &enu_a, &shift, &dv2},
        {"one energy moved", true, &one, 0, &enu_b, &shift, &dv2},
        {"another sphere", false, &two, 0, &enu_a, &none, &dv1},
        {"scalar-relativistic", false, &two, 1, &enu_a, &none, &dv1},
        {"back to the first", true, &one, 0, &enu_a, &shift, &dv1},
    };
    KeptRadialSolutions kept;
    for (const Call& c : calls) {
        SphereRadial fresh{{c.s->mesh.nrad, c.s->mesh.h, c.s->mesh.r, c.s->mesh.dr}, c.s->rv, c.mode, -1};
        SphereRadial held = fresh;
        held.kept = &kept;
        if (c.second) {
            const auto a = LRT_DELRAD2(*c.enu, *c.de, fresh, *c.dv, 2), b = LRT_DELRAD2(*c.enu, *c.de, held, *c.dv, 2);
            for (int l = 0; l <= 2; ++l) expect_same(a[std::size_t(l)], b[std::size_t(l)], std::string(c.what) + " l " + std::to_string(l));
        } else {
            const auto a = LRT_DELRAD1(*c.enu, *c.de, fresh, *c.dv, 2), b = LRT_DELRAD1(*c.enu, *c.de, held, *c.dv, 2);
            for (int l = 0; l <= 2; ++l) expect_same(a[std::size_t(l)], b[std::size_t(l)], std::string(c.what) + " l " + std::to_string(l));
        }
    }
}

// The partial waves of the head and tail functions are the kept solution and
// its change for the unit source: the same bits as radial::partial_wave, also
// after the energy derivatives have kept them.
TEST(KeptRadialSolutions, PartialWavesAreTheRadialSolversOwn) {
    const Sphere s = sphere(13.0, 0.9);
    const std::vector<cplx> dv(s.mesh.r.size(), cplx(0.1, 0.05));
    const std::vector<double> enu{-0.3, 0.2};
    const std::vector<cplx> none(2, 0.0);
    for (int mode : {0, 1}) {
        KeptRadialSolutions kept;
        const SphereRadial r{{s.mesh.nrad, s.mesh.h, s.mesh.r, s.mesh.dr}, s.rv, mode, -1, &kept};
        for (bool after_derivatives : {false, true}) {
            if (after_derivatives) LRT_DELRAD1(enu, none, r, dv, 1);
            for (int l = 0; l <= 1; ++l) {
                const std::size_t n = s.mesh.r.size();
                std::vector<double> phi(n), phid(n), phi0(n), phid0(n);
                sphere_partial_wave(enu[std::size_t(l)], l, r, phi, phid);
                radial::partial_wave(enu[std::size_t(l)], l, s.rv, r.mesh, mode, phi0, phid0);
                EXPECT_EQ(phi, phi0) << mode << " " << l << " " << after_derivatives;
                EXPECT_EQ(phid, phid0) << mode << " " << l << " " << after_derivatives;
            }
        }
    }
}

// The five energies of a derivative and the unit source of the energy
// derivative are solved once per (energy, l): the second identical call
// solves nothing, and the functions at the shift of an earlier call only
// their new changes.
TEST(KeptRadialSolutions, RepeatedEnergiesAreSolvedOnce) {
    const Sphere s = sphere(13.0, 0.9);
    std::vector<cplx> dv(s.mesh.r.size(), cplx(0.1, 0.05));
    const std::vector<double> enu{-0.3, 0.2};
    const std::vector<cplx> de{cplx(0.02, 0.01), cplx(-0.01, 0.0)};
    KeptRadialSolutions kept;
    SphereRadial r{{s.mesh.nrad, s.mesh.h, s.mesh.r, s.mesh.dr}, s.rv, 0, -1, &kept};
    LRT_DELRAD1(enu, de, r, dv, 1);
    // Per l: five energies solved, the unit change at the centre and the
    // five changes at the shift.
    EXPECT_EQ(kept.solved(), 2 * (5 + 1 + 5));
    LRT_DELRAD1(enu, de, r, dv, 1);
    EXPECT_EQ(kept.solved(), 2 * (5 + 1 + 5));
    LRT_DELRAD2(enu, de, r, dv, 1);
    EXPECT_EQ(kept.solved(), 2 * (5 + 1 + 5));
}

}  // namespace
}  // namespace lrt_setup
