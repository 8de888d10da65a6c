// The solver bodies on problems with known answers: the free atom (every
// flip accepted, n = n0, Sigma = 0) and the Hubbard atom at half filling,
// Sigma(i w) = U^2 / (4 i w), both bodies and both branches.

#include "qmc_fits/solver_bodies.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

namespace qmc_fits {
namespace {

// The defaults put the level at the chemical potential without interaction. nw counts negative and
// positive frequencies together and must be even for the mesh in solve_atom.
struct Atom {
    int L = 16, n = 2, nw = 64;
    double beta = 2.0, U = 0.0, eloc = 0.0, chem = 0.0;
};

// G0, Sigma and Gw are flat with the frequency running fastest: element (a, b) at frequency k sits
// at k + nw * (a + n * b). D is n by n, m0 and m1 have one entry per orbital.
struct Result {
    std::vector<cplx> G0, Sigma, Gw;
    std::vector<double> D, m0, m1;
};

// Two orbitals with no hybridisation: G0 = 1/(i w + chem - U/2 - eloc).
Result solve_atom(const Atom& p, bool zun, bool diagonal, int nwup, int nswp, int nsmp) {
    const int n = p.n, nw = p.nw;
    Result r;
    r.G0.assign(static_cast<size_t>(nw * n * n), 0.0);
    for (int k = 0; k < nw; ++k) {
        // Odd multiples of pi/beta, symmetric about zero: with nw = 64, k = 31 gives -pi/beta and
        // k = 32 gives +pi/beta.
        const double w = (2.0 * (k + 1) - 1.0 - nw) * std::numbers::pi / p.beta;
        for (int a = 0; a < n; ++a)
            r.G0[static_cast<size_t>(k + nw * (a + n * a))] = 1.0 / cplx(p.chem - p.U / 2 - p.eloc, w);
    }
    r.Sigma = r.Gw = r.G0;
    r.D.assign(static_cast<size_t>(n * n), 0.0);
    r.m0.assign(static_cast<size_t>(n), 0.0);
    r.m1 = r.m0;
    // These tables are written out for two orbitals, so p.n has to stay 2.
    const std::vector<int> classes = {1, 1};
    const std::vector<double> U = {0.0, p.U, p.U, 0.0}, u = {p.U, p.U};
    const std::vector<cplx> eloc = {p.eloc, 0.0, 0.0, p.eloc};
    // The ZUN body gets no level or chemical potential and knows them only through G0; the MOQ
    // body gets both again, so they must be the values G0 was built from.
    if (zun)
        QMC_ZUNSOLV(p.L, n, nw, nwup, nswp, nsmp, classes, U, p.beta, r.G0, r.Sigma, r.Gw, r.D, r.m0, r.m1, diagonal);
    else
        QMC_MOQSOLV(p.L, n, nw, nwup, nswp, nsmp, classes, U, p.beta, eloc, p.chem, u, r.G0, r.Sigma, r.Gw, r.D, r.m0,
                    r.m1, diagonal);
    return r;
}

class SolverBodies : public ::testing::Test {
protected:
    void SetUp() override { engine::set_output(&log); }
    // The stream is a member of the fixture, so the output must let go of it before the fixture is
    // destroyed.
    void TearDown() override { engine::set_output(nullptr); }
    std::ostringstream log;
};

struct Variant {
    const char* name;
    bool zun, diagonal;
};
const Variant kVariants[] = {
    {"MOQ diagonal", false, true}, {"MOQ full", false, false}, {"ZUN diagonal", true, true}, {"ZUN full", true, false}};

// eloc != chem and U = 0: n = n0 (not 2 - n0), G = G0 and Sigma = 0.
TEST_F(SolverBodies, FreeAtomKeepsG0) {
    Atom p;
    p.eloc = 0.3;
    p.chem = -0.2;
    // beta * (eloc - chem) = 2 * 0.5 = 1, so n0 = 1/(1 + e) = 0.269. Off half filling n0 and 1 -
    // n0 differ, and a swap of particles and holes would show.
    const double n0 = 1.0 / (1.0 + std::exp(p.beta * (p.eloc - p.chem)));
    for (const Variant& v : kVariants) {
        const Result r = solve_atom(p, v.zun, v.diagonal, 5, 20, 2);
        for (int a = 0; a < p.n; ++a) EXPECT_NEAR(r.D[static_cast<size_t>(a * p.n + a)], n0, 1e-10) << v.name;
        double worst = 0.0;
        for (int k = 0; k < p.nw; ++k)
            for (int a = 0; a < p.n; ++a) {
                const size_t e = static_cast<size_t>(k + p.nw * (a + p.n * a));
                const double w = (2.0 * (k + 1) - 1.0 - p.nw) * std::numbers::pi / p.beta;
                EXPECT_NEAR(std::abs(r.Gw[e] - 1.0 / cplx(p.chem - p.eloc, w)), 0.0, 2e-4) << v.name << " k " << k;
                worst = std::max(worst, std::abs(r.Sigma[e]));
            }
        EXPECT_LT(worst, 2e-3) << v.name;
        EXPECT_EQ(r.m0[0], 0.0) << v.name;
        EXPECT_EQ(r.m1[0], 0.0) << v.name;
        EXPECT_NE(log.str().find(" total occupation  : "), std::string::npos);
    }
}

// Hubbard atom, chem - eloc = U/2: the kernels are exact at any L, Sigma(i w)
// = U^2/(4 i w), the moments m0 = 0 and m1 = U^2/4; 3 sigma over batches.
TEST_F(SolverBodies, HubbardAtomSelfEnergy) {
    // chem stays 0, so chem - U/2 - eloc = 0 - 1 + 1 = 0 and G0 is 1/(i w).
    Atom p;
    p.U = 2.0;
    p.eloc = -1.0;
    for (const Variant& v : kVariants) {
        std::vector<double> x;
        for (int b = 0; b < 8; ++b) {
            const Result r = solve_atom(p, v.zun, v.diagonal, 50, 800, 1);
            const int k = p.nw / 2;  // lowest positive frequency
            const double w = std::numbers::pi / p.beta;
            // U^2/(4 i w) with U = 2 is -i/w, so each batch estimates w Im Sigma = -1; hence the
            // mean + 1.0 below.
            x.push_back(r.Sigma[static_cast<size_t>(k)].imag() * w);
            EXPECT_NEAR(r.m1[0], 1.0, 0.05) << v.name;
            EXPECT_NEAR(r.m0[0], 0.0, 0.05) << v.name;
        }
        double mean = 0.0, var = 0.0;
        for (double y : x) mean += y / 8;
        // Dividing by 7 gives the unbiased variance of eight batches; the error of their mean is
        // then sqrt(var / 8).
        for (double y : x) var += (y - mean) * (y - mean) / 7;
        const double err = std::sqrt(var / 8);
        EXPECT_LT(std::fabs(mean + 1.0), 3 * err + 0.01) << v.name << " w Im Sigma " << mean << " +- " << err;
    }
}

// Three sweeps with a measuring interval of five never reach a measurement, and the stop message
// must carry the label passed as the last argument.
TEST_F(SolverBodies, RunWithoutMeasurementStopsNamingTheRun) {
    Atom p;
    p.U = 1.0;
    try {
        const std::vector<int> classes = {1, 1};
        Result r;
        r.G0.assign(static_cast<size_t>(p.nw * 4), cplx(0.0, -0.1));
        r.Sigma = r.Gw = r.G0;
        r.D.assign(4, 0.0);
        r.m0.assign(2, 0.0);
        r.m1 = r.m0;
        QMC_MOQSOLV(p.L, 2, p.nw, 2, 3, 5, classes, std::vector<double>{0.0, 1.0, 1.0, 0.0}, p.beta,
                    std::vector<cplx>{0.0, 0.0, 0.0, 0.0}, 0.0, std::vector<double>{1.0, 1.0}, r.G0, r.Sigma, r.Gw,
                    r.D, r.m0, r.m1, true, "run 2");
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<QMC_MOQSOLV>:: run 2: no measurement ran");
    }
}

}  // namespace
}  // namespace qmc_fits
