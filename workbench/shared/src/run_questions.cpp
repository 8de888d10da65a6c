/*
 * Words and asks the yes/no questions put before a window or a project is closed or an engine is
 * terminated. A run can end while a prompt is open, so the two close questions take `running` as a
 * callback and call it again after the answer. Termination is asked about just from a minimum
 * running time on.
 */
#include "wbshared/run_questions.h"

#include "platform/prompt.h"

namespace wbshared {

namespace {

// "1 min 30 s", "2 h 5 min", "45 s".
std::string duration_text(std::int64_t ms) {
    // Integer division drops the remainders, and seconds are left out from one hour on: 7545000 ms
    // is 7545 s, giving h = 2, min = 345 / 60 = 5 and the text "2 h 5 min".
    const std::int64_t s = ms / 1000, h = s / 3600, min = (s % 3600) / 60, sec = s % 60;
    if (h > 0) return std::to_string(h) + " h " + std::to_string(min) + " min";
    if (min > 0) return std::to_string(min) + " min " + std::to_string(sec) + " s";
    return std::to_string(sec) + " s";
}

}  // namespace

std::string CloseWindowQuestion(const std::string& title, bool engine_running, bool setup_only_in_database) {
    std::string text;
    if (engine_running) text += "The engine is still running in the window " + title + ": closing it stops the run.\n";
    text += "Closing this window will also remove all its content.";
    if (setup_only_in_database)
        text += "\nThe project does not keep DMFT windows: a set-up not stored with \"Database...\" is lost.";
    return text + (engine_running || setup_only_in_database ? "\nContinue?" : " Continue?");
}

bool ConfirmCloseWindow(const std::string& title, bool setup_only_in_database, const std::function<bool()>& running) {
    for (;;) {
        const bool asked_running = running();
        const platform::PromptAnswer answer =
            platform::ask_while(CloseWindowQuestion(title, asked_running, setup_only_in_database),
                                platform::PromptKind::yes_no, platform::PromptSeverity::question,
                                [&] { return running() == asked_running; });
        // An answer counts just when the engine's state is still the one named in the question;
        // otherwise the loop asks again with the new wording.
        if (running() == asked_running) return answer == platform::PromptAnswer::yes;
    }
}

StopAnswer AskStopForProjectClose(const std::string& title, const std::function<bool()>& running) {
    if (!running()) return StopAnswer::ended;
    const platform::PromptAnswer answer = platform::ask_while(
        "The engine is still running in the window " + title + ".\nStop it and close the project?",
        platform::PromptKind::yes_no, platform::PromptSeverity::question, running);
    // Checked again because the run may have ended during the prompt; that outranks a yes, since
    // nothing is left to stop.
    if (!running()) return StopAnswer::ended;
    return answer == platform::PromptAnswer::yes ? StopAnswer::stop : StopAnswer::keep;
}

bool ConfirmTerminate(const std::string& title, std::int64_t running_ms) {
    if (running_ms < kAskBeforeTerminateMs) return true;
    return platform::ask("The engine has been running for " + duration_text(running_ms) + " in the window " + title +
                             ".\nTerminate it? What the run has computed so far is lost.",
                         // No is the default: a Return meant for something
                         // else does not end a long run.
                         platform::PromptKind::no_yes, platform::PromptSeverity::question) == platform::PromptAnswer::yes;
}

}  // namespace wbshared
