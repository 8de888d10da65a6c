// Time functions and time-function files: constants and expressions of t,
// the project's variables through the translator, the record, and the
// thirteen-line files.
#include <fstream>

#include "platform/archive.h"
#include "scene_fixture.h"
#include "trevik/scenes/time_ctrl_math.h"
#include "trevik/scenes/time_file.h"

namespace trevik::test {
namespace {

// The project's variables "rate" = 3 and "temperature" = 2.
class TestTranslator : public ExpressionTranslator {
public:
    int Translate(std::string& expression, std::string&) override {
        lorvex_replace(expression, "rate", "3");
        lorvex_replace(expression, "temperature", "2");
        return expression.find("undefined") == std::string::npos ? 1 : 0;
    }

private:
    static void lorvex_replace(std::string& text, const std::string& name, const std::string& value) {
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    }
};

TEST(TimeFun, ConstantsExpressionsAndTheNoValueMarker) {
    TestTranslator translator;
    SetExpressionTranslator(&translator);
    struct Case {
        const char* text;
        double t;
        double expected;
        bool expression;
    };
    const Case cases[] = {
        {"2.5", -1.5, 2.5, false},
        {"2*t", -1.5, -3.0, true},  // the negative time goes in brackets
        {"2*t", 0.25, 0.5, true},
        {" 1.0", 7, 1.0, true},     // a blank makes it an expression, of the same value
        {"rate*t", 2, 6, true},     // a variable of the project
        {"temperature+t", 1, 3, true},  // the translator sees the whole name
        {"sqrt(t)", 4, 2, true},        // the t of sqrt is not the time
        {"undefined*t", 1, kNoValue, true},
        {"sqrt(", 1, kNoValue, true},
    };
    for (const Case& c : cases) {
        CTimeFun f(c.text);
        EXPECT_EQ(f.IsExpression(), c.expression) << c.text;
        EXPECT_NEAR(f.Evaluate(c.t), c.expected, 1e-12) << c.text << " at " << c.t;
    }
    CTimeFun bad("undefined");
    EXPECT_EQ(bad.ValueOr(0, 0.75), 0.75);
    SetExpressionTranslator(nullptr);

    CTimeFun value;
    value.SetValue(0.5);
    EXPECT_EQ(value.Text(), "0.5");
    EXPECT_FALSE(value.IsExpression());
    CTimeFun copy("9");
    CTimeFun("3*t").CopyTo(&copy);
    EXPECT_TRUE(copy.IsExpression());
    EXPECT_EQ(copy.Text(), "3*t");
}

TEST(TimeFun, TheRecordIsTheTextTheFlagAndTheValue) {
    platform::Archive out = platform::Archive::storing();
    CTimeFun("-4.25").Store(out);
    CTimeFun("sin(t)").Store(out);
    // text (1 + 5), flag 0, value; text (1 + 6), flag 1, value 0
    ASSERT_EQ(out.bytes().size(), 6u + 4 + 8 + 7 + 4 + 8);
    platform::Archive in = platform::Archive::loading(out.bytes());
    CTimeFun a, b;
    a.Load(in);
    b.Load(in);
    EXPECT_EQ(a.Text(), "-4.25");
    EXPECT_EQ(a.Evaluate(99), -4.25);
    EXPECT_TRUE(b.IsExpression());
    platform::Archive again = platform::Archive::storing();
    a.Store(again);
    b.Store(again);
    EXPECT_EQ(again.bytes(), out.bytes());
}

class TimeFileTest : public SceneTest {
protected:
    std::array<CTimeFun, kTimeFileLines> functions_;
    TimeFileFunctions Pointers() {
        TimeFileFunctions p{};
        for (int k = 0; k < kTimeFileLines; ++k) p[static_cast<std::size_t>(k)] = &functions_[static_cast<std::size_t>(k)];
        return p;
    }
    std::string File(const std::string& name, const std::string& content) {
        const std::string path = (root_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

TEST_F(TimeFileTest, ThirteenLinesRoundTripAndCommentsAreCut) {
    const char* expressions[kTimeFileLines] = {"1.0", "1+0.1*t", "1.0", "0.0", "sin(t)", "0.0", "0.0",
                                               "90*t", "0.0", "1.0", "1.0", "0.5", "1.0"};
    for (int k = 0; k < kTimeFileLines; ++k) functions_[static_cast<std::size_t>(k)].SetExpression(expressions[k]);
    const std::string path = (root_ / "walk.tim").string();
    EXPECT_EQ(WriteTimeFile(path, Pointers()), "");
    std::array<CTimeFun, kTimeFileLines> read;
    TimeFileFunctions into{};
    for (int k = 0; k < kTimeFileLines; ++k) into[static_cast<std::size_t>(k)] = &read[static_cast<std::size_t>(k)];
    EXPECT_EQ(ReadTimeFile(path, into), TimeFileRead::read);
    for (int k = 0; k < kTimeFileLines; ++k) EXPECT_EQ(read[static_cast<std::size_t>(k)].Text(), expressions[k]);

    // A comment line counts as a line; a remark after "!" goes, blanks stay;
    // CR LF line ends read as LF.
    std::string content = "! scale\r\n2*t ! doubles\r\n";
    for (int k = 0; k < 12; ++k) content += std::to_string(k) + "\r\n";
    EXPECT_EQ(ReadTimeFile(File("shifted.tim", content), Pointers()), TimeFileRead::read);
    EXPECT_EQ(functions_[0].Text(), "");
    EXPECT_EQ(functions_[1].Text(), "2*t ");
    EXPECT_EQ(functions_[12].Text(), "10");
}

TEST_F(TimeFileTest, AShortFileIsReportedAndKeepsTheRest) {
    functions_[12].SetExpression("0.25");
    std::string content;
    for (int k = 0; k < 12; ++k) content += "7\n";
    prompt_.push_answer(platform::PromptAnswer::ok);
    EXPECT_EQ(ReadTimeFile(File("short.tim", content), Pointers()), TimeFileRead::short_file);
    EXPECT_EQ(prompt_.texts().back(), "File read error!");
    EXPECT_EQ(functions_[11].Text(), "7");
    EXPECT_EQ(functions_[12].Text(), "0.25");
    EXPECT_EQ(ReadTimeFile((root_ / "none.tim").string(), Pointers()), TimeFileRead::missing);
    EXPECT_EQ(prompt_.requests().size(), 1u);  // a missing file asks nothing
}

TEST(TimeFileNames, OnlyPlainTitlesAreFileNames) {
    EXPECT_EQ(CheckPlainFileName("Time Function 01"), "");
    for (const char* bad : {"", "  ", "..", ".", "a/b", "../up", "*", "x?", "tab\tin"})
        EXPECT_NE(CheckPlainFileName(bad), "") << bad;
}

}  // namespace
}  // namespace trevik::test

namespace trevik::test {
namespace {

TEST(TimeCtrlMath, SlidersAndColourListsFollowTheRangeRules) {
    // A range given the other way round clamps the other way round.
    EXPECT_EQ(SliderPosition(12, {10, 0}, 0, 100), 0);
    EXPECT_EQ(SliderPosition(-3, {10, 0}, 0, 100), 100);
    EXPECT_EQ(SliderPosition(5, {2, 2}, 0, 100), 0);
    EXPECT_EQ(SliderValue(70, {2, 2}, 0, 100), 2);
    EXPECT_DOUBLE_EQ(SliderValue(50, {1.0001, 20}, 0, 100), 10.50005);  // the eye slider's middle
    // White in a colour list is 1 for both colour kinds; a byte of 128 is 0.5.
    EXPECT_EQ(ColourChannelValue(8, 255, 0), 1.0);
    EXPECT_EQ(ColourChannelValue(12, 255, 0), 1.0);
    EXPECT_EQ(ColourChannelValue(12, 0, 0), -1.0);
    EXPECT_EQ(ColourChannelValue(9, 128, 0), 0.5);
    EXPECT_EQ(ColourChannelByte(8, 1.0), 255);
    EXPECT_EQ(ColourChannelByte(14, 0.0), 128);
    EXPECT_EQ(ColourChannelByte(11, 0.5), -1);
    // Translation ranges are the view box widened by its length.
    PlainSceneServices host;
    CSceneCtrl scene(&host);
    const ValueRange x = TimeCtrlRange(1, &scene, 0, 0, {});
    EXPECT_EQ(x.min, -3);
    EXPECT_EQ(x.max, 3);
    EXPECT_EQ(TimeCtrlRange(16, &scene, 0.01, 5, {}).max, 5);
    EXPECT_EQ(TimeCtrlRange(4, &scene, 0, 0, {7, 8}).min, 7);
}

}  // namespace
}  // namespace trevik::test
