// ECHO_INIFILE: the settings the run took from INIFILE, after defaults,
// derivations and corrections, listed in the INIFILE layout on the print unit.

#include "ini_sections.h"
#include "settings/readini.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numtext/numtext.h"
#include "orbitlabels/orbit_labels.h"
#include "runcontrol/run_clock.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace zivazo {

namespace {

// Lists the settings a run holds, section by section, as key and value lines with an explanatory
// label at the right. ECHO_INIFILE wraps the run's print unit in one Listing and passes it to the
// section helpers in the order head and control, iteration and main data, one block per sort, then
// zone and meshes. The helpers turn integer codes into words through pick and numbers into
// fixed-width text through real8, cmplx and ints, and hand the result to Listing::item or header.
// The settings are taken by const reference throughout, so listing them changes none of them.
constexpr int LABEL_COLUMN = 30;

// Holds a reference to the stream, not the stream itself, so the stream must outlive the Listing.
// Every line of the settings goes through raw.
class Listing {
public:
    explicit Listing(std::ostream& out) : out_(out) {}

    void raw(std::string_view line) {
        out_ << line << '\n';
        // Flushing after each line hands it on at once, so the listing printed so far is not left
        // in the buffer if the run stops soon after.
        out_.flush();
    }
    // One blank, the key text and value, blanks to column 29, the label.
    void item(std::string_view key_and_value, std::string_view label = {}) {
        std::string line = " " + std::string(key_and_value);
        if (!label.empty()) {
            // The leading blank counts towards the 29 columns. "Niter1=" with a three-column
            // number makes 11 characters, gets 18 blanks, and its label starts in column 30. A
            // text of exactly 29 characters is followed directly by the label; a longer one gets a
            // single blank so that the two do not run together.
            if (line.size() <= LABEL_COLUMN - 1)
                line.resize(LABEL_COLUMN - 1, ' ');
            else
                line += ' ';
            line += label40(label);
        }
        raw(line);
    }
    void header(std::string_view text) { raw(" " + std::string(text)); }

private:
    std::ostream& out_;
};

// A value word, left-justified in 10 columns.
std::string word(std::string_view w) { return padded(w, 10); }

// `code` is a position counted from 0, so callers whose codes start at 1 subtract one first: lmto
// 1 becomes 0 and gives "Bare". A code outside the list gives ten blanks instead of reading past
// its end, which keeps the column layout.
std::string pick(int code, std::initializer_list<std::string_view> words) {
    if (code < 0 || code >= static_cast<int>(words.size())) return word("");
    return word(*(words.begin() + code));
}

// Callers pass a smaller threshold for quantities that may lie well under 1e-5, such as the
// accuracies, which default to 1e-7.
std::string real8(double v, double threshold = 1e-5) { return RELS_TO_CHAR(v, threshold); }
std::string cmplx(cplx z) { return CMPS_TO_CHAR(z, 1e-7); }
std::string ints(long long v, int width) { return kernels::format_I(v, width); }

// Always one character, with an asterisk for a value below 0 or above 9, so the s p d f g columns
// stay aligned.
std::string digit(int v) { return (v >= 0 && v <= 9) ? std::string(1, static_cast<char>('0' + v)) : "*"; }

void head_and_control(Listing& L, const IniSettings& ini) {
    L.raw("");
    L.raw(" <<<--- INIFILE READ --->>>");
    L.raw("");
    L.header(ini.trace ? "<FILE=INIFILE,INPUT=MODERN,TRACE=TRUE>" : "<FILE=INIFILE,INPUT=MODERN,TRACE=FALSE>");
    L.raw(std::string(52, '*'));
    L.header("<SECTION=HEAD>              ! PROJECT HEAD:");
    std::string title = ini.title;
    // Pads or cuts a copy to exactly 64 characters; with the blank and the key the line is 72
    // long, and it carries no label.
    title.resize(TITLE_LENGTH, ' ');
    L.item("title =" + title);
    L.header("<SECTION=CTRL>              ! CONTROL PARAMETERS:");
    // Every value from 4 upwards reads "Automatic"; 1 to 3 select Struc, Bands and SCF, and
    // anything lower leaves the word blank.
    L.item("Lift  =" + (ini.lift >= 4 ? word("Automatic") : pick(ini.lift - 1, {"Struc", "Bands", "SCF"})),
           "! set: Struc  / Bands / SCF");
    L.item("Lmto  =" + pick(ini.lmto - 1, {"Bare", "Screened", "Rspace"}), "! set: Bare / Screened / Rspace");
    if (ini.dialect.fulpot_alone) {
        // This word list starts at FTB, so method 4 is mapped back to position 0, while ASA (1)
        // and PLW (2) already match. Method 3 falls beyond the list and prints blank.
        L.item("FulPot=" + pick(ini.method == 4 ? 0 : ini.method, {"FTB", "ASA", "PLW"}), "! set: ASA / PLW");
        L.item("RadPot=" + pick(ini.radpot, {"froze", "RelaxP", "Relax"}), "! set: Relax / RelaxP / Froze");
        L.item("LGroup=" + pick(ini.lgroup, {"Unit", "Find"}), "! set: Find/Unit");
    } else {
        // FulPot and Method are both printed from ini.method, so in this dialect the two lines
        // always show the same word.
        L.item("FulPot=" + pick(ini.method - 1, {"ASA", "PLW", "IMP", "FTB"}), "! set: ASA / PLW / IMP / FTB");
        L.item("Method=" + pick(ini.method - 1, {"ASA", "PLW", "IMP", "FTB"}), "! set: ASA / PLW / IMP / FTB");
        L.item("RadPot=" + pick(ini.radpot, {"froze", "RelaxP", "Relax"}), "! set: Relax / RelaxP / Froze");
        L.item("LocPro=" + pick(ini.locpro, {"Phid", "Phis"}), "! set: Phid / Phis");
        L.item("LGroup=" + pick(ini.lgroup, {"Unit", "Find", "Para"}), "! set: Find/Unit");
    }
    L.item("FrcPul=" + pick(ini.frcpul, {"none", "full", "fast"}), "! set: none / fast / full");
    L.item("OvrMat=" + pick(ini.ovrmat, {"auto", "asas"}), "! set: auto / asas");
    L.header("<SECTION=EXCH>              ! EXCHANGE CORRELATION:");
    L.item("LDA   =" + pick(ini.lda, {"none", "Barth", "Gunn", "Moruzzi", "Vosko", "Perdew", "Gaspar"}),
           "! set: none/Barth/Gunn/etc.");
    L.item("GGA   =" + pick(ini.gga, {"none", "91", "96"}), "! set: none/91/96");
    L.item("LSD   =" + pick(ini.lsd, {"none", "auto"}), "! set: auto/none");
}

void iter_and_main(Listing& L, const IniSettings& ini) {
    L.header("<SECTION=ITER>              ! ITERATIVE PROCEDURES:");
    L.item("Niter1=" + ints(ini.niter1, 3), "! # of iterations in SCF loop");
    L.item("Admix1=" + real8(ini.admix1), "! initial mixing for density");
    const bool restart = ini.dialect.restart_mixing;
    if (restart) L.item("AdRest=" + real8(ini.adrest), "! restart mixing after threshold");
    L.item("Adspin=" + real8(ini.adspin), "! initial mixing for magnetization");
    if (restart) L.item("AsRest=" + real8(ini.asrest), "! restart mixing after threshold");
    L.item("Epstot=" + real8(ini.epstot, 1e-15), "! total energy accuracy");
    L.item("Epsrho=" + real8(ini.epsrho, 1e-15), "! charge density accuracy");
    L.item("Epsmag=" + real8(ini.epsmag, 1e-15), "! magnetization accuracy");
    L.item("Lbroy =" + ints(ini.lbroy, 2), "! Broyden mixing for low l.le.lbroy");
    L.item("Nbroy =" + ints(ini.nbroy, 2), "! Broyden updated  after Nbroy iters");
    L.item("Ibroy =" + ints(ini.ibroy, 2), "! Broyden switched after Ibroy iters");
    L.item("AdmixB=" + real8(ini.admixb, 1e-15), "! Broyden mixing parameter");
    L.item("AdmixH=" + real8(ini.admixh, 1e-15), "! Mixing for high l>lbroy");

    L.header("<SECTION=MAIN>              ! MAIN ATOMIC DATA: ");
    L.item("Natom =" + ints(ini.natom, 3), "! # of atoms in the unit cell");
    L.item("Nsort =" + ints(ini.nsort, 3), "! # of sorts in the unit cell");
    L.item("Nspin =" + ints(ini.nspin, 3), "! # of spins");
    L.item("Norbs =" + ints(ini.norbs, 3), "! 1-without/2 -with spin orbit coupling");
    L.item("Par0  =" + real8(ini.par0, 1e-15), "! lattice parameter in a.u.");
    L.item("VV0   =" + real8(ini.vv0, 1e-15), "! volume compression");
    L.item("Ovrl  =" + real8(ini.ovrl, 1e-15), "! Maximum allowed overlap for ASA");
    L.item("Rcls  =" + real8(ini.rcls, 1e-15), "! Cluster size in TB calculation");
    // Fifteen sort numbers go on a line, so 20 atoms give one line of 15 and one of 5, the second
    // indented by the width of the key. The test for first == 0 lets an empty list still print its
    // key.
    for (std::size_t first = 0; first < ini.is.size() || first == 0; first += 15) {
        std::string line = first == 0 ? "Is(:) =" : "       ";
        for (std::size_t a = first; a < std::min(first + 15, ini.is.size()); ++a) line += ints(ini.is[a], 3) + " ";
        L.item(line);
        if (ini.is.empty()) break;
    }
    // An empty nkap counts as no tail energies here, so the loop below does not touch ek.
    const int nkap = ini.nkap.empty() ? 0 : ini.nkap[0];
    L.item("Nkap  =" + ints(nkap, 1), "! # of tail energies");
    for (int k = 0; k < nkap; ++k) {
        if (k == 0)
            L.item("Ek(:) =" + cmplx(ini.ek(0, 0)) + "  ", "! tail energies (Ry)");
        else
            L.item("       " + cmplx(ini.ek(k, 0)));
    }
}

// Each component takes seven columns, 21 in all, which with a seven-character key and the leading
// blank fills the 29 columns before the label. Components are shown to two decimals only, so a
// slightly tilted axis can look as if it lay along z.
std::string axis(const std::array<double, 3>& v) {
    std::string text;
    for (double x : v) text += kernels::format_F(x, 6, 2) + " ";
    return text;
}

// The tolerance of 1e-12 lets a scaling of 0 or 1 read as a word despite rounding; any other
// scaling is printed as a number.
std::string lsco_word(double lsco) {
    if (std::fabs(lsco) <= 1e-12) return word("none");
    if (std::fabs(lsco - 1.0) <= 1e-12) return word("lsco");
    return RELL_TO_CHAR(lsco, 1e-14);
}

// "Enu(:)=" and "Dnu(:)=": five 12-column values per line.
void l_values(Listing& L, std::string_view key, const Grid<double, 5>& table, int s, int k, int lmaxb) {
    std::string line(key);
    int on_line = 0;
    for (int l = 0; l <= lmaxb; ++l) {
        // The full line is written only when a sixth value is waiting, so the call after the loop
        // never prints a bare key for lmaxb of 0 or more. With lmaxb 6 the lines hold 5 and 2
        // values; with lmaxb 4 there is just one line.
        if (on_line == 5) {
            L.item(line);
            line = "       ";
            on_line = 0;
        }
        // The last two indices are panel and spin, so these are the valence panel's values for the
        // first spin, even in a spin-polarised run.
        line += " " + kernels::format_F(table(l, s, k, 0, 0), 12, 5);
        ++on_line;
    }
    L.item(line);
}

// `s` is the 0-based sort index. The block reads nkap[0] directly, so the valence entry must exist
// before a sort is listed.
void sort_block(Listing& L, const IniSettings& ini, int s) {
    const SortSettings& sort = ini.sorts[static_cast<std::size_t>(s)];
    const ValenceTables& v = ini.valence;
    L.header("<SECTION=SORT>              ! SORT DATA:");
    std::string name = sort.name;
    name.resize(SORT_NAME_LENGTH, ' ');
    L.item("Name  = " + name + std::string(10, ' '), "! atom label");
    L.item("Znuc  =" + real8(sort.znuc), "! nuclear charge");
    L.item("Zval  =" + real8(sort.zval), "! # of valence electrons");
    L.item("Zsem  =" + real8(sort.zsem), "! # of semicore electrons");
    L.item("Zcor  =" + real8(sort.zcor), "! # of deepcore electrons");
    L.item("Amas  =" + real8(sort.amas), "! atomic mass as in periodic table");
    // A radius within 1e-10 of zero counts as not yet determined and is shown as a question mark
    // rather than as a number; Sasa follows the same rule.
    if (std::fabs(sort.smts) > 1e-10)
        L.item("Smts  =" + real8(sort.smts), "! non-overlapping MT-sphere");
    else
        L.item("Smts  = ?", "! MT-sphere will be determined later");
    L.item("Srou  =" + real8(sort.srou), "! circumscribed sphere");
    if (std::fabs(sort.sasa) > 1e-10)
        L.item("Sasa  =" + real8(sort.sasa), "! classic atomic sphere (space filling)");
    else
        L.item("Sasa  = ?", "! ASA sphere will be determined later");
    L.item("Rloc  =" + real8(sort.rloc), "! nearest neighbors sphere");
    L.item("LmaxV =" + ints(sort.lmaxv, 2), "! lmax for the potential");
    L.item("LmaxT =" + ints(sort.lmaxt, 2), "! lmax for the wave functions");
    L.item("LmaxB =" + ints(sort.lmaxb, 2), "! lmax for the basis set");
    L.item("Lrtv  =" + pick(sort.lrtv, {"none", "semi"}), "! controls relativistic: none/semi");
    L.item("Lsco  =" + lsco_word(sort.lsco), "! controls spin-orbit: none/auto/lsco");
    L.item("Icor  =" + pick(sort.icor, {"frozen", "soft"}), "! soft core key: frozen/soft");
    L.item("AxMag =" + axis(sort.axmag), "! local magnetization axis");
    L.item("Ispl  =" + pick(sort.ispl, {"none", "always", "kickup"}), "! splitting key: none/always/kickup");
    L.item("Split =" + real8(sort.split), "! initial spin splitting (Ry)");
    L.item("AxExt =" + axis(sort.axext), "! External magnetic field axis");
    L.item("Bext  =" + real8(sort.bext, 1e-8), "! External magnetic field (Ry)");

    L.header("<Subsection=LMTO>           ! Valence states:");
    // The three key lines have five fixed columns, s to g. With lmaxb 2 the f and g columns get
    // placeholders without a table lookup; with lmaxb 6 the columns stop at g, while Enu and Dnu
    // below still run to lmaxb.
    const int shown = std::min(sort.lmaxb, 4);
    for (int k = 0; k < ini.nkap[0]; ++k) {
        L.item("!!!!!!  s p d f g  states for Ekap=" + cmplx(ini.ek(k, 0)));
        std::string mqn, bas, mnu;
        for (int l = 0; l < 5; ++l) {
            // The table holds the quantum number less l + 1, which is added back for printing: a
            // stored 2 at l = 1 appears as 4, the 4p state.
            mqn += " " + (l <= shown ? digit(v.mqn(l, s, k, 0) + l + 1) : std::string("*"));
            bas += " " + (l <= shown ? digit(v.bas(l, s, k, 0)) : std::string("0"));
            mnu += " " + (l <= shown ? digit(v.mnu(l, s, k, 0)) : std::string("0"));
        }
        const std::string pad(11, ' ');
        L.item("Mqn(:)=" + mqn + pad, "! main quantum numbers");
        L.item("Bas(:)=" + bas + pad, "! LMTO basis set");
        L.item("Mnu(:)=" + mnu + pad, "! choice of Enu(s)");
        l_values(L, "Enu(:)=", v.enu, s, k, sort.lmaxb);
        l_values(L, "Dnu(:)=", v.dnu, s, k, sort.lmaxb);
    }
    L.header("<Subsection=SEMI>           ! Semicore states:");
    L.item("Nsem  =" + ints(static_cast<long long>(sort.semicore.size()), 2), "! # of semicore states");
    for (const auto& state : sort.semicore) {
        std::string label(2, ' ');
        // The label needs its two characters in place before the call. The main quantum number is
        // rebuilt from the node count: 1 node at l = 1 gives 3.
        SET_SPDF(label, 2, state.nodes + state.l + 1, state.l);
        L.item("Lsem   =" + label + " ; Esem =" + cmplx(state.esem));
    }
}

std::string mesh(const std::array<int, 3>& m, int width) {
    std::string text;
    for (int d : m) text += ints(d, width) + " ";
    return text;
}

void zone_and_meshes(Listing& L, const IniSettings& ini) {
    const PanelOrbitals& o = ini.orbitals;
    // Both counts below come from the band window of panel 0, not from ini.nfull and ini.natef.
    // The window includes both ends, so nbmin 5 and nbmax 9 print 4 filled bands and 5 crossing
    // bands.
    const int nbmin = o.nbmin.empty() ? 0 : o.nbmin[0];
    const int nbmax = o.nbmax.empty() ? 0 : o.nbmax[0];
    L.header("<SECTION=FFTS>              ! FFT GRIDS:");
    L.item("Nfull =" + ints(nbmin - 1, 3), "! # fully filled bands");
    L.item("NatEF =" + ints(nbmax - nbmin + 1, 3), "! # of bands crossing Ef");
    static const char* bzint[] = {"BZint = Sttr   ", "BZint = TTRs   ", "BZint = Gaus   "};
    L.item(ini.bzint >= 0 && ini.bzint <= 2 ? bzint[ini.bzint] : "BZint =        ", "! Tetrahedra vs Gaussians scheme");
    L.item("GausBr=" + real8(ini.gausbr), "! Gaussian broadending (Ry)");
    L.item("Broad =" + real8(ini.broad), "! Linear response broadending (Ry)");
    const bool extra = ini.dialect.ffts_extra_keys;
    // The same field, chem, is printed under either key; only the name follows the dialect.
    L.item((extra ? "Chem  =" : "EFermi=") + real8(ini.chem), "! Approximate Fermi energy (Ry)");
    if (extra) {
        static const char* kfrm[] = {"Kfrm  = Find   ", "Kfrm  = Band   ", "Kfrm  = Keep   "};
        L.item(ini.kfrm >= 0 && ini.kfrm <= 2 ? kfrm[ini.kfrm] : "Kfrm  =        ", "! Fermi search options");
        L.item("Fill  =" + real8(ini.fill), "! # of electrons to find Ef");
        // Doping is worked out afresh from the electron count rather than taken from ini.dope: a
        // fill of 10.1 against 10 valence electrons shows 0.1.
        L.item("Dope  =" + real8(ini.fill - ini.zval_cell), "! doping by electrons(+) or by holes(-)");
    }
    L.item("Temp  =" + real8(ini.temp, 1e-8), "! Temperature (Ry)");
    const int w = ini.dialect.mesh_width;
    // Keeps the labels in column 30 for either mesh width: three divisions take 3w + 3 columns and
    // the pad 17 - 3w, always 20 together. The width must not exceed 5, or the pad length turns
    // negative before its cast to an unsigned size.
    const std::string pad(static_cast<std::size_t>(17 - 3 * w), ' ');
    L.item("Ndiv(:)=" + mesh(ini.ndiv, w) + pad, "! Tetrahedron mesh");
    L.item("Ndiw(:)=" + mesh(ini.weight_mesh, w) + pad, "! Tetrahedron mesh for weights");
    L.item("Ndic(:)=" + mesh(ini.semicore_mesh, w) + pad, "! Tetrahedron mesh for semicore");
    if (extra) L.item("NdivDir=" + ints(ini.ndivdir, 5) + std::string(15, ' '), "! Grid for high symmetry lines");
    // The first division alone decides whether the FFT mesh counts as known; a zero there prints
    // the question mark whatever the other two hold.
    if (ini.nfft[0] != 0)
        L.item("Nfft(:)=" + mesh(ini.nfft, 3) + std::string(8, ' '), "! FFT mesh");
    else
        L.item("Nfft(:)= ?", "! FFT mesh will be determined below");
    L.item("Window =" + real8(ini.window), "! Linear response window");
    L.item("EpsR  =" + real8(ini.epsr), "! PseudoHankel accuracy");
    L.item("EpsG  =" + real8(ini.epsg), "! PseudoHankel accuracy");
    if (std::fabs(ini.bzm) > 1e-10)
        L.item("BZM   =" + real8(ini.bzm), "! BZ radius");
    else
        L.item("BZM   = ?      ", "! BZ radius will be automatically found");
    L.item("KeyT  =" + pick(ini.keyt, {"Off", "On"}), "! Teilor key: On/Off");
}

}  // namespace

void ECHO_INIFILE(RunState& run, const IniSettings& ini) {
    std::ostream& out = run.print_unit();
    // Compares the addresses of the two streams, so the banner is left out only when the print
    // unit is the very stream engine::output() returns. It has to come before the first listing
    // line.
    if (&out != &engine::output()) START_BANNER(out);
    Listing L(out);
    head_and_control(L, ini);
    iter_and_main(L, ini);
    // The loop runs to nsort, not to the size of ini.sorts, so that vector must hold at least
    // nsort entries.
    for (int s = 0; s < ini.nsort; ++s) sort_block(L, ini, s);
    zone_and_meshes(L, ini);
}

}  // namespace zivazo
