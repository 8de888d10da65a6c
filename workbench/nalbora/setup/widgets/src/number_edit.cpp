/*
 * Ties a number rule to a line edit and reports when the text breaks it. SetNumberRule stores the
 * rule in the edit as its validator, and NumberEditProblem reads it back from there, so no
 * separate table is kept. An empty problem string means that the text fits or that the edit has no
 * rule. Typing recolours the field, while RefuseUnfitNumbers asks the same question for a whole
 * widget tree and stops at the first misfit.
 */
#include "setup/widgets/number_edit.h"

#include <QLineEdit>
#include <QWidget>
#include <QPalette>
#include <QValidator>

#include "platform/prompt.h"

namespace nalbora::setup {

namespace {

class NumberRuleValidator : public QValidator {
public:
    NumberRuleValidator(NumberRule rule, QObject* parent) : QValidator(parent), rule_(std::move(rule)) {}
    const NumberRule& rule() const { return rule_; }

    // Every text is taken as typed: a key dropped here would turn "-5"
    // into "5" without a word.  A text that does not fit is marked with
    // the field's message, and the writers refuse it with the same one.
    State validate(QString&, int&) const override { return Acceptable; }

private:
    NumberRule rule_;
};

const NumberRuleValidator* rule_of(const QLineEdit* edit) {
    return dynamic_cast<const NumberRuleValidator*>(edit->validator());
}

void mark(QLineEdit* edit, const QString& plain_tip) {
    const QString problem = NumberEditProblem(edit);
    // Starting from the parent's palette drops the red of an earlier misfit once the text fits
    // again.
    QPalette palette = edit->parentWidget() != nullptr ? edit->parentWidget()->palette() : QPalette();
    if (!problem.isEmpty()) palette.setColor(QPalette::Base, QColor(255, 215, 215));
    edit->setPalette(palette);
    edit->setToolTip(problem.isEmpty() ? plain_tip : problem);
}

}  // namespace

void SetNumberRule(QLineEdit* edit, NumberRule rule) {
    edit->setValidator(new NumberRuleValidator(std::move(rule), edit));
    // The tip is captured once, here, so a tooltip must be set before this call; a later one is
    // replaced at the next text change.
    const QString plain_tip = edit->toolTip();
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, plain_tip] { mark(edit, plain_tip); });
    mark(edit, plain_tip);
}

QString NumberEditProblem(const QLineEdit* edit) {
    const NumberRuleValidator* validator = rule_of(edit);
    if (validator == nullptr) return {};
    return QString::fromStdString(NumberProblem(validator->rule(), edit->text().toStdString()));
}

bool RefuseUnfitNumbers(QWidget* root) {
    if (root == nullptr) return true;
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        if (!edit->isEnabled()) continue;
        const QString problem = NumberEditProblem(edit);
        if (problem.isEmpty()) continue;
        platform::ask(problem.toStdString(), platform::PromptKind::ok, platform::PromptSeverity::warning);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    return true;
}

}  // namespace nalbora::setup
