// READLRT: the LRTFILE reader.  The file image is read whole, each section's
// items are taken out of it and rebuilt with their labels, and the image goes
// back to the file only once every check of the read has passed, so a refused
// file stays as the user wrote it.

#include "supercond/linear_response_settings.h"

#include "calc/engine_calc.h"
#include "engine/run_stop.h"
#include "harmonics/basis_matrices.h"
#include "kernels/charconv.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "keyinput/settings_rewrites.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace supercond {

namespace {

using zivazo::ItemFlags;
using zivazo::ItemMode;
using zivazo::label40;
using zivazo::Section;

// The LRTFILE code of the file table ("lrt" unless the table says otherwise).
std::string lrt_code(const zivazo::RunState& run) {
    // Only the first code of the group counts, and the fallback also covers a group that lists
    // none.
    if (const auto* g = zivazo::find_group(run.files, "linear response"); g && !g->codes.empty())
        return zivazo::trimmed(g->codes.front());
    return "lrt";
}

// The search works on a scratch copy, so the caller's INPINFO text stays intact; a non-zero found
// means the code is named there.
bool names_code(const std::string& inpinfo, const std::string& code) {
    std::string copy = inpinfo;
    int found = 0;
    kernels::CUT_CHAR(found, copy, static_cast<int>(copy.size()), code, static_cast<int>(code.size()));
    return found != 0;
}

// A word value: ten characters, folded and without blanks.  `rewrite` off
// leaves the item's line as the user wrote it.
std::string read_word(Section& s, std::string_view key, std::string_view preset, std::string_view label,
                      bool rewrite = true) {
    // The preset is padded or cut to the ten-character field before the read. The result comes
    // back in lower case, which is why the callers compare it with lower-case words only.
    std::string buffer(preset);
    buffer.resize(10, ' ');
    zivazo::READ_CHAR(s, key, buffer, 10, label40(label), rewrite ? ItemMode::update : ItemMode::read);
    return zivazo::lower_without_blanks(buffer);
}

// This is a prefix test, so a longer word that starts with the keyword is accepted too, while an
// empty word matches no keyword.
bool begins(const std::string& word, std::string_view with) { return word.starts_with(with); }

// Callers put the default into value beforehand. The returned flag tells whether the key was set,
// which read_iter uses to say in a refusal that the number came from the INIFILE.
bool read_int(Section& s, std::string_view key, int& value, std::string_view label) {
    return zivazo::READ_CHAR(s, key, value, label40(label), ItemMode::update).set;
}
bool read_real(Section& s, std::string_view key, double& value, std::string_view label) {
    return zivazo::READ_CHAR(s, key, value, label40(label), ItemMode::update).set;
}

// A file name of up to 130 characters, case kept; "#" or a name holding no
// character keeps the preset.
std::string read_name(Section& s, std::string_view key, std::string_view preset, std::string_view label,
                      bool rewrite = true) {
    // The buffer is widened to the fixed name length for the read and trimmed afterwards, so
    // callers get the name without its padding.
    std::string buffer(preset);
    buffer.resize(zivazo::NAME_LENGTH, ' ');
    zivazo::READ_CHAR(s, key, buffer, zivazo::NAME_LENGTH, label40(label), rewrite ? ItemMode::update : ItemMode::read);
    return zivazo::trimmed(buffer);
}

// A pols value: forty characters evaluated as `results.size()` expressions
// when the key carries one.
void read_expressions(Section& s, std::string_view key, std::span<double> results, std::string_view label) {
    std::string text(40, ' ');
    const ItemFlags f = zivazo::READ_CHAR(s, key, text, 40, label40(label), ItemMode::update);
    // Without the key, results keeps what the caller put there. read_pols relies on this for the
    // unit scale factors and for its check of missing polarizations.
    if (!f.set) return;
    zivazo::CALC(zivazo::lower_without_blanks(text) + std::string(40, ' '), results);
}

// A value the response cannot work with: the run stops at the read, naming
// the file, section, key and value, before the file is rewritten.
[[noreturn]] void refuse(std::string_view section, std::string_view key, const std::string& value,
                         const std::string& why, std::string_view message = " ") {
    engine::stop_in("READLRT",
                    {"LRTFILE " + zivazo::current_input_file() + ", <SECTION=" + std::string(section) + ">, " +
                     std::string(key) + " = " + value + ": " + why},
                    message);
}

// %g keeps at most six significant digits, so the text is short enough for the buffer; 1e-6
// appears as 1e-06.
std::string real_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A missing section gets no header label, but it is still returned and the readers go through
// their keys as usual.
Section open(std::vector<zivazo::Record>& image, std::string_view name, std::string_view label) {
    Section s = zivazo::open_section(image, name);
    if (s.present()) zivazo::put_header_label(s, label);
    return s;
}

// Settles the scheme and the shape of the perturbation problem, which the later readers and
// make_tables build on. run_task is passed by reference because the lrtscf scheme replaces it.
// Unknown keywords stop the run here, before anything is written back.
void read_ctrl(std::vector<zivazo::Record>& image, const zivazo::IniSettings& ini, int& run_task,
               LinearResponseSettings& lrt) {
    Section s = open(image, "ctrl", "! CONTROL PARAMETERS:");
    const std::string scheme = read_word(s, "scheme", "phonons", "! Scheme phonons/magnons/lrtscf");
    if (begins(scheme, "lrtscf"))
        lrt.scheme = LRT_LRTSCF;
    else if (begins(scheme, "phonons"))
        lrt.scheme = LRT_PHONONS;
    else if (begins(scheme, "magnons"))
        lrt.scheme = LRT_MAGNONS;
    else
        engine::TERMINATE("<READLRT>: Scheme keyword not recognized!");

    const std::string pfield = read_word(s, "pfield", "PlWave0", "! Scheme PlWave#/LocOrb#");
    static constexpr std::pair<std::string_view, int> fields[] = {
        {"plwave0", 1}, {"plwave1", 2}, {"plwave2", 3},  {"cstate0", 4},  {"cstate1", 5},
        {"cstate2", 6}, {"locorb0", 11}, {"locorb1", 12}, {"locorb2", 13}};
    // Zero can mark an unknown word because no code in the table is 0. No entry is a prefix of
    // another, so at most one matches and the loop needs no break.
    int field = 0;
    for (const auto& [w, c] : fields)
        if (begins(pfield, w)) field = c;
    if (field == 0) engine::TERMINATE("<READLRT>: keyword PField not recognized!");
    lrt.pfield = field;

    // indmax has to be read before the shape is set, since the magnon scheme takes its number of
    // perturbations from it.
    read_int(s, "indmax", lrt.indmax, "! max.# for perturbative index");
    read_int(s, "ptbmax", lrt.ptbmax, "! Perturbative reciprocal shell |q+G|");
    // The shape of the perturbation problem.
    lrt.mylabel = {' ', ' ', ' ', ' '};
    // This scheme has one perturbation with a single component, as mymin equals mymax. It also
    // overrides the requested task, and the new one reaches read_iter and the task decisions in
    // READLRT.
    if (lrt.scheme == LRT_LRTSCF) {
        lrt.nptb = 1;
        lrt.mymin = lrt.mymax = 2;
        lrt.mylabel[3] = 'v';
        run_task = TASK_FSTART;
    } else {
        // Phonons get one perturbation per atom and components -1 to 1, so four atoms make 4 * 3 =
        // 12 combinations. Magnons get indmax perturbations and components -1 to 2, which is four
        // each.
        lrt.nptb = lrt.scheme == LRT_PHONONS ? ini.natom : lrt.indmax;
        lrt.mymin = -1;
        lrt.mymax = lrt.scheme == LRT_PHONONS ? 1 : 2;
        lrt.mylabel[0] = 'm';
        lrt.mylabel[1] = '0';
        lrt.mylabel[2] = 'p';
    }
    read_int(s, "plzshl", lrt.plzshl, "! Polarizability shells (0,1,...)");
    // A negative count is refused for every task, even for those where READLRT later sets the
    // shells to 0.
    if (lrt.plzshl < 0)
        refuse("CTRL", "plzshl", std::to_string(lrt.plzshl),
               "the polarizability shells are counted 0, 1, ...; set plzshl = 0 for none.");
    read_int(s, "plzmax", lrt.plzmax, "! max.# of reciprocal lattice vectors");

    const std::string stoner = read_word(s, "stoner", "on", "! Stoner matrix  on/off");
    if (!begins(stoner, "off") && !begins(stoner, "on") && !begins(stoner, "auto"))
        engine::TERMINATE("<READLRT>: Stoner keyword not recognized!");

    const std::string delrad = read_word(s, "delrad", "on", "! Change in radial functions on/off");
    if (begins(delrad, "off"))
        lrt.delrad = 1;
    else if (begins(delrad, "on") || begins(delrad, "auto"))
        lrt.delrad = 2;
    else
        engine::TERMINATE("<READLRT>: DelRad keyword not recognized!");

    // Here auto means off, whereas for delrad it means on. The presets therefore give delrad = 2
    // and delcor = 1, and the default delcor goes with either choice of delrad.
    const std::string delcor = read_word(s, "delcor", "auto", "! Change in core density on/off");
    if (begins(delcor, "on"))
        lrt.delcor = 2;
    else if (begins(delcor, "auto") || begins(delcor, "off"))
        lrt.delcor = 1;
    else
        engine::TERMINATE("<READLRT>: DelCor keyword not recognized!");
    // A core density change is accepted only together with the change in the radial functions.
    if (lrt.delrad == 1 && lrt.delcor == 2) engine::TERMINATE("<READLRT>: DelCor should match DelRad");

    // The asterisk in oka* is compared as an ordinary character, not as a wildcard.
    const std::string dynmat = read_word(s, "dynmat", "auto", "! Dyn.Matrix auto/none/hf/oka*/oka1");
    if (begins(dynmat, "oka*"))
        lrt.dynmat = 1;
    else if (begins(dynmat, "oka1"))
        lrt.dynmat = 2;
    else if (begins(dynmat, "auto") || begins(dynmat, "none") || begins(dynmat, "hf"))
        lrt.dynmat = 0;
    else
        engine::TERMINATE("<READLRT>: DynMat keyword not recognized!");
    // auto, none and hf all give code 0, so this flag keeps auto apart. READLRT needs it to stay
    // silent when it replaces a code that the user left open.
    lrt.dynmat_auto = begins(dynmat, "auto");

    const std::string lwave = read_word(s, "l-wave", "auto", "! spd-wave symmetry key");
    // Only the first letter decides, so auto and s both give 0. An empty word is turned into a
    // blank, which avoids reading a missing character and ends in the default case.
    switch (lwave.empty() ? ' ' : lwave[0]) {
        case 's':
        case 'a': lrt.lwave = 0; break;
        case 'p': lrt.lwave = 1; break;
        case 'd': lrt.lwave = 2; break;
        case 'f': engine::TERMINATE("<READLRT>: L-Wave=3 not ready!");
        default: engine::TERMINATE("<READLRT>: L-Wave keyword not recognized!");
    }

    const std::string tbharm = read_word(s, "tbharm", "auto", "! FS-harmonics: tbcub/tbhex/cubic/fscub", false);
    // A negative result marks an unknown word; any other value is stored as it is.
    const int kind = harmonic_kind(tbharm);
    if (kind < 0) engine::TERMINATE("<READLRT>: TBHarm keyword not recognized!");
    lrt.tbharm = kind;
    zivazo::READ_ERRR(s, "CTRL");
}

void read_iter(std::vector<zivazo::Record>& image, const zivazo::IniSettings& ini, int run_task,
               LinearResponseSettings& lrt) {
    Section s = open(image, "iter", "! ITERATIVE PROCEDURE SETTINGS:");
    // The INIFILE value is the starting point and the key in this section overrides it. The same
    // pattern holds for most settings below; nbroy, nitoff and lastit start from fixed numbers
    // instead.
    lrt.niter1 = ini.niter1;
    const bool niter1_given = read_int(s, "niter1", lrt.niter1, "! # of iterations in Linear Response");
    // fstart, rstart and update iterate the response niter1 times; 0 runs
    // the set-up and the response start only and ends there.
    if (run_task != TASK_NONE && run_task != TASK_DYNMAT && run_task != TASK_EPIMAT && lrt.niter1 < 0)
        refuse("ITER", "niter1", std::to_string(lrt.niter1),
               std::string(niter1_given ? "" : "not given, so taken from the INIFILE's niter1; ") +
                   "a count of response iterations cannot be negative. Set niter1 = 0 (the response start only) "
                   "or more in <SECTION=ITER> of the LRTFILE.");
    // These tasks fix the count themselves, after the check above, so a number given in the file
    // has no effect on them, not even a negative one.
    if (run_task == TASK_DYNMAT || run_task == TASK_EPIMAT)
        lrt.niter1 = 1;
    else if (run_task == TASK_NONE)
        lrt.niter1 = 0;
    lrt.admix1 = ini.admix1;
    read_real(s, "admix1", lrt.admix1, "! initial mixing for density");
    lrt.adrest = ini.adrest;
    read_real(s, "adrest", lrt.adrest, "! restart mixing after threshold");
    lrt.adspin = ini.adspin;
    read_real(s, "adspin", lrt.adspin, "! initial mixing for magnetization");
    lrt.asrest = ini.asrest;
    read_real(s, "asrest", lrt.asrest, "! restart mixing after threshold");
    lrt.epsrho = ini.epsrho;
    // The flag lets the refusal below name the INIFILE as the source. That test is written as
    // !(epsrho > 0.0) so that a NaN is refused together with zero and negative bounds.
    const bool epsrho_given = read_real(s, "epsrho", lrt.epsrho, "! charge density accuracy");
    // The magnon response loop ends on its density residual; a bound at or
    // below zero is never met and every run ends unconverged after niter1.
    if (lrt.scheme == LRT_MAGNONS && !(lrt.epsrho > 0.0))
        refuse("ITER", "epsrho", real_text(lrt.epsrho),
               std::string(epsrho_given ? "" : "not given, so taken from the INIFILE's epsrho; ") +
                   "the response density converges once its residual falls below epsrho, which must be above "
                   "zero (e.g. 1e-6).");
    lrt.epsmag = ini.epsmag;
    read_real(s, "epsmag", lrt.epsmag, "! magnetization accuracy");
    lrt.lbroy = ini.lbroy;
    read_int(s, "lbroy", lrt.lbroy, "! Broyden mixing for low l.le.lbroy");
    lrt.nbroy = 0;
    read_int(s, "nbroy", lrt.nbroy, "! Broyden updated  after Nbroy iters");
    lrt.ibroy = ini.ibroy;
    read_int(s, "ibroy", lrt.ibroy, "! Broyden switched after Ibroy iters");
    lrt.admixb = ini.admixb;
    read_real(s, "admixb", lrt.admixb, "! Broyden mixing parameter");
    lrt.admixh = ini.admixh;
    read_real(s, "admixh", lrt.admixh, "! Mixing for high l>lbroy");
    lrt.nitoff = 2;
    read_int(s, "nitoff", lrt.nitoff, "! recent iterations that turn LRT off");
    lrt.lastit = 2;
    read_int(s, "lastit", lrt.lastit, "! # of recent iterations to decide");
    // The mixing factors weigh the new density against the old one: a
    // negative weight drives the iteration away from its fixed point.
    const std::pair<std::string_view, double> weights[] = {
        {"admix1", lrt.admix1}, {"adspin", lrt.adspin}, {"admixb", lrt.admixb}, {"admixh", lrt.admixh}};
    // Each weight travels with its key so that the message can name it; the first negative one in
    // list order stops the run.
    for (const auto& [key, w] : weights)
        if (w < 0.0) refuse("ITER", key, real_text(w), "a mixing factor cannot be negative; give one from 0 to 1.");
    zivazo::READ_ERRR(s, "ITER");
    // The basis is cleared for every scheme. Only magnons go on to read_pols, which fills it, so
    // other schemes never see matrices from an earlier read.
    lrt.basis = {};
}

// Computes a times b for matrices stored by columns, element (i, j) at i + 3 * j. The sums
// accumulate in c, so it must start from zero.
Basis3 product(const Basis3& a, const Basis3& b) {
    Basis3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                c[static_cast<std::size_t>(i + 3 * j)] += a[static_cast<std::size_t>(i + 3 * k)] * b[static_cast<std::size_t>(k + 3 * j)];
    return c;
}

Basis3 identity() {
    Basis3 m{};
    // With column storage the diagonal sits at 0, 4 and 8.
    m[0] = m[4] = m[8] = 1.0;
    return m;
}

// Builds the basis matrices from two library transformations and the user's three polarization
// vectors. Slot 7 takes the normalised vectors as columns and has to pass the orthogonality check
// before slot 3 is derived from it.
void read_pols(std::vector<zivazo::Record>& image, LinearResponseSettings& lrt) {
    Section s = open(image, "pols", "! POLARIZATIONS VECTORS:");
    lrt.scale = {1, 1, 1, 1};
    read_expressions(s, "scale(:)", std::span<double>(lrt.scale), "! Scaling parameter for mnpv,xyzv,abcv");

    auto& b = lrt.basis;
    b = {};
    b[1] = identity();
    const Basis3 t1 = harmonics::LIB_P2CUB1();
    // The matrix is stored transposed: element (i, j) of slot 5 is element (j, i) of t1.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) b[5][static_cast<std::size_t>(i + 3 * j)] = t1[static_cast<std::size_t>(j + 3 * i)];
    b[6] = identity();
    const Basis3 t2 = harmonics::LIB_P2CUB2();
    b[2] = product(t2, b[6]);

    static constexpr std::string_view keys[] = {"pol_a", "pol_b", "pol_c"};
    static constexpr std::string_view labels[] = {"! Poarization A", "! Poarization B", "! Poarization C"};
    // v is deliberately shared by the three reads, so a missing key keeps the previous vector. A
    // missing pol_a leaves zeros and fails the length test; a missing pol_b repeats pol_a, whose
    // product with itself is 1, and fails the orthogonality test.
    std::array<double, 3> v{0, 0, 0};
    std::array<std::string, 3> given;
    for (std::size_t m = 0; m < 3; ++m) {
        read_expressions(s, keys[m], std::span<double>(v), labels[m]);
        given[m] = real_text(v[0]) + "," + real_text(v[1]) + "," + real_text(v[2]);
        const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // This must come before the division by len. A NaN length is not caught here, because the
        // comparison is false for it, but by the finiteness test that follows.
        if (len <= 1e-10)
            refuse("POLS", keys[m], given[m],
                   "a polarization is a direction and needs a length; give three components not all zero.",
                   "<READLRT>: POLARIZATIONS NOT SET IN LRTFILE");
        // Finite components can still overflow when squared: 1e200 gives an infinite length, and
        // dividing by that would turn the vector into zeros.
        if (!std::isfinite(len))
            refuse("POLS", keys[m], given[m],
                   "the vector's length is not a finite number; give components of ordinary size "
                   "(the vector is normalised).",
                   "<INI_READLRT>: Basis ABC not normalized!");
        // Vector m becomes column m of slot 7. The input 1,1,0 has length 1.41421 and is stored as
        // 0.707107, 0.707107, 0.
        for (std::size_t k = 0; k < 3; ++k) b[7][k + 3 * m] = v[k] / len;
    }
    for (std::size_t m = 0; m < 3; ++m)
        for (std::size_t c = 0; c < 3; ++c) {
            cplx dot = 0;
            for (std::size_t k = 0; k < 3; ++k) dot += std::conj(b[7][k + 3 * m]) * b[7][k + 3 * c];
            // Equal indices must give 1 and different ones 0, each within 1e-4. The vectors 1,0,0
            // and 0.001,1,0 have a product of about 0.001 and are refused.
            const double want = m == c ? 1.0 : 0.0;
            if (std::abs(dot.real() - want) > 1e-4)
                refuse("POLS", std::string(keys[m]) + " and " + std::string(keys[c]),
                       given[m] + " and " + given[c],
                       m == c ? "the vector does not normalise; give components of ordinary size."
                              : "the polarizations a, b and c must be orthogonal to each other.",
                       m == c ? "<INI_READLRT>: Basis ABC not normalized!" : "<INI_READLRT>: Basis ABC not orthogonal!");
        }
    // Slot 3 relates to slot 7 as slot 2 does to slot 6: the same transformation is applied from
    // the left.
    b[3] = product(harmonics::LIB_P2CUB2(), b[7]);
    zivazo::READ_ERRR(s, "POLS");
}

// Runs after read_ctrl, since the table sizes come from plzmax, the component range and the number
// of perturbations found there.
void read_file_section(std::vector<zivazo::Record>& image, LinearResponseSettings& lrt) {
    Section s = open(image, "file", "! FILE STORAGE:");
    lrt.outfile = read_name(s, "outfile", "out", "! Output file (set STDOUT for terminal)");
    // These names are optional inputs: source becomes 0 when the name begins with none and 2 when
    // a file is given. The item's line is left as the user wrote it.
    auto source_name = [&](std::string_view key, std::string_view label, std::string& name, int& source) {
        name = zivazo::without_blanks(read_name(s, key, "none", label, false));
        source = name.starts_with("none") ? 0 : 2;
    };
    source_name("enrfile", "! Energy bands for weights", lrt.enrfile, lrt.enr_source);
    source_name("qupfile", "! Quasiparticle bands for weights", lrt.qupfile, lrt.qup_source);
    source_name("polfile", "! Green function poles for weights", lrt.polfile, lrt.pol_source);
    lrt.phnfile = read_name(s, "phnfile", "phn", "! Phonon spectrum");
    lrt.epifile = read_name(s, "epifile", "epi", "! Electron-Phonon Interaction Matrix");
    lrt.eeifile = read_name(s, "eeifile", "eei", "! Electron-Electron Interaction Matrix");
    lrt.wgtfile = read_name(s, "wgtfile", "wgt", "! Integration weights");
    // At least one entry is needed because index 0 is filled right below, even if plzmax is 0. The
    // other entries stay empty here.
    const auto z = static_cast<std::size_t>(std::max(lrt.plzmax, 1));
    lrt.plzfiles.assign(z, std::string());
    lrt.plzfiles[0] = read_name(s, "plzfile", "plz", "! Polarizability within MTS");
    lrt.plsfiles.assign(z, std::string());
    lrt.plsfiles[0] = read_name(s, "plsfile", "pls", "! Polarizability within INT");
    // One name slot is made for each component of each perturbation, so phonons with four atoms
    // get 3 * 4 = 12. Both factors are held at 1 or more so that t[0] exists.
    const auto pairs = static_cast<std::size_t>(std::max(lrt.mymax - lrt.mymin + 1, 1) * std::max(lrt.nptb, 1));
    auto table = [&](std::vector<std::string>& t, std::string_view key, std::string_view preset, std::string_view label) {
        t.assign(pairs, std::string());
        t[0] = read_name(s, key, preset, label);
    };
    table(lrt.dsvfiles, "dsvfile", "dsv", "! Induced potential within MTS");
    table(lrt.dpvfiles, "dpvfile", "dpv", "! Induced potential within INT");
    table(lrt.drofiles, "drofile", "dro", "! Induced density   within MTS");
    table(lrt.dpsfiles, "dpsfile", "dps", "! Induced density   within INT");
    zivazo::READ_ERRR(s, "FILE");
}

// A phonon basis whose highest orbital moment is flagged at a tail energy
// that is not positive has no partner in the response basis.
void check_basis_edge(const zivazo::IniSettings& ini) {
    const auto& basatm = ini.orbitals.basatm;
    // Without orbital flags or tail counts there is nothing to test, and nkap[0] could not be
    // read.
    if (basatm.empty() || ini.nkap.empty()) return;
    for (int atom = 0; atom < ini.natom; ++atom) {
        const int L = ini.sorts.at(static_cast<std::size_t>(ini.sort_of(atom))).lmaxb;
        for (int t = 0; t < ini.nkap[0]; ++t) {
            // h ends as the highest flagged l, or -1 if none is flagged. The loop is bounded by
            // the extent of the table as well as by L.
            int h = -1;
            for (int l = 0; l <= L && l < basatm.extent(0); ++l)
                if (basatm(l, atom, t, 0) != 0) h = l;
            // L >= 0 is needed because with L = -1 the unflagged h = -1 would satisfy h >= L. The
            // extent check has to stand before ek(t, 0) is read.
            if (L >= 0 && h >= L && t < ini.ek.extent(0) && ini.ek(t, 0).real() <= 0.0)
                engine::TERMINATE("<READLRT>:: SET ILSB TO ILSB+1 IN <INIFILE>");
        }
    }
}

// Gives each component of each perturbation its own copy of the iteration settings, all starting
// equal. It needs the final niter1 and the problem shape, so it runs after the section readers.
void make_tables(LinearResponseSettings& lrt) {
    LrtIterationTables& t = lrt.iter;
    t.mymin = lrt.mymin;
    // Clamping at 0 keeps a negative count from becoming a huge unsigned size in the product
    // below.
    t.ncomp = std::max(lrt.mymax - lrt.mymin + 1, 0);
    t.nptb = std::max(lrt.nptb, 0);
    const auto n = static_cast<std::size_t>(t.ncomp) * static_cast<std::size_t>(t.nptb);
    t.niter.assign(n, lrt.niter1);
    t.epsrho.assign(n, lrt.epsrho);
    t.counter1.assign(n, 0);
    t.counter2.assign(n, 0);
    t.lbroy.assign(n, lrt.lbroy);
    t.ibroy.assign(n, lrt.ibroy);
    t.admix.assign(n, {lrt.admix1, lrt.admix1, lrt.admix1, lrt.admix1});
    t.adspin.assign(n, {lrt.adspin, lrt.adspin, lrt.adspin, lrt.adspin});
    t.admixb.assign(n, lrt.admixb);
    t.admixh.assign(n, lrt.admixh);
    // The table is square over all combinations: magnons with indmax = 5 have n = 4 * 5 = 20 and
    // 400 entries. For lrtscf n is 1, and its only entry is set to 1.
    lrt.pair_table.assign(n * n, 0.0);
    if (lrt.scheme == LRT_LRTSCF && !lrt.pair_table.empty()) lrt.pair_table[0] = 1.0;
}

}  // namespace

// Reads the LRTFILE if INPINFO names its code, and passes the outcome on through lrt, ini and
// run_task. All of them are changed along the way, so they are complete only when the function
// returns normally.
void READLRT(const zivazo::RunState& run, zivazo::IniSettings& ini, int& run_task, LinearResponseSettings& lrt) {
    // Both scheme fields are reset before the early return, so a run that does not name the file
    // ends up with no scheme instead of an earlier one.
    lrt.scheme = LRT_NO_SCHEME;
    ini.later.lrt_scheme = LRT_NO_SCHEME;
    const std::string code = lrt_code(run);
    if (!names_code(run.INPINFO, code)) return;

    const std::string name = zivazo::file_name(run.project, code);
    if (!std::filesystem::exists(name))
        engine::stop_in("READLRT", {"LRTFILE " + name + " is not in the working folder (INPINFO names " + code + ").",
                                    "Give the file, or take " + code + " out of INPINFO."},
                        "LrtFile does not exist!");
    // Set up before the sections are read, because refuse asks current_input_file() for the name
    // it puts in its messages.
    const zivazo::InputFileScope scope(name);
    std::vector<zivazo::Record> image = zivazo::read_records(name);
    if (image.empty())
        engine::stop_in("READLRT", {"LRTFILE " + name + " is empty; its first line is <FILE=LRTFILE,INPUT=MODERN>."},
                        "LrtFile not recognozed!");
    if (!zivazo::header_flag(image[0], "input=modern", false))
        engine::stop_in("READLRT", {"Line 1 of LRTFILE " + name + ": \"" + zivazo::trimmed(image[0]) + "\"",
                                    "does not say input=modern; the file begins with <FILE=LRTFILE,INPUT=MODERN>."},
                        "LrtFile not recognozed!");
    // A header with overwrite=false turns off only the final write; all sections are still read
    // and checked.
    const bool write_back = !zivazo::header_flag(image[0], "overwrite=false");

    // read_ctrl has to come first: it fixes the scheme, may replace run_task, and sets the sizes
    // that read_file_section uses.
    read_ctrl(image, ini, run_task, lrt);
    read_iter(image, ini, run_task, lrt);
    if (lrt.scheme == LRT_MAGNONS) read_pols(image, lrt);
    read_file_section(image, lrt);

    // The run task decides the dynamical-matrix code, the shells and the run level.
    if (run_task != TASK_DYNMAT) {
        // For any task but TASK_DYNMAT the dynmat key has no effect on frcpul, whatever the file
        // asks for.
        ini.frcpul = 0;
    } else {
        ini.frcpul = lrt.dynmat;
        if (ini.frcpul == 0) {
            if (!lrt.dynmat_auto) engine::write_line(" <READLRT>:: FOR MODE=4, DYN.MAT IS SET TO OKA*");
            ini.frcpul = 2;
        }
    }
    // This replaces the value read from the file. It comes after read_file_section, whose table
    // sizes depend on plzmax and not on plzshl.
    if (run_task == TASK_DYNMAT || run_task == TASK_EPIMAT) lrt.plzshl = 0;
    ini.lift = run_task == TASK_NONE ? 2 : 4;
    lrt.screening = 1;

    if (ini.radpot == 0) engine::TERMINATE("<LRTFILE> LRWF KEY CANNOT BE ZERO!");
    if (lrt.scheme == LRT_PHONONS) check_basis_edge(ini);
    make_tables(lrt);

    // The values for later stages are copied only now. If a check stops the run earlier,
    // lrt_scheme in ini.later still says that there is no scheme.
    ini.later.lrt_scheme = lrt.scheme;
    ini.later.lrt_delrad = lrt.delrad;
    ini.later.lrt_lwave = lrt.lwave;
    ini.later.lrt_tbharm = lrt.tbharm;
    // Only a read that passed every check replaces the user's file.
    if (write_back) zivazo::REWRITE_SETTINGS(name, image);
}

}  // namespace supercond
