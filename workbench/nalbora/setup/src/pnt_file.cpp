// PNTFILE: the q-points of the susceptibility runs.  Each point's name goes
// after its entry as a comment, which the engine skips, so names survive a
// store and load.  The engine reads the entries as plain numbers, so a point
// typed as an expression ("1/2, 1/2, 0", "pi/8, 0, 0") is written as the
// values it evaluates to: left as typed, "1/2" would end the engine's value
// list after the 1.
#include "setup/engine_files.h"
#include "setup/key_lines.h"
#include "setup/text_tools.h"

#include "lorvex/expression.h"
#include "platform/file_error.h"

#include "platform/text_lines.h"

#include <array>
#include <cstdio>

namespace nalbora::setup {
namespace {

// The entry as the engine can read it: the typed text when it is three plain
// numbers, otherwise the three values the calculator gives, exactly.
std::string entry_text(const std::string& coords) {
    const auto words = split_words(coords);
    bool plain = words.size() == 3;
    for (const std::string& w : words) plain = plain && is_real(w);
    if (plain) return coords;
    std::array<double, 3> v{};
    int error = 0;
    std::string message;
    lorvex::UseCalc(coords, v, {}, {}, error, message);
    std::vector<std::string> parts;
    for (double x : v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", x);
        parts.push_back(buffer);
    }
    return join(parts, ", ");
}

}  // namespace

FileResult WritePntFile(const SetupModel& setup, const path& file) {
    const auto points = setup.q_points.points();
    FileText out;
    out.line("<FILE=PNTFILE,INPUT=MODERN>");
    out.line(std::string(59, '*'));
    out.line("<SECTION=CTRL>");
    out.line(" nQpnt = " + int_text(static_cast<int>(points.size())));
    out.line("<SECTION=QPNT>");
    for (const BZonePoint& p : points) {
        std::string msg;
        if (!evaluates(p.coords, 3, &msg)) return FileResult::failure({writer_error(msg)});
        const std::string name = blank_free(p.title);
        out.line("Qpnt(:) = " + entry_text(p.coords) + (name.empty() ? "" : "   ! " + name));
    }
    return out.commit(file);
}

std::string PntFileProblem(const path& file) {
    if (!file_exists(file)) return {};
    std::vector<std::string> raw;
    try {
        raw = platform::read_text_lines(file);
    } catch (const platform::FileError&) {
        return {};  // the reader names the reason
    }
    KeyLines k(raw);
    if (k.has_kind("pntfile")) return {};
    std::string text = "PNTFILE " + file.string() +
                       " has no <FILE=PNTFILE> line, which the band window's q-point table needs.";
    bool mesh = false;
    for (const std::string& line : raw) mesh = mesh || lower(line).find("nqdiv") != std::string::npos;
    if (mesh)
        text += " It holds the q-point mesh nqdiv(:) of a response run, for which the band window has no table.";
    return text + " The set-up was not loaded; run it from its folder with the engine as it stands.";
}

FileResult ReadPntFile(SetupModel& setup, const path& file) {
    if (!file_exists(file)) return FileResult::failure({not_found_message(file)});
    std::vector<std::string> raw;
    try {
        raw = platform::read_text_lines(file);
    } catch (const platform::FileError& e) {
        return FileResult::failure({e.what()});
    }
    KeyLines k(raw);
    if (!k.has_kind("pntfile"))
        return FileResult::failure({"PntFile is not recognized by the framework.", "Error in input data "});
    const auto n_text = k.take(k.section("<section=ctrl"), "nqpnt");
    if (!n_text) return FileResult::success();
    const auto n = parse_int(*n_text);
    if (!n || *n < 0) return FileResult::failure({"Error! Q-points not set. (nQpnt = " + *n_text + ")"});
    if (*n == 0) return FileResult::success();

    // Names from the comments after the entries, in file order.
    std::vector<std::string> names;
    for (const std::string& line : raw) {
        if (lower(line).find("qpnt(:)") == std::string::npos || trim(line).starts_with("!")) continue;
        const auto bang = line.find('!');
        names.push_back(bang == std::string::npos ? "" : blank_free(line.substr(bang + 1)));
    }
    const Section q = k.section("<section=qpnt");
    std::vector<BZonePoint> points;
    for (int i = 0; i < *n; ++i) {
        const auto entry = k.take_list(q, "qpnt(:)", 3);
        const auto words = entry ? split_words(*entry) : std::vector<std::string>{};
        // Entries are calculator expressions ("1/2, 1/2, 0") or plain numbers.
        std::vector<std::string> coords;
        std::array<double, 3> values{};
        int error = 0;
        std::string message;
        if (words.size() == 3) lorvex::UseCalc(join(words, ","), values, {}, {}, error, message);
        if (words.size() == 3 && error == 0)
            for (double v : values) coords.push_back(real_text(v));
        if (coords.size() != 3)
            return FileResult::failure({"Error! Q-points not set. (nQpnt = " + int_text(*n) + ", point " +
                                        int_text(i + 1) + (entry ? ": " + trim(*entry) : ": missing") + ")"});
        const std::string name = i < static_cast<int>(names.size()) && !names[static_cast<std::size_t>(i)].empty()
                                      ? names[static_cast<std::size_t>(i)]
                                      : "Q-point";
        points.push_back({name, join(coords, ",")});
    }
    setup.q_points.set_points(points);
    return FileResult::success();
}

}  // namespace nalbora::setup
