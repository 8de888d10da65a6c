#pragma once
// The set-up bars (atoms, hoppings, correlations), the Brillouin-zone point
// table and the hoppings grid.  Every control writes its value into the
// set-up model as the user edits it; refresh() shows the model again after
// a file was read into it.

#include "setup/setup_model.h"
#include "setup/widgets/table_views.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace glemmar {
class CBarButton;
}

namespace nalbora::setup {

// A table of named points ("Title", "kx, ky, kz"), row buttons from 1.
// The model has the grid's rows: a deleted row takes its point away and
// the points below move up.
class BZoneTableView : public SetupGridView {
public:
    BZoneTableView(BZoneTable& points, QWidget* parent = nullptr);
    void refresh();

private:
    BZoneTable& points_;
};

// The hoppings grid: "From Orbital", "To Orbital", "Via Connection",
// "Energy", "Overlap"; row buttons from 0.  The model has the grid's rows.
class HoppingsTableView : public SetupGridView {
public:
    HoppingsTableView(HoppingsBar& bar, QWidget* parent = nullptr);
    void refresh();

private:
    HoppingsBar& bar_;
};

class CAtomsBar : public QWidget {
public:
    CAtomsBar(SetupModel& setup, QWidget* parent = nullptr);
    void refresh();

    QLineEdit *lattice_a, *btoa, *ctoa, *temperature;
    std::array<std::array<QLineEdit*, 3>, 3> translations{};
    QCheckBox *spin_unrestricted, *ls_coupled;
    QRadioButton *cartesian, *basis_of_translations;
    // The set-up window connects these to its tasks.
    glemmar::CBarButton *access_all_options, *find_group, *find_spheres;

private:
    void onFieldChanged();
    SetupModel& s_;
    bool updating_ = false;
};

class CHoppingsBar : public QWidget {
public:
    CHoppingsBar(SetupModel& setup, QWidget* parent = nullptr);
    void refresh();

    QLineEdit *cluster, *filling;
    glemmar::CBarButton *compute_irreducible, *rotate, *harmonics;
    ItemTableView* states;

private:
    SetupModel& s_;
};

class CHubbardsBar : public QWidget {
public:
    CHubbardsBar(SetupModel& setup, QWidget* parent = nullptr);
    void refresh();
    // "&Settings...": the message for schemes without further options.
    void onSettings();
    // "&Clear All": after the confirmation, the stored HUBFILE lines go.
    void onClearAll();

    QComboBox* scheme;
    QComboBox* results;  // 5439: the result table shown in the correlations window
    glemmar::CBarButton *settings, *rotate, *harmonics, *clear_all;
    // Called with the section key of the result table chosen.
    std::function<void(const std::string&)> on_show_section;
    ItemTableView* states;

private:
    SetupModel& s_;
};

}  // namespace nalbora::setup
