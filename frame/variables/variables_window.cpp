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

// The id becomes the group box's object name and the help topic F1 falls back to in this window.
constexpr int id_variables_group = 6537;
constexpr int id_zorbels_group = 6551;
// As the button's object name, this id makes F1 ask for the button's own help topic while the
// button has the focus.
constexpr int id_load_dll = 6543;

// Dialog units of the window templates to pixels of the dialog's font.
QSize dialog_size(const QWidget* dialog, int width, int height) {
    // Widths count in quarters of the average character width, heights in eighths of the font
    // height. With a character 6 wide and a font 16 high, 275 by 239 units give 412 by 478 pixels;
    // multiplying before dividing keeps the rounding loss below one pixel.
    const QFontMetrics metrics(dialog->font());
    return {width * metrics.averageCharWidth() / 4, height * metrics.height() / 8};
}

// The table frame sits in the group box: left +5, top +15, right and bottom -5.
QVBoxLayout* group_layout(QGroupBox* group) {
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(5, 15, 5, 5);
    return layout;
}

// Picks the help topic from the focused widget's object name when that name is a number, otherwise
// from the fallback id.
void help_for(QWidget* dialog, int fallbackId) {
    int id = fallbackId;
    if (const QWidget* focused = dialog->focusWidget()) {
        bool ok = false;
        const int named = focused->objectName().toInt(&ok);
        // toInt gives 0 for an empty or non-numeric name, so without this test such a widget would
        // replace the fallback with topic 0.
        if (ok) id = named;
    }
    platform::ui::RequestHelp(platform::ui::HELP_CONTEXT_BASE + static_cast<std::uint32_t>(id),
                              platform::ui::HELP_CONTEXTPOPUP);
}

}  // namespace

// ---- the views' shared part ------------------------------------------------------------

CNamedRowsView::CNamedRowsView(QWidget* parent) : CTableView(parent) {}

CNamedRowsView::~CNamedRowsView() { DestroyTable(); }

// Writes nothing when there is no table. LoadTable likewise reads nothing then, so a stored table
// needs a view that already has one, or its data stays unread in the archive.
void CNamedRowsView::StoreTable(platform::Archive& ar) {
    if (table_) table_->Store(ar);
}

void CNamedRowsView::LoadTable(platform::Archive& ar) {
    if (table_) table_->Load(ar);
}

// Takes the table down in a fixed order: reset it while its window still exists, then the window,
// the table object, and last the buffer, which thus outlives the table. A second call finds no
// table and returns, so the destructor may repeat it.
void CNamedRowsView::DestroyTable() {
    if (!table_) return;
    table_->ResetTable();
    DestroyTableWindow();
    table_.reset();
    buffer_.reset();
}

void CNamedRowsView::OnDraw() {
    if (table_) table_->OnDrawHook(0);
}

// ---- the dialogs' shared part ----------------------------------------------------------

CNamedRowsDlg::CNamedRowsDlg(QWidget* parent, glemmar::CExplorerTree* explorer, const QString& title, int groupId)
    : QDialog(parent), explorer_(explorer), groupId_(groupId) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    header_ = new QVBoxLayout;
    layout->addLayout(header_);
    group_ = new QGroupBox(this);
    group_->setObjectName(QString::number(groupId));
    layout->addWidget(group_, 1);
    // HostFrame adds frames through group_->layout(), so the layout has to exist from here on.
    group_layout(group_);
}

CNamedRowsDlg::~CNamedRowsDlg() { DestroyTableWindow(); }

QWidget* CNamedRowsDlg::FrameParent() const noexcept { return group_; }

// Makes the given frame the only one in the group box, tearing down any earlier one first. The
// view must be a child of the frame, because it is never deleted separately.
void CNamedRowsDlg::HostFrame(QWidget* frame, CNamedRowsView* view) {
    DestroyTableWindow();
    group_->layout()->addWidget(frame);
    frame_ = frame;
    view_ = view;
}

void CNamedRowsDlg::DestroyTableWindow() {
    if (!frame_) return;
    // The table goes while its view is still alive. Deleting the frame then deletes the view as
    // its Qt child, so view_ is only cleared.
    view_->DestroyTable();
    delete frame_;
    frame_ = nullptr;
    view_ = nullptr;
}

void CNamedRowsDlg::Activate() {
    show();
    raise();
    activateWindow();
}

// QDialog's close event calls reject, so the close box ends here: the window is hidden, and its
// frame and table stay for the next Activate.
void CNamedRowsDlg::reject() { hide(); }

void CNamedRowsDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        help_for(this, groupId_);
        return;
    }
    // The window holds the project's table: Escape (which cancels an edit
    // in it) never hides it; the close box and the menus do.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // An accepted key stops here; an ignored one would travel on to the parent widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- variables ---------------------------------------------------------------------------

CVariablesView::CVariablesView(QWidget* parent) : CNamedRowsView(parent) {}

CVariablesView::~CVariablesView() = default;

int CVariablesView::CreateTable(glemmar::CExplorerTree* explorer, HTREEITEM root, const fenwic::CCharArr& texts,
                                int n) {
    CreateOwnedTable<CVariablesWnd>(explorer)->FillTable(root, texts, n);
    return 1;
}

CVariablesFrm::CVariablesFrm(CVariablesDlg* dialog, QWidget* parent)
    : QWidget(parent), dialog_(dialog), view_(new CVariablesView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

CVariablesDlg::CVariablesDlg(QWidget* parent, glemmar::CExplorerTree* explorer)
    : CNamedRowsDlg(parent, explorer, "Variables", id_variables_group) {
    QVBoxLayout* header = HeaderLayout();
    header->addWidget(new QLabel("Variables can be defined for the current project using the table below.", this));
    header->addWidget(new QLabel("A set of predefined variables can be used throughout the data tables:\n"
                                 "  1)  iRow - Row # retrieved automatically.\n"
                                 "  2)  iDat  - Data # for multidata columns retrieved automatically\n"
                                 "  3)  Column names can be used via the syntax: COL[...].",
                                 this));
    header->addWidget(new QLabel("No case sensitivity is assumed in variable definitions.", this));
    resize(dialog_size(this, 275, 239));
}

// The frame keeps a pointer to this dialog as a CVariablesDlg, so it is removed before that part
// of the object ends. The base destructor's own call then finds no frame.
CVariablesDlg::~CVariablesDlg() { DestroyTableWindow(); }

// HostFrame comes before CreateTable, so an earlier table is gone before the new one is filled.
// The activate handler comes last because Table() has nothing to return until CreateTable has run.
void CVariablesDlg::CreateTableWindow(HTREEITEM root, const fenwic::CCharArr& texts, int n) {
    auto* frame = new CVariablesFrm(this, FrameParent());
    HostFrame(frame, frame->View());
    frame->View()->CreateTable(Explorer(), root, texts, n);
    frame->View()->Table()->SetActivateHandler([this] { Activate(); });
}

// ---- special functions ---------------------------------------------------------------------------

CZorbelsView::CZorbelsView(QWidget* parent) : CNamedRowsView(parent) {}

CZorbelsView::~CZorbelsView() = default;

int CZorbelsView::CreateTable(glemmar::CExplorerTree* explorer, HTREEITEM root) {
    CreateOwnedTable<CZorbelsWnd>(explorer)->SetRootItem(root);
    return 1;
}

CZorbelsFrm::CZorbelsFrm(CZorbelsDlg* dialog, QWidget* parent)
    : QWidget(parent), dialog_(dialog), view_(new CZorbelsView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

CZorbelsDlg::CZorbelsDlg(QWidget* parent, glemmar::CExplorerTree* explorer)
    : CNamedRowsDlg(parent, explorer, "Special Functions", id_zorbels_group) {
    QVBoxLayout* header = HeaderLayout();
    header->addWidget(
        new QLabel("Special functions can be defined for the current project using the table below.", this));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Dlls containing custom special functions can be loaded here:", this), 1);
    auto* load = new QPushButton("Load &Dll...", this);
    load->setObjectName(QString::number(id_load_dll));
    // Push buttons in a QDialog are auto-default, so Enter pressed elsewhere in the window could
    // otherwise open the file chooser.
    load->setAutoDefault(false);
    row->addWidget(load);
    header->addLayout(row);
    connect(load, &QPushButton::clicked, this, &CZorbelsDlg::OnLoadDll);
    resize(dialog_size(this, 275, 281));
}

CZorbelsDlg::~CZorbelsDlg() { DestroyTableWindow(); }

void CZorbelsDlg::CreateTableWindow(HTREEITEM root, const std::string& libraryFile) {
    auto* frame = new CZorbelsFrm(this, FrameParent());
    HostFrame(frame, frame->View());
    frame->View()->CreateTable(Explorer(), root);
    frame->View()->Table()->SetActivateHandler([this] { Activate(); });
    // Loading waits until the table has its root item and its activate handler.
    frame->View()->Table()->LoadFromLibrary(libraryFile);
}

// The result tells OnLoadDll whether to stop asking: false only for a path that does not exist.
// True does not report that the library loaded, and it is also returned when there is no table.
bool CZorbelsDlg::ImportChosenFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        platform::ask("File not found.", platform::PromptKind::ok, platform::PromptSeverity::warning);
        return false;
    }
    if (CZorbelsWnd* table = Table()) table->LoadFromLibrary(QFileInfo(path).absoluteFilePath().toStdString());
    return true;
}

// Asks again after each missing file. Cancelling gives an empty path, which is tested first so
// that it ends the loop without the warning.
void CZorbelsDlg::OnLoadDll() {
    for (;;) {
        const QString path = QFileDialog::getOpenFileName(parentWidget(), "Open", QDir::currentPath(),
                                                          "Dll Files (*.so *.dll);;All Files (*)");
        if (path.isEmpty() || ImportChosenFile(path)) return;
    }
}

