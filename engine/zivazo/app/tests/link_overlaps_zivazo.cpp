// zivazo with the overlaps of the topology links written out, for the
// tests of the LMTO topology task (lmto_topology_run_test.cpp).  The band
// mode runs as in the engine program; every link of the task adds one line
// to the file "topology_links" of the working folder: the link vector q
// and the first end k (units 2 pi / a), the number w of window states, then
// the w x w block of the window's overlaps, row (state at k + q) fastest,
// real and imaginary part of each value.

#include "bandmode/test_hooks.h"
#include "bandmode/zivazo_mode.h"
#include "runcontrol/main_program.h"
#include "runcontrol/orderly_stop.h"
#include "runcontrol/run_state.h"
#include "runcontrol/shell.h"

#include <fstream>

int main(int argc, char** argv) {
    zivazo::RunState run;
    if (auto refused = zivazo::start_engine_process(argc, argv, run)) return *refused;

    bandmode::test_hooks().topology_link = [](const std::array<double, 3>& q, const std::array<double, 3>& k, int n,
                                              std::span<const std::complex<double>> m, int first, int last) {
        std::ofstream f("topology_links", std::ios::app);
        f.precision(17);
        f << q[0] << ' ' << q[1] << ' ' << q[2] << ' ' << k[0] << ' ' << k[1] << ' ' << k[2] << ' ' << last - first + 1;
        for (int c = first; c <= last; ++c)
            for (int r = first; r <= last; ++r) {
                const std::complex<double> v = m[static_cast<std::size_t>((r - 1) + n * (c - 1))];
                f << ' ' << v.real() << ' ' << v.imag();
            }
        f << '\n';
    };

    return zivazo::run_to_orderly_stop(run, [&run] {
        auto drivers = zivazo::available_mode_drivers();
        drivers[zivazo::MODE_ZIVAZO] = bandmode::ZIVAZO_DRIVER;
        zivazo::ZIVAZO_MAIN(run, drivers);
    });
}
