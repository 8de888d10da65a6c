#pragma once
// OPTFILE with the results of the optics task: the control echo, the
// weights-file, cube, direction and k-point sections, and the optical data
// (with the plasma frequencies), the Hall tensors or the Berry curvature.
// The task-file sections are shared with TRAFILE.

#include "optics/optics_task.h"

#include <functional>
#include <ostream>
#include <string>

namespace optics {

// What the FILE, CUBE, DIRS and KLST sections echo, in internal
// coordinates, with the transform back to the control input's.
struct TaskSections {
    std::string enrfile = "none", qupfile = "none", polfile = "none";
    std::array<Vec3, 4> cube{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.5, 0.5, 0.5}};
    struct Line {
        Vec3 start{}, end{};
        char start_label = ' ', end_label = ' ';
    };
    std::vector<Line> dirs;
    std::vector<Vec3> klst;
    std::function<Vec3(const Vec3&)> to_task;
};
void write_task_sections(std::ostream& out, const TaskSections& echo);

// U(a, mu) x S(mu, nu) x U(b, nu), no conjugation: the Cartesian tensor
// (a, b) at a + 3 b of a spherical one.
std::array<cplx, 9> cartesian(const std::array<cplx, 9>& S);

struct OptfileInputs {
    std::string path;
    int meshkind = 0;  // 0 linear, 1 log
    double wbnd = 0.0;
    int kgrid = 0;
    std::array<int, 3> ndiv{}, ndiw{};
    double window = 0.5;
    TaskSections echo;
    double alat = 1.0;
    // The Fermi-surface velocity tensor of the band pass at an energy,
    // summed over the spins (BND_TTRVEL): M(a, b) at a + 3 b.
    std::function<std::array<double, 9>(double energy)> velocity_tensor;
    // Berry output: the mesh (divisions, steps in internal coordinates),
    // the irreducible point and the operation that carries it to each mesh
    // point, the image of a vector under that operation, the band energies
    // (state, point) and the band window.
    std::array<Vec3, 3> kstep{};
    std::function<int(int, int, int)> kirr;
    std::function<int(int, int, int)> kop;
    std::function<Vec3(int op, const Vec3&)> carry;
    std::function<double(int state, int k)> eband;
    std::function<std::pair<int, int>(double centre, double lo, double hi)> band_window;
};

// OPT_SETOPT: replaces OPTFILE; nothing when the task is not requested.
void OPT_SETOPT(const OpticsTask& task, const OptfileInputs& in);

void write_hall_section(std::ostream& out, const OpticsTask& task);
void write_berry_sections(std::ostream& out, const OpticsTask& task, const OptfileInputs& in);

}  // namespace optics
