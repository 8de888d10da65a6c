// The local step of the DMFT pass on synthetic lattice data: a lattice
// whose bands project exactly onto the shell's orbitals gives the levels
// and overlap it was made of, and its local Green function gives a
// hybridisation of minus the self-energy (no bath); the impurity step
// solves, stores back and keeps its energies by the shell's solver code.
#include "impurity/impurity_step.h"
#include "step_fixture.h"

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using engine::testing::run_until_stop;
using impurity::cplx;
using impurity::testing::OneShell;
using zivazo::hub::LocalSet;

using Matrix3 = std::array<std::array<double, 3>, 3>;

// A rotation of the three p orbitals.
Matrix3 rotation(double a, double b) {
    // The matrix is a turn by a about the third axis times a turn by b about the first. It is
    // orthogonal for any a and b, so its columns are orthonormal, which is what makes the
    // lattice's overlap a unit matrix.
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    return {{{ca, -sa * cb, sa * sb}, {sa, ca * cb, -ca * sb}, {0.0, sb, cb}}};
}

// R diag(d) R^T.
Matrix3 conjugated(const Matrix3& r, const std::array<double, 3>& d) {
    Matrix3 out{};
    // Column n of r is the eigenvector that belongs to d[n], so the sum over n rebuilds a
    // symmetric matrix with eigenvalues d. With d = {1, 0, 0} it becomes the projector on the
    // first column.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int n = 0; n < 3; ++n) out[i][j] += r[i][n] * d[n] * r[j][n];
    return out;
}

// Three bands per spin that are the rotated p orbitals, at levels eps(n, s).
struct ProjectedLattice {
    Matrix3 r = rotation(0.4, 1.1);
    // The first index is the spin and the second the band; the third row just fills the
    // Matrix3-like shape and is not read. Both used rows must stay ascending, because the
    // eigenvalue check after VUR_IMPLEV pairs them by position.
    std::array<std::array<double, 3>, 3> eps{{{-0.3, 0.1, 0.4}, {-0.2, 0.15, 0.5}, {}}};
    impurity::LatticeSums sums(int nslot) const {
        impurity::LatticeSums b;
        b.nkpt = 1;
        b.wkpt = {1.0};
        b.nbnd_total = 3;
        b.nbnd_low = 1;
        b.nbnd_top = 3;
        b.nspin = 2;
        b.zbnd = impurity::BandSlots(6, 1, nslot);
        b.ebndv = impurity::BandTable<double>(6, 1, 0.0);
        b.wocc = impurity::BandTable<double>(6, 1, 0.0);
        for (int n = 1; n <= 3; ++n)
            for (int s = 1; s <= 2; ++s) {
                // Band and spin are packed into one state number with the spin running fastest:
                // band 2, spin 1 is state 3 and band 3, spin 2 is state 6. The projections below
                // must use the same packing.
                const int e = 2 * (n - 1) + s;
                b.ebndv(e, 1) = eps[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(n - 1)];
                b.wocc(e, 1) = n == 1 ? 1.0 : 0.0;
                // Each slot gets the bare band energy, without any self-energy. The relation Delta
                // = -Sigma tested later rests on this.
                for (int i = 0; i < nslot; ++i) b.zbnd(e, 1, i) = b.ebndv(e, 1);
            }
        b.wbnd = [](int, int, int, int) { return 2.0; };
        // The lambda captures a copy of the rotation rather than this object, so the returned sums
        // stay usable after the ProjectedLattice is gone.
        const Matrix3 rot = r;
        b.projections = [rot](int, int) {
            impurity::Projections p(3, 2, 6);
            for (int n = 1; n <= 3; ++n)
                for (int s = 1; s <= 2; ++s)
                    for (int o = 1; o <= 3; ++o) {
                        // Entries are written just where the projection's spin equals the state's
                        // spin, so the two spins do not mix. The value is row o, column n of the
                        // rotation: the weight of orbital o in band n.
                        const std::size_t at = p.index(o, s, 2 * (n - 1) + s);
                        p.p1[at] = p.p2[at] = rot[static_cast<std::size_t>(o - 1)][static_cast<std::size_t>(n - 1)];
                    }
            return p;
        };
        return b;
    }
};

// The magnetic numbers -1..1 map to rows and columns 0..2 of m, so this helper fits a p shell
// alone. It writes the block of one spin and leaves the rest of the set as it was.
void set_spin_block(LocalSet& set, const OneShell& s, int spin, const Matrix3& m) {
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) set(s.element(i, j), 1, spin, 1) = m[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j + 1)];
}

// The steps build on one another: VUR_GRFLEV fills the levels and overlap, VUR_IMPLEV diagonalises
// those levels, and VUR_IMPHYB needs the local Green function that VUR_GRFLOC has made from the
// same bands.
TEST(ImpurityStep, ProjectedBandsGiveTheirLevelsAndNoBath) {
    OneShell s(1, 2, 1, zivazo::hub::SCHEME_IMA, 3);
    const ProjectedLattice lat;
    const auto b = lat.sums(5);
    s.hub.gloc.keysum = 1;
    // A chemical potential other than zero shows that the levels in EIMP are not measured from it,
    // since they are compared with the plain eps.
    s.hub.mesh.chem = 0.05;
    s.hub.corr.crdsys(1, 1) = 5;  // the eigenbasis of the levels
    auto c = s.context();

    impurity::VUR_GRFLEV(c, b, 4);
    const LocalSet& eimp = s.hub.mats.local[zivazo::hub::EIMP];
    const LocalSet& oinv = s.hub.mats.local[zivazo::hub::OINV];
    for (int sp = 1; sp <= 2; ++sp) {
        // The bands are the columns of the rotation, so turning their energies back to the
        // orbitals gives a full matrix, with off-diagonal elements that a mix-up of rows and
        // columns would disturb.
        const Matrix3 h = conjugated(lat.r, lat.eps[static_cast<std::size_t>(sp - 1)]);
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j) {
                EXPECT_LT(std::abs(eimp(s.element(i, j), 1, sp, 1) - h[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j + 1)]), 1e-13);
                EXPECT_LT(std::abs(oinv(s.element(i, j), 1, sp, 1) - (i == j ? 1.0 : 0.0)), 1e-13);
            }
    }
    impurity::VUR_IMPLEV(c);
    for (int sp = 1; sp <= 2; ++sp) {
        // Z^H E Z is diagonal with the levels in ascending order.
        for (int a = -1; a <= 1; ++a)
            for (int bb = -1; bb <= 1; ++bb) {
                // Column a of alam is an eigenvector. Its arbitrary phase would spoil a direct
                // comparison of vectors, but on the diagonal of this product it cancels, and the
                // off-diagonal elements vanish whatever the phase.
                cplx x{};
                for (int i = -1; i <= 1; ++i)
                    for (int j = -1; j <= 1; ++j)
                        x += std::conj(s.side.alam(s.element(i, a), 1, sp, 1)) * eimp(s.element(i, j), 1, sp, 1) *
                             s.side.alam(s.element(j, bb), 1, sp, 1);
                // For spin 1 the diagonal must read -0.3, 0.1, 0.4 as a runs from -1 to 1.
                const double expect = a == bb ? lat.eps[static_cast<std::size_t>(sp - 1)][static_cast<std::size_t>(a + 1)] : 0.0;
                EXPECT_LT(std::abs(x - expect), 1e-12);
            }
    }

    // A self-energy in the records, then the local Green function of the
    // bands and the hybridisation: Delta = -Sigma.
    const Matrix3 sig = conjugated(rotation(1.3, 0.2), {0.3, -0.1, 0.2});
    // The bands carry no self-energy, so the inverse local Green function is z + mu - E. Taking it
    // and Sigma away from z + mu - E leaves -Sigma. The axes of sig differ from those of the
    // levels, so the whole matrix is tested and not just a shared diagonal.
    for (int k = 0; k <= 3; ++k) {
        // A record holds further arrays besides sigma_w, and write stores them together. Reading
        // first keeps this frequency's other arrays instead of overwriting them with those of
        // another one.
        s.hub.scratch.read(k, 1, s.hub.mats);
        for (int sp = 1; sp <= 2; ++sp) set_spin_block(s.hub.mats.sigma_w, s, sp, sig);
        s.hub.scratch.write(k, 1, s.hub.mats);
    }
    impurity::VUR_GRFLOC(c, b, 4);
    impurity::VUR_IMPHYB(c);
    for (int k = 0; k <= 3; ++k) {
        // The result is taken from the scratch records, which proves that VUR_IMPHYB stored each
        // frequency and did not merely leave the last one in memory.
        s.hub.scratch.read(k, 1, s.hub.mats);
        for (int sp = 1; sp <= 2; ++sp)
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j)
                    EXPECT_LT(std::abs(s.hub.mats.delta_w(s.element(i, j), 1, sp, 1) + sig[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j + 1)]), 1e-11)
                        << k << " " << sp << " " << i << " " << j;
    }
}

TEST(ImpurityStep, OccupationsOfTheRationalScheme) {
    OneShell s(1, 2, 1, zivazo::hub::SCHEME_RAT, 1);
    const ProjectedLattice lat;
    auto c = s.context();
    impurity::VUR_OCCMAT(c, lat.sums(3));
    // Band 1 alone is occupied, with weight 1, so the occupation matrix is the product of the
    // rotation's first column with itself. Its first element is cos(0.4) squared, about 0.848, in
    // both spins.
    const Matrix3 expected = conjugated(lat.r, {1.0, 0.0, 0.0});
    for (int sp = 1; sp <= 2; ++sp)
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                EXPECT_LT(std::abs(s.hub.mats.local[zivazo::hub::DHUB](s.element(i, j), 1, sp, 1) -
                                   expected[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j + 1)]), 1e-14);
}

// The mean-field solver through the impurity step: what it stores back and
// the double-counting energy of the fully localised limit.
TEST(ImpurityStep, HartreeFockThroughTheStep) {
    OneShell s(1, 2, 1, zivazo::hub::SCHEME_IMA, 2);
    auto& corr = s.hub.corr;
    corr.solver(1, 1) = 11;
    corr.sigmai(1, 1) = 21;
    corr.dcount(1, 1) = 11;
    corr.fixsig(1, 1) = 1;
    corr.slater(1, 1) = {0.5, 0.3};  // F0, F2: U = 0.5, J = F2 / 5
    const double u = 0.5, j = 0.3 / 5.0;
    // The occupations differ between the spins and between the orbitals, so swapped spins or
    // orbitals change the expected numbers.
    const std::array<double, 3> up = {0.9, 0.6, 0.3}, dn = {0.2, 0.1, 0.4};
    LocalSet& dhub = s.hub.mats.local[zivazo::hub::DHUB];
    for (int m = -1; m <= 1; ++m) {
        dhub(s.element(m, m), 1, 1, 1) = up[static_cast<std::size_t>(m + 1)];
        dhub(s.element(m, m), 1, 2, 1) = dn[static_cast<std::size_t>(m + 1)];
    }
    auto c = s.context();
    impurity::VUR_IMPMOD(c);
    EXPECT_EQ(corr.solver(1, 1), 41);  // fixsig: read the self-energy from now on

    const double nup = 1.8, ndn = 0.7, n = nup + ndn;
    for (int sp = 1; sp <= 2; ++sp)
        for (int m = -1; m <= 1; ++m) {
            const double ns = sp == 1 ? nup : ndn, no = sp == 1 ? ndn : nup;
            const double occ = (sp == 1 ? up : dn)[static_cast<std::size_t>(m + 1)];
            // An electron feels U from each electron of the other spin and U - J from those of its
            // own spin, without itself. For spin 1, m = -1 this is 0.5 * 0.7 + 0.44 * (1.8 - 0.9)
            // = 0.746.
            const double sigma = u * no + (u - j) * (ns - occ);
            const int e = s.element(m, m);
            EXPECT_NEAR(s.hub.mats.sigma_inf(e, 1, sp, 1).real(), sigma, 1e-12);
            EXPECT_NEAR(s.hub.mats.local[zivazo::hub::VHUB](e, 1, sp, 1).real(), sigma, 1e-12);
            // A mean-field self-energy does not depend on frequency, so its zero-frequency value,
            // its high-frequency limit and each scratch record must agree.
            EXPECT_NEAR(s.hub.mats.sigma_0(e, 1, sp, 1).real(), sigma, 1e-12);
            // U(n - 1/2) - J(n_s - 1/2).
            EXPECT_NEAR(s.hub.mats.local[zivazo::hub::VDBC](e, 1, sp, 1).real(), u * (n - 0.5) - j * (ns - 0.5), 1e-12);
            for (int k = 0; k <= 2; ++k) {
                s.hub.scratch.read(k, 1, s.hub.mats);
                EXPECT_NEAR(s.hub.mats.sigma_w(e, 1, sp, 1).real(), sigma, 1e-12);
            }
        }
    impurity::ImpurityEnergies terms;
    impurity::VUR_KEEPTERMS(s.side.kept, terms, 0);
    // By numbers: 0.5 * 2.5 * 1.5 / 2 = 0.9375, less 0.06 * (1.44 - 0.21) / 2 = 0.0369, gives
    // 0.9006. The derivative of this energy by the occupation of one spin is the potential checked
    // in VDBC above.
    EXPECT_NEAR(terms.edbc_s, u * n * (n - 1) / 2 - j * (nup * (nup - 1) + ndn * (ndn - 1)) / 2, 1e-12);
    EXPECT_EQ(s.side.kept.slot(0), 0.5);  // F0 of the shell solved
}

TEST(ImpurityStep, DispatchByCode) {
    {  // no solver: nothing is rewritten
        // The fixture leaves the solver code at zero, which is the case without a solver. The
        // marked values have to survive VUR_IMPMOD both in memory and in the scratch.
        OneShell s(1, 1, 1, zivazo::hub::SCHEME_IMA, 1);
        s.hub.mats.local[zivazo::hub::VHUB](s.element(0, 0), 1, 1, 1) = 0.123;
        for (int k = 0; k <= 1; ++k) {
            s.hub.scratch.read(k, 1, s.hub.mats);
            s.hub.mats.sigma_w(s.element(1, 0), 1, 1, 1) = cplx(0.1, 0.2);
            s.hub.scratch.write(k, 1, s.hub.mats);
        }
        auto c = s.context();
        impurity::VUR_IMPMOD(c);
        EXPECT_EQ(s.hub.mats.local[zivazo::hub::VHUB](s.element(0, 0), 1, 1, 1), cplx(0.123));
        s.hub.scratch.read(1, 1, s.hub.mats);
        EXPECT_EQ(s.hub.mats.sigma_w(s.element(1, 0), 1, 1, 1), cplx(0.1, 0.2));
    }
    // The file-set solvers are reached: a shell without information lines
    // names no RATFILE or QMCFILE.
    for (const auto& [code, text] : {std::pair{71, "<IMP_IMPRATF>:: IMPINFO is empty"},
                                     std::pair{81, "<IMP_IMPQMC>:: IMPINFO is empty"}}) {
        OneShell s(1, 1, 1, zivazo::hub::SCHEME_IMA, 1);
        s.hub.corr.solver(1, 1) = code;
        auto c = s.context();
        // The stop is caught and its message compared in full. As the message names the routine
        // that raised it, it tells which solver the code led to.
        const auto stop = run_until_stop([&] { impurity::VUR_IMPMOD(c); });
        EXPECT_EQ(stop.message, text);
    }
}

TEST(ImpurityStep, ScratchSymmetrisationByMode) {
    OneShell s(0, 1, 1, zivazo::hub::SCHEME_IMA, 1);
    for (int k = 0; k <= 1; ++k) {
        s.hub.scratch.read(k, 1, s.hub.mats);
        s.hub.mats.sigma_w(0, 1, 1, 1) = 1.0;
        s.hub.mats.delta_w(0, 1, 1, 1) = 1.0;
        s.hub.mats.third_w(0, 1, 1, 1) = 1.0;
        s.hub.scratch.write(k, 1, s.hub.mats);
    }
    auto c = s.context();
    c.symmetrise = [](LocalSet& set, double) { set(0, 1, 1, 1) *= 2.0; };
    impurity::VUR_SIGSCR(c, 1);
    impurity::VUR_SIGSCR(c, 2);
    // The repeated call reaches 4 only if the first one wrote its result back to the records.
    impurity::VUR_SIGSCR(c, 2);
    // Mode 3 leaves all three arrays as they were here: third_w is still 1, and the other two keep
    // 2 and 4.
    impurity::VUR_SIGSCR(c, 3);
    for (int k = 0; k <= 1; ++k) {
        s.hub.scratch.read(k, 1, s.hub.mats);
        EXPECT_EQ(s.hub.mats.delta_w(0, 1, 1, 1), cplx(2.0));
        EXPECT_EQ(s.hub.mats.sigma_w(0, 1, 1, 1), cplx(4.0));
        EXPECT_EQ(s.hub.mats.third_w(0, 1, 1, 1), cplx(1.0));
    }
}

TEST(ImpurityStep, HybridisationFileReadsBackOnAnyGrid) {
    OneShell s(0, 1, 1, zivazo::hub::SCHEME_IMA, 2);
    s.hub.mesh.grid = 3;  // neither real nor Matsubara: still one record per point
    const auto file = engine::testing::unique_temp_path("hybfile");
    impurity::TaskEcho echo;
    echo.sort_names = {"Ni"};
    echo.in_basis = [](int, int) { return true; };
    echo.principal = [](int l, int) { return l + 4; };
    auto c = s.context();
    engine::testing::CapturedOutput quiet;
    impurity::VUR_WRIHYB(c, impurity::LatticeSums{}, echo, file);
    const std::string text = engine::testing::read_file(file);
    std::filesystem::remove(file);
    EXPECT_EQ(text.substr(0, 29), " <FILE=HYBFILE,INPUT=MODERN>\n");
    EXPECT_NE(text.find(" K-grid = Gbas"), std::string::npos);
    EXPECT_NE(text.find(" <SECTION=DATA>              ! G(W) DATA:\n"), std::string::npos);
    // After the data header: three frequency records of 1 + 1 + 1 numbers,
    // each followed by the s-shell record.
    const std::string data = text.substr(text.find("Ni"));
    int records = 0;
    for (std::size_t p = data.find('\n'); p != std::string::npos; p = data.find('\n', p + 1)) ++records;
    // With nfrq = 2 the points 0, 1 and 2 give three pairs of lines. Together with the three lines
    // that start at the first "Ni", this makes nine.
    EXPECT_EQ(records, 1 + 2 + 3 * 2);
}

}  // namespace
