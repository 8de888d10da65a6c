// The static drivers: the Hartree-Fock solver gives LDA+U's potentials and
// energies on the same occupations and interaction, and the fully localised
// double counting of its closed form; the self-energy taken from data gets
// its constant and its checks.
#include "driver_fixture.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/coulomb.h"
#include "harmonics/gaunt.h"
#include "harmonics/lblock.h"
#include "potential/lda_u.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using engine::testing::run_until_stop;
using impsolvers::cplx;
using impsolvers::testing::DriverShell;
using zivazo::hub::LocalSet;

// <ab|V|cd> over the spherical spin-orbitals of a shell.
std::vector<double> spin_orbital_interaction(int l, const std::vector<double>& slater, double& u, double& j) {
    // u and j are filled by HUB_UMATRIX through their references; the caller passes the shell's
    // uavg and javg here, so the averages come from the same Slater integrals as the matrix.
    std::vector<double> umat, swapped(harmonics::umat_size(l)), wmat;
    harmonics::HUB_UMATRIX(l, slater, umat, u, j, harmonics::make_gaunt_table(l));
    // The second and third indices trade places before the spin-orbital expansion: swapped(1, 0,
    // 2, -1) holds umat(1, 2, 0, -1). A separate array is needed because an exchange in place
    // would overwrite elements that are still to be read.
    for (int m4 = -l; m4 <= l; ++m4)
        for (int m3 = -l; m3 <= l; ++m3)
            for (int m2 = -l; m2 <= l; ++m2)
                for (int m1 = -l; m1 <= l; ++m1)
                    swapped[harmonics::umat_index(l, m1, m2, m3, m4)] = umat[harmonics::umat_index(l, m1, m3, m2, m4)];
    harmonics::HUB_UMATREP(l, swapped, wmat, 2);
    return wmat;
}

// The LDA+U step and the Hartree-Fock solver on one d shell with a complex
// Hermitian occupation matrix in each spin.
TEST(HartreeFock, ReproducesLdaPlusU) {
    const int l = 2, d = 5;
    const std::vector<double> slater = {0.6, 0.55, 0.35};
    zivazo::hub::HubRunInputs in;
    in.natom = 1;
    in.nspin = 2;
    in.sort_of_atom = {0};
    in.lmaxb = {l};
    zivazo::hub::HubState st;
    st.ctrl.scheme = zivazo::hub::SCHEME_LDAU;
    auto& c = st.corr;
    c.catom = {1};
    c.cshell = zivazo::hub::ShellTable<int>(l, 1, 0);
    c.cshell(l, 1) = 3;
    for (auto* t : {&c.sigmai, &c.dcount, &c.ispl, &c.fixsig}) *t = zivazo::hub::ShellTable<int>(l, 1, 0);
    c.split = zivazo::hub::ShellTable<double>(l, 1, 0.0);
    c.aconst = zivazo::hub::ShellTable<double>(l, 1, 0.5);
    c.axmag = zivazo::hub::ShellTable<zivazo::hub::Axis>(l, 1, zivazo::hub::Axis{0.0, 0.0, 1.0});
    c.slater = zivazo::hub::ShellTable<std::vector<double>>(l, 1, {});
    c.slater(l, 1) = slater;
    // Both engines must run with the same choices: the codes set here for sigmai and dcount are
    // repeated on the driver shell below, otherwise the potentials are not comparable.
    c.sigmai(l, 1) = 11;
    c.dcount(l, 1) = 11;
    const int nlm = harmonics::lblock_length(l);
    for (auto& set : st.mats.local) set = LocalSet(nlm, 1, 2, 1);
    LocalSet& dhub = st.mats.local[zivazo::hub::DHUB];
    // The fixed seed keeps the occupation matrix the same from run to run.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> r(0.0, 0.3);
    for (int s = 1; s <= 2; ++s)
        for (int m1 = -l; m1 <= l; ++m1)
            for (int m2 = m1; m2 <= l; ++m2) {
                // Only m2 >= m1 is drawn and the mirror element gets the conjugate, which makes
                // the matrix Hermitian. Diagonal elements are real and lie in 0.2 to 0.8; the
                // parts of the others stay within 0.15 of zero.
                const cplx v = m1 == m2 ? cplx(0.2 + 2.0 * r(gen), 0.0) : cplx(r(gen) - 0.15, r(gen) - 0.15);
                dhub(harmonics::lblock_index(l, m1, m2), 1, s, 1) = v;
                dhub(harmonics::lblock_index(l, m2, m1), 1, s, 1) = std::conj(v);
            }
    const auto gaunt = harmonics::make_gaunt_table(l);
    engine::testing::CapturedOutput quiet;
    // This fills VHUB and VDBC, which the comparison below reads as the reference.
    potential::HUB_HUBPOT(st, in, gaunt);
    const double hub_energy = potential::FRC_HUBRENER(st, in, gaunt);

    DriverShell h(l, 11, 2, 2, 1);
    h.corr.sigmai(l, 1) = 11;
    h.corr.dcount(l, 1) = 11;
    h.p.umat = spin_orbital_interaction(l, slater, h.p.uavg, h.p.javg);
    // Position of a spin-orbital, counted from 1 with spin 1 first: spin 1 takes 1..5 and spin 2
    // takes 6..10, so s = 2, m = -1 gives 5 - 1 + 2 + 1 = 7.
    auto pos = [&](int s, int m) { return (s - 1) * d + m + l + 1; };
    for (int s = 1; s <= 2; ++s)
        for (int m1 = -l; m1 <= l; ++m1)
            for (int m2 = -l; m2 <= l; ++m2) h.p.occupation(pos(s, m1), pos(s, m2)) = dhub(harmonics::lblock_index(l, m1, m2), 1, s, 1);
    impurity::ImpurityEnergies e;
    impsolvers::IMP_IMPFOCK(l, 1, h.p, e, h.s, h.corr);

    const LocalSet& v = st.mats.local[zivazo::hub::VHUB];
    const LocalSet& vdc = st.mats.local[zivazo::hub::VDBC];
    // Sums (V - Vdc) times the occupation over equal index pairs, the energy the potential
    // contributes through the bands.
    double ebnd = 0.0;
    for (int s = 1; s <= 2; ++s)
        for (int m1 = -l; m1 <= l; ++m1)
            for (int m2 = -l; m2 <= l; ++m2) {
                const int el = harmonics::lblock_index(l, m1, m2);
                EXPECT_LT(std::abs(h.p.sigma_inf(pos(s, m1), pos(s, m2)) - v(el, 1, s, 1)), 1e-12) << s << m1 << m2;
                EXPECT_LT(std::abs(h.p.double_counting(pos(s, m1), pos(s, m2)) - vdc(el, 1, s, 1)), 1e-12);
                // 3 - s is the other spin: occupations without spin mixing must give no
                // self-energy between the spin blocks.
                EXPECT_LT(std::abs(h.p.sigma_inf(pos(s, m1), pos(3 - s, m2))), 1e-14);
                ebnd += ((v(el, 1, s, 1) - vdc(el, 1, s, 1)) * dhub(el, 1, s, 1)).real();
            }
    // The LDA+U energy has the band contribution of its potential already taken out, so ebnd is
    // added back before it is compared with the bare interaction minus double counting.
    EXPECT_NEAR(e.eint_s - e.edbc_s, hub_energy + ebnd, 1e-8);
    // The second pair of energies is half the trace of potential and occupation, hence the factor
    // 2.
    EXPECT_NEAR(2.0 * (e.eint_g - e.edbc_g), ebnd, 1e-8);
}

TEST(HartreeFock, MeanFieldCandidateAndFullyLocalisedDoubleCounting) {
    // d shell, spin channels of 2.3 and 1.1 electrons, scalar U and J.
    DriverShell h(2, 11, 2, 2, 2);
    h.corr.sigmai(2, 1) = 21;
    h.corr.dcount(2, 1) = 11;
    h.p.uavg = 0.4;
    h.p.javg = 0.07;
    // The first five sum to 2.3, the last five to 1.1. Unequal values within a spin make the
    // orbital's own occupation matter in the expected self-energy.
    const double occ[10] = {0.5, 0.4, 0.6, 0.3, 0.5, 0.2, 0.3, 0.1, 0.25, 0.25};
    for (int i = 1; i <= 10; ++i) h.p.occupation(i, i) = occ[i - 1];
    h.p.local_levels(1, 1) = 0.3;
    h.s.chem = 0.1;
    // The leading 1.0 is a marker: it must still be there after the call.
    impurity::ImpurityEnergies e{1.0, 0.0, 0.0, 0.0, 0.0};
    impsolvers::IMP_IMPFOCK(2, 1, h.p, e, h.s, h.corr);
    const double u = 0.4, j = 0.07, nup = 2.3, ndn = 1.1, n = nup + ndn;
    for (int i = 1; i <= 10; ++i) {
        const double ns = i <= 5 ? nup : ndn, no = i <= 5 ? ndn : nup;
        // An orbital does not interact with itself, so its own occupation leaves the same-spin
        // sum. Orbital 4 (0.3) gets 0.4 * 1.1 + 0.33 * 2.0 = 1.10, while its double counting is
        // 0.4 * 2.9 - 0.07 * 1.8 = 1.034.
        const double sigma = u * no + (u - j) * (ns - occ[i - 1]);
        EXPECT_NEAR(h.p.sigma_inf(i, i).real(), sigma, 1e-14);
        // A static self-energy has the same value at every mesh point.
        for (int k = 0; k <= 2; ++k) EXPECT_NEAR(h.p.sigma(k, i, i).real(), sigma, 1e-14);
        EXPECT_NEAR(h.p.double_counting(i, i).real(), u * (n - 0.5) - j * (ns - 0.5), 1e-14);
        EXPECT_EQ(h.p.sigma_poles.factor(i, i, 1), cplx(1.0));
    }
    // The static self-energy is subtracted from the level measured from the chemical potential:
    // 0.3 - 0.1 - 1.034 = -0.834.
    EXPECT_NEAR(h.p.impurity_levels(1, 1).real(), 0.3 - 0.1 - h.p.sigma_inf(1, 1).real(), 1e-14);
    EXPECT_EQ(e.eint_w, 1.0);  // not the solver's
    // With these numbers 1.632 - 0.1085 = 1.5235.
    EXPECT_NEAR(e.edbc_s, u * n * (n - 1) / 2 - j * (nup * (nup - 1) + ndn * (ndn - 1)) / 2, 1e-12);

    // "none" selects no candidate: no static self-energy, and the run says so.
    DriverShell none(2, 11, 2, 2, 0);
    // A nonzero start value shows that the solver clears the constant rather than leaving it
    // untouched.
    none.p.sigma_inf(1, 1) = 0.7;
    {
        engine::testing::CapturedOutput out;
        impsolvers::IMP_IMPFOCK(2, 1, none.p, e, none.s, none.corr);
        EXPECT_EQ(out.lines_containing("Sigma(oo) choice none: the static self-energy of the shell is zero."), 1)
            << out.str();
    }
    EXPECT_EQ(none.p.sigma_inf(1, 1), cplx(0.0));
}

TEST(SigmaFromData, ConstantShiftAndItsChecks) {
    DriverShell h(1, 41, 2, 2, 3);
    h.s.scheme = 3;
    h.corr.sigmai(1, 1) = 0;  // none: the constant it holds is kept
    h.corr.dcount(1, 1) = 60;
    // The imaginary part shrinks with k but is not zero at the last point, so the shift has to be
    // complex.
    for (int k = 0; k <= 3; ++k)
        for (int i = 1; i <= 6; ++i) h.p.sigma(k, i, i) = cplx(0.1 * i, -0.05 / (k + 1));
    h.p.sigma_inf(2, 2) = 0.9;
    // Kept from before the call, which shifts sigma in place.
    const auto before = h.p.sigma;
    impsolvers::IMP_IMPFSIG(1, 1, h.p, h.s, h.corr);
    EXPECT_EQ(h.p.sigma_inf(2, 2), cplx(0.9));
    // The whole curve moves by the constant minus its last value: 0.9 - (0.2 - 0.0125i) = 0.7 +
    // 0.0125i, which takes point 0 from 0.2 - 0.05i to 0.9 - 0.0375i and keeps the frequency
    // dependence.
    for (int k = 0; k <= 3; ++k)
        EXPECT_LT(std::abs(h.p.sigma(k, 2, 2) - (before(k, 2, 2) + 0.9 - before(3, 2, 2))), 1e-15);
    EXPECT_LT(std::abs(h.p.sigma(3, 2, 2) - h.p.sigma_inf(2, 2)), 1e-15);
    // With this dcount the double counting equals the constant of the self-energy.
    EXPECT_EQ(h.p.double_counting(2, 2), cplx(0.9));

    struct Case {
        std::vector<std::vector<int>> runs;
        const char* message;
    };
    // A p shell has six spin-orbitals: the cases are a second run, a pointer of 0, and a pointer
    // of 9 that lies past the sixth.
    const Case cases[] = {
        {{{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}, "This solver assumes NRUNIMP=1"},
        {{{1, 2, 3, 4, 5, 0}}, "Wrong KSTATES array for this solver"},
        {{{1, 2, 3, 4, 5, 9}}, "Wrong KSTATES pointer for this solver"},
    };
    for (const auto& c : cases) {
        // Each case gets its own shell, so a stopped call leaves nothing behind for the next one.
        DriverShell bad(1, 41, 2, 2, 1);
        bad.set_runs(c.runs);
        const auto s = run_until_stop([&] { impsolvers::IMP_IMPFSIG(1, 1, bad.p, bad.s, bad.corr); });
        EXPECT_EQ(s.message, c.message);
    }
}

}  // namespace
