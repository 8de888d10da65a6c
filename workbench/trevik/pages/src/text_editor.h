#pragma once
// The "Text Properties" editor: formatted text in a rich-text control with
// a font bar above it (font, size, script, colour), an effects bar beside it
// (base text, superscript, subscript, bold, italic, underline, strike-out,
// the Greek and symbol pickers) and an angle bar below it (the angle, the
// quarter turn, OK and Cancel).  It edits the lines of a text region (kind
// 11) or of 3D text (kind 4, without an angle) and hands new lines back on
// OK; Cancel or closing the window leaves the caller's lines alone.
//
// Every character carries its stored character format unchanged inside
// the control, so lines that go through the editor come back with their
// formats as they were; the "Symbol" face is shown through its Unicode
// characters.

#include <QDialog>

#include <functional>
#include <map>
#include <string>

#include "trevik/pages/text_record.h"

class QCheckBox;
class QTextCharFormat;
class QLabel;
class QPushButton;
class QSpinBox;
class QTextEdit;
class QToolButton;

namespace glemmar {
class CColorList;
}

namespace trevik {

class CFontList;
class CFontSize;
class CScriptList;
class CGreekDlg;
class CSymbolDlg;

class CTextPropFrm : public QDialog {
    Q_OBJECT
public:
    CTextPropFrm(const TextLines& lines, int angle, int kind, QWidget* parent = nullptr);
    ~CTextPropFrm() override;

    // The lines and angle the editor holds now (after OK: the new ones).
    TextLines TakeLines();
    int angle() const { return angle_; }

    QTextEdit* edit() const { return edit_; }
    QSpinBox* angle_box() const { return angle_box_; }
    QPushButton* quarter_turn() const { return quarter_; }
    QLabel* status() const { return status_; }
    CFontList* fonts() const { return fonts_; }
    CFontSize* sizes() const { return sizes_; }
    glemmar::CColorList* colours() const { return colours_; }
    QToolButton* effect_button(int id) const;
    CGreekDlg* greek() const { return greek_; }
    CSymbolDlg* symbols() const { return symbols_; }

    // The effects bar's commands.
    void OnBold() { ToggleEffect(1); }
    void OnItalic() { ToggleEffect(2); }
    void OnUnderline() { ToggleEffect(4); }
    void OnStrikeOut() { ToggleEffect(8); }
    void OnSuperscript();
    void OnSubscript();
    void OnBaseText();
    // A character picked in a picker (the empty text inserts nothing).
    void InsertSymbolChar(const std::string& character);
    // The font bar's commands.
    void OnFontChosen(int number);
    void OnSizeChosen(double points);
    void OnColourChosen(std::uint32_t colour);
    void OnQuarterTurn();
    // Shows the format at the caret in the bars.
    void RefreshBars();

    // The format of the character before the caret (or of the first of a
    // selection).
    CharFormat SelectionFormat() const;

    // OK: the new lines are built from the control.
    void accept() override;

private:
    void Load(const TextLines& lines);
    void Rebuild();
    void ApplyToSelection(const std::function<void(CharFormat&)>& change);
    void ToggleEffect(std::uint32_t bit);
    CharFormat DefaultFormat() const;

    int kind_;
    int angle_;
    int quarter_state_ = 0;
    bool initializing_ = true;
    TextLines result_;
    QTextEdit* edit_;
    CFontList* fonts_;
    CFontSize* sizes_;
    CScriptList* scripts_;
    glemmar::CColorList* colours_;
    QCheckBox* default_colour_;
    QSpinBox* angle_box_;
    QPushButton* quarter_;
    QLabel* status_;
    std::map<int, QToolButton*> effects_;
    CGreekDlg* greek_;
    CSymbolDlg* symbols_;
    std::string default_face_;
};

// Runs the editor modally on the lines and angle; true (and the new lines
// and angle) on OK.
bool RunTextEditor(TextLines& lines, int& angle, int kind);

// The character format a control's character carries, and back.
CharFormat FormatOfChar(const QTextCharFormat& format, bool* present = nullptr);
void SetFormatOfChar(QTextCharFormat& format, const CharFormat& stored);

}  // namespace trevik
