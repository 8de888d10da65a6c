#pragma once
// The impurity-solver settings files: QMCFILE's sections ctrl and sets, and
// the mesh and shel sections that QMCFILE, RATFILE and MDLFILE share (one
// reader each, with the messages of the file being read).

#include "dmftmesh/frequency_mesh.h"
#include "keyinput/records.h"

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace qmc_fits {

// Which settings file a shared section reader takes, for its messages.
enum class SettingsFile { qmcfile, ratfile, mdlfile };

struct QmcSettings {
    int method = 0;  // 11 qmcqx1, 12 qmcqx2, 21 qmcjw1, 22 qmcjw2
    int ntau = 8, nwup = 5000, nsmp = 1, nswp = 10000, momt = -1;
    double omgt = 10.0, beta = 1000.0, epsdeg = 1e-6, epszip = 1e-6;
};

struct FrequencyMeshSettings {
    int nmsb = 50, nmsl = 1024, nomg = 100, Nmsm = 0, grid = 2;  // grid 1 real, 2 imaginary
    double temp = 0.001, obnd = 1.0, wmin = -10.0, wmax = 10.0;
};

struct ShellSettings {
    int Nrat = 4, npol = 3, npld = 0, Nmomx = 5;
    int krat = 0, kint = 2, kdrat = 0, kdel = 0;
    int kfrm = 0, verboc = 1;
    double chem = 0.0, fill = 0.0;
    int Nprin = 1, Lorb = 0, kcrd = 2, nfill = 0, nfluc = 0, NrunSHL = 1;
    std::array<int, 14 * 14> KstSHL{};  // column r: the state pointers of run r
    std::string cstate = "El@0::1s";
    double hmag = 0.0, horb = 0.0, alsc = 0.0, damp = 0.0;
    std::array<double, 4> Slater{};
    std::array<double, 3> axmag{0.0, 0.0, 1.0};
    std::array<double, 14> eloc{};
    // Built after the read from the current settings.
    std::vector<int> FillWindow;                    // 0..Ndim
    std::vector<std::complex<double>> ImpLev;       // Ndim x Ndim
    int Ndim() const { return 4 * Lorb + 2; }
    int kst(int state, int run) const { return KstSHL[static_cast<std::size_t>(run * 14 + state)]; }
};

struct QmcFile {
    QmcSettings qmc;
    FrequencyMeshSettings mesh;
    ShellSettings shel;
    // The frequency tables of `mesh`, built by QMC_READQMC once every section
    // is read (the section readers alone leave them empty).
    dmftmesh::FrequencyMeshes meshes;
};

// The mesh builder's settings from a settings file's mesh section (the
// distribution keeps its linear default: no settings file has that key).
dmftmesh::MeshSettings mesh_settings(const FrequencyMeshSettings& mesh);

// Section readers on a file's records (their headers get the section titles).
void QMC_READQMC_CTRL(std::vector<zivazo::Record>& records, QmcFile& f);
void QMC_READQMC_SETS(std::vector<zivazo::Record>& records, QmcFile& f);
void read_mesh_section(std::vector<zivazo::Record>& records, SettingsFile file, FrequencyMeshSettings& mesh,
                       ShellSettings& shel);
void read_shel_section(std::vector<zivazo::Record>& records, SettingsFile file, ShellSettings& shel);

// The whole QMCFILE at `path`: format line, the four sections in the order
// ctrl, mesh, shel, sets, the rewrite of the file unless its first line
// holds "overwrite=false", and the frequency meshes of the mesh section.
QmcFile QMC_READQMC(const std::string& path);

// What QMC_WRITEQMC writes: the QMCFILE again, or the same content under the
// QMSFILE name.
enum class QmcWriteKind { qmcfile = 1, qmsfile = 2 };

// QMC_WRITEQMC: the format line, a line of stars and the sections ctrl,
// sets, mesh (dmft when the file has no mesh) and shel of the QMCFILE at
// `qmcfile`, in this order and with the comments aligned, written to
// `qmcfile` itself or to `qmsfile` (replaced through a temporary).  Other
// sections and text before the first of them are left out.
void QMC_WRITEQMC(QmcWriteKind kind, const std::string& qmcfile, const std::string& qmsfile);

}  // namespace qmc_fits
