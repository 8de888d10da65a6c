#pragma once
// The pages Valence, Semi Core and Deep Core of "Atom Properties": the
// atom's valence channels, semi-core states and deep-core levels, each
// loadable from the element's defaults in the atomic-data directory.

#include "setup/setup_tables.h"
#include "setup/table_window.h"

#include "platform/ui/property_sheet.h"

#include <QString>

#include <array>
#include <filesystem>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace glemmar {
class CAtomStateList;
}

namespace nalbora::setup {

class TableWindowView;

// What the three pages share: the defaults box, the location edit, the
// count edit and "Load Defaults".
class AtomStatesPage : public platform::ui::PropertyPage {
public:
    AtomStatesPage(const QString& title, ItemTable& atoms, int index, std::filesystem::path atomic_dir);
    void OnInitDialog() override;
    // Fills the page from the element's defaults; a failure is shown.
    void onLoadDefaults();

    QCheckBox* use_defaults;
    QLineEdit* location;
    QLineEdit* electrons;
    QPushButton* load_defaults;

protected:
    virtual void applyDefaults(const struct ElementDefaults& d) = 0;
    virtual void showStored() = 0;
    virtual void enableCustom(bool on) = 0;
    void onUseDefaults();
    ItemEditor& editor() { return atoms_.editor(index_); }

    ItemTable& atoms_;
    int index_;
    std::filesystem::path atomic_dir_;
    bool loading_ = false;
};

class AtomValencePage : public AtomStatesPage {
public:
    AtomValencePage(ItemTable& atoms, int index, std::filesystem::path atomic_dir);
    bool OnApply() override;

    QLineEdit* lmax_basis;
    std::array<glemmar::CAtomStateList*, 4> state{};
    std::array<QCheckBox*, 4> active{};
    std::array<QComboBox*, 4> where{};
    std::array<QLineEdit*, 4> energy{}, log_deriv{};

protected:
    void applyDefaults(const ElementDefaults& d) override;
    void showStored() override;
    void enableCustom(bool on) override;
};

// Semi Core (two columns, fields 23..25) and Deep Core (six, fields 26..28).
class AtomCorePage : public AtomStatesPage {
public:
    AtomCorePage(bool deep, ItemTable& atoms, int index, std::filesystem::path atomic_dir);
    bool OnApply() override;

    TableWindow states;
    TableWindowView* view;

protected:
    void applyDefaults(const ElementDefaults& d) override;
    void showStored() override;
    void enableCustom(bool on) override;

private:
    bool deep_;
};

}  // namespace nalbora::setup
