/*
 * Holds the accepted range of each numeric set-up field in one table and answers questions from
 * it. A caller can fetch the rule of a single key, as the model file reader does for a value just
 * read, or have a whole ModelSetup checked for its first problem. A separate check before a run
 * looks only for choices and values that are still missing. The checks return a sentence for the
 * user, and an empty string means nothing was found.
 */
#include "kestiva/field_rules.h"

#include <array>
#include <optional>
#include <vector>

#include "setup/text_tools.h"

namespace kestiva {

namespace {

using nalbora::setup::NumberKind;
using nalbora::setup::NumberProblem;
using nalbora::setup::NumberRule;

struct Field {
    const char* key;
    NumberRule rule;
    // Pointer to member, so one table serves any ModelSetup: setup.*f.text picks the string.
    std::string ModelSetup::*text;
};

// The engine's own limits where it has them (Nlog of at least 3, a
// positive temperature and bandwidth, a Broyden history of at least 2),
// the run dialogs' spin range for the iterations, a mixing fraction.
const std::array<Field, 15>& fields() {
    // Row order decides which problem is reported first. The size must match the rows: a spare
    // entry would have a null key, which the key comparisons cannot take.
    static const std::array<Field, 15> table = {{
        {"temp", {"T", NumberKind::real, 1e-6, 1e6, true}, &ModelSetup::temp},
        {"upar", {"U", NumberKind::real, -1e6, 1e6, true}, &ModelSetup::upar},
        {"jpar", {"J", NumberKind::real, -1e6, 1e6, true}, &ModelSetup::jpar},
        {"nmsl", {"Matsubara Grid N", NumberKind::integer, 0, 1e6, true}, &ModelSetup::nmsl},
        {"nmsb", {"Nlog", NumberKind::integer, 3, 1e6, true}, &ModelSetup::nmsb},
        {"obnd", {"Wbnd", NumberKind::real, 1e-6, 1e6, true}, &ModelSetup::obnd},
        {"nmse", {"Real Axis Grid N", NumberKind::integer, 1, 1e6, true}, &ModelSetup::nmse},
        {"wmin", {"Wmin", NumberKind::real, -1e6, 1e6, true}, &ModelSetup::wmin},
        {"wmax", {"Wmax", NumberKind::real, -1e6, 1e6, true}, &ModelSetup::wmax},
        {"nitimw", {"Imaginary axis iterations", NumberKind::integer, 1, 1000, true}, &ModelSetup::nitimw},
        {"nitrew", {"Real axis iterations", NumberKind::integer, 1, 1000, true}, &ModelSetup::nitrew},
        {"epsmdl", {"Convergency criterium", NumberKind::real, 0, 1e6, true}, &ModelSetup::epsmdl},
        {"mixing", {"Initial Mixing", NumberKind::real, 1e-6, 1, true}, &ModelSetup::mixing},
        {"nbroy", {"Broyden Cycle", NumberKind::integer, 2, 1000, true}, &ModelSetup::nbroy},
        {"ntau", {"Ntau", NumberKind::integer, 1, 1e9, true}, &ModelSetup::ntau},
    }};
    return table;
}

const NumberRule kNsweep{"Nsweep", NumberKind::integer, 1, 1e9, true};
// 1/T is no key of its own: it gives T.
const NumberRule kReciprocal{"1/T", NumberKind::real, 1e-6, 1e12, true};

std::optional<double> real_of(const std::string& text) {
    return nalbora::setup::parse_real(nalbora::setup::blank_free(text));
}

}  // namespace

// Keys match exactly, including case. The pointer refers to static data, so callers may keep it;
// an unknown key gives null and must be tested for.
const NumberRule* field_rule(std::string_view key) {
    if (key == "nsweep") return &kNsweep;
    if (key == "rtemp") return &kReciprocal;
    for (const Field& f : fields())
        if (key == f.key) return &f.rule;
    return nullptr;
}

std::string field_problem(const ModelSetup& setup) {
    for (const Field& f : fields())
        if (std::string problem = NumberProblem(f.rule, setup.*f.text); !problem.empty()) return problem;
    if (std::string problem = NumberProblem(kNsweep, setup.nsweep); !problem.empty()) return problem;
    // The order check is skipped unless both texts parse as numbers.
    const auto wmin = real_of(setup.wmin), wmax = real_of(setup.wmax);
    // Equal bounds are refused too: with 2 and 2, 2 < 2 is false, so the message is returned.
    if (wmin && wmax && !(*wmin < *wmax))
        return "Wmin " + nalbora::setup::trim(setup.wmin) + " is not below Wmax " + nalbora::setup::trim(setup.wmax) + ".";
    return "";
}

// Tests presence only; ranges are left to field_problem.
std::string run_problem(const ModelSetup& setup, bool real_axis) {
    // ReadMdlFile stores -1 here when the file has no such key.
    if (setup.model < 0) return "Select the model Hamiltonian.";
    if (setup.solver < 0) return "Choose the impurity solver.";
    std::vector<const char*> needed = {"temp", "nmsb", "nmsl"};
    if (real_axis) needed.insert(needed.end(), {"nmse", "wmin", "wmax"});
    // The order of needed sets which gap is named first.
    for (const char* key : needed)
        for (const Field& f : fields())
            if (f.key == std::string_view(key) && nalbora::setup::blank_free(setup.*f.text).empty())
                return f.rule.field + " is not set.";
    return "";
}

}  // namespace kestiva
