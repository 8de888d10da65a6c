/*
 * Builds the density-of-states view: loading a file fills the model, the energy window and the
 * tree, then a table of curves is made, then a page that plots it. The table holds the energy, the
 * totals with two columns per spin, and the selected orbitals. The page finds its data by those
 * fixed column numbers and by the orbital titles, so table and page have to agree on both.
 * Spin-down curves are stored negated and appear mirrored below the axis.
 */
#include "views/dos_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lorvex/conversions.h"
#include "lorvex/notations.h"
#include "readers/dos_readers.h"
#include "readers/pdos_readers.h"
#include "views/orbital_columns.h"
#include "views/result_kinds.h"

namespace nalbora::views {

namespace rd = nalbora::readers;

// Returns an empty string on success. On failure both the model and the tree are emptied, so
// build_dos_table then refuses instead of using old data.
std::string load_dos_results(const std::string& path, ResultViewTree& tree, EnergyControls& controls) {
    OrbitalModel model;
    int natom = 0, nsort = 0, nspin = 0, nspc = 0, points = 0, error = 0;
    double emin = 0, emax = 0, efermi = 0;
    std::string why;
    rd::VIZ_DOSINFO(natom, nsort, nspin, nspc, points, emin, emax, efermi, error, path, &why);
    // Tested before the arrays are sized from natom; the second read is skipped when this fails.
    if (error == 0 && (nspin < 1 || nspin > 2 || nspc < 1 || nspc > 2 || natom < 1))
        error = 1, why = "The file " + path + " has " + std::to_string(nspin) + " spins and " + std::to_string(natom) +
                         " atoms; a density of states needs 1 or 2 spins and at least one atom.";
    std::vector<int> flags, numbers;
    std::string labels;
    if (error == 0) {
        flags.assign(static_cast<std::size_t>(4 * natom), 0);
        numbers.assign(flags.size(), 0);
        labels.assign(static_cast<std::size_t>(10 * natom), ' ');
        rd::VIZ_DOSDATA(flags, numbers, 3, natom, labels, error, path, &why);
    }
    if (error != 0) {
        tree.model() = OrbitalModel{};
        tree.tree().Clear();
        return why.empty() ? "The file " + path + " cannot be read." : why;
    }
    model.atom_count = natom;
    model.sort_count = nsort;
    model.spin_count = nspin;
    model.spin_coupling = nspc;
    fill_orbitals(model, natom, flags, numbers, labels);
    tree.model() = std::move(model);
    load_energy_window(controls, emin, emax, efermi);
    // Replacing the model dropped its harmonics, so the setting is copied from the controls again,
    // before BuildTree uses the model.
    tree.model().harmonics = controls.harmonics;
    tree.BuildTree();
    return {};
}

// States per Ry become states per eV by division, while the hybridization is itself an energy and
// is multiplied. With 1 Ry of about 13.6 eV, 13.6 states/Ry become about 1 state/eV.
double dos_value_factor(int kind, int unit) {
    if (unit != 1) return 1.0;
    return kind == kHybridization ? kEvPerRy : 1.0 / kEvPerRy;
}

// Picks one number out of a comma-separated cell, with item counting from 0. In "1.5,2.5" item 1
// starts after the comma and gives 2.5; item 2 does not exist and gives 0.
double cell_number(const glemmar::CImportData& table, int row, int column, int item) {
    const std::string cell = table.Cells->GetVal(row, column);
    std::size_t start = 0;
    for (int i = 0; i < item; ++i) {
        start = cell.find(',', start);
        if (start == std::string::npos) return 0.0;
        ++start;
    }
    double value = 0;
    lorvex::CString_to_DblVal(cell.substr(start), value);
    return value;
}

Built<glemmar::CImportData> build_dos_table(const ResultViewTree& tree, const EnergyControls& controls,
                                            const std::string& path, const Evaluator& evaluate) {
    return build_guarded<glemmar::CImportData>([&] {
        const OrbitalModel& model = tree.model();
        if (!tree.built() || model.atom_count < 1) throw Refusal("No density of states is loaded.");
        const double v = dos_value_factor(tree.kind(), controls.unit);
        const EnergyWindow w = read_energy_window(controls);
        const OrbitalSelection selection = collect_orbitals(tree);
        // Starts as an empty range, which the i2 < i1 test below would refuse.
        int i1 = 0, i2 = -1, error = 0;
        std::string why;
        rd::VIZ_PDOSINFO(w.emin_ry, w.emax_ry, i1, i2, error, path, &why);
        if (error != 0) throw Refusal(why);
        if (i2 < i1) throw Refusal("The window From: " + controls.from + " To: " + controls.to + " holds no energy of " + path + ".");
        // Both ends belong to the window: i1 = 10 and i2 = 110 give 101 rows.
        const std::int64_t rows = static_cast<std::int64_t>(i2) - i1 + 1;
        const int spins = model.spins();
        // One energy column, two for each spin (TOS and DOS), and the orbital curves.
        // build_dos_page relies on this layout.
        const std::int64_t columns = static_cast<std::int64_t>(selection.curves) + 2 * spins + 1;
        check_table_size(rows, columns, "The data table " + tree.DataName());
        const AtomRotations rotations = read_rotations(tree, evaluate);
        const auto n = static_cast<std::size_t>(rows), ns = static_cast<std::size_t>(spins);
        std::vector<double> energies(n), tos(ns * n), dos(ns * n),
            pdos(static_cast<std::size_t>(selection.components) * n + 1);
        int natom = model.atom_count;
        const rd::AtomFrames frames{rotations.axes, rotations.angles, rotations.inversions};
        rd::VIZ_PDOS(frames, natom, energies, tos, dos, pdos, i1, i2, selection.component_flags, model.max_l,
                     model.harmonics, error, path, &why);
        if (error != 0) throw Refusal(why);

        auto table = new_table(tree.DataName(), rows, columns);
        const double shown = controls.shown_factor();
        set_column(*table, 1, "Energy", 1, glemmar::kImportArgument);
        // The shift is subtracted after the conversion, so it is in the shown unit. Rows count
        // from 0, columns from 1.
        for (std::size_t i = 0; i < n; ++i) table->Cells->SetVal(static_cast<int>(i), 1, number_text(energies[i] * shown - w.shift));
        // The totals: TOS unscaled, DOS times the value factor.
        struct Total {
            const char* title;
            std::function<double(std::size_t)> value;
        };
        std::vector<Total> totals;
        // The totals are stored with the spin running fastest, unlike pdos, where the energies of
        // one component lie together.
        const auto T = [&](std::size_t i, std::size_t s) { return tos[s + ns * i]; };
        const auto D = [&](std::size_t i, std::size_t s) { return dos[s + ns * i]; };
        if (spins == 1 && model.spin_coupling == 1) {
            // These functions capture T, D and v by reference, which holds because all three live
            // until the table is filled.
            totals = {{"TOS", [&](std::size_t i) { return T(i, 0); }}, {"DOS", [&](std::size_t i) { return v * D(i, 0); }}};
        } else if (spins == 2 && model.spin_coupling == 1) {
            totals = {{"+TOS-up", [&](std::size_t i) { return T(i, 0); }},
                      {"-TOS-dn", [&](std::size_t i) { return -T(i, 1); }},
                      {"+DOS-up", [&](std::size_t i) { return v * D(i, 0); }},
                      {"-DOS-dn", [&](std::size_t i) { return -v * D(i, 1); }}};
        } else if (spins == 2 && model.spin_coupling == 2) {
            // With spin coupling the two spin parts are added, and the sum is shown above and
            // below the axis. Outside relativistic harmonics each side gets half: parts 3 and 1
            // give +2 and -2, otherwise +4 and -4.
            const bool halves = !is_relativistic(model.harmonics);
            const double h = halves ? 0.5 : 1.0;
            const auto S = [&](std::size_t i) { return T(i, 0) + T(i, 1); };
            const auto Dt = [&](std::size_t i) { return D(i, 0) + D(i, 1); };
            // S and Dt end with this block, before the totals are read: the
            // totals keep copies of them.
            totals = {{halves ? "+TOS/2" : "+TOS", [h, S](std::size_t i) { return h * S(i); }},
                      {halves ? "-TOS/2" : "-TOS", [h, S](std::size_t i) { return -h * S(i); }},
                      {halves ? "+DOS/2" : "+DOS", [&v, h, Dt](std::size_t i) { return v * h * Dt(i); }},
                      {halves ? "-DOS/2" : "-DOS", [&v, h, Dt](std::size_t i) { return -v * h * Dt(i); }}};
        }
        for (std::size_t t = 0; t < totals.size(); ++t) {
            const int column = static_cast<int>(t) + 2;
            set_column(*table, column, totals[t].title, 1, glemmar::kImportFunction);
            for (std::size_t i = 0; i < n; ++i) table->Cells->SetVal(static_cast<int>(i), column, number_text(totals[t].value(i)));
        }
        // A combination of spins and coupling not handled above leaves totals empty. The columns
        // reserved for them still get an empty title, so the orbitals start at the same place.
        for (int c = static_cast<int>(totals.size()) + 2; c <= 2 * spins + 1; ++c) set_column(*table, c, "", 1, glemmar::kImportFunction);
        int column = 2 * spins + 1;
        for (const OrbitalColumn& oc : orbital_columns(tree, selection)) {
            ++column;
            set_column(*table, column, oc.title, 1, glemmar::kImportFunction);
            // Curves of block 2 are negated to lie below the axis, like the second total.
            const double sign = oc.block == 2 ? -1.0 : 1.0;
            for (std::size_t i = 0; i < n; ++i) {
                double sum = 0;
                // Component numbers count from 1 and each fills n values in a row: number 3 with n
                // = 101 starts at 202. A curve for a whole shell adds up several components.
                for (int number : oc.series) sum += pdos[static_cast<std::size_t>(number - 1) * n + i];
                table->Cells->SetVal(static_cast<int>(i), column, number_text(sign * v * sum));
            }
        }
        return table;
    });
}

namespace {

// The hybridization is labelled as an energy, the others as states per energy, in step with
// dos_value_factor.
std::string value_title(int kind, int unit) {
    const bool ev = unit == 1;
    switch (kind) {
        case kGreenFunction: return ev ? "-ImG(w)/pi, st./[eV*cell]" : "-ImG(w)/pi, st./[Ry*cell]";
        case kHybridization: return ev ? "-ImD(w)/pi, eV" : "-ImD(w)/pi, Ry";
        default: return ev ? "DOS, st./[eV*cell]" : "DOS, st./[Ry*cell]";
    }
}

// Used only for a graph without orbital curves; otherwise the legend lists their names.
std::string default_legend(int kind, int spins, int harmonics) {
    const bool relativistic = is_relativistic(harmonics);
    switch (kind) {
        case kGreenFunction:
            return spins == 1 ? "-ImG(w)/pi" : relativistic ? "-ImG(w)/pi : l-/+0.5" : "-ImG(w)/pi : up/dn";
        case kHybridization:
            return spins == 1 ? "-ImDelta(w)/pi" : relativistic ? "-ImDelta(w)/pi : l-/+0.5" : "-ImDelta(w)/pi : up/dn";
        default: return spins == 1 ? "DOS" : relativistic ? "DOS l-1/2; DOS l+1/2;" : "DOS-Up; DOS-Dn;";
    }
}

}  // namespace

// Expects a table from build_dos_table for the same tree and controls, because columns are
// addressed by number and title.
Built<glemmar::CImportPage> build_dos_page(const ResultViewTree& tree, const EnergyControls& controls,
                                           const glemmar::CImportData& table, const ViewPalette& palette) {
    return build_guarded<glemmar::CImportPage>([&] {
        const OrbitalModel& model = tree.model();
        const int spins = model.spins();
        const EnergyWindow w = read_page_window(controls);
        double low = 0, high = 0;
        // LastRow is the index of the last row, so it is included.
        for (int r = 0; r <= table.LastRow; ++r) {
            if (spins == 1) {
                // Column 3 is DOS for one spin. For two spins, 4 and 5 are the upper and lower
                // DOS; 5 is stored negative and is negated so that low is a positive depth.
                high = std::max(high, cell_number(table, r, 3));
            } else {
                high = std::max(high, cell_number(table, r, 4));
                low = std::max(low, -cell_number(table, r, 5));
            }
        }
        double value_from = spins == 1 ? 0.0 : -low, value_to = high;
        // If the totals are zero throughout, both limits are equal and the axis would have no
        // extent. Only the totals set the range, not the orbital curves.
        widen_empty_range(value_from, value_to);
        const PageCounts counts = count_pages(tree);
        // Sizes the curve storage for the totals plus the fullest graph; the loop over curves
        // below stops at the same number.
        const int largest_curves = std::max(spins, spins + counts.largest_children);
        auto page = std::make_unique<glemmar::CImportPage>();
        page->PageLayout = 1;
        page->AllocateImportData(std::max(counts.pages, 1), counts.largest_graphs, 1, largest_curves, 4, 4);
        page->PageCount = 0;
        const std::string& name = table.Name;
        const std::string x_title = table.ColumnTitles->GetVal(1);
        // Strict on both sides: a Fermi level lying exactly on the edge of the window counts as
        // outside.
        const bool inside = w.from < w.fermi_position && w.fermi_position < w.to;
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
                lorvex::GetRegionTitle(region, g, "DOS");
                page->RegionKinds->SetVal(g, p, 1);
                page->RegionNames->SetVal(g, p, region);
                page->LayerCounts->SetVal(g, p, 1);
                page->LayerKinds->SetVal(1, g, p, 1);
                page->LayerNames->SetVal(1, g, p, "");
                page->AxisCounts->SetVal(1, g, p, 4);
                std::string legend;
                int a = 0;
                const std::vector<Node> curves = tree.Children(graph);
                // a is declared outside the loop because the orbital curves continue its numbering
                // after the totals.
                for (; a < spins; ++a) {
                    CurveSpec c;
                    c.table = name;
                    c.x_title = x_title;
                    c.colour = palette.base_2d;
                    if (spins == 1) {
                        c.name = "DOS";
                        c.y_title = table.ColumnTitles->GetVal(3);
                    } else {
                        c.name = model.spin_coupling == 1 ? (a == 0 ? "+UP-DOS" : "-UP-DOS") : (a == 0 ? "+DOS" : "-DOS");
                        // Columns 4 and 5 follow the energy and the two TOS columns.
                        c.y_title = table.ColumnTitles->GetVal(4 + a);
                    }
                    write_curve(*page, a + 1, 1, g, p, c);
                }
                for (Node curve : curves) {
                    if (a >= largest_curves) break;
                    const std::string& text = tree.tree().Text(curve);
                    OrbitalRef ref;
                    // A tree text that matches no orbital would point the curve at a column the
                    // table does not have, so the build stops.
                    if (!tree.FindOrbital(text, ref))
                        throw Refusal("The curve \"" + text + "\" is not an orbital of this result.");
                    ++a;
                    CurveSpec c;
                    c.name = text;
                    c.table = name;
                    c.x_title = x_title;
                    // The tree text serves as the column title, so it must equal the title that
                    // orbital_columns gave this curve.
                    c.y_title = text;
                    // Subtracting the totals makes the first orbital curve take supplementary
                    // colour 1, whatever the number of spins.
                    c.colour = palette.supplementary_color(a - spins);
                    write_curve(*page, a, 1, g, p, c);
                    legend += text + "; ";
                }
                page->CurveCounts->SetVal(1, g, p, a);
                if (legend.empty()) legend = default_legend(tree.kind(), spins, model.harmonics);
                write_axis(*page, 1, 1, g, p, {1, 1, "", w.from, w.to, true, 0, 0, 2, 0, 0, 0, 100, 0});
                write_axis(*page, 2, 1, g, p, {2, 1, "", value_from, value_to, true, 0, 0, 1, 0, 0, 0, 0, 100});
                // A vertical line: both ends have the Fermi position as x and run from 0 to 100
                // percent in height.
                write_axis(*page, 3, 1, g, p,
                           {3, 1, "EF", value_from, value_to, false, inside ? 1 : 5, palette.blue, 6, 1,
                            w.fermi_position, 0, w.fermi_position, 100});
                write_axis(*page, 4, 1, g, p, {3, 1, "Zero", w.from, w.to, false, spins == 1 ? 5 : 0, 0, 5, 1, 0, 0, 100, 0});
                page->TextCounts->SetVal(g, p, 4);
                write_text(*page, 1, g, p, {controls.unit == 1 ? "Energy, eV" : "Energy, Ry", 0, 20, 0, "Arial", 40, 110});
                write_text(*page, 2, g, p, {value_title(tree.kind(), controls.unit), 90, 20, 0, "Arial", -10, 60});
                TextSpec ef{"EF", 0, inside ? 20.0 : 0.0, 0xFF0000, "Arial", 0, 0};
                if (inside) {
                    // Turns the energy into a percentage of the window's width, less 5 to move the
                    // label left of the line. For a window from -10 to 5 with the level at 0 this
                    // gives 66.7 - 5 = 61.7.
                    ef.x = 100.0 * (w.fermi_position - w.from) / (w.to - w.from) - 5.0;
                    ef.y = 5;
                }
                write_text(*page, 3, g, p, ef);
                write_text(*page, 4, g, p, {legend, 0, 30, 0x800000, "Arial", 0, -5});
            }
        }
        // Set at the end to the pages actually written, which can be 0 although at least one was
        // allocated.
        page->PageCount = p;
        return page;
    });
}

}  // namespace nalbora::views
