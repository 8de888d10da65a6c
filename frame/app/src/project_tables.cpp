// The frame's side of the variables and special-functions windows.

#include "frame/project_tables.h"

#include <QPainter>
#include <QPixmap>

#include "fenwic/arrays.h"
#include "frame/main_frame.h"
#include "frame/variables_properties.h"
#include "frame/variables_window.h"
#include "frame/functions_table.h"
#include "glemmar/explorer_tree.h"

// Both pointers stay null until the matching Create method runs, and Destroy sets them back to
// null. The other methods therefore have to allow for a missing window.
struct ProjectTables::Impl {
    CVariablesDlg* variables = nullptr;
    CZorbelsDlg* functions = nullptr;
};

namespace {

// The two root-node images, 17 by 17 pixels.
QPixmap NodeBitmap(const QColor& fill, const QString& letter) {
    QPixmap pixmap(17, 17);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(fill);
    // With a one-pixel pen the outline covers pixels 1 to 15, which leaves a transparent margin of
    // one pixel on each side of the 17.
    painter.drawRect(1, 1, 14, 14);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(1, 1, 15, 15), Qt::AlignCenter, letter);
    return pixmap;
}

// Looks the bitmap up by name and draws a new one only when the index comes back negative, so a
// repeated Create call reuses the image.
int NamedImage(glemmar::CExplorerTree* explorer, const char* name, const QColor& fill, const QString& letter) {
    const int image = explorer->GetBitmap(name);
    return image >= 0 ? image : explorer->AddBitmap(name, NodeBitmap(fill, letter));
}

}  // namespace

ProjectTables::ProjectTables(CMainFrame& frame) : frame_(frame), impl_(std::make_unique<Impl>()) {}

// The body runs before the members are destroyed, so impl_ is still valid inside Destroy.
ProjectTables::~ProjectTables() { Destroy(); }

// The window is made on the first call and reused afterwards, until Destroy. Each call hides it,
// inserts a new root node and asks the window for a table under that node.
fenwic::HTREEITEM ProjectTables::CreateVariables() {
    glemmar::CExplorerTree* explorer = frame_.GetExplorerBar();
    if (impl_->variables == nullptr) impl_->variables = new CVariablesDlg(&frame_, explorer);
    impl_->variables->hide();
    const int image = NamedImage(explorer, "KWB_ICON_Variables", QColor(255, 255, 192), QStringLiteral("x"));
    fenwic::HTREEITEM node = explorer->InsertItem(QStringLiteral("Variables"), image, image, glemmar::TVI_ROOT,
                                                  glemmar::TVI_LAST);
    // The first variable of every project.
    fenwic::CCharArr texts(1, 5, 0, 0);
    // The first index runs from 1 to 5 over the fields and the second is the row, here only row 0.
    // The two empty texts fill fields that Pi does not use.
    texts.SetVal(1, 0, "Pi");
    texts.SetVal(2, 0, "3.141592653589793");
    texts.SetVal(3, 0, "");
    texts.SetVal(4, 0, "");
    texts.SetVal(5, 0, "Pi constant");
    impl_->variables->CreateTableWindow(node, texts, 1);
    // The handlers are set after the first row is in place, so on a new window that row does not
    // count as a change of the project.
    if (CVariablesWnd* table = impl_->variables->Table()) {
        // The lambdas capture the frame and not this object, so they depend on the frame outliving
        // the table.
        CMainFrame* frame = &frame_;
        table->SetChangeVariableHandler([frame](const std::string& name) { frame->OnChangeVariableValue(name); });
        // Every edit of a variable is an unsaved change of the project.
        table->SetChangeHandler([frame] { frame->SetProjectModified(); });
    }
    return node;
}

// Follows the same steps as CreateVariables, but passes on the default library instead of a first
// row and sets only the change handler.
fenwic::HTREEITEM ProjectTables::CreateFunctions(const std::string& default_library) {
    glemmar::CExplorerTree* explorer = frame_.GetExplorerBar();
    if (impl_->functions == nullptr) impl_->functions = new CZorbelsDlg(&frame_, explorer);
    impl_->functions->hide();
    const int image = NamedImage(explorer, "QVT_ICON_Zorbels", QColor(192, 224, 255), QStringLiteral("f"));
    fenwic::HTREEITEM node = explorer->InsertItem(QStringLiteral("Functions"), image, image, glemmar::TVI_ROOT,
                                                  glemmar::TVI_LAST);
    impl_->functions->CreateTableWindow(node, default_library);
    if (CZorbelsWnd* table = impl_->functions->Table()) {
        CMainFrame* frame = &frame_;
        table->SetChangeHandler([frame] { frame->SetProjectModified(); });
    }
    return node;
}

// Null before CreateVariables and after Destroy. A caller must not keep the pointer across
// Destroy, which tears the table window down.
glemmar::CVarContainer* ProjectTables::VarContainer() const {
    return impl_->variables != nullptr ? impl_->variables->Table() : nullptr;
}

glemmar::CFunContainer* ProjectTables::FunContainer() const {
    return impl_->functions != nullptr ? impl_->functions->Table() : nullptr;
}

QWidget* ProjectTables::VariablesWindow() const { return impl_->variables; }
QWidget* ProjectTables::FunctionsWindow() const { return impl_->functions; }

namespace {

// A cell being edited while the project is saved (by a shortcut, which
// leaves the focus in the editor) is written first, so that the saved file
// holds what the window shows.
template <class Table>
void EndEdit(Table* table) {
    if (table != nullptr && table->EditorOpen()) table->EndCellEdit();
}

}  // namespace

// Without a window or a view nothing is written and nothing is reported. LoadVariables likewise
// reads nothing then, so in both cases the archive stays where it was.
void ProjectTables::StoreVariables(platform::Archive& archive) {
    if (impl_->variables == nullptr || impl_->variables->View() == nullptr) return;
    EndEdit(impl_->variables->Table());
    impl_->variables->View()->StoreTable(archive);
}

void ProjectTables::StoreFunctions(platform::Archive& archive) {
    if (impl_->functions == nullptr || impl_->functions->View() == nullptr) return;
    EndEdit(impl_->functions->Table());
    impl_->functions->View()->StoreTable(archive);
}

void ProjectTables::LoadVariables(platform::Archive& archive) {
    if (impl_->variables != nullptr && impl_->variables->View() != nullptr)
        impl_->variables->View()->LoadTable(archive);
}

void ProjectTables::LoadFunctions(platform::Archive& archive) {
    if (impl_->functions != nullptr && impl_->functions->View() != nullptr)
        impl_->functions->View()->LoadTable(archive);
}

namespace {

// A template, so that both table classes can share the dispatch without a common base; each must
// offer the three OnTree methods. Codes other than 2, 3 and 4 are ignored.
template <class Table>
void TreeEvent(Table* table, int code, fenwic::HTREEITEM item) {
    if (table == nullptr) return;
    switch (code) {
    case 2: table->OnTreeContextMenu(item); break;
    case 3: table->OnTreeSelect(item); break;
    case 4: table->OnTreeLabelEdit(item); break;
    default: break;
    }
}

}  // namespace

void ProjectTables::VariablesTreeEvent(int code, fenwic::HTREEITEM item) {
    if (impl_->variables != nullptr) TreeEvent(impl_->variables->Table(), code, item);
}

void ProjectTables::FunctionsTreeEvent(int code, fenwic::HTREEITEM item) {
    if (impl_->functions != nullptr) TreeEvent(impl_->functions->Table(), code, item);
}

void ProjectTables::ShowVariables() {
    if (impl_->variables != nullptr) impl_->variables->Activate();
}

void ProjectTables::ShowFunctions() {
    if (impl_->functions != nullptr) impl_->functions->Activate();
}

// Without a table the request is dropped, not kept for later.
void ProjectTables::RecreateVariableLists() {
    if (impl_->variables != nullptr && impl_->variables->Table() != nullptr)
        impl_->variables->Table()->VariableLists().RecreateVariableLists();
}

void ProjectTables::Destroy() {
    // Both change handlers are cleared before either window goes, so that nothing done during the
    // tear-down can mark the project as modified through them.
    if (impl_->variables != nullptr && impl_->variables->Table() != nullptr)
        impl_->variables->Table()->SetChangeHandler({});
    if (impl_->functions != nullptr && impl_->functions->Table() != nullptr)
        impl_->functions->Table()->SetChangeHandler({});
    if (impl_->variables != nullptr) {
        // The table window is torn down while its dialog still exists. Setting the pointer to null
        // after the delete lets Destroy run again, as it does from the destructor.
        impl_->variables->DestroyTableWindow();
        delete impl_->variables;
        impl_->variables = nullptr;
    }
    if (impl_->functions != nullptr) {
        impl_->functions->DestroyTableWindow();
        delete impl_->functions;
        impl_->functions = nullptr;
    }
}
