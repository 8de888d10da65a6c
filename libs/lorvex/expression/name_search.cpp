// Whole-word search of variable names and pseudo-function calls in user
// expressions.
#include "lorvex/expression.h"

#include "kernels/calculator.h"

namespace lorvex {

namespace {

// Calls act(position) for each whole-word occurrence of name, left to right;
// act returns where the search goes on.
template <typename Act>
int for_each_whole_word(const std::string& name, const std::string& expression, Act act)
{
    if (name.empty() || expression.empty()) return 0;
    int count = 0;
    std::size_t from = 0;
    while (from <= expression.size()) {
        const std::size_t at = expression.find(name, from);
        if (at == std::string::npos) break;
        if (!kernels::calc_whole_name_at(expression, at, name.size(), EXPRESSION_DELIMITERS)) {
            from = at + 1;
            continue;
        }
        from = act(count, at);
        ++count;
    }
    return count;
}

void set_entry(std::span<int> entries, int k, std::size_t position)
{
    if (static_cast<std::size_t>(k) < entries.size()) entries[static_cast<std::size_t>(k)] = static_cast<int>(position);
}

}  // namespace

int CheckVariableInExpression(const std::string& name, std::string& expression, int replace,
                              const std::string& value)
{
    // The search resumes after an inserted value, so a value that holds the
    // name is put in once per original occurrence.
    return for_each_whole_word(name, expression, [&](int, std::size_t at) {
        if (replace == 0) return at + 1;
        expression.replace(at, name.size(), value);
        return at + value.size();
    });
}

int CheckFunctionInExpression(const std::string& name, const std::string& expression, int fill,
                              std::span<int> starts, std::span<int> ends, std::span<int> opens,
                              std::span<int> closes)
{
    return for_each_whole_word(name, expression, [&](int k, std::size_t at) {
        if (fill != 0) {
            set_entry(starts, k, at);
            set_entry(ends, k, at + name.size() - 1);
            int depth = 0;
            bool opened = false;
            for (std::size_t i = at + name.size(); i < expression.size(); ++i) {
                if (expression[i] == '(') {
                    if (depth == 0 && !opened) {
                        set_entry(opens, k, i);
                        opened = true;
                    }
                    ++depth;
                } else if (expression[i] == ')') {
                    --depth;
                    if (depth == 0) {
                        set_entry(closes, k, i);
                        break;
                    }
                }
            }
        }
        return at + 1;
    });
}

}  // namespace lorvex
