#pragma once
// "Correlated State Properties" (General, Rotate, Correlations,
// Interpolation, by the correlation scheme) and "Hopping State Properties"
// (General, Rotate).  The General and Rotate pages serve both sheets with
// their own control ids.

#include "setup/setup_model.h"

#include "glemmar/property_help_sheet.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace glemmar {
class CAtomStateList;
}

namespace nalbora::setup {

// Control ids of one General page.
struct StateGeneralIds {
    int title, atom, state, global, local, axis, angle, inversion;
};
struct StateRotateIds {
    int rotate, global, local, axis, angle, inversion;
};

class StateGeneralPage : public platform::ui::PropertyPage {
public:
    // pointer_enabled: the hopping sheet lets the user choose atom and shell.
    StateGeneralPage(ItemTable& states, int index, const ItemTable& atoms, const StateGeneralIds& ids,
                     bool pointer_enabled);
    void OnInitDialog() override;
    // A failed check is reported and keeps the sheet open; nothing is stored.
    bool OnApply() override;

    QComboBox *title, *atom;
    glemmar::CAtomStateList* state;
    QRadioButton *global, *local;
    QLineEdit *axis, *angle;
    QComboBox* inversion;

private:
    void onCoordinateSystem();
    ItemTable& states_;
    int index_;
    const ItemTable& atoms_;
};

class StateRotatePage : public platform::ui::PropertyPage {
public:
    StateRotatePage(ItemTable& states, int index, const StateRotateIds& ids, bool global_selects_no);
    void OnInitDialog() override;
    bool OnApply() override;

    QCheckBox* rotate;
    QRadioButton *global, *local;
    QLineEdit *axis, *angle;
    QComboBox* inversion;

private:
    void onRotate();
    void onCoordinateSystem();
    ItemTable& states_;
    int index_;
    bool global_selects_no_;
};

class CStateCorrelationsPage : public platform::ui::PropertyPage {
public:
    CStateCorrelationsPage(ItemTable& states, int index, bool dmft);
    void OnInitDialog() override;
    bool OnApply() override;
    void onSettings();
    // The impurity solvers' own settings (2 exact diagonalisation, 3 quantum
    // Monte Carlo) are sheets of the workbench shell, which installs the
    // function that shows one modally.
    using SolverSheet = std::function<void(int solver, QWidget* parent)>;
    static void SetSolverSheet(SolverSheet show);

    QComboBox *solver, *levels, *sigma, *dcount;
    QPushButton* settings;
    QCheckBox* freeze;
    QLineEdit* aconst;
    QRadioButton *self_consistent, *from_impurity;

private:
    ItemTable& states_;
    int index_;
    bool dmft_;
};

class CStateInterpolationPage : public platform::ui::PropertyPage {
public:
    CStateInterpolationPage(ItemTable& states, int index);
    void OnInitDialog() override;
    bool OnApply() override;

    QComboBox *sig_scheme, *sig_method, *del_scheme, *del_method;
    QCheckBox *sig_rational, *del_rational;
    QLineEdit *sig_polynomials, *del_polynomials;

private:
    ItemTable& states_;
    int index_;
};

std::unique_ptr<glemmar::CPropertyHelpSheet> MakeCStatePropertySheet(SetupModel& setup, int index,
                                                                     QWidget* parent = nullptr);
std::unique_ptr<glemmar::CPropertyHelpSheet> MakeHStatePropertySheet(SetupModel& setup, int index,
                                                                     QWidget* parent = nullptr);

}  // namespace nalbora::setup
