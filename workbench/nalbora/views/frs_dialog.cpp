/*
 * Lets the user set the Fermi level, unit, spins and velocity display of a Fermi surface, then
 * sends a data table followed by a scene built from it. options_ holds the settings between
 * events: Show copies it to the widgets and Collect copies the widgets back, except for the unit.
 * Loading a file rewrites options_ and the tree; visualizing collects first, so the scene follows
 * the current state of the widgets.
 */
#include "frs_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

#include "wbshared/handover.h"

namespace nalbora {

CVisualizeFrsDlg::CVisualizeFrsDlg(const QString& property, int kind, ViewContext context, QWidget* parent)
    : CVisualizeMatrElsCtrl(property, kind, std::move(context), parent) {
    setWindowTitle(tr("Fermi Surface Visualization"));
    setObjectName(QStringLiteral("CVisualizeFrsDlg"));
    auto* level_box = new QGroupBox(tr("Set Fermi Level"), this);
    auto* level_layout = new QHBoxLayout(level_box);
    level_ = new QLineEdit(level_box);
    level_->setObjectName(QStringLiteral("FermiLevel"));
    level_layout->addWidget(level_);
    body()->addWidget(level_box);
    auto* row = new QHBoxLayout;
    auto* units = new QGroupBox(tr("Units"), this);
    auto* units_layout = new QHBoxLayout(units);
    ry_ = new QRadioButton(tr("Ry"), units);
    ev_ = new QRadioButton(tr("eV"), units);
    // The group is there for its ids, 0 for Ry and 1 for eV, which reach OnUnit as the new unit.
    // The spin buttons below need no group: Qt makes radio buttons with the same parent exclusive,
    // and Collect asks them directly.
    auto* unit_group = new QButtonGroup(this);
    unit_group->addButton(ry_, 0);
    unit_group->addButton(ev_, 1);
    units_layout->addWidget(ry_);
    units_layout->addWidget(ev_);
    auto* spins = new QGroupBox(tr("Draw spins"), this);
    auto* spins_layout = new QHBoxLayout(spins);
    up_ = new QRadioButton(tr("Up"), spins);
    down_ = new QRadioButton(tr("Down"), spins);
    both_ = new QRadioButton(tr("Both"), spins);
    for (QRadioButton* b : {up_, down_, both_}) spins_layout->addWidget(b);
    row->addWidget(units);
    row->addWidget(spins);
    body()->addLayout(row);
    auto* vectors = new QGroupBox(tr("Draw Fermi Velocities as Vector Field"), this);
    auto* vectors_layout = new QHBoxLayout(vectors);
    colour_ = new QCheckBox(tr("by Color"), vectors);
    symbols_ = new QCheckBox(tr("by Symbols"), vectors);
    vectors_ = new QCheckBox(tr("by Vectors"), vectors);
    for (QCheckBox* b : {colour_, symbols_, vectors_}) vectors_layout->addWidget(b);
    body()->addWidget(vectors);
    AddTree(tr("Drawing Options"));
    AddVisualizeButton();
    connect(unit_group, &QButtonGroup::idClicked, this, &CVisualizeFrsDlg::OnUnit);
    Show();
}

// Spin is coded 0 for both, 1 for up and 2 for down. The spin buttons can be used only when the
// file has two spins; otherwise they are greyed but still show options_.spin.
void CVisualizeFrsDlg::Show() {
    level_->setText(QString::fromStdString(options_.fermi_level));
    (options_.unit == 1 ? ev_ : ry_)->setChecked(true);
    up_->setChecked(options_.spin == 1);
    down_->setChecked(options_.spin == 2);
    both_->setChecked(options_.spin == 0);
    for (QRadioButton* b : {up_, down_, both_}) b->setEnabled(options_.file_spins == 2);
    colour_->setChecked(options_.by_colour);
    symbols_->setChecked(options_.by_symbols);
    vectors_->setChecked(options_.by_vectors);
}

void CVisualizeFrsDlg::Collect() {
    options_.fermi_level = level_->text().toStdString();
    // Down checked gives 2; if neither Up nor Down is checked the result is 0, the same as Both.
    options_.spin = up_->isChecked() ? 1 : down_->isChecked() ? 2 : 0;
    options_.by_colour = colour_->isChecked();
    options_.by_symbols = symbols_->isChecked();
    options_.by_vectors = vectors_->isChecked();
}

// Collect leaves options_.unit alone, so the switch still finds the old unit there beside the new
// one in the argument. Show then sets the radio buttons from options_, also when the switch was
// refused.
void CVisualizeFrsDlg::OnUnit(int unit) {
    Collect();
    if (const std::string problem = views::switch_frs_unit(options_, unit); !problem.empty()) Tell(problem);
    Show();
}

void CVisualizeFrsDlg::LoadResultFile(const QString& path) {
    CVisualizeResultDlg::LoadResultFile(path);
    tree_->setup_name = context_.setup_name();
    const std::string problem = views::load_frs_results(path.toStdString(), *tree_, options_);
    TreeChanged();
    Show();
    // The second argument asks for error severity instead of a warning. The call stays behind the
    // base load, which clears pending messages, and behind Show, so the user reads it over
    // refreshed widgets.
    Refuse(problem, true);
}

void CVisualizeFrsDlg::OnVisualize() {
    Collect();
    std::unique_ptr<glemmar::CImportData> table;
    // Like table, extent is handed to both steps and so has to outlive the first lambda; the scene
    // must get the extent that went with its table.
    views::FrsExtent extent;
    Visualize(
        "Importing the Fermi Surface Data into Data Table",
        [&] {
            auto built = views::build_frs_table(*tree_, options_, file_.toStdString(), extent);
            if (!Send(built, wbshared::SendImportData)) return false;
            table = std::move(built.record);
            return true;
        },
        "Drawing the Fermi Surface",
        [&] {
            return Send(views::build_frs_scene(*tree_, options_, *table, extent, context_.palette(), context_.app_dir()),
                        wbshared::SendImportScene);
        });
}

}  // namespace nalbora
