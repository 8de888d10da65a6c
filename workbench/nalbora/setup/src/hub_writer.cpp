// HUBFILE: the correlation scheme, the DMFT settings, one CORR section per
// correlated state and the local-matrix sections kept from earlier runs.
#include "setup/engine_files.h"
#include "setup/hub_words.h"
#include "setup/orbital_label.h"
#include "setup/text_tools.h"

#include <cmath>

namespace nalbora::setup {
namespace {

namespace cf = cstate_field;

// Thrown from any depth of write_state and caught in WriteHubFile, which turns the text into the
// failure message. Nothing has been committed to the file by then.
struct Stop {
    std::string text;
};

// Indexed by the scheme number. The reader keeps the same order in lower case, so a new scheme has
// to go into both lists and into the range checks.
const char* const kSchemeWords[] = {"LDA", "LDA+C", "LDA+U", "IMA-DMFT", "RAT-DMFT", "REA-DMFT", "QUP-DMFT"};

// Schemes 3 to 6 are the DMFT entries of kSchemeWords; only they get the DMFT, ITER and GLOC
// sections.
bool dmft_scheme(int scheme) { return scheme >= 3 && scheme <= 6; }

// An empty edit writes no line, and the reader makes an absent key empty again, so "not set"
// survives a round trip.
void edit_line(FileText& out, const char* key, const std::string& text) {
    if (!text.empty()) out.line(std::string(" ") + key + " = " + text);
}

// Writes a word only when exactly one button is on. With both or neither on the key is left out,
// and reading it back clears both.
void pair_line(FileText& out, const char* key, bool first, bool second, const char* w1, const char* w2) {
    if (first && !second) out.line(std::string(" ") + key + " = " + w1);
    if (!first && second) out.line(std::string(" ") + key + " = " + w2);
}

// A selection of -1, the reader's value for an absent word, falls outside the range and writes
// nothing.
void combo_line(FileText& out, const char* key, int sel, std::initializer_list<const char*> words) {
    if (sel >= 0 && sel < static_cast<int>(words.size())) out.line(std::string(" ") + key + " = " + *(words.begin() + sel));
}

// Writes the edits as they stand, without checking that they are numbers. The word order in the
// pair and combo calls must match read_dmft_pages, which turns the words back into flags and
// indexes.
void write_dmft(FileText& out, const DmftPages& d) {
    out.line("<SECTION=DMFT>");
    edit_line(out, "Temp", d.temp);
    edit_line(out, "Obnd", d.obnd);
    edit_line(out, "nMsb", d.nmsb);
    edit_line(out, "nMsl", d.nmsl);
    edit_line(out, "Wmin", d.wmin);
    edit_line(out, "Wmax", d.wmax);
    edit_line(out, "nOmg", d.nomg);
    pair_line(out, "Grid", d.grid_imag, d.grid_real, "Imag", "Real");
    edit_line(out, "Chem", d.chem);
    combo_line(out, "kFrm", d.kfrm, {"Keep", "Find", "Band"});
    edit_line(out, "Fill", d.fill);
    out.line("<SECTION=ITER>");
    edit_line(out, "nDit", d.ndit);
    // The engine reads the DMFT convergence under "epsdmf".
    edit_line(out, "EpsDmf", d.epsdmf);
    edit_line(out, "Mixing", d.mixing);
    pair_line(out, "Broy", d.broyden, d.linear, "yes", "no");
    pair_line(out, "MixFun", d.hybridization, d.self_energy, "Delta", "Sigma");
    out.line("<SECTION=GLOC>");
    combo_line(out, "Hermit", d.hermit, {"True", "None"});
    combo_line(out, "KeySum", d.keysum, {"ttrs", "sums"});
    edit_line(out, "DamSig", d.damsig);
    edit_line(out, "DamGrf", d.damgrf);
    edit_line(out, "BndLow", d.bndlow);
    edit_line(out, "BndTop", d.bndtop);
    combo_line(out, "kOrder", d.korder, {"Func", "Imax"});
    edit_line(out, "nOrder", d.norder);
    edit_line(out, "OrdSig", d.ordsig);
    edit_line(out, "OrdEps", d.ordeps);
}

// Looks at the first letter only, in either case, so "n", "No" and "yes" all pass. The caller
// writes the full text.
bool inversion_word(const std::string& text) {
    // The empty test guards text[0], and the cast is needed because tolower is undefined for
    // negative char values.
    return !text.empty() && (std::tolower(static_cast<unsigned char>(text[0])) == 'n' ||
                             std::tolower(static_cast<unsigned char>(text[0])) == 'y');
}

// Combines two fields into one word: "SU(N) Hartree Fock" with "nimp" gives "U(Is-I)". The two
// choices that need no occupation are answered first; the others without a known occupation give
// empty, and the SigmaI line is left out.
std::string sigma_word(const std::string& sigmai, const std::string& occ) {
    if (sigmai == "From Impurity Solver") return "SigmaOO";
    if (sigmai == "External (Read Sigma)") return "SigmaIN";
    if (occ != "nscf" && occ != "nimp") return {};
    const bool scf = occ == "nscf";
    if (sigmai == "Matrix Hartree Fock") return scf ? "MatNscf" : "MatNimp";
    if (sigmai == "SU(N) Hartree Fock") return scf ? "U(Ns-n)" : "U(Is-I)";
    return {};
}

// Choices independent of the occupation are tried first. For the formulas the occupation selects
// the table, as the same editor text has two file words: "U*(Na-n)" is "U(Na-n)" under "nscf" and
// "U(Ia-I)" under "nimp".
std::string dcount_word(const std::string& dc, const std::string& occ) {
    static const WordMap fixed = {{"None", "None"},
                                  {"After impurity levels", "FixLev"},
                                  {"External (Read Vdc)", "FixVdc"},
                                  {"Sigma(oo)", "SigmaI"},
                                  {"Sigma(0)", "Sigma0"}};
    static const WordMap scf = {
        {"U*(Ns-1/2)", "U(Ns-a)"}, {"U*(Na-1/2)", "U(Na-a)"}, {"U*(Ns-n)", "U(Ns-n)"}, {"U*(Na-n)", "U(Na-n)"}};
    static const WordMap imp = {
        {"U*(Ns-1/2)", "U(Is-a)"}, {"U*(Na-1/2)", "U(Ia-a)"}, {"U*(Ns-n)", "U(Is-I)"}, {"U*(Na-n)", "U(Ia-I)"}};
    if (auto w = file_word(fixed, dc); !w.empty()) return w;
    if (occ == "nscf") return file_word(scf, dc);
    if (occ == "nimp") return file_word(imp, dc);
    return {};
}

// Writes one CORR section and throws Stop at the first field that cannot be used. The harmonics
// argument is the zero-based index, unlike the number read_state receives.
void write_state(FileText& out, const SetupModel& s, int j, int harmonics, int scheme) {
    const ItemEditor& e = s.correlations.states.editor(j);
    const auto f = [&](int k) -> const std::string& { return e.fields.at(static_cast<std::size_t>(k)); };
    std::array<std::string, 7> col;
    // The column number is the field number, except that column 1 comes from the label; slot 0
    // stays empty.
    col[1] = blank_free(e.label);
    for (int c = 2; c <= 6; ++c) col[static_cast<std::size_t>(c)] = blank_free(f(c));

    out.line("<SECTION=CORR>");
    const auto label = parse_orbital_label(col[1], harmonics + 1);
    if (!label) throw Stop{"Orbital syntax error detected."};
    out.line(" cState = " + col[1]);
    // The input system is local only when axis, angle and inversion are all filled. If one is
    // empty, the other two are ignored and the system is written as global.
    if (!col[2].empty() && !col[3].empty() && !col[4].empty()) {
        out.line(" InpSys = local");
        // The axis has to evaluate to three values, the angle further down to one.
        if (!evaluates(col[2], 3)) throw Stop{"Input axis not set."};
        out.line(" InpAxis = " + col[2]);
        if (!evaluates(col[3], 1)) throw Stop{"Input angle not set."};
        out.line(" InpAngle = " + col[3]);
        if (!inversion_word(col[4])) throw Stop{"Input inversion not set."};
        out.line(" InpInv = " + col[4]);
    } else {
        out.line(" InpSys = global");
    }
    if (!col[5].empty()) {
        const auto items = split_at(col[5], ',');
        // A local output system is a single list of axis, angle and inversion, for example
        // "0,0,1,45,n". An empty field writes no OutSys line, and anything that is neither five
        // items nor "global" stops the writing.
        if (items.size() == 5) {
            out.line(" OutSys = local");
            const std::string axis = items[0] + "," + items[1] + "," + items[2];
            if (!evaluates(axis, 3)) throw Stop{"Output axis not set."};
            out.line(" OutAxis = " + axis);
            if (!evaluates(items[3], 1)) throw Stop{"Output angle not set."};
            out.line(" OutAngle = " + items[3]);
            if (!inversion_word(items[4])) throw Stop{"Output inversion not set."};
            out.line(" OutInv = " + items[4]);
        } else if (lower(col[5]) == "global") {
            out.line(" OutSys = global");
        } else {
            throw Stop{"Output system not set."};
        }
    }
    std::vector<std::string> slater;
    // Empty pieces are dropped before counting, so a trailing comma does no harm, but "4.0,,0.5"
    // counts as two values.
    for (auto& v : split_at(col[6], ','))
        if (!v.empty()) slater.push_back(v);
    // A correlated scheme needs exactly l + 1 integrals, so three for a d state. Plain LDA, scheme
    // 0, skips the check.
    if (scheme != 0 && static_cast<int>(slater.size()) != label->l + 1)
        throw Stop{"Slater integrals in Hubabrd data not set."};
    // Makes the indexes 0 to 3 valid whatever the list held, which matters for scheme 0 where the
    // count was not checked. Added entries are empty strings.
    slater.resize(4);
    out.line(" F0 = " + slater[0]);
    if (label->l >= 1) out.line(" F2 = " + slater[1]);
    if (label->l >= 2) out.line(" F4 = " + slater[2]);
    if (label->l == 3) out.line(" F6 = " + slater[3]);

    // Drops the key when the lookup gave no file word, so an unknown editor text leaves no line
    // behind.
    const auto word_line = [&](const char* key, const std::string& word) {
        if (!word.empty()) out.line(std::string(" ") + key + " = " + word);
    };
    word_line("Solver", file_word(kSolverWords, f(cf::solver)));
    if (f(cf::fixsig) == "freeze") out.line(" FixSig = On");
    // SigmaI and Dcount share the one occupation field, so a change of it alters both words.
    word_line("SigmaI", sigma_word(f(cf::sigmai), f(cf::occupation)));
    word_line("Dcount", dcount_word(f(cf::dcount), f(cf::occupation)));
    word_line("Aconst", f(cf::aconst));
    word_line("ImpLev", file_word(kImpLevWords, f(cf::implev)));
    word_line("CrdSys", file_word(kCrdSysWords, f(cf::crdsys)));
    if (!f(cf::imprun).empty()) {
        out.line(" ImpRun = " + f(cf::imprun));
        const auto runs = parse_int(f(cf::imprun));
        const int per_run = 4 * label->l + 2;
        std::vector<std::string> values;
        // The list is flat, with all runs end to end, as read_state stores it.
        for (auto& v : split_at(blank_free(f(cf::kstates)), ','))
            if (!v.empty()) values.push_back(v);
        // The total must fit exactly: a p state has 6 values per run, so ImpRun = 2 needs 12.
        // ImpRun = 0 needs an empty list. The test of runs comes first because it guards the
        // dereference.
        if (!runs || *runs < 0 || static_cast<long>(values.size()) != static_cast<long>(per_run) * *runs)
            throw Stop{"Error in kStates(:) pointer"};
        for (int r = 0; r < *runs; ++r) {
            std::vector<std::string> ints;
            for (int k = 0; k < per_run; ++k) {
                // The values are read as reals and rounded, so "2.0" is accepted and written as 2;
                // lround takes halves away from zero, 1.5 to 2.
                const auto d = parse_real(values[static_cast<std::size_t>(r * per_run + k)]);
                if (!d) throw Stop{"Error in kStates(:) pointer"};
                ints.push_back(int_text(static_cast<int>(std::lround(*d))));
            }
            // One line per run, which is how read_state asks for them.
            out.line(" kStates(:) = " + join(ints, " "));
        }
    }
    if (f(cf::sigfun) == "Automatic") out.line(" SigFun = auto");
    word_line("SigInt", file_word(kSigIntWords, f(cf::sigint)));
    word_line("SigRat", file_word(kSigRatWords, f(cf::sigrat)));
    word_line("nPol", f(cf::npol));
    word_line("DelFun", file_word(kDelFunWords, f(cf::delfun)));
    word_line("DelInt", file_word(kDelIntWords, f(cf::delint)));
    word_line("DelRat", file_word(kDelRatWords, f(cf::delrat)));
    word_line("nPld", f(cf::npld));
    word_line("ImpInf", file_word(kImpInfWords, f(cf::impinf)));

    // Only these two solvers get an Info subsection, and each has its own file field and key.
    const bool ed = f(cf::solver) == "Exact Diagonalization";
    const bool qmc = f(cf::solver) == "Quantum Monte Carlo";
    if (ed || qmc) {
        // A name from the field wins. Otherwise one is built: set-up "NiO", label name "Ni", atom
        // 1 and l = 2 give "NiO_for_Ni_at_1_l_d".
        std::string name = ed ? f(cf::ratfile) : f(cf::qmcfile);
        if (name.empty()) {
            // Indexed by l, so the label must have l from 0 to 3.
            static const char* const letters[] = {"s", "p", "d", "f"};
            name = s.name + "_for_" + label->name + "_at_" + int_text(label->atom) + "_l_" +
                   letters[static_cast<std::size_t>(label->l)];
        }
        out.line("<SubSection=Info>");
        out.line(std::string(ed ? " RatFile = " : " QmcFile = ") + name);
    }
}

// Sections the writer produces itself; the window's copies of them are not
// appended again.
bool own_section(const std::string& header) {
    // The header must already be lower case. The closing bracket is not part of the patterns, so a
    // header with more text after the name matches as well.
    for (const char* own : {"<section=ctrl", "<section=dmft", "<section=iter", "<section=gloc", "<section=corr"})
        if (header.find(own) != std::string::npos) return true;
    return false;
}

// Copies whole sections, each header deciding for the lines up to the next one. A "<SubSection="
// line does not contain "<section=" and so stays with its section.
void append_window(FileText& out, const std::vector<std::string>& window) {
    // Starts as false, so lines ahead of the first section, such as the FILE header, are not
    // copied.
    bool keep = false;
    for (const std::string& line : window) {
        const std::string low = lower(line);
        if (low.find("<section=") != std::string::npos) keep = !own_section(low);
        if (keep) out.line(line);
    }
}

}  // namespace

// Collects the whole text in memory and commits it at the end, so a Stop returns a failure before
// commit is reached. Without an error the result is that of the commit.
FileResult WriteHubFile(const SetupModel& setup, const path& file, int task) {
    const CorrelationsBar& c = setup.correlations;
    FileText out;
    try {
        out.line("<FILE=HUBFILE,INPUT=MODERN>");
        out.line(std::string(59, '*'));
        out.line("<SECTION=CTRL>");
        // A scheme outside 0 to 6 is written as LDA; the clamped number, not the stored one, also
        // steers the DMFT sections and the Slater check.
        const int scheme = c.scheme >= 0 && c.scheme <= 6 ? c.scheme : 0;
        out.line(std::string(" Scheme = ") + kSchemeWords[scheme]);
        const int h = harmonics_index(c.harmonics);
        // An unknown caption writes the cubic harmonics.
        const int hi = h < 0 ? 0 : h;
        out.line(" IHarm = " + kHarmonicsWords[static_cast<std::size_t>(hi)]);
        // Task 2 writes the next basis for YHarm, wrapping from the last to the first: index 3
        // gives 0. For other tasks YHarm equals IHarm.
        out.line(" YHarm = " + kHarmonicsWords[static_cast<std::size_t>(task == 2 ? (hi + 1) % 4 : hi)]);
        out.line(" Format = Complex");
        // An override of -1 means none, and the spin setting of the atoms bar decides; the next
        // line does the same for the orbitals.
        const int spin = c.spin_override != -1 ? c.spin_override : setup.atoms_bar.spin_unrestricted ? 2 : 1;
        const int orbs = c.orbital_override != -1 ? c.orbital_override : setup.atoms_bar.ls_coupled ? 2 : 1;
        out.line(std::string(" rSpin = ") + (spin == 2 ? "Both" : "One"));
        out.line(std::string(" rOrbs = ") + (orbs == 2 ? "Both" : "One"));
        out.line(" nCrl = " + int_text(c.states.count()));
        if (dmft_scheme(scheme)) write_dmft(out, c.dmft);
        // nCrl above and this loop use the same count, which the reader relies on when it matches
        // CORR sections with nCrl.
        for (int j = 0; j < c.states.count(); ++j) write_state(out, setup, j, hi, scheme);
        append_window(out, c.window_lines);
    } catch (const Stop& stop) {
        return FileResult::failure({writer_error(stop.text)});
    }
    return out.commit(file);
}

}  // namespace nalbora::setup
