#include "band_window.h"

#include <QCloseEvent>
#include <QPixmap>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "compute_dlg.h"
#include "database_dlg.h"
#include "nalbora_frame.h"
#include "platform/prompt.h"
#include "properties_bar.h"
#include "script_wnd.h"

namespace nalbora {

CTBandsFrm::CTBandsFrm(CNalboraFrame& frame, const std::string& title, const BandDirs& dirs, QWidget* parent)
    : QWidget(parent), frame_(frame), session_(std::make_unique<TBandsSession>(dirs, title, setup_)) {
    setObjectName(QStringLiteral("CTBandsFrm"));
    setWindowTitle(QString::fromStdString(title));
    auto* layout = new QHBoxLayout(this);

    // The set-up bar: its tabs hold the set-up's editors and the properties.
    auto* bar = new QTabWidget(this);
    bar->setObjectName(QStringLiteral("CTBandsBar"));
    properties_ = new CPropertiesBar(*session_, frame.window(), bar);
    auto* database = new QPushButton(tr("&Database..."), properties_);
    static_cast<QVBoxLayout*>(properties_->layout())->insertWidget(0, database);
    auto* native = new QPushButton(tr("&Go Native..."), properties_);
    static_cast<QVBoxLayout*>(properties_->layout())->insertWidget(1, native);
    connect(native, &QPushButton::clicked, this, [this] { OnCmdMsg(ID_BANDS_GO_NATIVE, nullptr); });
    bar->addTab(properties_, tr("Properties"));
    layout->addWidget(bar, 0);

    auto* panes = new QSplitter(Qt::Vertical, this);
    auto* top = new QWidget(panes);
    auto* top_layout = new QVBoxLayout(top);
    title_ = new QLabel(QString::fromStdString(title), top);
    top_layout->addWidget(title_);
    // The set-up's input files as text, until the set-up editors take over.
    setup_tabs_ = new QTabWidget(top);
    ini_editor_ = new QPlainTextEdit(setup_tabs_);
    str_editor_ = new QPlainTextEdit(setup_tabs_);
    ini_editor_->setObjectName(QStringLiteral("IniEditor"));
    str_editor_->setObjectName(QStringLiteral("StrEditor"));
    setup_tabs_->addTab(ini_editor_, tr("Settings (INIFILE)"));
    setup_tabs_->addTab(str_editor_, tr("Structure (STRFILE)"));
    top_layout->addWidget(setup_tabs_);
    script_ = new CScriptWnd(panes);
    panes->addWidget(top);
    panes->addWidget(script_);
    layout->addWidget(panes, 1);

    connect(ini_editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (!refreshing_) setup_.set_text("ini", ini_editor_->toPlainText().toStdString());
    });
    connect(str_editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (!refreshing_) setup_.set_text("str", str_editor_->toPlainText().toStdString());
    });
    connect(database, &QPushButton::clicked, this, &CTBandsFrm::OnDatabase);
    connect(session_.get(), &TBandsSession::lineArrived, script_, &CScriptWnd::AddLine);
    connect(session_.get(), &TBandsSession::runControlsEnabled, this, &CTBandsFrm::EnableRunControls);
    connect(session_.get(), &TBandsSession::setupReloaded, this, &CTBandsFrm::refresh_editors);
    session_->job_start = [this](const std::string& case_name, const std::string& inpinfo, const std::string& runmode) {
        JobDescription job;
        job.case_name = QString::fromStdString(case_name);
        job.inpinfo = QString::fromStdString(inpinfo);
        job.runmode = QString::fromStdString(runmode);
        job.output = session_->log_output ? tr("Log output in ") + QString::fromStdString(session_->output_file)
                                          : tr("Do not log output information");
        job.work_dir = QString::fromStdString(frame_.GetTmpDir());
        job.database_dir = QString::fromStdString(frame_.GetDataBaseDir());
        job.atomic_dir = QString::fromStdString(frame_.GetNuvrelDir());
        CComputeDlg dialog(job, this);
        return static_cast<JobAnswer>(dialog.exec());
    };
    OnCommand(ID_BANDS_DATABASE, [this] { OnDatabase(); });
    OnCommand(ID_BANDS_GO_NATIVE, [this] {
        const QString chosen = QFileDialog::getOpenFileName(window(), tr("Open"));
        if (!chosen.isEmpty()) session_->LoadSetup(TBandsSession::native_files(chosen.toStdString()));
    });
    OnCommand(ID_BANDS_CUSTOMIZE, [this] { frame_.GetCustom().Customize(this); });
}

CTBandsFrm::~CTBandsFrm() = default;

namespace {

int named_image(glemmar::CExplorerTree* explorer, const char* name, const QColor& color) {
    int image = explorer->GetBitmap(name);
    if (image < 0) {
        QPixmap pixmap(17, 17);
        pixmap.fill(color);
        image = explorer->AddBitmap(name, pixmap);
    }
    return image;
}

}  // namespace

void CTBandsFrm::BuildTree(glemmar::CExplorerTree* explorer, fenwic::HTREEITEM window_item) {
    explorer_ = explorer;
    if (explorer == nullptr || window_item == nullptr) return;
    struct Item {
        const char* text;
        const char* bitmap;
        QColor color;
    };
    const Item items[] = {{"Performs Electronic Structure Calculations.", "NLB_ICON_INFO", QColor(200, 200, 0)},
                          {"Atoms", "NLB_ICON_ATOMS", QColor(200, 0, 0)},
                          {"Hoppings", "NLB_ICON_HOPPINGS", QColor(0, 160, 0)},
                          {"Correlations", "NLB_ICON_HUBBARDS", QColor(160, 0, 160)},
                          {"Properties", "NLB_ICON_PROPERTIES", QColor(0, 0, 200)}};
    fenwic::HTREEITEM after = glemmar::TVI_FIRST;
    for (const Item& item : items) {
        const int image = named_image(explorer, item.bitmap, item.color);
        after = explorer->InsertItem(tr(item.text), image, image, window_item, after);
    }
    properties_item_ = after;
    connect(session_.get(), &TBandsSession::propertiesChanged, this, &CTBandsFrm::refresh_property_items);
}

void CTBandsFrm::refresh_property_items() {
    if (!explorer_ || properties_item_ == nullptr) return;
    for (const auto& [item, title] : property_items_) explorer_->DeleteItem(item);
    property_items_.clear();
    const int image = named_image(explorer_, "NLB_ICON_PROPERTIES", QColor(0, 0, 200));
    for (const PropertyEntry& entry : session_->properties()) {
        // The fat bands are listed as "Energy Bands" in the tree.
        const QString label = entry.title == "Fat Bands" ? tr("Energy Bands") : QString::fromStdString(entry.title);
        property_items_.emplace_back(explorer_->InsertItem(label, image, image, properties_item_), entry.title);
    }
}

void CTBandsFrm::OnTreeSelect(fenwic::HTREEITEM item) {
    for (const auto& [property_item, title] : property_items_)
        if (property_item == item) properties_->ShowResultDialog(QString::fromStdString(title));
}

QPlainTextEdit* CTBandsFrm::setup_editor(const std::string& kind) const {
    return kind == "ini" ? ini_editor_ : kind == "str" ? str_editor_ : nullptr;
}

void CTBandsFrm::SetTitle(const std::string& title) {
    session_->set_title(title);
    title_->setText(QString::fromStdString(title));
    setWindowTitle(QString::fromStdString(title));
    if (parentWidget() != nullptr && parentWidget()->inherits("QMdiSubWindow"))
        parentWidget()->setWindowTitle(QString::fromStdString(title));
}

void CTBandsFrm::InitializeSetup() {
    session_->InitializeSetup();
    properties_->Initialise();
}

void CTBandsFrm::EnableRunControls(bool enable) { properties_->EnableRunControls(enable); }

void CTBandsFrm::refresh_editors() {
    refreshing_ = true;
    ini_editor_->setPlainText(QString::fromStdString(setup_.text("ini")));
    str_editor_->setPlainText(QString::fromStdString(setup_.text("str")));
    refreshing_ = false;
}

void CTBandsFrm::OnDatabase() {
    CDatabaseNlbDlg dialog(*this, frame_.Database());
    dialog.exec();
}

void CTBandsFrm::CloseQuietly() {
    quiet_close_ = true;
    close();
}

void CTBandsFrm::closeEvent(QCloseEvent* event) {
    if (!quiet_close_ &&
        platform::ask("Closing this window will also remove all its content. Continue?", platform::PromptKind::yes_no,
                      platform::PromptSeverity::question) != platform::PromptAnswer::yes) {
        event->ignore();
        return;
    }
    // The engine of a window that closes is stopped first, through the abort
    // protocol; a window that goes away kills what is still left.
    if (session_->run().busy()) {
        session_->AbortEngine();
        session_->run().wait_idle(30000);
    }
    event->accept();
    frame_.RemoveBandsWindow(this);
}

}  // namespace nalbora
