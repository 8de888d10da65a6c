/*
 * Joins a text field to a pair of spin arrows, with the field as the authority. Typed text that
 * reads as a number moves the spin silently, and an arrow step overwrites the text; both emit
 * textEdited. Setting values from code emits nothing.
 */
#include "spin_edit.h"

#include <QHBoxLayout>

#include "lorvex/conversions.h"

namespace trevik {

CSpinEdit::CSpinEdit(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)), spin_(new QSpinBox(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(edit_, 1);
    // Only the arrows of the spin show; the field beside it holds the text.
    spin_->setFixedWidth(spin_->sizeHint().height());
    spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spin_->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; selection-color: transparent; }"));
    row->addWidget(spin_);
    setFocusProxy(edit_);
    // With a range of 0 to 10000 and 20000 typed, the spin rests at 10000, so a step down writes
    // 9999.
    connect(spin_, &QSpinBox::valueChanged, this, [this](int value) {
        if (edit_->text() == QString::number(value)) return;
        edit_->setText(QString::number(value));
        emit textEdited();
    });
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        int value = 0;
        if (lorvex::CString_to_IntVal(edit_->text().toStdString(), value) != 0) {
            const QSignalBlocker quiet(spin_);
            spin_->setValue(value);
        }
        emit textEdited();
    });
}

void CSpinEdit::SetRange(int low, int high) {
    const QSignalBlocker quiet(spin_);
    spin_->setRange(low, high);
}

void CSpinEdit::SetPosition(int position) {
    const QSignalBlocker quiet(spin_);
    spin_->setValue(position);
    // Shows the spin's value after limiting, so a position beyond the range appears as the nearest
    // bound.
    edit_->setText(QString::number(spin_->value()));
}

// Text that is not a number is still shown, and the spin keeps its last value.
void CSpinEdit::SetText(const std::string& text) {
    edit_->setText(QString::fromStdString(text));
    int value = 0;
    if (lorvex::CString_to_IntVal(text, value) != 0) {
        const QSignalBlocker quiet(spin_);
        spin_->setValue(value);
    }
}

int CSpinEdit::Value() const {
    int value = 0;
    lorvex::CString_to_IntVal(Text(), value);
    return value;
}

}  // namespace trevik
