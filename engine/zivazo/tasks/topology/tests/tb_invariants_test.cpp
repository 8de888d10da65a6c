// The invariants against their known values: the Chern number of the
// Haldane model across its phase boundary M = 3 sqrt 3 t2 sin phi, the Z2
// invariant of the Kane-Mele model with spin-orbit coupling against a
// dominating sublattice potential, and the monopole of a Weyl point.

#include "honeycomb_models.h"

#include "topology/tb_binding.h"
#include "topology/tb_topology.h"

#include "engine/testing/run_until_stop.h"
#include "kmesh/task_kpoints.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace topology {
namespace {

using testing::build_haldane;
using testing::build_kane_mele;
using testing::Honeycomb;
using testing::KeptBands;
using testing::ModelFixture;

using testing::lines_of;
// The line after the list title, and its two integer columns.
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

// The run of the topology task on a tight-binding model whose bands were
// kept at the task's points.
struct TaskRun {
    TopologyTask task;
    TbTopologyRun run;
    std::vector<Vec3> qpoints;
    TaskRun(tbmodel::FtbRun& ftb, const std::string& path) {
        task.nspin = ftb.s.nspin;
        task.norbs = ftb.s.norbs;
        task.natom = ftb.s.natom;
        task.nbst = ftb.nbnd();
        task.nkpt = ftb.nk(tbmodel::LIST_BAND);
        run.task = &task;
        run.model = tb_link_model(ftb);
        run.file.path = path;
        run.file.requested = true;
        run.file.to_task = [](const Vec3& v) { return v; };
        run.file.chempot = 0.0;
        run.file.band_window = [&ftb](double c, double lo, double hi) { return tb_band_window(ftb, c, lo, hi); };
        run.run_qvec = &qpoints;
    }
};

// The Chern number of the lower band; `lowest` selects it by its number
// (with phi other than pi/2 the bands leave zero energy and the default
// window up to the Fermi level at 0 would take both).
int haldane_chern(double M, double phi, int N, bool lowest = false) {
    ModelFixture f;
    build_haldane(f, -0.2, 0.05, phi, M);
    const Honeycomb h;
    std::vector<Vec3> points;
    for (int j = 0; j <= N; ++j)
        for (int i = 0; i <= N; ++i) points.push_back(testing::add(testing::add(Vec3{}, h.G1, double(i) / N), h.G2, double(j) / N));
    KeptBands kept;
    kept.solve(f, points);
    TaskRun t(f.run, kept.file("case.top"));
    t.task.set.scheme = SCHEME_CHERN;
    t.task.set.kgrid = KGRID_PLAQ;
    t.task.set.ndivpla = N;
    t.task.set.plaq = {Surface{"! Plaquet z: mu=G1, nu=G2", {h.G1, h.G2, Vec3{}}}};
    if (lowest) t.task.set.numlow = t.task.set.numtop = 1;
    t.run.kmeshidx = [N](int i, int j, int) { return 1 + i + (N + 1) * j; };
    t.run.kmeshgrp = [](int, int, int) { return 0; };
    t.run.lattice_vector = [](const Vec3&) { return true; };
    EXPECT_TRUE(FTB_TOPFLD(t.run));
    const auto lines = lines_of(kept.file("case.top"));
    const auto [s1, s2] = first_invariant(lines, "! List of Chern numbers:");
    // On a closed torus whose mesh keeps every cell's flux below pi/2 the
    // two n-field variants have the same rounded total (a coarser mesh can
    // part them: the run then warns).
    EXPECT_EQ(s1, s2);
    return s2;
}

TEST(TopologyInvariants, HaldaneChernNumberAcrossThePhaseBoundary) {
    const double pi = std::numbers::pi;
    const double boundary = 3.0 * std::sqrt(3.0) * 0.05;  // sin(pi/2) = 1
    const int inside = haldane_chern(0.0, pi / 2, 12);
    EXPECT_EQ(std::abs(inside), 1);
    EXPECT_EQ(haldane_chern(0.8 * boundary, pi / 2, 18), inside);
    EXPECT_EQ(haldane_chern(-0.8 * boundary, pi / 2, 18), inside);
    EXPECT_EQ(haldane_chern(1.2 * boundary, pi / 2, 18), 0);
    EXPECT_EQ(haldane_chern(-1.2 * boundary, pi / 2, 18), 0);
    // The flux reverses with the phase.
    EXPECT_EQ(haldane_chern(0.0, -pi / 2, 12), -inside);
    // With phi = pi/4 the boundary moves to 3 sqrt 3 t2 / sqrt 2.
    EXPECT_EQ(haldane_chern(0.6 * boundary, pi / 4, 18, true), inside);
    EXPECT_EQ(haldane_chern(0.8 * boundary, pi / 4, 18, true), 0);
}

struct Z2Result {
    std::pair<int, int> z;
    std::string log;
};

Z2Result kane_mele_z2(double lso, double lr, double lv, int N) {
    ModelFixture f;
    build_kane_mele(f, -0.2, lso, lr, lv);
    const Honeycomb h;
    const kmesh::TorusPoints torus = kmesh::MAKETTR_TORI(N, {h.G1, h.G2, Vec3{}});
    KeptBands kept;
    kept.solve(f, torus.points);
    TaskRun t(f.run, kept.file("case.top"));
    t.task.set.scheme = SCHEME_Z2INV;
    t.task.set.kgrid = KGRID_TORI;
    t.task.set.ndivtor = N;
    t.task.set.tori = {Surface{"! Torus z1:mu=G1,nu=G2,C=0", {h.G1, h.G2, Vec3{}}}};
    t.run.kmeshidx = [&torus, N](int i, int j, int) { return torus.IP[static_cast<std::size_t>(i + (N + 1) * j)]; };
    t.run.kmeshgrp = [&torus, N](int i, int j, int) { return torus.IQ[static_cast<std::size_t>(i + (N + 1) * j)]; };
    std::ostringstream log;
    t.run.file.log = &log;
    EXPECT_TRUE(FTB_TOPFLD(t.run));
    return {first_invariant(lines_of(kept.file("case.top")), "! List of Z2 invariants:"), log.str()};
}

TEST(TopologyInvariants, KaneMeleZ2WithSpinOrbitAgainstSublatticePotential) {
    // 3 sqrt 3 lso = 0.156.
    const Z2Result topological = kane_mele_z2(0.03, 0.01, 0.05, 12);
    EXPECT_EQ(std::abs(topological.z.second), 1);
    EXPECT_EQ(topological.log, "");  // every link matches its time-reversed partner
    EXPECT_EQ(std::abs(kane_mele_z2(0.03, 0.0, 0.1, 12).z.second), 1);
    EXPECT_EQ(kane_mele_z2(0.03, 0.01, 0.3, 12).z.second, 0);
}

// H = k . sigma on a 3 x 3 x 3 mesh of the cube [-1/2, 1/2]^3: the middle
// cell encloses the monopole at the origin, with the lower band's charge.
TEST(TopologyInvariants, WeylPointOfKDotSigma) {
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
    task.set.scheme = SCHEME_WEYLS;
    task.set.kgrid = KGRID_AREA;
    task.set.ndiv = {N, N, N};
    task.set.area = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.5, 0.5, 0.5}};
    TbTopologyRun run;
    run.task = &task;
    // Two sites with one orbital each carry the two components.
    run.model.ntborb = 2;
    run.model.lmax = {0, 0};
    run.model.tborb = [](int, int atom) { return atom; };
    run.model.tblflag = [](int, int) { return true; };
    run.model.kpt = points;
    run.model.read_record = [&](int k, std::span<cplx> rec) {
        const Vec3& v = points[static_cast<std::size_t>(k - 1)];
        const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Lower eigenvector of [[kz, kx - i ky], [kx + i ky, -kz]], then the
        // upper one, each in its own arbitrary gauge.
        const cplx lo0(v[2] - r), lo1(v[0], v[1]);
        const cplx hi0(v[2] + r), hi1(v[0], v[1]);
        const double nl = std::sqrt(std::norm(lo0) + std::norm(lo1)), nh = std::sqrt(std::norm(hi0) + std::norm(hi1));
        const cplx g = std::polar(1.0, 0.7 * k);
        rec[0] = g * lo0 / nl;
        rec[1] = g * lo1 / nl;
        rec[2] = hi0 / nh;
        rec[3] = hi1 / nh;
    };
    run.model.orbital_overlap = [](const Vec3&) { return std::vector<cplx>{1.0, 0.0, 0.0, 1.0}; };
    run.group.rotation = [](int, int m, int mp, int) { return cplx(m == mp ? 1.0 : 0.0); };
    run.group.spin_rotation = [](int p, int pp, int) { return cplx(p == pp ? 1.0 : 0.0); };
    run.group.atom = [](int atom, int) { return atom; };
    run.group.tau = [](int, int) { return Vec3{}; };
    run.kmeshidx = [&](int i1, int i2, int i3) { return 1 + i1 + (N + 1) * (i2 + (N + 1) * i3); };
    run.kmeshgrp = [](int, int, int) { return 1; };
    KeptBands dir;
    run.file.path = dir.file("weyl.top");
    run.file.requested = true;
    run.file.to_task = [](const Vec3& v) { return v; };
    for (int d = 0; d < 3; ++d) run.file.kstep[static_cast<std::size_t>(d)][static_cast<std::size_t>(d)] = 1.0 / N;
    // The lower band alone.
    run.file.band_window = [](double, double, double) { return std::pair{1, 1}; };
    std::vector<Vec3> q;
    run.run_qvec = &q;
    ASSERT_TRUE(FTB_TOPLNK(run));
    const auto lines = lines_of(run.file.path);
    std::size_t at = 0;
    while (at < lines.size() && lines[at].rfind("! # of Weyl points", 0) != 0) ++at;
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines[at], "! # of Weyl points and their locations :      1");
    std::istringstream loc(lines[at + 1]);
    double x, y, z, t1, t2, t3;
    loc >> x >> y >> z >> t1 >> t2 >> t3;
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);
    EXPECT_EQ(t1, 1.5);
    // The marked cell: the three variants of the flux are Q, -Q, 2Q.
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

}  // namespace
}  // namespace topology
