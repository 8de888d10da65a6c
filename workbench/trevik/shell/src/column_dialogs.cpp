/*
 * Builds two small modal forms whose answer is kept in a member that a signal handler updates
 * while the user works. The caller reads that member after exec() and must test for Accepted
 * first, because Cancel does not restore the earlier value. Both forms share one helper for the OK
 * and Cancel buttons.
 */
#include "column_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "column_list.h"
#include "field_help.h"
#include "platform/ui/context_help.h"
#include "lorvex/conversions.h"

namespace trevik {

namespace {

QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

CChooseColumnDlg::CChooseColumnDlg(CTrevikFrame& workbench, int role, const std::string& preset, QWidget* parent)
    : QDialog(parent), chosen_(preset) {
    setWindowTitle(QStringLiteral("Choose Column"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Data columns for the current project:"), this));
    list_ = new CColumnList(workbench, this);
    list_->setObjectName(QStringLiteral("8941"));
    TakeFieldHelp(this, 8272);
    platform::ui::SetControlId(list_, 8941);
    layout->addWidget(list_);
    layout->addWidget(OkCancel(this));
    // Connected before the fill, so that the fill itself replaces the preset in chosen_ by the
    // full text of the entry it selects, or by an empty text when nothing matches.
    connect(list_, &QComboBox::currentIndexChanged, this, [this] { chosen_ = list_->currentText().toStdString(); });
    list_->FillColumns(role, true, preset);
}

CMoreColumnsDlg::CMoreColumnsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("More Columns/Rows"));
    auto* layout = new QFormLayout(this);
    edit_ = new QLineEdit(QStringLiteral("0"), this);
    edit_->setValidator(new QIntValidator(0, 1000, edit_));
    layout->addRow(QStringLiteral("How many?"), edit_);
    TakeFieldHelp(this, 8242);
    platform::ui::SetControlId(edit_, 8243);
    layout->addRow(OkCancel(this));
    // Connected after the edit got its "0", so count_ stays 0 until the user types. Clearing the
    // edit gives 1, and a text that does not convert keeps the last number read.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) {
            count_ = 1;
            return;
        }
        int value = count_;
        if (lorvex::CString_to_IntVal(text.toStdString(), value) == 1) count_ = value;
    });
}

}  // namespace trevik
