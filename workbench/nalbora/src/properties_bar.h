// The "Properties" bar of a band window: the method, what to compute or
// show, the run buttons and the optional copy of the engine's output.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "nalbora/path_tasks.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace nalbora {

namespace setup {
struct BZoneTable;
}

class CComputeEnergyDlg;
class CComputeFatDlg;
class CComputeScfDlg;
class CMethodWindows;
class CComputeFrsDlg;
class CVisualizeResultDlg;
class CComputePlainDlg;
class TBandsSession;

class CPropertiesBar : public QWidget {
    Q_OBJECT
public:
    CPropertiesBar(TBandsSession& session, QWidget* dialog_parent, QWidget* parent = nullptr);
    ~CPropertiesBar() override;

    // Fills the lists and the output file name (temporary directory + case
    // name + ".out"); selects "Make Self-Consistency".
    void Initialise();
    void EnableRunControls(bool enable);
    // Shows the result dialog of a property (hidden dialogs are shown and
    // brought to the top).
    void ShowResultDialog(const QString& property);
    CVisualizeResultDlg* ResultDialog(const QString& property) const;
    // Mirrors the session's list of computed properties.
    void RefreshProperties();

    QComboBox* method_list() const { return method_; }
    QListWidget* find_list() const { return find_; }
    QListWidget* visualize_list() const { return visualize_; }
    QRadioButton* make_scf() const { return make_scf_; }
    QRadioButton* find_property() const { return find_property_; }
    QRadioButton* visualize_property() const { return visualize_property_; }
    QPushButton* compute_button() const { return compute_; }
    QPushButton* terminate_button() const { return terminate_; }
    QPushButton* suspend_button() const { return suspend_; }
    QPushButton* resume_button() const { return resume_; }
    QPushButton* prepare_button() const { return prepare_; }
    QCheckBox* log_output() const { return log_; }
    QLineEdit* output_file() const { return file_; }

    void OnCompute();
    // Shows the options of the chosen calculation.
    void OnPrepare();
    // The options dialog of a Find position; position 11, which the list
    // does not reach, is the susceptibility's.
    CComputeEnergyDlg* ComputeDialog(int find_row) const;
    // The susceptibility dialog shows the set-up's q-points; its "Generate
    // all allowed q-points" runs the engine's q-point task.
    void SetQPointTable(setup::BZoneTable& points);
    void RefreshQPoints();
    CComputeFatDlg* FatDialog() const { return fat_options_.get(); }
    // The path the fat-band options start from when the task has none (the
    // lattice's usual path).
    std::function<std::vector<PathPoint>()> default_path;
    CComputeFrsDlg* FrsDialog() const { return frs_options_.get(); }
    CComputeScfDlg* ScfDialog() const { return scf_options_.get(); }
    // The dialog of a Find position whose task takes no options, else null.
    CComputePlainDlg* PlainDialog(int find_row) const;
    CMethodWindows* MethodWindows() const { return method_windows_.get(); }
    QPushButton* settings_button() const { return settings_; }
    QPushButton* all_options_button() const { return all_options_; }
    void OnVisualize();
    void OnRemove();

private:
    void OnSelChangeMethod();
    void OnChoice();
    void OnLogOutput();

    TBandsSession& session_;
    QComboBox* method_;
    QTextEdit* explanation_;
    QRadioButton* make_scf_;
    QRadioButton* find_property_;
    QRadioButton* visualize_property_;
    QListWidget* find_;
    QListWidget* visualize_;
    QPushButton* prepare_;
    QPushButton* compute_;
    QPushButton* suspend_;
    QPushButton* resume_;
    QPushButton* terminate_;
    QPushButton* show_;
    QPushButton* remove_;
    QCheckBox* log_;
    QLineEdit* file_;
    std::map<QString, std::unique_ptr<CVisualizeResultDlg>> results_;
    std::map<int, std::unique_ptr<CComputeEnergyDlg>> options_;
    std::unique_ptr<CComputeFatDlg> fat_options_;
    std::unique_ptr<CComputeFrsDlg> frs_options_;
    std::unique_ptr<CComputeScfDlg> scf_options_;
    std::map<int, std::unique_ptr<CComputePlainDlg>> plain_options_;
    std::unique_ptr<CMethodWindows> method_windows_;
    QPushButton* settings_;
    QPushButton* all_options_;
};

}  // namespace nalbora
