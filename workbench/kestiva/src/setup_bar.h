// The set-up bar of a DMFT window and its modeless sheet "All Options".
// Bar and pages each show temperature, model, interaction and grids as the
// texts the user typed; leaving an edit (or choosing a model) copies the
// value to its twin, and 1/T, the Matsubara cut-off and U, J from Slater
// integrals follow.  Until the start values are set nothing is copied.
// The model file takes U and J from the bar and the other values from the
// pages, so what the engine reads is what both show.
#pragma once

#include <QWidget>

#include <memory>

#include "kestiva/model_setup.h"
#include "platform/ui/property_sheet.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace glemmar {
class CPropertyHelpSheet;
}

namespace kestiva {

class CSetupBar;

class CAllOptionsGeneralPage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    explicit CAllOptionsGeneralPage(CSetupBar& bar);
    void SetDefaults();
    QComboBox* model;     // 9662
    QLineEdit* temp;      // 9664
    QLineEdit* rtemp;     // 9665
    QComboBox* shape;     // 9663

private:
    void OnTemperature();
    void OnReciprocal();
    CSetupBar& bar_;
    bool starting_ = true;
};

class CAllOptionsInteractionsPage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    explicit CAllOptionsInteractionsPage(CSetupBar& bar);
    void SetDefaults();
    // The shell or one of its integrals changed.
    void OnShellChange();
    QLineEdit* upar;    // 9674
    QLineEdit* jpar;    // 9675
    QComboBox* shell;   // 9672
    QLineEdit *f0, *f2, *f4, *f6;  // 9677, 9676, 9673, 9678

private:
    void OnInteraction();
    CSetupBar& bar_;
    bool starting_ = true;
};

class CAllOptionsGridsPage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    explicit CAllOptionsGridsPage(CSetupBar& bar);
    void SetDefaults();
    // (2N + 1) pi T from the bar's T and this page's N.
    void UpdateCutoff();
    QLineEdit *nmsl, *nmsb, *obnd, *wcutoff;  // 9703, 9704, 9702, 9705
    QLineEdit *nmse, *wmin, *wmax;            // 9706, 9707, 9708

private:
    void OnGrid();
    CSetupBar& bar_;
    bool starting_ = true;
};

class CSetupBar : public QWidget {
    Q_OBJECT
public:
    explicit CSetupBar(QWidget* parent);
    ~CSetupBar() override;
    // Fills the lists and clears the starting flags: from here on edits are
    // copied.
    void SetDefaults();
    // Empties the ten edits and the model choice.
    void ClearAll();
    // The bar's values to the pages, and the cut-off.
    void MirrorToPages();
    // The values both show, to the record and back (silently, with the
    // derived values recomputed).
    void Collect(ModelSetup& setup) const;
    void Show(const ModelSetup& setup);
    // "All Options...": the sheet shown and brought to the top.
    void OnAllOptions();

    glemmar::CPropertyHelpSheet* Sheet() const { return sheet_.get(); }
    CAllOptionsGeneralPage* General() const { return general_; }
    CAllOptionsInteractionsPage* Interactions() const { return interactions_; }
    CAllOptionsGridsPage* Grids() const { return grids_; }
    bool starting() const { return starting_; }

    QLineEdit *temp, *rtemp;                    // 9604, 9605
    QComboBox* model;                           // 9614
    QLineEdit *upar, *jpar;                     // 9602, 9603
    QPushButton* all_options;                   // 9607
    QLineEdit *nmsl, *nmsb, *obnd;              // 9606, 9613, 9609
    QLineEdit *nmse, *wmin, *wmax;              // 9610, 9611, 9612

private:
    void OnTemperature();
    void OnReciprocal();
    bool starting_ = true;
    std::unique_ptr<glemmar::CPropertyHelpSheet> sheet_;
    CAllOptionsGeneralPage* general_;
    CAllOptionsInteractionsPage* interactions_;
    CAllOptionsGridsPage* grids_;
};

}  // namespace kestiva
