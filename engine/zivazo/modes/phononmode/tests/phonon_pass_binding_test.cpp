// The per-pair steps of the phonon band pass on a real band pass: the
// aluminium-like one-atom fcc cell of the band mode's response tests.
//
// Translation.  Moving every atom of the crystal by the same u moves the
// potential and the basis with it: no band energy changes, and the moving
// basis's first-order matrices <psi_k| dH - e dO |psi_k'> vanish.  In a cell
// of one atom the displacement of that atom at q = 0 is such a translation,
// so each matrix the pass forms at q = 0 must vanish, the moving heads'
// terms cancelling the moving expansion centre's.  The heads' terms alone
// set the scale.
//
// Group of q.  At q = X the matrices of a pair (k', k' + q) and of its image
// (h k', h k' + q) under an element h of the group of q hold the same
// states, rotated, and the three displacement components mix unitarily:
// the sum over the components of the squared matrix norms is the same for
// every point of one star of the group of q.  A pair whose structure
// constants were carried by another element than its coefficients breaks
// it.
//
// Band energies.  With the sphere potentials carried along by the atoms
// the band energy of a non-degenerate state changes at first order by
// <psi| dH - e dO |psi> of the moving basis alone: in a cell of two atoms
// (one moved off the body centre of a simple cubic cell, so that few states
// are degenerate) the diagonal of the pass's matrices for one atom's z
// displacement at q = 0 equals the central difference of the band pass's
// energies with that atom moved by +-0.005 a, per bohr, along each axis;
// and at q = 0 the matrices are those of a Hermitian change, and those of
// the two atoms sum to zero (the translation of this crystal).
//
// Interstitial terms.  Constant interstitial potentials are unchanged by a
// translation of the crystal: on a plane-wave list of the two-atom cell
// the dynmat pass's interstitial second-order terms at q = 0, summed over
// both atoms, cancel between k and k + q, and each side has the closed form
// of the translated plane-wave images.
//
// Taylor split.  The Taylor second pass of a dynmat pass adds the products
// of the plane waves outside the Taylor sphere from per-panel records that
// hold them at G and q + G: at k' = 0 a pass whose Taylor sphere holds few
// waves gives the band terms of one whose sphere holds them all.
//
// First-order potential.  With the moving basis's terms gone (the one-atom
// cell at q = 0), a perturbation whose potential change is a constant in
// the sphere gives, through the pass, the first-order sphere density that
// the band mode's response sums give for that potential over the same
// pairs.
//
// Electron-phonon mode.  There the pass reads the window bands' records
// alone and forms the matrices between window bands only; those are the
// elements the self-consistency modes form between the same bands.
#include "phononmode/phonon_pass_binding.h"
#include "phononmode/dynmat_band_source.h"
#include "phononmode/group_of_q.h"
#include "phononmode/phonon_dynmat_binding.h"
#include "phononmode/phonon_response.h"

#include "bandmode/chi_task.h"
#include "bandmode/plane_wave_setup.h"
#include "bandmode/response_pass_sums.h"
#include "bandmode/response_sphere_setup.h"
#include "bandmode/response_records.h"
#include "phononmode/coupling_sums_binding.h"
#include "response_pass_fixture.h"

#include "engine/memory_book.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "lrt_kernel/gradient_components.h"
#include "lattice/ewald.h"
#include "lrt_chi/drofile.h"
#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/phonon_band_pass.h"
#include "phonons/fourier_sums.h"
#include "phonons/interstitial_parameters.h"
#include "phonons/plane_wave_states.h"
#include "phonons/second_order_sites.h"
#include "potpar/basis_positions.h"
#include "radial/radial_solutions.h"
#include "scfsetup/plane_waves.h"
#include "runcontrol/run_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace phononmode {
namespace {

using bandmode::testing::kPar;
using bandmode::testing::PassAtGamma;
using engine::testing::run_until_stop;

// The kept pass of the cell and the coefficient tables of one wave vector.
struct PhononCell {
    PassAtGamma g;
    kmesh::QTables q;
    lrt_kernel::CoefficientTables tables;

    PhononCell(int nspin, const kmesh::Vec3& qv, const bandmode::testing::Metal& metal = bandmode::testing::kAluminium,
               int runtask_state = 1)
        : g(nspin, metal) {
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        const kmesh::GroupOps ops = kmesh::group_ops(rot);
        bandmode::ResponseWeightsInput r;
        r.kmesh = &g.cell.mesh;
        r.b = g.cell.geometry.B;
        r.ops = &ops;
        r.group = &g.cell.group;
        r.volume = kPar * kPar * kPar / 4.0;
        r.q = qv;
        engine::testing::CapturedOutput quiet;
        q = bandmode::response_q_tables(r);
        tables = bandmode::coefficient_tables(*g.work, g.kept.file.get(), g.cell.mesh, q, g.cell.group, runtask_state);
    }

    PhononPassBinding binding() {
        PhononPassBinding b;
        b.pass = g.work.get();
        b.tables = &tables;
        b.group = &g.cell.group;
        b.gaunt = &g.cell.gnt;
        b.mode = tables.runtask_state;
        return b;
    }
};

constexpr double kCubic = 5.4;

struct TwoAtomCell;

// The two-atom cell's basis: orbitals to lmaxb with each tail energy
// (kappa^2, Ry); the one-centre expansions go one l beyond it, to l = 3 at
// least.
struct CellBasis {
    int lmaxb = 2;
    std::vector<double> ek{-0.3};
    double enu_f = 0.0;  // the linearisation energy of l = 3 (Ry)
    int lmaxb2 = 99;     // the l cut-off of the other tail energies' orbitals (at most lmaxb)
};

// A plane-wave list for the two-atom cell: the Miller triples of length
// squared at most 2 (19 waves, shortest first), the box of their
// differences, one pseudo-Hankel channel per basis l with every wave, and
// the atoms' positions (units of a).  The band pass of a cell made without
// plane waves serves the plane-wave images of its states alone; a cell
// made with an interstitial potential runs its band pass on this list.
struct CubicPlaneWaves {
    bandmode::PlaneWaveSetup setup;
    std::vector<int> indg;

    // `keyt` the Taylor key, `ngt` the last wave inside the Taylor sphere
    // (below 0: every wave); the envelopes of basis moments to lmaxb, of the
    // sort's radius and tail energy, with the smoothing eta.
    CubicPlaneWaves(int lmaxb, double radius, cplx ek, const std::vector<lattice::Vec3>& tau, int keyt = 0,
                    int ngt = -1, double eta = 1.2) {
        std::vector<std::array<int, 3>> list;
        for (int n2 = 0; n2 <= 2; ++n2)
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j)
                    for (int k = -1; k <= 1; ++k)
                        if (i * i + j * j + k * k == n2) list.push_back({i, j, k});
        bandmode::PlaneWaveSetup& p = setup;
        p.nplw = static_cast<int>(list.size()) - 1;
        for (const auto& n : list)
            for (int c = 0; c < 3; ++c) {
                p.kvec.push_back(n[static_cast<std::size_t>(c)]);
                p.gplw.push_back(n[static_cast<std::size_t>(c)]);  // B is the unit matrix
            }
        indg.assign(125, -1);
        for (std::size_t g = 0; g < list.size(); ++g)
            indg[static_cast<std::size_t>((list[g][0] + 2) + 5 * (list[g][1] + 2) + 25 * (list[g][2] + 2))] =
                static_cast<int>(g);
        p.box.kvec = p.kvec;
        p.box.lo = {-2, -2, -2};
        p.box.hi = {2, 2, 2};
        p.box.indg = indg;

        numkernels::EnvelopeSetup& e = p.envelopes;
        e.alat = kCubic;
        e.volume = kCubic * kCubic * kCubic;
        e.gplw = p.gplw;
        e.count_hankel = p.nplw;
        e.count_interstitial = ngt < 0 ? p.nplw : ngt;
        e.lmax_bound = lmaxb;
        e.nsort_bound = 1;
        e.nkappa_bound = 1;
        e.sort_lmax = {lmaxb};
        e.sort_radius = {radius};
        e.panel_nkappa = {1};
        e.energy = {ek};
        e.channels.assign(static_cast<std::size_t>(e.lmax_bound + 1), {true, eta, p.nplw});

        p.interstitial.plane_waves = true;
        p.interstitial.keyt = keyt;
        p.interstitial.envelopes = &p.envelopes;
        p.interstitial.box = p.box;
        for (const auto& r : tau) p.interstitial.positions.push_back({r[0], r[1], r[2]});
    }
    // The list of `cell` (its envelopes and atoms).
    explicit CubicPlaneWaves(const TwoAtomCell& cell, int keyt = 0, int ngt = -1);
};

// Two aluminium-like atoms in a simple cubic cell, the second near the body
// centre and moved by d (units of a), with only the identity as
// symmetry, so that the mesh holds every point and the pass runs on the
// displaced structure as it stands.  The second constructor takes any
// lattice (units of a) and atoms of the same kind at the positions given.
// Given an interstitial potential VTH_PW on the 19 waves of
// CubicPlaneWaves (one spin), the band pass is that of the plane-wave
// method with this potential, held as given wherever the atoms are; its
// envelopes are smoothed less (eta 2) than those of the plane-wave images
// of the other tests, for a larger interstitial share.
struct TwoAtomCell {
    potpar::OrbitalSetup setup;
    potpar::SphericalPotentialInput potential;
    potpar::ParameterArrays parameters;
    lattice::LatticeInput geometry;
    lattice::LatticeLists lists;
    harmonics::GauntTable gnt;
    kmesh::KMesh mesh;
    std::string scratch;
    scfsetup::GroupSetup group;
    bandmode::BandSums sums;
    // The plane-wave method's list, potential and smooth density (empty
    // without plane waves).
    std::unique_ptr<CubicPlaneWaves> waves;
    std::vector<cplx> vint;
    scfsetup::PlaneWaves wave_list;
    density::PlaneWaveField smooth_density;
    std::unique_ptr<bandmode::BandPassWork> work;
    bandmode::testing::RemovedAtEnd kept;
    kmesh::GroupOps ops;

    TwoAtomCell(const lattice::Vec3& d, int n, const std::string& tag, std::span<const cplx> vth = {}, int ngt = -1,
                const CellBasis& basis = {})
        : TwoAtomCell(lattice::Mat3{lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}},
                      {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.513 + d[0], 0.493 + d[1], 0.521 + d[2]}}, n, tag, vth,
                      ngt, false, 0.0, basis) {}

    // `a`: the lattice vectors (symmetric here, so rows and columns agree).
    // With `own_sort` the first atom is a sort of its own (the same sphere
    // and orbitals), whose potential is shifted by the constant `shift` (Ry)
    // with its linearisation energies: its radial functions stay those of
    // the unshifted sphere, so that its sphere Hamiltonian changes by
    // exactly shift times the sphere's overlap.
    TwoAtomCell(const lattice::Mat3& a, const std::vector<lattice::Vec3>& tau, int n, const std::string& tag,
                std::span<const cplx> vth = {}, int ngt = -1, bool own_sort = false, double shift = 0.0,
                const CellBasis& basis = {}) {
        const int lmaxb = basis.lmaxb, lmaxt = std::max(3, basis.lmaxb + 1);
        const int nkap = static_cast<int>(basis.ek.size());
        const int lb2 = std::min(lmaxb, basis.lmaxb2);
        const int natom = static_cast<int>(tau.size());
        const int nsort = own_sort ? 2 : 1;
        constexpr double z = 13.0;
        gnt = harmonics::make_gaunt_table(8);
        setup.nspin = 1;
        setup.npan = 1;
        setup.nkapmax = nkap;
        setup.alat = kCubic;
        const double sasa = std::cbrt(3.0 / (8.0 * std::numbers::pi)) * kCubic;
        if (own_sort) {
            setup.sorts.push_back({lmaxb, lmaxt, 0, sasa, 1, z, 1.0, lmaxt});
            setup.sorts.push_back({lmaxb, lmaxt, 0, sasa, natom - 1, z, 1.0, lmaxt});
        } else {
            setup.sorts.push_back({lmaxb, lmaxt, 0, sasa, 2, z, 1.0, lmaxt});
        }
        setup.lmaxtmax = lmaxt;
        setup.lmaxbmax = lmaxb;
        setup.atom_sort.assign(tau.size(), nsort - 1);
        setup.atom_sort[0] = 0;
        setup.nkap = {nkap};
        setup.ek.resize({nkap, 1});
        for (int k = 0; k < nkap; ++k) setup.ek(k, 0) = basis.ek[static_cast<std::size_t>(k)];
        setup.allocate_tables();
        for (int s = 0; s < nsort; ++s) {
            setup.sortpan(s, 0) = 1;
            for (int k = 0; k < nkap; ++k)
                for (int l = 0; l <= lmaxt; ++l) {
                    setup.sbasis(l, s, k, 0) = l <= (k == 0 ? lmaxb : lb2);
                    setup.orbclass(l, s, k, 0) = 1;
                }
        }
        const double sqrt4pi = std::sqrt(4.0 * std::numbers::pi);
        potpar::ensure_orbital_tables(parameters, setup);
        const double enu[] = {-0.2, -0.1, 0.0};
        std::vector<potpar::AtomPotential> vs;
        for (int s = 0; s < nsort; ++s) {
            // -rV, less r times the shift on the first atom's own sort.
            const double dv = own_sort && s == 0 ? shift : 0.0;
            potpar::SortSphere sphere{radial::make_radial_mesh(0.40 * kCubic, 800, 12.0 / 800), {}};
            std::vector<double> rv;
            for (double r : sphere.mesh.r) rv.push_back(2.0 * z * std::exp(-r / 1.5) + 2.0 - dv * r);
            sphere.rv.push_back(rv);
            potential.sorts.push_back(sphere);
            potpar::AtomPotential v;
            v.allocate(sphere.mesh.nrad, 1, 1, 1, 0);
            v.harmonic_of[0] = 0;
            for (int i = 1; i <= sphere.mesh.nrad; ++i)
                v.at(i, 0, 0, 0) =
                    -sqrt4pi * rv[static_cast<std::size_t>(i)] / sphere.mesh.r[static_cast<std::size_t>(i)];
            vs.push_back(v);
            for (int l = 0; l <= lmaxt; ++l) {
                for (int k = 0; k < nkap; ++k) {
                    parameters.ENU(l, s, k, 0, 0) = (l >= 3 ? basis.enu_f : enu[l]) + dv;
                    const radial::Phase ph = radial::RAD_PHASE(parameters.ENU(l, s, k, 0, 0), l, rv, sphere.view(), 0);
                    setup.mqn(l, s, k, 0) = static_cast<int>(std::floor(ph.phase));
                }
            }
        }
        for (int at = 0; at < natom; ++at)
            potential.atoms.push_back(vs[static_cast<std::size_t>(setup.atom_sort[static_cast<std::size_t>(at)])]);

        geometry.PAR = kCubic;
        geometry.A = a;
        geometry.B = lattice::reciprocal(geometry.A);
        geometry.TAU = tau;
        for (int s : setup.atom_sort) geometry.IS.push_back(s + 1);
        geometry.LMAXB.assign(static_cast<std::size_t>(nsort), lmaxb);
        geometry.LMAXT.assign(static_cast<std::size_t>(nsort), lmaxt);
        geometry.LMAXV.assign(static_cast<std::size_t>(nsort), lmaxt);
        geometry.NKAP = {nkap};

        ops.rotl1 = {std::array<cplx, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        kmesh::KMeshInput k;
        k.NDIV = k.NDIC = k.NDIW = {n, n, n};
        k.BZVEC = k.B = geometry.B;
        k.ops = ops;
        group.rot.lrotg = lmaxt + 1;
        harmonics::WIGMAT(group.rot, lmaxt + 1, 'C');
        group.group.natom = natom;
        group.group.NGRP = 1;
        group.group.IRGRP = {1};
        group.group.IPATOM.clear();
        for (int at = 1; at <= natom; ++at) group.group.IPATOM.push_back(at);
        group.group.TAUGRP = {0.0, 0.0, 0.0};
        group.group.RDC.assign(6, 0.0);
        group.group.USPINGRP = {1.0, 0.0, 0.0, 1.0};
        engine::testing::CapturedOutput quiet;
        mesh = kmesh::MAKETTR(k);
        geometry.XKP = mesh.XKP;
        lists = lattice::VECGEN(geometry);
        setup.avw = lattice::EwaldSums(lists, geometry.A, natom).w() * kCubic;
        scratch = (std::filesystem::temp_directory_path() / ("phn2at_" + tag + std::to_string(::getpid()))).string();

        bandmode::BandPassWorkInput w;
        w.setup = &setup;
        w.potential = &potential;
        w.parameters = &parameters;
        w.geometry = &geometry;
        w.lists = &lists;
        w.gaunt = &gnt;
        w.kmesh = &mesh;
        w.scratch = scratch;
        w.sums = &sums;
        w.group = &group;
        const int nbasis = ((lmaxb + 1) * (lmaxb + 1) + (nkap - 1) * (lb2 + 1) * (lb2 + 1)) * natom;
        w.window = {1, nbasis, 1, nbasis};
        w.keep_all_bands = true;
        if (!vth.empty()) {
            waves = std::make_unique<CubicPlaneWaves>(lmaxb, setup.sorts[0].sasa, setup.ek(0, 0), tau, ngt < 0 ? 0 : 1,
                                                      ngt, 2.0);
            bandmode::PlaneWaveSetup& pw = waves->setup;
            vint.assign(vth.begin(), vth.end());
            vint.resize(static_cast<std::size_t>(pw.nplw + 1));
            pw.interstitial.vpwi = &vint;
            pw.interstitial.npw = pw.nplw + 1;
            wave_list.NPLW = pw.nplw;
            wave_list.h = {2, 2, 2};
            for (int g = 0; g <= pw.nplw; ++g) {
                const auto u = static_cast<std::size_t>(3 * g);
                wave_list.GPLW.push_back({pw.gplw[u], pw.gplw[u + 1], pw.gplw[u + 2]});
                wave_list.KVEC.push_back({pw.kvec[u], pw.kvec[u + 1], pw.kvec[u + 2]});
            }
            wave_list.INDG = waves->indg;
            smooth_density.allocate(pw.nplw, 1, 1);
            w.plane_waves = &pw;
            w.plane_wave_list = &wave_list;
            w.pseudo_density = &smooth_density;
            w.volume = kCubic * kCubic * kCubic;
        }
        work = std::make_unique<bandmode::BandPassWork>(w);
        bandmode::BandPassInput in = bandmode::testing::pass_input(*work, 3.0 * natom);
        in.input_first = 1;
        in.input_last = 3 * natom;
        zivazo::RunState run;
        bandmode::FermiWindow window;
        double ef = 0.0;
        const auto r = run_until_stop([&] { bandmode::BND_BANDS(run, in, work->steps(), ef, window); });
        EXPECT_FALSE(r.stopped) << r.message;
        kept.file = work->take_all_band_records();
    }

    // The response weights' input of the cell at q = 0.
    bandmode::ResponseWeightsInput weights_input() const {
        bandmode::ResponseWeightsInput r;
        r.kmesh = &mesh;
        r.b = geometry.B;
        r.ops = &ops;
        r.group = &group;
        const lattice::Vec3 &a1 = geometry.A[0], &a2 = geometry.A[1], &a3 = geometry.A[2];
        const double det = a1[0] * (a2[1] * a3[2] - a2[2] * a3[1]) - a1[1] * (a2[0] * a3[2] - a2[2] * a3[0]) +
                           a1[2] * (a2[0] * a3[1] - a2[1] * a3[0]);
        r.volume = std::abs(det) * kCubic * kCubic * kCubic;
        return r;
    }

    // The q tables of `r` and the coefficient tables of the kept pass on
    // them at run task `runtask_state`.
    lrt_kernel::CoefficientTables coefficient_tables(const bandmode::ResponseWeightsInput& r, kmesh::QTables& q,
                                                     int runtask_state) const {
        {
            engine::testing::CapturedOutput quiet;
            q = bandmode::response_q_tables(r);
        }
        return bandmode::coefficient_tables(*work, kept.file.get(), mesh, q, group, runtask_state);
    }

    // The response weights of `r` on q, with the level between the fourth
    // and fifth bands, written into `dir` (made here); empty when the
    // weights step stopped.
    std::filesystem::path weights_file(const bandmode::ResponseWeightsInput& r, const kmesh::QTables& q,
                                       const std::filesystem::path& dir) const {
        std::filesystem::create_directories(dir);
        const std::filesystem::path wgt = dir / "weights";
        const auto [w1, w2] = work->window_bands();
        const bands::BandTable e0 = work->panel1_bands();
        const double ef = 0.5 * (e0(4, 1) + e0(5, 1));
        const auto chi = run_until_stop([&] { bandmode::response_weights(r, *work, q, ef, w1, w2, wgt); });
        EXPECT_FALSE(chi.stopped) << chi.message;
        return chi.stopped ? std::filesystem::path{} : wgt;
    }

    // The sphere records' shape of the response sums: the atoms' sorts,
    // first-order potentials to l = 3, heads to the basis's lmaxb.
    responsesums::SphereRecordShape record_shape() const {
        const int nrad = potential.sorts[0].mesh.nrad;
        const auto nsort = static_cast<std::size_t>(setup.nsort());
        responsesums::SphereRecordShape shape;
        shape.natom = 2;
        shape.nradmax = nrad;
        shape.nlmv = 16;
        shape.nloc = lrt_chi::lblocked_length(setup.lmaxbmax);
        shape.atom_sort = geometry.IS;
        shape.lmaxv.assign(nsort, 3);
        shape.lmaxb.assign(nsort, setup.lmaxbmax);
        shape.nrad.assign(nsort, nrad);
        return shape;
    }

    // The phonon pass's binding on the kept pass and `tables`, in run mode `mode`.
    PhononPassBinding binding(lrt_kernel::CoefficientTables& tables, int mode) {
        PhononPassBinding b;
        b.pass = work.get();
        b.tables = &tables;
        b.group = &group;
        b.gaunt = &gnt;
        b.mode = mode;
        return b;
    }
};

CubicPlaneWaves::CubicPlaneWaves(const TwoAtomCell& cell, int keyt, int ngt)
    : CubicPlaneWaves(cell.setup.lmaxbmax, cell.setup.sorts[0].sasa, cell.setup.ek(0, 0), cell.geometry.TAU, keyt, ngt) {}

// The band mode's sphere response sums of the two-atom cell for a
// first-order potential constant in both spheres (c0; zero: none), made for
// each (component, perturbation) on records of their own, as a dynmat
// pass's potential_sums asks for them.  On a cell of the plane-wave method
// the interstitial first-order potential is zero and the sums take the
// interstitial terms of the moving basis with the cell's VTH_PW, as the
// phonon pass binds them.
struct ConstantSpherePotentialSums {
    lrt_chi::ResponsePair dv;
    // On a cell of the plane-wave method: the interstitial first-order
    // potential DVSTP of the perturbations (mu, atom) given here (the
    // others have none), and the pairs that hold it.
    std::map<std::pair<int, int>, std::vector<cplx>> step;
    // The sphere first-order potential of the perturbations (mu, atom)
    // given here instead of c0: a constant in each atom's sphere.
    std::map<std::pair<int, int>, std::array<cplx, 2>> sphere;
    std::vector<std::unique_ptr<lrt_chi::ResponsePair>> stepped;
    std::vector<std::unique_ptr<lrt_setup::ResponseArrays>> records;
    std::vector<std::unique_ptr<bandmode::ResponseSphereSetup>> setups;
    bandmode::PanelResponseInput pi;
    std::filesystem::path dir;
    const TwoAtomCell* cell = nullptr;
    int nb = 0;

    // The radial records go to `folder`, beside the weights file `wgt`.
    ConstantSpherePotentialSums(TwoAtomCell& c, lrt_kernel::CoefficientTables& tables, const std::filesystem::path& folder,
                                const std::filesystem::path& wgt, double broad, cplx c0)
        : dir(folder), cell(&c), nb(tables.nb_total.at(0)) {
        const int nrad = c.potential.sorts[0].mesh.nrad;
        dv.f.v_mt.allocate(nrad, 16, 2, 1, 1);
        for (int a = 0; a < 2; ++a)
            for (int i = 0; i <= nrad; ++i) dv.f.v_mt(i, 0, a, 0, 0) = c0 * bandmode::testing::kSqrt4Pi;
        pi.pass = c.work.get();
        pi.tables = &tables;
        pi.potential = &dv;
        pi.lmaxv.assign(static_cast<std::size_t>(c.setup.nsort()), 3);
        pi.runtask_state = 4;
        pi.wgtfile = wgt;
        pi.broad = broad;
        pi.shape = c.record_shape();
        if (c.waves) {
            pi.nplw = c.waves->setup.nplw;
            dv.dvstp.allocate(pi.nplw, 1, 1);
            pi.lrt_scheme = 2;
            pi.ground_vstp = c.vint;
        }
    }
    ConstantSpherePotentialSums(const ConstantSpherePotentialSums&) = delete;
    ConstantSpherePotentialSums& operator=(const ConstantSpherePotentialSums&) = delete;

    // The binding's potential_sums on this holder (which must outlive it).
    auto source() {
        return [this](int mu, int iptb, int ipan) {
            records.push_back(std::make_unique<lrt_setup::ResponseArrays>());
            records.back()->LRT_ALLOCATE('A', bandmode::testing::response_dims(cell->setup, nb), nullptr);
            setups.push_back(std::make_unique<bandmode::ResponseSphereSetup>());
            bandmode::PanelResponseInput in = pi;
            in.radial_file = dir / ("radial" + std::to_string(mu + 1) + "_" + std::to_string(iptb));
            in.my = mu;
            in.iptb = iptb;
            const auto v = step.find({mu, iptb});
            const auto vs = sphere.find({mu, iptb});
            if (v != step.end() || vs != sphere.end()) {
                stepped.push_back(std::make_unique<lrt_chi::ResponsePair>());
                lrt_chi::ResponsePair& p = *stepped.back();
                p.f.v_mt = dv.f.v_mt;
                if (vs != sphere.end())
                    for (int a = 0; a < 2; ++a)
                        for (int i = 0; i <= p.f.v_mt.nradmax(); ++i)
                            p.f.v_mt(i, 0, a, 0, 0) = vs->second[static_cast<std::size_t>(a)] * bandmode::testing::kSqrt4Pi;
                if (pi.nplw > 0 || v != step.end()) {
                    p.dvstp.allocate(pi.nplw, 1, 1);
                    if (v != step.end())
                        for (int g = 0; g <= pi.nplw; ++g) p.dvstp(g, 0, 0) = v->second.at(static_cast<std::size_t>(g));
                }
                in.potential = &p;
            }
            return bandmode::panel_response_sums(in, ipan, *records.back(), *setups.back());
        };
    }
};

// The pass of run mode `mode` over the two-atom cell's pairs (0, q) alone,
// the k-points at k' = 0 (`tables` and `q` outlive the shape).
phonon_ptb::PhononPassShape pass_over_k_zero(int mode, const lrt_kernel::CoefficientTables& tables,
                                             const kmesh::QTables& q, const std::vector<int>& task) {
    phonon_ptb::PhononPassShape s;
    s.LRTMODE = mode;
    s.natom = 2;
    s.TASK = task;
    s.nkpan = {tables.nkpt.at(0)};
    s.NSTARQ = q.NSTAR;
    s.KQSEL = [&q, &tables](int cl, int j) {
        const auto& k = tables.kpt.at(0).at(static_cast<std::size_t>(j - 1));
        return k[0] == 0.0 && k[1] == 0.0 && k[2] == 0.0 ? q.kstar(cl, j) : -1;
    };
    s.constants_flag = -1;
    return s;
}

// Every displacement of the two-atom cell, one spin.
responsesums::Displacements every_displacement() {
    responsesums::Displacements sel;
    sel.natom = 2;
    sel.nspin = 1;
    sel.mask.assign(6, 1);
    return sel;
}

// The dynmat pass's band terms of every displacement on one binding: the
// steps, the pair work, the band-term source and the terms they fill, held
// together because the terms keep the steps and the source.
struct DynmatBandTermsRun {
    phonon_ptb::PhononPassSteps steps;
    std::shared_ptr<PhononPairWork> work;
    phonon_ptb::BandTermSource source;
    phonon_ptb::DynamicalBandTerms terms{every_displacement(), 1, false};

    DynmatBandTermsRun(const PhononPassBinding& b, double broad, std::span<const cplx> vint = {})
        : work(bind_phonon_pass(b, steps)), source(dynmat_band_source(work, {1, 1, 1, 1, 1, 1}, broad, vint)) {
        terms.bind(steps, source);
    }
};

// The dynmat pass's steps of every displacement over the nk k-points of
// panel 1 (first star member), with at_k(ik) after each k-point's
// second-order terms and before its band sums.
template <class AtK>
void run_dynmat_pair_steps(const phonon_ptb::PhononPassSteps& steps, int nk, AtK&& at_k) {
    steps.panel_parameters(1);
    for (int a = 1; a <= 2; ++a)
        for (int mu = -1; mu <= 1; ++mu) steps.setup(mu, a, 1);
    for (int ik = 1; ik <= nk; ++ik) {
        steps.coefficients(ik, 1, 1);
        for (int a = 1; a <= 2; ++a)
            for (int mu = -1; mu <= 1; ++mu) {
                steps.kernel(mu, a, ik, 1, 1);
                steps.dynamical_terms(mu, a, ik, 1, 1);
            }
        at_k(ik);
        steps.band_sums(ik, 1, 1);
    }
    steps.close_panel_files(1);
}

double largest(const responsesums::PairMatrix& m) {
    double x = 0.0;
    for (cplx v : m.v) x = std::max(x, std::abs(v));
    return x;
}

double squared_norm(const responsesums::PairMatrix& m) {
    double x = 0.0;
    for (cplx v : m.v) x += std::norm(v);
    return x;
}

// The moving heads' part of the matrices of component mu at the work's pair:
// the site terms without the displaced atom's own tails and expansion.
std::pair<double, double> heads_alone(PhononPairWork& w, int mu) {
    responsesums::CoefficientTable no_tails = w.tail1;
    std::fill(no_tails.v.begin(), no_tails.v.end(), cplx());
    phonons::StructureConstants no_centre = w.sdkkq;
    std::fill(no_centre.v.begin(), no_centre.v.end(), cplx());
    phonons::SiteTermInput s = w.site;
    s.tail1 = s.tail2 = &no_tails;
    s.sdkkq = &no_centre;
    phonons::SiteTerms d = w.d1;
    phonons::PHN_D1SITE(1, s, d);
    responsesums::PairMatrix a, b;
    phonons::PHN_D1BAND(mu, w.band, *w.files.one_centre, d, a, b);
    return {largest(a), largest(b)};
}

TEST(PhononPassBinding, DisplacingTheOnlyAtomAtGammaIsATranslation) {
    for (int nspin : {1, 2}) {
        SCOPED_TRACE("spins " + std::to_string(nspin));
        PhononCell cell(nspin, {0.0, 0.0, 0.0});
        phonon_ptb::PhononPassSteps steps;
        const std::shared_ptr<PhononPairWork> w = bind_phonon_pass(cell.binding(), steps);
        const std::vector<int> task{1, 1, 1};
        phonon_ptb::PhononPassShape shape;
        shape.LRTMODE = 1;
        shape.natom = 1;
        shape.TASK = task;
        shape.nkpan = {cell.tables.nkpt.at(0)};
        shape.NSTARQ = cell.q.NSTAR;
        shape.KQSEL = [&](int s, int j) { return cell.q.kstar(s, j); };
        int pairs = 0;
        double worst = 0.0, smallest_scale = 1e300;
        const auto bound = steps.kernel;
        steps.kernel = [&](int mu, int iptb, int j, int s, int p) {
            bound(mu, iptb, j, s, p);
            ++pairs;
            const std::size_t n = PhononPairWork::slot(mu, iptb);
            const auto [sa, sb] = heads_alone(*w, mu);
            smallest_scale = std::min({smallest_scale, sa, sb});
            worst = std::max({worst, largest(w->ptbmata[n]) / sa, largest(w->ptbmatb[n]) / sb});
            // The kernel's start is the same matrices, row k + q, column k.
            for (int r = 1; r <= w->dvmat[n].size(); ++r)
                for (int c = 1; c <= w->dvmat[n].size(); ++c)
                    worst = std::max(worst, std::abs(w->dvmat[n](r, c)) / sa);
        };
        const auto run = run_until_stop([&] { phonon_ptb::PHN_DELBND(shape, steps); });
        ASSERT_FALSE(run.stopped) << run.message << run.printed;
        EXPECT_EQ(pairs, 3 * cell.tables.nkpt.at(0));
        EXPECT_GT(smallest_scale, 1e-3);
        EXPECT_LT(worst, 1e-8);
    }
}

TEST(PhononPassBinding, PairsOfOneStarOfTheGroupOfXHaveOneMatrixNorm) {
    PhononCell cell(1, {0.0, 0.0, 1.0});
    ASSERT_GT(cell.q.NSTAR, 1);
    phonon_ptb::PhononPassSteps steps;
    const std::shared_ptr<PhononPairWork> w = bind_phonon_pass(cell.binding(), steps);
    const int nk = cell.tables.nkpt.at(0);
    int compared = 0, moved = 0;
    double worst = 0.0, smallest = 1e300;
    const auto run = run_until_stop([&] {
        steps.panel_parameters(1);
        for (int ik = 1; ik <= nk; ++ik)
            for (int c = 1; c <= cell.q.NSTAR; ++c) {
                const std::vector<int>& members = cell.q.ISTAR.at(static_cast<std::size_t>(c - 1));
                std::vector<double> norm_a, norm_b;
                for (int g : members) {
                    cell.tables.star_op.at(static_cast<std::size_t>(c - 1)) = g;
                    steps.coefficients(ik, c, 1);
                    double a = 0.0, b = 0.0;
                    for (int mu = -1; mu <= 1; ++mu) {
                        steps.kernel(mu, 1, ik, c, 1);
                        a += squared_norm(w->ptbmata[PhononPairWork::slot(mu, 1)]);
                        b += squared_norm(w->ptbmatb[PhononPairWork::slot(mu, 1)]);
                    }
                    norm_a.push_back(a);
                    norm_b.push_back(b);
                    moved += g != members.front();
                }
                for (const auto* v : {&norm_a, &norm_b}) {
                    const auto [lo, hi] = std::minmax_element(v->begin(), v->end());
                    smallest = std::min(smallest, *lo);
                    worst = std::max(worst, (*hi - *lo) / *hi);
                }
                cell.tables.star_op.at(static_cast<std::size_t>(c - 1)) = members.front();
                ++compared;
            }
        steps.close_panel_files(1);
    });
    ASSERT_FALSE(run.stopped) << run.message << run.printed;
    EXPECT_GT(compared, 0);
    EXPECT_GT(moved, 0);
    EXPECT_GT(smallest, 1e-6);
    EXPECT_LT(worst, 1e-8);
}

// The band sums of one atom averaged over the group of q by the group the
// pass builds from its tables of q.  A block holds the coefficients of
// u_m1 u_m2 in the spherical components of the displacement, where the
// Cartesian u.u is u_0 u_0 - 2 u_-1 u_1.  So the average over the cubic
// group of Gamma, an isotropic x u.u, has x at (0, 0) and -x at (-1, 1) and
// (1, -1), x a third of the trace B(0, 0) - B(-1, 1) - B(1, -1); the
// average over the tetragonal group of X (axis z), a (u_x^2 + u_y^2) +
// b u_z^2, keeps B(0, 0) and takes the mean of B(-1, 1) and B(1, -1).  All
// other elements vanish.  Kind 10 is the sum of kinds 1 to 6; the blocks of
// a perturbation not computed are zero.
TEST(PhononPassBinding, BandSumsAveragedOverTheGroupOfQHaveTheInvariantForm) {
    struct Case {
        const char* name;
        kmesh::Vec3 q;
        int skipped;  // polarisation not computed (2: all computed)
    };
    for (const Case c : {Case{"Gamma", {0.0, 0.0, 0.0}, 2}, Case{"X", {0.0, 0.0, 1.0}, 2},
                         Case{"Gamma, m = 0 not computed", {0.0, 0.0, 0.0}, 0}}) {
        SCOPED_TRACE(c.name);
        PhononCell cell(1, c.q);
        std::vector<responsesums::DynamicalSums> dband(1);
        dband[0].resize(1);
        responsesums::DynamicalSums& d = dband[0];
        for (std::size_t i = 0; i < d.v.size(); ++i)
            d.v[i] = cplx(std::sin(1.7 * static_cast<double>(i) + 0.3), std::cos(0.9 * static_cast<double>(i) * static_cast<double>(i)));
        const responsesums::DynamicalSums before = d;
        phonons::PerturbationTable ptb;
        ptb.natom = 1;
        ptb.iterations = {1, 1, 1};
        if (c.skipped != 2) ptb.at(c.skipped, 1) = 0;
        const auto r = run_until_stop([&] { symmetrise_band_sums(cell.g.cell.group, cell.q, ptb, dband); });
        ASSERT_FALSE(r.stopped) << r.message;
        responsesums::DynamicalSums b = before;
        double scale = 0.0;
        for (cplx v : before.v) scale = std::max(scale, std::abs(v));
        for (int k = 1; k <= 10; ++k) {
            SCOPED_TRACE("kind " + std::to_string(k));
            cplx want[3][3]{};
            auto in = [&](int m1, int m2) {
                if (k < 10) return b.at(m1, 1, m2, 1, k);
                cplx t;
                for (int j = 1; j <= 6; ++j) t += b.at(m1, 1, m2, 1, j);
                return t;
            };
            // -x, the mean of the (-1, 1) and (1, -1) elements.
            const cplx pair = 0.5 * (in(-1, 1) + in(1, -1));
            if (c.skipped != 2) {
                // Only the computed polarisations +-1 are sources: the
                // average of their part is isotropic, with a third of the
                // trace 2 (-pair); the target m = 0 is not computed.
                want[0][2] = want[2][0] = 2.0 * pair / 3.0;
            } else if (c.q[2] == 0.0) {
                const cplx x = (in(0, 0) - 2.0 * pair) / 3.0;
                want[1][1] = x;
                want[0][2] = want[2][0] = -x;
            } else {
                want[1][1] = in(0, 0);
                want[0][2] = want[2][0] = pair;
            }
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2)
                    EXPECT_LT(std::abs(d.at(m1, 1, m2, 1, k) - want[m1 + 1][m2 + 1]), 1e-12 * scale)
                        << "(" << m1 << ", " << m2 << ")";
        }
    }
}

TEST(PhononPassBinding, BandEnergyChangesAreTheCentralDifferencesOfTheDisplacedPasses) {
    // The atom moved by +-h and +-h/2 (units of a) along x, y and z: the two
    // central differences, extrapolated, leave an error of order h^4.  The
    // first-order change along a Cartesian axis from the spherical
    // components: d/dz = d_0, d/dx = (d_-1 - d_+1) / sqrt 2,
    // d/dy = i (d_-1 + d_+1) / sqrt 2.
    constexpr double h = 0.005;
    TwoAtomCell cell({0, 0, 0}, 3, "0");
    bandmode::ResponseWeightsInput r = cell.weights_input();
    kmesh::QTables q;
    lrt_kernel::CoefficientTables tables = cell.coefficient_tables(r, q, 1);
    PhononPassBinding b = cell.binding(tables, 1);
    phonon_ptb::PhononPassSteps steps;
    const std::shared_ptr<PhononPairWork> w = bind_phonon_pass(b, steps);
    const bands::BandTable e0 = cell.work->panel1_bands();
    const int nk = tables.nkpt.at(0), nb = tables.nb_total.at(0);
    // The first-order changes dE(state, k, axis).
    std::vector<cplx> first(static_cast<std::size_t>(3 * nb * nk));
    auto at = [&](int n, int ik, int axis) { return static_cast<std::size_t>((n - 1) + nb * ((ik - 1) + nk * axis)); };
    double herm_a = 0.0, herm_b = 0.0, big_a = 0.0, big_b = 0.0, rigid = 0.0, single = 0.0;
    const auto run = run_until_stop([&] {
        steps.panel_parameters(1);
        for (int ik = 1; ik <= nk; ++ik) {
            steps.coefficients(ik, 1, 1);
            std::array<std::vector<cplx>, 3> by_mu;
            for (int mu = -1; mu <= 1; ++mu) {
                // Both atoms moved alike: a translation of the crystal.
                steps.kernel(mu, 1, ik, 1, 1);
                steps.kernel(mu, 2, ik, 1, 1);
                const std::size_t s1 = PhononPairWork::slot(mu, 1), s2 = PhononPairWork::slot(mu, 2);
                for (int rr = 1; rr <= nb; ++rr)
                    for (int cc = 1; cc <= nb; ++cc) {
                        single = std::max({single, std::abs(w->dvmat_ph[s2](rr, cc)), std::abs(w->dovmat_ph[s2](rr, cc))});
                        rigid = std::max({rigid, std::abs(w->dvmat_ph[s1](rr, cc) + w->dvmat_ph[s2](rr, cc)),
                                          std::abs(w->dovmat_ph[s1](rr, cc) + w->dovmat_ph[s2](rr, cc))});
                    }
                const lrt_kernel::PairMatrix& dv = w->dvmat_ph[PhononPairWork::slot(mu, 2)];
                const lrt_kernel::PairMatrix& dov = w->dovmat_ph[PhononPairWork::slot(mu, 2)];
                for (int n = 1; n <= nb; ++n) by_mu[static_cast<std::size_t>(mu + 1)].push_back(dv(n, n) - e0(n, ik) * dov(n, n));
            }
            for (int mu = -1; mu <= 1; ++mu) {
                const responsesums::PairMatrix& a = w->ptbmata[PhononPairWork::slot(mu, 2)];
                const responsesums::PairMatrix& am = w->ptbmata[PhononPairWork::slot(-mu, 2)];
                const responsesums::PairMatrix& bb = w->ptbmatb[PhononPairWork::slot(mu, 2)];
                const responsesums::PairMatrix& bm = w->ptbmatb[PhononPairWork::slot(-mu, 2)];
                const double sg = mu == 0 ? 1.0 : -1.0;
                for (int rr = 1; rr <= nb; ++rr)
                    for (int cc = 1; cc <= nb; ++cc) {
                        herm_a = std::max(herm_a, std::abs(a(rr, cc) - sg * std::conj(am(cc, rr))));
                        herm_b = std::max(herm_b, std::abs(bb(rr, cc) - sg * std::conj(bm(cc, rr))));
                        big_a = std::max(big_a, std::abs(a(rr, cc)));
                        big_b = std::max(big_b, std::abs(bb(rr, cc)));
                    }
            }
            const double r2 = 1.0 / std::sqrt(2.0);
            const cplx i(0.0, 1.0);
            for (int n = 1; n <= nb; ++n) {
                const auto u = static_cast<std::size_t>(n - 1);
                first[at(n, ik, 0)] = (by_mu[0][u] - by_mu[2][u]) * r2;
                first[at(n, ik, 1)] = i * (by_mu[0][u] + by_mu[2][u]) * r2;
                first[at(n, ik, 2)] = by_mu[1][u];
            }
        }
        steps.close_panel_files(1);
    });
    ASSERT_FALSE(run.stopped) << run.message << run.printed;
    // At q = 0 the moving basis's matrices are those of a Hermitian change:
    // A_mu(r, c) = (-1)^mu conj(A_-mu(c, r)), the kernel's start is A itself.
    EXPECT_GT(big_a, 0.1);
    EXPECT_GT(big_b, 0.1);
    EXPECT_LT(herm_a, 1e-12 * big_a);
    EXPECT_LT(herm_b, 1e-12 * big_b);
    EXPECT_GT(single, 0.1);
    EXPECT_LT(rigid, 1e-8 * single) << rigid << " " << single;

    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE("axis " + std::to_string(axis + 1));
        lattice::Vec3 d{0, 0, 0};
        d[static_cast<std::size_t>(axis)] = h;
        const lattice::Vec3 d2{d[0] / 2, d[1] / 2, d[2] / 2};
        TwoAtomCell up(d, 3, "p"), down({-d[0], -d[1], -d[2]}, 3, "m"), up2(d2, 3, "q"),
            down2({-d2[0], -d2[1], -d2[2]}, 3, "n");
        const bands::BandTable ep = up.work->panel1_bands(), em = down.work->panel1_bands();
        const bands::BandTable ep2 = up2.work->panel1_bands(), em2 = down2.work->panel1_bands();
        double worst = 0.0, largest_change = 0.0;
        int compared = 0;
        for (int ik = 1; ik <= nk; ++ik)
            for (int n = 1; n <= nb; ++n) {
                // States closer than 0.05 Ry to a neighbour are left out: the
                // displacement (up to 0.5 Ry/bohr times 0.027 bohr) mixes them
                // beyond first order.
                const double gap =
                    std::min(n > 1 ? e0(n, ik) - e0(n - 1, ik) : 1.0, n < nb ? e0(n + 1, ik) - e0(n, ik) : 1.0);
                if (gap < 0.05) continue;
                const double fd1 = (ep(n, ik) - em(n, ik)) / (2.0 * h * kCubic);
                const double fd2 = (ep2(n, ik) - em2(n, ik)) / (h * kCubic);
                const double fd = (4.0 * fd2 - fd1) / 3.0;
                worst = std::max(worst, std::abs(first[at(n, ik, axis)] - fd));
                largest_change = std::max(largest_change, std::abs(fd));
                ++compared;
            }
        EXPECT_GT(compared, 50);
        EXPECT_GT(largest_change, 0.1);
        EXPECT_LT(worst, 1e-3 * largest_change) << worst << " " << largest_change;
    }
}
// A body-centred cubic crystal of one atom (pass `one`, at q = H =
// (1, 0, 0) 2 pi / a) and its simple cubic cell of two atoms at the corner
// and the centre (pass `two`, at q = 0), both in run task `mode`.
struct FoldedCrystal {
    struct Pass {
        std::unique_ptr<TwoAtomCell> cell;
        kmesh::QTables q;
        lrt_kernel::CoefficientTables tables;
        phonon_ptb::PhononPassSteps steps;
        std::shared_ptr<PhononPairWork> w;
    };
    Pass one, two;

    FoldedCrystal(int mode, const std::string& tag) {
        const lattice::Mat3 bcc{lattice::Vec3{-0.5, 0.5, 0.5}, lattice::Vec3{0.5, -0.5, 0.5}, lattice::Vec3{0.5, 0.5, -0.5}};
        const lattice::Mat3 sc{lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
        one.cell = std::make_unique<TwoAtomCell>(bcc, std::vector<lattice::Vec3>{{0, 0, 0}}, 4, tag + "1");
        two.cell = std::make_unique<TwoAtomCell>(sc, std::vector<lattice::Vec3>{{0, 0, 0}, {0.5, 0.5, 0.5}}, 2, tag + "2");
        for (auto [p, q] : {std::pair{&one, lattice::Vec3{1, 0, 0}}, {&two, lattice::Vec3{0, 0, 0}}}) {
            bandmode::ResponseWeightsInput r = p->cell->weights_input();
            r.q = q;
            p->tables = p->cell->coefficient_tables(r, p->q, mode);
            p->w = bind_phonon_pass(p->cell->binding(p->tables, mode), p->steps);
        }
    }

    // The one-atom pass's pair (k, k + H) with k the two-atom pass's point K,
    // and the pair (k + H, k): k - K is a vector of the body-centred
    // reciprocal lattice, integers (units of 2 pi / a) of even sum.  Zeros
    // when K has no such point.
    std::pair<int, int> pairs_at(int K) const {
        const lrt_kernel::Vec3& kv = two.tables.kpt.at(0).at(static_cast<std::size_t>(K - 1));
        for (int ik = 1; ik <= one.tables.nkpt.at(0); ++ik) {
            const lrt_kernel::Vec3& k = one.tables.kpt.at(0).at(static_cast<std::size_t>(ik - 1));
            bool lattice_vector = true;
            int sum = 0;
            for (std::size_t x = 0; x < 3; ++x) {
                const double d = k[x] - kv[x];
                lattice_vector = lattice_vector && std::abs(d - std::round(d)) <= 1e-9;
                sum += static_cast<int>(std::lround(d));
            }
            if (lattice_vector && sum % 2 == 0) return {ik, one.tables.kq(one.tables.kq_index, ik, one.tables.star_op.at(0), 1)};
        }
        return {0, 0};
    }
};

// Folding.  A body-centred cubic crystal of one atom is the simple cubic
// crystal of two atoms, at the corner and at the centre.  Moving the atoms
// of the first by u exp(i q.R) at q = H = (1, 0, 0) 2 pi / a moves the
// corner atoms by u and the centre atoms by -u: in the simple cubic cell a
// displacement at q = 0, of atom 1 by u and of atom 2 by -u.  Both cells
// span one variational space, and the states of the simple cubic cell at K
// are those of the body-centred cell at k = K and at k + H.  So for every
// component mu the moving basis's matrices of the two-atom cell at K,
// A_mu(1) - A_mu(2) over all its states, have the squared norm of the
// one-atom pass's matrices of the pairs (k + H, k) and (k, k + H) together;
// a norm over all states does not depend on how degenerate states mix.
// (With each coefficient set given the structure constants of its own
// point, the tails' terms of the moving basis vanish in a cell of one atom
// at every q, and at H the norms differed from the two-atom cell's by up to
// 12 times their size.)
TEST(PhononPassBinding, MovingBasisOfABodyCentredCrystalAtHIsThatOfItsSimpleCubicCellAtGamma) {
    FoldedCrystal f(1, "h");
    FoldedCrystal::Pass &p1 = f.one, &p2 = f.two;
    const int nk1 = p1.tables.nkpt.at(0), nk2 = p2.tables.nkpt.at(0);
    const int nb1 = p1.tables.nb_total.at(0) + p1.tables.nb_h.at(0), nb2 = p2.tables.nb_total.at(0) + p2.tables.nb_h.at(0);
    ASSERT_EQ(nb2, 2 * nb1);
    // The squared norms of the moving basis's matrices dV, dO by component
    // (mu + 1) and the band energies, per point of each pass.
    struct Point {
        std::array<double, 3> dv{}, dov{};
        std::vector<double> e;
    };
    std::vector<Point> at1(static_cast<std::size_t>(nk1)), at2(static_cast<std::size_t>(nk2));
    const auto run = run_until_stop([&] {
        for (FoldedCrystal::Pass* p : {&p1, &p2}) {
            const bool pair = p == &p2;
            const bands::BandTable e = p->cell->work->panel1_bands();
            p->steps.panel_parameters(1);
            for (int ik = 1; ik <= p->tables.nkpt.at(0); ++ik) {
                Point& pt = (pair ? at2 : at1)[static_cast<std::size_t>(ik - 1)];
                p->steps.coefficients(ik, 1, 1);
                for (int n = 1; n <= (pair ? nb2 : nb1); ++n) pt.e.push_back(e(n, ik));
                for (int mu = -1; mu <= 1; ++mu) {
                    p->steps.kernel(mu, 1, ik, 1, 1);
                    if (pair) p->steps.kernel(mu, 2, ik, 1, 1);
                    const std::size_t s1 = PhononPairWork::slot(mu, 1), s2 = PhononPairWork::slot(mu, 2);
                    const lrt_kernel::PairMatrix& v1 = p->w->dvmat_ph[s1];
                    const lrt_kernel::PairMatrix& o1 = p->w->dovmat_ph[s1];
                    for (int c = 1; c <= v1.size(); ++c)
                        for (int r = 1; r <= v1.size(); ++r) {
                            const cplx v = pair ? v1(r, c) - p->w->dvmat_ph[s2](r, c) : v1(r, c);
                            const cplx o = pair ? o1(r, c) - p->w->dovmat_ph[s2](r, c) : o1(r, c);
                            pt.dv[static_cast<std::size_t>(mu + 1)] += std::norm(v);
                            pt.dov[static_cast<std::size_t>(mu + 1)] += std::norm(o);
                        }
                }
            }
            p->steps.close_panel_files(1);
        }
    });
    ASSERT_FALSE(run.stopped) << run.message << run.printed;

    double worst_e = 0.0, worst = 0.0, smallest = 1e300;
    for (int K = 1; K <= nk2; ++K) {
        const auto [j, jq] = f.pairs_at(K);
        ASSERT_GT(j, 0) << "K " << K;
        const Point &a = at1[static_cast<std::size_t>(j - 1)], &b = at1[static_cast<std::size_t>(jq - 1)];
        const Point& c = at2[static_cast<std::size_t>(K - 1)];
        // The folded bands: those of k and k + H together.
        std::vector<double> folded = a.e;
        folded.insert(folded.end(), b.e.begin(), b.e.end());
        std::sort(folded.begin(), folded.end());
        for (int n = 0; n < nb2; ++n)
            worst_e = std::max(worst_e, std::abs(folded[static_cast<std::size_t>(n)] - c.e[static_cast<std::size_t>(n)]));
        for (std::size_t m = 0; m < 3; ++m) {
            const double v = a.dv[m] + b.dv[m], o = a.dov[m] + b.dov[m];
            smallest = std::min({smallest, c.dv[m], c.dov[m]});
            worst = std::max({worst, std::abs(v - c.dv[m]) / c.dv[m], std::abs(o - c.dov[m]) / c.dov[m]});
        }
    }
    EXPECT_LT(worst_e, 1e-8);
    EXPECT_GT(smallest, 1e-3);
    EXPECT_LT(worst, 1e-8);
}

// The same folding for the second-order site terms (component 1 of the
// second-order expectation values, for the states at k and at k + q): at
// every K the two-atom cell's traces over its states, with the pattern
// (u, -u) of the atoms on both displacements, are the one-atom cell's
// traces over the states at k and at k + H of the pair (k, k + H), for
// every pair of components; and that pair's terms of the states at k + H are
// those the pair (k + H, k) gives its states at k + H.
TEST(PhononPassBinding, SecondOrderSiteTermsOfABodyCentredCrystalAtHAreThoseOfItsSimpleCubicCellAtGamma) {
    FoldedCrystal f(4, "g");
    // Per point of each pass: the traces over the states of hk, ok, hkq and
    // okq (component 1) for (m1 + 1) + 3 (m2 + 1), the atoms' pattern (+1, -1)
    // on both displacements.
    using Traces = std::array<std::array<cplx, 9>, 4>;
    std::vector<Traces> one, two;
    const auto run = run_until_stop([&] {
        for (auto [p, out] : {std::pair{&f.one, &one}, {&f.two, &two}}) {
            const int natom = p == &f.two ? 2 : 1;
            const phonon_ptb::BandTermSource src =
                dynmat_band_source(p->w, std::vector<int>(static_cast<std::size_t>(3 * natom), 1), 0.01);
            p->steps.panel_parameters(1);
            const int nst = p->tables.nb_filled.at(0);
            ASSERT_EQ(nst, 9 * natom);  // every band: the traces take them all
            for (int ik = 1; ik <= p->tables.nkpt.at(0); ++ik) {
                p->steps.coefficients(ik, 1, 1);
                responsesums::SecondOrderTerms d2;
                d2.resize(natom, src.nstates);
                src.site_terms(ik, 1, 1, d2);
                Traces t{};
                std::size_t v = 0;
                for (const auto* x : {&d2.hk, &d2.ok, &d2.hkq, &d2.okq}) {
                    for (int m1 = -1; m1 <= 1; ++m1)
                        for (int m2 = -1; m2 <= 1; ++m2)
                            for (int a1 = 1; a1 <= natom; ++a1)
                                for (int a2 = 1; a2 <= natom; ++a2)
                                    for (int n = 1; n <= nst; ++n)
                                        t[v][static_cast<std::size_t>((m1 + 1) + 3 * (m2 + 1))] +=
                                            (a1 == a2 ? 1.0 : -1.0) * (*x)[d2.index(m1, a1, m2, a2, n, 1)];
                    ++v;
                }
                out->push_back(t);
            }
            p->steps.close_panel_files(1);
        }
    });
    ASSERT_FALSE(run.stopped) << run.message << run.printed;
    double worst = 0.0, scale = 0.0;
    for (int K = 1; K <= f.two.tables.nkpt.at(0); ++K) {
        const auto [j, jq] = f.pairs_at(K);
        ASSERT_GT(j, 0) << "K " << K;
        const Traces &a = one[static_cast<std::size_t>(j - 1)], &b = one[static_cast<std::size_t>(jq - 1)];
        const Traces& c = two[static_cast<std::size_t>(K - 1)];
        // hk, ok, hkq, okq: 0, 1, 2, 3; the other point's array is v ^ 2.
        for (std::size_t v = 0; v < 4; ++v)
            for (std::size_t m = 0; m < 9; ++m) {
                scale = std::max(scale, std::abs(c[v][m]));
                worst = std::max({worst, std::abs(a[v][m] + a[v ^ 2u][m] - c[v][m]), std::abs(a[v ^ 2u][m] - b[v][m])});
            }
    }
    EXPECT_GT(scale, 0.1);
    EXPECT_LT(worst, 1e-8 * scale) << worst << " of " << scale;
}

// The dynmat pieces of a pair.  At q = 0 moving both atoms alike is a
// translation of the crystal: the first-order coefficient tables of the
// pair, summed over the displaced atoms, vanish for the states at k (dc2)
// and at k + q (dc1), as the moving basis's matrices do; the tails the band
// pass stored are the expansions of its heads.  The first-order matrices
// the band sums read hold the kernel's matrices of the selected
// perturbations and zero for the others, also where the kernel formed an
// unselected one earlier at the pair.
TEST(PhononPassBinding, DynmatPairTermsOfATranslationVanish) {
    TwoAtomCell cell({0, 0, 0}, 2, "d");
    bandmode::ResponseWeightsInput r = cell.weights_input();
    kmesh::QTables q;
    lrt_kernel::CoefficientTables tables = cell.coefficient_tables(r, q, 4);
    PhononPassBinding b = cell.binding(tables, 4);
    phonon_ptb::PhononPassSteps steps;
    const std::shared_ptr<PhononPairWork> w = bind_phonon_pass(b, steps);
    const int nk = tables.nkpt.at(0);
    double single = 0.0, rigid = 0.0, selected = 0.0, unselected = 0.0;
    const std::vector<int> task{1, 0, 1, 1, 1, 1};  // (mu = 0, atom 1) not selected
    const auto run = run_until_stop([&] {
        steps.panel_parameters(1);
        for (int ik = 1; ik <= nk; ++ik) {
            steps.coefficients(ik, 1, 1);
            const responsesums::DisplacedCoefficients &dc1 = w->dc1, &dc2 = w->dc2;
            ASSERT_EQ(dc1.natom, 2);
            ASSERT_EQ(dc2.v.size(), dc1.v.size());
            const int nst = dc1.nstates;
            for (int n = 1; n <= nst; ++n)
                for (int x = 1; x <= dc1.ncomp; ++x)
                    for (int mu = -1; mu <= 1; ++mu)
                        for (int t = 1; t <= 2; ++t)
                            for (int L = 1; L <= 16; ++L)
                                for (const auto* dc : {&dc1, &dc2}) {
                                    single = std::max(single, std::abs((*dc)(L, t, 1, mu, 2, x, n)));
                                    rigid = std::max(rigid, std::abs((*dc)(L, t, 1, mu, 1, x, n) + (*dc)(L, t, 1, mu, 2, x, n)));
                                }
            for (int a = 1; a <= 2; ++a)
                for (int mu = -1; mu <= 1; ++mu) steps.kernel(mu, a, ik, 1, 1);
            responsesums::FirstOrderMatrices m;
            w->first_order_matrices(task, m);
            for (int a = 1; a <= 2; ++a)
                for (int mu = -1; mu <= 1; ++mu) {
                    const lrt_kernel::PairMatrix& dv = w->dvmat[PhononPairWork::slot(mu, a)];
                    const lrt_kernel::PairMatrix& dov = w->dovmat[PhononPairWork::slot(mu, a)];
                    ASSERT_EQ(m.n, dv.size());
                    const bool on = task[PhononPairWork::slot(mu, a)] > 0;
                    for (int c = 1; c <= m.n; ++c)
                        for (int rr = 1; rr <= m.n; ++rr) {
                            const cplx h = m.delh[m.index(rr, c, mu, a)], o = m.delo[m.index(rr, c, mu, a)];
                            if (on)
                                selected = std::max({selected, std::abs(h - dv(rr, c)), std::abs(o - dov(rr, c))});
                            else
                                unselected = std::max({unselected, std::abs(h), std::abs(o)});
                        }
                }
        }
        steps.close_panel_files(1);
    });
    ASSERT_FALSE(run.stopped) << run.message << run.printed;
    EXPECT_GT(single, 0.1);
    EXPECT_LT(rigid, 1e-8 * single) << rigid << " " << single;
    EXPECT_EQ(selected, 0.0);
    EXPECT_EQ(unselected, 0.0);
}

// The band-term source of a dynmat pass on the two-atom cell at q = 0.
// Moving both atoms alike is a translation: the second-order site terms
// (component 1) sum to zero over the first displaced atom, and the sphere
// terms (component 2), linear in the second displacement's first-order
// coefficients, sum to zero over the second, whatever the first-order
// potential (constant in both spheres, or none); one atom's terms alone set
// the scale.  Without a first-order potential the kernel's matrices are the
// moving basis's, which sum to zero over the atoms, so the band sums'
// first-order terms (kinds 4 to 8 of DBAND) sum to zero over either atom,
// kind 2 over either and kind 1 over the first.  With it, kind 2 of DBAND
// takes the potential's share in the element of the derivative's
// displacement as the first: it sums to zero over the first atom.
TEST(PhononPassBinding, DynmatBandSourceKeepsTheTranslationRulesAtGamma) {
  for (const cplx c0 : {cplx(0.04, 0.015), cplx()}) {
    SCOPED_TRACE(c0 == cplx() ? "no potential" : "constant potential");
    TwoAtomCell cell({0, 0, 0}, 2, "s");
    bandmode::ResponseWeightsInput r = cell.weights_input();
    r.broad = 0.01;
    kmesh::QTables q;
    lrt_kernel::CoefficientTables tables = cell.coefficient_tables(r, q, 4);
    namespace fs = std::filesystem;
    const fs::path dir = engine::testing::unique_temp_path("phonon_dynmat_source");
    const fs::path wgt = cell.weights_file(r, q, dir);
    ASSERT_FALSE(wgt.empty());
    ConstantSpherePotentialSums potential(cell, tables, dir, wgt, r.broad, c0);

    PhononPassBinding b = cell.binding(tables, 4);
    b.potential_sums = potential.source();
    DynmatBandTermsRun dyn(b, r.broad);
    phonon_ptb::PhononPassSteps& steps = dyn.steps;
    phonon_ptb::DynamicalBandTerms& terms = dyn.terms;

    double scale1 = 0.0, rule1 = 0.0, scale2 = 0.0, rule2 = 0.0;
    const auto run = run_until_stop([&] {
        run_dynmat_pair_steps(steps, tables.nkpt.at(0), [&](int) {
            const responsesums::SecondOrderTerms& d2 = terms.second_order();
            for (const auto* v : {&d2.hk, &d2.ok, &d2.hkq, &d2.okq})
                for (int n = 1; n <= tables.nb_filled.at(0); ++n)
                    for (int m1 = -1; m1 <= 1; ++m1)
                        for (int m2 = -1; m2 <= 1; ++m2)
                            for (int x = 1; x <= 2; ++x) {
                                // component 1 over the first atom, component 2 over the second
                                const cplx a1 = (*v)[d2.index(m1, 1, m2, x, n, 1)], b1 = (*v)[d2.index(m1, 2, m2, x, n, 1)];
                                const cplx a2 = (*v)[d2.index(m1, x, m2, 1, n, 2)], b2 = (*v)[d2.index(m1, x, m2, 2, n, 2)];
                                scale1 = std::max(scale1, std::abs(a1));
                                rule1 = std::max(rule1, std::abs(a1 + b1));
                                scale2 = std::max(scale2, std::abs(a2));
                                rule2 = std::max(rule2, std::abs(a2 + b2));
                            }
        });
    });
    ASSERT_FALSE(run.stopped) << run.message << run.printed;
    EXPECT_GT(scale1, 1e-2);
    EXPECT_GT(scale2, 1e-3);
    EXPECT_LT(rule1, 1e-8 * scale1) << rule1 << " " << scale1;
    EXPECT_LT(rule2, 1e-8 * scale2) << rule2 << " " << scale2;
    responsesums::DynamicalSums& d = terms.dband().at(0);
    std::array<double, 9> scale{}, over1{}, over2{};
    for (int k = 1; k <= 8; ++k)
        for (int m1 = -1; m1 <= 1; ++m1)
            for (int m2 = -1; m2 <= 1; ++m2)
                for (int x = 1; x <= 2; ++x) {
                    const auto u = static_cast<std::size_t>(k);
                    scale[u] = std::max({scale[u], std::abs(d.at(m1, x, m2, 1, k)), std::abs(d.at(m1, 1, m2, x, k))});
                    over1[u] = std::max(over1[u], std::abs(d.at(m1, 1, m2, x, k) + d.at(m1, 2, m2, x, k)));
                    over2[u] = std::max(over2[u], std::abs(d.at(m1, x, m2, 1, k) + d.at(m1, x, m2, 2, k)));
                }
    EXPECT_GT(scale[4], 1e-3);
    EXPECT_LT(over1[1], 1e-8 * scale[1]);
    EXPECT_LT(over1[2], 1e-8 * scale[2]);
    if (c0 == cplx())
        EXPECT_LT(over2[2], 1e-8 * scale[2]);
    else
        EXPECT_GT(over2[2], 1e-2 * scale[2]);
    if (c0 == cplx())
        for (int k = 4; k <= 8; ++k) {
            const auto u = static_cast<std::size_t>(k);
            EXPECT_LE(over1[u], 1e-8 * scale[4]) << "kind " << k;
            EXPECT_LE(over2[u], 1e-8 * scale[4]) << "kind " << k;
        }
    else {
        // The first displacement's factor is the moving basis's alone: moved
        // together the atoms leave it zero whatever the first-order
        // potential, which only the second displacement's factor carries.
        for (int k = 4; k <= 8; ++k) EXPECT_LE(over1[static_cast<std::size_t>(k)], 1e-8 * scale[4]) << "kind " << k;
        EXPECT_GT(over2[4], 1e-3 * scale[4]);
    }
    // The cell's group of q is the identity alone: the average before the
    // DynMat step keeps every kind and makes kind 10 the sum of 1 to 6.
    const responsesums::DynamicalSums kept = d;
    phonons::PerturbationTable ptb;
    ptb.natom = 2;
    ptb.iterations.assign(6, 1);
    const auto sym = run_until_stop([&] { symmetrise_band_sums(cell.group, q, ptb, terms.dband()); });
    ASSERT_FALSE(sym.stopped) << sym.message;
    responsesums::DynamicalSums k0 = kept;
    for (int m1 = -1; m1 <= 1; ++m1)
        for (int m2 = -1; m2 <= 1; ++m2)
            for (int x = 1; x <= 2; ++x)
                for (int y = 1; y <= 2; ++y) {
                    cplx total;
                    for (int k = 1; k <= 9; ++k) {
                        EXPECT_EQ(d.at(m1, x, m2, y, k), k0.at(m1, x, m2, y, k)) << "kind " << k;
                        if (k <= 6) total += k0.at(m1, x, m2, y, k);
                    }
                    EXPECT_LE(std::abs(d.at(m1, x, m2, y, 10) - total), 1e-14 * scale[4]);
                }
    fs::remove_all(dir);
  }
}

// A real potential, V(-G) = conj V(G), on the 19 waves of CubicPlaneWaves:
// waves 1..6 are -x, -y, -z, z, y, x, then the twelve of length squared 2.
std::vector<cplx> real_potential(cplx v0, cplx vx, cplx vy, cplx vz, cplx v2) {
    std::vector<cplx> v(19);
    v[0] = v0;
    const cplx vg[] = {vx, vy, vz};
    for (int i = 0; i < 3; ++i) {
        v[static_cast<std::size_t>(1 + i)] = vg[i];
        v[static_cast<std::size_t>(6 - i)] = std::conj(vg[i]);
    }
    // (+-1, +-1, 0) and its partners: wave 7 + i and 18 - i are opposite.
    for (int i = 0; i < 6; ++i) {
        const cplx w = v2 * std::polar(1.0, 0.4 * i) * (1.0 + 0.15 * i);
        v[static_cast<std::size_t>(7 + i)] = w;
        v[static_cast<std::size_t>(18 - i)] = std::conj(w);
    }
    return v;
}

// One case of the curvature check below: the two-atom cell with VTH_PW
// `vth` (empty: no plane waves).  `tolerance` bounds the band terms'
// distance from the curvature and `imaginary` their imaginary part, both
// relative to the curvature; a case with plane waves must show at least
// `share` of interstitial terms: of the curvature in kind 3 on some axis,
// and of the largest diagonal element in the first factor's interstitial
// matrices.
struct CurvatureCase {
    const char* name;
    std::vector<cplx> vth;
    double tolerance, imaginary, share;
    int ngt = -1;  // the Taylor key on, the last wave inside its sphere (below 0: off)
    CellBasis basis{};
    int most = 0;  // the occupied bands at most (0: below the widest gap of all)
    double apart = 0.05;  // the least distance (Ry) of a state whose first-order change is compared
};

// The bands below the widest gap between band n and n + 1 over the whole
// mesh (n at most `most`, if given), the level in the middle of that gap, and their band energy
// 2/nk sum_k sum_{n <= nocc} e_n(k) (two spins).
struct OccupiedBands {
    int nk = 0, nocc = 0;
    double gap = 0.0, ef = 0.0;
    double band_energy(const bands::BandTable& e) const {
        double sum = 0.0;
        for (int ik = 1; ik <= nk; ++ik)
            for (int n = 1; n <= nocc; ++n) sum += e(n, ik);
        return 2.0 * sum / nk;
    }
};

OccupiedBands occupied_bands(const bands::BandTable& e0, int nk, int nb, int most = 0) {
    OccupiedBands o;
    o.nk = nk;
    for (int n = 1; n < (most > 0 ? std::min(most + 1, nb) : nb); ++n) {
        double top = -1e9, bottom = 1e9;
        for (int ik = 1; ik <= nk; ++ik) {
            top = std::max(top, e0(n, ik));
            bottom = std::min(bottom, e0(n + 1, ik));
        }
        if (bottom - top > o.gap) {
            o.gap = bottom - top;
            o.nocc = n;
            o.ef = 0.5 * (top + bottom);
        }
    }
    return o;
}

void check_curvature(const CurvatureCase& c) {
    constexpr double h = 0.004;
    const std::span<const cplx> vth = c.vth;
    const bool taylor = c.ngt >= 0;
    TwoAtomCell cell({0, 0, 0}, 2, "c", vth, c.ngt, c.basis);
    const bands::BandTable e0 = cell.work->panel1_bands();
    const int nk = cell.work->points_per_panel().at(0), nb = cell.work->nband(1);
    const OccupiedBands occupied = occupied_bands(e0, nk, nb, c.most);
    ASSERT_GT(occupied.gap, 0.02);
    const int nocc = occupied.nocc;
    const double ef = occupied.ef;
    auto band_energy = [&](const bands::BandTable& e) { return occupied.band_energy(e); };
    const double e00 = band_energy(e0);

    bandmode::ResponseWeightsInput r = cell.weights_input();
    r.broad = 0.01;
    kmesh::QTables q;
    lrt_kernel::CoefficientTables tables = cell.coefficient_tables(r, q, 4);
    tables.nb_empty = tables.nb_filled = {nocc + 1};
    namespace fs = std::filesystem;
    const fs::path dir = engine::testing::unique_temp_path("phonon_dynmat_curvature");
    fs::create_directories(dir);
    const fs::path wgt = dir / "weights";
    const auto chi = run_until_stop([&] { bandmode::response_weights(r, *cell.work, q, ef, nocc + 1, nocc + 1, wgt); });
    ASSERT_FALSE(chi.stopped) << chi.message;
    ConstantSpherePotentialSums potential(cell, tables, dir, wgt, r.broad, cplx());
    potential.pi.first_band = potential.pi.last_band = nocc + 1;
    PhononPassBinding b = cell.binding(tables, 4);
    // With the Taylor key the pass sums the pairs' Fourier sums itself and
    // the sums read the panel's interstitial parameters over VTH.
    auto fourier = std::make_shared<std::unique_ptr<responsesums::ScratchRecords>>();
    lrt_setup::TailSumInputs tails;
    std::unique_ptr<responsesums::ScratchRecords> iupin;
    if (taylor) {
        const bandmode::PlaneWaveSetup& waves = cell.waves->setup;
        const int ngm = std::min(waves.nghan(), waves.ngtei());
        b.fourier = fourier;
        b.ng = ngm;
        for (const auto& t : cell.geometry.TAU) b.positions.push_back({t[0], t[1], t[2]});
        b.fourier_path = dir / "fourier";
        tails = bandmode::response_tail_inputs(*cell.work, waves, 1);
        phonons::InterstitialParameterInput ip;
        ip.tails = &tails;
        ip.q = {0.0, 0.0, 0.0};
        ip.alat = kCubic;
        ip.mode = 4;
        ip.taylor = true;
        ip.potential = [&cell](int, int) { return std::span<const cplx>(cell.vint); };
        iupin = phonons::RINTPAR(ip, dir / "iupin", nullptr, [](const std::string&) {});
        const std::size_t nbas = tails.orbitals.size(), columns = static_cast<std::size_t>(ngm + 1);
        potential.pi.read_phonon = [&iupin](long long rec, std::span<cplx> values) { iupin->read(rec, values); };
        potential.pi.moving_basis = [fourier, nbas, columns](int n) {
            return moving_basis_record(fourier->get(), nbas, columns, n);
        };
    }
    b.potential_sums = potential.source();
    // The first-order changes of the states' energies along x, y and z from
    // the diagonal of the first factor's matrices (the moving basis's,
    // sphere and interstitial): d/dz = d_0, d/dx = (d_-1 - d_+1) / sqrt 2,
    // d/dy = i (d_-1 + d_+1) / sqrt 2; and the largest diagonal element of
    // their interstitial part.
    std::vector<cplx> first(static_cast<std::size_t>(3 * nb * nk));
    auto at = [&](int n, int ik, int axis) { return static_cast<std::size_t>((n - 1) + nb * ((ik - 1) + nk * axis)); };
    double diagonal = 0.0, interstitial = 0.0;
    std::shared_ptr<PhononPairWork> work;
    auto record_first_order = [&](int ik) {
        std::array<std::vector<cplx>, 3> by_mu;
        for (int mu = -1; mu <= 1; ++mu) {
            const std::size_t sl = PhononPairWork::slot(mu, 2);
            const lrt_kernel::PairMatrix& dv = work->dvmat_basis.at(sl);
            const lrt_kernel::PairMatrix& dov = work->dovmat.at(sl);
            const lrt_kernel::PairMatrix& sphere = work->dvmat_ph.at(sl);
            for (int n = 1; n <= nb; ++n) {
                by_mu[static_cast<std::size_t>(mu + 1)].push_back(dv(n, n) - e0(n, ik) * dov(n, n));
                diagonal = std::max(diagonal, std::abs(dv(n, n)));
                interstitial = std::max(interstitial, std::abs(dv(n, n) - sphere(n, n)));
            }
        }
        const double r2 = 1.0 / std::sqrt(2.0);
        for (int n = 1; n <= nb; ++n) {
            const auto u = static_cast<std::size_t>(n - 1);
            first[at(n, ik, 0)] = (by_mu[0][u] - by_mu[2][u]) * r2;
            first[at(n, ik, 1)] = cplx(0.0, 1.0) * (by_mu[0][u] + by_mu[2][u]) * r2;
            first[at(n, ik, 2)] = by_mu[1][u];
        }
    };
    responsesums::DynamicalSums d;
    if (!taylor) {
        DynmatBandTermsRun dyn(b, r.broad, cell.vint);
        work = dyn.work;
        const auto run = run_until_stop([&] { run_dynmat_pair_steps(dyn.steps, nk, record_first_order); });
        ASSERT_FALSE(run.stopped) << run.message << run.printed;
        d = dyn.terms.dband().at(0);
    } else {
        // The whole pass with its Taylor second pass, as the driver runs it.
        phonon_ptb::PhononPassSteps steps;
        work = bind_phonon_pass(b, steps);
        DynmatBandTerms holder;
        const std::vector<int> task(6, 1);
        phonons::PerturbationTable ptb;
        ptb.natom = 2;
        ptb.iterations = task;
        DynmatPassTermsInput t;
        t.work = work;
        t.task = task;
        t.poles = r.broad;
        t.vint = cell.vint;
        t.group = &cell.group;
        t.q = &q;
        t.ptbtask = &ptb;
        t.taylor = true;
        t.taylor_files.parameters = [&iupin](int) { return iupin.get(); };
        t.taylor_files.fourier_sums = [fourier](int) { return fourier->get(); };
        t.taylor_files.gradient_file = dir / "gradients";
        t.taylor_files.second_file = dir / "second";
        holder.bind(t, steps);
        const auto sums = steps.band_sums;
        steps.band_sums = [&, sums](int j, int st, int p) {
            record_first_order(j);
            sums(j, st, p);
        };
        phonon_ptb::PhononPassShape sh;
        sh.LRTMODE = phonon_ptb::kModeDynmat;
        sh.natom = 2;
        sh.TASK = task;
        sh.nkpan = {tables.nkpt.at(0)};
        sh.NSTARQ = q.NSTAR;
        sh.KQSEL = [&q](int cl, int j) { return q.kstar(cl, j); };
        sh.constants_flag = -1;
        sh.taylor = true;
        const auto run = run_until_stop([&] {
            phonon_ptb::PHN_DELBND(sh, steps);
            d = holder.sums()[0];
        });
        ASSERT_FALSE(run.stopped) << run.message << run.printed;
    }
    if (vth.empty())
        EXPECT_EQ(interstitial, 0.0);
    else
        EXPECT_GT(interstitial, c.share * diagonal) << interstitial << " of " << diagonal;
    // Kinds from..to of atoms a1 and a2, Cartesian axis `axis` (0, 1, 2: x,
    // y, z) of both displacements, from the spherical components (m1, m2).
    auto cartesian = [&](int axis, int a1, int a2, int from, int to) {
        auto band = [&](int m1, int m2) {
            cplx s;
            for (int k = from; k <= to; ++k) s += d.at(m1, a1, m2, a2, k);
            return s;
        };
        const double c2 = 0.5;  // 0.70710678118655^2
        if (axis == 2) return band(0, 0);
        if (axis == 0) return c2 * (band(-1, -1) - band(-1, 1) - band(1, -1) + band(1, 1));
        return -c2 * (band(-1, -1) + band(-1, 1) + band(1, -1) + band(1, 1));
    };
    auto z = [&](int from, int to) { return cartesian(2, 2, 2, from, to); };
    auto x = [&](int from, int to) { return cartesian(0, 2, 2, from, to); };
    auto y = [&](int from, int to) { return cartesian(1, 2, 2, from, to); };
    struct Axis {
        const char* name;
        int index;  // 0, 1, 2: x, y, z
        cplx terms, kind3;
    };
    const Axis axes[] = {
        {"z", 2, z(1, 6), z(3, 3)},
        {"x", 0, x(1, 6), x(3, 3)},
        {"y", 1, y(1, 6), y(3, 3)},
    };
    double kind3 = 0.0;
    for (const Axis& axis : axes) {
        SCOPED_TRACE(axis.name);
        lattice::Vec3 e{0, 0, 0};
        e[static_cast<std::size_t>(axis.index)] = 1.0;
        // The band tables read the cells' passes, which they must outlive.
        auto moved = [&](double t, const std::string& tag) {
            return std::make_unique<TwoAtomCell>(lattice::Vec3{t * e[0], t * e[1], t * e[2]}, 2, tag + axis.name, vth,
                                                 c.ngt, c.basis);
        };
        const auto cp = moved(h, "cp"), cm = moved(-h, "cm"), cp2 = moved(h / 2, "cq"), cm2 = moved(-h / 2, "cn");
        const bands::BandTable ep = cp->work->panel1_bands(), em = cm->work->panel1_bands(),
                               ep2 = cp2->work->panel1_bands(), em2 = cm2->work->panel1_bands();
        const double u = h * kCubic;
        const double full = (band_energy(ep) + band_energy(em) - 2.0 * e00) / (u * u);
        const double half = (band_energy(ep2) + band_energy(em2) - 2.0 * e00) / (u * u / 4.0);
        const double curvature = (4.0 * half - full) / 3.0;
        EXPECT_GT(std::abs(curvature), 1.0);
        EXPECT_LT(std::abs(axis.terms.imag()), c.imaginary * std::abs(curvature));
        EXPECT_NEAR(axis.terms.real(), curvature, c.tolerance * std::abs(curvature));
        kind3 = std::max(kind3, std::abs(axis.kind3) / std::abs(curvature));
        // Each state's first-order change against its extrapolated central
        // differences (states within 0.05 Ry of a neighbour left out).
        double worst = 0.0, largest_change = 0.0;
        int compared = 0;
        for (int ik = 1; ik <= nk; ++ik)
            for (int n = 1; n <= nb; ++n) {
                const double g =
                    std::min(n > 1 ? e0(n, ik) - e0(n - 1, ik) : 1.0, n < nb ? e0(n + 1, ik) - e0(n, ik) : 1.0);
                if (g < c.apart) continue;
                const double fd1 = (ep(n, ik) - em(n, ik)) / (2.0 * u), fd2 = (ep2(n, ik) - em2(n, ik)) / u;
                const double fd = (4.0 * fd2 - fd1) / 3.0;
                worst = std::max(worst, std::abs(first[at(n, ik, axis.index)] - fd));
                largest_change = std::max(largest_change, std::abs(fd));
                ++compared;
            }
        EXPECT_GE(compared, 8);
        EXPECT_GT(largest_change, 0.1);
        EXPECT_LT(worst, 1e-3 * largest_change) << worst << " " << largest_change;
    }
    if (vth.empty())
        EXPECT_EQ(kind3, 0.0);
    else
        EXPECT_GT(kind3, c.share);
    // The block of the two atoms: the mixed derivative along each axis,
    // both atoms moved by +-h (and +-h/2), extrapolated.  A VTH off G = 0
    // does not move with the atoms, so that this block is not minus atom 2's
    // own (by 5 %), as it is without plane waves or with a constant VTH, the
    // atoms moved together being a translation.
    const bool translation =
        std::all_of(vth.begin() + (vth.empty() ? 0 : 1), vth.end(), [](cplx v) { return v == cplx(); });
    for (const Axis& axis : axes) {
        SCOPED_TRACE(std::string("atoms 1 and 2, ") + axis.name);
        lattice::Vec3 e{0, 0, 0};
        e[static_cast<std::size_t>(axis.index)] = 1.0;
        auto both = [&](double t1, double t2, const std::string& tag) {
            const lattice::Mat3 a{lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
            const TwoAtomCell moved(a,
                                    {lattice::Vec3{t1 * e[0], t1 * e[1], t1 * e[2]},
                                     lattice::Vec3{0.513 + t2 * e[0], 0.493 + t2 * e[1], 0.521 + t2 * e[2]}},
                                    2, tag + axis.name, vth, c.ngt, false, 0.0, c.basis);
            return band_energy(moved.work->panel1_bands());
        };
        const double u = h * kCubic, g = h / 2;
        const double full = (both(h, h, "pp") - both(h, -h, "pm") - both(-h, h, "mp") + both(-h, -h, "mm")) / (4 * u * u);
        const double half = (both(g, g, "qq") - both(g, -g, "qn") - both(-g, g, "nq") + both(-g, -g, "nn")) / (u * u);
        const double mixed = (4.0 * half - full) / 3.0;
        const cplx t12 = cartesian(axis.index, 1, 2, 1, 6), t21 = cartesian(axis.index, 2, 1, 1, 6);
        EXPECT_GT(std::abs(mixed), 1.0);
        EXPECT_LE(std::abs(t21 - t12), 1e-10 * std::abs(mixed));
        EXPECT_LT(std::abs(t12.imag()), c.imaginary * std::abs(mixed));
        EXPECT_NEAR(t12.real(), mixed, c.tolerance * std::abs(mixed));
        if (translation) {
            EXPECT_LE(std::abs(t12 + axis.terms), 1e-10 * std::abs(mixed));
        } else {
            EXPECT_GT(std::abs(t12 + axis.terms), 1e-2 * std::abs(mixed));
        }
    }
    fs::remove_all(dir);
}

// The band part of the dynamical matrix at fixed potential is the
// curvature of the band energy.  With the sphere potentials carried along
// by the atoms and no first-order potential, the dynmat pass's band terms
// (kinds 1 to 6) of atom 2's displacement at q = 0 along each axis are the
// second derivative of the sum of the occupied band energies,
// 2/nk sum_k sum_{n <= nocc} e_n(k), with atom 2 moved along that axis:
// central differences at +-h and +-h/2, extrapolated (the two differ by
// 3e-4 of the curvature).  The occupied bands are those below the widest
// gap of the whole mesh (0.046 Ry, above band 6); the window holds the
// first empty band alone, so that every occupied state has its k-point's
// weight.  This checks the moving basis's second-order site and sphere
// terms (kinds 1 and 2) and the pair sums with their overlap terms (kind
// 4) together, on a real band pass, against the band pass's own energies:
// they agree to 0.09 % (z), 0.02 % (x) and 0.06 % (y).  The x and y axes
// take the components m = -1, +1, which the z axis alone never reaches: when
// the sphere terms of the state at k + q took the first displacement's
// coefficients at m1 where its conjugate component -m1 belongs, kind 2 of
// (m1, m2) was the mean of the true (m1, m2) and (m1, -m2), and x came out
// 15 % above the curvature.
//
// With plane waves the band pass is that of the plane-wave method, whose
// interstitial matrices <chi| VTH |chi'> are convolutions of the envelopes'
// plane-wave images with a fixed VTH_PW; moving atom 2 moves its envelopes'
// phases, so the curvature then holds the interstitial moving-basis terms
// too: those of the first-order matrices (the bra and ket terms with the
// ground-state potential) in kind 4 and the second-order interstitial terms
// of kind 3.  A constant VTH reaches only the overlap-like part of those;
// a VTH with components off G = 0, of other sizes along x, y and z, reaches
// the convolutions of m = -1, +1 with the moved phases, and with the atoms'
// block (the mixed derivative of both atoms moved) the terms of the
// interstitial sums between one atom's moved envelopes and the other's.
// Besides, each state's first-order change, from the diagonal of the first
// factor's matrices, must be the central difference of its energy (1e-3 of
// the largest change): without the interstitial moving-basis share, or
// with half of it, it is off by 3 to 13 times that.
TEST(PhononPassBinding, DynmatBandTermsAreTheCurvatureOfTheBandEnergy) {
    // The measured distances (z, x, y): 0.09, 0.02 and 0.06 % without plane
    // waves, 0.09, 0.02 and 0.06 % with a constant VTH; 0.05, 0.01 and
    // 0.06 % with VTH off G = 0, whose interstitial share is 1.7, 2.5 and
    // 1.0 % of the curvature in kind 3 and 3.6 % of the largest diagonal
    // element in the first factor.  The block of the two atoms is as close
    // (minus atom 2's own without a VTH off G = 0, within the same 1 % with
    // it).  With the Taylor key on (7 of the 19 waves inside its
    // sphere) the band pass's Hamiltonian changes (the curvature along x by
    // 1 %), and the terms follow it: 0.05, 0.01 and 0.05 % (z, x, y), the interstitial share 4.5 % of the
    // largest diagonal element.  The first-order changes agree to 1.6e-4
    // of the largest or better in every case.  The terms' imaginary part
    // is rounding (1e-17 of the curvature) in every row, with VTH off G = 0
    // too, whose states are complex away from Gamma.  With f orbitals in the basis (lmaxb 3, their
    // linearisation energy at 0.3 Ry, the expansions to l = 4) the six bands
    // below a gap of 0.025 Ry agree to 0.004, 0.001 and 0.002 %; the f bands
    // crowd the states, so that only those 0.04 Ry from their neighbours
    // are compared to first order.  With a second tail energy (-1.0 Ry)
    // for the s orbitals alone, or for s and p, the terms agree to 0.11,
    // 0.02, 0.08 % and 0.12, 0.02, 0.09 %.  The tails' components beyond
    // the basis l (to lmaxt) enter the sphere projections and the one-centre
    // overlaps of the second-order site terms (kind 1), the latter with the
    // tail-tail overlap alone: left out, as if they had to be basis orbitals
    // of their own tail energy, they lost every tail component of l above
    // the second energy's cut-off, and these two rows were 2.3 to 3.5 % and
    // 4.4 to 4.6 % off.  The heads' interstitial overlap (the energy
    // derivative of the structure constants between heads of one energy)
    // is differentiated twice in kind 1 with the derivative's rows to
    // lmaxb + 2: the second gradient at the basis l takes the rows two l
    // above it (kind 4 of the coupling table).  With the rows to lmaxb + 1
    // alone that term was missing at l = lmaxb, an error with no trace over
    // the three axes (it couples l to l + 2), and the distances were 0.56,
    // 0.12 and 0.39 % without plane waves, 0.17, 0.03 and 0.12 % with the f
    // orbitals, 0.53, 0.12, 0.36 % with the second energy on s; and with
    // VTH off G = 0 the terms had an imaginary part of up to 1.1e-3, 1.8e-3
    // and 5e-4 of the curvature (z, x, y), all of it in kind 1.
    const CurvatureCase cases[] = {
        {"spheres alone", {}, 1e-2, 1e-10, 0.0},
        {"constant VTH", real_potential(0.3, 0, 0, 0, 0), 1e-2, 1e-10, 5e-4},
        {"VTH off G = 0", real_potential(0.3, cplx(0.48, 0.2), cplx(-0.24, 0.36), cplx(0.32, -0.16), cplx(0.2, 0.12)),
         1e-2, 1e-10, 1e-2},
        {"VTH off G = 0, Taylor split", real_potential(0.3, cplx(0.48, 0.2), cplx(-0.24, 0.36), cplx(0.32, -0.16), cplx(0.2, 0.12)),
         1e-2, 1e-10, 1e-2, 6},
        {"f orbitals in the basis", {}, 1e-2, 1e-10, 0.0, -1, {3, {-0.3}, 0.3}, 9, 0.04},
        {"s orbitals of a second tail energy", {}, 1e-2, 1e-10, 0.0, -1, {2, {-0.3, -1.0}, 0.0, 0}, 9},
        {"s and p orbitals of a second tail energy", {}, 1e-2, 1e-10, 0.0, -1, {2, {-0.3, -1.0}, 0.0, 1}, 9},
    };
    for (const CurvatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        check_curvature(c);
    }
}

// The same check with a second tail energy for every basis orbital
// (kappa^2 = -1.0 Ry beside -0.3, as the aluminium set-up runs two): the
// occupied bands either all 18 below the 3 Ry gap to the second energy's
// bands, or the first six (gap 0.076 Ry), or six with the f orbitals in the
// basis besides; and the second energy at -0.6 Ry.  The terms agree to
// 0.16, 0.04 and 0.12 % (z, x, y) with every band below the gap, to 0.14,
// 0.03 and 0.10 % with six, to 0.004, 0.001 and 0.003 % with f orbitals,
// and to 0.14, 0.03 and 0.10 % with the energies 0.3 Ry apart.  Two
// orbitals of one l and two tail energies differ only outside the spheres,
// more nearly alike as the energies come together, and an error of the
// heads' terms is magnified there (leaving out the same term at l = 1
// moves the row of one tail energy by 0.4 %, that of s and p on the second
// energy by 7 %): with the second gradients of the heads'
// interstitial overlap at the basis l (d here) lacking their term from the
// energy derivatives of the structure constants two l above it, these rows
// missed the curvature by 1.9, 0.4 and 1.4 %, 1.8, 0.4 and 1.3 %, 1.7, 0.3
// and 1.2 %, and 15, 3.3 and 11 %, the miss summing to zero over the axes;
// the rows with the second energy on s or s and p alone, whose heads of
// that energy stop below d, were within 0.6 %.
TEST(PhononPassBinding, DynmatBandTermsOfTwoTailEnergiesAreTheCurvatureOfTheBandEnergy) {
    const CurvatureCase cases[] = {
        {"two tail energies, every band below", {}, 1e-2, 1e-10, 0.0, -1, {2, {-0.3, -1.0}}},
        {"two tail energies", {}, 1e-2, 1e-10, 0.0, -1, {2, {-0.3, -1.0}}, 9},
        {"two tail energies, f orbitals in the basis", {}, 1e-2, 1e-10, 0.0, -1, {3, {-0.3, -1.0}, 0.3}, 9},
        {"two tail energies 0.3 Ry apart", {}, 1e-2, 1e-10, 0.0, -1, {2, {-0.3, -0.6}}, 9},
    };
    for (const CurvatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        check_curvature(c);
    }
}

// The structure constants the phonon pass sums for a pair: their energy
// derivatives (with respect to kappa^2 in lattice units) are the central
// differences of the constants themselves in the tail energy, row by row
// up to lmaxb + 2 (l = 4, within the constants' rows to lmaxt + 1), which
// the second gradients of the heads' terms at the basis l take; the band
// pass's rows stop at lmaxb + 1.
TEST(PhononPassBinding, PairConstantsHoldTheEnergyDerivativesTwoLAboveTheBasis) {
    constexpr double e0 = -0.3, h = 1e-4;
    auto constants = [](double e) {
        const TwoAtomCell cell({0, 0, 0}, 2, "sd", {}, -1, CellBasis{2, {e}});
        potpar::StructureConstants s;
        cell.work->point_structure_constants(2, 1, s);
        return s;
    };
    const potpar::StructureConstants c = constants(e0), p = constants(e0 + h), m = constants(e0 - h);
    ASSERT_EQ(c.nrow_skdot, 25);
    double worst = 0.0, top = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int Lp = 0; Lp < 9; ++Lp)
                for (int L = 0; L < 25; ++L) {
                    const cplx fd = (p.sk(L, j, Lp, i, 0) - m.sk(L, j, Lp, i, 0)) / (2.0 * h);
                    const cplx d = c.skdot(L, j, Lp, i, 0) * kCubic * kCubic;
                    worst = std::max(worst, std::abs(d - fd) / (1.0 + std::abs(fd)));
                    if (L >= 16) top = std::max(top, std::abs(fd));
                }
    EXPECT_GT(top, 0.1);  // the rows at l = 4 (0.2 at most)
    EXPECT_LT(worst, 1e-6);  // 1.2e-8, the differences' own error
}

// The second-order site terms (kind 1) of each state of the two-atom cell
// at q = 0, state by state, at every point of the 2x2x2 mesh.  Set 1 (the
// states at k + q) and set 2 (those at k) are then the same states, and the
// two sets take the bra and the ket halves of each atom pair's second
// gradients into opposite diagonal elements, so that set 1 at (m1, m2) is
// (-1)^(m1 + m2) times the conjugate of set 2 at (-m1, -m2), and their sum,
// which the band sums take, is Hermitian (real in Cartesian components).
// The sphere Hamiltonian blocks <J|H|phi> and <phi|H|J> are not each
// other's adjoint (the kinetic energy's surface term at the sphere: for
// s waves on atom 2, -1.88 against -7.28, while the overlaps agree), so
// that each set alone is Hermitian in (m1, m2) only without plane waves:
// with a constant VTH a set is off by up to 28 % of the largest element,
// and the two sets still cancel to 1e-14, also at the points that are not
// their own partner under k -> -k.  This catches a set whose bra or ket
// half lands in another element than the other set's mirror image of it
// (one-centre terms of set 1 moved from (t2, t2) to (t1, t1): 9 % of the
// largest element with a constant VTH).  With VTH off G = 0 the states are
// complex away from Gamma, and the relation holds as well (to 1e-15), the
// sum Hermitian at every point: it catches second gradients of the heads'
// energy-derivative terms that lack a coupling, as they did without the
// term from two l above the basis l (kind 4 at l = lmaxb).  The two sets
// then differed by 30 % of the largest element, and away from Gamma their
// sum kept a non-Hermitian part of up to 7.3 % of it, which gave the band
// terms of the curvature check an imaginary part of up to 1.8e-3 of the
// curvature (to 1e-15 at Gamma, where the states are real).
TEST(PhononPassBinding, SecondOrderSiteTermsOfBothSetsAreConjugateStateByState) {
    const struct {
        const char* name;
        std::vector<cplx> vth;
        bool each_real;
    } cases[] = {
        {"spheres alone", {}, true},
        {"constant VTH", real_potential(0.3, 0, 0, 0, 0), false},
        {"VTH off G = 0", real_potential(0.3, cplx(0.48, 0.2), cplx(-0.24, 0.36), cplx(0.32, -0.16), cplx(0.2, 0.12)),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoAtomCell cell({0, 0, 0}, 2, "k1", c.vth);
        const bands::BandTable e0 = cell.work->panel1_bands();
        const int nk = cell.work->points_per_panel().at(0);
        bandmode::ResponseWeightsInput r = cell.weights_input();
        kmesh::QTables q;
        lrt_kernel::CoefficientTables tables = cell.coefficient_tables(r, q, 4);
        PhononPassBinding b = cell.binding(tables, 4);
        phonon_ptb::PhononPassSteps steps;
        const std::shared_ptr<PhononPairWork> w = bind_phonon_pass(b, steps);
        PhononPairWork& p = *w;
        int lt = 0;
        for (const auto& sort : p.in.pass->orbitals().sorts) lt = std::max(lt, sort.lmaxt);
        const phonons::SecondGradientTable table = phonons::make_second_gradient_table(lt, *p.in.gaunt);
        double scale = 0.0, each = 0.0, mirror = 0.0, sum_gamma = 0.0, sum_off = 0.0;
        const auto run = run_until_stop([&] {
            steps.panel_parameters(1);
            for (int ik = 1; ik <= nk; ++ik) {
                steps.coefficients(ik, 1, 1);
                const phonons::SecondOrderInput in = second_order_site_input(p, table);
                phonons::SecondOrderTerms s;
                s.resize(2, in.nblast);
                phonons::PHN_D2SITE(in, s);
                for (int n = 1; n <= in.nblast; ++n) {
                    const double e = e0(n, ik);
                    for (int m1 = -1; m1 <= 1; ++m1)
                        for (int m2 = -1; m2 <= 1; ++m2)
                            for (int a1 = 1; a1 <= 2; ++a1)
                                for (int a2 = 1; a2 <= 2; ++a2) {
                                    // Each set at (m1, m2) against the other at
                                    // (-m1, -m2) with its phase: the Cartesian
                                    // elements' conjugates.
                                    const double sigma = (m1 + m2) % 2 == 0 ? 1.0 : -1.0;
                                    const auto i = s.index(m1, a1, m2, a2, n, 1), j = s.index(-m1, a1, -m2, a2, n, 1);
                                    const cplx x2 = s.nmt2[i] - e * s.ocp2[i], x1 = s.nmt1[i] - e * s.ocp1[i];
                                    const cplx y1 = s.nmt1[j] - e * s.ocp1[j], y2 = s.nmt2[j] - e * s.ocp2[j];
                                    scale = std::max({scale, std::abs(x1), std::abs(x2)});
                                    mirror = std::max(mirror, std::abs(x1 - sigma * std::conj(y2)));
                                    each = std::max(each, std::abs(x2 - sigma * std::conj(y2)));
                                    const double im = std::abs((x1 + x2) - sigma * std::conj(y1 + y2));
                                    (ik == 1 ? sum_gamma : sum_off) = std::max(ik == 1 ? sum_gamma : sum_off, im);
                                }
                }
            }
            steps.close_panel_files(1);
        });
        ASSERT_FALSE(run.stopped) << run.message << run.printed;
        ASSERT_GT(scale, 0.1);
        EXPECT_LE(sum_gamma, 1e-12 * scale);
        EXPECT_LE(sum_off, 1e-12 * scale) << sum_off / scale;
        if (c.each_real) {
            EXPECT_LE(each, 1e-12 * scale);
        } else {
            EXPECT_GT(each, 1e-3 * scale);
        }
        EXPECT_LE(mirror, 1e-12 * scale) << mirror / scale;
    }
}

// The dynmat pass's band terms of the two atoms' z block at q = 0, without
// (d[0]) and with (d[1]) the first-order potential `put` gives atom 1's
// z displacement; the cell's WGTFILE and the passes' scratch go under
// `dir`, which the caller removes.
void share_pass_terms(TwoAtomCell& cell, int nk, const OccupiedBands& occupied, const std::filesystem::path& dir,
                      std::span<const cplx> vint, const std::function<void(ConstantSpherePotentialSums&)>& put,
                      std::array<responsesums::DynamicalSums, 2>& d) {
    namespace fs = std::filesystem;
    const int nocc = occupied.nocc;
    bandmode::ResponseWeightsInput r = cell.weights_input();
    r.broad = 0.01;
    kmesh::QTables q;
    lrt_kernel::CoefficientTables tables = cell.coefficient_tables(r, q, 4);
    tables.nb_empty = tables.nb_filled = {nocc + 1};
    fs::create_directories(dir);
    const fs::path wgt = dir / "weights";
    const auto chi =
        run_until_stop([&] { bandmode::response_weights(r, *cell.work, q, occupied.ef, nocc + 1, nocc + 1, wgt); });
    ASSERT_FALSE(chi.stopped) << chi.message;
    for (int with = 0; with <= 1; ++with) {
        const fs::path sub = dir / std::to_string(with);
        fs::create_directories(sub);
        ConstantSpherePotentialSums potential(cell, tables, sub, wgt, r.broad, cplx());
        potential.pi.first_band = potential.pi.last_band = nocc + 1;
        if (with) put(potential);
        PhononPassBinding b = cell.binding(tables, 4);
        b.potential_sums = potential.source();
        DynmatBandTermsRun dyn(b, r.broad, vint);
        const auto run = run_until_stop([&] { run_dynmat_pair_steps(dyn.steps, nk, [](int) {}); });
        ASSERT_FALSE(run.stopped) << run.message << run.printed;
        d[static_cast<std::size_t>(with)] = dyn.terms.dband().at(0);
    }
}

// The first-order potential's share of the band terms (kinds 1 to 6) of
// the two atoms' z block, d[1] - d[0], against the finite differences'
// `share` of a block whose terms are `fixed` without it: the share is
// large enough to see, the block's two elements sum to it, and element by
// element it is the first atom 2's, second atom 1's (the derivative of
// the states along atom 2 with atom 1's potential), nothing in the other.
void expect_share_in_its_element(std::array<responsesums::DynamicalSums, 2>& d, double share, double fixed) {
    auto terms = [&](int with, int a1, int a2) {
        cplx t;
        for (int k = 1; k <= 6; ++k) t += d[static_cast<std::size_t>(with)].at(0, a1, 0, a2, k);
        return t;
    };
    const cplx t21 = terms(1, 2, 1) - terms(0, 2, 1), t12 = terms(1, 1, 2) - terms(0, 1, 2);
    EXPECT_GT(std::abs(share), 1e-2 * std::abs(fixed));
    EXPECT_NEAR((t21 + t12).real(), share, 1e-2 * std::abs(share));
    EXPECT_NEAR(t21.real(), share, 1e-2 * std::abs(share));
    EXPECT_LT(std::abs(t12), 1e-2 * std::abs(share));
}

// d2E / ds dt at s = t = 0 of energy(s2, t1, tag) (atom 2 moved by s2,
// atom 1 by t1, in units of the lattice constant), from the central
// differences at +-h and +-h/2, extrapolated.
double mixed_curvature(double h, const std::function<double(double, double, const std::string&)>& energy) {
    const double u = h * kCubic, e = h / 2;
    const double full = (energy(h, h, "pp") - energy(h, -h, "pm") - energy(-h, h, "mp") + energy(-h, -h, "mm")) / (4 * u * u);
    const double half = (energy(e, e, "qq") - energy(e, -e, "qn") - energy(-e, e, "nq") + energy(-e, -e, "nn")) / (u * u);
    return (4.0 * half - full) / 3.0;
}

// The first-order potential's share of the band terms.  The band row of a
// displacement pair (first p, second q) is the change with u_q of the band
// force on p, the moving basis's derivative of the band energy at the
// potential of the displaced crystal: with V = V0 + u_q dV_q, the mixed
// derivative d2/ds dt of the band energy of the cell with p moved by s at
// fixed potential and q moved by t with its potential.  Here only atom 1's
// z displacement has a first-order potential (interstitial, off G = 0), on
// the plane-wave cell of the curvature check: its share of the two atoms'
// z block, the terms with it less those without it, is in the finite
// differences -0.0578 (1.5 % of the block) in the element (first atom 2,
// second atom 1) and nothing in (first atom 1, second atom 2).  The pass
// puts the pair sums' part of it (kind 4, -0.0329) and the second-order
// terms' part (kind 3, <d chi_2| dV_1 |chi>, -0.0249) into the first
// element, and nothing into the second: they meet the finite differences
// to 7e-5 of the share, and without kind 3's part they are 43 % off.  Read
// as the current displacement's potential, kind 3's part sat in the second
// element, which the block's Hermitian part does not tell apart from the
// first; the per-element checks catch it.
TEST(PhononPassBinding, DynmatBandTermsHoldTheFirstOrderPotentialsShareOfTheBlock) {
    constexpr double h = 0.004;
    const std::vector<cplx> v0 =
        real_potential(0.3, cplx(0.48, 0.2), cplx(-0.24, 0.36), cplx(0.32, -0.16), cplx(0.2, 0.12));
    const std::vector<cplx> dv1 = real_potential(0.0, cplx(0.1, -0.3), cplx(0.2, 0.15), cplx(-0.25, 0.1), cplx(0.1, -0.05));
    TwoAtomCell cell({0, 0, 0}, 2, "r", v0);
    const bands::BandTable e0 = cell.work->panel1_bands();
    const int nk = cell.work->points_per_panel().at(0), nb = cell.work->nband(1);
    const OccupiedBands occupied = occupied_bands(e0, nk, nb);
    ASSERT_GT(occupied.gap, 0.02);
    auto band_energy = [&](const bands::BandTable& e) { return occupied.band_energy(e); };
    namespace fs = std::filesystem;
    const fs::path dir = engine::testing::unique_temp_path("phonon_dynmat_reading");
    std::array<responsesums::DynamicalSums, 2> d;
    ASSERT_NO_FATAL_FAILURE(share_pass_terms(cell, nk, occupied, dir, cell.vint,
                                             [&](ConstantSpherePotentialSums& p) { p.step[{0, 1}] = dv1; }, d));
    // Atom 2 moved by s, atom 1 by t along z, with VTH0 + (t a) g dV_1.
    auto mixed = [&](double g) {
        auto energy = [&](double s2, double t1, const std::string& tag) {
            std::vector<cplx> v = v0;
            for (std::size_t i = 0; i < v.size(); ++i) v[i] += g * t1 * kCubic * dv1[i];
            const lattice::Mat3 a{lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
            const TwoAtomCell moved(a, {lattice::Vec3{0, 0, t1}, lattice::Vec3{0.513, 0.493, 0.521 + s2}}, 2, tag, v);
            return band_energy(moved.work->panel1_bands());
        };
        return mixed_curvature(h, energy);
    };
    const double with_potential = mixed(1.0), fixed = mixed(0.0);
    expect_share_in_its_element(d, with_potential - fixed, fixed);
    fs::remove_all(dir);
}

// The sphere first-order potential's share of the band terms, as the
// interstitial one above: atom 1 is a sort of its own, and only its z
// displacement carries a first-order potential, a constant c in its
// sphere.  In the displaced cells that potential moves atom 1's sphere
// potential by (t a) c with its linearisation energies, so its radial
// functions stay the ground state's and its sphere Hamiltonian changes by
// exactly (t a) c times its sphere overlap: the first-order potential
// enters the band energy as it enters the pass, by <psi| dV |psi> on a
// fixed basis, without the linear method's error at a fixed energy.  In
// the finite differences the share sits in the element (first atom 2,
// second atom 1), nothing in (first atom 1, second atom 2).  With c = 0.5
// Ry per bohr the share is 0.0541 (1.5 % of the block 3.729).  The pass
// puts its pair sums' part (kind 4, 0.0087) and its sphere terms' part
// (kind 2, <d chi_2| dV_1 |chi>, 0.0454) into the element (first 2,
// second 1), which meets the finite differences to 1e-4 of the share;
// without kind 2's part it is 84 % off, and with kind 2's part read as
// the current displacement's potential it sat in (first 1, second 2).
TEST(PhononPassBinding, DynmatBandTermsHoldTheSpherePotentialsShareOfTheBlock) {
    constexpr double h = 0.004, c = 0.5;
    const lattice::Mat3 a{lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
    auto positions = [](double t1, double s2) {
        return std::vector<lattice::Vec3>{lattice::Vec3{0, 0, t1}, lattice::Vec3{0.513, 0.493, 0.521 + s2}};
    };
    TwoAtomCell cell(a, positions(0, 0), 2, "sv", {}, -1, true);
    const bands::BandTable e0 = cell.work->panel1_bands();
    const int nk = cell.work->points_per_panel().at(0), nb = cell.work->nband(1);
    const OccupiedBands occupied = occupied_bands(e0, nk, nb);
    ASSERT_GT(occupied.gap, 0.02);
    auto band_energy = [&](const bands::BandTable& e) { return occupied.band_energy(e); };
    namespace fs = std::filesystem;
    const fs::path dir = engine::testing::unique_temp_path("phonon_dynmat_sphere_reading");
    std::array<responsesums::DynamicalSums, 2> d;
    ASSERT_NO_FATAL_FAILURE(share_pass_terms(cell, nk, occupied, dir, {},
                                             [&](ConstantSpherePotentialSums& p) { p.sphere[{0, 1}] = {c, 0.0}; }, d));
    auto kind = [&](int k, int a1, int a2) {
        return d[1].at(0, a1, 0, a2, k) - d[0].at(0, a1, 0, a2, k);
    };
    // Atom 2 moved by s, atom 1 by t along z, with its sphere potential
    // shifted by (t a) g c.
    auto mixed = [&](double g) {
        auto energy = [&](double s2, double t1, const std::string& tag) {
            const TwoAtomCell moved(a, positions(t1, s2), 2, tag, {}, -1, true, g * t1 * kCubic * c);
            return band_energy(moved.work->panel1_bands());
        };
        return mixed_curvature(h, energy);
    };
    const double with_potential = mixed(1.0), fixed = mixed(0.0);
    expect_share_in_its_element(d, with_potential - fixed, fixed);
    // Only the pair sums (kind 4) and the sphere second-order terms (kind 2)
    // read the sphere first-order potential.
    for (int k : {1, 3, 5, 6})
        for (const auto& [a1, a2] : {std::pair{2, 1}, std::pair{1, 2}})
            EXPECT_LT(std::abs(kind(k, a1, a2)), 1e-12) << "kind " << k << " (" << a1 << ", " << a2 << ")";
    fs::remove_all(dir);
}

// The DynMat step of a dynmat run reads the band terms of the run's passes
// through DynmatBandTerms: the two-atom cell's pass at q = 0 run by
// PHN_DELBND, twice, on one holder, as the driver does it once per
// iteration.  Before any pass has ended there are no terms to read; after
// the first the step's matrix holds them (with no real-space pieces the
// three formulas that add the band terms agree and the fourth, which adds
// none, is zero) and PHN_SYMDYN has run (kind 10 the sum of kinds 1 to 6);
// the second pass on the same input gives the same terms and matrix,
// which a pass that added to the last pass's sums would double.
TEST(PhononPassBinding, DynmatPassesHandTheirBandSumsToTheDynMatStep) {
    TwoAtomCell cell({0, 0, 0}, 2, "b");
    bandmode::ResponseWeightsInput r = cell.weights_input();
    r.broad = 0.01;
    kmesh::QTables q;
    lrt_kernel::CoefficientTables tables = cell.coefficient_tables(r, q, 4);
    namespace fs = std::filesystem;
    const fs::path dir = engine::testing::unique_temp_path("phonon_dynmat_holder");
    const fs::path wgt = cell.weights_file(r, q, dir);
    ASSERT_FALSE(wgt.empty());
    ConstantSpherePotentialSums potential(cell, tables, dir, wgt, r.broad, cplx(0.04, 0.015));

    const std::vector<int> task(6, 1);
    phonons::PerturbationTable ptb;
    ptb.natom = 2;
    ptb.iterations = task;
    DynmatBandTerms holder;

    // The DynMat step bound as the driver binds it, with no real-space piece.
    DynMatBinding dm;
    dm.mode = phonon_ptb::kModeDynmat;
    dm.phnflag = 1;  // the eigenproblem is solved; no PHNFILE is asked for here
    dm.q = [] { return std::array<double, 3>{}; };
    dm.natom = 2;
    dm.isort = {1, 1};
    dm.sortname = {"Al"};
    dm.amas = {26.98};
    dm.task = task;
    dm.band_sums = [&holder] { return holder.sums(); };
    dm.pieces = [] { return phonon_ptb::DynMatPieces{}; };
    PhononResponseSteps response;
    const std::shared_ptr<DynMatResults> results = bind_dynamical_matrix(dm, response);
    ASSERT_TRUE(response.dynamical_matrix);

    const auto early = run_until_stop([&] { response.dynamical_matrix(); });
    EXPECT_TRUE(early.stopped);
    EXPECT_NE(early.message.find("before a DelBnd pass of the dynmat run formed them"), std::string::npos)
        << early.message;

    // The second and third passes run on a book, which holds the pass's
    // arrays (the pair sums, the structure constants, the images) while
    // they live: the booking changes no value, and every hold is given
    // back, so a further pass leaves the book where the one before left it
    // (what the band terms keep from one pass to the next).
    engine::MemoryBook book;
    auto one_pass = [&](engine::MemoryBook* memory) {
        PhononPassBinding b = cell.binding(tables, 4);
        b.memory = memory;
        potential.pi.memory = memory;
        b.potential_sums = potential.source();
        phonon_ptb::PhononPassSteps steps;
        DynmatPassTermsInput t;
        t.work = bind_phonon_pass(b, steps);
        t.task = task;
        t.poles = r.broad;
        t.group = &cell.group;
        t.q = &q;
        t.ptbtask = &ptb;
        holder.bind(t, steps);
        phonon_ptb::PhononPassShape s;
        s.LRTMODE = phonon_ptb::kModeDynmat;
        s.natom = 2;
        s.TASK = task;
        s.nkpan = {tables.nkpt.at(0)};
        s.NSTARQ = q.NSTAR;
        s.KQSEL = [&q](int c, int j) { return q.kstar(c, j); };
        s.constants_flag = -1;
        phonon_ptb::PHN_DELBND(s, steps);
        response.dynamical_matrix();
        return std::make_pair(holder.sums()[0], results->DYNQ);
    };
    std::pair<responsesums::DynamicalSums, std::vector<cplx>> first, second;
    const auto run1 = run_until_stop([&] { first = one_pass(nullptr); });
    ASSERT_FALSE(run1.stopped) << run1.message << run1.printed;
    const auto run2 = run_until_stop([&] { second = one_pass(&book); });
    ASSERT_FALSE(run2.stopped) << run2.message << run2.printed;
    const double kept = book.current();
    EXPECT_GT(book.peak(), kept + 0.01);
    const auto run3 = run_until_stop([&] { one_pass(&book); });
    ASSERT_FALSE(run3.stopped) << run3.message << run3.printed;
    EXPECT_NEAR(book.current(), kept, 1e-12);

    responsesums::DynamicalSums& d = first.first;
    double scale = 0.0, total = 0.0, repeat = 0.0;
    for (int m1 = -1; m1 <= 1; ++m1)
        for (int m2 = -1; m2 <= 1; ++m2)
            for (int x = 1; x <= 2; ++x)
                for (int y = 1; y <= 2; ++y) {
                    cplx sum;
                    for (int k = 1; k <= 10; ++k) {
                        scale = std::max(scale, std::abs(d.at(m1, x, m2, y, k)));
                        repeat = std::max(repeat, std::abs(second.first.at(m1, x, m2, y, k) - d.at(m1, x, m2, y, k)));
                        if (k <= 6) sum += d.at(m1, x, m2, y, k);
                    }
                    total = std::max(total, std::abs(d.at(m1, x, m2, y, 10) - sum));
                }
    EXPECT_GT(scale, 1e-3);
    EXPECT_LE(total, 1e-14 * scale);
    EXPECT_LE(repeat, 1e-12 * scale) << repeat << " of " << scale;

    const std::vector<cplx>& D = first.second;
    const std::size_t slot = 9 * 2 * 2;
    ASSERT_EQ(D.size(), 4 * slot);
    ASSERT_EQ(second.second.size(), D.size());
    double band = 0.0, formulas = 0.0, fourth = 0.0, again = 0.0;
    for (std::size_t i = 0; i < slot; ++i) {
        band = std::max(band, std::abs(D[i]));
        formulas = std::max({formulas, std::abs(D[slot + i] - D[i]), std::abs(D[2 * slot + i] - D[i])});
        fourth = std::max(fourth, std::abs(D[3 * slot + i]));
    }
    for (std::size_t i = 0; i < D.size(); ++i) again = std::max(again, std::abs(second.second[i] - D[i]));
    EXPECT_GT(band, 1e-3);
    EXPECT_LE(formulas, 1e-14 * band);
    EXPECT_EQ(fourth, 0.0);
    EXPECT_LE(again, 1e-12 * band);
    EXPECT_EQ(results->PHNFREQ.size(), 6u);
    fs::remove_all(dir);
}

// The perturbations' response sums of the two-atom cell on a plane-wave
// list as the band mode makes them, over one first-order sphere potential
// and the interstitial DVSTP given (with `scale`, perturbation (mu, atom)
// takes it times scale(mu, atom)); each radial record set goes into `dir`.
struct PlaneWaveSums {
    TwoAtomCell& cell;
    const lrt_kernel::CoefficientTables& tables;
    const CubicPlaneWaves& waves;
    const lrt_chi::ResponsePair& dv;
    std::filesystem::path wgt, dir;
    double broad = 0.0;
    std::span<const cplx> dvstp;
    std::vector<std::unique_ptr<lrt_setup::ResponseArrays>> records;
    std::vector<std::unique_ptr<bandmode::ResponseSphereSetup>> setups;
    std::function<double(int mu, int iptb)> scale;
    std::vector<std::unique_ptr<std::vector<cplx>>> scaled;
    std::array<double, 3> q{};  // units of 2 pi / a
    // Phonon runs: sets the moving basis's inputs of perturbation (mu, atom).
    std::function<void(bandmode::ResponsePassSumsInput&, int mu, int iptb)> phonon;

    std::span<const cplx> potential(std::span<const cplx> v, int mu, int iptb) {
        if (!scale) return v;
        scaled.push_back(std::make_unique<std::vector<cplx>>(v.begin(), v.end()));
        for (cplx& x : *scaled.back()) x *= scale(mu, iptb);
        return *scaled.back();
    }

    std::unique_ptr<bandmode::ResponsePassSums> operator()(int mu, int iptb, int ipan) {
        records.push_back(std::make_unique<lrt_setup::ResponseArrays>());
        lrt_setup::ResponseArrays& rec = *records.back();
        rec.LRT_ALLOCATE('A', bandmode::testing::response_dims(cell.setup, tables.nb_total.at(0)), nullptr);
        setups.push_back(std::make_unique<bandmode::ResponseSphereSetup>());
        const std::filesystem::path radial = dir / ("radial" + std::to_string(mu + 1) + "_" + std::to_string(iptb));
        bandmode::ResponseSphereInput si;
        si.setup = &cell.work->orbitals();
        si.potential = &cell.work->potential();
        si.parameters = &cell.work->parameters();
        si.response = &dv;
        si.lmaxv = {3};
        si.lrttask = 4;
        *setups.back() = bandmode::response_sphere_setup(si, ipan - 1, rec, radial);
        bandmode::ResponsePassSumsInput p;
        p.pass = cell.work.get();
        p.tables = &tables;
        p.sphere = setups.back().get();
        p.records = &rec;
        const lrt_setup::OneCentreSizes sizes = bandmode::one_centre_sizes(cell.work->orbitals(), ipan - 1);
        p.read_radial = [&rec, sizes, radial](int ispin, int iorb) {
            lrt_setup::LRT_DIRFILE(rec, sizes, radial, ispin, iorb, 'R', true, 4);
        };
        p.wgtfile = wgt;
        p.broad = broad;
        p.runtask_state = 4;
        p.shape = cell.record_shape();
        p.ipan = ipan;
        p.plane_waves = &waves.setup;
        p.dvstp = potential(dvstp, mu, iptb);
        p.q = q;
        p.nplw = waves.setup.nplw;
        if (phonon) phonon(p, mu, iptb);
        return std::make_unique<bandmode::ResponsePassSums>(std::move(p));
    }
};

// Component 3 of the band-term source (the interstitial terms) on the
// two-atom cell at q = 0 with plane waves, for potentials constant in the
// interstitial: VINT = v0 and the perturbations' first-order step products
// DVSTP = d0 at G = 0 only (the first-order potential the terms read).
// Moving both atoms alike moves every state rigidly, so <psi| v0 + d0 |psi>
// over the plane waves is unchanged: summed over both displaced atoms the
// terms at k and at k + q cancel, to second order in v0 and to first order
// in d0.  Each side has the closed form of the translated images, with P the
// plane-wave image of the state and [p]_m the spherical components of
// p = k + G (units 2 pi / a):
//   k:     -(2 pi / a)^2 v0 sum_G [p]_m1 [p]_m2 |P|^2 + natom i (2 pi / a) d0 sum_G [p]_m2 |P|^2,
//   k + q: the same with the opposite sign.
TEST(PhononPassBinding, DynmatInterstitialTermsOfConstantPotentialsCancelInATranslation) {
    // The last row hands the source no ground-state potential: the step
    // must stop naming it rather than read past the empty array.
    struct Case {
        const char* name;
        cplx v0, d0;
        bool ground_state = true;
    };
    const Case cases[] = {{"ground state only", cplx(0.3), cplx()},
                          {"with first order", cplx(0.3), cplx(0.07)},
                          {"no ground-state potential", cplx(0.3), cplx(), false}};
    TwoAtomCell cell({0, 0, 0}, 2, "i");
    const CubicPlaneWaves waves(cell);
    const int nplw = waves.setup.nplw;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bandmode::ResponseWeightsInput r = cell.weights_input();
        r.broad = 0.01;
        kmesh::QTables q;
        lrt_kernel::CoefficientTables tables = cell.coefficient_tables(r, q, 4);
        namespace fs = std::filesystem;
        const fs::path dir = engine::testing::unique_temp_path("phonon_dynmat_interstitial");
        const fs::path wgt = cell.weights_file(r, q, dir);
        ASSERT_FALSE(wgt.empty());

        const int nrad = cell.potential.sorts[0].mesh.nrad;
        lrt_chi::ResponsePair dv;
        dv.f.v_mt.allocate(nrad, 16, 2, 1, 1);
        const std::vector<cplx> vint = [&] {
            std::vector<cplx> v(static_cast<std::size_t>(nplw + 1));
            v[0] = c.v0;
            return v;
        }();
        std::vector<cplx> dvstp(static_cast<std::size_t>(nplw + 1));
        dvstp[0] = c.d0;
        PhononPassBinding b = cell.binding(tables, 4);
        // The perturbations' sums as the band mode makes them, on the plane
        // waves above.
        auto sums = std::make_shared<PlaneWaveSums>(PlaneWaveSums{cell, tables, waves, dv, wgt, dir, r.broad, dvstp, {}, {}, {}, {}, {}, {}});
        b.potential_sums = [sums](int mu, int iptb, int ipan) { return (*sums)(mu, iptb, ipan); };
        DynmatBandTermsRun dyn(b, r.broad, c.ground_state ? std::span<const cplx>(vint) : std::span<const cplx>());
        phonon_ptb::PhononPassSteps& steps = dyn.steps;
        const std::shared_ptr<PhononPairWork>& w = dyn.work;
        phonon_ptb::DynamicalBandTerms& terms = dyn.terms;

        const double k2 = std::pow(2.0 * std::numbers::pi / kCubic, 2);
        const cplx ik(0.0, 2.0 * std::numbers::pi / kCubic);
        double scale = 0.0, one_atom = 0.0, rule = 0.0, off = 0.0;
        const auto run = run_until_stop([&] {
            run_dynmat_pair_steps(steps, tables.nkpt.at(0), [&](int k) {
                // The images of the pair, for the closed forms.
                const bandmode::ResponsePassSums& v = *w->potential.at(0);
                const lrt_kernel::PlaneWaveImageInputs im = v.image_inputs();
                phonons::PairPlaneWaves img;
                phonons::PHN_PLWKQ(tables, im, w->pair, k, 1, 1, 1, img);
                const responsesums::SecondOrderTerms& d2 = terms.second_order();
                for (int n = 1; n <= tables.nb_filled.at(0); ++n)
                    for (int m1 = -1; m1 <= 1; ++m1)
                        for (int m2 = -1; m2 <= 1; ++m2) {
                            cplx want_k, want_q;
                            for (int g = 0; g <= nplw; ++g) {
                                lrt_kernel::Vec3 pk{}, pq{};
                                for (int i = 0; i < 3; ++i) {
                                    const double gi = waves.setup.gplw[static_cast<std::size_t>(3 * g + i)];
                                    pk[static_cast<std::size_t>(i)] = img.kvk[static_cast<std::size_t>(i)] + gi;
                                    pq[static_cast<std::size_t>(i)] = img.kvkq[static_cast<std::size_t>(i)] + gi;
                                }
                                using lrt_kernel::detail::h_component;
                                const double nk = std::norm(img.pwkt(g, 1, n)), nq = std::norm(img.pwqt(g, 1, n));
                                want_k += -k2 * c.v0 * h_component(m1, pk) * h_component(m2, pk) * nk +
                                          2.0 * ik * c.d0 * h_component(m2, pk) * nk;
                                want_q += k2 * c.v0 * h_component(m1, pq) * h_component(m2, pq) * nq -
                                          2.0 * ik * c.d0 * h_component(m2, pq) * nq;
                            }
                            cplx sk, sq;
                            for (int a1 = 1; a1 <= 2; ++a1)
                                for (int a2 = 1; a2 <= 2; ++a2) {
                                    const std::size_t i = d2.index(m1, a1, m2, a2, n, 3);
                                    sk += d2.hk[i];
                                    sq += d2.hkq[i];
                                    one_atom = std::max({one_atom, std::abs(d2.hk[i]), std::abs(d2.hkq[i])});
                                }
                            scale = std::max(scale, std::abs(want_k));
                            rule = std::max(rule, std::abs(sk + sq));
                            off = std::max({off, std::abs(sk - want_k), std::abs(sq - want_q)});
                        }
            });
        });
        if (!c.ground_state) {
            EXPECT_TRUE(run.stopped);
            EXPECT_NE(run.message.find("lacks the ground-state interstitial potential of 19 plane waves"), std::string::npos)
                << run.message;
            fs::remove_all(dir);
            continue;
        }
        ASSERT_FALSE(run.stopped) << run.message << run.printed;
        EXPECT_GT(scale, 1e-4);
        EXPECT_GT(one_atom, 1e-4);
        EXPECT_LT(rule, 1e-10 * one_atom) << rule << " " << one_atom;
        EXPECT_LT(off, 1e-10 * scale) << off << " " << scale;
        fs::remove_all(dir);
    }
}

// The Taylor split of the interstitial second-order terms.  Inside the
// Taylor sphere the pair's plane-wave images give component 3 of the
// second-order terms (PHN_D2INT); the panel's Taylor second pass adds
// every product that holds a wave outside it (the interstitial parameters
// and the gradient file for two outside waves, the Fourier sums, the
// second Taylor file and the Bloch sums for one).  Those records hold the
// outer waves at G and q + G, so at k' = 0 the split is exact: on the pairs
// (0, q) of the two-atom cell, at q = 0 (the one-point mesh), at X and at
// a q of no symmetry (the 4 x 4 x 4 mesh, the other pairs skipped), the
// dynmat pass whose Taylor sphere holds the 7 shortest of the 19 waves (or
// G = 0 alone) must give the band terms of the pass whose sphere holds
// them all, kind by kind.  The pass sums the pairs' Fourier sums itself
// (as the band pass binds it, PHN_SUMKQ on the pair work's coefficients),
// so the split at q != 0 also checks which states it takes as which set.
// VINT and the first-order potential have components off G = 0
// (real potentials), so that the convolutions mix inside and outside
// waves.  The first-order potential is the step product DVSTP, which
// PHN_D2INT and the gradient file read as the Bloch sums and the
// first-order matrices do: the partners' Bloch sums then supply the
// products of a moved inside wave with an outside one that the gradient
// file leaves out.  Each displacement has a multiple of its
// own of that potential.
TEST(PhononPassBinding, DynmatTaylorSplitGivesTheTermsOfTheWholePlaneWaveList) {
    struct Case {
        const char* name;
        cplx v1, d0, d1;          // VINT off G = 0; the first-order potential at and off G = 0
        int ngt;                  // the last wave inside the Taylor sphere
        std::array<double, 3> q;  // units of 2 pi / a
    };
    const std::array<double, 3> gamma{}, x{0.0, 0.0, 0.5}, general{0.25, 0.0, 0.75};
    const cplx v1(0.05, 0.02), d0(0.07, -0.03), d1(0.03, 0.01);
    const Case cases[] = {{"constant VINT", cplx(), cplx(), cplx(), 6, gamma},
                          {"VINT off G = 0", v1, cplx(), cplx(), 6, gamma},
                          {"constant first order", v1, d0, cplx(), 6, gamma},
                          {"first order off G = 0", v1, d0, d1, 6, gamma},
                          {"G = 0 alone inside", v1, d0, d1, 0, gamma},
                          {"q = X", v1, d0, d1, 6, x},
                          {"q of no symmetry", v1, d0, d1, 6, general}};
    TwoAtomCell one_point({0, 0, 0}, 1, "t"), mesh({0, 0, 0}, 4, "u");
    namespace fs = std::filesystem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoAtomCell& cell = c.q == gamma ? one_point : mesh;
        const CubicPlaneWaves whole(cell);
        const int nplw = whole.setup.nplw;
        const CubicPlaneWaves split(cell, 1, c.ngt);
        // Real potentials, V(-G) = conj V(G): waves 1..6 are -x, -y, -z, z, y, x.
        std::vector<cplx> vint(static_cast<std::size_t>(nplw + 1)), dvstp(vint.size());
        auto real_potential = [](std::vector<cplx>& v, cplx v0, cplx v1) {
            v[0] = v0;
            const cplx vg[] = {v1, 0.5 * v1, -0.7 * v1};
            for (int i = 0; i < 3; ++i) {
                v[static_cast<std::size_t>(1 + i)] = vg[i];
                v[static_cast<std::size_t>(6 - i)] = std::conj(vg[i]);
            }
        };
        real_potential(vint, 0.3, c.v1);
        real_potential(dvstp, c.d0, c.d1);
        std::array<responsesums::DynamicalSums, 2> dband;
        for (int taylor = 0; taylor <= 1; ++taylor) {
            SCOPED_TRACE(taylor ? "Taylor split" : "whole list");
            const CubicPlaneWaves& waves = taylor ? split : whole;
            bandmode::ResponseWeightsInput r = cell.weights_input();
            r.broad = 0.01;
            r.q = {c.q[0], c.q[1], c.q[2]};
            kmesh::QTables q;
            lrt_kernel::CoefficientTables tables = cell.coefficient_tables(r, q, 4);
            const fs::path dir = engine::testing::unique_temp_path("phonon_dynmat_taylor");
            const fs::path wgt = cell.weights_file(r, q, dir);
            ASSERT_FALSE(wgt.empty());
            const int nrad = cell.potential.sorts[0].mesh.nrad;
            lrt_chi::ResponsePair dv;
            dv.f.v_mt.allocate(nrad, 16, 2, 1, 1);

            PhononPassBinding b = cell.binding(tables, 4);
            // With the Taylor key the pass sums the pairs' Fourier sums
            // (PHN_SUMFILE, PHN_SUMKQ) itself, as the band pass binds it.
            const int ngm = std::min(waves.setup.nghan(), waves.setup.ngtei());
            auto fourier = std::make_shared<std::unique_ptr<responsesums::ScratchRecords>>();
            if (taylor) {
                b.fourier = fourier;
                b.ng = ngm;
                for (const auto& t : cell.geometry.TAU) b.positions.push_back({t[0], t[1], t[2]});
                b.fourier_path = dir / "fourier";
            }
            // Each perturbation its own first-order potential, so that a
            // partner's Bloch sums or potential taken for another's show.
            auto sums = std::make_shared<PlaneWaveSums>(PlaneWaveSums{
                cell, tables, waves, dv, wgt, dir, r.broad, dvstp, {}, {},
                [](int mu, int iptb) { return 1.0 + 0.3 * (mu + 1) + 0.7 * (iptb - 1); }, {}, c.q, {}});
            b.potential_sums = [sums](int mu, int iptb, int ipan) { return (*sums)(mu, iptb, ipan); };
            phonon_ptb::PhononPassSteps steps;
            const std::shared_ptr<PhononPairWork> w = bind_phonon_pass(b, steps);

            // The panel's interstitial parameters at q over VINT.
            const lrt_setup::TailSumInputs tails = bandmode::response_tail_inputs(*cell.work, waves.setup, 1);
            std::unique_ptr<responsesums::ScratchRecords> iupin;
            if (taylor) {
                phonons::InterstitialParameterInput ip;
                ip.tails = &tails;
                ip.q = c.q;
                ip.alat = kCubic;
                ip.mode = 4;
                ip.taylor = true;
                ip.potential = [&vint](int, int) { return std::span<const cplx>(vint); };
                iupin = phonons::RINTPAR(ip, dir / "iupin", nullptr, [](const std::string&) {});
            }

            DynmatBandTerms holder;
            const std::vector<int> task(6, 1);
            phonons::PerturbationTable ptb;
            ptb.natom = 2;
            ptb.iterations = task;
            DynmatPassTermsInput t;
            t.work = w;
            t.task = task;
            t.poles = r.broad;
            t.vint = vint;
            t.group = &cell.group;
            t.q = &q;
            t.ptbtask = &ptb;
            t.taylor = taylor == 1;
            t.taylor_files.parameters = [&iupin](int) { return iupin.get(); };
            t.taylor_files.fourier_sums = [fourier](int) { return fourier->get(); };
            t.taylor_files.gradient_file = dir / "gradients";
            t.taylor_files.second_file = dir / "second";
            holder.bind(t, steps);
            phonon_ptb::PhononPassShape s = pass_over_k_zero(phonon_ptb::kModeDynmat, tables, q, task);
            s.taylor = taylor == 1;
            const auto run = run_until_stop([&] {
                phonon_ptb::PHN_DELBND(s, steps);
                dband[static_cast<std::size_t>(taylor)] = holder.sums()[0];
            });
            ASSERT_FALSE(run.stopped) << run.message << run.printed;
            fs::remove_all(dir);
        }
        std::array<double, 11> scale{}, off{};
        for (int k = 1; k <= 10; ++k)
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2)
                    for (int x = 1; x <= 2; ++x)
                        for (int y = 1; y <= 2; ++y) {
                            const auto u = static_cast<std::size_t>(k);
                            const cplx a = dband[0].at(m1, x, m2, y, k), b = dband[1].at(m1, x, m2, y, k);
                            scale[u] = std::max(scale[u], std::abs(a));
                            off[u] = std::max(off[u], std::abs(a - b));
                        }
        EXPECT_GT(scale[3], 1e-4);
        for (int k = 1; k <= 10; ++k) {
            const auto u = static_cast<std::size_t>(k);
            EXPECT_LE(off[u], 1e-10 * std::max(scale[3], scale[u])) << "kind " << k << ": " << off[u] << " of " << scale[u];
        }
    }
}

// The moving basis's interstitial density terms at q != 0 (LRT_DPSBND's
// primed terms, which read the pairs' Fourier sums, and the kernel's terms
// of the moved envelopes).  As for the band terms above, at k' = 0 the
// outer waves are at G and q + G, so on the pairs (0, q) of the two-atom
// cell the first-order interstitial density of a pass whose Taylor sphere
// holds 7 of the 19 waves must be that of the pass whose sphere holds them
// all, for every displacement, at X and at a q of no symmetry.
TEST(PhononPassBinding, MovingBasisDensityOfTheTaylorSplitIsThatOfTheWholePlaneWaveList) {
    const std::array<std::array<double, 3>, 2> qs{{{0.0, 0.0, 0.5}, {0.25, 0.0, 0.75}}};
    TwoAtomCell cell({0, 0, 0}, 4, "v");
    namespace fs = std::filesystem;
    const CubicPlaneWaves whole(cell), split(cell, 1, 6);
    const int nplw = whole.setup.nplw;
    std::vector<cplx> vint(static_cast<std::size_t>(nplw + 1)), dv(vint.size());
    const cplx v1(0.05, 0.02), d0(0.07, -0.03), d1(0.03, 0.01);
    auto real_potential = [](std::vector<cplx>& v, cplx a0, cplx a1) {
        v[0] = a0;
        const cplx vg[] = {a1, 0.5 * a1, -0.7 * a1};
        for (int i = 0; i < 3; ++i) {
            v[static_cast<std::size_t>(1 + i)] = vg[i];
            v[static_cast<std::size_t>(6 - i)] = std::conj(vg[i]);
        }
    };
    real_potential(vint, 0.3, v1);
    real_potential(dv, d0, d1);
    for (const auto& qv : qs) {
        SCOPED_TRACE(testing::Message() << "q " << qv[0] << " " << qv[1] << " " << qv[2]);
        std::array<std::map<std::size_t, std::vector<cplx>>, 2> dens;
        for (int taylor = 0; taylor <= 1; ++taylor) {
            SCOPED_TRACE(taylor ? "Taylor split" : "whole list");
            const CubicPlaneWaves& waves = taylor ? split : whole;
            bandmode::ResponseWeightsInput r = cell.weights_input();
            r.broad = 0.01;
            r.q = {qv[0], qv[1], qv[2]};
            kmesh::QTables q;
            lrt_kernel::CoefficientTables tables = cell.coefficient_tables(r, q, 1);
            const fs::path dir = engine::testing::unique_temp_path("phonon_moving_density");
            const fs::path wgt = cell.weights_file(r, q, dir);
            ASSERT_FALSE(wgt.empty());
            lrt_chi::ResponsePair sphere;
            sphere.f.v_mt.allocate(cell.potential.sorts[0].mesh.nrad, 16, 2, 1, 1);

            PhononPassBinding b = cell.binding(tables, 1);
            const int ngm = std::min(waves.setup.nghan(), waves.setup.ngtei());
            auto fourier = std::make_shared<std::unique_ptr<responsesums::ScratchRecords>>();
            const lrt_setup::TailSumInputs tails = bandmode::response_tail_inputs(*cell.work, waves.setup, 1);
            std::unique_ptr<responsesums::ScratchRecords> iupin;
            if (taylor) {
                b.fourier = fourier;
                b.ng = ngm;
                for (const auto& t : cell.geometry.TAU) b.positions.push_back({t[0], t[1], t[2]});
                b.fourier_path = dir / "fourier";
                phonons::InterstitialParameterInput ip;
                ip.tails = &tails;
                ip.q = qv;
                ip.alat = kCubic;
                ip.mode = 1;
                ip.taylor = true;
                ip.potential = [&vint](int, int) { return std::span<const cplx>(vint); };
                iupin = phonons::RINTPAR(ip, dir / "iupin", nullptr, [](const std::string&) {});
            }
            const std::size_t nb = tails.orbitals.size(), columns = static_cast<std::size_t>(ngm + 1);
            auto sums = std::make_shared<PlaneWaveSums>(PlaneWaveSums{
                cell, tables, waves, sphere, wgt, dir, r.broad, dv, {}, {},
                [](int mu, int iptb) { return 1.0 + 0.3 * (mu + 1) + 0.7 * (iptb - 1); }, {}, qv,
                [&](bandmode::ResponsePassSumsInput& p, int mu, int iptb) {
                    p.lrt_scheme = 2;
                    p.runtask_state = 1;
                    p.ground_vstp = vint;
                    p.my = mu;
                    p.iptb = iptb;
                    if (!taylor) return;
                    p.read_phonon = [&iupin](long long rec, std::span<cplx> values) { iupin->read(rec, values); };
                    p.moving_basis = [fourier, nb, columns](int n) { return moving_basis_record(fourier->get(), nb, columns, n); };
                }});
            b.potential_sums = [sums](int mu, int iptb, int ipan) { return (*sums)(mu, iptb, ipan); };
            b.add_density = [&dens, taylor](int mu, int iptb, std::span<const cplx>, std::span<const cplx>,
                                            std::span<const cplx> dps) {
                dens[static_cast<std::size_t>(taylor)][PhononPairWork::slot(mu, iptb)].assign(dps.begin(), dps.end());
            };
            phonon_ptb::PhononPassSteps steps;
            const std::shared_ptr<PhononPairWork> w = bind_phonon_pass(b, steps);
            const std::vector<int> task(6, 1);
            const phonon_ptb::PhononPassShape s = pass_over_k_zero(1, tables, q, task);
            const auto run = run_until_stop([&] { phonon_ptb::PHN_DELBND(s, steps); });
            ASSERT_FALSE(run.stopped) << run.message << run.printed;
            fs::remove_all(dir);
        }
        ASSERT_EQ(dens[0].size(), 6u);
        ASSERT_EQ(dens[1].size(), 6u);
        double scale = 0.0, off = 0.0;
        for (const auto& [slot, a] : dens[0]) {
            const std::vector<cplx>& b = dens[1].at(slot);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                scale = std::max(scale, std::abs(a[i]));
                off = std::max(off, std::abs(a[i] - b[i]));
            }
        }
        EXPECT_GT(scale, 1e-6);
        EXPECT_LE(off, 1e-10 * scale) << off << " of " << scale;
    }
}

// The matrices LRT_DELMAT keeps between the plane waves are on the book:
// the first interstitial call of a phonon pair makes the first-order
// potential's matrix and, for the moving basis, the ground-state
// potential's, (ng + 1)^2 values each per spin and block, and the sums'
// hold grows by both and by the pair's plane-wave images.  They grow as
// the square of the plane-wave count, so a large cell's pass would
// otherwise hold much more than its book says.
TEST(PhononPassBinding, PlaneWaveMatricesOfBothPotentialsAreHeldOnTheBook) {
    TwoAtomCell cell({0, 0, 0}, 2, "mb");
    namespace fs = std::filesystem;
    const CubicPlaneWaves waves(cell);
    const int nplw = waves.setup.nplw;
    std::vector<cplx> vint(static_cast<std::size_t>(nplw + 1)), dv(vint.size());
    vint[0] = 0.3;
    vint[1] = cplx(0.05, 0.02);
    dv[0] = cplx(0.07, -0.03);
    bandmode::ResponseWeightsInput r = cell.weights_input();
    r.broad = 0.01;
    const std::array<double, 3> x{0.0, 0.0, 0.5};
    r.q = {x[0], x[1], x[2]};
    kmesh::QTables q;
    lrt_kernel::CoefficientTables tables = cell.coefficient_tables(r, q, 1);
    const fs::path dir = engine::testing::unique_temp_path("phonon_kernels_book");
    const fs::path wgt = cell.weights_file(r, q, dir);
    ASSERT_FALSE(wgt.empty());
    lrt_chi::ResponsePair sphere;
    sphere.f.v_mt.allocate(cell.potential.sorts[0].mesh.nrad, 16, 2, 1, 1);
    engine::MemoryBook book;
    PlaneWaveSums make{cell, tables, waves, sphere, wgt, dir, r.broad, dv, {}, {}, {}, {}, x,
                       [&](bandmode::ResponsePassSumsInput& p, int mu, int iptb) {
                           p.lrt_scheme = 2;
                           p.runtask_state = 1;
                           p.ground_vstp = vint;
                           p.my = mu;
                           p.iptb = iptb;
                           p.memory = &book;
                       }};
    const auto run = run_until_stop([&] {
        const std::unique_ptr<bandmode::ResponsePassSums> sums = make(0, 1, 1);
        int ik = 1;
        while (q.kstar(1, ik) < 0) ++ik;
        lrt_kernel::CoefficientPair pair;
        lrt_kernel::LRT_GETCOEF(tables, ik, 1, 1, pair);
        lrt_kernel::PairMatrix d, dov;
        sums->pair_matrices(pair, 1, d, dov);
        const double before = book.current();
        sums->interstitial_matrices(pair, ik, 1, 1, d, 0, 1);
        const double len = std::min(waves.setup.nghan(), waves.setup.ngtei()) + 1.0;
        const double kernels = 2.0 * 16.0 * len * len;  // one spin, one block
        EXPECT_GT(len, 1.0);
        EXPECT_NEAR(book.current() - before, engine::MemoryBook::megabytes(static_cast<double>(sums->images().bytes()) + kernels),
                    1e-12);
    });
    ASSERT_FALSE(run.stopped) << run.message << run.printed;
    EXPECT_NEAR(book.current(), 0.0, 1e-12);  // the sums gave everything back
    fs::remove_all(dir);
}

TEST(PhononPassBinding, PotentialTermsGiveTheBandModesDensity) {
    PhononCell cell(1, {0.0, 0.0, 0.0});
    bandmode::testing::FccCell& fcc = cell.g.cell;
    bandmode::BandPassWork& work = *cell.g.work;
    const int nb = work.nband(1);
    const auto [w1, w2] = work.window_bands();
    namespace fs = std::filesystem;
    const fs::path dir = engine::testing::unique_temp_path("phonon_pass_binding");
    fs::create_directories(dir);
    const fs::path wgt = dir / "weights", radial_file = dir / "radial";

    harmonics::RotationData rot;
    rot.lrotg = 1;
    harmonics::WIGMAT(rot, 1, 'C');
    const kmesh::GroupOps ops = kmesh::group_ops(rot);
    bandmode::ResponseWeightsInput r;
    r.kmesh = &fcc.mesh;
    r.b = fcc.geometry.B;
    r.ops = &ops;
    r.group = &fcc.group;
    r.volume = kPar * kPar * kPar / 4.0;
    r.broad = 0.01;
    const auto chi = run_until_stop([&] { bandmode::response_weights(r, work, cell.q, cell.g.ef, w1, w2, wgt); });
    ASSERT_FALSE(chi.stopped) << chi.message;

    const lrt_chi::ResponsePair dv = bandmode::testing::constant_potential(fcc, {0.04, 0.015}, 3);
    lrt_setup::ResponseArrays records;
    records.LRT_ALLOCATE('A', bandmode::testing::response_dims(fcc.setup, nb), nullptr);
    bandmode::PanelResponseInput pi;
    pi.pass = &work;
    pi.tables = &cell.tables;
    pi.potential = &dv;
    pi.lmaxv = {3};
    pi.runtask_state = 1;
    pi.radial_file = radial_file;
    pi.wgtfile = wgt;
    pi.broad = r.broad;
    const int nrad = fcc.potential.sorts[0].mesh.nrad;
    pi.shape.natom = 1;
    pi.shape.nradmax = nrad;
    pi.shape.nlmv = 16;
    pi.shape.nloc = 1 + 9 + 25;
    pi.shape.atom_sort = {1};
    pi.shape.lmaxv = {3};
    pi.shape.lmaxb = {2};
    pi.shape.nrad = {nrad};
    bandmode::ResponseSphereSetup setup_band, setup_phonon;

    // The band mode's sums over the pairs of the mesh.
    std::vector<cplx> radial_band, local_band;
    const auto band = run_until_stop([&] {
        const std::unique_ptr<bandmode::ResponsePassSums> made = bandmode::panel_response_sums(pi, 1, records, setup_band);
        bandmode::ResponsePassSums& sums = *made;
        for (int icls = 1; icls <= cell.q.NSTAR; ++icls)
            for (int ik = 1; ik <= cell.tables.nkpt.at(0); ++ik) {
                if (cell.q.kstar(icls, ik) < 0) continue;
                lrt_kernel::CoefficientPair pair;
                lrt_kernel::LRT_GETCOEF(cell.tables, ik, icls, 1, pair);
                lrt_kernel::PairMatrix d, dov;
                sums.pair_matrices(pair, 1, d, dov);
                sums.add_pair(pair, ik, icls, d, dov);
            }
        sums.sphere_density(radial_band, local_band);
    });
    ASSERT_FALSE(band.stopped) << band.message << band.printed;

    // The phonon pass of the one perturbation (0, 1).
    PhononPassBinding b = cell.binding();
    int made_sums = 0, added = 0;
    b.potential_sums = [&](int mu, int iptb, int ipan) {
        EXPECT_EQ(mu, 0);
        EXPECT_EQ(iptb, 1);
        ++made_sums;
        return bandmode::panel_response_sums(pi, ipan, records, setup_phonon);
    };
    std::vector<cplx> radial_phonon, local_phonon;
    b.add_density = [&](int, int, std::span<const cplx> radial, std::span<const cplx> local, std::span<const cplx>) {
        ++added;
        radial_phonon.assign(radial.begin(), radial.end());
        local_phonon.assign(local.begin(), local.end());
    };
    phonon_ptb::PhononPassSteps steps;
    const std::shared_ptr<PhononPairWork> w = bind_phonon_pass(b, steps);
    const std::vector<int> task{0, 1, 0};
    phonon_ptb::PhononPassShape shape;
    shape.LRTMODE = 1;
    shape.natom = 1;
    shape.TASK = task;
    shape.nkpan = {cell.tables.nkpt.at(0)};
    shape.NSTARQ = cell.q.NSTAR;
    shape.KQSEL = [&](int s, int j) { return cell.q.kstar(s, j); };
    const auto run = run_until_stop([&] { phonon_ptb::PHN_DELBND(shape, steps); });
    ASSERT_FALSE(run.stopped) << run.message << run.printed;
    EXPECT_EQ(made_sums, 1);
    EXPECT_EQ(added, 1);
    ASSERT_EQ(radial_phonon.size(), radial_band.size());
    ASSERT_EQ(local_phonon.size(), local_band.size());
    double scale = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < radial_band.size(); ++i) {
        scale = std::max(scale, std::abs(radial_band[i]));
        worst = std::max(worst, std::abs(radial_phonon[i] - radial_band[i]));
    }
    for (std::size_t i = 0; i < local_band.size(); ++i) worst = std::max(worst, std::abs(local_phonon[i] - local_band[i]));
    EXPECT_GT(scale, 1e-4);
    EXPECT_LT(worst, 1e-10 * scale) << worst << " " << scale;
    fs::remove_all(dir);
}

TEST(PhononPassBinding, ElectronPhononModeFormsTheWindowBandsElements) {
    // The copper-like cell: its window starts above the d bands.
    for (int nspin : {1, 2}) {
        SCOPED_TRACE("spins " + std::to_string(nspin));
        PhononCell all(nspin, {0.0, 0.0, 1.0}, bandmode::testing::kCopper, 1);
        PhononCell window(nspin, {0.0, 0.0, 1.0}, bandmode::testing::kCopper, 5);
        const int w1 = window.tables.nb_empty.at(0), w2 = window.tables.nb_filled.at(0);
        ASSERT_GT(w1, 1);
        ASSERT_GE(w2, w1);
        phonon_ptb::PhononPassSteps sa, sw;
        const std::shared_ptr<PhononPairWork> wa = bind_phonon_pass(all.binding(), sa);
        const std::shared_ptr<PhononPairWork> ww = bind_phonon_pass(window.binding(), sw);
        double worst = 0.0, scale = 0.0;
        const auto run = run_until_stop([&] {
            sa.panel_parameters(1);
            sw.panel_parameters(1);
            for (int c = 1; c <= all.q.NSTAR; ++c)
                for (int ik = 1; ik <= all.tables.nkpt.at(0); ++ik) {
                    if (all.q.kstar(c, ik) < 0) continue;
                    sa.coefficients(ik, c, 1);
                    sw.coefficients(ik, c, 1);
                    for (int mu = -1; mu <= 1; ++mu) {
                        sa.kernel(mu, 1, ik, c, 1);
                        sw.kernel(mu, 1, ik, c, 1);
                        const std::size_t n = PhononPairWork::slot(mu, 1);
                        for (int r = (w1 - 1) * nspin + 1; r <= w2 * nspin; ++r)
                            for (int col = (w1 - 1) * nspin + 1; col <= w2 * nspin; ++col) {
                                scale = std::max(scale, std::abs(wa->dvmat[n](r, col)));
                                worst = std::max({worst, std::abs(ww->dvmat[n](r, col) - wa->dvmat[n](r, col)),
                                                  std::abs(ww->dovmat[n](r, col) - wa->dovmat[n](r, col))});
                            }
                    }
                }
            sa.close_panel_files(1);
            sw.close_panel_files(1);
        });
        ASSERT_FALSE(run.stopped) << run.message << run.printed;
        EXPECT_GT(scale, 1e-3);
        EXPECT_LT(worst, 1e-12 * scale) << worst << " " << scale;
    }
}

// The electron-phonon sums of an epimat pass on the aluminium-like cell
// (4^3 k, the group of q).  At Gamma displacing the only atom is a rigid
// translation, which the moving basis carries along: the matrix elements
// <k| dH - E_k dO |k> vanish, so the sums must vanish against their values
// at X.  The double-delta weights of the intra-band pairs at q = 0 are zero
// (CHITET makes none where k + q is k), so the identity is seen with flat
// weights: every window pair weight 1 (the Fermi surface replaced by the
// whole window), the same at both points.  With the true weights the
// Hopfield matrix of the s harmonic (channel 1, Y_00 = 1: the plain
// double-delta sum of |g|^2, positive semi-definite) at X = (0, 0, 1) is
// Hermitian with the form the group of X leaves (transverse x and y equal,
// no off-diagonal element) and positive diagonal elements; channel 0, the
// extended s-wave, changes sign over the Fermi surface.  Sums made from
// weights that are not numbers stop the pass.
TEST(PhononPassBinding, CouplingSumsOfATranslationVanishAgainstTheZoneBoundary) {
    namespace fs = std::filesystem;
    const fs::path dir = engine::testing::unique_temp_path("phonon_coupling_sums");
    fs::create_directories(dir);
    struct Sums {
        std::array<std::array<cplx, 3>, 3> hop{};  // Cartesian, harmonic 1 (s)
        double largest = 0.0;                      // over every harmonic and transport element
    };
    auto pass = [&](const kmesh::Vec3& qv, const std::string& name, bool flat, double level = 1.0,
                    std::string* stop = nullptr) {
        PhononCell cell(1, qv, bandmode::testing::kAluminium, 5);
        const int w1 = cell.tables.nb_empty.at(0), w2 = cell.tables.nb_filled.at(0);
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        const kmesh::GroupOps ops = kmesh::group_ops(rot);
        bandmode::ResponseWeightsInput r;
        r.kmesh = &cell.g.cell.mesh;
        r.b = cell.g.cell.geometry.B;
        r.ops = &ops;
        r.group = &cell.g.cell.group;
        r.volume = kPar * kPar * kPar / 4.0;
        r.q = qv;
        r.lwave = 1;
        const fs::path wgt = dir / name;
        Sums out;
        const auto chi = run_until_stop([&] { bandmode::response_weights(r, *cell.g.work, cell.q, cell.g.ef, w1, w2, wgt); });
        EXPECT_FALSE(chi.stopped) << chi.message;
        if (chi.stopped) return out;
        if (flat) {
            const fs::path real = dir / (name + ".real");
            fs::rename(wgt, real);
            const lrt_chi::WgtFileReader f(real);
            const lrt_chi::WeightRecordLayout L(w2 - w1 + 1, 1);
            const std::int64_t n = static_cast<std::int64_t>(cell.q.NSTAR) * cell.tables.nkpt.at(0);
            std::vector<double> all(static_cast<std::size_t>(n * L.reals)), rec(static_cast<std::size_t>(L.reals));
            for (std::int64_t r = 0; r < n; ++r) {
                f.read(r + 2, rec);
                for (int p = 1; p <= L.n; ++p)
                    for (int pp = 1; pp <= L.n; ++pp) {
                        for (int j = 0; j <= L.q; ++j) rec[static_cast<std::size_t>(L.h4(p, pp, 3, j))] = level;
                        for (int t = 1; t <= 3; ++t)
                            for (int a = 1; a <= 3; ++a)
                                for (int b = 1; b <= 3; ++b) rec[static_cast<std::size_t>(L.v(p, pp, t, a, b))] = level;
                    }
                std::copy(rec.begin(), rec.end(), all.begin() + static_cast<std::ptrdiff_t>(r * L.reals));
            }
            lrt_chi::write_wgtfile(wgt, f.header(), L, all);
        }
        phonon_ptb::PhononPassSteps steps;
        const std::shared_ptr<PhononPairWork> w = bind_phonon_pass(cell.binding(), steps);
        CouplingSums sums;
        CouplingPassInput c;
        c.work = w;
        c.task = {1, 1, 1};
        c.wgtfile = wgt;
        c.lwave = 1;
        c.group = &cell.g.cell.group;
        c.q = &cell.q;
        sums.bind(c, steps);
        phonon_ptb::PhononPassShape shape;
        shape.LRTMODE = 5;
        shape.natom = 1;
        shape.TASK = c.task;
        shape.nkpan = {cell.tables.nkpt.at(0)};
        shape.NSTARQ = cell.q.NSTAR;
        shape.KQSEL = [&](int st, int j) { return cell.q.kstar(st, j); };
        const auto run = run_until_stop([&] { phonon_ptb::PHN_DELBND(shape, steps); });
        if (stop) {
            *stop = run.stopped ? run.message : "";
            return out;
        }
        EXPECT_FALSE(run.stopped) << run.message << run.printed;
        if (run.stopped) return out;
        responsesums::ElectronPhononSums e = sums.sums();
        for (cplx v : e.episum) out.largest = std::max(out.largest, std::abs(v));
        for (cplx v : e.epitrn) out.largest = std::max(out.largest, std::abs(v));
        // x = (A-1 - A+1) / sqrt 2, y = i (A-1 + A+1) / sqrt 2, z = A0.
        const double h = 1.0 / std::sqrt(2.0);
        const cplx I(0.0, 1.0);
        const cplx M[3][3] = {{h, 0.0, -h}, {I * h, 0.0, I * h}, {0.0, 1.0, 0.0}};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                for (int m = -1; m <= 1; ++m)
                    for (int n = -1; n <= 1; ++n) out.hop[a][b] += M[a][m + 1] * M[b][n + 1] * e.sum(m, 1, n, 1, 1);
        return out;
    };
    const Sums gamma = pass({0.0, 0.0, 0.0}, "gamma", true), flat = pass({0.0, 0.0, 1.0}, "xflat", true);
    const double tf = (flat.hop[0][0] + flat.hop[1][1] + flat.hop[2][2]).real();
    ASSERT_GT(tf, 1e-6);
    EXPECT_LT(gamma.largest, 1e-10 * tf) << "Gamma / X with flat weights: " << gamma.largest / tf;
    const Sums x = pass({0.0, 0.0, 1.0}, "x", false);
    const double tx = (x.hop[0][0] + x.hop[1][1] + x.hop[2][2]).real();
    ASSERT_GT(tx, 1e-6);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            EXPECT_LT(std::abs(x.hop[a][b] - std::conj(x.hop[b][a])), 1e-10 * tx) << a << " " << b;
            if (a != b) {
                EXPECT_LT(std::abs(x.hop[a][b]), 1e-10 * tx) << a << " " << b;
            }
        }
    EXPECT_LT(std::abs(x.hop[0][0] - x.hop[1][1]), 1e-10 * tx);
    EXPECT_GT(x.hop[2][2].real(), 0.0);
    EXPECT_GT(x.hop[0][0].real(), 0.0);
    // A weight that is not a number makes the sums so: the pass stops after
    // its panel loop, naming them, and the sums are never handed on.
    std::string stop;
    pass({0.0, 0.0, 1.0}, "xnan", true, std::nan(""), &stop);
    EXPECT_NE(stop.find("EPISUM is not finite"), std::string::npos) << stop;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace phononmode
