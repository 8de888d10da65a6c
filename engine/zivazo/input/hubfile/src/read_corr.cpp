// The corr sections of HUBFILE: one per correlated state, with its shell,
// coordinate systems, splitting, axes, Slater integrals, solver choices,
// solver runs and impurity information; then the derived counts.

#include "hub_internal.h"
#include "hubfile/read_hub.h"

#include "calc/engine_calc.h"
#include "kernels/list_directed.h"
#include "engine/run_stop.h"
#include "orbitlabels/orbit_labels.h"
#include "settings/ini_settings.h"

#include <cmath>
#include <set>

namespace zivazo::hub {

namespace {

// One accepted spelling and its code. Several spellings may share a code, as auto and matinv do
// for delfun.
struct WordCode {
    std::string_view word;
    int code;
};

// An empty word matches nothing, so a blank value gives -1 as an unknown one does.
int code_of(const std::string& word, std::initializer_list<WordCode> table) {
    int code = -1;
    for (const auto& e : table)
        if (!word.empty() && word == e.word) code = e.code;
    return code;
}

// Reads a word item of the corr section and returns its code (-1 unmatched).
int corr_word(Section& s, std::string_view key, std::string_view preset, std::string_view label,
              std::initializer_list<WordCode> table) {
    std::string w;
    read_word(s, key, w, preset, label);
    // word_of returns an empty word for a value that fills the ten-character buffer, so the words
    // in the tables need to be shorter than ten characters.
    return code_of(word_of(w), table);
}

// The text starts as blanks of the full length. A caller passes flags when it has to tell a typed
// item from an absent one, which the returned text alone does not show.
std::string read_text(Section& s, std::string_view key, int length, std::string_view label, ItemFlags* flags = nullptr) {
    std::string text(static_cast<std::size_t>(length), ' ');
    const ItemFlags f = READ_CHAR(s, key, text, length, label40(label), REWRITE);
    if (flags) *flags = f;
    return text;
}

// The callers fold the text to lower case without blanks before passing it on.
Axis calc_axis(const std::string& folded) {
    Axis v{};
    CALC(folded, v);
    return v;
}

double calc_one(const std::string& folded) {
    double v = 0.0;
    // A span of length one lets a single number use the list form of CALC.
    CALC(folded, std::span<double>(&v, 1));
    return v;
}

// The band workbench writes a Slater key with an empty value when the list
// is short: such an item is taken out of the work copy and keeps its default.
bool take_empty_item(Section& s, std::string_view key) {
    // A negative nsec counts as zero, and the size of the work copy bounds the scan as well.
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(s.nsec, 0)), s.work.size());
    for (std::size_t r = 0; r < n; ++r) {
        // low is a scratch copy for searching; the blanks further down are written to s.work
        // itself, at the same positions.
        std::string low = s.work[r];
        CUT_COMMENT(low, RECORD_WIDTH);
        for (auto& ch : low) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const auto at = low.find(key);
        if (at == std::string::npos) continue;
        const auto eq = low.find('=', at + key.size());
        // The first line holding the key decides. Without an equals sign, or with a value present,
        // the item is left for the normal read.
        if (eq == std::string::npos) return false;
        // find returns npos when there is no semicolon, and min turns that into the end of the
        // line. In "f2=; f4=0.5" with key f2, end is 3 and stop is 4, so "f2=;" is blanked and f4
        // survives.
        const auto end = std::min(low.find(';', eq + 1), low.size());
        if (!trimmed(std::string_view(low).substr(eq + 1, end - eq - 1)).empty()) return false;
        const auto stop = end < low.size() ? end + 1 : end;  // the ";" goes with the item
        std::fill(s.work[r].begin() + static_cast<long>(at), s.work[r].begin() + static_cast<long>(stop), ' ');
        return true;
    }
    return false;
}

// Both senses of the z axis pass. The comparison is exact: an axis typed as 0 0 2 is divided by
// its length first and passes, while an x or y part, however small, fails.
bool along_001(const Axis& v) { return v[0] == 0.0 && v[1] == 0.0 && std::abs(v[2]) == 1.0; }

// Steps 5 and 7 of the coordinate items: texts used only for a local system.
void set_frame(Frame& f, const std::string& sys, const std::string& axis, const std::string& angle,
               const std::string& inv, const std::string& spn) {
    // One of the two switches being local is enough. Otherwise the frame keeps the defaults from
    // allocate, even if an axis or angle was typed.
    if (sys != "local" && spn != "local") return;
    f.axis = calc_axis(axis);
    f.angle = calc_one(angle);
    // The first letter decides; an empty text or another letter keeps the value the frame already
    // has.
    if (!inv.empty() && inv[0] == 'n') f.inv = 0.0;
    if (!inv.empty() && inv[0] == 'y') f.inv = 1.0;
    if (!sys.empty() && sys[0] == 'g') f.sys = 0.0;
    if (!sys.empty() && sys[0] == 'l') f.sys = 1.0;
    if (!spn.empty() && spn[0] == 'g') f.spn = 0.0;
    if (!spn.empty() && spn[0] == 'l') f.spn = 1.0;
}

// Replaces the whole structure, so nothing of an earlier read survives, reorient and the derived
// counts included. The tables are addressed as (l, atom) with l from 0 and atoms from 1, and cover
// shells no corr section names.
void allocate(const HubRunInputs& in, CorrTables& c) {
    const int L = in.lmax(), n = in.natom;
    c = CorrTables{};
    c.catom.assign(static_cast<std::size_t>(n), 0);
    c.cshell = ShellTable<int>(L, n, 0);
    c.inp = c.out = ShellTable<Frame>(L, n, Frame{});
    c.outsys_text = c.outaxis_text = c.outangle_text = c.outinv_text = c.outspn_text = c.state_label =
        ShellTable<std::string>(L, n, "");
    c.ispl = ShellTable<int>(L, n, 0);
    c.ispl_status = c.split_status = c.axmag_text = ShellTable<std::string>(L, n, "");
    c.split = ShellTable<double>(L, n, 0.0);
    // Shells without a corr section keep the z axis.
    c.axmag = c.axold = ShellTable<Axis>(L, n, Axis{0.0, 0.0, 1.0});
    c.slater = ShellTable<std::vector<double>>(L, n, {});
    for (auto* t : {&c.sigfun, &c.delfun, &c.sigint, &c.delint, &c.sigrat, &c.delrat, &c.solver, &c.fixsig,
                    &c.sigmai, &c.implev, &c.dcount, &c.crdsys, &c.imprun, &c.npol, &c.npld, &c.ncpa, &c.impinf,
                    &c.ninfo})
        *t = ShellTable<int>(L, n, 0);
    c.aconst = ShellTable<double>(L, n, 0.0);
    c.kstates = ShellTable<std::vector<std::vector<int>>>(L, n, {});
    c.impinfo = ShellTable<std::vector<std::string>>(L, n, {});
}

// Turns the word items of one state into integer codes and checks them against the scheme.
// read_state_runs uses delint and delrat, so this has to run before it.
void read_state_choices(Section& s, const HubRunInputs& in, int scheme, CorrTables& c, int l, int a) {
    c.sigfun(l, a) = corr_word(s, "sigfun", "auto", "! Sigma Calculation Scheme", {{"none", 0}, {"auto", 1}});
    if (c.sigfun(l, a) < 0) engine::TERMINATE("<HUB_READHUB>::Wrong <<sigfun>> keyword");

    c.delfun(l, a) = corr_word(s, "delfun", "auto", "! Delta Calculation Scheme",
                               {{"none", 0}, {"auto", 1}, {"matinv", 1}, {"crfinv", 2}, {"eigenv", 3}});
    if (c.delfun(l, a) < 0) engine::TERMINATE("<HUB_READHUB>::Wrong <<delfun>> keyword");
    // Just a note in the output: the code that was read stays and the run goes on.
    if ((scheme == SCHEME_IMA || scheme == SCHEME_REA) && c.delfun(l, a) != 1)
        engine::write_line("<HUB_READHUB>:: Set DelFun=MatInv for real/imag DMFT");

    const char* reverse = "<HUB_READHUB>:: Reverse moments for metallic Delta(w) diverge!";
    c.sigint(l, a) = corr_word(s, "sigint", "none", "! Sigma Interpolation Method",
                               {{"none", 0}, {"mom2", 1}, {"mom4", 2}, {"mom6", 3}, {"momn", 4}, {"grid", 5},
                                {"conj", 6}, {"pade", 7}});
    if (c.sigint(l, a) < 0) engine::TERMINATE("<HUB_READHUB>::Wrong <<sigint>> keyword");
    if (c.sigint(l, a) >= 1 && c.sigint(l, a) <= 3) engine::write_line(reverse);

    c.delint(l, a) = corr_word(s, "delint", "none", "! Delta Interpolation Method",
                               {{"none", 0}, {"mom1", 1}, {"mom2", 2}, {"mom3", 3}, {"mom4", 4}, {"mom5", 5},
                                {"mom6", 6}, {"momn", 7}, {"grid", 8}, {"conj", 9}, {"pade", 10}});
    if (c.delint(l, a) < 0) engine::TERMINATE("<HUB_READHUB>::Wrong <<delint>> keyword");
    if (c.delint(l, a) >= 1 && c.delint(l, a) <= 3) engine::write_line(reverse);

    c.sigrat(l, a) = corr_word(s, "sigrat", "sigmaw", "! Sigma Represenation: SigmaW/RatInt",
                               {{"sigmaw", 0}, {"ratint", 1}});
    c.delrat(l, a) = corr_word(s, "delrat", "deltaw", "! Delta Represenation: DeltaW/RatInt",
                               {{"deltaw", 0}, {"ratint", 1}});

    c.solver(l, a) = corr_word(s, "solver", "none", "! impurity solver choice",
                               {{"none", 0}, {"harfock", 11}, {"matfock", 11}, {"sunhub1", 21}, {"crfhub1", 22},
                                {"sunirat", 31}, {"crfirat", 32}, {"readsig", 41}, {"sunsbmf", 61},
                                {"crfsbmf", 62}, {"ratfile", 71}, {"qmcfile", 81}, {"matflex", 91},
                                // the band workbench's word for a self-energy read from file
                                {"fixsig", 41},
                                {"guz2009", 101}, {"guz_crf", 101}, {"guz_sun", 102}, {"mat_cpa", 111}});
    // Codes are grouped by tens so that ranges can be tested. LDA+C leaves just none (0), and
    // LDA+U accepts codes below 20, which are none, harfock and matfock.
    const int solver = c.solver(l, a);
    if (solver < 0) engine::TERMINATE("Impurity solver not recognized");
    if (scheme == SCHEME_LDAC) {
        if (solver >= 10) engine::TERMINATE("Wrong solver chioce for LDA+C mode");
    } else if (scheme == SCHEME_LDAU && solver >= 20) {
        engine::TERMINATE("Wrong Solver choice for LDA+U mode");
    }
    if (solver == 91) engine::TERMINATE("Impurity solver not yet implemented");
    // The Gutzwiller scheme accepts its own solvers alone: guz2009 and guz_crf share code 101, and
    // guz_sun has 102.
    if (scheme == SCHEME_GUZ && solver != 101 && solver != 102)
        engine::TERMINATE("Impurity solver not available for this mode");

    c.fixsig(l, a) = corr_word(s, "fixsig", "off", "! fix self-energy [on/off]", {{"off", 0}, {"on", 1}});
    if (c.fixsig(l, a) < 0) engine::TERMINATE("FixSig keyword not recognized");

    // The dcount item is taken out of the section first: its word may be
    // "sigmai", which would otherwise be found as the sigmai key.
    std::string dcount_word;
    read_word(s, "dcount", dcount_word, "none", "! double counting choice");

    c.sigmai(l, a) = corr_word(s, "sigmai", "none", "! Sigma(oo) choice",
                               {{"none", 0}, {"matnscf", 11}, {"matfock", 11}, {"u(nscf)", 11}, {"matnimp", 12},
                                {"matfocn", 12}, {"u(nimp)", 12}, {"sunnscf", 21}, {"u(ns-n)", 21},
                                {"sunnimp", 22}, {"u(is-i)", 22}, {"sigmaoo", 31}, {"sigmain", 41}});
    if (scheme == SCHEME_LDAC && c.sigmai(l, a) >= 10) engine::TERMINATE("Wrong solver chioce for LDA+C mode");

    c.implev(l, a) = corr_word(s, "implev", "none", "! Impurity Level Choice",
                               {{"none", 0}, {"matlda", 11}, {"matlev", 11}, {"crflev", 11}, {"sunlda", 12},
                                {"sunlev", 12}, {"matvdc", 21}, {"crfvdc", 21}, {"sunvdc", 22}, {"fixlev", 30}});

    // The word was read before sigmai and is matched here. The same spelling can carry another
    // code than in the sigmai table: sunnscf is 21 there and 12 here.
    c.dcount(l, a) = code_of(word_of(dcount_word),
                             {{"none", 0}, {"u(ns-a)", 11}, {"u(na-a)", 12}, {"sunnscf", 12}, {"u(is-a)", 13},
                              {"u(ia-a)", 14}, {"sunnimp", 14}, {"u(ns-n)", 21}, {"u(na-n)", 22}, {"u(is-i)", 23},
                              {"u(ia-i)", 24}, {"fixvdc", 30}, {"fixlev", 40}, {"sigma0", 50}, {"sigmaz", 51},
                              {"sigma0a", 52}, {"sigmaza", 53}, {"sigmai", 60}});
    if (c.dcount(l, a) < 0) engine::TERMINATE("Double counting not recognized");
    if (scheme == SCHEME_LDAC && c.dcount(l, a) != 0) engine::TERMINATE("Set double counting to NONE for LDA+C mode");
    // Refuses fixlev (40), the sigma0 and sigmaz words (50 to 53) and sigmai (60); fixvdc (30) and
    // lower codes pass.
    if (scheme == SCHEME_LDAU && c.dcount(l, a) >= 40) engine::TERMINATE("Wrong double counting for LDA+U mode");

    // Set before the read, as an absent item leaves the variable as it is.
    c.aconst(l, a) = 0.5;
    READ_CHAR(s, "aconst", c.aconst(l, a), label40("! Constant in double counting U(n-a)"), REWRITE);

    c.crdsys(l, a) = corr_word(s, "crdsys", "cubic", "! system: cubic/spherical/spinor/relcub",
                               {{"cubic", 1}, {"spherical", 2}, {"spinor", 3}, {"relcub", 4}, {"diagonal", 5},
                                {"custom", 6}});
    if (c.crdsys(l, a) < 0) engine::TERMINATE("Coordinate system not recognized");
    if (c.crdsys(l, a) == 3 && in.norbs == 1) engine::TERMINATE("Spinor representation cannot be set when NORBS=1");
}

// The values written on the line of the next occurrence of an array key in
// the section's work copy (the text after "=", up to ";" or a comment),
// and that text: a list longer than the key takes would otherwise lose its
// tail without a word.
struct TypedList {
    std::size_t count = 0;
    std::string text;
};

// Looks without changing the section, so the READ_CHAR that follows still finds the same item. A
// missing key gives a count of 0, which passes the caller's length check.
TypedList typed_on_key_line(const Section& s, std::string_view key) {
    const auto nsec = std::min<std::size_t>(static_cast<std::size_t>(std::max(s.nsec, 0)), s.work.size());
    for (std::size_t i = 0; i < nsec; ++i) {
        std::string low = s.work[i];
        for (char& ch : low) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const auto at = low.find(key);
        if (at == std::string::npos) continue;
        const auto eq = low.find('=', at + key.size());
        if (eq == std::string::npos) return {};
        // Cut from the line as written, so that messages show the user's own text. The position
        // found in the lowered copy is valid here because lowering keeps the length.
        std::string text = s.work[i].substr(eq + 1);
        if (const auto end = text.find_first_of(";!"); end != std::string::npos) text.resize(end);
        TypedList t{0, trimmed(text)};
        kernels::ListDirectedReader reader(t.text);
        for (double v = 0.0;;) {
            const kernels::ListStatus st = reader.next_double(v);
            // A null value holds a place in list-directed input, so "1,,3" counts as three values.
            // Any other status ends the count.
            if (st != kernels::ListStatus::ok && st != kernels::ListStatus::null_value) break;
            ++t.count;
        }
        return t;
    }
    return {};
}

std::string joined(const std::vector<int>& list) {
    std::string text;
    for (int v : list) text += (text.empty() ? "" : " ") + std::to_string(v);
    return text;
}

// The Gutzwiller solver takes the non-zero kstates entries of a shell as
// degeneracy labels 1 ... G: a label no orbital carries is a group without
// orbitals, which the searches cannot fill (they ran to their limit naming
// nothing), and a shell with no label has nothing to solve (it stopped on
// GUZFILE's orbital count after the settings were rewritten).
void check_gutzwiller_labels(const std::vector<int>& list, const std::string& where) {
    // The set drops repeated labels and keeps them sorted, so rbegin gives the highest one.
    std::set<int> labels;
    for (int v : list)
        if (v != 0) labels.insert(v);
    if (labels.empty())
        bad_value("CORR", "kstates(:)", joined(list),
                  where + ": no spin-orbital is selected; the Gutzwiller scheme solves the shell's orbitals with a "
                          "non-zero label (leave the state out of the correlated states instead).",
                  "Wrong kstates(:) pointer");
    // Tries each number up to the highest label: 1 1 2 2 passes, while 1 1 3 3 stops at g = 2.
    for (int g = 1; g <= *labels.rbegin(); ++g)
        if (!labels.count(g))
            bad_value("CORR", "kstates(:)", joined(list),
                      where + ": the label " + std::to_string(g) + " is missing; the Gutzwiller scheme numbers the "
                              "degenerate groups 1, 2, ... without gaps (here up to " +
                              std::to_string(*labels.rbegin()) + ").",
                      "Wrong kstates(:) pointer");
}

// Reads the solver runs with their orbital lists, then the pole and substitute counts of one
// state. Each value is checked before it is used as a size or stored for later steps.
void read_state_runs(Section& s, const HubRunInputs& in, int scheme, CorrTables& c, int l, int a,
                     const std::string& state) {
    const int L = in.lmax();
    // One run is the default. Zero is accepted and leaves the state with no orbital lists.
    c.imprun(l, a) = 1;
    READ_CHAR(s, "imprun", c.imprun(l, a), label40("! # of runs for impurity solver"), REWRITE);
    // Twice the number of orbitals in shells 0 to L: for L = 3 the limit is 2 * 4 * 4 = 32.
    const int max_runs = 2 * (L + 1) * (L + 1);
    if (c.imprun(l, a) < 0 || c.imprun(l, a) > max_runs)
        bad_value("CORR", "imprun", std::to_string(c.imprun(l, a)),
                  "State " + state + ": the number of solver runs must lie in 0.." + std::to_string(max_runs) + ".",
                  "Wrong <<imprun>> keyword in HUBFILE");
    // Both spins of the shell's 2l+1 orbitals, so 10 for a d shell.
    const int n = 2 * (2 * l + 1);
    auto& runs = c.kstates(l, a);
    runs.clear();
    for (int r = 1; r <= c.imprun(l, a); ++r) {
        std::vector<int> list(static_cast<std::size_t>(n));
        // The preset 1, 2, ..., n selects every spin-orbital and stands when the key is absent.
        for (int i = 0; i < n; ++i) list[static_cast<std::size_t>(i)] = i + 1;
        const std::string where = "State " + state + ", run " + std::to_string(r);
        // Has to come before the READ_CHAR of the same run, while that run's kstates item is still
        // the next one in the work copy.
        if (const TypedList typed = typed_on_key_line(s, "kstates(:)"); typed.count > static_cast<std::size_t>(n))
            bad_value("CORR", "kstates(:)", typed.text,
                      where + ": " + std::to_string(typed.count) + " values for the " + std::to_string(n) +
                          " spin-orbitals of the shell (one value each).",
                      "Wrong kstates(:) pointer");
        READ_CHAR(s, "kstates(:)", std::span<int>(list), label40("! states pointer in each run"), REWRITE);
        int nonzero = 0;
        for (int v : list) {
            // Zero means not selected, so it is allowed beside the numbers 1 to n. In a p shell (n
            // = 6) the value 7 stops the run.
            if (v < 0 || v > n)
                bad_value("CORR", "kstates(:)", std::to_string(v),
                          where + ": a spin-orbital number must lie in 0.." + std::to_string(n) + ".",
                          "Wrong kstates(:) pointer");
            if (v != 0) ++nonzero;
        }
        // Counts selected places, not distinct numbers: 1 2 3 4 0 0 passes with four, while 1 2 3
        // 0 0 0 is refused with three.
        if (nonzero % 2 != 0)
            bad_value("CORR", "kstates(:)", joined(list),
                      where + ": " + std::to_string(nonzero) + " spin-orbitals are selected; the count must be even.",
                      "Wrong kstates(:) pointer");
        if (scheme == SCHEME_GUZ) check_gutzwiller_labels(list, where);
        // The list is moved out here, so the checks that print it have to come earlier.
        runs.push_back(std::move(list));
    }

    // -1 marks an absent item and keeps it apart from a typed 0. The rational scheme needs the
    // item; other schemes fall back to no poles.
    int npol = -1;
    READ_CHAR(s, "npol", npol, label40("! # of poles for self-energy"), REWRITE);
    if (npol == -1) {
        if (scheme == SCHEME_RAT) engine::TERMINATE("nPol should be set in HUBFILE");
        npol = 0;
    }
    if (npol < 0) bad_value("CORR", "npol", std::to_string(npol), "State " + state + ": a pole count cannot be negative.",
                            "Wrong <<npol>> keyword in HUBFILE");
    c.npol(l, a) = npol;
    // The moment fits mom1 to mom6 have codes 1 to 6, which serve as the default pole count: mom3
    // presets 3 poles. Other methods start at 0, and a typed npld replaces the preset.
    int npld = c.delint(l, a) >= 1 && c.delint(l, a) <= 6 ? c.delint(l, a) : 0;
    READ_CHAR(s, "npld", npld, label40("! # of poles for hybridization"), REWRITE);
    if (npld < 0) bad_value("CORR", "npld", std::to_string(npld), "State " + state + ": a pole count cannot be negative.",
                            "Wrong <<npld>> keyword in HUBFILE");
    c.npld(l, a) = npld;
    // Fits that cannot be made are refused here, not when the DMFT step meets them.
    const int delint = c.delint(l, a);
    if (delint == 5 || delint == 6)
        bad_value("CORR", "delint", "mom" + std::to_string(delint),
                  "State " + state + ": the five- and six-pole moment fits are not available; use mom1 to mom4 or momn.",
                  "<HUB_READHUB>::Wrong <<delint>> keyword");
    // Codes 9 and 10 are conj and pade. Their preset is 0 poles, so they need a typed npld.
    if ((delint == 9 || delint == 10) && npld < 1)
        bad_value("CORR", "npld", std::to_string(npld),
                  "State " + state + ": the " + (delint == 9 ? std::string("conj") : std::string("pade")) +
                      " fit of the hybridisation needs at least one pole.",
                  "Wrong <<npld>> keyword in HUBFILE");
    // Applies whatever delint says. With mom1 to mom4 the preset already satisfies it, unless the
    // file types npld = 0.
    if (c.delrat(l, a) == 1 && npld < 1)
        bad_value("CORR", "npld", std::to_string(npld),
                  "State " + state + ": a hybridisation rebuilt from its poles (delrat = ratint) needs at least one pole.",
                  "Wrong <<npld>> keyword in HUBFILE");
    int ncpa = 0;
    READ_CHAR(s, "ncpa", ncpa, label40("! # of substitutes for given site"), REWRITE);
    if (ncpa < 0) bad_value("CORR", "ncpa", std::to_string(ncpa), "State " + state + ": a substitute count cannot be negative.",
                            "Wrong <<ncpa>> keyword in HUBFILE");
    c.ncpa(l, a) = ncpa;

    c.impinf(l, a) = corr_word(s, "impinf", "auto", "! additional info=none/auto/save",
                               {{"none", 0}, {"auto", 1}, {"save", 2}});
    if (c.impinf(l, a) < 0) engine::TERMINATE("Impurity information not recognized");
}

// The counts and index tables of the correlated subset.
// Each spin block of the band problem numbers its N basis orbitals from 1
// and keeps the P places after them for the auxiliary pole states, so the
// second spin block starts at N + P + 1.  Channels outside the basis keep
// whatever the table held.
void number_band_orbitals(const HubRunInputs& in, int pole_states) {
    // The table is optional; a run without it needs no numbering here.
    if (!in.band_orbitals) return;
    PanelOrbitals& o = *in.band_orbitals;
    constexpr int in_basis = -1;  // the settings' mark of a basis channel
    // N is taken from the first entry of nbdim, or is 0 when the list is empty.
    const int n = o.nbdim.empty() ? 0 : o.nbdim[0];
    // Limited to the size of the table so that the loop cannot index past it.
    const int nkap = std::min(in.nkap, o.basatm.extent(2));
    for (int s = 1; s <= in.nspin; ++s) {
        // Restarts for each spin, so both spins number their orbitals in the same order, kappa
        // outermost, then atom, l and m.
        int count = 0;
        for (int k = 0; k < nkap; ++k)
            for (int a = 1; a <= in.natom; ++a)
                for (int l = 0; l <= in.lmaxb_of_atom(a); ++l) {
                    if (o.basatm(l, a - 1, k, 0) != in_basis) continue;
                    // l * l + m - 1 is the 0-based place of an orbital within its atom, so a p
                    // shell fills 1 to 3. With N = 9 and P = 5 the first orbital of spin 2 gets 1
                    // * (9 + 5) + 1 = 15.
                    for (int m = 1; m <= 2 * l + 1; ++m)
                        o.basidx(l * l + m - 1, a - 1, k, s - 1, 0) = (s - 1) * (n + pole_states) + ++count;
                }
    }
}

// Needs the tables of all states, so it runs once after the last corr section. The maxima, sums
// and orbital numbers it sets all follow from catom, cshell and the per-shell counts.
void derive(const HubRunInputs& in, int scheme, CorrTables& c) {
    const auto shells = correlated_shells(in, c);
    c.ncoratom = static_cast<int>(correlated_atoms(in, c).size());
    // The pole maxima start at 1 and stay there when no shell has poles, whereas ncpamax can be 0.
    c.npolmax = 1;
    c.npldmax = 1;
    c.ncpamax = 0;
    for (int a = 1; a <= in.natom; ++a)
        for (int l = 0; l <= in.lmaxb_of_atom(a); ++l) {
            c.npolmax = std::max(c.npolmax, c.npol(l, a));
            c.npldmax = std::max(c.npldmax, c.npld(l, a));
            c.ncpamax = std::max(c.ncpamax, c.ncpa(l, a));
        }
    c.pole_states = 0;
    c.ncororb = 0;
    c.ncorblk = 0;
    for (const auto& sh : shells) {
        // Each pole adds one auxiliary state per orbital: a d shell with npol = 2 adds 5 * 2 = 10.
        // In other schemes the total stays 0, even if npol was typed.
        if (scheme == SCHEME_RAT) c.pole_states += (2 * sh.l + 1) * c.npol(sh.l, sh.atom);
        c.ncororb += 2 * sh.l + 1;
        // The block count adds the squares of the shell sizes: a p and a d shell give ncororb = 3
        // + 5 = 8 and ncorblk = 9 + 25 = 34.
        c.ncorblk += (2 * sh.l + 1) * (2 * sh.l + 1);
    }
    const int L = in.lmax();
    const int nlm = (L + 1) * (L + 1);
    // Zero marks an orbital outside the correlated subset, so numbering starts at 1.
    c.coridx.assign(static_cast<std::size_t>(nlm * std::max(in.natom, 0)), 0);
    int count = 0;
    for (const auto& sh : shells)
        for (int m = 1; m <= 2 * sh.l + 1; ++m)
            c.coridx[static_cast<std::size_t>(sh.l * sh.l + m - 1 + nlm * (sh.atom - 1))] = ++count;
    // Comes last because the second spin block is shifted by pole_states, which has to be
    // complete.
    number_band_orbitals(in, c.pole_states);
}

}  // namespace

// Reads ncrl corr sections in file order and files each under the shell its cstate names, so the
// tables are keyed by (l, atom) and not by section number. The control settings have to be read
// already, since ncrl, scheme, yharm and rspin come from them. Input that does not fit the run
// stops it at once; derive runs after the last state.
void HUB_READHUB_CORR(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    auto& c = st.corr;
    allocate(in, c);
    const int L = in.lmax();
    const int scheme = st.ctrl.scheme;
    static const ComponentNames names = make_component_names();
    std::size_t start = 0;  // the next state's search begins after this record (0-based)

    for (int state = 1; state <= st.ctrl.ncrl; ++state) {
        // Once start reaches the end, an empty span replaces the subspan, and the search ends in
        // the message about missing sections.
        std::span<Record> rest = start < records.size() ? std::span<Record>(records).subspan(start) : std::span<Record>();
        Section s = open_section(rest, "<section=corr", "<section=", "ok");
        if (!s.present())
            bad_value("CTRL", "ncrl", std::to_string(st.ctrl.ncrl),
                      "The file holds only " + std::to_string(state - 1) + " corr sections.",
                      "Missing <<corr>> section in HUBFILE");
        // istart counts from 1 within rest, so the sum is the index of the record after this
        // header: from start = 0 and istart = 5 the next search begins at index 5, the sixth
        // record.
        start += static_cast<std::size_t>(s.istart);
        put_header_label(s, "! CORRELATED STATES");

        // The impurity information is kept as written and never searched for items.
        Section info = open_subsection(s, "info");
        // k = 0 is the info header, which stays. The lines below it are blanked in the work copy,
        // while their text is later taken from info.sect.
        for (int k = 1; k < info.nsec; ++k) {
            const std::size_t r = static_cast<std::size_t>(info.istart - 1 + k);
            if (r < s.work.size()) s.work[r] = Record(RECORD_WIDTH, ' ');
        }

        std::string cstate = read_text(s, "cstate", 20, "! Correlated state pointer");
        std::string lab = lower_without_blanks(cstate);
        if (lab.empty())
            bad_value("CORR", "cstate", cstate, "Correlated state " + std::to_string(state) + " has no state label.",
                      "Wrong <<cstate>> keyword in HUBFILE");
        // Folding removed blanks, so the label is padded back to the 20 characters announced to
        // GET_STATE.
        lab.resize(20, ' ');
        int atom = 0, spin = 0, n = 0, l = 0, m = 0;
        GET_STATE(lab, 20, atom, spin, n, l, m, st.ctrl.yharm, names);
        if (l > L) engine::TERMINATE("Wrong l for correlated state");
        if (atom < 1 || atom > in.natom)
            bad_value("CORR", "cstate", cstate, "The atom number lies outside 1.." + std::to_string(in.natom) + ".",
                      "Wrong atom for correlated state");
        // The atom check above has to come first, because lmaxb_of_atom uses the atom as an index.
        // L is the maximum over all sorts, while this test uses the atom's own limit.
        if (l < 0 || l > in.lmaxb_of_atom(atom))
            bad_value("CORR", "cstate", cstate,
                      "The shell is not in the basis of atom " + std::to_string(atom) + " (LMAXB " +
                          std::to_string(in.lmaxb_of_atom(atom)) + ").",
                      "Wrong l for correlated state");
        const int a = atom;
        c.catom[static_cast<std::size_t>(a - 1)] = 1;
        // A non-zero entry here, together with catom, is what makes correlated_shells list the
        // shell.
        c.cshell(l, a) = n;
        c.state_label(l, a) = trimmed(cstate);

        const std::string inpsys = lower_without_blanks(read_text(s, "inpsys", 10, "! global/local coordinate system"));
        // Axis and angle stay as text until set_frame knows whether a local system needs them.
        const std::string inpaxis = lower_without_blanks(read_text(s, "inpaxis", 80, "! rotational axe"));
        const std::string inpangle = lower_without_blanks(read_text(s, "inpangle", 80, "! rotational angle"));
        const std::string inpinv = lower_without_blanks(read_text(s, "inpinv", 10, "! apply inversion after rotation"));
        const std::string inpspn = lower_without_blanks(read_text(s, "inpspn", 10, "! spinor rotations to local system"));
        if (in.nspin == 1 && inpspn.substr(0, 5) == "local") engine::TERMINATE("<READHUB> :: Set InpSpn to global for NSPIN=1");
        set_frame(c.inp(l, a), inpsys, inpaxis, inpangle, inpinv, inpspn);

        // Unlike the input texts, these are kept in the tables as written, beside the parsed
        // frame; folding happens just for set_frame.
        c.outsys_text(l, a) = read_text(s, "outsys", 10, "! global/local coordinate system");
        c.outaxis_text(l, a) = read_text(s, "outaxis", 80, "! rotational axis");
        c.outangle_text(l, a) = read_text(s, "outangle", 80, "! rotational angle");
        c.outinv_text(l, a) = read_text(s, "outinv", 10, "! apply inversion after rotation");
        c.outspn_text(l, a) = read_text(s, "outspn", 10, "! spinor rotations to local system");
        // As written, case kept: "Local" passes.
        if (in.nspin == 1 && trimmed(c.outspn_text(l, a)).substr(0, 5) == "local")
            engine::TERMINATE("<READHUB> :: Set OutSpn to global for NSPIN=1");
        set_frame(c.out(l, a), lower_without_blanks(c.outsys_text(l, a)), lower_without_blanks(c.outaxis_text(l, a)),
                  lower_without_blanks(c.outangle_text(l, a)), lower_without_blanks(c.outinv_text(l, a)),
                  lower_without_blanks(c.outspn_text(l, a)));

        const Frame& fi = c.inp(l, a);
        const Frame& fo = c.out(l, a);
        // Differences up to 0.00001 count as equal, so rounding in a typed axis or angle does not
        // ask for a reorientation.
        auto differs = [](double x, double y) { return std::abs(x - y) > 0.00001; };
        // reorient is one flag for all states: it is raised here and not lowered again during the
        // read, so a single shell with different input and output frames sets it.
        if (differs(fi.angle, fo.angle) || differs(fi.sys, fo.sys) || differs(fi.inv, fo.inv) ||
            differs(fi.spn, fo.spn) || differs(fi.axis[0], fo.axis[0]) || differs(fi.axis[1], fo.axis[1]) ||
            differs(fi.axis[2], fo.axis[2]))
            c.reorient = 1;

        ItemFlags f;
        const std::string ispl = lower_without_blanks(read_text(s, "ispl", 10, "! splitting key: auto/always/kickup", &f));
        c.ispl_status(l, a).clear();
        // The start of the word decides, with -1 for an unknown one.
        int code = ispl.substr(0, 4) == "auto" ? 0 : -1;
        if (ispl.substr(0, 6) == "always") code = 1;
        if (ispl.substr(0, 6) == "kickup") code = 2;
        // The band workbench writes "none" for no splitting: taken as absent.
        if (ispl.substr(0, 4) == "none") code = 0;
        // An absent item leaves a blank text and so code -1; without this branch it would stop the
        // run instead of meaning auto.
        if (!f.set) {
            code = 0;
        } else if (code < 0) {
            engine::TERMINATE("ISPL not recognized in HUBFILE");
        }
        c.ispl(l, a) = code;
        if (f.set) c.ispl_status(l, a) = "value read";

        c.split_status(l, a).clear();
        // The -0.4 default applies when HUBFILE holds one spin, the run has two and lsd is 0. In
        // other cases the shell starts without a splitting.
        c.split(l, a) = st.ctrl.rspin == 1 && in.nspin == 2 && in.lsd == 0 ? -0.4 : 0.0;
        f = READ_CHAR(s, "split", c.split(l, a), label40("! initial splitting"), REWRITE);
        // With one spin there is nothing to split, so even a typed value is dropped.
        if (in.nspin == 1) c.split(l, a) = 0.0;
        if (f.set) c.split_status(l, a) = "value read";

        const int sort = in.sort_of_atom[static_cast<std::size_t>(a - 1)];
        // The axis of the atom's sort is the default. axmag_text stays empty unless the file types
        // its own axis.
        c.axmag(l, a) = in.axmag[static_cast<std::size_t>(sort)];
        c.axmag_text(l, a).clear();
        std::string axmag = read_text(s, "axmag", 80, "! local magnetization axis", &f);
        if (f.set) {
            c.axmag_text(l, a) = axmag;
            Axis v = calc_axis(lower_without_blanks(axmag));
            const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // Has to precede the division by r. An axis 1 1 0 has r = 1.414 and becomes 0.707
            // 0.707 0.
            if (r <= 0.00001) engine::TERMINATE("Wrong AxMag in HUBFILE");
            for (auto& x : v) x /= r;
            c.axmag(l, a) = v;
        }
        // Stands outside the branch above, so it also covers an axis taken over from the sort.
        if (in.norbs == 1 && !along_001(c.axmag(l, a))) engine::TERMINATE("AxMag should be along 001 in HUBFILE");

        // Taken after axmag is final. Without a typed axold both axes agree and the spin axis does
        // not turn.
        c.axold(l, a) = c.axmag(l, a);
        std::string axold = read_text(s, "axold", 80, "! old   magnetization axis", &f);
        if (f.set) {
            Axis v = calc_axis(lower_without_blanks(axold));
            const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (r <= 0.00001)
                bad_value("CORR", "axold", axold, "The old magnetization axis has no length.", "Wrong AxOld in HUBFILE");
            for (auto& x : v) x /= r;
            c.axold(l, a) = v;
        }
        if (in.norbs == 1 && !along_001(c.axold(l, a))) engine::TERMINATE("AxOld should be along 001 in HUBFILE");
        // A change of axis beyond the tolerance raises the same flag as a change of frame.
        for (int k = 0; k < 3; ++k)
            if (std::abs(c.axold(l, a)[static_cast<std::size_t>(k)] - c.axmag(l, a)[static_cast<std::size_t>(k)]) > 0.00001)
                c.reorient = 1;

        auto& fk = c.slater(l, a);
        fk.assign(static_cast<std::size_t>(l + 1), 0.0);
        // A shell of moment l has l + 1 integrals with even orders: f0, f2 and f4 for a d shell.
        // One that is absent or left empty stays 0.
        for (int k = 0; k <= l; ++k) {
            const std::string key = "f" + std::to_string(2 * k);
            if (!take_empty_item(s, key))
                READ_CHAR(s, key, fk[static_cast<std::size_t>(k)], label40("! Slater integrals"), REWRITE);
        }

        read_state_choices(s, in, scheme, c, l, a);
        read_state_runs(s, in, scheme, c, l, a, trimmed(cstate));

        c.ninfo(l, a) = 0;
        c.impinfo(l, a).clear();
        // Both auto and save keep the lines; with none the shell ends up with ninfo = 0 and an
        // empty list.
        if (info.present() && (c.impinf(l, a) == 1 || c.impinf(l, a) == 2)) {
            // sect[0] is the info header, so the text starts at 1 and there are nsec - 1 lines.
            for (int k = 1; k < info.nsec; ++k) c.impinfo(l, a).push_back(info.sect[static_cast<std::size_t>(k)]);
            c.ninfo(l, a) = info.nsec - 1;
        }
        READ_ERRR(s, "CORR");
    }
    derive(in, scheme, c);
}

}  // namespace zivazo::hub
