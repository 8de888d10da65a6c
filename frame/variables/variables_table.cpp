// The variables table: its columns, the container operations, the range
// check at the end of an edit, the explorer commands and the project block
// with the open properties dialogs.
#include "frame/variables_table.h"

#include "frame/variables_properties.h"
#include "glemmar/explorer_tree.h"
#include "lorvex/text_split.h"
#include "platform/prompt.h"

#include <algorithm>

namespace {

// Turns the rows of a grid into named variables and keeps the explorer, the variable lists and the
// properties dialogs up to date with them. The layout built here gives the base class its columns,
// menus and command ids. A change writes cells first; UpdateVariables then takes in the names and
// texts, and RemoveUnusedVariables drops variables that no row names any more. Lists and dialogs
// are told through NotifyVariableUsers. The table deletes the dialogs in dialogs_, while a dialog
// that closes takes itself out of that vector.
NamedRowsLayout variables_layout() {
    NamedRowsLayout layout;
    layout.titles = {"Name", "Value", "Range: From", "Range: To", "Comment"};
    layout.nodeImage = "QVT_ICON_Variable";
    layout.childImages = {"QVT_ICON_Variable_Val", "QVT_ICON_Variable_From", "QVT_ICON_Variable_To",
                          "QVT_ICON_Variable_Comm"};
    layout.childDescriptions = {"Variable current value", "Variable lower limit ", "Variable upper limit ",
                                "Comment "};
    layout.rootMenu = {{"&Add Variable", ID_VARIABLES_ADD, false}, {nullptr, 0, false},
                       {"A&ctivate", ID_VARIABLES_ACTIVATE, false}, {"&Minimize", 36514, true},
                       {nullptr, 0, false},
                       {"&Select", 36515, true}, {"&Rename", ID_VARIABLES_RENAME_ITEM, true},
                       {"&Delete", 36516, true}, {nullptr, 0, false},
                       {"&Properties...", ID_VARIABLES_INFO, false}};
    layout.entryMenu = {{"&Select", 36517, true}, {"&Rename", ID_VARIABLE_RENAME, false},
                        {"&Delete", ID_VARIABLE_DELETE, false}, {nullptr, 0, false},
                        {"&Properties...", ID_VARIABLE_PROPERTIES, false}};
    layout.childMenu = {{"&Select", 36509, true}, {"&Rename", ID_VARIABLE_CHILD_RENAME, false},
                        {"&Delete", ID_VARIABLE_CHILD_DELETE, false}, {nullptr, 0, false},
                        {"&Properties...", ID_VARIABLE_CHILD_PROPERTIES, false}};
    layout.rootInfoCommand = ID_VARIABLES_INFO;
    layout.entryPropertiesCommand = ID_VARIABLE_PROPERTIES;
    layout.childPropertiesCommand = ID_VARIABLE_CHILD_PROPERTIES;
    layout.childRenameCommand = ID_VARIABLE_CHILD_RENAME;
    layout.childDeleteCommand = ID_VARIABLE_CHILD_DELETE;
    return layout;
}

}  // namespace

// ---- CVariableListRegistry --------------------------------------------------------------

void CVariableListRegistry::AddVariableListWnd(CVariableList* list, CVariablesWnd* owner) {
    // A list is entered once; a repeated call changes nothing. lists_ and owners_ run in parallel,
    // so the same index in both belongs to one registration.
    if (std::find(lists_.begin(), lists_.end(), list) != lists_.end()) return;
    lists_.push_back(list);
    owners_.push_back(owner);
}

void CVariableListRegistry::RemoveVariableListWnd(CVariableList* list, CVariablesWnd*) {
    const auto found = std::find(lists_.begin(), lists_.end(), list);
    if (found == lists_.end()) return;
    // The owner goes first, because its index is computed from found, and erasing from lists_
    // would invalidate that iterator.
    owners_.erase(owners_.begin() + (found - lists_.begin()));
    lists_.erase(found);
}

void CVariableListRegistry::RecreateVariableLists() {
    // A refill may not register or remove lists, but walk a copy to be safe.
    const std::vector<CVariableList*> lists = lists_;
    const std::vector<CVariablesWnd*> owners = owners_;
    // The second lookup skips a list that an earlier refill has removed from the registry. The
    // owner comes from the copy, whose indexes still fit.
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (std::find(lists_.begin(), lists_.end(), lists[i]) != lists_.end()) lists[i]->Refill(owners[i]);
}

// ---- CVariablesWnd ---------------------------------------------------------------------------

CVariablesWnd::CVariablesWnd(CTableView* parentView, QWidget* owner, CTableBuffer* sharedBuffer)
    : CNamedRowsTable(parentView, owner, sharedBuffer, variables_layout()) {
    setFirstRowNumber(1);
}

// The dialogs' destructors call back into this table and its registry, so they have to run while
// the members still exist.
CVariablesWnd::~CVariablesWnd() { DestroyDialogs(); }

std::unique_ptr<CNamedRowWnd> CVariablesWnd::CreateEntryWnd() {
    return std::make_unique<CVariableWnd>(this, Explorer());
}

// Null selects the table's own registry, so lists_ can be used without a check. A list stays in
// the registry it first joined, so the registry should be set before a dialog opens; the new one
// does not refill lists entered earlier.
void CVariablesWnd::SetVariableListRegistry(CVariableListRegistry* registry) noexcept {
    lists_ = registry ? registry : &ownLists_;
}

void CVariablesWnd::GetVariablesInfo(int* count) { *count = EntryCount(); }

// The five arrays must each have room for the count given by GetVariablesInfo. The names are the
// listed ones, which can differ in spelling from the row that supplies the other texts: rows "a b"
// and "AB" report "a b" with the texts of "AB".
int CVariablesWnd::GetVariablesData(std::string* names, std::string* values, std::string* froms, std::string* tos,
                                    std::string* comments) {
    for (int i = 0; i < EntryCount(); ++i) {
        const CNamedRowWnd* window = EntryWnd(i);
        names[i] = ListedName(i);
        values[i] = window->Text(2);
        froms[i] = window->Text(3);
        tos[i] = window->Text(4);
        comments[i] = window->Text(5);
    }
    return 1;
}

bool CVariablesWnd::GetVariableTexts(const std::string& listedName, std::string& value, std::string& from,
                                     std::string& to) const {
    const int entry = FindEntry(listedName);
    // For an unknown name the three output strings are left as they were.
    if (entry < 0) return false;
    value = EntryWnd(entry)->Text(2);
    from = EntryWnd(entry)->Text(3);
    to = EntryWnd(entry)->Text(4);
    return true;
}

void CVariablesWnd::FillTable(HTREEITEM root, const fenwic::CCharArr& texts, int n) {
    SetRoot(root);
    InitializeColumns(0);
    // Grows the table to LastRow == n, one row beyond the last filled one: with LastRow 9 and n
    // 12, three rows are inserted and rows 0 to 11 are filled. A table that is already long enough
    // is not shortened.
    if (n > LastRow) InsertRows(LastRow + 1, n - LastRow);
    for (int row = 0; row < n; ++row)
        for (int column = 1; column <= 5; ++column) SetCellText(column, row, texts.GetVal(column, row));
    UpdateVariables();
    RemoveUnusedVariables();
}

// The lists come first, because a dialog's Refresh looks its variable up by the text of its list.
// The loop walks a copy, so a change to dialogs_ on the way does not disturb it.
void CVariablesWnd::NotifyVariableUsers() {
    lists_->RecreateVariableLists();
    const std::vector<CVariablesPropertiesDlg*> dialogs = dialogs_;
    for (CVariablesPropertiesDlg* dialog : dialogs) dialog->Refresh();
}

void CVariablesWnd::OnChangeVariableValue(const std::string& name) {
    if (changeHandler_) changeHandler_(name);
}

// The first call gives the index of the last number, so the buffer needs one element more: "1, 2
// 3" has last index 2 and three values. A negative index means there is nothing to read, which is
// accepted.
bool CVariablesWnd::RangeSyntaxOk(const std::string& text) {
    const int last = lorvex::ReadStringNumericalInfo(text);
    if (last < 0) return true;
    std::vector<double> values(last + 1);
    return lorvex::ReadStringNumericalData(text, last, values) != 0;
}

void CVariablesWnd::EndCellEdit() {
    if (!EditorOpen()) return;
    const int id = ColumnId(EditorColumn());
    const bool checked = id == 3 || id == 4;
    // The text is checked before the base class closes the editor, since it is read from the
    // editor itself.
    const bool ok = !checked || RangeSyntaxOk(EditorText());
    CTableCtrl::EndCellEdit();
    // The message only informs: the cell already holds the text, and the variables are updated
    // from it either way.
    if (!ok) platform::ask("Syntax error detected.", platform::PromptKind::ok, platform::PromptSeverity::warning);
    UpdateVariables();
    RemoveUnusedVariables();
}

int CVariablesWnd::CanShowProperties(int column, int) {
    if (column < 0 || column > columnCount()) return 0;
    const int id = ColumnId(column);
    // Name and comment have no properties to show, whereas the value and the two limits do.
    return id == 1 || id == 5 ? 0 : 1;
}

// ---- properties dialogs ------------------------------------------------------------------------

CVariablesPropertiesDlg* CVariablesWnd::OpenPropertiesDlg(const std::string& name) {
    // Opens a further dialog even if one already shows the same variable. The returned pointer is
    // not the caller's to delete; the table or the closing dialog does that.
    auto* dialog = new CVariablesPropertiesDlg(this, Owner());
    dialog->SetVariableName(name);
    // Entered before OnInitDialog, so the dialog is already known to the table when its list
    // registers and reports its selection.
    dialogs_.push_back(dialog);
    dialog->OnInitDialog();
    dialog->show();
    return dialog;
}

void CVariablesWnd::ApplyPropertiesDlg(CVariablesPropertiesDlg* dialog) {
    // A dialog that has left the table no longer writes to it.
    if (std::find(dialogs_.begin(), dialogs_.end(), dialog) == dialogs_.end()) return;
    const std::string name = dialog->ListText().toStdString();
    const int entry = FindEntry(name);
    const int row = FindEntryRow(entry);
    if (row < 0) return;
    // All three texts are copied before UpdateVariables runs, because that refreshes this dialog
    // too and would replace the ones not yet written by the old cell texts.
    SetCellText(2, row, dialog->CurrentText().toStdString());
    SetCellText(3, row, dialog->FromText().toStdString());
    SetCellText(4, row, dialog->ToText().toStdString());
    Redraw();
    // No name has changed, so RemoveUnusedVariables is not needed here.
    UpdateVariables();
}

// A dialog that is not in the vector is ignored, so a second call does no harm.
void CVariablesWnd::RemovePropertiesDlg(CVariablesPropertiesDlg* dialog) {
    dialogs_.erase(std::remove(dialogs_.begin(), dialogs_.end(), dialog), dialogs_.end());
}

// The loop ends only because each destructor calls RemovePropertiesDlg. A dialog whose owner_ is
// null would not do so, which is why reject leaves the vector before clearing it.
void CVariablesWnd::DestroyDialogs() {
    while (!dialogs_.empty()) delete dialogs_.back();  // each dialog removes itself
}

// ---- commands ------------------------------------------------------------------------------------

void CVariablesWnd::OnAddVariable() { AddRow({"Var", "0.0", "", "", "Example"}); }

void CVariablesWnd::OnActivate() {
    if (activateHandler_) activateHandler_();
}

void CVariablesWnd::OnVariablesInfo() { ShowEntryCount(" variable(s) defined."); }

void CVariablesWnd::OnRenameVariable() {
    RenameSelectedItem();
    // A rename can replace the variable and change the order of the entries, so the old index is
    // given up.
    SetCurrentEntry(-1);
}

void CVariablesWnd::OnVariableProperties() {
    glemmar::CExplorerTree* explorer = Explorer();
    const int current = CurrentEntry();
    if (!explorer || current < 0 || current >= EntryCount()) return;
    // The current index alone is not enough: the selected node must be that variable's own, not
    // one of its children or another node.
    if (explorer->GetSelectedItem() != EntryNode(current)) return;
    OpenPropertiesDlg(explorer->GetItemText(EntryNode(current)).toStdString());
}

bool CVariablesWnd::HandleOwnCommand(int id) {
    switch (id) {
    case ID_VARIABLES_ADD: OnAddVariable(); return true;
    case ID_VARIABLES_ACTIVATE: OnActivate(); return true;
    case ID_VARIABLES_INFO: OnVariablesInfo(); return true;
    case ID_VARIABLES_RENAME_ITEM: OnRenameItem(); return true;
    case ID_VARIABLE_RENAME: OnRenameVariable(); return true;
    case ID_VARIABLE_DELETE: OnDeleteVariable(); return true;
    case ID_VARIABLE_PROPERTIES: OnVariableProperties(); return true;
    // False marks the id as not handled here. The child rename and delete ids end up here, as they
    // were handed to the base class in the layout.
    default: return false;
    }
}

// ---- project block ---------------------------------------------------------------------------------

void CVariablesWnd::Store(platform::Archive& ar) {
    // The grid is written first, then the dialogs in opening order. Load depends on the same
    // sequence.
    CTableCtrl::Store(ar);
    std::vector<StoredPropertiesDialog> stored;
    stored.reserve(dialogs_.size());
    for (const CVariablesPropertiesDlg* dialog : dialogs_) stored.push_back(dialog->Stored());
    WritePropertiesDialogs(ar, stored);
}

void CVariablesWnd::Load(platform::Archive& ar) {
    // Rows and variables must be in place before the dialogs open, because each one looks up its
    // variable at once. Dialogs that are already open are kept.
    CNamedRowsTable::Load(ar);
    // The whole list is read before any dialog opens.
    for (const StoredPropertiesDialog& stored : ReadPropertiesDialogs(ar))
        OpenPropertiesDlg(stored.variable)->Restore(stored);
}

// Deleting the dialogs also takes their lists out of the registry, so no list is left that refers
// to the emptied table through a dialog.
void CVariablesWnd::ResetTable() {
    DeleteEntries(-1);
    DestroyDialogs();
    CTableCtrl::ResetTable();
}
