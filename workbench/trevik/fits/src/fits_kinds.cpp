/*
 * Joins form windows, fits windows and fit records to the workbench shell. RegisterFitsWindows
 * registers a GNKind for each of the two window kinds, and the shell's calls then pass through it
 * to the frame as a CGNFrame. Fit lists are made with a pointer to one shared FitItems object,
 * through which they reach the explorer tree, the popup menu and the prompts. ListCurves is
 * registered beside them as a source of connections.
 */
#include "fits_kinds.h"

#include <QMdiArea>

#include <QCursor>
#include <QMenu>

#include "connection_list.h"
#include "fits_bar.h"
#include "fits_window.h"
#include "form_window.h"
#include "glemmar/explorer_tree.h"
#include "page_tree.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "popup_menu.h"
#include "trevik/fits/fit_record.h"
#include "trevik_frame.h"
#include "window_kinds.h"

namespace trevik {

namespace {

// Form and fits windows alike; only the frame they make differs.
class GNKind : public WindowKindHandler {
public:
    using Maker = CGNFrame* (*)(CTrevikFrame&, const std::string&, HTREEITEM);
    explicit GNKind(Maker make) : make_(make) {}
    QWidget* Create(CTrevikFrame& workbench, const std::string& name, HTREEITEM item, const std::string& first,
                    const std::string& second) override {
        // The steps run in this order: the frame is built, put into the MDI area if there is one,
        // shown, and then initialised. Initialize is virtual and needs the complete frame with its
        // view and bars, so it is called here and not from a base constructor. The pointer
        // returned must come back as `window` in the calls below, since their static_cast to
        // CGNFrame is unchecked.
        CGNFrame* frame = make_(workbench, name, item);
        if (QMdiArea* area = workbench.GetMdiArea()) area->addSubWindow(frame);
        frame->show();
        frame->Initialize(first, second);
        return frame;
    }
    void Load(QWidget* window, platform::Archive& archive, const std::string& what) override {
        static_cast<CGNFrame*>(window)->LoadRecord(archive, what);
    }
    void Store(QWidget* window, platform::Archive& archive) override {
        static_cast<CGNFrame*>(window)->StoreRecord(archive);
    }
    int TreeEvent(QWidget* window, int code, HTREEITEM item, HTREEITEM) override {
        return static_cast<CGNFrame*>(window)->view_base()->TreeEvent(code, item);
    }
    void ChangeVariables(QWidget* window, const std::string& name) override {
        static_cast<CGNFrame*>(window)->ChangeVariable(name);
    }
    void Destroy(QWidget* window) override {
        auto* frame = static_cast<CGNFrame*>(window);
        // Cleared before the delete, so the frame goes with its closing question switched off. The
        // delete is immediate: the caller's pointer is dead on return.
        frame->ask_before_closing = false;
        delete frame;
    }

private:
    Maker make_;
};

// The fit records' explorer items and menus.
constexpr int ID_FIT_SELECT = 37440, ID_FIT_RENAME = 37441, ID_FIT_DELETE = 37442, ID_FIT_PROPERTIES = 37443;

class FitItems : public FitTreeHooks {
public:
    HTREEITEM InsertFitItem(HTREEITEM owner, HTREEITEM after, const std::string& name) override {
        // A null `after` appends the item as the owner's last child.
        return InsertTreeItem(name, "TRV_ICON_Fit", owner, after != nullptr ? after : glemmar::TVI_LAST);
    }
    void DeleteFitItem(HTREEITEM, HTREEITEM item) override { DeleteTreeItem(item); }
    std::string ItemText(HTREEITEM item) override { return TreeText(item); }
    void ShowFitMenu(FitList& list, int index) override {
        QMenu menu;
        AddCommand(menu, QStringLiteral("&Select"), ID_FIT_SELECT, false);
        AddCommand(menu, QStringLiteral("&Rename"), ID_FIT_RENAME);
        AddCommand(menu, QStringLiteral("&Delete"), ID_FIT_DELETE);
        menu.addSeparator();
        AddCommand(menu, QStringLiteral("&Properties..."), ID_FIT_PROPERTIES);
        // The command acts on the fit at `index`; a result without a case changes nothing.
        switch (RunPopup(menu, QCursor::pos())) {
            case ID_FIT_RENAME: list.RenameCommand(index); break;
            case ID_FIT_DELETE: list.DeleteCommand(index); break;
            case ID_FIT_PROPERTIES: list.PropertiesCommand(index); break;
            default: break;
        }
    }
    void ShowFitProperties(int kind) override {
        // A kind whose text is empty has nothing to show, so no prompt opens.
        if (*FitKindText(kind) != '\0')
            platform::ask(FitKindText(kind), platform::PromptKind::ok, platform::PromptSeverity::information);
    }
    bool ConfirmRemove() override {
        return platform::ask("Remove this fit?", platform::PromptKind::yes_no, platform::PromptSeverity::question) ==
               platform::PromptAnswer::yes;
    }
    void EditLabel(HTREEITEM) override {
        // Editing starts at the tree's caret, whatever item is passed; with no caret item nothing
        // happens.
        if (CaretItem() != nullptr) EditCaretLabel();
    }
};

}  // namespace

void RegisterFitsWindows() {
    RegisterWindowKind(WindowKind::form, [] {
        // The lambda captures nothing, so it converts to the plain function pointer Maker. The
        // written return type is needed for that: without it the lambda would return CFormGNFrm*
        // and not convert.
        return std::make_unique<GNKind>([](CTrevikFrame& w, const std::string& name, HTREEITEM item) -> CGNFrame* {
            return new CFormGNFrm(w, name, item);
        });
    });
    RegisterWindowKind(WindowKind::fits, [] {
        return std::make_unique<GNKind>([](CTrevikFrame& w, const std::string& name, HTREEITEM item) -> CGNFrame* {
            return new CFitsGNFrm(w, name, item);
        });
    });
    // Static because each FitList made by the factory below receives its address; an automatic
    // object would be gone once this function returns.
    static FitItems items;
    RegisterConnectionFits([](DataConnection& owner) { return std::make_unique<FitList>(owner, &items); });
    RegisterConnectionSource(ListCurves);
}

}  // namespace trevik
