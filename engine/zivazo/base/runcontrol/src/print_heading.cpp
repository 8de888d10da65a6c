/*
 * Prints a heading and then ends the run through engine::TERMINATE. The shorter PRINT_HEADING
 * overloads fill in a normal stop and a one-blank stop message and pass on to the longest, which
 * writes the frame line and the message, then the lattice, sort and exchange-correlation data of
 * run.heading. It does not return to its caller, so whatever the run still has to do belongs
 * before the call.
 */
#include "runcontrol/print_heading.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <array>
#include <string>

namespace zivazo {

std::string xc_name(int code) {
    static constexpr std::array<std::string_view, 7> names = {
        "Not included!",   "Barth-Hedin",      "Gunnarson-Lundqvist", "Janak-Williams-Morruzi",
        "Vosko-Wilk-Nussair", "Perdew-Wang 1991", "Gaspar-Kohn-Sham"};
    // A code outside 0 to 6 gives 40 blanks instead of a name; code 4 gives the 18 characters of
    // Vosko-Wilk-Nussair and 22 blanks.
    std::string name = code >= 0 && code < 7 ? std::string(names[static_cast<std::size_t>(code)])
                                             : std::string();
    name.resize(40, ' ');
    return name;
}

void PRINT_HEADING(RunState& run, std::string_view message) {
    PRINT_HEADING(run, message, engine::StopKind::normal);
}

void PRINT_HEADING(RunState& run, std::string_view message, engine::StopKind kind) {
    PRINT_HEADING(run, message, kind, " ");
}

void PRINT_HEADING(RunState& run, std::string_view message, engine::StopKind kind, std::string_view stop_message) {
    print_line(run, " " + std::string(64, '='));
    print_line(run, " " + std::string(message));
    // With lift equal to 1 the run ends after these two lines, before run.heading is read.
    if (run.lift == 1) engine::TERMINATE(stop_message, kind);

    const HeadingData& h = run.heading;
    using kernels::format_I;
    auto number = [&h](double v) { return h.exponent_form ? kernels::format_E(v, 14, 7) : kernels::format_F(v, 14, 7); };
    print_line(run, " Lattice Parameter  =" + number(h.lattice_parameter));
    print_line(run, " B/A =" + number(h.b_over_a) + " C/A =" + number(h.c_over_a));
    bool any_relativistic = false;
    for (const auto& sort : h.sorts) {
        std::string line = " S   =" + number(sort.radius) + " Lmax=";
        for (int l : sort.lmax) line += " " + format_I(l, 2);
        std::string name = sort.name.substr(0, 10);
        name.resize(10, ' ');
        print_line(run, line + " " + name);
        // One relativistic sort is enough for the whole run to be reported as Semirelativistic.
        any_relativistic = any_relativistic || sort.relativistic;
    }
    print_line(run, " Local Exchange-Correlation : " + xc_name(h.xc_code));
    if (h.gradient_code == 1) print_line(run, " Including gradient corrections after Perdew 91");
    if (h.gradient_code == 2) print_line(run, " Including gradient corrections after Perdew 96");
    print_line(run, std::string(any_relativistic ? " Semi" : " Non-") + "relativistic Version");
    if (h.relativity_code == 2) print_line(run, " with spin-orbit coupling");
    // A spin code other than 1 or 2 prints no line at all.
    if (h.spin_code == 1) print_line(run, " Non-Spin-Polarized Version");
    if (h.spin_code == 2) print_line(run, " Spin-Polarized Version");
    engine::TERMINATE(stop_message, kind);
}

}  // namespace zivazo
