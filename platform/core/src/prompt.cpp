#include "platform/prompt.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace platform {

bool is_valid_answer(PromptKind kind, PromptAnswer answer) noexcept {
    switch (kind) {
        case PromptKind::ok:
            return answer == PromptAnswer::ok;
        case PromptKind::ok_cancel:
            return answer == PromptAnswer::ok || answer == PromptAnswer::cancel;
        case PromptKind::yes_no:
        case PromptKind::no_yes:
            return answer == PromptAnswer::yes || answer == PromptAnswer::no;
        case PromptKind::yes_no_cancel:
            return answer == PromptAnswer::yes || answer == PromptAnswer::no ||
                   answer == PromptAnswer::cancel;
    }
    return false;
}

ScriptedPrompt::ScriptedPrompt(std::vector<PromptAnswer> answers)
    : answers_(answers.begin(), answers.end()) {}

PromptAnswer ScriptedPrompt::Ask(std::string_view text, PromptKind kind, PromptSeverity severity) {
    requests_.push_back({std::string(text), kind, severity});
    if (answers_.empty())
        throw std::logic_error("ScriptedPrompt: no answer left for \"" + std::string(text) + "\"");
    const PromptAnswer answer = answers_.front();
    answers_.pop_front();
    if (!is_valid_answer(kind, answer))
        throw std::logic_error("ScriptedPrompt: the scripted answer is not a button of \"" +
                               std::string(text) + "\"");
    return answer;
}

std::vector<std::string> ScriptedPrompt::texts() const {
    std::vector<std::string> result;
    result.reserve(requests_.size());
    for (const auto& request : requests_) result.push_back(request.text);
    return result;
}

StderrPrompt::StderrPrompt(PromptAnswer yes_no_default, PromptAnswer yes_no_cancel_default)
    : yes_no_default_(yes_no_default), yes_no_cancel_default_(yes_no_cancel_default) {
    if (!is_valid_answer(PromptKind::yes_no, yes_no_default) ||
        !is_valid_answer(PromptKind::yes_no_cancel, yes_no_cancel_default))
        throw std::invalid_argument("StderrPrompt: a default answer is not a button of its kind");
}

PromptAnswer StderrPrompt::Ask(std::string_view text, PromptKind kind, PromptSeverity) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    switch (kind) {
        case PromptKind::ok:
            return PromptAnswer::ok;
        case PromptKind::ok_cancel:
            return PromptAnswer::cancel;
        case PromptKind::yes_no:
            return yes_no_default_;
        case PromptKind::no_yes:
            return PromptAnswer::no;
        case PromptKind::yes_no_cancel:
            return yes_no_cancel_default_;
    }
    return PromptAnswer::cancel;
}

namespace {

Prompt& default_prompt() noexcept {
    static StderrPrompt prompt;
    return prompt;
}

std::atomic<Prompt*> current_prompt{nullptr};

}  // namespace

Prompt& CurrentPrompt() noexcept {
    Prompt* prompt = current_prompt.load();
    return prompt != nullptr ? *prompt : default_prompt();
}

void SetCurrentPrompt(Prompt* prompt) noexcept { current_prompt.store(prompt); }

ScopedPrompt::ScopedPrompt(Prompt& prompt) : previous_(current_prompt.exchange(&prompt)) {}

ScopedPrompt::~ScopedPrompt() { current_prompt.store(previous_); }

PromptAnswer ask(std::string_view text, PromptKind kind, PromptSeverity severity) {
    return CurrentPrompt().Ask(text, kind, severity);
}

PromptAnswer Prompt::AskWhile(std::string_view text, PromptKind kind, PromptSeverity severity,
                              const std::function<bool()>&) {
    return Ask(text, kind, severity);
}

PromptAnswer ask_while(std::string_view text, PromptKind kind, PromptSeverity severity,
                       const std::function<bool()>& still_open) {
    return CurrentPrompt().AskWhile(text, kind, severity, still_open);
}

}  // namespace platform
