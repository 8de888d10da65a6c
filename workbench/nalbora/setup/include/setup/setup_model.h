#pragma once
// Everything one set-up window holds, as the controls hold it: texts of
// edits, check states and list selections of the bars, option and method
// pages and dialogs, and the tables.  Two set-ups compare equal when every
// text, choice and table row does (the window tells its unsaved changes so).  The engine-file writers read it and the
// readers fill it; the widgets show it.  Ids in comments name the control.

#include "setup/setup_tables.h"

#include <array>
#include <string>
#include <vector>

namespace nalbora::setup {

using Text3 = std::array<std::string, 3>;

// Combo-box texts, index = selection.
extern const std::vector<std::string> kLdaChoices;          // 6080 / 5320
extern const std::vector<std::string> kGgaChoices;          // 6081 / 5322
extern const std::vector<std::string> kSchemeChoices;       // 5432
extern const std::vector<std::string> kHarmonicsCaptions;   // 5406 / 5552, index+1 = notation number

// A Brillouin-zone table: rows with "Title" and "kx, ky, kz".
struct BZonePoint {
    std::string title;
    std::string coords;

    friend bool operator==(const BZonePoint&, const BZonePoint&) = default;
};
struct BZoneTable {
    std::vector<BZonePoint> rows = std::vector<BZonePoint>(10);
    // Leading rows whose title is not blank.
    int count_points() const;
    std::vector<BZonePoint> points() const;
    // Empties every row, adds rows when needed and fills rows from the top.
    void set_points(const std::vector<BZonePoint>& points);

    friend bool operator==(const BZoneTable&, const BZoneTable&) = default;
};

struct AtomsBar {
    bool spin_unrestricted = false;  // 5279 (and 6011)
    bool ls_coupled = false;         // 5238 (and 6012)
    std::string lattice_a;           // 5240 (and 6013)
    std::string temperature;         // 5438 (and 5250, 6149), Ry
    bool cartesian = true;           // 5749 "Use Cartesian System"; false: 5750 "Basis of Translations"

    friend bool operator==(const AtomsBar&, const AtomsBar&) = default;
};

struct StructurePage {
    std::string title;                              // 5244
    std::string btoa = "1.0", ctoa = "1.0";         // 6014, 6015 (and 5269, 5270)
    std::string angle_ab, angle_bc, angle_ca;       // 5242, 5272, 5274
    bool use_angles = false;                        // 6112
    std::array<Text3, 3> translations{};            // [vector][x,y,z]: 6016..6024

    friend bool operator==(const StructurePage&, const StructurePage&) = default;
};

struct TasksPage {
    int forces = 0;                    // 6109
    std::string vv0;                   // 6025
    bool default_compression = true;   // 6026
    bool default_strain = true;        // 6027
    std::array<Text3, 3> strain{{{"1.0", "0.0", "0.0"}, {"0.0", "1.0", "0.0"}, {"0.0", "0.0", "1.0"}}};  // [row][col]

    friend bool operator==(const TasksPage&, const TasksPage&) = default;
};

struct MethodPages {
    int method = 1;            // 5397 / 6083: 0 tight-binding, 1 ASA, 2 full potential
    int radpot = 0;            // 6084
    int lgroup = 0;            // 6082
    int lda = 3;               // 6080 / 5320
    int gga = 0;               // 6081 / 5322
    std::string niter1, epstot, epsrho, epsmag;   // 6087 (5307), 6085, 6086, 6089
    bool linear_mixing = false;                   // 6071 (5316)
    bool broyden_mixing = true;                   // 6069 (5312)
    std::string lbroy, ibroy, nbroy;              // 5309, 5311, 5313
    std::string admixb, admixh, admix1, adspin;   // 6070 (5324), 5326, 6072 (5327), 5329
    bool screened = false;                        // 6061 (5404)
    std::string rcls;                             // 6062 (5480, 5405)
    std::string nkap;                             // 6063 (5346)
    bool default_kappas = true;                   // 6060
    Text3 ekap;                                   // 5349, 5351, 5353
    bool auto_ndiv = true;  std::string ndiv;     // 6066 (5299), 6067 (5296)
    bool auto_ndic = true;  std::string ndic;     // 5301, 5298
    bool tetrahedra = true, gaussian = false;     // 6064, 6065
    std::string gausbr;                           // 6068
    bool auto_fft = true;   std::string nfft;     // 6073 (5330), 6074 (5333)
    bool accelerate_fft = true;                   // 6075 (5334)
    std::string bzm, epsr, epsg;                  // 6076 (5335), 6077, 6078

    friend bool operator==(const MethodPages&, const MethodPages&) = default;
};

// The three pages of "DMFT Settings".
struct DmftPages {
    // General
    std::string temp, obnd, nmsb, nmsl, wmin, wmax, nomg, chem, fill;  // 6149 6150 6151 6148 6156 6157 6154 6160 6163
    bool grid_imag = false, grid_real = false;                         // 6158, 6159
    int kfrm = -1;                                                     // 6161
    // Iterations
    std::string ndit, epsdmf, mixing;                                  // 6164, 6167, 6168
    bool broyden = false, linear = false;                              // 6166, 6184
    bool hybridization = false, self_energy = false;                   // 6170, 6169
    // Local Green function
    int hermit = -1, keysum = -1, korder = -1;                         // 6168, 6169, 6175
    std::string damsig, damgrf, bndlow, bndtop, norder, ordsig, ordeps; // 6170..6173, 6176..6178

    friend bool operator==(const DmftPages&, const DmftPages&) = default;
};

struct CorrelationsBar {
    int scheme = 0;                               // 5432, -1 none
    std::string harmonics = "Cubic &Ylm";         // 5406
    DmftPages dmft;
    ItemTable states = make_cstates_table();
    // The correlations window: its text lines and the two representation
    // overrides (-1: follow the atoms bar).
    std::vector<std::string> window_lines;
    int spin_override = -1, orbital_override = -1;

    friend bool operator==(const CorrelationsBar&, const CorrelationsBar&) = default;
};

struct HoppingsBar {
    std::string harmonics = "Cubic &Ylm";  // 5552
    std::string filling;                    // 5408
    ItemTable states = make_hstates_table();
    // Hoppings grid: columns 1..5 "From Orbital", "To Orbital", "Via
    // Connection", "Energy", "Overlap"; index 0 unused.
    std::vector<std::array<std::string, 6>> hoppings = std::vector<std::array<std::string, 6>>(11);
    int count_hoppings() const;

    friend bool operator==(const HoppingsBar&, const HoppingsBar&) = default;
};

struct SetupModel {
    std::string name;           // the set-up name
    std::string general_title;  // 6010 "Title for Compound"
    AtomsBar atoms_bar;
    StructurePage structure;
    TasksPage tasks;
    MethodPages methods;
    ItemTable atoms = make_atoms_table();
    CorrelationsBar correlations;
    HoppingsBar hoppings;
    BZoneTable band_points;     // "Bands Calculation Options"
    BZoneTable q_points;        // "Susceptibility Options"

    friend bool operator==(const SetupModel&, const SetupModel&) = default;
};

}  // namespace nalbora::setup
