/*
 * Fills the run-wide table in two passes and derives file names from a project string.
 * SET_DEFAULTS empties the groups and output units and enters the main group, then
 * INIT_FILE_GROUPS adds the rest, so calling them in the reverse order would lose what the second
 * one added. The lookup and naming functions keep no state of their own.
 */
#include "runcontrol/file_table.h"

#include "keyinput/records.h"

#include <cctype>
#include <charconv>

namespace zivazo {

namespace {

// The position in the list is the atomic number, so the order matters; one-letter symbols carry a
// blank to keep the width at two.
const char* const kElements[] = {
    "e ", "h ", "he", "li", "be", "b ", "c ", "n ", "o ", "f ", "ne", "na", "mg", "al", "si",
    "p ", "s ", "cl", "ar", "k ", "ca", "sc", "ti", "v ", "cr", "mn", "fe", "co", "ni", "cu",
    "zn", "ga", "ge", "as", "se", "br", "kr", "rb", "sr", "y ", "zr", "nb", "mo", "tc", "ru",
    "rh", "pd", "ag", "cd", "in", "sn", "sb", "te", "i ", "xe", "cs", "ba", "la", "ce", "pr",
    "nd", "pm", "sm", "eu", "gd", "tb", "dy", "ho", "er", "tm", "yb", "lu", "hf", "ta", "w ",
    "re", "os", "ir", "pt", "au", "hg", "tl", "pb", "bi", "po", "at", "rn", "fr", "ra", "ac",
    "th", "pa", "u ", "np", "pu", "am", "cm", "bk", "cf", "es", "fm", "md", "no", "lw", "??"};
// Catches a lost or added entry, though not two swapped ones. element_symbol relies on index 104
// being there.
static_assert(sizeof(kElements) / sizeof(kElements[0]) == 105);

}  // namespace

// Tries the powers upwards and returns the first that survives the addition. With IEEE doubles
// rounded to nearest, 1e-16 is less than half the spacing above 1.0 and vanishes, while 1e-15 does
// not, so the result is 1e-15.
double compute_zero_limit() {
    for (int i = -25; i <= 1; ++i) {
        // The decimal text "1e<i>" gives the double nearest to the power of
        // ten; repeated multiplication would drift.
        std::string text = "1e" + std::to_string(i);
        double x = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), x);
        volatile double sum = 1.0 + x;  // keep the sum in double precision
        if (sum != 1.0) return x;
    }
    return 10.0;
}

// Overwrites every name and prefix in the table, so values from the command line must be written
// after this call.
void SET_DEFAULTS(EngineFileTable& t) {
    t.CONTROL_NAME = "terminal";
    t.ABORT_NAME = "abortnow";
    t.SCRATCH_DIR = "/tmp/";
    std::string dir(DEFAULT_ATOMIC_DATA_DIR);
    t.STR_PREFIX = dir + "str.";
    t.RAT_PREFIX = dir + "rat.";
    t.LMT_PREFIX = dir + "lmt.";
    t.DEN_PREFIX = dir + "den.";
    t.OUTPUT_UNIT = 6;
    t.PRINT_UNIT = 6;
    t.INPUT_UNIT = 5;
    t.TERMINAL_UNIT = 5;
    t.CODE_LENGTH = 3;
    t.memory = engine::MemoryBook{};
    t.ZERO_LIMIT = compute_zero_limit();
    t.element_sizes = {4, 8, 4, 16};
    t.spin_labels = {"up", "dn"};
    t.element_symbols.assign(std::begin(kElements), std::end(kElements));
    t.output_units.clear();
    t.groups.clear();
    t.unit_numbers_set = false;
    t.groups.push_back({"main",
                        {"ctr", "log", "abr", "inf", "ini", "scs", "str", "hop", "hub", "pnt",
                         "kov", "enr", "qup", "pol", "con", "ftr", "atm", "grp", "psi", "psk",
                         "tmp", "bnd", "frs", "pot", "fat", "dos", "grf", "hyb", "img", "scf",
                         "hbr", "hpp", "out", "opt", "top", "tra", "hiq", "scr", "scn", "scp"}});
}

void INIT_FILE_GROUPS(EngineFileTable& t) {
    // A group already present gets its codes replaced in place, so a repeated call neither
    // duplicates groups nor changes their order.
    auto set_group = [&t](std::string name, std::vector<std::string> codes) {
        for (auto& g : t.groups) {
            if (g.name == name) {
                g.codes = std::move(codes);
                return;
            }
        }
        t.groups.push_back({std::move(name), std::move(codes)});
    };
    set_group("models", {"mdl", "grf"});
    set_group("atoms", {"rat", "rsc", "grf", "ads", "shl", "cls"});
    set_group("linear response",
              {"lrt", "phn", "epi", "eei", "dro", "dps", "dpv", "dsv", "plz", "pls"});
    set_group("superconductivity",
              {"sup", "omg", "fat", "pds", "lwd", "lam", "eli", "tra", "spe", "res", "fre"});
    // A value in eV is multiplied by the factor: 0.01 eV becomes 116.05 in K and 2.41807 in THz.
    t.output_units = {{"eV ", 1.0}, {"K  ", 11605.0}, {"rsm", 8065.8}, {"THz", 241.807}};
    set_group("qmc", {"qmc", "qms", "grf"});
    set_group("flex", {"ihi", "chi", "spf", "int", "hii", "jey", "jhi", "sig", "pai"});
    set_group("floquet", {"flo"});
    t.unit_numbers_set = true;
}

std::string_view element_symbol(int z) {
    if (z < 0 || z > 104) return kElements[104];
    return kElements[z];
}

// The pointer leads into the table's own vector, so adding or clearing groups can invalidate it;
// look the group up again after either.
const FileGroup* find_group(const EngineFileTable& t, std::string_view group) {
    for (const auto& g : t.groups)
        if (g.name == group) return &g;
    return nullptr;
}

std::string file_identifier(std::string_view code) {
    std::string id = trimmed(code);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (auto& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id + "FILE";
}

// The folder part stays: "/path/case" with "ini" gives "/path/case.ini".
std::string file_name(std::string_view project, std::string_view code) {
    return trimmed(project) + "." + trimmed(code);
}

std::string case_name(std::string_view project) {
    const std::string p = trimmed(project);
    const auto slash = p.rfind('/');
    // "/path/case" gives "case"; a string without a slash is returned whole, and one ending in a
    // slash gives an empty name.
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string scratch_file_name(std::string_view scratch_dir, std::string_view project, std::string_view suffix) {
    // No separator is inserted, so the scratch folder must end in '/': "/tmp/", "/path/case" and
    // ".bnd" give "/tmp/case.bnd", whereas "/tmp" would give "/tmpcase.bnd".
    return trimmed(scratch_dir) + case_name(project) + std::string(suffix);
}

}  // namespace zivazo
