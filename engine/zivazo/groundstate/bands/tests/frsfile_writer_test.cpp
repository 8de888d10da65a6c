// FRSFILE read back: the layout chosen by vector kind, k-grid and mesh,
// exact velocities of a linear band, spin components, and the announced
// band and spin counts of spin-orbit runs.
#include "bands/frsfile_writer.h"

#include "writer_fixture.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <numbers>

namespace bands {
namespace {

using testing::file_lines;
using testing::RecordReader;

const Vec3 kSlope{0.3, -0.2, 0.1};

// A full mesh of (n+1)^3 points, each its own k-point, step 0.5 along the
// axes and 2 pi / alat = 1; `nband` bands per spin; band b of spin s is the
// linear band kSlope . k + b + s / 10.
struct MeshCrystal {
    WriterStructure s;
    WriterKPoints k;
    std::vector<double> e;
    BandTable ebnd;
    bandmode::BandTaskSettings task;
    std::vector<cplx> spin;

    MeshCrystal(std::array<int, 3> div, int nband, int nspin, int norbs = 1) {
        s.natom = 1;
        s.nsort = 1;
        s.nspin = nspin;
        s.norbs = norbs;
        s.is = {1};
        s.lmaxb = {0};
        s.natsort = {1};
        s.sortname = {"A"};
        basis_l_lists(s, {});
        k.mesh.div = div;
        k.mesh.step = {{{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}}};
        k.alat = 2.0 * std::numbers::pi;
        int n = 0;
        for (int i3 = 0; i3 <= div[2]; ++i3)
            for (int i2 = 0; i2 <= div[1]; ++i2)
                for (int i1 = 0; i1 <= div[0]; ++i1) {
                    k.mesh.map.push_back(++n);
                    k.kpt.push_back({0.5 * i1, 0.5 * i2, 0.5 * i3});
                }
        k.mesh.points = n;
        for (int ik = 1; ik <= n; ++ik) {
            const Vec3& q = k.kpt[static_cast<std::size_t>(ik - 1)];
            for (int b = 1; b <= nband; ++b)
                for (int sp = 1; sp <= nspin; ++sp) {
                    e.push_back(kSlope[0] * q[0] + kSlope[1] * q[1] + kSlope[2] * q[2] + b + 0.1 * sp);
                    // SPNFLD: s(-1) = 1, s(0) = b, s(+1) = -1 gives S = (sqrt2, 0, b).
                    for (cplx v : {cplx(1, 0), cplx(b, 0), cplx(-1, 0), cplx(0, 0)}) spin.push_back(v);
                }
        }
        ebnd = BandTable{e, nband * nspin, nband, nspin, norbs, n};
        task.tasks.frs = 1;
        task.kgrid = bandmode::KGRID_CUBE;
        task.cubevec[3] = {0, 0, 0};
        task.winbot = 100;
        task.wintop = 100;
    }
};

struct FrsCase : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("frs_" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::vector<std::string> write(MeshCrystal& c, VelocityFailures* f = nullptr) {
        FrsFileInputs in{dir / "x.frs", &c.task, &c.s, &c.k, c.ebnd, 0.0,
                         SpinFieldTable{c.spin, c.ebnd.nband * c.ebnd.nspin}};
        auto r = engine::testing::run_until_stop([&] {
            auto failures = BND_WRIFRS(in);
            if (f) *f = failures;
        });
        EXPECT_FALSE(r.stopped) << r.printed;
        return file_lines(dir / "x.frs");
    }
    static std::size_t after(const std::vector<std::string>& l, const std::string& head) {
        for (std::size_t i = 0; i < l.size(); ++i)
            if (l[i].rfind(head, 0) == 0) return i + 1;
        ADD_FAILURE() << head;
        return l.size();
    }
};

TEST_F(FrsCase, SurfaceMeshWithExactVelocitiesOfALinearBand) {
    MeshCrystal c({2, 2, 2}, 2, 1);
    c.task.frsvec = 1;
    VelocityFailures failures;
    const auto l = write(c, &failures);
    EXPECT_EQ(failures.count, 0);
    EXPECT_EQ(l[after(l, " K-grid = Cube") + 3].substr(0, 35), " VecData= Evel                ! Non");
    std::size_t p = after(l, " <SECTION=DATA>               ! FERMI SURFACE DATA:");
    EXPECT_EQ(l[p++], "      0.0000000    2   2   2    2    1    1");
    RecordReader r{l, p};
    for (int point = 1; point <= 27; ++point) {
        auto k = r.take<double>(3);
        EXPECT_EQ(k, (std::vector<double>(c.k.kpt[static_cast<std::size_t>(point - 1)].begin(),
                                          c.k.kpt[static_cast<std::size_t>(point - 1)].end())));
        r.take<double>(2);
        for (int comp = 0; comp < 3; ++comp)
            for (double v : r.take<double>(2)) EXPECT_NEAR(v, kSlope[static_cast<std::size_t>(comp)], 1e-7) << point;
    }
    EXPECT_EQ(r.pos, l.size());
}

// The written k-vector of a mesh point is the point whose energies follow
// it: a mesh that starts away from Gamma (a drawing cube) carries its origin,
// and the cube's fourth vector in the echo does not move the points of a
// mesh that starts at Gamma.
TEST_F(FrsCase, MeshPointsStartAtTheMeshOrigin) {
    MeshCrystal c({2, 2, 2}, 1, 1);
    c.task.cubevec[3] = {0.5, 0.5, 0.5};
    c.k.origin = {0.125, -0.25, 0.375};
    const auto l = write(c);
    RecordReader r{l, after(l, " <SECTION=DATA>               ! FERMI SURFACE DATA:") + 1};
    for (int point = 1; point <= 27; ++point) {
        const Vec3& q = c.k.kpt[static_cast<std::size_t>(point - 1)];
        const auto k = r.take<double>(3);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(k[i], q[i] + c.k.origin[i], 1e-7) << point;
        r.take<double>(1);
    }
    EXPECT_EQ(r.pos, l.size());
}

TEST_F(FrsCase, PlanarMeshListsAndSpinLayouts) {
    {  // A plane of 25 points: in-plane coordinates and one energy group.
        MeshCrystal c({4, 4, 0}, 7, 1);
        const auto l = write(c);
        RecordReader r{l, after(l, " <SECTION=BAND>               ! PLANAR BAND DATA:")};
        EXPECT_EQ(r.take<int>(2), (std::vector<int>{25, 2}));
        EXPECT_EQ(r.take<int>(2), (std::vector<int>{3, 7}));
        r.line();
        r.take<int>(2);
        EXPECT_EQ(r.take<double>(2), (std::vector<double>{0.0, 0.0}));
        EXPECT_EQ(l[r.pos].size(), 5u * 15u);  // seven bands: five, then two
        EXPECT_EQ(l[r.pos + 1].size(), 2u * 15u);
        r.take<double>(7);
        EXPECT_EQ(r.take<double>(2), (std::vector<double>{0.25, 0.0}));
    }
    {  // A k-point list with velocities asked: energies only, flag 1.
        MeshCrystal c({1, 1, 1}, 1, 2);
        c.task.kgrid = bandmode::KGRID_DIRS;
        c.task.frsvec = 1;
        const auto l = write(c);
        std::size_t p = after(l, " <SECTION=DATA>               ! BAND DATA:");
        EXPECT_EQ(l[p], "      0.0000000    8    1    2    1");
        RecordReader r{l, p + 1};
        for (int ik = 1; ik <= 8; ++ik) {
            r.take<double>(3);
            EXPECT_NEAR(r.take<double>(1)[0], c.ebnd.band(1, 1, ik), 5e-8);
            EXPECT_NEAR(r.take<double>(1)[0], c.ebnd.band(1, 2, ik), 5e-8);
        }
        EXPECT_EQ(r.pos, l.size());
    }
    {  // Spin fields of a spin-orbit run: 2 NBW bands and one spin announced,
       // groups written per spin; Sx = sqrt2 and Sz = b.
        MeshCrystal c({1, 1, 1}, 2, 2, 2);
        c.task.frsvec = 2;
        const auto l = write(c);
        std::size_t p = after(l, " <SECTION=DATA>               ! SPIN FIELD DATA:");
        EXPECT_EQ(l[p], "      0.0000000    1   1   1    4    1    2");
        RecordReader r{l, p + 1};
        r.take<double>(3);
        r.take<double>(2);
        r.take<double>(2);
        for (int sp = 1; sp <= 2; ++sp)
            for (double v : r.take<double>(2)) EXPECT_NEAR(v, std::numbers::sqrt2, 1e-7);
        for (int sp = 1; sp <= 2; ++sp) EXPECT_EQ(r.take<double>(2), (std::vector<double>{0.0, 0.0}));
        for (int sp = 1; sp <= 2; ++sp) EXPECT_EQ(r.take<double>(2), (std::vector<double>{1.0, 2.0}));
    }
}

TEST_F(FrsCase, SwitchedOffOrUnmappedMeshLeavesTheFileAlone) {
    MeshCrystal c({1, 1, 1}, 1, 1);
    { std::ofstream(dir / "x.frs") << "old\n"; }
    c.task.tasks.frs = 0;
    EXPECT_EQ(write(c), std::vector<std::string>{"old"});
    c.task.tasks.frs = 1;
    c.k.mesh.map[5] = 0;
    FrsFileInputs in{dir / "x.frs", &c.task, &c.s, &c.k, c.ebnd, 0.0, {}};
    auto r = engine::testing::run_until_stop([&] { BND_WRIFRS(in); });
    EXPECT_EQ(r.message, "<BND_WRIFRS>: K-POINT MAP INCOMPLETE");
    EXPECT_EQ(file_lines(dir / "x.frs"), std::vector<std::string>{"old"});
}

}  // namespace
}  // namespace bands
