// INIFILE as the set-up writes it: HEAD, CTRL, EXCH, ITER, MAIN, one SORT
// section per sort, FFTS.
#include "setup/engine_files.h"
#include "setup/number_fields.h"
#include "setup/text_tools.h"

#include <algorithm>

namespace nalbora::setup {
namespace {

namespace af = atom_field;

// Thrown by the helpers and by write_body to abandon the file at the first setting that cannot be
// written; WriteIniFile catches it and turns text into the failure message.
struct Stop {
    std::string text;
};

const std::string& field(const ItemEditor& e, int k) { return e.fields.at(static_cast<std::size_t>(k)); }

void write_if(FileText& out, bool condition, const std::string& line) {
    if (condition) out.line(line);
}

// Writes " key = text" when the blank-free text passes `test`.
template <class Test>
void key_line(FileText& out, const std::string& key, const std::string& text, Test test) {
    // The test sees the text after its blanks are gone. A text that fails it is left out without a
    // message, unlike checked_line, which stops the write.
    const std::string v = blank_free(text);
    if (!v.empty() && test(v)) out.line(" " + key + " = " + v);
}

// Writes " key = text" for a field that is set; a text that does not fit
// its field stops the write with the field's message, so that the engine
// never gets a value it refuses and the user's value is never dropped.
void checked_line(FileText& out, const std::string& key, const std::string& text, const NumberRule& rule,
                  bool keep_blanks = false) {
    // The rule judges the text as it was entered; blanks are taken out afterwards, for the output.
    if (const std::string problem = NumberProblem(rule, text); !problem.empty()) throw Stop{problem};
    // Mesh and grid entries pass keep_blanks because blanks separate their numbers: "12 12 8"
    // without them would be written as "12128".
    const std::string v = keep_blanks ? trim(text) : blank_free(text);
    if (!v.empty()) out.line(" " + key + " = " + v);
}

bool first_reads(const std::string& text) {
    const auto words = split_words(text);
    return !words.empty() && is_real(words.front());
}

// Takes all settings of a sort from the first atom that carries its number. With sorts {1, 2, 1},
// sort 1 is written from atom 0 and the fields of atom 2 are not looked at. The position in sorts
// doubles as the atom index, and sort must occur in the list; write_body checks both before the
// call.
void write_sort(FileText& out, const SetupModel& s, int sort, const std::vector<int>& sorts, bool sphere_query) {
    const auto it = std::find(sorts.begin(), sorts.end(), sort);
    const ItemEditor& a = s.atoms.editor(static_cast<int>(it - sorts.begin()));
    out.line("<SECTION=SORT>");
    out.line(" Name = " + a.label);
    if (!is_real(blank_free(field(a, af::charge)))) throw Stop{"Charge not set."};
    out.line(" Znuc = " + field(a, af::charge));
    // In query mode a question mark replaces the radius, even if the atom has one entered.
    if (sphere_query)
        out.line(" Smts = ?");
    else
        key_line(out, "Smts", field(a, af::sphere), is_real);
    const std::string options = blank_free(field(a, af::options));
    write_if(out, !options.empty(), options);

    // Writes the key when the field matches a word of the map exactly; other words, and an empty
    // field, write nothing. The second half of a pair is what goes to the file, so "froz" under
    // Icor comes out as "frozen".
    const auto choice = [&](const std::string& key, int f, std::initializer_list<std::pair<const char*, const char*>> map) {
        const std::string v = blank_free(field(a, f));
        for (const auto& [word, written] : map)
            if (v == word) out.line(" " + key + " = " + written);
    };
    choice("Lrtv", af::scalar_rel, {{"none", "none"}, {"semi", "semi"}});
    choice("Lsco", af::lsco, {{"none", "none"}, {"lsco", "lsco"}});
    choice("Icor", af::dirac, {{"froz", "frozen"}, {"soft", "soft"}});

    // Each of these flags holds "0" when the user has switched the default off. Any other text, an
    // empty one included, counts as default, and the group's own values stay out of the file.
    const bool mag = field(a, af::mag_default) == "0";
    const bool ext = field(a, af::ext_default) == "0";
    const bool val = field(a, af::val_default) == "0";
    const bool sem = field(a, af::sem_default) == "0";
    const bool core = field(a, af::core_default) == "0";
    if (mag) {
        key_line(out, "Split", field(a, af::split), is_real);
        key_line(out, "AxMag(:)", field(a, af::axmag), first_reads);
        choice("Ispl", af::ispl, {{"none", "none"}, {"always", "always"}, {"kickup", "kickup"}});
    }
    if (ext) {
        key_line(out, "Bext", field(a, af::bext), is_real);
        key_line(out, "AxExt(:)", field(a, af::axext), first_reads);
    }
    if (val) {
        key_line(out, "ZVal", field(a, af::zval), is_real);
        key_line(out, "LmaxB", field(a, af::lmaxb), is_integer);
        key_line(out, "LmaxV", field(a, af::lmaxv), is_integer);
    }
    if (sem) key_line(out, "ZSem", field(a, af::zsem), is_real);
    if (core) key_line(out, "ZCor", field(a, af::zcor), is_real);

    // val, sem and core are tested again here because the plain keys of the sort must all precede
    // the first subsection line; a key written after it would fall inside that subsection.
    if (val) {
        out.line("<SubSection=LMTO>");
        out.line("!!!!!!  s p d f");
        // These lists go out without a number test; an empty one leaves out its key.
        const auto list = [&](const char* key, int f, bool squeeze) {
            const std::string v = squeeze ? blank_free(field(a, f)) : field(a, f);
            if (!v.empty()) out.line(std::string(" ") + key + "= " + v);
        };
        list("Mqn(:)", af::mqn, false);
        list("Bas(:)", af::bas, false);
        list("Mnu(:)", af::mnu, false);
        list("Enu(:)", af::enu, true);
        list("Dnu(:)", af::dnu, true);
    }
    if (sem) {
        out.line("<SubSection=SEMI>");
        // The list starts with a count, followed by pairs. For "2 0 -1.5 1 -0.8" the loop writes
        // lSem = 0 with eSem = -1.5 from words 1 and 2, then lSem = 1 with eSem = -0.8 from words
        // 3 and 4.
        const auto words = split_words(field(a, af::semi_list));
        if (!words.empty()) {
            out.line(" nSem = " + words[0]);
            // A count that does not parse, or is negative, becomes 0, so no pairs follow the nSem
            // line.
            const int n = std::max(parse_int(words[0]).value_or(0), 0);
            // A count beyond the pairs the list holds writes the pairs there are.
            for (int j = 0; j < n && 2 + 2 * j < static_cast<int>(words.size()); ++j)
                out.line(" lSem = " + words[static_cast<std::size_t>(1 + 2 * j)] + ";" + " eSem = " +
                         words[static_cast<std::size_t>(2 + 2 * j)]);
        }
    }
    if (core) {
        out.line("<SubSection=CONF>");
        const auto words = split_words(field(a, af::core_list));
        const int n = words.empty() ? 0 : std::max(parse_int(words[0]).value_or(0), 0);
        if (n >= 1) {
            out.line("!Orbital   n  l  j    # el.  Levels(Ry)");
            // After the count come groups of six words, one group per orbital: j = 0 reads words 1
            // to 6, j = 1 reads words 7 to 12. The second condition ends the loop at an incomplete
            // group, whatever the count says.
            for (int j = 0; j < n && 6 + 6 * j < static_cast<int>(words.size()); ++j) {
                const auto w = [&](int k) { return blank_free(words[static_cast<std::size_t>(k + 6 * j)]); };
                out.line("  " + w(1) + "    " + w(2) + "  " + w(3) + "  " + w(4) + "  " + w(5) + "     " + w(6));
            }
        }
    }
}

void write_body(FileText& out, const SetupModel& s, bool trace, bool sphere_query) {
    const MethodPages& m = s.methods;
    out.line(trace ? "<FILE=INIFILE,INPUT=MODERN,TRACE=TRUE>" : "<FILE=INIFILE,INPUT=MODERN,TRACE=FALSE>");
    out.line(std::string(59, '*'));
    out.line("<SECTION=HEAD>");
    const std::string title = blank_free(s.general_title);
    out.line(" Title = " + (title.empty() ? s.name : title));
    out.line("<SECTION=CTRL>");
    out.line(m.screened ? " LMTO = Screened" : " LMTO = Bare");
    // offset is the value of sel that stands for the first word. RadPot has offset 1, so radpot 2
    // gives "RelaxP", while 0 gives index -1 and leaves the key out, as does a value past the last
    // word.
    const auto pick = [&](int sel, std::initializer_list<const char*> words, const char* key, int offset) {
        const int i = sel - offset;
        if (i >= 0 && i < static_cast<int>(words.size()))
            out.line(std::string(" ") + key + " = " + *(words.begin() + i));
    };
    pick(m.method, {"FTB", "ASA", "PLW"}, "Method", 0);
    pick(m.radpot, {"Relax", "RelaxP", "Froze"}, "RadPot", 1);
    pick(m.lgroup, {"Find", "Unit"}, "LGroup", 1);
    pick(s.tasks.forces, {"None", "Fast", "Full"}, "FrcPul", 1);
    out.line("<SECTION=EXCH>");
    pick(m.lda, {"none", "Barth", "Gunn", "Moruzzi", "Vosko", "Perdew", "Gaspar"}, "LDA", 0);
    pick(m.gga, {"none", "91", "96"}, "GGA", 0);
    out.line("<SECTION=ITER>");
    namespace rules = number_rules;
    checked_line(out, "Niter1", m.niter1, rules::iterations());
    checked_line(out, "EpsTot", m.epstot, rules::eps_total());
    checked_line(out, "EpsRho", m.epsrho, rules::eps_density());
    checked_line(out, "EpsMag", m.epsmag, rules::eps_magnetisation());
    // Linear mixing wins if both flags are set; with neither set there is no LBroy line.
    if (m.linear_mixing)
        out.line("LBroy = -1");
    else if (m.broyden_mixing)
        checked_line(out, "LBroy", m.lbroy, rules::broyden_l());
    checked_line(out, "IBroy", m.ibroy, rules::broyden_start());
    checked_line(out, "NBroy", m.nbroy, rules::broyden_update());
    checked_line(out, "AdmixB", m.admixb, rules::mixing_low_l());
    checked_line(out, "AdmixH", m.admixh, rules::mixing_high_l());
    checked_line(out, "Admix1", m.admix1, rules::density_mixing());
    checked_line(out, "Adspin", m.adspin, rules::magnetisation_mixing());

    out.line("<SECTION=MAIN>");
    const int n = s.atoms.count();
    out.line(" nAtom = " + int_text(n));
    // Filled in atom order, one entry per atom, which is what lets write_sort turn a position into
    // an atom index.
    std::vector<int> sorts;
    for (int i = 0; i < n; ++i) {
        const auto v = parse_int(s.atoms.editor(i).fields[af::sort]);
        if (!v) throw Stop{"Sorts not set."};
        sorts.push_back(*v);
    }
    // Dereferencing the maximum needs at least one atom; WriteIniFile turns away an empty model
    // before it gets here.
    const int S = *std::max_element(sorts.begin(), sorts.end());
    if (S < 1 || S > n) throw Stop{"Sorts not set."};
    // Every sort needs an atom to take its settings from.
    for (int k = 1; k <= S; ++k)
        if (std::find(sorts.begin(), sorts.end(), k) == sorts.end()) throw Stop{"Sorts not set."};
    // Catches a zero or negative sort beside valid ones: {0, 1, 2} has maximum 2 and holds both 1
    // and 2, so it passes the checks above.
    if (*std::min_element(sorts.begin(), sorts.end()) < 1) throw Stop{"Sorts not set."};
    out.line(" nSort = " + int_text(S));
    write_if(out, s.atoms_bar.spin_unrestricted, " nSpin = 2");
    write_if(out, s.atoms_bar.ls_coupled, " nOrbs = 2");
    std::string is = " iS(:) =";
    for (int i = 0; i < n; ++i) is += " " + s.atoms.editor(i).fields[af::sort];
    out.line(is);
    const std::string par0 = blank_free(s.atoms_bar.lattice_a);
    // checked_line leaves out an empty value, so a missing lattice parameter has to be caught
    // here.
    if (!is_real(par0)) throw Stop{"Lattice Parameter not set."};
    checked_line(out, "Par0", par0, number_rules::lattice_parameter());
    key_line(out, "VV0", s.tasks.vv0, is_real);
    checked_line(out, "nKap", m.nkap, number_rules::kappa_count());
    const int nkap = parse_int(blank_free(m.nkap)).value_or(0);
    // With the defaults switched off, each kappa up to nKap, three at most, must be filled in. For
    // nKap = 2 and entries "-0.1" and "-1" the line reads " Ek(:) = -0.1,-1".
    if (!m.default_kappas && nkap >= 1) {
        if (blank_free(m.ekap[0]).empty() || (nkap >= 2 && blank_free(m.ekap[1]).empty()) ||
            (nkap >= 3 && blank_free(m.ekap[2]).empty()))
            throw Stop{"Kappas not set."};
        std::string ek = " Ek(:) = " + blank_free(m.ekap[0]);
        for (int k = 1; k < std::min(nkap, 3); ++k) ek += "," + blank_free(m.ekap[static_cast<std::size_t>(k)]);
        out.line(ek);
    }
    // Rcls is mandatory just for the screened form of method 0, written above as "FTB"; otherwise
    // an empty entry may be left out by checked_line.
    if (m.screened && m.method == 0 && !is_real(blank_free(m.rcls)))
        throw Stop{"Localization Sphere for TB calculations not set."};
    checked_line(out, "Rcls", m.rcls, number_rules::cluster_size());
    for (int k = 1; k <= S; ++k) write_sort(out, s, k, sorts, sphere_query);

    out.line("<SECTION=FFTS>");
    const std::string temp = blank_free(s.atoms_bar.temperature);
    if (!temp.empty()) {
        // The temperature is written from the parsed number, not from the user's text. An empty
        // entry skips the key; one that does not parse stops the write.
        const auto v = parse_real(temp);
        if (!v) throw Stop{"Error in temperature."};
        out.line(" Temp = " + real_text(*v));
    }
    if (!m.auto_ndiv) checked_line(out, "nDiv(:)", m.ndiv, number_rules::valence_mesh(), true);
    if (!m.auto_ndic) checked_line(out, "nDic(:)", m.ndic, number_rules::semicore_mesh(), true);
    write_if(out, m.tetrahedra, " BZint = ttrs");
    // The tetrahedra flag takes precedence, so the file never gets two BZint lines.
    if (m.gaussian && !m.tetrahedra) {
        out.line(" BZint = gaus");
        checked_line(out, "GausBr", m.gausbr, number_rules::broadening());
    }
    // Method 2 is "PLW" in the Method list above; the keys in this block are written for no other
    // method.
    if (m.method == 2) {
        if (!m.auto_fft) checked_line(out, "nFFT(:)", m.nfft, number_rules::fft_grid(), true);
        if (m.accelerate_fft) {
            out.line(" KeyT = on");
            checked_line(out, "BZM", m.bzm, number_rules::bz_factor());
        } else {
            out.line(" KeyT = off");
        }
        checked_line(out, "EpsR", m.epsr, number_rules::eps_direct());
        checked_line(out, "EpsG", m.epsg, number_rules::eps_reciprocal());
    }
}

}  // namespace

FileResult WriteIniFile(const SetupModel& setup, const path& file, bool trace, bool sphere_query) {
    // This check must come before write_body, which takes the maximum over the atoms' sorts.
    if (setup.atoms.count() == 0) return FileResult::failure({writer_error("Atoms not Set!")});
    FileText out;
    try {
        write_body(out, setup, trace, sphere_query);
    } catch (const Stop& stop) {
        return FileResult::failure({writer_error(stop.text)});
    }
    // Reached only once the whole body has been built, so a Stop on any setting returns before
    // commit is called.
    return out.commit(file);
}

}  // namespace nalbora::setup
