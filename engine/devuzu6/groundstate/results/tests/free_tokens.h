#pragma once
// Test support: the items of the free-format records of a result file
// after a section line, a complex value "(re, im)" kept as one item.

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace devuzu6::testing {

inline std::vector<std::string> tokens_after(const std::string& text, const std::string& section) {
    const std::size_t at = text.find(section);
    std::istringstream in(text.substr(text.find('\n', at) + 1));
    std::vector<std::string> out;
    for (std::string tok; in >> tok;) {
        if (!out.empty() && out.back().front() == '(' && out.back().find(')') == std::string::npos)
            out.back() += tok;
        else
            out.push_back(tok);
    }
    return out;
}

inline double real_part(const std::string& complex_token) { return std::strtod(complex_token.c_str() + 1, nullptr); }

}  // namespace devuzu6::testing
