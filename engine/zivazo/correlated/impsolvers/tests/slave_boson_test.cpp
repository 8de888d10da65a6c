// The slave-boson solutions: binomial amplitudes give r = 1, every solution
// obeys Sigma(z) = z (1 - 1/Z) + lambda/Z - Eloc, converged solutions are
// causal, and the two forms agree on an atom both can describe.
#include "impsolvers/slave_boson.h"
#include "kernel_fixtures.h"
#include "slave_boson_common.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "numlib/helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using impsolvers::cplx;
using impsolvers::PairTable;
using impsolvers::RepMesh;
using impsolvers::RepTable;
using impsolvers::testing::Matsubara;
using impsolvers::testing::shell;

struct History {
    std::filesystem::path path = engine::testing::unique_temp_path("sbm-history");
    ~History() { std::filesystem::remove(path); }
};

std::vector<cplx> bath(const Matsubara& m, double v2, double e) {
    std::vector<cplx> d;
    for (const cplx z : m.z) d.push_back(v2 / (z - e) + v2 / (z + e));
    return d;
}

// The warning lines of an eigenvector's phase fix: one per component whose
// imaginary part, or whose eigenvalue's, is above +1e-5; the conjugate member
// of a pair (negative imaginary parts) and real solutions write none.
TEST(SlaveBoson, ComplexSolutionsAreReportedForPositiveImaginaryPartsOnly) {
    struct Case {
        const char* name;
        std::vector<cplx> v;
        cplx eigenvalue;
        std::size_t lines;
    };
    const std::vector<Case> cases = {
        {"real", {{0.6, 0.0}, {0.8, 0.0}}, {-1.0, 0.0}, 0},
        {"complex eigenvalue", {{0.6, 0.0}, {0.8, 0.0}}, {-1.0, 0.3}, 2},
        {"its conjugate", {{0.6, 0.0}, {0.8, 0.0}}, {-1.0, -0.3}, 0},
        {"one complex component", {{0.6, 0.0}, {0.6, 0.2}}, {-1.0, 0.0}, 1},
        {"its conjugate component", {{0.6, 0.0}, {0.6, -0.2}}, {-1.0, 0.0}, 0},
    };
    const std::vector<double> g{1.0, 1.0};
    for (Case c : cases) {
        engine::testing::CapturedOutput out;
        impsolvers::detail::fix_eigenvector(c.v, 2, 0, c.eigenvalue, g, "x");
        const std::string text = out.str();
        std::size_t lines = 0;
        for (std::size_t at = text.find("Complex Solutions"); at != std::string::npos; at = text.find("Complex Solutions", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.lines) << c.name << "\n" << text;
        EXPECT_NEAR(std::norm(c.v[0]) + std::norm(c.v[1]), 1.0, 1e-12) << c.name;
    }
}

TEST(SlaveBoson, BinomialAmplitudesAreTheFreeShell) {
    engine::testing::CapturedOutput quiet;
    History h;
    const Matsubara m(0.02, 40);
    const int n = 3;
    std::vector<double> psi(4, std::pow(2.0, -1.5));
    impsolvers::SunSlaveBosonStep out;
    impsolvers::IMP_SUNSBMF(n, 0.5, 0.6, -0.4, bath(m, 0.02, 0.3), psi, std::vector<int>(4, 0), 1, m.mesh, h.path, out);
    EXPECT_NEAR(out.solution.mass, 1.0, 1e-14);
    EXPECT_NEAR(out.zpsi, 1.5, 1e-14);
    // Z = 1: Sigma = lambda - eloc at every point.
    for (int k = 0; k <= 40; ++k)
        EXPECT_LT(std::abs(out.solution.sigma[static_cast<std::size_t>(k)] - (out.solution.lambda + 0.4)), 1e-10);

    // Crystal-field form, mode 1 with equal amplitudes: r = 1 in every channel.
    const auto sh = shell(4, 2, {1, 1});
    PairTable<double> pc(sh.ncnf, sh.ncnf0, 0.25);
    RepMesh delta(40, 2, 2);
    const auto d = bath(m, 0.02, 0.3);
    for (int k = 0; k <= 40; ++k)
        for (int s = 1; s <= 2; ++s)
            for (int r = 1; r <= 2; ++r) delta(k, r, s) = d[static_cast<std::size_t>(k)];
    impsolvers::CrfSlaveBosonStep crf;
    impsolvers::IMP_CRFSBMF(sh, 0.5, 0.6, 0.1, RepTable<double>(2, 2, -0.4), delta, pc, PairTable<int>(sh.ncnf, sh.ncnf0, 0),
                            1, m.mesh, h.path, crf);
    for (int s = 1; s <= 2; ++s)
        for (int r = 1; r <= 2; ++r) EXPECT_NEAR(crf.solution.zmas(r, s), 1.0, 1e-14);
}

// The effective level is searched in [-wsearch, wsearch]: on request a
// window that holds no level with the shell's charge stops the run naming
// the level, in both forms, instead of going on with the end of the search.
TEST(SlaveBoson, ALevelSearchWithoutARootStops) {
    History h;
    const Matsubara m(0.01, 200);
    const double eloc = -0.1, u = 1.0;  // off half filling: the level is not at 0
    const auto sun = engine::testing::run_until_stop([&] {
        std::vector<double> psi(3, 0.0);
        impsolvers::SunSlaveBosonStep out;
        impsolvers::IMP_SUNSBMF(2, 1e-4, u, eloc, bath(m, 0.05, 0.5), psi, std::vector<int>(3, 0), 0, m.mesh, h.path,
                                out, impsolvers::NoLevelRoot::stop);
    });
    EXPECT_TRUE(sun.stopped);
    EXPECT_NE(sun.message.find("<IMPMAS_ELAM>:: no effective level of level 1, spin 1"), std::string::npos)
        << sun.message;
    const auto sh = shell(2, 2, {1});
    RepMesh delta(200, 1, 2);
    const auto d = bath(m, 0.05, 0.5);
    for (int s = 1; s <= 2; ++s)
        for (int k = 0; k <= 200; ++k) delta(k, 1, s) = d[static_cast<std::size_t>(k)];
    const auto crf = engine::testing::run_until_stop([&] {
        PairTable<double> pairs(2, 2, 0.0);
        impsolvers::CrfSlaveBosonStep out;
        impsolvers::IMP_CRFSBMF(sh, 1e-4, u, 0.0, RepTable<double>(1, 2, eloc), delta, pairs, PairTable<int>(2, 2, 0),
                                0, m.mesh, h.path, out, impsolvers::NoLevelRoot::stop);
    });
    EXPECT_TRUE(crf.stopped);
    EXPECT_NE(crf.message.find("<IMPMAS_ELAM>:: no effective level of level 1, spin 1"), std::string::npos)
        << crf.message;
}

TEST(SlaveBoson, SolutionsObeyTheQuasiparticleForm) {
    engine::testing::CapturedOutput quiet;
    History h;
    const Matsubara m(0.01, 200);
    const double eloc = -0.5, u = 1.0;  // half filling of two spin-orbitals
    std::vector<double> psi(3, 0.0);
    impsolvers::SunSlaveBosonStep out;
    impsolvers::IMP_SUNSBMF(2, 1.0, u, eloc, bath(m, 0.05, 0.5), psi, std::vector<int>(3, 0), 0, m.mesh, h.path, out);
    const auto& s = out.solution;
    ASSERT_EQ(s.status, impsolvers::kSlaveBosonConverged);
    ASSERT_GT(s.mass, 0.0);
    ASSERT_LT(s.mass, 1.0);
    for (int k = 0; k <= 200; ++k) {
        const cplx z = m.z[static_cast<std::size_t>(k)];
        const cplx expected = z * (1.0 - 1.0 / s.mass) + s.lambda / s.mass - eloc;
        EXPECT_LT(std::abs(s.sigma[static_cast<std::size_t>(k)] - expected), 1e-10);
        EXPECT_LE(s.sigma[static_cast<std::size_t>(k)].imag(), 0.0);  // causal on the upper half axis
    }
    EXPECT_NEAR(s.zsum, 1.0, 1e-4);  // particle-hole symmetric: half filling

    // The crystal-field form on the same atom (one orbital in two spin
    // blocks).  Its outputs take r from the last boson eigenvector and the
    // quasiparticle Green function from the level search before it, so the
    // form holds to the accuracy of its convergence test.
    const auto sh = shell(2, 2, {1});
    PairTable<double> pairs(2, 2, 0.0);
    RepMesh delta(200, 1, 2);
    const auto d = bath(m, 0.05, 0.5);
    for (int k = 0; k <= 200; ++k)
        for (int sp = 1; sp <= 2; ++sp) delta(k, 1, sp) = d[static_cast<std::size_t>(k)];
    impsolvers::CrfSlaveBosonStep crf;
    impsolvers::IMP_CRFSBMF(sh, 1.0, u, 0.0, RepTable<double>(1, 2, eloc), delta, pairs, PairTable<int>(2, 2, 0), 0, m.mesh,
                            h.path, crf);
    const auto& c = crf.solution;
    ASSERT_EQ(c.status, impsolvers::kSlaveBosonConverged);
    for (int sp = 1; sp <= 2; ++sp) {
        const double zq = c.zmas(1, sp);
        ASSERT_GT(zq, 0.0);
        ASSERT_LT(zq, 1.0);
        for (int k = 0; k <= 200; ++k) {
            const cplx z = m.z[static_cast<std::size_t>(k)];
            EXPECT_LT(std::abs(c.sigma(k, 1, sp) - (z * (1.0 - 1.0 / zq) + c.lam(1, sp) / zq - eloc)), 1e-5);
        }
        EXPECT_NEAR(c.zimp(1, sp), 0.5, 1e-4);
    }
}

}  // namespace
