#pragma once
// The k-point meshes of a run: the valence mesh (NDIV) reduced to
// irreducible points with weights, closed-grid index arrays and tetrahedra;
// the semicore mesh (NDIC), points and weights only; the weights mesh (NDIW)
// with its own index arrays and tetrahedra; and the links between
// neighbouring irreducible valence points.

#include <array>
#include <vector>

#include "kmesh/reduce.h"

namespace kmesh {

// k-grid kinds of the running task.
enum KGrid { kGbas = 0, kCube = 1, kDirs = 2, kKlst = 3, kTori = 4, kPlaq = 5, kTrim = 6, kArea = 7 };

// The task files' k-point definitions, read by the kinds of KGRID.
struct TaskKInput {
    std::vector<std::array<Vec3, 2>> DIRK;  // lines: start, end
    int NDIVDIR = 10;
    std::vector<Vec3> KLIST;
    std::vector<std::array<Vec3, 3>> TORDEF;  // side 1, side 2, centre
    int NDIVTOR = 4;
    std::vector<std::array<Vec3, 3>> PLAQDEF;  // side 1, side 2, corner
    int NDIVPLA = 4;
    std::vector<Vec3> TRIMK;
    std::array<Vec3, 4> AREA{};  // edges, origin
};

struct KMeshInput {
    Divisions NDIV{}, NDIW{}, NDIC{};  // NDIV = 0 0 0 asks for automatic divisions
    int KGRID = kGbas;
    Mat3 BZVEC{};                      // vectors spanning the mesh (normally B)
    Mat3 B{};                          // reciprocal translations
    Vec3 BZSHIFT{};
    int NPAN = 1;
    std::vector<int> NBNDWIN;          // band count of each panel's window, 0 while unset
    GroupOps ops;
    TaskKInput task;
    // The count lines in the older engine's form: the counts five wide and
    // no blank line after the semicore and weights lines.
    bool older_count_lines = false;
    // Lines of a task (KGRID Dirs) without the meshes: both point lists
    // hold the points of the lines, and no map, weight or tetrahedron is
    // made (the older engine's lines mode).
    bool lines_without_mesh = false;
};

struct KMesh {
    Divisions NDIV{}, NDIC{}, NDIW{};
    Mat3 DKV{}, DKC{}, DKW{}, DKVINV{}, DKCINV{}, DKWINV{};
    std::vector<std::vector<Vec3>> XKP;    // per panel
    std::vector<std::vector<double>> WKP;  // per panel, each summing to 2
    GridIndex IKV, IOPV;
    TetraTable ITETV{};
    std::vector<int> ITMULV;  // the valence mesh's tetrahedron classes (MeshReduction::ITMULRED)
    std::vector<std::vector<Vec3>> XKW;
    std::vector<std::vector<double>> WKW;
    GridIndex IKW, IOPW;
    TetraTable ITETW{};
    std::vector<std::array<int, 2>> LINKS;  // (from, to), NKP(1) - 1 slots
    bool links_ok = false;                  // false: LINKS is absent and must not be used
    // false when the meshes came from the shifted reduction: their weights
    // are all zero and no tetrahedron table exists, so a caller that would
    // integrate over them must stop (see require_weights).
    bool has_weights = false;
    // For lines and lists: how many listed points were matched onto the
    // valence mesh.  Below the list length the index arrays IKV, IOPV are
    // cleared, and a caller that needs them must stop.
    int task_matched = 0;

    int NKP(int panel) const { return static_cast<int>(XKP[static_cast<std::size_t>(panel - 1)].size()); }
    int NKW(int panel) const { return static_cast<int>(XKW[static_cast<std::size_t>(panel - 1)].size()); }
};

// Steps of a mesh: column i is BZVEC(:,i) / N(i), or BZVEC(:,i) itself for a
// division below 1; and their dual (the cross products when the triple
// product is at most 1e-15).
Mat3 mesh_steps(const Mat3& bzvec, const Divisions& n);
Mat3 mesh_dual(const Mat3& steps);

// The automatic divisions for NDIV = 0 0 0.
Divisions automatic_divisions(const Mat3& bzvec, int nbndwin1);

// Builds the meshes and prints the step's lines on the engine's output.
KMesh MAKETTR(const KMeshInput& in);

// LINKS of the valence mesh: returns 0 or the failed check's code.
int INI_MAKETTR_LINKS(KMesh& mesh);

// Stops the run, naming the caller, when the meshes carry no weights.
void require_weights(const KMesh& mesh, const char* routine);

}  // namespace kmesh
