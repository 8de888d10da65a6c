// The real-space pieces of the DynMat step over the run's arrays, on the
// band mode's small response run (a simple-cubic cell of two spheres, the
// uniform gas on file) in the phonon scheme: two displacements of atom 1 at
// q, each with a first-order density of its own in its working files, and
// DelPot run over them.  The pieces the source gives from the loop's
// iteration arrays and the response work are those of a DynMatStep built by
// hand on the fixture's own arrays, with each pair's first-order density as
// the test wrote it, its potential read back by handlers of the test's own,
// the Coulomb arrays and constant-level changes DelPot left (copied before
// the source's pieces refill them), and the exchange-correlation inputs over
// the ground state read back.  A source that read the files proper instead
// of the working files, handed an empty Coulomb state, mixed the pairs or
// the ground state's arrays, or kept the first iteration's step, differs.

#include "phononmode/dynmat_real_space_source.h"

#include "screening_run.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/gaunt.h"
#include "lrt_chi/dsvfile.h"
#include "lrt_chi/interstitial_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace phononmode {
namespace {

using lrt_scf::cplx;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

using Pair = std::pair<int, int>;

struct PhononRun {
    bandmode::testing::ScreeningRun r;
    density::Moments moments;
    density::PotentialArrays pot;
    potential::HartreeInputs hartree;
    potential::SphereXcInputs sphere_xc;
    potential::PlaneWaveXcInputs plane_wave_xc;
    harmonics::GauntTable gnt = harmonics::make_gaunt_table(3);
    bandmode::IterationArrays a;
    std::unique_ptr<bandmode::ResponseWork> work;
    std::vector<Pair> pairs{{-1, 1}, {1, 1}};
    std::vector<int> task{1, 0, 1, 0, 0, 0};
    std::map<Pair, lrt_scf::FirstOrderFields> written;
    engine::MemoryBook book;

    PhononRun() {
        r.phonon_pairs();
        moments = r.phonon_moments;
        // A ground-state potential with a value of its own in every
        // channel, point, atom and wave.
        density::allocate_potential(pot, r.layout, r.comps, nullptr);
        const scfsetup::RadialMeshes& m = *r.cell.mesh;
        for (int s = 0; s < r.layout.NSPIN; ++s)
            for (int b = 0; b < r.layout.NATOM; ++b)
                for (int c = 0; c < r.comps.NLMC_AT[at(b)]; ++c)
                    for (int i = 0; i <= m.NRADMAX; ++i) {
                        const double x = 0.004 * i + 0.3 * c + 0.5 * b;
                        pot.V_MT(i, c, b, s, 0) = c == 0 ? cplx(-2.0 * std::exp(-x), 0.0)
                                                         : cplx(0.1 * std::cos(x), 0.05 * std::sin(x));
                    }
        for (int g = 0; g <= r.layout.NPLW; ++g)
            pot.V_PW(g, 0, 0) = g == 0 ? cplx(-0.4, 0.0) : cplx(0.02 * std::cos(0.7 * g), 0.01 * std::sin(1.3 * g));
        r.in.potential = &pot;

        hartree.layout = &r.layout;
        hartree.comps = &r.comps;
        hartree.meshes = r.cell.mesh.get();
        hartree.SMT = r.moments.SMT;
        hartree.FILL = r.moments.FILL;
        hartree.ZVTOT = r.moments.ZVTOT;
        hartree.VCELL = r.moments.VCELL;
        hartree.PAR = r.moments.PAR;
        hartree.GPLW = r.moments.GPLW;
        sphere_xc.layout = &r.layout;
        sphere_xc.comps = &r.comps;
        sphere_xc.meshes = r.cell.mesh.get();
        sphere_xc.ZNUC = r.moments.ZNUC;
        sphere_xc.SMT = r.moments.SMT;
        plane_wave_xc.layout = &r.layout;
        plane_wave_xc.mesh = &r.mesh;
        plane_wave_xc.plane_waves = &r.pw;

        // The loop's iteration arrays: copies of the fixture's.
        a.layout = r.layout;
        a.comps = r.comps;
        a.density_file.meshes = r.cell.mesh.get();
        a.rho = r.on_file;
        a.moments = moments;
        a.potential = pot;
        a.zero.VAVSPH = -0.61;
        a.zero.VAVINT = -0.4;
        a.moment_inputs = r.moments;
        a.spheres = r.spheres;
        a.full_pot.hartree = hartree;
        a.full_pot.sphere_xc = sphere_xc;
        a.full_pot.plane_wave_xc = plane_wave_xc;
    }

    // The response start, a density per pair in its working files, the
    // ground state read back and DelPot.
    void delpot(double first, double second) {
        work = std::make_unique<bandmode::ResponseWork>(r.in);
        work->open_densities();
        work->open_potentials();
        work->update(0);
        const double scale[] = {first, second};
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            lrt_chi::ResponsePair p;
            p.f.allocate(work->geometry());
            for (std::size_t j = 0; j < p.f.rho_mt.size(); ++j) p.f.rho_mt.data()[j] = scale[k] * r.wave.f.rho_mt.data()[j];
            for (std::size_t j = 0; j < p.f.rho_pw.size(); ++j)
                p.f.rho_pw.data()[j] = scale[k] * cplx(1.0, 0.3 * static_cast<double>(k)) * r.wave.f.rho_pw.data()[j];
            work->files()->write_density(pairs[k].first, pairs[k].second, p);
            written[pairs[k]] = p.f;
        }
        work->read_ground_density();
        work->potential(1);
    }

    RealSpaceSourceInput source_input(int frcpul) {
        RealSpaceSourceInput in;
        in.frcpul = frcpul;
        in.task = task;
        in.plw = &r.pw;
        in.gnt = &gnt;
        in.book = &book;
        in.ground = [this]() -> const bandmode::IterationArrays& { return a; };
        in.response = [this] { return work.get(); };
        in.q = [this] { return r.in.q; };
        return in;
    }

    // The pair's potential as its files hold it, read by handlers of the
    // test's own.
    void read_potential(int my, int iptb, lrt_scf::FirstOrderFields& f) const {
        const lrt_chi::ResponseFileSetup& setup = work->files()->setup();
        lrt_chi::DsvFiles dsv(lrt_chi::DsvLayout(setup.spheres, 0, r.in.names(my, iptb, 36)));
        lrt_chi::DpvFiles dpv(lrt_chi::DpvLayout(setup.waves, r.in.names(my, iptb, 37)));
        dsv.layout().q() = setup.q;
        dsv.call(36, 'R', 'D', 'A');
        dpv.call(37, 'R', 'D', 'A');
        const lrt_scf::ResponseGeometry& geo = work->geometry();
        for (int b = 0; b < geo.natom; ++b)
            for (int s = 0; s < geo.nspin; ++s)
                for (int lm = 1; lm <= (geo.ilsv_of(b) + 1) * (geo.ilsv_of(b) + 1); ++lm)
                    for (int i = 0; i <= geo.nrad_of(b); ++i) f.v_mt(i, lm - 1, b, s, 0) = dsv.layout().rad('D', i, lm, b + 1, s + 1, 1);
        for (int s = 0; s < geo.nspin; ++s)
            for (int g = 0; g <= geo.nplw(); ++g) f.v_pw(g, s, 0) = dpv.layout().v(g, s + 1, 1);
    }
};

// The six pieces of one set, in the order BNDMAT calls them.
std::vector<std::vector<cplx>> all_pieces(const phonon_ptb::DynMatPieces& p) {
    std::vector<std::vector<cplx>> out(6);
    p.sphgrad(out[0]);
    p.vzero(out[1]);
    p.intgrad(out[2]);
    p.hartree(out[3]);
    p.plwsph(out[4]);
    p.xcstep(out[5]);
    return out;
}

TEST(PhononPiecesSource, PiecesFromTheRunsArraysAreThoseOfAStepBuiltByHand) {
    for (int frcpul : {phonon_ptb::kPulayNone, phonon_ptb::kPulayFull}) {
        SCOPED_TRACE("frcpul " + std::to_string(frcpul));
        PhononRun run;
        const auto done = engine::testing::run_until_stop([&] {
            run.delpot(1.0, -0.7);
            bandmode::ResponseWork& work = *run.work;
            // By hand, before the source's pieces refill the Coulomb arrays.
            lrt_scf::CoulombState coulomb = work.potential_state().coulomb;
            const lrt_scf::SphericalResponse spherical = work.potential_state().spherical;
            std::map<Pair, lrt_scf::FirstOrderFields> fields;
            for (const Pair& k : run.pairs) {
                lrt_scf::FirstOrderFields f = run.written.at(k);
                run.read_potential(k.first, k.second, f);
                fields[k] = std::move(f);
            }
            phonon_ptb::GroundStateView g;
            g.layout = &run.r.layout;
            g.comps = &run.r.comps;
            g.meshes = run.r.cell.mesh.get();
            g.ZNUC = run.r.moments.ZNUC;
            g.SMT = run.r.moments.SMT;
            g.rho = &run.r.on_file;
            g.moments = &run.moments;
            g.potential = &run.pot;
            g.zero.VAVSPH = -0.61;
            g.hartree = &run.hartree;
            g.sphere_xc = &run.sphere_xc;
            g.plane_wave_xc = &run.plane_wave_xc;
            lrt_scf::SphereXcInputs sx;
            sx.geo = &work.geometry();
            sx.layout = &run.r.layout;
            sx.comps = &run.r.comps;
            sx.rho0 = &work.ground_density().RHO_MT;
            sx.gaunt = run.r.in.gaunt;
            sx.znuc = run.r.in.znuc;
            sx.keys = run.r.in.xc;
            const lrt_scf::PlaneWaveXcInputs px{&run.r.mesh, &run.r.pw, &work.ground_density().RHO_PW, run.r.in.xc};
            phonon_ptb::DynMatResponse h;
            h.FRCPUL = frcpul;
            h.q = run.r.in.q;
            h.TASK = run.task;
            h.plw = &run.r.pw;
            h.spheres = &run.r.spheres;
            h.gnt = &run.gnt;
            h.geo = &work.geometry();
            h.coulomb = &coulomb;
            h.spherical = &spherical;
            h.sphere_xc = &sx;
            h.plane_xc = &px;
            h.load = [&fields](int mu, int inuc, lrt_scf::FirstOrderFields& f) { f = fields.at({mu, inuc}); };
            phonon_ptb::DynMatStep hand(g, h);
            const std::vector<std::vector<cplx>> want = all_pieces(hand.pieces());

            const std::function<phonon_ptb::DynMatPieces()> source = dynmat_real_space_source(run.source_input(frcpul));
            const std::vector<std::vector<cplx>> got = all_pieces(source());

            const char* names[] = {"sphgrad", "vzero", "intgrad", "hartree", "plwsph", "xcstep"};
            double top_all = 0.0;
            for (std::size_t k = 0; k < 6; ++k) {
                ASSERT_EQ(got[k].size(), want[k].size()) << names[k];
                double top = 0.0, diff = 0.0;
                for (std::size_t e = 0; e < want[k].size(); ++e) {
                    top = std::max(top, std::abs(want[k][e]));
                    diff = std::max(diff, std::abs(got[k][e] - want[k][e]));
                }
                EXPECT_LE(diff, 1e-13 * std::max(top, 1e-300)) << names[k] << " top " << top;
                top_all = std::max(top_all, top);
                // Without the step-function terms only the sphere gradients act.
                if (frcpul == phonon_ptb::kPulayNone && k > 0) {
                    EXPECT_EQ(top, 0.0) << names[k];
                }
            }
            EXPECT_GT(top_all, 1e-6);
            // The nuclear and valence terms of the computed perturbations are there.
            double nuclear = 0.0;
            for (std::size_t e = 0; e < want[0].size() / 4; ++e) nuclear = std::max(nuclear, std::abs(want[0][e]));
            EXPECT_GT(nuclear, 1e-8);
        });
        ASSERT_FALSE(done.stopped) << done.message << done.printed;
    }
}

// Every DynMat step sees the iteration's ground state: a second call after
// the loop's potential changed gives the sphere-gradient valence terms of
// the new potential, the first call's step being gone with its hold on the
// book.  Asked for before the response start, the source stops the run.
TEST(PhononPiecesSource, EachStepIsMadeAnewOnTheIterationsGroundState) {
    PhononRun run;
    const auto done = engine::testing::run_until_stop([&] {
        run.delpot(1.0, -0.7);
        const std::function<phonon_ptb::DynMatPieces()> source = dynmat_real_space_source(run.source_input(phonon_ptb::kPulayNone));
        std::vector<cplx> first, second;
        source().sphgrad(first);
        const double held = run.book.current();
        EXPECT_GT(held, 0.0);
        // The spherical channel of the potential scaled by 1.5 in every sphere.
        density::SphereField& v = run.a.potential.V_MT;
        for (int b = 0; b < run.r.layout.NATOM; ++b)
            for (int i = 0; i <= run.r.layout.NRADMAX; ++i) v(i, 0, b, 0, 0) *= 1.5;
        source().sphgrad(second);
        EXPECT_NEAR(run.book.current(), held, 1e-12);
        ASSERT_EQ(first.size(), second.size());
        // Slot 2 (valence terms) moves with the potential; slot 1 (nuclear
        // terms) reads only the first-order density and the Poisson terms.
        const std::size_t slot = first.size() / 4;
        double moved = 0.0, nuclear = 0.0, top = 0.0;
        for (std::size_t e = 0; e < slot; ++e) {
            nuclear = std::max(nuclear, std::abs(second[e] - first[e]));
            moved = std::max(moved, std::abs(second[slot + e] - first[slot + e]));
            top = std::max(top, std::abs(first[slot + e]));
        }
        EXPECT_GT(moved, 1e-3 * top);
        EXPECT_LE(nuclear, 1e-13 * top);
    });
    ASSERT_FALSE(done.stopped) << done.message << done.printed;

    PhononRun early;
    const auto stop = engine::testing::run_until_stop([&] {
        std::vector<cplx> t;
        dynmat_real_space_source(early.source_input(phonon_ptb::kPulayNone))().sphgrad(t);
    });
    ASSERT_TRUE(stop.stopped);
    EXPECT_NE((stop.message + stop.printed).find("<BNDMAT>:: the real-space pieces were asked for before the response "
                                                 "work of q was made."),
              std::string::npos)
        << stop.message << stop.printed;
}

}  // namespace
}  // namespace phononmode
