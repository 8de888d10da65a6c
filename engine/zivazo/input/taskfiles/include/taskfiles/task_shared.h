#pragma once
// What the task-file readers share: the k-grid kinds and sections, the
// tetrahedron meshes and the weight files that several task files carry, the
// run's values they start from, and a real-frequency mesh.  Vectors are held
// in the engine's internal representation (units 2 pi / a).

#include <array>
#include <string>
#include <vector>

namespace taskfiles {

using Vec3 = std::array<double, 3>;

// The k-grid kinds of the task files.
inline constexpr int KGRID_GBAS = 0;
inline constexpr int KGRID_CUBE = 1;
inline constexpr int KGRID_DIRS = 2;
inline constexpr int KGRID_KLST = 3;
inline constexpr int KGRID_TORI = 4;
inline constexpr int KGRID_PLAQ = 5;
inline constexpr int KGRID_TRIM = 6;
inline constexpr int KGRID_AREA = 7;

// "No limit" of the band windows of the task files.
inline constexpr double NO_LIMIT = 1.0e14;

struct SymmetryLine {
    Vec3 start{};
    Vec3 end{};
    char start_label = ' ';
    char end_label = ' ';
};

// What the readers take from the run's other input.
struct TaskReadContext {
    int method = 1;                  // INIFILE method: 1 asa, 2 plw, 3 imp, 4 ftb
    int lmto = 1;                    // INIFILE "lmto": 1 bare, 2 screened, 3 rspace
    double window = 0.5;             // INIFILE "window" (Ry)
    std::array<int, 3> ndiv{};       // INIFILE "ndiv(:)"
    std::array<int, 3> ndiw{};       // INIFILE "ndiw(:)"
    int ndivdir = 10;                // INIFILE "ndivdir"
    int norbs = 1;                   // INIFILE "norbs"
    double btoa = 1.0;               // STRFILE axis ratios
    double ctoa = 1.0;
    std::array<Vec3, 3> strninv{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};  // inverse strain, [row][col]
    std::array<Vec3, 3> rlat{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};     // G1, G2, G3 (2 pi / a)
};

// The bands named for the weights: 0 no file, 2 read the named file.
struct TaskWeightFiles {
    std::string enrname = "none";
    std::string qupname = "none";
    std::string polname = "none";
    int enrswitch = 0;
    int qupswitch = 0;
    int polswitch = 0;
};

// The values several task files carry.  The k-grid and the tetrahedron
// meshes are one per run (the last reader that read them decides); the
// output window, line divisions and partial-character switch likewise.
struct TaskShared : TaskWeightFiles {
    int kgrid = KGRID_GBAS;
    int ndivdir = 0;
    int fatdata = 0;  // 0 none, 1 true, 2 atom
    double winbot = 0.0;
    double wintop = 0.0;
    // The task cube: three edge vectors, then the fourth vector.
    std::array<Vec3, 4> cubevec{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.5, 0.5, 0.5}};
    std::vector<SymmetryLine> dirs;
    std::vector<Vec3> klst;
    // Tetrahedron meshes of the task: the k-mesh, the weights mesh and the
    // semicore mesh.
    std::array<int, 3> ndiv{};
    std::array<int, 3> ndiw{};
    std::array<int, 3> ndic{1, 1, 1};
    // The region the tetrahedron k-mesh covers when a task asks for the
    // cube; unset otherwise (the structure's cell stands).
    bool mesh_box_set = false;
    std::array<Vec3, 4> mesh_box{};
};

// A real-frequency mesh of a task: points 0..n (Ry).  The array holds
// n + 2 slots (none when n < -1); slot n + 1 is never filled.
struct TaskFrequencyMesh {
    int n = 0;
    std::vector<double> omega;
};

}  // namespace taskfiles
