// HUB_ECHOHUB: the correlated-electron settings as the engine holds them
// after the rewrite, printed in the shape of a HUBFILE.

#include "hub_common.h"
#include "kernels/fortran_format.h"
#include "orbitlabels/orbit_labels.h"

namespace devuzu6::hub {

namespace {

using kernels::format_E;
using kernels::format_I;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

std::string field(std::string_view text, int width) { return zivazo::padded(text, static_cast<std::size_t>(width)); }

// A code that is not in the table gives an empty word, so the echo shows a blank field for it and
// does not stop.
std::string word_of(int code, std::initializer_list<std::pair<int, const char*>> table) {
    for (const auto& [c, w] : table)
        if (c == code) return w;
    return "";
}

// An axis or angle text: up to 18 characters with the label, longer ones
// alone in 80 columns, a blank one not at all.
void text_line(std::vector<std::string>& out, std::string_view head, const std::string& text, std::string_view label) {
    // For a blank text find_last_not_of returns npos, and npos + 1 wraps to 0, which yields an
    // empty string. Only trailing blanks go; leading ones are kept.
    const std::string t = text.substr(0, text.find_last_not_of(' ') + 1 == 0 ? 0 : text.find_last_not_of(' ') + 1);
    if (t.empty()) return;
    // With a nine-character head such as OutAxis =, 18 characters of text still let the label
    // start in column 30 like its neighbours. A longer text would push the label out of line, so
    // it is dropped.
    if (t.size() <= 18)
        out.push_back(" " + std::string(head) + field(t, 18) + " " + std::string(label));
    else
        out.push_back(" " + std::string(head) + field(t, 80));
}

}  // namespace

// Collects the whole echo in a list and hands it to print at the end, one call per line and in
// order. Nothing is printed when the run has no HUBFILE. The settings come from the state and not
// from the file's records, so defaults and derived values appear as the run uses them.
void HUB_ECHOHUB(const OlderHubInputs& in, const OlderHubState& st, const std::function<void(std::string_view)>& print) {
    if (in.hub_flag < 1) return;
    std::vector<std::string> out{"", " <<<--- HUBFILE READ --->>>", "", " <FILE=HUBFILE,INPUT=MODERN,TRACE=TRUE>", std::string(52, '*')};
    const CtrlCodes& c = st.ctrl;
    const std::string harm = c.yharm == 1 ? "cubic" : "spherical";
    // The three line helpers word, integer and real pad differently but end alike: one blank, a
    // seven-character head, then 10 + 11 or 14 + 7 columns, which puts the label in column 30. A
    // head of another length shifts it.
    auto word = [&](std::string_view head, std::string_view value, std::string_view label) {
        out.push_back(" " + std::string(head) + field(value, 10) + std::string(11, ' ') + std::string(label));
    };
    out.push_back(" <SECTION=CTRL>" + std::string(14, ' ') + "! CONTROL PARAMETERS:");
    word("Scheme=", word_of(c.scheme, {{0, "LDA"}, {1, "LDA+C"}, {2, "LDA+U"}, {3, "LDA+IMA"}, {4, "LDA+RAT"}, {5, "LDA+SGM"}}),
         "! LDA+U/LDA+C/LDA+IMA/LDA+RAT/LDA+SGM");
    word("Yharm =", harm, "! Cubic/Spherical harmonics (output)");
    // Input harmonics repeat the output ones: the rewritten file holds its blocks in the harmonics
    // yharm, whatever the file was first read with.
    word("Iharm =", harm, "! Cubic/Spherical harmonics (input)");
    // Orbits and spins likewise come from the run's norbs and nspin, the shape in which the block
    // writers put out matrices, and not from the representation last read.
    word("Rorbs =", in.norbs == 2 ? "Both" : "One", "! One/Both orbits to read");
    word("Rspin =", in.nspin == 2 ? "Both" : "One", "! One/Both spins  to read");
    word("Format=", c.format == 1 ? "real" : "complex", "! Real/Complex input/output");
    out.push_back(" Ncrl  =" + format_I(c.ncrl, 3) + std::string(18, ' ') + "! # of correlated states");

    const DmftSettings& d = st.dmft;
    auto integer = [&](std::string_view head, int v, std::string_view label) {
        out.push_back(" " + std::string(head) + format_I(v, 10) + std::string(11, ' ') + std::string(label));
    };
    auto real = [&](std::string_view head, double v, std::string_view label) {
        out.push_back(" " + std::string(head) + format_E(v, 14, 7) + std::string(7, ' ') + std::string(label));
    };
    out.push_back(" <SECTION=DMFT>" + std::string(14, ' ') + "! DMFT SETTINGS:");
    integer("Nmsb  =", d.nmsb, "! # of Matsubara frequencies");
    real("Obnd  =", d.obnd, "! Effective bandwidth for the grid");
    integer("Nmsl  =", d.nmsl, "! # of linear Matsubara frequencies");
    integer("Ndit  =", d.ndit, "! # of DMFT iterations");
    out.push_back(std::string(d.broy ? " Broy  = yes" : " Broy  = no ") + std::string(17, ' ') + "! Use Broyden mixing for DMFT loop");
    out.push_back(std::string(d.mixfun == 2 ? " MixFun= Sigma" : " MixFun= Delta") + std::string(15, ' ') +
                  "! Mix Delta(w)/Sigma(w) in DMFT loop");
    real("Mixing=", d.mixing, "! Mixing parameter in DMFT loop");
    real("Admix1=", d.admix1, "! Mixing parameter to start DMFT");
    real("Efermi=", d.efermi, "! Fermi energy (Ry)");
    // These words carry their own leading blank, unlike those of Scheme; it counts towards the ten
    // columns of the field.
    word("Kfermi=", word_of(d.kfermi, {{0, " Auto"}, {1, " Band"}, {2, " Keep"}}), "! Fermi search options");
    real("Zbands=", d.zbands, "! # of particles for Ef");
    real("EpsVUR=", d.epsdmf, "! Accuracy");
    real("BrdVUR=", d.brddmf, "! Broadening");

    const zivazo::ComponentNames names = zivazo::make_component_names();
    for (const Shell& sh : correlated_shells(in, st)) {
        const CorrSlot& s = st.slot(sh.atom, sh.l);
        const int l = sh.l;
        out.push_back(" <SECTION=CORR>" + std::string(14, ' ') + "! CORRELATED STATES:");
        std::string label(10, ' ');
        // SET_STATE fills the label in place. Atoms count from 1 and sorts from 0, hence the atom
        // - 1 on the way to the sort's name.
        zivazo::SET_STATE(label, 10, in.sort_name[at(in.sort_of_atom[at(sh.atom - 1)])], sh.atom, 0, s.nprinc, l, -100, c.yharm, names);
        out.push_back(" Cstate  =" + field(label, 10) + std::string(9, ' ') + "! Correlated state pointer");
        // Both groups print the output frame's texts. The rewritten blocks stand in that frame, so
        // it is also the frame in which they would be read next time.
        for (const char* group : {"Out", "Inp"}) {
            const std::string g(group);
            auto sys_line = [&](std::string_view head, const std::string& text, std::string_view lab) {
                // An item left blank gets no line at all, so the echo does not show a setting the
                // state has no text for.
                if (zivazo::trimmed(text).empty()) return;
                out.push_back(" " + std::string(head) + field(zivazo::trimmed(text), 10) + std::string(9, ' ') + std::string(lab));
            };
            sys_line(g + "Sys  =", s.outsys_text, "! global/local coordinate system");
            text_line(out, g + "Axis =", s.outaxis_text, "! rotational axis");
            text_line(out, g + "Angle=", s.outangle_text, "! rotational angle");
            sys_line(g + "Inv  =", s.outinv_text, "! apply inversion after rotation");
        }
        // A shell l has l + 1 integrals, so l = 2 prints F0, F2 and F4. The second limit ends the
        // list at F8; slater_f must hold an entry for each one printed.
        for (int j = 0; j <= l && j <= 4; ++j)
            out.push_back(" F" + std::to_string(2 * j) + " =" + format_E(s.slater_f[at(j)], 14, 7) + std::string(10, ' ') + "! Slater integrals");
        out.push_back(" Solver =" +
                      field(word_of(s.solver, {{0, "None"}, {11, "MatFock"}, {21, "SunHub1"}, {22, "CrfHub1"}, {31, "SunIrat"}, {32, "CrfIrat"}}), 10) +
                      std::string(10, ' ') + "! impurity solver choice");
        out.push_back(" Dcount =" +
                      field(word_of(s.dcount, {{0, "None"}, {11, "U(Ns-a)"}, {12, "U(Na-a)"}, {21, "U(Ns-n)"}, {22, "U(Na-n)"}, {30, "FixVdc"},
                                               {40, "FixLev"}, {50, "Sigma0"}, {60, "SigmaI"}}),
                            10) +
                      std::string(10, ' ') + "! double counting choice");
        out.push_back(" Aconst =" + format_E(s.aconst, 12, 5) + std::string(8, ' ') + "! Constant in U(n-a) double counting");
        // The note decides whether the line appears, not the value: a key of 0 with a note is
        // printed as auto, and one without a note is left out. Split below follows the same rule.
        if (!zivazo::trimmed(s.ispl_note).empty())
            out.push_back(" iSpl =" + field(word_of(s.ispl, {{0, "auto"}, {1, "always"}, {2, "kickup"}}), 10) + std::string(12, ' ') +
                          "! splitting key: auto/always/kickup");
        if (!zivazo::trimmed(s.split_note).empty())
            out.push_back(" Split =" + format_E(s.split, 14, 7) + std::string(7, ' ') + "! initial splitting");
        text_line(out, "AxMag =", s.axmag_text, "! local magnetization axis");
        out.push_back(" CrdSys =" +
                      field(word_of(s.crdsys, {{1, "cubic"}, {2, "spherical"}, {3, "spinor"}, {4, "diagonal"}, {5, "custom"}}), 10) +
                      std::string(10, ' ') + "! system cubic/spherical/spinor");
        out.push_back(" ImpRun =" + format_I(s.imprun, 10) + std::string(10, ' ') + "! # of runs for impurity solver");
        // The loop ends at the shorter of imprun and the stored runs, so an imprun larger than the
        // table does not read past it. Shells above l = 3 print no pointer lines.
        for (int r = 0; r < s.imprun && r < std::ssize(s.kstates) && l <= 3; ++r) {
            const std::vector<int>& k = s.kstates[at(r)];
            // A run's 4l + 2 pointers fall into two halves of 2l + 1, set apart by a wider gap
            // when l is at least 1.
            const int half = 2 * l + 1;
            // One column per pointer serves s and p shells; d and f shells have 10 and 14
            // pointers, whose labels can need two digits.
            const int w = l <= 1 ? 1 : 2;
            std::string line = " kStates(:)=";
            for (int e = 0; e < half; ++e) line += format_I(k[at(e)], w) + " ";
            if (l >= 1) line += "   ";
            for (int e = half; e < 2 * half; ++e) line += format_I(k[at(e)], w) + " ";
            // For l = 0 the head and two pointers take 16 columns, and 13 blanks bring the label
            // to column 30. For l = 1 the line is already 27 long, so one blank follows; from l =
            // 2 on there is no room and no label.
            if (l == 0) line += std::string(13, ' ') + "! states pointer in each run";
            if (l == 1) line += " ! states pointer in each run";
            out.push_back(line);
        }
        out.push_back(" nPol  =" + format_I(s.npol, 10) + std::string(11, ' ') + "! # of poles in rational interpolation");
        out.push_back(" ImpInf =" + field(word_of(s.impinf, {{0, "None"}, {1, "Auto"}, {2, "Save"}}), 10) + std::string(10, ' ') +
                      "! additional information");
        out.push_back(" <Subsection=INFO>" + std::string(11, ' ') + "! ADDITION INFORMATION:");
        if (s.info.empty()) out.push_back("!!! No data available.");
        // An information line that is wholly blank still prints, as a single blank, so the number
        // of lines stays that of the stored list.
        for (const std::string& line : s.info) out.push_back(" " + line.substr(0, line.find_last_not_of(' ') + 1));
    }
    for (const std::string& line : out) print(line);
}

}  // namespace devuzu6::hub
