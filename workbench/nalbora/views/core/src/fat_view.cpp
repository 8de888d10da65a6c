/*
 * Takes a fat-band file through three stages: loading its orbitals and default window, tabulating
 * bands and weights along the k-path, and laying out the plot pages. The tree with its orbital
 * model and the energy controls are the state that the stages share, so loading comes first. The
 * table step opens the file again and reads just the bands of the current window. The page step
 * reads no file: it finds the segment joints in the table's first column and ties its curves to
 * the table by name and column title.
 */
#include "views/fat_view.h"

#include <cmath>

#include "lorvex/notations.h"
#include "readers/band_readers.h"
#include "readers/fat_readers.h"
#include "views/dos_view.h"
#include "views/orbital_columns.h"

namespace nalbora::views {

namespace rd = nalbora::readers;

namespace {

// The most values the band reader is asked for in one build.
constexpr std::int64_t kMaxBandValues = 20'000'000;

// The header of the file. Energies are in Ry, as load_energy_window expects, and corners is the
// number of one-letter labels along the path.
struct FatInfo {
    int natom = 0, nsort = 0, nspin = 0, nspc = 0, nkp = 0, corners = 0;
    double emin = 0, emax = 0, efermi = 0;
};

// An empty return means that the header can be used; otherwise the text is the message for the
// user. The limits on spins, atoms and k-points matter later, where these counts size arrays and
// choose column layouts.
std::string read_info(const std::string& path, FatInfo& i) {
    int error = 0;
    std::string why;
    rd::VIZ_FATINFO(i.natom, i.nsort, i.nspin, i.nspc, i.nkp, i.corners, i.emin, i.emax, i.efermi, error, path, &why);
    if (error != 0) return why.empty() ? "The file " + path + " cannot be read." : why;
    if (i.nspin < 1 || i.nspin > 2 || i.nspc < 1 || i.nspc > 2 || i.natom < 1)
        return "The file " + path + " has " + std::to_string(i.nspin) + " spins and " + std::to_string(i.natom) +
               " atoms; fat bands need 1 or 2 spins and at least one atom.";
    if (i.nkp < 1) return "The file " + path + " holds no k-point.";
    return {};
}

}  // namespace

// A failed load empties the tree, the model and the loaded labels together, so nothing of the
// former file can be plotted under the new name. The energy controls are left alone in that case.
std::string load_fat_results(const std::string& path, ResultViewTree& tree, EnergyControls& controls,
                             FatLoaded& loaded) {
    FatInfo info;
    std::string message = read_info(path, info);
    std::vector<int> flags, numbers;
    std::string labels, letters;
    if (message.empty()) {
        // Each atom has 4 slots in flags and numbers and 10 characters in labels: 2 atoms need 8
        // slots and 20 characters. fill_orbitals gets the same arrays.
        flags.assign(static_cast<std::size_t>(4 * info.natom), 0);
        numbers.assign(flags.size(), 0);
        labels.assign(static_cast<std::size_t>(10 * info.natom), ' ');
        letters.assign(static_cast<std::size_t>(std::max(info.corners, 0)), ' ');
        int natom = info.natom, corners = info.corners, error = 0;
        std::string why;
        rd::VIZ_FATDATA(flags, numbers, 3, natom, corners, labels, letters, error, path, &why);
        if (error != 0) message = why;
    }
    if (!message.empty()) {
        tree.model() = OrbitalModel{};
        tree.tree().Clear();
        loaded = FatLoaded{};
        return message;
    }
    OrbitalModel model;
    model.atom_count = info.natom;
    model.sort_count = info.nsort;
    model.spin_count = info.nspin;
    model.spin_coupling = info.nspc;
    fill_orbitals(model, info.natom, flags, numbers, labels);
    tree.model() = std::move(model);
    loaded.labels.clear();
    // Each corner letter becomes a text of its own, so the number of labels equals the number of
    // corners.
    for (char c : letters) loaded.labels.emplace_back(1, c);
    loaded.kpoints = info.nkp;
    // This sets harmonics back to 1, so it has to run before the model copies that value on the
    // next line.
    load_energy_window(controls, info.emin, info.emax, info.efermi);
    tree.model().harmonics = controls.harmonics;
    tree.BuildTree();
    return {};
}

// Makes one row per k-point: the path coordinate, the k-vector, one or two energy columns, then
// one weight column per orbital curve. A cell holds the values of all bands of the window, joined
// into one text. Sizes are checked before the large arrays are allocated.
Built<glemmar::CImportData> build_fat_table(const ResultViewTree& tree, const EnergyControls& controls,
                                            const std::string& path, const Evaluator& evaluate) {
    return build_guarded<glemmar::CImportData>([&] {
        const OrbitalModel& model = tree.model();
        if (!tree.built() || model.atom_count < 1) throw Refusal("No fat bands are loaded.");
        const EnergyWindow w = read_energy_window(controls);
        const OrbitalSelection selection = collect_orbitals(tree);
        FatInfo info;
        if (const std::string problem = read_info(path, info); !problem.empty()) throw Refusal(problem);
        // Orbital numbers and flags in the model come from the load, while the bands are read now.
        // If atoms or spins no longer agree, the series numbers would point at the wrong weights.
        if (info.natom != model.atom_count || info.nspin != model.spins() || info.nspc != model.spin_coupling)
            throw Refusal("The file " + path + " changed since it was loaded; load it again.");
        // The start values give a band count of 0, which is refused below unless the reader sets a
        // real range. Both ends count: bands 3 to 7 are 5 bands.
        int b1 = 0, b2 = -1, error = 0;
        std::string why;
        rd::VIZ_BNDINFO(w.emin_ry, w.emax_ry, b1, b2, error, path, &why);
        if (error != 0) throw Refusal(why);
        const int nb = b2 - b1 + 1;
        if (nb <= 0)
            throw Refusal("No band of " + path + " reaches into the window From: " + controls.from + " To: " +
                          controls.to + ".");
        const int spins = model.spins(), coupling = model.spin_coupling;
        const std::int64_t nk = info.nkp;
        // Coordinate, k-vector and energy make 3 columns. Two uncoupled spins add one, as 2 - 1 =
        // 1, for their separate energy columns; two coupled spins add none, as 2 - 2 = 0.
        const std::int64_t columns = static_cast<std::int64_t>(selection.curves) + 3 + (spins - coupling);
        check_table_size(nk, columns, "The data table " + tree.DataName());
        // Without coupling the series number alone selects a weight, so there is one plane; with
        // coupling each series has a plane for each spin index.
        const std::int64_t weight_planes = coupling == 1 ? 1 : spins;
        // The larger of the energy and weight arrays is what counts. For 100 k-points, 50 bands, 2
        // uncoupled spins and 9 components that is 100 * 50 * max(2, 9) = 45000 values. The
        // product is formed in 64 bits because nk is.
        check_sample_count(nk * nb * std::max<std::int64_t>(spins, weight_planes * std::max(selection.components, 1)),
                           kMaxBandValues, "The bands of " + path);
        const AtomRotations rotations = read_rotations(tree, evaluate);
        const auto ns = static_cast<std::size_t>(spins), nbs = static_cast<std::size_t>(nb),
                   nks = static_cast<std::size_t>(nk);
        // The extra element keeps the weight array from being empty when no orbital is selected
        // and components is 0.
        std::vector<double> energies(ns * nbs * nks),
            weights(static_cast<std::size_t>(weight_planes) * nbs * nks * static_cast<std::size_t>(selection.components) + 1),
            kpoints(3 * nks);
        int natom = model.atom_count;
        const rd::AtomFrames frames{rotations.axes, rotations.angles, rotations.inversions};
        rd::VIZ_BANDS(frames, natom, energies, weights, kpoints, b1, b2, selection.component_flags, model.max_l,
                      model.harmonics, error, path, &why);
        if (error != 0) throw Refusal(why);

        // The path coordinate runs from 0 to 1; a repeated k-point (the
        // joint of two segments) takes its neighbour's coordinate.
        std::vector<double> x(nks, 0.0);
        double length = 0;
        // Sums the straight distances between successive k-points. Steps of 0.3, 0 and 0.2 give 0,
        // 0.3, 0.3, 0.5, and after the division 0, 0.6, 0.6, 1.
        for (std::size_t k = 1; k < nks; ++k) {
            double d2 = 0;
            for (std::size_t c = 0; c < 3; ++c) d2 += std::pow(kpoints[3 * k + c] - kpoints[3 * (k - 1) + c], 2);
            length += std::sqrt(d2);
            x[k] = length;
        }
        // Written as a negated comparison so that a NaN length is refused too, not just zero; a
        // single k-point also ends here. The division below relies on it.
        if (!(length > 0)) throw Refusal("The k-points of " + path + " all lie at one point: there is no path to draw.");
        for (double& v : x) v /= length;

        auto table = new_table(tree.DataName(), nk, columns);
        const double shown = controls.shown_factor();
        set_column(*table, 1, "k-point", 1, glemmar::kImportArgument);
        set_column(*table, 2, "k-vector", 3, glemmar::kImportAuxiliary);
        // Room for both spins of every band, the longest list that a cell of this table takes.
        std::vector<double> cell(2 * nbs);
        // The spin index runs fastest, then the band, then the k-point.
        const auto energy = [&](std::size_t sigma, std::size_t b, std::size_t k) { return energies[sigma + ns * (b + nbs * k)]; };
        for (std::size_t k = 0; k < nks; ++k) {
            const int row = static_cast<int>(k);
            table->Cells->SetVal(row, 1, number_text(x[k]));
            table->Cells->SetVal(row, 2, joined_numbers(&kpoints[3 * k], 3));
        }
        int column = 3;
        // A single spin and two coupled spins share one energy column. With coupling it takes the
        // bands of both spin indices in a row, so 10 bands give 20 values per cell; with one spin
        // it is 10.
        if (spins == 1 || coupling == 2) {
            set_column(*table, 3, "E(k)", static_cast<int>(ns * nbs / (coupling == 2 ? 1 : ns)), glemmar::kImportFunction);
            for (std::size_t k = 0; k < nks; ++k) {
                std::size_t i = 0;
                for (std::size_t sigma = 0; sigma < (coupling == 2 ? ns : 1); ++sigma)
                    for (std::size_t b = 0; b < nbs; ++b) cell[i++] = energy(sigma, b, k);
                table->Cells->SetVal(static_cast<int>(k), 3, joined_numbers(cell.data(), i, shown, w.shift));
            }
        } else {
            for (std::size_t sigma = 0; sigma < 2; ++sigma) {
                // Up goes to column 3 and down to column 4. The variable outlives the loop, so the
                // weight columns then start at 5 instead of 4.
                column = 3 + static_cast<int>(sigma);
                set_column(*table, column, sigma == 0 ? "E(k)-up" : "E(k)-dn", nb, glemmar::kImportFunction);
                for (std::size_t k = 0; k < nks; ++k) {
                    for (std::size_t b = 0; b < nbs; ++b) cell[b] = energy(sigma, b, k);
                    table->Cells->SetVal(static_cast<int>(k), column, joined_numbers(cell.data(), nbs, shown, w.shift));
                }
            }
        }
        // The weights, as they come: no factor, no sign.
        const auto weight = [&](int number, std::size_t sigma, std::size_t b, std::size_t k) {
            // Series numbers start at 1, array entries at 0.
            const std::size_t entry = static_cast<std::size_t>(number - 1);
            // The two layouts differ: uncoupled weights have no spin index, coupled ones have it
            // as the fastest index. Using the wrong formula would mix bands without any error.
            return coupling == 1 ? weights[b + nbs * k + nbs * nks * entry]
                                 : weights[sigma + ns * (b + nbs * k) + ns * nbs * nks * entry];
        };
        const std::size_t planes = coupling == 1 ? 1 : ns;
        // The values run spin by spin and band by band, in the same order as in a coupled energy
        // cell, so that each weight stands at the place of its energy.
        for (const OrbitalColumn& oc : orbital_columns(tree, selection)) {
            ++column;
            set_column(*table, column, oc.title, static_cast<int>(planes * nbs), glemmar::kImportErrorBar);
            for (std::size_t k = 0; k < nks; ++k) {
                std::size_t i = 0;
                for (std::size_t sigma = 0; sigma < planes; ++sigma)
                    for (std::size_t b = 0; b < nbs; ++b) {
                        double sum = 0;
                        // A column may stand for several series; a column of series 2, 3 and 4
                        // shows the sum of their three weights for the band.
                        for (int number : oc.series) sum += weight(number, sigma, b, k);
                        cell[i++] = sum;
                    }
                table->Cells->SetVal(static_cast<int>(k), column, joined_numbers(cell.data(), i));
            }
        }
        return table;
    });
}

// The half width of a band of weight 1, as a part of the energy window: a
// band of full weight is a hundredth of the graph's height wide, which
// keeps most neighbouring d bands of a transition metal apart (a twentieth
// merged them into one blot that hid the lines).
constexpr double kFatBandWidth = 0.005;

// Finds the joints of the path segments from the coordinate column alone. Coordinates 0, 0.6, 0.6,
// 1 give one break at 0.6. LastRow is the index of the last row, counted from 0, so a table of one
// row gives no breaks.
std::vector<double> path_breaks(const glemmar::CImportData& table) {
    std::vector<double> breaks;
    for (int k = 1; k <= table.LastRow; ++k) {
        const double a = cell_number(table, k - 1, 1), b = cell_number(table, k, 1);
        // The path has length 1, and the tolerance absorbs what the number texts lose. Distinct
        // k-points nearer than this would also count as a joint.
        if (std::fabs(b - a) < 1e-5) breaks.push_back(b);
    }
    return breaks;
}

// Needs the table that build_fat_table made for the same tree and controls, since columns are
// taken by position and the window limits are in the shown unit. Each graph gets one layer per
// spin for the plain bands, then one layer per orbital dropped on it.
Built<glemmar::CImportPage> build_fat_page(const ResultViewTree& tree, const EnergyControls& controls,
                                           const FatLoaded& loaded, const glemmar::CImportData& table,
                                           const ViewPalette& palette) {
    return build_guarded<glemmar::CImportPage>([&] {
        const OrbitalModel& model = tree.model();
        const int spins = model.spins(), coupling = model.spin_coupling;
        const EnergyWindow w = read_page_window(controls);
        const std::vector<double> breaks = path_breaks(table);
        const int nsep = static_cast<int>(breaks.size());
        const int nl = static_cast<int>(loaded.labels.size());
        // Labels belong to the path's start, its joints and its end: one joint needs 3 labels. If
        // the counts disagree, the corner labels are left out, as their places would be unknown,
        // and the graph keeps its 3 other texts.
        const bool labelled = nl == nsep + 2;
        const int text_count = labelled ? nl + 3 : 3;
        const PageCounts counts = count_pages(tree);
        const int largest_layers = std::max(spins, spins + counts.largest_children);
        auto page = std::make_unique<glemmar::CImportPage>();
        page->PageLayout = 1;
        // Everything is allocated once for the largest graph, so later indices must stay within
        // these limits: layers up to largest_layers, axes up to nsep + 3, texts up to text_count.
        page->AllocateImportData(std::max(counts.pages, 1), counts.largest_graphs, largest_layers, 1, nsep + 3, text_count);
        const std::string& name = table.Name;
        const std::string x_title = table.ColumnTitles->GetVal(1);
        // Strictly inside: with EF on an edge of the window its line is not drawn and its text is
        // not placed by energy.
        const bool inside = w.from < w.fermi_position && w.fermi_position < w.to;
        const auto energy_title = [&](int block) {
            // Column 4 holds spin-down energies just when the spins are uncoupled; with coupling
            // both blocks read the shared column 3.
            return table.ColumnTitles->GetVal(block == 2 && coupling == 1 ? 4 : 3);
        };
        int p = 0;
        for (Node page_item : tree.Pages()) {
            ++p;
            const std::vector<Node> graphs = tree.Children(page_item);
            page->PageNames->SetVal(p, tree.tree().Text(page_item));
            page->GraphCounts->SetVal(p, static_cast<int>(graphs.size()));
            int g = 0;
            for (Node graph : graphs) {
                ++g;
                std::string region;
                lorvex::GetRegionTitle(region, g, "E(k)");
                page->RegionKinds->SetVal(g, p, 1);
                page->RegionNames->SetVal(g, p, region);
                page->TextCounts->SetVal(g, p, text_count);
                std::string legend;
                const std::vector<Node> children = tree.Children(graph);
                int h = 0;
                // A layer carries exactly one curve. All layers repeat the same axes and ranges so
                // that they coincide, while the first alone gets the pen and flag values that
                // differ from the rest.
                const auto add_layer = [&](const CurveSpec& curve) {
                    ++h;
                    page->LayerKinds->SetVal(h, g, p, 1);
                    page->LayerNames->SetVal(h, g, p, "");
                    page->AxisCounts->SetVal(h, g, p, nsep + 3);
                    page->CurveCounts->SetVal(h, g, p, 1);
                    const bool first = h == 1;
                    const int pen = first ? 0 : 5;
                    write_axis(*page, 1, h, g, p, {1, 1, "", 0, 1, false, pen, 0, 2, 0, 0, 0, 100, 0});
                    write_axis(*page, 2, h, g, p, {2, 1, "", w.from, w.to, first, pen, 0, 1, 0, 0, 0, 0, 100});
                    // The EF line gets its own pen in the first layer, and there only if EF is
                    // inside the window; otherwise it has the pen of the later layers' axes.
                    write_axis(*page, 3, h, g, p,
                               {3, 1, "EF", 0, 1, false, first && inside ? 1 : 5, palette.blue, 5, 1, 0,
                                w.fermi_position, 100, w.fermi_position});
                    // Separators follow the three fixed axes, so the first one is axis 4 and the
                    // last is nsep + 3, the number allocated.
                    for (int s = 0; s < nsep; ++s) {
                        const double at = breaks[static_cast<std::size_t>(s)];
                        write_axis(*page, 4 + s, h, g, p, {3, 1, "Separator", w.from, w.to, false, pen, palette.gray, 6, 1, at, 0, at, 100});
                    }
                    write_curve(*page, 1, h, g, p, curve);
                };
                for (int b = 1; b <= spins; ++b) {
                    CurveSpec c;
                    c.name = "E(k)";
                    c.table = name;
                    c.x_title = x_title;
                    c.y_title = energy_title(b);
                    c.colour = b == 1 ? palette.base_2d : palette.gray;
                    c.error_bar_type = 2;
                    // The scale follows the window: From -10 to 5 gives 0.005 * 15 = 0.075 in the
                    // shown unit for a weight of 1.
                    c.error_bar_scale = kFatBandWidth * (w.to - w.from);
                    c.fill = palette.white;
                    add_layer(c);
                }
                for (Node child : children) {
                    // Keeps the layer index within what was allocated for the page.
                    if (h >= largest_layers) break;
                    const std::string& text = tree.tree().Text(child);
                    OrbitalRef ref;
                    // Looked up by its text, and a name that the model does not know stops the
                    // whole page.
                    if (!tree.FindOrbital(text, ref))
                        throw Refusal("The curve \"" + text + "\" is not an orbital of this result.");
                    CurveSpec c;
                    c.name = text;
                    c.table = name;
                    c.x_title = x_title;
                    c.y_title = energy_title(ref.block);
                    c.z_title = text;
                    // h still counts the layers already added, so h + 1 is the number of this one.
                    // With one spin the first orbital is layer 2 and takes gray; with two spins
                    // gray already went to the second energy curve.
                    c.colour = h + 1 == 2 ? palette.gray : 0;
                    c.error_bar_type = 2;
                    c.error_bar_scale = kFatBandWidth * (w.to - w.from);
                    // Fill colours count from 1 at the first orbital whatever the number of spins:
                    // with 2 spins it is layer 3, and 3 - 2 = 1.
                    c.fill = palette.supplementary_color(h + 1 - spins);
                    add_layer(c);
                    legend += text + "; ";
                }
                page->LayerCounts->SetVal(g, p, h);
                // A graph without orbitals still shows its bands, so the legend names those
                // instead.
                if (legend.empty()) legend = spins == 1 ? "E(k)" : "E-up(k); E-dn(k);";
                write_text(*page, 1, g, p, {controls.unit == 1 ? "Energy, eV" : "Energy, Ry", 90, 20, 0, "Arial", -10, 60});
                TextSpec ef{"EF", 0, inside ? 20.0 : 0.0, 0xFF0000, "Arial", 0, 0};
                if (inside) {
                    ef.x = 5;
                    // Percent of the height counted from the top, moved by 5. A window of -10 to 5
                    // with EF at 0 gives 100 * 5 / 15 - 5, about 28.3.
                    ef.y = 100.0 * (w.to - w.fermi_position) / (w.to - w.from) - 5.0;
                }
                write_text(*page, 2, g, p, ef);
                write_text(*page, 3, g, p, {legend, 0, 30, 0x800000, "Arial", 0, -5});
                if (labelled)
                    for (int r = 1; r <= nl; ++r) {
                        const std::string& label = loaded.labels[static_cast<std::size_t>(r - 1)];
                        // The engine writes Gamma as "G", older files as "g":
                        // both are the Symbol font's capital Gamma.
                        const bool gamma = label == "g" || label == "G";
                        // Label 2 belongs to breaks[0], hence r - 2. With one joint at 0.6 the
                        // three labels stand at -2, 58 and 98, each 2 left of its corner.
                        const double x = r == 1 ? -2.0 : r == nl ? 98.0 : 100.0 * breaks[static_cast<std::size_t>(r - 2)] - 2.0;
                        write_text(*page, 3 + r, g, p,
                                   {gamma ? "G" : label, 0, 20, 0x0000FF, gamma ? "Symbol" : "Arial", x, 110});
                    }
            }
        }
        // The real count, which is 0 for a tree without pages although room for one was allocated.
        page->PageCount = p;
        return page;
    });
}

}  // namespace nalbora::views
