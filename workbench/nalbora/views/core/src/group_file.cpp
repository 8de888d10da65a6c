/*
 * Reads a crystal group file into a GroupFile whose fields stay text, and maps an operation index
 * to a picture number. The reader strips comments and blank lines, cuts the rest into sections by
 * their heads, and lets one KeyReader per section pull out the values in file order. The ctrl
 * section comes first, because its element count decides how often the six keys of the elem
 * section are read. Failures come back in message; recognized tells whether the first line was
 * accepted.
 */
#include "views/group_file.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <map>

#include "lorvex/conversions.h"
#include "lorvex/section_find.h"
#include "lorvex/text_split.h"

namespace nalbora::views {

namespace {

std::string lower(std::string text) {
    lorvex::ConvertToLowCase(text);
    return text;
}

// The lines of a section: from the line after its head to the next head.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& head) {
    // The head is compared with the folded line, so it must be passed in lower case. Only the
    // first matching section is returned, and a missing head gives an empty list.
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : lines) {
        const std::string l = lower(line);
        if (l.find("<section=") != std::string::npos) {
            if (inside) break;
            inside = l.find(head) != std::string::npos;
            continue;
        }
        if (inside) out.push_back(line);
    }
    return out;
}

// The keys of a section read one occurrence after another, as the engine's
// key search does: a key read once is not found again on the same line.
class KeyReader {
public:
    explicit KeyReader(std::vector<std::string> lines) : lines_(std::move(lines)) {
        for (const std::string& l : lines_) folded_.push_back(lower(l));
    }
    bool next(const std::string& key, std::string& value) {
        // Each key has its own cursor, so keys may stand in any order on a line. After a miss the
        // cursor stays at the end and later calls for that key fail too, leaving value untouched.
        std::size_t& from = cursor_[key];
        for (; from < lines_.size(); ++from) {
            const auto at = folded_[from].find(key);
            if (at == std::string::npos) continue;
            const auto equals = folded_[from].find('=', at + key.size());
            // Only spaces may stand between the key and its equals sign, which keeps a key from
            // matching the start of a longer word.
            if (equals == std::string::npos || folded_[from].find_first_not_of(' ', at + key.size()) != equals) continue;
            const auto end = lines_[from].find(';', equals);
            // Positions come from the folded line but the text from the original, so the value
            // keeps its case. In "oper=3; ikov=1" the key oper has its equals sign at 4 and the
            // semicolon at 6, which cuts out "3".
            value = lines_[from].substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
            lorvex::RemoveBlanksAndContinuations(value);
            ++from;
            return true;
        }
        return false;
    }

private:
    std::vector<std::string> lines_, folded_;
    std::map<std::string, std::size_t> cursor_;
};

}  // namespace

GroupFile read_group_file(const std::string& path) {
    GroupFile g;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        g.message = "File " + path + " not found!";
        return g;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    // A group of 48 elements takes some 400 lines; a file far longer is no
    // group file.
    while (std::getline(in, line) && lines.size() < 100000) {
        // Binary mode can leave the carriage return of a CRLF line in place, so it is dropped
        // here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lorvex::RemoveComments(line);
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
    }
    if (lines.empty() || lower(lines.front()).find("grpfile") == std::string::npos) {
        g.message = "GrpFile is not recognized by the framework.";
        return g;
    }
    g.recognized = true;
    KeyReader ctrl(section(lines, "<section=ctrl"));
    std::string fsys, nsys;
    if (ctrl.next("fsys", fsys)) {
        fsys = lower(fsys);
        g.system = fsys == "c" ? "Cubic" : fsys == "h" ? "Hexagonal" : "Unknown";
    }
    int count = 0;
    // From here on a failure returns with recognized already true, so the caller has to look at
    // message as well.
    if (!ctrl.next("nsys", nsys) || lorvex::CString_to_IntVal(nsys, count) != 1) {
        g.message = "The group file " + path + " gives no number of group elements (nsys).";
        return g;
    }
    if (count < 0 || count > kMaxGroupElements) {
        g.message = "The group file " + path + " gives " + std::to_string(count) + " group elements; a crystal group has 1 to " +
                    std::to_string(kMaxGroupElements) + ".";
        return g;
    }
    g.count = std::to_string(count);
    KeyReader elem(section(lines, "<section=elem"));
    // Element e takes the e-th occurrence of each key, counted per key. A key that has run out
    // leaves its field as GroupElement sets it up.
    for (int e = 0; e < count; ++e) {
        GroupElement x;
        elem.next("oper", x.oper);
        elem.next("ikov", x.ikov);
        elem.next("axis", x.axis);
        elem.next("angle", x.angle);
        elem.next("inv", x.inv);
        elem.next("shift", x.shift);
        g.elements.push_back(x);
    }
    return g;
}

// The index k goes straight into the table, and entry 0 counts too: Hexagonal with k = 7 gives
// 5570, Cubic with k = 7 gives 5608. The numbers don't rise steadily, so an offset can't replace
// the tables. Another system name or an index outside the table gives 0.
int operation_picture(const std::string& system, int k) {
    static const std::array<int, 49> kCubic = {
        5262, 5591, 5593, 5596, 5599, 5601, 5605, 5608, 5604, 5602, 5603, 5606, 5607, 5610, 5600, 5598, 5609,
        5612, 5611, 5594, 5592, 5614, 5595, 5613, 5597, 5615, 5620, 5617, 5619, 5625, 5629, 5632, 5628, 5626,
        5627, 5630, 5631, 5623, 5734, 5735, 5624, 5618, 5616, 5736, 5737, 5621, 5738, 5622, 5739};
    static const std::array<int, 25> kHexagonal = {5260, 5561, 5562, 5563, 5564, 5565, 5566, 5570, 5569,
                                                   5568, 5567, 5572, 5571, 5573, 5574, 5575, 5576, 5577,
                                                   5578, 5579, 5580, 5581, 5582, 5583, 5584};
    if (system == "Cubic" && k >= 0 && k <= 48) return kCubic[static_cast<std::size_t>(k)];
    if (system == "Hexagonal" && k >= 0 && k <= 24) return kHexagonal[static_cast<std::size_t>(k)];
    return 0;
}

}  // namespace nalbora::views
