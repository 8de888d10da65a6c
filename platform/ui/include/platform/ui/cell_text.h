#pragma once
// What a table cell shows of its text in the width it has.  A number that
// is cut at the cell's edge, or rounded to fewer digits, reads as another
// number ("0.5" for 0.45), so a cell shows a number whole or marks where it
// is cut: numbers are shown in their shortest exact text, else by their
// leading digits followed by "…" (and their exponent), else as "###".

#include <optional>

#include <QString>

class QFontMetrics;

namespace platform::ui {

// The cell's text as it fits `width` pixels of `metrics`' font.  A text
// that fits is shown as it stands (but for `no_value` numbers, shown as
// nothing).  When the text holds only numbers (separated by blanks or
// commas, the cell's own separators kept), each is shown in the shortest
// text that reads back as the same number, or, where that does not fit,
// cut after the same count of leading digits for every number of the cell
// ("0.4…,0.4…" for 0.45,0.45; "9.6…e-5" for 9.66e-5), never rounded; where
// not even one digit of each fits, "###".  Any other text is cut with "…".
QString CellDisplayText(const QString& text, const QFontMetrics& metrics, int width,
                        std::optional<double> no_value = std::nullopt);

// The width the cell's numbers need to show whole (each in its narrowest
// exact text, or the text as it stands where that is narrower); 0 for a
// text that is not numbers.
int CellNumbersWidth(const QString& text, const QFontMetrics& metrics);

}  // namespace platform::ui
