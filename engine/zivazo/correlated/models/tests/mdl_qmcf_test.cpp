// The QMC model loop with a stand-in solver whose self-energy is the
// half-filled Hubbard-I one, Sigma = U/2 + U^2/(4z): the loop's Weiss field,
// lattice step and mixing must then reach the Bethe-lattice fixed point of
// hubbard1_bethe_reference.py.  Also the QMCFILE's settings under the
// model's and the refusals.

#include "models/mdl_qmcf.h"

#include "engine/run_stop.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace models {
namespace {

// Each test works through one pair of files in the fixture's scratch folder, so a second call of
// settings replaces the input of the first. Settings must be used before the next call if anything
// still has to read the files.
class QmcModelLoop : public engine::testing::ScratchFolderTest {
protected:
    QmcModelLoop() : ScratchFolderTest("mdlqmcf") {}
    // The iter text lands directly after its section line and the next section tag follows it, so
    // it must end with a newline. The deck names the QMCFILE without its .qmc ending. Both streams
    // are temporaries, closed at the end of their statements, so the text is on disk before
    // read_mdlfile opens it.
    MdlSettings settings(const std::string& iter, const std::string& qmc_body) {
        std::ofstream((dir / "solver.qmc").string()) << qmc_body;
        const std::string path = (dir / "case.mdl").string();
        std::ofstream(path) << "<FILE=MDLFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = qmcf\n<section=mesh>\nnmsb = 40\n"
                               "temp = 0.05\n<section=iter>\n"
                            << iter
                            << "<section=shel>\ncstate = El@0::1s\neloc(:) = -1.0, -1.0\nf0 = 2.0\n<section=qmcf>\n"
                               "qmcfile = "
                            << (dir / "solver").string() << "\n<section=band>\ntpar(:) = 0.5, 0.5\n";
        return read_mdlfile(path);
    }
};

// The nmsb of 7 differs from the model's 40 on purpose, so a test can tell which one won. The
// closing newline lets a case append further sections.
const std::string kQmcFile = "<FILE=QMCFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = qmcjw1\n<section=mesh>\nnmsb = 7\n";

// Sigma = U/2 + U^2/(4z), U = 2, and G from the Weiss field by Dyson.
void hubbard_one(const qmc_fits::QmcFile& f, qmc_fits::ImpurityWorkArrays& w, const dmftmesh::FrequencyMeshes& mesh) {
    // The bound is inclusive: nmsb = 40 gives 41 frequencies.
    for (int k = 0; k <= f.mesh.nmsb; ++k) {
        const cplx z(0.0, mesh.wmsb[static_cast<std::size_t>(k)]);
        for (int u = 0; u < w.ndim; ++u) {
            const cplx sigma = 1.0 + 1.0 / z;
            w.ImpMsb2[w.at(u, u, k)] = sigma;
            // ImpMsb3 is the input Weiss field and is only read; G follows from 1/G = 1/G0 -
            // Sigma. Off-diagonal elements are left untouched.
            w.ImpMsb1[w.at(u, u, k)] = 1.0 / (1.0 / w.ImpMsb3[w.at(u, u, k)] - sigma);
        }
    }
}

TEST_F(QmcModelLoop, ReachesTheBetheFixedPointOfItsSolver) {
    const MdlSettings s = settings("ndit = 200\nepsdmf = 1e-12\n", kQmcFile);
    qmc_fits::QmcFile f = model_qmc_settings(s);
    EXPECT_EQ(f.qmc.method, 21);
    EXPECT_EQ(f.mesh.nmsb, 40);  // the model's mesh, not the QMCFILE's
    EXPECT_EQ(f.shel.kfrm, 1);
    // The QMCFILE has no shel section, so this 2.0 can only come from the model's f0.
    EXPECT_DOUBLE_EQ(f.shel.Slater[0], 2.0);
    const dmftmesh::FrequencyMeshes mesh = model_meshes(s);
    qmc_fits::ImpurityWorkArrays w;
    // The allocation takes f after the model's mesh has replaced the file's, because the solver
    // step writes up to f.mesh.nmsb.
    qmc_fits::QMC_ALLOCATE('A', f, w);
    ModelArrays a(s.n(), s.mesh.nmsb, s.mesh.nomg, 1);
    ModelMixer mix(MixSettings{s.mixfun, s.mixing, s.broy, s.nbroy, s.epsdmf}, dir / "case.scr56");
    int calls = 0;
    const LoopOutcome r = MDL_SCFQMCF(s, mesh, a, mix, f, w,
                                      [&](const qmc_fits::QmcFile& ff, qmc_fits::ImpurityWorkArrays& ww) {
                                          ++calls;
                                          hubbard_one(ff, ww, mesh);
                                      },
                                      false);
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(calls, r.passes);
    EXPECT_EQ(r.status, "Imaginary axis DMFT loop converged.");
    // At half filling the level -1 cancels U/2, leaving G = 1/(z - 1/z - G/4), which is purely
    // imaginary. For k = 0, w = 0.15708 and w + 1/w = 6.5233; adding 0.1524/4 gives 6.5614, whose
    // inverse is 0.1524.
    const std::pair<int, cplx> ref[] = {{0, {0, -0.15240698401960806}},
                                        {5, {0, -0.41487906128216245}},
                                        {40, {0, -0.07799372855559028}}};
    for (const auto& [k, g] : ref)
        for (int u = 0; u < 2; ++u) {
            EXPECT_NEAR(std::abs(a.green(u, u, k) - g), 0.0, 1e-8) << k;
            // The Bethe lattice closes the loop with Delta = t^2 G, and t = 0.5 gives the factor
            // 0.25.
            EXPECT_NEAR(std::abs(a.delta(u, u, k) - 0.25 * g), 0.0, 1e-8) << k;
        }
    EXPECT_NE(log.str().find(" Step: QmcSolver started"), std::string::npos);
}

TEST_F(QmcModelLoop, NoPassAndRefusals) {
    {
        const MdlSettings s = settings("ndit = 0\n", kQmcFile);
        qmc_fits::QmcFile f = model_qmc_settings(s);
        const dmftmesh::FrequencyMeshes mesh = model_meshes(s);
        qmc_fits::ImpurityWorkArrays w;
        qmc_fits::QMC_ALLOCATE('A', f, w);
        ModelArrays a(s.n(), s.mesh.nmsb, s.mesh.nomg, 1);
        ModelMixer mix(MixSettings{}, dir / "case.scr56");
        const LoopOutcome r =
            MDL_SCFQMCF(s, mesh, a, mix, f, w, [](const qmc_fits::QmcFile&, qmc_fits::ImpurityWorkArrays&) { FAIL(); }, false);
        EXPECT_FALSE(r.converged);
        EXPECT_EQ(r.status, "Imaginary axis DMFT loop did not converge.");
    }
    struct Case {
        std::string qmc, message;
    };
    // The first header lacks INPUT=MODERN; the second names a d shell against the model's s shell.
    // The first test shows that leaving the shel section out is accepted.
    const Case cases[] = {
        {"<FILE=QMCFILE>\n", "<QMCFILE> format not recognized!"},
        {kQmcFile + "<section=shel>\ncstate = El@0::3d\n", "<MDL_SCFQMCF> :: LORB MISMATCH"},
    };
    for (const Case& c : cases) {
        // This text survives only if nothing is thrown, so a missing refusal shows up as a
        // readable mismatch.
        std::string got = "accepted";
        try {
            model_qmc_settings(settings("ndit = 3\n", c.qmc));
        } catch (const engine::RunStop& stop) {
            got = stop.message();
        }
        EXPECT_EQ(got, c.message);
    }
}

}  // namespace
}  // namespace models
