/*
 * Holds, checks, writes and reads the task file that describes an energy or frequency window and
 * its mesh for one of five families. A table supplies the identifier, keywords and default point
 * count of each family, so the methods share one code path. The limits are kept as text in the
 * displayed unit, Ry or eV, but the getters and setters speak Ry, which is also the unit used in
 * the file. Writing runs Problem first and throws on bad input, while reading reports trouble
 * through prompts and returns 0.
 */
#include "nalbora/energy_window_task.h"

#include <array>
#include <fstream>
#include <vector>

#include "lorvex/conversions.h"
#include "lorvex/section_find.h"
#include "lorvex/text_split.h"
#include "platform/atomic_file.h"
#include "platform/prompt.h"
#include "setup/number_fields.h"
#include "setup/text_tools.h"

namespace nalbora {

namespace fs = std::filesystem;

namespace {

// The numeric value of the family is the row index, so the rows must keep the order of the
// EnergyFamily enumerators. The keywords appear twice, once as written and once in the lower-case
// form the reader searches for. GRFFILE and HYBFILE share their keywords and differ in identifier
// and warning.
constexpr std::array<EnergyWindowKeys, 5> kKeys = {{
    {"DOSFILE", " nEnrDos = ", "nenrdos", "EminDos = ", "emindos", "EmaxDOS = ", "emaxdos", "50",
     "DosFile is not recognized by the framework."},
    {"GRFFILE", " nEnrGrf = ", "nenrgrf", "EminGrf = ", "emingrf", "EmaxGrf = ", "emaxgrf", "50",
     "GrfFile is not recognized by the framework."},
    {"HYBFILE", " nEnrGrf = ", "nenrgrf", "EminGrf = ", "emingrf", "EmaxGrf = ", "emaxgrf", "50",
     "HybFile is not recognized by the framework."},
    {"OPTFILE", " nOmgOpt = ", "nomgopt", "WminOPT = ", "wminopt", "WmaxOPT = ", "wmaxopt", "50",
     "OptFile is not recognized by the framework."},
    {"CHIFILE", " nOmgChi = ", "nomgchi", "WminCHI = ", "wminchi", "WmaxCHI = ", "wmaxchi", "10",
     "ChiFile is not recognized by the framework."},
}};

std::string number_text(double value) {
    std::string text;
    lorvex::DblVal_to_CString(text, value);
    return text;
}

// A field holds a number when it is not blank and reads as one.
bool read_real(const std::string& text, double& value) {
    if (text.find_first_not_of(" \t") == std::string::npos) return false;
    return lorvex::CString_to_DblVal(text, value) == 1;
}

void warn(const std::string& text, platform::PromptSeverity severity = platform::PromptSeverity::warning) {
    platform::ask(text, platform::PromptKind::ok, severity);
}

// One keyword of the control section: its integers or reals.
bool find_key(std::vector<std::string>& section, const std::string& key, std::span<int> ints, std::span<double> reals) {
    std::string value, message;
    bool has_hash = false, has_question = false, read = false, not_found = true, write_back = false;
    int error = 0;
    lorvex::FindChar(section, static_cast<int>(section.size()), 0, key, ints, static_cast<int>(ints.size()),
                     ints.empty() ? 0 : 1, reals, static_cast<int>(reals.size()), reals.empty() ? 0 : 1, nullptr,
                     nullptr, 0, 0, value, 0, 1, "", has_hash, has_question, read, not_found, write_back, error,
                     message);
    return read && error == 0;
}

}  // namespace

const EnergyWindowKeys& energy_window_keys(EnergyFamily family) { return kKeys[static_cast<std::size_t>(family)]; }

// The family is stored before SetDefaults runs, since the default number of points comes from the
// key table.
EnergyWindowTask::EnergyWindowTask(EnergyFamily family) : family_(family) { SetDefaults(); }

void EnergyWindowTask::SetDefaults() {
    lower.clear();
    upper.clear();
    divisions.clear();
    points = keys().default_points;
    unit = 0;
}

// Gives the limit in Ry whatever the displayed unit is. False means that the field is blank or not
// a number, and the caller must then not use ry.
bool EnergyWindowTask::GetLowerLimit(double& ry) const {
    if (!read_real(lower, ry)) return false;
    if (unit == 1) ry *= RY_PER_EV;
    return true;
}

bool EnergyWindowTask::GetUpperLimit(double& ry) const {
    if (!read_real(upper, ry)) return false;
    if (unit == 1) ry *= RY_PER_EV;
    return true;
}

// Takes Ry and stores text in the displayed unit, the reverse of the getters.
void EnergyWindowTask::SetLowerLimit(double ry) { lower = number_text(unit == 1 ? ry * EV_PER_RY : ry); }
void EnergyWindowTask::SetUpperLimit(double ry) { upper = number_text(unit == 1 ? ry * EV_PER_RY : ry); }

// The early return keeps a repeated call from scaling the limits twice. A field that reads as a
// number is rescaled, so 1 Ry becomes about 13.6 eV; blank or unreadable text stays as typed.
void EnergyWindowTask::OnUnitEv() {
    if (unit == 1) return;
    unit = 1;
    for (std::string* field : {&lower, &upper}) {
        double value = 0;
        if (read_real(*field, value)) *field = number_text(value * EV_PER_RY);
    }
}

void EnergyWindowTask::OnUnitRy() {
    if (unit == 0) return;
    unit = 0;
    for (std::string* field : {&lower, &upper}) {
        double value = 0;
        if (read_real(*field, value)) *field = number_text(value / EV_PER_RY);
    }
}

// Returns the first problem found, or an empty string. Single fields are checked before the window
// as a whole, so the comparison of the limits below works on fields that have passed their own
// rule.
std::string EnergyWindowTask::Problem() const {
    namespace rules = setup::number_rules;
    const std::string lower_name = family_ == EnergyFamily::optics || family_ == EnergyFamily::susceptibility
                                       ? "OmgMin"
                                       : "Emin";
    const std::string upper_name = lower_name == "Emin" ? "Emax" : "OmgMax";
    for (const auto& [rule, text] : {std::pair{rules::window_limit(lower_name), &lower},
                                     std::pair{rules::window_limit(upper_name), &upper},
                                     std::pair{rules::window_points(), &points},
                                     std::pair{rules::window_mesh("m1,m2,m3"), &divisions}})
        if (std::string problem = setup::NumberProblem(rule, *text); !problem.empty()) return problem;
    // The window is given whole or not at all, its lower limit below its upper.
    double low = 0, high = 0;
    const bool has_low = GetLowerLimit(low), has_high = GetUpperLimit(high);
    if (has_low != has_high) return (has_low ? upper_name : lower_name) + " is not set.";
    // Equal limits are refused too: the window 1 to 1 fails because low < high is false.
    if (has_low && !(low < high)) return lower_name + " is not below " + upper_name + ".";
    return {};
}

void EnergyWindowTask::WriteTaskFile(const fs::path& file) const {
    // A value the engine would refuse, or drop, never reaches the file.
    if (const std::string problem = Problem(); !problem.empty()) throw std::runtime_error(problem);
    // Optional lines are left out when their field is blank.
    const EnergyWindowKeys& k = keys();
    std::string text = std::string("<FILE=") + k.identifier + ",INPUT=MODERN,TRACE=TRUE>\n" + std::string(59, '*') +
                       "\n<SECTION=CTRL>\n";
    if (!setup::blank_free(points).empty()) text += k.points_key + setup::blank_free(points) + "\n";
    double low = 0, high = 0;
    // Problem has ruled out a window with one limit, so here both are present or both absent. They
    // are written in Ry: with eV displayed, a limit of 13.6 goes to the file as about 1.
    if (GetLowerLimit(low) && GetUpperLimit(high))
        text += k.lower_key + number_text(low) + "\n" + k.upper_key + number_text(high) + "\n";
    if (!setup::blank_free(divisions).empty()) text += " nDiv(:) = " + setup::trim(divisions) + "\n";
    platform::replace_file_atomically(file, text);
}

int EnergyWindowTask::ReadTaskFile(const fs::path& file) {
    const EnergyWindowKeys& k = keys();
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        warn("File " + file.string() + "not found!");
        return 0;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    // At most 102 raw lines are read, with blank and comment lines counted. Comments go before the
    // blank test, so a line holding nothing but a comment is dropped and cannot take the place of
    // the header.
    for (int n = 0; n < 102 && std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lorvex::RemoveComments(line);
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
    }
    const auto fail = [&] {
        warn("Error in input data detected!", platform::PromptSeverity::error);
        return 0;
    };
    if (in.bad()) return fail();
    std::string head = lines.empty() ? std::string() : lines.front();
    lorvex::ConvertToLowCase(head);
    std::string identifier = k.identifier;
    lorvex::ConvertToLowCase(identifier);
    // The header is the first line that is left, and the identifier may stand anywhere in it, in
    // either letter case. An empty list fails here as well. No field has been changed up to this
    // point.
    if (head.find(identifier) == std::string::npos) {
        warn(k.warning);
        return fail();
    }
    int first = 1, length = 1, found = 0;
    lorvex::FindSect(lines, static_cast<int>(lines.size()), first, length, found, "<section=ctrl", "<section=", "ok");
    std::vector<std::string> section;
    if (found > 0)
        section.assign(lines.begin() + first - 1, lines.begin() + std::min<long>(first - 1 + length, static_cast<long>(lines.size())));
    std::array<int, 3> ints{};
    std::array<double, 1> real{};
    if (find_key(section, k.points_read, std::span<int>(ints.data(), 1), {})) lorvex::IntVal_to_CString(points, ints[0]);
    // The setters convert from Ry, so the displayed unit survives a load.
    if (find_key(section, k.lower_read, {}, real)) SetLowerLimit(real[0]);
    if (find_key(section, k.upper_read, {}, real)) SetUpperLimit(real[0]);
    if (find_key(section, "ndiv(:)", ints, {}))
        divisions = std::to_string(ints[0]) + "," + std::to_string(ints[1]) + "," + std::to_string(ints[2]);
    return 1;
}

}  // namespace nalbora
