#include "dmft_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QCursor>
#include <QPixmap>
#include <QTabWidget>
#include <QVBoxLayout>

#include "control_edits.h"
#include "glemmar/tree_handles.h"
#include "kestiva_frame.h"
#include "level_table.h"
#include "properties_bar.h"
#include "setup_bar.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"
#include "spectral_dialog.h"
#include "wbshared/database_dlg.h"
#include "wbshared/item_table_view.h"
#include "wbshared/script_wnd.h"
#include "wbshared/run_questions.h"
#include "wbshared/window_menus.h"

namespace kestiva {

namespace {

const char* const kInformation = "DMFT window performs dynamical mean field calculations.";

namespace fs = std::filesystem;

// The explorer's label of a listed property.
QString property_label(const std::string& title) {
    return title == IMW_PROPERTY ? QStringLiteral("Spectral Functions at ImW") : QStringLiteral("Spectral Functions at ReW");
}

// What the lists add to a result whose loop did not converge.
const QString kNotConvergedMark = QStringLiteral(" (not converged)");

// The property an entry of the computed list stands for.
std::string property_of(const QListWidgetItem& item) { return item.data(Qt::UserRole).toString().toStdString(); }

}  // namespace

CTDmftsFrm::CTDmftsFrm(CKestivaFrame& frame, const std::string& title) : frame_(frame), title_(title) {
    setObjectName(QStringLiteral("CTDmftsFrm"));
    // The window's own help entry, for its fields that have none.
    platform::ui::SetControlId(this, 9700);
    setWindowTitle(QString::fromStdString(title));
    session_.set_title(title);
    session_.set_dirs(frame.GetTmpDir(), frame.GetEngine(), frame.GetNuvrelDir());
    session_.status = [this](StatusStep step, const std::string& text) {
        if (step == StatusStep::begin) frame_.BeginStatusMessage(text);
        if (step == StatusStep::set) frame_.SetMessageText(text);
        if (step == StatusStep::progress) frame_.ShowProgressText(GetTitle(), text);
        if (step == StatusStep::end) frame_.EndStatusMessage(text);
    };

    auto* layout = new QVBoxLayout(this);
    bars_ = new QTabWidget(this);

    setup_bar_ = new CSetupBar(bars_);
    bars_->addTab(setup_bar_, tr("Setup"));

    properties_bar_ = new CPropertiesBar(
        bars_, (fs::path(frame.GetTmpDir()) / (session_.setup_name() + ".out")).string());
    bars_->addTab(properties_bar_, tr("Properties"));
    compute_imw_ = properties_bar_->compute;
    terminate_ = properties_bar_->terminate;
    suspend_ = properties_bar_->suspend;
    resume_ = properties_bar_->resume;
    results_ = properties_bar_->computed;
    database_ = new QPushButton(tr("&Database..."), bars_);
    platform::ui::SetControlId(database_, 9552);
    database_->setToolTip(tr("Show database"));
    database_->setStatusTip(tr("Activate database dialog box"));
    bars_->setCornerWidget(database_);
    bars_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(bars_);

    auto* split = new QSplitter(Qt::Vertical, this);
    // The upper pane shows the level table under "Setup" and an output
    // pane under "Properties"; the engine's log stays below.
    upper_pane_ = new QStackedWidget(split);
    auto* upper = new QWidget(upper_pane_);
    auto* upper_layout = new QVBoxLayout(upper);
    upper_layout->setContentsMargins(0, 0, 0, 0);
    levels_ = std::make_unique<CSetupWnd>(upper);
    upper_layout->addWidget(levels_->view());
    auto* level_buttons = new QHBoxLayout;
    auto* add = new QPushButton(levels_->view()->add_action->text(), upper);
    auto* remove = new QPushButton(tr("Re&move Level"), upper);
    connect(add, &QPushButton::clicked, levels_->view()->add_action, &QAction::trigger);
    // The level of the row that holds the table's current cell goes; the
    // levels below move up.
    connect(remove, &QPushButton::clicked, this, [this] {
        const wbshared::SetupGrid& grid = levels_->view()->grid();
        if (grid.SelectedCount() > 0) levels_->table().delete_item(grid.SelectedCell(1).y);
    });
    level_buttons->addWidget(add);
    level_buttons->addWidget(remove);
    level_buttons->addStretch(1);
    upper_layout->addLayout(level_buttons);
    upper_pane_->addWidget(upper);
    compute_wnd_ = new wbshared::CComputeWnd(upper_pane_);
    compute_wnd_->setObjectName(QStringLiteral("CComputeWnd"));
    upper_pane_->addWidget(compute_wnd_);
    connect(bars_, &QTabWidget::currentChanged, upper_pane_, &QStackedWidget::setCurrentIndex);
    script_ = new wbshared::CScriptWnd(split);
    script_->setObjectName(QStringLiteral("CScriptWnd"));
    split->addWidget(upper_pane_);
    split->addWidget(script_);
    layout->addWidget(split, 1);

    imw_view_ = std::make_unique<CVisualizeMatrElsCtrl>(views::ResultKind::imw, this);
    rew_view_ = std::make_unique<CVisualizeMatrElsCtrl>(views::ResultKind::rew, this);
    imw_view_->setWindowFlag(Qt::Window);
    rew_view_->setWindowFlag(Qt::Window);

    connect(compute_imw_, &QPushButton::clicked, this, &CTDmftsFrm::OnCompute);
    connect(properties_bar_->visualize, &QPushButton::clicked, this, &CTDmftsFrm::OnVisualize);
    connect(properties_bar_->remove, &QPushButton::clicked, this, &CTDmftsFrm::OnRemoveProperty);
    connect(database_, &QPushButton::clicked, this, &CTDmftsFrm::OnDatabase);
    connect(terminate_, &QPushButton::clicked, this, [this] {
        if (wbshared::ConfirmTerminate(GetTitle(), session_.run().running_ms())) session_.AbortEngine();
    });
    connect(suspend_, &QPushButton::clicked, this, [this] {
        if (session_.run().suspend()) {
            suspend_->setEnabled(false);
            resume_->setEnabled(true);
        }
    });
    connect(resume_, &QPushButton::clicked, this, [this] {
        if (session_.run().resume()) {
            suspend_->setEnabled(true);
            resume_->setEnabled(false);
        }
    });
    connect(&session_, &TDmftsSession::lineArrived, script_, &wbshared::CScriptWnd::AddLine);
    connect(&session_, &TDmftsSession::runControlsEnabled, this, &CTDmftsFrm::SetRunButtons);
    connect(&session_, &TDmftsSession::propertiesChanged, this, &CTDmftsFrm::show_properties);
    connect(&session_, &TDmftsSession::resultReady, this, [this](int kind, const QString& file, bool show) {
        CVisualizeMatrElsCtrl* view = result_view(static_cast<Axis>(kind));
        if (view->LoadResultFile(file.toStdString(), session_.setup_name()) && show) view->show();
    });
    connect(&session_, &TDmftsSession::setupReloaded, this, &CTDmftsFrm::ShowSetup);
    connect(results_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        result_view(property_of(*item) == IMW_PROPERTY ? Axis::imaginary : Axis::real)->show();
    });
    SetRunButtons(true);
    setup_bar_->SetDefaults();
    MarkNumberFields(setup_bar_);
    MarkNumberFields(properties_bar_);
    // The window's "&Kestiva" menu: the two tabs and the database.
    OnCommand(ID_DMFT_SETUP, [this] { bars_->setCurrentIndex(0); });
    OnCommand(ID_DMFT_PROPERTIES, [this] { bars_->setCurrentIndex(1); });
    OnCommand(ID_DMFT_DATABASE, [this] { OnDatabase(); });
    OnCommand(ID_DMFT_CUSTOMIZE, [this] { frame_.GetCustom().Customize(this); });

    // A new window starts as the set-up bar and the pages show their
    // defaults: one level, and the loop and mixing values.
    session_.setup.levels = {Level{}};
    ShowSetup();
}

CTDmftsFrm::~CTDmftsFrm() {
    if (session_.run().busy()) session_.run().abort();
    session_.RemoveSetupFiles();
}

CVisualizeMatrElsCtrl* CTDmftsFrm::result_view(Axis axis) const {
    return axis == Axis::imaginary ? imw_view_.get() : rew_view_.get();
}

QLineEdit* CTDmftsFrm::field(const char* key) const { return findChild<QLineEdit*>(QString::fromUtf8(key)); }
QComboBox* CTDmftsFrm::choice(const char* key) const { return findChild<QComboBox*>(QString::fromUtf8(key)); }

void CTDmftsFrm::SetTitle(const std::string& title) {
    title_ = title;
    setWindowTitle(QString::fromStdString(title));
    if (parentWidget() != nullptr && parentWidget()->inherits("QMdiSubWindow"))
        parentWidget()->setWindowTitle(QString::fromStdString(title));
    session_.set_title(title);
    properties_bar_->log_file->setText(
        QString::fromStdString((fs::path(frame_.GetTmpDir()) / (session_.setup_name() + ".out")).string()));
}

void CTDmftsFrm::CollectSetup() {
    ModelSetup& s = session_.setup;
    // A value still being typed (a shortcut started the task, the edit was
    // never left) is copied to its twin first, so the file holds what shows.
    if (auto* editing = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        editing != nullptr && (setup_bar_->isAncestorOf(editing) || properties_bar_->isAncestorOf(editing)))
        emit editing->editingFinished();
    setup_bar_->Collect(s);
    properties_bar_->Collect(s);
    // A cell still being edited counts.
    levels_->view()->grid().EndCellEdit();
    s.levels = levels_->GetLevelTable();
}

void CTDmftsFrm::ShowSetup() {
    const ModelSetup& s = session_.setup;
    setup_bar_->Show(s);
    properties_bar_->Show(s);
    levels_->SetLevelTable(s.levels);
}

bool CTDmftsFrm::OnCompute() {
    Axis axis = Axis::imaginary;
    return properties_bar_->ComputeAxis(axis) && Compute(axis);
}

bool CTDmftsFrm::Compute(Axis axis) {
    if (session_.run().busy()) return false;
    CollectSetup();
    session_.log_output = properties_bar_->log_output->isChecked();
    session_.output_file = properties_bar_->log_file->text().toStdString();
    return axis == Axis::imaginary ? session_.OnComputeImw() : session_.OnComputeRew();
}

void CTDmftsFrm::OnVisualize() {
    const QListWidgetItem* item = results_->currentItem();
    if (item == nullptr) {
        platform::ask("Select property to visualize.", platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    CVisualizeMatrElsCtrl* view = result_view(property_of(*item) == IMW_PROPERTY ? Axis::imaginary : Axis::real);
    view->show();
    view->raise();
}

void CTDmftsFrm::OnRemoveProperty() {
    const QListWidgetItem* item = results_->currentItem();
    if (item == nullptr) {
        platform::ask("Select property to remove.", platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    const std::string title = property_of(*item);
    if (platform::ask("Are you sure to remove property <" + title + "> from the list?", platform::PromptKind::yes_no,
                      platform::PromptSeverity::question) == platform::PromptAnswer::no)
        return;
    result_view(title == IMW_PROPERTY ? Axis::imaginary : Axis::real)->hide();
    session_.RemoveProperty(title);
}

void CTDmftsFrm::OnDatabase() {
    wbshared::DatabaseWindow w;
    w.object_name = QStringLiteral("CDatabaseKstDlg");
    w.window_label = tr("Current DMFT Window:");
    w.title = title_;
    w.store = [this](const std::filesystem::path& folder, const std::string& item) {
        CollectSetup();
        return session_.StoreSetup(folder, item);
    };
    w.load = [this](std::vector<std::filesystem::path> files) { return session_.LoadSetup(std::move(files)); };
    w.setup_extension = ".mdl";
    w.other_extension = ".ini";
    wbshared::CDatabaseDlg dialog(this, frame_.Database(), std::move(w));
    dialog.exec();
}

void CTDmftsFrm::SetRunButtons(bool enabled) { properties_bar_->SetRunButtons(enabled); }

void CTDmftsFrm::show_properties() {
    results_->clear();
    for (const auto& p : session_.properties()) {
        auto* item = new QListWidgetItem(QString::fromStdString(p.title) + (p.converged ? QString() : kNotConvergedMark));
        item->setData(Qt::UserRole, QString::fromStdString(p.title));
        if (!p.converged)
            item->setToolTip(p.title == IMW_PROPERTY
                                 ? tr("The DMFT loop reached its number of iterations without converging.")
                                 : tr("The DMFT loop reached its number of iterations without converging, or "
                                      "started from an imaginary-axis result that did."));
        results_->addItem(item);
    }
    if (!explorer_ || properties_item_ == nullptr) return;
    // The explorer lists the same results under "Properties".
    for (const auto& [item, title] : property_items_) explorer_->DeleteItem(item);
    property_items_.clear();
    for (const auto& p : session_.properties()) {
        const bool imw = p.title == IMW_PROPERTY;
        const int image = wbshared::NamedImage(explorer_, imw ? "KST_ICON_PROPERTY_IMW" : "KST_ICON_PROPERTY_REW",
                                      imw ? QColor(0, 96, 192) : QColor(192, 96, 0));
        property_items_.emplace_back(
            explorer_->InsertItem(property_label(p.title) + (p.converged ? QString() : kNotConvergedMark), image, image,
                                  properties_item_, glemmar::TVI_SORT),
            p.title);
    }
    explorer_->Expand(properties_item_);
}

void CTDmftsFrm::BuildTree(glemmar::CExplorerTree* explorer, fenwic::HTREEITEM window_item) {
    explorer_ = explorer;
    window_item_ = window_item;
    if (explorer == nullptr || window_item == nullptr) return;
    const auto insert = [&](const char* text, const char* bitmap, const QColor& color, fenwic::HTREEITEM after) {
        const int image = wbshared::NamedImage(explorer, bitmap, color);
        return explorer->InsertItem(tr(text), image, image, window_item, after);
    };
    const fenwic::HTREEITEM info =
        insert("Performs DMFT Calculation.", "KST_ICON_INFO", QColor(200, 200, 0), glemmar::TVI_FIRST);
    setup_item_ = insert("Setup", "KST_ICON_SETUP", QColor(200, 0, 0), info);
    properties_item_ = insert("Properties", "KST_ICON_PROPERTIES", QColor(0, 0, 200), setup_item_);
    levels_->view()->attachTree(glemmar::ToItem(setup_item_), explorer);
    explorer->Expand(window_item);
    explorer->Expand(setup_item_);
    show_properties();
}

void CTDmftsFrm::ForgetTree() {
    levels_->view()->attachTree(nullptr);
    property_items_.clear();
    setup_item_ = properties_item_ = window_item_ = nullptr;
    explorer_ = nullptr;
}

void CTDmftsFrm::show_information() {
    platform::ask(kInformation, platform::PromptKind::ok, platform::PromptSeverity::information);
}

void CTDmftsFrm::OnTreeSelect(fenwic::HTREEITEM item) {
    if (item == nullptr) return;
    // The window's own item brings the window forward and says what it does
    // in the status bar: a message box here would swallow the double-click
    // that follows the selection.
    if (item == window_item_) {
        wbshared::BringWindowForward(this, false);
        frame_.SetMessageText(kInformation);
        return;
    }
    for (const auto& [property_item, title] : property_items_) {
        if (property_item != item) continue;
        CVisualizeMatrElsCtrl* view = result_view(title == IMW_PROPERTY ? Axis::imaginary : Axis::real);
        view->show();
        view->raise();
        return;
    }
    // "Setup" and the levels; the table ignores items of the other branches.
    levels_->view()->SelectTreeItem(glemmar::ToItem(item));
}

void CTDmftsFrm::OnTreeMenu(fenwic::HTREEITEM item) {
    if (item != nullptr && item == window_item_) {
        wbshared::TrackWindowItemMenu(this, explorer_, window_item_, [this] { show_information(); });
        return;
    }
    levels_->view()->TrackItemMenu(glemmar::ToItem(item), QCursor::pos());
}

void CTDmftsFrm::OnTreeRename(fenwic::HTREEITEM item) { levels_->view()->RenameTreeItem(glemmar::ToItem(item)); }

void CTDmftsFrm::CloseQuietly() {
    closing_quietly_ = true;
    if (session_.run().busy()) {
        session_.AbortEngine();
        session_.run().wait_idle(10000);
    }
    close();
}

void CTDmftsFrm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && platform::ui::RequestControlHelp(this, event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CTDmftsFrm::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && platform::ui::TakeHelpKey(this, event)) return true;
    return QWidget::event(event);
}

void CTDmftsFrm::closeEvent(QCloseEvent* event) {
    if (!closing_quietly_ &&
        !wbshared::ConfirmCloseWindow(GetTitle(), true, [this] { return session_.run().busy(); })) {
        event->ignore();
        return;
    }
    // A running engine is stopped before the window goes.
    if (session_.run().busy()) {
        session_.AbortEngine();
        session_.run().wait_idle(10000);
    }
    imw_view_->close();
    rew_view_->close();
    // A closed window takes its files and results with it.
    session_.RemoveSetupFiles();
    frame_.RemoveDmftWindow(this);
    event->accept();
}

}  // namespace kestiva
