/*
 * Computes the complex bands at every frequency and k-point first, then takes the frequency pairs
 * one by one: weights, matrix elements and sum per k-point, symmetrization. The weights of a pair
 * overwrite those of the pair before, so a pair must be finished before the next begins. Output
 * and release come last.
 */
#include "transport/transport_driver.h"

#include <cmath>

namespace transport {

void transport_loop(TransportRun& r) {
    TransportTask& t = *r.task;
    TRA_ALLOCATE(t, 'A');
    WaveFunctionFile file;
    file.open(r.wave_file, t, r.basis_units);
    for (int iw = 0; iw <= t.nomgtra; ++iw)
        for (int ik = 1; ik <= t.nkpt; ++ik) TRA_TRABND(t, r.problem, file, ik, iw);
    constexpr double zerotol = 1e-15;
    for (int i = 0; i <= t.nomgtra; ++i)
        for (int j = 0; j <= t.nomgpair; ++j) {
            // With nomgpair 0 the inner loop runs once and each frequency is paired with itself.
            const int jj = t.nomgpair == 0 ? i : j;
            const cplx w1(t.omgtra[static_cast<std::size_t>(i)], 0.0), w2(t.omgtra[static_cast<std::size_t>(jj)], 0.0);
            if (t.scheme == SCHEME_OPTICAL && !(w1.real() <= zerotol && w2.real() >= -zerotol)) continue;
            r.weights->weights(t, i, jj, w1, w2);
            for (int ik = 1; ik <= t.nkpt; ++ik) {
                const std::vector<cplx> v = r.velocity(ik);
                TRA_SETMAT(t, file, r.vectors, v, ik, i, jj);
                TRA_TRAINT(t, ik, i, jj, w1, w2, r.kweight(ik));
            }
            TRA_TRAACC(t, i, jj, r.group);
        }
    TRA_SETTRA(t, r.file);
    TRA_ALLOCATE(t, 'D');
}

}  // namespace transport
