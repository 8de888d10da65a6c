// The FLEX step of the flex mode's tight-binding pass on the one-band
// square lattice of examples/flex-square: its meshes and the step on the
// real routines.

#include "flexmode/flex_pass_steps.h"

#include "chain_project.h"
#include "engine/run_stop.h"
#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "flex/flex_task.h"
#include "flex/flx_flxtet.h"
#include "flex/pairing_file.h"
#include "tetrahedra/band_pass.h"

#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using V3 = std::array<double, 3>;

constexpr const char* kLdaHub =
    "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda\n ncrl = 1\n<section=corr>\n cstate = X@1::1s\n";

std::string ihi_static() {
    return "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 0\n wminchi = 0.0\n wmaxchi = 0.0\n"
           " distchi = linear\n<SECTION=FILE>\n outfile = stdout\n";
}

double det(const V3& a, const V3& b, const V3& c) {
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}
V3 minus(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

std::string ihi_of(int nchi, int nflx, const std::string& extra = "") {
    return "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = " + std::to_string(nchi) +
           "\n wminchi = -0.4\n wmaxchi = 0.4\n distchi = linear\n nomgflx = " + std::to_string(nflx) +
           "\n wminflx = -0.2\n wmaxflx = 0.2\n distflx = linear\n" + extra + "<SECTION=FILE>\n outfile = stdout\n";
}

// The imaginary part of the self-energy of one spin from a SIGFILE: the
// value under "IMAG,Up-Up" (or Dn-Dn) of every frequency, in order.
std::vector<double> sigfile_values(const std::string& text, const std::string& part) {
    std::vector<double> v;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find(part) != std::string::npos && std::getline(in, line)) v.push_back(std::stod(line));
    return v;
}

class FlexStep : public flexmode_testing::SquareProject {
protected:
    FlexStep() : SquareProject("flex_step") {}

    void set_up(const std::string& runmode, int n, int nw, int nq, const std::string& hub, const std::string& ihi) {
        make_square(n, nw, nq, hub, ihi);
        run = std::make_unique<zivazo::RunState>();
        f = std::make_unique<flexmode::FlexRun>();
        prepare(*run, "ini+str+hop+hub+ihi+pnt", runmode);
        const auto r = run_until_stop([&] { flexmode::CHI_SETUP(*run, *f); });
        ASSERT_FALSE(r.stopped) << runmode << ": " << r.message << "\n" << r.printed;
    }
    void SetUp() override {
        SquareProject::SetUp();
        cwd = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(cwd);
        SquareProject::TearDown();
    }

    // The INTFILE of every irreducible point: Im W = c nu on the spin-flip
    // channels of the one orbital at the nchi + 1 frequencies of -0.4..0.4.
    void write_interaction(double c, int nchi) {
        const int nkirr = f->d.kmesh.NKP(1);
        for (int q = 1; q <= nkirr; ++q) {
            std::string text = "<FILE=INTFILE,INPUT=MODERN>\n<SECTION=WINT>\n  0.0 0.0 0.0 ! q-vector\n";
            for (int l = 0; l <= nchi; ++l) {
                const double nu = -0.4 + 0.8 * l / nchi;
                text += "  " + std::to_string(nu) + " ! Frequency\n";
                const char* pair[2][2] = {{"Up-Up", "Up-Dn"}, {"Dn-Up", "Dn-Dn"}};
                for (int s1 = 0; s1 < 2; ++s1)
                    for (int s2 = 0; s2 < 2; ++s2)
                        for (int s3 = 0; s3 < 2; ++s3)
                            for (int s4 = 0; s4 < 2; ++s4) {
                                const bool flip = s1 != s2 && s2 == s3 && s1 == s4;
                                text += std::string(" cState=X@1::1s ; cState=X@1::1s ! ") + pair[s1][s2] + " " +
                                        pair[s3][s4] + "\n (0.0, " + std::to_string(flip ? c * nu : 0.0) + ")\n";
                            }
            }
            write("int" + flex::zero_padded(q, nkirr), text);
        }
    }
    engine::testing::Stopped run_pass(flexmode::FlexPassState& state) {
        return run_until_stop([&] {
            bandmode::FLX_FTBSCF(*run, f->task.TASK_CODE, flexmode::ftb_pass_steps(*run, *f, state));
        });
    }

    std::unique_ptr<zivazo::RunState> run;
    std::unique_ptr<flexmode::FlexRun> f;
    fs::path cwd;
};

// The FLEX step's meshes on a 4 x 4 x 1 band mesh refined twice for the
// weights (8 x 8 x 2), counted without the placement's own arithmetic:
// - every fine tetrahedron of the zone (6 per fine cell) sits in exactly
//   one coarse tetrahedron, wholly inside it (barycentric coordinates from
//   Cramer's rule), and the fine volumes of each coarse tetrahedron add up
//   to its volume;
// - at every q-point every band-mesh point has a class of the star, and the
//   Fermi-surface weights of FLX_FLXTET summed over all classes give the
//   density of states at the level that the band pass integrates, point
//   by point, each
//   class holding weights only at the points the k + q tables pair with it;
// - every node q - k' of the mesh is found, generated from its irreducible
//   representative up to a reciprocal-lattice vector, and each irreducible
//   point stands for as many nodes as its weight says.
TEST_F(FlexStep, TheMeshesCoverTheZoneOnce) {
    set_up("getchi+1to6from6", 4, 8, 4, kLdaHub, ihi_static());
    ASSERT_EQ(f->d.qpoints.nqpnt, 6);
    flexmode::FlexPassState state;
    bandmode::FtbFlexPassSteps steps = flexmode::ftb_pass_steps(*run, *f, state);
    bool checked = false;
    steps.ftbchi = [&] {
        state.chi = flexmode::make_chi_context(*run, *f, state.setchi, "FLX_FTBFLX");
        flexmode::ChiRunContext& c = *state.chi;
        flexmode::attach_band_step(c, *f, *state.bands, "FLX_FTBFLX");
        const std::unique_ptr<flexmode::FlexMeshes> m = flexmode::make_flex_meshes(*f, c);
        const tetrahedra::BandPassMeshes& pm = c.mesh.meshes;
        ASSERT_EQ(pm.coarse.div, (std::array<int, 3>{4, 4, 1}));
        // The weights mesh follows the band mesh's proportions: 8 x 8 x 2.
        ASSERT_EQ(pm.fine.div, (std::array<int, 3>{8, 8, 2}));

        // Geometry.
        auto place = [&](const tetrahedra::TetraGrid& g, const std::array<int, 3>& cell, int shape, int corner) {
            V3 p{};
            for (int j = 0; j < 3; ++j) {
                const int n = cell[size_t(j)] + pm.corners[size_t(shape)][size_t(corner)][size_t(j)];
                for (int x = 0; x < 3; ++x) p[size_t(x)] += n * g.step[size_t(j)][size_t(x)];
            }
            return p;
        };
        const double zone = std::abs(det(pm.coarse.step[0], pm.coarse.step[1], pm.coarse.step[2])) * 16.0;
        std::set<std::tuple<int, int, int, int>> fine_seen;
        std::map<std::tuple<int, int, int, int>, double> in_coarse;
        double total = 0.0;
        for (const auto& p : m->geometry.pairs) {
            fine_seen.insert({p.cell[0], p.cell[1], p.cell[2], p.shape});
            std::array<V3, 4> fc, cc;
            for (int k = 0; k < 4; ++k) {
                fc[size_t(k)] = place(pm.fine, p.cell, p.shape, k);
                cc[size_t(k)] = place(pm.coarse, p.coarse_cell, p.coarse_shape, k);
            }
            const double v = std::abs(det(minus(fc[1], fc[0]), minus(fc[2], fc[0]), minus(fc[3], fc[0]))) / 6.0;
            total += v;
            in_coarse[{p.coarse_cell[0], p.coarse_cell[1], p.coarse_cell[2], p.coarse_shape}] += v;
            const V3 e1 = minus(cc[1], cc[0]), e2 = minus(cc[2], cc[0]), e3 = minus(cc[3], cc[0]);
            const double w = det(e1, e2, e3);
            for (const V3& x : fc) {
                const V3 r = minus(x, cc[0]);
                const double l1 = det(r, e2, e3) / w, l2 = det(e1, r, e3) / w, l3 = det(e1, e2, r) / w;
                for (double l : {l1, l2, l3, 1.0 - l1 - l2 - l3}) EXPECT_GE(l, -1e-12);
            }
        }
        EXPECT_EQ(m->geometry.pairs.size(), size_t(6 * 8 * 8 * 2));
        EXPECT_EQ(fine_seen.size(), size_t(6 * 8 * 8 * 2));
        for (const auto& [x, y, z, s] : fine_seen)
            EXPECT_TRUE(x >= 0 && x < 8 && y >= 0 && y < 8 && z >= 0 && z < 2 && s >= 0 && s < 6);
        EXPECT_EQ(in_coarse.size(), size_t(6 * 4 * 4));
        for (const auto& [coarse, v] : in_coarse) {
            const auto [i1, i2, i3, t] = coarse;
            std::array<V3, 4> cc;
            for (int k = 0; k < 4; ++k) cc[size_t(k)] = place(pm.coarse, {i1, i2, i3}, t, k);
            EXPECT_NEAR(v, std::abs(det(minus(cc[1], cc[0]), minus(cc[2], cc[0]), minus(cc[3], cc[0]))) / 6.0, 1e-14);
        }
        EXPECT_NEAR(total, zone, 1e-13);

        // Classes, on every q-point of the list.
        const double ef = -0.3;
        tetrahedra::BandWeights weights;
        const double dos =
            tetrahedra::BND_TTRINT(ef, 1, pm, c.mesh.settings, c.mesh.bands, weights, nullptr).dos;
        ASSERT_GT(dos, 0.1);
        const int nspin = 2, nkpt = pm.coarse.points;
        for (int iq = 1; iq <= 6; ++iq) {
            SCOPED_TRACE(testing::Message() << "q-point " << iq);
            const flexmode::ChiQPoint qp = flexmode::prepare_q_point(*f, c, iq);
            for (int cls : qp.t.KSTGRID.v) EXPECT_TRUE(cls >= 1 && cls <= qp.nkq()) << cls;
            flex::FlexArrays a;
            flex::FlexDims d;
            d.nspin = nspin;
            d.ncorb = 1;
            d.nbs = nspin;
            d.nkpt = nkpt;
            d.tsigi = 1;
            a.FLX_ALLOCATE('A', d, nullptr);
            const std::vector<double> zero{0.0};
            flex::FlexTetSettings s;
            s.efermi = ef;
            s.nspin = nspin;
            s.nbas = 1;
            s.q = {qp.q[0], qp.q[1], qp.q[2]};
            s.wchi = s.wflx = zero;
            const flex::FlexTetMesh tm = flexmode::flex_tet_mesh(c, *m, qp);
            double fermi_surface = 0.0;
            std::vector<double> per_point(size_t(nspin * nkpt), 0.0);
            for (int k = 1; k <= qp.nkq(); ++k) {
                flex::FLX_FLXTET(k, tm, s, a);
                for (int e = 0; e < nspin * nkpt; ++e) {
                    fermi_surface += a.ttrwmom[size_t(e)];
                    per_point[size_t(e)] += a.ttrwmom[size_t(e)];
                    // A class holds weights only at the points that pair with it.
                    if (a.ttrwmom[size_t(e)] != 0.0) {
                        EXPECT_TRUE(qp.pair(k, 1 + e / nspin)) << k << " " << 1 + e / nspin;
                    }
                }
            }
            EXPECT_NEAR(fermi_surface, dos, 1e-12 * dos);
            for (int e = 0; e < nspin * nkpt; ++e)
                EXPECT_NEAR(per_point[size_t(e)], weights.dos(1 + e % nspin, 1 + e / nspin), 1e-13) << e;
        }

        // The momentum transfer: every node of the 4 x 4 mesh as q - k'.
        const flex::TransferMesh& t = m->transfer;
        const std::vector<double>& wk = f->d.kmesh.WKP.at(0);
        std::vector<int> nodes_of(wk.size() + 1, 0);
        const V3 q{0.25, 0.25, 0.0};
        for (int i2 = 0; i2 < 4; ++i2)
            for (int i1 = 0; i1 < 4; ++i1) {
                // k' = q - node (Cartesian, 2 pi / a with a the lattice constant).
                const V3 node{0.25 * i1, 0.25 * i2, 0.0};
                const flex::TransferPoint p = flex::locate_transfer(q, minus(q, node), t);
                EXPECT_EQ(p.node, (std::array<int, 3>{i1, i2, 0}));
                const V3 g = minus(p.v, node);
                for (double x : {g[0], g[1], 3.0 * g[2]}) EXPECT_NEAR(x, std::round(x), 1e-12);
                ++nodes_of[size_t(p.point)];
            }
        for (size_t i = 1; i < nodes_of.size(); ++i) EXPECT_NEAR(nodes_of[i] / 16.0, wk[i - 1] / 2.0, 1e-12) << i;
        checked = true;
        engine::TERMINATE("after the meshes");
    };
    const auto r = run_until_stop([&] { bandmode::FLX_FTBSCF(*run, f->task.TASK_CODE, steps); });
    EXPECT_NE(r.message.find("after the meshes"), std::string::npos) << r.message << "\n" << r.printed;
    EXPECT_TRUE(checked);
}

// sigmaq and sigmai runs at q = 0 with an interaction of the one orbital
// whose imaginary part is c nu on the spin-flip channels alone, written as
// the INTFILE of every irreducible point (a setint run would make them
// from CHIFILE).  Each spin's self-energy then comes from the other spin's
// states, the step takes the time-ordered c |nu| of that retarded W, and
// the sums are one zone sum that
// reference/square_sigma_direct.py does directly on a 4000 x 4000 mesh
// (with E_F of 0.8 electrons per site).  The tetrahedra of the 32 x 32 band
// mesh meet it to 1 % at the FLEX frequencies 0.1 .. 0.2 Ry from E_F.
// With W = 0 the self-energy and the pairing sums vanish.  Every run writes
// the q-point's SIGFILE and PAIFILE and ends with "No SCF loop".  (sigmai
// takes no joined-mesh moments: the large mesh runs as sigmai, whose
// imaginary part is that of sigmaq.)
TEST_F(FlexStep, SelfEnergyOfALocalSpinFlipInteraction) {
    struct Point {
        double w, ref;
    };
    constexpr double kEf = -0.10663093118032049;
    constexpr Point kImSigma[] = {{-0.2, 0.01293372496795529},  {-0.15, 0.007473738764720774},
                                  {-0.1, 0.0034218189880478745}, {0.1, 0.004129632802066123},
                                  {0.15, 0.010242555234607601}, {0.2, 0.018739419534218118}};
    struct Case {
        const char* runmode;
        int n;
        double c;
        int nchi, nflx;
    };
    for (const Case& cs : {Case{"sigmai+1to1from1", 32, 1.0, 4, 8}, Case{"sigmaq+1to1from1", 8, 0.0, 8, 4}}) {
        const double c = cs.c;
        SCOPED_TRACE(testing::Message() << cs.runmode << ", c = " << c);
        // The files of the case before (the set-up refuses to overwrite them).
        std::vector<fs::path> old;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n.rfind("sig", 0) == 0 || n.rfind("pai", 0) == 0 || n.rfind("int", 0) == 0) old.push_back(e.path());
        }
        for (const fs::path& p : old) fs::remove(p);
        set_up(cs.runmode, cs.n, cs.n, cs.n, kLdaHub, ihi_of(cs.nchi, cs.nflx));
        const int nkirr = f->d.kmesh.NKP(1);
        write_interaction(c, cs.nchi);
        flexmode::FlexPassState state;
        const auto r = run_pass(state);
        ASSERT_TRUE(r.stopped);
        EXPECT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
        EXPECT_NE(r.printed.find("No SCF loop"), std::string::npos) << r.printed;
        const std::string sig = engine::testing::read_file(dir / ("sig" + flex::zero_padded(1, nkirr)));
        EXPECT_EQ(sig.rfind(" <FILE=SIGFILE,INPUT=MODERN>", 0), 0u) << sig;
        EXPECT_NE(sig.find("   0.000000       0.000000       0.000000              ! q-vector"), std::string::npos) << sig;
        const std::vector<double> up = sigfile_values(sig, "IMAG,Up-Up"), dn = sigfile_values(sig, "IMAG,Dn-Dn");
        ASSERT_EQ(up.size(), size_t(cs.nflx + 1)) << sig;
        EXPECT_EQ(up, dn);
        const std::string pai = engine::testing::read_file(dir / ("pai" + flex::zero_padded(1, nkirr)));
        EXPECT_EQ(pai.rfind(" <FILE=PAIFILE,INPUT=MODERN>", 0), 0u) << pai;
        if (c == 0.0) {
            for (const char* part : {"IMAG,Up-Up", "REAL,Up-Up", "IMAG,Dn-Dn", "REAL,Dn-Dn"})
                for (double v : sigfile_values(sig, part)) EXPECT_EQ(v, 0.0) << part;
            flex::PairingData back;
            back.allocate(0, 2, cs.nchi);
            std::vector<double> wchi(state.chi->text.wchi);
            flex::FLX_READPAI(dir / ("pai" + flex::zero_padded(1, nkirr)), wchi, back);
            for (const auto& z : back.paiflx) EXPECT_EQ(z, std::complex<double>{});
            continue;
        }
        EXPECT_NEAR(f->d.hub.mesh.chem, kEf, 1e-3);
        for (const Point p : kImSigma) {
            const int w = int(std::lround((p.w + 0.2) / (0.4 / cs.nflx)));
            EXPECT_NEAR(up[size_t(w)], p.ref, 0.01 * std::abs(p.ref)) << "omega " << p.w;
        }
    }
}

// The retarded/advanced key with the sign of a real bubble: the imaginary
// part of U^2 chi0 of retarded response is negative at positive nu, so the
// local interaction here is Im W = -nu, and its time-ordered form, which
// the step sums, is -|nu|.  The key only chooses which branch the file
// stores (the tetrahedron weights between E_F and E_F + w carry its sign
// below and above E_F), while Kramers-Kronig undoes that sign, so the real
// part is that of one retarded self-energy under every key: to rounding
// under the keys of one sign on both halves; under "n" only to the
// quadrature's step error (the Simpson error of the 1/(w - w') that the
// transform subtracts enters each half with that half's sign, a few per
// cent on this 8-step mesh), so that case is not compared.  With this W:
// - "advanced" (the default) stores the retarded Im Sigma, negative on both
//   sides of E_F, and its real part falls through E_F (the slope of
//   Re Sigma at E_F is (1/pi) times the integral of Im Sigma / w^2, negative
//   for a negative Im Sigma);
// - "retarded" flips both halves: Im Sigma >= 0 at every w, the advanced
//   self-energy conj(Sigma_R);
// - "n" flips the lower half only.
TEST_F(FlexStep, TheRetardedAdvancedKeyOfTheSelfEnergy) {
    struct Key {
        const char* word;
        double below, above;  // sign of the stored Im Sigma against "advanced"
        bool same_real;
    };
    std::vector<double> im_adv, re_adv;
    for (const Key k : {Key{"advanced", 1.0, 1.0, true}, Key{"n", -1.0, 1.0, false}, Key{"retarded", -1.0, -1.0, true}}) {
        SCOPED_TRACE(k.word);
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n.rfind("sig", 0) == 0 || n.rfind("pai", 0) == 0 || n.rfind("int", 0) == 0) fs::remove(e.path());
        }
        set_up("sigmai+1to1from1", 8, 8, 8, kLdaHub, ihi_of(4, 8, std::string(" retadv = ") + k.word + "\n"));
        write_interaction(-1.0, 4);
        flexmode::FlexPassState state;
        const auto r = run_pass(state);
        ASSERT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
        const std::string sig = engine::testing::read_file(dir / ("sig" + flex::zero_padded(1, f->d.kmesh.NKP(1))));
        const std::vector<double> im = sigfile_values(sig, "IMAG,Up-Up"), re = sigfile_values(sig, "REAL,Up-Up");
        ASSERT_EQ(im.size(), 9u) << sig;
        ASSERT_EQ(re.size(), 9u) << sig;
        if (im_adv.empty()) {
            im_adv = im;
            re_adv = re;
            for (int w = 0; w <= 8; ++w) {
                if (w == 4) continue;
                EXPECT_LT(im[size_t(w)], -1e-4) << "w index " << w;
            }
            EXPECT_EQ(im[4], 0.0);
            EXPECT_GT(std::abs(re[2]), 1e-5);
            EXPECT_LT(re[5] - re[3], -1e-5) << "the slope of Re Sigma at E_F";
        }
        for (size_t w = 0; w < 9; ++w) {
            EXPECT_NEAR(im[w], (w < 4 ? k.below : k.above) * im_adv[w], 2e-7) << "w index " << w;
            if (k.same_real) {
                EXPECT_NEAR(re[w], re_adv[w], 2e-7) << "w index " << w;
            }
        }
    }
}

// The local sums of a whole q list (8 x 8 mesh, 15 irreducible points) after
// a sigmai run over it with the spin-flip interaction above.  A
// k-independent interaction gives a self-energy independent of q, so every
// q-point's SIGFILE must hold the same numbers (the transfer tables and the
// classes of the stars of every q-point at work), and the local
// self-energy, the weighted q sum divided by NSPIN, is that self-energy
// again (the weights add up to 2).  pailoc sums the PAIFILEs without
// weights into PAIFILE 0, lists the coupling constants and writes the two
// side files after the project.
TEST_F(FlexStep, LocalSumsOfTheSelfEnergyAndThePairingData) {
    set_up("sigmai+1to15from15", 8, 8, 8, kLdaHub, ihi_of(4, 8));
    ASSERT_EQ(f->d.kmesh.NKP(1), 15);
    ASSERT_EQ(f->d.qpoints.nqpnt, 15);
    write_interaction(1.0, 4);
    {
        flexmode::FlexPassState state;
        const auto r = run_pass(state);
        ASSERT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
    }
    auto file = [&](const char* stem, int q) { return engine::testing::read_file(dir / (stem + flex::zero_padded(q, 15))); };
    const std::vector<double> first = sigfile_values(file("sig", 1), "IMAG,Up-Up");
    ASSERT_EQ(first.size(), 9u);
    EXPECT_GT(std::abs(first[0]), 1e-3);
    std::vector<std::complex<double>> paisum(5);
    for (int q = 1; q <= 15; ++q) {
        SCOPED_TRACE(testing::Message() << "q-point " << q);
        for (const char* part : {"IMAG,Up-Up", "IMAG,Dn-Dn"}) {
            const std::vector<double> v = sigfile_values(file("sig", q), part);
            ASSERT_EQ(v.size(), first.size());
            for (size_t n = 0; n < v.size(); ++n) EXPECT_NEAR(v[n], first[n], 2e-7) << part << " " << n;
        }
        flex::PairingData p;
        p.allocate(0, 2, 4);
        flex::FLX_READPAI(dir / ("pai" + flex::zero_padded(q, 15)), std::vector<double>{-0.4, -0.2, 0.0, 0.2, 0.4}, p);
        for (size_t l = 0; l < 5; ++l) paisum[l] += p.paiflx[l];
    }

    set_up("sigloc+1to15from15", 8, 8, 8, kLdaHub, ihi_of(4, 8));
    {
        flexmode::FlexPassState state;
        const auto r = run_pass(state);
        ASSERT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
    }
    const std::vector<double> local = sigfile_values(file("sig", 0), "IMAG,Up-Up");
    ASSERT_EQ(local.size(), first.size());
    for (size_t n = 0; n < local.size(); ++n) EXPECT_NEAR(local[n], first[n], 1e-6) << n;

    set_up("pailoc+1to15from15", 8, 8, 8, kLdaHub, ihi_of(4, 8));
    flexmode::FlexPassState state;
    const auto r = run_pass(state);
    ASSERT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
    EXPECT_NE(r.printed.find(" Superconducting    Lambda="), std::string::npos) << r.printed;
    // The local interaction couples k and k' alike: the transport lambda
    // takes the sign of the specific-heat (mass) lambda, here the negative
    // one of c > 0, and the size of the s-wave lambda, the same Fermi-surface
    // double sum without the velocities (before the factor -1/2 of the
    // transport lambda it came out at +2 times that).
    auto lambda = [&](const std::string& key) {
        const size_t at = r.printed.find(key);
        return at == std::string::npos ? 0.0 : std::stod(r.printed.substr(at + key.size() + 1));
    };
    const double lam_c = lambda(" Specific Heat (SF) Lambda="), lam_tr = lambda(" Transport     (SF) Lambda="),
                 lam_s = lambda(" Superconducting    Lambda=");
    EXPECT_LT(lam_c, -1e-4) << r.printed;
    EXPECT_LT(lam_tr, -1e-4) << r.printed;
    EXPECT_NEAR(std::abs(lam_tr), std::abs(lam_s), 1e-3 * std::abs(lam_s)) << r.printed;
    flex::PairingData p;
    p.allocate(0, 2, 4);
    flex::FLX_READPAI(dir / ("pai" + flex::zero_padded(0, 15)), std::vector<double>{-0.4, -0.2, 0.0, 0.2, 0.4}, p);
    double largest = 0.0;
    for (size_t l = 0; l < 5; ++l) {
        EXPECT_NEAR(std::abs(p.paiflx[l] - paisum[l]), 0.0, 1e-6) << l;
        largest = std::max(largest, std::abs(paisum[l]));
    }
    EXPECT_GT(largest, 1e-4);
    EXPECT_TRUE(fs::exists(dir / "square.lsf"));
    EXPECT_TRUE(fs::exists(dir / "square.ltr"));
}

// The whole chain in second order on the 16 x 16 square lattice (45
// irreducible points), U = 0.2 Ry: getchi makes the bubble chi0 of every
// q-point, setint with soptkey the interaction W = Gamma (chi0 / 2) Gamma,
// and sigmai the self-energy of q = 0 from that retarded W.  Im Sigma must
// be the Born self-energy of the Hubbard model: negative on both sides of
// E_F (the odd Im W of the files, summed as it stands, gave a sign change
// at E_F) and growing as w^2 near it.  reference/square_second_order.py
// sums the same expression directly (chi0 by a 1024 x 1024 zone sum at the
// run's q-nodes and chi frequencies, no tetrahedra); the run meets it to
// 12 % (6 % at w = -0.2, -0.05, 0.15, 0.2 Ry; on 12 x 12 the points next
// to E_F are off by a factor 2, the corner energies of the band mesh spread
// too far).  Doubling w from 0.05 to 0.1 Ry multiplies Im Sigma by 3.70
// below and 4.12 above E_F, the direct sum by 3.94 and 4.15.  The case takes
// about a minute (getchi), the price of a band mesh fine enough for it.
TEST_F(FlexStep, SecondOrderSelfEnergyThroughTheChain) {
    struct Point {
        double w, ref;
    };
    constexpr Point kImSigma[] = {{-0.2, -0.000722324495527444},    {-0.15, -0.00040856977033577635},
                                  {-0.1, -0.0001835900831004859},   {-0.05, -4.6645869780745926e-05},
                                  {0.05, -4.872572979300083e-05},   {0.1, -0.00020209677489080544},
                                  {0.15, -0.0004791563140838853},   {0.2, -0.0008632744426244276}};
    const std::string hub = std::string(kLdaHub) + " f0 = 0.2\n";
    const std::string ihi = ihi_of(8, 8, " soptkey = true\n");
    const int n = 16, nq = 45;
    const std::string range = "+1to45from45";
    for (const std::string& key : {"getchi" + range, "setint" + range, std::string("sigmai+1to1from45")}) {
        set_up(key, n, n, n, hub, ihi);
        ASSERT_EQ(f->d.qpoints.nqpnt, nq);
        flexmode::FlexPassState state;
        const auto r = run_pass(state);
        ASSERT_EQ(r.kind, engine::StopKind::normal) << key << ": " << r.message << "\n" << r.printed;
    }
    const std::string sig = engine::testing::read_file(dir / ("sig" + flex::zero_padded(1, nq)));
    const std::vector<double> up = sigfile_values(sig, "IMAG,Up-Up"), dn = sigfile_values(sig, "IMAG,Dn-Dn");
    ASSERT_EQ(up.size(), 9u) << sig;
    EXPECT_EQ(up, dn);
    EXPECT_EQ(up[4], 0.0);
    for (const Point p : kImSigma) {
        const size_t w = size_t(std::lround((p.w + 0.2) / 0.05));
        EXPECT_LT(up[w], 0.0) << "omega " << p.w;
        EXPECT_NEAR(up[w], p.ref, 0.15 * std::abs(p.ref)) << "omega " << p.w;
    }
    // ~ w^2 on each side, against the direct sum's ratios.
    EXPECT_NEAR(up[2] / up[3], kImSigma[2].ref / kImSigma[3].ref, 0.1 * 4.0);
    EXPECT_NEAR(up[6] / up[5], kImSigma[5].ref / kImSigma[4].ref, 0.1 * 4.0);
}

// After SetChi the pass's DMFT step runs on the Sigma mesh of IHIFILE: the
// correlated-electron state's current grid is the real axis with the
// nomgflx + 1 points wminflx..wmaxflx of the linear mesh, each weighted
// (wmax - wmin) / (N + 1), in place of HUBFILE's 21 Matsubara points, and
// the DMFT step's lattice pass is sized by it.  The Matsubara scheme
// without interaction (f0 = 0, no self-energy) still runs there; with a
// self-energy on the Matsubara axis it is refused.
TEST_F(FlexStep, TheDmftStepRunsOnTheSigmaMesh) {
    const std::string hub =
        "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = ima-dmft\n ncrl = 1\n<SECTION=MESH>\n temp = 0.002\n"
        " nmsb = 20\n chem = -0.1013\n kfrm = keep\n<SECTION=ITER>\n ndit = 1\n<SECTION=CORR>\n cstate = X@1::1s\n"
        " f0 = 0.0\n solver = sunhub1\n implev = sunlev\n sigmai = sunnimp\n";
    make_square(4, 4, 4, hub, ihi_of(2, 4));
    std::string ini = engine::testing::read_file(dir / "square.ini");
    ini.replace(ini.find("temp = 0.0"), 10, "temp = 0.002");
    write("square.ini", ini);
    run = std::make_unique<zivazo::RunState>();
    f = std::make_unique<flexmode::FlexRun>();
    prepare(*run, "ini+str+hop+hub+ihi+pnt", "getchi+1to1from6");
    const auto setup = run_until_stop([&] { flexmode::CHI_SETUP(*run, *f); });
    ASSERT_FALSE(setup.stopped) << setup.message << "\n" << setup.printed;
    ASSERT_EQ(f->d.hub.meshes.nfrq, 20);
    ASSERT_EQ(f->d.hub.mesh.grid, 2);

    flexmode::FlexPassState state;
    const auto r = run_pass(state);
    ASSERT_TRUE(r.stopped);
    ASSERT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
    EXPECT_NE(r.printed.find(" Dmft Iteration   1"), std::string::npos) << r.printed;
    const zivazo::hub::HubState& h = f->d.hub;
    EXPECT_EQ(h.mesh.grid, 1);
    EXPECT_EQ(h.mesh.nomg, 4);
    EXPECT_EQ(state.dmft.pass.z.nw, 4);
    ASSERT_EQ(h.meshes.zfrq.size(), 5u);
    for (int i = 0; i <= 4; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_NEAR(h.meshes.zfrq[k].real(), -0.2 + 0.1 * i, 1e-15) << i;
        EXPECT_EQ(h.meshes.zfrq[k].imag(), 0.0) << i;
        EXPECT_NEAR(h.meshes.sfrq[k], 0.4 / 5.0, 1e-15) << i;
    }
    EXPECT_EQ(h.meshes.ifrq0, 2);

    // A self-energy on the Matsubara axis cannot go onto the real mesh:
    // SetChi stops, naming the scheme, HUBFILE's grid and IHIFILE's count.
    fs::remove(dir / ("chi" + flex::zero_padded(1, f->d.qpoints.nqpnt)));
    write("square.hub", hub + "<SECTION=SIGW>\n nmsi = 0\n cState=X@1::1s ; iMsb = 0 ; wMsb = 0.1\n"
                              "! Up-Up\n 0.05\n! Dn-Dn\n 0.05\n! Up-Up\n -0.01\n! Dn-Dn\n -0.01\n");
    run = std::make_unique<zivazo::RunState>();
    f = std::make_unique<flexmode::FlexRun>();
    prepare(*run, "ini+str+hop+hub+ihi+pnt", "getchi+1to1from6");
    const auto again = run_until_stop([&] { flexmode::CHI_SETUP(*run, *f); });
    ASSERT_FALSE(again.stopped) << again.message << "\n" << again.printed;
    flexmode::FlexPassState refused;
    const auto stop = run_pass(refused);
    ASSERT_TRUE(stop.stopped);
    EXPECT_EQ(stop.kind, engine::StopKind::fatal);
    EXPECT_NE(stop.printed.find("Terminated in <SETCHI>:\nHUBFILE's scheme ima-dmft holds a self-energy on the "
                                "Matsubara axis (grid = imag),\nand the mesh of IHIFILE (nomgflx = 4) lies on the real axis"),
              std::string::npos)
        << "[" << stop.message << "]\n" << stop.printed;
}

// The real-axis scheme counts the window states' spectral weight on the
// Sigma mesh alone, which leaves out the states of the square's band (its
// bottom 0.9 Ry below the level) below the mesh's first point.  Searched
// with that count, the level runs off or settles where the count is not
// the whole one: on -0.2 .. 0.2 Ry the search finds no level, on
// -0.8 .. 0.8 Ry it settles above the band pass's -0.100 Ry with band
// states below the mesh; each stops, and a kept level is not searched.
TEST_F(FlexStep, ARealAxisLevelSearchOnAMeshThatMissesTheWindowBandsStops) {
    struct Case {
        const char* kfrm;
        double w;       // the Sigma mesh -w .. w
        const char* said;  // nullptr: the pass ends normally
    };
    for (const Case& c : {Case{"find", 0.2, "The chemical-potential search for      0.8000000 electrons did not converge"},
                          Case{"find", 0.8, "The real-axis count of the scheme rea-dmft at the level "},
                          Case{"keep", 0.2, nullptr}}) {
        SCOPED_TRACE(std::string(c.kfrm) + " " + std::to_string(c.w));
        const std::string hub = std::string("<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = rea-dmft\n ncrl = 1\n"
                                            "<SECTION=MESH>\n temp = 0.002\n chem = -0.1013\n kfrm = ") +
                                c.kfrm +
                                "\n<SECTION=ITER>\n ndit = 1\n<SECTION=CORR>\n cstate = X@1::1s\n f0 = 0.0\n"
                                " solver = sunhub1\n implev = sunlev\n sigmai = sunnimp\n";
        std::string ihi = ihi_of(2, 8);
        for (const char* key : {"wminflx = -0.2", "wmaxflx = 0.2"}) {
            std::string value = key;
            value.replace(value.size() - 3, 3, std::to_string(c.w));
            ihi.replace(ihi.find(key), std::string(key).size(), value);
        }
        make_square(4, 4, 4, hub, ihi);
        std::string ini = engine::testing::read_file(dir / "square.ini");
        ini.replace(ini.find("temp = 0.0"), 10, "temp = 0.002");
        write("square.ini", ini);
        fs::remove(dir / "chi1");
        run = std::make_unique<zivazo::RunState>();
        f = std::make_unique<flexmode::FlexRun>();
        prepare(*run, "ini+str+hop+hub+ihi+pnt", "getchi+1to1from6");
        const auto setup = run_until_stop([&] { flexmode::CHI_SETUP(*run, *f); });
        ASSERT_FALSE(setup.stopped) << setup.message << "\n" << setup.printed;
        flexmode::FlexPassState state;
        const auto r = run_pass(state);
        ASSERT_TRUE(r.stopped);
        if (!c.said) {
            EXPECT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
            continue;
        }
        EXPECT_EQ(r.kind, engine::StopKind::fatal);
        EXPECT_NE(r.printed.find(std::string("Terminated in <CHI_FTBCHI>:\n") + c.said), std::string::npos) << r.printed;
    }
}

}  // namespace
