// The special-functions table: columns, container operations, evaluation,
// library import and the explorer commands.
#include "frame/functions_table.h"

#include "platform/prompt.h"

#include <algorithm>

namespace {

// Cell columns count from 1, so the four titles are columns 1 to 4. An entry's own node stands for
// column 1, and the three child images and descriptions stand for columns 2 to 4 in that order; a
// new column needs its title, image and description added together.
NamedRowsLayout functions_layout() {
    NamedRowsLayout layout;
    layout.titles = {"Title", "# of arguments", "Execute", "Comment"};
    layout.nodeImage = "QVT_ICON_Zorbels_Name";
    layout.childImages = {"QVT_ICON_Zorbels_Narg", "QVT_ICON_Zorbels_Exec", "QVT_ICON_Zorbels_Comm"};
    layout.childDescriptions = {"# of arguments to be passed", "Path to executable ", "Comment."};
    layout.rootMenu = {{"&Add Function", ID_ZORBELS_ADD, false}, {nullptr, 0, false},
                       {"A&ctivate", ID_ZORBELS_ACTIVATE, false}, {"&Minimize", 36520, true},
                       {nullptr, 0, false},
                       {"&Select", 36521, true}, {"&Rename", ID_ZORBELS_RENAME_ITEM, true},
                       {"&Delete", 36523, true}, {nullptr, 0, false},
                       {"&Properties...", ID_ZORBELS_INFO, false}};
    layout.entryMenu = {{"&Select", 36525, true}, {"&Rename", ID_ZORBEL_RENAME, false},
                        {"&Delete", ID_ZORBEL_DELETE, false}, {nullptr, 0, false},
                        {"&Properties...", ID_ZORBEL_PROPERTIES, false}};
    layout.childMenu = {{"&Select", 36529, true}, {"&Rename", ID_ZORBEL_CHILD_RENAME, false},
                        {"&Delete", ID_ZORBEL_CHILD_DELETE, false}, {nullptr, 0, false},
                        {"&Properties...", ID_ZORBEL_CHILD_PROPERTIES, false}};
    // These ids tell the shared base class which commands to use for showing info, properties and
    // child edits. The child ids have no case in HandleOwnCommand, so this layout is where they
    // are made known.
    layout.rootInfoCommand = ID_ZORBELS_INFO;
    layout.entryPropertiesCommand = ID_ZORBEL_PROPERTIES;
    layout.childPropertiesCommand = ID_ZORBEL_CHILD_PROPERTIES;
    layout.childRenameCommand = ID_ZORBEL_CHILD_RENAME;
    layout.childDeleteCommand = ID_ZORBEL_CHILD_DELETE;
    return layout;
}

}  // namespace

// ---- CZorbelWnd ----------------------------------------------------------------------------

CZorbelWnd::CZorbelWnd(CZorbelsWnd* owner, glemmar::CExplorerTree* tree) : CNamedRowWnd(owner, tree), table_(owner) {}

// The base call must come first, because it stores the texts that Text(3) then reads. Binding here
// means an entry follows its Execute cell, while Evaluate can use the stored result without
// parsing the text again.
void CZorbelWnd::SetTexts(const std::vector<std::string>& texts) {
    CNamedRowWnd::SetTexts(texts);
    binding_ = BindExecuteText(Text(3), table_->Folders());
}

// Returns 1 when there is a value and 0 otherwise, with the reason in error. A library entry may
// return any nonzero number for success, so its answer is reduced to 1.
int CZorbelWnd::Evaluate(const double* arguments, int count, double* result, std::string& error) const {
    switch (binding_.kind) {
    case ZORBEL_LIBRARY_ENTRY:
        return binding_.entry(arguments, count, result, &error) != 0 ? 1 : 0;
    case ZORBEL_PROGRAM:
        return RunFunctionProgram(binding_, arguments, count, result, error);
    default:
        // A function bound to nothing has no value; saying so beats a
        // success that leaves the caller's result as it was.
        error = "The special function " + Name() + " cannot be evaluated: " + binding_.problem;
        return 0;
    }
}

// ---- CZorbelsWnd ---------------------------------------------------------------------------

CZorbelsWnd::CZorbelsWnd(CTableView* parentView, QWidget* owner, CTableBuffer* sharedBuffer)
    : CNamedRowsTable(parentView, owner, sharedBuffer, functions_layout()), folders_(FunctionFolders::FromSettings()) {
    setFirstRowNumber(1);
}

CZorbelsWnd::~CZorbelsWnd() = default;

// The base class creates its entries through this hook. The entry gets this table as owner, since
// it needs the table's folders to bind its text.
std::unique_ptr<CNamedRowWnd> CZorbelsWnd::CreateEntryWnd() { return std::make_unique<CZorbelWnd>(this, Explorer()); }

void CZorbelsWnd::GetZorbelsInfo(int* count) { *count = EntryCount(); }

// The caller sizes the four arrays, each with room for at least the count that GetZorbelsInfo
// gives. Nothing here checks their length.
int CZorbelsWnd::GetZorbelsData(std::string* titles, std::string* argumentCounts, std::string* executeTexts,
                                std::string* comments) {
    for (int i = 0; i < EntryCount(); ++i) {
        const CNamedRowWnd* window = EntryWnd(i);
        titles[i] = ListedName(i);
        argumentCounts[i] = window->Text(2);
        executeTexts[i] = window->Text(3);
        comments[i] = window->Text(4);
    }
    return 1;
}

int CZorbelsWnd::EvaluateSpecialFunction(int index, const double* arguments, int count, double* result,
                                         std::string& error) {
    // Cleared before the index check, so a bad index returns 0 with an empty error, while a
    // refused evaluation returns 0 with a message. The chosen entry stays current afterwards,
    // whether or not the evaluation succeeds.
    error.clear();
    if (index < 0 || index >= EntryCount()) return 0;
    SetCurrentEntry(index);
    return ZorbelWnd(index)->Evaluate(arguments, count, result, error);
}

void CZorbelsWnd::SetRootItem(HTREEITEM root) {
    SetRoot(root);
    InitializeColumns(0);
}

bool CZorbelsWnd::LoadFromLibrary(const std::string& file) {
    std::string problem;
    const auto module = ResolveFunctionLibrary(file, folders_, problem);
    // The word "allowed" in the resolver's message is what tells a refusal from an absent library.
    // Rewording that message would silence this prompt.
    if (!module) {
        // Only a refusal is told; a library that is simply absent imports nothing.
        if (problem.find("allowed") != std::string::npos)
            platform::ask(problem, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return false;
    }
    if (!LoadFunctionLibrary(*module, problem)) return false;
    auto* info = reinterpret_cast<zorbel::GetZorbelInfoFn*>(FunctionLibrarySymbol(*module, zorbel::info_symbol));
    auto* data = reinterpret_cast<zorbel::GetZorbelDataFn*>(FunctionLibrarySymbol(*module, zorbel::data_symbol));
    if (!info || !data) return false;
    const int n = info();
    // Besides skipping an empty library, this keeps a negative count from becoming a huge vector
    // size.
    if (n <= 0) return false;
    std::vector<std::string> titles(n);
    std::vector<std::string> counts(n);
    std::vector<std::string> executes(n);
    std::vector<std::string> comments(n);
    // The library fills exactly the arrays sized from its own count, by the same count-then-fill
    // protocol as GetZorbelsInfo and GetZorbelsData.
    data(titles.data(), counts.data(), executes.data(), comments.data());

    int firstFree = 0;
    // Searching from the bottom leaves gaps between earlier rows alone. Only the title column
    // decides whether a row is in use.
    for (int row = LastRow; row >= 0; --row)
        if (!GetCellText(1, row).empty()) {
            firstFree = row + 1;
            break;
        }
    const int available = LastRow - firstFree + 1;
    // Only the shortfall is added. With rows 0 to 10 and the last title in row 9, firstFree is 10
    // and one row is available, so seven functions need six more rows and end in row 16.
    if (available < n) InsertRows(LastRow + 1, n - available);
    for (int i = 0; i < n; ++i) {
        SetCellText(1, firstFree + i, titles[i]);
        SetCellText(2, firstFree + i, counts[i]);
        SetCellText(3, firstFree + i, executes[i]);
        SetCellText(4, firstFree + i, comments[i]);
    }
    Redraw();
    UpdateZorbels();
    RemoveUnusedZorbels();
    return true;
}

// A second call adds another row with the same title, yet the two "Fun" rows share one entry.
void CZorbelsWnd::OnAddZorbel() { AddRow({"Fun", "1", "Fun.exe", "Example"}); }

void CZorbelsWnd::OnActivate() {
    if (activateHandler_) activateHandler_();
}

void CZorbelsWnd::OnZorbelsInfo() { ShowEntryCount(" funciton(s) defined."); }

void CZorbelsWnd::OnRenameZorbel() {
    RenameSelectedItem();
    // Leaves no entry current after the rename.
    SetCurrentEntry(-1);
}

// Returning false means the id is not one of this table's own, as with the child node commands.
bool CZorbelsWnd::HandleOwnCommand(int id) {
    switch (id) {
    case ID_ZORBELS_ADD: OnAddZorbel(); return true;
    case ID_ZORBELS_ACTIVATE: OnActivate(); return true;
    case ID_ZORBELS_INFO: OnZorbelsInfo(); return true;
    case ID_ZORBELS_RENAME_ITEM: OnRenameItem(); return true;
    case ID_ZORBEL_RENAME: OnRenameZorbel(); return true;
    case ID_ZORBEL_DELETE: OnDeleteZorbel(); return true;
    case ID_ZORBEL_PROPERTIES: OnZorbelProperties(); return true;
    default: return false;
    }
}
