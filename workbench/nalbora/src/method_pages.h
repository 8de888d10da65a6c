// The method pages of the "All Options" sheet and the compact "Method
// Settings" dialog.  Every control edits the band window's method settings
// at once, so the pages, the dialog and the self-consistency options always
// show the same values; each control is enabled for the methods that use it.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/property_sheet.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QVBoxLayout;
class QLineEdit;
class QRadioButton;

namespace nalbora {

struct MethodSettings;

// A page of controls bound to fields of the method settings.
class CMethodPage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    using Rule = std::function<bool(int method, const MethodSettings& s)>;

    CMethodPage(const QString& title, MethodSettings& settings, QWidget* parent = nullptr);

    // The controls that follow go into a group box of this title.
    void Group(const QString& title);
    // Each control carries its control id, the topic of F1 and What's This.
    QComboBox* Combo(int id, const QString& label, const QStringList& items, int MethodSettings::*field, Rule enabled);
    QLineEdit* Edit(int id, const QString& label, std::string MethodSettings::*field, Rule enabled);
    QLineEdit* Edit(int id, const QString& label, std::function<std::string&(MethodSettings&)> field, Rule enabled);
    QCheckBox* Check(int id, const QString& label, bool MethodSettings::*field, Rule enabled, bool inverted = false);

    // Shows the settings' values and enables the controls for the method.
    void Refresh();
    void EnableForMethod(int method);
    void OnSetActive() override { Refresh(); }
    // OK refuses a field whose text does not fit, naming it; the sheet
    // stays open on this page.
    bool OnApply() override;
    // Runs after every edit made on this page (the other windows refresh).
    std::function<void()> changed;

private:
    struct Binding {
        QWidget* widget;
        std::function<void()> show;
        Rule enabled;
    };
    void edited();
    MethodSettings& settings_;
    QVBoxLayout* column_;
    QFormLayout* form_;
    std::vector<Binding> bindings_;
    bool refreshing_ = false;
};

// The seven method pages in one sheet ("All Options") and the compact
// method settings dialog.  F1 on a control, or a click in What's This mode,
// asks for the control's help topic in both.
class CMethodWindows {
public:
    CMethodWindows(MethodSettings& settings, QWidget* parent);
    ~CMethodWindows();
    platform::ui::PropertySheet* Sheet() const { return sheet_.get(); }
    QDialog* Dialog() const { return dialog_.get(); }
    CMethodPage* Page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    CMethodPage* DialogPage() const { return dialog_page_; }
    void EnableForMethod(int method);
    void RefreshAll();

private:
    MethodSettings& settings_;
    std::unique_ptr<platform::ui::PropertySheet> sheet_;
    std::unique_ptr<QDialog> dialog_;
    std::vector<CMethodPage*> pages_;
    CMethodPage* dialog_page_ = nullptr;
};

}  // namespace nalbora
