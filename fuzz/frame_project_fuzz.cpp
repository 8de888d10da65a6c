// The frame's own parts of a project file: the header (signature,
// configuration, plug-in list) and the list of properties dialogs that
// ends the variables block.  The input is read as a whole project file:
// the header, and when it lists no plug-ins the variables table block and
// the dialog list after it (the frame's blocks follow the header directly
// then); the input is also read as a bare dialog list.  A damaged header
// is refused with a reason, a damaged list throws ArchiveError; a record
// read back never holds more entries than the bytes could carry.  The
// table needs the frame's library, so a QApplication (offscreen) is made
// once.  Seeds: projects saved by the frame (fuzz/seeds/frame_project,
// scripts/fuzz copies them) and a list of two dialogs written here into
// SORVANE_FUZZ_SEEDS when that is set.
#include "frame/project_records.h"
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
        std::vector<StoredPropertiesDialog> dialogs(2);
        dialogs[0].variable = "Pi";
        dialogs[0].placement.normal_position = {10, 20, 310, 220};
        dialogs[1].variable = "alpha";
        dialogs[1].redraw_during_slide = true;
        platform::Archive out = platform::Archive::storing();
        WritePropertiesDialogs(out, dialogs);
        std::ofstream(std::filesystem::path(seeds) / "two_dialogs.lst", std::ios::binary)
            .write(reinterpret_cast<const char*>(out.bytes().data()), static_cast<std::streamsize>(out.bytes().size()));
    }
    return 0;
}

namespace {

constexpr std::size_t kDialogBytes = 1 + platform::ui::WINDOW_PLACEMENT_LENGTH + 8;

void ReadDialogs(platform::Archive& in, std::size_t size) {
    try {
        if (ReadPropertiesDialogs(in).size() * kDialogBytes > size) std::abort();  // more than the bytes held
    } catch (const platform::ArchiveError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    platform::Archive project = platform::Archive::loading(bytes);
    const ProjectHeaderRead read = ReadProjectHeader(project);
    if (read.status != ProjectHeaderRead::Status::read) {
        if (!read.header.libraries.empty() || !read.header.configuration.empty()) std::abort();  // half read
    } else {
        if (read.header.libraries.size() > size) std::abort();
        if (read.header.libraries.empty()) {
            CTableBuffer shared;
            CTableCtrl table(nullptr, nullptr, &shared);
            table.InitializeTable();
            try {
                table.Load(project);
                ReadDialogs(project, size);
            } catch (const platform::ArchiveError&) {
            }
        }
    }
    platform::Archive list = platform::Archive::loading(bytes);
    ReadDialogs(list, size);
    return 0;
}
