// The table block of the frame's project file (the variables' and the
// functions' tables store one each) as CTableCtrl reads it: a block it
// cannot take is refused with ArchiveError and leaves the table as it was.
// The table lives without a window, but its library is the frame's, so a
// QApplication (offscreen) is made once.  The seed is the block of a filled
// table of three columns and a block of one column whose title and cell are
// wide strings (written into SORVANE_FUZZ_SEEDS when that is set).
#include "frame/table_buffer.h"
#include "frame/table_ctrl.h"
#include "platform/archive.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication application(*argc, *argv);
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        CTableBuffer shared;
        CTableCtrl table(nullptr, nullptr, &shared);
        table.InitializeTable();
        for (int c = 1; c <= 3; ++c) table.InsertColumn(c, 100 + c, 40 + c, "");
        for (int c = 1; c <= 3; ++c)
            for (int r = 0; r <= table.lastRow(); ++r) table.SetCellText(c, r, std::to_string(0.5 * c * r));
        platform::Archive out = platform::Archive::storing();
        table.Store(out);
        std::ofstream(std::filesystem::path(seeds) / "three_columns.tab", std::ios::binary)
            .write(reinterpret_cast<const char*>(out.bytes().data()), static_cast<std::streamsize>(out.bytes().size()));
        platform::Archive wide = platform::Archive::storing();
        wide << std::int32_t{1} << std::int32_t{0} << std::int32_t{0} << std::int32_t{1};
        const std::vector<std::uint8_t> title = {0xFF, 0xFE, 0xFF, 0x02, 0xB1, 0x03, 'x', 0};
        wide.write_bytes(title);
        wide << std::int32_t{40} << std::int32_t{101};
        const std::vector<std::uint8_t> cell = {0xFF, 0xFE, 0xFF, 0x01, 0xC5, 0x00};
        wide.write_bytes(cell);
        std::ofstream(std::filesystem::path(seeds) / "wide_strings.tab", std::ios::binary)
            .write(reinterpret_cast<const char*>(wide.bytes().data()), static_cast<std::streamsize>(wide.bytes().size()));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CTableBuffer shared;
    CTableCtrl table(nullptr, nullptr, &shared);
    table.InitializeTable();
    table.InsertColumn(1, 101, 40, "kept");
    platform::Archive in = platform::Archive::loading(std::vector<std::uint8_t>(data, data + size));
    try {
        table.Load(in);
    } catch (const platform::ArchiveError&) {
        if (table.columnCount() != 1) std::abort();  // a refused block changed the table
    }
    return 0;
}
