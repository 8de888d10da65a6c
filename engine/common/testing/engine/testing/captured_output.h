#pragma once
// Test support: OUTPUT_UNIT written into a string for as long as the object
// lives; the output it found (standard output, or an enclosing capture)
// again afterwards, also when the test throws.

#include "engine/run_stop.h"

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace engine::testing {

class CapturedOutput {
public:
    CapturedOutput() : previous_(&output()) { set_output(&text_); }
    ~CapturedOutput() { set_output(previous_); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Everything written so far.
    std::string str() const { return text_.str(); }
    // Forgets what was written so far; the capture goes on.
    void clear() { text_.str(""); }

    // The lines written so far, as written (trailing blanks kept).
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(text_.str());
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }

    // How many of those lines contain `what`.
    int lines_containing(std::string_view what) const {
        int count = 0;
        for (const auto& line : lines())
            if (line.find(what) != std::string::npos) ++count;
        return count;
    }

private:
    std::ostream* previous_;  // a quiet capture inside a test's own (a fixture made lazily) hands it back
    std::ostringstream text_;
};

}  // namespace engine::testing
