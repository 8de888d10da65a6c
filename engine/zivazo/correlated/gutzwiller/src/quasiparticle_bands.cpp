/*
 * Two per-k steps that the driver runs in order after its loop has ended: the first builds the
 * quasiparticle matrices of the window for a k-point, the second solves them for the bands. They
 * share only the pass context, so the second works on whatever the first left there for the same
 * k.
 */
#include "gutzwiller/quasiparticle_bands.h"

#include "dmft/green_bands.h"
#include "dmft/quasiparticle.h"
#include "engine/run_stop.h"
#include "hubfile/hub_state.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <string>

namespace gutzwiller {

void GUZ_GETKVEC(dmft::PassContext& c, int k) {
    const auto& w = c.bands.wkpt;
    // k counts from 1 and its weight sits at k - 1; the range tests come first so that the lookup
    // stays inside the list. A zero, negative or NaN weight stops the run as a missing one does.
    const bool weighted = k >= 1 && static_cast<std::size_t>(k) <= w.size() && w[static_cast<std::size_t>(k - 1)] > 0.0;
    if (!weighted)
        engine::stop_in("GUZ_GETKVEC",
                        {"The k-point " + std::to_string(k) + " of the Gutzwiller quasiparticle bands has " +
                             (static_cast<std::size_t>(k) <= w.size() && k >= 1
                                  ? "the weight " + kernels::format_E(w[static_cast<std::size_t>(k - 1)], 12, 4)
                                  : std::string("no weight")) +
                             ";",
                         "its bands would be lost from the band sums and the energies of the pass."});
    dmft::quasiparticle_window(c, k, 0.0);
}

void GUZ_GRFBND(dmft::PassContext& c, int k) {
    c.poll();
    auto& p = c.pass;
    const int n = p.z.order();
    if (c.hub.gloc.hermit == 1 && n > 0) {
        auto report = [n](const char* name, auto&& a) {
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= j; ++i) {
                    // On the diagonal this is twice the imaginary part: 6e-6 there gives 1.2e-5
                    // and is reported, 4e-6 gives 8e-6 and is not. The check only writes lines;
                    // the band step follows either way.
                    const double d = std::abs(a(i, j) - std::conj(a(j, i)));
                    if (d >= 1e-5)
                        engine::write_line(std::string(" ") + name + " " + std::to_string(j) + " " + std::to_string(i) + " " +
                                           kernels::format_E(d, 14, 7));
                }
        };
        report("HMAT-->", [&](int i, int j) { return p.h(i, j); });
        report("OMAT-->", [&](int i, int j) { return p.o(i, j); });
    }
    dmft::band_step(c, k, 0, 0, 1, true);
}

}  // namespace gutzwiller
