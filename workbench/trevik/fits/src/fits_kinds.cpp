#include "fits_kinds.h"

#include <QMdiArea>

#include "form_window.h"
#include "platform/archive.h"
#include "trevik_frame.h"
#include "window_kinds.h"

namespace trevik {

namespace {

template <class Frame>
Frame* Show(CTrevikFrame& workbench, Frame* frame) {
    if (QMdiArea* area = workbench.GetMdiArea()) area->addSubWindow(frame);
    frame->show();
    return frame;
}

class FormKind : public WindowKindHandler {
public:
    QWidget* Create(CTrevikFrame& workbench, const std::string& name, HTREEITEM item, const std::string& target,
                    const std::string& table) override {
        CFormGNFrm* frame = Show(workbench, new CFormGNFrm(workbench, name, item));
        frame->Initialize(target, table);
        return frame;
    }
    void Load(QWidget* window, platform::Archive& archive, const std::string& what) override {
        auto* frame = static_cast<CFormGNFrm*>(window);
        frame->LoadWindowPlacement(archive, what);
        frame->view()->LoadForm(archive);
    }
    void Store(QWidget* window, platform::Archive& archive) override {
        auto* frame = static_cast<CFormGNFrm*>(window);
        frame->StoreWindowPlacement(archive);
        frame->view()->StoreForm(archive);
    }
    int TreeEvent(QWidget* window, int code, HTREEITEM item, HTREEITEM) override {
        return static_cast<CFormGNFrm*>(window)->view()->TreeEvent(code, item);
    }
    void ChangeVariables(QWidget* window, const std::string& name) override {
        static_cast<CFormGNFrm*>(window)->ChangeVariable(name);
    }
    void Destroy(QWidget* window) override {
        auto* frame = static_cast<CFormGNFrm*>(window);
        frame->ask_before_closing = false;
        delete frame;
    }
};

}  // namespace

void RegisterFitsWindows() {
    RegisterWindowKind(WindowKind::form, [] { return std::make_unique<FormKind>(); });
}

}  // namespace trevik
