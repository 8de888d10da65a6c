#pragma once
// The main frame's two project tables: the variables window (explorer node
// "Variables") and the special-functions window (explorer node
// "Functions").  This class creates both windows, keeps them, stores and
// loads their blocks of the project file, passes explorer events on to
// them, and connects the variables table to the frame (changed variables
// reach every plug-in's ChangeVariables; variable lists are refilled).

#include <memory>
#include <string>

#include "fenwic/handles.h"

class CMainFrame;
class QWidget;
namespace glemmar {
class CVarContainer;
class CFunContainer;
}  // namespace glemmar
namespace platform {
class Archive;
}

class ProjectTables {
public:
    explicit ProjectTables(CMainFrame& frame);
    ~ProjectTables();
    ProjectTables(const ProjectTables&) = delete;
    ProjectTables& operator=(const ProjectTables&) = delete;

    // Each creates its window (hidden), inserts its root node last among
    // the explorer's root nodes and returns it.
    fenwic::HTREEITEM CreateVariables();
    fenwic::HTREEITEM CreateFunctions(const std::string& default_library);

    glemmar::CVarContainer* VarContainer() const;
    glemmar::CFunContainer* FunContainer() const;
    // The two windows (null before they are created).
    QWidget* VariablesWindow() const;
    QWidget* FunctionsWindow() const;

    void StoreVariables(platform::Archive& archive);
    void StoreFunctions(platform::Archive& archive);
    void LoadVariables(platform::Archive& archive);
    void LoadFunctions(platform::Archive& archive);

    // Explorer events on the two subtrees: codes 2 (context menu), 3
    // (selection) and 4 (label edited); other codes do nothing.
    void VariablesTreeEvent(int code, fenwic::HTREEITEM item);
    void FunctionsTreeEvent(int code, fenwic::HTREEITEM item);

    // Shows a window if it is hidden and brings it to the top.
    void ShowVariables();
    void ShowFunctions();
    void RecreateVariableLists();
    // Destroys both windows (the frame deletes the nodes).
    void Destroy();

    struct Impl;

private:
    CMainFrame& frame_;
    std::unique_ptr<Impl> impl_;
};
