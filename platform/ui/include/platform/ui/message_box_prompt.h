#pragma once
// The graphical answerer of platform::Prompt: every message and question
// becomes a modal QMessageBox over the active window, with the icon of its
// severity and the buttons of its kind.  Graphical programs install it as
// the current answerer (platform::SetCurrentPrompt or ScopedPrompt).

#include <QString>

#include "platform/prompt.h"

namespace platform::ui {

class MessageBoxPrompt : public platform::Prompt {
public:
    // title: the caption of every box; empty uses the application's name.
    explicit MessageBoxPrompt(QString title = {});
    PromptAnswer Ask(std::string_view text, PromptKind kind, PromptSeverity severity) override;
    // The box closes by itself, with its escape answer, once `still_open`
    // says false (looked at ten times a second).
    PromptAnswer AskWhile(std::string_view text, PromptKind kind, PromptSeverity severity,
                          const std::function<bool()>& still_open) override;

private:
    QString title_;
};

}  // namespace platform::ui
