/*
 * Builds the column titles for the states of one l in the chosen basis, 4l + 2 of them. The bases
 * 0 and 1 run over m for each spin, 2 and 3 over mj for each j, and any other value gives plain
 * numbers.
 */
#include "setup/impurity_titles.h"

#include "lorvex/notations.h"

#include <string>

namespace nalbora::setup {

std::vector<std::string> ImpurityColumnTitles(int l, int basis) {
    std::vector<std::string> titles;
    // An l outside 0 to 3 gives an empty list.
    if (l < 0 || l > 3) return titles;
    const int columns = 4 * l + 2;
    // The first index has to reach 7, because twice mj goes from -7 to 7 for l = 3.
    lorvex::CCharArr table(-7, 7, 0, 3, 1, 2);
    if (basis >= 0 && basis <= 3) lorvex::GetHarmonicsNotations(&table, basis + 1);
    if (basis == 0 || basis == 1) {
        for (int s = 1; s <= 2; ++s)
            for (int m = -l; m <= l; ++m) titles.push_back(table.GetVal(m, l, s) + (s == 1 ? "-up" : "-dn"));
    } else if (basis == 2 || basis == 3) {
        for (int b = 1; b <= 2; ++b) {
            if (b == 2 && l == 0) {
                // j = 1/2 only: both columns come from the first branch.
                continue;
            }
            // For l = 2 the branches have twice j = 3 and 5, giving 4 + 6 = 10 titles. For l = 0
            // the first would be -1 and is raised to 1, which already gives both titles.
            int twice_j = b == 1 ? 2 * l - 1 : 2 * l + 1;
            if (twice_j < 0) twice_j = 1;
            for (int twice_mj = -twice_j; twice_mj <= twice_j; twice_mj += 2)
                titles.push_back(table.GetVal(twice_mj, l, b));
        }
    } else {
        for (int k = 1; k <= columns; ++k) {
            // Numbers below ten get a leading zero: "01" to "09", then "10".
            titles.push_back((k < 10 ? "0" : "") + std::to_string(k));
        }
    }
    return titles;
}

}  // namespace nalbora::setup
