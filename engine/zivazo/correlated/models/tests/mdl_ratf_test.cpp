// The real-axis model loop with the cluster solver on the Bethe lattice
// (t = 0.5, band from -1 to 1).  Without interaction the solver's self-energy
// vanishes and the shell's Green function is that of a level coupled to the
// bath fitted to the semicircle, whose moments the fit must reproduce; in
// the atomic limit (the shells method, no bath) G is the Hubbard atom's.
// Also the RATFILE's settings under the model's and the refusals.

#include "models/mdl_ratf.h"
#include "models/semicircle.h"

#include "engine/run_stop.h"
#include "keyinput/records.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace models {
namespace {

// The solver steps of the loop, without the state files the atoms mode keeps.
atoms_mode::SolverResult cluster_step(const clustersolver::RatFile& f, std::span<const std::complex<double>> z,
                                      std::ostream& log) {
    return atoms_mode::RAT_CLUSTER(f, z, log);
}
atoms_mode::SolverResult shells_step(const clustersolver::RatFile& f, std::span<const std::complex<double>> z,
                                     std::ostream& log) {
    return atoms_mode::RAT_SHELLS(f, z, log);
}

constexpr double kPi = 3.141592653589793;

class RatModelLoop : public engine::testing::ScratchFolderTest {
protected:
    RatModelLoop() : ScratchFolderTest("mdlratf") {}
    // A half-filled s shell on the real axis; shel_extra adds to the shel section.
    MdlSettings settings(const std::string& iter, const std::string& shel_extra, const std::string& rat_body,
                         double U = 0.0) {
        std::ofstream((dir / "solver.rat").string()) << rat_body;
        const std::string path = (dir / "case.mdl").string();
        std::ofstream(path) << "<FILE=MDLFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = ratf\n<section=mesh>\ngrid = real\n"
                               "nomg = 400\nwmin = -4.01\nwmax = 3.99\ntemp = 0.005\n<section=iter>\n"
                            << iter << "<section=shel>\ncstate = El@0::1s\neloc(:) = " << -U / 2 << ", " << -U / 2
                            << "\nf0 = " << U << "\n"
                            << shel_extra << "<section=ratf>\nratfile = " << (dir / "solver").string()
                            << "\n<section=band>\ntpar(:) = 0.5, 0.5\n";
        return read_mdlfile(path);
    }
    struct Run {
        LoopOutcome r;
        clustersolver::RatFile f;
        ModelArrays a;
        dmftmesh::FrequencyMeshes mesh;
    };
    Run run(const MdlSettings& s, const RatSolverStep& solver, bool sigrat = false) {
        clustersolver::RatFile f = model_rat_settings(s);
        const dmftmesh::FrequencyMeshes mesh = model_meshes(s);
        ModelArrays a(s.n(), s.mesh.nmsb, s.mesh.nomg, std::max(s.shel.npol, 1));
        ModelMixer mix(MixSettings{s.mixfun, s.mixing, s.broy, s.nbroy, s.epsdmf}, dir / "case.scr56");
        std::ostringstream solver_log;
        const LoopOutcome r = MDL_SCFRATF(s, mesh, a, mix, f, solver, solver_log, sigrat);
        return Run{r, std::move(f), std::move(a), mesh};
    }
};

// Two bath levels per spin-orbital, fitted each pass.
std::string cluster_rat(int npld) {
    std::ostringstream o;
    o << "<FILE=RATFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = clsdr2\norbmom = none\n<section=mesh>\nfill = "
      << 1 + npld << "\n<section=shel>\ncstate = El@0::1s\nnfill = 1\nnfluc = " << 1 + npld
      << "\n<section=clus>\nnbat = 1\nbathlev = scfhyb\n<section=blev>\nbstate = bath\nndeg = " << 2 * npld
      << "\nebat(:) =";
    for (int k = 0; k < 2 * npld; ++k) o << " 0.0";
    o << "\nvhyb(:) =";
    for (int k = 0; k < 2 * npld; ++k) o << (k % 2 == 0 ? " 0.1 0.0" : " 0.0 0.1");
    o << "\n";
    return o.str();
}

const std::string kShellsRat =
    "<FILE=RATFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = shells\norbmom = none\n<section=shel>\n"
    "cstate = El@0::1s\nnfill = 1\nnfluc = 1\n";

// Lower half of the semicircle of half-width 1: the moments
// int_{-1}^{0} w^k (2/pi) sqrt(1 - w^2) dw = (-1)^k B((k+1)/2, 3/2)/pi.
double lower_half_moment(int k) {
    return (k % 2 == 0 ? 1.0 : -1.0) * std::exp(std::lgamma((k + 1) / 2.0) + std::lgamma(1.5) - std::lgamma(k / 2.0 + 2.0)) / kPi;
}

TEST_F(RatModelLoop, WithoutInteractionTheBathCarriesTheSemicircle) {
    {
        const int npld = 2;
        const MdlSettings s = settings("ndit = 1\n", "delint = momn\nnpld = " + std::to_string(npld) + "\n",
                                       cluster_rat(npld));
        Run x = run(s, cluster_step);
        EXPECT_TRUE(x.r.converged);
        EXPECT_EQ(x.r.status, "Real axis DMFT loop converged.");
        EXPECT_EQ(x.f.shel.kfrm, 1);
        ASSERT_EQ(x.f.bath.Nhyb, 2 * npld);
        // The occupied half of the bath reproduces the moments of the
        // occupied half of t^2 rho.
        for (int u = 0; u < 2; ++u)
            for (int k = 0; k < npld; ++k) {
                double m = 0.0;
                for (int p = 0; p < npld / 2; ++p) {
                    const int b = p * 2 + u;
                    const double v = x.f.bath.hybridization[static_cast<std::size_t>(u + 2 * b)].real();
                    m += v * v * std::pow(x.f.bath.energy[static_cast<std::size_t>(b)].real(), k);
                }
                EXPECT_NEAR(m, 0.25 * lower_half_moment(k), 3e-3 * 0.25 * std::abs(lower_half_moment(k)) + 1e-6) << u << " " << k;
            }
        // Sigma = 0, and G is the level's on that bath.
        double worst_sigma = 0.0, worst_g = 0.0;
        for (int k = 0; k <= s.mesh.nomg; k += 7) {
            const cplx z(x.mesh.womg[static_cast<std::size_t>(k)], 0.001);
            for (int u = 0; u < 2; ++u) {
                cplx d{};
                for (int b = 0; b < x.f.bath.Nhyb; ++b) {
                    const cplx v = x.f.bath.hybridization[static_cast<std::size_t>(u + 2 * b)];
                    d += std::norm(v) / (z - x.f.bath.energy[static_cast<std::size_t>(b)]);
                }
                worst_sigma = std::max(worst_sigma, std::abs(x.a.sigma(u, u, k)));
                worst_g = std::max(worst_g, std::abs(x.a.green(u, u, k) - 1.0 / (z - d)) / std::abs(1.0 / (z - d)));
                EXPECT_NEAR(std::abs(x.a.delta(u, u, k) - 0.25 * x.a.green(u, u, k)), 0.0, 1e-12);
            }
        }
        EXPECT_LT(worst_sigma, 1e-8);
        EXPECT_LT(worst_g, 1e-8);
    }
    {
        // Iterated to its fixed point (broadened by damp): the bath still
        // carries t^2 = 0.25 per spin-orbital, in two mirror levels, less the
        // broadened tails beyond the mesh; Sigma stays 0.
        const MdlSettings s = settings("ndit = 100\nepsdmf = 1e-8\n", "damp = 0.05\ndelint = momn\nnpld = 2\n",
                                       cluster_rat(2));
        Run x = run(s, cluster_step);
        EXPECT_TRUE(x.r.converged);
        EXPECT_GT(x.r.passes, 2);
        for (int u = 0; u < 2; ++u) {
            double weight = 0.0;
            for (int b = u; b < 4; b += 2) weight += std::norm(x.f.bath.hybridization[static_cast<std::size_t>(u + 2 * b)]);
            EXPECT_NEAR(weight, 0.25, 0.25 * 0.02) << u;
            EXPECT_NEAR(x.f.bath.energy[static_cast<std::size_t>(u)].real(), -x.f.bath.energy[static_cast<std::size_t>(u + 2)].real(),
                        1e-3);
        }
        double worst_sigma = 0.0;
        for (int k = 0; k <= s.mesh.nomg; ++k) worst_sigma = std::max(worst_sigma, std::abs(x.a.sigma(0, 0, k) + cplx(0.0, 0.05)));
        EXPECT_LT(worst_sigma, 1e-8);  // Dyson's equation on the undamped mesh: Sigma = -i damp
    }
    {
        const MdlSettings s = settings("ndit = 0\n", "", kShellsRat);
        int calls = 0;
        Run x = run(s, [&](const clustersolver::RatFile& f, std::span<const cplx> z, std::ostream& o) {
            ++calls;
            return atoms_mode::RAT_SHELLS(f, z, o);
        });
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(x.r.converged);
        EXPECT_EQ(x.r.status, "Real axis DMFT loop did not converge.");
    }
    EXPECT_NE(log.str().find(" Hybridization  Pole Expansion Results:"), std::string::npos);
    EXPECT_NE(log.str().find(" Step: ExDiag started"), std::string::npos);
}

// The moment fit alone on the semicircle's hybridisation: npld = 8 needs
// moments up to order 7, beyond the shell's fit bound of 5.
TEST_F(RatModelLoop, MomentFitOfTheSemicircle) {
    for (const int npld : {2, 4, 8}) {
        SCOPED_TRACE(npld);
        const MdlSettings s = settings("ndit = 1\n", "delint = momn\nnpld = " + std::to_string(npld) + "\n", kShellsRat);
        const dmftmesh::FrequencyMeshes mesh = model_meshes(s);
        const int nomg = s.mesh.nomg;
        PairArray delta(2, nomg);
        std::vector<cplx> z(static_cast<std::size_t>(nomg + 1));
        for (int k = 0; k <= nomg; ++k) {
            z[static_cast<std::size_t>(k)] = cplx(mesh.womg[static_cast<std::size_t>(k)], 0.001);
            for (int u = 0; u < 2; ++u) delta(u, u, k) = LIB_SEMIHILB(0.5, z[static_cast<std::size_t>(k)]);
        }
        impurity::PoleSet poles(2, npld);
        MDL_SCFRATF_HYBR(delta, nomg, s, z, std::span<const double>(mesh.somg.data(), static_cast<std::size_t>(nomg + 1)),
                         poles);
        // The bath's moments against the direct sums over the mesh of the
        // two halves of -Im Delta/pi (Fermi function at T = 0.005), and the
        // low orders against the closed form, which the mesh sums follow up
        // to the broadening's tails.
        for (int u = 1; u <= 2; ++u)
            for (int k = 0; k < npld; ++k) {
                double lower = 0.0, upper = 0.0, occ = 0.0, unocc = 0.0;
                for (int p = 1; p <= npld; ++p) {
                    const double w = std::norm(poles[0](u, u, p)), e = poles[2](u, u, p).real();
                    (p <= npld / 2 ? lower : upper) += w * std::pow(e, k);
                }
                for (int j = 0; j <= nomg; ++j) {
                    const double x = mesh.womg[static_cast<std::size_t>(j)];
                    const double rho = -LIB_SEMIHILB(0.5, z[static_cast<std::size_t>(j)]).imag() / kPi *
                                       mesh.somg[static_cast<std::size_t>(j)] * std::pow(x, k);
                    const double f = 1.0 / (1.0 + std::exp(x / 0.005));
                    occ += f * rho;
                    unocc += (1.0 - f) * rho;
                }
                EXPECT_NEAR(lower, occ, 1e-9 * std::abs(occ) + 1e-12) << u << " " << k;
                EXPECT_NEAR(upper, unocc, 1e-9 * std::abs(unocc) + 1e-12) << u << " " << k;
                if (k <= 1) {
                    const double ref = 0.25 * lower_half_moment(k);
                    EXPECT_NEAR(lower, ref, 3e-3 * std::abs(ref)) << u << " " << k;
                    EXPECT_NEAR(upper, k == 0 ? ref : -ref, 3e-3 * std::abs(ref)) << u << " " << k;
                }
            }
    }
}

TEST_F(RatModelLoop, AtomicLimitGivesTheHubbardAtom) {
    // U = 2, eps = -1, mu = 0, T = 0.005: the singly occupied atom.
    const MdlSettings s = settings("ndit = 20\nepsdmf = 1e-10\n", "", kShellsRat, 2.0);
    Run x = run(s, shells_step);
    EXPECT_TRUE(x.r.converged);
    double worst_g = 0.0, worst_s = 0.0;
    for (int k = 0; k <= s.mesh.nomg; k += 3) {
        const cplx z(x.mesh.womg[static_cast<std::size_t>(k)], 0.001);
        const cplx g = 0.5 / (z + 1.0) + 0.5 / (z - 1.0), sigma = 1.0 + 1.0 / z;
        for (int u = 0; u < 2; ++u) {
            worst_g = std::max(worst_g, std::abs(x.a.green(u, u, k) - g) / std::abs(g));
            worst_s = std::max(worst_s, std::abs(x.a.sigma(u, u, k) - sigma) / std::abs(sigma));
            EXPECT_NEAR(std::abs(x.a.delta(u, u, k) - 0.25 * g), 0.0, 1e-8) << k;
        }
    }
    EXPECT_LT(worst_g, 1e-9);
    EXPECT_LT(worst_s, 1e-9);
    for (int u = 0; u < 2; ++u) EXPECT_NEAR(std::abs(x.a.sigma_inf[static_cast<std::size_t>(u * 3)] - 1.0), 0.0, 1e-9);
}

// The solver's points lie 0.001 above the real axis: with damp = 0 the
// Hubbard atom's level at w = -1 sits on a mesh point, where G on the axis
// itself, 0.5/(w + 1) + 0.5/(w - 1), is infinite; the loop keeps the finite
// G(-1 + 0.001i) there and everywhere else the closed form at w + 0.001i.
TEST_F(RatModelLoop, SolverPointsAboveTheAxisKeepALevelOnAMeshPointFinite) {
    settings("ndit = 1\n", "damp = 0\n", kShellsRat, 2.0);
    const std::string path = (dir / "case.mdl").string();
    std::string text = [&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The read has rewritten the file: its mesh lines anew.
    for (const auto& [key, value] : {std::pair{"wmin", "-4.0"}, std::pair{"wmax", "4.0"}}) {
        const std::size_t at = text.find(key), end = text.find('\n', at);
        text.replace(at, end - at, std::string(key) + " = " + value);
    }
    std::ofstream(path) << text;
    const MdlSettings s = read_mdlfile(path);
    Run x = run(s, shells_step);
    int on_level = -1;
    for (int k = 0; k <= s.mesh.nomg; ++k)
        if (x.mesh.womg[static_cast<std::size_t>(k)] == -1.0) on_level = k;
    ASSERT_GE(on_level, 0);
    for (int k = 0; k <= s.mesh.nomg; ++k) {
        const cplx z(x.mesh.womg[static_cast<std::size_t>(k)], 0.001);
        const cplx g = 0.5 / (z + 1.0) + 0.5 / (z - 1.0);
        for (int u = 0; u < 2; ++u) {
            ASSERT_TRUE(std::isfinite(std::abs(x.a.green(u, u, k)))) << k;
            EXPECT_LT(std::abs(x.a.green(u, u, k) - g) / std::abs(g), 1e-9) << k;
        }
    }
    EXPECT_NEAR(std::abs(x.a.green(0, 0, on_level)), 500.0, 1.0);
}

// The pole fit of the self-energy for the grid output.  The Hubbard atom's
// Sigma = U/2 + (U^2/4)/z is one pole at 0 of weight U^2/4 on top of U/2:
// the fit must find it from the moments of G, whatever the number of poles
// it is given (the extra ones carry no weight).  With sigrat ratint the
// rational form is the loop's Sigma.
TEST_F(RatModelLoop, SelfEnergyPolesOfTheHubbardAtom) {
    struct Case {
        const char* shel;
        int npol;
    };
    for (const Case& c : {Case{"sigint = mom2\n", 1}, Case{"sigint = mom4\n", 3},
                          Case{"sigint = mom2\nsigrat = ratint\n", 1}}) {
        SCOPED_TRACE(c.shel);
        const MdlSettings s = settings("ndit = 1\n", c.shel, kShellsRat, 2.0);
        ASSERT_EQ(s.shel.npol, c.npol);
        Run x = run(s, shells_step, true);
        EXPECT_NE(log.str().find(" Step: SigRat finished"), std::string::npos);
        for (int u = 0; u < 2; ++u) {
            double weight = 0.0;
            for (int p = 0; p < c.npol; ++p) {
                const double vw = (x.a.pole_v(u, u, p) * x.a.pole_w(u, u, p)).real();
                if (vw > 1e-8) {
                    EXPECT_NEAR(std::abs(x.a.pole_p(u, u, p)), 0.0, 1e-8) << p;
                }
                weight += vw;
            }
            EXPECT_NEAR(weight, 1.0, 1e-8);
            EXPECT_NEAR(x.a.sigma_inf[static_cast<std::size_t>(u * 3)].real(), 1.0, 1e-9);
            EXPECT_NEAR(std::abs(x.a.pole_v(u, 1 - u, 0)), 0.0, 1e-12);
        }
        double worst = 0.0;
        for (int k = 0; k <= s.mesh.nomg; k += 7) {
            const cplx z(x.mesh.womg[static_cast<std::size_t>(k)], 0.001);
            worst = std::max(worst, std::abs(x.a.sigma(0, 0, k) - (1.0 + 1.0 / z)) / std::abs(1.0 + 1.0 / z));
        }
        EXPECT_LT(worst, 1e-8);
    }
    // Without the grid output there is no fit: the tables stay empty.
    Run x = run(settings("ndit = 1\n", "sigint = mom2\n", kShellsRat, 2.0), shells_step);
    EXPECT_EQ(x.a.pole_v(0, 0, 0), cplx{});
}

// mixfun sigma: the self-energy is mixed after the solver step and the
// mixed one makes the lattice's new hybridisation.  A stand-in solver gives
// the constant s1 in the first pass and s2 in the second; with linear
// mixing 0.5 from the cleared start the loop must carry
//   Sigma1 = s1/2,            Delta1 = t^2 (z - eps - Delta0 - Sigma1)^-1,
//   Sigma2 = (Sigma1 + s2)/2, Delta2 = t^2 (z - eps - Delta1 - Sigma2)^-1,
// with Delta0 the semicircle's and no bath in the Weiss field, z = w + 0i.
TEST_F(RatModelLoop, MixedSelfEnergyIsCarriedToTheNextPass) {
    const cplx s1(0.3, -0.2), s2(-0.1, -0.4);
    int calls = 0;
    const RatSolverStep stand_in = [&](const clustersolver::RatFile&, std::span<const cplx> z, std::ostream&) {
        atoms_mode::SolverResult r;
        const int nz = static_cast<int>(z.size());
        r.g.reset(2, nz, 0);
        r.sigma.nx = 2;
        r.sigma.nz = nz;
        r.sigma.sigma.assign(static_cast<std::size_t>(4 * nz), cplx{});
        r.sigma.sigInf.assign(4, cplx{});
        const cplx value = calls++ == 0 ? s1 : s2;
        for (int k = 0; k < nz; ++k)
            for (int u = 0; u < 2; ++u) {
                r.sigma.sigma[static_cast<std::size_t>(u * 3 + 4 * k)] = value;
                r.g.G(u, u, k) = 1.0 / (z[static_cast<std::size_t>(k)] - value);  // what the mixing must replace
            }
        return r;
    };
    const MdlSettings s = settings("ndit = 2\nmixfun = sigma\nbroy = no\nmixing = 0.5\n", "", kShellsRat, 1.0);
    Run x = run(s, stand_in);
    ASSERT_EQ(calls, 2);
    EXPECT_EQ(x.r.passes, 2);
    EXPECT_FALSE(x.r.converged);
    const double t = 0.5, eps = -0.5;
    double worst_d = 0.0, worst_s = 0.0;
    for (int k = 0; k <= s.mesh.nomg; k += 5) {
        // The start and the Weiss field on the real axis itself.
        const cplx z(x.mesh.womg[static_cast<std::size_t>(k)], 0.0);
        const cplx d0 = LIB_SEMIHILB(t, z), sig1 = 0.5 * s1, sig2 = 0.5 * (sig1 + s2);
        const cplx d1 = t * t / (z - eps - d0 - sig1), d2 = t * t / (z - eps - d1 - sig2);
        for (int u = 0; u < 2; ++u) {
            worst_d = std::max(worst_d, std::abs(x.a.delta(u, u, k) - d2) / std::abs(d2));
            worst_s = std::max(worst_s, std::abs(x.a.sigma(u, u, k) - sig2));
        }
    }
    EXPECT_LT(worst_d, 1e-10);
    EXPECT_LT(worst_s, 1e-12);
}

// The periodic Anderson model without hybridisation: the level sees no
// bath, whatever its Green function.
TEST_F(RatModelLoop, AndersonModelWithoutHybridisationHasNoBath) {
    MdlSettings s = settings("ndit = 1\n", "", kShellsRat, 2.0);
    s.model = kModelPam;
    Run x = run(s, shells_step);
    EXPECT_EQ(x.r.passes, 1);
    double worst = 0.0;
    for (int k = 0; k <= s.mesh.nomg; ++k)
        for (int u = 0; u < 2; ++u) worst = std::max(worst, std::abs(x.a.delta(u, u, k)));
    EXPECT_LT(worst, 1e-10);
}

// The RSCFILE carries the loop's chemical potential, levels and fitted bath
// and reads back as the bath the solver used, also when the RATFILE scales
// its hybridisations; the RATFILE stays as written.
TEST_F(RatModelLoop, RscFileReadsBackAsTheBathUsed) {
    std::string rat = cluster_rat(2);
    rat.replace(rat.find("<section=shel>"), 14, "chem = 0.3\n<section=shel>");
    rat.replace(rat.find("vhyb(:)"), 7, "vscl = 2.0\nvhyb(:)");
    const MdlSettings s = settings("ndit = 1\n", "delint = momn\nnpld = 2\n", rat);
    Run x = run(s, cluster_step);
    const std::string before = [&] {
        std::ifstream in(dir / "solver.rat");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const std::string out = (dir / "solver.rsc").string();
    MDL_WRITERSC(out, x.f);
    std::ifstream in(dir / "solver.rat");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    std::vector<zivazo::Record> records = zivazo::read_records(out);
    clustersolver::RatFile back;
    clustersolver::RAT_READRAT_CTRL(records, back);
    clustersolver::RAT_READRAT_MESH(records, back);
    clustersolver::RAT_READRAT_SHEL(records, back);
    clustersolver::RAT_READRAT_CLUS(records, back);
    clustersolver::RAT_READRAT_BLEV(records, back);
    EXPECT_DOUBLE_EQ(back.shel.chem, 0.0);  // the model's
    EXPECT_DOUBLE_EQ(back.shel.eloc[0], 0.0);
    ASSERT_EQ(back.bath.Nhyb, 4);
    for (int b = 0; b < 4; ++b) {
        EXPECT_NEAR(back.bath.energy[static_cast<std::size_t>(b)].real(), x.f.bath.energy[static_cast<std::size_t>(b)].real(), 1e-9);
        for (int u = 0; u < 2; ++u)
            EXPECT_NEAR(std::abs(back.bath.hybridization[static_cast<std::size_t>(u + 2 * b)] -
                                 x.f.bath.hybridization[static_cast<std::size_t>(u + 2 * b)]),
                        0.0, 1e-9);
    }
    EXPECT_GT(std::abs(x.f.bath.energy[0].real()), 0.1);  // fitted, not the file's 0
}

TEST_F(RatModelLoop, Refusals) {
    struct Case {
        std::string shel, rat, message;
    };
    const std::string clsdr2 = cluster_rat(2);
    std::string fixhop = clsdr2;
    fixhop.replace(fixhop.find("scfhyb"), 6, "fixhop");
    const Case cases[] = {
        {"", "<FILE=RATFILE>\n", "<RATFILE> format not recognized!"},
        {"", kShellsRat + "<section=dmft>\n", "accepted"},
        {"", "<FILE=RATFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = shells\n<section=shel>\ncstate = El@0::2p\n",
         "<MDL_SCFRATF> :: LORB MISMATCH"},
        {"", "<FILE=RATFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = ratscf\n", "method = ratscf"},
        {"delint = momn\nnpld = 2\n", fixhop, "<SCFRATF>: HOPFILE cannot be given as input"},
        {"delint = momn\nnpld = 4\n", clsdr2, "<SCFRATF>: Nhyb should be Npld*Ndim"},
        {"delint = mom4\nnpld = 2\n", clsdr2, "<MDL_SCFRATF_HYBR>:: Npld should be 4 for MOM4 fit"},
        // A RATFILE cut before its bath: the cluster method would see no lattice.
        {"", clsdr2.substr(0, clsdr2.find("<section=clus>")), "<SECTION=CLUS>, nbat = 0: the cluster method"},
        {"", clsdr2.substr(0, clsdr2.find("<section=blev>")), "<SECTION=CLUS>, nbat = 1: the file holds 0 <section=blev>"},
    };
    for (const Case& c : cases) {
        std::string got = "accepted";
        try {
            const MdlSettings s = settings("ndit = 1\n", c.shel, c.rat);
            run(s, cluster_step);
        } catch (const engine::RunStop& e) {
            got = e.what();
        }
        EXPECT_NE(got.find(c.message), std::string::npos) << c.message << " / " << got;
    }
    // No pole to fit: refused for the fits that need one.
    for (const std::string fit : {"momn", "conj", "pade"}) {
        std::string got = "accepted";
        try {
            MdlSettings s = settings("ndit = 1\n", "delint = " + fit + "\n",
                                     "<FILE=RATFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = clsdr2\n<section=shel>\n"
                                     "cstate = El@0::1s\nnfill = 1\nnfluc = 1\n<section=clus>\nbathlev = scfhyb\n");
            run(s, cluster_step);
        } catch (const engine::RunStop& e) {
            got = e.what();
        }
        EXPECT_NE(got.find("npld = 0: the " + fit + " fit"), std::string::npos) << got;
    }
}

}  // namespace
}  // namespace models
