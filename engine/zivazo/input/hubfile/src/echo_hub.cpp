// HUB_ECHOHUB: every setting the readers left, under its label, in the
// shape of a HUBFILE on the run output.

#include "hub_internal.h"
#include "hubfile/write_hub.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <map>

namespace zivazo::hub {

namespace {

using kernels::format_E;
using kernels::format_I;

// The ten columns are the usual width of a word value, and callers pick their blanks to match.
// With blank_first one of the ten goes to a leading blank, so "Real" becomes " Real" and the field
// keeps its width; such a word may have nine letters at most, other words ten.
std::string word10(std::string_view word, bool blank_first = false) {
    return padded(std::string(blank_first ? " " : "") + std::string(word), 10);
}

// The lookup uses find, so a code that the table lacks prints "?" and the echo carries on instead
// of stopping the run. A code newly accepted by the readers needs its entry in the table here, or
// the echo will show only the question mark.
std::string word_from(const std::map<int, std::string_view>& table, int code, bool blank_first = false) {
    const auto it = table.find(code);
    return word10(it == table.end() ? std::string_view("?") : it->second, blank_first);
}

// Key, value and blanks add up to 28 characters in nearly every call, which after the leading
// blank starts the label in column 30: "Nmsb  =" is 7, its number 10, the blanks 11. A value of
// another width needs its blanks changed to match, as with 14 + 7 or 3 + 18. The count must not be
// negative, since the cast would turn it into a huge length.
void line(std::string_view key, const std::string& value, int blanks, std::string_view label) {
    engine::write_line(" " + std::string(key) + value + std::string(static_cast<std::size_t>(blanks), ' ') + label40(label));
}

// A tag such as "<SECTION=CTRL>" has 14 characters, so with 14 blanks the text starts in column
// 30, in line with the labels below it. A tag of another length would shift it.
void section_line(std::string_view tag, std::string_view text) {
    engine::write_line(" " + std::string(tag) + std::string(14, ' ') + std::string(text));
}

// Out lines: a text of up to 18 characters with its label, a longer one
// across the whole 80-character field and no label.
void text_line(std::string_view key, const std::string& text, int width, int blanks, std::string_view label,
               bool long_form) {
    // Only trailing blanks are cut, so leading ones still count towards the length. The test for
    // an all-blank text comes first because find_last_not_of needs a character to find; such a
    // text ends up empty and its setting gets no line at all.
    const std::string t = trimmed(text).empty() ? std::string() : text.substr(0, text.find_last_not_of(' ') + 1);
    if (t.empty()) return;
    // The length is taken from t, so trailing blanks do not push a text into the long form: 18
    // characters still get a label, 19 do not. The limit agrees with the width of 18 passed by the
    // long_form callers; a 9-character key, 18 columns and 1 blank just reach the label column.
    if (long_form && t.size() > 18) {
        engine::write_line(" " + std::string(key) + padded(text, 80));
        return;
    }
    line(key, padded(text, static_cast<std::size_t>(width)), blanks, label);
}

// These codes are the ones GET_HUBSCHEME returns. Here and in the tables below, a word has to fit
// the ten columns of word10.
const std::map<int, std::string_view> kScheme{{0, "LDA"},      {1, "LDA+C"},    {2, "LDA+U"},   {3, "IMA-DMFT"},
                                              {4, "RAT-DMFT"}, {5, "REA-DMFT"}, {6, "GUZ-DMFT"}};
const std::map<int, std::string_view> kHarm{{1, "cubic"}, {2, "spherical"}, {3, "spinor"}, {4, "relcub"}};
// Serves both the orbit count and the spin count, where 1 means one was read and 2 means both.
const std::map<int, std::string_view> kOneBoth{{1, "One"}, {2, "Both"}};
const std::map<int, std::string_view> kFormat{{1, "real"}, {2, "complex"}};
const std::map<int, std::string_view> kPlot{{0, "auto"}, {1, "plot"}};
const std::map<int, std::string_view> kGrid{{1, "Real"}, {2, "Imag"}};
const std::map<int, std::string_view> kDist{{0, "Linear"}, {1, "Log"}};
const std::map<int, std::string_view> kKfrm{{0, "Auto"}, {1, "Band"}, {2, "Keep"}};
const std::map<int, std::string_view> kHermit{{0, "None"}, {1, "True"}};
const std::map<int, std::string_view> kKsum{{0, "TTRs"}, {1, "Ksum"}};
const std::map<int, std::string_view> kOrder{{0, "None"}, {1, "Func"}, {2, "Imax"}};
// Shared by SigFun and DelFun, so a change of a word or code here shows in both lines.
const std::map<int, std::string_view> kFun{{0, "none"}, {1, "MatInv"}, {2, "CrfInv"}, {3, "EigenV"}};
const std::map<int, std::string_view> kSigint{{0, "none"}, {1, "Mom2"}, {2, "Mom4"}, {3, "Mom6"},
                                              {4, "MomN"}, {5, "Grid"}, {6, "Conj"}, {7, "Pade"}};
// The codes differ from those of the sigma table although many words are the same: 5 is "Grid" for
// sigma but "Mom5" here, where "Grid" is 8. The two tables cannot stand in for each other.
const std::map<int, std::string_view> kDelint{{0, "none"}, {1, "Mom1"}, {2, "Mom2"}, {3, "Mom3"}, {4, "Mom4"}, {5, "Mom5"},
                                              {6, "Mom6"}, {7, "MomN"}, {8, "Grid"}, {9, "Conj"}, {10, "Pade"}};
const std::map<int, std::string_view> kSigrat{{0, "SigmaW"}, {1, "RatInt"}};
const std::map<int, std::string_view> kDelrat{{0, "DeltaW"}, {1, "RatInt"}};
// The codes are sparse, which is why the tables are maps and not arrays: 22 gives "CrfHub1", while
// a number in a gap, such as 51, gives "?".
const std::map<int, std::string_view> kSolver{{0, "None"},     {11, "HarFock"}, {21, "SunHub1"}, {22, "CrfHub1"},
                                              {31, "SunIrat"}, {32, "CrfIrat"}, {41, "ReadSig"}, {61, "SunSbmf"},
                                              {62, "CrfSbmf"}, {71, "RatFile"}, {81, "QmcFile"}, {101, "Guz2009"},
                                              {102, "Guz_Sun"}, {111, "Mat_CPA"}};
const std::map<int, std::string_view> kFixsig{{0, "off"}, {1, "on"}};
const std::map<int, std::string_view> kSigmai{{0, "None"},    {11, "U(Nscf)"}, {12, "U(Nimp)"}, {21, "U(Ns-n)"},
                                              {22, "U(Is-I)"}, {31, "SigmaOO"}, {41, "SigmaIN"}};
const std::map<int, std::string_view> kImplev{{0, "None"}, {11, "CrfLev"}, {12, "SunLev"}, {21, "CrfVdc"},
                                              {22, "SunVdc"}, {30, "FixLev"}};
// The numbering is separate from that of the impurity levels: "FixLev" is 40 here but 30 there,
// and 30 here is "FixVdc".
const std::map<int, std::string_view> kDcount{{0, "None"},    {11, "U(Ns-a)"}, {12, "SunNscf"}, {13, "U(Is-a)"},
                                              {14, "U(ia-a)"}, {21, "U(Ns-N)"}, {22, "U(Na-N)"}, {23, "U(Is-I)"},
                                              {24, "U(Ia-I)"}, {30, "FixVdc"},  {40, "FixLev"},  {50, "Sigma0"},
                                              {51, "SigmaZ"},  {52, "Sigma0a"}, {53, "SigmaZa"}, {60, "SigmaI"}};
// Codes 1 to 4 carry the same words as the harmonics table; 5 and 6 exist only for the coordinate
// system of a shell.
const std::map<int, std::string_view> kSystem{{1, "cubic"}, {2, "spherical"}, {3, "spinor"},
                                              {4, "relcub"}, {5, "diagonal"}, {6, "custom"}};
const std::map<int, std::string_view> kIspl{{0, "auto"}, {1, "always"}, {2, "kickup"}};
const std::map<int, std::string_view> kImpinf{{0, "None"}, {1, "Auto"}, {2, "Save"}};

// Prints one run's list as two halves of 2l+1 numbers each. The list must hold at least 2(2l+1)
// entries, 6 for l = 1 and 10 for l = 2, because the indexing does not check it. Numbers take one
// column up to l = 1 and two above, each followed by a blank.
void kstates_line(const std::vector<int>& list, int l) {
    std::string text = " kStates(:)=";
    const int d = 2 * l + 1;
    const int width = l <= 1 ? 1 : 2;
    for (int half = 0; half < 2; ++half) {
        // Three blanks set the second half apart, so for l = 1 entries 0 to 2 and 3 to 5 appear as
        // two groups. With l = 0 each half is a single number and no gap is added.
        if (half == 1) text += std::string(l == 0 ? 0 : 3, ' ');
        for (int i = 0; i < d; ++i)
            text += format_I(list[static_cast<std::size_t>(half * d + i)], width) + " ";
    }
    // For l = 0 the text has 12 characters of key and 4 of numbers; 13 blanks bring it to 29, so
    // the label starts in column 30.
    if (l == 0) text += std::string(13, ' ') + label40("! states pointer in each run");
    // For l = 1 the key, two groups of 6 and the gap of 3 already make 27 characters, so one blank
    // is enough. From l = 2 on the numbers run past the label column (45 characters for l = 2) and
    // the line goes out without a label.
    if (l == 1) text += " " + label40("! states pointer in each run");
    engine::write_line(text);
}

}  // namespace

// Works from const references and changes no setting, so it has to run after the readers have
// filled the state. The CTRL, MESH, ITER and GLOC sections come once each, then one CORR section
// per correlated shell; without such shells the output ends after GLOC.
void HUB_ECHOHUB(const HubRunInputs& in, const HubState& st) {
    // A status of zero or below leaves the run output untouched, headings included.
    if (in.hubfile_status <= 0) return;
    const auto& c = st.ctrl;
    const auto& m = st.mesh;
    engine::write_line("");
    engine::write_line(" <<<--- HUBFILE READ --->>>");
    engine::write_line("");
    engine::write_line(" <FILE=HUBFILE,INPUT=MODERN>");
    engine::write_line(std::string(52, '*'));
    section_line("<SECTION=CTRL>", "! CONTROL PARAMETERS:");
    line("Scheme=", word_from(kScheme, c.scheme), 11, "! LDA+U/C/IMA/RAT/REA/MAS");
    line("Yharm =", word_from(kHarm, c.yharm), 11, "! Cubic/Spherical harmonics (output)");
    // The orbit and spin counts come from the run inputs, not from the state the readers fill,
    // unlike the other lines of this section.
    line("Rorbs =", word_from(kOneBoth, in.norbs), 11, "! One/Both orbits to read");
    line("Rspin =", word_from(kOneBoth, in.nspin), 11, "! One/Both spins  to read");
    line("Format=", word_from(kFormat, c.format), 11, "! Real/Complex input/output");
    line("SigmaF=", word_from(kPlot, c.sigmaf), 11, "! Plottable self-energy format");
    line("DeltaF=", word_from(kPlot, c.deltaf), 11, "! Plottable hybridization format");
    line("Ncrl  =", format_I(c.ncrl, 3), 18, "! # of correlated states");

    section_line("<SECTION=MESH>", "! MESH SETTINGS:");
    line("Nmsb  =", format_I(m.nmsb, 10), 11, "! # of Matsubara frequencies");
    line("Obnd  =", format_E(m.obnd, 14, 7), 7, "! Effective bandwidth for the grid");
    line("Nmsl  =", format_I(m.nmsl, 10), 11, "! # of linear Matsubara frequencies");
    line("Nomg  =", format_I(m.nomg, 10), 11, "! # of frequency points on the real axis");
    line("Wmin  =", format_E(m.wmin, 14, 7), 7, "! Leftmost real axis frequency");
    line("Wmax  =", format_E(m.wmax, 14, 7), 7, "! Ritemost real axis frequency");
    line("Kgrd  =", word_from(kGrid, m.grid, true), 11, "! Current grid: Real/Imag");
    line("Dist  =", word_from(kDist, m.dist, true), 11, "! Frequency Distribution: Linear/Log");
    line("Chem=", format_E(m.chem, 14, 7), 7, "! Fermi energy (Ry)");
    line("Kfrm=", word_from(kKfrm, m.kfrm, true), 11, "! Fermi search options");
    line("Fill=", format_E(m.fill, 14, 7), 7, "! # of particles for Ef");

    const auto& it = st.iter;
    section_line("<SECTION=ITER>", "! DMFT LOOP SETTINGS:");
    line("Ndit  =", format_I(it.ndit, 10), 11, "! # of DMFT iterations");
    // The word is part of the key and the value is empty. The blank after "no" makes both texts 11
    // characters long, so 17 blanks put the label in the same column for either.
    line(it.broy ? "Broy  = yes" : "Broy  = no ", "", 17, "! Use Broyden mixing for DMFT loop");
    // Any other value drops the line altogether, in contrast to the table lookups, which would
    // print "?".
    if (it.mixfun == 1 || it.mixfun == 2)
        line(it.mixfun == 1 ? "MixFun= Delta" : "MixFun= Sigma", "", 15, "! Mix Delta(w)/Sigma(w) in DMFT loop");
    line("Mixing=", format_E(it.mixing, 14, 7), 7, "! Mixing parameter in DMFT loop");
    line("Admix1=", format_E(it.admix1, 14, 7), 7, "! Mixing parameter to start DMFT");
    line("EpsVUR=", format_E(it.epsdmf, 14, 7), 7, "! Accuracy");

    const auto& g = st.gloc;
    section_line("<SECTION=GLOC>", "! GREEN FUNCTIONS K SUMS");
    line("Hermit=", word_from(kHermit, g.hermit, true), 11, "! Use Hermitianness of Hamiltonian");
    line("KeySum=", word_from(kKsum, g.keysum, true), 11, "! K-sums for Green function ttrs/sums");
    line("DamSig=", format_E(g.damsig, 14, 7), 7, "! Damping in pole expansion for Sigma(w)");
    line("DamGrf=", format_E(g.damgrf, 14, 7), 7, "! Damping in Green function k-sum");
    line("BndLow=", format_E(g.bndlow, 14, 7), 7, "! Lower threshold for projectors");
    line("BndTop=", format_E(g.bndtop, 14, 7), 7, "! Upper threshold for projectors");
    line("NumLow=", format_I(g.numlow, 6), 15, "! Lower band number for projectors");
    line("NumTop=", format_I(g.numtop, 6), 15, "! Upper band number for projectors");
    line("Korder=", word_from(kOrder, g.korder, true), 11, "! Ordering scheme: func/imax");
    line("Norder=", format_I(g.norder, 10), 11, "! # of nearest bands to consider");
    line("OrdBnd=", format_I(g.ordbnd, 10), 11, "! # of correlated bands");
    line("OrdEps=", format_E(g.ordeps, 14, 7), 7, "! Ordering accuracy");
    line("OrdSig=", format_E(g.ordsig, 14, 7), 7, "! Max.imaginary self-energy");

    const auto& r = st.corr;
    // The l and atom of the shell are the index pair for all the settings read below.
    for (const auto& sh : correlated_shells(in, r)) {
        const int l = sh.l, a = sh.atom;
        section_line("<SECTION=CORR>", "! CORRELATED STATES:");
        line("cState  =", padded(shell_label(in, sh, c.yharm), 15), 4, "! Correlated state pointer");
        for (const char* side : {"Out", "Inp"}) {
            const std::string s(side);
            text_line(s + "Sys  =", r.outsys_text(l, a), 10, 9, "! global/local coordinate system", false);
            text_line(s + "Axis =", r.outaxis_text(l, a), 18, 1, "! rotational axis", true);
            text_line(s + "Angle=", r.outangle_text(l, a), 18, 1, "! rotational angle", true);
            text_line(s + "Inv  =", r.outinv_text(l, a), 10, 9, "! apply inversion after rotation", false);
            text_line(s + "Spn  =", r.outspn_text(l, a), 10, 9, "! spinor rotations to local system", false);
        }
        // A shell of given l has l + 1 integrals, named by even numbers: l = 2 prints F0, F2 and
        // F4. If fewer are stored, the remaining ones are printed as zero instead of being read
        // past the end.
        const auto& fk = r.slater(l, a);
        for (int k = 0; k <= l; ++k)
            line("F" + std::to_string(2 * k) + " =",
                 format_E(static_cast<std::size_t>(k) < fk.size() ? fk[static_cast<std::size_t>(k)] : 0.0, 14, 7), 10,
                 "! Slater integrals");
        line("SigFun =", word_from(kFun, r.sigfun(l, a)), 10, "! Sigma Calculation Scheme");
        line("DelFun =", word_from(kFun, r.delfun(l, a)), 10, "! Delta Calculation Scheme");
        line("SigInt =", word_from(kSigint, r.sigint(l, a)), 10, "! Sigma interpolation method");
        line("DelInt =", word_from(kDelint, r.delint(l, a)), 10, "! Delta interpolation method");
        line("SigRat =", word_from(kSigrat, r.sigrat(l, a)), 10, "! Sigma representation: SigmaW/RatInt");
        line("DelRat =", word_from(kDelrat, r.delrat(l, a)), 10, "! Delta representation: DeltaW/RatInt");
        line("Solver =", word_from(kSolver, r.solver(l, a)), 10, "! impurity solver choice");
        line("FixSig =", word_from(kFixsig, r.fixsig(l, a)), 10, "! Fix self-energy [on/off]");
        line("SigmaI =", word_from(kSigmai, r.sigmai(l, a)), 10, "! Sigma(oo) choice");
        line("ImpLev =", word_from(kImplev, r.implev(l, a)), 10, "! impurity level choice");
        line("Dcount =", word_from(kDcount, r.dcount(l, a)), 10, "! double counting choice");
        line("Aconst =", format_E(r.aconst(l, a), 12, 5), 8, "! Constant in U(n-a) double counting");
        // The splitting key and the initial splitting each appear only when their own status text
        // is not blank, so one can be shown without the other.
        if (!trimmed(r.ispl_status(l, a)).empty())
            line("iSpl =", word_from(kIspl, r.ispl(l, a)), 12, "! splitting key: auto/always/kickup");
        if (!trimmed(r.split_status(l, a)).empty())
            line("Split =", format_E(r.split(l, a), 14, 7), 7, "! initial splitting");
        text_line("AxMag =", r.axmag_text(l, a), 18, 1, "! local magnetization axis", true);
        text_line("AxOld =", r.axmag_text(l, a), 18, 1, "! old   magnetization axis", true);
        line("CrdSys =", word_from(kSystem, r.crdsys(l, a)), 10, "! system cubic/spherical/spinor/relcub");
        line("ImpRun =", format_I(r.imprun(l, a), 10), 10, "! # of runs for impurity solver");
        // The state pointers are echoed for shells up to l = 3, with one line for each run stored
        // for the shell.
        if (l <= 3)
            for (const auto& run : r.kstates(l, a)) kstates_line(run, l);
        line("nPol  =", format_I(r.npol(l, a), 10), 11, "! # of poles for self-energy");
        line("nPld  =", format_I(r.npld(l, a), 10), 11, "! # of poles for hybridization");
        line("nCPA  =", format_I(r.ncpa(l, a), 10), 11, "! # of substitutes for correlated sites");
        line("ImpInf =", word_from(kImpinf, r.impinf(l, a)), 10, "! additional information");
        // Written directly because this tag has 17 characters, not 14; 11 blanks after it keep the
        // text in column 30.
        engine::write_line(" <Subsection=INFO>" + std::string(11, ' ') + "! ADDITION INFORMATION:");
        // The count decides between data and notice, but the loop then prints every stored line,
        // not just that many.
        if (r.ninfo(l, a) > 0) {
            for (const auto& info : r.impinfo(l, a)) {
                // Trailing blanks are dropped. A line of blanks only gives npos and is written as
                // blanks, so it keeps its place among the others.
                const auto last = info.find_last_not_of(' ');
                engine::write_line(" " + (last == std::string::npos ? std::string(" ") : info.substr(0, last + 1)));
            }
        } else {
            // Stands in for the data so that the subsection is not left empty.
            engine::write_line("!!! No data available.");
        }
    }
}

}  // namespace zivazo::hub
