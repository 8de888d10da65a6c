// The self-consistency options: the iteration limit and the mixing scheme
// with its mixing parameter.  They are fields of the method settings, which
// the method pages show too, so both always agree.
#pragma once

#include "wbshared/help_dialog.h"

class QLineEdit;
class QRadioButton;

namespace nalbora {

struct MethodSettings;

class CComputeScfDlg : public wbshared::CHelpDialog {
    Q_OBJECT
public:
    CComputeScfDlg(MethodSettings& settings, QWidget* parent);
    void Refresh();
    QLineEdit* iterations() const { return iterations_; }
    QRadioButton* broyden() const { return broyden_; }
    QRadioButton* linear() const { return linear_; }
    QLineEdit* broyden_mixing() const { return broyden_mixing_; }
    QLineEdit* linear_mixing() const { return linear_mixing_; }
    // Close, Escape and the close box refuse a field that does not fit.
    void reject() override;

private:
    MethodSettings& settings_;
    QLineEdit* iterations_;
    QRadioButton* broyden_;
    QRadioButton* linear_;
    QLineEdit* broyden_mixing_;
    QLineEdit* linear_mixing_;
    bool refreshing_ = false;
};

}  // namespace nalbora
