/*
 * Turns the records of a settings file into checked settings, with a preset for nearly every item,
 * and can write the file back. QMC_READQMC drives the QMCFILE: control, mesh, shell and solver
 * sections are read in that order, because the solver section uses the method, the mesh and the
 * shell size found before it. The mesh and shell readers are written for three kinds of file, and
 * their SettingsFile argument chooses defaults, checks and the names used in messages. A value
 * that cannot be used stops the run at its section, so the file is rewritten and the meshes are
 * built only from settings that passed.
 */
#include "qmc_fits/qmc_settings.h"

#include "calc/engine_calc.h"
#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "harmonics/transform.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/section.h"
#include "orbitlabels/orbit_labels.h"
#include "keyinput/settings_rewrites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>

namespace qmc_fits {

using zivazo::ItemMode;
using zivazo::label40;
using zivazo::lower_without_blanks;
using zivazo::padded;
using zivazo::READ_CHAR;
using zivazo::Record;
using zivazo::Section;

namespace {

// The mode of the reads that fill a setting. The probe of eloc(:) in read_shel_section uses
// ItemMode::read instead, since it only counts values.
constexpr ItemMode REWRITE = ItemMode::update;

const char* file_name(SettingsFile f) {
    return f == SettingsFile::qmcfile ? "QMCFILE" : f == SettingsFile::ratfile ? "RATFILE" : "MDLFILE";
}
const char* reader_name(SettingsFile f) {
    return f == SettingsFile::qmcfile ? "QMC_READQMC" : f == SettingsFile::ratfile ? "RAT_READRAT" : "MDL_READMDL";
}

Section open(std::vector<Record>& records, std::string_view name, std::string_view title) {
    Section s = zivazo::open_section(records, name);
    zivazo::put_header_label(s, label40(title));
    return s;
}

// A word item (10 characters) folded and without blanks.
std::string read_word(Section& s, std::string_view key, std::string_view preset, std::string_view label,
                      std::size_t width = 10) {
    // The preset is padded to the item's width and stands when the item is not given. Because the
    // result is lower case without blanks, callers compare with lower-case words: the preset
    // "Full" comes back as "full".
    std::string buffer = padded(preset, width);
    READ_CHAR(s, key, buffer, static_cast<int>(width), label40(label), REWRITE);
    return lower_without_blanks(buffer);
}

// A value the run cannot use: the line names the file, section and key.
[[noreturn]] void refuse(SettingsFile f, std::string_view section, std::string_view key, const std::string& value,
                         std::string_view why) {
    engine::TERMINATE("<" + std::string(file_name(f)) + "> " + zivazo::current_input_file() + ", <SECTION=" +
                      std::string(section) + ">, " + std::string(key) + " = " + value + ": " + std::string(why));
}

}  // namespace

void QMC_READQMC_CTRL(std::vector<Record>& records, QmcFile& f) {
    Section s = open(records, "ctrl", "! CONTROL PARAMETERS:");
    // Only the first six characters count. The preset is empty, so a file without a method ends
    // with code 0 and stops below. In the code the tens digit is the solver that QMC_DRIVER
    // branches on, 1 for qmcqx and 2 for qmcjw, and the last digit is the variant: QMCJW2 gives
    // 22.
    const std::string m = read_word(s, "method", "", "! set: QMCQX1/QMCQX2/QMCJW1/QMCJW2").substr(0, 6);
    f.qmc.method = m == "qmcqx1" ? 11 : m == "qmcqx2" ? 12 : m == "qmcjw1" ? 21 : m == "qmcjw2" ? 22 : 0;
    if (f.qmc.method == 0) engine::stop_in("READQMC", {"Syntax error in control line METHOD"});
    const std::string v = read_word(s, "verboc", "Full", "! set: Full/None");
    // "auto" is accepted as another word for "full", although the label offers only Full and None.
    if (v == "none")
        f.shel.verboc = 0;
    else if (v == "full" || v == "auto")
        f.shel.verboc = 1;
    else
        engine::stop_in("READQMC", {"Syntax error in control line VERBOC"});
    zivazo::READ_ERRR(s, "CTRL");
}

// Reads the frequency mesh and the temperature into m, and the filling, chemical potential and
// Fermi search option, which stand in the same section, into shel. No other field of shel is
// touched, so read_shel_section can follow with the same object.
void read_mesh_section(std::vector<Record>& records, SettingsFile file, FrequencyMeshSettings& m,
                       ShellSettings& shel) {
    Section s = zivazo::open_section(records, "mesh");
    // Older files hold the mesh in their DMFT section; a leftover is named
    // in the section it stands in.
    const char* section = "MESH";
    if (!s.present()) {
        s = zivazo::open_section(records, "dmft");
        section = "DMFT";
    }
    // The label is put only now, when it is settled which of the two sections is used. This is why
    // the helper open(), which labels at once, is not called here.
    zivazo::put_header_label(s, label40("! MESH SETTINGS"));
    // Starting from a fresh object drops whatever the caller's mesh held, so the presets of the
    // reads below are the struct's own defaults, apart from the two changed for the model runs.
    m = FrequencyMeshSettings{};
    if (file == SettingsFile::mdlfile) {  // the model runs' own defaults
        m.nmsb = 2;
        m.temp = 0.01;
    }
    READ_CHAR(s, "nmsb", m.nmsb, label40("! # of Matsubara frequencies"), REWRITE);
    READ_CHAR(s, "obnd", m.obnd, label40("! Effective bandwidth for the grid"), REWRITE);
    READ_CHAR(s, "nmsl", m.nmsl, label40("! # of linear Matsubara frequencies"), REWRITE);
    READ_CHAR(s, "nomg", m.nomg, label40("! # of frequencies at real axis"), REWRITE);
    READ_CHAR(s, "wmin", m.wmin, label40("! Minimal frequency for the real axis"), REWRITE);
    READ_CHAR(s, "wmax", m.wmax, label40("! Maximal frequency for the real axis"), REWRITE);
    // Four letters decide, so "imaginary" counts as imag. Code 1 is the real axis and 2 the
    // Matsubara axis, and the rest of the program tests these numbers.
    const std::string grid = read_word(s, "grid", "imag", "! set current grid to real/imag").substr(0, 4);
    if (grid == "real") m.grid = 1;
    if (grid == "imag") m.grid = 2;
    // Negative counts are turned away first, because the memory estimate after this loop is taken
    // from count + 2 points: nmsb = 1000 asks for 56 * 1002 = 56112 bytes.
    for (const auto& [key, value] : {std::pair{"nmsb", m.nmsb}, std::pair{"nmsl", m.nmsl}, std::pair{"nomg", m.nomg}})
        if (value < 0) refuse(file, "DMFT", key, std::to_string(value), "a mesh needs at least 0 points");
    // The meshes built from these hold seven reals a point (points, steps,
    // weights and the current grid), the linear Matsubara mesh one.
    for (const auto& [key, count, bytes] :
         {std::tuple{"nmsb", m.nmsb, 56.0}, std::tuple{"nmsl", m.nmsl, 8.0}, std::tuple{"nomg", m.nomg, 56.0}})
        engine::require_memory(reader_name(file), std::string(file_name(file)) + " " + zivazo::current_input_file() +
                                                      ", <SECTION=DMFT>",
                               key, std::to_string(count), bytes * (static_cast<double>(count) + 2.0));
    // The real grid's index runs to nomg; the Matsubara mesh must fit in it
    // (the model runs size their arrays by the larger of the two counts).
    if (file != SettingsFile::mdlfile && m.grid == 1 && m.nmsb > m.nomg)
        refuse(file, "DMFT", "nmsb", std::to_string(m.nmsb),
               "more Matsubara frequencies than real-axis points (nomg = " + std::to_string(m.nomg) + ") on the real grid");
    shel.fill = 0.0;
    READ_CHAR(s, "fill", shel.fill, label40("! Mean Filling"), REWRITE);
    shel.chem = 0.0;
    READ_CHAR(s, "chem", shel.chem, label40("! Chemical potential"), REWRITE);
    // Again four letters decide. The words auto, fill and find all mean 0, keep means 1, and any
    // other word becomes -1 and stops the run.
    const std::string k = read_word(s, "kfrm", "auto", "! Fermi search options").substr(0, 4);
    shel.kfrm = (k == "auto" || k == "fill" || k == "find") ? 0 : k == "keep" ? 1 : -1;
    if (shel.kfrm < 0) engine::TERMINATE("Keyword KFRM not recognized in " + std::string(file_name(file)));
    READ_CHAR(s, "temp", m.temp, label40("! Temperature of the calculation"), REWRITE);
    // The occupations weigh with exp(-E/T): a negative temperature inverts
    // them, and the imaginary-axis solvers only fail after their sweeps.
    if (file == SettingsFile::qmcfile && m.temp < 0.0)  // the MDLFILE and RATFILE readers say it for their loops
        refuse(file, "DMFT", "temp", zivazo::trimmed(zivazo::real_item_text(m.temp)), "a temperature is 0 or more");
    // The Matsubara axis has no use for a zero temperature, and QMC_READQMC_SETS later divides by
    // it to get beta. Values within 1e-10 of zero count as zero here; the model file is left out
    // of this check.
    if (file != SettingsFile::mdlfile && std::fabs(m.temp) <= 1e-10 && m.grid == 2)
        engine::TERMINATE("T should not be 0 if grid=IMAG: temp = " + zivazo::trimmed(zivazo::real_item_text(m.temp)) +
                          " in " + std::string(file_name(file)) + " " + zivazo::current_input_file());
    zivazo::READ_ERRR(s, section);
}

// Reads the correlated shell. The state pointer has to come first: its l gives ndim, the number of
// spin orbitals, and ndim sets how many local levels and state pointers are read and how large
// FillWindow and ImpLev become. The interpolation method likewise comes before the pole count,
// whose preset depends on it.
void read_shel_section(std::vector<Record>& records, SettingsFile file, ShellSettings& sh) {
    const std::string reader = reader_name(file);
    Section s = open(records, "shel", "! SHELL DATA");
    std::string cstate = padded("El@0::1s", 10);
    READ_CHAR(s, "cstate", cstate, 10, label40("! Correlated State pointer"), REWRITE);
    sh.cstate = padded(zivazo::trimmed(cstate), 10);
    {
        std::string lab = lower_without_blanks(cstate);
        // GET_STATE is told that the label has 20 characters, so the folded text is filled up with
        // blanks to that length.
        lab.resize(20, ' ');
        int atom = 0, spin = 0, n = 0, l = 0, mm = 0;
        zivazo::GET_STATE(lab, 20, atom, spin, n, l, mm, 2, zivazo::make_component_names());
        // With l at most 3 a shell has at most 4 * 3 + 2 = 14 spin orbitals, which is the length
        // of the state list of a run below.
        if (l < 0 || l > 3) engine::TERMINATE("Wrong correlated state pointer");
        sh.Lorb = l;
        sh.Nprin = n;
    }
    const int ndim = sh.Ndim();
    sh.nfill = 0;
    READ_CHAR(s, "nfill", sh.nfill, label40("! Shell Mean Filling"), REWRITE);
    sh.nfluc = 0;
    READ_CHAR(s, "nfluc", sh.nfluc, label40("! Fluctuations around mean filling"), REWRITE);
    // The admitted fillings are nfill - nfluc .. nfill + nfluc of a shell of
    // ndim spin orbitals; a mean filling outside the shell admits no pair of
    // neighbouring fillings, and the Green function would have no transition.
    if (sh.nfill < 0 || sh.nfill > ndim)
        refuse(file, "SHEL", "nfill", std::to_string(sh.nfill),
               "the mean filling of " + zivazo::trimmed(sh.cstate) + " runs from 0 to " + std::to_string(ndim) +
                   " electrons");
    if (sh.nfluc < 0)
        refuse(file, "SHEL", "nfluc", std::to_string(sh.nfluc), "the fluctuations around the mean filling are 0 or more");
    sh.hmag = 0.0;
    READ_CHAR(s, "hmag", sh.hmag, label40("! External magnetic spin field"), REWRITE);
    sh.horb = 0.0;
    READ_CHAR(s, "horb", sh.horb, label40("! External magnetic orbtial field"), REWRITE);
    {
        std::string text = padded("0, 0, 1", 40);
        const zivazo::ItemFlags fl = READ_CHAR(s, "axmag", text, 40, label40("! external field direction"), REWRITE);
        sh.axmag = {0.0, 0.0, 1.0};
        // Without the item the field points along z. A given text is evaluated to three numbers
        // and scaled to unit length, so only its direction matters: "1, 1, 0" has length 1.4142
        // and becomes (0.7071, 0.7071, 0). The length is tested before the division, as a null
        // vector has no direction.
        if (!fl.absent) {
            std::array<double, 3> v{};
            zivazo::CALC(padded(lower_without_blanks(text), 40), v);
            const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (len <= 1e-5) engine::TERMINATE("<READMDL> ::AxMag = 0,0,0");
            for (int i = 0; i < 3; ++i) sh.axmag[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(i)] / len;
        }
    }
    sh.alsc = 0.0;
    READ_CHAR(s, "alsc", sh.alsc, label40("! Spin orbit coupling strength"), REWRITE);
    sh.damp = 0.0;
    READ_CHAR(s, "damp", sh.damp, label40("! Damping parameter"), REWRITE);
    {
        const std::string w = read_word(s, "crdsys", "spherical", "! system: cubic/spherical/spinor/relcub", 20);
        // The codes 1 to 4 name the coordinate system; 0 stands for an unknown word and stops the
        // run. The transform at the end of this function and check_shell_settings both depend on
        // these numbers.
        sh.kcrd = w == "cubic" ? 1 : w == "spherical" ? 2 : w == "spinor" ? 3 : w == "relcub" ? 4 : 0;
        if (sh.kcrd == 0) engine::TERMINATE("Coordinate system not recognized");
    }
    sh.eloc.fill(0.0);
    {
        // One level per spin orbital: a list with more would leave its tail
        // unread without a word (the probe reads a copy of the section).
        Section probe = s;
        // The buffer has room for far more than ndim values, so that a list that is too long can
        // be counted and refused: for ndim = 10 it holds 48, and an eleventh level is noticed.
        std::vector<double> given(static_cast<std::size_t>(4 * ndim + 8), 0.0);
        std::size_t taken = 0;
        zivazo::READ_CHAR_AT_LEAST(probe, "eloc(:)", std::span<double>(given), 1, taken, "", ItemMode::read);
        if (taken > static_cast<std::size_t>(ndim))
            refuse(file, "SHEL", "eloc(:)", std::to_string(taken) + " values",
                   "one local level per spin orbital of " + zivazo::trimmed(sh.cstate) + ", " + std::to_string(ndim) +
                       " in all");
    }
    READ_CHAR(s, "eloc(:)", std::span<double>(sh.eloc.data(), static_cast<std::size_t>(ndim)),
              label40(sh.Lorb <= 1 ? "! Local level energies" : ""), REWRITE);
    sh.NrunSHL = 1;
    READ_CHAR(s, "imprun", sh.NrunSHL, label40("! # of runs for impurity solver"), REWRITE);
    if (sh.NrunSHL < 1 || sh.NrunSHL > 14)
        refuse(file, "SHEL", "imprun", std::to_string(sh.NrunSHL), "between 1 and 14 solver runs");
    sh.KstSHL.fill(0);
    // The same key is read once per run, and each time the preset is 1, 2, ... ndim, which lets
    // every spin orbital take part. A zero in the list leaves that spin orbital out of the run.
    // The runs are stored with a fixed stride of 14, whatever ndim is: the third state of the
    // second run is entry 1 * 14 + 2 = 16.
    for (int r = 0; r < sh.NrunSHL; ++r) {
        std::array<int, 14> list{};
        for (int i = 0; i < ndim; ++i) list[static_cast<std::size_t>(i)] = i + 1;
        READ_CHAR(s, "kstates(:)", std::span<int>(list.data(), static_cast<std::size_t>(ndim)),
                  label40("! states pointer in each run"), REWRITE);
        // Counts the spin orbitals that take part, which must be an even number: 1 2 0 0 counts 2
        // and passes, 1 2 3 0 counts 3 and stops.
        int count = 0;
        for (int i = 0; i < ndim; ++i) {
            sh.KstSHL[static_cast<std::size_t>(r * 14 + i)] = list[static_cast<std::size_t>(i)];
            count += list[static_cast<std::size_t>(i)] != 0;
        }
        if (count % 2 != 0) engine::TERMINATE("Wrong kstates(:) pointer");
    }
    {
        const std::string w = read_word(s, "sigint", "mom4", "! Rational interpolation method");
        // The code is also the index into the two tables below. An unknown word becomes -1, which
        // is let through for the model file alone and then gives no poles and an Nrat of 0.
        sh.kint = w == "none" ? 0 : w == "mom2" ? 1 : w == "mom4" ? 2 : w == "mom6" ? 3 : w == "momn" ? 4 : -1;
        if (sh.kint < 0 && file != SettingsFile::mdlfile) engine::TERMINATE("<" + reader + ">Wrong <<kint>> keyword");
        // The six-moment fit does not exist: refuse it here, not in the middle of a run.
        if (sh.kint == 3) engine::TERMINATE("RATMOM6 not ready");
    }
    // Preset pole counts by kint, so mom4 starts from 3 and momn from 5. The sign of kint is
    // tested before the table is used, because -1 would read in front of it.
    static constexpr int kNpol[] = {0, 1, 3, 5, 5};
    sh.npol = sh.kint >= 0 ? kNpol[sh.kint] : 0;
    READ_CHAR(s, "npol", sh.npol, label40("! # of poles in Sigma(w) fit"), REWRITE);
    if (sh.npol > 0 && sh.npol % 2 == 0)
        refuse(file, "SHEL", "npol", std::to_string(sh.npol), "a positive number of poles must be odd");
    static constexpr int kNrat[] = {0, 2, 4, 6};
    // With momn the size of the rational form follows the pole count, whereas the fixed-moment
    // methods bring their own. For mom4 Nrat is 4, so npol = 3 fits and npol = 5 stops on the next
    // line, as 4 is not 5 + 1.
    sh.Nrat = sh.kint == 4 ? sh.npol + 1 : sh.kint >= 0 ? kNrat[sh.kint] : 0;
    if (sh.Nrat != sh.npol + 1 && sh.npol > 0) engine::TERMINATE("<" + reader + ">::NRAT.NE.NPOL+1");
    // This catches momn with npol = 0: the comparison above applies only to a positive npol, and
    // Nrat would be 1.
    if (sh.Nrat % 2 != 0) refuse(file, "SHEL", "npol", std::to_string(sh.npol), "the rational form needs an even Nrat");
    // At least 5, even for a small fit: mom4 has Nrat = 4 and gets 5, while momn with 7 poles has
    // Nrat = 8 and gets 8.
    sh.Nmomx = std::max(sh.Nrat, 5);
    {
        const std::string w = read_word(s, "sigrat", "sigmaw", "! Force rational interpolation for Sigma");
        sh.krat = w == "sigmaw" ? 0 : w == "ratint" ? 1 : -1;
        if (sh.krat < 0)
            engine::stop_in(reader, {std::string(file_name(file)) + " " + zivazo::current_input_file() +
                                         ", <SECTION=SHEL>, sigrat = " + w + ": give SigmaW or RatInt."},
                            "<" + reader + ">:Wrong <<krat>> keyword in " + file_name(file));
    }
    {
        const std::string w = read_word(s, "delint", "none", "! Delta Interpolation Method");
        static const char* kDel[] = {"none", "mom2", "mom4", "mom6", "momn", "grid", "conj", "pade"};
        // The code is the place of the word in the list, counted from 0, so "grid" gives 5. The
        // order of kDel is therefore fixed by every later test on kdel, such as the one for npld.
        sh.kdel = -1;
        for (int i = 0; i < 8; ++i)
            if (w == kDel[i]) sh.kdel = i;
        if (sh.kdel < 0) engine::TERMINATE("<HUB_READHUB>::Wrong <<delint>> keyword");
        // This is a message only; the reading goes on with the chosen moments.
        if (sh.kdel >= 1 && sh.kdel <= 3) engine::write_line("<RAT_READRAT>:: Reverse moments for metallic Delta(w) diverge!");
    }
    {
        const std::string w = read_word(s, "delrat", "deltaw", "! Delta Represenation: DeltaW/RatInt");
        sh.kdrat = w == "deltaw" ? 0 : w == "ratint" ? 1 : -1;
    }
    sh.npld = sh.kdel == 1 ? 2 : sh.kdel == 2 ? 4 : sh.kdel == 3 ? 6 : 0;
    READ_CHAR(s, "npld", sh.npld, label40("! # of poles for hybridization"), REWRITE);
    sh.Slater.fill(0.0);
    // A shell of angular momentum l has the l + 1 integrals f0, f2, ... up to f(2l): for l = 2 the
    // keys are f0, f2 and f4. The entries beyond stay zero from the fill above.
    for (int k = 0; k <= sh.Lorb; ++k) {
        const std::string key = "f" + std::to_string(2 * k);
        double& f = sh.Slater[static_cast<std::size_t>(k)];
        READ_CHAR(s, key, f, label40("! Slater integrals"), REWRITE);
        // The U matrix sums products of them; beyond 1e10 Ry it overflows
        // into inf - inf before any solver can say which key it was.
        if (std::fabs(f) > 1e10)
            refuse(file, "SHEL", key, zivazo::trimmed(zivazo::real_item_text(f)), "a Slater integral beyond 1e10 Ry in magnitude overflows the interaction matrix");
    }
    zivazo::READ_ERRR(s, "SHEL");

    // The filling window and the level matrix follow the settings just read.
    sh.FillWindow.assign(static_cast<std::size_t>(ndim + 1), 0);
    // Entry n is 1 when a filling of n electrons is admitted. With nfill = 8, nfluc = 1 and ndim =
    // 10 these are 7, 8 and 9; with nfluc = 3 the loop bounds cut the window to 5 up to 10.
    for (int n = 0; n <= ndim; ++n)
        if (std::abs(n - sh.nfill) <= sh.nfluc) sh.FillWindow[static_cast<std::size_t>(n)] = 1;
    // The levels are laid on the diagonal first and then transformed in place, so ImpLev can have
    // off-diagonal elements afterwards. The minus sign on kcrd is the direction that
    // shell_matrices_to_system uses when its flag to is false. The untransformed levels remain
    // available in eloc.
    sh.ImpLev.assign(static_cast<std::size_t>(ndim * ndim), 0.0);
    for (int i = 0; i < ndim; ++i) sh.ImpLev[static_cast<std::size_t>(i * ndim + i)] = sh.eloc[static_cast<std::size_t>(i)];
    harmonics::LIB_TRANSCUB(ndim, -sh.kcrd, ndim, -sh.kcrd, sh.ImpLev);
}

// Needs the sections read before it: the method decides one check on the sweeps, obnd and temp
// give the presets of omgt and beta, and nmsl and the shell size enter the memory estimates.
void QMC_READQMC_SETS(std::vector<Record>& records, QmcFile& f) {
    constexpr SettingsFile file = SettingsFile::qmcfile;
    Section s = open(records, "sets", "! QMC SETTINGS:");
    QmcSettings& q = f.qmc;
    q.ntau = 8;
    READ_CHAR(s, "ntau", q.ntau, label40("! # of time slices"), REWRITE);
    // The spline of the back-transform needs four distinct end slices.
    if (q.ntau < 4) refuse(file, "SETS", "ntau", std::to_string(q.ntau), "at least 4 time slices");
    q.nwup = 5000;
    READ_CHAR(s, "nwup", q.nwup, label40("! # of QMC sweeps for warm-up"), REWRITE);
    q.nswp = 10000;
    READ_CHAR(s, "nswp", q.nswp, label40("! # of QMC sweeps for samplings"), REWRITE);
    q.nsmp = 1;
    READ_CHAR(s, "nsmp", q.nsmp, label40("! # of QMC sweeps per sampling"), REWRITE);
    // Every average divides by the sign sum of at least one measurement.
    if (q.nwup < 0) refuse(file, "SETS", "nwup", std::to_string(q.nwup), "the warm-up takes 0 sweeps or more");
    if (q.nswp < 1) refuse(file, "SETS", "nswp", std::to_string(q.nswp), "at least one measurement sweep");
    if (q.nsmp < 1) refuse(file, "SETS", "nsmp", std::to_string(q.nsmp), "at least one sweep per sampling");
    // For the methods 21 and 22 a measurement needs nsmp full sweeps: nswp = 10 with nsmp = 20
    // would end without one.
    if (q.method / 10 == 2 && q.nswp < q.nsmp)
        refuse(file, "SETS", "nswp", std::to_string(q.nswp),
               "fewer measurement sweeps than sweeps per sampling (nsmp = " + std::to_string(q.nsmp) + "): no measurement");
    // The preset -1 means that no tail moments are asked for; only a value of 0 or more is checked
    // for being odd and has its starting frequency checked.
    q.momt = -1;
    READ_CHAR(s, "momt", q.momt, label40("! # of moments to fit self-energy tail"), REWRITE);
    if (q.momt >= 0 && q.momt % 2 == 0) engine::TERMINATE("<QMC_QMCZUN>:: MomT must be ODD");
    // The preset starts the tail at ten times the bandwidth of the grid: obnd = 2 gives 20.
    q.omgt = 10.0 * f.mesh.obnd;
    READ_CHAR(s, "omgt", q.omgt, label40("! frequency to start tail moment fit"), REWRITE);
    if (q.momt >= 0 && q.omgt < 0.0)
        refuse(file, "SETS", "omgt", zivazo::real_item_text(q.omgt), "the tail fit starts at a positive frequency");
    q.beta = 1.0 / f.mesh.temp;
    // A beta that is not a whole number is reported but accepted: temp = 0.03 gives 33.33 and the
    // run goes on.
    if (std::fabs(std::round(q.beta) - q.beta) > 1e-15)
        engine::write_line("<QMC_READQMC> :: Inverse temperature not interger");
    // The solver's arrays of one run, before any is made: six complex
    // n x n blocks on each of the 2 nmsl + 2 points of the symmetric
    // Matsubara mesh (bare and full Green functions, self-energy,
    // hybridisation, inverse, tail copy), and the kernels' two real N x N
    // matrices of N = ntau n slices and flavours.
    const double n = f.shel.Ndim();
    const std::string where =
        std::string(file_name(file)) + " " + zivazo::current_input_file() + ", <SECTION=SETS>";
    // As n is a double, the products are formed in floating point and cannot overflow an int for
    // large ntau. With ntau = 8 and n = 10 the matrices are 80 x 80, which makes 2 * 8 * 6400 =
    // 102400 bytes.
    engine::require_memory(reader_name(file), where, "ntau", std::to_string(q.ntau),
                           2.0 * 8.0 * (q.ntau * n) * (q.ntau * n));
    engine::require_memory(reader_name(file),
                           std::string(file_name(file)) + " " + zivazo::current_input_file() + ", <SECTION=DMFT>",
                           "nmsl", std::to_string(f.mesh.nmsl),
                           6.0 * 16.0 * n * n * (2.0 * static_cast<double>(f.mesh.nmsl) + 2.0));
    // The bare function reaches the ntau slices through the 2 nmsl + 2
    // Matsubara frequencies of the symmetric mesh: fewer frequencies than
    // slices cannot carry it (nmsl = 0 gave G = 0 and Sigma = 1 everywhere).
    if (2.0 * f.mesh.nmsl + 2.0 < q.ntau)
        refuse(file, "DMFT", "nmsl", std::to_string(f.mesh.nmsl),
               "the 2 nmsl + 2 Matsubara frequencies must be at least the ntau = " + std::to_string(q.ntau) +
                   " time slices they are transformed to");
    q.epsdeg = 1e-6;
    READ_CHAR(s, "epsdeg", q.epsdeg, label40("! Degeneracy threshold"), REWRITE);
    q.epszip = 1e-6;
    READ_CHAR(s, "epszip", q.epszip, label40("! Storage Threshold"), REWRITE);
    zivazo::READ_ERRR(s, "SETS");
}

// Copies the counts, range, temperature and grid code into the form the mesh builder takes. Nmsm
// is not passed on; QMC_READQMC sets it after the meshes are built.
dmftmesh::MeshSettings mesh_settings(const FrequencyMeshSettings& mesh) {
    dmftmesh::MeshSettings ms;
    ms.nmsb = mesh.nmsb;
    ms.nmsl = mesh.nmsl;
    ms.nomg = mesh.nomg;
    ms.temp = mesh.temp;
    ms.obnd = mesh.obnd;
    ms.wmin = mesh.wmin;
    ms.wmax = mesh.wmax;
    ms.grid = mesh.grid;
    return ms;
}

QmcFile QMC_READQMC(const std::string& path) {
    if (!std::filesystem::exists(path)) engine::TERMINATE("<QMCFILE> not found!");
    // The scope lives to the end of the function, so the section readers, which put
    // current_input_file() into their messages, all run within it.
    zivazo::InputFileScope scope(path);
    std::vector<Record> records = zivazo::read_records(path);
    scope.set_image(records);
    if (records.empty() || !zivazo::header_flag(records[0], "input=modern"))
        engine::TERMINATE("<QMCFILE> format not recognized!");
    // A header with overwrite=false leaves the user's file as it is; the settings themselves are
    // read in the same way.
    const bool rewrite = !zivazo::header_flag(records[0], "overwrite=false");
    QmcFile f;
    // The order matters: QMC_READQMC_SETS reads q.method, f.mesh and f.shel, and with these still
    // unset its presets and size checks would be wrong.
    QMC_READQMC_CTRL(records, f);
    read_mesh_section(records, SettingsFile::qmcfile, f.mesh, f.shel);
    read_shel_section(records, SettingsFile::qmcfile, f.shel);
    QMC_READQMC_SETS(records, f);
    // Reached only when each section has passed its checks, so a file with a bad value is left
    // untouched for the user to correct.
    if (rewrite) zivazo::REWRITE_SETTINGS(path, records);
    dmftmesh::HUB_MSBMESH(mesh_settings(f.mesh), f.meshes);
    // The last index of the grid in use, not the number of points, so loops over the mesh run from
    // 0 to Nmsm inclusive.
    f.mesh.Nmsm = f.mesh.grid == 2 ? f.mesh.nmsb : f.mesh.nomg;
    return f;
}

// Collects the sections of an existing QMCFILE in the fixed order ctrl, sets, mesh, shel, whatever
// their order in the source, under a new header line and a row of stars. Records outside these
// sections are not carried over, and a section that is absent is skipped. The kind decides whether
// the result goes to qmcfile itself or to qmsfile; the settings are neither checked nor changed
// here.
void QMC_WRITEQMC(QmcWriteKind kind, const std::string& qmcfile, const std::string& qmsfile) {
    if (!std::filesystem::exists(qmcfile)) engine::TERMINATE("<QMCFILE> not found!");
    std::vector<Record> records = zivazo::read_records(qmcfile);
    std::vector<Record> out{zivazo::make_record(" <FILE=QMCFILE,INPUT=MODERN>"), zivazo::make_record(std::string(52, '*'))};
    for (std::string_view name : {"ctrl", "sets", "mesh", "shel"}) {
        Section s = zivazo::open_section(records, name);
        // The same fallback as in read_mesh_section: a mesh kept in the older DMFT section is
        // written in the place of the mesh.
        if (!s.present() && name == "mesh") s = zivazo::open_section(records, "dmft");
        if (!s.present()) continue;
        // The smaller of the two sizes keeps the copy within the records that the section really
        // holds.
        const std::size_t count = std::min(static_cast<std::size_t>(s.nsec), s.sect.size());
        out.insert(out.end(), s.sect.begin(), s.sect.begin() + static_cast<std::ptrdiff_t>(count));
    }
    zivazo::ALIGN_COMMENTS(kind == QmcWriteKind::qmcfile ? qmcfile : qmsfile, out);
}

}  // namespace qmc_fits
