#pragma once
// An edit that takes the numbers of its field's rule: the text stays as
// typed, and a text that does not fit (out of range, incomplete, not a
// number, not evaluating) is marked, with the message naming the field in
// its tool tip, until it fits.  The writers of
// the engine files refuse such a text with the same message.

#include "setup/number_fields.h"

#include <QString>

class QLineEdit;
class QWidget;

namespace nalbora::setup {

void SetNumberRule(QLineEdit* edit, NumberRule rule);
// The message for the edit's text, empty when it fits or the edit has no rule.
QString NumberEditProblem(const QLineEdit* edit);
// OK or Close of a dialog: the first enabled edit under `root` whose text
// does not fit is refused where it was typed, its message (naming the
// field) shown as a warning and the focus put on it; false then, true when
// every field fits.
bool RefuseUnfitNumbers(QWidget* root);

}  // namespace nalbora::setup
