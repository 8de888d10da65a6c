// The spectral views' drawing-options tree without a widget: what a fresh
// tree holds, how pages and graphs are named, and which items the menu,
// the drag and the drop accept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestiva_views/spectral_options.h"

namespace kestiva::views {
namespace {

// Texts of the direct children in tree order; kNoNode as the parent lists the four roots.
std::vector<std::string> texts(const SpectralOptions& o, Node parent) {
    std::vector<std::string> out;
    for (Node n : o.tree().Children(parent)) out.push_back(o.tree().Text(n));
    return out;
}

// The set-up name has to be there before the build, because the items take it into their texts at
// that moment.
SpectralOptions fresh(ResultKind kind) {
    SpectralOptions o(kind);
    o.setup_name = "Bethe";
    o.BuildOptionsTree();
    return o;
}

// Both kinds run through the same checks, since they may differ only in the axis name, the "(iw)"
// or "(w)" of the titles and the image.
TEST(SpectralOptions, AFreshTreeOnEitherAxis) {
    SpectralOptions empty(ResultKind::imw);
    EXPECT_FALSE(empty.built()) << "nothing is shown before a result is loaded";
    for (const auto& [kind, axis, w] : {std::tuple{ResultKind::imw, "ImW", "(iw)"},
                                        std::tuple{ResultKind::rew, "ReW", "(w)"}}) {
        const SpectralOptions o = fresh(kind);
        const std::string a = axis, f = w;
        EXPECT_EQ(texts(o, kNoNode), (std::vector<std::string>{"Data Table", "Plot Pages", "Property", "Atom Data"}));
        EXPECT_EQ(texts(o, o.data_root()), std::vector<std::string>{a + " Data of Bethe"});
        EXPECT_EQ(texts(o, o.pages_root()), std::vector<std::string>{a + " Page of Bethe"});
        const Node page = o.tree().Children(o.pages_root()).front();
        EXPECT_EQ(texts(o, page), (std::vector<std::string>{"Im[Gff" + f + "] 01", "Re[Gff" + f + "] 02"}));
        EXPECT_EQ(texts(o, o.property_root()),
                  (std::vector<std::string>{"Im[Gff" + f + "]", "Re[Gff" + f + "]", "Im[Gcc" + f + "]",
                                            "Re[Gcc" + f + "]", "Im[Del" + f + "]", "Re[Del" + f + "]",
                                            "Im[Sig" + f + "]", "Re[Sig" + f + "]"}));
        EXPECT_EQ(texts(o, o.atoms_root()), std::vector<std::string>{"No partial characters available"});
        // Item 7 is the last function, Re Sig; the image depends on the kind alone, so the first
        // and last function and the graphs share it.
        EXPECT_EQ(o.tree().Image(o.PropertyItem(7)), a == "ImW" ? "IMW" : "REW");
        EXPECT_EQ(o.tree().Image(o.tree().Children(page).front()), o.tree().Image(o.PropertyItem(0)));
    }
}

TEST(SpectralOptions, PagesAndGraphsAreNumberedAfterTheirSiblings) {
    SpectralOptions o = fresh(ResultKind::imw);
    const Node first = o.tree().Children(o.pages_root()).front();
    EXPECT_EQ(o.AddPage(first), kNoNode) << "pages are added on the root only";
    const Node second = o.AddPage(o.pages_root());
    // One page exists already, so the count plus one gives 02, and the set-up name follows the
    // number.
    EXPECT_EQ(o.tree().Text(second), "ImW Page 02 of Bethe");
    // With the first page gone the next is numbered 02 again; its name is
    // taken, so it gets an "x".
    EXPECT_TRUE(o.Delete(first));
    EXPECT_EQ(o.tree().Text(o.AddPage(o.pages_root())), "ImW Page 02 of Bethex");

    // Both pages left come from AddPage, which adds no graphs, so the numbering of the drops below
    // starts at 01 on whichever is in front.
    const Node page = o.tree().Children(o.pages_root()).front();
    // Function 5 is title 6, Re Del, as the frequency takes title 0.
    const Node del = o.PropertyItem(5);
    EXPECT_EQ(o.tree().Text(o.Drop(page, del)), "Re[Del(iw)] 01");
    EXPECT_EQ(o.tree().Text(o.Drop(page, del)), "Re[Del(iw)] 02");
    // The number counts the page's graphs and not those of one function: the first Im Gff here is
    // the third graph.
    const Node third = o.Drop(page, o.PropertyItem(0));
    EXPECT_EQ(o.tree().Text(third), "Im[Gff(iw)] 03");
    // A graph renamed to what the next one would be called: the new one
    // gets an "x".
    o.Rename(third, "Im[Gff(iw)] 04");
    EXPECT_EQ(o.tree().Text(o.Drop(page, o.PropertyItem(0))), "Im[Gff(iw)] 04x");
    o.Rename(third, "");
    EXPECT_EQ(o.tree().Text(third), "Im[Gff(iw)] 04") << "an empty text keeps the old name";
    const SpectralTree shape = o.Shape();
    // The page added first and the one with the "x" remain, as the default page was deleted. The
    // front one holds the three numbered drops and the "04x", four graphs in all.
    ASSERT_EQ(shape.pages.size(), 2u);
    EXPECT_EQ(shape.table_name, "ImW Data of Bethe");
    EXPECT_EQ(shape.pages[0].graphs.size(), 4u);
}

// Menu, drag and drop item by item.
TEST(SpectralOptions, WhatEachItemAllows) {
    SpectralOptions o = fresh(ResultKind::rew);
    const Node page = o.tree().Children(o.pages_root()).front();
    const Node graph = o.tree().Children(page).front();
    const Node data = o.tree().Children(o.data_root()).front();
    const Node info = o.tree().Children(o.atoms_root()).front();
    const Node function = o.PropertyItem(3);
    // The flags are the answers expected for the node: the three menu commands, whether it can be
    // dragged, and whether a function may be dropped on it.
    struct Case {
        const char* name;
        Node node;
        bool add, rename, remove, drag, takes_function;
    };
    // One row for each place a fresh tree can offer, plus kNoNode for an empty selection. Just the
    // page takes a function and just the function can be dragged.
    const Case cases[] = {
        {"data root", o.data_root(), false, false, false, false, false},
        {"data item", data, false, true, false, false, false},
        {"pages root", o.pages_root(), true, false, false, false, false},
        {"page", page, false, true, true, false, true},
        {"graph", graph, false, true, true, false, false},
        {"property root", o.property_root(), false, false, false, false, false},
        {"function", function, false, false, false, true, false},
        {"atom data", o.atoms_root(), false, false, false, false, false},
        {"no characters", info, false, false, false, false, false},
        {"no item", kNoNode, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const MenuState m = o.Menu(c.node);
        EXPECT_EQ(m.add, c.add) << c.name;
        EXPECT_EQ(m.rename, c.rename) << c.name;
        EXPECT_EQ(m.remove, c.remove) << c.name;
        EXPECT_EQ(o.CanDrag(c.node), c.drag) << c.name;
        EXPECT_EQ(o.CanDrop(c.node, function), c.takes_function) << c.name;
        // Checks the other side of the drop with the page as a fixed target: a node that cannot be
        // dragged must be refused even there. Rows with drag set pass whatever CanDrop answers.
        EXPECT_FALSE(o.CanDrop(page, c.node) && !c.drag) << c.name << " dragged onto a page";
    }
    // Refused commands change nothing.
    const auto before = o.tree().revision();
    // The first drop has a valid function but a graph as its target; the second has a valid page
    // but a graph as the dragged item. Each fails on one condition alone.
    EXPECT_EQ(o.Drop(graph, function), kNoNode);
    EXPECT_EQ(o.Drop(page, graph), kNoNode);
    EXPECT_FALSE(o.Delete(o.PropertyItem(0)));
    EXPECT_FALSE(o.Delete(o.pages_root()));
    // Functions cannot be renamed, as their menu row says; Rename gives no answer to check here,
    // so the revision has to prove it.
    o.Rename(function, "mine");
    EXPECT_EQ(o.tree().revision(), before);
    // Deleting a page takes its graphs with it.
    EXPECT_TRUE(o.Delete(page));
    // The graph's node was taken before the deletion, so this also shows that a node held from
    // outside is recognised as dead.
    EXPECT_FALSE(o.tree().Alive(graph));
    // The fresh tree had a single page, so none is left, and Shape has to cope with a pages root
    // without children.
    EXPECT_TRUE(o.Shape().pages.empty());
}

}  // namespace
}  // namespace kestiva::views
