#pragma once
// The project's special functions: CZorbelsWnd, the grid whose rows define
// them (columns "Title", "# of arguments", "Execute", "Comment"), which is
// also the special-functions container handed to the plug-ins.  Each
// function has a CZorbelWnd (never shown) that mirrors it in the explorer
// under the "Functions" node with three child nodes, and binds its execute
// text to a library entry or a program (functions_binding.h) every time its
// texts are set.

#include "frame/functions_binding.h"
#include "frame/table_named_rows.h"
#include "glemmar/containers.h"

#include <functional>
#include <memory>
#include <string>

class CZorbelsWnd;

// Command ids of the explorer's function menus.
inline constexpr int ID_ZORBELS_ADD = 36518;
inline constexpr int ID_ZORBELS_ACTIVATE = 36519;
inline constexpr int ID_ZORBELS_RENAME_ITEM = 36522;
inline constexpr int ID_ZORBELS_INFO = 36524;
inline constexpr int ID_ZORBEL_RENAME = 36526;
inline constexpr int ID_ZORBEL_DELETE = 36527;
inline constexpr int ID_ZORBEL_PROPERTIES = 36528;
inline constexpr int ID_ZORBEL_CHILD_RENAME = 36530;
inline constexpr int ID_ZORBEL_CHILD_DELETE = 36531;
inline constexpr int ID_ZORBEL_CHILD_PROPERTIES = 36532;

class CZorbelWnd : public CNamedRowWnd {
public:
    CZorbelWnd(CZorbelsWnd* owner, glemmar::CExplorerTree* tree);

    // Stores the texts, relabels the nodes and binds the execute text.
    void SetTexts(const std::vector<std::string>& texts) override;

    const ZorbelBinding& Binding() const noexcept { return binding_; }
    int Kind() const noexcept { return binding_.kind; }

    // 1 with the result, 0 with the reason in error.
    int Evaluate(const double* arguments, int count, double* result, std::string& error) const;

private:
    CZorbelsWnd* table_;
    ZorbelBinding binding_;
};

class CZorbelsWnd : public CNamedRowsTable, public glemmar::CFunContainer {
public:
    CZorbelsWnd(CTableView* parentView, QWidget* owner, CTableBuffer* sharedBuffer);
    ~CZorbelsWnd() override;

    // ---- CFunContainer ---------------------------------------------------------------
    void GetZorbelsInfo(int* count) override;
    int GetZorbelsData(std::string* titles, std::string* argumentCounts, std::string* executeTexts,
                       std::string* comments) override;
    int EvaluateSpecialFunction(int index, const double* arguments, int count, double* result,
                                std::string& error) override;

    // Sets the root node and creates the columns; no rows are written.
    void SetRootItem(HTREEITEM root);
    void UpdateZorbels() { UpdateEntries(); }
    void RemoveUnusedZorbels() { RemoveUnusedEntries(); }
    void DeleteZorbels(int index) { DeleteEntries(index); }
    void SetCurrentZorbel(int index) { SetCurrentEntry(index); }
    CZorbelWnd* ZorbelWnd(int index) const { return static_cast<CZorbelWnd*>(EntryWnd(index)); }

    // Imports the function table of a library ("Zorbels.dll" or a module
    // path) into the rows after the last titled row.  A library that cannot
    // be found or loaded, or lacks the table exports, imports nothing; one
    // outside the allowed folders is refused with a message.  False when
    // nothing was imported.
    bool LoadFromLibrary(const std::string& file);

    // Where libraries and programs may come from: read from the settings
    // when the table is created; the frame sets them again when the
    // settings change.
    void SetFunctionFolders(FunctionFolders folders) { folders_ = std::move(folders); }
    const FunctionFolders& Folders() const noexcept { return folders_; }

    // Shows the special-functions window ("A&ctivate").
    void SetActivateHandler(std::function<void()> handler) { activateHandler_ = std::move(handler); }

    // ---- commands ----------------------------------------------------------------------
    void OnAddZorbel();
    void OnActivate();
    void OnZorbelsInfo();
    void OnRenameItem() { RenameSelectedItem(); }
    void OnRenameZorbel();
    void OnDeleteZorbel() { DeleteSelectedEntry(); }
    void OnZorbelProperties() {}

    int CanShowProperties(int, int) override { return 1; }

protected:
    std::unique_ptr<CNamedRowWnd> CreateEntryWnd() override;
    bool HandleOwnCommand(int id) override;

private:
    FunctionFolders folders_;
    std::function<void()> activateHandler_;
};
