// The LMTO topology drivers on states whose invariants are known: the
// eigenvectors of the Haldane and Kane-Mele models written as the sphere
// coefficients of one s orbital per atom, their overlaps made by the
// band-pair matrix of the polarizability pieces with orthonormal radial
// functions (the plane wave of a vanishing link vector).  The invariants
// must be those of the phase diagrams, the same as the tight-binding
// drivers find on the same states (TOPFILE for TOPFILE), and must not
// change when every state takes a phase of its own.

#include "honeycomb_models.h"

#include "topology/lmto_topology.h"
#include "topology/tb_binding.h"
#include "topology/tb_topology.h"

#include "engine/testing/unique_temp_path.h"
#include "kmesh/task_kpoints.h"
#include "responsesums/band_pair_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>

namespace topology {
namespace {

using testing::build_haldane;
using testing::build_kane_mele;
using testing::Honeycomb;
using testing::KeptBands;
using testing::lines_of;
using testing::ModelFixture;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The two totals of the first surface of a Chern or Z2 list.
std::pair<int, int> first_invariant(const std::vector<std::string>& lines, const std::string& title) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == title) {
            std::istringstream in(lines[i + 1]);
            int s1 = 0, s2 = 0;
            double r = 0;
            in >> s1 >> r >> s2;
            return {s1, s2};
        }
    ADD_FAILURE() << "no " << title;
    return {99, 99};
}

// The overlap chain on sphere coefficients of s orbitals: the radial
// blocks of the plane wave of a vanishing vector between orthonormal head
// functions are 1 (heads) and 0 (tails, spin flips), and PLZ_GETVEC turns
// them into the overlaps of the states.
struct SphereChain {
    responsesums::SphereShape shape;
    std::unique_ptr<responsesums::ScratchRecords> radial;
    int sets = 0, closes = 0, links = 0;
    std::vector<Vec3> vectors;  // the link vectors PLWCRD was given

    SphereChain(int natom, int nspin, int norbs) {
        shape.natom = natom;
        shape.nspin = nspin;
        shape.norbs = norbs;
        shape.nkap = 1;
        shape.atom_sort.assign(at(natom), 1);
        shape.lmaxb = {0};
        shape.lmaxt = {0};
        shape.set_all_heads();
    }
    void set_up() {
        ++sets;
        radial = std::make_unique<responsesums::ScratchRecords>(engine::testing::unique_temp_path("lmto-top-radial"), 4,
                                                                std::int64_t{shape.natom} * shape.nspin * shape.norbs, nullptr,
                                                                "TEST");
        for (const auto& slot : responsesums::spin_slots(shape.nspin, shape.norbs))
            for (int a = 1; a <= shape.natom; ++a) {
                std::vector<cplx> rec(4);
                if (slot.isb == 1) rec[0] = 1.0;  // BB; TB, BT, TT zero
                radial->write(responsesums::radial_record(shape, slot.number, a, 1, 1), rec);
            }
    }
    static responsesums::CoefficientTable table(const StateCoefficients& c, int nlm, int natom, int nspin, int nstates) {
        responsesums::CoefficientTable t;
        t.resize(nlm, natom, 1, nspin, nstates);
        for (int st = 1; st <= nstates; ++st)
            for (int s = 1; s <= nspin; ++s)
                for (int a = 1; a <= natom; ++a)
                    for (int lm = 1; lm <= nlm; ++lm) t(lm, a, 1, s, st) = c(lm, a, 1, s, st);
        return t;
    }
    LinkBandMatrix link(const TopologyTask& t, const LmtoLinkCoefficients& x) {
        ++links;
        const int nd = t.ndimb();
        const auto h1 = table(t.coef2, 1, t.natom, t.nspin, nd), t1 = table(x.coef2x, 1, t.natom, t.nspin, nd);
        const auto h2 = table(t.coef1, 1, t.natom, t.nspin, nd), t2 = table(x.coef1x, 1, t.natom, t.nspin, nd);
        responsesums::PairBands b;
        b.mode = 5;
        b.nbtot = t.nbst;
        b.nbemp = b.nbemp1 = t.itbot;
        b.nbfil = b.nbfil1 = t.ittop;
        responsesums::PairMatrix m;
        responsesums::PLZ_GETVEC(shape, b, *radial, {&h1, &t1, &h2, &t2}, m);
        return {m.n, m.v};
    }
    void bind(LmtoOverlapChain& c) {
        c.plane_wave_set = [this](const Vec3& q) {
            vectors.push_back(q);
            return 3;
        };
        c.set_up = [this](int j) {
            EXPECT_EQ(j, 1);  // the plane wave of q itself
            set_up();
        };
        c.link = [this](const TopologyTask& t, const LmtoLinkCoefficients& x, const LinkEnds&) { return link(t, x); };
        c.close_scratch = [this] {
            ++closes;
            radial.reset();
        };
    }
};

// The LMTO records of the band pass for a model's eigenvectors: the three
// blocks of one s orbital per atom, the heads and the second block the
// eigenvector, the third (tails) zero; `phase` gives state s of point k a
// phase of its own.
LmtoLinkModel lmto_model(const TbLinkModel& tb, int natom, int nbst, int nspin, int norbs,
                         std::function<cplx(int k, int state)> phase = {}) {
    LmtoLinkModel m;
    m.lmax1.assign(at(natom), 0);
    m.lmax2.assign(at(natom), -1);
    m.linbasis = [](int, int, int) { return true; };
    m.read_record = [tb, natom, nbst, nspin, norbs, phase](int k, std::span<cplx> rec) {
        const int no = tb.ntborb;
        std::vector<cplx> v(at(nbst * nspin * norbs * no));
        tb.read_record(k, v);
        const std::size_t block = at(nbst * nspin * norbs * natom);
        std::fill(rec.begin(), rec.end(), cplx{});
        std::size_t x = 0;
        for (int b = 1; b <= nbst; ++b)
            for (int s = 1; s <= nspin; ++s)
                for (int c = 1; c <= norbs; ++c)
                    for (int a = 1; a <= natom; ++a, ++x) {
                        const int o = tb.tborb(1, a);
                        const std::size_t from = at(o - 1 + no * ((c - 1) + norbs * ((s - 1) + nspin * (b - 1))));
                        const cplx z = v[from] * (phase ? phase(k, nspin * (b - 1) + s) : cplx(1.0));
                        rec[x] = z;
                        rec[block + x] = z;
                    }
    };
    return m;
}

// Both drivers on one model's kept bands; each writes its own TOPFILE.
struct Twin {
    TopologyTask lmto, tb;
    LmtoTopologyRun lrun;
    TbTopologyRun trun;
    std::vector<Vec3> qlist_l, qlist_t, kpoints;
    SphereChain chain;
    int stage = 0, plzshl = 0, plzmax = 0, potpar = 0;

    Twin(tbmodel::FtbRun& ftb, const KeptBands& kept, std::function<cplx(int, int)> phase = {})
        : chain(ftb.s.natom, ftb.s.nspin, ftb.s.norbs) {
        for (TopologyTask* t : {&lmto, &tb}) {
            t->nspin = ftb.s.nspin;
            t->norbs = ftb.s.norbs;
            t->natom = ftb.s.natom;
            t->nbst = ftb.nbnd();
            t->nkpt = ftb.nk(tbmodel::LIST_BAND);
        }
        lmto.method = METHOD_PLW;
        trun.task = &tb;
        trun.model = tb_link_model(ftb);
        trun.run_qvec = &qlist_t;
        lrun.task = &lmto;
        lrun.model = lmto_model(trun.model, ftb.s.natom, ftb.nbnd(), ftb.s.nspin, ftb.s.norbs, phase);
        chain.bind(lrun.chain);
        lrun.chain.read_coefficients = [this](TopologyTask& t, LmtoLinkCoefficients& x, int k, int, int k1, int) {
            // Identity group elements: the states as stored.
            EXPECT_EQ(stage, 4);
            TOP_GETKPT(t, lrun.model, x, k, 0, k1, 0);
            return LinkEnds{kpoints[at(k - 1)], kpoints[at(k1 - 1)]};
        };
        lrun.topfile = true;
        lrun.run_qvec = &qlist_l;
        kpoints = ftb.s.kband;
        lrun.kpoints = &kpoints;
        lrun.stage = &stage;
        lrun.plzshl = &plzshl;
        lrun.plzmax = &plzmax;
        lrun.potential_parameters = [this](int p) {
            EXPECT_EQ(p, 1);
            ++potpar;
        };
        for (auto* f : {&trun.file, &lrun.file}) {
            f->requested = true;
            f->to_task = [](const Vec3& v) { return v; };
            f->chempot = 0.0;
            f->band_window = [&ftb](double c, double lo, double hi) { return tb_band_window(ftb, c, lo, hi); };
        }
        trun.file.path = kept.file("tb.top");
        lrun.file.path = kept.file("lmto.top");
    }
    void settings(const TopologySettings& s) {
        lmto.set = tb.set = s;
    }
    void mesh(std::function<int(int, int, int)> idx, std::function<int(int, int, int)> grp) {
        trun.kmeshidx = lrun.kmeshidx = std::move(idx);
        trun.kmeshgrp = lrun.kmeshgrp = std::move(grp);
    }
};

std::vector<Vec3> plaquette_points(const Honeycomb& h, int N) {
    std::vector<Vec3> points;
    for (int j = 0; j <= N; ++j)
        for (int i = 0; i <= N; ++i) points.push_back(testing::add(testing::add(Vec3{}, h.G1, double(i) / N), h.G2, double(j) / N));
    return points;
}

TopologySettings haldane_settings(const Honeycomb& h, int N, bool lowest) {
    TopologySettings s;
    s.scheme = SCHEME_CHERN;
    s.kgrid = KGRID_PLAQ;
    s.ndivpla = N;
    s.plaq = {Surface{"! Plaquet z: mu=G1, nu=G2", {h.G1, h.G2, Vec3{}}}};
    if (lowest) s.numlow = s.numtop = 1;
    return s;
}

// Chern numbers of the lower Haldane band: both drivers, the same TOPFILE,
// the invariant of the phase diagram (|C| = 1 inside |M| < 3 sqrt 3 t2 sin
// phi, 0 outside, reversed with phi).
TEST(LmtoTopology, HaldaneChernNumbersAreThoseOfTheTightBindingTwin) {
    const double pi = std::numbers::pi;
    const double boundary = 3.0 * std::sqrt(3.0) * 0.05;
    struct Case {
        double M, phi;
        int N;
        bool lowest;
        int magnitude;  // |C|
    };
    const Case cases[] = {
        {0.0, pi / 2, 12, false, 1},           {0.8 * boundary, pi / 2, 18, false, 1},
        {1.2 * boundary, pi / 2, 18, false, 0}, {-1.2 * boundary, pi / 2, 18, false, 0},
        {0.0, -pi / 2, 12, false, 1},          {0.6 * boundary, pi / 4, 18, true, 1},
        {0.8 * boundary, pi / 4, 18, true, 0},
    };
    int sign_up = 0;
    for (const Case& cs : cases) {
        SCOPED_TRACE("M = " + std::to_string(cs.M) + ", phi = " + std::to_string(cs.phi));
        ModelFixture f;
        build_haldane(f, -0.2, 0.05, cs.phi, cs.M);
        const Honeycomb h;
        const int N = cs.N;
        KeptBands kept;
        kept.solve(f, plaquette_points(h, N));
        Twin t(f.run, kept);
        t.settings(haldane_settings(h, N, cs.lowest));
        t.mesh([N](int i, int j, int) { return 1 + i + (N + 1) * j; }, [](int, int, int) { return 0; });
        t.trun.lattice_vector = t.lrun.lattice_vector = [](const Vec3&) { return true; };
        ASSERT_TRUE(FTB_TOPFLD(t.trun));
        ASSERT_EQ(LMT_TOPFLD(t.lrun), TaskEnd::ran);
        const auto lines = lines_of(t.lrun.file.path);
        EXPECT_EQ(lines, lines_of(t.trun.file.path));
        const auto [s1, s2] = first_invariant(lines, "! List of Chern numbers:");
        EXPECT_EQ(s1, s2);
        EXPECT_EQ(std::abs(s2), cs.magnitude);
        if (cs.phi == pi / 2 && cs.M == 0.0) sign_up = s2;
        if (cs.phi == -pi / 2) {
            EXPECT_EQ(s2, -sign_up);
        }
        // One set-up and one closing per direction; a link per edge.
        EXPECT_EQ(t.chain.sets, 2);
        EXPECT_EQ(t.chain.closes, 2);
        EXPECT_EQ(t.chain.links, 2 * N * (N + 1));
        ASSERT_EQ(t.chain.vectors.size(), 2u);
        for (int d = 0; d < 3; ++d) {
            EXPECT_DOUBLE_EQ(t.chain.vectors[0][at(d)], h.G1[at(d)] / N);
            EXPECT_DOUBLE_EQ(t.chain.vectors[1][at(d)], h.G2[at(d)] / N);
        }
        EXPECT_EQ(t.potpar, 1);
        EXPECT_EQ(t.stage, 5);
        EXPECT_EQ(t.plzshl, 1);
        EXPECT_EQ(t.plzmax, 30);
        // The k-point list is as it was; the run had no q-points and has none.
        EXPECT_EQ(t.kpoints, f.run.s.kband);
        EXPECT_TRUE(t.qlist_l.empty());
    }
}

// The cells' fluxes F (the phase of each cell's loop product: the n-field
// columns differ by F / pi) and the Chern number do not change when every
// state at every point takes a phase of its own.
TEST(LmtoTopology, PlaquetteFluxesDoNotDependOnThePhasesOfTheStates) {
    const Honeycomb h;
    const int N = 10;
    ModelFixture f;
    build_haldane(f, -0.2, 0.05, std::numbers::pi / 2, 0.1);
    KeptBands kept;
    kept.solve(f, plaquette_points(h, N));
    auto run = [&](std::function<cplx(int, int)> phase, const char* name) {
        Twin t(f.run, kept, phase);
        t.settings(haldane_settings(h, N, false));
        t.mesh([N](int i, int j, int) { return 1 + i + (N + 1) * j; }, [](int, int, int) { return 0; });
        t.lrun.lattice_vector = [](const Vec3&) { return true; };
        t.lrun.file.path = kept.file(name);
        EXPECT_EQ(LMT_TOPFLD(t.lrun), TaskEnd::ran);
        return lines_of(t.lrun.file.path);
    };
    const auto plain = run({}, "plain.top");
    const auto turned = run([](int k, int s) { return std::polar(1.0, 0.7 * k * k + 1.9 * s); }, "turned.top");
    EXPECT_EQ(first_invariant(plain, "! List of Chern numbers:"), first_invariant(turned, "! List of Chern numbers:"));
    auto fluxes = [](const std::vector<std::string>& lines) {
        std::vector<double> F;
        bool in = false;
        for (const std::string& l : lines) {
            if (l.rfind("! N-Field Data", 0) == 0) in = true;
            std::istringstream s(l);
            double x, y, x1, x2;
            int k1, k2;
            if (in && (s >> x >> y >> k1 >> x1 >> k2 >> x2)) F.push_back(x2 - x1);
        }
        return F;
    };
    const auto a = fluxes(plain), b = fluxes(turned);
    ASSERT_EQ(a.size(), at(N * N));
    ASSERT_EQ(b.size(), a.size());
    double total = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i], b[i], 2e-4) << "cell " << i;
        total += a[i];
    }
    // The fluxes are not all zero: the check has something to compare.
    EXPECT_GT(std::abs(total), 0.5);
}

// The Z2 invariant of the Kane-Mele model through the time-reversed points
// of the torus (the LMTO coefficients of the partner states): 1 while the
// spin-orbit gap dominates, 0 against a large sublattice potential, as the
// tight-binding driver finds.
TEST(LmtoTopology, KaneMeleZ2ThroughTheTimeReversedCoefficients) {
    struct Case {
        double lso, lr, lv;
        int z2;
    };
    const Case cases[] = {{0.03, 0.01, 0.05, 1}, {0.03, 0.0, 0.1, 1}, {0.03, 0.01, 0.3, 0}};
    for (const Case& cs : cases) {
        SCOPED_TRACE("lv = " + std::to_string(cs.lv));
        ModelFixture f;
        build_kane_mele(f, -0.2, cs.lso, cs.lr, cs.lv);
        const Honeycomb h;
        const int N = 12;
        const kmesh::TorusPoints torus = kmesh::MAKETTR_TORI(N, {h.G1, h.G2, Vec3{}});
        KeptBands kept;
        kept.solve(f, torus.points);
        Twin t(f.run, kept);
        TopologySettings s;
        s.scheme = SCHEME_Z2INV;
        s.kgrid = KGRID_TORI;
        s.ndivtor = N;
        s.tori = {Surface{"! Torus z1:mu=G1,nu=G2,C=0", {h.G1, h.G2, Vec3{}}}};
        t.settings(s);
        t.mesh([&torus, N](int i, int j, int) { return torus.IP[at(i + (N + 1) * j)]; },
               [&torus, N](int i, int j, int) { return torus.IQ[at(i + (N + 1) * j)]; });
        std::ostringstream log_t, log_l;
        t.trun.file.log = &log_t;
        t.lrun.file.log = &log_l;
        ASSERT_TRUE(FTB_TOPFLD(t.trun));
        ASSERT_EQ(LMT_TOPFLD(t.lrun), TaskEnd::ran);
        const auto lines = lines_of(t.lrun.file.path);
        EXPECT_EQ(lines, lines_of(t.trun.file.path));
        EXPECT_EQ(std::abs(first_invariant(lines, "! List of Z2 invariants:").second), cs.z2);
        // Every link matches its time-reversed partner.
        EXPECT_EQ(log_l.str(), log_t.str());
        EXPECT_EQ(log_l.str().find("do not match"), std::string::npos) << log_l.str();
    }
}

// |<u(k + dk)|u(k)>| of the lower Haldane band tends to 1 as dk^2: 1 - |M|
// falls by 4 when dk is halved (up to a term of order dk), and equal ends
// give 1.
TEST(LmtoTopology, LinkOverlapOfABandWithItselfTendsToOneQuadratically) {
    const Honeycomb h;
    const Vec3 k0 = testing::add(testing::add(Vec3{}, h.G1, 0.21), h.G2, 0.13);
    const Vec3 dir = testing::add(h.G1, h.G2, 0.5);
    std::vector<Vec3> points{k0};
    for (double dk : {0.0, 0.04, 0.02, 0.01, 0.005}) points.push_back(testing::add(k0, dir, dk));
    ModelFixture f;
    build_haldane(f, -0.2, 0.05, std::numbers::pi / 2, 0.1);
    KeptBands kept;
    kept.solve(f, points);
    Twin t(f.run, kept, [](int k, int s) { return std::polar(1.0, 0.3 * k + s); });
    TopologyTask& task = t.lmto;
    task.itbot = task.ittop = 1;
    task.ntwin = 1;
    task.ovlk.assign(4, cplx{});
    task.coef1.reset(1, 2, 1, 1, 2);
    task.coef2.reset(1, 2, 1, 1, 2);
    t.chain.set_up();
    std::vector<double> gap;
    for (int p = 2; p <= 6; ++p) {
        TOP_GETKPT(task, t.lrun.model, t.lrun.coefficients, 1, 0, p, 0);
        gap.push_back(1.0 - std::abs(t.chain.link(task, t.lrun.coefficients)(1, 1)));
    }
    EXPECT_NEAR(gap[0], 0.0, 1e-14);
    EXPECT_GT(gap[1], 1e-6);
    // 1 - |M| = a dk^2 + b dk^3 + ...: the ratio of halved steps is 4 + c dk,
    // and its Richardson value 2 r(dk / 2) - r(dk) is 4 to order dk^2.
    std::vector<double> r;
    for (int i = 1; i + 1 <= 4; ++i) r.push_back(gap[at(i)] / gap[at(i + 1)]);
    EXPECT_NEAR(r[2], 4.0, 0.03);
    const double e1 = 2 * r[1] - r[0], e2 = 2 * r[2] - r[1];
    EXPECT_NEAR(e1, 4.0, 0.01);
    EXPECT_NEAR(e2, 4.0, 0.003);
    EXPECT_LT(std::abs(e2 - 4.0), std::abs(e1 - 4.0));
}

// H = k . sigma on a 3 x 3 x 3 mesh around the origin through the link
// pass: one Weyl point, at the origin, its cell's three flux variants
// Q, -Q, 2Q with |Q| = 1; the coefficients are read between stage 4 and 5.
TEST(LmtoTopology, LinkPassFindsTheWeylPointOfKDotSigma) {
    const int N = 3;
    std::vector<Vec3> points;
    auto k_of = [&](int i1, int i2, int i3) { return Vec3{-0.5 + double(i1) / N, -0.5 + double(i2) / N, -0.5 + double(i3) / N}; };
    for (int i3 = 0; i3 <= N; ++i3)
        for (int i2 = 0; i2 <= N; ++i2)
            for (int i1 = 0; i1 <= N; ++i1) points.push_back(k_of(i1, i2, i3));
    TopologyTask task;
    task.nspin = 1;
    task.norbs = 1;
    task.natom = 2;
    task.nbst = 2;
    task.method = METHOD_PLW;
    task.set.scheme = SCHEME_WEYLS;
    task.set.kgrid = KGRID_AREA;
    task.set.ndiv = {N, N, N};
    task.set.area = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.5, 0.5, 0.5}};
    TbLinkModel tb;
    tb.ntborb = 2;
    tb.tborb = [](int, int atom) { return atom; };
    tb.read_record = [&](int k, std::span<cplx> rec) {
        const Vec3& v = points[at(k - 1)];
        const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const cplx lo0(v[2] - r), lo1(v[0], v[1]), hi0(v[2] + r), hi1(v[0], v[1]);
        const double nl = std::sqrt(std::norm(lo0) + std::norm(lo1)), nh = std::sqrt(std::norm(hi0) + std::norm(hi1));
        rec[0] = lo0 / nl;
        rec[1] = lo1 / nl;
        rec[2] = hi0 / nh;
        rec[3] = hi1 / nh;
    };
    LmtoTopologyRun run;
    run.task = &task;
    run.model = lmto_model(tb, 2, 2, 1, 1, [](int k, int s) { return std::polar(1.0, 0.7 * k + s); });
    SphereChain chain(2, 1, 1);
    chain.bind(run.chain);
    int stage = 0, reads = 0;
    run.stage = &stage;
    run.chain.read_coefficients = [&](TopologyTask& t, LmtoLinkCoefficients& x, int k, int, int k1, int) {
        EXPECT_EQ(stage, 4);
        ++reads;
        TOP_GETKPT(t, run.model, x, k, 0, k1, 0);
        return LinkEnds{points[at(k - 1)], points[at(k1 - 1)]};
    };
    run.kmeshidx = [&](int i1, int i2, int i3) { return 1 + i1 + (N + 1) * (i2 + (N + 1) * i3); };
    run.kmeshgrp = [](int, int, int) { return 1; };
    run.topfile = true;
    KeptBands dir;
    run.file.path = dir.file("weyl.top");
    run.file.requested = true;
    run.file.to_task = [](const Vec3& v) { return v; };
    for (int d = 0; d < 3; ++d) run.file.kstep[at(d)][at(d)] = 1.0 / N;
    run.file.band_window = [](double, double, double) { return std::pair{1, 1}; };
    std::vector<Vec3> q{{0.1, 0.2, 0.3}};
    run.run_qvec = &q;
    // The Berry-field pass has nothing to do for weyls.
    EXPECT_EQ(LMT_TOPFLD(run), TaskEnd::none);
    EXPECT_EQ(stage, 0);
    ASSERT_EQ(LMT_TOPLNK(run), TaskEnd::ran);
    EXPECT_EQ(stage, 5);
    EXPECT_EQ(reads, 3 * N * (N + 1) * (N + 1));
    EXPECT_EQ(chain.sets, 3);
    EXPECT_EQ(chain.closes, 3);
    // The run's q-point list is back.
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][2], 0.3);
    const auto lines = lines_of(run.file.path);
    std::size_t i = 0;
    while (i < lines.size() && lines[i].rfind("! # of Weyl points", 0) != 0) ++i;
    ASSERT_LT(i + 1, lines.size());
    EXPECT_EQ(lines[i], "! # of Weyl points and their locations :      1");
    std::istringstream loc(lines[i + 1]);
    double x, y, z;
    loc >> x >> y >> z;
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);
    int marked = 0;
    for (const std::string& l : lines)
        if (l.find("! <- Weyl Point") != std::string::npos) {
            ++marked;
            std::istringstream in(l);
            double c1, c2, c3, f1, f2, f3;
            int p1, p2, p3;
            in >> c1 >> c2 >> c3 >> p1 >> f1 >> p2 >> f2 >> p3 >> f3;
            EXPECT_NEAR(std::abs(f1), 1.0, 1e-6);
            EXPECT_NEAR(f2, -f1, 1e-6);
            EXPECT_NEAR(f3, 2 * f1, 1e-6);
        }
    EXPECT_EQ(marked, 1);
}

// When the drivers return at once, what the trims scheme does, and a scheme
// whose k-grid does not fit it: TOPFILE is written but no link is made.
TEST(LmtoTopology, DriversReturnOrStopAsTheTaskAsks) {
    struct Case {
        const char* what;
        bool topfile;
        int hub_scheme, scheme, kgrid;
        TaskEnd field, link;
        bool written;
    };
    const Case cases[] = {
        {"no TOPFILE", false, 0, SCHEME_CHERN, KGRID_PLAQ, TaskEnd::none, TaskEnd::none, false},
        {"a DMFT scheme", true, 3, SCHEME_CHERN, KGRID_PLAQ, TaskEnd::none, TaskEnd::none, false},
        {"lda+u", true, 2, SCHEME_CHERN, KGRID_TORI, TaskEnd::ran, TaskEnd::none, true},
        {"trims", true, 0, SCHEME_TRIMS, KGRID_TRIM, TaskEnd::stop, TaskEnd::none, true},
        {"weyls on tori", true, 0, SCHEME_WEYLS, KGRID_TORI, TaskEnd::none, TaskEnd::ran, true},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        ModelFixture f;
        build_haldane(f, -0.2, 0.05, std::numbers::pi / 2, 0.0);
        const Honeycomb h;
        KeptBands kept;
        kept.solve(f, plaquette_points(h, 2));
        Twin t(f.run, kept);
        TopologySettings s = haldane_settings(h, 2, false);
        s.scheme = cs.scheme;
        s.kgrid = cs.kgrid;
        s.tori = s.plaq;
        s.ndivtor = 2;
        s.ndiv = {2, 2, 2};
        t.settings(s);
        t.mesh([](int i, int j, int) { return 1 + i + 3 * j; }, [](int, int, int) { return 0; });
        t.lrun.topfile = cs.topfile;
        t.lrun.hub_scheme = cs.hub_scheme;
        EXPECT_EQ(LMT_TOPFLD(t.lrun), cs.field);
        EXPECT_EQ(LMT_TOPLNK(t.lrun), cs.link);
        EXPECT_EQ(std::filesystem::exists(t.lrun.file.path), cs.written);
        EXPECT_EQ(t.chain.links, 0);
        EXPECT_EQ(t.stage, cs.field == TaskEnd::ran || cs.link == TaskEnd::ran ? 5 : 0);
    }
}

}  // namespace
}  // namespace topology
