/*
 * Loads a Fermi surface file, tabulates its band energies and optional velocities on a k-point
 * grid, and describes a 3D scene that draws the surface at the Fermi level. The options carry the
 * level as text in the shown unit, and the tree tells how many graphs need columns. The table step
 * also fills the extent with the cube's bounds and the range of speeds. The scene step depends on
 * that extent, so the table has to be built first.
 */
#include "views/frs_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "readers/frs_readers.h"
#include "views/scene_parts.h"

namespace nalbora::views {

namespace rd = nalbora::readers;

namespace {

constexpr std::int64_t kMaxGridValues = 20'000'000;
const char* const kNoData = "Fermi surface file does not contain data.";
const char* const kNoCrossing = "No band crosses the Fermi level inside the chosen cube.";

// The three divisions count intervals, so an axis with n divisions has n + 1 grid points. The
// energy is in Ry.
struct FrsInfo {
    double efermi = 0;
    int n1 = 0, n2 = 0, n3 = 0, bands = 0, spins = 0;
};

// Returns an empty text if the header can be used. Negative divisions are refused because grid
// sizes are computed from them; 0 passes and means one point on that axis.
std::string read_info(const std::string& path, FrsInfo& i) {
    int error = 0;
    std::string why;
    rd::VIZ_FRSINFO(i.efermi, i.n1, i.n2, i.n3, i.bands, i.spins, error, path, &why);
    if (error != 0) return std::string(kNoData) + "\n" + why;
    if (i.n1 < 0 || i.n2 < 0 || i.n3 < 0 || i.spins < 1 || i.spins > 2)
        return std::string(kNoData) + "\nThe file " + path + " has the divisions " + std::to_string(i.n1) + " " +
               std::to_string(i.n2) + " " + std::to_string(i.n3) + " and " + std::to_string(i.spins) + " spins.";
    return {};
}

// Counts the graphs of all pages together, because the table gives each graph columns of its own.
int graph_count(const ResultViewTree& tree) {
    int g = 0;
    for (Node page : tree.Pages()) g += static_cast<int>(tree.Children(page).size());
    return g;
}

}  // namespace

// Spin and vector choices are reset before the outcome is looked at, so a failed load drops them
// as well. The unit is kept, and the new level is written in it.
std::string load_frs_results(const std::string& path, ResultViewTree& tree, FrsOptions& options) {
    FrsInfo info;
    const std::string message = read_info(path, info);
    const double f = options.unit == 1 ? kEvPerRy : 1.0;
    options.spin = 0;
    options.by_colour = options.by_symbols = options.by_vectors = false;
    options.file_spins = message.empty() ? info.spins : 1;
    if (!message.empty()) {
        tree.tree().Clear();
        return message;
    }
    options.fermi_level = number_text(info.efermi * f);
    tree.model() = OrbitalModel{};
    tree.BuildTree();
    return {};
}

// An unknown unit and the current one change nothing. The text is parsed before anything is
// written, so a refusal leaves level and unit in step.
std::string switch_frs_unit(FrsOptions& options, int unit) {
    if (unit == options.unit || (unit != 0 && unit != 1)) return {};
    double level = 0;
    try {
        level = read_number(options.fermi_level, "");
    } catch (const Refusal&) {
        return "The Fermi level does not hold a number; the unit stays as it is.";
    }
    options.fermi_level = number_text(unit == 1 ? level * kEvPerRy : level / kEvPerRy);
    options.unit = unit;
    return {};
}

// Selects bands in Ry and writes cells in the shown unit. Every graph receives the same cell
// texts, an energy column and, with velocities on, a vector column after it.
Built<glemmar::CImportData> build_frs_table(const ResultViewTree& tree, const FrsOptions& options,
                                            const std::string& path, FrsExtent& extent) {
    return build_guarded<glemmar::CImportData>([&] {
        const double f = options.unit == 1 ? kEvPerRy : 1.0;
        const int w = options.velocities() ? 1 : 0;
        // A spin choice has a meaning just for a file with two spins; otherwise 0 is passed to the
        // reader.
        const int spin = options.file_spins == 2 ? options.spin : 0;
        FrsInfo info;
        if (const std::string problem = read_info(path, info); !problem.empty()) throw Refusal(problem);
        // The field is in the shown unit while the reader and the energies it returns are in Ry,
        // so the factor is divided out here and multiplied back when the cells are written.
        const double level = read_number(options.fermi_level, "Syntax error: Ef:") / f;
        const int graphs = graph_count(tree);
        if (graphs == 0) throw Refusal("There is no graph on the plot pages: drop \"Sfermi\" on a page first.");
        // This start range is empty, so nb is 0 and the build is refused unless the reader finds
        // bands.
        int b1 = 0, b2 = -1, error = 0;
        std::string why;
        rd::VIZ_FRSGRID(level, spin, b1, b2, error, path, &why);
        if (error != 0) throw Refusal(why);
        const int nb = b2 - b1 + 1;
        if (nb <= 0) throw Refusal("No band of " + path + " crosses the Fermi level " + options.fermi_level + ".");
        // The cast makes the whole product 64-bit, so a huge grid reaches the size checks with its
        // true count. Divisions 20, 20, 20 give 21 * 21 * 21 = 9261 points.
        const std::int64_t npts = static_cast<std::int64_t>(info.n1 + 1) * (info.n2 + 1) * (info.n3 + 1);
        // One grid column plus one or two per graph: 3 graphs with velocities need 1 + 3 * 2 = 7.
        const std::int64_t columns = 1 + static_cast<std::int64_t>(graphs) * (1 + w);
        check_table_size(npts, columns, "The data table " + tree.DataName());
        check_sample_count(npts * nb, kMaxGridValues, "The bands of " + path);
        const auto n = static_cast<std::size_t>(npts), nbs = static_cast<std::size_t>(nb);
        std::vector<double> ax(static_cast<std::size_t>(info.n1) + 1), ay(static_cast<std::size_t>(info.n2) + 1),
            az(static_cast<std::size_t>(info.n3) + 1), e(n * nbs), vx(n * nbs), vy(n * nbs), vz(n * nbs);
        int n1 = info.n1, n2 = info.n2, n3 = info.n3;
        rd::VIZ_FRSDATA(b1, b2, spin, n1, n2, n3, ax, ay, az, e, vx, vy, vz, error, path, &why);
        if (error != 0) throw Refusal(why);

        auto table = new_table(tree.DataName(), npts, columns);
        // The ends of the three axes, in the order x, y, z. The scene takes its box from here.
        extent.bounds = {ax.front(), ax.back(), ay.front(), ay.back(), az.front(), az.back()};
        set_column(*table, 1, "Grid", 1, glemmar::kImportArgument);
        const std::size_t nx = ax.size(), ny = ay.size();
        for (std::size_t p = 0; p < n; ++p) {
            // Unfolds the point number with x fastest and z slowest. With 3 x values and 2 y
            // values, point 7 is x index 1, y index 2 % 2 = 0 and z index 7 / 6 = 1. The energies
            // are indexed by the same point number.
            const double point[3] = {ax[p % nx], ay[(p / nx) % ny], az[p / (nx * ny)]};
            table->Cells->SetVal(static_cast<int>(p), 1, joined_numbers(point, 3));
        }
        // A band that lies wholly below or above the level has no surface
        // and adds no speed.
        std::vector<int> crosses(nbs, 0);
        // Both comparisons are strict: a band that just touches the level from one side does not
        // cross it.
        for (std::size_t b = 0; b < nbs; ++b) {
            bool below = false, above = false;
            for (std::size_t p = 0; p < n; ++p) {
                below = below || e[p + n * b] < level;
                above = above || e[p + n * b] > level;
            }
            crosses[b] = below && above ? 1 : 0;
        }
        // The reader's band window also takes the bands nearest the level;
        // when none of them reaches across it the scene would be an empty
        // cube.
        if (std::find(crosses.begin(), crosses.end(), 1) == crosses.end()) throw Refusal(kNoCrossing);
        // The cell texts are made once per point and reused for all graphs, which spares
        // formatting the same numbers again.
        std::vector<std::string> energy_cells(n), vector_cells(w ? n : 0);
        std::vector<double> cell(3 * nbs);
        double low = 0, high = 0;
        bool any = false;
        for (std::size_t p = 0; p < n; ++p) {
            for (std::size_t b = 0; b < nbs; ++b) cell[b] = e[p + n * b];
            energy_cells[p] = joined_numbers(cell.data(), nbs, f);
            if (!w) continue;
            for (std::size_t b = 0; b < nbs; ++b) {
                const std::size_t i = p + n * b;
                cell[3 * b] = vx[i] * f;
                cell[3 * b + 1] = vy[i] * f;
                cell[3 * b + 2] = vz[i] * f;
                // The vectors of such a band still go into the cell, keeping three numbers per
                // band in step with the energies; just the speed range leaves it out.
                if (crosses[b] == 0) continue;
                const double speed = std::sqrt(cell[3 * b] * cell[3 * b] + cell[3 * b + 1] * cell[3 * b + 1] +
                                               cell[3 * b + 2] * cell[3 * b + 2]);
                // The first speed sets both ends. Starting from the 0 in low would otherwise pin
                // the minimum at 0.
                low = any ? std::min(low, speed) : speed;
                high = any ? std::max(high, speed) : speed;
                any = true;
            }
            vector_cells[p] = joined_numbers(cell.data(), 3 * nbs);
        }
        // In the shown unit, like the vectors in the cells; both stay 0 when velocities are off.
        extent.speed_min = low;
        extent.speed_max = high;
        int column = 1;
        // The column counter runs on across graphs, so with velocities graph 1 has columns 2 and 3
        // and graph 2 has columns 4 and 5.
        for (int g = 0; g < graphs; ++g) {
            set_column(*table, ++column, "E(k)", 1, glemmar::kImportFunction);
            for (std::size_t p = 0; p < n; ++p) table->Cells->SetVal(static_cast<int>(p), column, energy_cells[p]);
            if (!w) continue;
            set_column(*table, ++column, "V(k)", 3, glemmar::kImportErrorBar);
            for (std::size_t p = 0; p < n; ++p) table->Cells->SetVal(static_cast<int>(p), column, vector_cells[p]);
        }
        return table;
    });
}

// Puts one layer with one item into each graph. Table and extent must come from the same
// build_frs_table call, or the box and the speed scale would not fit the data.
Built<glemmar::CImportScene> build_frs_scene(const ResultViewTree& tree, const FrsOptions& options,
                                             const glemmar::CImportData& table, const FrsExtent& extent,
                                             const ViewPalette& palette, const std::string& app_dir) {
    return build_guarded<glemmar::CImportScene>([&] {
        // Not converted to Ry, because the energy cells that it is compared with are in the shown
        // unit too.
        const double level = read_number(options.fermi_level, "Syntax error: Ef:");
        const PageCounts counts = count_pages(tree);
        auto scene = std::make_unique<glemmar::CImportScene>();
        scene->AllocateImportData(std::max(counts.pages, 1), counts.largest_graphs, 1, 1, 3, 1);
        const auto& b = extent.bounds;
        const double dx = std::fabs(b[1] - b[0]), dy = std::fabs(b[3] - b[2]), dz = std::fabs(b[5] - b[4]);
        // The scene's second axis carries k_z, its third k_y.
        const std::array<double, 3> sizes = graph_sizes(dx, dz, dy);
        LayerAxes axes;
        axes.colour = palette.base_3d;
        // The same exchange of y and z as in the sizes: bounds 4 and 5, the z ends, come second.
        // The item's axes 1, 3, 2 below follow it as well, and the three have to change together.
        axes.ranges = {std::pair{b[0], b[1]}, std::pair{b[4], b[5]}, std::pair{b[2], b[3]}};
        const bool w = options.velocities();
        int s = 0;
        for (Node page : tree.Pages()) {
            ++s;
            write_light(*scene, s);
            int n = 0;
            for (Node graph : tree.Children(page)) {
                ++n;
                write_graph(*scene, n, s, tree.tree().Text(graph), sizes, 1);
                write_layer(*scene, 1, n, s, axes);
                scene->ItemCounts->SetVal(1, n, s, 1);
                ItemSpec item;
                item.kind = "CROSS";
                item.axes = {1, 3, 2};
                item.level = level;
                item.base = colour_texts(palette.base_3d, "1.0");
                item.table = table.Name;
                // These titles repeat those that build_frs_table gives its columns; a change on
                // one side needs the same change on the other.
                item.x_title = "Grid";
                item.y_title = "E(k)";
                item.z_title = "V(k)";
                // The V(k) column exists only when velocities were on, so the item is bound to it
                // under the same condition.
                item.z_bound = w;
                set_vector_field(item, options.by_colour, options.by_symbols, options.by_vectors, extent.speed_min,
                                 extent.speed_max, palette, app_dir);
                write_item(*scene, 1, 1, n, s, item);
            }
            // Comes after the graph loop because n is then the number of graphs on this page.
            write_scene_values(*scene, s, tree.tree().Text(page), n, palette.background_3d);
        }
        scene->SceneCount = s;
        return scene;
    });
}

}  // namespace nalbora::views
