#include "chi_fixture.h"
#include "chi_tb/lmto_vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace devuzu6 {
namespace {

// One atom with s and p channels, two tail energies; the s channel is a
// basis orbital at the first tail energy only.  Every coefficient is a
// distinct number of (lm, kappa, spinor, band, spin, point), every radial
// coefficient one of (rho, l, kappa, spin block), so a coefficient taken
// from the wrong place shows.
struct SyntheticStates {
    int nspin, norbs;
    LmtoStates st;
    tbmodel::ModelBasis orbitals;

    static cplx value(int point, int lm, int kap, int c, int b, int s, int block) {
        return {0.1 * lm + 0.01 * kap + 0.3 * c + 0.05 * b - 0.2 * s + 0.7 * block + point,
                std::sin(1.0 * lm + 2.0 * kap + 3.0 * c + 5.0 * b + 7.0 * s + 11.0 * block + 13.0 * point)};
    }
    static cplx radial(int rho, int l, int kap, int spin, int tail) {
        return {1.0 + 0.5 * rho - 0.25 * l + 0.125 * kap + 0.375 * spin + 2.0 * tail, 0.1 * rho * (tail + 1) - 0.05 * spin};
    }

    SyntheticStates(int nspin_, int norbs_, bool p_selected) : nspin(nspin_), norbs(norbs_) {
        st.natom = 1;
        st.nspin = nspin;
        st.norbs = norbs;
        st.nkap = 2;
        st.nbnd = 2;
        st.lmaxb = {1};
        // The record of a point: its number, read back by the coefficients.
        st.read = [](int k, std::vector<cplx>& r) { r.assign(1, cplx(k)); };
        st.head = [](const std::vector<cplx>& r, int lm, int, int kap, int c, int b, int s) {
            return value(static_cast<int>(r[0].real()), lm, kap, c, b, s, 0);
        };
        st.tail = [](const std::vector<cplx>& r, int lm, int, int kap, int c, int b, int s) {
            return value(static_cast<int>(r[0].real()), lm, kap, c, b, s, 2);
        };
        st.head_radial = [](int rho, int l, int, int kap, int spin) { return radial(rho, l, kap, spin, 0); };
        st.tail_radial = [](int rho, int l, int, int kap, int spin) { return radial(rho, l, kap, spin, 1); };
        st.tail_weight = [](int l, int) { return 0.5 + 0.25 * l; };
        st.in_basis = [](int l, int, int kap) { return l == 1 || kap == 1; };
        orbitals.natom = 1;
        orbitals.nspin = nspin;
        orbitals.norbs = norbs;
        orbitals.lmax = {1};
        orbitals.state = {{1, p_selected ? 2 : 0, p_selected ? 3 : 0, p_selected ? 4 : 0}};
        orbitals.ntbs = p_selected ? 4 : 1;
    }

    // The sphere coefficient of (lm, rho) of band b, spin s in spin block
    // isp at point k, summed over the basis's tail energies.
    cplx sphere(int k, int lm, int rho, int b, int s, int isp) const {
        const int l = lm == 1 ? 0 : 1;
        cplx p{};
        for (int kap = 1; kap <= 2; ++kap) {
            if (!st.in_basis(l, 1, kap)) continue;
            p += value(k, lm, kap, isp, b, s, 0) * radial(rho, l, kap, isp, 0) -
                 value(k, lm, kap, isp, b, s, 2) * radial(rho, l, kap, isp, 1) * st.tail_weight(l, 1);
        }
        return p;
    }
};

TEST(OlderChiLmtoVectors, SphereCoefficientsOfTheBasisChannelsCarriedToTheStarAndThePartner) {
    struct Case {
        const char* name;
        int nspin, norbs;
        bool p_selected;
        Vec3 image;        // the operation's lattice shift of the atom
        cplx spin[4];      // its spin rotation, column-major
        int step;          // q = step / 2 along x on a 2 x 2 x 2 mesh
    };
    const double r = std::sqrt(0.5);
    const Case cases[] = {
        {"one spin, identity, q = 0", 1, 1, true, {0, 0, 0}, {1, 0, 0, 1}, 0},
        {"p outside the orbital set", 1, 1, false, {0, 0, 0}, {1, 0, 0, 1}, 0},
        {"two spins, partner at k + q", 2, 1, true, {0, 0, 0}, {1, 0, 0, 1}, 1},
        {"spin-orbit, a spin rotation and a lattice shift", 2, 2, true, {1, 0, 0}, {r, cplx(0, r), cplx(0, r), r}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SyntheticStates s(c.nspin, c.norbs, c.p_selected);
        const int N = 2;
        const kmesh::QTables t = testing::identity_qtables(N, {c.step, 0, 0});
        std::vector<ChiOperation> ops = testing::identity_operation(1, 1);
        ops[0].image = {c.image};
        for (int i = 0; i < 4; ++i) ops[0].spin[static_cast<std::size_t>(i)] = c.spin[i];
        const std::vector<Vec3> kpoints = testing::cubic_points(N);
        for (int ik = 1; ik <= t.nkp; ++ik) {
            const ChiProjections z = LMTVEC(s.st, s.orbitals, kpoints, t, ops, ik, 1, nullptr);
            ASSERT_EQ(z.nrho, 2);
            ASSERT_EQ(z.nstates, 2 * c.nspin);
            const int kk = t.ikq(ik, 1);
            EXPECT_EQ(kk, c.step == 0 ? ik : t.IKQ[static_cast<std::size_t>(ik - 1)]);
            auto phase = [&](int k) {
                const Vec3& v = kpoints[static_cast<std::size_t>(k - 1)];
                const double th = 2.0 * std::numbers::pi * (v[0] * c.image[0] + v[1] * c.image[1] + v[2] * c.image[2]);
                return cplx(std::cos(th), std::sin(th));
            };
            for (int b = 1; b <= 2; ++b)
                for (int sp = 1; sp <= c.nspin; ++sp)
                    for (int slot = 1; slot <= c.norbs; ++slot)
                        for (int lm = 1; lm <= 4; ++lm)
                            for (int rho = 1; rho <= 2; ++rho) {
                                cplx wk{}, wq{};
                                if (lm == 1 || c.p_selected) {
                                    // Without spin-orbit coupling a band carries its own
                                    // spin alone, times U(s, s).
                                    const int i0 = c.norbs == 1 ? sp : 1, i1 = c.norbs == 1 ? sp : 2;
                                    for (int isp = i0; isp <= i1; ++isp) {
                                        const int row = c.norbs == 1 ? sp : slot;
                                        const cplx u = c.spin[(row - 1) + 2 * (isp - 1)];
                                        wk += u * s.sphere(ik, lm, rho, b, sp, isp);
                                        wq += u * s.sphere(kk, lm, rho, b, sp, isp);
                                    }
                                    wk *= phase(ik);
                                    wq *= phase(kk);
                                }
                                const int j = (b - 1) * c.nspin + sp;
                                EXPECT_LT(std::abs(z.zk[z.index(lm, 1, slot, j, rho)] - wk), 1e-13) << ik << " " << lm;
                                EXPECT_LT(std::abs(z.zkq[z.index(lm, 1, slot, j, rho)] - wq), 1e-13) << ik << " " << lm;
                            }
        }
    }
}

}  // namespace
}  // namespace devuzu6
