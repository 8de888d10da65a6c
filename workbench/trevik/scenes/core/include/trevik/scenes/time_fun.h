#pragma once
// Time functions: a text that is either a number (a constant) or an
// expression of the time t, of the project's variables and of its special
// functions.  Nearly every property of a 3D object is one; the scene's
// player steps t and every object evaluates its functions while it draws.
//
// An expression is evaluated anew at every call: lower-cased, blanks
// removed, the project's variables and functions substituted by the
// workbench's translator, t replaced by its value, then the calculator.
// What cannot be evaluated gives kNoValue (1.111222e12); callers compare
// with it.  The calculator is called on the user-interface thread only.

#include <cstdint>
#include <string>

#include "trevik/cell_numbers.h"

namespace platform {
class Archive;
}

namespace trevik {

// Substitutes the project's variables and special functions in an
// expression (lower case, no blanks); non-zero on success.  The workbench
// installs one while it is mounted; without one an expression keeps its
// names (and fails in the calculator when it has any).
class ExpressionTranslator {
public:
    virtual ~ExpressionTranslator() = default;
    virtual int Translate(std::string& expression, std::string& message) = 0;
};
void SetExpressionTranslator(ExpressionTranslator* translator) noexcept;
ExpressionTranslator* GetExpressionTranslator() noexcept;

// A usable number: neither the no-value marker nor NaN nor an infinity.
bool IsValue(double value) noexcept;

class CTimeFun {
public:
    // The text "0.0", the constant 0.
    CTimeFun();
    explicit CTimeFun(const std::string& text);
    virtual ~CTimeFun() = default;
    CTimeFun(const CTimeFun&) = default;
    CTimeFun& operator=(const CTimeFun&) = default;

    // Stores the text unchanged: a text of digits, ".", "+" and "-" only is
    // a constant of its value, any other text an expression.  Returns 1.
    int SetExpression(const std::string& text);
    // The constant x, written as DblVal_to_CString writes it.  Returns 1.
    int SetValue(double x);
    // The value at time t; kNoValue when the expression has none.
    double Evaluate(double t) const;
    // The value at t, or `fallback` where it has none: what OpenGL and the
    // geometry take, so that the marker never becomes a coordinate.
    double ValueOr(double t, double fallback) const;
    // other->SetExpression(this text).
    void CopyTo(CTimeFun* other) const;

    // Record: the text, the expression flag (int32: 0 constant, 1
    // expression) and the value (double, 0 for an expression).  Load takes
    // the three fields as they stand.
    void Store(platform::Archive& archive) const;
    void Load(platform::Archive& archive);

    const std::string& Text() const noexcept { return text_; }
    bool IsExpression() const noexcept { return expression_ != 0; }
    double ConstantValue() const noexcept { return value_; }

private:
    std::string text_ = "0.0";
    double value_ = 0.0;
    std::int32_t expression_ = 0;
};

}  // namespace trevik
