/*
 * Describes the band window to the shared database dialog: its texts, its file extensions and two
 * callbacks that store and load through the window's session.
 */
#include "database_dlg.h"

#include "band_window.h"

namespace nalbora {

namespace {

// The callbacks hold a reference to the window, so it must still exist whenever one of them is
// called.
wbshared::DatabaseWindow band_window(CTBandsFrm& window) {
    wbshared::DatabaseWindow w;
    w.object_name = QStringLiteral("CDatabaseNlbDlg");
    w.window_label = QObject::tr("Current Bands Window:");
    w.title = window.GetTitle();
    w.store = [&window](const std::filesystem::path& folder, const std::string& item) {
        return window.session().StoreSetup(folder, item);
    };
    w.load = [&window](std::vector<std::filesystem::path> files) { return window.session().LoadSetup(std::move(files)); };
    w.setup_extension = ".ini";
    w.other_extension = ".mdl";
    return w;
}

}  // namespace

CDatabaseNlbDlg::CDatabaseNlbDlg(CTBandsFrm& window, const wbshared::SetupDatabase& database)
    : wbshared::CDatabaseDlg(&window, database, band_window(window)) {}

}  // namespace nalbora
