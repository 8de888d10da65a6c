/*
 * Holds a quantity that is either a fixed number or an expression in t, together with the text it
 * came from. Setting it classifies the text once, and evaluation then returns the cached number or
 * works the expression out afresh for the given t. Failure travels as kNoValue, which ValueOr
 * turns into the caller's fallback. The translator is one atomic pointer shared by all functions.
 */
#include "trevik/scenes/time_fun.h"

#include <atomic>
#include <cmath>

#include "lorvex/conversions.h"
#include "lorvex/expression.h"
#include "lorvex/text_split.h"
#include "platform/archive.h"

namespace trevik {

namespace {
std::atomic<ExpressionTranslator*> g_translator{nullptr};
}

void SetExpressionTranslator(ExpressionTranslator* translator) noexcept { g_translator = translator; }
ExpressionTranslator* GetExpressionTranslator() noexcept { return g_translator; }

bool IsValue(double value) noexcept { return value != kNoValue && std::isfinite(value); }

CTimeFun::CTimeFun() = default;

CTimeFun::CTimeFun(const std::string& text) { SetExpression(text); }

int CTimeFun::SetExpression(const std::string& text) {
    text_ = text;
    if (lorvex::VerifyStringNumerical(text) != 0) {
        expression_ = 0;
        lorvex::CString_to_DblVal(text, value_);
    } else {
        expression_ = 1;
        // Evaluate does not read this for an expression, but Store writes it, so it gets a fixed
        // value.
        value_ = 0.0;
    }
    return 1;
}

int CTimeFun::SetValue(double x) {
    lorvex::DblVal_to_CString(text_, x);
    expression_ = 0;
    value_ = x;
    return 1;
}

double CTimeFun::Evaluate(double t) const {
    if (expression_ == 0) return value_;
    // Works on a copy, so text_ keeps its case, blanks and continuations for display and storage.
    std::string expression = text_;
    lorvex::ConvertToLowCase(expression);
    lorvex::RemoveBlanksAndContinuations(expression);
    std::string message;
    if (ExpressionTranslator* translator = g_translator.load())
        if (translator->Translate(expression, message) == 0) return kNoValue;
    std::string time;
    lorvex::DblVal_to_CString(time, t);
    // Parentheses keep the sign apart from a preceding operator: with t = -2, "3-t" becomes
    // "3-(-2)".
    if (t < 0) time = "(" + time + ")";
    lorvex::CheckVariableInExpression("t", expression, 1, time);
    double result = 0.0;
    int error = 0;
    lorvex::UseCalc(expression, std::span<double>(&result, 1), {}, {}, error, message);
    return error > 0 ? kNoValue : result;
}

double CTimeFun::ValueOr(double t, double fallback) const {
    const double value = Evaluate(t);
    return IsValue(value) ? value : fallback;
}

void CTimeFun::CopyTo(CTimeFun* other) const {
    if (other != nullptr && other != this) other->SetExpression(text_);
}

void CTimeFun::Store(platform::Archive& archive) const {
    archive << text_ << expression_ << value_;
}

void CTimeFun::Load(platform::Archive& archive) {
    // All three fields are read before any is assigned, so an archive error part-way leaves the
    // function unchanged.
    std::string text = archive.read_string();
    const std::int32_t flag = archive.read_int32();
    const double value = archive.read_double();
    text_ = std::move(text);
    expression_ = flag;
    value_ = value;
}

}  // namespace trevik
