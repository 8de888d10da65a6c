// HUBFILE back into the correlations bar, the DMFT pages, the correlated
// states and the correlations window.
#include "setup/engine_files.h"
#include "setup/hub_words.h"
#include "setup/key_lines.h"
#include "setup/orbital_label.h"
#include "setup/text_tools.h"

namespace nalbora::setup {
namespace {

namespace cf = cstate_field;

// Binds the key lines to one section, so the accessors below need only a key. Each of them goes
// through KeyLines::take, and an absent key and a value that does not parse come out alike from
// real, integer, pair and combo; only word and text tell the caller that the key was missing.
struct Values {
    KeyLines& k;
    Section s;
    // The value loses its blanks and its capitals, so callers compare it with lower-case literals;
    // a literal with a capital letter would not match.
    std::optional<std::string> word(const char* key) {
        auto v = k.take(s, key);
        if (v) *v = lower(blank_free(*v));
        return v;
    }
    std::optional<std::string> text(const char* key) {
        auto v = k.take(s, key);
        if (v) *v = blank_free(*v);
        return v;
    }
    // The number is parsed and printed again by real_text, so the field gets a uniform spelling
    // and not the text of the file. Absent or unreadable gives empty, which edit_line in the
    // writer turns back into no line.
    std::string real(const char* key) {
        const auto v = k.take(s, key);
        const auto d = v ? parse_real(*v) : std::nullopt;
        return d ? real_text(*d) : std::string{};
    }
    std::string integer(const char* key) {
        const auto v = k.take(s, key);
        const auto i = v ? parse_int(*v) : std::nullopt;
        return i ? int_text(*i) : std::string{};
    }
    // Both flags are cleared first, so an absent key or a third word leaves neither set. With
    // "grid = Real" the call for the grid gives first = false and second = true.
    void pair(const char* key, const char* w1, const char* w2, bool& first, bool& second) {
        first = second = false;
        if (const auto w = word(key)) {
            first = *w == w1;
            second = *w == w2;
        }
    }
    // Returns the position of the word in the list, or -1 for an absent or unknown word. "kfrm =
    // Find" against {"keep", "find", "band"} gives 1. The page stores this index, so each list
    // must keep the order of the matching combo_line call in the writer.
    int combo(const char* key, std::initializer_list<const char*> words) {
        const auto w = word(key);
        int i = 0;
        for (const char* x : words) {
            if (w && *w == x) return i;
            ++i;
        }
        return -1;
    }
};

FileResult error(const std::string& text) { return FileResult::failure({"Error! " + text}); }

// Overwrites the pages from three sections, DMFT, ITER and GLOC, and reports no errors: what is
// missing or unreadable becomes an empty edit, a cleared pair or a selection of -1.
void read_dmft_pages(KeyLines& k, DmftPages& d) {
    Values g{k, k.section("<section=dmft")};
    d.temp = g.real("temp");
    d.obnd = g.real("obnd");
    d.nmsb = g.integer("nmsb");
    d.nmsl = g.integer("nmsl");
    d.wmin = g.real("wmin");
    d.wmax = g.real("wmax");
    d.nomg = g.integer("nomg");
    g.pair("grid", "imag", "real", d.grid_imag, d.grid_real);
    d.chem = g.real("chem");
    d.kfrm = g.combo("kfrm", {"keep", "find", "band"});
    d.fill = g.real("fill");
    Values it{k, k.section("<section=iter")};
    d.ndit = it.integer("ndit");
    d.epsdmf = it.real("epsdmf");
    d.mixing = it.real("mixing");
    it.pair("broy", "yes", "no", d.broyden, d.linear);
    it.pair("mixfun", "delta", "sigma", d.hybridization, d.self_energy);
    Values gl{k, k.section("<section=gloc")};
    d.hermit = gl.combo("hermit", {"true", "none"});
    d.keysum = gl.combo("keysum", {"ttrs", "sums"});
    d.damsig = gl.real("damsig");
    d.damgrf = gl.real("damgrf");
    d.bndlow = gl.real("bndlow");
    d.bndtop = gl.real("bndtop");
    d.korder = gl.combo("korder", {"func", "imax"});
    d.norder = gl.integer("norder");
    d.ordsig = gl.real("ordsig");
    d.ordeps = gl.real("ordeps");
}

// Clears the occupation as well as the sigma choice, although read_dcount may set the occupation
// too. An unknown word therefore leaves both empty.
void read_sigma(Values& v, ItemEditor& e) {
    auto& f = e.fields;
    f[cf::sigmai].clear();
    f[cf::occupation].clear();
    const auto w = v.word("sigmai");
    if (!w) return;
    // A null occ stands for a choice that does not depend on an occupation; the field then stays
    // empty as cleared above.
    const auto set = [&](const char* sig, const char* occ) {
        f[cf::sigmai] = sig;
        if (occ) f[cf::occupation] = occ;
    };
    // Several file words lead to one editor text, while sigma_word writes just one of them:
    // "MatFock" read here is stored again as "MatNscf".
    if (*w == "matnscf" || *w == "matfock" || *w == "u(nscf)") set("Matrix Hartree Fock", "nscf");
    else if (*w == "u(ns-n)" || *w == "sunnscf") set("SU(N) Hartree Fock", "nscf");
    else if (*w == "matnimp" || *w == "matfocn" || *w == "u(nimp)") set("Matrix Hartree Fock", "nimp");
    else if (*w == "u(is-i)" || *w == "sunnimp") set("SU(N) Hartree Fock", "nimp");
    else if (*w == "sigmaoo") set("From Impurity Solver", nullptr);
    else if (*w == "sigmain") set("External (Read Sigma)", nullptr);
}

// Clears only its own field. The occupation may already come from read_sigma and is replaced only
// by a word that carries one.
void read_dcount(Values& v, ItemEditor& e) {
    auto& f = e.fields;
    f[cf::dcount].clear();
    const auto w = v.word("dcount");
    if (!w) return;
    struct Entry {
        const char* file;
        const char* editor;
        const char* occ;
    };
    // One file word fixes two fields, the formula and the occupation: "U(Ia-a)" gives "U*(Na-1/2)"
    // with "nimp". The file column must be lower case, and the editor column must match the texts
    // dcount_word looks up. "sunnscf" and "sunnimp" are further spellings, stored again as
    // "U(Na-a)" and "U(Ia-a)".
    static const Entry entries[] = {{"none", "None", nullptr},          {"u(ns-a)", "U*(Ns-1/2)", "nscf"},
                                    {"u(na-a)", "U*(Na-1/2)", "nscf"},  {"sunnscf", "U*(Na-1/2)", "nscf"},
                                    {"u(ns-n)", "U*(Ns-n)", "nscf"},    {"u(na-n)", "U*(Na-n)", "nscf"},
                                    {"u(is-a)", "U*(Ns-1/2)", "nimp"},  {"u(ia-a)", "U*(Na-1/2)", "nimp"},
                                    {"sunnimp", "U*(Na-1/2)", "nimp"},  {"u(is-i)", "U*(Ns-n)", "nimp"},
                                    {"u(ia-i)", "U*(Na-n)", "nimp"},    {"fixvdc", "External (Read Vdc)", nullptr},
                                    {"fixlev", "After impurity levels", nullptr}, {"sigmai", "Sigma(oo)", nullptr},
                                    {"sigma0", "Sigma(0)", nullptr}};
    for (const Entry& x : entries)
        if (*w == x.file) {
            f[cf::dcount] = x.editor;
            // With SigmaI = MatNscf and Dcount = FixLev the occupation stays "nscf", because
            // FixLev has none of its own.
            if (x.occ) f[cf::occupation] = x.occ;
        }
}

// Fills one editor from one CORR section. An error returns at once, so the fields set before it
// keep their new values while the later ones are untouched. The harmonics number counts from 1 and
// is 0 when the file named an unknown basis.
FileResult read_state(KeyLines& k, const Section& sec, ItemEditor& e, int harmonics) {
    Values v{k, sec};
    auto& f = e.fields;
    const auto label_text = v.text("cstate");
    const auto label = label_text ? parse_orbital_label(*label_text, harmonics) : std::nullopt;
    // The label has to parse before anything else is read, since its l decides how many Slater
    // integrals and kStates values the section holds.
    if (!label) return error("Error in orbital syntax detected.");
    e.label = *label_text;
    f[1] = *label_text;
    // Both coordinate systems come back as they were written.
    f[cf::in_axis] = v.text("inpaxis").value_or("");
    // No key says here whether the input system is local: write_state works that out from the
    // axis, the angle and the inversion all being filled.
    f[cf::in_angle] = v.text("inpangle").value_or("");
    f[cf::in_inv] = v.text("inpinv").value_or("");
    const auto outsys = v.word("outsys");
    const auto outaxis = v.text("outaxis"), outangle = v.text("outangle"), outinv = v.text("outinv");
    // The three values become one comma list, the form write_state splits into five items: axis
    // "0,0,1", angle "45" and inversion "n" give "0,0,1,45,n". If one of them is missing, the
    // field is left empty.
    if (outsys && *outsys == "local" && outaxis && outangle && outinv)
        f[cf::out_system] = *outaxis + "," + *outangle + "," + *outinv;
    else if (outsys && *outsys == "global")
        f[cf::out_system] = "global";
    else
        f[cf::out_system].clear();
    std::vector<std::string> slater;
    for (const char* key : {"f0", "f2", "f4", "f6"}) {
        // Stops after l + 1 integrals. For l = 2 the keys f0, f2 and f4 are read, and at f6 the
        // size 3 exceeds 2.
        if (static_cast<int>(slater.size()) > label->l) break;
        const std::string r = v.real(key);
        // A missing integral becomes "0.0" and is not skipped, so later ones keep their position
        // and the count stays at the l + 1 values the writer asks for.
        slater.push_back(r.empty() ? "0.0" : r);
    }
    f[cf::slater] = join(slater, ",");
    const auto solver = v.word("solver");
    f[cf::solver] = solver ? editor_word(kSolverWords, *solver) : "";
    const auto fixsig = v.word("fixsig");
    f[cf::fixsig] = fixsig && *fixsig == "on" ? "freeze" : "";
    // read_sigma has to run before read_dcount because it clears the occupation. When both words
    // carry one, that of Dcount wins.
    read_sigma(v, e);
    read_dcount(v, e);
    f[cf::aconst] = v.real("aconst");
    f[cf::implev].clear();
    if (const auto w = v.word("implev")) {
        // These spellings are not in kImpLevWords, so they are translated by hand; the writer
        // stores them as MatLev, SunLev and MatVdc.
        if (*w == "matlda" || *w == "crflev") f[cf::implev] = "LDA based - matrix";
        else if (*w == "sunlda") f[cf::implev] = "LDA based - SU(N)";
        else if (*w == "crfvdc") f[cf::implev] = "Vdc based - matrix";
        else f[cf::implev] = editor_word(kImpLevWords, *w);
    }
    const auto crd = v.word("crdsys");
    // Two editor texts in kCrdSysWords share the file word RelCub, so it is settled here and does
    // not depend on which entry the search meets first.
    f[cf::crdsys] = crd ? (*crd == "relcub" ? std::string("RelCub") : editor_word(kCrdSysWords, *crd)) : "";
    const auto imprun = v.text("imprun");
    f[cf::imprun].clear();
    if (imprun) {
        const auto r = parse_int(*imprun);
        // ImpRun = 0 is accepted and gives an empty list; a negative or unreadable number ends the
        // reading.
        if (!r || *r < 0) return error("kStates array must be specified. (ImpRun = " + *imprun + ")");
        f[cf::imprun] = int_text(*r);
        f[cf::kstates].clear();
        std::vector<std::string> all;
        // Two spins times 2l + 1 orbitals: 10 values per run for a d state.
        const int per_run = 4 * label->l + 2;
        for (int run = 0; run < *r; ++run) {
            // The same key is asked for once per run, so ImpRun = 2 on a d state needs two lists
            // of ten integers. An absent list counts as zero words and fails the check below, as
            // per_run is at least 2.
            const auto list = k.take_list(sec, "kstates(:)", per_run);
            const auto words = list ? split_words(*list) : std::vector<std::string>{};
            if (static_cast<int>(words.size()) != per_run)
                return error("kStates array must be specified. (run " + int_text(run + 1) + " of " + int_text(*r) + ")");
            for (const auto& w : words) {
                const auto i = parse_int(w);
                if (!i) return error("kStates array must be specified. (kStates(:) = " + trim(*list) + ")");
                // The runs are laid end to end without a separator. write_state finds run r at r *
                // per_run in the same list.
                all.push_back(int_text(*i));
            }
        }
        f[cf::kstates] = join(all, ",");
    }
    const auto map = [&](const char* key, const WordMap& words) {
        const auto w = v.word(key);
        return w ? editor_word(words, *w) : std::string{};
    };
    const auto sigfun = v.word("sigfun");
    f[cf::sigfun] = sigfun && *sigfun == "auto" ? "Automatic" : "";
    f[cf::sigint] = map("sigint", kSigIntWords);
    f[cf::sigrat] = map("sigrat", kSigRatWords);
    f[cf::npol] = v.integer("npol");
    f[cf::delfun] = map("delfun", kDelFunWords);
    f[cf::delint] = map("delint", kDelIntWords);
    f[cf::delrat] = map("delrat", kDelRatWords);
    f[cf::npld] = v.integer("npld");
    f[cf::impinf] = map("impinf", kImpInfWords);
    const Section info = k.subsection("<subsection=info", sec);
    Values iv{k, info};
    // Unlike the fields above, a file name is replaced only by a name that is not empty; otherwise
    // the field keeps what it held.
    if (const auto r = iv.text("ratfile"); r && !r->empty()) f[cf::ratfile] = *r;
    if (const auto q = iv.text("qmcfile"); q && !q->empty()) f[cf::qmcfile] = *q;
    return FileResult::success();
}

}  // namespace

// Reads CTRL first, then checks that there are enough CORR sections, and only then touches the
// DMFT pages and the states table. An error found later still leaves the scheme, harmonics and
// overrides already taken from CTRL.
FileResult ReadHubFile(SetupModel& setup, const path& file) {
    KeyLines k;
    if (auto failed = read_kind_file(file, "hubfile", {"HubFile is not recognized by the framework.", "Error in input data "}, k)) return *failed;
    CorrelationsBar& c = setup.correlations;

    Values ctrl{k, k.section("<section=ctrl")};
    // A missing scheme counts as LDA, while an unknown word matches nothing in the loop and leaves
    // the bar's scheme as it was.
    const std::string scheme = ctrl.word("scheme").value_or("lda");
    // The position is the scheme number and has to agree with kSchemeWords in the writer.
    const char* const schemes[] = {"lda", "lda+c", "lda+u", "ima-dmft", "rat-dmft", "rea-dmft", "qup-dmft"};
    for (int i = 0; i < 7; ++i)
        if (scheme == schemes[i]) c.scheme = i;
    const std::string yharm = ctrl.word("yharm").value_or("cubic");
    int harmonics = 0;
    c.harmonics.clear();
    for (int i = 0; i < 4; ++i)
        if (yharm == lower(kHarmonicsWords[static_cast<std::size_t>(i)])) {
            c.harmonics = kHarmonicsCaptions[static_cast<std::size_t>(i)];
            // The basis number counts from 1, as parse_orbital_label takes it; the writer adds 1
            // to its own zero-based index for the same call.
            harmonics = i + 1;
        }
    // The results are dropped on purpose of the taking alone: the writer produces IHarm from the
    // caption and a fixed Format.
    ctrl.word("iharm");
    ctrl.word("format");
    std::string message;
    // A missing key only records its message, so reading goes on, and a later missing key replaces
    // the text. Any word other than "one" and "both" gives -1, which makes the writer follow the
    // atoms bar.
    const auto representation = [&](const char* key, const char* missing, int& dest) {
        const auto w = ctrl.word(key);
        if (!w) {
            message = missing;
            return;
        }
        dest = *w == "one" ? 1 : *w == "both" ? 2 : -1;
    };
    representation("rspin", "rSpin not set!", c.spin_override);
    representation("rorbs", "rOrbs not set!", c.orbital_override);
    const auto ncrl_text = k.take(ctrl.s, "ncrl");
    int n = 0;
    if (!ncrl_text) {
        message = "Correlated states not set!";
    } else if (const auto v = parse_int(*ncrl_text); !v || *v < 0) {
        // A bad count returns at once, ahead of any message recorded for rSpin or rOrbs.
        return error("Correlated states not set! (nCrl = " + *ncrl_text + ")");
    } else {
        n = *v;
    }
    if (!message.empty()) return error(message);
    // No correlated states is a success, and no CORR section is looked for.
    if (n == 0) return FileResult::success();

    // Every state needs its own CORR section.
    int sections = 0;
    // Each search starts at the end of the section before it, so every section is counted once.
    // Sections beyond nCrl are allowed and are not read as states.
    for (Section s = k.section("<section=corr"); s.found(); s = k.section("<section=corr", s.end)) ++sections;
    if (sections < n)
        return error("Correlated states not set! (nCrl = " + int_text(n) + ", CORR sections: " + int_text(sections) + ")");

    read_dmft_pages(k, c.dmft);
    // The bounds are inclusive, so n states use rows 0 to n - 1; n is at least 1 here. The table
    // must be set before the loop below asks for its editors.
    CCharArr rows(0, 12, 0, n - 1);
    for (int i = 0; i < n; ++i) rows.SetVal(1, i, "Loading...");
    c.states.set_table(&rows, n);
    int from = 0;
    for (int i = 0; i < n; ++i) {
        const Section sec = k.section("<section=corr", from);
        // Moves the search past this section, so the i-th state gets the i-th CORR section of the
        // file.
        from = sec.end;
        const FileResult r = read_state(k, sec, c.states.editor(i), harmonics);
        if (!r.ok) return r;
        c.states.update_row(i);
    }
    // Taken last, after all keys have been read. append_window in the writer later picks from
    // these lines the sections it does not produce itself.
    c.window_lines = k.lines();
    return FileResult::success();
}

}  // namespace nalbora::setup
