#include "kestiva/model_files.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>

#include "kestiva/field_rules.h"
#include "lorvex/conversions.h"
#include "lorvex/section_find.h"
#include "lorvex/text_split.h"
#include "platform/atomic_file.h"
#include "platform/prompt.h"

namespace kestiva {

namespace {

namespace fs = std::filesystem;
using platform::PromptKind;
using platform::PromptSeverity;

const std::string STARS(59, '*');
constexpr const char* INPUT_ERROR = "Error in input data detected!";

std::string without_blanks(std::string text) {
    std::erase(text, ' ');
    std::erase(text, '\t');
    return text;
}

bool is_whole(const std::string& text) {
    int value = 0;
    return lorvex::CString_to_IntVal(without_blanks(text), value) != 0;
}

bool is_real(const std::string& text) {
    double value = 0;
    const std::string t = without_blanks(text);
    return !t.empty() && lorvex::CString_to_DblVal(t, value) != 0;
}

bool has_up(const std::string& title) { return title.find("-up") != std::string::npos; }
bool has_dn(const std::string& title) { return title.find("-dn") != std::string::npos; }

// The rows in the order of their corr sections and the count of levels per
// spin; a problem text when a spin-resolved set-up does not pair up.
struct LevelOrder {
    std::vector<std::size_t> rows;
    std::size_t nrep = 0;
    std::string problem;
};

LevelOrder level_order(const ModelSetup& setup) {
    LevelOrder order;
    const auto& levels = setup.levels;
    if (spin_count(setup) == 1) {
        for (std::size_t i = 0; i < levels.size(); ++i) order.rows.push_back(i);
        order.nrep = levels.size();
        return order;
    }
    // The engine takes a title with "-dn" for the second spin even when it
    // also holds "-up".
    std::vector<std::size_t> ups, dns;
    std::vector<bool> taken(levels.size(), false);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::string& t = levels[i].title;
        if (has_dn(t)) continue;
        if (!has_up(t)) {
            order.problem = "Level " + t + " has no spin: with \"-up\" or \"-dn\" in any title every title needs one.";
            return order;
        }
        std::string twin = t;
        twin.replace(twin.find("-up"), 3, "-dn");
        std::size_t j = 0;
        while (j < levels.size() && (taken[j] || levels[j].title != twin)) ++j;
        if (j == levels.size()) {
            order.problem = "Level " + t + " has no twin " + twin + ".";
            return order;
        }
        if (without_blanks(levels[i].degeneracy) != without_blanks(levels[j].degeneracy)) {
            order.problem = "Levels " + t + " and " + twin + " differ in degeneracy.";
            return order;
        }
        taken[j] = true;
        ups.push_back(i);
        dns.push_back(j);
    }
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (!taken[i] && has_dn(levels[i].title)) {
            std::string twin = levels[i].title;
            twin.replace(twin.find("-dn"), 3, "-up");
            order.problem = "Level " + levels[i].title + " has no twin " + twin + ".";
            return order;
        }
    order.rows = ups;
    order.rows.insert(order.rows.end(), dns.begin(), dns.end());
    order.nrep = ups.size();
    return order;
}

int degeneracy(const Level& level) {
    int value = 0;
    lorvex::CString_to_IntVal(without_blanks(level.degeneracy), value);
    return value;
}

void prompt(const std::string& text, PromptSeverity severity) {
    platform::ask(text, PromptKind::ok, severity);
}

// ---- reading -------------------------------------------------------------

// The lines of a keyword file without comments and empty lines.
std::optional<std::vector<std::string>> kept_lines(const fs::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t n = 0; n < limit && std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::replace(line.begin(), line.end(), '\t', ' ');
        lorvex::RemoveComments(line);
        if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    }
    return lines;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A section's lines (header included) from `from` on; `next` becomes the
// index after the header.  Empty when there is none.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& header,
                                 std::size_t from = 0, std::size_t* next = nullptr) {
    if (from >= lines.size()) return {};
    const std::span<const std::string> rest(lines.data() + from, lines.size() - from);
    int first = 1, length = 1, found = 0;
    lorvex::FindSect(rest, static_cast<int>(rest.size()), first, length, found, header, "<section=", "ok");
    if (found == 0) return {};
    if (next != nullptr) *next = from + static_cast<std::size_t>(first);
    const std::size_t begin = static_cast<std::size_t>(first - 1);
    const std::size_t end = std::min(rest.size(), begin + static_cast<std::size_t>(length));
    return {rest.begin() + static_cast<long>(begin), rest.begin() + static_cast<long>(end)};
}

// The value text of `key` (blanks removed), or nothing.
std::optional<std::string> key_value(std::vector<std::string>& lines, const std::string& key) {
    if (lines.empty()) return std::nullopt;
    std::string value, message;
    bool has_hash = false, has_question = false, read = false, not_found = true, write_back = false;
    int error = 0;
    lorvex::FindChar(lines, static_cast<int>(lines.size()), 0, key, {}, 0, 0, {}, 0, 0, nullptr, nullptr, 0, 0, value,
                     0, 1, "", has_hash, has_question, read, not_found, write_back, error, message);
    if (not_found || error != 0) return std::nullopt;
    return value;
}

// A value the read refuses: the file, section and key it stands at, the
// value as written and why.
struct BadValue {
    std::string section, key, value, why;
};

// A numeric key into its text in the standard form; a missing key empties
// it, a value that is not a number of the kind is refused.
void read_whole(std::vector<std::string>& lines, const std::string& section, const std::string& key, std::string& text) {
    const auto v = key_value(lines, key);
    if (!v) {
        text.clear();
        return;
    }
    int value = 0;
    if (lorvex::CString_to_IntVal(*v, value) == 0) throw BadValue{section, key, *v, "not a whole number"};
    lorvex::IntVal_to_CString(text, value);
}

void read_real(std::vector<std::string>& lines, const std::string& section, const std::string& key, std::string& text) {
    const auto v = key_value(lines, key);
    if (!v) {
        text.clear();
        return;
    }
    double value = 0;
    if (v->empty() || lorvex::CString_to_DblVal(*v, value) == 0 || !std::isfinite(value))
        throw BadValue{section, key, *v, "not a number"};
    lorvex::DblVal_to_CString(text, value);
}

// A value read that its field does not take (Nlog 10^9 or -1, T NaN): the
// read refuses it as the field would, before it reaches the set-up.
void check_field(const std::string& section, const std::string& key, const std::string& text) {
    if (text.empty()) return;
    if (const nalbora::setup::NumberRule* rule = field_rule(key))
        if (std::string problem = nalbora::setup::NumberProblem(*rule, text); !problem.empty())
            throw BadValue{section, key, text, problem};
}

// A count of states: a whole number from `low` to `high` (a level holds at
// most a thousand states, as the level table takes them; 10^9 would be
// sized by the engine before anything else is read).
void check_count(const std::string& section, const std::string& key, const std::string& text, double low,
                 double high) {
    if (without_blanks(text).empty()) return;
    const nalbora::setup::NumberRule rule{key, nalbora::setup::NumberKind::integer, low, high, true};
    if (std::string problem = nalbora::setup::NumberProblem(rule, without_blanks(text)); !problem.empty())
        throw BadValue{section, key, text, problem};
}

// The reason as a sentence: its full stop once.
std::string sentence(std::string why) { return why.empty() || why.back() == '.' ? why : why + "."; }

// Where a model file's read stopped: the message, then the file.
std::string at_file(const fs::path& path, const std::string& what) { return what + " (" + path.string() + ")"; }

// A choice: the entry of the word, unchanged for an unknown word, -1 for a
// missing key.
void read_choice(std::vector<std::string>& lines, const std::string& key, const std::vector<std::string>& words,
                 int& entry) {
    const auto v = key_value(lines, key);
    if (!v) {
        entry = -1;
        return;
    }
    const std::string word = lower(*v);
    for (std::size_t k = 0; k < words.size(); ++k)
        if (word == words[k]) entry = static_cast<int>(k);
}

bool recognised(const fs::path& path, const std::vector<std::string>& lines, const std::string& kind, const char* message) {
    if (!lines.empty() && lower(lines.front()).find(kind) != std::string::npos) return true;
    std::string kind_upper = kind;
    for (char& c : kind_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    prompt(std::string(message) + "\n" + path.string() + " does not begin with <FILE=" + kind_upper + ">.",
           PromptSeverity::warning);
    prompt(INPUT_ERROR, PromptSeverity::error);
    return false;
}

void write_or_tell(const fs::path& path, const std::string& text) {
    try {
        platform::replace_file_atomically(path, text);
    } catch (const platform::FileError& error) {
        prompt(std::string("Error! ") + error.what(), PromptSeverity::warning);
    }
}

}  // namespace

int spin_count(const ModelSetup& setup) {
    for (const Level& level : setup.levels)
        if (has_up(level.title) || has_dn(level.title)) return 2;
    return 1;
}

std::string mdl_problem(const ModelSetup& setup) {
    if (setup.levels.empty()) return "Levels not Set!";
    for (const Level& level : setup.levels) {
        if (!is_whole(level.degeneracy)) return "Cannot read level data";
        // A level of no states (a file written by hand) would drop out of
        // the engine's sums; the table refuses it where it is typed.
        if (degeneracy(level) < 1 || degeneracy(level) > 1000)
            return "Level " + level.title + ": Degeneracy \"" + without_blanks(level.degeneracy) +
                   "\" is not a whole number from 1 to 1000.";
    }
    // U and J are named as every other field: 'U: "abc" is not a number ...'.
    for (const auto& [key, text] : {std::pair{"upar", &setup.upar}, std::pair{"jpar", &setup.jpar}})
        if (const nalbora::setup::NumberRule* rule = field_rule(key))
            if (std::string problem = nalbora::setup::NumberProblem(*rule, *text); !problem.empty()) return problem;
    const LevelOrder order = level_order(setup);
    if (!order.problem.empty()) return order.problem;
    // The SU(N) solvers take one level of one spin: the engine refuses more.
    if (setup.solver >= 0 && setup.solver < 4 && setup.symmetry[static_cast<std::size_t>(setup.solver)] == SYMMETRY_SUN &&
        (order.nrep > 1 || spin_count(setup) == 2))
        return "Set crystal field symmetry for Solver settings.";
    for (const Level& level : setup.levels) {
        if (!is_real(level.energy) || !is_whole(level.degeneracy) || !is_real(level.quarter_bandwidth))
            return "Level not set.";
        if (setup.model == MODEL_PAM && !is_real(level.conduction_centre)) return "Conduction band not set.";
        if (setup.model == MODEL_PAM && !is_real(level.hybridization)) return "Hybridization not set.";
    }
    return field_problem(setup);
}

std::string mdl_text(const ModelSetup& s) {
    const LevelOrder order = level_order(s);
    const int nspin = spin_count(s);
    int ndeg = 0;
    for (const Level& level : s.levels) ndeg += degeneracy(level);
    // One spin: nspin x the sum over the levels; two spins: both twins of
    // every pair are rows, so the sum over the rows is already nspin x the
    // sum over the levels.
    std::ostringstream out;
    auto line = [&out](const std::string& text) { out << text << '\n'; };
    auto number = [&line](const char* key, const std::string& text, bool whole) {
        if (whole ? is_whole(text) : is_real(text)) line(std::string(" ") + key + " = " + without_blanks(text));
    };
    auto or_zero = [](const std::string& text) {
        const std::string t = without_blanks(text);
        return t.empty() ? std::string("0.0") : t;
    };
    line("<FILE=MDLFILE,INPUT=MODERN>");
    line(STARS);
    line("<SECTION=CTRL>");
    if (s.model == MODEL_HUB) line(" Model = HUB");
    if (s.model == MODEL_PAM) line(" Model = PAM");
    static const char* const solvers[] = {"HUB1", "SBMF", "IRAT", "QMCM"};
    if (s.solver >= 0 && s.solver < 4) line(std::string(" Solver = ") + solvers[s.solver]);
    if (s.shape == 0) line(" Shape = SEMI");
    line(" Ndeg = " + std::to_string(ndeg));
    line(" Nrep = " + std::to_string(order.nrep));
    line(" Nspin = " + std::to_string(nspin));
    line(" Upar = " + or_zero(s.upar));
    line(" Jpar = " + or_zero(s.jpar));
    line("<SECTION=DMFT>");
    number("Nmsb", s.nmsb, true);
    number("Obnd", s.obnd, false);
    number("Nmsl", s.nmsl, true);
    number("Temp", s.temp, false);
    number("Nmse", s.nmse, true);
    number("Wmin", s.wmin, false);
    number("Wmax", s.wmax, false);
    number("nItImw", s.nitimw, true);
    number("nItRew", s.nitrew, true);
    number("EpsMdl", s.epsmdl, false);
    if (s.mixing_scheme == MIXING_LINEAR) line(" Broy = no");
    if (s.mixing_scheme == MIXING_BROYDEN) line(" Broy = yes");
    number("Nbroy", s.nbroy, true);
    number("Mixing", s.mixing, false);
    if (s.mixfun == MIX_DELTA) line(" MixFun = Delta");
    if (s.mixfun == MIX_SIGMA) line(" MixFun = Sigma");
    if (s.solver >= 0 && s.solver < 4) {
        line(std::string("<SECTION=") + solvers[s.solver] + ">");
        const int symmetry = s.symmetry[static_cast<std::size_t>(s.solver)];
        // The HUB1 line has no leading blank, as the engine's own examples.
        const char* lead = s.solver == SOLVER_HUB1 ? "" : " ";
        if (symmetry == SYMMETRY_SUN) line(std::string(lead) + "Symmet = SUN");
        if (symmetry == SYMMETRY_CRF) line(std::string(lead) + "Symmet = CRF");
        if (s.solver == SOLVER_QMCM) {
            number("nTau", s.ntau, true);
            number("nSweep", s.nsweep, true);
        }
    }
    for (const std::size_t row : order.rows) {
        const Level& level = s.levels[row];
        line("<SECTION=CORR>");
        line(" Tlev = " + level.title);
        line(" Edop = " + level.energy);
        line(" lRep = " + level.degeneracy);
        line(" Tpar = " + level.quarter_bandwidth);
        if (s.model == MODEL_PAM) {
            line(" Econ = " + level.conduction_centre);
            line(" Vpar = " + level.hybridization);
        }
    }
    return out.str();
}

int WriteMdlFile(const ModelSetup& setup, const fs::path& path) {
    const std::string problem = mdl_problem(setup);
    if (!problem.empty()) {
        prompt("Error! " + problem, PromptSeverity::warning);
        return 0;
    }
    try {
        platform::replace_file_atomically(path, mdl_text(setup));
    } catch (const platform::FileError& error) {
        prompt(std::string("Error! ") + error.what(), PromptSeverity::warning);
        return 0;
    }
    return 1;
}

int ReadMdlFile(const fs::path& path, ModelSetup& setup) {
    if (!fs::exists(path)) {
        prompt("File " + path.string() + "not found!", PromptSeverity::warning);
        return 0;
    }
    const auto read = kept_lines(path, std::size_t(-1));
    if (!read) {
        prompt("File " + path.string() + "not found!", PromptSeverity::warning);
        return 0;
    }
    const std::vector<std::string>& lines = *read;
    if (!recognised(path, lines, "mdlfile", "MdlFile is not recognized by the framework.")) return 0;
    try {
        std::vector<std::string> ctrl = section(lines, "<section=ctrl");
        read_choice(ctrl, "model", {"hub", "pam"}, setup.model);
        read_choice(ctrl, "solver", {"hub1", "sbmf", "irat", "qmcm"}, setup.solver);
        read_choice(ctrl, "shape", {"semi"}, setup.shape);
        std::string nrep_text, nspin_text, ndeg_text;
        read_whole(ctrl, "CTRL", "nrep", nrep_text);
        read_whole(ctrl, "CTRL", "nspin", nspin_text);
        read_whole(ctrl, "CTRL", "ndeg", ndeg_text);
        // The set-up's counts as the engine takes them: one or two spins,
        // a model of states that fits memory.
        if (!nspin_text.empty() && nspin_text != "1" && nspin_text != "2")
            throw BadValue{"CTRL", "nspin", nspin_text, "the number of spins is 1 or 2"};
        check_count("CTRL", "ndeg", ndeg_text, 1, 1e6);
        for (auto [key, text] : {std::pair{"upar", &setup.upar}, std::pair{"jpar", &setup.jpar}}) {
            const auto v = key_value(ctrl, key);
            *text = v ? *v : std::string();
        }

        std::vector<std::string> dmft = section(lines, "<section=dmft");
        read_whole(dmft, "DMFT", "nmsb", setup.nmsb);
        read_real(dmft, "DMFT", "obnd", setup.obnd);
        read_whole(dmft, "DMFT", "nmsl", setup.nmsl);
        read_real(dmft, "DMFT", "temp", setup.temp);
        read_whole(dmft, "DMFT", "nmse", setup.nmse);
        read_real(dmft, "DMFT", "wmin", setup.wmin);
        read_real(dmft, "DMFT", "wmax", setup.wmax);
        read_whole(dmft, "DMFT", "nitimw", setup.nitimw);
        read_whole(dmft, "DMFT", "nitrew", setup.nitrew);
        read_real(dmft, "DMFT", "epsmdl", setup.epsmdl);
        // nbroy before broy: the key search would find "broy" inside it.
        read_whole(dmft, "DMFT", "nbroy", setup.nbroy);
        const auto broy = key_value(dmft, "broy");
        if (!broy)
            setup.mixing_scheme = MIXING_NONE;
        else if (lower(*broy) == "yes")
            setup.mixing_scheme = MIXING_BROYDEN;
        else if (lower(*broy) == "no")
            setup.mixing_scheme = MIXING_LINEAR;
        read_real(dmft, "DMFT", "mixing", setup.mixing);
        read_choice(dmft, "mixfun", {"delta", "sigma"}, setup.mixfun);
        for (const auto& [key, text] :
             {std::pair{"nmsb", &setup.nmsb}, std::pair{"obnd", &setup.obnd}, std::pair{"nmsl", &setup.nmsl},
              std::pair{"temp", &setup.temp}, std::pair{"nmse", &setup.nmse}, std::pair{"wmin", &setup.wmin},
              std::pair{"wmax", &setup.wmax}, std::pair{"nitimw", &setup.nitimw}, std::pair{"nitrew", &setup.nitrew},
              std::pair{"epsmdl", &setup.epsmdl}, std::pair{"nbroy", &setup.nbroy}, std::pair{"mixing", &setup.mixing}})
            check_field("DMFT", key, *text);
        for (const auto& [key, text] : {std::pair{"upar", &setup.upar}, std::pair{"jpar", &setup.jpar}})
            check_field("CTRL", key, *text);

        static const char* const solver_sections[] = {"<section=hub1", "<section=sbmf", "<section=irat", "<section=qmcm"};
        for (std::size_t k = 0; k < 4; ++k) {
            std::vector<std::string> part = section(lines, solver_sections[k]);
            read_choice(part, "symmet", {"sun", "crf"}, setup.symmetry[k]);
            if (k == SOLVER_QMCM) {
                read_whole(part, "QMCM", "ntau", setup.ntau);
                read_whole(part, "QMCM", "nsweep", setup.nsweep);
                check_field("QMCM", "ntau", setup.ntau);
                check_field("QMCM", "nsweep", setup.nsweep);
            }
        }

        // Rows: nrep levels of one spin, or both spins' sections of a
        // spin-resolved file (nrep pairs).  A file from a writer that counted
        // every row in nrep holds only nrep sections and gives nrep rows.
        int nrep = 0, nspin = 1;
        lorvex::CString_to_IntVal(nrep_text, nrep);
        lorvex::CString_to_IntVal(nspin_text, nspin);
        nrep = std::max(nrep, 0);
        std::size_t corr_count = 0;
        for (const std::string& l : lines)
            if (without_blanks(lower(l)).find("<section=corr") != std::string::npos) ++corr_count;
        std::size_t rows = static_cast<std::size_t>(nrep);
        if (nspin == 2 && corr_count >= 2 * rows) rows *= 2;
        Level loading;
        loading.title = "Loading...";
        loading.energy = loading.degeneracy = loading.quarter_bandwidth = "";
        loading.conduction_centre = loading.hybridization = "";
        // A level needs a section of its own, so the table is sized by the
        // sections the file holds, not by nrep: nrep = 10^8 would otherwise
        // take gigabytes before the first missing section ends the read.
        setup.levels.assign(std::min(rows, corr_count + 1), loading);
        std::size_t from = 0;
        for (std::size_t i = 0; i < rows; ++i) {
            std::size_t next = lines.size();
            std::vector<std::string> corr = section(lines, "<section=corr", from, &next);
            from = next;
            if (i >= setup.levels.size()) setup.levels.push_back(loading);
            Level& level = setup.levels[i];
            const std::string place = "level " + std::to_string(i + 1) + ", <SECTION=CORR>";
            const auto title = key_value(corr, "tlev");
            if (!title) {
                prompt(at_file(path, "Level title not read.") + ": " + place + " has no tlev.", PromptSeverity::error);
                return 0;
            }
            level.title = *title;
            const auto energy = key_value(corr, "edop");
            if (!energy) {
                prompt(at_file(path, "Energy level not read.") + ": " + place + " has no edop.", PromptSeverity::error);
                return 0;
            }
            level.energy = *energy;
            level.degeneracy = key_value(corr, "lrep").value_or("");
            check_count("CORR", "lrep", level.degeneracy, 1, 1000);
            const auto quarter = key_value(corr, "tpar");
            if (!quarter) {
                prompt(at_file(path, "Level bandwidth not read.") + ": " + place + " has no tpar.", PromptSeverity::error);
                return 0;
            }
            level.quarter_bandwidth = *quarter;
            level.conduction_centre = key_value(corr, "econ").value_or("");
            level.hybridization = key_value(corr, "vpar").value_or("");
        }
    } catch (const BadValue& bad) {
        prompt(std::string(INPUT_ERROR) + "\nMDLFILE " + path.string() + ", <SECTION=" + bad.section + ">, " + bad.key + " = " +
                   bad.value + ": " + sentence(bad.why),
               PromptSeverity::error);
        return 0;
    }
    return 1;
}

void WriteImwFile(const ModelSetup& setup, const fs::path& path) {
    std::string text = "<FILE=IMWFILE,INPUT=MODERN,TRACE=TRUE>\n" + STARS + "\n<SECTION=CTRL>\n";
    if (is_whole(setup.nmsb)) text += " nOmgImw = " + without_blanks(setup.nmsb) + "\n";
    write_or_tell(path, text);
}

void WriteRewFile(const ModelSetup& setup, const fs::path& path) {
    std::string text = "<FILE=REWFILE,INPUT=MODERN,TRACE=TRUE>\n" + STARS + "\n<SECTION=CTRL>\n";
    if (is_whole(setup.nmse)) text += " nOmgRew = " + without_blanks(setup.nmse) + "\n";
    if (is_real(setup.wmin)) text += " WminRew = " + without_blanks(setup.wmin) + "\n";
    if (is_real(setup.wmax)) text += " WmaxRew = " + without_blanks(setup.wmax) + "\n";
    write_or_tell(path, text);
}

namespace {

// Grid values of a grid or result file: the first 102 lines only.
int read_grid(const fs::path& path, const char* kind, const char* message,
              const std::vector<std::pair<const char*, std::string*>>& wholes,
              const std::vector<std::pair<const char*, std::string*>>& reals) {
    const auto read = fs::exists(path) ? kept_lines(path, 102) : std::nullopt;
    if (!read) {
        prompt("File " + path.string() + "not found!", PromptSeverity::warning);
        return 0;
    }
    if (!recognised(path, *read, kind, message)) return 0;
    std::vector<std::string> ctrl = section(*read, "<section=ctrl");
    try {
        // A missing key leaves its value; read into copies first.
        for (const auto& [key, text] : wholes) {
            std::string value;
            read_whole(ctrl, "CTRL", key, value);
            if (!value.empty()) *text = value;
        }
        for (const auto& [key, text] : reals) {
            std::string value;
            read_real(ctrl, "CTRL", key, value);
            if (!value.empty()) *text = value;
        }
    } catch (const BadValue& bad) {
        prompt(std::string(INPUT_ERROR) + "\n" + path.string() + ", <SECTION=" + bad.section + ">, " + bad.key + " = " +
                   bad.value + ": " + sentence(bad.why),
               PromptSeverity::error);
        return 0;
    }
    return 1;
}

}  // namespace

int ReadImwFile(const fs::path& path, ModelSetup& setup) {
    return read_grid(path, "imwfile", "ImwFile is not recognized by the framework.", {{"nomgimw", &setup.nmsb}}, {});
}

int ReadRewFile(const fs::path& path, ModelSetup& setup) {
    return read_grid(path, "rewfile", "RewFile is not recognized by the framework.", {{"nomgrew", &setup.nmse}},
                     {{"wminrew", &setup.wmin}, {"wmaxrew", &setup.wmax}});
}

}  // namespace kestiva
