// Writes the polygon files of the band workbench's 3D exports: one shape
// per orbital label (and the magnetisation variants of the spinor forms)
// and "Ball.pol" in "Polygons", "Arrow3D.pol" in "Vectors".
//   make_orbital_shapes <folder "Nalbora Data">
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "views/orbital_shapes.h"

namespace {

bool write(const std::filesystem::path& file, const nalbora::views::PolygonShape& shape) {
    std::ofstream out(file, std::ios::binary);
    out << nalbora::views::polygon_file_text(shape);
    if (!out) std::fprintf(stderr, "make_orbital_shapes: cannot write %s\n", file.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_orbital_shapes <output folder>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path polygons = fs::path(argv[1]) / "Polygons", vectors = fs::path(argv[1]) / "Vectors";
    fs::create_directories(polygons);
    fs::create_directories(vectors);
    constexpr int kRings = 16;
    int written = 0;
    for (const auto& n : nalbora::views::orbital_shape_names()) {
        if (!write(polygons / (n.file + ".pol"), nalbora::views::orbital_shape(n.harmonics, n.l, n.m, n.c, n.magnetic, kRings)))
            return 1;
        ++written;
    }
    if (!write(polygons / "Ball.pol", nalbora::views::ball_shape(kRings)) ||
        !write(vectors / "Arrow3D.pol", nalbora::views::arrow_shape(16)))
        return 1;
    std::printf("make_orbital_shapes: %d orbital shapes, Ball.pol and Arrow3D.pol in %s\n", written, argv[1]);
    return 0;
}
