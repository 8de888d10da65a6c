// The iso-surface of the free-electron band E(k) = k^2 on a grid of 128^3
// cells over [-1, 1]^3 at E_F = 0.5: seconds for the extraction with and
// without the corner neighbours, the polygon count, the sphere's area
// against 4 pi E_F, and the process's peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "trevik/graphs3d/tetra_grid.h"

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 128;
    const double ef = 0.5;
    std::vector<trevik::P3> coordinates;
    std::vector<double> values;
    const auto points = static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1);
    coordinates.reserve(points);
    values.reserve(points);
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const double x = -1 + 2.0 * i / n, y = -1 + 2.0 * j / n, z = -1 + 2.0 * k / n;
                coordinates.push_back({x, y, z});
                values.push_back(x * x + y * y + z * z);
            }
    trevik::CTetraGrid grid;
    if (grid.AnalyzeGrid(n, n, n) != 1) return 1;
    for (bool adjacency : {false, true}) {
        trevik::CrossSectionInput in;
        in.coordinates = coordinates.data();
        in.values = values.data();
        in.f0 = ef;
        in.adjacency = adjacency;
        trevik::CrossSectionResult r;
        const auto start = std::chrono::steady_clock::now();
        const int ok = grid.ComputeCrossSection(in, r);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double area = 0;
        for (const auto& p : r.polygons) area += p.area;
        std::printf("isosurface %d^3 %s: %.3f s, %d polygons in %d component(s), area %.5f (4 pi E_F %.5f), %s\n", n,
                    adjacency ? "with neighbours" : "polygons only", seconds, r.PolygonCount(), r.ComponentCount(), area,
                    4 * std::numbers::pi * ef, ok == 1 ? "wound" : r.message.c_str());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("isosurface peak memory: %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
