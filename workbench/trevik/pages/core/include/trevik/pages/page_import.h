#pragma once
// A plot page handed over by another workbench (the CImportPage record),
// read and checked whole before any window is made: every count it carries
// is checked against its limits and every element read is checked against
// the arrays it comes from.  The page editor then builds its regions from
// the record read here; the curves' column bindings are read from the
// hand-over record itself when the curves are made.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fenwic/arrays.h"

namespace glemmar {
class CImportPage;
}

namespace trevik {

// The most graphs per page, layers per graph and axes per layer a page may
// carry, and the most curves per layer.
inline constexpr int kMaxImportedGraphs = 1000;
inline constexpr int kMaxImportedLayers = 1000;
inline constexpr int kMaxImportedAxes = 1000;
inline constexpr int kMaxImportedCurves = 100000;

// Fields the sender may leave out are empty then: the receiver keeps its
// own default.
struct ImportedAxis {
    int role = 0, system = 0;
    std::string title;
    std::optional<int> graduated;
    std::optional<int> pen_style;
    std::optional<std::uint32_t> color;
    double from = 0.0, to = 0.0;
    fenwic::CCmpVal start{}, end{};  // (0, 0) when left out
    std::optional<int> placement;
    std::optional<int> marker_flag;
};

struct ImportedCurve {
    int index = 0;  // the curve's position in the record (for its binding)
    std::string name;
    std::optional<int> line_type, line_style;
    std::optional<std::uint32_t> color;
    std::optional<int> symbol, error_bar_type;
    std::optional<double> error_bar_scale;
    std::optional<int> error_band_filled;
    std::optional<std::uint32_t> fill_color;
    std::optional<bool> limited;
};

struct ImportedLayer {
    int kind = 1;  // 1 cartesian, 2 polar
    std::string name;
    std::vector<ImportedAxis> axes;
    std::vector<ImportedCurve> curves;
};

struct ImportedText {
    std::string text;
    double angle = 0.0;
    double size = 12.0;
    std::uint32_t color = 0;
    std::string font;
    fenwic::CCmpVal position{};  // percent of the graph region
};

struct ImportedGraph {
    int kind = 0;  // the region kind
    std::string name;
    std::vector<ImportedLayer> layers;  // graphs (cartesian and polar) only
    std::vector<ImportedText> texts;
};

struct ImportedPage {
    std::string name;
    int layout = 1;
    std::vector<ImportedGraph> graphs;
};

// Where a received graph sits in its hand-over record: its curves read
// their column bindings from there.
struct ImportedSource {
    const glemmar::CImportPage& record;
    int page, graph;
};

struct ImportedPageRead {
    std::optional<ImportedPage> page;
    std::string reason;  // why the page cannot be received, when `page` is empty
};

// Why none of the record's pages can be received (its PageCount runs past
// its PageNames); empty when the pages can be read one by one.
std::string CheckImportedPages(const glemmar::CImportPage& record);

// Reads page `p` (1 .. PageCount) of the record.
ImportedPageRead ReadImportedPage(const glemmar::CImportPage& record, int p);

}  // namespace trevik
