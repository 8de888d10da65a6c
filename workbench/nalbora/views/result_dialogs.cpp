#include "result_dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace nalbora {

CVisualizeResultDlg::CVisualizeResultDlg(const QString& property, int kind, QWidget* parent)
    : QDialog(parent), property_(property), kind_(kind), text_(new QLabel(this)) {
    setWindowTitle(property);
    setObjectName(QStringLiteral("CVisualizeResultDlg"));
    auto* layout = new QVBoxLayout(this);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons);
    refresh();
}

void CVisualizeResultDlg::LoadResultFile(const QString& path) {
    file_ = path;
    refresh();
}

void CVisualizeResultDlg::refresh() {
    text_->setText(file_.isEmpty() ? tr("This view will show the result \"%1\".").arg(property_)
                                   : tr("This view will show the result \"%1\" of the file %2.").arg(property_, file_));
}

}  // namespace nalbora
