#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "views/atm_view.h"
#include "views/orbital_shapes.h"
#include "views/view_tree.h"

namespace nalbora::views {
namespace {

std::vector<Vec> read_points(const std::string& path, int& faces) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    faces = std::stoi(line);
    std::vector<Vec> points;
    while (std::getline(in, line)) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream words(line);
        std::vector<double> v;
        for (double x; words >> x;) v.push_back(x);
        if (v.size() == 6) points.push_back({v[0], v[1], v[2]});
        else EXPECT_EQ(v.size(), 4u) << line;
    }
    return points;
}

// The staged d_xy shape: its radius in every direction of its points is
// |xy| of that direction over the sphere's largest |xy|, 1/2.
TEST(OrbitalShapes, TheStagedDxyShapeFollowsItsHarmonic) {
    int faces = 0;
    const std::vector<Vec> points = read_points(std::string(NALBORA_DATA) + "/Polygons/d-cub-xy.pol", faces);
    ASSERT_GT(faces, 100);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(4 * faces));
    int sampled = 0;
    for (const Vec& p : points) {
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (r < 1e-3) continue;
        const double nx = p[0] / r, ny = p[1] / r;
        EXPECT_NEAR(r, 2 * std::fabs(nx * ny), 2e-5) << p[0] << " " << p[1] << " " << p[2];
        ++sampled;
    }
    EXPECT_GT(sampled, 1000);
}

// Independent forms of a few shapes: p_z is |z|, the spherical Y(2, 1) is
// |sin 2 theta| / 2 of its largest, the s spinor a sphere; the spinor
// densities of one j add up over mj to a sphere (Unsold).
TEST(OrbitalShapes, AmplitudesMatchTheirClosedForms) {
    const double pi = std::acos(-1.0);
    for (double theta = 0.05; theta < pi; theta += 0.3)
        for (double phi = 0; phi < 2 * pi; phi += 0.7) {
            const Vec d{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            EXPECT_NEAR(orbital_amplitude(kCubic, 1, 1, 1, false, d), std::sqrt(3 / (4 * pi)) * std::fabs(d[2]), 1e-12);
            EXPECT_NEAR(orbital_amplitude(kCubic, 2, 0, 1, false, d),
                        std::sqrt(15 / (4 * pi)) * std::fabs(d[0] * d[1]), 1e-12);
            EXPECT_NEAR(orbital_amplitude(kSpherical, 2, 1, 1, false, d),
                        std::sqrt(15 / (8 * pi)) * std::fabs(std::sin(theta) * std::cos(theta)), 1e-12);
            EXPECT_NEAR(orbital_amplitude(kSpinor, 0, 0, 1, false, d), std::sqrt(1 / (4 * pi)), 1e-12);
            // j = 3/2 of l = 1: the slots with c = 2 and m = -1, 0, 1 and the
            // slot m = l of c = 1.
            double sum = 0;
            for (const auto& [m, c] : std::vector<std::pair<int, int>>{{-1, 2}, {0, 2}, {1, 2}, {1, 1}}) {
                const double a = orbital_amplitude(kSpinor, 1, m, c, false, d);
                sum += a * a;
                const double r = orbital_amplitude(kRelativistic, 1, m, c, false, d);
                EXPECT_GE(r, 0.0);
            }
            EXPECT_NEAR(sum, 4 / (4 * pi), 1e-10);
        }
}

TEST(OrbitalShapes, EveryLabelOfTheViewHasItsFile) {
    const std::vector<ShapeName> names = orbital_shape_names();
    std::set<std::string> files;
    for (const ShapeName& n : names) files.insert(n.file);
    EXPECT_EQ(files.size(), names.size());
    // 16 cubic, 16 spherical, 32 spinor and 32 relativistic cubic labels, and
    // the magnetisation of the last two.
    EXPECT_EQ(names.size(), 16u + 16u + 2 * 32u + 2 * 32u);
    for (const char* f : {"s-cub", "f-cub-xyz", "p-sph-m=+0", "s-spinor-m=-05(j=05)-mag", "d-relcub-g7+1(j=25)"})
        EXPECT_EQ(files.count(f), 1u) << f;
    for (const ShapeName& n : names) {
        std::ifstream in(std::string(NALBORA_DATA) + "/Polygons/" + n.file + ".pol");
        EXPECT_TRUE(in.good()) << n.file;
    }
    for (const char* f : {"/Polygons/Ball.pol", "/Vectors/Arrow3D.pol"}) {
        std::ifstream in(std::string(NALBORA_DATA) + f);
        EXPECT_TRUE(in.good()) << f;
    }
}

}  // namespace
}  // namespace nalbora::views
