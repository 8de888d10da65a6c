// The hand-over record of a data table (CImportData) as the scene workbench
// receives it, made from the input bytes: the first two bytes choose the
// rows (none to six) and columns (none to four) the record is allocated
// for, then come the name, LastRow and ColumnCount the record carries and
// its arrays in their order, in archive form, as far as the bytes go.  The
// record is then received into a data table: one it cannot take is refused
// with a message and leaves the table as it was, never a crash.  The seed
// (written into SORVANE_FUZZ_SEEDS when that is set) hands over a table of
// three rows, an argument and a function column.
#include "glemmar/import_objects.h"
#include "platform/archive.h"
#include "trevik/data_import.h"
#include "trevik/data_table.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

template <class Act>
void each_array(glemmar::CImportData& r, Act&& act) {
    act(r.ColumnFlags);
    act(r.ColumnKinds);
    act(r.ColumnTitles);
    act(r.Cells);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        glemmar::CImportData r;
        r.AllocateImportData(2, 2);
        r.Name = "Bands";
        const char* titles[] = {"k", "E"};
        for (int c = 1; c <= 2; ++c) {
            r.ColumnKinds->SetVal(c, c == 1 ? trevik::kRoleArgument : trevik::kRoleFunction);
            r.ColumnTitles->SetVal(c, titles[c - 1]);
            for (int row = 0; row <= 2; ++row) r.Cells->SetVal(row, c, std::to_string(0.25 * row * c));
        }
        platform::Archive out = platform::Archive::storing();
        out << r.Name << static_cast<std::int32_t>(r.LastRow) << static_cast<std::int32_t>(r.ColumnCount);
        each_array(r, [&](auto& field) { field->Store(out); });
        std::vector<std::uint8_t> bytes = {3, 2};
        bytes.insert(bytes.end(), out.bytes().begin(), out.bytes().end());
        std::ofstream(std::filesystem::path(seeds) / "three_rows.rec", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    glemmar::CImportData r;
    r.AllocateImportData(data[0] % 8 - 1, data[1] % 5);
    platform::Archive in = platform::Archive::loading(std::vector<std::uint8_t>(data + 2, data + size));
    try {
        std::int32_t last_row = 0, column_count = 0;
        in >> r.Name >> last_row >> column_count;
        r.LastRow = last_row;
        r.ColumnCount = column_count;
        each_array(r, [&](auto& field) { field->Load(in); });
    } catch (const platform::ArchiveError&) {
        // The bytes ended: the rest keeps what the allocation gave it.
    }
    trevik::DataTable table;
    table.AppendColumn(trevik::kRoleArgument);
    const int columns_before = table.column_count();
    if (!trevik::ImportData(table, r).empty() && table.column_count() != columns_before) std::abort();
    return 0;
}
