/*
 * Puts bars, tables and a script view around one shared setup_ and offers file calls that return 1
 * or 0. A read or write goes to the setup:: function of the same name, then through shown(), which
 * reports the result. Reads also refresh the widgets, since they work on setup_ behind the
 * widgets' backs; writes don't.
 */
#include "setup/widgets/tbands_ctrl.h"

#include "setup/setup_files.h"
#include "setup/widgets/table_views.h"
#include "setup/widgets/setup_bars.h"

#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace nalbora::setup {

CTBandsCtrl::CTBandsCtrl(std::filesystem::path atomic_dir, QWidget* parent)
    : QWidget(parent), atomic_dir_(std::move(atomic_dir)) {
    // The widgets are made without a parent; adding them to a tab widget, splitter or layout gives
    // them one, and with it an owner that deletes them.
    bar_tabs = new QTabWidget;
    atoms_bar = new CAtomsBar(setup_);
    hoppings_bar = new CHoppingsBar(setup_);
    hubbards_bar = new CHubbardsBar(setup_);
    bar_tabs->addTab(atoms_bar, "Atoms");
    bar_tabs->addTab(hoppings_bar, "Hoppings");
    bar_tabs->addTab(hubbards_bar, "Correlations");
    atoms_view = MakeAtomsTableView(setup_.atoms);
    hoppings_view = new HoppingsTableView(setup_.hoppings);
    script_view = new QPlainTextEdit;
    script_view->setReadOnly(true);
    auto* tables = new QTabWidget;
    tables->addTab(atoms_view, "Atoms");
    tables->addTab(hoppings_view, "Hoppings");
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(tables);
    split->addWidget(script_view);
    // ShowSection leaves the lines of the asked section in script_.shown. The text is then
    // replaced as a whole, so nothing of the section shown before remains.
    hubbards_bar->on_show_section = [this](const std::string& key) {
        ShowSection(setup_.correlations.window_lines, key, script_);
        QStringList lines;
        for (const auto& line : script_.shown) lines << QString::fromStdString(line);
        script_view->setPlainText(lines.join('\n'));
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar_tabs);
    // Stretch 1 against the bars' 0 gives the tables and the script the spare height.
    layout->addWidget(split, 1);
}

CTBandsCtrl::~CTBandsCtrl() = default;

void CTBandsCtrl::refresh() {
    atoms_bar->refresh();
    hoppings_bar->refresh();
    hubbards_bar->refresh();
    atoms_view->refresh();
    hoppings_view->refresh();
}

// The refresh does not depend on ok: after a failed read the widgets still have to show whatever
// setup_ now holds.
int CTBandsCtrl::shown(const FileResult& result, bool refresh_after) {
    const bool ok = ShowResult(result, platform::CurrentPrompt());
    if (refresh_after) refresh();
    return ok ? 1 : 0;
}

// The setup:: qualifier is needed in these wrappers, as the bare name would find the member
// function itself. For the int flags, any value but 0 means true.
int CTBandsCtrl::WriteIniFile(const path& file, int trace, int sphere_query) {
    return shown(setup::WriteIniFile(setup_, file, trace != 0, sphere_query != 0), false);
}
int CTBandsCtrl::WriteStrFile(const path& file) { return shown(setup::WriteStrFile(setup_, file), false); }
int CTBandsCtrl::WriteHopFile(const path& file, int task) { return shown(setup::WriteHopFile(setup_, file, task), false); }
int CTBandsCtrl::WriteHubFile(const path& file, int task) { return shown(setup::WriteHubFile(setup_, file, task), false); }
int CTBandsCtrl::WritePntFile(const path& file) { return shown(setup::WritePntFile(setup_, file), false); }
// Unlike the other reads, this one also needs the directory given to the constructor.
int CTBandsCtrl::ReadIniFile(const path& file) { return shown(setup::ReadIniFile(setup_, file, atomic_dir_), true); }
int CTBandsCtrl::ReadStrFile(const path& file) { return shown(setup::ReadStrFile(setup_, file), true); }
int CTBandsCtrl::ReadHopFile(const path& file) { return shown(setup::ReadHopFile(setup_, file), true); }
int CTBandsCtrl::ReadHubFile(const path& file) { return shown(setup::ReadHubFile(setup_, file), true); }
int CTBandsCtrl::ReadPntFile(const path& file) { return shown(setup::ReadPntFile(setup_, file), true); }

// The check's own int is returned as it is, without shown() and without a refresh.
int CTBandsCtrl::CheckScfConsistency(const path& file, const DensityReader& read) {
    return setup::CheckScfConsistency(setup_, file, read, platform::CurrentPrompt());
}

}  // namespace nalbora::setup
