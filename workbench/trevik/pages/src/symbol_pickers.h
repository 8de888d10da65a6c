#pragma once
// The Greek and symbol pickers of the text editor: small windows of
// buttons, each inserting one character of the "Symbol" face.  A picker
// stays open, so several characters go in a row; Enter repeats the last
// pick; closing only hides it.

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

namespace trevik {

class CTextPropFrm;

class CPickerDlg : public QDialog {
    Q_OBJECT
public:
    // codes: the byte of each button, 0 for an empty place; `columns`
    // buttons to a row.
    CPickerDlg(CTextPropFrm* owner, const QString& caption, const std::vector<std::uint8_t>& codes, QWidget* parent);
    const std::string& last_pick() const { return last_pick_; }
    // The button of a code (null when none inserts it).
    class QPushButton* ButtonOf(std::uint8_t code) const;
    void Pick(std::uint8_t code);

protected:
    void accept() override;  // Enter: the last pick again
    void reject() override;  // the close box hides it

private:
    CTextPropFrm* owner_;
    std::string last_pick_;
    std::vector<std::pair<std::uint8_t, class QPushButton*>> buttons_;
};

class CGreekDlg : public CPickerDlg {
    Q_OBJECT
public:
    CGreekDlg(CTextPropFrm* owner, QWidget* parent);
};

class CSymbolDlg : public CPickerDlg {
    Q_OBJECT
public:
    CSymbolDlg(CTextPropFrm* owner, QWidget* parent);
};

}  // namespace trevik
