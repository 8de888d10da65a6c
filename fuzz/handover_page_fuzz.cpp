// The hand-over record of plot pages (CImportPage) as the scene workbench
// receives it, made from the input bytes: the first six bytes choose the
// counts the record is allocated for (one or two pages, up to two graphs,
// layers and curves, up to three axes and two texts), then come PageCount
// and PageLayout as int32 and the record's arrays in their order in
// archive form (each array with its own bounds), as far as the bytes go.
// The two arrays of complex numbers (axis ends, text positions) have no
// archive form: an int32 in their place keeps them as allocated (1), drops
// them (0) or puts a one-element array there (any other value).
// Every page is then read and checked as the receiver does before any
// window is made: a page it cannot take is refused with a reason, never a
// crash, and a page read holds no more than the record's limits allow.
// The seed (written into SORVANE_FUZZ_SEEDS when that is set) hands over a
// page of one graph with two axes, two curves and a text.
#include "glemmar/import_objects.h"
#include "platform/archive.h"
#include "trevik/pages/page_import.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Calls `act` on every array of the record, binding first, in record order.
template <class Act>
void each_array(glemmar::CImportPage& r, Act&& act) {
    const auto every = [&](auto&... fields) { (act(fields), ...); };
    every(r.XBound, r.YBound, r.ZBound, r.TableName, r.XColumn, r.YColumn, r.ZColumn, r.PageNames, r.GraphCounts,
          r.RegionKinds, r.RegionNames, r.LayerCounts, r.LayerKinds, r.LayerNames, r.AxisCounts, r.AxisRoles,
          r.AxisSystems, r.AxisRanges, r.AxisTitles, r.AxisGraduated, r.AxisPenStyles, r.AxisColors,
          r.AxisPlacements, r.AxisMarkerFlags, r.AxisEnds, r.CurveCounts, r.CurveNames, r.CurveLineTypes,
          r.CurveLineStyles, r.CurveColors, r.CurveSymbols, r.ErrorBarTypes, r.ErrorBarScales,
          r.ErrorBarAreaFilled, r.CurveFillColors, r.CurveLimited, r.TextCounts, r.Texts, r.TextAngles,
          r.TextSizes, r.TextColors, r.TextFonts, r.TextPositions);
}

void store(platform::Archive& out, const glemmar::Field<fenwic::CCmpArr>&) { out << std::int32_t{1}; }
template <class A>
void store(platform::Archive& out, const glemmar::Field<A>& field) {
    field->Store(out);
}

void load(platform::Archive& in, glemmar::Field<fenwic::CCmpArr>& field) {
    const std::int32_t mode = in.read_int32();
    if (mode == 0) field.reset();
    else if (mode != 1) field = std::make_unique<fenwic::CCmpArr>(1);
}
template <class A>
void load(platform::Archive& in, glemmar::Field<A>& field) {
    field->Load(in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        glemmar::CImportPage r;
        r.AllocateImportData(1, 1, 1, 2, 2, 1);
        r.PageNames->SetVal(1, "Bands");
        r.GraphCounts->SetVal(1, 1);
        r.RegionKinds->SetVal(1, 1, 1);
        r.RegionNames->SetVal(1, 1, "Bands 01");
        r.LayerCounts->SetVal(1, 1, 1);
        r.LayerKinds->SetVal(1, 1, 1, 1);
        r.AxisCounts->SetVal(1, 1, 1, 2);
        for (int e = 1; e <= 2; ++e) {
            r.AxisRoles->SetVal(e, 1, 1, 1, e);
            r.AxisSystems->SetVal(e, 1, 1, 1, 1);
            r.AxisTitles->SetVal(e, 1, 1, 1, e == 1 ? "k" : "E");
            r.AxisRanges->SetVal(2, e, 1, 1, 1, 1.0);
            r.AxisEnds->SetVal(2, e, 1, 1, 1, fenwic::CCmpVal(100.0 * (2 - e), 100.0 * (e - 1)));
        }
        r.CurveCounts->SetVal(1, 1, 1, 2);
        for (int k = 1; k <= 2; ++k) {
            r.CurveNames->SetVal(k, 1, 1, 1, "band " + std::to_string(k));
            r.XBound->SetVal(k, 1, 1, 1, 1);
            r.XColumn->SetVal(k, 1, 1, 1, "Bands::k");
        }
        r.TextCounts->SetVal(1, 1, 1);
        r.Texts->SetVal(1, 1, 1, "G");
        r.TextPositions->SetVal(1, 1, 1, fenwic::CCmpVal(40.0, 105.0));
        platform::Archive out = platform::Archive::storing();
        out << static_cast<std::int32_t>(r.PageCount) << static_cast<std::int32_t>(r.PageLayout);
        each_array(r, [&](auto& field) { store(out, field); });
        std::vector<std::uint8_t> bytes = {0, 1, 1, 2, 2, 1};
        bytes.insert(bytes.end(), out.bytes().begin(), out.bytes().end());
        std::ofstream(std::filesystem::path(seeds) / "one_graph.rec", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    glemmar::CImportPage r;
    r.AllocateImportData(1 + data[0] % 2, data[1] % 3, data[2] % 3, data[3] % 3, data[4] % 4, data[5] % 3);
    platform::Archive in = platform::Archive::loading(std::vector<std::uint8_t>(data + 6, data + size));
    try {
        std::int32_t pages = 0, layout = 0;
        in >> pages >> layout;
        r.PageCount = pages;
        r.PageLayout = layout;
        each_array(r, [&](auto& field) { load(in, field); });
    } catch (const platform::ArchiveError&) {
        // The bytes ended: the rest keeps what the allocation gave it.
    }
    const bool pages_named = trevik::CheckImportedPages(r).empty();
    const int last = pages_named ? std::min(r.PageCount, 4) : 1;
    for (int p = 1; p <= last; ++p) {
        const trevik::ImportedPageRead read = trevik::ReadImportedPage(r, p);
        if (!read.page) {
            if (read.reason.empty()) std::abort();  // refused without a reason
            continue;
        }
        if (read.page->graphs.size() > static_cast<std::size_t>(trevik::kMaxImportedGraphs)) std::abort();
        for (const trevik::ImportedGraph& graph : read.page->graphs)
            for (const trevik::ImportedLayer& layer : graph.layers)
                if (layer.axes.size() < 2 || layer.axes.size() > static_cast<std::size_t>(trevik::kMaxImportedAxes))
                    std::abort();
    }
    return 0;
}
