/*
 * Reads the settings file of a model run into one OlderMdlSettings and stops the run on values
 * that the later code cannot work with. read_older_mdlfile loads the file as records and passes
 * the same vector to the section readers in turn. The order matters: the ctrl section supplies
 * nrep, nspin, ndeg, upar and the solver, which the dmft, solver and corr readers use for memory
 * checks, table lookups, array sizes and level energies. The symmetry check comes after the
 * readers, and the records go to REWRITE_SETTINGS last.
 */
#include "model_stream/mdlfile.h"

#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "kernels/charconv.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "keyinput/settings_rewrites.h"

#include <filesystem>
#include <span>
#include <string_view>
#include <tuple>

namespace devuzu6 {

using zivazo::ItemMode;
using zivazo::label40;
using zivazo::lower_without_blanks;
using zivazo::padded;
using zivazo::READ_CHAR;
using zivazo::Record;
using zivazo::Section;

namespace {

constexpr ItemMode REWRITE = ItemMode::update;

std::string number_text(double x) { return zivazo::real_item_text(x); }

// A value that would leave the run undefined: the file, its section and the key.
[[noreturn]] void refuse(std::string_view section, std::string_view key, const std::string& value,
                         std::string_view why) {
    engine::TERMINATE("<MDLFILE> " + zivazo::current_input_file() + ", <SECTION=" + std::string(section) + ">, " +
                      std::string(key) + " = " + value + ": " + std::string(why));
}

Section open(std::span<Record> records, std::string_view name, std::string_view title) {
    Section s = zivazo::open_section(records, "<section=" + std::string(name), "<section=", "ok");
    zivazo::put_header_label(s, label40(title));
    return s;
}

// A word value of `width` characters as the file has it, and folded and
// without blanks.
std::string read_raw_word(Section& s, std::string_view key, std::string_view preset, std::string_view label,
                          int width = 10) {
    // The buffer starts as the preset filled up to the full width, so the preset is the answer
    // wherever READ_CHAR puts no other word in.
    std::string buffer = padded(preset, static_cast<std::size_t>(width));
    READ_CHAR(s, key, buffer, width, label40(label), REWRITE);
    return buffer;
}

std::string read_word(Section& s, std::string_view key, std::string_view preset, std::string_view label,
                      int width = 10) {
    // Presets are folded as well: "HUB" comes back as "hub", so callers must compare with
    // lower-case words.
    return lower_without_blanks(read_raw_word(s, key, preset, label, width));
}

// T is deduced from both value and preset, so their types must agree exactly: a double member
// needs 0.0, and a plain 0 would not compile.
template <class T>
void read_number(Section& s, std::string_view key, T& value, T preset, std::string_view label) {
    value = preset;
    READ_CHAR(s, key, value, label40(label), REWRITE);
}

void read_ctrl(std::vector<Record>& records, OlderMdlSettings& m) {
    Section s = open(records, "ctrl", "! CONTROL PARAMETERS:");
    const std::string model = read_word(s, "model", "HUB", "! HUB/PAM");
    // Zero marks an unknown word, which works only while kModelHub and kModelPam are both
    // non-zero. The same scheme serves mixfun and symmet below.
    m.model = model == "hub" ? kModelHub : model == "pam" ? kModelPam : 0;
    if (m.model == 0) engine::TERMINATE("Wrong <<scheme>> keyword in MDLFILE");
    // The word is kept unfolded because MDL_STREAM quotes it in its message about an unknown
    // solver. Only the folded copy is used for the comparison.
    m.solver_word = zivazo::trimmed(read_raw_word(s, "solver", "none", "! impurity solver choice"));
    const std::string solver = lower_without_blanks(m.solver_word);
    static constexpr std::string_view kSolvers[] = {"none", "fock", "hub1", "sbmf", "irat"};
    m.solver = kSolverOther;
    // The position in kSolvers becomes the solver number, so "sbmf" gives 3. The order must agree
    // with the kSolver constants and with the name tables that read_solver_section and
    // check_symmetry index by this number. A word that is not in the list is no error here and
    // stays kSolverOther.
    for (int i = 0; i < 5; ++i)
        if (solver == kSolvers[i]) m.solver = i;
    m.shape = read_word(s, "shape", "semi", "! shape of density of states");
    read_number(s, "ndeg", m.ndeg, 0, "! total degeneracy");
    read_number(s, "nrep", m.nrep, 1, "! # of representations");
    read_number(s, "nspin", m.nspin, 1, "! # of spins");
    read_number(s, "upar", m.upar, 0.0, "! Hubbard U");
    read_number(s, "jpar", m.jpar, 0.0, "! Intraatomic exchange J");
    zivazo::READ_ERRR(s, "CTRL");
    // These two limits must hold before read_dmft multiplies nrep by nspin for its memory estimate
    // and before read_corr sizes arrays and takes a remainder by nrep.
    if (m.nspin != 1 && m.nspin != 2)
        refuse("CTRL", "nspin", std::to_string(m.nspin), "the model has one or two spin channels");
    if (m.nrep < 1) refuse("CTRL", "nrep", std::to_string(m.nrep), "the model needs at least one level");
}

// Reads every key of the section first, then checks ranges, and only then estimates memory, so
// that the estimate works with counts already known to be in range.
void read_dmft(std::vector<Record>& records, OlderMdlSettings& m) {
    Section s = open(records, "dmft", "! DMFT SETTINGS");
    read_number(s, "nmsb", m.nmsb, 2, "! # of Matsubara frequencies");
    read_number(s, "obnd", m.obnd, 1.0, "! Effective bandwidth for the grid");
    read_number(s, "nmsl", m.nmsl, 1024, "! # of linear Matsubara frequencies");
    read_number(s, "nmse", m.nmse, 100, "! # of frequencies at real axis");
    read_number(s, "wmin", m.wmin, -10.0, "! Minimal frequency for the real axis");
    read_number(s, "wmax", m.wmax, 10.0, "! Maximal frequency for the real axis");
    read_number(s, "temp", m.temp, 0.01, "! Temperature of the calculation");
    read_number(s, "nitimw", m.nitimw, 20, "! # of DMFT iterations at imaginary axis");
    read_number(s, "nitrew", m.nitrew, 20, "! # of DMFT iterations at real axis");
    // nbroy before broy: a key is found anywhere in a line, and "broy" would
    // take the nbroy item of a file that lists nbroy first.
    read_number(s, "nbroy", m.nbroy, 15, "! Reset Broyden mixing after NBROY");
    // Only the first two letters count, and anything that does not begin with "no" switches
    // Broyden mixing on: "none" turns it off, while "false" leaves it on.
    m.broy = read_word(s, "broy", "yes", "! Use Broyden mixing for DMFT loop").substr(0, 2) != "no";
    // Cutting to five letters lets the longer spelling through: "Delta(w)" folds to "delta(w)" and
    // is compared as "delta".
    const std::string f = read_word(s, "mixfun", "Delta", "! Mix Delta(w)/Sigma(w) in DMFT loop").substr(0, 5);
    m.mixfun = f == "delta" ? kMixDelta : f == "sigma" ? kMixSigma : 0;
    if (m.mixfun == 0) engine::TERMINATE("Mixing function not recognized in MDLFILE");
    read_number(s, "mixing", m.mixing, 0.35, "! Mixing parameter");
    read_number(s, "efermi", m.efermi, 0.0, "! Fermi energy (Ry)");
    read_number(s, "epsmdl", m.epsmdl, 1e-5, "! Accuracy");
    zivazo::READ_ERRR(s, "DMFT");
    // Values that leave the meshes or the weights undefined.
    if (m.nmsb < 3)
        refuse("DMFT", "nmsb", std::to_string(m.nmsb),
               "the summation weights of the logarithmic mesh need at least 3 intervals");
    // Written as a negated comparison so that NaN is refused too; a test for obnd <= 0 would let
    // it pass. The temperature check below works the same way.
    if (!(m.obnd > 0.0)) refuse("DMFT", "obnd", number_text(m.obnd), "the grid's bandwidth must be positive");
    if (!(m.temp > 0.0)) refuse("DMFT", "temp", number_text(m.temp), "the temperature must be positive");
    if (m.nmsl < 0) refuse("DMFT", "nmsl", std::to_string(m.nmsl), "the linear mesh cannot have a negative size");
    // Zero is allowed and means a real axis of a single point, since a mesh of nmse intervals has
    // nmse + 1 points.
    if (m.nmse < 0) refuse("DMFT", "nmse", std::to_string(m.nmse), "the real-axis mesh cannot have a negative size");
    if (m.nbroy < 2)
        refuse("DMFT", "nbroy", std::to_string(m.nbroy), "the mixing history needs at least 2 entries");
    // Before anything is sized: the level settings (six reals a level and
    // spin), and on each mesh point four complex functions a level and spin
    // (G, the conduction G, the hybridisation, Sigma) beside the point.  Each
    // count is checked with the others at one, then all together.
    const double cells = static_cast<double>(m.nrep) * m.nspin;
    // Adding 1.0 moves the sum to double, so even the largest int count cannot overflow here. For
    // nrep = 1, nspin = 2, nmsb = 99 and nmse = 100 there are 2 cells and 100 and 101 points. The
    // check of nmsb alone asks for (8 + 128) * 100 = 13600 bytes, and the joint check for 2 * (48
    // + 64 * 201) = 25824.
    const double nmsb = m.nmsb + 1.0, nmse = m.nmse + 1.0;
    const std::string file = "MDLFILE " + zivazo::current_input_file();
    engine::require_memory("MDL_READMDL", file + ", <SECTION=CTRL>", "nrep", std::to_string(m.nrep), 48.0 * cells);
    for (const auto& [key, count, points] :
         {std::tuple{"nmsb", m.nmsb, nmsb}, std::tuple{"nmse", m.nmse, nmse}})
        engine::require_memory("MDL_READMDL", file + ", <SECTION=DMFT>", key, std::to_string(count),
                               (8.0 + 64.0 * m.nspin) * points);
    engine::require_memory("MDL_READMDL", file + ", <SECTION=CTRL>", "nrep",
                           std::to_string(m.nrep) + " (with nmsb = " + std::to_string(m.nmsb) +
                               " and nmse = " + std::to_string(m.nmse) + ")",
                           cells * (48.0 + 64.0 * (nmsb + nmse)));
}

// Must follow read_ctrl, which sets the solver, and read_dmft, which sets the nitimw tested at the
// end.
void read_solver_section(std::vector<Record>& records, OlderMdlSettings& m) {
    static constexpr std::string_view kName[] = {"", "", "hub1", "sbmf", "irat"};
    static constexpr std::string_view kUpper[] = {"", "", "HUB1", "SBMF", "IRAT"};
    // Solvers numbered below kSolverHub1 have no section of their own. They leave here with symmet
    // unassigned, and the two empty names at the front of the tables are not used.
    if (m.solver < kSolverHub1) return;
    Section s = open(records, kName[m.solver], "! CONTROL PARAMETERS:");
    const std::string sym = read_word(s, "symmet", "CRF", "! SUN/CRF/MAT");
    m.symmet = sym == "sun" ? kSymmetSun : sym == "crf" ? kSymmetCrf : sym == "mat" ? kSymmetMat : 0;
    if (m.symmet == 0) engine::TERMINATE("Wrong <<symmet>> keyword in MDLFILE");
    zivazo::READ_ERRR(s, kUpper[m.solver]);
    // "mat" is a known word, so it passes the keyword test above and is turned down here with a
    // message that names the usable forms.
    if (m.symmet == kSymmetMat)
        refuse(kUpper[m.solver], "symmet", "MAT", "no solver of this engine works in the matrix form; use SUN or CRF");
    // The iterations of these two loops are where their solver's results
    // come from: without one the real axis would read unset values.
    if ((m.solver == kSolverSbmf || m.solver == kSolverIrat) && m.nitimw < 1)
        refuse("DMFT", "nitimw", std::to_string(m.nitimw),
               "the " + std::string(kName[m.solver]) + " solver needs at least one Matsubara iteration");
}

// Expects one corr section for each level and spin. The level follows from the order of the
// sections, while the spin comes from the ending of the state's name, so with two spins the
// sections of a pass need not all belong to one spin.
void read_corr(std::vector<Record>& records, OlderMdlSettings& m) {
    const std::size_t cells = static_cast<std::size_t>(m.nrep * m.nspin);
    // There is one lrep per level, shared by both spins. With two spins the second pass reads it
    // again, starting from the preset 0, so the value from the later section is the one that
    // stays.
    m.lrep.assign(static_cast<std::size_t>(m.nrep), 0);
    // Every cell starts at zero, so a level and spin that no section names, for instance when all
    // names end in "-up", keeps tpar = 0 and is refused further down.
    for (auto* v : {&m.edop, &m.eps, &m.econ, &m.tpar, &m.vpar}) v->assign(cells, 0.0);
    std::string tlev = padded("", 20);
    std::size_t start = 0;  // 0-based record where the next search begins
    int k = 0;
    for (int pass = 1; pass <= m.nspin; ++pass)
        for (int level = 1; level <= m.nrep; ++level, ++k) {
            // Each search sees only the records from start on, so a section is not found twice.
            // Taking a subspan beyond the end would be undefined, hence the empty span once start
            // has run past the last record.
            const std::span<Record> rest =
                start < records.size() ? std::span<Record>(records).subspan(start) : std::span<Record>();
            Section s = open(rest, "corr", "! CORRELATED LEVELS");
            // istart is counted within rest, so it is added to start: with start = 10 and istart =
            // 4 the next search begins at index 14. Without a section the search moves on by one
            // record.
            start += s.present() ? static_cast<std::size_t>(s.istart) : 1;
            // The level restarts with each pass: for nrep = 3 and nspin = 2, k runs from 0 to 5
            // and l takes 1, 2, 3, 1, 2, 3.
            const int l = k % m.nrep + 1;
            READ_CHAR(s, "tlev", tlev, 20, label40("! Correlated state"), REWRITE);
            // With one spin channel the name's ending does not matter. With two, spin stays 0
            // unless "-up" or "-dn" is found, and 0 stops the run before it can be used as an
            // index.
            int spin = m.nspin == 1 ? 1 : 0;
            const bool up = kernels::CUT_CHAR(tlev, "-up"), dn = kernels::CUT_CHAR(tlev, "-dn");
            if (m.nspin == 2) {
                if (up) spin = 1;
                if (dn) spin = 2;
            }
            if (spin == 0) engine::TERMINATE("Spin not recognized in <MDLFILE>");
            read_number(s, "lrep", m.lrep[static_cast<std::size_t>(l - 1)], 0, "! # subdegeneracy of given level");
            const std::size_t c = m.at(l, spin);
            read_number(s, "edop", m.edop[c], 0.0, "! doping position");
            // edop is measured from the particle-hole symmetric position, so the level energy is
            // shifted down by half of U for each of the other ndeg - 1 states. For ndeg = 2, upar
            // = 4 and edop = 0 the level lies at -2.
            m.eps[c] = m.edop[c] - (m.ndeg - 1) * 0.5 * m.upar;
            read_number(s, "econ", m.econ[c], 0.0, "! Conduction band position");
            read_number(s, "tpar", m.tpar[c], 0.0, "! quarter of bandwidth");
            read_number(s, "vpar", m.vpar[c], 0.0, "! hybridization strength");
            zivazo::READ_ERRR(s, "CORR");
        }
    int sum = 0;
    for (int v : m.lrep) sum += v;
    // The subdegeneracies of the levels, counted once per spin, must add up to the total: lrep
    // values 1 and 2 with two spins require ndeg = 6.
    if (m.nspin * sum != m.ndeg) engine::TERMINATE("Wrong # of representations");
    // The semicircle divides by t^2.
    for (int s = 1; s <= m.nspin; ++s)
        for (int l = 1; l <= m.nrep; ++l)
            if (m.tpar[m.at(l, s)] == 0.0)
                refuse("CORR", "tpar", "0",
                       "level " + std::to_string(l) + ", spin " + std::to_string(s) +
                           ": the semicircular band needs a non-zero width");
    // Each level contributes a factor v + 1, the number of integers from 0 to v: lrep values 1 and
    // 2 give 2 * 3 = 6. ncnf0 repeats that count for the second spin and is 1 when there is none.
    m.ncnf = 1;
    for (int v : m.lrep) m.ncnf *= v + 1;
    m.ncnf0 = m.nspin == 2 ? m.ncnf : 1;
}

void check_symmetry(const OlderMdlSettings& m) {
    static constexpr std::string_view kUpper[] = {"", "", "HUB1", "SBMF", "IRAT"};
    // The solver is tested first because symmet is assigned only for solvers that have their own
    // section.
    if (m.solver < kSolverHub1 || m.symmet != kSymmetSun) return;
    // The SU(N) solvers solve one level of one spin; the others would be
    // written without ever being solved.
    if (m.nrep > 1 || m.nspin > 1)
        refuse(kUpper[m.solver], "symmet", "SUN",
               "the SU(N) solver takes one level of one spin (here nrep = " + std::to_string(m.nrep) +
                   ", nspin = " + std::to_string(m.nspin) + "); use CRF");
}

}  // namespace

OlderMdlSettings read_older_mdlfile(const std::string& path) {
    if (!std::filesystem::exists(path)) engine::TERMINATE("<MDLFILE> not found!");
    zivazo::InputFileScope scope(path);
    std::vector<Record> records = zivazo::read_records(path);
    scope.set_image(records);
    // The test for an empty file must come first, since records[0] does not exist there.
    if (records.empty() || !zivazo::header_flag(records[0], "input=modern"))
        engine::TERMINATE("<MDLFILE> format not recognized!");
    OlderMdlSettings m;
    read_ctrl(records, m);
    read_dmft(records, m);
    read_solver_section(records, m);
    read_corr(records, m);
    check_symmetry(m);
    // Reached only when every reader and check has passed, as a refusal ends the run earlier and
    // this rewrite is then not made.
    zivazo::REWRITE_SETTINGS(path, records);
    return m;
}

OlderMdlSettings MDL_READMDL(const std::string& INPINFO, const std::string& project) {
    // CUT_CHAR works on a copy because INPINFO is const and the call may change the text it
    // searches.
    std::string copy = INPINFO;
    if (!kernels::CUT_CHAR(copy, "mdl")) engine::TERMINATE("<MDLFILE> identifier not found!");
    return read_older_mdlfile(zivazo::trimmed(project) + ".mdl");
}

}  // namespace devuzu6
