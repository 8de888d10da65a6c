#pragma once
// "Atom Properties": the property sheet of one atom of the atoms table; this
// file holds its pages General and Magnetic.  Pages read the atom editor's label and
// fields when first shown and write them back on OK or Apply, when the user
// changed something; the atom's row follows.

#include "setup/setup_tables.h"

#include "glemmar/property_help_sheet.h"

#include <filesystem>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace nalbora::setup {

class AtomGeneralPage : public platform::ui::PropertyPage {
public:
    AtomGeneralPage(ItemTable& atoms, int index);
    void OnInitDialog() override;
    bool OnApply() override;

    QLineEdit *title, *charge, *sort, *sphere, *lmax_rho, *position;
    QComboBox *scalar_terms, *ls_coupling, *dirac;

private:
    ItemTable& atoms_;
    int index_;
};

class AtomMagneticPage : public platform::ui::PropertyPage {
public:
    AtomMagneticPage(ItemTable& atoms, int index);
    void OnInitDialog() override;
    bool OnApply() override;

    QCheckBox* internal_default;
    QLineEdit *splitting, *axis;
    QComboBox* how_to_switch;
    QCheckBox* external_default;
    QLineEdit *field_value, *orientation;

private:
    void onInternalDefault();
    void onExternalDefault();
    ItemTable& atoms_;
    int index_;
};

// The sheet with its five pages (General, Magnetic, Valence, Semi Core,
// Deep Core), not yet shown; atomic_dir holds the elements' defaults.
std::unique_ptr<glemmar::CPropertyHelpSheet> MakeAtomPropertySheet(ItemTable& atoms, int index,
                                                                   const std::filesystem::path& atomic_dir,
                                                                   QWidget* parent = nullptr);
// Runs the sheet modally; 1 when it ended with OK.
int EditAtomProperties(ItemTable& atoms, int index, const std::filesystem::path& atomic_dir,
                       QWidget* parent = nullptr);

}  // namespace nalbora::setup
