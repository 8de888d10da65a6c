// The nuclear term of the sphere gradients is -Z times the gradient, at the
// nucleus, of the Hartree potential of the first-order density, the field
// of the charge inside the sphere and, through the Poisson step's boundary
// coefficients, of the charge outside it.  A first-order density that is one
// plane wave exp(i k.r) has the potential 8 pi / k^2 times itself, so the
// term is -Z i k 8 pi / k^2 exp(i k.tau) per spin of the density.

#include "phonon_ptb/sphere_gradients.h"

#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/spherical_blocks.h"

#include "harmonics/gaunt.h"
#include "lrt_scf/coulomb.h"
#include "response_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace phonon_ptb {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The parameter is the number of spins. The expected field carries it as a factor, so the run with
// two spins fails if the term takes only one spin of the density.
class NuclearField : public ::testing::TestWithParam<int> {};

TEST_P(NuclearField, IsMinusZTimesTheGradientOfTheFirstOrderHartreePotential) {
    const int nspin = GetParam(), lmax = 3, nlm = 16;
    lrt_scf::testing::Cell c = lrt_scf::testing::make_cell(2.5, lmax, nspin, 2.0, 1000, 0.009);
    const lattice::Vec3 q{0.1, 0.2, 0.05}, G{1.0, 0.0, -1.0};
    lrt_scf::testing::set_plane_wave(c, q, G);
    lrt_scf::CoulombState st;
    // Both calls work on the same state, and the pair's boundary coefficients are read from it
    // only after the Poisson step has run, so this order must stay.
    lrt_scf::LRT_PLWSPH(0, 1, q, c.geo, c.f, nullptr, st);
    lrt_scf::LRT_POISSON(0, 1, q, 0, c.geo, {}, nullptr, c.f, st);
    const lrt_scf::PairCoulomb& pair = st.pair(0, 1);

    const double Z[2] = {3.0, 2.0};
    const int n = c.geo.nrad_of(0);
    // The radial mesh runs from point 0 to point n inclusive, so a channel takes n + 1 values, and
    // np rather than n is the stride of the radial arrays.
    const std::size_t np = at(n + 1);
    std::vector<SphereSort> sorts(2);
    std::vector<std::vector<double>> r(2), dr(2), core(2);
    std::vector<cplx> zero(np * at(nspin));
    // Entry lm - 1 holds the place of channel lm among the stored ones, counted from 1, with 0 for
    // a channel that is not stored. Only lm = 1 is stored here, which is why zero needs just np
    // values per spin.
    std::vector<int> ilmsym(nlm, 0);
    ilmsym[0] = 1;
    std::vector<SphereGround> ground(2);
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i <= n; ++i) {
            r[at(t)].push_back(c.mesh->r(i, t));
            dr[at(t)].push_back(c.mesh->drdx(i, t));
        }
        core[at(t)].assign(np * at(nspin), 0.0);
        SphereSort& s = sorts[at(t)];
        s.ZNUC = Z[t];
        s.SMT = c.geo.smt[at(t)];
        s.HMESH = c.mesh->HRAD[at(t)];
        s.LMAXV = lmax;
        s.NRAD = n;
        s.RMESH = r[at(t)];
        s.DRDX = dr[at(t)];
        s.RHOCOR0 = core[at(t)];
        // The ground-state density and potential are zero, like the core density above, so
        // products with them vanish and the nuclear term alone is left to compare.
        ground[at(t)].RHOSPH0 = zero;
        ground[at(t)].VSPH0 = zero;
        ground[at(t)].ILMSYM = ilmsym;
    }
    std::vector<int> task(6, 0), isort{1, 2};
    task[0] = task[4] = task[5] = 1;  // (-1, 1), (0, 2), (+1, 2)
    const harmonics::GauntTable gnt = harmonics::make_gaunt_table(lmax + 1);

    SphereGradientInputs in;
    in.natom = 2;
    in.NSPIN = nspin;
    in.TASK = task;
    in.ISORT = isort;
    in.sorts = sorts;
    in.atoms = ground;
    in.gnt = &gnt;
    // The two labels of the perturbation are ignored: each selected displacement gets the same
    // density, so one value of the field serves for each selected mu below.
    in.load = [&](int, int, SpherePerturbation& p) {
        p.DRSPH.assign(2, std::vector<cplx>(np * nlm * at(nspin)));
        // This copy is taken while DRSPH is still all zeros, and so gives a zero first-order
        // potential of the right size. Moved below the loops, it would copy the density instead.
        p.DVSPH = p.DRSPH;
        p.POISSON.assign(2, std::vector<cplx>(5 * nlm * at(nspin)));
        for (int b = 0; b < 2; ++b)
            for (int s = 0; s < nspin; ++s)
                for (int lm = 1; lm <= nlm; ++lm) {
                    for (int i = 0; i <= n; ++i)
                        p.DRSPH[at(b)][at(i) + np * at((lm - 1) + nlm * s)] = c.f.rho_mt(i, lm - 1, b, s, 0);
                    for (int k = 0; k < 5; ++k)
                        p.POISSON[at(b)][at(k + 5 * ((lm - 1) + nlm * s))] = pair.boundary[at(k)][st.at(lm, b, s)];
                }
    };
    std::vector<cplx> DM;
    DYN_SPHGRAD(in, DM);

    const int g = lrt_scf::testing::wave_index(c.geo, G);
    const lattice::Vec3 k = c.geo.wave(q, g);
    const double vk = 8 * std::numbers::pi / lattice::dot(k, k);
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b) {
            const lattice::Vec3& tau = c.geo.tau[at(b - 1)];
            const cplx phase = std::polar(1.0, 2 * std::numbers::pi * lattice::dot(lattice::operator+(q, G), tau));
            for (int beta = 1; beta <= 3; ++beta) {
                const cplx field = -Z[b - 1] * cplx(0, k[at(beta - 1)]) * vk * double(nspin) * phase;
                // Components that the task does not select stay zero. With this task w is (field,
                // 0, 0) for a = 1 and (0, field, field) for a = 2, and DYN_SPHCART turns it into
                // the Cartesian components that DM holds.
                std::array<cplx, 3> w{};
                for (int mu = -1; mu <= 1; ++mu)
                    if (task[at((mu + 1) + 3 * (a - 1))] > 0) w[at(mu + 1)] = field;
                const std::array<cplx, 3> want = DYN_SPHCART(w);
                for (int alpha = 1; alpha <= 3; ++alpha) {
                    const cplx got = DM[pair_index(alpha, a, beta, b, 1, 2)];
                    // The 1 in the bound keeps it usable where the expected value is zero or
                    // small; for large fields the tolerance is relative.
                    EXPECT_LT(std::abs(got - want[at(alpha - 1)]), 1e-7 * (1 + std::abs(field)))
                        << "(" << alpha << "," << a << "," << beta << "," << b << "): " << got << " vs "
                        << want[at(alpha - 1)];
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Spins, NuclearField, ::testing::Values(1, 2));

}  // namespace
}  // namespace phonon_ptb
