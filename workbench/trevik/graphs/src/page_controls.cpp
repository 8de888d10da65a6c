/*
 * Converts numbers to and from edit text and wires two groups of controls, a colour list with its
 * button and a style list with its thickness box, to callbacks that receive the user's choice.
 * Create must run before Show, SetEnabled or Refresh, because it builds the controls they use. The
 * handlers capture this, so a ColourPicker or StylePair must stay at its address while its
 * controls live.
 */
#include "page_controls.h"

#include <QPushButton>

#include "fenwic/numeric.h"
#include "glemmar/color_list.h"
#include "lorvex/conversions.h"
#include "shape_dialogs.h"
#include "style_combos.h"

namespace trevik {

QString ShowNumber(double value) {
    std::string text;
    lorvex::DblVal_to_CString(text, value);
    return QString::fromStdString(text);
}

QString ShowInteger(int value) {
    std::string text;
    lorvex::IntVal_to_CString(text, value);
    return QString::fromStdString(text);
}

QString ShowPreset(double value) {
    // 2.0 equals its rounded value and goes through ShowInteger; 2.5 does not and goes through
    // ShowNumber.
    return value == fenwic::NINT(value) ? ShowInteger(fenwic::NINT(value)) : ShowNumber(value);
}

bool ReadNumber(const QLineEdit* edit, double& value) {
    const std::string text = edit->text().toStdString();
    if (text.empty()) return false;
    lorvex::CString_to_DblVal(text, value);
    return true;
}

bool ReadInteger(const QLineEdit* edit, int& value) {
    const std::string text = edit->text().toStdString();
    if (text.empty()) return false;
    lorvex::CString_to_IntVal(text, value);
    return true;
}

void ColourPicker::Create(QWidget* parent, std::uint32_t colour, std::function<void(std::uint32_t)> changed) {
    more = new QPushButton(QStringLiteral("&..."), parent);
    // In a dialog, Enter can press an auto-default button; this one must not open the colour
    // dialog that way.
    more->setAutoDefault(false);
    item_height = std::max(more->sizeHint().height(), 16);
    list = new glemmar::CColorList(parent);
    Show(colour);
    QObject::connect(list, &QComboBox::activated, list, [this, changed] { changed(list->GetSelectedColor()); });
    QObject::connect(more, &QPushButton::clicked, more, [this, parent, changed] {
        std::uint32_t chosen = 0;
        if (!ChooseColour(parent, chosen)) return;
        // QComboBox emits activated only for a pick by the user, so after updating the list the
        // handler has to call changed itself.
        Show(chosen);
        changed(chosen);
    });
}

void ColourPicker::Show(std::uint32_t colour) {
    list->SetCustomColor(colour);
    list->CreateColorList(item_height);
}

void ColourPicker::SetEnabled(bool enabled) {
    list->setEnabled(enabled);
    more->setEnabled(enabled);
}

void StylePair::Create(QWidget* parent, int style, double width, std::function<void(int)> style_changed,
                       std::function<void(double)> width_changed) {
    styles = new CLineStyle(parent);
    thickness = new CLineThick(parent);
    thickness->m_dThickness = width;
    // Filled before its signals are connected, so the initial fill does not reach width_changed.
    thickness->FillThicknesses(item_height);
    Refresh(style, width);
    QObject::connect(styles, &QComboBox::activated, styles, [this, style_changed] { style_changed(styles->GetSelectedStyle()); });
    QObject::connect(thickness, &QComboBox::editTextChanged, thickness, [this, width_changed] {
        width_changed(thickness->GetThickness("EditControl"));
    });
    QObject::connect(thickness, &QComboBox::activated, thickness, [this, width_changed] {
        width_changed(thickness->GetThickness("ListControl"));
    });
}

void StylePair::Refresh(int style, double width) {
    styles->m_nCurStyle = style;
    // Reads item_height and truncate, so a caller wanting other than the defaults sets them before
    // Create.
    styles->m_nSampleWidth = SampleWidth(width, item_height, styles->logicalDpiX(), truncate);
    styles->FillStyles(item_height);
}

}  // namespace trevik
