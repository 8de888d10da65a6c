#pragma once
// What a table cell shows of its text in the width it has.  A number that
// is cut at the cell's edge reads as another number ("2.3984" for
// 2.39843793477179e-02), so a cell never cuts silently: numbers are shown
// with as many significant digits as fit (in scientific form where that is
// narrower), and what still does not fit ends in an ellipsis.

#include <optional>

#include <QString>

class QFontMetrics;

namespace platform::ui {

// The cell's text as it fits `width` pixels of `metrics`' font.  When the
// text holds only numbers (separated by blanks or commas), each is written
// with the same number of significant digits, the most that fit; a number
// equal to `no_value` shows as nothing.  Otherwise, and when not even one
// digit a number fits, the text is cut with "…".  A text that fits is shown
// as it stands (but for `no_value` numbers).
QString CellDisplayText(const QString& text, const QFontMetrics& metrics, int width,
                        std::optional<double> no_value = std::nullopt);

}  // namespace platform::ui
