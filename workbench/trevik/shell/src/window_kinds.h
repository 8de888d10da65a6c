#pragma once
// The seam through which the later kinds of workbench windows (plot pages,
// scenes, form windows, fits windows) join the shell: each registers one
// handler for its kind, which creates its windows, reads and writes their
// items of the project block, takes its hand-over records and answers
// explorer events of its windows.  The shell includes none of them; until
// a kind is registered, its commands and records say that it is not
// available in this build.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "fenwic/handles.h"
#include "trevik/project_block.h"

namespace glemmar {
class CImportConnection;
}
namespace platform {
class Archive;
}

namespace trevik {

class CTrevikFrame;

class WindowKindHandler {
public:
    virtual ~WindowKindHandler() = default;
    // Creates a window of the kind with its explorer item under `item`
    // (the item is made by the shell); null when it could not be made.
    // `texts` are the two binding texts of form and fits windows.
    virtual QWidget* Create(CTrevikFrame& frame, const std::string& name, fenwic::HTREEITEM item,
                            const std::string& first_text, const std::string& second_text) = 0;
    // The command that creates a window also opens its first view (scenes).
    virtual void OpenFirstView(QWidget* /*window*/) {}
    // The window's records of the project block (after its name).
    virtual void Load(QWidget* window, platform::Archive& archive, const std::string& what) = 0;
    virtual void Store(QWidget* window, platform::Archive& archive) = 0;
    // What the window keeps after those records in a digested item (its
    // record is read whole, so an item of an earlier block simply ends
    // first): nothing unless the kind says so.
    virtual void StoreExtras(QWidget* /*window*/, platform::Archive& /*archive*/) {}
    virtual void LoadExtras(QWidget* /*window*/, platform::Archive& /*archive*/, const std::string& /*what*/) {}
    // Builds item `index` of a page or scene hand-over record into the
    // window.
    virtual void Receive(QWidget* /*window*/, const glemmar::CImportConnection& /*record*/, int /*index*/) {}
    // Explorer events on items of the window (codes 2..7).
    virtual int TreeEvent(QWidget* /*window*/, int /*code*/, fenwic::HTREEITEM /*item*/, fenwic::HTREEITEM /*other*/) {
        return 0;
    }
    // The frame that Enter or a double-click on the window's item brings
    // forward: the window itself when it is a frame of the MDI area.
    virtual QWidget* FrontFrame(QWidget* window) { return window; }
    // A project variable changed (forms, fits).
    virtual void ChangeVariables(QWidget* /*window*/, const std::string& /*name*/) {}
    // Cells of a data table changed: what the window draws of them is
    // drawn again (pages: their curves read the changed columns).
    virtual void DataChanged(QWidget* /*window*/) {}
    // Destroys the window without questions (the shell removes its item).
    virtual void Destroy(QWidget* window) { delete window; }
};

using WindowKindCreator = std::function<std::unique_ptr<WindowKindHandler>()>;

// Registers the creator of a kind's handler; the workbench window makes one
// handler per kind when it is built.  The data table kind is the shell's
// own and cannot be replaced.
void RegisterWindowKind(WindowKind kind, WindowKindCreator creator);
// The registered creator, empty when the kind is not in this build.
WindowKindCreator FindWindowKind(WindowKind kind);
// "internal error: FindWindowKind: no creator of plot pages is registered."
// and its siblings (the plug-in registers every kind).
std::string KindNotAvailable(WindowKind kind);

}  // namespace trevik
