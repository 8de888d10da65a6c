// The corr sections: one correlated state each, with its coordinate
// systems, splitting, magnetisation axis, Slater integrals, solver, double
// counting, impurity runs and impurity information.

#include <algorithm>
#include <cmath>

#include "calc/engine_calc.h"
#include "engine/run_stop.h"
#include "hub_common.h"
#include "orbitlabels/orbit_labels.h"

namespace devuzu6::hub {

namespace {

using zivazo::ItemMode;
using zivazo::label40;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

[[noreturn]] void corr_stop(std::string_view text) { readhub_stop({text}); }

// The match is exact, so the word must already be in the lower case of the tables. An unknown word
// gives -1, which the callers turn into a stop.
int code_of(const std::string& word, std::initializer_list<std::pair<const char*, int>> table) {
    for (const auto& [w, c] : table)
        if (word == w) return c;
    return -1;
}

// The text comes back at the full width and unfolded, so callers can keep it as written and fold
// it only to interpret it.
std::string raw_text(zivazo::Section& s, std::string_view key, int width, std::string_view label) {
    std::string t(at(width), ' ');
    zivazo::READ_CHAR(s, key, t, width, label40(label), ItemMode::update);
    return t;
}

// CALC gets a text of exactly 80 characters, padded with blanks or cut. The components start at 0.
Vec3 three_values(const std::string& folded) {
    Vec3 v{};
    std::string text = folded;
    text.resize(80, ' ');
    zivazo::CALC(text, std::span<double>(v));
    return v;
}

double one_value(const std::string& folded) {
    double v = 0.0;
    std::string text = folded;
    text.resize(80, ' ');
    zivazo::CALC(text, std::span<double>(&v, 1));
    return v;
}

// The four items of a coordinate system; the frame changes only for "local".
// `texts` receives the values as read (the output system's).
void read_frame(zivazo::Section& s, const char* prefix, bool input, ShellFrame& f, std::array<std::string, 4>* texts) {
    const std::string p(prefix);
    const std::string sys = raw_text(s, p + "sys", 10, "! global/local coordinate system");
    const std::string axis = raw_text(s, p + "axis", 80, "! rotational axe");
    const std::string angle = raw_text(s, p + "angle", 80, "! rotational angle");
    const std::string inv = raw_text(s, p + "inv", 10, "! apply inversion after rotation");
    // The texts are saved before the test for "local", so those of a global system are kept as
    // well.
    if (texts != nullptr) *texts = {sys, axis, angle, inv};
    // All four items have been read by now, whichever system is chosen. For any word other than
    // "local" the frame keeps the values it had.
    if (zivazo::lower_without_blanks(sys) != "local") return;
    f.axis = three_values(zivazo::lower_without_blanks(axis));
    f.angle = one_value(zivazo::lower_without_blanks(angle));
    const std::string i = zivazo::lower_without_blanks(inv);
    // The input system accepts any word starting with n or y, the output system needs no or yes. A
    // bare "y" therefore sets the input inversion but leaves the output one as it was.
    if (input) {
        if (i.rfind("n", 0) == 0) f.inv = 0;
        if (i.rfind("y", 0) == 0) f.inv = 1;
    } else {
        if (i.rfind("no", 0) == 0) f.inv = 0;
        if (i.rfind("yes", 0) == 0) f.inv = 1;
    }
}

// Makes a slot for every atom and every l up to lmax, correlated or not, so later loops can look
// up any shell. Whatever an earlier read left in the slots is dropped.
void initialise(const OlderHubInputs& in, OlderHubState& st) {
    st.lmax = in.lmax();
    st.coratom.assign(at(in.natom), 0);
    st.slots.assign(at(in.natom * (st.lmax + 1)), CorrSlot{});
    for (CorrSlot& c : st.slots) {
        c.crdsys = 0;
        c.imprun = 0;
        c.impinf = 0;
        c.aconst = 0.0;
    }
    st.npolmax = 1;
}

}  // namespace

// Needs the ctrl section read first, for ncrl, the scheme, the harmonics and the file's spin
// count. Each pass finds the next corr section, resolves its state to an atom and l, and fills
// that slot; the largest pole count is taken at the end.
void HUB_READHUB_CORR(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep) {
    initialise(in, st);
    const zivazo::ComponentNames names = zivazo::make_component_names();
    const int scheme = st.ctrl.scheme;
    const int nlm = (st.lmax + 1) * (st.lmax + 1);
    std::size_t from = 0;
    for (int i = 1; i <= st.ctrl.ncrl; ++i) {
        // An empty span stands in once `from` has reached the end of the records, since subspan
        // past the end is undefined.
        std::span<Record> rest = from < records.size() ? std::span<Record>(records).subspan(from) : std::span<Record>();
        zivazo::Section s = zivazo::open_section(rest, "<section=corr", "<section=", "ok");
        if (s.present()) {
            zivazo::put_header_label(s, "! CORRELATED STATES");
            // istart counts within `rest`, so it is added to the running offset. The next search
            // has to begin past this header, or the same section would be read again for the next
            // state.
            from += static_cast<std::size_t>(s.istart);
        } else {
            // Every correlated state of ncrl has its own section: without one
            // the state would be read as a blank name.
            readhub_stop({"HUBFILE " + in.hubfile + ": <SECTION=CTRL> gives ncrl = " + std::to_string(st.ctrl.ncrl) +
                              " correlated states, but <SECTION=CORR> number " + std::to_string(i) + " is missing;",
                          "give one CORR section (cstate = Sort@Atom::nl, ...) per correlated state."});
        }

        // 1. The state.
        std::string label = raw_text(s, "cstate", 20, "! Correlated state pointer");
        const std::string state = zivazo::trimmed(label);  // as written, for the messages
        label = zivazo::lower_without_blanks(label);
        label.resize(20, ' ');
        // The starting values mark parts the label may leave out; l = -1 is caught by the range
        // test that follows.
        int atom = 0, spin = 0, n = -1, l = -1, m = -100;
        zivazo::GET_STATE(label, 20, atom, spin, n, l, m, st.ctrl.yharm, names);
        // A label without its shell part names no slot.
        if (l > st.lmax || l < 0) corr_stop("Wrong l for correlated state");
        // A g shell is a slot, but the harmonics tables, the rotation blocks
        // and the HUBFILE layouts of the correlated shells end at f.
        if (l > 3)
            readhub_stop({"HUBFILE <SECTION=CORR>: the state " + state + " is a shell of l = " + std::to_string(l) + ";",
                          "the correlated shells of this build end at l = 3 (f): their harmonics tables and",
                          "HUBFILE layouts stop there. Correlated g shells are not available in this build."});
        // Checked before the atom is used as an index into coratom and the slots.
        if (atom < 1 || atom > in.natom)
            readhub_stop({"HUBFILE <SECTION=CORR>: the state " + state + " names atom " + std::to_string(atom) + ",",
                          "the run has atoms 1 to " + std::to_string(in.natom) + ".", "Wrong atom for correlated state"});
        st.coratom[at(atom - 1)] = 1;
        // The slot is chosen by atom and l alone; n is only stored in it. Two sections that name
        // the same atom and l write to the same slot, and the later one replaces the values.
        CorrSlot& c = st.slot(atom, l);
        c.nprinc = n;
        c.section = i;

        // 2, 3. The coordinate systems.
        read_frame(s, "inp", true, c.inp, nullptr);
        std::array<std::string, 4> out_texts;
        read_frame(s, "out", false, c.out, &out_texts);
        c.outsys_text = out_texts[0];
        c.outaxis_text = out_texts[1];
        c.outangle_text = out_texts[2];
        c.outinv_text = out_texts[3];
        // Without spin-orbit coupling a frame that turns the spin axis off z
        // would scale the spin-diagonal blocks by |u|^2 on each pass.
        if (in.norbs == 1) {
            // The test comes after both frames are read, so it sees the final axis and angle of
            // each.
            if (mixes_spins(c.inp))
                readhub_stop({"HUBFILE <SECTION=CORR>: the input system of " + zivazo::trimmed(label) + " turns the spin axis,",
                              "which a run without spin-orbit coupling (norbs = 1) cannot represent.",
                              "Correct inpaxis / inpangle in HUBFILE."});
            if (mixes_spins(c.out))
                readhub_stop({"HUBFILE <SECTION=CORR>: the output system of " + zivazo::trimmed(label) + " turns the spin axis,",
                              "which a run without spin-orbit coupling (norbs = 1) cannot represent.",
                              "Correct outaxis / outangle in HUBFILE."});
        }

        // 4. Splitting key.
        zivazo::ItemFlags f;
        const std::string ispl = read_word(s, "ispl", "none", 10, "! splitting key: auto/always/kickup", &f);
        c.ispl_note.clear();
        // The flags are tested before the word because the default "none" is not among the
        // accepted words and would end in the stop below.
        if (f.absent || f.hash || f.ask) {
            c.ispl = 0;
        } else if (ispl.rfind("auto", 0) == 0) {
            c.ispl = 0;
        } else if (ispl.rfind("always", 0) == 0) {
            c.ispl = 1;
        } else if (ispl.rfind("kickup", 0) == 0) {
            c.ispl = 2;
        } else {
            engine::TERMINATE("ISPL not recognized in HUBFILE");
        }
        if (f.set) c.ispl_note = "value read";

        // 5. Initial splitting.
        c.split_note.clear();
        // The default is -0.4 only when a one-spin file feeds a two-spin run with lsd = 0, where
        // both spins would otherwise start equal. In the other cases it is 0.
        c.split = rep.rspin == 1 && in.nspin == 2 && in.lsd == 0 ? -0.4 : 0.0;
        f = zivazo::READ_CHAR(s, "split", c.split, label40("! initial splitting"), ItemMode::update);
        // Set after the read, so a one-spin run still takes the item from the section but ignores
        // its value.
        if (in.nspin == 1) c.split = 0.0;
        if (f.set) c.split_note = "value read";

        // 6. Magnetisation axis.
        c.axmag = in.axmag[at(in.sort_of_atom[at(atom - 1)])];
        c.axmag_text.clear();
        std::string ax(80, ' ');
        f = zivazo::READ_CHAR(s, "axmag", ax, 80, label40("! local magnetization axis"), ItemMode::update);
        if (f.set) {
            c.axmag_text = ax;
            const Vec3 v = three_values(zivazo::lower_without_blanks(ax));
            // The axis is scaled to unit length: components 0, 3, 4 have norm 5 and become 0, 0.6,
            // 0.8. A vector of almost zero length has no direction and stops the run.
            const double norm = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (norm <= 1e-5) engine::TERMINATE("Wrong AxMag in HUBFILE");
            c.axmag = {v[0] / norm, v[1] / norm, v[2] / norm};
        }
        // Applies to the inherited axis as well as to one read here. The comparison with 0 is
        // exact; the sign of the z component does not matter.
        if (in.norbs == 1 && (c.axmag[0] != 0.0 || c.axmag[1] != 0.0)) engine::TERMINATE("AxMag should be along 001 in HUBFILE");

        // 7. Slater integrals F0, F2, ... F(2l).
        c.slater_f.assign(at(l + 1), 0.0);
        c.slater_g.assign(at(l + 1), 0.0);
        // Reads l + 1 integrals, for l = 2 the keys f0, f2 and f4.
        for (int j = 0; j <= l; ++j) {
            double v = 0.0;
            zivazo::READ_CHAR(s, "f" + std::to_string(2 * j), v, label40("! Slater integrals"), ItemMode::update);
            // The keys are read in every scheme, but plain LDA leaves both arrays at zero.
            // Otherwise F and G start from the same value.
            if (scheme != SCHEME_LDA) c.slater_f[at(j)] = c.slater_g[at(j)] = v;
        }

        // 8, 9, 10. Solver, double counting, coordinate system.
        c.solver = code_of(read_word(s, "solver", "none", 10, "! impurity solver choice"),
                           {{"none", 0}, {"matfock", 11}, {"sunhub1", 21}, {"crfhub1", 22}, {"sunirat", 31}, {"crfirat", 32}});
        if (c.solver < 0) corr_stop("Impurity solver not recognized");
        // The solver codes are grouped by size so that a scheme can be limited by one comparison.
        // LDA+C accepts only "none" (0), LDA+U accepts "none" and "matfock" (11).
        if (scheme == SCHEME_LDAC && c.solver >= 10) engine::TERMINATE("Wrong solver chioce for LDA+C mode");
        if (scheme == SCHEME_LDAU && c.solver >= 20) engine::TERMINATE("Wrong Solver choice for LDA+U mode");
        c.dcount = code_of(read_word(s, "dcount", "none", 10, "! double counting choice"),
                           {{"none", 0}, {"u(ns-a)", 11}, {"u(na-a)", 12}, {"u(ns-n)", 21}, {"u(na-n)", 22}, {"fixvdc", 30},
                            {"fixlev", 40}, {"sigma0", 50}, {"sigmai", 60}});
        if (c.dcount < 0) corr_stop("Double counting not recognized");
        if (scheme == SCHEME_LDAC && c.dcount != 0) engine::TERMINATE("Set double counting to NONE for LDA+C mode");
        // Below 20 are "none", "u(ns-a)" and "u(na-a)", the choices left for LDA+U.
        if (scheme == SCHEME_LDAU && c.dcount >= 20) engine::TERMINATE("Wrong double counting for LDA+U mode");
        c.aconst = 0.5;
        zivazo::READ_CHAR(s, "aconst", c.aconst, label40("! Constant in double counting U(n-a)"), ItemMode::update);
        c.crdsys = code_of(read_word(s, "crdsys", "cubic", 10, "! system cubic/spherical/spinor/"),
                           {{"cubic", 1}, {"spherical", 2}, {"spinor", 3}, {"diagonal", 4}, {"custom", 5}});
        if (c.crdsys < 0) corr_stop("Coordinate system not recognized");

        // 11. Impurity runs and their state pointers; poles.
        c.imprun = 1;
        zivazo::READ_CHAR(s, "imprun", c.imprun, label40("! # of runs for impurity solver"), ItemMode::update);
        // The limit is twice the number of (l, m) pairs up to lmax: for lmax = 3, nlm = 16 and at
        // most 32 runs are accepted.
        if (c.imprun > 2 * nlm)
            readhub_stop({"HUBFILE <SECTION=CORR>: imprun = " + std::to_string(c.imprun) + " for " + zivazo::trimmed(label) + ";",
                          "at most " + std::to_string(2 * nlm) + " runs fit the state pointers.", "Wrong imprun for correlated state"});
        // The list only grows, and a zero or negative imprun leaves it alone and skips the loop
        // below.
        if (std::ssize(c.kstates) < c.imprun) c.kstates.resize(at(std::max(c.imprun, 0)));
        for (int r = 1; r <= c.imprun; ++r) {
            // One entry for each spin orbital of the shell, numbered from 1 by default: for l = 2
            // the list is 1 to 10.
            std::vector<int> list(at(4 * l + 2));
            for (int e = 0; e < 4 * l + 2; ++e) list[at(e)] = e + 1;
            zivazo::READ_CHAR(s, "kstates(:)", std::span<int>(list), label40("! states pointer in each run"));
            c.kstates[at(r - 1)] = list;
            // Entries of 0 are not counted. A d shell with 6 nonzero entries passes, one with 5
            // stops the run.
            if (std::count_if(list.begin(), list.end(), [](int v) { return v != 0; }) % 2 != 0) corr_stop("Wrong kstates(:) pointer");
        }
        c.npol = -1;
        zivazo::READ_CHAR(s, "npol", c.npol, label40("! # of poles in rational interpolation"), ItemMode::update);
        // Still -1 means the count was not given. LDA+RAT cannot run without it, while the other
        // schemes take 0 poles.
        if (c.npol == -1) {
            if (scheme == SCHEME_RAT) engine::TERMINATE("nPol should be set in HUBFILE");
            c.npol = 0;
        }

        // 12, 13. Impurity information.
        c.impinf = code_of(read_word(s, "impinf", "auto", 10, "! additional info=none/auto/save"), {{"none", 0}, {"auto", 1}, {"save", 2}});
        if (c.impinf < 0) corr_stop("Impurity information not recognized");
        c.info.clear();
        zivazo::Section info = zivazo::open_subsection(s, "info");
        // Starts at 1 to leave out the subsection's header record. With "none" the records are not
        // kept, even if the subsection is there.
        if (info.present() && (c.impinf == 1 || c.impinf == 2))
            for (int k = 1; k < info.nsec && at(k) < info.sect.size(); ++k) c.info.push_back(info.sect[at(k)]);

        // 14. Anything left above the subsection is an error.
        zivazo::READ_ERRR(s, "CORR");
    }
    // HUB_READHUB_RAT sizes its pole arrays by this maximum, so it is taken over all slots once
    // every section is read. It stays at least 1.
    st.npolmax = 1;
    for (int a = 1; a <= in.natom; ++a)
        for (int l = 0; l <= std::min(in.lmaxb_of(a), st.lmax); ++l) st.npolmax = std::max(st.npolmax, st.slot(a, l).npol);
}

}  // namespace devuzu6::hub
