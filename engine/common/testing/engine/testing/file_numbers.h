#pragma once
// Test support: every number of a text file, in order, for comparing two
// runs' files number by number.  The parts of a complex number "(re, im)"
// count as two numbers, whichever of them touches a bracket or comma (a
// full-width field leaves no blank before the ")"), and a Fortran exponent
// letter D reads as E, so 1.5D-03 is 1.5e-3 and not 1.5.

#include "engine/testing/read_file.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace engine::testing {

inline std::vector<double> file_numbers(const std::filesystem::path& path) {
    std::string text = read_file(path);
    for (char& c : text)
        if (c == '(' || c == ')' || c == ',') c = ' ';
    std::istringstream in(text);
    std::vector<double> numbers;
    for (std::string word; in >> word;) {
        for (char& c : word)
            if (c == 'D' || c == 'd') c = 'E';
        char* end = nullptr;
        const double x = std::strtod(word.c_str(), &end);
        if (end != word.c_str() && *end == '\0') numbers.push_back(x);
    }
    return numbers;
}

}  // namespace engine::testing
