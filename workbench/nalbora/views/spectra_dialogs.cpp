/*
 * Shows the options of the optics and susceptibility results and sends the tables built from them,
 * with a drawn page for optics only. Both dialogs follow the same round: a load fills tree and
 * options, Show writes them to the widgets, and Collect reads them back before a table is built.
 * They differ in the unit. Optics has typed values that depend on it, so a switch goes through
 * OnUnit; susceptibility has none and simply collects the button.
 */
#include "spectra_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "wbshared/handover.h"

namespace nalbora {

CVisualizeOptDlg::CVisualizeOptDlg(const QString& property, int kind, ViewContext context, QWidget* parent)
    : CVisualizeMatrElsCtrl(property, kind, std::move(context), parent) {
    setWindowTitle(tr("Optics Visualization"));
    setObjectName(QStringLiteral("CVisualizeOptDlg"));
    auto* row = new QHBoxLayout;
    auto* limits = new QGroupBox(tr("Limits"), this);
    auto* form = new QFormLayout(limits);
    wmin_ = new QLineEdit(limits);
    wmax_ = new QLineEdit(limits);
    form->addRow(tr("Wmin:"), wmin_);
    form->addRow(tr("Wmax:"), wmax_);
    auto* units = new QGroupBox(tr("Units"), this);
    auto* units_layout = new QVBoxLayout(units);
    ry_ = new QRadioButton(tr("Ry"), units);
    ev_ = new QRadioButton(tr("eV"), units);
    // The ids 0 for Ry and 1 for eV reach OnUnit as the new unit and match the test of
    // options_.unit in Show.
    auto* unit_group = new QButtonGroup(this);
    unit_group->addButton(ry_, 0);
    unit_group->addButton(ev_, 1);
    units_layout->addWidget(ry_);
    units_layout->addWidget(ev_);
    row->addWidget(limits);
    row->addWidget(units);
    body()->addLayout(row);
    auto* tensor = new QGroupBox(tr("&Intraband omega's and tensor visualization:"), this);
    auto* grid = new QGridLayout(tensor);
    const char* axes = "xyz";
    // Each tensor component takes two grid columns, a tick box and its omega field, with the
    // column's axis letter above the tick box. Row y (i = 1) and column z (j = 2) give index 5,
    // placed in grid row 2, columns 5 and 6. Show and Collect use the same row-by-row index for
    // both arrays.
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString(QChar(axes[i])), tensor), 0, 2 * i + 1);
        grid->addWidget(new QLabel(QString(QChar(axes[i])), tensor), i + 1, 0);
        for (int j = 0; j < 3; ++j) {
            const auto c = static_cast<std::size_t>(3 * i + j);
            ticks_[c] = new QCheckBox(tensor);
            omega_[c] = new QLineEdit(tensor);
            grid->addWidget(ticks_[c], i + 1, 2 * j + 1);
            grid->addWidget(omega_[c], i + 1, 2 * j + 2);
        }
    }
    body()->addWidget(tensor);
    auto* extra = new QHBoxLayout;
    auto* cutoff = new QGroupBox(tr("Kramers-Kronig cutoff"), this);
    (new QHBoxLayout(cutoff))->addWidget(cutoff_ = new QLineEdit(cutoff));
    auto* gamma = new QGroupBox(tr("Drude relax. rate"), this);
    (new QHBoxLayout(gamma))->addWidget(gamma_ = new QLineEdit(gamma));
    extra->addWidget(cutoff);
    extra->addWidget(gamma);
    body()->addLayout(extra);
    AddTree(tr("Drawing options"));
    AddVisualizeButton();
    connect(unit_group, &QButtonGroup::idClicked, this, &CVisualizeOptDlg::OnUnit);
    // Comes after all fields are made, since Show writes to every one of them.
    Show();
}

// Writes options_ to the widgets and does not open the dialog. Checking a unit button here does
// not call OnUnit, which listens to clicks only.
void CVisualizeOptDlg::Show() {
    wmin_->setText(QString::fromStdString(options_.wmin));
    wmax_->setText(QString::fromStdString(options_.wmax));
    cutoff_->setText(QString::fromStdString(options_.cutoff));
    gamma_->setText(QString::fromStdString(options_.gamma));
    for (std::size_t c = 0; c < 9; ++c) {
        omega_[c]->setText(QString::fromStdString(options_.omega[c]));
        ticks_[c]->setChecked(options_.ticked[c]);
    }
    (options_.unit == 1 ? ev_ : ry_)->setChecked(true);
}

// The unit is left out on purpose of the round trip: after a click the button already shows the
// new unit while the texts are still in the old one, and switch_opt_unit has to see the old one in
// options_.
void CVisualizeOptDlg::Collect() {
    options_.wmin = wmin_->text().toStdString();
    options_.wmax = wmax_->text().toStdString();
    options_.cutoff = cutoff_->text().toStdString();
    options_.gamma = gamma_->text().toStdString();
    for (std::size_t c = 0; c < 9; ++c) {
        options_.omega[c] = omega_[c]->text().toStdString();
        options_.ticked[c] = ticks_[c]->isChecked();
    }
}

// Collect comes first so that the switch works on what the user has typed, not on the values last
// shown. Show then displays the resulting texts and the unit the options hold, whether or not a
// problem was told.
void CVisualizeOptDlg::OnUnit(int unit) {
    Collect();
    if (const std::string problem = views::switch_opt_unit(options_, unit); !problem.empty()) Tell(problem);
    Show();
}

// The set-up name is handed to the tree before the loader runs on it. Tree and fields are renewed
// even when the loader reports a problem, so they show what it left in the tree and the options;
// the message comes last.
void CVisualizeOptDlg::LoadResultFile(const QString& path) {
    CVisualizeResultDlg::LoadResultFile(path);
    tree_->setup_name = context_.setup_name();
    const std::string problem = views::load_opt_results(path.toStdString(), *tree_, options_);
    TreeChanged();
    Show();
    Refuse(problem);
}

void CVisualizeOptDlg::OnVisualize() {
    Collect();
    // The table and ranges are shared by the two steps and must live until Visualize returns.
    // build_opt_table receives ranges and build_opt_page uses it again, so the page belongs to the
    // very table that was sent.
    std::unique_ptr<glemmar::CImportData> table;
    views::OptRanges ranges;
    Visualize(
        "Importing the Optics into Data Table",
        [&] {
            auto built = views::build_opt_table(*tree_, options_, file_.toStdString(), ranges);
            if (!Send(built, wbshared::SendImportData)) return false;
            // Moved only after Send, which still reads the record through built. The drawing step
            // dereferences table and so relies on this step having returned true.
            table = std::move(built.record);
            return true;
        },
        "Drawing the Optics",
        [&] { return Send(views::build_opt_page(*tree_, options_, *table, ranges, context_.palette()), wbshared::SendImportPage); });
}

// The two lists stay empty until a file is loaded, as Show fills them from loaded_. The unit
// buttons need no handler: no typed value depends on them, and Collect reads them when a table is
// wanted.
CVisualizeChiDlg::CVisualizeChiDlg(const QString& property, int kind, ViewContext context, QWidget* parent)
    : CVisualizeMatrElsCtrl(property, kind, std::move(context), parent) {
    setWindowTitle(tr("Susceptibility Visualization"));
    setObjectName(QStringLiteral("CVisualizeChiDlg"));
    auto* form = new QFormLayout;
    qvectors_ = new QComboBox(this);
    components_ = new QComboBox(this);
    form->addRow(tr("Q-vector:"), qvectors_);
    form->addRow(tr("Component:"), components_);
    body()->addLayout(form);
    auto* row = new QHBoxLayout;
    auto* part = new QGroupBox(this);
    auto* part_layout = new QHBoxLayout(part);
    im_ = new QRadioButton(tr("Im"), part);
    re_ = new QRadioButton(tr("Re"), part);
    part_layout->addWidget(im_);
    part_layout->addWidget(re_);
    auto* units = new QGroupBox(tr("Units"), this);
    auto* units_layout = new QHBoxLayout(units);
    per_ry_ = new QRadioButton(tr("1/Ry"), units);
    per_ev_ = new QRadioButton(tr("1/eV"), units);
    units_layout->addWidget(per_ry_);
    units_layout->addWidget(per_ev_);
    harmonics_ = new QPushButton(QString::fromStdString(views::harmonics_caption(views::kCubic)), this);
    row->addWidget(part);
    row->addWidget(units);
    row->addWidget(harmonics_);
    body()->addLayout(row);
    AddTree(tr("Susceptibility Matrix Elements"));
    AddVisualizeButton();
    // The choice is kept in the tree's model, not in options_, so Collect has no part in it.
    // Without a loaded structure (atom_count 0) only the setting and the caption change.
    connect(harmonics_, &QPushButton::clicked, this, [this] {
        // Cubic and spherical alternate; the tree is built anew.
        tree_->model().harmonics = tree_->model().harmonics == views::kCubic ? views::kSpherical : views::kCubic;
        if (tree_->model().atom_count > 0) tree_->BuildTree();
        TreeChanged();
        harmonics_->setText(QString::fromStdString(views::harmonics_caption(tree_->model().harmonics)));
    });
    Show();
}

// Refills both lists from loaded_ before choosing the entries, because clear() drops the current
// index. The button's caption follows the model, so it is right again after a load too.
void CVisualizeChiDlg::Show() {
    qvectors_->clear();
    for (const std::string& q : loaded_.qvectors) qvectors_->addItem(QString::fromStdString(q));
    components_->clear();
    for (const views::ChiComponent& c : loaded_.components) components_->addItem(QString::fromStdString(c.name));
    qvectors_->setCurrentIndex(options_.qvector);
    components_->setCurrentIndex(options_.component);
    (options_.real ? re_ : im_)->setChecked(true);
    (options_.unit == 1 ? per_ev_ : per_ry_)->setChecked(true);
    harmonics_->setText(QString::fromStdString(views::harmonics_caption(tree_->model().harmonics)));
}

// The list positions are stored, not the texts, so they are meaningful only together with the
// loaded_ that filled the lists. An empty list gives -1.
void CVisualizeChiDlg::Collect() {
    options_.qvector = qvectors_->currentIndex();
    options_.component = components_->currentIndex();
    options_.real = re_->isChecked();
    options_.unit = per_ev_->isChecked() ? 1 : 0;
}

// loaded_ is filled along with the options; Show has to follow, or the lists would still offer the
// entries of the previous file.
void CVisualizeChiDlg::LoadResultFile(const QString& path) {
    CVisualizeResultDlg::LoadResultFile(path);
    tree_->setup_name = context_.setup_name();
    const std::string problem = views::load_chi_results(path.toStdString(), *tree_, options_, loaded_);
    TreeChanged();
    Show();
    Refuse(problem);
}

void CVisualizeChiDlg::OnVisualize() {
    Collect();
    Visualize(
        "Importing the Susceptibility into Data Table",
        [&] {
            // The result of Send is not passed on: it has already told the user of a failure, and
            // even after a success the step must return false. That keeps Visualize from going on
            // to the second step, which is a null function here.
            Send(views::build_chi_table(*tree_, options_, loaded_, file_.toStdString(), context_.evaluate), wbshared::SendImportData);
            // The view hands over a table only.
            return false;
        },
        "", nullptr);
}

}  // namespace nalbora
