#include "phonon_ptb/polarizability_step.h"

#include "engine/run_stop.h"

#include <string>

namespace phonon_ptb {
namespace {

// A list-directed note, on the run output and then on the output file.
void note(const PolarizabilityStepInput& in, const std::string& text) {
    engine::write_line(" " + text);
    if (in.print_unit != nullptr) *in.print_unit << ' ' << text << '\n' << std::flush;
}

}  // namespace

void PLZ_POLARZ(const PolarizabilityStepInput& in, int& lplz, int& plzstat, PolarizabilityServices& services) {
    if (in.lrtscheme == 2 && lplz == 1) {
        const double s = lattice::dot(in.q, in.q);
        const char* why = s <= 1e-10 ? "ZERO [G-point]" : in.nplz > 1 ? "ZONE BOUNDARY " : nullptr;
        if (why != nullptr) {
            note(in, std::string("<PLZ_POLARZ>:: Q-vector is ") + why + "! LPLZ=0 MODE IS USED!");
            lplz = 0;
            plzstat = 0;
            return;
        }
    }
    if (lplz == 0) {
        plzstat = 0;
        return;
    }
    if (plzstat == 2) return;
    if (in.kqsel.size() < static_cast<std::size_t>(in.nstarq) * static_cast<std::size_t>(in.nkp))
        engine::stop_in("PLZ_POLARZ", {"The pair table of the star of q does not cover " + std::to_string(in.nstarq) +
                                       " star vectors and " + std::to_string(in.nkp) + " k-points."});

    services.allocate('A');
    for (int i = 1; i <= in.nplz; ++i) {
        services.clear_member(i);
        for (int ipan = 1; ipan <= 1; ++ipan) {
            services.potential_parameters(ipan);
            services.prepare_member(i, ipan);
            for (int istar = 1; istar <= in.nstarq; ++istar)
                for (int ik = 1; ik <= in.nkp; ++ik)
                    if (in.kqsel[static_cast<std::size_t>((istar - 1) + in.nstarq * (ik - 1))] >= 0)
                        services.add_pair(i, ipan, istar, ik, in.omega);
            services.finish_member(i, ipan);
        }
    }
    services.symmetrise();
    services.allocate('D');
}

}  // namespace phonon_ptb
