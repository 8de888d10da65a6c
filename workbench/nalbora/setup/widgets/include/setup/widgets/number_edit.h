#pragma once
// An edit that takes the numbers of its field's rule: the text stays as
// typed, and a text that does not fit (out of range, incomplete, not a
// number, not evaluating) is marked, with the message naming the field in
// its tool tip, until it fits.  The writers of
// the engine files refuse such a text with the same message.

#include "setup/number_fields.h"

#include <QString>

class QLineEdit;

namespace nalbora::setup {

void SetNumberRule(QLineEdit* edit, NumberRule rule);
// The message for the edit's text, empty when it fits or the edit has no rule.
QString NumberEditProblem(const QLineEdit* edit);

}  // namespace nalbora::setup
