/*
 * Cuts an expression into literal text and column references. The references are located name by
 * name, sorted by position to drop nested ones, then sorted again by name for numbering; the parts
 * keep the order of the text and point to references by index.
 */
#include "expression_template.h"

#include <algorithm>

#include "lorvex/expression.h"

namespace trevik {

namespace {

constexpr const char* kReferenceNames[4] = {"col", "arg1", "arg2", "arg3"};

struct Found {
    int start = 0, close = 0;
    int number = 0;
};

}  // namespace

ExpressionTemplate SplitReferences(const std::string& expression) {
    std::vector<Found> found;
    for (int number = 0; number < 4; ++number) {
        const std::string name = kReferenceNames[number];
        std::vector<int> none;
        // This first call only supplies the count that sizes the position arrays for the second.
        const int count = lorvex::CheckFunctionInExpression(name, expression, 0, none, none, none, none);
        if (count <= 0) continue;
        const auto n = static_cast<std::size_t>(count) + 1;
        std::vector<int> starts(n, -1), ends(n, -1), opens(n, -1), closes(n, -1);
        lorvex::CheckFunctionInExpression(name, expression, 1, starts, ends, opens, closes);
        for (int k = 0; k < count; ++k) {
            const auto i = static_cast<std::size_t>(k);
            // Demands the parenthesis directly after the name. Slots left at -1 fail this test as
            // well.
            if (opens[i] != ends[i] + 1 || closes[i] <= opens[i]) continue;
            found.push_back({starts[i], closes[i], number});
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.start < b.start; });
    std::vector<Found> kept;
    // With starts in ascending order, one that lies before the last kept close is nested: in
    // "col(arg1(x))" col spans 0 to 11, so arg1 at 4 is dropped.
    for (const Found& f : found)
        if (kept.empty() || f.start > kept.back().close) kept.push_back(f);

    // References numbered by name, then occurrence.
    std::vector<Found> ordered = kept;
    std::sort(ordered.begin(), ordered.end(), [](const Found& a, const Found& b) {
        return a.number != b.number ? a.number < b.number : a.start < b.start;
    });
    // For "arg1(b)+col(a)" the references are col with "a", then arg1 with "b", and the parts are
    // reference 1, "+", reference 0.
    ExpressionTemplate result;
    for (const Found& f : ordered) {
        const auto open = static_cast<std::size_t>(f.start) + std::char_traits<char>::length(kReferenceNames[f.number]);
        result.references.push_back(
            {f.number, expression.substr(open + 1, static_cast<std::size_t>(f.close) - open - 1), nullptr});
    }
    std::size_t at = 0;
    for (const Found& f : kept) {
        if (static_cast<std::size_t>(f.start) > at) result.parts.push_back({expression.substr(at, static_cast<std::size_t>(f.start) - at), -1});
        // Kept references do not overlap, so the start alone identifies one.
        const auto index = std::find_if(ordered.begin(), ordered.end(), [&](const Found& o) { return o.start == f.start; }) -
                           ordered.begin();
        result.parts.push_back({{}, static_cast<int>(index)});
        at = static_cast<std::size_t>(f.close) + 1;
    }
    if (at < expression.size()) result.parts.push_back({expression.substr(at), -1});
    return result;
}

}  // namespace trevik
