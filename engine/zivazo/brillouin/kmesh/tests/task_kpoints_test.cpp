#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "kmesh/makettr.h"
#include "kmesh/task_kpoints.h"
#include "kmesh_fixture.h"

namespace {

using namespace kmesh;
using engine::testing::run_until_stop;

KMeshInput sc_input(int kgrid) {
    KMeshInput in;
    in.NDIV = in.NDIC = in.NDIW = {4, 4, 4};
    in.B = fixture::sc();
    in.BZVEC = in.B;
    in.KGRID = kgrid;
    in.ops = fixture::cubic_group();
    return in;
}

KMesh build(const KMeshInput& in, std::vector<std::string>* lines = nullptr) {
    KMesh mesh;
    const auto r = run_until_stop([&] { mesh = MAKETTR(in); });
    EXPECT_FALSE(r.stopped) << r.printed;
    if (lines) *lines = r.lines();
    return mesh;
}

TEST(TaskKPoints, LinesKeepBothEndsAndMatchTheMesh) {
    KMeshInput in = sc_input(kDirs);
    in.task.DIRK = {{Vec3{0, 0, 0}, Vec3{0.5, 0, 0}}, {Vec3{0.5, 0, 0}, Vec3{0.5, 0.5, 0}}};
    in.task.NDIVDIR = 2;
    std::vector<std::string> lines;
    const KMesh m = build(in, &lines);
    EXPECT_EQ(m.NKP(1), 6);
    // Every line point is an irreducible point of the mesh, but (0.5, 0, 0)
    // ends one line and starts the next: the later number wins, the earlier
    // occurs nowhere, so 5 of 6 match and the index arrays are cleared.
    EXPECT_EQ(m.task_matched, 5);
    EXPECT_NE(std::find(lines.begin(), lines.end(), " K-points generated along high-symm. lines :        6"), lines.end());
    EXPECT_EQ(*std::max_element(m.IKV.v.begin(), m.IKV.v.end()), 0);
}

TEST(TaskKPoints, ListOfIrreduciblePoints) {
    KMeshInput in = sc_input(kKlst);
    in.task.KLIST = {{0, 0, 0}, {0.25, 0, 0}, {0.5, 0.5, 0.5}};
    const KMesh m = build(in);
    EXPECT_EQ(m.task_matched, 3);
    EXPECT_EQ(m.IKV(0, 0, 0), 1);
    EXPECT_EQ(m.IKV(0, 1, 0), 2);  // every grid point of a listed irreducible point gets its number
    EXPECT_EQ(m.IKV(2, 2, 2), 3);
    // A listed point that is a symmetry image, not an irreducible point.
    in.task.KLIST = {{0, 0, 0}, {0.25, 0, 0}, {0, 0.25, 0}};
    const KMesh u = build(in);
    EXPECT_EQ(u.task_matched, 2);
    EXPECT_EQ(*std::max_element(u.IKV.v.begin(), u.IKV.v.end()), 0);
    EXPECT_EQ(u.NKP(1), 3);
}

TEST(TaskKPoints, ToriPointCountsAndTables) {
    for (const auto& [n, count] : {std::pair{2, 4}, std::pair{4, 10}, std::pair{6, 20}, std::pair{8, 34}}) {
        const TorusPoints t = MAKETTR_TORI(n, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 0}});
        EXPECT_EQ(static_cast<int>(t.points.size()), count) << n;
        // A negative entry -q is the inversion partner of point q through the centre.
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const int p = t.IP[static_cast<std::size_t>(i + (n + 1) * j)];
                const Vec3 here{static_cast<double>(i) / n - 0.5, static_cast<double>(j) / n - 0.5, 0.0};
                const Vec3 k = t.points[static_cast<std::size_t>(std::abs(p) - 1)];
                const Vec3 want = p > 0 ? here : -1.0 * here;
                // Same point up to a full torus side.
                for (int c = 0; c < 2; ++c) EXPECT_NEAR(std::remainder(k[c] - want[c], 1.0), 0.0, 1e-12);
            }
    }
    const auto odd = run_until_stop([] { MAKETTR_TORI(5, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 0}}); });
    EXPECT_EQ(odd.message, "<MAKETTR> :: Error in counting points");
}

TEST(TaskKPoints, ToriPlaquettesTrimAndAreaSwitchTheWeightsMeshOff) {
    KMeshInput in = sc_input(kTori);
    in.task.TORDEF = {{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 0}}, {Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.5, 0, 0}}};
    KMesh t = build(in);
    EXPECT_EQ(t.NKP(1), 20);
    EXPECT_EQ(t.NKW(1), 0);
    EXPECT_EQ(t.IKV(2, 2, 1), 11);  // the centre of torus 2 is its point 1
    in.KGRID = kPlaq;
    in.task.PLAQDEF = {{Vec3{0.5, 0, 0}, Vec3{0, 0.5, 0}, Vec3{0, 0, 0}}};
    KMesh p = build(in);
    EXPECT_EQ(p.NKP(1), 25);
    EXPECT_EQ(p.IKV(4, 4, 0), 25);
    in.KGRID = kTrim;
    in.task.TRIMK = {{0, 0, 0}, {0.5, 0, 0}};
    KMesh r = build(in);
    EXPECT_EQ(r.NKP(1), 2);
    EXPECT_EQ(*std::max_element(r.IKV.v.begin(), r.IKV.v.end()), 0);
    in.KGRID = kArea;
    in.task.AREA = {Vec3{0.2, 0, 0}, Vec3{0, 0.2, 0}, Vec3{0, 0, 0.2}, Vec3{0.1, 0.1, 0.1}};
    KMesh a = build(in);
    EXPECT_EQ(a.NKP(1), 125);
    EXPECT_NEAR(a.XKP[0][1][0], 0.05 - 0.1, 1e-14);
}

}  // namespace
