// The compute dialogs of the tasks that take no options (atoms and
// structure, group, hoppings, full potential): modeless, they only say so.
#pragma once

#include "wbshared/help_dialog.h"

namespace nalbora {

class CComputePlainDlg : public wbshared::CHelpDialog {
    Q_OBJECT
public:
    CComputePlainDlg(const QString& caption, const QString& text, QWidget* parent = nullptr);
    QString Text() const { return text_; }

private:
    QString text_;
};

}  // namespace nalbora
