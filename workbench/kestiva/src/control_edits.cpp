#include "control_edits.h"

#include <QComboBox>
#include <QLineEdit>

#include "kestiva/field_rules.h"
#include "platform/ui/context_help.h"
#include "setup/widgets/number_edit.h"

namespace kestiva {

QLineEdit* new_edit(QWidget* parent, const char* name, int id, const char* tip) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    platform::ui::SetControlId(edit, id);
    if (tip != nullptr) {
        edit->setToolTip(QString::fromUtf8(tip));
        edit->setStatusTip(QString::fromUtf8(tip));
    }
    return edit;
}

QComboBox* new_combo(QWidget* parent, const char* name, int id) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    platform::ui::SetControlId(box, id);
    return box;
}

void MarkNumberFields(QWidget* root) {
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        QString key = edit->objectName();
        if (key.startsWith(QStringLiteral("page_"))) key.remove(0, 5);
        if (const nalbora::setup::NumberRule* rule = field_rule(key.toStdString()); rule != nullptr)
            nalbora::setup::SetNumberRule(edit, *rule);
    }
}

}  // namespace kestiva
