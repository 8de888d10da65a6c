/*
 * Reads the susceptibility results of a file and makes a table of chi against frequency, with the
 * total first and one column for each selected transition. Loading fills the orbital model, the
 * q-vector texts and the tensor components, and leaves the latter two unselected. The build turns
 * the selected transitions into a mask over a fixed list of orbital pairs, lets the reader fetch
 * just those, and sums them into columns. That pair order is shared by the mask, the column
 * members and the rank lookup, so they must change together.
 */
#include "views/chi_view.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "lorvex/notations.h"
#include "readers/chi_readers.h"
#include "views/orbital_columns.h"

namespace nalbora::views {

namespace rd = nalbora::readers;

namespace {

// Bounds the elements buffer before it is allocated; 20 million doubles take 160 MB.
constexpr std::int64_t kMaxChiValues = 20'000'000;

// The codes handed to the reader for each half of a component name; '-' falls through to -1.
int letter_code(char c) { return c == 'n' ? 2 : c == 'm' ? 0 : c == '+' ? 1 : -1; }

// One orbital pair of the susceptibility matrix.
struct PairIndex {
    int atom, l1, m1, l2, m2;
};

// Lists the pairs by atom, l1, m1, l2, m2, for shells present on the atom. An atom with s and p
// has 4 orbitals and so 16 pairs. Positions in this list index the mask given to the reader.
std::vector<PairIndex> pairs_of(const OrbitalModel& model) {
    std::vector<PairIndex> pairs;
    for (int a = 0; a < model.atoms(); ++a)
        for (int l1 = 0; l1 <= model.max_l; ++l1) {
            if (!model.present(l1, a)) continue;
            for (int m1 = -l1; m1 <= l1; ++m1)
                for (int l2 = 0; l2 <= model.max_l; ++l2) {
                    if (!model.present(l2, a)) continue;
                    for (int m2 = -l2; m2 <= l2; ++m2) pairs.push_back({a, l1, m1, l2, m2});
                }
        }
    return pairs;
}

// Whether a pair lies in one side of a transition (a shell or a component).
bool covers(const OrbitalRef& side, int l, int m) {
    // A shell side accepts any m of its l. A component side must match the number counted from 1:
    // l = 1, m = 0 is component 3.
    return side.l == l && (side.shell() || side.component == l * (l + 1) + m + 1);
}

}  // namespace

// The position in this list is what the component option stores, so the order matters. One spin
// without coupling gives 1 entry, two spins give 4, and two spins with coupling give 16.
std::vector<ChiComponent> chi_components(int spin_count, int spin_coupling) {
    std::vector<std::string> names{"nn"};
    if (spin_count == 2)
        for (const char* n : {"mm", "+-", "-+"}) names.emplace_back(n);
    if (spin_coupling == 2)
        for (const char* n : {"nm", "n+", "n-", "mn", "m+", "m-", "+n", "+m", "++", "-n", "-m", "--"}) names.emplace_back(n);
    std::vector<ChiComponent> list;
    for (const std::string& n : names) list.push_back({n, letter_code(n[0]), letter_code(n[1])});
    return list;
}

std::string load_chi_results(const std::string& path, ResultViewTree& tree, ChiOptions& o, ChiLoaded& loaded) {
    int natom = 0, nsort = 0, nspin = 0, nspc = 0, nq = 0, nfreq = 0, error = 0;
    double wmin = 0, wmax = 0;
    std::string why;
    rd::VIZ_CHIINFO(natom, nsort, nspin, nspc, nq, nfreq, wmin, wmax, error, path, &why);
    // Checked before the arrays below are sized from natom and nq.
    if (error == 0 && (natom < 1 || nq < 1 || nspin < 1 || nspin > 2 || nspc < 1 || nspc > 2))
        error = 1, why = "The file " + path + " holds " + std::to_string(natom) + " atoms and " + std::to_string(nq) +
                         " q-vectors; the view needs both.";
    std::vector<int> included, kinds;
    std::vector<double> q;
    std::string labels;
    if (error == 0) {
        included.assign(static_cast<std::size_t>(4 * natom), 0);
        kinds.assign(included.size(), 0);
        q.assign(static_cast<std::size_t>(3 * nq), 0.0);
        labels.assign(static_cast<std::size_t>(10 * natom), ' ');
        rd::VIZ_CHIDATA(included, kinds, 3, natom, nq, q, labels, error, path, &why);
    }
    // Reset ahead of the error test, so a failed load leaves no q-vectors or components of the
    // previous file to choose from.
    loaded = ChiLoaded{};
    if (error != 0) {
        tree.tree().Clear();
        return why;
    }
    OrbitalModel model;
    model.atom_count = natom;
    model.sort_count = nsort;
    model.spin_count = nspin;
    model.spin_coupling = nspc;
    fill_orbitals(model, natom, included, kinds, labels);
    tree.model() = std::move(model);
    // q holds three numbers for each vector, so vector k starts at 3 * k.
    for (int k = 0; k < nq; ++k)
        loaded.qvectors.push_back("(" + joined_numbers(&q[static_cast<std::size_t>(3 * k)], 3) + ")");
    loaded.components = chi_components(nspin, nspc);
    // -1 stands for no choice yet; build_chi_table refuses until both are set.
    o.qvector = o.component = -1;
    o.real = false;
    o.unit = 0;
    tree.BuildTree();
    return {};
}

Built<glemmar::CImportData> build_chi_table(const ResultViewTree& tree, const ChiOptions& o, const ChiLoaded& loaded,
                                            const std::string& path, const Evaluator& evaluate) {
    return build_guarded<glemmar::CImportData>([&] {
        const OrbitalModel& model = tree.model();
        TransitionSelection selection;
        if (!tree.CollectTransitionSelection(selection)) throw Refusal("Not all transitions set.");
        if (o.qvector < 0 || o.qvector >= static_cast<int>(loaded.qvectors.size())) throw Refusal("Q-vector not selected.");
        if (o.component < 0 || o.component >= static_cast<int>(loaded.components.size()))
            throw Refusal("Tensor component not selected.");
        if (selection.pairs.empty()) throw Refusal("Not all transitions set.");
        const AtomRotations rotations = read_rotations(tree, evaluate);
        int natom = 0, nsort = 0, nspin = 0, nspc = 0, nq = 0, nfreq = 0, error = 0;
        double w0 = 0, w1 = 0;
        std::string why;
        // The frequency count and range are not kept from loading, so they are read again here.
        // The atom count must still match the model, whose lists are indexed by atom below.
        rd::VIZ_CHIINFO(natom, nsort, nspin, nspc, nq, nfreq, w0, w1, error, path, &why);
        if (error != 0) throw Refusal(why);
        if (natom != model.atom_count) throw Refusal("The file " + path + " changed since it was loaded; load it again.");

        // The pairs each transition covers; transitions taken once, in the
        // order of their last pair.
        const std::vector<PairIndex> pairs = pairs_of(model);
        struct Column {
            std::string title;
            std::vector<std::size_t> members;
        };
        // Keyed by the last covered pair, which gives the column order. emplace keeps an existing
        // entry, so a transition selected twice yields one column.
        std::map<std::size_t, Column> columns;
        std::vector<int> chosen(pairs.size(), 0);
        const auto label = [&](int atom, const OrbitalRef& side) {
            const int n = model.shell_number[static_cast<std::size_t>(atom)][static_cast<std::size_t>(side.l)];
            const std::string& name = model.atom_names[static_cast<std::size_t>(atom)];
            if (side.shell()) return lorvex::SetLMBasData(name, atom + 1, 1, 1, n, side.l, lorvex::kNoOrbitalName, nullptr);
            // The component number is turned back into m: component 3 with l = 1 gives 3 - 1 - 2 =
            // 0.
            return lorvex::SetLMBasData(name, atom + 1, 1, 1, n, side.l, side.component - 1 - side.l * (side.l + 1), &tree.notations());
        };
        for (const TransitionSelection::Pair& t : selection.pairs) {
            Column column{label(t.atom, t.from) + " -> " + label(t.atom, t.to), {}};
            for (std::size_t p = 0; p < pairs.size(); ++p) {
                const PairIndex& x = pairs[p];
                if (x.atom == t.atom && covers(t.from, x.l1, x.m1) && covers(t.to, x.l2, x.m2)) {
                    column.members.push_back(p);
                    chosen[p] = 1;
                }
            }
            // A transition that covers no pair of the model gets no column.
            if (!column.members.empty()) columns.emplace(column.members.back(), std::move(column));
        }
        // The reader returns the chosen pairs ordered by atom, l1, l2, m1, m2.
        std::vector<std::size_t> order;
        for (std::size_t p = 0; p < pairs.size(); ++p)
            if (chosen[p] != 0) order.push_back(p);
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const PairIndex &x = pairs[a], &y = pairs[b];
            return std::tie(x.atom, x.l1, x.l2, x.m1, x.m2) < std::tie(y.atom, y.l1, y.l2, y.m1, y.m2);
        });
        // rank leads from a position in pairs to the reader's column. The two orders differ
        // because the reader puts l2 before m1: with s and p on one atom and all 16 pairs chosen,
        // pair 8 (p, m1 = 0, to s) lies in column 5.
        std::vector<std::size_t> rank(pairs.size(), 0);
        for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
        // nfreq counts intervals, so there is one more point than that. The 64-bit type keeps the
        // product below from overflowing int.
        const std::int64_t nw = static_cast<std::int64_t>(nfreq) + 1;
        const auto ncol = static_cast<std::int64_t>(order.size());
        // Both limits are tested before any allocation. Taking at least one column keeps the
        // buffer non-empty when no pair was chosen.
        check_sample_count(nw * std::max<std::int64_t>(ncol, 1), kMaxChiValues, "The susceptibility of " + path);
        check_table_size(nw, 2 + static_cast<std::int64_t>(columns.size()), "The data table " + tree.DataName());
        std::vector<double> totals(static_cast<std::size_t>(nw)), elements(static_cast<std::size_t>(nw * std::max<std::int64_t>(ncol, 1)));
        rd::ChiSelection select;
        // The option counts q-vectors from 0, the reader from 1.
        select.iq = o.qvector + 1;
        const ChiComponent& component = loaded.components[static_cast<std::size_t>(o.component)];
        select.code_a = component.first;
        select.code_b = component.second;
        select.part = o.real ? 1 : 2;
        select.harmonics = model.harmonics;
        select.ncol = static_cast<int>(ncol);
        select.chosen = chosen;
        int npair = 0;
        const rd::AtomFrames frames{rotations.axes, rotations.angles, rotations.inversions};
        rd::VIZ_CHIQW(frames, select, totals, elements, npair, nq, nfreq, natom, error, path, &why);
        if (error != 0) throw Refusal(why);

        // The unit scales the chi values only; the frequency column stays as it is.
        const double v = o.unit == 1 ? kRyPerEv : 1.0;
        auto table = new_table(tree.DataName(), nw, 2 + static_cast<std::int64_t>(columns.size()));
        set_column(*table, 1, "Frequency [meV]", 1, glemmar::kImportArgument);
        set_column(*table, 2, "Chi(q,w) for q" + integer_text(select.iq), 1, glemmar::kImportFunction);
        const auto n = static_cast<std::size_t>(nw);
        for (std::size_t k = 0; k < n; ++k) {
            // A single point has no step, and the test avoids dividing by zero. From 0 to 100 with
            // nfreq = 4, k = 1 gives 25.
            const double w = nfreq == 0 ? w0 : w0 + static_cast<double>(k) * (w1 - w0) / nfreq;
            table->Cells->SetVal(static_cast<int>(k), 1, number_text(w));
            table->Cells->SetVal(static_cast<int>(k), 2, number_text(v * totals[k]));
        }
        int c = 2;
        for (const auto& [last, column] : columns) {
            set_column(*table, ++c, column.title, 1, glemmar::kImportFunction);
            for (std::size_t k = 0; k < n; ++k) {
                double sum = 0;
                // The reader stores ncol values in a row for each frequency, so k selects the row
                // and rank the place in it.
                for (std::size_t p : column.members) sum += elements[k * static_cast<std::size_t>(ncol) + rank[p]];
                table->Cells->SetVal(static_cast<int>(k), c, number_text(v * sum));
            }
        }
        return table;
    });
}

}  // namespace nalbora::views
