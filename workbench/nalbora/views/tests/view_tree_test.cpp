#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/result_kinds.h"
#include "views/view_tree.h"

namespace nalbora::views {
namespace {

// Two atoms, Fe with 4s 4p 3d and O with 2p only.
OrbitalModel two_atoms(int spins, int coupling, int harmonics = kCubic) {
    OrbitalModel m;
    m.atom_count = 2;
    m.sort_count = 2;
    m.spin_count = spins;
    m.spin_coupling = coupling;
    m.harmonics = harmonics;
    m.atom_names = {"Fe", "O"};
    m.shell_present = {{1, 1, 1, 0}, {0, 1, 0, 0}};
    m.shell_number = {{4, 4, 3, 0}, {0, 2, 0, 0}};
    return m;
}

ResultViewTree built(int kind, const OrbitalModel& model) {
    ResultViewTree t(kind);
    t.setup_name = "FeO";
    t.model() = model;
    t.BuildTree();
    return t;
}

std::vector<std::string> texts(const ResultViewTree& t, Node parent) {
    std::vector<std::string> out;
    for (Node n : t.Children(parent)) out.push_back(t.tree().Text(n));
    return out;
}

Node child(const ResultViewTree& t, Node parent, const std::string& text) {
    for (Node n : t.Children(parent))
        if (t.tree().Text(n) == text) return n;
    return kNoNode;
}

TEST(ViewTree, FourRootsWithTheKindsTextsAndEveryShellPerSpin) {
    ResultViewTree t = built(kDensityOfStates, two_atoms(2, 1));
    EXPECT_EQ(texts(t, kNoNode), (std::vector<std::string>{"Data Table", "Plot Pages", "Property", "Atom Data"}));
    EXPECT_EQ(t.DataName(), "DOS Data of FeO");
    ASSERT_EQ(t.Pages().size(), 1u);
    EXPECT_EQ(t.tree().Text(t.Pages()[0]), "DOS Page of FeO");
    EXPECT_EQ(texts(t, t.Pages()[0]), (std::vector<std::string>{"DOS 01"}));
    const Node fe = child(t, t.atoms_root(), "Fe");
    // First all "-up" shells, then all "-dn" shells, then "Rotate".
    EXPECT_EQ(texts(t, fe), (std::vector<std::string>{"4s-up", "4p-up", "3d-up", "4s-dn", "4p-dn", "3d-dn", "Rotate"}));
    EXPECT_EQ(texts(t, child(t, fe, "Rotate")), (std::vector<std::string>{"0,0,1", "0*pi", "n"}));
    EXPECT_EQ(texts(t, child(t, fe, "3d-dn")).size(), 5u);
    // The label of a shell reads back as that shell, a component's as the
    // component; a label renamed to another atom or moment reads as nothing.
    OrbitalRef ref;
    ASSERT_TRUE(t.FindOrbital(t.ShellLabel(2, 0, 2), ref));
    EXPECT_EQ(ref.atom, 0);
    EXPECT_EQ(ref.block, 2);
    EXPECT_TRUE(ref.shell());
    ASSERT_TRUE(t.FindOrbital(t.ComponentLabel(16 + 2 * 3 + 1 + 1, 0), ref));
    EXPECT_EQ(ref.component, 16 + 8);
    EXPECT_FALSE(t.FindOrbital("Fe@7-up::3d", ref));
    EXPECT_FALSE(t.FindOrbital("O@2-up::2s", ref));

    // Optics: three graphs on the first page; five properties.
    ResultViewTree opt = built(kOptics, two_atoms(1, 1));
    EXPECT_EQ(texts(opt, opt.Pages()[0]), (std::vector<std::string>{"Im[eps(w)] 01", "Re[eps(w)] 02", "L(w) 03"}));
    EXPECT_EQ(texts(opt, opt.property_root()).size(), 5u);
    // No orbital characters.
    OrbitalModel none;
    ResultViewTree frs = built(kFermiSurface, none);
    EXPECT_EQ(texts(frs, frs.atoms_root()), (std::vector<std::string>{"No partial characters available"}));
    // Density with a spinor calculation: five properties.
    OrbitalModel spinor;
    spinor.spin_count = 2;
    spinor.spin_coupling = 2;
    ResultViewTree scf = built(kChargeDensity, spinor);
    EXPECT_EQ(texts(scf, scf.property_root()),
              (std::vector<std::string>{"Rho(r)", "M_z(r)", "M_x(r)", "M_y(r)", "|M|(r)"}));
}

TEST(ViewTree, RelativisticHarmonicsListTheSShellOnceAndEveryOtherShellTwice) {
    ResultViewTree t = built(kDensityOfStates, two_atoms(2, 2, kRelativistic));
    const Node fe = child(t, t.atoms_root(), "Fe");
    EXPECT_EQ(texts(t, fe), (std::vector<std::string>{"4s-j1/2", "4p-j1/2", "4p-j3/2", "3d-j3/2", "3d-j5/2", "Rotate"}));
    EXPECT_EQ(texts(t, child(t, fe, "3d-j5/2")).size(), 6u);
    EXPECT_EQ(texts(t, child(t, fe, "4p-j1/2")).size(), 2u);
    // Every component of a shell pair sits once in one of the two j-shells.
    std::vector<int> all;
    for (int block : {1, 2})
        for (int c : t.ShellComponents(2, 0, block)) all.push_back(c);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{5, 6, 7, 8, 9, 21, 22, 23, 24, 25}));
}

TEST(ViewTree, MenusPagesRenamesAndDrops) {
    ResultViewTree t = built(kDensityOfStates, two_atoms(2, 1));
    const Node page = t.Pages()[0];
    const Node dos_property = t.Children(t.property_root())[0];
    EXPECT_TRUE(t.Menu(t.pages_root()).add);
    EXPECT_FALSE(t.Menu(page).add);
    EXPECT_TRUE(t.Menu(page).remove);
    EXPECT_FALSE(t.Menu(t.Children(t.data_root())[0]).remove);
    EXPECT_TRUE(t.Menu(t.Children(t.data_root())[0]).rename);
    EXPECT_FALSE(t.Menu(dos_property).rename);

    // "DOS" dropped twice on the first page: DOS 02 and DOS 03.
    EXPECT_TRUE(t.CanDrop(page, dos_property));
    EXPECT_FALSE(t.CanDrop(t.Children(page)[0], dos_property));
    t.Drop(page, dos_property);
    t.Drop(page, dos_property);
    EXPECT_EQ(texts(t, page), (std::vector<std::string>{"DOS 01", "DOS 02", "DOS 03"}));
    // A second page, then the first deleted: a new page numbered 02 exists,
    // so the next one reads "DOS Page 02 of FeOx".
    const Node second = t.AddPage(t.pages_root());
    EXPECT_EQ(t.tree().Text(second), "DOS Page 02 of FeO");
    ASSERT_TRUE(t.Delete(page));
    const Node third = t.AddPage(t.pages_root());
    EXPECT_EQ(t.tree().Text(third), "DOS Page 02 of FeOx");
    EXPECT_EQ(t.AddPage(third), kNoNode);

    // Renames keep an empty text from replacing the old one.
    t.Rename(third, "");
    EXPECT_EQ(t.tree().Text(third), "DOS Page 02 of FeOx");
    t.Rename(third, "Mine");
    EXPECT_EQ(t.tree().Text(third), "Mine");
    t.Rename(t.property_root(), "No");
    EXPECT_EQ(t.tree().Text(t.property_root()), "Property");

    // Orbitals: a projection kind takes a shell once per graph, never on a
    // curve.
    const Node graph = t.Drop(third, dos_property);
    const Node d_up = t.ShellItem(2, 0, 1);
    ASSERT_NE(t.Drop(graph, d_up), kNoNode);
    EXPECT_EQ(t.Drop(graph, d_up), kNoNode);
    const Node curve = t.Children(graph)[0];
    EXPECT_EQ(t.tree().Text(curve), t.ShellLabel(2, 0, 1));
    EXPECT_FALSE(t.CanDrop(curve, d_up));
    EXPECT_FALSE(t.CanDrag(graph));
    EXPECT_TRUE(t.CanDrag(t.ComponentItem(2, 1)));
}

TEST(ViewTree, TransitionsJoinTwoOrbitalsOfOneAtom) {
    ResultViewTree t = built(kOptics, two_atoms(1, 1));
    const Node graph = t.Children(t.Pages()[0])[0];
    const Node fe_d = t.ShellItem(2, 0, 1), fe_p = t.ComponentItem(3, 0), o_p = t.ShellItem(1, 1, 1);
    const Node curve = t.Drop(graph, fe_d);
    ASSERT_NE(curve, kNoNode);
    EXPECT_EQ(t.Drop(curve, o_p), kNoNode);  // another atom
    ASSERT_EQ(t.Drop(curve, fe_p), curve);
    EXPECT_EQ(t.tree().Text(curve), t.ShellLabel(2, 0, 1) + " -> " + t.ComponentLabel(3, 0));
    EXPECT_EQ(t.Drop(curve, fe_p), kNoNode);  // already whole

    TransitionSelection s;
    ASSERT_TRUE(t.CollectTransitionSelection(s));
    ASSERT_EQ(s.pairs.size(), 1u);
    EXPECT_TRUE(s.pairs[0].from.shell());
    EXPECT_EQ(s.pairs[0].to.component, 3);
    // A one-sided curve is no transition.
    t.Drop(graph, o_p);
    EXPECT_FALSE(t.CollectTransitionSelection(s));
}

TEST(ViewTree, OrbitalSelectionCountsShellsAndSingleComponents) {
    ResultViewTree t = built(kDensityOfStates, two_atoms(2, 1));
    const Node graph = t.Children(t.Pages()[0])[0];
    // The 3d shell of spin up of atom 1, an up component of atom 2 and a
    // down component of atom 1.
    t.Drop(graph, t.ShellItem(2, 0, 1));
    t.Drop(graph, t.ComponentItem(4, 1));
    t.Drop(graph, t.ComponentItem(16 + 1, 0));
    OrbitalSelection s;
    ASSERT_TRUE(t.CollectOrbitalSelection(s));
    EXPECT_EQ(s.curves, 3);
    EXPECT_EQ(s.components, 5 + 1 + 1);
    // Numbered in the order spin block, atom, l, m: the five d components of
    // atom 1 first, then atom 2's component, then the down s of atom 1.
    EXPECT_EQ(s.component_numbers[4], 1);
    EXPECT_EQ(s.component_numbers[16 + 3], 6);
    EXPECT_EQ(s.component_numbers[2 * 16 + 0], 7);
    // A renamed curve that names no orbital refuses the walk and is named.
    t.tree().SetText(t.Children(graph)[1], "Fe@9-up::3d");
    std::string bad;
    EXPECT_FALSE(t.CollectOrbitalSelection(s, &bad));
    EXPECT_EQ(bad, "Fe@9-up::3d");
}

TEST(ViewTree, HarmonicsButtonCycles) {
    EXPECT_EQ(next_harmonics(kCubic, 1), kSpherical);
    EXPECT_EQ(next_harmonics(kSpherical, 1), kCubic);
    EXPECT_EQ(next_harmonics(kSpherical, 2), kSpinor);
    EXPECT_EQ(next_harmonics(kRelativistic, 2), kCubic);
    EXPECT_EQ(next_harmonics(kSpinor, 0), kSpinor);
    for (int h = 1; h <= 4; ++h) EXPECT_EQ(harmonics_of_caption(harmonics_caption(h)), h);
    EXPECT_EQ(harmonics_caption(kCubic), "Cubic &Ylm");
}

}  // namespace
}  // namespace nalbora::views
