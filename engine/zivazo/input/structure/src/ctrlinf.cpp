/*
 * Normalises a control string to 130 lower-case characters without blanks and ends the run unless
 * it is made of known codes. The check works by subtraction: the codes are cut from a copy, and
 * whatever is left besides "+" and blanks is an error. CTRLINF applies it to INPINFO, then to
 * RUNMODE, each with its own code list.
 */
#include "structure/floquet_run_strings.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"

#include <array>
#include <span>
#include <string_view>

namespace zivazo {

namespace {

constexpr int WIDTH = 130;

}  // namespace

void check_control_string(std::string& text, std::string_view name, std::span<const std::string_view> codes) {
    text.resize(WIDTH, ' ');
    kernels::LOWER_CASE(text, WIDTH);
    kernels::SQUEEZE_BLANKS(text, WIDTH);

    std::string translated = text;
    // A blank string would leave no remainder and pass, so an error text takes its place; its
    // letters survive the cutting and lead to the same stop.
    if (kernels::TRIM_LENGTH(text, WIDTH) == 0) {
        translated = "Error: Blank " + std::string(name) + " String!";
        translated.resize(WIDTH, ' ');
    }
    std::string remainder = translated;
    // One cut per code: "ini+str+ini" keeps its second "ini" and is refused.
    for (auto code : codes) {
        int found = 0;
        kernels::CUT_CHAR(found, remainder, WIDTH, code, static_cast<int>(code.size()));
    }
    if (remainder.find_first_not_of(" +") != std::string::npos) {
        engine::write_line("Terminated in <CTRLINF>:");
        engine::write_line(std::string(name) + " string contains errors.");
        engine::write_line(std::string(name) + " string read      :" + text);
        engine::write_line(std::string(name) + " string translated:" + remainder);
        engine::TERMINATE(" ");
    }
    text = translated;
}

void CTRLINF(std::string& INPINFO, std::string& RUNMODE) {
    static constexpr std::array<std::string_view, 8> input_codes{"ini", "str", "scs", "hop",
                                                                 "hub", "flo", "pnt", "grp"};
    static constexpr std::array<std::string_view, 4> output_codes{"frs", "fat", "dos", "out"};
    check_control_string(INPINFO, "INPINFO", input_codes);
    check_control_string(RUNMODE, "RUNMODE", output_codes);
}

}  // namespace zivazo
