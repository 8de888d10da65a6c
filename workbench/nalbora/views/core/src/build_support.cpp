/*
 * Gives the view builders their shared helpers: an evaluator for typed expressions, the atoms'
 * rotations read from the tree through such an evaluator, and the page, graph and child counts
 * from which pages and scenes are allocated. A rotation that cannot be read throws Refusal, so
 * read_rotations belongs inside a guarded build.
 */
#include "views/build_support.h"

#include <algorithm>
#include <array>

#include "lorvex/conversions.h"
#include "lorvex/expression.h"
#include "lorvex/text_split.h"

namespace nalbora::views {

// The expression is evaluated with no variables supplied. Only a positive error code counts as
// failure, and values is resized to count first, so callers may index it after success.
Evaluator plain_evaluator() {
    return [](const std::string& text, std::vector<double>& values, std::size_t count) {
        values.assign(count, 0.0);
        int error = 0;
        std::string message;
        lorvex::UseCalc(text, values, {}, {}, error, message);
        return error <= 0;
    };
}

AtomRotations read_rotations(const ResultViewTree& tree, const Evaluator& evaluate) {
    AtomRotations r;
    const int atoms = tree.model().atoms();
    r.axes.assign(static_cast<std::size_t>(3 * atoms), 0.0);
    r.angles.assign(static_cast<std::size_t>(atoms), 0.0);
    r.inversions.assign(static_cast<std::size_t>(atoms), 0);
    for (int a = 0; a < atoms; ++a) {
        std::array<std::string, 3> texts = tree.RotationTexts(a);
        // Cleaning comes before the tests below, so " Y" also matches "y" in the inversion text.
        for (std::string& t : texts) {
            lorvex::RemoveBlanksAndContinuations(t);
            lorvex::ConvertToLowCase(t);
        }
        std::vector<double> values;
        // Three axis components need two commas; the count is tested first, so a wrong one never
        // reaches the evaluator.
        if (lorvex::ReadStringInfo(texts[0], ',') != 2 || !evaluate(texts[0], values, 3))
            throw Refusal("Rotational Axis: syntax error.");
        for (int i = 0; i < 3; ++i) r.axes[static_cast<std::size_t>(3 * a + i)] = values[static_cast<std::size_t>(i)];
        // An angle without a value would rotate by nothing while the
        // user asked for a rotation: the build stops and says which.
        if (!evaluate(texts[1], values, 1))
            throw Refusal("Rotation angle of atom " + std::to_string(a + 1) + ": \"" + tree.RotationTexts(a)[1] +
                          "\" has no value.");
        r.angles[static_cast<std::size_t>(a)] = values[0];
        r.inversions[static_cast<std::size_t>(a)] = texts[2] == "y" ? 1 : 0;
    }
    return r;
}

// Takes maxima because storage is allocated with the same size for every page and graph. The graph
// count starts at 1, but the page count can stay 0, so callers raise it themselves.
PageCounts count_pages(const ResultViewTree& tree) {
    PageCounts c;
    c.largest_graphs = 1;
    for (Node page : tree.Pages()) {
        ++c.pages;
        const std::vector<Node> graphs = tree.Children(page);
        c.largest_graphs = std::max(c.largest_graphs, static_cast<int>(graphs.size()));
        for (Node graph : graphs) c.largest_children = std::max(c.largest_children, static_cast<int>(tree.Children(graph).size()));
    }
    return c;
}

}  // namespace nalbora::views
