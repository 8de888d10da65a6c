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
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kestiva_frame.h"
#include "properties_bar.h"
#include "setup_bar.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"
#include "spectral_dialog.h"
#include "wbshared/database_dlg.h"
#include "wbshared/script_wnd.h"

namespace kestiva {

namespace {

namespace fs = std::filesystem;

const char* const kLevelHeaders[] = {"No", "Title", "Energy", "Degeneracy", "t=Bandwidth/4", "Center", "Hybridization"};

QString cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item != nullptr ? item->text().trimmed() : QString();
}

}  // namespace

CTDmftsFrm::CTDmftsFrm(CKestivaFrame& frame, const std::string& title) : frame_(frame), title_(title) {
    setObjectName(QStringLiteral("CTDmftsFrm"));
    setWindowTitle(QString::fromStdString(title));
    session_.set_title(title);
    session_.set_dirs(frame.GetTmpDir(), frame.GetEngine(), frame.GetNuvrelDir());
    session_.status = [this](StatusStep step, const std::string& text) {
        if (step == StatusStep::begin) frame_.BeginStatusMessage(text);
        if (step == StatusStep::set) frame_.SetMessageText(text);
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
    auto* upper = new QWidget(split);
    auto* upper_layout = new QVBoxLayout(upper);
    upper_layout->setContentsMargins(0, 0, 0, 0);
    levels_ = new QTableWidget(0, 7, upper);
    levels_->setObjectName(QStringLiteral("CSetupWnd"));
    QStringList headers;
    for (const char* h : kLevelHeaders) headers << QString::fromUtf8(h);
    levels_->setHorizontalHeaderLabels(headers);
    levels_->verticalHeader()->hide();
    levels_->horizontalHeader()->setStretchLastSection(true);
    upper_layout->addWidget(levels_);
    auto* level_buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("&Add Level"), upper);
    auto* remove = new QPushButton(tr("Re&move Level"), upper);
    connect(add, &QPushButton::clicked, this, [this] { AddLevel(Level{}); });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (levels_->currentRow() >= 0) levels_->removeRow(levels_->currentRow());
    });
    level_buttons->addWidget(add);
    level_buttons->addWidget(remove);
    level_buttons->addStretch(1);
    upper_layout->addLayout(level_buttons);
    script_ = new wbshared::CScriptWnd(split);
    script_->setObjectName(QStringLiteral("CScriptWnd"));
    split->addWidget(upper);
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
    connect(terminate_, &QPushButton::clicked, this, [this] { session_.AbortEngine(); });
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
        result_view(item->text() == QString::fromUtf8(IMW_PROPERTY) ? Axis::imaginary : Axis::real)->show();
    });
    SetRunButtons(true);
    setup_bar_->SetDefaults();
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

void CTDmftsFrm::AddLevel(const Level& level) {
    const int row = levels_->rowCount();
    levels_->insertRow(row);
    auto* number = new QTableWidgetItem(QString::number(row + 1));
    number->setFlags(Qt::ItemIsEnabled);
    levels_->setItem(row, 0, number);
    const std::string* texts[] = {&level.title, &level.energy, &level.degeneracy, &level.quarter_bandwidth,
                                  &level.conduction_centre, &level.hybridization};
    for (int c = 0; c < 6; ++c) levels_->setItem(row, c + 1, new QTableWidgetItem(QString::fromStdString(*texts[c])));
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
    s.levels.clear();
    // Each row is its own level: two rows with the same texts stay two.
    for (int row = 0; row < levels_->rowCount(); ++row) {
        Level l;
        l.title = cell(levels_, row, 1).toStdString();
        l.energy = cell(levels_, row, 2).toStdString();
        l.degeneracy = cell(levels_, row, 3).toStdString();
        l.quarter_bandwidth = cell(levels_, row, 4).toStdString();
        l.conduction_centre = cell(levels_, row, 5).toStdString();
        l.hybridization = cell(levels_, row, 6).toStdString();
        s.levels.push_back(std::move(l));
    }
}

void CTDmftsFrm::ShowSetup() {
    const ModelSetup& s = session_.setup;
    setup_bar_->Show(s);
    properties_bar_->Show(s);
    levels_->setRowCount(0);
    for (const Level& l : s.levels) AddLevel(l);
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
    CVisualizeMatrElsCtrl* view =
        result_view(item->text() == QString::fromUtf8(IMW_PROPERTY) ? Axis::imaginary : Axis::real);
    view->show();
    view->raise();
}

void CTDmftsFrm::OnRemoveProperty() {
    const QListWidgetItem* item = results_->currentItem();
    if (item == nullptr) {
        platform::ask("Select property to remove.", platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    const std::string title = item->text().toStdString();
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
    wbshared::CDatabaseDlg dialog(this, frame_.Database(), std::move(w));
    dialog.exec();
}

void CTDmftsFrm::SetRunButtons(bool enabled) { properties_bar_->SetRunButtons(enabled); }

void CTDmftsFrm::show_properties() {
    results_->clear();
    for (const auto& p : session_.properties()) results_->addItem(QString::fromStdString(p.title));
}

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
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier &&
            platform::ui::ControlIdWithin(QApplication::focusWidget(), this) != 0) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void CTDmftsFrm::closeEvent(QCloseEvent* event) {
    if (!closing_quietly_ &&
        platform::ask("Closing this window will also remove all its content. Continue?", platform::PromptKind::yes_no,
                      platform::PromptSeverity::question) != platform::PromptAnswer::yes) {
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
