// The transport task: a single tight-binding band with a constant
// broadening follows the Drude form in the small-broadening limit; the
// self-energy between, above and below its mesh; the wave-function records;
// and TRAFILE with a mesh of two frequencies.

#include "optics_fixture.h"

#include "engine/testing/run_until_stop.h"
#include "engine/work_poll.h"
#include "transport/transport_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace transport {
namespace {

using optics::testing::MeshOptics;
using topology::testing::ModelFixture;
using topology::testing::Site;

// The kernel section of TRAFILE: per record the two frequencies and the
// nine Cartesian elements.
std::vector<std::array<double, 11>> kernel(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && line.find("<SECTION=DATA>") == std::string::npos) {
    }
    std::vector<std::array<double, 11>> out;
    std::getline(in, line);  // the mesh record
    while (std::getline(in, line) && line.find("<SECTION") == std::string::npos) {
        std::istringstream l(line);
        std::array<double, 11> r{};
        for (double& v : r) l >> v;
        out.push_back(r);
    }
    return out;
}

struct BandTransport {
    ModelFixture f;
    std::unique_ptr<MeshOptics> mesh;
    TransportTask task;
    double gamma = 0.002;
    int flipped = 0;  // a k-point whose broadening has the wrong sign (none at 0)

    // The s band of the simple cubic lattice with |t| a^2 = 1 (E = k^2 near
    // its bottom), its Fermi level 0.05 Ry above the bottom.
    BandTransport(int n) {
        const double alat = 2.0, t = -1.0 / (alat * alat);
        f.build(1, 1, {0}, {{0}}, {Vec3{}},
                {{Site{1, {1, 0, 0}}, Site{1, {-1, 0, 0}}, Site{1, {0, 1, 0}}, Site{1, {0, -1, 0}}, Site{1, {0, 0, 1}}, Site{1, {0, 0, -1}}}});
        f.set(1, 0, 0, 0, 0, 0, 6.0 * std::abs(t));
        for (int nb = 1; nb <= 6; ++nb) f.set(1, nb, 0, 0, 0, 0, t);
        mesh = std::make_unique<MeshOptics>(f, std::array<int, 3>{n, n, n}, std::array<Vec3, 3>{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}},
                                            std::array<Vec3, 3>{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, alat);
        mesh->fermi_level(0.05);
    }

    void run(const std::vector<double>& omg, int scheme, const std::string& name) {
        TransportTask& t = task;
        t.requested = true;
        t.scheme = scheme;
        t.nomgtra = static_cast<int>(omg.size()) - 1;
        t.omgtra = omg;
        t.nomgpair = scheme == SCHEME_TRANSPORT ? 0 : t.nomgtra;
        t.wintra = 0.02;
        t.nspin = 1;
        t.nbnd = 1;
        t.nkpt = static_cast<int>(mesh->points.size());
        t.nkptw = t.nkpt;
        t.ibbot = 1;
        t.ibtop = 1;
        t.itbot = 1;
        t.ittop = 1;
        t.chempot = mesh->task.chempot;
        const TransportWeights weights(mesh->meshes);
        TransportRun r;
        r.task = &t;
        r.weights = &weights;
        tbmodel::FtbRun& ftb = f.run;
        // The band with a constant broadening: a retarded self-energy -i gamma.
        r.problem.matrices = [&](int ik, int, std::span<cplx> h, std::span<cplx> o) {
            h[0] = ftb.eband[static_cast<std::size_t>(ik - 1)] - cplx(0.0, ik == flipped ? -gamma : gamma);
            o[0] = 1.0;
        };
        r.problem.eband = [&](int n, int ik) { return ftb.eband[static_cast<std::size_t>((n - 1) + ftb.nroot() * (ik - 1))]; };
        r.vectors.band_vectors = [&](int ik) {
            std::vector<cplx> e(1);
            ftb.window_vectors->read(ik, tbmodel::LIST_BAND, e);
            return e;
        };
        optics::OpticsTask velocity;
        velocity.nspin = 1;
        velocity.nbnd = 1;
        velocity.velmat.assign(3, cplx{});
        optics::TbVelocityModel vm;
        vm.model = &ftb.model;
        vm.hop = &f.hop.hop;
        vm.alat = mesh->alat;
        vm.ntborb = 1;
        vm.kpt = mesh->points;
        r.velocity = [&](int ik) {
            optics::OPT_OPTDHK(velocity, vm, ik);
            return velocity.velmat;
        };
        r.kweight = [&](int) { return 2.0 / static_cast<double>(t.nkpt); };
        r.group = optics::point_group({MeshOptics::identity()});
        r.file.path = mesh->kept.file(name.c_str());
        r.file.echo.to_task = [](const Vec3& v) { return v; };
        r.file.alat = mesh->alat;
        r.file.cellvol = mesh->volume;
        r.wave_file = mesh->kept.file("transport.psk");
        r.basis_units = 4;
        transport_loop(r);
    }
};

TEST(Transport, SingleBandFollowsTheDrudeForm) {
    // With A = (G - G^dagger) / (-2 pi i) of a band broadened by gamma the
    // kernel at the Fermi level is sum_k w v_x^2 A^2 -> D_xx / (2 pi gamma),
    // D_xx = 2 N for N nearly free electrons per cell: sigma = n e^2 tau / m
    // with tau = 1 / (2 gamma).
    BandTransport b(48);
    b.run({0.0}, SCHEME_TRANSPORT, "drude.tra");
    const auto k = kernel(b.mesh->kept.file("drude.tra"));
    ASSERT_EQ(k.size(), 1u);
    const double expected = b.mesh->tos / (std::numbers::pi * b.gamma);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(k[0][static_cast<std::size_t>(2 + 4 * a)] / expected, 1.0, 0.05) << a;
    // The identity alone averages nothing: the mesh's tetrahedra leave a
    // trace of yx.
    EXPECT_NEAR(k[0][3], 0.0, 0.03 * k[0][2]);
}

// A retarded band whose broadening changes sign at one k-point puts the
// corners of its tetrahedra on both sides of the real axis, which the
// closed-form weights refuse: the task stops naming the tetrahedron, the
// band pair and the frequencies, and writes no kernel from the zeros.
TEST(Transport, RefusedAnalyticWeightsStopTheTask) {
    BandTransport b(8);
    b.flipped = 1;
    const engine::testing::Stopped s = engine::testing::run_until_stop([&] { b.run({0.0}, SCHEME_TRANSPORT, "refused.tra"); });
    ASSERT_TRUE(s.stopped);
    EXPECT_NE(s.printed.find("Terminated in <TRA_TTRTRA>:"), std::string::npos) << s.printed;
    EXPECT_NE(s.printed.find("The analytic weights of tetrahedron 1, bands 1 and 1, frequencies 0.000000 and 0.000000 "
                             "failed with status 101."),
              std::string::npos)
        << s.printed;
    EXPECT_TRUE(kernel(b.mesh->kept.file("refused.tra")).empty());
}

// The weights of a frequency pair take the longest part of the task (hcp Co
// on an 8^3 mesh with a small broadening: tens of seconds of analytic
// weights after the bands' last k-point poll): their loop reaches the run's
// abort poll at every tetrahedron, and a stop requested before it or in the
// middle of it ends the task there in the orderly way, with no kernel
// written.  The fixture's bands set no poll of their own, so every poll
// here is the weights'.
TEST(Transport, AStopRequestEndsTheWeightsLoop) {
    BandTransport b(8);
    const long tetrahedra = 6L * 8 * 8 * 8;
    long polls = 0;
    {
        engine::LongWorkPoll count([&] { ++polls; }, std::chrono::seconds(0));
        b.run({0.0}, SCHEME_TRANSPORT, "polled.tra");
    }
    EXPECT_GE(polls, tetrahedra);
    for (const long stop_at : {1L, polls / 2}) {
        BandTransport s(8);
        long seen = 0;
        engine::LongWorkPoll poll(
            [&] {
                if (++seen == stop_at) throw engine::RunStop("Aborted.", engine::StopKind::aborted);
            },
            std::chrono::seconds(0));
        const engine::testing::Stopped st = engine::testing::run_until_stop([&] { s.run({0.0}, SCHEME_TRANSPORT, "stopped.tra"); });
        ASSERT_TRUE(st.stopped) << stop_at;
        EXPECT_EQ(st.kind, engine::StopKind::aborted) << st.message;
        EXPECT_EQ(seen, stop_at);
        EXPECT_TRUE(kernel(s.mesh->kept.file("stopped.tra")).empty()) << stop_at;
    }
}

TEST(Transport, SelfEnergyBetweenAboveAndBelowItsMesh) {
    SelfEnergySource s;
    s.mesh = {-0.2, 0.0, 0.1, 0.3};
    s.record = [](int u) { return std::vector<cplx>{cplx(0.1 * u, -0.01 * (u + 1))}; };
    EXPECT_LT(std::abs(TRA_READSCR(s, 0.05)[0] - cplx(0.15, -0.025)), 1e-15);
    EXPECT_LT(std::abs(TRA_READSCR(s, 0.1)[0] - cplx(0.2, -0.03)), 1e-15);
    EXPECT_LT(std::abs(TRA_READSCR(s, 0.5)[0] - cplx(0.3, -0.04)), 1e-15);
    // Below the first point the first value stands: extrapolated, the
    // imaginary part would turn positive (-0.01 + 0.009 (1.2 / 0.2) > 0).
    EXPECT_EQ(TRA_READSCR(s, -1.4)[0], cplx(0.0, -0.01));
}

TEST(Transport, TwoFrequencyMeshWritesEveryPair) {
    BandTransport b(8);
    b.run({-0.01, 0.01}, SCHEME_MATRIX, "pairs.tra");
    const auto k = kernel(b.mesh->kept.file("pairs.tra"));
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(k[0][0], -0.01);
    EXPECT_EQ(k[0][1], -0.01);
    EXPECT_EQ(k[1][1], 0.01);
    EXPECT_EQ(k[2][0], 0.01);
    EXPECT_EQ(k[2][1], -0.01);
    // The kernel of a pair and of its mirror are complex conjugates of each
    // other's transpose: their real diagonal parts agree.
    EXPECT_NEAR(k[1][2], k[2][2], 1e-9 * std::abs(k[1][2]) + 1e-12);
}

}  // namespace
}  // namespace transport
