#pragma once
// The set-up control window: the set-up's bars on top (Atoms, Hoppings,
// Correlations), the atoms and hoppings tables and the correlations text
// below, and the readers and writers of the engine input files, which show
// their messages through the current prompt and refresh the window after a
// read.  The band workbench's set-up window builds on it.

#include "setup/correlations_script.h"
#include "setup/engine_files.h"
#include "setup/scf_check.h"
#include "setup/setup_model.h"

#include <QWidget>

#include <filesystem>

class QPlainTextEdit;
class QTabWidget;

namespace wbshared {
class ItemTableView;
}

namespace nalbora::setup {

class CAtomsBar;
class CHoppingsBar;
class CHubbardsBar;
class HoppingsTableView;
using wbshared::ItemTableView;

class CTBandsCtrl : public QWidget {
public:
    explicit CTBandsCtrl(std::filesystem::path atomic_dir, QWidget* parent = nullptr);
    ~CTBandsCtrl() override;

    SetupModel& setup() { return setup_; }
    // Shows the model again in every control.
    void refresh();

    // 1 when the file was written / read, else 0 after the messages.
    int WriteIniFile(const path& file, int trace = 0, int sphere_query = 0);
    int WriteStrFile(const path& file);
    int WriteHopFile(const path& file, int task);
    int WriteHubFile(const path& file, int task);
    int WritePntFile(const path& file);
    int ReadIniFile(const path& file);
    int ReadStrFile(const path& file);
    int ReadHopFile(const path& file);
    int ReadHubFile(const path& file);
    int ReadPntFile(const path& file);
    int CheckScfConsistency(const path& file, const DensityReader& read);

    QTabWidget* bar_tabs;
    CAtomsBar* atoms_bar;
    CHoppingsBar* hoppings_bar;
    CHubbardsBar* hubbards_bar;
    ItemTableView* atoms_view;
    HoppingsTableView* hoppings_view;
    QPlainTextEdit* script_view;

private:
    int shown(const FileResult& result, bool refresh_after);
    SetupModel setup_;
    std::filesystem::path atomic_dir_;
    ScriptText script_;
};

}  // namespace nalbora::setup
