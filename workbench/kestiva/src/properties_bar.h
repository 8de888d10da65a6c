// The "Properties" bar of a DMFT window: the impurity solver and its
// settings sheet, the loop settings ("SCF Options"), the two run dialogs,
// the mode (self-consistency, find or visualise a property), the run
// buttons and the list of computed properties.  The run dialogs and the
// loop pages show the same iterations and mixing values: leaving an edit (or
// clicking a radio) copies them across.  The model file takes the solver
// and symmetries, Ntau, Nsweep and the loop values from here.
#pragma once

#include <QPointer>

#include <initializer_list>
#include <utility>
#include <vector>

#include <QDialog>
#include <QWidget>

#include <array>
#include <memory>

#include "kestiva/dmft_session.h"
#include "kestiva/model_setup.h"
#include "platform/ui/property_sheet.h"
#include "wbshared/help_dialog.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace glemmar {
class CPropertyHelpSheet;
}

namespace kestiva {

class CPropertiesBar;

// Broyden or linear mixing as a pair of radios; none checked after a file
// that named neither.
struct MixingRadios {
    QRadioButton* broyden = nullptr;
    QRadioButton* linear = nullptr;
    QButtonGroup* group = nullptr;
    int scheme() const;
    void set(int scheme);
};

// A page whose values stand in its fields (the window reads them from
// there): OK and Apply refuse a field whose text does not fit, naming it,
// and Cancel puts back what the fields held at the last OK or Apply, or
// when the window or a run dialog last set them.
class CKeptPage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    using platform::ui::PropertyPage::PropertyPage;
    // Takes the fields' values as the ones Cancel puts back; `only`: just
    // these fields.
    void KeepValues(std::initializer_list<QWidget*> only = {});
    bool OnApply() override;
    void OnCancel() override;

protected:
    // After Cancel put the values back (the run dialogs show them).
    virtual void Restored() {}

private:
    std::vector<std::pair<QPointer<QLineEdit>, QString>> texts_;
    std::vector<std::pair<QPointer<QComboBox>, int>> choices_;
    std::vector<std::pair<QPointer<QAbstractButton>, bool>> checks_;
};

class CDmftConvPage : public CKeptPage {
    Q_OBJECT
public:
    explicit CDmftConvPage(CPropertiesBar& bar);
    QLineEdit *nitimw, *nitrew, *epsmdl;  // 9633, 9634, 9632
    // The iterations to both run dialogs.
    void Mirror();

protected:
    void Restored() override { Mirror(); }

private:
    CPropertiesBar& bar_;
};

class CDmftMixingPage : public CKeptPage {
    Q_OBJECT
public:
    explicit CDmftMixingPage(CPropertiesBar& bar);
    MixingRadios radios;          // 9642, 9646
    QLineEdit *mixing, *nbroy;    // 9643, 9444
    QComboBox* mixfun;            // 9647
    // Initial mixing and the radios to both run dialogs.
    void Mirror();

protected:
    void Restored() override { Mirror(); }

private:
    CPropertiesBar& bar_;
};

class CSolverPage : public CKeptPage {
    Q_OBJECT
public:
    // solver: 0 Hubbard I, 1 SBMF, 2 rational interpolation, 3 QMC (which
    // adds Ntau and Nsweep).
    CSolverPage(int solver, int help_id, int symmetry_id);
    QComboBox* symmetry;
    QLineEdit* ntau = nullptr;    // 9809
    QLineEdit* nsweep = nullptr;  // 9811
};

// "Spectral functions at imaginary axis" / "... in real axis": iterations
// of the axis, the mixing scheme and the initial mixing, the loop pages'
// values.  Escape (or Close) hides the dialog; a value typed and not yet
// left is dropped and the pages' value shown again.  F1 asks for the
// topic of the control that has the focus.
class CComputeRunDlg : public wbshared::CHelpDialog {
    Q_OBJECT
public:
    CComputeRunDlg(CPropertiesBar& bar, Axis axis, QWidget* parent);
    ~CComputeRunDlg() override;
    QSpinBox* iterations;  // 9783 / 9786 with its spin control
    MixingRadios radios;   // 9781, 9782 / 9785, 9787
    QLineEdit* mixing;     // 9784 / 9788
    // The pages' values shown, without copying back.
    void Refresh();

public slots:
    void reject() override;

private:
    void Mirror();
    CPropertiesBar& bar_;
    Axis axis_;
    bool refreshing_ = false;
};

class CPropertiesBar : public QWidget {
    Q_OBJECT
public:
    // modes of the three radios
    enum Mode { MODE_SCF = 1, MODE_FIND = 2, MODE_VISUALIZE = 3 };

    CPropertiesBar(QWidget* parent, const std::string& log_file);
    ~CPropertiesBar() override;

    void Collect(ModelSetup& setup) const;
    void Show(const ModelSetup& setup);
    // Buttons for the mode, or for a run in progress.
    void SetRunButtons(bool idle);
    int mode() const;

    void OnSettings();
    void OnScfOptions();
    void OnPrepare();
    // The axis "&Compute" starts in the current mode; none without a choice.
    bool ComputeAxis(Axis& axis) const;

    QComboBox* solver;                  // 9727
    QPushButton *settings, *scf_options;  // 9733, 9736
    QRadioButton *scf_mode, *find_mode, *visualize_mode;  // 9722, 9731, 9732
    QPlainTextEdit* description;        // 9734
    QListWidget* find_list;             // 9738
    QListWidget* computed;              // 9737
    QPushButton *prepare, *compute, *suspend, *resume, *terminate, *visualize, *remove;
    QCheckBox* log_output;              // 9739
    QLineEdit* log_file;                // 9740

    glemmar::CPropertyHelpSheet* ScfSheet() const { return scf_sheet_.get(); }
    CDmftConvPage* Convergency() const { return conv_; }
    CDmftMixingPage* Mixing() const { return mixing_; }
    glemmar::CPropertyHelpSheet* SolverSheet(int solver) const;
    CSolverPage* SolverPage(int solver) const { return solver_pages_[static_cast<std::size_t>(solver)]; }
    CComputeRunDlg* RunDialog(Axis axis) const { return axis == Axis::imaginary ? imw_dlg_ : rew_dlg_; }

private:
    void OnSolverChange();
    void OnMode();
    bool idle_ = true;
    std::unique_ptr<glemmar::CPropertyHelpSheet> scf_sheet_;
    CDmftConvPage* conv_;
    CDmftMixingPage* mixing_;
    std::array<std::unique_ptr<glemmar::CPropertyHelpSheet>, 4> solver_sheets_;
    std::array<CSolverPage*, 4> solver_pages_{};
    CComputeRunDlg* imw_dlg_;
    CComputeRunDlg* rew_dlg_;
};

}  // namespace kestiva
