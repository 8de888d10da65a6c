/*
 * Exercises the prompt layer: free ask() calls go to whichever Prompt is current, and ScopedPrompt
 * swaps that one for the length of a block. ScriptedPrompt plays back queued answers and records
 * each request, so a test can drive dialogs without a user. StderrPrompt is the unattended
 * answerer, which prints the text and returns a fixed reply for the button set.
 */
#include "platform/prompt.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;

namespace {

TEST(Prompt, ScriptedAnswersComeInOrderAndTextsAreRecorded) {
    ScriptedPrompt script({PromptAnswer::yes, PromptAnswer::cancel, PromptAnswer::ok});
    ScopedPrompt installed(script);
    EXPECT_EQ(ask("Save changes?", PromptKind::yes_no, PromptSeverity::question), PromptAnswer::yes);
    EXPECT_EQ(ask("Close project?", PromptKind::yes_no_cancel), PromptAnswer::cancel);
    EXPECT_EQ(ask("Done"), PromptAnswer::ok);
    EXPECT_EQ(script.texts(), (std::vector<std::string>{"Save changes?", "Close project?", "Done"}));
    // Asserted rather than expected, because the lines below index the first request.
    ASSERT_EQ(script.requests().size(), 3u);
    EXPECT_EQ(script.requests()[0].kind, PromptKind::yes_no);
    EXPECT_EQ(script.requests()[0].severity, PromptSeverity::question);
    EXPECT_EQ(script.answers_left(), 0u);
}

TEST(Prompt, ScriptedPromptRefusesUnexpectedQuestionsAndImpossibleAnswers) {
    ScriptedPrompt script({PromptAnswer::cancel});
    // cancel is no button of a yes/no question, yes none of an ok/cancel one
    EXPECT_THROW(script.Ask("Overwrite?", PromptKind::yes_no, PromptSeverity::question), std::logic_error);
    // The refused cancel must already be used up here: were it still queued, the ok/cancel
    // question below would accept it and not throw.
    script.push_answer(PromptAnswer::yes);
    EXPECT_THROW(script.Ask("Reset?", PromptKind::ok_cancel, PromptSeverity::question), std::logic_error);
    try {
        script.Ask("Unexpected", PromptKind::ok, PromptSeverity::information);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("Unexpected"), std::string::npos);
    }
    EXPECT_EQ(script.texts().size(), 3u);  // recorded even when refused
}

TEST(Prompt, ScopedPromptRestoresThePreviousAnswerer) {
    Prompt* before = &CurrentPrompt();
    ScriptedPrompt outer, inner;
    {
        // The guards nest like a stack: b goes first and brings back outer, then a brings back
        // whatever was current before the test.
        ScopedPrompt a(outer);
        {
            ScopedPrompt b(inner);
            EXPECT_EQ(&CurrentPrompt(), &inner);
        }
        EXPECT_EQ(&CurrentPrompt(), &outer);
    }
    EXPECT_EQ(&CurrentPrompt(), before);
}

TEST(Prompt, StderrPromptPrintsTheTextAndGivesTheDefaults) {
    struct Case {
        StderrPrompt prompt;
        PromptKind kind;
        PromptAnswer expected;
    };
    // Without arguments the reply is the most cautious button, such as no for yes/no. With two
    // arguments the first answers yes/no and the second yes/no/cancel.
    Case cases[] = {
        {StderrPrompt(), PromptKind::ok, PromptAnswer::ok},
        {StderrPrompt(), PromptKind::yes_no, PromptAnswer::no},
        {StderrPrompt(), PromptKind::yes_no_cancel, PromptAnswer::cancel},
        {StderrPrompt(), PromptKind::ok_cancel, PromptAnswer::cancel},
        {StderrPrompt(PromptAnswer::yes, PromptAnswer::no), PromptKind::yes_no, PromptAnswer::yes},
        {StderrPrompt(PromptAnswer::yes, PromptAnswer::no), PromptKind::yes_no_cancel, PromptAnswer::no},
    };
    for (auto& c : cases) {
        testing::internal::CaptureStderr();
        const PromptAnswer answer = c.prompt.Ask("Cannot execute Zivazo, wrong command line passed", c.kind,
                                                 PromptSeverity::error);
        // Fetching the output also ends the capture, so each pass pairs one start with one fetch.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot execute Zivazo, wrong command line passed\n");
        EXPECT_EQ(answer, c.expected);
    }
    // The first argument answers yes/no questions, which have no cancel button.
    EXPECT_THROW(StderrPrompt{PromptAnswer::cancel}, std::invalid_argument);
}

}  // namespace
