#pragma once
// An expression of the transformation engine cut at its column references:
// literal parts and references (col, arg1, arg2, arg3 with the column name
// between the parentheses), in the order of the text.

#include <string>
#include <vector>

namespace trevik {

class DataColumn;

struct ColumnReference {
    int number = 0;  // 0 for col, N for argN
    std::string argument;
    DataColumn* column = nullptr;
};

struct ExpressionPart {
    std::string text;    // a literal part
    int reference = -1;  // or the index of a reference
};

struct ExpressionTemplate {
    std::vector<ExpressionPart> parts;
    // In the order of the names col, arg1, arg2, arg3, each in the order of
    // its occurrences.
    std::vector<ColumnReference> references;
};

// A reference counts where its name stands as a whole word directly before
// "("; its argument runs to the matching ")".  A reference inside another
// one's argument is part of that argument.
ExpressionTemplate SplitReferences(const std::string& expression);

}  // namespace trevik
