// INIFILE ffts section: band window of the valence panel, Fermi-level
// search, zone integration and meshes.

#include "ini_sections.h"

#include "engine/run_stop.h"
#include "engine/size_check.h"

#include <algorithm>
#include <cmath>

namespace zivazo {

namespace {

// The first division is kept and the other two follow the proportions of ndiv, so first = 6 with
// ndiv = {12, 12, 8} gives {6, 6, 4}. The product is formed in double, so the ratio is not cut to
// an integer before rounding. ndiv[0] must not be 0; read_ffts checks that before calling.
std::array<int, 3> scaled_mesh(int first, const std::array<int, 3>& ndiv) {
    return {first, round_half_away(static_cast<double>(first) * ndiv[1] / ndiv[0]),
            round_half_away(static_cast<double>(first) * ndiv[2] / ndiv[0])};
}

// The window of the valence panel from nfull, natef and the electron count.
void band_window(IniSettings& ini) {
    PanelOrbitals& o = ini.orbitals;
    int n = ini.nfull;
    const int w = ini.natef;
    const double N = ini.fill;
    // A count below -1 leaves the window as it was, while -1, the preset of read_ffts, asks for a
    // window worked out from the electron count.
    if (n < -1) return;
    if (n >= 0) {
        // With nfull = 4 and natef = 5 the window is bands 5 to 9, and it stands as long as the
        // electron count is at most 2 * 9 = 18. Above that the warning is given and control falls
        // through, so the lines below replace these three values.
        o.nbmin[0] = n + 1;
        o.nbmax[0] = n + w;
        o.nbwin[0] = w;
        if (N <= 2.0 * (n + w)) return;
        engine::warning_from("READINI", {"The number of  filled bands for  the main  valence",
                                         "panel calculated from the valence charge is larger",
                                         "than the value read from INIFILE. Standard correc-",
                                         "tion will be made.  In the following,  check input",
                                         "values NFF and NEF in the INIFILE."});
    }
    // An electron count that is even within 1e-10 fills N/2 bands.  Its half
    // is taken to the nearest integer: a count such as 7.9999999999999982
    // (25.9 electrons doped by 0.1) truncated would fill one band too few.
    const double half = N / 2.0;
    const bool even = std::fabs(N - 2.0 * std::round(half)) <= 1.0e-10;
    // m is the highest band holding electrons: N = 8 gives 4, and N = 7 gives trunc(3.5) + 1 = 4
    // as well.
    const int m = even ? static_cast<int>(std::round(half)) : static_cast<int>(std::trunc(half)) + 1;
    // This places band m inside the window. With m = 4 and w = 4, n = 2 and the window is bands 3
    // to 6, two up to m and two above; with w = 5, n = 1 and the window is 2 to 6 with band 4 in
    // the middle.
    n = (w % 2 == 0) ? m - w / 2 : m - w / 2 - 1;
    if (n < 1) n = 0;
    // A window that would pass the panel's dimension goes back to band 1 and is not slid down to
    // fit: n = 6, w = 5 and nbdim = 10 would end at 11, so bands 1 to 5 are taken.
    if (n + w > o.nbdim[0]) n = 0;
    o.nbmin[0] = n + 1;
    o.nbmax[0] = n + w;
    o.nbwin[0] = w;
}

}  // namespace

// Values are preset before they are read, and the checks and derived meshes come after the last
// key. Since band_window needs the final nfull, natef and fill, it runs near the end.
void read_ffts(Section& s, IniSettings& ini) {
    put_header_label(s, "! FFT GRIDS:");
    const int nbdim1 = ini.orbitals.nbdim.empty() ? 0 : ini.orbitals.nbdim[0];
    ItemFlags f;

    ini.nfull = -1;
    READ_CHAR(s, "nfull", ini.nfull, label40("! # fully filled bands"), ItemMode::update);
    // Five bands are proposed, or fewer when the first panel is smaller; with no panel dimensions
    // nbdim1 is 0 and so is the proposal.
    ini.natef = std::min(5, nbdim1);
    READ_CHAR(s, "natef", ini.natef, label40("! # of bands crossing Ef"), ItemMode::update);
    if (ini.natef < 0)
        readini_stop({"# of bands crossing Ef NATEF = " + std::to_string(ini.natef) + " read from INIFILE",
                      "cannot be negative. Correct INIFILE."});
    ini.broad = 0.1;
    READ_CHAR(s, "broad", ini.broad, label40("! Linear response broadending"), ItemMode::update);
    // This dialect switch renames the Fermi energy key and also decides whether kfrm, fill, dope
    // and ndivdir are read at all.
    const bool search_keys = ini.dialect.ffts_extra_keys;
    ini.chem = 0.0;
    READ_CHAR(s, search_keys ? "chem" : "efermi", ini.chem, label40("! Approximate Fermi energy (Ry)"),
              ItemMode::update);

    // Without the Fermi-search keys the bands hold the valence electrons.
    ini.kfrm = 0;
    ini.fill = ini.zval_cell;
    ini.dope = 0.0;
    std::string w;
    if (search_keys) {
        w = read_word(s, "kfrm", "auto", "! Fermi search options");
        // The words auto and find share code 0, so later code cannot tell them apart.
        ini.kfrm = match_word(w, {{"auto", 0}, {"find", 0}, {"band", 1}, {"keep", 2}}, -1);
        if (ini.kfrm < 0) engine::TERMINATE("Keyword KFRM not recognized in INIFILE");
        READ_CHAR(s, "fill", ini.fill, label40("! # of electrons to find Ef"), ItemMode::update);
        READ_CHAR(s, "dope", ini.dope, label40("! doping by electrons(+),holes(-)"), ItemMode::update);
        // A nonzero doping wins over a fill value read just above: 26 valence electrons with dope
        // = -0.1 give fill = 25.9 whatever the fill line says.
        if (ini.dope != 0.0) ini.fill = ini.zval_cell + ini.dope;
    }
    // Copied after the doping is applied. The HOPFILE reader also reads into ini.fill, and this
    // copy keeps the INIFILE count.
    ini.reference_electrons = ini.fill;

    ini.temp = 0.0;
    READ_CHAR(s, "temp", ini.temp, label40("! Temperature (Ry)"), ItemMode::update);
    // The Fermi smearing of a negative temperature fills the bands upside down.
    if (ini.temp < 0.0)
        readini_stop({"Temperature TEMP =" + fmt_real(ini.temp) + " read from INIFILE " + ini.ini_name,
                      "cannot be negative. Correct INIFILE."});
    w = read_word(s, "bzint", "Ttrs", "! Sttr/Ttrs/Gaus");
    ini.bzint = match_word(w, {{"sttr", 0}, {"ttrs", 1}, {"gaus", 2}}, -1);
    // An unknown scheme would select no integration kernel at all and leave
    // every band weight zero; refuse it here, where the line is known.
    if (ini.bzint < 0) engine::TERMINATE("Keyword BZINT not recognized in INIFILE");
    ini.gausbr = 0.015;
    READ_CHAR(s, "gausbr", ini.gausbr, label40("! Gaussian Broadening (Ry)"), ItemMode::update);
    if (ini.bzint == 2 && ini.temp != 0.0 && ini.dialect.gaussian_temperature_stops)
        readini_stop({"Finite temperature calculation cannot be done", "with gaussian broadening technique."});
    // Reached with a temperature only in dialects that do not stop above; there the run goes on
    // with both settings as read.
    if (ini.bzint == 2 && ini.temp != 0.0)
        engine::warning_from("READINI",
                             {"Finite temperature calculation cannot be done", "with gaussian broadening technique."});

    ini.ndiv = {0, 0, 0};
    READ_CHAR(s, "ndiv(:)", std::span<int>(ini.ndiv), label40("! Tetrahedron mesh"));
    // The weight and semicore meshes start from the first division of the main mesh. If their keys
    // leave that value alone, scaled_mesh returns ndiv itself.
    ini.ndiw = ini.ndiv[0];
    READ_CHAR(s, "ndiw(:)", ini.ndiw, label40("! Tetrahedron mesh for weights"));
    ini.ndic = ini.ndiv[0];
    READ_CHAR(s, "ndic(:)", ini.ndic, label40("! Tetrahedron mesh for semicore"));
    ini.ndivdir = 10;
    if (search_keys) READ_CHAR(s, "ndivdir", ini.ndivdir, label40("! # of divisions"));
    ini.nfft = {0, 0, 0};
    READ_CHAR(s, "nfft(:)", std::span<int>(ini.nfft), label40("! FFT mesh"));

    ini.later.lr_window_a = 0.5;
    ini.later.lr_window_b = 0.5;
    ini.window = 0.5;
    READ_CHAR(s, "window", ini.window, label40("! Linear response window"), ItemMode::update);
    ini.epsr = 0.02;
    READ_CHAR(s, "epsr", ini.epsr, label40("! PseudoHankel accuracy"), ItemMode::update);
    ini.epsg = 0.04;
    READ_CHAR(s, "epsg", ini.epsg, label40("! PseudoHankel accuracy"), ItemMode::update);
    ini.bzm = 0.0;
    READ_CHAR(s, "bzm", ini.bzm, label40("! Radius"), ItemMode::update);
    w = read_word(s, "keyt", "On", "! Teilor key: On/Off", &f);
    ini.keyt = f.set ? match_word(w, {{"on", 1}, {"off", 0}}, -1) : 1;
    if (ini.keyt < 0) readini_stop({"Syntax error in control line KEYT"});

    READ_ERRR(s, "FFTS");

    // Sizes, before anything is built on them: a k-mesh index per point, a
    // complex value per FFT point, three coordinates per line point.
    if (ini.ndiv[0] != 0) engine::require_mesh("READINI", ini.ini_name, "NDIV(:)", ini.ndiv, 8.0);
    if (ini.nfft[0] < 0 || ini.nfft[1] < 0 || ini.nfft[2] < 0)
        readini_stop({"Fast Fourier transform grid NFFT(:) = " + std::to_string(ini.nfft[0]) + " " +
                          std::to_string(ini.nfft[1]) + " " + std::to_string(ini.nfft[2]) + " read from INIFILE " +
                          ini.ini_name,
                      "cannot be negative. Correct INIFILE."});
    {
        // The product is kept in double because three int divisions can overflow: 2000 cubed is
        // 8e9, beyond a 32-bit int. At 16 bytes per point a 40 x 40 x 40 grid asks for 1024000
        // bytes.
        double points = 1.0;  // a division of 0 is chosen by the run
        for (int n : ini.nfft) points *= std::max(n, 1);
        engine::require_memory("READINI", ini.ini_name, "NFFT(:)",
                               std::to_string(ini.nfft[0]) + " " + std::to_string(ini.nfft[1]) + " " +
                                   std::to_string(ini.nfft[2]),
                               16.0 * points);
    }
    // A line cut into ndivdir parts has ndivdir + 1 points, so the preset of 10 asks for 24 * 11 =
    // 264 bytes. The cast comes before the addition, which keeps the largest int from overflowing.
    engine::require_memory("READINI", ini.ini_name, "NDIVDIR", std::to_string(ini.ndivdir),
                           24.0 * (static_cast<double>(ini.ndivdir) + 1.0));

    // The test also protects scaled_mesh, which divides by ndiv[0].
    if (ini.ndiv[0] != 0) {
        ini.weight_mesh = scaled_mesh(ini.ndiw, ini.ndiv);
        ini.semicore_mesh = scaled_mesh(ini.ndic, ini.ndiv);
        // A coarse semicore mesh can round to no division along a short direction: ndic = 1 with
        // ndiv = {12, 12, 4} gives 1/3, hence 0, which is raised to 1.
        for (int& d : ini.semicore_mesh)
            if (d == 0) d = 1;
    }
    // A division of 0 passes as even and stays for the run to choose; negative ones were stopped
    // earlier.
    if (ini.nfft[0] % 2 != 0 || ini.nfft[1] % 2 != 0 || ini.nfft[2] % 2 != 0)
        readini_stop({"Fast Fourier transform grid NFFTG = " + std::to_string(ini.nfft[0]) + " " +
                          std::to_string(ini.nfft[1]) + " " + std::to_string(ini.nfft[2]),
                      "read from INIFILE is not even. All divisions", "of NFFTG must be even numbers. Correct INIFILE."});

    band_window(ini);

    ini.panel_extra.resize({3, ini.npanel}, 0.0);
    ini.later.band_range = {-1, -1, -1};
    ini.later.lrt_delrad = -1;
    ini.later.lrt_lwave = 0;
    ini.later.lrt_tbharm = 1;
}

}  // namespace zivazo
