#pragma once
// The page "Impurity" of "Correlated State Properties": Slater integrals,
// the basis of the local orbitals, the k-state pointers and the bare local
// impurity levels of one correlated shell.

#include "setup/setup_tables.h"
#include "setup/table_window.h"

#include "platform/ui/property_sheet.h"

#include <array>

class QComboBox;
class QLineEdit;

namespace nalbora::setup {

class TableWindowView;

class CStateImpurityPage : public platform::ui::PropertyPage {
public:
    CStateImpurityPage(ItemTable& states, int index, bool dmft);
    void OnInitDialog() override;
    bool OnApply() override;

    std::array<QLineEdit*, 4> slater{};  // F0, F2, F4, F6
    QComboBox* basis;
    TableWindow kstates, levels;
    TableWindowView *kstates_view, *levels_view;

private:
    void onSelChangeCoordinateSystem();
    int moment() const;
    ItemTable& states_;
    int index_;
    bool dmft_;
    bool initialising_ = true;
};

}  // namespace nalbora::setup
