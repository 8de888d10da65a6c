#pragma once
// Messages and questions to the user.  Code that reports an error or asks a
// question calls ask() (or CurrentPrompt().Ask); the graphical side installs
// an answerer that shows a message box, programs use StderrPrompt, and tests
// install a ScriptedPrompt that returns pre-set answers and records the texts.

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// no_yes: the buttons of yes_no with No the default, for a question whose
// Yes the user must choose on purpose.
enum class PromptKind { ok, ok_cancel, yes_no, yes_no_cancel, no_yes };
enum class PromptAnswer { ok, yes, no, cancel };
// The icon the graphical answerer shows; answerers without icons ignore it.
enum class PromptSeverity { information, warning, error, question };

// True when `answer` is one of the buttons of `kind`.
bool is_valid_answer(PromptKind kind, PromptAnswer answer) noexcept;

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual PromptAnswer Ask(std::string_view text, PromptKind kind, PromptSeverity severity) = 0;
    // A question that is moot once `still_open` says false (the engine the
    // user is asked to wait for has ended meanwhile): an answerer that
    // shows it withdraws it then, as if its escape button was pressed.  By
    // default it is asked like any other.
    virtual PromptAnswer AskWhile(std::string_view text, PromptKind kind, PromptSeverity severity,
                                  const std::function<bool()>& still_open);
};

// Pops pre-set answers in order and records every request.  Running out of
// answers, or an answer that is not a button of the request, throws
// std::logic_error naming the text: a test that did not expect the question.
class ScriptedPrompt : public Prompt {
public:
    struct Request {
        std::string text;
        PromptKind kind;
        PromptSeverity severity;
    };

    ScriptedPrompt() = default;
    explicit ScriptedPrompt(std::vector<PromptAnswer> answers);

    void push_answer(PromptAnswer answer) { answers_.push_back(answer); }
    PromptAnswer Ask(std::string_view text, PromptKind kind, PromptSeverity severity) override;

    const std::vector<Request>& requests() const noexcept { return requests_; }
    std::vector<std::string> texts() const;
    std::size_t answers_left() const noexcept { return answers_.size(); }

private:
    std::deque<PromptAnswer> answers_;
    std::vector<Request> requests_;
};

// Prints the text as one line on standard error and answers without asking:
// ok for a message, cancel for an ok/cancel question, the configured defaults
// for the others (no and cancel unless told otherwise, so an unattended
// program never agrees by accident).
class StderrPrompt : public Prompt {
public:
    explicit StderrPrompt(PromptAnswer yes_no_default = PromptAnswer::no,
                          PromptAnswer yes_no_cancel_default = PromptAnswer::cancel);
    PromptAnswer Ask(std::string_view text, PromptKind kind, PromptSeverity severity) override;

private:
    PromptAnswer yes_no_default_;
    PromptAnswer yes_no_cancel_default_;
};

// The process-wide answerer: a StderrPrompt until one is installed.  The
// installed object is not owned and must outlive its installation.
Prompt& CurrentPrompt() noexcept;
void SetCurrentPrompt(Prompt* prompt) noexcept;  // nullptr restores the default

// Installs a prompt for a scope and restores the previous one afterwards.
class ScopedPrompt {
public:
    explicit ScopedPrompt(Prompt& prompt);
    ~ScopedPrompt();
    ScopedPrompt(const ScopedPrompt&) = delete;
    ScopedPrompt& operator=(const ScopedPrompt&) = delete;

private:
    Prompt* previous_;
};

// Asks the current answerer.
PromptAnswer ask(std::string_view text, PromptKind kind = PromptKind::ok,
                 PromptSeverity severity = PromptSeverity::information);
PromptAnswer ask_while(std::string_view text, PromptKind kind, PromptSeverity severity,
                       const std::function<bool()>& still_open);

}  // namespace platform
