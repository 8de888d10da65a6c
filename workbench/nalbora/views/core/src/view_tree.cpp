/*
 * Builds and edits the tree that shows a result's data, plot pages, properties and atoms, and
 * turns the curves on the pages into a selection of orbitals or transitions. BuildTree fills the
 * tree from model_ and records labels and nodes in parallel arrays, which the lookups, Classify
 * and the drag and drop methods then share. A dropped orbital becomes a curve whose text is its
 * label, and the Collect methods later read those texts back. The arrays are therefore valid only
 * for the model they were built from, and a change of model_ calls for another BuildTree.
 */
#include "views/view_tree.h"

#include <algorithm>

#include "lorvex/notations.h"
#include "views/result_kinds.h"

namespace nalbora::views {

namespace {

// Indexed by l, like kWaveImages, so both cover l = 0 to 3 only.
constexpr const char* kShellLetters = "spdf";
constexpr const char* kWaveImages[] = {"Swave", "Pwave", "Dwave", "Fwave"};
// The label getters return references; this gives them something lasting to refer to when there is
// no label.
const std::string kEmpty;

// The doubled projections of a relativistic shell: -w..w in steps of 2.
int projection_limit(int l, int block) {
    // For p (l = 1) block 1 gives 1 and block 2 gives 3, that is 2 + 4 projections, as many as
    // three m values with two spins. For s block 1 comes to -1 and is raised to 1.
    const int w = block == 1 ? 2 * l - 1 : 2 * l + 1;
    return w < 0 ? 1 : w;
}

// "-j1/2" .. "-j7/2": the total moment of block i of shell l.
std::string moment_suffix(int l, int block) {
    // p gives 1/2 for block 1 and 3/2 for block 2. The max keeps block 1 of an s shell at 1/2.
    const int twice_j = block == 1 ? std::max(2 * l - 1, 1) : 2 * l + 1;
    return "-j" + std::to_string(twice_j) + "/2";
}

// Strips spaces only, at both ends; a text of nothing but spaces becomes empty. parse_label needs
// this because the halves of "a -> b" keep the spaces around the arrow.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// An unknown value gets the cubic caption. harmonics_of_caption searches these same texts, so they
// must stay distinct.
std::string harmonics_caption(int harmonics) {
    switch (harmonics) {
        case kSpherical: return "Spher.&Ylm";
        case kSpinor: return "Spinor&Ylm";
        case kRelativistic: return "RelCub&Ylm";
        default: return "Cubic &Ylm";
    }
}

// Walks the values from kCubic to kRelativistic, which have to be consecutive. An unknown caption
// yields 0.
int harmonics_of_caption(const std::string& caption) {
    for (int h = kCubic; h <= kRelativistic; ++h)
        if (caption == harmonics_caption(h)) return h;
    return 0;
}

// With spin_coupling 1 the choice flips between cubic and spherical, and other values stay as they
// are. With 2 it steps through the whole range and wraps to kCubic, which also catches values
// outside the range. Any other coupling leaves it unchanged.
int next_harmonics(int harmonics, int spin_coupling) {
    if (spin_coupling == 1) return harmonics == kCubic ? kSpherical : harmonics == kSpherical ? kCubic : harmonics;
    if (spin_coupling == 2) return harmonics >= kRelativistic || harmonics < kCubic ? kCubic : harmonics + 1;
    return harmonics;
}

bool is_relativistic(int harmonics) { return harmonics == kSpinor || harmonics == kRelativistic; }

// atom counts from 0. The bounds are tested before the lookup, so callers may pass numbers taken
// from a label.
bool OrbitalModel::present(int l, int atom) const {
    if (atom < 0 || atom >= static_cast<int>(shell_present.size()) || l < 0 || l > 3 || l > max_l) return false;
    return shell_present[static_cast<std::size_t>(atom)][static_cast<std::size_t>(l)] != 0;
}

ResultViewTree::ResultViewTree(int kind)
    : kind_(kind), notations_(std::make_unique<fenwic::CCharArr>(-7, 7, 0, 3, 1, 2)) {}

// Order is block, then atom, then l. With 2 atoms and max_l 3, block 2, atom 1, l 2 gives (1 * 2 +
// 1) * 4 + 2 = 14. The arguments are not checked here. The shell flags of an OrbitalSelection use
// the same order.
std::size_t ResultViewTree::shell_index(int l, int atom, int block) const {
    return (static_cast<std::size_t>(block - 1) * static_cast<std::size_t>(model_.atoms()) +
            static_cast<std::size_t>(atom)) * static_cast<std::size_t>(model_.max_l + 1) + static_cast<std::size_t>(l);
}

// Order is atom, then component, where component counts from 1 through both spins. This differs
// from the component flags of an OrbitalSelection, so the two indices must not be exchanged.
std::size_t ResultViewTree::component_index(int component, int atom) const {
    return static_cast<std::size_t>(atom) * static_cast<std::size_t>(model_.components_per_spin() * model_.spins()) +
           static_cast<std::size_t>(component - 1);
}

// An empty label is the sign for "no such shell", which ShellItem and the loops over shells rely
// on. The size test covers calls made before BuildTree has filled the arrays.
const std::string& ResultViewTree::ShellLabel(int l, int atom, int block) const {
    if (atom < 0 || atom >= model_.atoms() || l < 0 || l > model_.max_l || block < 1 || block > model_.spins())
        return kEmpty;
    const std::size_t i = shell_index(l, atom, block);
    return i < shell_labels_.size() ? shell_labels_[i] : kEmpty;
}

const std::string& ResultViewTree::ComponentLabel(int component, int atom) const {
    if (atom < 0 || atom >= model_.atoms() || component < 1 || component > model_.components_per_spin() * model_.spins())
        return kEmpty;
    const std::size_t i = component_index(component, atom);
    return i < component_labels_.size() ? component_labels_[i] : kEmpty;
}

// The label test comes first because it also proves the index valid: labels and items are sized
// together.
Node ResultViewTree::ShellItem(int l, int atom, int block) const {
    if (ShellLabel(l, atom, block).empty()) return kNoNode;
    return shell_items_[shell_index(l, atom, block)];
}

Node ResultViewTree::ComponentItem(int component, int atom) const {
    if (ComponentLabel(component, atom).empty()) return kNoNode;
    return component_items_[component_index(component, atom)];
}

// Lists the component numbers l(l+1) + m + 1, plus per_spin for the second spin: s is 1, p is 2 to
// 4, d is 5 to 9. In the relativistic case the block selects a total moment, and GetRelMap gives
// the m and spin slot of each projection, so one shell can have components in both spin halves.
std::vector<int> ResultViewTree::ShellComponents(int l, int atom, int block) const {
    std::vector<int> components;
    if (!model_.present(l, atom)) return components;
    const int per_spin = model_.components_per_spin();
    if (is_relativistic(model_.harmonics)) {
        // An s shell has a single total moment, so its second block is empty; BuildTree skips it
        // as well.
        if (l == 0 && block == 2) return components;
        const int w = projection_limit(l, block);
        for (int mu = -w; mu <= w; mu += 2) {
            int m = 0, s = 0;
            lorvex::GetRelMap(l, block, mu, m, s);
            // A projection that maps to a spin the model does not hold has no slot.
            if (s < 1 || s > model_.spins()) continue;
            components.push_back(l * (l + 1) + m + 1 + (s - 1) * per_spin);
        }
    } else {
        for (int m = -l; m <= l; ++m) components.push_back(l * (l + 1) + m + 1 + (block - 1) * per_spin);
    }
    return components;
}

// Starts from an empty tree, so nodes obtained earlier, added pages and dropped curves are gone
// afterwards. The arrays are resized and reset along with it.
void ResultViewTree::BuildTree() {
    // Must precede the labels: the component labels and their texts are made with this table, and
    // parse_label reads labels back through it.
    lorvex::GetHarmonicsNotations(notations_.get(), model_.harmonics);
    tree_.Clear();
    const KindTexts texts = kind_texts(kind_, model_.spin_count, model_.spin_coupling);
    root_data_ = tree_.Append(kNoNode, "Data Table", "Folder");
    tree_.Append(root_data_, texts.data_prefix + setup_name, "Data");
    root_pages_ = tree_.Append(kNoNode, "Plot Pages", "Folder");
    const Node page = tree_.Append(root_pages_, texts.page_name + " of " + setup_name, "Page");
    for (std::size_t g = 0; g < texts.first_graphs.size(); ++g) {
        std::string title;
        lorvex::GetRegionTitle(title, static_cast<int>(g) + 1, texts.first_graphs[g]);
        tree_.Append(page, title, texts.image);
    }
    root_property_ = tree_.Append(kNoNode, "Property", "Property");
    property_items_.clear();
    for (const std::string& p : texts.properties) property_items_.push_back(tree_.Append(root_property_, p, texts.image));
    root_atoms_ = tree_.Append(kNoNode, "Atom Data", "Atoms");

    const int atoms = model_.atoms(), spins = model_.spins(), per_spin = model_.components_per_spin();
    // Sized before the early return below, so the getters find blank labels and kNoNode instead of
    // data from an earlier model.
    shell_labels_.assign(static_cast<std::size_t>((model_.max_l + 1) * atoms * spins), std::string());
    shell_items_.assign(shell_labels_.size(), kNoNode);
    component_labels_.assign(static_cast<std::size_t>(per_spin * spins * atoms), std::string());
    component_items_.assign(component_labels_.size(), kNoNode);
    atom_items_.assign(static_cast<std::size_t>(atoms), kNoNode);
    rotate_items_.assign(static_cast<std::size_t>(atoms), kNoNode);
    rotation_items_.assign(static_cast<std::size_t>(atoms), {kNoNode, kNoNode, kNoNode});
    // The Info item is not recorded in atom_items_, which is how Classify tells it from an atom.
    if (model_.atom_count < 0) {
        tree_.Append(root_atoms_, "No partial characters available", "Info");
        return;
    }
    const bool relativistic = is_relativistic(model_.harmonics);
    for (int a = 0; a < atoms; ++a) {
        const std::string& name = model_.atom_names[static_cast<std::size_t>(a)];
        const Node atom = tree_.Append(root_atoms_, name, "Atom");
        atom_items_[static_cast<std::size_t>(a)] = atom;
        // Records the full label for lookups and shows a shorter text in the tree, such as "2p-up"
        // or "2p-j3/2"; the suffix appears only with two spins. The shell number is returned
        // because the component labels need it too.
        const auto add_shell = [&](int l, int block, int spin_value, const std::string& suffix) {
            const int n = model_.shell_number[static_cast<std::size_t>(a)][static_cast<std::size_t>(l)];
            const std::size_t i = shell_index(l, a, block);
            shell_labels_[i] = lorvex::SetLMBasData(name, a + 1, spin_value, model_.spin_count, n, l, 0, nullptr);
            const std::string text = std::to_string(n) + kShellLetters[l] + (model_.spin_count == 2 ? suffix : "");
            const Node shell = tree_.Append(atom, text, kWaveImages[l]);
            shell_items_[i] = shell;
            return std::pair{shell, n};
        };
        if (!relativistic) {
            // Spin is the outer loop, so all "-up" shells of an atom stand above the "-dn" ones.
            for (int s = 1; s <= spins; ++s)
                for (int l = 0; l <= model_.max_l; ++l) {
                    if (!model_.present(l, a)) continue;
                    const auto [shell, n] = add_shell(l, s, s, s == 1 ? "-up" : "-dn");
                    for (int m = -l; m <= l; ++m) {
                        const int c = l * (l + 1) + m + 1 + (s - 1) * per_spin;
                        const std::size_t i = component_index(c, a);
                        component_labels_[i] =
                            lorvex::SetLMBasData(name, a + 1, s, model_.spin_count, n, l, m, notations_.get());
                        component_items_[i] = tree_.Append(shell, "{" + notations_->GetVal(m, l, s) + "}", "TBas");
                    }
                }
        } else {
            // Here l is the outer loop, which puts the two moments of a shell next to each other.
            for (int l = 0; l <= model_.max_l; ++l)
                for (int i = 1; i <= spins; ++i) {
                    if (i == 2 && l == 0) continue;
                    if (!model_.present(l, a)) continue;
                    // The block goes into the label as a negative spin value, which sets these
                    // labels apart from those of plain spins.
                    const auto [shell, n] = add_shell(l, i, -i, moment_suffix(l, i));
                    const int w = projection_limit(l, i);
                    for (int mu = -w; mu <= w; mu += 2) {
                        int m = 0, s = 0;
                        lorvex::GetRelMap(l, i, mu, m, s);
                        if (s < 1 || s > spins) continue;
                        // The slot comes from m and s while the label carries mu. ShellComponents
                        // computes the same number, and the two must stay in step or Classify and
                        // FindOrbital would miss components.
                        const int c = l * (l + 1) + (s - 1) * per_spin + m + 1;
                        const std::size_t at = component_index(c, a);
                        component_labels_[at] =
                            lorvex::SetLMBasData(name, a + 1, -i, model_.spin_count, n, l, mu, notations_.get());
                        component_items_[at] = tree_.Append(shell, "{" + notations_->GetVal(mu, l, i) + "}", "TBas");
                    }
                }
        }
        const Node rotate = tree_.Append(atom, "Rotate", "Operation");
        rotate_items_[static_cast<std::size_t>(a)] = rotate;
        // The order axis, angle, inversion is relied on by RotationTexts and by the rotation
        // number that Classify returns.
        rotation_items_[static_cast<std::size_t>(a)] = {tree_.Append(rotate, "0,0,1", "Axis"),
                                                        tree_.Append(rotate, "0*pi", "Angle"),
                                                        tree_.Append(rotate, "n", "Inv")};
    }
}

// The first item under the data root is taken, so a renamed item gives its new text; without one
// the result is empty.
std::string ResultViewTree::DataName() const {
    if (!tree_.Alive(root_data_) || tree_.Children(root_data_).empty()) return {};
    return tree_.Text(tree_.Children(root_data_).front());
}

// Returns the nodes directly below the atoms, which are the shells and the Rotate items.
std::vector<Node> ResultViewTree::FoldedAtFirst() const {
    std::vector<Node> folded;
    for (Node atom : Children(root_atoms_))
        for (Node child : Children(atom)) folded.push_back(child);
    return folded;
}

std::vector<Node> ResultViewTree::Pages() const { return Children(root_pages_); }

// A node that no longer exists yields an empty list. kNoNode skips that test and goes straight to
// the tree.
std::vector<Node> ResultViewTree::Children(Node node) const {
    if (node != kNoNode && !tree_.Alive(node)) return {};
    return tree_.Children(node);
}

std::array<std::string, 3> ResultViewTree::RotationTexts(int atom) const {
    // The same texts BuildTree puts in, so an unknown atom reads as not rotated.
    if (atom < 0 || atom >= static_cast<int>(rotation_items_.size())) return {"0,0,1", "0*pi", "n"};
    const auto& items = rotation_items_[static_cast<std::size_t>(atom)];
    return {tree_.Text(items[0]), tree_.Text(items[1]), tree_.Text(items[2])};
}

// Finds the root above the node and then narrows down, level by level. Fields are set only as far
// as the place needs them, and a dead node returns the default Placement. The atom is counted from
// 0, the block, component and rotation from 1.
Placement ResultViewTree::Classify(Node node) const {
    Placement p;
    if (!tree_.Alive(node)) return p;
    // Gives the ancestor of the node, or the node itself, that hangs directly under root, and
    // kNoNode when the node is elsewhere.
    const auto below = [&](Node root) { return tree_.Alive(root) ? tree_.ChildBelow(node, root) : kNoNode; };
    if (node == root_data_) {
        p.where = Where::data_root;
    } else if (below(root_data_) != kNoNode) {
        p.where = Where::data_item;
    } else if (node == root_pages_) {
        p.where = Where::pages_root;
    } else if (below(root_pages_) != kNoNode) {
        const int depth = tree_.Depth(node);
        // Pages lie at depth 1 and graphs at 2; whatever is deeper counts as a curve.
        p.where = depth == 1 ? Where::page : depth == 2 ? Where::graph : Where::curve;
    } else if (node == root_property_) {
        p.where = Where::property_root;
    } else if (below(root_property_) != kNoNode) {
        p.where = Where::property;
    } else if (node == root_atoms_) {
        p.where = Where::atoms_root;
    } else if (const Node top = below(root_atoms_); top != kNoNode) {
        const auto a = std::find(atom_items_.begin(), atom_items_.end(), top);
        if (a == atom_items_.end()) {
            p.where = Where::info;
            return p;
        }
        p.atom = static_cast<int>(a - atom_items_.begin());
        p.where = Where::atom;
        if (node == top) return p;
        const Node child = tree_.ChildBelow(node, top);
        const auto ai = static_cast<std::size_t>(p.atom);
        if (child == rotate_items_[ai]) {
            p.where = Where::rotate;
            for (int r = 0; r < 3; ++r)
                if (rotation_items_[ai][static_cast<std::size_t>(r)] == node) {
                    p.where = Where::rotation;
                    p.rotation = r + 1;
                }
            return p;
        }
        // The break leaves only the loop over l; the test of p.l ends the loop over blocks.
        for (int b = 1; b <= model_.spins() && p.l < 0; ++b)
            for (int l = 0; l <= model_.max_l; ++l)
                if (ShellItem(l, p.atom, b) == child) {
                    p.l = l;
                    p.block = b;
                    break;
                }
        // A child of the atom that is neither Rotate nor a known shell keeps the place of the
        // atom.
        if (p.l < 0) return p;
        p.where = Where::shell;
        if (node == child) return p;
        for (int c : ShellComponents(p.l, p.atom, p.block))
            if (ComponentItem(c, p.atom) == node) {
                p.where = Where::component;
                p.component = c;
            }
    }
    return p;
}

// Depends on the place alone: pages are added from their root, and the data item and rotation
// values can be renamed but not removed.
MenuState ResultViewTree::Menu(Node selected) const {
    const Where w = Classify(selected).where;
    MenuState m;
    m.add = w == Where::pages_root;
    m.rename = w == Where::data_item || w == Where::page || w == Where::graph || w == Where::curve || w == Where::rotation;
    m.remove = w == Where::page || w == Where::graph || w == Where::curve;
    return m;
}

// Works only with the root of the pages selected. The numbering starts from the present number of
// pages plus one, and no graphs are put into the new page here.
Node ResultViewTree::AddPage(Node selected) {
    if (selected != root_pages_ || !tree_.Alive(root_pages_)) return kNoNode;
    const KindTexts texts = kind_texts(kind_, model_.spin_count, model_.spin_coupling);
    const int number = static_cast<int>(tree_.Children(root_pages_).size()) + 1;
    return tree_.InsertSorted(
        root_pages_, wbshared::NumberedChildName(tree_, root_pages_, number, texts.page_name, " of " + setup_name),
        "Page");
}

bool ResultViewTree::CanDrag(Node node) const {
    const Where w = Classify(node).where;
    return w == Where::shell || w == Where::component || w == Where::property;
}

// A property goes onto a page. A shell or component goes onto a graph, except for crystal group
// and hopping results, or onto an existing curve for transition kinds, where it becomes the second
// side.
bool ResultViewTree::CanDrop(Node target, Node dragged) const {
    const Where d = Classify(dragged).where, t = Classify(target).where;
    if (d == Where::property) return t == Where::page;
    if (d != Where::shell && d != Where::component) return false;
    if (t == Where::graph) return kind_ != kCrystalGroup && kind_ != kHoppings;
    return t == Where::curve && is_transition_kind(kind_);
}

// Reads one side of a transition. The label counts atoms from 1, ref from 0. The spin is ignored
// and block set to 1, so a d orbital with m = -1 becomes component 2 * 3 - 1 + 1 = 6. A label
// without an orbital name means the whole shell, with component 0. The outputs are meaningful only
// when true is returned.
bool ResultViewTree::parse_label(const std::string& label, OrbitalRef& ref, int& m, bool& whole) const {
    // The label's numbers are checked against the model before they index
    // anything: a renamed curve may name any atom or moment.
    std::string name;
    int atom = 0, spin = 0, n = 0, l = -1;
    // Preset so that a label naming only a shell can be told apart afterwards.
    m = lorvex::kNoOrbitalName;
    if (lorvex::GetLMBasData(trimmed(label), name, atom, spin, n, l, m, notations_.get()) == 0) return false;
    if (atom < 1 || atom > model_.atoms() || !model_.present(l, atom - 1)) return false;
    whole = m == lorvex::kNoOrbitalName;
    if (!whole && (m < -l || m > l)) return false;
    ref.atom = atom - 1;
    ref.l = l;
    ref.block = 1;
    ref.component = whole ? 0 : l * (l + 1) + m + 1;
    return true;
}

// Returns the new or changed node, or kNoNode when nothing was done. The result depends on the
// kind: projections add a curve with the full label, transitions are put together in two drops,
// the first onto a graph and the second onto the curve that it made.
Node ResultViewTree::Drop(Node target, Node dragged) {
    if (!CanDrop(target, dragged)) return kNoNode;
    const Placement d = Classify(dragged);
    if (d.where == Where::property) {
        const std::string name =
            wbshared::NumberedChildName(tree_, target, static_cast<int>(tree_.Children(target).size()) + 1, tree_.Text(dragged));
        return tree_.Append(target, name, kind_texts(kind_).image);
    }
    const std::string& label =
        d.where == Where::shell ? ShellLabel(d.l, d.atom, d.block) : ComponentLabel(d.component, d.atom);
    const Placement t = Classify(target);
    if (is_projection_kind(kind_)) {
        if (t.where != Where::graph) return kNoNode;
        // One graph takes an orbital once; the same label may still stand in another graph.
        for (Node child : tree_.Children(target))
            if (tree_.Text(child) == label) return kNoNode;
        return tree_.Append(target, label, "TBas");
    }
    // Transitions: the orbital without its spin, one side of a transition.
    std::string name;
    int atom = 0, spin = 0, n = 0, l = -1, m = lorvex::kNoOrbitalName;
    if (lorvex::GetLMBasData(label, name, atom, spin, n, l, m, notations_.get()) == 0) return kNoNode;
    // Written again with a spin count of 1, which leaves the spin out of the text.
    const std::string side = d.where == Where::shell
                                 ? lorvex::SetLMBasData(name, atom, spin, 1, n, l, lorvex::kNoOrbitalName, nullptr)
                                 : lorvex::SetLMBasData(name, atom, spin, 1, n, l, m, notations_.get());
    if (t.where == Where::graph) return tree_.Append(target, side, "TBas");
    const std::string old = tree_.Text(target);
    // A curve that already has both sides takes no third.
    if (old.find("->") != std::string::npos) return kNoNode;
    OrbitalRef first;
    int first_m = 0;
    bool whole = false;
    // Both sides must belong to the same atom, and a curve renamed to something unreadable cannot
    // be completed.
    if (!parse_label(old, first, first_m, whole) || first.atom != d.atom) return kNoNode;
    tree_.SetText(target, old + " -> " + side);
    return target;
}

// Compares the text with the stored labels exactly, so a curve whose renamed text matches none of
// them is not found. A hit on a shell gives component 0.
bool ResultViewTree::FindOrbital(const std::string& label, OrbitalRef& found) const {
    for (int a = 0; a < model_.atoms(); ++a)
        for (int b = 1; b <= model_.spins(); ++b)
            for (int l = 0; l <= model_.max_l; ++l) {
                const std::string& shell = ShellLabel(l, a, b);
                if (shell.empty()) continue;
                if (shell == label) {
                    found = {a, b, l, 0};
                    return true;
                }
                for (int c : ShellComponents(l, a, b))
                    if (ComponentLabel(c, a) == label) {
                        found = {a, b, l, c};
                        return true;
                    }
            }
    return false;
}

// Gathers the curves of all pages into flags, so an orbital shown twice counts once. The result is
// built aside: on an unknown curve, selection stays untouched and bad, if given, receives its
// text. Pages without curves are a success with zero counts.
bool ResultViewTree::CollectOrbitalSelection(OrbitalSelection& selection, std::string* bad) const {
    const int atoms = model_.atoms(), spins = model_.spins(), per_spin = model_.components_per_spin();
    OrbitalSelection s;
    s.shell_flags.assign(static_cast<std::size_t>((model_.max_l + 1) * spins * atoms), 0);
    s.component_flags.assign(static_cast<std::size_t>(per_spin * spins * atoms), 0);
    s.component_numbers.assign(s.component_flags.size(), 0);
    // Selection order is block, atom, component within the spin. With 2 atoms and 16 components
    // per spin, component 20 of atom 0 is block 2, within 3, and lands at (1 * 2 + 0) * 16 + 3 =
    // 35, whereas component_index gives 19.
    const auto component_flag = [&](int c, int a) -> int& {
        const int block = (c - 1) / per_spin + 1, within = (c - 1) % per_spin;
        return s.component_flags[static_cast<std::size_t>(((block - 1) * atoms + a) * per_spin + within)];
    };
    for (Node page : Pages())
        for (Node graph : Children(page))
            for (Node curve : Children(graph)) {
                OrbitalRef ref;
                if (!FindOrbital(tree_.Text(curve), ref)) {
                    if (bad != nullptr) *bad = tree_.Text(curve);
                    return false;
                }
                if (ref.shell()) {
                    s.shell_flags[shell_index(ref.l, ref.atom, ref.block)] = 1;
                    // A whole shell needs its components as well, so they are flagged with it.
                    for (int c : ShellComponents(ref.l, ref.atom, ref.block)) component_flag(c, ref.atom) = 1;
                } else {
                    component_flag(ref.component, ref.atom) = 1;
                }
            }
    // A flagged shell counts as one curve and its components are not counted again. A p shell
    // dropped together with one of its own components thus gives 1 curve but 3 components.
    for (int b = 1; b <= spins; ++b)
        for (int a = 0; a < atoms; ++a)
            for (int l = 0; l <= model_.max_l; ++l) {
                if (ShellLabel(l, a, b).empty()) continue;
                if (s.shell_flags[shell_index(l, a, b)] != 0) {
                    ++s.curves;
                    continue;
                }
                for (int c : ShellComponents(l, a, b)) s.curves += component_flag(c, a) != 0 ? 1 : 0;
            }
    // Flagged components get running numbers from 1 in flag order; 0 marks one that is not
    // selected.
    for (std::size_t i = 0; i < s.component_flags.size(); ++i)
        if (s.component_flags[i] != 0) s.component_numbers[i] = ++s.components;
    selection = std::move(s);
    return true;
}

// One unfinished or unreadable curve makes the whole call fail and leaves selection as it was.
// Pairs follow the order of the curves, and repeated ones are kept.
bool ResultViewTree::CollectTransitionSelection(TransitionSelection& selection) const {
    if (kind_ != kOptics && kind_ != kSusceptibility) return false;
    TransitionSelection s;
    for (Node page : Pages())
        for (Node graph : Children(page))
            for (Node curve : Children(graph)) {
                const std::string& text = tree_.Text(curve);
                const auto arrow = text.find("->");
                // A curve with only its first side dropped so far has no arrow yet.
                if (arrow == std::string::npos) return false;
                TransitionSelection::Pair pair;
                int m1 = 0, m2 = 0;
                bool whole1 = false, whole2 = false;
                // The + 2 steps over the arrow itself; parse_label trims the spaces that remain.
                if (!parse_label(text.substr(0, arrow), pair.from, m1, whole1) ||
                    !parse_label(text.substr(arrow + 2), pair.to, m2, whole2) || pair.from.atom != pair.to.atom)
                    return false;
                pair.atom = pair.from.atom;
                s.pairs.push_back(pair);
            }
    selection = std::move(s);
    return true;
}

}  // namespace nalbora::views
