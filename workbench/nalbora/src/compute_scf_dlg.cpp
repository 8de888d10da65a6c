/*
 * Edits the iteration limit and mixing scheme directly in a MethodSettings object held by
 * reference, which must outlive the dialog. Typed text is stored at each change, while a click on
 * a scheme goes through ChooseBroyden and then Refresh, so that the buttons follow the settings.
 * Refresh fills the widgets with refreshing_ raised, which keeps them from writing back. Close
 * checks the fields' number rules before the dialog may go.
 */
#include "compute_scf_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <tuple>

#include "nalbora/method_settings.h"
#include "platform/ui/context_help.h"
#include "setup/number_fields.h"
#include "setup/widgets/number_edit.h"

namespace nalbora {

CComputeScfDlg::CComputeScfDlg(MethodSettings& settings, QWidget* parent) : CHelpDialog(parent), settings_(settings) {
    setWindowTitle(tr("Self-Consistency (Density Calculation ) Options"));
    setObjectName(QStringLiteral("CComputeScfDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Limit self-consistent loop by "), this));
    // A line edit, not a spin box: a spin box drops a typed "-" without a
    // word, so "-5" became 5; the field's rule refuses it at Close instead.
    iterations_ = new QLineEdit(this);
    iterations_->setMaximumWidth(80);
    row->addWidget(iterations_);
    row->addWidget(new QLabel(tr("iterations"), this));
    layout->addLayout(row);
    // The two schemes stand in separate group boxes; the handlers keep
    // exactly one of them chosen.
    const auto scheme = [this, layout](const QString& title, QRadioButton*& button, QLineEdit*& field) {
        // button and field are references to the dialog's members, so the two calls below create
        // the widgets. They must run before the control numbers, rules and connections that use
        // those pointers.
        auto* box = new QGroupBox(this);
        auto* form = new QFormLayout(box);
        button = new QRadioButton(title, box);
        // With this off, a click simply toggles the button, and the clicked handler is told the
        // new state.
        button->setAutoExclusive(false);
        field = new QLineEdit(box);
        form->addRow(button);
        form->addRow(tr("Mixing:"), field);
        layout->addWidget(box);
    };
    scheme(tr("Broyden mixing"), broyden_, broyden_mixing_);
    scheme(tr("Linear mixing"), linear_, linear_mixing_);
    using platform::ui::SetControlId;
    SetControlId(iterations_, 5307);
    SetControlId(broyden_, 5312);
    SetControlId(broyden_mixing_, 5324);
    SetControlId(linear_, 5316);
    SetControlId(linear_mixing_, 5327);
    // Each mixing field takes the numbers of its setting, named as this
    // dialog labels it; Close refuses a text that does not fit.
    for (auto [field, name, rule_of] : {std::tuple{iterations_, "Limit self-consistent loop by N iterations", &setup::number_rules::iterations},
                                         std::tuple{broyden_mixing_, "Broyden mixing, Mixing", &setup::number_rules::mixing_low_l},
                                         std::tuple{linear_mixing_, "Linear mixing, Mixing", &setup::number_rules::mixing_low_l}}) {
        // Both mixing fields start from the same rule, so the name set on this local copy is what
        // tells them apart.
        setup::NumberRule rule = rule_of();
        rule.field = name;
        setup::SetNumberRule(field, rule);
    }
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &CComputeScfDlg::reject);
    layout->addWidget(close);

    connect(iterations_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!refreshing_) settings_.iterations = text.toStdString();
    });
    connect(broyden_mixing_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!refreshing_) settings_.mixing_low_l = text.toStdString();
    });
    connect(linear_mixing_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!refreshing_) settings_.linear_mixing = text.toStdString();
    });
    // Clicking Broyden while it is already chosen unchecks it, so checked is false and linear
    // mixing is asked for. The linear button works the other way round. No refreshing_ test is
    // needed, because setChecked does not emit clicked.
    connect(broyden_, &QRadioButton::clicked, this, [this](bool checked) {
        settings_.ChooseBroyden(checked);
        Refresh();
    });
    connect(linear_, &QRadioButton::clicked, this, [this](bool checked) {
        settings_.ChooseBroyden(!checked);
        Refresh();
    });
    Refresh();
}

void CComputeScfDlg::reject() {
    if (setup::RefuseUnfitNumbers(this)) QDialog::reject();
}

// The two buttons are set from the one broyden flag, so they cannot both be on after a refresh.
void CComputeScfDlg::Refresh() {
    refreshing_ = true;
    iterations_->setText(QString::fromStdString(settings_.iterations));
    broyden_->setChecked(settings_.broyden);
    linear_->setChecked(!settings_.broyden);
    broyden_mixing_->setText(QString::fromStdString(settings_.mixing_low_l));
    linear_mixing_->setText(QString::fromStdString(settings_.linear_mixing));
    refreshing_ = false;
}

}  // namespace nalbora
