#pragma once
// RATFILE, the settings file of the atom/cluster solver: ctrl and rscf, the
// atom's configuration, Slater integrals and starting density, the mesh and
// shel sections (the readers shared with QMCFILE and MDLFILE), and the bath
// of the cluster methods (clus and blev).

#include "keyinput/records.h"
#include "qmc_fits/qmc_settings.h"

#include <array>
#include <complex>
#include <span>
#include <string>
#include <vector>

namespace clustersolver {

struct RatControl {
    int method = 0;  // ratscf 10, shells 20, clsdr1 31, clsdr2 32, clsbn1 41, clsbn2 42, clskt1 51, clskt2 52
    int orbmom = 1, verboc = 1;
    double charge = 0.0, sphere = 60.0;
    std::string rtitle;  // 10 characters
    int ilda = 4, igga = 0, sicfun = 0, relkey = 2;
};

struct RatScf {
    double epstot = 1.0e-14, epsrat = 1.0e-5, mixing = 0.3, admixl = 0.1;
    int niter1 = 50;
    bool broyden = true;
};

struct RatCluster {
    double bmag = 0.0, wcutbas = 1.0e10, wextbas = 1.0e10, exctemp = 0.0;
    int nbat = 0, nexcpar = -1, nmomham = 500, nlancos = 10, bathlev = 1;  // fixrat 1, fixhop 2, scfhyb 3
    double epsdeg = 1.0e-6, epshub = 1.0e-12, epsmat = 1.0e-6, epszip = 1.0e-6;
};

struct BathBlock {
    std::string bstate;         // 10 characters
    int ndeg = 0;
    std::vector<double> ebat;   // ndeg
    double vscl = 1.0;
    std::vector<double> vhyb;   // norb2 x ndeg, level by level, scaled by vscl
};

// The bath levels of all blocks with their hybridisations in the shell's
// working representation, and the fillings the solvers consider.
struct RatBath {
    std::vector<BathBlock> blocks;
    int Nhyb = 0;
    std::vector<std::complex<double>> energy;         // Nhyb
    std::vector<std::complex<double>> hybridization;  // norb2 x Nhyb, shell index fastest
    std::vector<int> clusterFillingAllowed;           // 0 .. norb2 + Nhyb
    std::vector<int> bathFillingAllowed;              // 0 .. Nhyb
};

struct ConfOrbital {
    int n = 0, l = 0, twoJ = 0;
    double occupation = 0.0, level = 0.0;
};

inline constexpr int kMaxConfOrbitals = 36;

struct RatFile {
    RatControl ctrl;
    RatScf rscf;
    std::vector<ConfOrbital> conf;
    double Nel = 0.0;
    // The conf line where the read ended while that line or a later one of
    // the section still held text (0 when the section ended cleanly).
    int confStopLine = 0;
    std::vector<std::array<double, 4>> slater;  // per conf orbital: F0, F2, F4, F6
    qmc_fits::FrequencyMeshSettings mesh;
    qmc_fits::ShellSettings shel;
    RatCluster clus;
    RatBath bath;
    bool densityGiven = false;   // an rden section was read
    std::vector<double> rdenX, rdenY;
    bool overwrite = true;
    std::string path;            // the file read, for messages
};

// Section readers on the records of a RATFILE; each presets its defaults.
void RAT_READRAT_CTRL(std::vector<zivazo::Record>& records, RatFile& f);
void RAT_READRAT_RSCF(std::vector<zivazo::Record>& records, RatFile& f);
void RAT_READRAT_CONF(std::vector<zivazo::Record>& records, RatFile& f);
void RAT_READRAT_SLAT(std::vector<zivazo::Record>& records, RatFile& f);
void RAT_READRAT_MESH(std::vector<zivazo::Record>& records, RatFile& f);
void RAT_READRAT_SHEL(std::vector<zivazo::Record>& records, RatFile& f);  // after ctrl
void RAT_READRAT_CLUS(std::vector<zivazo::Record>& records, RatFile& f);
void RAT_READRAT_BLEV(std::vector<zivazo::Record>& records, RatFile& f);  // after mesh, shel, clus
void RAT_READRAT_RDEN(std::vector<zivazo::Record>& records, RatFile& f);

// The whole file at `path`: first line, every section in order, and the
// rewrite with labels and aligned comments unless "overwrite=false".  A
// value the chosen method cannot honour stops the read before the rewrite,
// naming the file, section and key.
RatFile RAT_READRAT(const std::string& path);

// RAT_WRITERAT: the RATFILE at ratPath rewritten to outPath with the state
// of the atomic self-consistency: its first line and the sections ctrl,
// mesh (or dmft), rscf, shel, clus and the blev blocks copied as text, then
// conf, slat and rden made from f and the density rho on the radii r.  What
// is written reads back as written (occupations with decimals, the slat
// integrals after the orbital's name only); the file is replaced through a
// temporary.
void RAT_WRITERAT(const std::string& ratPath, const std::string& outPath, const RatFile& f,
                  std::span<const double> r, std::span<const double> rho);

}  // namespace clustersolver
