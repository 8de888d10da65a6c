// Element symbols and the titles of numbered items.
#include "lorvex/notations.h"

#include <array>
#include <string_view>

namespace lorvex {
namespace {

// Atomic numbers 1 to 103, lower case, one-letter symbols padded with a
// blank; 103 keeps the older symbol of lawrencium.
constexpr std::array<std::string_view, 103> kElementSymbols{
    "h ", "he", "li", "be", "b ", "c ", "n ", "o ", "f ", "ne",  //   1-10
    "na", "mg", "al", "si", "p ", "s ", "cl", "ar", "k ", "ca",  //  11-20
    "sc", "ti", "v ", "cr", "mn", "fe", "co", "ni", "cu", "zn",  //  21-30
    "ga", "ge", "as", "se", "br", "kr", "rb", "sr", "y ", "zr",  //  31-40
    "nb", "mo", "tc", "ru", "rh", "pd", "ag", "cd", "in", "sn",  //  41-50
    "sb", "te", "i ", "xe", "cs", "ba", "la", "ce", "pr", "nd",  //  51-60
    "pm", "sm", "eu", "gd", "tb", "dy", "ho", "er", "tm", "yb",  //  61-70
    "lu", "hf", "ta", "w ", "re", "os", "ir", "pt", "au", "hg",  //  71-80
    "tl", "pb", "bi", "po", "at", "rn", "fr", "ra", "ac", "th",  //  81-90
    "pa", "u ", "np", "pu", "am", "cm", "bk", "cf", "es", "fm",  //  91-100
    "md", "no", "lw",                                            // 101-103
};

}  // namespace

std::string GetElementTitle(int atomicNumber)
{
    if (atomicNumber == 0)
        return "e";
    if (atomicNumber >= 1 && atomicNumber <= static_cast<int>(kElementSymbols.size()))
        return std::string(kElementSymbols[static_cast<std::size_t>(atomicNumber - 1)]);
    if (atomicNumber == 104)
        return "??";
    return {};
}

void GetRegionTitle(std::string& title, int number, const std::string& base)
{
    const std::string digits = (number < 10 ? "0" : "") + std::to_string(number);
    title = base.empty() ? digits : base + " " + digits;
}

}  // namespace lorvex
