/*
 * Writes the phonon results of one q-point as a text file of fixed layout. The whole text is built
 * in memory first, then the file is replaced in one operation, so a stop during checking or
 * formatting leaves an earlier file untouched. File names are a base name joined to the q-vector
 * label, and both pieces are checked before use.
 */
#include "phonon_ptb/qpoint_writers.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numtext/numtext.h"
#include "phonon_ptb/phonon_modes.h"
#include "platform/atomic_file.h"

#include <cstddef>

namespace phonon_ptb {

namespace {

using kernels::format_E;
using kernels::format_I;

std::string z(cplx v) { return zivazo::CMPL_TO_CHAR(v, 1e-7); }

// Exactly ten characters, cut or padded with blanks, so the columns line up: "Aluminium-27"
// becomes "Aluminium-" and "Cu" gains eight blanks.
std::string a10(const std::string& s) {
    std::string t = s.substr(0, 10);
    t.resize(10, ' ');
    return t;
}

// Place in the 3 natom by 3 natom matrix stored by columns, with components a and b from 0 and
// atoms i and j from 1. For natom = 4, the element a = 2, i = 1, b = 0, j = 2 is 2 + 12 * 3 = 38.
std::size_t at(int a, int i, int b, int j, int natom) {
    return static_cast<std::size_t>(a + 3 * (i - 1) + 3 * natom * (b + 3 * (j - 1)));
}

// Two lookups, both counted from 1: the atom gives its sort, and the sort gives the name.
std::string sort_name(const QPointAtoms& atoms, int i) {
    return a10(atoms.SORTNAME[static_cast<std::size_t>(atoms.ISORT[static_cast<std::size_t>(i - 1)] - 1)]);
}

class Text {
public:
    void line(const std::string& s) { text_ += s + "\n"; }
    std::string& text() { return text_; }

private:
    std::string text_;
};

// The head both files share: identifier, asterisks, the q-vector section.
void head(Text& out, std::string_view file, const QPointAtoms& atoms) {
    out.line(" <FILE=" + std::string(file) + ",INPUT=MODERN>");
    out.line(std::string(52, '*'));
    out.line(" <SECTION=QPNT>" + std::string(30, ' ') + "! Q-POINT:");
    const auto& q = atoms.q;
    out.line(" " + format_E(q[0], 14, 7) + " , " + format_E(q[1], 14, 7) + " , " + format_E(q[2], 14, 7));
}

std::string section(std::string_view tag, std::string_view title) {
    return " <SECTION=" + std::string(tag) + ">" + std::string(30, ' ') + std::string(title);
}

std::string pair_line(const QPointAtoms& atoms, int i, int j) {
    return "! Elements: atom #" + format_I(i, 2) + " " + sort_name(atoms, i) + " and #" + format_I(j, 2) + " " +
           sort_name(atoms, j);
}

std::string three(cplx a, cplx b, cplx c) { return " " + z(a) + "," + z(b) + "," + z(c); }

// Turns a failed write into a stop of the run, reported under the name of the calling routine.
void commit(const std::string& name, const std::string& text, std::string_view routine) {
    try {
        platform::replace_file_atomically(name, text);
    } catch (const platform::FileError& error) {
        engine::stop_in(routine, {"Cannot write " + name, error.what(), "The file keeps its previous contents."});
    }
}

}  // namespace

// Joins the base name and the q-vector label after checking both; key only names the bad piece in
// the message. Trailing blanks of the label are padding and are dropped, so "phn" and "12  " give
// "phn12". A leading blank is refused, and a label of blanks alone counts as empty.
std::string qpoint_file_name(std::string_view key, const std::string& value, const std::string& qvector) {
    auto check = [](std::string_view what, std::string_view text) {
        const bool bad = text.empty() || text.find('/') != std::string_view::npos ||
                         text.find("..") != std::string_view::npos || text.find(' ') != std::string_view::npos;
        if (bad)
            engine::stop_in("QPOINT FILE", {"The " + std::string(what) + " \"" + std::string(text) + "\"",
                                            "becomes part of a file name and must not be empty or hold '/', '..' "
                                            "or a blank."},
                            "Bad " + std::string(what));
    };
    check(key, value);
    const std::size_t last = qvector.find_last_not_of(' ');
    const std::string q = last == std::string::npos ? std::string() : qvector.substr(0, last + 1);
    check("Qvector", q);
    return value + q;
}

std::string phonon_file_text(const PhononFileContent& c) {
    const int natom = c.atoms.natom;
    const int n = 3 * natom;
    // Comes before any formatting, so a matrix with an infinite or undefined element never reaches
    // the file. DYNQ must hold at least n * n elements.
    check_finite_pairs("WRIPHN", "dynamical-matrix (DYNQ)", c.DYNQ.first(static_cast<std::size_t>(n * n)), natom);
    Text out;
    head(out, "PHNFILE", c.atoms);
    out.line(section("DMAT", "! DYN.MATRIX (Ry/a.u^2):"));
    for (int i = 1; i <= natom; ++i)
        for (int j = 1; j <= natom; ++j) {
            out.line(pair_line(c.atoms, i, j));
            // One row per component of atom i, with the three components of atom j across; with
            // its title a pair takes four lines.
            for (int a = 0; a < 3; ++a)
                out.line(three(c.DYNQ[at(a, i, 0, j, natom)], c.DYNQ[at(a, i, 1, j, natom)], c.DYNQ[at(a, i, 2, j, natom)]));
        }
    out.line(section("PHNS", "! PHONON SPECTRUM:"));
    const struct {
        const char* unit;
        double factor;
    } spectra[] = {{"eV", 1.0}, {"K", kEvToKelvin}, {"sm**(-1)", kEvToWavenumber}, {"THz", kEvToTerahertz}};
    for (const auto& s : spectra) {
        out.line("!    P H O N O N     S P E C T R U M (" + std::string(s.unit) + ")");
        // The number of modes is a multiple of three, so the inner loop never runs past the last
        // frequency.
        for (int l = 0; l < n; l += 3) {
            std::string row = " ";
            for (int k = l; k < l + 3; ++k)
                row += (k > l ? " , " : "") + format_E(c.PHNFREQ[static_cast<std::size_t>(k)] * s.factor, 12, 5);
            out.line(row);
        }
    }
    out.line(section("DPOL", "! POLARIZATIONS:"));
    for (int l = 0; l < n; ++l) {
        out.line("! Omega(qj) = " + format_E(c.PHNFREQ[static_cast<std::size_t>(l)] * kEvToWavenumber, 12, 5) +
                 " sm**(-1)");
        for (int i = 0; i < natom; ++i) {
            // Each mode is a column of n = 3 natom numbers, three per atom. For natom = 4, atom i
            // = 2 of mode l = 5 starts at 6 + 60 = 66.
            const std::size_t k = static_cast<std::size_t>(3 * i + n * l);
            out.line(three(c.PHNPOL[k], c.PHNPOL[k + 1], c.PHNPOL[k + 2]));
        }
    }
    return std::move(out.text());
}

void WRIPHN(int PHNFLAG, const std::string& phnfile, const std::string& qvector, const PhononFileContent& c) {
    // Any other flag returns before the name check, so an unusable name goes unnoticed in runs
    // that write no file.
    if (PHNFLAG != 1) return;
    const std::string name = qpoint_file_name("phnfile", phnfile, qvector);
    commit(name, phonon_file_text(c), "WRIPHN");
}

}  // namespace phonon_ptb
