#pragma once
// The project's variables: CVariablesWnd, the grid whose rows define them
// (columns "Name", "Value", "Range: From", "Range: To", "Comment"), which is
// also the variables container handed to the plug-ins.  Each variable has a
// CVariableWnd (never shown) that mirrors it in the explorer under the
// "Variables" node, with four child nodes for value, range from, range to
// and comment.  The table keeps the properties dialogs open on its variables
// and stores them with the grid in the project file.
//
// What the table needs of the main frame comes through two hooks: the
// registry of variable lists (CVariableListRegistry; the table keeps its own
// unless the frame gives it one) and the change handler that passes a
// changed variable to every plug-in's ChangeVariables (the slider of a
// properties dialog is the only caller).

#include "fenwic/arrays.h"
#include "frame/table_named_rows.h"
#include "glemmar/containers.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVariablesPropertiesDlg;
class CVariableList;
class CVariablesWnd;

// Command ids of the explorer's variable menus.
inline constexpr int ID_VARIABLES_ACTIVATE = 36503;
inline constexpr int ID_VARIABLES_ADD = 36504;
inline constexpr int ID_VARIABLES_INFO = 36505;
inline constexpr int ID_VARIABLES_RENAME_ITEM = 36506;
inline constexpr int ID_VARIABLE_CHILD_RENAME = 36507;
inline constexpr int ID_VARIABLE_CHILD_DELETE = 36508;
inline constexpr int ID_VARIABLE_CHILD_PROPERTIES = 36510;
inline constexpr int ID_VARIABLE_RENAME = 36511;
inline constexpr int ID_VARIABLE_DELETE = 36512;
inline constexpr int ID_VARIABLE_PROPERTIES = 36513;

// The combo boxes that list the variables register here so that they are
// refilled whenever the variables change (the main frame's variable lists).
class CVariableListRegistry {
public:
    // A list already registered is not registered twice.
    void AddVariableListWnd(CVariableList* list, CVariablesWnd* owner);
    // Removes the first registration of the list (the owner is not compared).
    void RemoveVariableListWnd(CVariableList* list, CVariablesWnd* owner);
    // Refill of every registered list with its owner, in registration order.
    void RecreateVariableLists();
    int Count() const noexcept { return static_cast<int>(lists_.size()); }

private:
    std::vector<CVariableList*> lists_;
    std::vector<CVariablesWnd*> owners_;
};

class CVariableWnd : public CNamedRowWnd {
public:
    using CNamedRowWnd::CNamedRowWnd;
};

class CVariablesWnd : public CNamedRowsTable, public glemmar::CVarContainer {
public:
    CVariablesWnd(CTableView* parentView, QWidget* owner, CTableBuffer* sharedBuffer);
    ~CVariablesWnd() override;

    // ---- CVarContainer ---------------------------------------------------------------
    void GetVariablesInfo(int* count) override;
    int GetVariablesData(std::string* names, std::string* values, std::string* froms, std::string* tos,
                         std::string* comments) override;

    // texts(column 1..5, row 0..n-1).  Sets the root node, creates the
    // columns, writes the rows and builds the variables.
    void FillTable(HTREEITEM root, const fenwic::CCharArr& texts, int n);
    void UpdateVariables() { UpdateEntries(); }
    void RemoveUnusedVariables() { RemoveUnusedEntries(); }
    void DeleteVariables(int index) { DeleteEntries(index); }
    // Refills the variable lists and refreshes the open properties dialogs.
    void NotifyVariableUsers();
    void SetCurrentVariable(int index) { SetCurrentEntry(index); }

    // Properties dialogs.
    CVariablesPropertiesDlg* OpenPropertiesDlg(const std::string& name);
    // The dialog's three texts go into its variable's row.
    void ApplyPropertiesDlg(CVariablesPropertiesDlg* dialog);
    void RemovePropertiesDlg(CVariablesPropertiesDlg* dialog);
    const std::vector<CVariablesPropertiesDlg*>& PropertiesDialogs() const noexcept { return dialogs_; }

    // The value, range and comment texts of the variable with this listed
    // name (exact), or false.
    bool GetVariableTexts(const std::string& listedName, std::string& value, std::string& from, std::string& to) const;

    // ---- hooks to the main frame -----------------------------------------------------
    void SetVariableListRegistry(CVariableListRegistry* registry) noexcept;
    CVariableListRegistry& VariableLists() noexcept { return *lists_; }
    // Called with a variable's name when a properties dialog broadcasts a change.
    void SetChangeVariableHandler(std::function<void(const std::string&)> handler) {
        changeHandler_ = std::move(handler);
    }
    void OnChangeVariableValue(const std::string& name);
    // Shows the variables window ("A&ctivate").
    void SetActivateHandler(std::function<void()> handler) { activateHandler_ = std::move(handler); }

    // ---- commands ----------------------------------------------------------------------
    void OnAddVariable();
    void OnActivate();
    void OnVariablesInfo();
    void OnRenameItem() { RenameSelectedItem(); }
    void OnRenameVariable();
    void OnDeleteVariable() { DeleteSelectedEntry(); }
    void OnVariableProperties();

    // ---- overrides ---------------------------------------------------------------------
    void Load(platform::Archive& ar) override;
    void Store(platform::Archive& ar) override;
    void ResetTable() override;
    void EndCellEdit() override;
    int CanShowProperties(int column, int row) override;

    // Whether a range text reads as a list of numbers (an empty text does).
    static bool RangeSyntaxOk(const std::string& text);

protected:
    std::unique_ptr<CNamedRowWnd> CreateEntryWnd() override;
    void OnEntriesUpdated() override { NotifyVariableUsers(); }
    void OnEntriesRemoved() override { NotifyVariableUsers(); }
    bool HandleOwnCommand(int id) override;

private:
    void DestroyDialogs();

    std::vector<CVariablesPropertiesDlg*> dialogs_;
    CVariableListRegistry ownLists_;
    CVariableListRegistry* lists_ = &ownLists_;
    std::function<void(const std::string&)> changeHandler_;
    std::function<void()> activateHandler_;
};
