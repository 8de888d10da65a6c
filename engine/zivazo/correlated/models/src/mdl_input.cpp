/*
 * Turns the MDLFILE into an MdlSettings. The file is read once into records, and one reader per
 * section takes its items from them, with a preset for what is not given, and stops the run on
 * values it cannot use. The order counts: the method read in ctrl selects the solver section, and
 * the shell must be known before the band matrices can be sized and transformed. The records go
 * back to the file only after all sections have been accepted.
 */
#include "models/mdl_input.h"

#include "engine/run_stop.h"
#include "harmonics/transform.h"
#include "kernels/charconv.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "keyinput/settings_rewrites.h"

#include <filesystem>
#include <initializer_list>
#include <span>
#include <string_view>

namespace models {

using zivazo::ItemMode;
using zivazo::label40;
using zivazo::lower_without_blanks;
using zivazo::padded;
using zivazo::READ_CHAR;
using zivazo::Record;
using zivazo::Section;

namespace {

constexpr ItemMode REWRITE = ItemMode::update;

// For an all-blank text the search gives npos, and npos + 1 wraps to 0, so the result is empty.
std::string right_trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

// Accepts a line made only of the allowed words, joined by plus signs or blanks, by cutting the
// words out and looking at what is left. "OUT + GRF" folds to "out+grf" and leaves just the plus
// sign; "out+gfr" leaves "gfr" as well and stops the run. An accepted line is replaced by its
// folded form, padded to 130 characters.
void check_line(std::string& line, std::string_view what, std::string_view routine,
                std::initializer_list<std::string_view> words) {
    const std::string normal = padded(lower_without_blanks(line), 130);
    std::string work = normal;
    // A blank line would leave nothing to object to, so it is replaced by a text that the cutting
    // cannot clear and that then appears in the message.
    if (work[0] == ' ') work = padded("Error: Blank " + std::string(what) + " String!", 130);
    for (std::string_view w : words) kernels::CUT_CHAR(work, w);
    if (work.find_first_not_of("+ ") != std::string::npos) {
        const std::string w(what);
        engine::stop_in(routine, {w + " string contains errors.", w + " string read      :" + right_trimmed(normal),
                                  w + " string translated:" + right_trimmed(work)});
    }
    line = normal;
}

Section open(std::vector<Record>& records, std::string_view name, std::string_view title) {
    Section s = zivazo::open_section(records, name);
    zivazo::put_header_label(s, label40(title));
    return s;
}

// Closes up blanks inside the value: a buffer holding "fu ll" comes back as "full", where
// first_word would give "fu".
std::string read_word(Section& s, std::string_view key, std::string_view preset, std::string_view label,
                      std::size_t width = 10) {
    std::string buffer = padded(preset, width);
    READ_CHAR(s, key, buffer, static_cast<int>(width), label40(label), REWRITE);
    return lower_without_blanks(buffer);
}

// The value up to its first blank, folded.
std::string first_word(Section& s, std::string_view key, std::string_view preset, std::string_view label) {
    std::string buffer = padded(preset, 10);
    READ_CHAR(s, key, buffer, 10, label40(label), REWRITE);
    std::string folded = zivazo::trimmed(buffer);
    folded = folded.substr(0, folded.find(' '));
    return lower_without_blanks(folded);
}

void read_ctrl(std::vector<Record>& records, MdlSettings& m) {
    Section s = open(records, "ctrl", "! CONTROL PARAMETERS:");
    const std::string model = first_word(s, "model", "HUB", "! HUB/PAM");
    m.model = model == "hub" ? kModelHub : model == "pam" ? kModelPam : 0;
    if (m.model == 0) engine::TERMINATE("Wrong <<scheme>> keyword in MDLFILE");
    const std::string method = first_word(s, "method", "none", "! impurity solver choice");
    // The position in this list is the method's code (hub1 gives 2), and read_solver uses the code
    // to index a list of its own. Both lists and the kMethod constants must keep the same order.
    static constexpr std::string_view kMethods[] = {"none", "fock", "hub1", "sbmf", "irat", "qmcf", "ratf"};
    m.method = -1;
    for (int i = 0; i < 7; ++i)
        if (method == kMethods[i]) m.method = i;
    // An unknown method would end the run normally with no loop at all.
    if (m.method < 0) engine::TERMINATE("Wrong <<method>> keyword in MDLFILE");
    m.shape = first_word(s, "shape", "semi", "! shape of density of states") == "semi" ? 1 : -1;
    // "auto" counts as full; other words stop the run.
    const std::string v = read_word(s, "verboc", "Full", "! set: Full/None");
    if (v == "none")
        m.verboc = 0;
    else if (v == "full" || v == "auto")
        m.verboc = 1;
    else
        engine::stop_in("READRAT", {"Syntax error in control line VERBOC"});
    zivazo::READ_ERRR(s, "CTRL");
}

void read_iter(std::vector<Record>& records, MdlSettings& m) {
    Section s = open(records, "iter", "! DMFT SETTINGS");
    // Numbers are preset before the read, so an item the file leaves out keeps its default.
    m.ndit = 20;
    READ_CHAR(s, "ndit", m.ndit, label40("! # of DMFT iterations"), REWRITE);
    // nbroy first: a key is found anywhere in a line, so "broy" would take
    // the "nbroy" item of a file without a broy line.
    m.nbroy = 15;
    READ_CHAR(s, "nbroy", m.nbroy, label40("! Reset Broyden mixing after NBROY"), REWRITE);
    // Only the first two letters count: "no" and "none" switch Broyden mixing off, and any other
    // word leaves it on.
    m.broy = read_word(s, "broy", "yes", "! Use Broyden mixing for DMFT loop").substr(0, 2) != "no";
    // Five letters are compared, so "Delta(w)" as written in the label is accepted too.
    const std::string f = read_word(s, "mixfun", "Delta", "! Mix Delta(w)/Sigma(w) in DMFT loop").substr(0, 5);
    m.mixfun = f == "delta" ? kMixDelta : f == "sigma" ? kMixSigma : 0;
    if (m.mixfun == 0) engine::TERMINATE("Mixing function not recognized in MDLFILE");
    m.mixing = 0.35;
    READ_CHAR(s, "mixing", m.mixing, label40("! Mixing parameter"), REWRITE);
    m.epsdmf = 1e-5;
    READ_CHAR(s, "epsdmf", m.epsdmf, label40("! Accuracy"), REWRITE);
    // The history restarts at counter nbroy - 1: below 2 there is no step.
    if (m.nbroy < 2)
        engine::TERMINATE("<MDLFILE> " + zivazo::current_input_file() + ", <SECTION=ITER>, nbroy = " +
                          std::to_string(m.nbroy) + ": the mixing history needs at least 2 entries");
    zivazo::READ_ERRR(s, "ITER");
}

void read_symmet(Section& s, MdlSettings& m) {
    const std::string sym = first_word(s, "symmet", "CRF", "! SUN/CRF/MAT");
    m.symmet = sym == "sun" ? kSymmetSun : sym == "crf" ? kSymmetCrf : sym == "mat" ? kSymmetMat : 0;
    if (m.symmet == 0) engine::TERMINATE("Wrong <<symmet>> keyword in MDLFILE");
}

// Reads the section named after the method; none and fock have no such section and return at once.
// Methods up to irat need only the symmetry and the spin count, while qmcf and ratf name a further
// input file, and optionally a result file.
void read_solver(std::vector<Record>& records, MdlSettings& m) {
    static constexpr std::string_view kName[] = {"", "", "hub1", "sbmf", "irat", "qmcf", "ratf"};
    if (m.method < kMethodHub1) return;
    const std::string_view name = kName[m.method];
    Section s = open(records, name, "! CONTROL PARAMETERS:");
    read_symmet(s, m);
    if (m.method <= kMethodIrat) {
        const std::string w = first_word(s, "nspins", "auto", "! # of spins: auto/one/both");
        // 0 stands both for "auto" and for an unknown word until the next line settles it.
        m.nspins = w == "one" ? 1 : w == "both" ? 2 : 0;
        // The symmetry decides for "auto": sun gives one spin, crf two. With mat it stays 0 and
        // the run stops, so such a file has to say one or both.
        if (w == "auto") m.nspins = m.symmet == kSymmetSun ? 1 : m.symmet == kSymmetCrf ? 2 : 0;
        if (m.nspins == 0) engine::TERMINATE("Wrong <<nspins>> keyword in MDLFILE");
        zivazo::READ_ERRR(s, "CTRL");
        return;
    }
    const bool qmc = m.method == kMethodQmcf;
    // Paths keep their case: they name files on a case-sensitive system.
    auto path = [&](std::string_view key, std::string_view label) {
        // Holds up to 130 characters, and blanks within a path are removed as well.
        std::string text = padded("", 130);
        READ_CHAR(s, key, text, 130, label40(label), REWRITE);
        return zivazo::without_blanks(text);
    };
    const std::string main = path(qmc ? "qmcfile" : "ratfile", qmc ? "! Path to QMCFile" : "! Path to RatFile");
    // Optional: an empty name leaves the setting empty, and the driver then writes no such file.
    const std::string store = path(qmc ? "qmsfile" : "rscfile", qmc ? "! Path to QmsFile" : "! Path to RscFile");
    zivazo::READ_ERRR(s, qmc ? "QMCF" : "RATF");
    // The ending is added here, so "runs/ni" looks for "runs/ni.qmc" or "runs/ni.rat". The empty
    // name is tested separately below, since it would otherwise search for a file called just
    // ".qmc" or ".rat".
    const std::string file = main + (qmc ? ".qmc" : ".rat");
    if (main.empty() || !std::filesystem::exists(file))
        engine::stop_in("MDL_READMDL",
                        {"MDLFILE " + zivazo::current_input_file() + ", <SECTION=" + (qmc ? "QMCF" : "RATF") + ">, " +
                             (qmc ? "qmcfile" : "ratfile") + " = " + (main.empty() ? "(none)" : main) + ": " +
                             (main.empty() ? "no file is named" : "the file " + file + " is not there") + ";",
                         std::string("give the path of the ") + (qmc ? "QMCFILE" : "RATFILE") + " without its " +
                             (qmc ? ".qmc" : ".rat") + " ending."},
                        qmc ? "<QMCFILE> not found!" : "<RATFILE> not found!");
    (qmc ? m.qmcfile : m.ratfile) = file;
    // The result file is replaced when the run writes it, not deleted here.
    if (!store.empty()) (qmc ? m.qmsfile : m.rscfile) = store + (qmc ? ".qms" : ".rsc");
}

// Reads one value per spin-orbital for each of the three matrices, puts them on a diagonal and
// transforms the result. A missing item reads as zeros, and for tpar(:) the loops built on
// LoopFrame refuse that.
void read_band(std::vector<Record>& records, MdlSettings& m) {
    Section s = open(records, "band", "! CONTROL PARAMETERS:");
    // Remembered so that band_place can say in a later message that the whole section is absent.
    m.band_section = s.present();
    const int n = m.n();
    const bool labelled = m.shel.Lorb <= 1;
    struct Key {
        std::string_view key, label;
        std::vector<cplx>* matrix;
    };
    for (const Key& k : {Key{"tpar(:)", "! Effective bandwidth/4", &m.tpar}, Key{"vpar(:)", "! Effective hopppings", &m.vpar},
                         Key{"econ(:)", "! Non-interacting band positions", &m.econ}}) {
        std::vector<double> values(static_cast<std::size_t>(n), 0.0);
        READ_CHAR(s, k.key, std::span<double>(values), label40(labelled ? k.label : ""), REWRITE);
        k.matrix->assign(static_cast<std::size_t>(n * n), 0.0);
        // Diagonal of a column-major matrix: with n = 2 the values go to elements 0 and 3.
        for (int i = 0; i < n; ++i) (*k.matrix)[static_cast<std::size_t>(i + n * i)] = values[static_cast<std::size_t>(i)];
        // The negative code takes the matrix out of the input harmonics, where it is diagonal;
        // LoopFrame applies the positive one to get the diagonal back.
        harmonics::LIB_TRANSCUB(n, -m.shel.kcrd, n, -m.shel.kcrd, *k.matrix);
    }
    zivazo::READ_ERRR(s, "CTRL");
}

}  // namespace

// Ends in a comma and a blank, so callers append the item's name and complaint directly.
std::string MdlSettings::band_place() const {
    return "<MDLFILE> " + mdlfile + ", <SECTION=BAND>" + (band_section ? "" : " (the file has no such section)") + ", ";
}

// Neither string may be blank. A lone plus sign passes this check, but MDL_READMDL then stops
// because it finds no mdl in INPINFO.
void MDL_CTRLINF(std::string& INPINFO, std::string& RUNMODE) {
    check_line(INPINFO, "INPINFO", "CTRLINF", {"mdl"});
    check_line(RUNMODE, "RUNMODE", "READINI", {"out", "grf"});
}

MdlSettings read_mdlfile(const std::string& path) {
    if (!std::filesystem::exists(path)) engine::TERMINATE("<MDLFILE> not found!");
    // Makes this path the current input file, which the section readers name in their messages; it
    // must therefore live until the last section is read.
    zivazo::InputFileScope scope(path);
    std::vector<Record> records = zivazo::read_records(path);
    scope.set_image(records);
    if (records.empty() || !zivazo::header_flag(records[0], "input=modern"))
        engine::TERMINATE("<MDLFILE> format not recognized!");
    // The file is rewritten unless its first line carries overwrite=false.
    const bool rewrite = !zivazo::header_flag(records[0], "overwrite=false");
    MdlSettings m;
    read_ctrl(records, m);
    qmc_fits::read_mesh_section(records, qmc_fits::SettingsFile::mdlfile, m.mesh, m.shel);
    // The imaginary-axis loop runs on the Matsubara frequencies pi T (2n+1):
    // at T = 0 they all collapse to 0 and the occupations come out NaN.
    if (m.mesh.grid == 2 && !(m.mesh.temp > 1e-10))
        engine::TERMINATE("<MDLFILE> " + path + ", <SECTION=MESH>, temp = " +
                          zivazo::trimmed(zivazo::real_item_text(m.mesh.temp)) +
                          ": T should not be 0 if grid=IMAG (the Matsubara frequencies need a positive temperature)");
    // The real-axis loop integrates over the points 0 ... nomg from wmin to
    // wmax: a single point spans no interval, and the loop "converged" on
    // pole weights of zero.
    if (m.mesh.grid == 1 && m.mesh.nomg < 1)
        engine::TERMINATE("<MDLFILE> " + path + ", <SECTION=MESH>, nomg = " + std::to_string(m.mesh.nomg) +
                          ": the real axis (grid = real) needs nomg of at least 1, the intervals from wmin to wmax");
    // The real axis runs from wmin up to wmax: reversed, its steps are
    // negative and every frequency integral changes sign.
    if (m.mesh.grid == 1 && !(m.mesh.wmin < m.mesh.wmax))
        engine::TERMINATE("<MDLFILE> " + path + ", <SECTION=MESH>, wmin = " +
                          zivazo::trimmed(zivazo::real_item_text(m.mesh.wmin)) +
                          ", wmax = " + zivazo::trimmed(zivazo::real_item_text(m.mesh.wmax)) +
                          ": the real axis runs from wmin up to wmax; give wmin below wmax");
    read_iter(records, m);
    qmc_fits::read_shel_section(records, qmc_fits::SettingsFile::mdlfile, m.shel);
    read_solver(records, m);
    // After the shell section, because the matrix size, the labels and the harmonics code come
    // from the shell.
    read_band(records, m);
    m.mdlfile = path;
    // Placed last so that a file refused by one of the checks above stays as the user wrote it.
    if (rewrite) zivazo::REWRITE_SETTINGS(path, records);
    // The count of the axis in use: nmsb on the Matsubara axis, nomg on the real one.
    m.mesh.Nmsm = m.mesh.grid == 2 ? m.mesh.nmsb : m.mesh.nomg;
    return m;
}

MdlSettings MDL_READMDL(const std::string& INPINFO, const std::string& project) {
    // CUT_CHAR changes its argument, and INPINFO is const here. The file name follows from the
    // project alone: project "ni" reads "ni.mdl".
    std::string copy = INPINFO;
    if (!kernels::CUT_CHAR(copy, "mdl")) engine::TERMINATE("<MDLFILE> identifier not found!");
    return read_mdlfile(zivazo::trimmed(project) + ".mdl");
}

}  // namespace models
