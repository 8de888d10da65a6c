// The density and potential files of fcc copper as the engine writes them,
// read back by the structure, site and map readers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "density/density_file.h"
#include "engine_files.h"
#include "readers/lattice_sites.h"
#include "readers/scf_map.h"
#include "readers/scf_structure.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using testing::cplx;

// The two files of one content: the density file through the engine's
// stored-density writer, the potential file through its data-file text.
struct CopperFiles {
    testing::TempDir dir;
    std::string scf = dir.file("cu.scf");
    std::string pot = dir.file("cu.pot");
    explicit CopperFiles(int norbs = 1) {
        const density::DensityFileContent c = testing::copper_density(norbs);
        density::write_density_file(scf, c);
        testing::write_text_file(pot, density::data_file_text(c, density::DataFileKind::potential));
    }
};

// Spherical harmonics of l = 0 and 4 written out (Condon-Shortley phase),
// independent of the engine's evaluator.
cplx ylm(int lm, const Vec3& d) {
    const double ct = d[2], st = std::hypot(d[0], d[1]), phi = std::atan2(d[1], d[0]);
    const double pi = std::numbers::pi;
    switch (lm) {
        case 1: return 1.0 / (2.0 * std::sqrt(pi));
        case 21: return 3.0 / (16.0 * std::sqrt(pi)) * (35 * std::pow(ct, 4) - 30 * ct * ct + 3);
        case 17: return 3.0 / 16.0 * std::sqrt(35.0 / (2 * pi)) * std::pow(st, 4) * std::polar(1.0, -4 * phi);
        case 25: return 3.0 / 16.0 * std::sqrt(35.0 / (2 * pi)) * std::pow(st, 4) * std::polar(1.0, 4 * phi);
        default: ADD_FAILURE() << "no harmonic " << lm; return 0.0;
    }
}

// The quantity selector's combination of spins and blocks (up and down of
// the first block, up and down of the last block).
cplx combined(int component, cplx u1, cplx d1, cplx ub, cplx db) {
    const double sqrt2 = std::sqrt(2.0);
    switch (component) {
        case 0: return (u1 + d1) / 2.0;
        case 1: return u1 - d1;
        case 2: return (ub - db) / sqrt2;
        default: return cplx(0, -1) * (ub + db) / sqrt2;
    }
}

double sphere_value(int norbs, bool potential, int component, int mesh_point, const Vec3& direction) {
    const double r = testing::copper_radius(mesh_point);
    const int last = norbs - 1;
    double sum = 0;
    for (int h = 0; h < 4; ++h) {
        cplx f = combined(component, testing::copper_sphere(0, 0, h, r), testing::copper_sphere(0, 1, h, r),
                          testing::copper_sphere(last, 0, h, r), testing::copper_sphere(last, 1, h, r));
        // The density's first component carries the core charge, left out.
        if (component == 0 && !potential && h == 0) f -= (testing::copper_core(0, r) + testing::copper_core(1, r)) / 2;
        // The factor i^l is 1 for l = 0 and l = 4.
        sum += (ylm(testing::kCopperHarmonics[static_cast<std::size_t>(h)], direction) * f).real();
    }
    return sum;
}

double between_value(int norbs, int component, const Vec3& p) {
    const auto g = testing::copper_plane_waves();
    double sum = 0;
    for (int n = 0; n < static_cast<int>(g.size()); ++n) {
        const cplx d = combined(component, testing::copper_coefficient(0, 0, n), testing::copper_coefficient(0, 1, n),
                                testing::copper_coefficient(norbs - 1, 0, n),
                                testing::copper_coefficient(norbs - 1, 1, n));
        const auto& G = g[static_cast<std::size_t>(n)];
        sum += (d * std::polar(1.0, 2 * std::numbers::pi * (G[0] * p[0] + G[1] * p[1] + G[2] * p[2]))).real();
    }
    return sum;
}

double map_at(const std::string& path, int component, const Vec3& p) {
    std::vector<double> d1(1), d2(1), values(1, -99);
    int error = -1;
    std::string why;
    VIZ_SCFMAP(d1, d2, values, component, p, p, p, 0, 0, error, path, &why);
    EXPECT_EQ(error, 0) << why;
    return values[0];
}

TEST(ScfFileRoundTrip, StructureOfDensityAndPotentialFile) {
    const CopperFiles files;
    for (const std::string& path : {files.scf, files.pot}) {
        SCOPED_TRACE(path);
        int natom = 0, nsort = 0, nspin = 0, nblock = 0, error = -1;
        std::string why;
        VIZ_SCFDIMS(natom, nsort, nspin, nblock, error, path, &why);
        ASSERT_EQ(error, 0) << why;
        EXPECT_EQ((std::array{natom, nsort, nspin, nblock}), (std::array{1, 1, 2, 1}));
        std::vector<int> sorts(1);
        std::vector<double> charges(1), ratios(2), radii(1);
        std::vector<char> labels(10, 'x');
        VIZ_SCFSTRU(natom, nsort, nspin, nblock, sorts, charges, ratios, radii, labels, error, path, &why);
        ASSERT_EQ(error, 0) << why;
        EXPECT_EQ(sorts, std::vector<int>{1});
        EXPECT_EQ(charges, std::vector<double>{29});
        EXPECT_EQ(ratios, (std::vector<double>{1, 1}));
        EXPECT_EQ(radii, std::vector<double>{testing::kCopperSmt});
        EXPECT_EQ(std::string(labels.begin(), labels.end()), std::string(10, ' '));
    }
}

// The conventional cube of fcc holds its eight corners and six face
// centres; the atom at A comes first.
TEST(ScfFileRoundTrip, SitesOfTheConventionalCube) {
    const CopperFiles files;
    const Vec3 A{0, 0, 0}, B{1, 0, 0}, C{0, 1, 0}, D{0, 0, 1};
    int count = 0, natom = 0, nsort = 0, error = -1;
    std::string why;
    std::vector<double> none_d(3);
    std::vector<int> none_i(1);
    VIZ_SCFSITES(A, B, C, D, none_d, none_d, none_i, count, natom, nsort, 1, error, files.scf, &why);
    ASSERT_EQ(error, 0) << why;
    ASSERT_EQ(count, 14);
    std::vector<double> positions(3 * 14), radii(14);
    std::vector<int> atoms(14);
    VIZ_SCFSITES(A, B, C, D, positions, radii, atoms, count, natom, nsort, 0, error, files.scf, &why);
    ASSERT_EQ(error, 0) << why;
    EXPECT_EQ(atoms, std::vector<int>(14, 1));
    EXPECT_NEAR(positions[0] + positions[1] + positions[2], 0.0, 1e-12);
    for (double r : radii) EXPECT_NEAR(r, testing::kCopperSmt / testing::kCopperAlat, 1e-14);
    int face_centres = 0;
    for (int s = 0; s < 14; ++s) {
        int halves = 0;
        for (int c = 0; c < 3; ++c) halves += std::abs(positions[3 * s + c] - 0.5) < 1e-9 ? 1 : 0;
        face_centres += halves == 2 ? 1 : 0;
    }
    EXPECT_EQ(face_centres, 6);
}

// Map values of every quantity, inside the spheres (at mesh radii, where
// the spline passes through the file's values) and between them, in the
// collinear file and in the one with transverse blocks.
TEST(ScfFileRoundTrip, MapsOfDensityAndPotential) {
    struct Point {
        const char* name;
        Vec3 site;          // the atom image whose sphere holds the point
        Vec3 direction;     // unit vector from it
        int mesh_point;     // radius index; -1: between the spheres
    };
    const Point points[] = {
        {"sphere at the origin", {0, 0, 0}, {1.0 / 3, 2.0 / 3, 2.0 / 3}, 60},
        {"sphere of an image", {0.5, 0.5, 0}, {2.0 / 3, -1.0 / 3, -2.0 / 3}, 90},
        {"octahedral hole", {0.5, 0, 0}, {0, 0, 0}, -1},
        {"tetrahedral hole", {0.25, 0.25, 0.25}, {0, 0, 0}, -1},
    };
    for (int norbs : {1, 2}) {
        const CopperFiles files(norbs);
        for (const bool potential : {false, true})
            for (int component = 0; component < (norbs == 2 ? 4 : 2); ++component)
                for (const Point& p : points) {
                    SCOPED_TRACE(std::string(p.name) + (potential ? " potential" : " density") + " norbs " +
                                 std::to_string(norbs) + " component " + std::to_string(component));
                    Vec3 at = p.site;
                    double expected = 0;
                    if (p.mesh_point >= 0) {
                        const double r = testing::copper_radius(p.mesh_point) / testing::kCopperAlat;
                        for (int c = 0; c < 3; ++c) at[c] += r * p.direction[c];
                        expected = sphere_value(norbs, potential, component, p.mesh_point, p.direction);
                    } else {
                        expected = between_value(norbs, component, at);
                    }
                    EXPECT_NEAR(map_at(potential ? files.pot : files.scf, component, at), expected,
                                1e-9 * (1 + std::abs(expected)));
                }
    }
}

// On the nucleus the map takes the first component at the first mesh point
// over 2 sqrt(pi), without splines.
TEST(ScfFileRoundTrip, ValueOnTheNucleus) {
    const CopperFiles files;
    const double f0 = (testing::copper_sphere(0, 0, 0, 0).real() + testing::copper_sphere(0, 1, 0, 0).real()) / 2;
    const double core = (testing::copper_core(0, 0) + testing::copper_core(1, 0)) / 2;
    const double norm = 2 * std::sqrt(std::numbers::pi);
    EXPECT_NEAR(map_at(files.scf, 0, {0, 0, 0}), (f0 - core) / norm, 1e-12);
    EXPECT_NEAR(map_at(files.pot, 0, {0, 0, 0}), f0 / norm, 1e-12);
}

// A density without plane waves (the atomic-sphere method) is zero between
// the spheres and unchanged inside them.
TEST(ScfFileRoundTrip, DensityWithoutPlaneWaves) {
    density::DensityFileContent c = testing::copper_density(1);
    c.nplw = -1;
    c.gplw.clear();
    for (auto* coefficients : {&c.c1, &c.c2})
        for (auto& list : *coefficients) list.clear();
    testing::TempDir dir;
    const std::string path = dir.file("cu.scf");
    density::write_density_file(path, c);
    EXPECT_EQ(map_at(path, 0, {0.5, 0, 0}), 0.0);
    const Vec3 d{1.0 / 3, 2.0 / 3, 2.0 / 3};
    const double r = testing::copper_radius(60) / testing::kCopperAlat;
    EXPECT_NEAR(map_at(path, 1, {r * d[0], r * d[1], r * d[2]}), sphere_value(1, false, 1, 60, d), 1e-9);
}

}  // namespace
}  // namespace nalbora::readers
