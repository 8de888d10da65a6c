/*
 * Fills the combo boxes of the property dialogs and converts their entries to codes and numbers.
 * The owner sets the public m_ member of a list, calls its Fill method to rebuild the entries and
 * show that value, and reads the result back through a getter. Each Fill method blocks signals
 * while it works and then restores the earlier blocking state, so a refill does not look like a
 * user's choice.
 */
#include "style_combos.h"

#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "fenwic/numeric.h"
#include "lorvex/conversions.h"
#include "page_pens.h"
#include "trevik/pages/page_units.h"
#include "trevik/pages/region_kinds.h"

namespace trevik {

namespace {

const char* const kStyleNames[7] = {"Solid", "Dash", "Dot", "Dash dot", "Dash dot dot", "Hollow", "Inside Frame"};
const char* const kThicknesses[12] = {"0.2", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "4.0", "5.0", "6.0", "7.0", "8.0"};
const char* const kHatchNames[7] = {"(none)", "Down Diag.", "Cross", "Cross Diag.", "Up Diagonal", "Horizontal", "Vertical"};
// Runs parallel to kHatchNames: entry k of one belongs to entry k of the other, so both must be
// changed together.
const int kHatchCodes[7] = {-999, 3, 4, 5, 2, 0, 1};
const char* const kSizes[16] = {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"};

// Starts from 0.0, so text that the conversion leaves without a value counts as 0.
double Number(const QString& text) {
    double value = 0.0;
    lorvex::CString_to_DblVal(text.toStdString(), value);
    return value;
}

}  // namespace

// Goes through whole hundredths of a millimetre, 2540 to the inch: 100 of them at 96 dpi are 3.78,
// so 4 pixels. For an item height of 16 the limit is 10.67, which gives 11 when rounded and 10
// when cut.
int SampleWidth(double points, int item_height, double dpi, bool truncate) {
    const int hundredths = fenwic::NINT(points * 100 * kMmPerPoint);
    const int pixels = fenwic::NINT(hundredths / 2540.0 * dpi);
    const double two_thirds = item_height * 0.6666666666666666;
    const int limit = truncate ? static_cast<int>(two_thirds) : fenwic::NINT(two_thirds);
    return std::min(limit, std::max(pixels, 0));
}

CLineStyle::CLineStyle(QWidget* parent) : QComboBox(parent) { setObjectName(QStringLiteral("LineStyle")); }

void CLineStyle::FillStyles(int item_height) {
    const bool blocked = blockSignals(true);
    clear();
    const int h = std::max(item_height, 12);
    setIconSize(QSize(48, h));
    for (int code = 0; code < 7; ++code) {
        QPixmap sample(48, h);
        sample.fill(Qt::transparent);
        QPainter p(&sample);
        // PagePen supplies the dash pattern alone; the width is set afterwards, at least 1 so that
        // a thickness of 0 still shows a line.
        QPen pen = PagePen(code, 0, 0);
        pen.setCosmetic(true);
        pen.setWidth(std::max(m_nSampleWidth, 1));
        if (code == kPenNull) pen.setStyle(Qt::NoPen);
        p.setPen(pen);
        p.drawLine(2, h / 2, 46, h / 2);
        // The painter has to finish before the pixmap it draws on is copied into an icon.
        p.end();
        addItem(QIcon(sample), QString::fromUtf8(kStyleNames[code]), code);
    }
    // A style outside 0 to 6 leaves the list without a selection, and GetSelectedStyle then
    // returns -1.
    setCurrentIndex(m_nCurStyle >= 0 && m_nCurStyle < 7 ? m_nCurStyle : -1);
    blockSignals(blocked);
}

int CLineStyle::GetSelectedStyle() const { return currentIndex() >= 0 ? itemData(currentIndex()).toInt() : -1; }

CLineThick::CLineThick(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("LineThick"));
    setEditable(true);
    // Typed values are not added as entries, so the list keeps its fixed choices.
    setInsertPolicy(QComboBox::NoInsert);
}

void CLineThick::FillThicknesses(int) {
    const bool blocked = blockSignals(true);
    clear();
    for (const char* value : kThicknesses) addItem(QString::fromUtf8(value));
    // The value is shown as text and not as a selected entry, so a thickness such as 0.75 can
    // appear although the list lacks it. "ListControl" therefore reads 0.0 until an entry is
    // chosen.
    setCurrentIndex(-1);
    std::string text;
    lorvex::DblVal_to_CString(text, m_dThickness);
    setEditText(QString::fromStdString(text));
    blockSignals(blocked);
}

double CLineThick::GetThickness(const std::string& source) const {
    if (source == "ListControl") return currentIndex() >= 0 ? Number(itemText(currentIndex())) : 0.0;
    return Number(currentText());
}

CHatchStyle::CHatchStyle(QWidget* parent) : QComboBox(parent) { setObjectName(QStringLiteral("HatchStyle")); }

void CHatchStyle::FillHatches(int) {
    const bool blocked = blockSignals(true);
    clear();
    // Stays -1 when no code matches, as with the default m_nCurHatch of -1, and the list then
    // shows no selection.
    int selected = -1;
    for (int k = 0; k < 7; ++k) {
        addItem(QString::fromUtf8(kHatchNames[k]), kHatchCodes[k]);
        if (kHatchCodes[k] == m_nCurHatch) selected = k;
    }
    setCurrentIndex(selected);
    blockSignals(blocked);
}

int CHatchStyle::GetHatch() const { return currentIndex() >= 0 ? itemData(currentIndex()).toInt() : -999; }

CFontSize::CFontSize(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("FontSize"));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

void CFontSize::FillSizes(int) {
    const bool blocked = blockSignals(true);
    clear();
    for (const char* size : kSizes) addItem(QString::fromUtf8(size));
    setCurrentIndex(-1);
    std::string text;
    lorvex::DblVal_to_CString(text, m_dCurSize);
    setEditText(QString::fromStdString(text));
    blockSignals(blocked);
}

// Any source other than "ListControl" reads the edit text. A missing selection gives -1.0 here,
// where GetThickness gives 0.0, so callers must not treat the two alike.
double CFontSize::GetSize(const std::string& source) const {
    if (source == "ListControl") return currentIndex() >= 0 ? Number(itemText(currentIndex())) : -1.0;
    return Number(currentText());
}

}  // namespace trevik
