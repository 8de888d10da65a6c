#pragma once
// TRAFILE with the results of the transport task: the control echo, the
// task-file sections, the kernel of every frequency pair as a Cartesian
// tensor, its band-diagonal part per frequency, and the band velocities of
// the band pass per frequency.

#include "optics/optfile_writer.h"
#include "transport/transport_task.h"

#include <functional>
#include <string>

namespace transport {

struct TrafileInputs {
    std::string path;
    double wbndtra = 0.0;
    int meshtra = 0;
    int nomgopt = 0;
    std::vector<double> omgopt;
    double wbndopt = 0.0;
    int meshopt = 0;
    double winbot = 1e14, wintop = 1e14;
    double damtra = 0.0;  // the constant broadening, echoed when set
    int kgrid = 2;
    std::array<int, 3> ndiv{}, ndiw{};
    optics::TaskSections echo;
    double alat = 1.0, cellvol = 1.0;
    // BND_TTRVEL's velocity tensor at an energy (a + 3 b).
    std::function<std::array<double, 9>(double energy)> velocity_tensor;
};

// TRA_SETTRA: replaces TRAFILE; nothing when the task is not requested.
void TRA_SETTRA(TransportTask& task, const TrafileInputs& in);

}  // namespace transport
