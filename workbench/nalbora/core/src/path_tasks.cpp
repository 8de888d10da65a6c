/*
 * Builds, checks, writes and reads two kinds of task file: a path through high-symmetry points and
 * a cube given by four rows of three fields. DefaultPath recognises a few lattices from their
 * translations and offers a ready path. Both readers share read_task_lines, which loads and
 * identifies the file, and task_section, which cuts out one section. Both writers call Problem
 * first and throw before the file is touched, then replace it in one step.
 */
#include "nalbora/path_tasks.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "lorvex/conversions.h"
#include "lorvex/expression.h"
#include "lorvex/section_find.h"
#include "lorvex/text_split.h"
#include "platform/atomic_file.h"
#include "platform/prompt.h"
#include "setup/number_fields.h"
#include "setup/text_tools.h"

namespace nalbora {

namespace fs = std::filesystem;

namespace {

void tell(const std::string& text, platform::PromptSeverity severity) {
    platform::ask(text, platform::PromptKind::ok, severity);
}

std::string head(const char* identifier) {
    return std::string("<FILE=") + identifier + ",INPUT=MODERN,TRACE=TRUE>\n" + std::string(59, '*') +
           "\n<SECTION=CTRL>\n";
}

std::string squeezed(std::string text) {
    lorvex::RemoveBlanksAndContinuations(text);
    return text;
}

// The numbers of a line separated by blanks and commas; false when a word
// is not a number.
bool numbers_of(const std::string& line, std::vector<double>& values) {
    // On a false result the list may hold the numbers read before the bad word, so callers must
    // not use it.
    values.clear();
    std::string word;
    const auto flush = [&] {
        // An empty word is no error, so a run of separators counts as one: "1, 2" and "1 2" both
        // give two numbers.
        if (word.empty()) return true;
        double v = 0;
        if (lorvex::CString_to_DblVal(word, v) != 1) return false;
        values.push_back(v);
        word.clear();
        return true;
    };
    for (char c : line) {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!flush()) return false;
        } else {
            word += c;
        }
    }
    // The last word has no separator after it and is added here.
    return flush();
}

// Joins three numbers starting at from, so the list must hold at least from + 3. A segment line
// has six: from = 0 gives its start and from = 3 its end.
std::string joined(const std::vector<double>& v, std::size_t from) {
    std::string text;
    for (std::size_t k = from; k < from + 3; ++k) {
        std::string number;
        lorvex::DblVal_to_CString(number, v[k]);
        text += (k == from ? "" : ",") + number;
    }
    return text;
}

// Tests whether the text evaluates to coordinates; the values themselves are dropped.
bool evaluates(const std::string& coordinates) {
    std::array<double, 3> values{};
    int error = 0;
    std::string message;
    lorvex::UseCalc(coordinates, values, {}, {}, error, message);
    return error == 0;
}

}  // namespace

// Recognises a hexagonal, face-centred, body-centred or simple cubic lattice from its translations
// and returns a labelled path for it. Any other lattice, or a translation that does not evaluate,
// gives an empty path.
std::vector<PathPoint> DefaultPath(const std::array<std::array<std::string, 3>, 3>& translations,
                                   const std::string& btoa, const std::string& ctoa) {
    // Unreadable text becomes -1, which fails both the test for 1 and the test for c > 0, so no
    // lattice matches.
    const auto ratio = [](const std::string& text) {
        double value = 0;
        return lorvex::CString_to_DblVal(text, value) == 1 ? value : -1.0;
    };
    const auto one = [](double value) { return std::fabs(value - 1.0) <= 1e-9; };
    const double b = ratio(btoa), c = ratio(ctoa);
    std::array<std::array<double, 3>, 3> vectors{};
    for (std::size_t v = 0; v < 3; ++v) {
        int error = 0;
        std::string message;
        lorvex::UseCalc(translations[v][0] + "," + translations[v][1] + "," + translations[v][2], vectors[v], {}, {},
                        error, message);
        if (error != 0) return {};
    }
    // Wide enough for rounded decimals: 0.8660254 typed for sqrt(3)/2 is off by about 4e-9 and
    // still matches.
    const auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-6; };
    // Hexagonal (any c/a): one translation along z, one along x, the third
    // at 60 or 120 degrees to it in the plane.  The path and its points are
    // those of the engine's hexagonal reference structure (z in units of
    // 2 pi / c, as the engine reads them).
    if (one(b) && c > 0) {
        int along_z = 0, along_x = 0, slanted = 0;
        for (const auto& t : vectors) {
            // Magnitudes make the signs irrelevant, so a slanted vector at 60 degrees (1/2,
            // sqrt(3)/2, 0) and one at 120 degrees (-1/2, sqrt(3)/2, 0) count alike.
            const double x = std::fabs(t[0]), y = std::fabs(t[1]), z = std::fabs(t[2]);
            if (near(x, 0) && near(y, 0) && near(z, 1)) ++along_z;
            else if (near(x, 1) && near(y, 0) && near(z, 0)) ++along_x;
            else if (near(x, 0.5) && near(y, std::sqrt(3.0) / 2) && near(z, 0)) ++slanted;
        }
        // Each kind must occur once, in whatever order. Otherwise control goes on to the cubic
        // test, which also needs c/a = 1.
        if (along_z == 1 && along_x == 1 && slanted == 1)
            return {{"G", "0, 0, 0"},         {"M", "1/2, 1/(2*sqrt(3)), 0"},   {"K", "2/3, 0, 0"},
                    {"G", "0, 0, 0"},         {"A", "0, 0, 1/2"},               {"L", "1/2, 1/(2*sqrt(3)), 1/2"},
                    {"H", "2/3, 0, 1/2"}};
    }
    // The cubic lattices (b = c = a): each translation's components as
    // magnitudes, sorted, have one pattern per lattice, whatever the signs
    // and the order.
    if (!one(b) || !one(c)) return {};
    std::array<std::array<double, 3>, 3> sorted{};
    for (std::size_t v = 0; v < 3; ++v) {
        for (std::size_t k = 0; k < 3; ++k) sorted[v][k] = std::fabs(vectors[v][k]);
        // Sorting makes the order of the components irrelevant too: (1/2, 0, -1/2) becomes (0,
        // 1/2, 1/2), the face-centred pattern, and (0, 1, 0) becomes (0, 0, 1), the simple cubic
        // one.
        std::sort(sorted[v].begin(), sorted[v].end());
    }
    // All three translations must have the pattern; one that differs rules the lattice out.
    const auto all = [&](std::array<double, 3> pattern) {
        for (const auto& s : sorted)
            for (std::size_t k = 0; k < 3; ++k)
                if (!near(s[k], pattern[k])) return false;
        return true;
    };
    if (all({0.0, 0.5, 0.5}))
        return {{"G", "0, 0, 0"}, {"X", "1, 0, 0"},           {"W", "1, 1/2, 0"},
                {"L", "1/2, 1/2, 1/2"}, {"G", "0, 0, 0"}, {"K", "3/4, 3/4, 0"}};
    if (all({0.5, 0.5, 0.5}))
        return {{"G", "0, 0, 0"}, {"H", "1, 0, 0"}, {"N", "1/2, 1/2, 0"},
                {"G", "0, 0, 0"}, {"P", "1/2, 1/2, 1/2"}, {"H", "1, 0, 0"}};
    if (all({0.0, 0.0, 1.0}))
        return {{"G", "0, 0, 0"}, {"X", "1/2, 0, 0"}, {"M", "1/2, 1/2, 0"},
                {"G", "0, 0, 0"}, {"R", "1/2, 1/2, 1/2"}, {"X", "1/2, 0, 0"}};
    return {};
}

// Fills lines with the file's lines, stripped of comments and blank lines, and returns 1 if the
// first of them contains the identifier in either letter case. On 0 the user has already been
// told, so callers just return.
int read_task_lines(const fs::path& file, const char* identifier, const char* warning, std::vector<std::string>& lines) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        tell("File " + file.string() + "not found!", platform::PromptSeverity::warning);
        return 0;
    }
    std::ifstream in(file, std::ios::binary);
    std::string line;
    lines.clear();
    // The limit of 102 counts raw lines, before blank and comment lines are dropped.
    for (int n = 0; n < 102 && std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lorvex::RemoveComments(line);
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
    }
    std::string first = lines.empty() ? std::string() : lines.front();
    lorvex::ConvertToLowCase(first);
    std::string id = identifier;
    lorvex::ConvertToLowCase(id);
    if (in.bad() || first.find(id) == std::string::npos) {
        // A read error gets the general message alone, because the identifier may be missing just
        // for want of data.
        if (!in.bad()) tell(warning, platform::PromptSeverity::warning);
        tell("Error in input data detected!", platform::PromptSeverity::error);
        return 0;
    }
    return 1;
}

// Returns the lines of one section without its head, or an empty list if the section is absent or
// has nothing below the head.
std::vector<std::string> task_section(const std::vector<std::string>& lines, const std::string& section_head) {
    int first = 1, length = 1, found = 0;
    lorvex::FindSect(lines, static_cast<int>(lines.size()), first, length, found, section_head, "<section=", "ok");
    if (found == 0) return {};
    // The section's first line is counted from 1, so using it unchanged as an index skips the
    // head. With first = 3 and length = 4 the result is indexes 3 to 5, cut off at the end of the
    // file.
    const auto begin = lines.begin() + first;  // the line after the head
    const auto end = lines.begin() + std::min<long>(first - 1 + length, static_cast<long>(lines.size()));
    return begin < end ? std::vector<std::string>(begin, end) : std::vector<std::string>{};
}

// Returns the first problem, or an empty string. Rows are counted from 1 in the message, so index
// 0 is reported as row 1.
std::string FatTask::Problem() const {
    if (std::string problem = setup::NumberProblem(setup::number_rules::direction_divisions(), divisions);
        !problem.empty())
        return problem;
    // The path's points are the table's leading labelled rows; a path of
    // one point has no segment and needs no coordinates.
    if (points.size() < 2) return {};
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!evaluates(points[i].coordinates))
            return "Coordinates of the point " + setup::trim(points[i].label) + " (row " + std::to_string(i + 1) +
                   "): \"" + setup::trim(points[i].coordinates) + "\" is not three numbers or expressions.";
    return {};
}

void FatTask::WriteTaskFile(const fs::path& file) const {
    // A path the engine would stop on never reaches the file: the refusal
    // names the row, before anything is written.
    if (const std::string problem = Problem(); !problem.empty()) throw std::runtime_error(problem);
    std::string text = head("FATFILE");
    if (!setup::blank_free(divisions).empty()) text += " nDivDir = " + setup::blank_free(divisions) + "\n";
    if (!points.empty()) {
        // The count is that of segments, one less than the points. The test for an empty path
        // above matters, because size() - 1 would wrap around on zero.
        text += "<SECTION=DIRS>\n" + std::to_string(points.size() - 1) + "\n";
        // Each segment takes a label line and a coordinate line, so an inner point is written
        // twice: G, X, W gives G-X and then X-W. A single point gives the count 0 and no segments.
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            text += " " + squeezed(points[i].label) + "-" + squeezed(points[i + 1].label) + "\n";
            text += points[i].coordinates + "  ,  " + points[i + 1].coordinates + "\n";
        }
    }
    platform::replace_file_atomically(file, text);
}

// Returns 0 when the file is not recognised or a segment is malformed, otherwise 1.
int FatTask::ReadTaskFile(const fs::path& file) {
    std::vector<std::string> lines;
    if (read_task_lines(file, "FATFILE", "FatFile is not recognized by the framework.", lines) == 0) return 0;
    std::vector<std::string> ctrl = task_section(lines, "<section=ctrl");
    std::array<int, 1> count{};
    std::string value, message;
    bool hash = false, question = false, read = false, not_found = true, write_back = false;
    int error = 0;
    lorvex::FindChar(ctrl, static_cast<int>(ctrl.size()), 0, "ndivdir", count, 1, 1, {}, 0, 0, nullptr, nullptr, 0, 0,
                     value, 0, 1, "", hash, question, read, not_found, write_back, error, message);
    if (read && error == 0) lorvex::IntVal_to_CString(divisions, count[0]);
    const std::vector<std::string> dirs = task_section(lines, "<section=dirs");
    int segments = 0;
    // Without a usable segment count the read still succeeds, and the points stay as they were.
    if (dirs.empty() || lorvex::CString_to_IntVal(dirs[0], segments) != 1 || segments < 0) return 1;
    std::vector<PathPoint> path;
    const auto fail = [] {
        tell("Cannot set high symmetry points.", platform::PromptSeverity::error);
        return 0;
    };
    for (int i = 0; i < segments; ++i) {
        const std::size_t at = 1 + 2 * static_cast<std::size_t>(i);
        if (at + 1 >= dirs.size()) return fail();
        // The labels on either side of the "-", whole: "Gamma-X" gives
        // Gamma and X.
        const std::string& label_line = dirs[at];
        const std::size_t dash = label_line.find('-');
        if (dash == std::string::npos) return fail();
        const std::string from = squeezed(label_line.substr(0, dash)), to = squeezed(label_line.substr(dash + 1));
        std::vector<double> numbers;
        if (from.empty() || to.empty() || !numbers_of(dirs[at + 1], numbers) || numbers.size() != 6) return fail();
        // Each segment adds its start, and the last one adds its end as well, so 2 segments give 3
        // points with no point doubled at the joins.
        path.push_back({from, joined(numbers, 0)});
        if (i == segments - 1) path.push_back({to, joined(numbers, 3)});
    }
    // A count of 0 gives one empty row, since the file holds no label for a single point.
    if (segments == 0) path.push_back({"", ""});
    // Assigned after the whole path has been parsed, so a bad segment leaves the old points in
    // place.
    points = path;
    return 1;
}

void FrsTask::SetDefaults() {
    divisions.clear();
    for (auto& row : rows) row = {"", "", ""};
}

// Names a field by row and axis for messages: row 3, axis 1 is "Oy". The remainders keep the
// indexes inside the tables.
std::string cube_field_name(std::size_t row, std::size_t axis) {
    static const char* const rows[4] = {"A", "B", "C", "O"};
    static const char* const axes[3] = {"x", "y", "z"};
    return std::string(rows[row % 4]) + axes[axis % 3];
}

// Checks the divisions first and then the fields row by row, returning the first problem under the
// field's name.
std::string FrsTask::Problem() const {
    if (std::string problem = setup::NumberProblem(setup::number_rules::cube_divisions(), divisions); !problem.empty())
        return problem;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::string problem = setup::NumberProblem(setup::number_rules::cube_field(cube_field_name(r, c)), rows[r][c]);
                !problem.empty())
                return problem;
    return {};
}

void FrsTask::WriteTaskFile(const fs::path& file) const {
    if (const std::string problem = Problem(); !problem.empty()) throw std::runtime_error(problem);
    // Used row by row: unit vectors for A, B and C, and the point 0.5, 0.5, 0.5 for O.
    static const char* const defaults[4] = {"1.0, 0.0, 0.0", "0.0, 1.0, 0.0", "0.0, 0.0, 1.0", "0.5,  0.5,  0.5"};
    std::string text = head("FRSFILE") + " nDiv(:) = " +
                       (setup::blank_free(divisions).empty() ? "10,10,10" : setup::trim(divisions)) + "\n" +
                       "<SECTION=CUBE>\n";
    for (std::size_t r = 0; r < 4; ++r) {
        const auto& f = rows[r];
        // A row is written from its fields when all three have text; otherwise its default line
        // stands in, so the section has four lines of three values.
        const bool filled = !f[0].empty() && !f[1].empty() && !f[2].empty();
        text += (filled ? f[0] + "," + f[1] + "," + f[2] : std::string(defaults[r])) + "\n";
    }
    platform::replace_file_atomically(file, text);
}

int FrsTask::ReadTaskFile(const fs::path& file) {
    std::vector<std::string> lines;
    if (read_task_lines(file, "FRSFILE", "FrsFile is not recognized by the framework.", lines) == 0) return 0;
    std::vector<std::string> ctrl = task_section(lines, "<section=ctrl");
    std::array<int, 3> ints{};
    std::string value, message;
    bool hash = false, question = false, read = false, not_found = true, write_back = false;
    int error = 0;
    lorvex::FindChar(ctrl, static_cast<int>(ctrl.size()), 0, "ndiv(:)", ints, 3, 1, {}, 0, 0, nullptr, nullptr, 0, 0,
                     value, 0, 1, "", hash, question, read, not_found, write_back, error, message);
    if (read && error == 0)
        divisions = std::to_string(ints[0]) + "," + std::to_string(ints[1]) + "," + std::to_string(ints[2]);
    const std::vector<std::string> cube = task_section(lines, "<section=cube");
    // Stops at the first line that is not three numbers. Rows read before it keep their new
    // values, later ones their old, and the result is still 1.
    for (std::size_t r = 0; r < 4 && r < cube.size(); ++r) {
        std::vector<double> numbers;
        if (!numbers_of(cube[r], numbers) || numbers.size() != 3) break;
        // The fields get the line's three words, blanks removed.
        std::string line = cube[r];
        // Keeps the words as text instead of printing the numbers again, so "1.0" stays "1.0". The
        // check above has made sure that there are three words.
        std::array<std::string, 3> words;
        std::size_t w = 0;
        for (char c : line) {
            if (c == ',' || c == ' ' || c == '\t') {
                // Moves on when the current word has text, so leading and repeated separators are
                // skipped. The limit w < 2 keeps a trailing blank from stepping past the third
                // word.
                if (!words[w].empty() && w < 2) ++w;
            } else {
                words[w] += c;
            }
        }
        rows[r] = words;
    }
    return 1;
}

}  // namespace nalbora
