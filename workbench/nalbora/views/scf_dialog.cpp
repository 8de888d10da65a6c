/*
 * Keeps one options record in step with the widgets and turns it into the tables and the page or
 * scene sent to the scene workbench. The record, not the widgets, is what the builders in views
 * read. Loading a file and switching the unit change the record and end in Show, which writes it
 * to the widgets; Collect goes the other way and has to run before the mode or unit changes and
 * before anything is built. SetMode fits labels and enabled fields to the chosen tab. Density and
 * potential share the code and differ by kind_.
 */
#include "scf_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>

#include "wbshared/handover.h"
#include "views/result_kinds.h"

namespace nalbora {

// The kind picks the wording here; whatever is not kChargeDensity gets the potential's texts. The
// titles given to the limits and geometry boxes are provisional, since the closing Show runs
// SetMode, which sets both again.
CVisualizeScfCtrl::CVisualizeScfCtrl(const QString& property, int kind, ViewContext context, QWidget* parent)
    : CVisualizeMatrElsCtrl(property, kind, std::move(context), parent) {
    const bool density = kind == views::kChargeDensity;
    setWindowTitle(density ? tr("Charge Density Visualization") : tr("Full Potential Visualization"));
    setObjectName(QStringLiteral("CVisualizeScfCtrl"));
    tabs_ = new QTabBar(this);
    // The tab index is used directly as options_.mode, so the order of the tabs must match the
    // mode numbers of views. Adding the first tab already makes it current and emits
    // currentChanged; the handler is connected further down, when the widgets it reads exist.
    for (const char* tab : {"2D Plot", "3D Plot", "3D Cross"}) tabs_->addTab(tr(tab));
    body()->addWidget(tabs_);
    auto* row = new QHBoxLayout;
    limits_ = new QGroupBox(tr("Set Limits"), this);
    auto* limits = new QGridLayout(limits_);
    first_label_ = new QLabel(limits_);
    second_label_ = new QLabel(limits_);
    first_ = new QLineEdit(limits_);
    second_ = new QLineEdit(limits_);
    first_->setObjectName(QStringLiteral("FirstLimit"));
    second_->setObjectName(QStringLiteral("SecondLimit"));
    limits->addWidget(first_label_, 0, 0);
    limits->addWidget(first_, 0, 1);
    limits->addWidget(second_label_, 1, 0);
    limits->addWidget(second_, 1, 1);
    auto* units = new QGroupBox(tr("Units"), this);
    auto* units_layout = new QVBoxLayout(units);
    first_unit_ = new QRadioButton(density ? tr("1/a.u^3") : tr("Ry"), units);
    second_unit_ = new QRadioButton(density ? tr("1/A^3") : tr("eV"), units);
    // The ids are the unit numbers that OnUnit receives and that Show compares with options_.unit:
    // 0 for a.u. or Ry, 1 for Angstrom or eV.
    auto* unit_group = new QButtonGroup(this);
    unit_group->addButton(first_unit_, 0);
    unit_group->addButton(second_unit_, 1);
    units_layout->addWidget(first_unit_);
    units_layout->addWidget(second_unit_);
    row->addWidget(limits_);
    row->addWidget(units);
    body()->addLayout(row);
    geometry_ = new QGroupBox(tr("Plane Settings"), this);
    auto* grid = new QGridLayout(geometry_);
    const char* names[4] = {"point A", "point B", "point C", "point D"};
    // The twelve coordinates lie in one flat array, point by point: index 3 * p + c. For p = 1 and
    // c = 2 the field is points_[5], named "PointBz". SetMode, Show and Collect rely on this
    // order.
    for (int p = 0; p < 4; ++p) {
        grid->addWidget(new QLabel(tr(names[p]), geometry_), p, 0);
        for (int c = 0; c < 3; ++c) {
            auto* edit = new QLineEdit(geometry_);
            edit->setObjectName(QStringLiteral("Point%1%2").arg(QChar('A' + p)).arg(QChar('x' + c)));
            points_[static_cast<std::size_t>(3 * p + c)] = edit;
            grid->addWidget(edit, p, c + 1);
        }
    }
    const char* edges[3] = {"AB", "AC", "AD"};
    auto* divisions = new QHBoxLayout;
    divisions->addWidget(new QLabel(tr("Divisions"), geometry_));
    for (int i = 0; i < 3; ++i) {
        divisions->addWidget(new QLabel(tr(edges[i]), geometry_));
        auto* spin = new QSpinBox(geometry_);
        spin->setRange(0, 10000);
        divisions_[static_cast<std::size_t>(i)] = spin;
        divisions->addWidget(spin);
    }
    grid->addLayout(divisions, 4, 0, 1, 4);
    body()->addWidget(geometry_);
    auto* drawing = new QGroupBox(density ? tr("Draw Magnetization as Vector Field") : tr("Draw Magnetic Field as Vector Field"), this);
    auto* drawing_layout = new QHBoxLayout(drawing);
    colour_ = new QCheckBox(tr("by Color"), drawing);
    symbols_ = new QCheckBox(tr("by Symbols"), drawing);
    vectors_ = new QCheckBox(tr("by Vectors"), drawing);
    for (QCheckBox* b : {colour_, symbols_, vectors_}) drawing_layout->addWidget(b);
    body()->addWidget(drawing);
    auto* options = new QGroupBox(tr("Drawing Options"), this);
    auto* options_layout = new QGridLayout(options);
    bonds_ = new QCheckBox(tr("Bonds"), options);
    bond_length_ = new QLineEdit(options);
    atom_size_ = new QLineEdit(options);
    bond_thickness_ = new QLineEdit(options);
    options_layout->addWidget(new QLabel(tr("Show"), options), 0, 0);
    options_layout->addWidget(new QLabel(tr("Cluster"), options), 0, 1);
    options_layout->addWidget(new QLabel(tr("Spheres"), options), 0, 2);
    options_layout->addWidget(new QLabel(tr("Tubes"), options), 0, 3);
    options_layout->addWidget(bonds_, 1, 0);
    options_layout->addWidget(bond_length_, 1, 1);
    options_layout->addWidget(atom_size_, 1, 2);
    options_layout->addWidget(bond_thickness_, 1, 3);
    body()->addWidget(options);
    AddTree(tr("Plot Pages"));
    AddVisualizeButton();
    connect(unit_group, &QButtonGroup::idClicked, this, &CVisualizeScfCtrl::OnUnit);
    // The typed texts are collected before the mode changes. Show is not needed afterwards,
    // because SetMode leaves the contents of the fields alone.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int mode) {
        Collect();
        options_.mode = mode;
        SetMode(mode);
    });
    // Has to stay last: Show writes to nearly every widget made above, and their pointers are not
    // set before this constructor assigns them.
    Show();
}

// Changes captions and enabled states only. In box mode a single value is asked for, so the second
// limit loses its label and is disabled; its text stays, is still collected, and is there again
// when the user returns to another tab.
void CVisualizeScfCtrl::SetMode(int mode) {
    const bool density = kind_ == views::kChargeDensity;
    const bool box = mode == views::kBox;
    limits_->setTitle(box ? tr("Set Cross-Section") : tr("Set Limits"));
    geometry_->setTitle(box ? tr("Set Cube") : tr("Set Plane"));
    first_label_->setText(box ? (density ? tr("Rho0") : tr("Pot0")) : (density ? tr("Rho_min") : tr("Pot_min")));
    second_label_->setText(box ? QString() : (density ? tr("Rho_max") : tr("Pot_max")));
    second_->setEnabled(!box);
    // Indices 9 to 11 are x, y and z of point D, and divisions_[2] belongs to the edge AD. Only
    // the box has this fourth corner; the other modes get by with A, B and C.
    for (int c = 9; c < 12; ++c) points_[static_cast<std::size_t>(c)]->setEnabled(box);
    divisions_[2]->setEnabled(box);
}

// Writes options_ to the widgets; it does not open the dialog. Anything typed since the last
// Collect is overwritten, so callers that want to keep it collect first.
void CVisualizeScfCtrl::Show() {
    // Without the blocker, setCurrentIndex could run the tab handler, whose Collect would copy the
    // old widget contents over the options about to be shown. SetMode is therefore called by hand
    // at the end.
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(options_.mode);
    first_->setText(QString::fromStdString(options_.first_limit));
    second_->setText(QString::fromStdString(options_.second_limit));
    (options_.unit == 1 ? second_unit_ : first_unit_)->setChecked(true);
    for (std::size_t i = 0; i < 12; ++i) points_[i]->setText(QString::fromStdString(options_.points[i]));
    // A text that does not start with a number becomes 0, and the spin box clamps to its range:
    // "20000" shows as 10000, and the next Collect writes "10000" back into the options.
    for (std::size_t i = 0; i < 3; ++i) divisions_[i]->setValue(std::atoi(options_.divisions[i].c_str()));
    // The vector drawing can be chosen only when the loaded model has spin_coupling 2. Disabled
    // boxes still show the stored ticks, and Collect still reads them.
    const bool vectors = tree_->model().spin_coupling == 2;
    for (QCheckBox* b : {colour_, symbols_, vectors_}) b->setEnabled(vectors);
    colour_->setChecked(options_.by_colour);
    symbols_->setChecked(options_.by_symbols);
    vectors_->setChecked(options_.by_vectors);
    bonds_->setChecked(options_.bonds);
    bond_length_->setText(QString::fromStdString(options_.bond_length));
    atom_size_->setText(QString::fromStdString(options_.atom_size));
    bond_thickness_->setText(QString::fromStdString(options_.bond_thickness));
    SetMode(options_.mode);
}

// Reads the widgets into options_, except for the unit. When a unit button is clicked it is
// already checked, so reading it here would hide from switch_scf_unit which unit the typed values
// are in.
void CVisualizeScfCtrl::Collect() {
    options_.mode = tabs_->currentIndex();
    options_.first_limit = first_->text().toStdString();
    options_.second_limit = second_->text().toStdString();
    for (std::size_t i = 0; i < 12; ++i) options_.points[i] = points_[i]->text().toStdString();
    for (std::size_t i = 0; i < 3; ++i) options_.divisions[i] = std::to_string(divisions_[i]->value());
    options_.by_colour = colour_->isChecked();
    options_.by_symbols = symbols_->isChecked();
    options_.by_vectors = vectors_->isChecked();
    options_.bonds = bonds_->isChecked();
    options_.bond_length = bond_length_->text().toStdString();
    options_.atom_size = atom_size_->text().toStdString();
    options_.bond_thickness = bond_thickness_->text().toStdString();
}

// Runs on a user's click only, as idClicked is not emitted by setChecked; Show can therefore set
// the buttons without coming back here.
void CVisualizeScfCtrl::OnUnit(int unit) {
    Collect();
    // The options still hold the old unit and the texts as typed. Show then sets the buttons from
    // options_.unit, so they follow the record rather than the click if the two differ.
    if (const std::string problem = views::switch_scf_unit(kind_, options_, unit); !problem.empty()) Tell(problem);
    Show();
}

// The loader fills the tree and the options together, so both displays are renewed after it, and
// also when it reports a problem. Show needs the loaded model, as it takes the spin coupling from
// there.
void CVisualizeScfCtrl::LoadResultFile(const QString& path) {
    CVisualizeResultDlg::LoadResultFile(path);
    tree_->setup_name = context_.setup_name();
    const std::string problem = views::load_scf_results(path.toStdString(), *tree_, options_);
    TreeChanged();
    Show();
    Refuse(problem);
}

// Works in two steps under Visualize: the first sends the tables, the second builds the page or
// scene from what the first left behind.
void CVisualizeScfCtrl::OnVisualize() {
    Collect();
    const bool density = kind_ == views::kChargeDensity;
    const std::string path = file_.toStdString();
    // These outlive both steps because the lambdas capture them by reference. The second step
    // dereferences grid, which is set only once the grid has been sent, so it depends on the first
    // having returned true.
    std::unique_ptr<glemmar::CImportData> grid;
    std::unique_ptr<views::ScfStructure> structure;
    views::ScfRecorded recorded;
    Visualize(
        density ? "Importing the Density into Data Table" : "Importing the Potential into Data Table",
        [&] {
            auto built = views::build_scf_grid(*tree_, options_, path, recorded);
            if (!Send(built, wbshared::SendImportData)) return false;
            grid = std::move(built.record);
            // A line plot needs no atoms or bonds, so structure stays null in this mode; the
            // second step returns its page before it would dereference it.
            if (options_.mode == views::kLines) return true;
            auto sites = views::build_scf_structure(*tree_, options_, path);
            if (!sites.ok()) {
                if (!sites.message.empty()) Tell(sites.message);
                return false;
            }
            wbshared::SendImportData(*sites.record->atoms);
            // The bonds record may be null, and then only the atoms are sent. Both are sent before
            // the move below empties sites.
            if (sites.record->bonds) wbshared::SendImportData(*sites.record->bonds);
            structure = std::move(sites.record);
            return true;
        },
        density ? "Drawing the Density" : "Drawing the Potential",
        [&] {
            if (options_.mode == views::kLines)
                return Send(views::build_scf_page(*tree_, options_, *grid, recorded), wbshared::SendImportPage);
            return Send(views::build_scf_scene(*tree_, options_, *grid, recorded, *structure, path, context_.palette(),
                                               context_.app_dir()),
                        wbshared::SendImportScene);
        });
}

}  // namespace nalbora
