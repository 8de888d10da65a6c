// The result dialogs of the computed properties.  Each reads its result
// file when a task ends or a set-up is loaded, lets the user choose what to
// show, and on "&Visualize Using Currently Selected Options" hands the data
// table and its pages or scenes to the scene workbench.  The dialogs only
// collect options: the records are built without widgets (views/core).
#pragma once

#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "views/build_support.h"
#include "wbshared/help_dialog.h"
#include "views/view_tree.h"

class QPushButton;
class QVBoxLayout;

namespace wbshared {
class ResultTreeCtrl;
}

namespace nalbora {

using wbshared::ResultTreeCtrl;

// What a dialog needs of its workbench.
struct ViewContext {
    std::function<std::string()> setup_name;
    std::function<void(const std::string&)> begin_status, end_status;
    std::function<views::ViewPalette()> palette;
    std::function<std::string()> app_dir;
    views::Evaluator evaluate;
};
// The context of the band workbench's frame (its customisation, status bar
// and application directory); `setup_name` is the band window's.
ViewContext FrameViewContext(std::function<std::string()> setup_name);

// The result views' help entry: F1 on any of their fields opens it.
inline constexpr int kResultViewHelpId = 5201;

class CVisualizeResultDlg : public wbshared::CHelpDialog {
    Q_OBJECT
public:
    // property: the property's title ("Density of States"); kind: its code.
    CVisualizeResultDlg(const QString& property, int kind, ViewContext context, QWidget* parent);

    int kind() const { return kind_; }
    const QString& property() const { return property_; }
    const QString& file() const { return file_; }
    // Reads the result file into the dialog (kept hidden until shown); a
    // file that cannot be read is refused with a message, shown at once when
    // the dialog is open and else when the user opens it.
    virtual void LoadResultFile(const QString& path);
    // Whether the file, or the file at the path, changed since it was loaded.
    bool NeedsLoading(const QString& path) const;
    // The "&Visualize Using Currently Selected Options" command.
    virtual void OnVisualize() {}
    QPushButton* visualize_button() const { return visualize_; }

protected:
    void Tell(const std::string& message, bool error = false) const;
    // The message of a file that was refused.
    void Refuse(const std::string& message, bool error = false);
    void showEvent(QShowEvent* event) override;
    // The command's frame: the status texts, the sends, the messages.
    // `first` builds and sends the table(s) (false: nothing more is built);
    // `second` builds and sends the page or scene.
    void Visualize(const std::string& importing, const std::function<bool()>& first, const std::string& drawing,
                   const std::function<bool()>& second);
    // Sends a built record or shows why it was not built; true when sent.
    template <class R>
    bool Send(const views::Built<R>& built, bool (*send)(const R&)) {
        if (!built.ok()) {
            if (!built.message.empty()) Tell(built.message);
            return false;
        }
        if (!send(*built.record)) {
            Tell("The scene workbench cannot be reached: there is no main window to hand the data to.");
            return false;
        }
        return true;
    }
    QVBoxLayout* body() const { return body_; }
    void AddVisualizeButton();

    ViewContext context_;
    QString property_;
    int kind_;
    QString file_;

private:
    QVBoxLayout* body_;
    QPushButton* visualize_ = nullptr;
    std::string pending_;
    bool pending_error_ = false;
    std::filesystem::file_time_type loaded_time_{};
};

// The result dialogs that show the tree of pages, properties and orbitals.
class CVisualizeMatrElsCtrl : public CVisualizeResultDlg {
    Q_OBJECT
public:
    CVisualizeMatrElsCtrl(const QString& property, int kind, ViewContext context, QWidget* parent);
    ~CVisualizeMatrElsCtrl() override;
    views::ResultViewTree& tree() { return *tree_; }
    ResultTreeCtrl* tree_ctrl() const { return tree_ctrl_; }

protected:
    // Shows the tree anew after the model changed.
    void TreeChanged();
    void AddTree(const QString& group_title);

    std::unique_ptr<views::ResultViewTree> tree_;
    ResultTreeCtrl* tree_ctrl_ = nullptr;
};

// The dialog of a property with its kind code; the properties bar makes one
// per property.
std::unique_ptr<CVisualizeResultDlg> MakeResultDialog(const QString& property, int kind, ViewContext context,
                                                      QWidget* parent);

}  // namespace nalbora
