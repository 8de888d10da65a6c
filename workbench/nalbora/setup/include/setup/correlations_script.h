#pragma once
// The correlations window: the HUBFILE lines the reader last read (handed
// back to the writer) and the section of them shown on request.

#include <string>
#include <vector>

namespace nalbora::setup {

struct ScriptText {
    int limit = 200;                 // lines the window keeps
    std::vector<std::string> shown;  // what the window shows
    // Appends a line; beyond the limit the first line goes.
    void add_line(const std::string& line);
};

// The section "<section=" + name of the stored lines into the window: its
// lines up to the limit, then "truncated..." when it is longer; "Data not
// found!" when it is missing.  Nothing happens without stored lines.
void ShowSection(const std::vector<std::string>& stored, const std::string& name, ScriptText& window);

// More than one stored line: they become one empty line and the window
// empties; otherwise nothing changes.
void ClearScript(std::vector<std::string>& stored, ScriptText& window);

}  // namespace nalbora::setup
