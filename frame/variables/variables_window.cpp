// The "Variables" and "Special Functions" windows and their frames and views.
#include "frame/variables_window.h"

#include "platform/prompt.h"
#include "platform/ui/context_help.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int id_variables_group = 6537;
constexpr int id_zorbels_group = 6551;
constexpr int id_load_dll = 6543;

// Dialog units of the window templates to pixels of the dialog's font.
QSize dialog_size(const QWidget* dialog, int width, int height) {
    const QFontMetrics metrics(dialog->font());
    return {width * metrics.averageCharWidth() / 4, height * metrics.height() / 8};
}

// The table frame sits in the group box: left +5, top +15, right and bottom -5.
QVBoxLayout* group_layout(QGroupBox* group) {
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(5, 15, 5, 5);
    return layout;
}

void help_for(QWidget* dialog, int fallbackId) {
    int id = fallbackId;
    if (const QWidget* focused = dialog->focusWidget()) {
        bool ok = false;
        const int named = focused->objectName().toInt(&ok);
        if (ok) id = named;
    }
    platform::ui::RequestHelp(platform::ui::HELP_CONTEXT_BASE + static_cast<std::uint32_t>(id),
                              platform::ui::HELP_CONTEXTPOPUP);
}

}  // namespace

// ---- variables ---------------------------------------------------------------------------

CVariablesView::CVariablesView(QWidget* parent) : CTableView(parent) {}

CVariablesView::~CVariablesView() { DestroyTable(); }

int CVariablesView::CreateTable(glemmar::CExplorerTree* explorer, HTREEITEM root, const fenwic::CCharArr& texts,
                                int n) {
    DestroyTable();
    buffer_ = std::make_unique<CTableBuffer>();
    table_ = std::make_unique<CVariablesWnd>(this, this, buffer_.get());
    table_->SetExplorer(explorer);
    CreateTableWindow(table_.get());
    table_->FillTable(root, texts, n);
    return 1;
}

void CVariablesView::StoreTable(platform::Archive& ar) {
    if (table_) table_->Store(ar);
}

void CVariablesView::LoadTable(platform::Archive& ar) {
    if (table_) table_->Load(ar);
}

void CVariablesView::DestroyTable() {
    if (!table_) return;
    table_->ResetTable();
    DestroyTableWindow();
    table_.reset();
    buffer_.reset();
}

void CVariablesView::OnDraw() {
    if (table_) table_->OnDrawHook(0);
}

CVariablesFrm::CVariablesFrm(CVariablesDlg* dialog, QWidget* parent)
    : QWidget(parent), dialog_(dialog), view_(new CVariablesView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

CVariablesDlg::CVariablesDlg(QWidget* parent, glemmar::CExplorerTree* explorer)
    : QDialog(parent), explorer_(explorer) {
    setWindowTitle("Variables");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Variables can be defined for the current project using the table below.", this));
    layout->addWidget(new QLabel("A set of predefined variables can be used throughout the data tables:\n"
                                 "  1)  iRow - Row # retrieved automatically.\n"
                                 "  2)  iDat  - Data # for multidata columns retrieved automatically\n"
                                 "  3)  Column names can be used via the syntax: COL[...].",
                                 this));
    layout->addWidget(new QLabel("No case sensitivity is assumed in variable definitions.", this));
    group_ = new QGroupBox(this);
    group_->setObjectName(QString::number(id_variables_group));
    layout->addWidget(group_, 1);
    group_layout(group_);
    resize(dialog_size(this, 275, 239));
}

CVariablesDlg::~CVariablesDlg() { DestroyTableWindow(); }

void CVariablesDlg::CreateTableWindow(HTREEITEM root, const fenwic::CCharArr& texts, int n) {
    DestroyTableWindow();
    frame_ = new CVariablesFrm(this, group_);
    group_->layout()->addWidget(frame_);
    frame_->View()->CreateTable(explorer_, root, texts, n);
    frame_->View()->Table()->SetActivateHandler([this] { Activate(); });
}

void CVariablesDlg::DestroyTableWindow() {
    if (!frame_) return;
    frame_->View()->DestroyTable();
    delete frame_;
    frame_ = nullptr;
}

void CVariablesDlg::Activate() {
    show();
    raise();
    activateWindow();
}

void CVariablesDlg::reject() { hide(); }

void CVariablesDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        help_for(this, id_variables_group);
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- special functions ---------------------------------------------------------------------------

CZorbelsView::CZorbelsView(QWidget* parent) : CTableView(parent) {}

CZorbelsView::~CZorbelsView() { DestroyTable(); }

int CZorbelsView::CreateTable(glemmar::CExplorerTree* explorer, HTREEITEM root) {
    DestroyTable();
    buffer_ = std::make_unique<CTableBuffer>();
    table_ = std::make_unique<CZorbelsWnd>(this, this, buffer_.get());
    table_->SetExplorer(explorer);
    CreateTableWindow(table_.get());
    table_->SetRootItem(root);
    return 1;
}

void CZorbelsView::StoreTable(platform::Archive& ar) {
    if (table_) table_->Store(ar);
}

void CZorbelsView::LoadTable(platform::Archive& ar) {
    if (table_) table_->Load(ar);
}

void CZorbelsView::DestroyTable() {
    if (!table_) return;
    table_->ResetTable();
    DestroyTableWindow();
    table_.reset();
    buffer_.reset();
}

void CZorbelsView::OnDraw() {
    if (table_) table_->OnDrawHook(0);
}

CZorbelsFrm::CZorbelsFrm(CZorbelsDlg* dialog, QWidget* parent)
    : QWidget(parent), dialog_(dialog), view_(new CZorbelsView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

CZorbelsDlg::CZorbelsDlg(QWidget* parent, glemmar::CExplorerTree* explorer) : QDialog(parent), explorer_(explorer) {
    setWindowTitle("Special Functions");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel("Special functions can be defined for the current project using the table below.", this));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Dlls containing custom special functions can be loaded here:", this), 1);
    auto* load = new QPushButton("Load &Dll...", this);
    load->setObjectName(QString::number(id_load_dll));
    load->setAutoDefault(false);
    row->addWidget(load);
    layout->addLayout(row);
    group_ = new QGroupBox(this);
    group_->setObjectName(QString::number(id_zorbels_group));
    layout->addWidget(group_, 1);
    group_layout(group_);
    connect(load, &QPushButton::clicked, this, &CZorbelsDlg::OnLoadDll);
    resize(dialog_size(this, 275, 281));
}

CZorbelsDlg::~CZorbelsDlg() { DestroyTableWindow(); }

void CZorbelsDlg::CreateTableWindow(HTREEITEM root, const std::string& libraryFile) {
    DestroyTableWindow();
    frame_ = new CZorbelsFrm(this, group_);
    group_->layout()->addWidget(frame_);
    frame_->View()->CreateTable(explorer_, root);
    frame_->View()->Table()->SetActivateHandler([this] { Activate(); });
    frame_->View()->Table()->LoadFromLibrary(libraryFile);
}

void CZorbelsDlg::DestroyTableWindow() {
    if (!frame_) return;
    frame_->View()->DestroyTable();
    delete frame_;
    frame_ = nullptr;
}

void CZorbelsDlg::Activate() {
    show();
    raise();
    activateWindow();
}

bool CZorbelsDlg::ImportChosenFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        platform::ask("File not found.", platform::PromptKind::ok, platform::PromptSeverity::warning);
        return false;
    }
    if (CZorbelsWnd* table = Table()) table->LoadFromLibrary(QFileInfo(path).absoluteFilePath().toStdString());
    return true;
}

void CZorbelsDlg::OnLoadDll() {
    for (;;) {
        const QString path = QFileDialog::getOpenFileName(parentWidget(), "Open", QDir::currentPath(),
                                                          "Dll Files (*.so *.dll);;All Files (*)");
        if (path.isEmpty() || ImportChosenFile(path)) return;
    }
}

void CZorbelsDlg::reject() { hide(); }

void CZorbelsDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        help_for(this, id_zorbels_group);
        return;
    }
    QDialog::keyPressEvent(event);
}
