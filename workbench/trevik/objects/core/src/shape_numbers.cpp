/*
 * Writes a number in its usual short form if that reads back exactly, else with 17 significant
 * digits, enough for any finite double.
 */
#include "trevik/objects/shape_numbers.h"

#include <cstdio>
#include <cstdlib>

#include "lorvex/conversions.h"

namespace trevik {

std::string ShapeNumberText(double value) {
    std::string text;
    lorvex::DblVal_to_CString(text, value);
    if (std::strtod(text.c_str(), nullptr) == value) return text;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

}  // namespace trevik
