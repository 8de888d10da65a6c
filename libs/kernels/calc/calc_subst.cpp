// Variables of the calculator: their values go into the expression as text.
#include "kernels/calculator.h"
#include "kernels/charconv.h"

namespace kernels {

bool calc_whole_name_at(std::string_view text, std::size_t pos, std::size_t len, std::string_view delimiters)
{
    const auto stands_apart = [&](std::size_t neighbour) {
        return neighbour == std::string_view::npos || delimiters.find(text[neighbour]) != std::string_view::npos;
    };
    const std::size_t before = pos == 0 ? std::string_view::npos : text.find_last_not_of(' ', pos - 1);
    const std::size_t after = text.find_first_not_of(' ', pos + len);
    return stands_apart(before) && stands_apart(after);
}

int CALC_SUBST(std::string& TEXT, std::string_view NAME, double value, bool replace)
{
    // The name is a 30-character text; it takes effect folded and without
    // its blanks, and one that fills all 30 characters never matches.
    std::string name(NAME.substr(0, CALC_NAME_WIDTH));
    name.resize(CALC_NAME_WIDTH, ' ');
    LOWER_CASE(name, static_cast<int>(CALC_NAME_WIDTH));
    SQUEEZE_BLANKS(name, static_cast<int>(CALC_NAME_WIDTH));
    const std::size_t n = name.find(' ');
    if (n == std::string::npos || n == 0) return 0;
    name.resize(n);

    LOWER_CASE(TEXT, static_cast<int>(TEXT.size()));
    const std::string value_text = replace ? calc_value_text(value) : std::string();

    int found = 0;
    std::size_t p = 0;
    while (p + n <= TEXT.size()) {
        if (TEXT.compare(p, n, name) != 0 || !calc_whole_name_at(TEXT, p, n)) {
            ++p;
            continue;
        }
        ++found;
        if (!replace) {
            ++p;
            continue;
        }
        // The value goes in front of the name's characters, which stay
        // behind it as blanks.  The search resumes after the inserted value:
        // a name that can stand inside its own value text (a numeric name)
        // would otherwise be replaced again and again.
        TEXT.replace(p, n, std::string(n, ' '));
        TEXT.insert(p, value_text);
        p += value_text.size();
    }
    return found;
}

}  // namespace kernels
