// The scene workbench's binary records: the input is taken as a scene-object
// file (".scn") read into a nested scene object, as the scene editor's
// window record of a project block, and as the data tables of the
// workbench's project block.  A record it cannot take is refused with
// ArchiveError or a message and leaves the scene as it was.  The seeds
// (written into SORVANE_FUZZ_SEEDS when that is set) are a scene file of
// two objects, the editor's record of the same scene and a block of one
// data table.
#include "platform/archive.h"
#include "scene_support.h"
#include "trevik/project_block.h"
#include "trevik/scenes/object_kinds.h"

#include <cstdlib>
#include <vector>

namespace {

using namespace trevik;

void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

CSceneWnd* nested_scene(CSceneCtrl& editor) {
    if (editor.AddObject(kSceneKind, {10, 10, 60, 60}, "", 0) == 0) return nullptr;
    return dynamic_cast<CSceneWnd*>(editor.Object(editor.Count()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::SceneBench& bench = fuzzing::scene_bench();
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        const std::filesystem::path dir = seeds;
        auto scene = bench.editor();
        scene->AddObject(kPolygonKind, {0, 0, 10, 10}, "one", 0);
        scene->AddObject(kLineStripKind, {20, 20, 80, 60}, "two", 0);
        scene->AddObject(kLightKind, {0, 0, 10, 10}, "", 0);
        scene->WriteSceneFile((dir / "two.scn").string());
        platform::Archive block = platform::Archive::storing();
        scene->Store(block);
        write_bytes(dir / "editor.rec", block.bytes());
        platform::Archive tables = platform::Archive::storing();
        tables << std::int32_t{1};
        DataTable table(ColumnNaming::by_role, 3);
        table.AppendColumn(1);
        table.AppendColumn(2);
        WriteDataTable(tables, "Table 1", WindowPlacement{}, table);
        tables << std::int32_t{1};
        write_bytes(dir / "tables.rec", tables.bytes());
        platform::Archive digested = platform::Archive::storing();
        digested << std::int32_t{1};
        WriteDataTable(digested, "Table 1", WindowPlacement{}, table, BlockForm::digested);
        digested << std::int32_t{1};
        write_bytes(dir / "tables-digested.rec", digested.bytes());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::SceneBench& bench = fuzzing::scene_bench();
    const std::vector<std::uint8_t> bytes(data, data + size);
    {
        auto editor = bench.editor();
        const std::string path = bench.user_scene("case.scn");
        fuzzing::write_input("case.scn", data, size);
        std::filesystem::copy_file(fuzzing::work_dir() / "case.scn", path,
                                   std::filesystem::copy_options::overwrite_existing);
        if (CSceneWnd* nested = nested_scene(*editor)) nested->ReadSceneFile(path);
    }
    {
        auto editor = bench.editor();
        platform::Archive in = platform::Archive::loading(bytes);
        try {
            editor->Load(in);
        } catch (const platform::ArchiveError&) {
        }
    }
    for (const BlockForm form : {BlockForm::plain, BlockForm::digested}) {
        platform::Archive in = platform::Archive::loading(bytes);
        try {
            ReadDataTables(in, form);
        } catch (const platform::ArchiveError&) {
        }
    }
    return 0;
}
