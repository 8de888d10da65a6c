/*
 * Turns one page of a received record into an ImportedPage, or into a reason why it is refused.
 * ReadImportedPage walks from graphs to layers to axes and curves, and each reader fetches its
 * elements through Value or Optional. A problem is thrown as Refused from any depth and caught
 * once at the top, so the readers pass no error codes. Counts and element indices start from the
 * record's own claims, and indices begin at 1.
 */
#include "trevik/pages/page_import.h"

#include <stdexcept>

#include "glemmar/import_objects.h"
#include "trevik/pages/region_kinds.h"

namespace trevik {

namespace {

// Carries the reason up to ReadImportedPage. Its own type keeps other runtime errors from being
// reported as a damaged record.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An element of a field the record must carry.
template <class A, class... I>
auto Value(const glemmar::Field<A>& field, const char* name, I... index) {
    if (!field) throw Refused(std::string("the page record has no ") + name);
    // The array's own bounds check finds a count that runs past the data. The exception is
    // translated here because ReadImportedPage catches Refused and would let out_of_range through.
    try {
        return field->GetVal(index...);
    } catch (const std::out_of_range&) {
        throw Refused(std::string("the page record's ") + name + " do not reach the element asked for");
    }
}

// An element of a field the sender may leave out.
template <class A, class... I>
auto Optional(const glemmar::Field<A>& field, const char* name, I... index)
    -> std::optional<decltype(field->GetVal(index...))> {
    // Leaving out the whole field is allowed, but a field that is present and too short is still
    // refused by Value.
    if (!field) return std::nullopt;
    return Value(field, name, index...);
}

// Returns n so that a count can be checked where it is read, before a loop uses it. Both 0 and
// most are accepted.
int Count(int n, int most, const std::string& what, const char* of) {
    if (n < 0 || n > most) throw Refused(what + " claims " + std::to_string(n) + " " + of);
    return n;
}

// Reads axis e of layer l, graph g, page p. The layer kind must already be checked, because any
// kind other than 1 is treated as polar here.
ImportedAxis ReadAxis(const glemmar::CImportPage& r, int e, int l, int g, int p, int layer_kind,
                      const std::string& where) {
    ImportedAxis a;
    a.role = Value(r.AxisRoles, "axis roles", e, l, g, p);
    a.system = Value(r.AxisSystems, "axis systems", e, l, g, p);
    const bool cartesian = layer_kind == 1;
    // Axis 1 must have role 1 and axis 2 role 2; later axes may have any role from 1 to 3. A
    // cartesian layer accepts just system 1. A polar layer needs system 2 on axis 1 and system 3
    // on axis 2, and takes either on later axes.
    const bool fits = (a.role >= 1 && a.role <= 3) && (cartesian ? a.system == 1 : (a.system == 2 || a.system == 3)) &&
                      (e != 1 || (a.role == 1 && a.system == (cartesian ? 1 : 2))) &&
                      (e != 2 || (a.role == 2 && a.system == (cartesian ? 1 : 3)));
    if (!fits)
        throw Refused("axis " + std::to_string(e) + " of " + where + " has role " + std::to_string(a.role) +
                      " and system " + std::to_string(a.system) + ", which the layer cannot use there");
    a.title = Value(r.AxisTitles, "axis titles", e, l, g, p);
    a.graduated = Optional(r.AxisGraduated, "axis graduations", e, l, g, p);
    a.pen_style = Optional(r.AxisPenStyles, "axis pen styles", e, l, g, p);
    a.color = Optional(r.AxisColors, "axis colours", e, l, g, p);
    // The extra first index picks the end of the range: 1 is from, 2 is to. AxisEnds below uses
    // the same scheme.
    a.from = Value(r.AxisRanges, "axis ranges", 1, e, l, g, p);
    a.to = Value(r.AxisRanges, "axis ranges", 2, e, l, g, p);
    // Missing ends become default values rather than staying empty, so a reader of the result
    // can't tell them from ends that were sent with those values.
    a.start = Optional(r.AxisEnds, "axis ends", 1, e, l, g, p).value_or(fenwic::CCmpVal{});
    a.end = Optional(r.AxisEnds, "axis ends", 2, e, l, g, p).value_or(fenwic::CCmpVal{});
    a.placement = Optional(r.AxisPlacements, "axis placements", e, l, g, p);
    a.marker_flag = Optional(r.AxisMarkerFlags, "axis marker flags", e, l, g, p);
    return a;
}

// Just the name is required. Other missing fields stay empty, which leaves the choice of a default
// to the user of the curve.
ImportedCurve ReadCurve(const glemmar::CImportPage& r, int k, int l, int g, int p) {
    ImportedCurve c;
    c.index = k;
    c.name = Value(r.CurveNames, "curve names", k, l, g, p);
    c.line_type = Optional(r.CurveLineTypes, "curve line types", k, l, g, p);
    c.line_style = Optional(r.CurveLineStyles, "curve line styles", k, l, g, p);
    c.color = Optional(r.CurveColors, "curve colours", k, l, g, p);
    c.symbol = Optional(r.CurveSymbols, "curve symbols", k, l, g, p);
    c.error_bar_type = Optional(r.ErrorBarTypes, "error bar types", k, l, g, p);
    c.error_bar_scale = Optional(r.ErrorBarScales, "error bar scales", k, l, g, p);
    c.error_band_filled = Optional(r.ErrorBarAreaFilled, "error bar areas", k, l, g, p);
    c.fill_color = Optional(r.CurveFillColors, "curve fill colours", k, l, g, p);
    // The flag arrives as a number and becomes a bool; without the field, limited stays empty
    // rather than false.
    if (const auto limited = Optional(r.CurveLimited, "curve limits", k, l, g, p)) c.limited = *limited != 0;
    return c;
}

ImportedLayer ReadLayer(const glemmar::CImportPage& r, int l, int g, int p) {
    ImportedLayer layer;
    layer.name = Value(r.LayerNames, "layer names", l, g, p);
    layer.kind = Value(r.LayerKinds, "layer kinds", l, g, p);
    // Checked before the axes are read, since ReadAxis derives its rules from the kind.
    if (layer.kind != 1 && layer.kind != 2)
        throw Refused("layer " + std::to_string(l) + " of graph " + std::to_string(g) + " is of kind " +
                      std::to_string(layer.kind) + ", neither cartesian nor polar");
    const std::string where = "layer " + std::to_string(l) + " of graph " + std::to_string(g);
    const int axes = Value(r.AxisCounts, "axis counts", l, g, p);
    // Tested ahead of Count so that 0, 1 and negative counts get this more exact reason; Count
    // then has just the upper limit left to enforce.
    if (axes < 2)
        throw Refused(where + " has " + std::to_string(axes) + " axes; it needs an argument and a function axis");
    Count(axes, kMaxImportedAxes, where, "axes");
    for (int e = 1; e <= axes; ++e) layer.axes.push_back(ReadAxis(r, e, l, g, p, layer.kind, where));
    const int curves = Count(Value(r.CurveCounts, "curve counts", l, g, p), kMaxImportedCurves, where, "curves");
    for (int k = 1; k <= curves; ++k) layer.curves.push_back(ReadCurve(r, k, l, g, p));
    return layer;
}

// Text and position are required; a missing angle, size, colour or font gets the default given
// here.
ImportedText ReadText(const glemmar::CImportPage& r, int d, int g, int p) {
    ImportedText t;
    t.text = Value(r.Texts, "texts", d, g, p);
    t.angle = Optional(r.TextAngles, "text angles", d, g, p).value_or(0.0);
    t.size = Optional(r.TextSizes, "text sizes", d, g, p).value_or(12.0);
    t.color = Optional(r.TextColors, "text colours", d, g, p).value_or(0u);
    t.font = Optional(r.TextFonts, "text fonts", d, g, p).value_or(std::string());
    t.position = Value(r.TextPositions, "text positions", d, g, p);
    return t;
}

}  // namespace

// Returns an empty string when the page names cover PageCount, otherwise the reason. A record with
// no pages passes even without PageNames.
std::string CheckImportedPages(const glemmar::CImportPage& record) {
    if (record.PageCount <= 0) return {};
    if (!record.PageNames || !glemmar::Covers(*record.PageNames, {record.PageCount}))
        return "The page record's PageCount is " + std::to_string(record.PageCount) + ", more than its PageNames hold.";
    return {};
}

ImportedPageRead ReadImportedPage(const glemmar::CImportPage& record, int p) {
    ImportedPageRead read;
    try {
        // Built locally and moved into the result at the end, so a refusal halfway never hands out
        // a partly filled page.
        ImportedPage page;
        page.name = Value(record.PageNames, "page names", p);
        page.layout = record.PageLayout;
        const int m = Value(record.GraphCounts, "graph counts", p);
        if (m < 0 || m > kMaxImportedGraphs) throw Refused("the page claims " + std::to_string(m) + " graphs");
        for (int g = 1; g <= m; ++g) {
            ImportedGraph graph;
            graph.kind = Value(record.RegionKinds, "region kinds", g, p);
            graph.name = Value(record.RegionNames, "region names", g, p);
            // Other region kinds skip the layer arrays, so a page without graphs need not carry
            // LayerCounts at all.
            if (graph.kind == kRegionGraph || graph.kind == kRegionPolarGraph) {
                const int n = Count(Value(record.LayerCounts, "layer counts", g, p), kMaxImportedLayers,
                                    "graph " + std::to_string(g), "layers");
                for (int l = 1; l <= n; ++l) graph.layers.push_back(ReadLayer(record, l, g, p));
            }
            // A record without TextCounts is a page without texts, not a damaged one.
            const int labels = record.TextCounts ? Value(record.TextCounts, "text counts", g, p) : 0;
            for (int d = 1; d <= labels; ++d) graph.texts.push_back(ReadText(record, d, g, p));
            page.graphs.push_back(std::move(graph));
        }
        read.page = std::move(page);
    } catch (const Refused& error) {
        read.reason = error.what();
    }
    return read;
}

}  // namespace trevik
