// The Hubbard-I model loop against closed forms: the half-filled s shell on
// the Bethe lattice converges to G(iw) = G_sc(iw - eps - Sigma_at(iw))
// (hubbard1_bethe_reference.py beside this file), Sigma_at = U/2 + U^2/(4z)
// at half filling; U = 0 in one pass gives Delta = t^2 G of the bare band;
// and the refused shells.

#include "models/mdl_loops.h"

#include "engine/run_stop.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace models {
namespace {

class ModelLoop : public engine::testing::ScratchFolderTest {
protected:
    ModelLoop() : ScratchFolderTest("mdlloop") {}
    MdlSettings settings(const std::string& body) {
        const std::string path = (dir / "case.mdl").string();
        std::ofstream(path) << "<FILE=MDLFILE,INPUT=MODERN>\n" << body;
        return read_mdlfile(path);
    }
    struct Run {
        MdlSettings s;
        LoopOutcome r;
        ModelArrays a;
        dmftmesh::FrequencyMeshes mesh;
    };
    Run run(const std::string& body) {
        MdlSettings s = settings(body);
        dmftmesh::FrequencyMeshes mesh = model_meshes(s);
        ModelArrays a(s.n(), s.mesh.nmsb, s.mesh.nomg, std::max(s.shel.npol, 1));
        MixSettings ms{s.mixfun, s.mixing, s.broy, s.nbroy, s.epsdmf};
        ModelMixer mix(ms, dir / "case.scr56");
        LoopOutcome r = MDL_SCFHUB1(s, mesh, a, mix, dir / "case.scr57");
        return Run{s, r, std::move(a), std::move(mesh)};
    }
    std::string refusal(const std::string& body) {
        try {
            run(body);
        } catch (const engine::RunStop& stop) {
            return stop.message();
        }
        return "accepted";
    }
};

// U = 2, t = 0.5, T = 0.05, eps = -U/2.
std::string half_filled(const std::string& symmet, const std::string& iter) {
    return "<section=ctrl>\nmethod = hub1\n<section=mesh>\nnmsb = 40\ntemp = 0.05\n<section=iter>\n" + iter +
           "<section=shel>\ncstate = El@0::1s\neloc(:) = -1.0, -1.0\nf0 = 2.0\n<section=hub1>\nsymmet = " + symmet +
           "\n<section=band>\ntpar(:) = 0.5, 0.5\n";
}

TEST_F(ModelLoop, HalfFilledHubbardOneFixedPoint) {
    struct Ref {
        int n;
        cplx g, sigma;
    };
    const Ref ref[] = {
        {0, {0, -0.15240698401960806}, {1, -6.3661977236758132}},
        {1, {0, -0.37224991738140112}, {1, -2.1220659078919368}},
        {2, {0, -0.46005534012347926}, {1, -1.2732395447351621}},
        {5, {0, -0.41487906128216245}, {1, -0.5787452476068915}},
        {10, {0, -0.27248361326237536}, {1, -0.30315227255599053}},
        {20, {0, -0.15075618319609241}, {1, -0.15527311521160314}},
        {40, {0, -0.07799372855559028}, {1, -0.078595033625624922}},
    };
    for (const std::string symmet : {"sun", "crf"}) {
        const Run x = run(half_filled(symmet, "ndit = 200\nepsdmf = 1e-12\n"));
        EXPECT_TRUE(x.r.converged) << symmet << " passes " << x.r.passes;
        EXPECT_LT(x.r.passes, 200);
        EXPECT_EQ(x.r.status, "Imaginary axis DMFT loop converged.");
        for (const Ref& q : ref)
            for (int i = 0; i < 2; ++i) {
                EXPECT_NEAR(std::abs(x.a.green(i, i, q.n) - q.g), 0.0, 1e-8) << symmet << " n = " << q.n;
                EXPECT_NEAR(std::abs(x.a.sigma(i, i, q.n) - q.sigma), 0.0, 1e-10) << symmet << " n = " << q.n;
                // The Bethe lattice's self-consistency Delta = t^2 G.
                EXPECT_NEAR(std::abs(x.a.delta(i, i, q.n) - 0.25 * q.g), 0.0, 1e-8);
            }
        // Half a particle per spin-orbital (SU(2): one group of two; the
        // crystal-field form: one group per spin); the one-pole form of the
        // self-energy: constant U/2, pole at the level's centre, V W = U^2/4.
        for (double occ : x.r.n_imp) EXPECT_NEAR(occ, x.r.n_imp.size() == 1 ? 1.0 : 0.5, 1e-12);
        EXPECT_NEAR(std::abs(x.a.sigma_c[0] - 1.0), 0.0, 1e-12);
        EXPECT_EQ(x.a.sigma_inf, x.a.sigma_c);
        EXPECT_NEAR(x.a.pole_p(0, 0, 0).real(), 0.0, 1e-12);
        EXPECT_NEAR(std::abs(x.a.pole_v(0, 0, 0)), 1.0, 1e-12);

        // Mixing the self-energy: the Hubbard-I self-energy does not depend on
        // the bath, so the mixed self-energy goes to the atom's within a few
        // passes (the lattice step takes the mixed one).
        const Run y = run(half_filled(symmet, "ndit = 200\nepsdmf = 1e-12\nmixfun = sigma\n"));
        EXPECT_TRUE(y.r.converged);
        EXPECT_LT(y.r.passes, 40);
        for (const Ref& q : ref) EXPECT_NEAR(std::abs(y.a.sigma(0, 0, q.n) - q.sigma), 0.0, 1e-10) << q.n;
    }
}

// Off half filling the occupations count the Matsubara series beyond the
// mesh: the Hubbard-I fixed point at the levels eps, on meshes of 41 and 21
// points, against the complete sums of hubbard1_occupation_reference.py
// (the sums cut at the mesh are 0.80349 and 0.82449 for eps = 0.05, 1.11733
// and 1.08220 for eps = -1.8); at half filling the tail is zero.
TEST_F(ModelLoop, OccupationsCountTheMatsubaraTail) {
    struct Case {
        double eps;
        int nmsb;
        double occupation, tolerance;
    };
    const Case cases[] = {
        {0.05, 40, 0.78028217, 3e-5}, {0.05, 20, 0.78028217, 6e-4}, {-1.8, 40, 1.15607567, 3e-5},
        {-1.8, 20, 1.15607567, 6e-4}, {-1.0, 10, 1.0, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.eps) + " nmsb " + std::to_string(c.nmsb));
        std::string body = half_filled("sun", "ndit = 200\nepsdmf = 1e-12\n");
        body.replace(body.find("nmsb = 40"), 9, "nmsb = " + std::to_string(c.nmsb));
        body.replace(body.find("eloc(:) = -1.0, -1.0"), 20,
                     "eloc(:) = " + std::to_string(c.eps) + ", " + std::to_string(c.eps));
        const Run x = run(body);
        EXPECT_TRUE(x.r.converged);
        ASSERT_EQ(x.r.n_imp.size(), 1u);
        EXPECT_NEAR(x.r.n_imp[0], c.occupation, c.tolerance);
        EXPECT_NEAR(x.r.n_out[0], c.occupation, c.tolerance);  // the Bethe lattice's G is the impurity's
    }
}

TEST_F(ModelLoop, PeriodicAndersonModelWithoutHybridisation) {
    // V = 0: the level sees no bath, G_imp is the atom's,
    // 1/2 (1/(z + U/2) + 1/(z - U/2)) at half filling; the lattice output is
    // the bare conduction band centred at e_c = 0.3.
    for (const std::string symmet : {"sun", "crf"}) {
        std::string body = half_filled(symmet, "ndit = 50\nepsdmf = 1e-12\n");
        body.replace(body.find("<section=ctrl>"), 14, "<section=ctrl>\nmodel = pam");
        body += "vpar(:) = 0.0, 0.0\necon(:) = 0.3, 0.3\n";
        const Run x = run(body);
        EXPECT_TRUE(x.r.converged) << symmet;
        for (int n : {0, 4, 40}) {
            const cplx z(0.0, x.mesh.wmsb[static_cast<std::size_t>(n)]);
            // The start's bare-band bath is mixed away geometrically.
            EXPECT_NEAR(std::abs(x.a.green(0, 0, n) - 0.5 * (1.0 / (z + 1.0) + 1.0 / (z - 1.0))), 0.0, 1e-9) << n;
            EXPECT_NEAR(std::abs(x.a.delta(1, 1, n)), 0.0, 1e-9) << n;
        }
        for (double occ : x.r.n_out) EXPECT_GT(occ, 0.0);
    }
}

TEST_F(ModelLoop, OnePassAndUnconvergedEnds) {
    // U = 0 in a single pass: the bare band, Delta = t^2 G.
    const Run one = run(
        "<section=ctrl>\nmethod = hub1\n<section=mesh>\nnmsb = 8\ntemp = 0.1\n<section=iter>\nndit = 1\n"
        "<section=hub1>\nsymmet = sun\n<section=band>\ntpar(:) = 0.7, 0.7\n");
    EXPECT_TRUE(one.r.converged);
    EXPECT_EQ(one.r.passes, 1);
    for (int n = 0; n <= 8; ++n) {
        const double y = one.mesh.wmsb[static_cast<std::size_t>(n)], t = 0.7;
        const cplx g(0.0, -(std::sqrt(y * y + 4 * t * t) - y) / (2 * t * t));
        EXPECT_NEAR(std::abs(one.a.green(0, 0, n) - g), 0.0, 1e-13) << n;
        EXPECT_NEAR(std::abs(one.a.delta(1, 1, n) - t * t * g), 0.0, 1e-13) << n;
    }
    EXPECT_EQ(log.str().find("Mixing, Iter-Weight"), std::string::npos);  // no mixing in one pass

    const Run two = run(half_filled("sun", "ndit = 2\nepsdmf = 1e-14\n"));
    EXPECT_FALSE(two.r.converged);
    EXPECT_EQ(two.r.passes, 2);
    EXPECT_EQ(two.r.status, "Imaginary axis DMFT loop did not converge.");
}

TEST_F(ModelLoop, RealAxisPass) {
    // Half filling on the real axis: Sigma(z) = U/2 + U^2/(4z) at z = w + i eta,
    // G = G_sc(z - U^2/(4z)), so the density lives on
    // sqrt(t^2 + U^2/4) - t < |w| < sqrt(t^2 + U^2/4) + t and vanishes in the
    // gap and outside.
    const Run x = run(
        "<section=ctrl>\nmethod = hub1\n<section=mesh>\nnmsb = 20\nnomg = 400\nwmin = -3\nwmax = 3\ngrid = real\n"
        "temp = 0.002\n<section=iter>\nndit = 1\n<section=shel>\neloc(:) = -1.0, -1.0\nf0 = 2.0\n<section=hub1>\n"
        "symmet = sun\n<section=band>\ntpar(:) = 0.5, 0.5\n");
    const double U = 2.0, t = 0.5;
    const double inner = std::sqrt(t * t + U * U / 4) - t, outer = std::sqrt(t * t + U * U / 4) + t;
    int inside = 0;
    for (int j = 0; j <= 400; ++j) {
        const double w = x.mesh.womg[static_cast<std::size_t>(j)];
        const cplx z(w, 0.001);
        EXPECT_NEAR(std::abs(x.a.sigma(0, 0, j) - (U / 2 + U * U / (4.0 * z))), 0.0, 1e-9 * (1.0 + std::abs(U * U / (4.0 * z))))
            << w;
        const double rho = -x.a.green(0, 0, j).imag() / 3.141592653589793;
        if (std::abs(w) < inner - 0.02 || std::abs(w) > outer + 0.02) {
            EXPECT_LT(rho, 0.02) << w;
        } else if (std::abs(w) > inner + 0.05 && std::abs(w) < outer - 0.05) {
            EXPECT_GT(rho, 0.05) << w;
            ++inside;
        }
    }
    EXPECT_GT(inside, 50);
}

TEST_F(ModelLoop, RefusedShells) {
    const std::string base = "<section=ctrl>\nmethod = hub1\n<section=hub1>\nsymmet = sun\n";
    struct Case {
        std::string body, message;
    };
    const Case cases[] = {
        {base + "<section=shel>\ncstate = El@0::2p\nkstates(:) = 1, 1, 0, 1, 1, 0\n<section=band>\ntpar(:) = 1, 1, 1, 1, 1, 1\n",
         "Wrong KSTATES array for atomic solver"},
        {base + "<section=shel>\nkstates(:) = 1, 3\n<section=band>\ntpar(:) = 1, 1\n", "Wrong KSTATES pointer for this solver"},
        {base + "<section=shel>\nimprun = 2\n<section=band>\ntpar(:) = 1, 1\n", "<MDL_SCFHUB1>:: NRUNSHL>1 DOES NOT WORK!"},
        {base + "<section=band>\ntpar(:) = 1, 0\n", "tpar(:) of spin-orbital 2 is 0"},
    };
    for (const Case& c : cases) {
        const std::string r = refusal(c.body);
        EXPECT_NE(r.find(c.message), std::string::npos) << c.body << " -> " << r;
    }
}

}  // namespace
}  // namespace models

namespace models {
namespace {

// Slave-boson mean field of the half-filled SU(2) shell on the Bethe lattice
// of half-width D = 2t: the Brinkman-Rice weight Z = 1 - (U/U_c)^2 with
// U_c = 32 D/(3 pi) (Georges et al., Rev. Mod. Phys. 68, 13 (1996)), at
// T = D/500 with 4001 Matsubara frequencies (1001 fall short of it by up to
// 4 % at 0.8 U_c: the sums lose their tails).
TEST_F(ModelLoop, SlaveBosonBrinkmanRice) {
    const double t = 0.5, D = 2 * t, uc = 32 * D / (3 * 3.141592653589793);
    for (const double ratio : {0.0, 0.4, 0.6, 0.8}) {
        const double U = ratio * uc;
        const std::string u = std::to_string(U), e = std::to_string(-U / 2);
        const Run x = run("<section=ctrl>\nmethod = sbmf\n<section=mesh>\nnmsb = 4000\ntemp = 0.002\n<section=iter>\n"
                          "ndit = 100\nepsdmf = 1e-9\n<section=shel>\neloc(:) = " + e + ", " + e + "\nf0 = " + u +
                          "\n<section=sbmf>\nsymmet = sun\n<section=band>\ntpar(:) = 0.5, 0.5\n");

        EXPECT_TRUE(x.r.converged) << ratio;
        ASSERT_EQ(x.r.z_weight.size(), 1u);
        const double z = x.r.z_weight[0], expected = 1.0 - ratio * ratio;
        EXPECT_NEAR(z, expected, 0.02 * expected) << "U/Uc = " << ratio;
    }

    // On the real axis the continuation of (1 - 1/Z) z + U/2 (particle-hole
    // symmetry fixes the constant).
    const double U = 0.6 * uc;
    const std::string u = std::to_string(U), e = std::to_string(-U / 2);
    const Run x = run("<section=ctrl>\nmethod = sbmf\n<section=mesh>\nnmsb = 4000\ntemp = 0.002\ngrid = real\n"
                      "nomg = 50\nwmin = -1\nwmax = 1\n<section=iter>\nndit = 100\nepsdmf = 1e-9\n<section=shel>\n"
                      "eloc(:) = " + e + ", " + e + "\nf0 = " + u +
                      "\n<section=sbmf>\nsymmet = sun\n<section=band>\ntpar(:) = 0.5, 0.5\n");
    const double z = x.r.z_weight[0];
    for (int j = 0; j <= 50; ++j) {
        const cplx w(x.mesh.womg[static_cast<std::size_t>(j)], 0.001);
        EXPECT_NEAR(std::abs(x.a.sigma(1, 1, j) - (U / 2 + (1.0 - 1.0 / z) * w)), 0.0, 1e-6) << j;  // the constant to the solver's accuracy
    }
}

// The method's own sections in place of hub1's.
std::string with_method(std::string body, const std::string& method) {
    body.replace(body.find("method = hub1"), 13, "method = " + method);
    body.replace(body.find("<section=hub1>"), 14, "<section=" + method + ">");
    return body;
}

// The rational loop: without a slave-boson pass (ndit = 0) its zero start
// weights send the pole form to the Hubbard-I probabilities, which at half
// filling give Sigma = U/2 + U^2/(4z) exactly; a metallic run keeps the
// slave-boson form Sigma(i w) ~ U/2 + (1 - 1/Z) i w at the lowest frequency.
TEST_F(ModelLoop, RationalSelfEnergy) {
    for (const std::string symmet : {"sun", "crf"}) {
        const Run mott = run(with_method(half_filled(symmet, "ndit = 0\n"), "irat"));
        for (int n : {0, 3, 40}) {
            const cplx z(0.0, mott.mesh.wmsb[static_cast<std::size_t>(n)]);
            EXPECT_NEAR(std::abs(mott.a.sigma(0, 0, n) - (1.0 + 1.0 / z)), 0.0, 1e-9) << symmet << " " << n;
        }
        EXPECT_NE(log.str().find(" Results for Charges"), std::string::npos);
    }
    const Run metal = run(with_method(half_filled("sun", "ndit = 100\nepsdmf = 1e-10\n"), "irat"));
    EXPECT_TRUE(metal.r.converged);
    const double z = metal.r.z_weight[0], w0 = metal.mesh.wmsb[0];
    EXPECT_GT(z, 0.3);
    EXPECT_LT(z, 0.9);
    EXPECT_NEAR(metal.a.sigma(0, 0, 0).real(), 1.0, 1e-6);
    EXPECT_NEAR(metal.a.sigma(0, 0, 0).imag(), (1.0 - 1.0 / z) * w0, 0.05 * std::abs((1.0 - 1.0 / z) * w0));
    EXPECT_NE(log.str().find(" Results for Charges\n Zpsi= "), std::string::npos);
}

}  // namespace
}  // namespace models
