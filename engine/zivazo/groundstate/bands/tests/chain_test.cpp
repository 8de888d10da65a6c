// The whole chain of one band pass on a one-atom fcc cell: lattice lists and
// Ewald sums, the parameter stage of a spherical potential, Bloch sums and
// k-point matrices, then the band problem as the band pass solves it.  The
// empty lattice (Z = 0, V = 0) has plane waves as its exact solutions, which
// checks the chain against free-electron energies and state counts.

#include "bands/k_point_input.h"
#include "bands/lmto_bands.h"
#include "bands/one_centre_sums.h"
#include "bands/plane_wave_sums.h"
#include "bands/sphere_forces.h"

#include "engine/testing/captured_output.h"
#include "potpar/bloch_sums.h"
#include "potpar/k_matrices.h"
#include "potpar/panel_stage.h"
#include "potpar/screening_transformation.h"
#include "tetrahedra/band_pass.h"
#include "cubic_mesh.h"
#include "harmonics/rotation_data.h"
#include "kmesh/makettr.h"
#include "numkernels/plane_wave_convolution.h"
#include "numkernels/plane_wave_envelopes.h"
#include "scfsetup/step_function.h"
#include "tetrahedra/fermi_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <unistd.h>

namespace bands {
namespace {

using lattice::Mat3;
using lattice::Vec3;
using lattice::operator*;

constexpr double kPar = 6.8;  // bohr
const double kUnit = std::pow(2.0 * std::numbers::pi / kPar, 2);  // (2π/a)² in Ry

struct ChainOptions {
    double z = 0.0;
    std::function<double(double r)> rv;  // −r·V(r); empty: zero potential
    std::function<double(double r)> rv2;  // of spin 2; empty: as spin 1
    std::vector<double> enu{0.3, 0.6, 0.8};  // per l of the basis
    cplx kappa2{-0.1, 0.0};
    std::vector<cplx> more_kappa2;  // further tail energies of the basis
    int nspin = 1;
    int lmto = 1;  // 2: screened with the constants of the screening step
    bool cubic_cell = false;
    int norbs = 1;      // 2: spin-orbit coupling (with two spins)
    double lsco = 1.0;  // its scale  // the same crystal in its simple-cubic cell of four atoms
    Vec3 shift{0, 0, 0};  // displacement of the cubic cell's first atom, units of a
    int nplw = -1;        // highest plane wave of the smooth density; -1: none
    int lmaxt = 3;        // of the one-centre expansion of the tails
    double smt = 0.35 * kPar;  // muffin-tin radius
};

// One atom at the origin of an fcc lattice with an s, p, d basis, muffin-tin
// spheres just short of touching, f tails.
struct FccChain {
    potpar::OrbitalSetup setup;
    potpar::SphericalPotentialInput potential;
    potpar::ParameterArrays arrays;
    potpar::SearchReport report;
    lattice::LatticeInput geometry;
    lattice::LatticeLists lists;
    std::unique_ptr<lattice::EwaldSums> sums;
    harmonics::GauntTable gnt;
    potpar::PanelFiles files;
    std::unique_ptr<potpar::RecordFile> bloch;
    potpar::BasisPositions positions;
    double smt = 0.0;

    BandArrayCounts counts;
    std::unique_ptr<BandPassArrays> bands;
    PanelBasis basis;
    LmtbndSettings settings;
    std::unique_ptr<LmtBandSolver> solver;
    potpar::KMatrices last;  // matrices of the last k-point, as the stage left them

    explicit FccChain(const ChainOptions& opt = {}, int nk = 1) {
        const int lmaxb = 2, lmaxt = opt.lmaxt;
        const int natom = opt.cubic_cell ? 4 : 1;
        smt = opt.smt;
        gnt = harmonics::make_gaunt_table(std::max(8, lmaxt + 5));
        setup.nspin = opt.nspin;
        setup.norbs = opt.norbs;
        setup.npan = 1;
        std::vector<cplx> kap{opt.kappa2};
        kap.insert(kap.end(), opt.more_kappa2.begin(), opt.more_kappa2.end());
        const int nkap = static_cast<int>(kap.size());
        setup.nkapmax = nkap;
        setup.alat = kPar;
        setup.lmto = opt.lmto;
        setup.sorts.push_back({lmaxb, lmaxt, 0, std::cbrt(3.0 / (16.0 * std::numbers::pi)) * kPar, natom, opt.z, opt.lsco, lmaxt});
        setup.lmaxtmax = lmaxt;
        setup.lmaxbmax = lmaxb;
        setup.atom_sort.assign(static_cast<std::size_t>(natom), 0);
        setup.nkap = {nkap};
        setup.ek.resize({nkap, 1});
        for (int k = 0; k < nkap; ++k) setup.ek(k, 0) = kap[static_cast<std::size_t>(k)];
        setup.allocate_tables();
        setup.sortpan(0, 0) = 1;
        for (int k = 0; k < nkap; ++k)
            for (int l = 0; l <= lmaxt; ++l) {
                setup.sbasis(l, 0, k, 0) = l <= lmaxb;
                setup.orbclass(l, 0, k, 0) = 1;  // one linearisation energy for all tail energies
            }

        potpar::SortSphere sphere{radial::make_radial_mesh(smt, 800, 12.0 / 800), {}};
        std::vector<double> rv, rv2;
        for (double r : sphere.mesh.r) {
            rv.push_back(opt.rv ? opt.rv(r) : 0.0);
            rv2.push_back(opt.rv2 ? opt.rv2(r) : rv.back());
        }
        sphere.rv.push_back(rv);
        if (opt.nspin == 2) sphere.rv.push_back(rv2);
        potential.sorts.push_back(sphere);
        potpar::AtomPotential v;
        v.allocate(sphere.mesh.nrad, 1, opt.nspin, opt.norbs, 0);
        v.harmonic_of[0] = 0;
        for (int spin = 0; spin < opt.nspin; ++spin)
            for (int i = 1; i <= sphere.mesh.nrad; ++i)
                v.at(i, 0, spin, 0) = -std::sqrt(4.0 * std::numbers::pi) * sphere.rv[static_cast<std::size_t>(spin)][static_cast<std::size_t>(i)] /
                                      sphere.mesh.r[static_cast<std::size_t>(i)];
        potential.atoms.assign(static_cast<std::size_t>(natom), v);

        potpar::ensure_orbital_tables(arrays, setup);
        for (int k = 0; k < nkap; ++k)
            for (int l = 0; l <= lmaxt; ++l) {
                for (int spin = 0; spin < opt.nspin; ++spin)
                    arrays.ENU(l, 0, k, 0, spin) = opt.enu[static_cast<std::size_t>(std::min(l, lmaxb))];
                const radial::Phase ph = radial::RAD_PHASE(arrays.ENU(l, 0, k, 0, 0), l, rv, sphere.view(), 0);
                setup.mqn(l, 0, k, 0) = static_cast<int>(std::floor(ph.phase));
            }

        geometry.PAR = kPar;
        geometry.A = {Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}};
        geometry.TAU = {Vec3{0, 0, 0}};
        if (opt.cubic_cell) {
            geometry.A = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
            geometry.TAU = {opt.shift, Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}};
        }
        geometry.B = lattice::reciprocal(geometry.A);
        geometry.IS.assign(static_cast<std::size_t>(natom), 1);
        geometry.LMAXB = {lmaxb};
        geometry.LMAXT = {lmaxt};
        geometry.LMAXV = {lmaxt};
        geometry.NKAP = {nkap};
        geometry.XKP = {{Vec3{0, 0, 0}}};
        engine::testing::CapturedOutput quiet;
        lists = lattice::VECGEN(geometry);
        sums = std::make_unique<lattice::EwaldSums>(lists, geometry.A, natom);
        setup.avw = sums->w() * kPar;
        if (opt.lmto == 2) {
            const potpar::SortOrbitals& so = setup.sorts[0];
            potpar::set_screening_constants(
                setup, lattice::ALPCON({{so.sasa, smt, so.lmaxb, so.lmaxt, so.lmaxt}}, {kap}, kPar, lattice::kScreened));
        }

        const auto dir = std::filesystem::temp_directory_path();
        const std::string id = std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
        potpar::PanelStageInput stage;
        stage.gaunt = &gnt;
        stage.one_centre_path = (dir / ("bands_chain_nmt" + id)).string();
        auto ctx = context();
        files = potpar::run_panel_stage(ctx, stage, 0);
        bloch = potpar::create_bloch_sum_records((dir / ("bands_chain_con" + id)).string(), lists, nkap);
        positions = potpar::basis_positions(setup, 0);

        counts.nspin = opt.nspin;
        counts.norbs = opt.norbs;
        counts.nkap = nkap;
        counts.natom = natom;
        counts.nsort = 1;
        counts.lmaxb = {lmaxb};
        counts.lmaxt = {lmaxt};
        counts.lmaxv = {lmaxt};
        counts.nband = {positions.nlmto};
        counts.nboff = {0};
        counts.nkpt = counts.nkptw = nk;
        counts.nplw = opt.nplw;
        bands = std::make_unique<BandPassArrays>(counts);
        bands->BND_ALLOCATE('A', 1);
        basis = panel_basis(setup, positions, 1);
        settings.lmtorep = opt.lmto;
        settings.norbs = opt.norbs;
        settings.nk = {nk};
        settings.nkw = {nk};
        settings.ibot = {1};
        settings.itop = {positions.nlmto};
        solver = std::make_unique<LmtBandSolver>(settings);
    }
    ~FccChain() {
        files.remove();
        bloch->remove();
    }

    potpar::StageContext context() { return {setup, potential, arrays, report, {}, nullptr}; }
    int nband() const { return positions.nlmto; }

    // The k-point sequence of the band pass for point ik of the panel; k in
    // units of 2π/a.  Returns the band energies in ascending order.
    std::vector<double> solve(const Vec3& k, int ik = 1) {
        auto ctx = context();
        const potpar::BlochSumSetup bs{&lists, sums.get(), &gnt, setup.avw};
        potpar::StructureConstants s;
        s.allocate(setup.lmaxtmax, setup.lmaxbmax, setup.natom(), setup.nkapmax);
        // ALPHA(l, sort, ikap, ipan) of the screened coefficients.
        const std::function<cplx(int, int, int, int)> alpha = [this](int l, int sort, int ikap, int ipan) {
            return setup.alpha(l, sort - 1, ikap - 1, ipan - 1);
        };
        settings.alpha = &alpha;
        potpar::STRSUM(ctx, bs, *bloch, k, 0, true, true);
        potpar::STRSUM_K(ctx, bs, potpar::records_source(*bloch, lists), 0, 0, s);
        potpar::STRALP(ctx, s, 0);
        last.clear(setup.nspin * positions.nlmto);
        potpar::BND_KMATS(ctx, *files.one_centre, s, positions, last, 0);
        load_k_matrices(last, 1, *bands);
        load_structure_constants(s, *bands);
        solver->BND_LMTBND(ik, 1, 0, *bands, basis);
        std::vector<double> e;
        for (int i = 1; i <= setup.nspin * nband(); ++i) e.push_back(bands->EBND(i, ik, 1));
        settings.alpha = nullptr;
        return e;
    }
};

// Free-electron energies |k + G|² (2π/a)² of the lowest n states at k.
std::vector<double> free_electron(const Vec3& k, const Mat3& b, int n) {
    std::vector<double> e;
    for (int i = -4; i <= 4; ++i)
        for (int j = -4; j <= 4; ++j)
            for (int l = -4; l <= 4; ++l) {
                const Vec3 q = lattice::operator+(k, lattice::combine(b, i, j, l));
                e.push_back(lattice::dot(q, q) * kUnit);
            }
    std::sort(e.begin(), e.end());
    e.resize(static_cast<std::size_t>(n));
    return e;
}

// With tail energy κ² and linearisation energies at the energy E of a
// plane-wave state, the envelopes solve the free Schrödinger equation in
// the interstitial and the augmentation is exact at E: the basis then holds
// the state itself, and the band problem must return E to the accuracy of
// the sums.  κ² sits 1 mRy off E because the Bloch sums have their pole at
// |k + G|² = κ².  The degenerate pairs at X and L must stay degenerate.
TEST(BandChain, EmptyLatticeIsExactWhereTheBasisHoldsThePlaneWaves) {
    struct Point {
        const char* name;
        Vec3 k;
        int states;  // free-electron states of the lowest shell
    };
    const Mat3 b = lattice::reciprocal({Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}});
    for (const Point& p : {Point{"Gamma", {0, 0, 0}, 1}, Point{"X", {1, 0, 0}, 2}, Point{"L", {0.5, 0.5, 0.5}, 2}}) {
        const std::vector<double> fe = free_electron(p.k, b, p.states);
        ChainOptions o;
        o.enu = {fe[0], fe[0], fe[0]};
        o.kappa2 = fe[0] + 1e-3;
        FccChain chain(o);
        ASSERT_EQ(chain.nband(), 9);
        const std::vector<double> e = chain.solve(p.k);
        for (int i = 0; i < p.states; ++i) EXPECT_NEAR(e[static_cast<std::size_t>(i)], fe[static_cast<std::size_t>(i)], 1e-5) << p.name << " " << i;
        // The next state lies well above: no spurious band has come down.
        EXPECT_GT(e[static_cast<std::size_t>(p.states)], fe[0] + 0.5) << p.name;
    }
}

// One fixed basis for all three points (κ² = −0.1 Ry, linearisation
// energies at the band centres): the free-electron energies come out to the
// accuracy of a single-κ s, p, d basis, which is a few tens of mRy at the
// zone boundary and nearly exact at the bottom of the band.
TEST(BandChain, EmptyLatticeWithOneBasisFollowsTheFreeElectronBands) {
    const Mat3 b = lattice::reciprocal({Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}});
    FccChain chain;
    struct Point {
        Vec3 k;
        int states;
        double tolerance;  // Ry
    };
    for (const Point& p : {Point{{0, 0, 0}, 1, 1e-3}, Point{{1, 0, 0}, 2, 0.05}, Point{{0.5, 0.5, 0.5}, 2, 0.05},
                           Point{{0.25, 0, 0}, 1, 5e-3}}) {
        const std::vector<double> fe = free_electron(p.k, b, p.states);
        const std::vector<double> e = chain.solve(p.k);
        for (int i = 0; i < p.states; ++i) {
            // The variational basis can only lie above the exact energy.
            EXPECT_GE(e[static_cast<std::size_t>(i)], fe[static_cast<std::size_t>(i)] - 1e-6);
            EXPECT_NEAR(e[static_cast<std::size_t>(i)], fe[static_cast<std::size_t>(i)], p.tolerance) << p.k[0] << " " << i;
        }
    }
}

// Sphere shares of single plane waves: inside a sphere of radius S a plane
// wave of the cell Ω has the l-share (4π/Ω)(2l+1) ∫₀^S j_l(qr)² r² dr, and
// the shares of a degenerate set add up whatever combination the solver
// returns.  Where the basis holds the plane waves exactly, the l-sums of
// the band problem's coefficients and the sphere overlaps must give these
// shares; q = 0 gives the volume fraction of the sphere in the l = 0 term.
TEST(BandChain, LSumsGiveThePlaneWaveShareInsideTheSphere) {
    struct Point {
        const char* name;
        Vec3 k;
        int states;
    };
    const Mat3 b = lattice::reciprocal({Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}});
    const double smt = 0.35 * kPar, omega = kPar * kPar * kPar / 4.0;
    for (const Point& p : {Point{"Gamma", {0, 0, 0}, 1}, Point{"X", {1, 0, 0}, 2}}) {
        const std::vector<double> fe = free_electron(p.k, b, p.states);
        ChainOptions o;
        o.enu = {fe[0], fe[0], fe[0]};
        o.kappa2 = fe[0] + 1e-3;
        FccChain chain(o);
        chain.solve(p.k);
        const BandLSum lsum = band_lsum(chain.setup, chain.arrays, *chain.bands);
        BandArray<cplx> lw;
        lw.create({4, 1, 1, 1}, {0, 1, 1, 1});
        std::vector<cplx> got(4, cplx{});
        for (int st = 1; st <= p.states; ++st) {
            lsum(lw, st, 1, 1, 1);
            for (int l = 0; l <= 3; ++l) got[static_cast<std::size_t>(l)] += lw(l, 1, 1, 1);
        }
        const double q = std::sqrt(fe[0] / kUnit) * 2.0 * std::numbers::pi / kPar;
        for (int l = 0; l <= 3; ++l) {
            // Simpson's rule on 2000 intervals: far below the tolerance.
            const int n = 2000;
            double integral = 0.0;
            for (int i = 0; i <= n; ++i) {
                const double r = smt * i / n;
                const double j = q * r < 1e-12 ? (l == 0 ? 1.0 : 0.0) : std::sph_bessel(static_cast<unsigned>(l), q * r);
                integral += (i == 0 || i == n ? 1.0 : (i % 2 ? 4.0 : 2.0)) * j * j * r * r;
            }
            integral *= smt / n / 3.0;
            const double share = p.states * 4.0 * std::numbers::pi / omega * (2 * l + 1) * integral;
            EXPECT_NEAR(got[static_cast<std::size_t>(l)].real(), share, 1e-4) << p.name << " l " << l;
            EXPECT_NEAR(got[static_cast<std::size_t>(l)].imag(), 0.0, 1e-10) << p.name << " l " << l;
        }
        if (p.states == 1) {
            EXPECT_NEAR(got[0].real(), 4.0 * std::numbers::pi * smt * smt * smt / (3.0 * omega), 1e-4);
        }
    }
}

// A sphere of a transition metal: −rV = 2Z exp(−r/1.5) + 2 with Z = 29.
ChainOptions metal() {
    ChainOptions o;
    o.z = 29.0;
    o.rv = [](double r) { return 58.0 * std::exp(-r / 1.5) + 2.0; };
    o.enu = {-0.2, -0.1, 0.0};
    o.kappa2 = -0.3;
    return o;
}

// Time reversal, the cubic point group of the one-atom fcc crystal and the
// periodicity of the zone: every image of a general k-point has the same
// bands, on the empty lattice and in a metal sphere.
TEST(BandChain, BandsAreEqualAtTimeReversedSymmetryEquivalentAndTranslatedPoints) {
    const Vec3 k{0.13, 0.27, 0.41};
    const Mat3 b = lattice::reciprocal({Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}});
    const std::vector<Vec3> images{
        {-k[0], -k[1], -k[2]},                        // time reversal
        {k[1], k[0], k[2]},    {k[2], k[0], k[1]},    // mirror and threefold axis
        {-k[0], k[1], k[2]},   {k[0], -k[1], -k[2]},  // mirror and twofold axis
        {-k[2], k[1], -k[0]},                         // twofold axis along (1,0,-1)
        lattice::operator+(k, b[0]), lattice::operator-(k, lattice::operator+(b[1], b[2])),  // reciprocal translations
    };
    for (const ChainOptions& o : {ChainOptions{}, metal()}) {
        FccChain chain(o);
        const std::vector<double> e0 = chain.solve(k);
        for (std::size_t i = 1; i < e0.size(); ++i) ASSERT_GT(e0[i] - e0[0], -1e-12);
        for (const Vec3& q : images) {
            const std::vector<double> e = chain.solve(q);
            for (std::size_t i = 0; i < e.size(); ++i)
                EXPECT_NEAR(e[i], e0[i], 1e-8) << "z " << o.z << " k " << q[0] << " " << q[1] << " " << q[2] << " band " << i;
        }
    }
}

// The smallest eigenvalue of a Hermitian matrix relative to its largest
// diagonal element decides positive definiteness; a Cholesky attempt is
// the check.
bool positive_definite(std::vector<cplx> a, int n) {
    for (int j = 0; j < n; ++j) {
        double d = a[static_cast<std::size_t>(j + n * j)].real();
        for (int k = 0; k < j; ++k) d -= std::norm(a[static_cast<std::size_t>(j + n * k)]);
        if (d <= 0.0) return false;
        d = std::sqrt(d);
        a[static_cast<std::size_t>(j + n * j)] = d;
        for (int i = j + 1; i < n; ++i) {
            cplx v = a[static_cast<std::size_t>(i + n * j)];
            for (int k = 0; k < j; ++k) v -= a[static_cast<std::size_t>(i + n * k)] * std::conj(a[static_cast<std::size_t>(j + n * k)]);
            a[static_cast<std::size_t>(i + n * j)] = v / d;
        }
    }
    return true;
}

// The matrices the stage hands over are Hermitian and the overlap positive
// definite at every k-point of a mesh, so the band problem reports no
// asymmetry and no failed Cholesky step; the eigenvectors it keeps are
// orthonormal in the overlap.
TEST(BandChain, HamiltonianIsHermitianAndOverlapPositiveAtEveryK) {
    for (const ChainOptions& o : {ChainOptions{}, metal()}) {
        const int n = 4;
        FccChain chain(o, n * n * n);
        engine::testing::CapturedOutput out;
        int ik = 0;
        for (int i3 = 0; i3 < n; ++i3)
            for (int i2 = 0; i2 < n; ++i2)
                for (int i1 = 0; i1 < n; ++i1) {
                    const Vec3 k = lattice::combine(chain.geometry.B, double(i1) / n, double(i2) / n, double(i3) / n);
                    chain.solve(k, ++ik);
                    const potpar::KMatrices& m = chain.last;
                    double asym = 0.0;
                    for (int r = 0; r < m.n; ++r)
                        for (int c = 0; c < m.n; ++c) {
                            const std::size_t rc = static_cast<std::size_t>(r + m.n * c), cr = static_cast<std::size_t>(c + m.n * r);
                            asym = std::max({asym, std::abs(m.HAMK[rc] - std::conj(m.HAMK[cr])), std::abs(m.OVLK[rc] - std::conj(m.OVLK[cr]))});
                        }
                    EXPECT_EQ(asym, 0.0) << ik;
                    EXPECT_TRUE(positive_definite(m.OVLK, m.n)) << ik;
                    // Z† O Z = 1 with the overlap as handed over.
                    double worst = 0.0;
                    for (int a = 1; a <= m.n; ++a)
                        for (int bb = 1; bb <= m.n; ++bb) {
                            cplx s = 0.0;
                            for (int r = 1; r <= m.n; ++r)
                                for (int c = 1; c <= m.n; ++c)
                                    s += std::conj(chain.bands->ZMAT(r, a)) * m.OVLK[static_cast<std::size_t>((r - 1) + m.n * (c - 1))] *
                                         chain.bands->ZMAT(c, bb);
                            worst = std::max(worst, std::abs(s - (a == bb ? 1.0 : 0.0)));
                        }
                    EXPECT_LT(worst, 1e-9) << ik;
                }
        EXPECT_EQ(out.lines_containing("Hmat-->"), 0);
        EXPECT_EQ(out.lines_containing("Omat-->"), 0);
        EXPECT_EQ(out.lines_containing("Cholesky"), 0);
    }
}


// The fcc zone cut along its reciprocal translations into n³ cells of six
// tetrahedra, every grid point its own k-point (no symmetry reduction).
struct ZoneMesh {
    tetrahedra::BandPassMeshes meshes;
    std::vector<Vec3> k;  // point p at k[p - 1], units of 2π/a
};

ZoneMesh zone_mesh(const Mat3& b, int n) {
    ZoneMesh z;
    z.meshes.coarse = tetrahedra::testing::cubic_grid(n);
    for (int i = 0; i < 3; ++i) z.meshes.coarse.step[static_cast<std::size_t>(i)] = (1.0 / n) * b[static_cast<std::size_t>(i)];
    z.meshes.fine = z.meshes.coarse;
    z.meshes.corners = tetrahedra::testing::diagonal_corners();
    z.meshes.lattice_constant = kPar;
    for (int p = 1; p <= z.meshes.coarse.points; ++p) {
        const std::array<double, 3> f = tetrahedra::testing::fractional(p, n);
        z.k.push_back(lattice::combine(b, f[0], f[1], f[2]));
    }
    return z;
}

// Band energies of the chain on every point of a zone mesh, state fastest.
struct ZoneBands {
    ZoneMesh zone;
    int nband = 0;
    std::vector<double> e;
    tetrahedra::BandPassSettings settings;
    tetrahedra::BandWeights weights;

    ZoneBands(FccChain& chain, ZoneMesh z) : zone(std::move(z)), nband(chain.nband()) {
        int ik = 0;
        for (const Vec3& k : zone.k) {
            const std::vector<double> b = chain.solve(k, ++ik);
            e.insert(e.end(), b.begin(), b.end());
        }
        weights.resize(nband, zone.meshes.coarse.points);
    }
    // Energies already at hand, state fastest.
    ZoneBands(ZoneMesh z, std::vector<double> energies, int nb) : zone(std::move(z)), nband(nb), e(std::move(energies)) {
        weights.resize(nband, zone.meshes.coarse.points);
    }
    // The free-electron bands |k + G|² on the same mesh, for comparison.
    ZoneBands(ZoneMesh z, const Mat3& b, int nb) : zone(std::move(z)), nband(nb) {
        for (const Vec3& k : zone.k) {
            const std::vector<double> fe = free_electron(k, b, nb);
            e.insert(e.end(), fe.begin(), fe.end());
        }
        weights.resize(nband, zone.meshes.coarse.points);
    }
    tetrahedra::LevelCount at(double ef) {
        tetrahedra::BandPassBands bands;
        bands.nband = nband;
        bands.on_weights_mesh = {e, nband};
        bands.on_tetrahedron_mesh = {e, nband};
        return tetrahedra::BND_TTRINT(ef, 1, zone.meshes, settings, bands, weights);
    }
};

// With the Fermi level above every band all states are occupied: the count
// is 2·NBAND (spin degeneracy folded in), each state's weights sum to 2 and
// all weights together to the count.
TEST(BandChain, LevelAboveAllBandsCountsEveryState) {
    FccChain chain(ChainOptions{}, 64);
    ZoneBands z(chain, zone_mesh(chain.geometry.B, 4));
    const double top = *std::max_element(z.e.begin(), z.e.end());
    const tetrahedra::LevelCount c = z.at(top + 1.0);
    EXPECT_NEAR(c.tos, 2.0 * chain.nband(), 1e-10);
    EXPECT_NEAR(c.dos, 0.0, 1e-12);
    EXPECT_FALSE(c.tos_mismatch);
    double all = 0.0;
    for (int st = 1; st <= chain.nband(); ++st) {
        double sum = 0.0;
        for (int p = 1; p <= z.weights.points; ++p) sum += z.weights.tos(st, p);
        EXPECT_NEAR(sum, 2.0, 1e-12) << st;
        all += sum;
    }
    EXPECT_NEAR(all, c.tos, 1e-10);
}

// The number of states below E of the empty lattice is the free-electron
// sphere's, N(E) = Ω E^{3/2} / (3π²) (both spins), while the sphere stays
// inside the zone (E below the L energy 0.64 Ry).  The chain's bands are
// integrated on the same mesh as the exact ones, so the mesh error is
// common and the difference measures the bands alone.
TEST(BandChain, EmptyLatticeNumberOfStatesIsTheFreeElectronOne) {
    ChainOptions o;
    o.enu = {0.35, 0.35, 0.35};
    o.kappa2 = 0.35;
    const int n = 10;
    FccChain chain(o, n * n * n);
    ZoneBands lmto(chain, zone_mesh(chain.geometry.B, n));
    ZoneBands exact(zone_mesh(chain.geometry.B, n), chain.geometry.B, chain.nband());
    ZoneBands fine(zone_mesh(chain.geometry.B, 2 * n), chain.geometry.B, 2);
    const double omega = kPar * kPar * kPar / 4.0;
    for (double e : {0.2, 0.3, 0.4, 0.5}) {
        const double n_fe = omega * std::pow(e, 1.5) / (3.0 * std::numbers::pi * std::numbers::pi);
        const double dos_fe = omega * std::sqrt(e) / (2.0 * std::numbers::pi * std::numbers::pi);
        // The integration converges to the sphere's count (second order in
        // the mesh step: 5 % at this mesh, 1.3 % at the finer one).
        const tetrahedra::LevelCount f = fine.at(e);
        EXPECT_NEAR(f.tos / n_fe, 1.0, 0.02) << e;
        EXPECT_NEAR(f.dos / dos_fe, 1.0, 0.015) << e;
        // The chain's bands on the common mesh.
        const tetrahedra::LevelCount a = lmto.at(e), x = exact.at(e);
        EXPECT_NEAR(a.tos / x.tos, 1.0, 0.025) << e;
        EXPECT_NEAR(a.dos / x.dos, 1.0, 0.03) << e;
    }
}

// Two spins: the spin-2 rows of the stage follow all spin-1 rows, the band
// problem solves each spin block on its own and interleaves the bands, so
// on the empty lattice state 2b − 1 and 2b are band b of either spin, both
// at the free-electron energy.  The screened representation spans the same
// functions as the bare one and gives the same bands.
TEST(BandChain, SpinBlocksAndScreenedRepresentationKeepTheBands) {
    const Mat3 b = lattice::reciprocal({Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}});
    const Vec3 x{1, 0, 0}, general{0.13, 0.27, 0.41};
    const std::vector<double> fe = free_electron(x, b, 2);
    ChainOptions o;
    o.enu = {fe[0], fe[0], fe[0]};
    o.kappa2 = fe[0] + 1e-3;
    FccChain one(o);
    const std::vector<double> e1 = one.solve(x), g1 = one.solve(general);
    for (int lmto : {1, 2}) {
        ChainOptions t = o;
        t.nspin = 2;
        t.lmto = lmto;
        FccChain two(t);
        ASSERT_EQ(two.bands->HMAT.extent[0], 18);
        const std::vector<double> e2 = two.solve(x), g2 = two.solve(general);
        for (std::size_t i = 0; i < e1.size(); ++i) {
            EXPECT_NEAR(e2[2 * i], e1[i], 1e-8) << "lmto " << lmto << " band " << i;
            EXPECT_NEAR(e2[2 * i + 1], e1[i], 1e-8) << "lmto " << lmto << " band " << i;
            EXPECT_NEAR(g2[2 * i], g1[i], 1e-8) << "lmto " << lmto << " band " << i;
            EXPECT_NEAR(g2[2 * i + 1], g1[i], 1e-8) << "lmto " << lmto << " band " << i;
        }
        EXPECT_NEAR(e2[0], fe[0], 1e-5);
        EXPECT_NEAR(e2[3], fe[1], 1e-5);
        // Each spin's eigenvectors live in their own block of rows.
        for (int j = 1; j <= 18; ++j)
            for (int r = 1; r <= 18; ++r)
                if ((r <= 9) != (j % 2 == 1)) {
                    EXPECT_EQ(two.bands->ZMAT(r, j), cplx{}) << r << " " << j;
                }
        if (lmto == 2) {
            EXPECT_GT(std::abs(two.setup.alpha(0, 0, 0, 0)), 0.1);
        }
    }
}

// A metal sphere whose spin-2 potential is deeper by an exchange-like
// term: the spin-1 bands of the two-spin problem are the bands of a
// one-spin run in the spin-1 potential, the spin-2 bands those of a run in
// the spin-2 potential, in the interleaved order.
TEST(BandChain, SplitSpinsInterleaveTheBandsOfEachSpin) {
    const auto deeper = [](double r) { return 58.0 * std::exp(-r / 1.5) + 2.0 + 0.3 * r * std::exp(-r); };
    ChainOptions up = metal(), down = metal(), both = metal();
    down.rv = deeper;
    both.rv2 = deeper;
    both.nspin = 2;
    FccChain a(up), b(down), ab(both);
    for (const Vec3& k : {Vec3{0, 0, 0}, Vec3{0.13, 0.27, 0.41}}) {
        const std::vector<double> e1 = a.solve(k), e2 = b.solve(k), e = ab.solve(k);
        double split = 0.0;
        for (std::size_t i = 0; i < e1.size(); ++i) {
            EXPECT_NEAR(e[2 * i], e1[i], 1e-9) << i;
            EXPECT_NEAR(e[2 * i + 1], e2[i], 1e-9) << i;
            split = std::max(split, std::abs(e1[i] - e2[i]));
        }
        EXPECT_GT(split, 1e-3);
    }
}

// A second tail energy enlarges the basis (the orbitals of the first one
// are unchanged: one linearisation energy serves both), so by the min-max
// principle no band may rise, and none may fall below the exact energy; on
// the empty lattice the larger basis comes closer to the plane waves.  The
// screened form of the larger basis spans the same functions.
TEST(BandChain, SecondTailEnergyLowersEveryBandTowardsTheExactOne) {
    const Mat3 b = lattice::reciprocal({Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}});
    ChainOptions single;
    ChainOptions pair = single;
    pair.more_kappa2 = {cplx(-1.0, 0.0)};
    ChainOptions screened = pair;
    screened.lmto = 2;
    FccChain one(single), two(pair), two_screened(screened);
    ASSERT_EQ(two.nband(), 18);
    struct Point {
        Vec3 k;
        std::size_t states;  // free-electron states the s, p, d basis resolves
    };
    // Γ, X, L and a general point: the pair of tail energies of the copper
    // example brings the zone-boundary states from 40 mRy to within 2 mRy.
    for (const Point& p : {Point{{0, 0, 0}, 1}, Point{{1, 0, 0}, 2}, Point{{0.5, 0.5, 0.5}, 2}, Point{{0.13, 0.27, 0.41}, 1}}) {
        const std::vector<double> e1 = one.solve(p.k), e2 = two.solve(p.k), e2s = two_screened.solve(p.k);
        const std::vector<double> fe = free_electron(p.k, b, 2);
        for (std::size_t i = 0; i < e1.size(); ++i) EXPECT_LE(e2[i], e1[i] + 1e-9) << p.k[0] << " " << i;
        for (std::size_t i = 0; i < e2.size(); ++i) EXPECT_NEAR(e2s[i], e2[i], 1e-7) << p.k[0] << " " << i;
        for (std::size_t i = 0; i < 2; ++i) EXPECT_GE(e2[i], fe[i] - 1e-6) << p.k[0] << " " << i;
        for (std::size_t i = 0; i < p.states; ++i) EXPECT_NEAR(e2[i], fe[i], 2e-3) << p.k[0] << " " << i;
    }
}

// At Γ the cubic group splits the nine s, p, d states of the metal sphere
// into its irreducible representations: one s state, the three p states,
// and the d states as a triplet and a doublet.
TEST(BandChain, StatesAtGammaFallIntoTheCubicMultiplets) {
    FccChain chain(metal());
    const std::vector<double> e = chain.solve({0, 0, 0});
    std::vector<int> sizes;
    for (std::size_t i = 0; i < e.size();) {
        std::size_t j = i + 1;
        while (j < e.size() && e[j] - e[i] < 1e-8) ++j;
        sizes.push_back(static_cast<int>(j - i));
        i = j;
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{1, 2, 3, 3}));
}

// The screened basis spans the functions of the bare one, with
// χ^α = χ^0 (1 + α S^α): the screened coefficients (1 + α S^α) Z^α of a
// band are the bare representation's coefficients of the same state, up
// to the phase of the eigenvector.
TEST(BandChain, ScreenedCoefficientsAreTheBareOnes) {
    ChainOptions bare = metal(), screened = metal();
    screened.lmto = 2;
    FccChain b(bare), s(screened);
    const Vec3 k{0.13, 0.27, 0.41};
    const std::vector<double> eb = b.solve(k), es = s.solve(k);
    for (int j = 1; j <= 9; ++j) {
        ASSERT_NEAR(es[static_cast<std::size_t>(j - 1)], eb[static_cast<std::size_t>(j - 1)], 1e-7);
        cplx ref = 0.0, phase = 1.0;
        for (int lm = 1; lm <= 9; ++lm)
            if (std::abs(b.bands->CLMB(lm, 1, 1, 1, j)) > std::abs(ref)) {
                ref = b.bands->CLMB(lm, 1, 1, 1, j);
                phase = s.bands->CLMBD(lm, 1, 1, 1, j) / ref;
            }
        EXPECT_NEAR(std::abs(phase), 1.0, 1e-6) << j;
        for (int lm = 1; lm <= 9; ++lm) {
            EXPECT_EQ(b.bands->CLMBD(lm, 1, 1, 1, j), b.bands->CLMB(lm, 1, 1, 1, j));
            EXPECT_LT(std::abs(s.bands->CLMBD(lm, 1, 1, 1, j) - phase * b.bands->CLMB(lm, 1, 1, 1, j)), 1e-6) << j << " " << lm;
        }
    }
}

// The crystal described by its simple-cubic cell of four atoms: the cubic
// zone folds the fcc one four times, so the 36 bands at k are the nine fcc
// bands at k, k + x, k + y and k + z (the cubic reciprocal translations
// that are not fcc ones).  Every atom pair of the cell, its structure
// constants and the order of its rows take part.
TEST(BandChain, FourAtomCubicCellGivesTheFoldedBands) {
    ChainOptions cubic = metal();
    cubic.cubic_cell = true;
    FccChain one(metal()), four(cubic);
    ASSERT_EQ(four.nband(), 36);
    for (const Vec3& k : {Vec3{0.13, 0.27, 0.41}, Vec3{0.5, 0, 0}}) {
        std::vector<double> folded;
        for (const Vec3& g : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
            const std::vector<double> e = one.solve(lattice::operator+(k, g));
            folded.insert(folded.end(), e.begin(), e.end());
        }
        std::sort(folded.begin(), folded.end());
        const std::vector<double> e = four.solve(k);
        for (std::size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(e[i], folded[i], 1e-7) << k[0] << " " << i;
    }
}

// Spin-orbit coupling makes one spinor problem of both spins.  Scaled to
// zero it must leave the bands of one spin, each twice; switched on in the
// metal sphere it splits the bands but keeps the Kramers pairs of the
// inversion-symmetric crystal, and at Γ its sign and size show in the
// order and the mean of the multiplets.
TEST(BandChain, SpinOrbitProblemKeepsTheKramersPairs) {
    const Vec3 k{0.13, 0.27, 0.41};
    FccChain plain(metal());
    const std::vector<double> e1 = plain.solve(k), g1 = plain.solve({0, 0, 0});
    ChainOptions off = metal(), on = metal();
    off.nspin = on.nspin = 2;
    off.norbs = on.norbs = 2;
    off.lsco = 0.0;
    FccChain without(off), with(on);
    const std::vector<double> e0 = without.solve(k), es = with.solve(k), gs = with.solve({0, 0, 0});
    ASSERT_EQ(es.size(), 18u);
    double split = 0.0;
    for (std::size_t i = 0; i < e1.size(); ++i) {
        EXPECT_NEAR(e0[2 * i], e1[i], 1e-8) << i;
        EXPECT_NEAR(e0[2 * i + 1], e1[i], 1e-8) << i;
        EXPECT_NEAR(es[2 * i], es[2 * i + 1], 1e-8) << i;  // Kramers: inversion and time reversal
        split = std::max(split, std::abs(es[2 * i] - e1[i]));
    }
    EXPECT_GT(split, 1e-4);
    // At Γ (scalar levels: s, the d triplet, the d doublet, the p triplet
    // of this deep sphere) the spinor levels come in the cubic double-group
    // multiplets.  Spin-orbit coupling of an attractive potential puts the
    // p level j = 3/2 (four) above j = 1/2 (two), and the d triplet's
    // two-fold level above its four-fold one (its orbital moment is
    // reversed); to first order each multiplet keeps its weighted mean.
    ASSERT_EQ(g1.size(), 9u);
    ASSERT_NEAR(g1[1], g1[3], 1e-8);  // d triplet
    ASSERT_NEAR(g1[4], g1[5], 1e-8);  // d doublet
    ASSERT_NEAR(g1[6], g1[8], 1e-8);  // p triplet
    std::vector<int> sizes;
    for (std::size_t i = 0; i < gs.size();) {
        std::size_t j = i + 1;
        while (j < gs.size() && gs[j] - gs[i] < 1e-8) ++j;
        sizes.push_back(static_cast<int>(j - i));
        i = j;
    }
    EXPECT_EQ(sizes, (std::vector<int>{2, 4, 2, 4, 2, 4}));
    EXPECT_GT(gs[14] - gs[12], 0.01);  // p: j = 1/2 below j = 3/2
    EXPECT_NEAR((2.0 * gs[12] + 4.0 * gs[14]) / 6.0, g1[6], 1e-4);
    EXPECT_GT(gs[6] - gs[2], 0.005);  // d triplet: the doublet on top
    EXPECT_NEAR((4.0 * gs[2] + 2.0 * gs[6]) / 6.0, g1[1], 1e-3);
    EXPECT_NEAR(gs[8], g1[4], 1e-3);
}

// The band pass integrates over the irreducible points of the mesh only.
// Reduced with the 48 operations of the cubic group, the chain's bands at
// those points must give the electron count, the density of states and
// the per-state weights of the whole mesh (same tetrahedra), and the
// irreducible weights must sum to 2.
TEST(BandChain, IrreducibleMeshIntegratesLikeTheWholeZone) {
    harmonics::RotationData rot;
    rot.lrotg = 1;
    harmonics::WIGMAT(rot, 1, 'C');
    const kmesh::GroupOps oh = kmesh::group_ops(rot);
    ASSERT_EQ(oh.count(), 48);
    const int n = 8;
    const Mat3 b = lattice::reciprocal({Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}});
    const kmesh::Divisions d{n, n, n};
    const Mat3 dk = kmesh::mesh_steps(b, d);
    const kmesh::MeshReduction red = kmesh::MAKETTR_REDUCE(d, b, dk, kmesh::mesh_dual(dk), oh);
    ASSERT_EQ(red.count(), 29);
    double wsum = 0.0;
    for (double w : red.WKRED) wsum += w;
    EXPECT_NEAR(wsum, 2.0, 1e-12);

    ZoneMesh irreducible;
    irreducible.meshes.coarse.div = d;
    irreducible.meshes.coarse.map = red.IRED.v;
    irreducible.meshes.coarse.points = red.count();
    irreducible.meshes.coarse.step = {dk[0], dk[1], dk[2]};
    irreducible.meshes.fine = irreducible.meshes.coarse;
    irreducible.meshes.corners = red.ITETRED;
    irreducible.meshes.lattice_constant = kPar;
    irreducible.k = red.XKRED;
    ZoneMesh whole = zone_mesh(b, n);
    whole.meshes.corners = red.ITETRED;

    FccChain chain(metal(), n * n * n);
    ZoneBands part(chain, irreducible), all(chain, whole);
    const double bottom = *std::min_element(all.e.begin(), all.e.end());
    const double top = *std::max_element(all.e.begin(), all.e.end());
    for (double f : {0.2, 0.5, 0.8}) {
        const double ef = bottom + f * (top - bottom);
        const tetrahedra::LevelCount p = part.at(ef), a = all.at(ef);
        EXPECT_NEAR(p.tos, a.tos, 1e-7) << f;
        EXPECT_NEAR(p.dos, a.dos, 1e-6) << f;
        EXPECT_GT(a.tos, 0.5);
        // The weight of an irreducible point is the sum over its star.
        for (int st = 1; st <= chain.nband(); ++st) {
            double ps = 0.0, as = 0.0;
            for (int q = 1; q <= part.weights.points; ++q) ps += part.weights.tos(st, q);
            for (int q = 1; q <= all.weights.points; ++q) as += all.weights.tos(st, q);
            EXPECT_NEAR(ps, as, 1e-8) << f << " " << st;
        }
    }
}

// The plane waves of the fcc reciprocal lattice up to twice gmax (units of
// 2π/a), sorted by length.  The envelopes are expanded in those up to gmax,
// so every difference of two of them is again in the list and the density
// of the band sums loses nothing.
struct FccPlaneWaves {
    std::vector<Vec3> g;
    std::vector<int> kvec, indg;
    std::vector<double> gplw;
    int nghan = 0;  // the last plane wave with |G| ≤ gmax
    numkernels::PlaneWaveBox box;

    FccPlaneWaves(const Mat3& b, double gmax) {
        // Miller indices n_i = G·a_i, and |a_i| = a/√2.
        const int m = static_cast<int>(std::ceil(2.0 * gmax * std::numbers::sqrt2 / 2.0)) + 1, side = 2 * m + 1;
        std::vector<std::pair<double, std::array<int, 3>>> waves;
        for (int n3 = -m; n3 <= m; ++n3)
            for (int n2 = -m; n2 <= m; ++n2)
                for (int n1 = -m; n1 <= m; ++n1) {
                    const Vec3 v = lattice::combine(b, n1, n2, n3);
                    const double len = std::sqrt(lattice::dot(v, v));
                    if (len <= 2.0 * gmax + 1e-9) waves.push_back({len, {n1, n2, n3}});
                }
        std::stable_sort(waves.begin(), waves.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        indg.assign(static_cast<std::size_t>(side * side * side), -1);
        for (std::size_t i = 0; i < waves.size(); ++i) {
            const auto& n = waves[i].second;
            const Vec3 v = lattice::combine(b, n[0], n[1], n[2]);
            g.push_back(v);
            for (int c = 0; c < 3; ++c) {
                kvec.push_back(n[static_cast<std::size_t>(c)]);
                gplw.push_back(v[static_cast<std::size_t>(c)]);
            }
            indg[static_cast<std::size_t>((n[0] + m) + side * ((n[1] + m) + side * (n[2] + m)))] = static_cast<int>(i);
            if (waves[i].first <= gmax + 1e-9) nghan = static_cast<int>(i);
        }
        box = {kvec, {-m, -m, -m}, {m, m, m}, indg};
    }
    int nplw() const { return static_cast<int>(g.size()) - 1; }
};

// The charge of every state of the chain's last k-point, as the band sums
// form it: the one-centre share inside the sphere, and the smooth density of
// the plane-wave method (pseudo-Hankel envelopes, every plane wave of the
// envelopes taken per k-point) integrated with the interstitial step
// function.  The smoothing radius 1/η is a small fraction of the sphere
// radius, so the pseudo envelopes are the true ones in the interstitial.
struct StateCharges {
    FccChain& chain;
    const FccPlaneWaves& pw;
    numkernels::EnvelopeSetup env;
    PlaneWaveSumInputs in;
    std::vector<cplx> theta;  // ∫ θ(r) e^{iG·r} over the cell, per plane wave

    StateCharges(FccChain& c, const FccPlaneWaves& p, double eta) : chain(c), pw(p) {
        const double smt = chain.smt, omega = kPar * kPar * kPar / 4.0;
        env.alat = kPar;
        env.volume = omega;
        env.gplw = pw.gplw;
        env.count_hankel = pw.nghan;
        env.count_interstitial = pw.nghan;
        env.lmax_bound = 2;
        env.nsort_bound = 1;
        env.nkappa_bound = 1;
        env.sort_lmax = {2};
        env.sort_radius = {smt};
        env.panel_nkappa = {1};
        env.energy = {chain.setup.ek(0, 0)};
        env.channels.assign(3, {true, eta, pw.nghan});
        in.keyt = 0;  // every plane wave of the envelopes per k-point
        in.nplw = pw.nplw();
        in.nghan = pw.nghan;
        in.ngtei = pw.nplw() + 1;
        in.envelopes = &env;
        in.box = &pw.box;
        in.ratom = {{0, 0, 0}};
        in.kshift = {{0, 0, 0}};
        in.wkpt = {{1.0}};
        in.ibot = {2};  // band 1 alone, fully occupied with weight 1
        in.itop = {1};
        in.panels = {&chain.basis};
        const scfsetup::SphereSet spheres{kPar, omega, {Vec3{0, 0, 0}}, {smt}};
        for (const Vec3& g : pw.g) theta.push_back(scfsetup::LIB_PHASES(spheres, g));
    }

    // After chain.solve(k).
    std::vector<double> operator()(const Vec3& k) {
        BandPassArrays& a = *chain.bands;
        const BandLSum lsum = band_lsum(chain.setup, chain.arrays, a);
        BandArray<cplx> lw;
        const int lmaxt = chain.setup.lmaxtmax;
        lw.create({lmaxt + 1, 1, 1, 1}, {0, 1, 1, 1});
        in.kpt = {{{k[0], k[1], k[2]}}};
        std::vector<double> q;
        for (int st = 1; st <= chain.nband(); ++st) {
            lsum(lw, st, 1, 1, 1);
            double sphere = 0.0;
            for (int l = 0; l <= lmaxt; ++l) sphere += lw(l, 1, 1, 1).real();
            // The state as band 1 of the plane-wave sums.
            auto swap_into_first = [&] {
                for (int lm = 1; lm <= 9; ++lm) std::swap(a.CLMBD(lm, 1, 1, 1, 1), a.CLMBD(lm, 1, 1, 1, st));
            };
            swap_into_first();
            std::fill(a.RHOPLW.data.begin(), a.RHOPLW.data.end(), cplx{});
            BND_TOSINT(1, 1, 0, a, in);
            swap_into_first();
            cplx interstitial{};
            for (int g = 0; g <= pw.nplw(); ++g) interstitial += a.RHOPLW(g, 1, 1) * theta[static_cast<std::size_t>(g)];
            EXPECT_NEAR(interstitial.imag(), 0.0, 1e-10) << st;
            q.push_back(sphere + interstitial.real());
        }
        return q;
    }
};

// Every state is normalised in the overlap of the band problem, so the band
// sums (sphere shares plus the interstitial integral of the smooth density)
// give one electron per state: with the tetrahedron weights at the Fermi
// level of the metal's eleven electrons the valence charge is eleven, and
// with the level above all bands it is 2·NBAND.
TEST(BandChain, ValenceChargeOfTheBandSumsIsTheElectronCount) {
    const int n = 2, points = n * n * n;
    // The overlap counts the tails of the neighbours inside a sphere as
    // interstitial beyond their one-centre expansion, so the sum rule holds
    // as that expansion converges: spheres of 0.33a (the tails' expansion
    // converges like (S/(d − S))^l, slowly for touching spheres) and l up to
    // 14 bring every state to 1e-8.  The smoothing radius 1/η = S/4.3 and the
    // cut-off 16 (2π/a), where the envelopes have fallen by e^{-K²/4η²} ≈
    // 4e-7, do the same for the interstitial to a few 1e-7 (the cut-off 19
    // gives 1e-8 at six times the work).  With l up to 3 the states miss 2 %
    // of their charge.
    ChainOptions o = metal();
    o.smt = 0.33 * kPar;
    o.lmaxt = 14;
    const double eta = 1.93, gmax = 16.0;
    const FccPlaneWaves pw(lattice::reciprocal({Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}}), gmax);
    o.nplw = pw.nplw();
    FccChain chain(o, points);
    StateCharges charges(chain, pw, eta);
    ZoneMesh zone = zone_mesh(chain.geometry.B, n);
    // The eight points of the mesh are Γ, three X and four L points: the
    // cubic group maps the points of one length onto each other and the
    // states' charges with them, so each length's charges are summed once.
    std::map<long long, std::vector<double>> by_length;
    std::vector<double> q;  // state fastest, as the weights
    std::vector<double> e;
    int ik = 0;
    for (const Vec3& k : zone.k) {
        const std::vector<double> b = chain.solve(k, ++ik);
        e.insert(e.end(), b.begin(), b.end());
        auto [it, first] = by_length.try_emplace(std::llround(1e6 * lattice::dot(k, k)));
        if (first) it->second = charges(k);
        q.insert(q.end(), it->second.begin(), it->second.end());
    }
    ASSERT_EQ(by_length.size(), 3u);
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], 1.0, 1e-6) << "state " << i % 9 + 1 << " k " << i / 9 + 1;

    ZoneBands z(std::move(zone), e, chain.nband());
    auto valence = [&] {
        double sum = 0.0;
        for (int p = 1; p <= z.weights.points; ++p)
            for (int st = 1; st <= z.nband; ++st)
                sum += z.weights.tos(st, p) * q[static_cast<std::size_t>((p - 1) * z.nband + st - 1)];
        return sum;
    };
    const double electrons = 11.0;
    const tetrahedra::FermiSearchResult ef = tetrahedra::TTR_EFERMI(0.0, electrons, 100, 1e-10, 0.2, [&](double level) {
        const tetrahedra::LevelCount c = z.at(level);
        return tetrahedra::TrialCount{c.tos, c.dos};
    });
    ASSERT_EQ(ef.status, tetrahedra::FermiSearchStatus::converged);
    EXPECT_NEAR(valence(), electrons, 5e-6);

    z.at(*std::max_element(e.begin(), e.end()) + 1.0);
    EXPECT_NEAR(valence(), 2.0 * chain.nband(), 5e-6);
}

// The force on an atom is the derivative of the energy at a fixed number of
// electrons.  With Gaussian occupations f((ε − E_F)/σ) the energy whose
// derivative the bands give is the free energy F = Ω + E_F N, with the
// grand potential Ω = −Σ W ∫_ε^∞ f: at fixed N the Fermi level moves with
// the atom, yet its shift drops out, and dF/dR = Σ f dε/dR with the
// occupation weights of the crystal as it stands.  Weighing dε/dR with the
// density-of-states weights at the Fermi level gives the change of the
// electron count at a fixed level instead.  Checked by finite differences
// on the four-atom cell with one atom moved along x, the potential
// parameters fixed.
TEST(BandChain, BandEnergyDerivativeOfAMovedAtomWeighsTheBandsWithTheirOccupations) {
    const int n = 4, points = n * n * n;
    const double electrons = 4 * 11.0, h = 1e-3;
    struct Geometry {
        std::vector<double> e;
        tetrahedra::BandWeights w;
        double ef = 0.0, free_energy = 0.0;
    };
    auto at = [&](double x) {
        ChainOptions o = metal();
        o.cubic_cell = true;
        o.shift = Vec3{x, 0, 0};
        FccChain chain(o, points);
        ZoneBands z(chain, zone_mesh(chain.geometry.B, n));
        z.settings.bzint = 2;
        const double sigma = z.settings.gausbr;
        double lo = *std::min_element(z.e.begin(), z.e.end()), hi = *std::max_element(z.e.begin(), z.e.end());
        z.at(hi + 100.0 * sigma);
        const std::vector<double> full = z.weights.wtos;  // W of every state
        for (int it = 0; it < 200 && hi - lo > 1e-15; ++it) {
            const double mid = 0.5 * (lo + hi);
            (z.at(mid).tos < electrons ? lo : hi) = mid;
        }
        Geometry g;
        g.ef = 0.5 * (lo + hi);
        EXPECT_NEAR(z.at(g.ef).tos, electrons, 1e-9);
        g.e = z.e;
        g.w = z.weights;
        double omega = 0.0;
        for (std::size_t i = 0; i < g.e.size(); ++i) {
            const double u = (g.e[i] - g.ef) / sigma;
            omega -= full[i] * sigma * 0.5 * (std::exp(-u * u) / std::sqrt(std::numbers::pi) - u * std::erfc(u));
        }
        g.free_energy = omega + g.ef * electrons;
        return g;
    };
    // Every atom of the perfect crystal sits at a centre of inversion, where
    // the force vanishes: start from an atom already moved.
    const double x0 = 0.02;
    const Geometry minus = at(x0 - h), here = at(x0), plus = at(x0 + h);
    const double fd = (plus.free_energy - minus.free_energy) / (2.0 * h);
    double occupied = 0.0, dos = 0.0;
    for (std::size_t i = 0; i < here.e.size(); ++i) {
        const double de = (plus.e[i] - minus.e[i]) / (2.0 * h);
        occupied += here.w.wtos[i] * de;
        dos += here.w.wdos[i] * de;
    }
    EXPECT_NE(plus.ef, minus.ef);         // the Fermi level does move
    EXPECT_GT(std::abs(fd), 1.0);         // and the displaced atom feels a force
    EXPECT_NEAR(occupied, fd, 2e-4 * std::abs(fd));  // the finite difference is good to 5e-5
    EXPECT_GT(std::abs(dos - fd), 0.1 * std::abs(fd));
}
// The sphere force terms of every band of the chain's last k-point.
void sphere_terms(FccChain& chain) {
    SphereForceInputs in;
    in.dynmat = 1;
    in.alat = kPar;
    in.itop = {chain.nband()};
    in.smt = {chain.smt};
    in.ekap = [&](int kk, int ipan) { return chain.setup.ek(kk - 1, ipan - 1); };
    in.gnt = [&](int kk, int l1, int l2) { return chain.gnt(kk, l1, l2); };
    in.ovrtt = [&](int k1, int k2, int l, int sort, int spin) { return chain.arrays.OVJJ(k1 - 1, k2 - 1, l, sort - 1, spin - 1); };
    in.ovrth = [&](int k1, int k2, int l, int sort, int spin) { return chain.arrays.OVJH(k1 - 1, k2 - 1, l, sort - 1, spin - 1); };
    in.ovrht = [&](int k1, int k2, int l, int sort, int spin) { return chain.arrays.OVHJ(k1 - 1, k2 - 1, l, sort - 1, spin - 1); };
    in.one_centre = chain.files.one_centre.get();
    LMTVAR(1, 1, 0, *chain.bands, chain.basis, in);
}

// ∂ε/∂R of the first atom of the cubic cell (Ry/bohr) by central
// differences at fixed potential parameters, in spherical components
// F₀ = ∂ε/∂z, F∓₁ = (∓∂ε/∂x − i ∂ε/∂y)/√2.
std::array<cplx, 3> band_energy_gradient(const ChainOptions& o, const Vec3& k, int band, double& size) {
    Vec3 grad{};
    const double h = 1e-4;
    for (std::size_t d = 0; d < 3; ++d) {
        ChainOptions p = o, m = o;
        p.shift[d] += h;
        m.shift[d] -= h;
        FccChain cp(p), cm(m);
        grad[d] = (cp.solve(k)[static_cast<std::size_t>(band - 1)] - cm.solve(k)[static_cast<std::size_t>(band - 1)]) / (2.0 * h * kPar);
    }
    size = std::sqrt(lattice::dot(grad, grad));
    const double r2 = std::numbers::sqrt2;
    return {cplx(grad[0], -grad[1]) / r2, cplx(grad[2], 0.0), cplx(-grad[0], -grad[1]) / r2};
}

// The sphere terms of a band's force, against the finite-difference
// derivative of its energy with respect to an atom's position at fixed
// potential parameters.  The envelope part of the overlap and Hamiltonian
// enters as (κ² − ε) times the energy derivative of the structure
// constants; with the tail energy set equal to the band energy (the fixed
// point κ² = ε(κ²), found by iteration) that part vanishes and the tails
// alone make the derivative.  Moving every atom together moves nothing, so
// the terms of the four atoms add up to zero.  The cell is the four-atom
// cubic one with its first atom off its centre of inversion, at a general k.
TEST(BandChain, SphereForceTermsAreTheDerivativeOfTheBandEnergyWhereTheTailEnergyIsTheBandEnergy) {
    const Vec3 k{0.13, 0.27, 0.41};
    const int band = 1;
    ChainOptions o = metal();
    o.cubic_cell = true;
    o.shift = Vec3{0.003, 0.001, 0};
    for (int it = 0; it < 40; ++it) {
        FccChain chain(o);
        const double e = chain.solve(k)[band - 1];
        if (std::abs(e - o.kappa2.real()) < 1e-13) break;
        o.kappa2 = e;
    }
    FccChain chain(o);
    ASSERT_NEAR(chain.solve(k)[band - 1], o.kappa2.real(), 1e-12);
    sphere_terms(chain);
    double size = 0.0;
    const std::array<cplx, 3> expect = band_energy_gradient(o, k, band, size);
    ASSERT_GT(size, 1e-2);  // a force the terms must reproduce
    const double tol = 1e-4 * size;
    for (int c = -1; c <= 1; ++c) {
        const cplx f = chain.bands->FRCPULK(c, 1, 1, band, 1);
        EXPECT_NEAR(f.real(), expect[static_cast<std::size_t>(c + 1)].real(), tol) << "component " << c;
        EXPECT_NEAR(f.imag(), expect[static_cast<std::size_t>(c + 1)].imag(), tol) << "component " << c;
        cplx total{};
        for (int b = 1; b <= 4; ++b) total += chain.bands->FRCPULK(c, b, 1, band, 1);
        EXPECT_LT(std::abs(total), tol) << "component " << c;
    }
}

// Away from that fixed point the envelopes' part is the gradient of the
// energy-derivative tails at each head, weighed with (κ² − ε): the sphere
// terms must still be the whole derivative of every band, for tail energies
// 2 Ry and more from the band energies.  Without the energy derivatives of
// the structure constants (SKB set to zero, or to the constants themselves)
// the same terms miss it by far, so the check sees that part.
TEST(BandChain, SphereForceTermsAreTheDerivativeOfTheBandEnergyAtAnyTailEnergy) {
    const Vec3 k{0.13, 0.27, 0.41};
    struct Case {
        double kappa2;
        int band;
    };
    for (const Case& t : {Case{-0.1, 1}, Case{-0.1, 5}, Case{-0.5, 1}, Case{-0.5, 7}}) {
        ChainOptions o = metal();
        o.cubic_cell = true;
        o.shift = Vec3{0.003, 0.001, 0};
        o.kappa2 = t.kappa2;
        FccChain chain(o);
        const double e = chain.solve(k)[static_cast<std::size_t>(t.band - 1)];
        ASSERT_GT(std::abs(e - t.kappa2), 1.5) << t.kappa2;
        double size = 0.0;
        const std::array<cplx, 3> expect = band_energy_gradient(o, k, t.band, size);
        ASSERT_GT(size, 1e-2) << t.kappa2 << " band " << t.band;
        sphere_terms(chain);
        const double tol = 1e-4 * size;
        for (int c = -1; c <= 1; ++c) {
            const cplx f = chain.bands->FRCPULK(c, 1, 1, t.band, 1);
            EXPECT_NEAR(f.real(), expect[static_cast<std::size_t>(c + 1)].real(), tol) << t.kappa2 << " band " << t.band << " component " << c;
            EXPECT_NEAR(f.imag(), expect[static_cast<std::size_t>(c + 1)].imag(), tol) << t.kappa2 << " band " << t.band << " component " << c;
        }
        for (bool zero : {true, false}) {
            BandArray<cplx>& skb = chain.bands->SKB;
            for (int L = 1; L <= static_cast<int>(skb.extent.at(0)); ++L)
                for (int a1 = 1; a1 <= 4; ++a1)
                    for (int Lp = 1; Lp <= static_cast<int>(skb.extent.at(2)); ++Lp)
                        for (int a2 = 1; a2 <= 4; ++a2) skb(L, a1, Lp, a2, 1) = zero ? cplx{} : chain.bands->SKV(L, a1, Lp, a2, 1);
            sphere_terms(chain);
            double miss = 0.0;
            for (int c = -1; c <= 1; ++c) miss = std::max(miss, std::abs(chain.bands->FRCPULK(c, 1, 1, t.band, 1) - expect[static_cast<std::size_t>(c + 1)]));
            EXPECT_GT(miss, 0.1 * size) << t.kappa2 << " band " << t.band << (zero ? " without SKB" : " with SKB = SKV");
        }
    }
}

}  // namespace
}  // namespace bands
