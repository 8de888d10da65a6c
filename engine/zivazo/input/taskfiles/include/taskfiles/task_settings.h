#pragma once
// What each task-file reader leaves for its task.  A task keeps its own
// copy of the weight files its file named, and the meshes it builds; the
// values one run can have only once (k-grid, tetrahedron meshes, output
// window) are in `TaskShared`.

#include "taskfiles/frequency_mesh.h"
#include "taskfiles/task_shared.h"

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace taskfiles {

// GRFFILE and HYBFILE: one frequency mesh serves both tasks.
struct GreenTaskSettings {
    int grf = 0;  // task switches
    int hyb = 0;
    TaskFrequencyMesh mesh;
    TaskWeightFiles grf_files, hyb_files;
};

// IMGFILE.
struct ImageTaskSettings {
    int poldata = 0;
    int srfdata = 0;
    int mapdata = 1;
    int widdata = 0;
    double damimg = 0.0;  // minimal broadening (Ry)
    TaskWeightFiles files;
};

inline constexpr int OPT_OPTICS = 0;
inline constexpr int OPT_HALL = 1;
inline constexpr int OPT_BERRY = 2;

// OPTFILE.
struct OpticsTaskSettings {
    int scheme = OPT_OPTICS;
    int kind = MESH_LINEAR;
    double wbnd = 0.0;
    TaskFrequencyMesh mesh;  // count nomgopt
    // The band window of the Berry curvature: the file's "window" for that
    // scheme, the run's linear-response window otherwise.  The run's window
    // itself is never changed by this file.
    double window = 0.5;
    TaskWeightFiles files;
};

inline constexpr int TRA_TRANSPORT = 0;
inline constexpr int TRA_OPTICAL = 1;
inline constexpr int TRA_MATRIX = 2;

// TRAFILE.
struct TransportTaskSettings {
    int scheme = TRA_TRANSPORT;
    int kind = MESH_LINEAR;
    double wbnd = 0.0;
    TaskFrequencyMesh mesh;  // count nomgtra
    int nomgpair = 0;        // 0: each frequency paired with itself only
    double wintra = 0.1;
    double winbot = NO_LIMIT;
    double wintop = NO_LIMIT;
    // The constant broadening (Ry) of the bands when the run has no
    // real-axis self-energy: every band energy gets -i damtra.
    double damtra = 0.0;
    // The optics mesh this file carries, for its optical schemes; the optics
    // task's own mesh (OPTFILE) is left as that file made it.
    int optics_kind = MESH_LINEAR;
    double optics_wbnd = 0.0;
    TaskFrequencyMesh optics_mesh;
    TaskWeightFiles files;
};

// HIQFILE.
struct ChiTaskSettings {
    int lwave = 0;     // pairing symmetry: 0 s, 1 p, 2 d
    int tbharm = 1;    // 1 tbcub, 2 tbhex, 3 cubic, 4 fscub, 5 fsvel
    int n = 0;         // nomgchi
    int kind = MESH_LINEAR;
    double wbnd = 0.0;
    ChiMesh mesh;
    double window = 0.5;  // bands contributing to chi(q)
};

inline constexpr int TOP_NONE = 0;
inline constexpr int TOP_CHERN = 1;
inline constexpr int TOP_Z2INV = 2;
inline constexpr int TOP_TRIMS = 3;
inline constexpr int TOP_WEYLS = 4;

// A torus or plaquette: two spanning vectors and the offset.
struct KSurface {
    std::string label;  // 80 characters
    std::array<Vec3, 3> v{};
};

// TOPFILE.
struct TopologyTaskSettings {
    int topmode = TOP_NONE;
    int trskey = 0;  // 0 auto, 1 lmto, 2 ftb
    int ndivtor = 0;
    int ndivpla = 0;
    double bndlow = -10000000.0;
    double bndtop = -10000000.0;
    int numlow = 0;
    int numtop = 0;
    std::vector<KSurface> tori;
    std::vector<KSurface> plaq;
    std::array<Vec3, 8> trim{};
    std::array<Vec3, 4> area{};
};

// The atoms mode's ADSFILE: the energy grid of its spectra.
struct AdsSettings {
    int n = 100;
    int kind = MESH_LINEAR;
    double wbnd = 0.0;           // the effective bandwidth as read
    std::vector<double> energy;  // 0..n
};

// The Green-function output of the qmc, atoms and models modes.
struct GreenOutputSettings {
    int yharm = 1;   // 1 cubic, 2 spherical, 3 spinor, 4 relcub
    int worbs = 1;   // 1 one, 2 both
    int wspin = 1;
    int format = 2;  // 1 real, 2 complex
};

// The real-axis frequency mesh of the DMFT cycle of those modes.
struct RealAxisMesh {
    int grid = 2;  // current grid: 1 real, 2 imaginary
    int nomg = 0;
    std::vector<std::complex<double>> omega;
    std::vector<double> weight, factor;
};

}  // namespace taskfiles
