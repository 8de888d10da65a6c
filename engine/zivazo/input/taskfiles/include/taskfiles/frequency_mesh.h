#pragma once
// The frequency meshes of the task files: linear meshes and meshes that
// crowd logarithmically towards one end or, from both sides, towards zero.
// One builder of the logarithmic spacing serves them all: the task meshes
// of the Green-function, optics and energy-grid files, the two-sided
// transport mesh and the susceptibility mesh with its integration weights.

#include <string>
#include <vector>

namespace taskfiles {

// What a mesh stops with, by reader: the two texts of the logarithmic
// checks, and for a bandwidth that is not positive the routine, key and
// file named in the stop.
struct MeshMessages {
    std::string routine;     // "GET_GETGRF"
    std::string range;       // "<GET_GETGRF> :: Set WmaxGrf>WminGrf"
    std::string bandwidth;   // "<GET_GETGRF> :: Set WbndGrf<WmaxGrf-WminGrf"
    std::string key;         // "WbndGrf"
    std::string file;        // "GRFFILE"
    std::string noun = "frequency";
};

// Stops the run, naming the key and file, when a logarithmic mesh is given
// a bandwidth at or below zero (ln(W / wbnd) has no value there).
void require_positive_bandwidth(double wbnd, const MeshMessages& msg);

inline constexpr int MESH_LINEAR = 0;
inline constexpr int MESH_LOG = 1;

// One side of a logarithmic mesh: w(i) = A (exp(i g) - 1) for i = 0..h,
// reaching W at i = h, with exp(m g0) = W / wbnd for g0 = ln(W / wbnd) / m.
// `refit` takes g back from A (g = ln(W / A + 1) / h), as the two-sided
// meshes do; otherwise g = g0.
struct LogSide {
    double A = 0.0;
    double g = 0.0;
    double at(int i) const;
};
LogSide log_side(double W, double wbnd, int h, int m, bool refit);

// The points of the task frame's mesh: slots 0..n + 1 (none when n < -1),
// 0..n filled.  Linear: wmin + i (wmax - wmin) / n (wmin alone for n = 0;
// nothing for n < 0).  Logarithmic: the mid-point for n = 0, nothing for
// n < 0, otherwise dense at wmin with m = n - trunc(0.8 n) intervals
// spanning the range beyond wbnd, ends exactly wmin and wmax.
std::vector<double> task_frequency_mesh(int n, int kind, double wmin, double wmax, double wbnd,
                                        const MeshMessages& msg);

// The transport mesh: linear as above; logarithmic with n = 0 the mid-point,
// otherwise two sides of h = n / 2 intervals spaced finely around zero
// (n must be even), ends exactly wmin, 0 and wmax.
std::vector<double> transport_frequency_mesh(int n, int kind, double wmin, double wmax, double wbnd);

// The susceptibility mesh: frequencies, integration weights and the
// derivative of each frequency by the logarithmic mesh variable; slots
// 0..n + 1, 0..n filled.  The weights of a logarithmic mesh are the
// composite Simpson weights of that variable (a trapezoid closing an odd
// interval count) times the derivative.  `step` is the frequency step of a
// linear mesh, the exponent step of a logarithmic one (the mean of the two
// sides' on a mesh around zero), 0 for one point.
struct ChiMesh {
    std::vector<double> omega, weight, factor;
    double step = 0.0;
};

// What differs between the readers that build this mesh: the susceptibility
// task file and the two meshes of the fluctuation-exchange input.
struct ChiMeshRule {
    std::string tag = "Chi";         // "<READCHI> :: Set Wmax<tag>>Wmin<tag>"
    std::string count = "NOMGCHI";   // "<READCHI>:: <count> MUST BE EVEN"
    std::string key = "WbndChi";     // the bandwidth key named in a stop
    std::string file = "HIQFILE";
    double linear_factor = 0.0;      // the derivative written on a linear mesh
    // The inner share of a side of the mesh around zero, trunc(0.8 h), taken
    // with 0.8 and h in single precision.
    bool single_precision_sides = false;
    // The last point of the mesh around zero set to wmax exactly.
    bool exact_top = false;
};
ChiMesh chi_frequency_mesh(int n, int kind, double wmin, double wmax, double wbnd, const ChiMeshRule& rule = {});

}  // namespace taskfiles
