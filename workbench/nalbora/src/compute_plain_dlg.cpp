/*
 * Shows a modeless dialog with one fixed text and keeps that text so that Text() can return it.
 */
#include "compute_plain_dlg.h"

#include <QLabel>
#include <QVBoxLayout>

namespace nalbora {

CComputePlainDlg::CComputePlainDlg(const QString& caption, const QString& text, QWidget* parent)
    : CHelpDialog(parent), text_(text) {
    setWindowTitle(caption);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text, this));
}

}  // namespace nalbora
