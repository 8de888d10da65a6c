/*
 * Edits the drawing options for atoms and bonds and turns them into data tables and a 3D scene.
 * The options struct is the state between the widgets and the view functions: Collect copies
 * widgets into it, Show copies it back. Handlers that change options therefore collect first,
 * change, then show, or typed text would be overwritten by older values. Visualizing runs in two
 * stages, with the tables from the first feeding the scene of the second.
 */
#include "atm_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include "wbshared/handover.h"

namespace nalbora {

CVisualizeAtmDlg::CVisualizeAtmDlg(const QString& property, int kind, ViewContext context, QWidget* parent)
    : CVisualizeMatrElsCtrl(property, kind, std::move(context), parent) {
    setWindowTitle(tr("Atoms & Structure Visualization"));
    setObjectName(QStringLiteral("CVisualizeAtmDlg"));
    tabs_ = new QTabBar(this);
    tabs_->addTab(tr("Cube"));
    tabs_->addTab(tr("Plane"));
    body()->addWidget(tabs_);
    region_ = new QGroupBox(tr("Set Cube"), this);
    auto* grid = new QGridLayout(region_);
    const char* names[4] = {"point A", "point B", "point C", "point D"};
    for (int p = 0; p < 4; ++p) {
        grid->addWidget(new QLabel(tr(names[p]), region_), p, 0);
        for (int c = 0; c < 3; ++c) {
            auto* edit = new QLineEdit(region_);
            // Three consecutive slots hold one point: the third coordinate of point C (p = 2, c =
            // 2) lands in slot 8, and point D fills 9 to 11. Show relies on this order when it
            // disables fields.
            points_[static_cast<std::size_t>(3 * p + c)] = edit;
            grid->addWidget(edit, p, c + 1);
        }
    }
    body()->addWidget(region_);
    auto* row = new QGridLayout;
    bonds_ = new QCheckBox(tr("Bonds"), this);
    mags_ = new QCheckBox(tr("Mags"), this);
    cluster_ = new QLineEdit(this);
    spheres_ = new QLineEdit(this);
    tubes_ = new QLineEdit(this);
    harmonics_ = new QPushButton(QString::fromStdString(views::harmonics_caption(views::kCubic)), this);
    row->addWidget(new QLabel(tr("Cluster"), this), 0, 1);
    row->addWidget(new QLabel(tr("Spheres"), this), 0, 2);
    row->addWidget(new QLabel(tr("Tubes"), this), 0, 3);
    row->addWidget(bonds_, 1, 0);
    row->addWidget(cluster_, 1, 1);
    row->addWidget(spheres_, 1, 2);
    row->addWidget(tubes_, 1, 3);
    row->addWidget(mags_, 2, 0);
    row->addWidget(harmonics_, 2, 1, 1, 3);
    body()->addLayout(row);
    AddTree(tr("Drawing Options"));
    AddVisualizeButton();
    // Connected after the tabs are added, so inserting the first tab, which makes it current, does
    // not run this handler during construction.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int mode) {
        Collect();
        options_.mode = mode;
        Show();
    });
    connect(harmonics_, &QPushButton::clicked, this, [this] {
        Collect();
        tree_->setup_name = context_.setup_name();
        // With no atoms the harmonics stay as they are; the refresh below still runs.
        if (tree_->model().atom_count > 0) views::next_atm_harmonics(*tree_, options_);
        TreeChanged();
        Show();
    });
    Show();
}

void CVisualizeAtmDlg::Show() {
    // Without the blocker, setting the index would emit currentChanged, whose handler calls
    // Collect and would read the fields back before they are filled from the options.
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(options_.mode);
    region_->setTitle(options_.mode == 1 ? tr("Set Plane") : tr("Set Cube"));
    for (std::size_t i = 0; i < 12; ++i) {
        points_[i]->setText(QString::fromStdString(options_.points[i]));
        // A plane takes three points, so slots 9 to 11 (point D) are enabled in cube mode only;
        // their text is kept either way.
        points_[i]->setEnabled(i < 9 || options_.mode == 0);
    }
    bonds_->setChecked(options_.bonds);
    cluster_->setText(QString::fromStdString(options_.cluster));
    spheres_->setText(QString::fromStdString(options_.spheres));
    tubes_->setText(QString::fromStdString(options_.tubes));
    mags_->setChecked(options_.mags);
    mags_->setEnabled(options_.mags_enabled);
    harmonics_->setText(QString::fromStdString(views::harmonics_caption(tree_->model().harmonics)));
}

void CVisualizeAtmDlg::Collect() {
    options_.mode = tabs_->currentIndex();
    for (std::size_t i = 0; i < 12; ++i) options_.points[i] = points_[i]->text().toStdString();
    options_.bonds = bonds_->isChecked();
    options_.cluster = cluster_->text().toStdString();
    options_.spheres = spheres_->text().toStdString();
    options_.tubes = tubes_->text().toStdString();
    options_.mags = mags_->isChecked();
}

void CVisualizeAtmDlg::LoadResultFile(const QString& path) {
    CVisualizeResultDlg::LoadResultFile(path);
    tree_->setup_name = context_.setup_name();
    // The loader can change the options as well as the tree, so both are redisplayed before the
    // problem text is passed on.
    const std::string problem = views::load_atm_results(path.toStdString(), *tree_, options_);
    TreeChanged();
    Show();
    Refuse(problem);
}

void CVisualizeAtmDlg::OnVisualize() {
    Collect();
    const std::string path = file_.toStdString();
    // Declared outside both stages because the first fills it and the second dereferences it; the
    // second must run only after the first has returned true.
    std::unique_ptr<views::SiteTables> tables;
    Visualize(
        "Importing the Atoms into Data Table",
        [&] {
            auto built = views::build_atm_tables(*tree_, options_, path);
            if (!built.ok()) {
                // An empty message means stopping without telling the user anything.
                if (!built.message.empty()) Tell(built.message, true);
                return false;
            }
            wbshared::SendImportData(*built.record->atoms);
            // The bonds table is optional, whereas the atoms table is always sent.
            if (built.record->bonds) wbshared::SendImportData(*built.record->bonds);
            // Moved only after sending, since the sends still read through built.record.
            tables = std::move(built.record);
            return true;
        },
        "Drawing Atoms & Structure",
        [&] {
            return Send(views::build_atm_scene(*tree_, options_, *tables, path, context_.palette(), context_.app_dir()),
                        wbshared::SendImportScene);
        });
}

}  // namespace nalbora
