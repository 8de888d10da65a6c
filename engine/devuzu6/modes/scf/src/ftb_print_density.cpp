/*
 * Prints the density matrix: tbmodel's listing calls back with a key, two spins and a value, and
 * WRIORB turns them into the entry.
 */
#include "scf/ftb_print_density.h"

#include "tbmodel/density_listing.h"

namespace devuzu6 {

void FTB_PRINTDEN(std::ostream& out, const FtbDensity& d, const OlderHopModel& hop, const zivazo::IniSettings& ini,
                  const lattice::ClusterTables& env, double btoa, double ctoa) {
    tbmodel::FTB_WRIDMAT(out, d.dm, hop.tb.hopkey, hop.yharm == 1,
                         [&](const tbmodel::DensityKey& k, int s1, int s2, std::complex<double> value) {
                             // WRIORB is given an array, so the one value is wrapped.
                             const std::complex<double> values[1] = {value};
                             return WRIORB(ini, env, btoa, ctoa, hop.yharm, hop.format, values, k[0], s1, k[1], k[2], k[3],
                                           k[4], s2, k[5], k[6], k[7], k[8]);
                         });
}

}  // namespace devuzu6
