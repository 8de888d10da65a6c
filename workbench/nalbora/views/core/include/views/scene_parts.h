// The parts every scene of the result views has: the light, the 3D graphs
// with their cartesian layers and three axes, the items with their colours,
// markers and vectors, the scene's own values, and the paths of the
// polygon files the items name.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "glemmar/import_objects.h"
#include "views/build_support.h"

namespace nalbora::views {

// "<application directory>/Nalbora Data/<folder>/<file>".
std::string polygon_path(const std::string& app_dir, const std::string& folder, const std::string& file);
std::string ball_path(const std::string& app_dir);
std::string arrow_path(const std::string& app_dir);

// Box sizes 1.3 e_i / max(e): the longest edge 1.3 units long.  A region of
// no extent at all gives 1.3 along every axis.
std::array<double, 3> graph_sizes(double e1, double e2, double e3);

// Object 1 of scene s: the light at (-0.8, +0.8, +0.8).
void write_light(glemmar::CImportScene& scene, int s);
// The scene's name, graph count, background and viewing volume.
void write_scene_values(glemmar::CImportScene& scene, int s, const std::string& name, int graphs,
                        const RgbFraction& background);
// A cartesian graph with its box sizes, turned by (+10, -10, 0) degrees.
void write_graph(glemmar::CImportScene& scene, int n, int s, const std::string& name,
                 const std::array<double, 3>& sizes, int layers);

struct LayerAxes {
    RgbFraction colour;
    std::array<std::string, 3> opacity{"0.0", "0.0", "0.0"};  // fourth value of each axis colour
    std::string shadow_opacity = "0.0";
    std::array<std::pair<double, double>, 3> ranges{};
    int flags = 0;
};
// Layer y of graph n: "CARTESIAN", three principal axes on the box edges
// from left-bottom-front.
void write_layer(glemmar::CImportScene& scene, int y, int n, int s, const LayerAxes& axes);

std::array<std::string, 4> colour_texts(const RgbFraction& c, const std::string& fourth);

struct ItemSpec {
    std::string kind = "CURVE";
    std::array<int, 3> axes{2, 1, 3};
    double level = 0;
    std::array<std::string, 4> base{"0.0", "0.0", "0.0", "1.0"};
    std::string table, x_title, y_title, z_title;
    bool z_bound = false;
    // Markers and vectors; empty file: off.
    bool colour_map = false;
    std::array<std::string, 8> map{"0.0", "0.0", "0.0", "1.0", "1.0", "1.0", "1.0", "1.0"};
    std::array<std::string, 2> map_range{"0.0", "0.0"};
    std::string marker_file;
    std::string marker_colour_mode = "CONSTANT";  // empty: not written
    std::array<std::string, 4> marker_colour{"0.0", "0.0", "0.0", "1.0"};
    std::string marker_size_mode = "CONSTANT";
    std::array<std::string, 5> marker_size{"0.05", "0.05", "0.05", "", ""};
    bool vectors_written = false;
    std::string vector_file;
    std::string vector_colour_mode = "CONSTANT";
    std::array<std::string, 4> vector_colour{"0.0", "0.0", "0.0", "1.0"};
    std::string vector_size_mode = "CONSTANT", vector_direction_mode = "CONSTANT";
    std::array<std::string, 6> vector_size{"0.1", "1.0", "", "", "0.0", "0.0"};
    std::array<std::string, 9> shading{"VERTEX", "", "", "", "", "", "", "", ""};
};
void write_item(glemmar::CImportScene& scene, int i, int y, int n, int s, const ItemSpec& item);

// The colouring, markers and vectors of a value item by the three vector
// switches ("by Color", "by Symbols", "by Vectors") over the vector lengths
// vmin..vmax.
void set_vector_field(ItemSpec& item, bool by_colour, bool by_symbols, bool by_vectors, double vmin, double vmax,
                      const ViewPalette& palette, const std::string& app_dir);

}  // namespace nalbora::views
