#pragma once
// IHIFILE, the input of a fluctuation-exchange run: the susceptibility and
// self-energy frequency meshes and the sum mesh built from them, the
// harmonics and frames of the data, the switches of the chi and FLEX steps
// and the base name of every per-q file.

#include "flex/flex_task.h"
#include "taskfiles/frequency_mesh.h"

#include <array>
#include <string>
#include <vector>

namespace flex {

// The eight per-q file kinds, in the order the set-up names and checks them.
enum QFileKind { CHIFILE, SPFFILE, INTFILE, HIIFILE, JEYFILE, JHIFILE, SIGFILE, PAIFILE };
inline constexpr int QFILE_KINDS = 8;
// "CHIFILE" ... "PAIFILE" and the file codes "chi" ... "pai".
const char* qfile_id(int kind);
const char* qfile_code(int kind);

struct IhiSettings {
    std::string path;

    // The meshes: omega, weight, derivative factor and step of each;
    // NOMG* intervals, points 0..NOMG*.
    int NOMGCHI = 0, NOMGFLX = 0;
    int MESHCHI = 0, MESHFLX = 0;
    double WBNDCHI = 0.0, WBNDFLX = 0.0;
    taskfiles::ChiMesh chi, flx;
    // The sum mesh: an even mesh (KSUMLIST 0) or the list of every sum of a
    // chi and a Sigma frequency, element i (NOMGCHI + 1) + j (KSUMLIST 1).
    std::vector<double> OMGSUM{0.0};
    int NOMGSUM = 0;
    int KSUMLIST = 0;

    int INPHARM = 2, OUTHARM = 2;  // cubic 1, spherical 2, spinor 3, relcub 4
    int INPSYS = 2, OUTSYS = 2;    // global 1, local 2
    int SOPTKEY = 0, DCBUBLE = 0, INTQMAT = 0;
    int LWAVE = 0;
    int TBHARM = 1;  // tbcub 1, tbhex 2, cubic 3, fscub 4, fsvel 5
    double FILTERS = 0.0;
    int RETADV = 2;  // n 0, r 1, a 2, other -1
    double BNDLOW = -1.0e14, BNDTOP = 1.0e14;
    int NUMLOW = 0, NUMTOP = 0;

    std::string outfile = "out";
    std::string enrfile = "none", qupfile = "none", polfile = "none";
    int enr_state = 0, qup_state = 0, pol_state = 0;
    // The base name of each per-q file kind (the q index is appended).
    std::array<std::string, QFILE_KINDS> qfile{"chi", "spf", "int", "hii", "jey", "jhi", "sig", "pai"};
};

// READIHI: INPINFO must name "ihi"; the file is the project, ".", "ihi".
IhiSettings READIHI(const std::string& INPINFO, const std::string& project, const FlexTask& task);
// The reader on a path.  Every line of the file is read.  Besides the stops
// of the keys, a self-energy run refuses what its FLEX step cannot do: the
// "fscub" harmonics (tbharm), and for sigmai an odd Sigma mesh (nomgflx);
// a negative interval count and a file name that leaves the working folder
// are refused naming the key.
IhiSettings read_ihifile(const std::string& path, const FlexTask& task);

// The rule of the chi (true) and Sigma (false) meshes of IHIFILE: the
// susceptibility mesh rule with derivative 1 on a linear mesh, the sides of a
// two-sided mesh in single precision and its last point exactly wmax.
taskfiles::ChiMeshRule flex_mesh_rule(bool chi);

// The sum mesh of a self-energy run (the one point 0 for any other task).
void build_sum_mesh(IhiSettings& s, const FlexTask& task);

// CHI_WRITEIHI: rewrites the file (unless its first line says
// "overwrite=false") with a new first line, the ctrl section with the input
// harmonics and frame replaced by the output ones, and the file section;
// through a temporary file and a rename.
void CHI_WRITEIHI(const std::string& path, const IhiSettings& s);

}  // namespace flex
