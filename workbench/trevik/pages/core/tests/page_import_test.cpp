// A received plot page read whole before any window is made: a page of two
// graphs comes back with every field (fields left out stay empty), and
// records whose counts run past their arrays or past the limits, or whose
// kinds the page cannot show, are refused with the reason.
#include "trevik/pages/page_import.h"

#include <gtest/gtest.h>

#include <functional>

#include "glemmar/import_objects.h"
#include "trevik/pages/region_kinds.h"

namespace trevik {
namespace {

// One page "Bands": graph 1 a cartesian graph of one layer with two axes
// and two curves and one text, graph 2 a text region.
void FillPage(glemmar::CImportPage& r) {
    // The arrays are sized exactly for the page filled in below. The refusal tests need this: a
    // count raised by one must run past the end.
    r.AllocateImportData(1, 2, 1, 2, 2, 1);
    r.PageNames->SetVal(1, "Bands");
    r.PageLayout = 2;
    r.GraphCounts->SetVal(1, 2);
    r.RegionKinds->SetVal(1, 1, kRegionGraph);
    r.RegionNames->SetVal(1, 1, "Bands 01");
    // Graph 2 gets no layer entries, because ReadImportedPage doesn't ask for layers of a text
    // region.
    r.RegionKinds->SetVal(2, 1, kRegionText);
    r.RegionNames->SetVal(2, 1, "Legend");
    r.LayerCounts->SetVal(1, 1, 1);
    r.LayerKinds->SetVal(1, 1, 1, 1);
    r.LayerNames->SetVal(1, 1, 1, "Layer 1");
    r.AxisCounts->SetVal(1, 1, 1, 2);
    for (int e = 1; e <= 2; ++e) {
        // Role 1 on axis 1 and role 2 on axis 2, both with system 1, is the one combination
        // ReadAxis accepts for the first two axes of a cartesian layer.
        r.AxisRoles->SetVal(e, 1, 1, 1, e);
        r.AxisSystems->SetVal(e, 1, 1, 1, 1);
        r.AxisTitles->SetVal(e, 1, 1, 1, e == 1 ? "k" : "E, eV");
        // The ranges depend on e, giving -1 to 2.5 for axis 1 and -2 to 5 for axis 2, so swapped
        // indices would show up.
        r.AxisRanges->SetVal(1, e, 1, 1, 1, -1.0 * e);
        r.AxisRanges->SetVal(2, e, 1, 1, 1, 2.5 * e);
        // Sets just the far ends: (100, 0) for axis 1 and (0, 100) for axis 2.
        r.AxisEnds->SetVal(2, e, 1, 1, 1, fenwic::CCmpVal(100.0 * (2 - e), 100.0 * (e - 1)));
        r.AxisPenStyles->SetVal(e, 1, 1, 1, kPenDash);
    }
    r.CurveCounts->SetVal(1, 1, 1, 2);
    for (int k = 1; k <= 2; ++k) {
        r.CurveNames->SetVal(k, 1, 1, 1, "band " + std::to_string(k));
        r.CurveColors->SetVal(k, 1, 1, 1, RGB(255, 0, 0));
        r.ErrorBarScales->SetVal(k, 1, 1, 1, 0.5);
        // Curve 1 gets 0 and curve 2 gets 1, so both outcomes of the conversion to bool are
        // covered.
        r.CurveLimited->SetVal(k, 1, 1, 1, k - 1);
    }
    r.TextCounts->SetVal(1, 1, 1);
    r.Texts->SetVal(1, 1, 1, "G");
    r.TextFonts->SetVal(1, 1, 1, "Symbol");
    r.TextSizes->SetVal(1, 1, 1, 14.0);
    r.TextPositions->SetVal(1, 1, 1, fenwic::CCmpVal(40.0, 105.0));
}

TEST(PageImport, ReadsAPageOfAGraphAndATextRegion) {
    glemmar::CImportPage r;
    FillPage(r);
    // These three fields are read through Optional, so the page must still be accepted without
    // them.
    r.AxisColors.reset();  // left out by the sender
    r.CurveSymbols.reset();
    r.TextAngles.reset();
    ASSERT_EQ(CheckImportedPages(r), "");
    const ImportedPageRead read = ReadImportedPage(r, 1);
    // Stops the test here, since the lines below dereference the page; the reason is printed to
    // show which check refused it.
    ASSERT_TRUE(read.page) << read.reason;
    const ImportedPage& page = *read.page;
    EXPECT_EQ(page.name, "Bands");
    EXPECT_EQ(page.layout, 2);
    ASSERT_EQ(page.graphs.size(), 2u);
    const ImportedGraph& graph = page.graphs[0];
    EXPECT_EQ(graph.name, "Bands 01");
    ASSERT_EQ(graph.layers.size(), 1u);
    const ImportedLayer& layer = graph.layers[0];
    ASSERT_EQ(layer.axes.size(), 2u);
    EXPECT_EQ(layer.axes[1].title, "E, eV");
    EXPECT_EQ(layer.axes[1].from, -2.0);
    // 2.5 * 2, from the second axis; the lower end above is -1.0 * 2.
    EXPECT_EQ(layer.axes[1].to, 5.0);
    EXPECT_EQ(layer.axes[1].end.im, 100.0);
    EXPECT_EQ(layer.axes[0].pen_style, std::optional<int>(kPenDash));
    // A missing colour must stay empty and not turn into 0, which is itself a colour (black).
    EXPECT_FALSE(layer.axes[0].color.has_value());
    ASSERT_EQ(layer.curves.size(), 2u);
    // The index keeps the record's numbering from 1, while the vector counts from 0.
    EXPECT_EQ(layer.curves[1].index, 2);
    EXPECT_EQ(layer.curves[1].name, "band 2");
    EXPECT_EQ(layer.curves[1].color, std::optional<std::uint32_t>(RGB(255, 0, 0)));
    EXPECT_EQ(layer.curves[1].error_bar_scale, std::optional<double>(0.5));
    EXPECT_EQ(layer.curves[0].limited, std::optional<bool>(false));
    EXPECT_EQ(layer.curves[1].limited, std::optional<bool>(true));
    EXPECT_FALSE(layer.curves[0].symbol.has_value());
    ASSERT_EQ(graph.texts.size(), 1u);
    EXPECT_EQ(graph.texts[0].font, "Symbol");
    EXPECT_EQ(graph.texts[0].size, 14.0);
    // Unlike the colour and the symbol, a missing text angle is replaced by a default, so it can't
    // be recognised as missing.
    EXPECT_EQ(graph.texts[0].angle, 0.0);
    EXPECT_EQ(graph.texts[0].position.im, 105.0);
    // The text region needs no layer arrays of its own.
    EXPECT_EQ(page.graphs[1].kind, kRegionText);
    EXPECT_TRUE(page.graphs[1].layers.empty());
}

TEST(PageImport, RefusesCountsPastTheArraysOrTheLimitsAndKindsItCannotShow) {
    // One way to spoil a good page, with the exact reason expected. The text also shows which
    // check fired, since several could refuse the same record.
    struct Case {
        const char* what;
        std::function<void(glemmar::CImportPage&)> damage;
        std::string reason;
    };
    // Counts are spoiled in two ways. Past the limit, as with 1001 graphs, the count itself is
    // refused before any element is read. Within the limit but past the arrays, as with 3 graphs,
    // the reason names the first field read at that index: region kinds for graphs, layer names
    // for layers, axis roles for axes, curve names for curves. The short colour array reaches
    // curve 1 but not curve 2, so an optional field is refused when it is present and too short.
    const std::vector<Case> cases{
        {"more graphs than the arrays", [](auto& r) { r.GraphCounts->SetVal(1, 3); },
         "the page record's region kinds do not reach the element asked for"},
        {"graphs past the limit", [](auto& r) { r.GraphCounts->SetVal(1, 1001); }, "the page claims 1001 graphs"},
        {"negative graphs", [](auto& r) { r.GraphCounts->SetVal(1, -1); }, "the page claims -1 graphs"},
        {"layers past the limit", [](auto& r) { r.LayerCounts->SetVal(1, 1, 5000); }, "graph 1 claims 5000 layers"},
        {"more layers than the arrays", [](auto& r) { r.LayerCounts->SetVal(1, 1, 2); },
         "the page record's layer names do not reach the element asked for"},
        {"no layer names", [](auto& r) { r.LayerNames.reset(); }, "the page record has no layer names"},
        {"a layer kind", [](auto& r) { r.LayerKinds->SetVal(1, 1, 1, 3); },
         "layer 1 of graph 1 is of kind 3, neither cartesian nor polar"},
        {"one axis", [](auto& r) { r.AxisCounts->SetVal(1, 1, 1, 1); },
         "layer 1 of graph 1 has 1 axes; it needs an argument and a function axis"},
        {"axes past the limit", [](auto& r) { r.AxisCounts->SetVal(1, 1, 1, 1001); },
         "layer 1 of graph 1 claims 1001 axes"},
        {"more axes than the arrays", [](auto& r) { r.AxisCounts->SetVal(1, 1, 1, 3); },
         "the page record's axis roles do not reach the element asked for"},
        {"a polar axis in a cartesian layer", [](auto& r) { r.AxisSystems->SetVal(2, 1, 1, 1, 3); },
         "axis 2 of layer 1 of graph 1 has role 2 and system 3, which the layer cannot use there"},
        {"curves past the limit", [](auto& r) { r.CurveCounts->SetVal(1, 1, 1, 100001); },
         "layer 1 of graph 1 claims 100001 curves"},
        {"negative curves", [](auto& r) { r.CurveCounts->SetVal(1, 1, 1, -5); }, "layer 1 of graph 1 claims -5 curves"},
        {"more curves than the arrays", [](auto& r) { r.CurveCounts->SetVal(1, 1, 1, 3); },
         "the page record's curve names do not reach the element asked for"},
        {"a curve field shorter than the names",
         [](auto& r) { r.CurveColors = std::make_unique<fenwic::CClrArr>(1, 1, 1, 1, 1, 1, 1, 1); },
         "the page record's curve colours do not reach the element asked for"},
        {"more texts than the arrays", [](auto& r) { r.TextCounts->SetVal(1, 1, 2); },
         "the page record's texts do not reach the element asked for"},
        {"no text positions", [](auto& r) { r.TextPositions.reset(); }, "the page record has no text positions"},
        {"axis ranges of another shape", [](auto& r) { r.AxisRanges = std::make_unique<fenwic::CDblArr>(1, 2); },
         "the page record's axis ranges do not reach the element asked for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case, so that damage from one doesn't reach the next.
        glemmar::CImportPage r;
        FillPage(r);
        c.damage(r);
        const ImportedPageRead read = ReadImportedPage(r, 1);
        // The page must be absent even when the damage lies deep inside it, after other parts were
        // already read.
        EXPECT_FALSE(read.page.has_value());
        EXPECT_EQ(read.reason, c.reason);
    }
}

TEST(PageImport, APageCountPastThePageNamesIsRefusedBeforeAnyPageIsRead) {
    glemmar::CImportPage r;
    FillPage(r);
    // The arrays still hold one page; just the claim changes.
    r.PageCount = 2;
    EXPECT_EQ(CheckImportedPages(r), "The page record's PageCount is 2, more than its PageNames hold.");
    // ReadImportedPage doesn't depend on CheckImportedPages having been called: its first access
    // to the names refuses a page number past them.
    EXPECT_EQ(ReadImportedPage(r, 2).reason, "the page record's page names do not reach the element asked for");
    r.PageNames.reset();
    r.PageCount = 1;
    // Missing names get the same message as names that are too few.
    EXPECT_EQ(CheckImportedPages(r), "The page record's PageCount is 1, more than its PageNames hold.");
}

}  // namespace
}  // namespace trevik
