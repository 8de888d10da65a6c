// The "DMFT Settings" sheet of the LDA+DMFT schemes (pages General, Local
// Green function, DMFT Iterations) and the impurity solvers' settings pages
// (quantum Monte Carlo and exact diagonalisation).  The DMFT pages edit a
// DmftSettings record; the solver pages are forms of their own.  Both sheets
// answer F1 and What's This with the topic of the control.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/property_sheet.h"

class QComboBox;
class QFormLayout;
class QVBoxLayout;
class QLineEdit;
class QRadioButton;

namespace nalbora {

struct DmftSettings;

class CDMFTPage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    // help_id: the page's topic (its template), asked for by the sheet's Help.
    CDMFTPage(const QString& title, int help_id, DmftSettings& settings);
    // The controls that follow go into a group box of this title.
    void Group(const QString& title);
    // Each control carries its control id, the topic of F1 and What's This.
    QLineEdit* Edit(int id, const QString& label, std::string DmftSettings::*field,
                    std::function<bool(const DmftSettings&)> enabled = {});
    QComboBox* Combo(int id, const QString& label, const QStringList& items, int DmftSettings::*field);
    // A pair of radio buttons for a choice 0 / 1 (exactly one after a click).
    std::pair<QRadioButton*, QRadioButton*> Pair(std::pair<int, int> ids, const QString& first, const QString& second,
                                                 int DmftSettings::*field,
                                                 std::function<bool(const DmftSettings&)> first_enabled = {},
                                                 std::function<bool(const DmftSettings&)> second_enabled = {});
    void Refresh();
    void OnSetActive() override { Refresh(); }
    std::function<void(QLineEdit*)> focus_left;  // after an edit is taken

private:
    struct Binding {
        std::function<void()> show;
    };
    DmftSettings& settings_;
    QVBoxLayout* column_;
    QFormLayout* form_;
    std::vector<Binding> bindings_;
    bool refreshing_ = false;
};

class CDMFTSettingsSheet {
public:
    explicit CDMFTSettingsSheet(DmftSettings& settings, QWidget* parent = nullptr);
    ~CDMFTSettingsSheet();
    platform::ui::PropertySheet* Sheet() const { return sheet_.get(); }
    CDMFTPage* Page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    // The correlations bar's scheme changed.
    void OnSelChangeScheme(int scheme);
    void Refresh();

private:
    DmftSettings& settings_;
    std::unique_ptr<platform::ui::PropertySheet> sheet_;
    std::vector<CDMFTPage*> pages_;
};

// The solver settings: a modal sheet with one page; the values are not kept.
// solver: 2 exact diagonalisation, 3 quantum Monte Carlo; any other shows
// "There are no additional options.".  Returns the sheet (for tests) or null.
std::unique_ptr<platform::ui::PropertySheet> make_solver_sheet(int solver, QWidget* parent);

}  // namespace nalbora
