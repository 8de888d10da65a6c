// The hand-over record of 3D scenes (CImportScene) as the scene workbench
// receives it, made from the input bytes: the first six bytes choose the
// counts the record is allocated for (one or two scenes, up to two graphs,
// layers, items and axes, up to three other objects), and the rest fills the record's
// arrays in their order, element by element in archive form (texts as
// string records, counts and flags as int32, numbers as doubles), as far
// as the bytes go; the counts the record carries come from the bytes too.
// Every scene of the record is then imported into a scene editor.  A record
// it cannot take leaves objects out with a message, never a crash.  The
// seed (written into SORVANE_FUZZ_SEEDS when that is set) hands over one
// scene with a polygon, a line strip and a quadric.
#include "glemmar/import_objects.h"
#include "platform/archive.h"
#include "scene_support.h"

#include <cstdlib>
#include <vector>

namespace {

// Calls `act` on every array of the record, binding first, in record order.
template <class Act>
void each_array(glemmar::CImportScene& r, Act&& act) {
    const auto every = [&](auto&... fields) { (act(fields), ...); };
    every(r.XBound, r.YBound, r.ZBound, r.TableName, r.XColumn, r.YColumn, r.ZColumn, r.SceneNames,
          r.SceneBackground, r.SceneExtent, r.ObjectCounts, r.ObjectNames, r.ObjectKinds, r.ObjectScales,
          r.ObjectTimeScales, r.ObjectPositions, r.ObjectTimeShifts, r.ObjectRotations, r.ObjectTimeRotations,
          r.ObjectColors, r.ObjectTimeColors, r.ObjectShadow, r.ObjectShadowColors, r.ObjectTextureSwitch,
          r.ObjectTextureFile, r.ObjectTextureMapping, r.ObjectSceneFiles, r.GraphCounts, r.GraphNames,
          r.GraphKinds, r.GraphSizes, r.GraphTimeFactors, r.GraphPositions, r.GraphTimeShifts, r.GraphAngles,
          r.GraphTimeAngles, r.LayerCounts3D, r.LayerNames3D, r.LayerSystems, r.AxisCounts3D, r.AxisNames3D,
          r.AxisRoles3D, r.AxisPlacements3D, r.AxisCoordinates3D, r.AxisColor3D, r.AxisShadow3D,
          r.AxisShadowColor3D, r.AxisFlags3D, r.AxisRanges3D, r.ItemCounts, r.ItemNames, r.ItemKinds, r.ItemAxes,
          r.ItemLevels, r.ItemBaseColor, r.ItemShadow, r.ItemSecondColor, r.ItemTextureSwitch, r.ItemTextureFile,
          r.ItemTextureMapping, r.ColorMapSwitch, r.ColorMap, r.ColorMapRange, r.MarkerSwitch, r.MarkerFile,
          r.MarkerColorMode, r.MarkerColor, r.MarkerSizeMode, r.MarkerSize, r.VectorSwitch, r.VectorFile,
          r.VectorColorMode, r.VectorColor, r.VectorSizeMode, r.VectorDirectionMode, r.VectorSize, r.ItemShading);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        glemmar::CImportScene r;
        r.AllocateImportData(1, 0, 0, 0, 0, 3);
        r.SceneNames->SetVal(1, "Scene 1");
        r.ObjectCounts->SetVal(1, 3);
        const char* kinds[] = {"POLYGON", "LINESTRIP", "QUADRIC"};
        for (int i = 1; i <= 3; ++i) {
            r.ObjectKinds->SetVal(i, 1, kinds[i - 1]);
            r.ObjectNames->SetVal(i, 1, std::string("Object ") + std::to_string(i));
            for (int k = 1; k <= 3; ++k) r.ObjectScales->SetVal(k, i, 1, "1.0");
            for (int k = 1; k <= 4; ++k) r.ObjectColors->SetVal(k, i, 1, "0.5");
            r.ObjectShadow->SetVal(i, 1, "DEFAULT");
        }
        platform::Archive out = platform::Archive::storing();
        each_array(r, [&](auto& field) {
            if (field) field->Store(out);
        });
        std::vector<std::uint8_t> bytes = {0, 0, 0, 0, 0, 3};
        bytes.insert(bytes.end(), out.bytes().begin(), out.bytes().end());
        std::ofstream(std::filesystem::path(seeds) / "three_objects.rec", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    fuzzing::SceneBench& bench = fuzzing::scene_bench();
    glemmar::CImportScene r;
    r.AllocateImportData(1 + data[0] % 2, data[1] % 3, data[2] % 3, data[3] % 3, data[4] % 3, data[5] % 4);
    platform::Archive in = platform::Archive::loading(std::vector<std::uint8_t>(data + 6, data + size));
    try {
        each_array(r, [&](auto& field) {
            if (field) field->Load(in);
        });
    } catch (const platform::ArchiveError&) {
        // The bytes ended: the rest keeps what the allocation gave it.
    }
    r.SceneCount = static_cast<int>(r.SceneNames->GetSize());
    auto editor = bench.editor();
    for (int s = 1; s <= r.SceneCount; ++s) editor->ImportScene(r, s);
    return 0;
}
