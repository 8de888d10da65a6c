#include "cubic_mesh.h"
#include "engine/testing/read_file.h"
#include "engine/testing/unique_temp_path.h"
#include "results/frs_file.h"
#include "tb_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>

namespace devuzu6 {
namespace {

namespace fs = std::filesystem;

constexpr int N = 4;
constexpr double T = -0.125, A = 4.0;

double band(double x, double y, double z) {
    const double w = 2 * std::numbers::pi;
    return 2 * T * (std::cos(w * x) + std::cos(w * y) + std::cos(w * z));
}

struct FrsRun {
    fs::path dir = engine::testing::unique_temp_path("results_frs");
    std::unique_ptr<testing::ModelFixture> f = testing::simple_cubic(T);
    std::unique_ptr<TbBandPass> pass;
    bands::WriterStructure ws;
    FrsFileSettings frs;
    FrsRun() {
        fs::create_directories(dir);
        TbBandSettings s;
        s.kmain = testing::cubic_points(N);
        s.vectors = dir / "vectors";
        pass = std::make_unique<TbBandPass>(s, *f->model);
        pass->run();
        ws.natom = ws.nsort = 1;
        frs.file = dir / "case.frs";
        frs.ndiv = frs.ndiw = {N, N, N};
        frs.mesh = testing::cubic_meshes(N).coarse;
        frs.alat = A;
        frs.structure = &ws;
        frs.efermi = -0.1;
    }
    ~FrsRun() { fs::remove_all(dir); }
};

// The velocity of the box is the mean gradient of its corner tetrahedra:
// the central difference of the band inside the box, the one-sided one
// across a face, edge or corner (a table of points of each kind).
TEST(OlderFrsFile, VelocitiesAreTheDifferencesOfTheBand) {
    FrsRun r;
    const double h = 1.0 / N, dk = 2 * std::numbers::pi / A * h;  // bohr^-1
    struct Case {
        std::array<int, 3> i;
    };
    for (const Case& c : {Case{{1, 2, 3}}, Case{{0, 2, 1}}, Case{{4, 0, 2}}, Case{{0, 0, 0}}, Case{{4, 4, 4}}}) {
        const Vec3 v = box_velocity(r.frs, *r.pass, 1, c.i[0], c.i[1], c.i[2]);
        for (int x = 0; x < 3; ++x) {
            std::array<double, 3> lo{c.i[0] * h, c.i[1] * h, c.i[2] * h}, hi = lo;
            double step = 0.0;
            if (c.i[x] > 0) lo[x] -= h, step += dk;
            if (c.i[x] < N) hi[x] += h, step += dk;
            const double expected = (band(hi[0], hi[1], hi[2]) - band(lo[0], lo[1], lo[2])) / step;
            EXPECT_NEAR(v[x], expected, 1e-12) << c.i[0] << c.i[1] << c.i[2] << " " << x;
        }
    }
}

// The file: control lines, cube, the data header, and per box point (all
// (N + 1)^3 of them, faces of both sides) its wave vector, its energy and
// its three velocity records.
TEST(OlderFrsFile, LayoutOfTheFile) {
    FrsRun r;
    WRIFRS(r.frs, *r.pass);
    const std::string text = engine::testing::read_file(r.frs.file);
    const std::string head = " <FILE=FRSFILE,INPUT=MODERN>\n" + std::string(52, '*') +
                             "\n <SECTION=CTRL>               ! CONTROL PARAMETERS:\n"
                             " nDiv(:)= 4  4  4             ! Tetrahedron mesh                      \n"
                             " nDiw(:)= 4  4  4             ! Tetrahedron mesh for weights          \n"
                             " <SECTION=CUBE>               ! DRAWING CUBE:\n"
                             "  0.1000000E+01 ,  0.0000000E+00 ,  0.0000000E+00\n"
                             "  0.0000000E+00 ,  0.1000000E+01 ,  0.0000000E+00\n"
                             "  0.0000000E+00 ,  0.0000000E+00 ,  0.1000000E+01\n"
                             "  0.5000000E+00 ,  0.5000000E+00 ,  0.5000000E+00\n"
                             " <SECTION=DATA>               ! FERMI SURFACE DATA:\n"
                             " -0.1000000E+00    4   4   4    1    1\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    std::istringstream in(text.substr(head.size()));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(5 * (N + 1) * (N + 1) * (N + 1)));
    // Point (1, 0, 0), the second one: k - c, then e, vx, vy, vz.
    EXPECT_EQ(lines[5], " -0.25000E+00 -0.50000E+00 -0.50000E+00");
    EXPECT_NEAR(std::stod(lines[6]), band(0.25, 0, 0), 1e-5);
    const Vec3 v = box_velocity(r.frs, *r.pass, 1, 1, 0, 0);
    for (int x = 0; x < 3; ++x) EXPECT_NEAR(std::stod(lines[7 + x]), v[x], 1e-5 * std::max(1.0, std::abs(v[x])));
    EXPECT_EQ(lines.back().size(), 13u);
}

}  // namespace
}  // namespace devuzu6
