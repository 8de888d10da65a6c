/*
 * Moves orbital data between flat arrays, the result tree and table columns. fill_orbitals sets up
 * the per-atom lists of the model; later collect_orbitals reads the selection from a tree, and
 * orbital_columns turns it into labelled columns. The selection must come from the same tree,
 * since its arrays are indexed by that model's atoms, spins and components.
 */
#include "views/orbital_columns.h"

#include "views/build_support.h"

namespace nalbora::views {

void fill_orbitals(OrbitalModel& model, int atoms, std::span<const int> flags, std::span<const int> numbers,
                   const std::string& labels) {
    model.atom_names.clear();
    model.shell_present.assign(static_cast<std::size_t>(atoms), {0, 0, 0, 0});
    model.shell_number.assign(static_cast<std::size_t>(atoms), {0, 0, 0, 0});
    for (int a = 0; a < atoms; ++a) {
        const auto au = static_cast<std::size_t>(a);
        for (std::size_t l = 0; l < 4; ++l) {
            // Both arrays hold four entries per atom, so atom 2 with l = 1 is entry 9. Entries
            // beyond a short array stay 0.
            const std::size_t at = 4 * au + l;
            if (at < flags.size()) model.shell_present[au][l] = flags[at] != 0 ? 1 : 0;
            if (at < numbers.size()) model.shell_number[au][l] = numbers[at];
        }
        // Labels are ten characters wide: atom 1 takes characters 10 to 19 and needs a text of at
        // least 20. Otherwise its name is empty, but it is still added, so names and atoms stay in
        // step.
        std::string name = labels.size() >= 10 * (au + 1) ? labels.substr(10 * au, 10) : std::string();
        while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
        model.atom_names.push_back(name);
    }
}

OrbitalSelection collect_orbitals(const ResultViewTree& tree) {
    OrbitalSelection selection;
    std::string bad;
    if (!tree.CollectOrbitalSelection(selection, &bad))
        throw Refusal("The curve \"" + bad + "\" is not an orbital of this result; rename it to an orbital label or delete it.");
    return selection;
}

std::vector<OrbitalColumn> orbital_columns(const ResultViewTree& tree, const OrbitalSelection& selection) {
    const OrbitalModel& model = tree.model();
    const int atoms = model.atoms(), per_spin = model.components_per_spin();
    const auto number_of = [&](int c, int a) {
        // c counts from 1 through all spin blocks. With 9 components per spin and 2 atoms, c = 11
        // is block 2, offset 1, and for atom 0 that is entry (1 * 2 + 0) * 9 + 1 = 19.
        const int block = (c - 1) / per_spin + 1, within = (c - 1) % per_spin;
        return selection.component_numbers[static_cast<std::size_t>(((block - 1) * atoms + a) * per_spin + within)];
    };
    std::vector<OrbitalColumn> columns;
    for (int b = 1; b <= model.spins(); ++b)
        for (int a = 0; a < atoms; ++a)
            for (int l = 0; l <= model.max_l; ++l) {
                // An empty label marks a shell that this atom and spin don't have.
                if (tree.ShellLabel(l, a, b).empty()) continue;
                const std::vector<int> components = tree.ShellComponents(l, a, b);
                const std::size_t shell = static_cast<std::size_t>(((b - 1) * atoms + a) * (model.max_l + 1) + l);
                // A selected shell becomes one column with all its components as series; the
                // continue keeps them from also appearing singly.
                if (selection.shell_flags[shell] != 0) {
                    OrbitalColumn column{tree.ShellLabel(l, a, b), b, {}};
                    for (int c : components) column.series.push_back(number_of(c, a));
                    columns.push_back(std::move(column));
                    continue;
                }
                for (int c : components)
                    if (const int number = number_of(c, a); number > 0) columns.push_back({tree.ComponentLabel(c, a), b, {number}});
            }
    return columns;
}

}  // namespace nalbora::views
