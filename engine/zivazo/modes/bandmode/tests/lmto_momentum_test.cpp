// The momentum matrix of the LMTO basis on a copper-like cell, checked
// against what it must be whatever the code: the diagonal element of a band
// is i/2 times its velocity dE/dk (∇ = i p and dE/dk = 2p in Rydberg units)
// where the basis solves the band exactly, the sphere and interstitial parts
// together are anti-Hermitian before the symmetry step makes them so, and
// the same assembly fed with the one-centre overlaps gives the overlap
// matrix the band pass solved with, the structure constants of the moment
// above the basis included.

#include "bandmode/band_pass.h"
#include "bandmode/band_pass_work.h"
#include "fcc_cell.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "floquet/interstitial_momentum.h"
#include "floquet/optical_parameters.h"
#include "floquet/sphere_momentum.h"
#include "lattice/ewald.h"
#include "optics/velocity.h"
#include "potpar/bloch_sums.h"
#include "potpar/parameter_stage.h"
#include "potpar/screening_transformation.h"
#include "runcontrol/run_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bandmode {
namespace {

using floquet::cplx;
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The pass at a general point k0 and at k0 ± dk along x, y and z (units
// 2π/a), with every linearisation energy and the tail energy at e, and the
// momentum matrix of the basis at k0 (before and after the symmetry step).
struct PointPass {
    static constexpr double kStep = 2e-4;
    testing::FccCell cell;
    std::unique_ptr<BandPassWork> work;
    std::unique_ptr<potpar::RecordFile> vectors;
    potpar::SearchReport report;
    potpar::BasisPositions basis;
    std::vector<cplx> raw, sym, sphere;  // (i, j, μ) over the basis
    // The overlap matrix of the pass's last point, as it was solved: the
    // pass frees its arrays when it closes the panel.
    std::vector<cplx> last_overlap;

    // All linearisation energies and the tail energy at e; `range` is the
    // screening length of the cell's potential.
    explicit PointPass(double e, int lmaxb = 2, double z = 29.0, double range = 1.5, int ovrmat = 0)
        : cell(4, 1, 0, 6, z, lmaxb, range) {
        cell.setup.ovrmat = ovrmat;
        const Vec3 k0{0.13, 0.21, 0.37};
        std::vector<Vec3> list{k0};
        for (int a = 0; a < 3; ++a)
            for (double s : {1.0, -1.0}) {
                Vec3 k = k0;
                k[at(a)] += s * kStep;
                list.push_back(k);
            }
        cell.mesh.XKP = {list};
        cell.mesh.WKP = {std::vector<double>(list.size(), 1.0 / list.size())};
        cell.mesh.XKW.clear();
        cell.mesh.has_weights = false;
        for (int l = 0; l <= cell.setup.lmaxtmax; ++l) cell.parameters.ENU(l, 0, 0, 0, 0) = e;
        cell.setup.ek(0, 0) = e;
        BandPassWorkInput in = cell.input();
        in.run_level = 2;
        in.keep_all_bands = true;
        work = std::make_unique<BandPassWork>(in);
        BandPassInput pin = testing::pass_input(*work, 11.0);
        pin.lift = 2;
        pin.nk_tetra = 0;
        zivazo::RunState run;
        double ef = 0.0;
        FermiWindow window;
        engine::testing::CapturedOutput quiet;
        BandPassSteps steps = work->steps();
        // A point's matrices are read as the hopping file reads them, right
        // after its k_matrices turn: a point of a batch keeps them apart
        // from the band arrays, and gives them up once its batch is solved.
        steps.k_matrices = [this, matrices = steps.k_matrices](int k, int p, int mode) {
            matrices(k, p, mode);
            const std::span<const cplx> o = work->point_matrices().omat;
            last_overlap.assign(o.begin(), o.end());
        };
        const auto o = engine::testing::run_until_stop([&] { BND_BANDS(run, pin, steps, ef, window); });
        EXPECT_FALSE(o.stopped) << o.message;
        vectors = work->take_all_band_records();

        const potpar::StageContext ctx{cell.setup, cell.potential, cell.parameters, report, nullptr, nullptr};
        potpar::BND_POTPAR(ctx, 0);
        potpar::BND_PARALLOC(ctx, 0);
        potpar::BND_OVRPAR(ctx, 0);
        potpar::OneCentreRecords optical(cell.scratch + ".opp", floquet::optical_parameter_layout(cell.setup, 0));
        floquet::OPTPAR(ctx, cell.gnt, optical, 0);
        basis = potpar::basis_positions(cell.setup, 0);
        lattice::EwaldSums ewald(cell.lists, cell.geometry.A, 1);
        const potpar::BlochSumSetup bs{&cell.lists, &ewald, &cell.gnt, cell.setup.avw};
        auto records = potpar::create_bloch_sum_records(cell.scratch + ".opb", cell.lists, 1);
        potpar::STRSUM(ctx, bs, *records, k0, 0, true, true);
        potpar::StructureConstants sk;
        sk.allocate(cell.setup.lmaxtmax, cell.setup.lmaxbmax, 1, 1, true);
        potpar::StructureConstantExpansion(ctx, bs, 0, 1).apply(ctx, potpar::records_source(*records, cell.lists), sk);
        potpar::STRALP(ctx, sk, 0);
        const int n = basis.nlmto * cell.setup.nspin;
        raw.assign(at(n * n * 3), cplx{});
        const floquet::MomentumMatrix m{n, raw};
        floquet::OPTPAR_GET(ctx, optical, sk, basis, m);
        sphere = raw;
        floquet::add_interstitial_momentum(ctx, sk, basis, cell.gnt, m);
        sym = raw;
        floquet::impose_gradient_symmetry({n, sym});
        records->remove();
        optical.remove();
    }
    ~PointPass() {
        if (vectors) vectors->remove();
    }
    double energy(int state, int k) { return work->arrays().EBND(state, k, 1); }
};

// The band-basis velocity matrix of k0 from the kept coefficients.
optics::OpticsTask band_basis(PointPass& p) {
    optics::OpticsTask t;
    t.requested = true;
    t.nspin = 1;
    t.nbnd = p.basis.nlmto;
    t.nkpt = 1;
    t.velmat = p.sym;
    optics::LmtoVelocityModel vm;
    vm.natom = 1;
    vm.nkap = 1;
    vm.lmax = {p.cell.setup.sorts[0].lmaxb};
    vm.optidx = [&p](int lm, int atom, int kap, int comp) { return p.basis(lm - 1, atom - 1, kap - 1, comp - 1) + 1; };
    vm.in_basis = [&p](int l, int atom, int kap) { return p.cell.setup.is_atom_basis(l, atom - 1, kap - 1, 0); };
    vm.rows_per_spin = p.basis.nlmto;
    vm.read_record = [&p](int k, std::span<cplx> r) { p.vectors->read(k, r); };
    optics::OPT_GETKPT(t, vm, 1);
    return t;
}

// With every partial wave and the envelopes at the energy e of band n at k0
// (e iterated to E_n(k0; e)), the basis solves the Schrödinger equation at
// e in the spheres and between them, and the variational state of band n is
// exact: its velocity dE/dk is 2p = -2i ∇, so the diagonal element of ∇ is
// i/2 times the central difference of the band energies at k0 ± dk.  That
// needs the f waves in the basis of this sphere (lmaxb 3): a tail wave above
// the basis carries a φ̇ part that no exact state has.  Two potentials: a
// weak one (free-electron-like bands) and a strong short-ranged one whose d
// resonance gives five narrow bands, where the velocity of a d state comes
// from its d–p and d–f matrix elements alone.  (With the f waves left to the
// tails, lmaxb 2, the d bands' energies move by 3 mRy only, but their
// momentum falls 30–50 % short of the slope.)
TEST(LmtoMomentum, DiagonalIsHalfTheBandVelocityTimesI) {
    const double dk = PointPass::kStep * 2.0 * 3.141592653589793 / testing::kPar;  // bohr^-1
    const double r = 1.0 / std::sqrt(2.0);
    struct Case {
        const char* what;
        double z, range;
        std::vector<int> bands;
        bool d_resonance;
    };
    const Case cases[] = {
        {"weak potential", 6.0, 1.5, {2, 4, 6, 8}, false},
        {"d resonance", 26.0, 0.6, {4, 6, 7}, true},
    };
    for (const Case& c : cases) {
        double largest = 0.0;
        for (int n : c.bands) {
            double e = -0.5;
            for (int it = 0; it < 8; ++it) e = PointPass(e, 3, c.z, c.range).energy(n, 1);
            PointPass p(e, 3, c.z, c.range);
            ASSERT_NEAR(p.energy(n, 1), e, 1e-6) << c.what << " band " << n;
            if (c.d_resonance) {
                // Bands 4 to 8 are the d bands: narrow, far from the s band
                // below and the bands above.
                EXPECT_LT(p.energy(8, 1) - p.energy(4, 1), 0.35) << c.what << " band " << n;
                EXPECT_GT(p.energy(4, 1) - p.energy(3, 1), 0.5) << c.what << " band " << n;
                EXPECT_GT(p.energy(9, 1) - p.energy(8, 1), 0.5) << c.what << " band " << n;
            }
            const optics::OpticsTask t = band_basis(p);
            // ⟨∇_x⟩, ⟨∇_y⟩, ⟨∇_z⟩ from the spherical components.
            const cplx vm = t.V(n, n, -1), v0 = t.V(n, n, 0), vp = t.V(n, n, 1);
            const std::array<cplx, 3> grad{r * (vm - vp), cplx(0.0, 1.0) * r * (vm + vp), v0};
            for (int a = 0; a < 3; ++a) {
                const double velocity = (p.energy(n, 2 + 2 * a) - p.energy(n, 3 + 2 * a)) / (2.0 * dk);
                largest = std::max(largest, std::abs(velocity));
                EXPECT_NEAR(grad[at(a)].imag(), 0.5 * velocity, 0.02 * std::abs(velocity) + 5e-3)
                    << c.what << " band " << n << " axis " << a;
                EXPECT_NEAR(grad[at(a)].real(), 0.0, 1e-8) << c.what << " band " << n << " axis " << a;
            }
        }
        // The bands of a metal at a general point move.
        EXPECT_GT(largest, 0.3) << c.what;
    }
}

// The sphere and interstitial parts of ⟨χ_i|∇|χ_j⟩ and ⟨∇χ_i|χ_j⟩ differ
// by surface terms that cancel where the augmented functions join their
// envelopes: the matrix comes out anti-Hermitian before the symmetry step.
TEST(LmtoMomentum, SphereAndInterstitialPartsTogetherAreAntiHermitian) {
    PointPass p(-1.4);
    const int n = p.basis.nlmto;
    const floquet::MomentumMatrix m{n, p.raw};
    double largest = 0.0, defect = 0.0;
    for (int mu = -1; mu <= 1; ++mu)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                largest = std::max(largest, std::abs(m(i, j, mu)));
                defect = std::max(defect, std::abs(m(i, j, mu) + (mu == 0 ? 1.0 : -1.0) * std::conj(m(j, i, -mu))));
            }
    EXPECT_GT(largest, 0.1);
    EXPECT_LT(defect, 0.02 * largest);
}

// The gradient matrix is a property of the basis functions: leaving the
// envelope integrals out of the overlap (the atomic-sphere count) changes the
// band pass, never the interstitial part of ⟨χ_i|∇|χ_j⟩, which keeps the
// all-space integral of the envelopes.
TEST(LmtoMomentum, InterstitialPartDoesNotDependOnTheOverlapConvention) {
    PointPass full(-1.4), spheres(-1.4, 2, 29.0, 1.5, 1);
    double largest = 0.0, worst = 0.0;
    for (std::size_t x = 0; x < full.raw.size(); ++x) {
        const cplx a = full.raw[x] - full.sphere[x], b = spheres.raw[x] - spheres.sphere[x];
        largest = std::max(largest, std::abs(a));
        worst = std::max(worst, std::abs(a - b));
    }
    EXPECT_GT(largest, 0.05);
    EXPECT_LT(worst, 1e-12 * largest);
}

// The assembly of the sphere part and the interstitial overlap, fed with the
// one-centre overlap blocks in place of the gradient blocks, gives the
// overlap matrix the band pass solved with (its last point).
TEST(LmtoMomentum, SameAssemblyGivesTheBandOverlap) {
    PointPass p(-1.4);
    const potpar::OrbitalSetup& s = p.cell.setup;
    const potpar::ParameterArrays& A = p.cell.parameters;
    const potpar::StageContext ctx{s, p.cell.potential, p.cell.parameters, p.report, nullptr, nullptr};
    potpar::OneCentreRecords file(p.cell.scratch + ".ovl", floquet::optical_parameter_layout(s, 0));
    potpar::OneCentreBlocks b;
    b.resize(9, 49);
    for (int l = 0; l <= 6; ++l)
        for (int m = -l; m <= l; ++m) {
            const int L = l * (l + 1) + m;
            if (l <= 2) {
                b.HH(L, L) = A.OHH(0, 0, l, 0, 0);
                b.JH(L, L) = A.OJH(0, 0, l, 0, 0);
                b.HJ(L, L) = A.OHJ(0, 0, l, 0, 0);
            }
            b.JJ(L, L) = A.OJJ(0, 0, l, 0, 0);
        }
    for (int mu = -1; mu <= 1; ++mu) file.put(floquet::optical_block(mu, 1), 0, 0, 0, 0, b);
    lattice::EwaldSums ewald(p.cell.lists, p.cell.geometry.A, 1);
    const potpar::BlochSumSetup bs{&p.cell.lists, &ewald, &p.cell.gnt, s.avw};
    auto records = potpar::create_bloch_sum_records(p.cell.scratch + ".ovb", p.cell.lists, 1);
    potpar::STRSUM(ctx, bs, *records, p.cell.mesh.XKP[0].back(), 0, true, true);
    potpar::StructureConstants sk;
    sk.allocate(s.lmaxtmax, s.lmaxbmax, 1, 1, true);
    potpar::StructureConstantExpansion(ctx, bs, 0, 1).apply(ctx, potpar::records_source(*records, p.cell.lists), sk);
    // The columns one moment above the basis are the conjugates of the rows
    // of that moment (the constants of a real energy are Hermitian), their
    // energy derivatives those of the rows the plain expansion makes.
    potpar::StructureConstants plain;
    plain.allocate(s.lmaxtmax, s.lmaxbmax, 1, 1, false);
    potpar::StructureConstantExpansion(ctx, bs, 0, 0).apply(ctx, potpar::records_source(*records, p.cell.lists), plain);
    for (int L = 0; L < 9; ++L)
        for (int Lp = 9; Lp < 16; ++Lp) {
            EXPECT_LT(std::abs(sk.sk(L, 0, Lp, 0, 0) - std::conj(sk.sk(Lp, 0, L, 0, 0))), 1e-10 * (1.0 + std::abs(sk.sk(L, 0, Lp, 0, 0))));
            EXPECT_LT(std::abs(sk.skdot(L, 0, Lp, 0, 0) - std::conj(plain.skdot(Lp, 0, L, 0, 0))),
                      1e-10 * (1.0 + std::abs(sk.skdot(L, 0, Lp, 0, 0))));
        }
    const int n = p.basis.nlmto;
    std::vector<cplx> sphere(at(n * n * 3));
    floquet::OPTPAR_GET(ctx, file, sk, p.basis, {n, sphere});
    const floquet::InterstitialOverlap o2 = floquet::interstitial_overlap(ctx, sk);
    const auto& omat = p.last_overlap;
    double largest = 0.0, worst = 0.0;
    for (int l = 0; l <= 2; ++l)
        for (int m = -l; m <= l; ++m)
            for (int lp = 0; lp <= 2; ++lp)
                for (int mp = -lp; mp <= lp; ++mp) {
                    const int L = l * (l + 1) + m, Lp = lp * (lp + 1) + mp, i = p.basis(L, 0, 0, 0), j = p.basis(Lp, 0, 0, 0);
                    const cplx o = sphere[at(i + n * (j + n))] + o2(o2.index(L, 0, 0), o2.index(Lp, 0, 0));
                    largest = std::max(largest, std::abs(omat[at(i + n * j)]));
                    worst = std::max(worst, std::abs(o - omat[at(i + n * j)]));
                }
    EXPECT_GT(largest, 0.1);
    EXPECT_LT(worst, 1e-10 * largest);
    records->remove();
    file.remove();
}

}  // namespace
}  // namespace bandmode
