// The scene workbench's text files: the input is read as a time-function
// file (".tim") into thirteen functions, as a polygon file (".pol"), as a
// line-strip file (".lin"), and as an ASCII table, counted and imported
// with and without its header records.  A file it cannot take is a message
// or an error text, never a crash.  The seeds are the workbench's shipped
// scene data.
#include "scene_support.h"
#include "trevik/ascii_table.h"
#include "trevik/objects/line_strip_file.h"
#include "trevik/objects/polygon_file.h"
#include "trevik/scenes/time_file.h"
#include "trevik/scenes/time_fun.h"

#include "platform/file_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::scene_bench();
    const std::string path = fuzzing::write_input("case.txt", data, size);
    {
        std::array<trevik::CTimeFun, trevik::kTimeFileLines> functions;
        trevik::TimeFileFunctions pointers{};
        for (std::size_t k = 0; k < functions.size(); ++k) pointers[k] = &functions[k];
        trevik::ReadTimeFile(path, pointers);
        for (trevik::CTimeFun& f : functions) f.Evaluate(0.5);
    }
    {
        trevik::PolygonData polygon;
        trevik::ReadPolygonFile(path, polygon);
    }
    {
        trevik::LineStripData strip;
        trevik::ReadLineStripFile(path, strip);
    }
    try {
        trevik::CountAsciiRows(path);
        trevik::ImportAsciiTable(path, {});
        trevik::AsciiImportSettings headed;
        headed.read_size = headed.read_counts = headed.read_titles = headed.read_roles = true;
        headed.argument_count = 2;
        trevik::ImportAsciiTable(path, headed);
    } catch (const platform::FileError&) {
    }
    return 0;
}
