#pragma once
// The module's application object: it holds the function table for as long as
// the module is loaded.

#include <array>
#include <string>

class CZorbelsApp {
public:
    static constexpr int function_count = 7;

    CZorbelsApp();
    // Fills the table; runs once, when the module is loaded.
    void InitInstance();

    // Columns of the table, row k (1-based) at index k-1.
    std::array<std::string, function_count> titles;
    std::array<std::string, function_count> nargs;
    std::array<std::string, function_count> execs;
    std::array<std::string, function_count> comments;
};

CZorbelsApp& theZorbelsApp();
