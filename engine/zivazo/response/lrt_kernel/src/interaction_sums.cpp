/*
 * Adds one k-point's share to the interaction matrices, as weighted sums over pairs of states in a
 * band window. The weights come from one record read from file; the matrix elements are first
 * combined into a window-sized array g, so that the innermost loops only multiply stored numbers.
 * The sums are added to what m already holds, so contributions build up over calls.
 */
#include "lrt_kernel/interaction_sums.h"

#include "lrt_chi/wgtfile.h"

#include "engine/run_stop.h"

#include <string>

namespace lrt_kernel {

void MAG_EEIKPT(const InteractionSumsInput& in, InteractionMatrices& m) {
    if (in.runtask_state != 5 || in.ipan != 1) return;
    const int n = in.natef * in.nspin;
    const lrt_chi::WeightRecordLayout layout(n, in.lwav);
    std::vector<double> rec(static_cast<std::size_t>(layout.reals));
    // Records run over k-points within each iw: iw = 2, nkpt = 10 and ik = 3 give record 14. The
    // read comes before the test for an empty window, so it takes place even when nothing is
    // added.
    in.read_record(static_cast<std::int64_t>(in.iw - 1) * in.nkpt + in.ik + 1, rec);
    // The window runs from nb_empty up to nb_filled, both included, so nb_empty is its lower end.
    if (in.nb_filled < in.nb_empty || in.nptb <= 0) return;
    const int nw = (in.nb_filled - in.nb_empty + 1) * in.nspin;
    // The weights are looked up by window index, so a window larger than n would index past the
    // record's layout.
    if (nw > n)
        engine::stop_in("MAG_EEIKPT", {"The band window holds " + std::to_string(nw) + " states, the weight records " +
                                       std::to_string(n) + "."});
    // G(i2, i1, my, iptb), window indices from 1.
    auto gi = [&](int i2, int i1, int my, int iptb) {
        return static_cast<std::size_t>((i2 - 1) + nw * ((i1 - 1) + nw * ((my + 1) + 4 * (iptb - 1))));
    };
    std::vector<cplx> g(static_cast<std::size_t>(nw * nw * 4 * in.nptb));
    // Window indices address g and the weights, band_spin indices the full matrices. With nb_empty
    // = 4, nspin = 2, b = 5 and s = 1 they are 3 and 9.
    auto window = [&](int b, int s) { return (b - in.nb_empty) * in.nspin + s; };
    auto band_spin = [&](int b, int s) { return (b - 1) * in.nspin + s; };
    for (int s1 = 1; s1 <= in.nspin; ++s1)
        for (int b1 = in.nb_empty; b1 <= in.nb_filled; ++b1)
            for (int s2 = 1; s2 <= in.nspin; ++s2)
                for (int b2 = in.nb_empty; b2 <= in.nb_filled; ++b2) {
                    const int j1 = band_spin(b1, s1), j2 = band_spin(b2, s2);
                    // The energy belongs to the state of the second index, j1, so g is not
                    // symmetric under exchange of the two states.
                    const double e = in.enr(j1);
                    for (int iptb = 1; iptb <= in.nptb; ++iptb)
                        for (int my = -1; my <= 2; ++my)
                            g[gi(window(b2, s2), window(b1, s1), my, iptb)] =
                                in.dvmat(j2, j1, my, iptb) - e * in.dovmat(j2, j1, my, iptb);
                }
    // The partner of component my': -my' for the spin components, the charge
    // component itself.
    auto partner = [](int myp) { return myp == 2 ? 2 : -myp; };
    for (int my = -1; my <= 2; ++my)
        for (int iptb = 1; iptb <= in.nptb; ++iptb)
            for (int myp = -1; myp <= 2; ++myp)
                for (int iptbp = 1; iptbp <= in.nptb; ++iptbp) {
                    // Conjugating a spherical component m gives (-1)^m times component -m. The
                    // sign here and the partner index belong together: myp = 1 reads component -1
                    // with a minus sign, while 0 and 2 read themselves with a plus.
                    const double c = (myp == -1 || myp == 1) ? -1.0 : 1.0;
                    cplx fs, vel[3];
                    for (int s1 = 1; s1 <= in.nspin; ++s1)
                        for (int b1 = in.nb_empty; b1 <= in.nb_filled; ++b1)
                            for (int s2 = 1; s2 <= in.nspin; ++s2)
                                for (int b2 = in.nb_empty; b2 <= in.nb_filled; ++b2) {
                                    const int i1 = window(b1, s1), i2 = window(b2, s2);
                                    const cplx prod = g[gi(i2, i1, my, iptb)] * std::conj(g[gi(i2, i1, partner(myp), iptbp)]);
                                    fs += rec[static_cast<std::size_t>(layout.s(i1, i2))] * c * prod;
                                    for (int p = 1; p <= 3; ++p) {
                                        double v = 0.0;
                                        // Only the diagonal elements (a, a) enter, summed over the
                                        // three directions for each p.
                                        for (int a = 1; a <= 3; ++a) v += rec[static_cast<std::size_t>(layout.v(i1, i2, p, a, a))];
                                        vel[p - 1] += v * c * prod;
                                    }
                                }
                    // The last index is fixed at 3 for fs, while vel uses 1 to 3 for its direction
                    // p.
                    m.fs[m.index(my, iptb, myp, iptbp, 3)] += fs;
                    for (int p = 1; p <= 3; ++p) m.vel[m.index(my, iptb, myp, iptbp, p)] += vel[p - 1];
                }
}

}  // namespace lrt_kernel
