#pragma once
// Substitution of the project's variables and special functions in a user
// expression, so that the calculator receives plain numbers.  Expressions
// usually arrive lower-cased with blanks removed (the callers prepare them);
// names of variables and functions are found as whole words (the delimiters
// of lorvex/expression.h) without regard to letter case.  A value is written as the shortest text that
// reads back to the same double, in parentheses when it is negative.

#include <string>

#include "glemmar/containers.h"

namespace glemmar {

class CTranslate {
public:
    explicit CTranslate(CVarContainer* variables = nullptr, CFunContainer* functions = nullptr);
    virtual ~CTranslate();

    CVarContainer* GetVarContainer() const noexcept { return var_container_; }
    CFunContainer* GetFunContainer() const noexcept { return fun_container_; }
    void SetContainers(CVarContainer* variables, CFunContainer* functions);

    // Replaces every variable of the container by its value.  Non-zero on
    // success; 0 with the reason in message when a variable that occurs has
    // a value that is not a number.  Without a container nothing changes.
    int TranslateVariables(std::string& expression, std::string& message);

    // First form, once per expression: prepares the tables of the special
    // functions that the expression calls.  On entry count is the size of
    // the three tables (at least the container's function count); on return
    // the number of entries filled: titles[k] the lower-cased title,
    // indices[k] the function's index in the container, arg_counts[k] its
    // declared number of arguments (-1 when the text is not a number).
    // Functions titled like one of the reserved names are left out (the
    // reserved meaning wins).  Non-zero on success.
    int TranslateZorbels(const std::string& expression, const std::string* reserved, int reserved_count,
                         std::string* titles, int* indices, int* arg_counts, int& count,
                         std::string& message);
    // Second form, once per evaluation: replaces each call of a tabled
    // function by its value, innermost calls first.  Each argument is
    // evaluated with the calculator; a call with another number of
    // arguments than declared, an argument that does not evaluate, or a
    // function that fails gives 0 with the reason in message.
    int TranslateZorbels(std::string& expression, const std::string* titles, const int* indices,
                         const int* arg_counts, int count, std::string& message);

protected:
    CVarContainer* var_container_;
    CFunContainer* fun_container_;
};

// The text of a value as it is put into an expression.
std::string FormatExpressionValue(double value);

}  // namespace glemmar
