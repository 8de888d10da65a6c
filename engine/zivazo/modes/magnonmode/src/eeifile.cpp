/*
 * Formats the two interaction matrices into one text held in memory, then hands the finished text
 * to an atomic file replace. Nothing reaches the disk until every value is formatted, so a stop on
 * a non-finite sum leaves an earlier file as it was. The matrices are only read, through the
 * caller's pointer, and the caller's callbacks choose the fields and their letters.
 */
#include "magnonmode/eeifile.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "platform/atomic_file.h"

#include <cmath>

namespace magnonmode {

namespace {

using kernels::format_E;
using kernels::format_I;

std::string pair_value(lrt_kernel::cplx v) { return " " + format_E(v.real(), 14, 6) + " " + format_E(v.imag(), 14, 6); }

}  // namespace

std::string interaction_file_text(const InteractionFileContent& c) {
    // An empty std::function throws when called and the pointer is dereferenced just below, so all
    // three must be set.
    if (!c.matrices || !c.computed || !c.label)
        engine::TERMINATE("internal error: <MAG_DELBND_END>: the interaction matrices were written without their fields.");
    const lrt_kernel::InteractionMatrices& m = *c.matrices;
    std::string out;
    auto line = [&out](const std::string& s) { out += s + "\n"; };
    line(" <FILE=EEIFILE,INPUT=MODERN>");
    line(std::string(52, '*'));
    line(" <SECTION=QPNT>                              ! Q-POINT " + c.qvector + ":");
    line(" " + format_E(c.q[0], 14, 7) + " , " + format_E(c.q[1], 14, 7) + " , " + format_E(c.q[2], 14, 7));
    line(" <SECTION=OMEG>                              ! OMEGAHI (Ry):");
    line(" " + format_E(c.omega, 14, 7));
    line(" <SECTION=EEIM>                              ! FIELD PAIRS: Fermi-surface sum, velocity sums 1 2 3 (Re Im)");
    // Pairs are ordered and no symmetry is assumed: two computed fields give four lines, (a,a),
    // (a,b), (b,a) and (b,b).
    for (int iptb = 1; iptb <= c.nptb; ++iptb)
        for (int my = -1; my <= 2; ++my) {
            if (!c.computed(my, iptb)) continue;
            for (int iptbp = 1; iptbp <= c.nptb; ++iptbp)
                for (int myp = -1; myp <= 2; ++myp) {
                    if (!c.computed(myp, iptbp)) continue;
                    // Fields m 12 and p 3 give " m  12  p   3", 13 characters; four complex values
                    // of 30 each follow, so a line has 133 while the numbers fit their widths.
                    std::string s = " " + std::string(1, c.label(my)) + format_I(iptb, 4) + "  " +
                                    std::string(1, c.label(myp)) + format_I(iptbp, 4);
                    const lrt_kernel::cplx fs = m.fs[m.index(my, iptb, myp, iptbp, 3)];
                    // Tested before formatting, so that the stop can name the pair.
                    if (!std::isfinite(fs.real()) || !std::isfinite(fs.imag()))
                        engine::stop_in("MAG_DELBND_END", {"The Fermi-surface sum of the fields " +
                                                               std::string(1, c.label(my)) + std::to_string(iptb) +
                                                               " and " + std::string(1, c.label(myp)) +
                                                               std::to_string(iptbp) + " is not a finite number."});
                    s += pair_value(fs);
                    for (int p = 1; p <= 3; ++p) s += pair_value(m.vel[m.index(my, iptb, myp, iptbp, p)]);
                    line(s);
                }
        }
    return out;
}

void write_interaction_file(const std::string& name, const InteractionFileContent& c) {
    const std::string text = interaction_file_text(c);
    try {
        platform::replace_file_atomically(name, text);
    } catch (const platform::FileError& error) {
        engine::stop_in("MAG_DELBND_END", {"Cannot write EEIFILE " + name, error.what(), "The file keeps its previous contents."});
    }
}

}  // namespace magnonmode
