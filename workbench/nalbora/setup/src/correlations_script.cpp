/*
 * Shows one section of a stored script in a window of limited length, and empties script and
 * window together. Lines reach the window through add_line, which drops the oldest ones beyond the
 * limit.
 */
#include "setup/correlations_script.h"

#include "setup/key_lines.h"
#include "setup/text_tools.h"

namespace nalbora::setup {

void ScriptText::add_line(const std::string& line) {
    shown.push_back(line);
    while (static_cast<int>(shown.size()) > limit) shown.erase(shown.begin());
}

void ShowSection(const std::vector<std::string>& stored, const std::string& name, ScriptText& window) {
    if (stored.empty()) return;
    window.shown.clear();
    // There is no closing bracket, so a name also matches any longer section name that begins with
    // it.
    const std::string header = "<section=" + lower(name);
    int first = -1;
    for (std::size_t i = 0; i < stored.size() && first < 0; ++i)
        if (lower(stored[i]).find(header) != std::string::npos) first = static_cast<int>(i);
    if (first < 0) {
        window.add_line("Data not found!");
        return;
    }
    // The section runs up to the next section header, or to the end of the script.
    std::size_t end = stored.size();
    for (std::size_t i = static_cast<std::size_t>(first) + 1; i < stored.size(); ++i)
        if (lower(stored[i]).find("<section=") != std::string::npos) {
            end = i;
            break;
        }
    const std::size_t length = end - static_cast<std::size_t>(first);
    for (std::size_t k = 0; k < length && static_cast<int>(k) < window.limit; ++k)
        window.add_line(stored[static_cast<std::size_t>(first) + k]);
    if (static_cast<int>(length) > window.limit) window.add_line("truncated...");
}

void ClearScript(std::vector<std::string>& stored, ScriptText& window) {
    if (stored.size() <= 1) return;
    // One empty line remains, so a later ShowSection reports "Data not found!" instead of
    // returning early.
    stored.assign(1, std::string{});
    window.shown.clear();
}

}  // namespace nalbora::setup
