#include "setup/widgets/number_edit.h"

#include <QLineEdit>
#include <QPalette>
#include <QValidator>

namespace nalbora::setup {

namespace {

class NumberRuleValidator : public QValidator {
public:
    NumberRuleValidator(NumberRule rule, QObject* parent) : QValidator(parent), rule_(std::move(rule)) {}
    const NumberRule& rule() const { return rule_; }

    State validate(QString& input, int&) const override {
        if (rule_.kind != NumberKind::expression)
            for (const QChar c : input)
                if (c.unicode() > 0x7F) return Invalid;
        if (!NumberTypingFits(rule_, input.toStdString())) return Invalid;
        // An unfinished or out-of-range text is still taken (it is marked);
        // refusing it would keep the edit from ever telling the window.
        return Acceptable;
    }

private:
    NumberRule rule_;
};

const NumberRuleValidator* rule_of(const QLineEdit* edit) {
    return dynamic_cast<const NumberRuleValidator*>(edit->validator());
}

void mark(QLineEdit* edit, const QString& plain_tip) {
    const QString problem = NumberEditProblem(edit);
    QPalette palette = edit->parentWidget() != nullptr ? edit->parentWidget()->palette() : QPalette();
    if (!problem.isEmpty()) palette.setColor(QPalette::Base, QColor(255, 215, 215));
    edit->setPalette(palette);
    edit->setToolTip(problem.isEmpty() ? plain_tip : problem);
}

}  // namespace

void SetNumberRule(QLineEdit* edit, NumberRule rule) {
    edit->setValidator(new NumberRuleValidator(std::move(rule), edit));
    const QString plain_tip = edit->toolTip();
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, plain_tip] { mark(edit, plain_tip); });
    mark(edit, plain_tip);
}

QString NumberEditProblem(const QLineEdit* edit) {
    const NumberRuleValidator* validator = rule_of(edit);
    if (validator == nullptr) return {};
    return QString::fromStdString(NumberProblem(validator->rule(), edit->text().toStdString()));
}

}  // namespace nalbora::setup
