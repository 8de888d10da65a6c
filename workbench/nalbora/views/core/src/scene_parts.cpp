/*
 * Fills the string and number arrays of an import scene, from the light and background down to
 * graphs, layers, axes and drawn items. The indices are one-based and run from the innermost part
 * outwards: component, item or axis, layer, graph, scene. The write functions copy prepared values
 * into one slot and leave the allocation and most counts to the caller. An item travels as an
 * ItemSpec, which set_vector_field can extend with colour, symbol and arrow settings before
 * write_item stores it.
 */
#include "views/scene_parts.h"

#include <algorithm>
#include <cmath>

#include "lorvex/paths.h"

namespace nalbora::views {

// The pieces are joined without writing a separator after app_dir or after folder, so the result
// depends on the state in which CheckPathSyntax leaves the path before each append.
std::string polygon_path(const std::string& app_dir, const std::string& folder, const std::string& file) {
    std::string path = app_dir;
    lorvex::CheckPathSyntax(path);
    path += "Nalbora Data/" + folder;
    lorvex::CheckPathSyntax(path);
    return path + file;
}

std::string ball_path(const std::string& app_dir) { return polygon_path(app_dir, "Polygons", "Ball.pol"); }
std::string arrow_path(const std::string& app_dir) { return polygon_path(app_dir, "Vectors", "Arrow3D.pol"); }

// Scales the three extents so that the largest becomes 1.3 and the proportions stay. Extents 2, 1,
// 4 give 0.65, 0.325, 1.3; signs are dropped.
std::array<double, 3> graph_sizes(double e1, double e2, double e3) {
    const double m = std::max({std::fabs(e1), std::fabs(e2), std::fabs(e3)});
    // Three zero extents would divide by zero below, so they give a cube. The negated comparison
    // also sends a NaN maximum this way.
    if (!(m > 0)) return {1.3, 1.3, 1.3};
    return {1.3 * std::fabs(e1) / m, 1.3 * std::fabs(e2) / m, 1.3 * std::fabs(e3) / m};
}

void write_light(glemmar::CImportScene& scene, int s) {
    // The count of 1 matches the single object slot filled below; a second light needs both a
    // higher count and its own slot.
    scene.ObjectCounts->SetVal(s, 1);
    scene.ObjectNames->SetVal(1, s, "Light");
    scene.ObjectKinds->SetVal(1, s, "LIGHT");
    const char* position[3] = {"-0.8", "+0.8", "+0.8"};
    for (int i = 1; i <= 3; ++i) {
        scene.ObjectPositions->SetVal(i, 1, s, position[i - 1]);
        scene.ObjectTimeShifts->SetVal(i, 1, s, "0.0");
    }
}

// Yields red, green, blue and a fourth text that is passed through unchanged, which lets callers
// hand over an opacity already held as text.
std::array<std::string, 4> colour_texts(const RgbFraction& c, const std::string& fourth) {
    return {number_text(c.red), number_text(c.green), number_text(c.blue), fourth};
}

// The graphs argument becomes the scene's graph count, so it must equal the number of graphs
// written for scene s.
void write_scene_values(glemmar::CImportScene& scene, int s, const std::string& name, int graphs,
                        const RgbFraction& background) {
    scene.GraphCounts->SetVal(s, graphs);
    scene.SceneNames->SetVal(s, name);
    const auto colour = colour_texts(background, "1.0");
    for (int i = 1; i <= 4; ++i) scene.SceneBackground->SetVal(i, s, colour[static_cast<std::size_t>(i - 1)]);
    const char* extent[6] = {"-1.0", "+1.0", "-1.0", "+1.0", "-1.0", "+1.0"};
    for (int i = 1; i <= 6; ++i) scene.SceneExtent->SetVal(i, s, extent[i - 1]);
}

void write_graph(glemmar::CImportScene& scene, int n, int s, const std::string& name,
                 const std::array<double, 3>& sizes, int layers) {
    scene.GraphNames->SetVal(n, s, name);
    scene.GraphKinds->SetVal(n, s, "GRAPH");
    const char* angles[3] = {"+10.0", "-10.0", "0.0"};
    for (int i = 1; i <= 3; ++i) {
        // Sizes are the only values here that differ between calls; they come in axis order, so
        // sizes[1] belongs to graph axis 2.
        scene.GraphSizes->SetVal(i, n, s, number_text(sizes[static_cast<std::size_t>(i - 1)]));
        scene.GraphTimeFactors->SetVal(i, n, s, "1.0");
        scene.GraphPositions->SetVal(i, n, s, "0.0");
        scene.GraphTimeShifts->SetVal(i, n, s, "0.0");
        scene.GraphAngles->SetVal(i, n, s, angles[i - 1]);
        scene.GraphTimeAngles->SetVal(i, n, s, "0.0");
    }
    // The caller must fill this many layers for the graph, numbered from 1.
    scene.LayerCounts3D->SetVal(n, s, layers);
}

// Writes three principal axes for layer y. Colour and flags are shared by the three, while opacity
// and range are taken per axis from axes.
void write_layer(glemmar::CImportScene& scene, int y, int n, int s, const LayerAxes& axes) {
    scene.LayerNames3D->SetVal(y, n, s, "");
    scene.LayerSystems->SetVal(y, n, s, "CARTESIAN");
    scene.AxisCounts3D->SetVal(y, n, s, 3);
    const char* placements[3] = {"LBF_RBF", "LBF_LTF", "LBF_LBN"};
    const char* coordinates[3] = {"CARTESIAN_X", "CARTESIAN_Y", "CARTESIAN_Z"};
    for (int x = 1; x <= 3; ++x) {
        const auto xi = static_cast<std::size_t>(x - 1);
        scene.AxisNames3D->SetVal(x, y, n, s, "");
        scene.AxisRoles3D->SetVal(x, y, n, s, "PRINCIPAL");
        scene.AxisPlacements3D->SetVal(x, y, n, s, placements[xi]);
        scene.AxisCoordinates3D->SetVal(x, y, n, s, coordinates[xi]);
        // The axis opacity travels as the fourth colour component, so one axis can be made opaque
        // while the other two keep theirs.
        const auto colour = colour_texts(axes.colour, axes.opacity[xi]);
        for (int c = 1; c <= 4; ++c) scene.AxisColor3D->SetVal(c, x, y, n, s, colour[static_cast<std::size_t>(c - 1)]);
        scene.AxisShadow3D->SetVal(x, y, n, s, "DISABLE");
        for (int c = 1; c <= 3; ++c) scene.AxisShadowColor3D->SetVal(c, x, y, n, s, "0.0");
        scene.AxisShadowColor3D->SetVal(4, x, y, n, s, axes.shadow_opacity);
        scene.AxisFlags3D->SetVal(x, y, n, s, axes.flags);
        scene.AxisRanges3D->SetVal(1, x, y, n, s, axes.ranges[xi].first);
        scene.AxisRanges3D->SetVal(2, x, y, n, s, axes.ranges[xi].second);
    }
}

// Copies one ItemSpec into slot i of layer y. Empty texts act as switches: no marker file disables
// markers, and an empty colour mode or z title leaves that array element untouched.
void write_item(glemmar::CImportScene& scene, int i, int y, int n, int s, const ItemSpec& t) {
    scene.ItemNames->SetVal(i, y, n, s, "");
    scene.ItemKinds->SetVal(i, y, n, s, t.kind);
    for (int a = 1; a <= 3; ++a) scene.ItemAxes->SetVal(a, i, y, n, s, t.axes[static_cast<std::size_t>(a - 1)]);
    scene.ItemLevels->SetVal(i, y, n, s, t.level);
    const char* second[4] = {"0.0", "0.0", "0.0", "0.5"};
    for (int c = 1; c <= 4; ++c) {
        scene.ItemBaseColor->SetVal(c, i, y, n, s, t.base[static_cast<std::size_t>(c - 1)]);
        scene.ItemSecondColor->SetVal(c, i, y, n, s, second[c - 1]);
    }
    scene.ItemShadow->SetVal(i, y, n, s, "ENABLE");
    scene.ItemTextureSwitch->SetVal(i, y, n, s, "DISABLE");
    scene.ItemTextureFile->SetVal(i, y, n, s, "");
    scene.ItemTextureMapping->SetVal(i, y, n, s, "OBJECT");
    scene.ColorMapSwitch->SetVal(i, y, n, s, t.colour_map ? "ENABLE" : "DISABLE");
    for (int c = 1; c <= 8; ++c) scene.ColorMap->SetVal(c, i, y, n, s, t.map[static_cast<std::size_t>(c - 1)]);
    for (int c = 1; c <= 2; ++c) scene.ColorMapRange->SetVal(c, i, y, n, s, t.map_range[static_cast<std::size_t>(c - 1)]);
    scene.MarkerSwitch->SetVal(i, y, n, s, t.marker_file.empty() ? "DISABLE" : "ENABLE");
    scene.MarkerFile->SetVal(i, y, n, s, t.marker_file);
    if (!t.marker_colour_mode.empty()) scene.MarkerColorMode->SetVal(i, y, n, s, t.marker_colour_mode);
    for (int c = 1; c <= 4; ++c) scene.MarkerColor->SetVal(c, i, y, n, s, t.marker_colour[static_cast<std::size_t>(c - 1)]);
    scene.MarkerSizeMode->SetVal(i, y, n, s, t.marker_size_mode);
    for (int c = 1; c <= 5; ++c) scene.MarkerSize->SetVal(c, i, y, n, s, t.marker_size[static_cast<std::size_t>(c - 1)]);
    // The vector arrays are written only for specs that went through set_vector_field or set the
    // flag themselves; for others their elements keep what the scene already holds.
    if (t.vectors_written) {
        scene.VectorSwitch->SetVal(i, y, n, s, t.vector_file.empty() ? "DISABLE" : "ENABLE");
        scene.VectorFile->SetVal(i, y, n, s, t.vector_file);
        scene.VectorColorMode->SetVal(i, y, n, s, t.vector_colour_mode);
        for (int c = 1; c <= 4; ++c) scene.VectorColor->SetVal(c, i, y, n, s, t.vector_colour[static_cast<std::size_t>(c - 1)]);
        scene.VectorSizeMode->SetVal(i, y, n, s, t.vector_size_mode);
        scene.VectorDirectionMode->SetVal(i, y, n, s, t.vector_direction_mode);
        for (int c = 1; c <= 6; ++c) scene.VectorSize->SetVal(c, i, y, n, s, t.vector_size[static_cast<std::size_t>(c - 1)]);
    }
    for (int c = 1; c <= 9; ++c) scene.ItemShading->SetVal(c, i, y, n, s, t.shading[static_cast<std::size_t>(c - 1)]);
    scene.XBound->SetVal(i, y, n, s, 1);
    scene.YBound->SetVal(i, y, n, s, 1);
    // ZBound follows its own flag and not z_title, so a column can be named below while the
    // binding stays 0.
    scene.ZBound->SetVal(i, y, n, s, t.z_bound ? 1 : 0);
    scene.TableName->SetVal(i, y, n, s, t.table);
    // The references join table and column titles, so these must match the titles given to the
    // table when it was built.
    scene.XColumn->SetVal(i, y, n, s, column_reference(t.table, t.x_title));
    scene.YColumn->SetVal(i, y, n, s, column_reference(t.table, t.y_title));
    if (!t.z_title.empty()) scene.ZColumn->SetVal(i, y, n, s, column_reference(t.table, t.z_title));
}

// The three switches are independent. With all of them false the spec still gets vectors_written,
// which makes write_item write the vector block.
void set_vector_field(ItemSpec& t, bool by_colour, bool by_symbols, bool by_vectors, double vmin, double vmax,
                      const ViewPalette& palette, const std::string& app_dir) {
    t.vectors_written = true;
    const auto first = colour_texts(palette.supplementary_rgb(1), "1.0");
    const std::array<std::string, 4> black{"0.0", "0.0", "0.0", "1.0"};
    if (by_colour) {
        t.colour_map = true;
        const auto second = colour_texts(palette.supplementary_rgb(2), "1.0");
        // The map is two colours of four components laid end to end, the first for vmin and the
        // second for vmax.
        t.map = {first[0], first[1], first[2], first[3], second[0], second[1], second[2], second[3]};
        t.map_range = {number_text(vmin), number_text(vmax)};
    }
    if (by_symbols) {
        t.marker_file = ball_path(app_dir);
        // With the colour switch on, symbols take their colour from the error bar column that
        // carries the vector, and the constant colour becomes black.
        t.marker_colour_mode = by_colour ? "ERRORBAR" : "CONSTANT";
        t.marker_colour = by_colour ? black : first;
        t.marker_size_mode = "ERRORBAR";
        // Dividing by vmax makes the longest vector come out at 0.05: for vmax 2.5 the factor is
        // 0.02, and 2.5 * 0.02 = 0.05. A zero vmax keeps 0.05 itself and avoids the division.
        const std::string size = number_text(vmax != 0 ? 0.05 / vmax : 0.05);
        t.marker_size = {size, size, size, number_text(vmin), number_text(vmax)};
    }
    if (by_vectors) {
        t.vector_file = arrow_path(app_dir);
        t.vector_colour_mode = by_colour ? "ERRORBAR" : "CONSTANT";
        t.vector_colour = by_colour ? black : first;
        t.vector_size_mode = "ERRORBAR";
        t.vector_direction_mode = "ERRORBAR";
        // The same scaling as for symbols, with 0.2 as the length of the longest arrow: vmax 2.5
        // gives a factor of 0.08.
        t.vector_size = {number_text(vmax != 0 ? 0.2 / vmax : 0.2), "2.0", number_text(vmin), number_text(vmax), "0.0", "0.0"};
    }
}

}  // namespace nalbora::views
