// The interaction and double-counting terms of the DMFT energy against
// closed forms: the double-counting energies of codes 11 and 12, the
// Hartree-Fock energy of a bare F0, 1/2 Tr[Sigma_inf n], and the frequency
// part of the half-filled Hubbard atom (dmft_energy_reference.py).
#include "dmft_pass/dmft_energy.h"

#include "dmftmesh/frequency_mesh.h"
#include "engine/testing/captured_output.h"
#include "harmonics/lblock.h"
#include "older_matsubara_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }
using harmonics::lblock_index;

// One correlated atom whose shell l is correlated; no bands.
struct OneShell {
    int l;
    PassSettings settings;
    numkernels::LocalMatrixShape shape;
    LatticePoles poles{1, 1, 0, 1, 1};
    impurity::BandSlots bham{1, 1, 2};
    GreenWeights weights{poles};
    std::vector<cplx> dhub, vdbc, sinf;
    dmftmesh::FrequencyMeshes mesh;
    DmftEnergyInput in;
    AtomCoulomb coulomb;
    int solver = 21, dcount = 0;
    double alpha = 0.5;

    OneShell(int l_, int nspin) : l(l_) {
        settings.nspin = nspin;
        settings.atom_sort = {1};
        settings.sort_lmaxb = {l};
        settings.correlated_atom = {1};
        settings.correlated_shell = [l = l_](int ll, int) { return ll == l; };
        shape.nlmbg = harmonics::lblock_length(l);
        shape.natd = shape.natom = 1;
        shape.nspd = shape.nspin = nspin;
        shape.norbs = 1;
        dhub.assign(shape.size(), cplx{});
        vdbc = sinf = dhub;
        poles.eigg.fill(cplx{});
        bham.fill(cplx{});
        mesh.smsb = {1.0};
        coulomb.ns = shape.nlmbg;
        coulomb.lmax = l;
        coulomb.udir.assign(at(coulomb.ns * coulomb.ns), 0.0);
        coulomb.uexc = coulomb.udir;
        coulomb.uav.assign(at((l + 1) * (l + 1)), 0.0);
        coulomb.jav = coulomb.uav;
        in.settings = &settings;
        in.temp = 0.01;
        in.nmsb = -1;  // no Matsubara terms unless a test sets them
        in.mesh = &mesh;
        in.poles = &poles;
        in.bham = &bham;
        in.weights = &weights;
        in.shape = &shape;
        in.solver = [this](int, int) { return solver; };
        in.dcount = [this](int, int) { return dcount; };
        in.aconst = [this](int, int) { return alpha; };
        in.coulomb = [this](int) { return coulomb; };
    }
    void set_u(double u, double j) {
        coulomb.uav[at(l + (l + 1) * l)] = u;
        coulomb.jav[at(l + (l + 1) * l)] = j;
    }
    cplx& occ(int m1, int m2, int s) { return dhub[shape.index(lblock_index(l, m1, m2), 1, s, 1)]; }
    DmftEnergyTerms run() {
        impurity::KeptValues kept;
        engine::testing::CapturedOutput quiet;
        in.dhub = dhub;
        in.vdbc = vdbc;
        in.sinf = sinf;
        const DmftEnergyTerms e = VUR_ENERGY(in, kept);
        double total = 0.0;
        impurity::VUR_KEEPVAL(kept, total, 0);
        EXPECT_EQ(total, e.etot);
        return e;
    }
};

TEST(OlderDmftEnergy, DoubleCountingEnergiesOfTheCodes) {
    // A p shell with N_up, N_down spread over its diagonal; alpha = 1/2:
    //   11: -[U N(N-1)/2 - J/2 sum_s N_s(N_s - 1)]
    //   12: -[U N(N-1)/2 - J (N/2)(N/2 - 1)]
    //   21 with Vdc = v on the diagonal: -1/2 v N (the trace form).
    const double U = 0.6, J = 0.08, v = 0.37;
    const struct {
        int nspin, dcount;
        double nup, ndn;
    } rows[] = {{2, 11, 1.7, 0.9}, {2, 12, 1.7, 0.9}, {1, 12, 2.6, 0.0}, {2, 21, 1.2, 2.1}, {2, 0, 1.2, 2.1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << "nspin " << r.nspin << " dcount " << r.dcount);
        OneShell x(1, r.nspin);
        x.set_u(U, J);
        x.dcount = r.dcount;
        const double share[3] = {0.2, 0.5, 0.3};
        for (int m = -1; m <= 1; ++m) {
            x.occ(m, m, 1) = r.nup * share[m + 1];
            if (r.nspin == 2) x.occ(m, m, 2) = r.ndn * share[m + 1];
            for (int s = 1; s <= r.nspin; ++s) x.vdbc[x.shape.index(lblock_index(1, m, m), 1, s, 1)] = v;
        }
        x.occ(-1, 1, 1) = cplx(0.05, 0.02);  // off the diagonal: not in the traces of N
        const double N = r.nup + r.ndn;
        double want = 0.0;
        if (r.dcount == 11) want = -(U * N * (N - 1) / 2 - J / 2 * (r.nup * (r.nup - 1) + r.ndn * (r.ndn - 1)));
        if (r.dcount == 12) want = -(U * N * (N - 1) / 2 - J * (N / 2) * (N / 2 - 1));
        if (r.dcount == 21) want = -0.5 * v * N;
        EXPECT_NEAR(x.run().edbc1, want, 1e-13);
    }
}

TEST(OlderDmftEnergy, StaticInteractionOfHartreeFockAndOtherSolvers) {
    // matfock with a bare F0 (direct <m1 m3|v|m2 m4> = F0 d(m1 m2) d(m3 m4),
    // exchange <m1 m3|v|m4 m2> = F0 d(m1 m4) d(m2 m3)):
    //   EintS = F0/2 [N^2 - sum_s Tr n_s^2];
    // any other solver: 1/2 sum_s Tr[Sigma_inf,s n_s]; solver 0: nothing.
    const double F0 = 0.7;
    const cplx n_up[3][3] = {{0.6, {0.1, 0.05}, 0.0}, {{0.1, -0.05}, 0.4, 0.02}, {0.0, 0.02, 0.3}};
    const cplx n_dn[3][3] = {{0.2, 0.0, {0.03, 0.01}}, {0.0, 0.5, 0.0}, {{0.03, -0.01}, 0.0, 0.35}};
    for (const int solver : {11, 21, 31, 0}) {
        SCOPED_TRACE(solver);
        OneShell x(1, 2);
        x.solver = solver;
        double N = 0.0, tr2 = 0.0, sn = 0.0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                x.occ(a - 1, b - 1, 1) = n_up[a][b];
                x.occ(a - 1, b - 1, 2) = n_dn[a][b];
                tr2 += (n_up[a][b] * n_up[b][a] + n_dn[a][b] * n_dn[b][a]).real();
                // Sigma_inf = 0.1 (a + 1) d_ab + 0.01 off the diagonal, the same for both spins
                const cplx si = a == b ? 0.1 * (a + 1) : 0.01;
                x.sinf[x.shape.index(lblock_index(1, a - 1, b - 1), 1, 1, 1)] = si;
                x.sinf[x.shape.index(lblock_index(1, a - 1, b - 1), 1, 2, 1)] = si;
                sn += 0.5 * (si * (n_up[b][a] + n_dn[b][a])).real();
            }
        for (int a = 0; a < 3; ++a) N += (n_up[a][a] + n_dn[a][a]).real();
        for (int m1 = -1; m1 <= 1; ++m1)
            for (int m2 = -1; m2 <= 1; ++m2)
                for (int m3 = -1; m3 <= 1; ++m3)
                    for (int m4 = -1; m4 <= 1; ++m4) {
                        const int R = lblock_index(1, m1, m2), S = lblock_index(1, m3, m4);
                        if (m1 == m2 && m3 == m4) x.coulomb.udir[at(R + x.coulomb.ns * S)] = F0;
                        if (m1 == m4 && m2 == m3) x.coulomb.uexc[at(R + x.coulomb.ns * S)] = F0;
                    }
        const double want = solver == 11 ? F0 / 2 * (N * N - tr2) : (solver == 0 ? 0.0 : sn);
        EXPECT_NEAR(x.run().eints, want, 1e-13);
    }
}

TEST(OlderDmftEnergy, HalfFilledAtomHasNoInteractionEnergyLeft) {
    // An s shell, both spins at half filling: Sigma = U/2 + a^2/z, G = 1/(z -
    // a^2/z), a = U/2.  EintW = -2 T sum c_n a^2/(w_n^2 + a^2) on the older
    // mesh, whose sum stands for the 1025 linear frequencies: -2 x
    // 0.0996046053744576 (dmft_energy_reference.py); EintS = U/4; together
    // U <n_up n_dn>, which vanishes at this temperature but for the mesh's
    // missing tail.  The listing block carries the terms.  With one spin
    // channel the occupation matrix holds both spins (1 electron) and the
    // Green function one spin's: the terms are the same.
    const double U = 0.8, a = U / 2;
    for (const int nspin : {2, 1}) {
        SCOPED_TRACE(::testing::Message() << "nspin " << nspin);
        OneShell x(0, nspin);
        x.mesh = devuzu6::testing::hubfile_mesh(256, 1024);
        x.in.nmsb = 256;
        x.poles = LatticePoles(1, 1, 256, 1, 1);
        x.bham = impurity::BandSlots(1, 1, 258);
        x.weights = GreenWeights(x.poles);
        for (int s = 1; s <= nspin; ++s) {
            x.occ(0, 0, s) = 1.0 / nspin;
            x.sinf[x.shape.index(0, 1, s, 1)] = U / 2;
        }
        x.in.record = [&](int i, int) {
            const cplx z(0.0, x.mesh.wmsb[at(i)]);
            std::array<impurity::AtomSlice, 2> r{impurity::AtomSlice(1), impurity::AtomSlice(1)};
            for (int s = 1; s <= nspin; ++s) {
                r[0](0, s, 1) = U / 2 + a * a / z;
                r[1](0, s, 1) = 1.0 / (z - a * a / z);
            }
            return r;
        };
        std::ostringstream out;
        engine::set_output(&out);
        impurity::KeptValues kept;
        x.in.dhub = x.dhub;
        x.in.vdbc = x.vdbc;
        x.in.sinf = x.sinf;
        const DmftEnergyTerms e = VUR_ENERGY(x.in, kept);
        engine::set_output(nullptr);
        EXPECT_NEAR(e.eintw, -2.0 * 0.099604605374457596, 1e-8);
        EXPECT_NEAR(e.eints, U / 4, 1e-14);
        EXPECT_NEAR(e.eint, 2.0 * (0.1 - 0.099604605374457596), 1e-8);
        EXPECT_NEAR(e.etot, e.eint, 1e-15);
        const std::string text = out.str();
        EXPECT_EQ(text.rfind(" DMFT ENERGY CONTRIBUTIONS -------------------->\n Eband,Esumk ==", 0), 0u) << text;
        EXPECT_NE(text.find(" Edbc1,Edbc2 ==  0.000000    \n " + std::string(51, '*') + "\n *     DMFT BAND ENERGY  ="),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("     *\n " + std::string(51, '*') + "\n"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace devuzu6
