#pragma once
// Settings of the band-mode task files (fat bands, densities of states,
// Fermi surface) as their readers leave them for the band pass and its
// writers.  Vectors are held in the engine's internal representation.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace bandmode {

using Vec3 = std::array<double, 3>;

// Which task files are present (the task switches of the storage check).
struct TaskSwitches {
    int fat = 0;
    int dos = 0;
    int frs = 0;
};

// The KGRID codes.
inline constexpr int KGRID_GBAS = 0;
inline constexpr int KGRID_CUBE = 1;
inline constexpr int KGRID_DIRS = 2;
inline constexpr int KGRID_KLST = 3;

struct SymmetryLine {
    Vec3 start{};
    Vec3 end{};
    char start_label = ' ';
    char end_label = ' ';
};

struct BandTaskSettings {
    TaskSwitches tasks;
    int kgrid = KGRID_GBAS;
    int ndivdir = 0;
    int fatdata = 0;  // 0 none, 1 true, 2 atom
    double winbot = 0.0;
    double wintop = 0.0;
    std::string enrname = "none";
    std::string qupname = "none";
    std::string polname = "none";
    // The drawing cube: three edge vectors, then the fourth vector.
    std::array<Vec3, 4> cubevec{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.5, 0.5, 0.5}};
    std::vector<SymmetryLine> dirs;
    std::vector<Vec3> klst;
    // Tetrahedron meshes of the task: the k-mesh, the weights mesh (equal to
    // it) and the semicore mesh (1, 1, 1).
    std::array<int, 3> ndiv{};
    std::array<int, 3> ndiw{};
    std::array<int, 3> ndic{1, 1, 1};
    // The region the tetrahedron k-mesh covers when the task asks for the
    // cube; unset otherwise (the structure's cell stands).
    bool mesh_box_set = false;
    std::array<Vec3, 4> mesh_box{};
    // Weights sources: 0 none, 2 the named file.
    int enrswitch = 0;
    int qupswitch = 0;
    int polswitch = 0;
    int frsvec = 0;  // 0 none, 1 evel, 2 spin
    // Density-of-states mesh: edos(0..nenrdos).
    int nenrdos = 100;
    std::vector<double> edos;
    double wbnddos = 0.0;
    int meshdos = -1;  // 0 linear, 1 log
};

// ENRMODE of a stored-band file name: 0 when it begins with "none", else 2.
int enr_mode(std::string_view enrname);

}  // namespace bandmode
