/*
 * Normalises the INPINFO and RUNMODE control strings and checks them against lists of three-letter
 * codes. BND_CTRLINF pads each string to 130 characters, lower-cases and squeezes it, expands a
 * leading keyword into codes and then cuts out the known codes. Anything left besides blanks and
 * plus signs stops the run with a help text. Both arguments receive their expanded form only after
 * the two strings have passed.
 */
#include "bandmode/control_strings.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"

#include <array>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace bandmode {

namespace {

constexpr int WIDTH = 130;
constexpr int CODE_LENGTH = 3;

// Both members are views and own no text. The tables in BND_CTRLINF are static and built from
// literals, which keeps the viewed data alive.
struct Keyword {
    std::string_view word;
    std::initializer_list<std::string_view> codes;
};

// Joins the codes with `glue` between them, each cut to three characters: con, scf and out become
// "con+scf+out".
std::string joined(std::initializer_list<std::string_view> codes, std::string_view glue = "+") {
    std::string out;
    for (auto code : codes) {
        if (!out.empty()) out += glue;
        out += code.substr(0, CODE_LENGTH);
    }
    return out;
}

// Pads with blanks or truncates to exactly WIDTH characters, the length that the kernel routines
// are told to work on.
std::string blank130(std::string text) {
    text.resize(WIDTH, ' ');
    return text;
}

// Known codes, in the order in which they are cut out of the string.
constexpr std::array<std::string_view, 10> INPINFO_CODES{"ini", "str", "scs", "hop", "hub",
                                                         "lrt", "pnt", "psi", "psk", "grp"};
constexpr std::array<std::string_view, 30> RUNMODE_CODES{
    "ini", "str", "scs", "con", "ftr", "atm", "grp", "opt", "hiq", "top", "tra", "enr", "psi", "psk", "tmp",
    "bnd", "frs", "pot", "fat", "dos", "grf", "hyb", "img", "scf", "hub", "hbr", "hpp", "hop", "out", "pnt"};

// The fat-band task samples its own k-points along lines or in a cube; the
// tasks below need the tetrahedron mesh or the band pass of the loop.
constexpr std::array<std::string_view, 5> NOT_WITH_FAT{"dos", "bnd", "psi", "pot", "scf"};

// The keyword expansion, or the normalised string itself when it begins
// with no keyword, or the blank-string error text.
std::string translate(const std::string& text, std::span<const Keyword> keywords, std::string_view name) {
    // A first character that is still blank after the loop means that no keyword matched. Only the
    // start of the text is compared, so whatever follows a keyword is dropped: "hoppings" gives
    // "ini+str+scs+hop", and so does "hoppings+psi".
    std::string buffer(WIDTH, ' ');
    for (const auto& k : keywords)
        if (text.compare(0, k.word.size(), k.word) == 0) buffer = blank130(joined(k.codes));
    if (buffer[0] == ' ') buffer = text;
    // The error text contains none of the known codes, so it survives the cutting in leftover and
    // leads the caller to the refusal. A blank string needs no separate test there.
    if (buffer[0] == ' ') buffer = blank130("Error: Blank " + std::string(name) + " String!");
    return buffer;
}

// What is left of `buffer` once every known code is cut out once.
std::string leftover(std::string buffer, std::span<const std::string_view> codes) {
    // As each code is cut once, a repeated code leaves its second copy behind and is refused like
    // an unknown one: "ini+ini" still holds "ini".
    for (auto code : codes) {
        int found = 0;
        kernels::CUT_CHAR(found, buffer, WIDTH, code, CODE_LENGTH);
    }
    return buffer;
}

// Takes the list by value because CUT_CHAR alters the buffer it searches; the caller's string
// stays whole for the next query.
bool holds_code(std::string list, std::string_view code) {
    int found = 0;
    kernels::CUT_CHAR(found, list, WIDTH, code, CODE_LENGTH);
    return found != 0;
}

// Prints the string as normalised, not as typed, then the valid keywords, and ends the run.
// `translated` is either the full expansion or just the leftover, as the caller chooses.
[[noreturn]] void refuse_inpinfo(const std::string& read, const std::string& translated, bool keyword_heading) {
    using engine::write_line;
    write_line("Terminated in <CTRLINF>:");
    write_line("INPINFO string contains errors.");
    write_line("INPINFO string read      :" + read);
    write_line("INPINFO string translated:" + translated);
    if (keyword_heading) write_line("Valid keywords in INPINFO string are:");
    write_line("--------------------------------");
    write_line("   KEYWORD1      or KEYWORD2    ");
    write_line("   Standard       | " + joined({"ini", "str", "scs"}));
    write_line("   Hoppings       | " + joined({"ini", "str", "scs", "hop"}));
    write_line("   Hubbards       | " + joined({"ini", "str", "scs", "hub"}));
    write_line("Different combinations of KEYWORD2 types");
    write_line("are allowed, e.g. INPINFO=" + joined({"ini", "str", "scs", "hub", "hop"}) + ".");
    // The explanation is already written line by line, so the stop itself carries a blank message.
    engine::TERMINATE(" ");
}

[[noreturn]] void refuse_runmode(const std::string& read, const std::string& translated) {
    using engine::write_line;
    write_line("Terminated in <CTRLINF>:");
    write_line("RUNMODE string contains errors.");
    write_line("RUNMODE string read      :" + read);
    write_line("RUNMODE string translated:" + translated);
    write_line("Valid keywords in RUNMODE string are:");
    write_line("--------------------------------");
    write_line("   KEYWORD1      or KEYWORD2    ");
    write_line("Prepare for SCF   | " + joined({"con"}));
    write_line("Self-consistency  | " + joined({"con", "scf", "out"}));
    write_line("Fat bands         | " + joined({"fat"}));
    write_line("Density of states | " + joined({"dos"}));
    write_line("Energy bands      | " + joined({"bnd"}));
    write_line("Fermi surface     | " + joined({"frs"}));
    write_line("Wave functions    | " + joined({"psi"}));
    write_line("Full potential    | " + joined({"pot"}));
    write_line("Custom            |  +++        ");
    write_line("--------------------------------");
    write_line("Different combinations of KEYWORD2 types");
    write_line("are allowed, e.g. RUNMODE=" + joined({"con", "dos", "psi", "pot", "out"}) + ".");
    write_line("Note only that KEYWORD2=" + joined({"fat"}) + " cannot be combined");
    write_line("with KEYWORD2=" + joined({"dos", "bnd", "psi", "pot", "scf"}, ",") + " , since,");
    write_line("this will require spontaneous handling of");
    write_line("k-point samplings along high-symmetry");
    write_line("lines and within the tetrahedra, which is not");
    write_line("avaiable.");
    engine::TERMINATE(" ");
}

}  // namespace

// Built on the first call and shared by reference afterwards. Only the two code lists are given
// here; the other settings keep their defaults.
const ControlCodes& zivazo_control_codes() {
    static const ControlCodes codes{INPINFO_CODES, RUNMODE_CODES};
    return codes;
}

void BND_CTRLINF(std::string& INPINFO, std::string& RUNMODE, const ControlCodes& codes) {
    static const std::array<Keyword, 3> input_keywords{{
        {"standard", {"ini", "str", "scs"}},
        {"hoppings", {"ini", "str", "scs", "hop"}},
        {"hubbards", {"ini", "str", "scs", "hub"}},
    }};
    static const std::array<Keyword, 8> output_keywords{{
        {"prepareforscf", {"con"}},
        {"self-consistency", {"con", "scf", "out"}},
        {"fatbands", {"fat"}},
        {"densityofstates", {"dos"}},
        {"energybands", {"bnd"}},
        {"fermisurface", {"frs"}},
        {"wavefunctions", {"psi"}},
        {"fullpotential", {"pot"}},
    }};

    INPINFO.resize(WIDTH, ' ');
    // Lower-casing has to come before translate, since keywords and codes are stored in lower case
    // and compared exactly.
    kernels::LOWER_CASE(INPINFO, WIDTH);
    kernels::SQUEEZE_BLANKS(INPINFO, WIDTH);
    const std::string inpinfo = translate(INPINFO, input_keywords, "INPINFO");
    const std::string inpinfo_left = leftover(inpinfo, codes.inpinfo);
    // Plus signs and blanks are mere separators. "ini+xyz" leaves the letters xyz and is refused,
    // while "ini+str" leaves nothing that counts.
    if (inpinfo_left.find_first_not_of(" +") != std::string::npos)
        refuse_inpinfo(INPINFO, codes.report_translation ? inpinfo : inpinfo_left, codes.inpinfo_keyword_heading);

    RUNMODE.resize(WIDTH, ' ');
    kernels::SQUEEZE_BLANKS(RUNMODE, WIDTH);
    kernels::LOWER_CASE(RUNMODE, WIDTH);
    const std::string runmode = translate(RUNMODE, output_keywords, "RUNMODE");
    const std::string runmode_left = leftover(runmode, codes.runmode);
    if (runmode_left.find_first_not_of(" +") != std::string::npos)
        refuse_runmode(RUNMODE, codes.report_translation ? runmode : runmode_left);
    // The help text states this rule; a run that broke it would sample the
    // wrong k-points for one of the two tasks, so it is refused here.
    if (codes.refuse_fat_combinations && holds_code(runmode, "fat")) {
        // "fat+dos" gets this far because both codes are known. The expanded string is reported in
        // any case, as the leftover would show only separators.
        for (auto code : NOT_WITH_FAT)
            if (holds_code(runmode, code)) refuse_runmode(RUNMODE, runmode);
    }

    // Until here the arguments hold the normalised input, which the refusals print as the string
    // read.
    INPINFO = inpinfo;
    RUNMODE = runmode;
}

}  // namespace bandmode
