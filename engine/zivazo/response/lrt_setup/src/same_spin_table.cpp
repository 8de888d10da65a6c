/*
 * Formats the table of same-spin response values as text lines, then writes them to the engine's
 * output. same_spin_table_lines does all the formatting and returns the lines, so the text can be
 * had without output; write_same_spin_table only passes them on in order. After the panel and
 * scheme headings, the rows are nested by spin, atom, kappa and l.
 */
#include "lrt_setup/same_spin_table.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <cmath>

namespace lrt_setup {

namespace {

// Values up to and including 1e-7 in size become a plain zero, so tiny noise, negative or not,
// leaves no sign or last digit in the seven-decimal columns.
double cut(double x) { return std::abs(x) <= 1e-7 ? 0.0 : x; }

// Principal quantum number digit and l letter; '*' where the label has no character.
std::string state_label(int l, double pnode) {
    // The sum is truncated to an integer: l = 2 with pnode = 0 gives 3 and "3d", l = 1 with pnode
    // = 1 gives "3p". An l of 4 has no letter here, so l = 4 with pnode = 0 gives "5*".
    const int n = static_cast<int>(l + 1 + pnode);
    const std::string digits = "123456789", letters = "spdf";
    std::string s;
    s += n >= 1 && n <= 9 ? digits[static_cast<std::size_t>(n - 1)] : '*';
    s += l >= 0 && l <= 3 ? letters[static_cast<std::size_t>(l)] : '*';
    return s;
}

}  // namespace

std::vector<std::string> same_spin_table_lines(const SameSpinTable& t) {
    using kernels::format_A;
    using kernels::format_F;
    using kernels::format_I;
    std::vector<std::string> out;
    out.push_back(" " + format_I(t.nkap, 1) + "kappa Panel #" + format_I(t.ipan, 2) + " :: Calculation of Linear" +
                  " Response ------->");
    const std::string quote = "\"";
    // A scheme other than 1, 2 or 3 adds no line. Under scheme 2 the perturbation index is a
    // 1-based atom number, turned into its sort to find the label.
    if (t.lrtscheme == 1) out.push_back(" Linear Response Self-Consistency Accelerator");
    else if (t.lrtscheme == 2)
        out.push_back(" Atom " + format_I(t.iptb, 2) + " Movement::  polarization  " + quote + t.myletter + quote + " " +
                      format_A(t.sortlabel[static_cast<std::size_t>(t.atom_sort[static_cast<std::size_t>(t.iptb - 1)] - 1)], 10));
    else if (t.lrtscheme == 3)
        out.push_back(" Perturbation Index " + format_I(t.iptb, 3) + " ; Polarization  " + quote + t.myletter + quote + " ");
    // One flag picks both the heading text and the array read below, so the two must change
    // together.
    const bool dny = t.ipan == 1 && t.mnu0 == 0;
    for (int s = 1; s <= t.nspin; ++s)
        for (int a = 1; a <= t.natom; ++a) {
            // Atoms, sorts and spins count from 1 while kappa counts from 0, hence the shifts on
            // some subscripts and not on others.
            const int sort = t.atom_sort[static_cast<std::size_t>(a - 1)];
            for (int k = 0; k < t.nkap; ++k) {
                out.push_back(std::string(" ") + (dny ? "         Delta{Dny} :       Ekap=" : "         Delta{Eny} :       Ekap=") +
                              format_F(t.ek[static_cast<std::size_t>(k)].real(), 11, 4) + " " +
                              format_A(t.sortlabel[static_cast<std::size_t>(sort - 1)], 10));
                for (int l = 0; l <= t.lmaxb[static_cast<std::size_t>(sort - 1)]; ++l) {
                    // An l outside the basis gets no row, but its kappa heading has already been
                    // added and stays even if no row follows.
                    if (!t.in_basis(l, sort, k)) continue;
                    const cplx v = dny ? t.drae2(l, k, a, s) : t.drae1(l, k, a, s);
                    out.push_back(" (" + format_F(cut(v.real()), 14, 7) + "," + format_F(cut(v.imag()), 14, 7) + ")" + "  for " +
                                  format_A(state_label(l, t.pnode(l, sort, k, s)), 2) + " state");
                }
            }
        }
    return out;
}

void write_same_spin_table(const SameSpinTable& t) {
    for (const std::string& line : same_spin_table_lines(t)) engine::write_line(line);
}

}  // namespace lrt_setup
