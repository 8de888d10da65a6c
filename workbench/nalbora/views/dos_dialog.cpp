/*
 * Builds the energy-window controls and the dialogs that read a function of energy from a result
 * file and hand it over as a table and a page. The dialog's controls_ is the master copy: Show
 * writes it to the widgets and Collect reads the typed texts back. A load fills the tree and
 * controls_, then redraws both. Visualizing collects the texts, builds and sends the table, and
 * draws the page from that same table once it has been sent.
 */
#include "dos_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "wbshared/handover.h"
#include "wbshared/result_tree_ctrl.h"
#include "views/dos_view.h"
#include "views/result_kinds.h"

namespace nalbora {

EnergyWindowBox::EnergyWindowBox(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* limits = new QGroupBox(tr("Limits"), this);
    auto* grid = new QGridLayout(limits);
    from_ = new QLineEdit(limits);
    to_ = new QLineEdit(limits);
    efermi_ = new QLineEdit(limits);
    from_->setObjectName(QStringLiteral("From"));
    to_->setObjectName(QStringLiteral("To"));
    efermi_->setObjectName(QStringLiteral("EFermi"));
    grid->addWidget(new QLabel(tr("From:"), limits), 0, 0);
    grid->addWidget(new QLabel(tr("To:"), limits), 0, 1);
    grid->addWidget(new QLabel(tr("EFermi:"), limits), 0, 2);
    grid->addWidget(from_, 1, 0);
    grid->addWidget(to_, 1, 1);
    grid->addWidget(efermi_, 1, 2);
    layout->addWidget(limits);
    auto* row = new QHBoxLayout;
    auto* units = new QGroupBox(tr("Units"), this);
    auto* units_layout = new QHBoxLayout(units);
    ry_ = new QRadioButton(tr("Ry"), units);
    ev_ = new QRadioButton(tr("eV"), units);
    auto* unit_group = new QButtonGroup(this);
    // The ids double as the unit values: idClicked passes 0 for Ry or 1 for eV on to unitChosen,
    // and Show tests for the same 1.
    unit_group->addButton(ry_, 0);
    unit_group->addButton(ev_, 1);
    units_layout->addWidget(ry_);
    units_layout->addWidget(ev_);
    auto* draw = new QGroupBox(tr("Draw"), this);
    auto* draw_layout = new QHBoxLayout(draw);
    relative_ = new QCheckBox(tr("relative EF"), draw);
    draw_layout->addWidget(relative_);
    harmonics_ = new QPushButton(QString::fromStdString(views::harmonics_caption(views::kCubic)), this);
    harmonics_->setObjectName(QStringLiteral("Harmonics"));
    row->addWidget(units);
    row->addWidget(draw);
    row->addWidget(harmonics_);
    layout->addLayout(row);
    // idClicked and clicked fire on the user's clicks but not on setChecked, so Show can set the
    // buttons without starting another switch.
    connect(unit_group, &QButtonGroup::idClicked, this, &EnergyWindowBox::unitChosen);
    connect(relative_, &QCheckBox::clicked, this, &EnergyWindowBox::relativeToggled);
    connect(harmonics_, &QPushButton::clicked, this, &EnergyWindowBox::harmonicsPressed);
}

// A unit other than 1 is shown as Ry. Checking one button unchecks the other through the exclusive
// group.
void EnergyWindowBox::Show(const views::EnergyControls& c) {
    from_->setText(QString::fromStdString(c.from));
    to_->setText(QString::fromStdString(c.to));
    efermi_->setText(QString::fromStdString(c.efermi));
    (c.unit == 1 ? ev_ : ry_)->setChecked(true);
    relative_->setChecked(c.relative_ef);
    harmonics_->setText(QString::fromStdString(views::harmonics_caption(c.harmonics)));
}

// Takes over the three texts but not the unit, relative_ef or harmonics. After a click on eV,
// c.unit therefore still holds the old unit, and OnUnit can give the switch both the old and the
// new one.
void EnergyWindowBox::Collect(views::EnergyControls& c) const {
    c.from = from_->text().toStdString();
    c.to = to_->text().toStdString();
    c.efermi = efermi_->text().toStdString();
}

CEnergyResultDlg::CEnergyResultDlg(const QString& property, int kind, ViewContext context, QWidget* parent)
    : CVisualizeMatrElsCtrl(property, kind, std::move(context), parent), box_(new EnergyWindowBox(this)) {
    body()->addWidget(box_);
    AddTree(tr("Orbital Characters:"));
    AddVisualizeButton();
    // New radio buttons start unchecked; this first Show checks the one that matches controls_.
    box_->Show(controls_);
    connect(box_, &EnergyWindowBox::unitChosen, this, &CEnergyResultDlg::OnUnit);
    connect(box_, &EnergyWindowBox::relativeToggled, this, &CEnergyResultDlg::OnRelativeEf);
    connect(box_, &EnergyWindowBox::harmonicsPressed, this, &CEnergyResultDlg::OnHarmonics);
}

// The typed texts are collected first so that the switch works on what the user sees, not on the
// last stored values. Show runs after a refusal too: the click has already moved the radio button,
// and redrawing sets it to the unit controls_ now holds.
void CEnergyResultDlg::OnUnit(int unit) {
    box_->Collect(controls_);
    if (const std::string problem = views::switch_energy_unit(controls_, unit); !problem.empty()) Tell(problem);
    box_->Show(controls_);
}

void CEnergyResultDlg::OnRelativeEf(bool relative) {
    box_->Collect(controls_);
    if (const std::string problem = views::set_relative_ef(controls_, relative); !problem.empty()) Tell(problem);
    box_->Show(controls_);
}

void CEnergyResultDlg::OnHarmonics() {
    // The tree is built for the new harmonics: the user's pages go.
    controls_.harmonics = views::next_harmonics(controls_.harmonics, tree_->model().spin_coupling);
    tree_->model().harmonics = controls_.harmonics;
    // TreeChanged refreshes this name as well, but only after the build, so it is set here for
    // BuildTree.
    tree_->setup_name = context_.setup_name();
    // A tree without atoms that was never built stays unbuilt; the new harmonics are stored in its
    // model all the same.
    if (tree_->model().atom_count > 0 || tree_->built()) tree_->BuildTree();
    TreeChanged();
    box_->Show(controls_);
}

// Called once the loader has written tree_ and controls_, even if it reported a problem, so that
// the widgets match what is stored.
void CEnergyResultDlg::Loaded() {
    TreeChanged();
    box_->Show(controls_);
}

namespace {

const char* dos_caption(int kind) {
    switch (kind) {
        case views::kGreenFunction: return "Greens Function Visualization";
        case views::kHybridization: return "Hybridization Function Visualization";
        default: return "Density of States Visualization";
    }
}

}  // namespace

CVisualizeDosCtrl::CVisualizeDosCtrl(const QString& property, int kind, ViewContext context, QWidget* parent)
    : CEnergyResultDlg(property, kind, std::move(context), parent) {
    setWindowTitle(tr(dos_caption(kind)));
    setObjectName(QStringLiteral("CVisualizeDosCtrl"));
}

// The base call comes first because it stores file_ and drops any pending message; run later, it
// would erase the one Refuse keeps for a dialog not yet visible. Refuse comes last, so the message
// appears over controls that are already up to date.
void CVisualizeDosCtrl::LoadResultFile(const QString& path) {
    CVisualizeResultDlg::LoadResultFile(path);
    tree_->setup_name = context_.setup_name();
    const std::string problem = views::load_dos_results(path.toStdString(), *tree_, controls_);
    Loaded();
    Refuse(problem);
}

void CVisualizeDosCtrl::OnVisualize() {
    box_->Collect(controls_);
    // Both steps capture this local by reference, which works because Visualize runs them before
    // it returns. The first fills it after a successful send, and the second runs only if the
    // first returned true, so the page is not built without a table.
    std::unique_ptr<glemmar::CImportData> table;
    Visualize(
        "Importing the Density of States into Data Table",
        [&] {
            auto built = views::build_dos_table(*tree_, controls_, file_.toStdString(), context_.evaluate);
            if (!Send(built, wbshared::SendImportData)) return false;
            table = std::move(built.record);
            return true;
        },
        "Drawing the Density of States",
        [&] { return Send(views::build_dos_page(*tree_, controls_, *table, context_.palette()), wbshared::SendImportPage); });
}

CVisualizeFatDlg::CVisualizeFatDlg(const QString& property, int kind, ViewContext context, QWidget* parent)
    : CEnergyResultDlg(property, kind, std::move(context), parent) {
    setWindowTitle(tr("Fat Bands Visualization"));
    setObjectName(QStringLiteral("CVisualizeFatDlg"));
}

void CVisualizeFatDlg::LoadResultFile(const QString& path) {
    CVisualizeResultDlg::LoadResultFile(path);
    tree_->setup_name = context_.setup_name();
    // fat_ is handed to the loader here and read again by build_fat_page, so the drawing depends
    // on the last load as well as on the tree and the controls.
    const std::string problem = views::load_fat_results(path.toStdString(), *tree_, controls_, fat_);
    Loaded();
    Refuse(problem);
}

void CVisualizeFatDlg::OnVisualize() {
    box_->Collect(controls_);
    std::unique_ptr<glemmar::CImportData> table;
    Visualize(
        "Importing the Bands into Data Table",
        [&] {
            auto built = views::build_fat_table(*tree_, controls_, file_.toStdString(), context_.evaluate);
            if (!Send(built, wbshared::SendImportData)) return false;
            table = std::move(built.record);
            return true;
        },
        "Drawing the Bands",
        [&] { return Send(views::build_fat_page(*tree_, controls_, fat_, *table, context_.palette()), wbshared::SendImportPage); });
}

}  // namespace nalbora
