#pragma once
// The variable properties dialog: a slider that drives one variable's value
// between the ends of its range, and the only place from which a changed
// value is broadcast to the plug-ins.  Any number may be open; the variables
// table opens them, keeps them and stores them with the project.
//
// The slider has the positions 0..100.  Texts become numbers as the table's
// users read them (CString_to_DblVal); the arithmetic is in the two free
// functions below so that it can be checked on its own.

#include "frame/project_records.h"
#include "platform/archive.h"

#include <QComboBox>
#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QSlider;
class CVariablesWnd;
class CVariableListRegistry;

inline constexpr int VARIABLE_SLIDER_MIN = 0;
inline constexpr int VARIABLE_SLIDER_MAX = 100;

// Trackbar notification codes the slider handlers act on.
inline constexpr int SLIDE_LINE_UP = 0;
inline constexpr int SLIDE_LINE_DOWN = 1;
inline constexpr int SLIDE_PAGE_UP = 2;
inline constexpr int SLIDE_PAGE_DOWN = 3;
inline constexpr int SLIDE_THUMB_POSITION = 4;  // the thumb was released
inline constexpr int SLIDE_THUMB_TRACK = 5;     // the thumb is being dragged
inline constexpr int SLIDE_END_TRACK = 8;

// The slider position of the texts: the current value clamped into the
// range, mapped linearly onto min..max and rounded (NINT); 0 for equal ends.
// An unreadable current value counts as 0, an unreadable end as the current value.
int VariableSliderPosition(const std::string& current, const std::string& from, const std::string& to,
                           int min = VARIABLE_SLIDER_MIN, int max = VARIABLE_SLIDER_MAX);
// The value at a slider position, as the text the dialog writes: the "To:"
// value for equal ends.  An unreadable "From:" counts as 0, an unreadable
// "To:" as the "From:" value.
std::string VariableSliderValue(const std::string& from, const std::string& to, int position,
                                int min = VARIABLE_SLIDER_MIN, int max = VARIABLE_SLIDER_MAX);

// A combo box of the table's variable names; registered with the table's
// registry while it exists, refilled whenever the variables change.
class CVariableList : public QComboBox {
    Q_OBJECT
public:
    explicit CVariableList(QWidget* parent = nullptr);
    ~CVariableList() override;

    // Lists the table's variables (sorted), selects the entry equal to the
    // selection text (letter case ignored) and tells the parent dialog.
    void Fill(const QString& selection, class CVariablesPropertiesDlg* parent, CVariablesWnd* table, int controlId);
    // Refills when window is the listed table; the selection survives.
    void Refill(CVariablesWnd* window);
    // Leaves the registry for good (the dialog is closing).
    void Unregister();

private:
    CVariablesPropertiesDlg* notify_ = nullptr;
    CVariablesWnd* table_ = nullptr;
    CVariableListRegistry* registry_ = nullptr;
    int controlId_ = 0;
    bool notRegistered_ = true;
};

class CVariablesPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CVariablesPropertiesDlg(CVariablesWnd* owner, QWidget* parent = nullptr);
    ~CVariablesPropertiesDlg() override;

    void SetVariableName(const std::string& name) { variableName_ = name; }
    const std::string& VariableName() const noexcept { return variableName_; }

    // Fills the list, reads the variable, sets the check boxes; ends the
    // initialising state.  The table calls it once after construction.
    void OnInitDialog();
    // Re-reads the variable from the table ("???" when it no longer exists).
    void Refresh();
    void PositionSlider();

    // The slider handlers by trackbar code: line, page and thumb-track steps
    // write the value; the thumb release ends the slide.
    void OnSlide(int code, int position);
    void OnKillFocusEdit();
    void OnAfterSlide(bool checked) { redrawAfterSlide_ = checked ? 1 : 0; }
    void OnDuringSlide(bool checked) { redrawDuringSlide_ = checked ? 1 : 0; }
    void OnSelChangeVariable();

    // The dialog as the project stores it, and back (the name stays the
    // one the table opened the dialog with).
    StoredPropertiesDialog Stored() const;
    void Restore(const StoredPropertiesDialog& stored);

    // The dialog's controls, for the table and for tests.
    QString ListText() const;
    QString CurrentText() const;
    QString FromText() const;
    QString ToText() const;
    void SetEditTexts(const QString& current, const QString& from, const QString& to);
    int SliderPosition() const;
    bool RedrawAfterSlide() const noexcept { return redrawAfterSlide_ != 0; }
    bool RedrawDuringSlide() const noexcept { return redrawDuringSlide_ != 0; }
    CVariableList* List() const noexcept { return list_; }
    QSlider* Slider() const noexcept { return slider_; }

    // Cancel (Escape, the close box) destroys the dialog.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetSliderSilently(int position);
    void SlideStep(int position);
    void SlideEnd();

    CVariablesWnd* owner_;
    std::string variableName_;
    int initialising_ = 1;
    int redrawAfterSlide_ = 1;
    int redrawDuringSlide_ = 0;
    int refreshing_ = 0;
    CVariableList* list_ = nullptr;
    QCheckBox* afterSlide_ = nullptr;
    QCheckBox* duringSlide_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* current_ = nullptr;
    QLineEdit* to_ = nullptr;
    QSlider* slider_ = nullptr;
};
