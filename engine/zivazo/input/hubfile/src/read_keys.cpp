// The key sections of HUBFILE: ctrl, mesh (or dmft), iter and gloc.

#include "hub_internal.h"
#include "hubfile/read_hub.h"

#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "taskfiles/task_text.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace zivazo::hub {

namespace {

// One accepted spelling and its code. Several words may share a code, as auto and none do in
// kPlot.
struct WordCode {
    std::string_view word;
    int code;
};

// The code of the word in the table, or `unmatched`.
int code_of(const std::string& word, const std::vector<WordCode>& table, int unmatched) {
    int code = unmatched;
    // The scan does not stop at a hit, so a word listed twice would take the code of its last
    // entry. An empty word matches nothing and gives unmatched.
    for (const auto& entry : table)
        if (!word.empty() && word == entry.word) code = entry.code;
    return code;
}

// The codes start at 1, which leaves 0 free as the unmatched result that HUB_READHUB_CTRL tests
// for.
const std::vector<WordCode> kHarmonics = {{"cubic", 1}, {"spherical", 2}, {"spinor", 3}, {"relcub", 4}};
const std::vector<WordCode> kOneBoth = {{"one", 1}, {"both", 2}};
// Here 0 is a valid code, so the callers have to pass -1 as the unmatched value.
const std::vector<WordCode> kPlot = {{"auto", 0}, {"none", 0}, {"plot", 1}, {"save", 1}};

// The ctrl key "scheme" as its code; a word of no scheme stops the run.
int read_scheme(Section& s, std::string& w) {
    read_word(s, "scheme", w, "LDA", "! LDA+U/LDA+C/IMA-DMFT/RAT-DMFT/REA-DMFT");
    // Two spellings lead to each dynamical scheme: lda+ima and ima-dmft both give 3. The codes are
    // also the positions in kWords of scheme_word, so the two lists have to change together.
    const int scheme = code_of(word_of(w),
                               {{"lda", 0}, {"lda+c", 1}, {"lda+u", 2}, {"lda+ima", 3}, {"lda+rat", 4}, {"lda+rea", 5},
                                {"lda+guz", 6}, {"ima-dmft", 3}, {"rat-dmft", 4}, {"rea-dmft", 5}, {"guz-dmft", 6}},
                               -1);
    if (scheme < 0) engine::TERMINATE("Wrong <<scheme>> keyword in HUBFILE");
    return scheme;
}

// Supplies the default word for rorbs and rspin from the run's own counts: norbs = 2 gives Both,
// which kOneBoth turns back into 2.
std::string_view one_both(int count) { return count == 1 ? "One" : count == 2 ? "Both" : ""; }

}  // namespace

// Codes 3 to 6 come back in the -dmft spelling, whichever spelling HUBFILE used. A code outside
// the table is returned as text, for example "code -1", so kWords is not indexed beyond its ends.
std::string scheme_word(int scheme) {
    static constexpr const char* kWords[] = {"lda", "lda+c", "lda+u", "ima-dmft", "rat-dmft", "rea-dmft", "guz-dmft"};
    if (scheme < SCHEME_LDA || scheme > SCHEME_GUZ) return "code " + std::to_string(scheme);
    return kWords[scheme];
}

// Uses the same read_scheme as HUB_READHUB_CTRL, so both agree on the code and a wrong scheme word
// already stops the run here. The records are a local copy that is dropped on return.
int GET_HUBSCHEME(const std::string& hubfile) {
    if (!std::filesystem::exists(hubfile)) engine::TERMINATE("Hubfile not found!");
    // The records before the correlated states: the storage check only
    // looks at the ctrl key, HUB_READHUB reads the file for the run later.
    std::vector<Record> records = taskfiles::control_part(hubfile, "<section=corr");
    Section s = open_hub_section(records, "ctrl", "! CONTROL PARAMETERS:");
    std::string w;
    return read_scheme(s, w);
}

// The word keys share the buffer w: each is read with its default, turned into a code and checked
// before the next read reuses the buffer. The scheme stored here steers the mesh, gloc and matrix
// readers that follow.
void HUB_READHUB_CTRL(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    auto& c = st.ctrl;
    Section s = open_hub_section(records, "ctrl", "! CONTROL PARAMETERS:");
    std::string w;

    c.scheme = read_scheme(s, w);

    read_word(s, "yharm", w, "Spherical", "! Cubic/Spherical harmonics (output)");
    // Kept apart from w because the next read overwrites that buffer while needing this word as
    // its default.
    const std::string yharm_word = word_of(w);
    c.yharm = code_of(yharm_word, kHarmonics, 0);
    if (c.yharm == 0) engine::TERMINATE("Wrong <<Yharm>> keyword in HUBFILE");

    // An absent iharm takes the output representation.
    read_word(s, "iharm", w, yharm_word, "! Cubic/Spherical harmonics (input)");
    c.iharm = code_of(word_of(w), kHarmonics, 0);
    if (c.iharm == 0) engine::TERMINATE("Wrong <<Iharm>> keyword in HUBFILE");

    // The default of 0 correlated states passes the check below; only a negative count is refused.
    c.ncrl = 0;
    READ_CHAR(s, "ncrl", c.ncrl, label40("! # of correlated states"), REWRITE);
    if (c.ncrl < 0) bad_value("CTRL", "ncrl", std::to_string(c.ncrl), "The count of correlated states is negative.",
                              "Wrong <<ncrl>> keyword in HUBFILE");

    read_word(s, "rorbs", w, one_both(in.norbs), "! One/Both orbits to read");
    c.rorbs = code_of(word_of(w), kOneBoth, 0);
    if (c.rorbs == 0) engine::TERMINATE("Wrong <<Rorbs>> keyword in HUBFILE");

    read_word(s, "rspin", w, one_both(in.nspin), "! One/Both spins  to read");
    c.rspin = code_of(word_of(w), kOneBoth, 0);
    if (c.rspin == 0) engine::TERMINATE("Wrong <<Rspin>> keyword in HUBFILE");

    // A spin-flip block pairs two different spins.
    if (c.rorbs == 2 && c.rspin == 1)
        bad_value("CTRL", "rorbs", "Both", "Spin-flip blocks (rorbs = Both) need both spins (rspin = Both).",
                  "Wrong <<Rorbs>> keyword in HUBFILE");

    read_word(s, "format", w, "Complex", "! Real/Complex input/output");
    c.format = code_of(word_of(w), {{"real", 1}, {"complex", 2}}, -1);
    if (c.format < 0) engine::TERMINATE("Wrong <<format>> keyword in HUBFILE");

    read_word(s, "sigmaf", w, "Auto", "! Plottable self-energy format");
    // auto and none both become 0, plot and save both become 1, so code that sees only sigmaf
    // cannot tell the paired words apart. The same holds for deltaf.
    c.sigmaf = code_of(word_of(w), kPlot, -1);
    if (c.sigmaf < 0) engine::TERMINATE("Wrong <<sigmaf>> keyword in HUBFILE");

    read_word(s, "deltaf", w, "Auto", "! Plottable hybridization format");
    c.deltaf = code_of(word_of(w), kPlot, -1);
    if (c.deltaf < 0) engine::TERMINATE("Wrong <<deltaf>> keyword in HUBFILE");

    // Comes after the last key has been asked for, so that what is still unread in the section is
    // a real leftover.
    READ_ERRR(s, "CTRL");
}

// Needs the scheme from HUB_READHUB_CTRL. It settles the grid kind, reads and checks the settings,
// builds the meshes, and may then replace them by the task's own energies, so st.mesh and
// st.meshes can end up different from what HUBFILE says.
void HUB_READHUB_MESH(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    auto& m = st.mesh;
    const int scheme = st.ctrl.scheme;
    Section s = open_section(records, "mesh");
    // Older files hold the mesh in their DMFT section; a leftover is named
    // in the section it stands in.
    const char* section = "MESH";
    // The dmft section is tried only when there is no mesh section; with both in the file, mesh is
    // the one read.
    if (!s.present()) {
        s = open_section(records, "dmft");
        section = "DMFT";
    }
    put_header_label(s, "! MESH SETTINGS");
    std::string w;

    // The default is the real axis for rea-dmft and the imaginary axis for the other schemes. The
    // two scheme checks below overrule a contradicting word: ima-dmft with grid = real ends as 2
    // with a message, while rat-dmft keeps the word it was given.
    m.grid = scheme == SCHEME_REA ? 1 : 2;
    read_word(s, "grid", w, m.grid == 1 ? "real" : "imag", "! set current grid to real/imag");
    // A word that is neither real nor imag leaves the default in place and does not stop the run,
    // unlike an unknown dist word below.
    if (prefix_of(w, 4) == "real") m.grid = 1;
    if (prefix_of(w, 4) == "imag") m.grid = 2;
    if (scheme == SCHEME_IMA && m.grid != 2) {
        m.grid = 2;
        readhub_message("Current grid set to IMAG for IMA-DMFT mode");
    }
    if (scheme == SCHEME_REA && m.grid != 1) {
        m.grid = 1;
        readhub_message("Current grid set to REAL for REA-DMFT mode");
    }

    // Numeric keys get their default by assignment before the read, because READ_CHAR leaves the
    // variable alone when the key is absent.
    m.nmsb = 10;
    READ_CHAR(s, "nmsb", m.nmsb, label40("! # of Matsubara frequencies"), REWRITE);
    m.obnd = 1.0;
    READ_CHAR(s, "obnd", m.obnd, label40("! Effective bandwidth for the grid"), REWRITE);
    m.nmsl = 1024;
    READ_CHAR(s, "nmsl", m.nmsl, label40("! # of linear Matsubara frequencies"), REWRITE);
    m.nomg = 50;
    READ_CHAR(s, "nomg", m.nomg, label40("! # of frequency points on the real axis"), REWRITE);
    // Parity alone lets negative even numbers through, since -4 % 2 is 0; that is why the sign of
    // nomg has its own check below.
    if (m.nomg % 2 != 0) engine::TERMINATE("<READHUB>: NOMG (frequency points) must be even");
    // Negative mesh sizes would index the meshes before their first point.
    if (m.nmsb < 0) bad_value("DMFT", "nmsb", std::to_string(m.nmsb), "The Matsubara mesh needs nmsb >= 0.",
                              "Wrong <<nmsb>> keyword in HUBFILE");
    if (m.nmsl < 0) bad_value("DMFT", "nmsl", std::to_string(m.nmsl), "The linear mesh needs nmsl >= 0.",
                              "Wrong <<nmsl>> keyword in HUBFILE");
    if (m.nomg < 0) bad_value("DMFT", "nomg", std::to_string(m.nomg), "The real mesh needs nomg >= 0.",
                              "Wrong <<nomg>> keyword in HUBFILE");
    // The Matsubara and real meshes hold their points, steps and weights and
    // the current grid (seven reals a point), the linear Matsubara mesh one
    // real a point.
    for (const auto& [key, count, bytes] :
         {std::tuple{"nmsb", m.nmsb, 56.0}, std::tuple{"nmsl", m.nmsl, 8.0}, std::tuple{"nomg", m.nomg, 56.0}})
        engine::require_memory("HUB_READHUB", hubfile_name() + ", <SECTION=DMFT>", key, std::to_string(count),
                               bytes * (static_cast<double>(count) + 2.0));
    m.wmin = -2.0;
    READ_CHAR(s, "wmin", m.wmin, label40("! Leftmost real axis frequency"), REWRITE);
    m.wmax = 2.0;
    READ_CHAR(s, "wmax", m.wmax, label40("! Rightmost real axis frequency"), REWRITE);

    read_word(s, "dist", w, "auto", "! Frequency distribution: linear/log");
    // -1 marks a word that is not recognized. auto and log are the same choice, 1, and linear is
    // 0.
    m.dist = -1;
    const std::string dist = word_of(w);
    if (dist == "auto" || dist == "log") m.dist = 1;
    if (dist == "linear") m.dist = 0;
    if (m.dist < 0) engine::TERMINATE("Keyword MESH is not recognized in <HUBFILE>");

    // The file may only repeat the run's temperature: a value more than 1e-7 away from in.temp
    // stops the run instead of replacing it.
    m.temp = in.temp;
    READ_CHAR(s, "temp", m.temp, label40("! Temperature of the calculation"), REWRITE);
    if (std::abs(m.temp - in.temp) > 1.0e-7) engine::TERMINATE("<HUBFILE> :: Temperature mismatch");
    // Zero temperature is refused only for the imaginary grid together with ima-dmft or a higher
    // scheme code; lda, lda+c and lda+u pass although their default grid is also 2.
    if (std::abs(m.temp) <= 1.0e-10 && m.grid == 2 && scheme >= SCHEME_IMA)
        engine::TERMINATE("T should not be 0 if grid=IMAG");

    // Unlike temp, a chem given in the file replaces the run's value without any comparison.
    // HUB_READHUB_MATS later uses the result as the starting impurity level.
    m.chem = in.chem;
    READ_CHAR(s, "chem", m.chem, label40("! Fermi energy (Ry)"), REWRITE);

    // Turns the run's option into the default word, so that an absent key reproduces it: in.kfrm =
    // 1 becomes band and returns as 1. find and auto both return as 0, hence an in.kfrm outside 0
    // to 2 also ends as 0.
    const char* kfrm_word = in.kfrm == 0 ? "find" : in.kfrm == 1 ? "band" : in.kfrm == 2 ? "keep" : "auto";
    read_word(s, "kfrm", w, kfrm_word, "! Fermi search options");
    const std::string k4 = prefix_of(w, 4);
    m.kfrm = k4 == "auto" || k4 == "find" ? 0 : k4 == "band" ? 1 : k4 == "keep" ? 2 : -1;
    if (m.kfrm < 0) engine::TERMINATE("Keyword Kfrm not recognized in HUBFILE");
    // The test covers the default as well: in.kfrm = 1 stops an ima-dmft run even if HUBFILE has
    // no kfrm key.
    if (m.kfrm == 1 && scheme == SCHEME_IMA) engine::TERMINATE("Kfrm=Band is impossible in IMA mode");

    m.fill = in.fill;
    READ_CHAR(s, "fill", m.fill, label40("! # of particles to find Ef"), REWRITE);
    // Only the band option insists on a particle number, and a nonzero in.fill satisfies it when
    // the key is absent.
    if (m.kfrm == 1 && m.fill == 0.0) engine::TERMINATE("Fill should be set in HUBFILE");

    read_word(s, "kqup", w, "auto", "! Quasiparticle Approximation");
    {
        // The word is cut to four characters, so false is compared as fals. off is matched on
        // three characters and on on two, so whatever follows them is ignored.
        const std::string q = prefix_of(w, 4);
        int code = -1;
        if (q == "auto" || q == "none" || q == "fals" || q.substr(0, 3) == "off") code = 0;
        if (q.substr(0, 2) == "on" || q == "true" || q == "keep") code = 1;
        if (code < 0) engine::TERMINATE("Keyword kQup not recognized in HUBFILE");
        m.kqup = code;
    }
    read_word(s, "kguz", w, "auto", "! Gutzwiller energy zero options");
    m.kguz = prefix_of(w, 4) == "auto" ? 0 : prefix_of(w, 4) == "keep" ? 1 : -1;
    if (m.kguz < 0) engine::TERMINATE("Keyword kGuz not recognized in HUBFILE");
    m.eguz = 0.0;
    READ_CHAR(s, "eguz", m.eguz, label40("! Gutzwiller energy zero"), REWRITE);

    READ_ERRR(s, section);

    // The settings are handed over only now, after the grid has been fitted to the scheme and the
    // sizes, temperature and distribution have been checked, so the meshes come from the final
    // values and not from the words in the file.
    dmftmesh::MeshSettings ms;
    ms.nmsb = m.nmsb;
    ms.nmsl = m.nmsl;
    ms.nomg = m.nomg;
    ms.temp = m.temp;
    ms.obnd = m.obnd;
    ms.wmin = m.wmin;
    ms.wmax = m.wmax;
    ms.dist = m.dist;
    ms.grid = m.grid;
    dmftmesh::HUB_MSBMESH(ms, st.meshes);

    // Green-function, hybridization or transport output on the real axis is
    // made on the task's own energies.
    const std::vector<double>* task = nullptr;
    // Green function or hybridization output takes precedence over transport when both are
    // requested. On the imaginary grid neither applies, and the meshes stay as HUB_MSBMESH made
    // them.
    if (m.grid == 1 && (in.grf || in.hyb)) task = &in.grf_grid;
    else if (m.grid == 1 && in.tra) task = &in.tra_grid;
    if (task && !task->empty()) {
        // n is the last index and not the number of points, since the mesh runs from 0 to n. With
        // 101 energies from -1 to 1, n is 100 and every point gets the weight 2/101.
        const int n = static_cast<int>(task->size()) - 1;
        m.nomg = n;
        auto& mm = st.meshes;
        mm.nfrq = n;
        const double weight = (task->back() - task->front()) / (n + 1);
        // The real-axis arrays and the current-grid arrays have to be replaced together, because
        // the current grid is the real axis here. All of them keep the length of the task's energy
        // list.
        mm.womg = *task;
        mm.somg.assign(task->size(), weight);
        mm.jomg.assign(task->size(), 0.0);
        mm.zfrq.clear();
        for (double e : *task) mm.zfrq.emplace_back(e, 0.0);
        mm.sfrq = mm.somg;
        mm.jfrq = mm.jomg;
        // Has to follow the refill of zfrq. write_pole_records takes the static self-energy at
        // this index, so a value left from the old mesh would pick a wrong frequency.
        mm.ifrq0 = dmftmesh::nearest_zero_index(mm.zfrq);
    }
}

void HUB_READHUB_ITER(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    auto& it = st.iter;
    Section s = open_hub_section(records, "iter", "! ITERATIVE LOOP SETTINGS");
    std::string w;
    it.ndit = 20;
    READ_CHAR(s, "ndit", it.ndit, label40("! # of DMFT iterations"), REWRITE);
    // Placed after the read, so run modes 4 and 5 do a single iteration whatever ndit the file
    // gives.
    if (in.run_mode == 4 || in.run_mode == 5) it.ndit = 1;
    // "no" switches Broyden mixing off, so does "none"; any other word leaves it on.
    read_word(s, "broy", w, "yes", "! Use Broyden mixing for DMFT loop");
    it.broy = prefix_of(w, 2) != "no";
    read_word(s, "mixfun", w, "Delta", "! Mix Delta(w)/Sigma(w) in DMFT loop");
    // Only five characters are compared, so Delta(w) is accepted like Delta. The code 0 is kept
    // for an unknown word and stops the run.
    it.mixfun = prefix_of(w, 5) == "delta" ? 1 : prefix_of(w, 5) == "sigma" ? 2 : 0;
    if (it.mixfun == 0) engine::TERMINATE("Mixing function not recognized");
    it.mixing = 0.35;
    READ_CHAR(s, "mixing", it.mixing, label40("! Mixing parameter"), REWRITE);
    it.admix1 = 1.0;
    READ_CHAR(s, "admix1", it.admix1, label40("! Mixing parameter to start"), REWRITE);
    // Set once for both spellings: epsvur is asked for only when epsdmf is absent, and that second
    // read must start from the same default. With both keys present epsdmf wins.
    it.epsdmf = 0.00001;
    // The band workbench and the echo call the accuracy EpsVur.
    if (READ_CHAR(s, "epsdmf", it.epsdmf, label40("! Accuracy"), REWRITE).absent)
        READ_CHAR(s, "epsvur", it.epsdmf, label40("! Accuracy"), REWRITE);
    READ_ERRR(s, "ITER");
}

void HUB_READHUB_GLOC(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    auto& g = st.gloc;
    const int scheme = st.ctrl.scheme;
    Section s = open_hub_section(records, "gloc", "! GREEN FUNCTIONS K-SUMS");
    std::string w;

    read_word(s, "hermit", w, "auto", "! Use hermitian hamiltonian: none/true");
    {
        const std::string h = prefix_of(w, 4);
        // auto depends on the scheme: 0 for ima-dmft, 1 for the others. An explicit true is
        // respected in ima-dmft and only draws a warning.
        g.hermit = h == "none" ? 0 : h == "true" ? 1 : h == "auto" ? (scheme == SCHEME_IMA ? 0 : 1) : -1;
        if (g.hermit < 0) engine::TERMINATE("Keyword HERMIT is not recognized in HUBFILE");
        if (g.hermit == 1 && scheme == SCHEME_IMA) readhub_warning("Hermitian Hamiltonian is ON for IMA-DMFT mode");
    }
    read_word(s, "keysum", w, "auto", "! K-sums for Green function: ttrs/sums");
    {
        const std::string k = prefix_of(w, 4);
        // ttrs and auto share code 0, and only sums selects 1.
        g.keysum = k == "ttrs" || k == "auto" ? 0 : k == "sums" ? 1 : -1;
        if (g.keysum < 0) engine::TERMINATE("Keyword K-SUMS is not recognized in HUBFILE");
    }
    g.damsig = 0.0;
    READ_CHAR(s, "damsig", g.damsig, label40("! Damping in pole expansion for Sigma(w)"), REWRITE);
    g.damgrf = 0.0;
    READ_CHAR(s, "damgrf", g.damgrf, label40("! Damping in Green function k-sum"), REWRITE);

    // The projector window: only its magnitude counts; tight binding keeps all bands.
    auto window = [&](std::string_view key, std::string_view label, double wide, std::string_view notice) {
        double value = wide;
        const ItemFlags f = READ_CHAR(s, key, value, label40(label), REWRITE);
        // With method 4 the key is still read, so it does not remain as a leftover for READ_ERRR,
        // but its value is dropped with a notice and the wide limit is returned.
        if (in.method == 4) {
            if (f.set) engine::write_line(notice);
            return wide;
        }
        // The sign is taken from the wide limit: bndlow = 2.5 becomes -2.5 and bndtop = -3 becomes
        // 3. The window therefore reaches from zero or below to zero or above.
        return f.set ? std::copysign(std::abs(value), wide) : wide;
    };
    g.bndlow = window("bndlow", "! Lower threshold for projectors", -1.0e14,
                      "<HUB_READHUB> :: ATTEMPT TO REDEFINE BNDLOW FOR TB MODE IGNORED");
    g.bndtop = window("bndtop", "! Upper threshold for projectors", 1.0e14,
                      "<HUB_READHUB> :: ATTEMPT TO REDEFINE BNDTOP FOR TB MODE IGNORED");
    g.numlow = 0;
    READ_CHAR(s, "numlow", g.numlow, label40("! Lower band number for projectors"), REWRITE);
    g.numtop = 0;
    READ_CHAR(s, "numtop", g.numtop, label40("! Upper band number for projectors"), REWRITE);

    // The buffer still holds the keysum word when korder is absent; no such
    // word is in the korder table, so the code stays 2.
    g.korder = 2;
    READ_CHAR(s, "korder", w, 10, label40("! set ordering scheme to func/imax"), REWRITE);
    {
        // An unknown word keeps the preset 2 and does not stop the run, unlike unknown hermit and
        // keysum words.
        const std::string k = prefix_of(w, 4);
        if (k == "none") g.korder = 0;
        if (k == "func") g.korder = 1;
        if (k == "imax" || k == "auto") g.korder = 2;
    }
    g.norder = 5;
    READ_CHAR(s, "norder", g.norder, label40("! # of nearest bands to consider"), REWRITE);
    g.ordbnd = -1;
    READ_CHAR(s, "ordbnd", g.ordbnd, label40("! # of correlated bands"), REWRITE);
    g.ordsig = -0.1;
    READ_CHAR(s, "ordsig", g.ordsig, label40("! Max. imaginary self-energy"), REWRITE);
    g.ordeps = 0.00001;
    READ_CHAR(s, "ordeps", g.ordeps, label40("! Ordering accuracy"), REWRITE);
    READ_ERRR(s, "GLOC");
}

}  // namespace zivazo::hub
