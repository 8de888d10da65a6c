#pragma once
// The settings record of a run: everything READINI takes from INIFILE, the
// per-element default LMTO data files and what it derives from them.  One
// instance per run, filled once by READINI and read by every later step.
//
// Index conventions (C++ side): sorts, atoms, tail energies, panels and
// spins are 0-based (panel 0 is the valence panel, panels 1.. the semicore
// panels); orbital moments l are their natural values.  `is` keeps the 1-based
// sort numbers as INIFILE writes them; sort_of() gives the 0-based index.
// Logical switches that the engine stores as -1/0 are plain bool here, except
// in the orbital tables, which keep -1 (true) and 0 (false).

#include "calc/engine_calc.h"
#include "settings/grid.h"

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace zivazo {

using cplx = std::complex<double>;

inline constexpr int MAX_CONF_LEVELS = 36;      // atomic levels per sort
inline constexpr int MAX_SEMICORE_STATES = 36;  // semicore states per sort
inline constexpr int TITLE_LENGTH = 64;
inline constexpr int SORT_NAME_LENGTH = 10;

enum LevelClass : int { DEEP_CORE = 1, SEMICORE_LEVEL = 2, VALENCE_LEVEL = 3 };

// One level of a sort's atomic configuration (the "conf" block of its
// default LMTO data file).
struct ConfLevel {
    int n = 0;
    int l = 0;
    int k = 0;               // third quantum number, handed to the core search
    double occupation = 0.0;
    double energy = 0.0;     // Rydberg; the core steps overwrite it
    int cls = DEEP_CORE;
};

struct SemicoreState {
    int nodes = 0;  // n - l - 1
    int l = 0;
    cplx esem{};    // Rydberg, scaled to the compressed lattice
};

// Per-sort settings of a "<section=sort" block.
struct SortSettings {
    double znuc = -1.0;
    std::string name = std::string(SORT_NAME_LENGTH, ' ');  // 10 characters
    std::string tag = std::string(10, ' ');                 // "for " + name(1:6)
    double zval = 0.0, zsem = 0.0, zcor = 0.0;
    int lrtv = 0;        // 0 none, 1 semi
    double lsco = 0.0;   // spin-orbit scaling
    int icor = 1;        // 0 frozen, 1 soft
    std::array<double, 3> axmag{0.0, 0.0, 1.0};
    double bext = 0.0;
    std::array<double, 3> axext{0.0, 0.0, 1.0};
    int ispl = 0;        // 0 none, 1 always, 2 kickup
    double split = 0.0;
    double amas = 0.0;
    double smts = 0.0, srou = 0.0, sasa = 0.0;  // radii, scaled to the compressed lattice
    double rloc = 0.0;
    int lmaxv = 6, lmaxt = 6, lmaxb = 0;
    // The data file's lmaxb when the phonon or superconductivity mode raised
    // it by one and the sort section gave none (-1 otherwise): the valence
    // keys may then stop one value short, at the data file's l range.
    int lmaxb_raised_from = -1;
    int atoms = 0;       // number of atoms of this sort (from `is`)

    std::vector<ConfLevel> conf;          // at most MAX_CONF_LEVELS
    std::vector<SemicoreState> semicore;  // at most MAX_SEMICORE_STATES (nsem = size)
};

// Global angular sizes (array bounds of the rest of the engine).
struct AngularSizes {
    int lmaxb_max = 0, lmax_max = 0, lmax_all1 = 0;
    int nlm_max = 0, nlm_bas = 0, nlm_all = 0;
    int nlm_max1 = 0, nlm_bas1 = 0, nlm_all1 = 0;
    int nblk_max = 0, nblk_bas = 0, nblk_all = 0;
};

// S(L) = sum over l = 0..L of (2l+1)^2 = (L+1)(2L+1)(2L+3)/3.
constexpr int l_blocked_size(int L) { return (L + 1) * (2 * L + 1) * (2 * L + 3) / 3; }

// Valence tables of every panel: (l, sort, k, panel) and (l, sort, k, panel, spin).
// The l extent is lmax_l + 1 where lmax_l covers lmaxt, lmaxv and lmaxb of
// every sort, so a basis cut-off above lmaxt never indexes outside.
struct ValenceTables {
    int lmax_l = 0;
    Grid<int, 4> mqn, bas, mnu;
    Grid<double, 5> enu, dnu;
    Grid<double, 5> lin_energy;   // filled by the linearisation step
    Grid<double, 5> lin_basis;    // (0..lmaxb_max, sort, k, panel, spin), filled later
};

// Orbital tables of the energy panels.
struct PanelOrbitals {
    Grid<int, 4> basatm;   // (l 0..lmax_l+1, atom, k, panel): -1 basis orbital, 0 not
    Grid<int, 4> bassrt;   // (l, sort, k, panel)
    Grid<int, 2> atmpan;   // (atom, panel): atom number (1-based) or 0
    Grid<int, 2> srtpan;   // (sort, panel): sort number (1-based) or 0
    std::vector<int> nbdim, nbmin, nbmax, nbwin;          // per panel
    std::vector<int> nfskip, nffirst, nflast, nfcount;    // per panel
    Grid<int, 4> linclass;   // (l 0..lmax_l, sort, k, panel)
    Grid<int, 3> nlinclass;  // (l, sort, panel)
    Grid<int, 5> basidx;     // (lm 0..nlm_bas-1, atom, k, spin, panel): position from 1
    Grid<int, 4> basaux;     // (lm, atom, k, spin)
    std::vector<int> atmflag;  // per atom
    Grid<int, 2> atmlflag;     // (l 0..lmax_max, atom)
};

// Codes that other input files set later; READINI resets them.
struct LaterInputCodes {
    int hub_scheme = 0;   // HUBFILE correlation scheme
    int hub_sigmak = 0;   // HUBFILE sigmak
    int lrt_scheme = 0;   // LRTFILE scheme
    int lrt_delrad = -1;
    int lrt_lwave = 0;
    int lrt_tbharm = 1;
    std::array<int, 3> band_range{-1, -1, -1};
    double lr_window_a = 0.5;  // the two linear-response window values preset before `window`
    double lr_window_b = 0.5;
};

// What sets the older engine's INIFILE apart from this engine's own.  Every
// switch defaults to this engine's form; the reader, the listing and the
// rewrite of computed values all follow the dialect READINI was given.
struct IniDialect {
    // ctrl holds fulpot alone with the codes FTB 0, ASA 1, PLW 2 (kept in
    // `method` as this engine's FTB 4, ASA 1, PLW 2); no method, no locpro,
    // and lgroup has no "para".
    bool fulpot_alone = false;
    // "overwrite=false" in record 1 keeps the file from being rewritten.
    bool overwrite_flag = true;
    // A first record without "input=modern" stops with the file named.
    bool header_stop_names_file = false;
    // iter holds adrest and asrest.
    bool restart_mixing = true;
    // lsco may be a number, the spin-orbit scaling of the sort.
    bool lsco_scaling = true;
    // Without spin-orbit coupling an axis may point down, (0,0,-1).
    bool axis_either_sign = false;
    // A sort without an external field has the field direction (0,0,0).
    bool field_direction_needs_field = false;
    // ffts holds chem, kfrm, fill, dope and ndivdir; the older file has
    // efermi for chem and none of the others.
    bool ffts_extra_keys = true;
    // Gaussian broadening at a finite temperature stops the run instead of
    // drawing a warning.
    bool gaussian_temperature_stops = false;
    // UPDATEINI leaves a file alone, without a message, when its first
    // record does not hold "input=modern" (or holds "input=classic" first).
    bool update_skips_unknown_header = false;
    // Width of each division in the listing's k-mesh lines (the older
    // listing: 3, as for the FFT mesh).
    int mesh_width = 4;
    // The texts of the expression evaluator's stops (the axes of the sorts).
    CalcTexts calc_texts;
};

struct IniSettings {
    // Frame
    IniDialect dialect;
    std::string ini_name;     // project "." identifier
    bool trace = false;
    bool write_back = true;

    // head, ctrl, exch
    std::string title = "Compound";  // blank-free, at most 64 characters
    int lift = 3, lmto = 1, method = 2, radpot = 1, locpro = 0, lgroup = 1, frcpul = 0, ovrmat = 0;
    int lda = 4, gga = 0, lsd = 1, xclevel = 1;

    // iter, and the mixing state it sets
    int niter1 = 15;
    double admix1 = 0.1, adrest = 0.001, adspin = 0.3, asrest = 0.003;
    double epstot = 1.0e-7, epsrho = 1.0e-7, epsmag = 1.0e-7;
    int lbroy = 1, nbroy = 15, ibroy = 0;
    double admixb = 0.3, admixh = 0.3;
    double admix_low = 0.0, admix_high = 0.0, adspin_now = 0.0, adspin_copy = 0.0;
    int mix_counter1 = 0, mix_counter2 = 0, broyden_history = 15;

    // main
    int natom = 0, nsort = 0, nspin = 1, norbs = 1;
    double par0 = 0.0, vv0 = 1.0, ovrl = 1.22, rcls = 0.1;
    double par = 0.0;                 // par0 * cbrt(vv0)
    std::vector<int> is;              // natom entries, 1-based sort numbers

    // sorts, configuration, semicore states
    std::vector<SortSettings> sorts;

    // panels and tail energies
    int npanel = 1;
    std::vector<int> nkap;           // per panel; nkap[0] is the valence count
    Grid<cplx, 2> ek;                // (k, panel), scaled to the compressed lattice
    Grid<cplx, 2> ek_dimless;        // ek * par^2

    AngularSizes sizes;
    ValenceTables valence;
    PanelOrbitals orbitals;

    // cell totals
    double znuc_cell = 0.0, zcor_cell = 0.0, zsem_cell = 0.0, zval_cell = 0.0;

    // ffts
    int nfull = -1, natef = 5;
    double broad = 0.1, chem = 0.0;
    int kfrm = 0;
    double fill = 0.0;         // electron count of the Fermi-level search
    double dope = 0.0;
    double reference_electrons = 0.0;
    double temp = 0.0;
    int bzint = 1;
    double gausbr = 0.015;
    std::array<int, 3> ndiv{0, 0, 0};
    int ndiw = 0, ndic = 0;
    std::array<int, 3> weight_mesh{0, 0, 0};    // derived from ndiw
    std::array<int, 3> semicore_mesh{0, 0, 0};  // derived from ndic
    int ndivdir = 10;
    std::array<int, 3> nfft{0, 0, 0};
    double window = 0.5, epsr = 0.02, epsg = 0.04, bzm = 0.0;
    int keyt = 1;
    Grid<double, 2> panel_extra;   // (3, panel), cleared for later steps

    LaterInputCodes later;

    int sort_of(int atom) const { return is.at(static_cast<std::size_t>(atom)) - 1; }
};

// Whether a unit axis (axmag, axext as read) lies along z: up, or down too
// when `either_sign`.  The band solver takes spinor orbitals spin by spin
// exactly when their Hamiltonian has no spin-coupling block, so "along" is
// exact.
inline bool along_z(const std::array<double, 3>& axis, bool either_sign) {
    return axis[0] == 0.0 && axis[1] == 0.0 && (axis[2] == 1.0 || (either_sign && axis[2] == -1.0));
}

}  // namespace zivazo
