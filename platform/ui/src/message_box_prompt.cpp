#include "platform/ui/message_box_prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace platform::ui {

MessageBoxPrompt::MessageBoxPrompt(QString title) : title_(std::move(title)) {}

PromptAnswer MessageBoxPrompt::Ask(std::string_view text, PromptKind kind, PromptSeverity severity) {
    return AskWhile(text, kind, severity, {});
}

PromptAnswer MessageBoxPrompt::AskWhile(std::string_view text, PromptKind kind, PromptSeverity severity,
                                        const std::function<bool()>& still_open) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title_.isEmpty() ? QApplication::applicationName() : title_);
    box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    switch (severity) {
    case PromptSeverity::information: box.setIcon(QMessageBox::Information); break;
    case PromptSeverity::warning: box.setIcon(QMessageBox::Warning); break;
    case PromptSeverity::error: box.setIcon(QMessageBox::Critical); break;
    case PromptSeverity::question: box.setIcon(QMessageBox::Question); break;
    }
    switch (kind) {
    case PromptKind::ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case PromptKind::ok_cancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case PromptKind::yes_no:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    case PromptKind::no_yes:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
    case PromptKind::yes_no_cancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    QTimer watch;
    if (still_open) {
        QObject::connect(&watch, &QTimer::timeout, &box, [&box, &still_open] {
            if (!still_open()) box.reject();
        });
        watch.start(100);
    }
    box.exec();
    // A box closed without a button (window manager) counts as its escape
    // answer: no for a yes/no question, cancel where there is one.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes: return PromptAnswer::yes;
    case QMessageBox::No: return PromptAnswer::no;
    case QMessageBox::Cancel: return PromptAnswer::cancel;
    case QMessageBox::Ok: return PromptAnswer::ok;
    default: break;
    }
    switch (kind) {
    case PromptKind::ok: return PromptAnswer::ok;
    case PromptKind::ok_cancel: return PromptAnswer::cancel;
    case PromptKind::yes_no:
    case PromptKind::no_yes: return PromptAnswer::no;
    case PromptKind::yes_no_cancel: return PromptAnswer::cancel;
    }
    return PromptAnswer::cancel;
}

}  // namespace platform::ui
