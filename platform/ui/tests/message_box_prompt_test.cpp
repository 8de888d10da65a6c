/*
 * Checks the message box that answers the platform's prompts: its buttons, icon, title and text,
 * and the answer each way of closing it gives. Asking blocks in a modal event loop, so a test
 * first queues a timer that will inspect and answer the box, and then asks. Some tests call the
 * prompt object directly; others install it with ScopedPrompt and ask through the free functions
 * of the platform.
 */
#include "platform/ui/message_box_prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using platform::PromptAnswer;
using platform::PromptKind;
using platform::PromptSeverity;

// What the box showed, copied while it was open so that a test can compare it after the question
// has returned.
struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Answers the next message box by clicking `button` (NoButton: closes the
// box with Escape, as the window's close button would) and records it.
void AnswerNextBox(QMessageBox::StandardButton button, Seen& seen) {
    // The timer fires once the box runs its event loop, so this must be queued before the question
    // is asked. `seen` is captured by reference and has to live until then.
    QTimer::singleShot(0, [button, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Recorded before the box is answered, since the click or the reject ends it.
        seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
        if (button == QMessageBox::NoButton) box->reject();
        else box->button(button)->click();
    });
}

TEST(MessageBoxPrompt, KindsSeveritiesAndAnswers) {
    // One row: the kind and severity asked, the button to click, then the icon, buttons and answer
    // expected. A click of NoButton stands for closing the box, which gives ok, no or cancel
    // depending on the kind.
    struct Case {
        PromptKind kind;
        PromptSeverity severity;
        QMessageBox::StandardButton click;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        PromptAnswer answer;
    };
    const QMessageBox::StandardButtons yes_no = QMessageBox::Yes | QMessageBox::No;
    const Case cases[] = {
        {PromptKind::ok, PromptSeverity::information, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok,
         PromptAnswer::ok},
        {PromptKind::ok, PromptSeverity::error, QMessageBox::NoButton, QMessageBox::Critical, QMessageBox::Ok,
         PromptAnswer::ok},
        {PromptKind::yes_no, PromptSeverity::question, QMessageBox::Yes, QMessageBox::Question, yes_no,
         PromptAnswer::yes},
        {PromptKind::yes_no, PromptSeverity::warning, QMessageBox::No, QMessageBox::Warning, yes_no, PromptAnswer::no},
        // Closing a question without a button never agrees.
        {PromptKind::yes_no, PromptSeverity::question, QMessageBox::NoButton, QMessageBox::Question, yes_no,
         PromptAnswer::no},
        {PromptKind::yes_no_cancel, PromptSeverity::question, QMessageBox::Cancel, QMessageBox::Question,
         yes_no | QMessageBox::Cancel, PromptAnswer::cancel},
        {PromptKind::yes_no_cancel, PromptSeverity::question, QMessageBox::No, QMessageBox::Question,
         yes_no | QMessageBox::Cancel, PromptAnswer::no},
        {PromptKind::yes_no_cancel, PromptSeverity::question, QMessageBox::NoButton, QMessageBox::Question,
         yes_no | QMessageBox::Cancel, PromptAnswer::cancel},
    };
    platform::ui::MessageBoxPrompt prompt("Sorvane");
    // No is the default button of a no_yes question: Return does not agree.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // The button set equals that of yes_no, so the default button is what tells the two kinds
        // apart. The cast gives both sides of the comparison the same pointer type.
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
        box->defaultButton()->click();
    });
    EXPECT_EQ(prompt.Ask("Make it the default?", PromptKind::no_yes, PromptSeverity::warning), PromptAnswer::no);
    for (const Case& c : cases) {
        // A fresh record per row, so values from an earlier box cannot satisfy the checks.
        Seen seen;
        AnswerNextBox(c.click, seen);
        const PromptAnswer answer = prompt.Ask("Save changes for the current project?", c.kind, c.severity);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.title, "Sorvane");
        EXPECT_EQ(seen.text, "Save changes for the current project?");
    }
}

TEST(MessageBoxPrompt, InstalledAsCurrentAnswererCarriesUtf8Text) {
    platform::ui::MessageBoxPrompt prompt;
    // Makes `prompt` the answerer behind platform::ask while `scope` lives. Declared after the
    // prompt, it is destroyed first.
    platform::ScopedPrompt scope(prompt);
    Seen seen;
    AnswerNextBox(QMessageBox::Ok, seen);
    platform::ask("Cannot load Dll :Trevik.dll \xce\xb1", PromptKind::ok, PromptSeverity::warning);
    // The last two bytes are one Greek letter in UTF-8; read as single-byte characters they would
    // come out as two. A prompt built without a title uses the application name.
    EXPECT_EQ(seen.text, QString::fromUtf8("Cannot load Dll :Trevik.dll \xce\xb1"));
    EXPECT_EQ(seen.title, QApplication::applicationName());
}

// A question that became moot while it was shown closes by itself with its
// escape answer; while it is not moot it waits for the user.
TEST(MessageBoxPrompt, AMootQuestionClosesByItself) {
    platform::ui::MessageBoxPrompt prompt;
    platform::ScopedPrompt scope(prompt);
    bool engine_running = true;
    bool shown = false;
    // Fires while the question is open: it notes that a box is really up, then makes the condition
    // false. The condition therefore has to be evaluated again during the wait, not just before
    // the box opens.
    QTimer::singleShot(300, [&] {
        shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        engine_running = false;
    });
    EXPECT_EQ(platform::ask_while("Wait another 10 seconds?", PromptKind::yes_no, PromptSeverity::question,
                                  [&] { return engine_running; }),
              PromptAnswer::no);
    EXPECT_TRUE(shown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Still open: the user's answer counts.
    Seen seen;
    // Here the condition stays true, so the click on Yes is what ends the question.
    AnswerNextBox(QMessageBox::Yes, seen);
    EXPECT_EQ(prompt.AskWhile("Wait another 10 seconds?", PromptKind::yes_no, PromptSeverity::question,
                              [] { return true; }),
              PromptAnswer::yes);
}

}  // namespace
