/*
 * Evaluates a quantity known per spectrum state on a row of the band pass. Rows outside the window
 * map to one state each, while a row inside it sums over all window poles, weighted by the band
 * shares band_step stored.
 */
#include "dmft/band_rows.h"

#include "engine/run_stop.h"

#include <string>

namespace dmft {

double on_band_row(const LatticePass& p, int row, int k, const std::function<double(int t)>& of_state, const char* routine) {
    const PassSizes& z = p.z;
    // Spin runs fastest: with nspin = 2, row 6 is band 3, spin 2. Division truncates towards zero,
    // so row 0 would also pass as band 1, hence the separate test for row < 1.
    const int band = (row - 1) / z.nspin + 1, spin = (row - 1) % z.nspin + 1;
    if (row < 1 || band > z.nbnds || k < 1 || k > z.nkx)
        engine::stop_in(routine, {"Band row " + std::to_string(row) + " of point " + std::to_string(k) +
                                  " lies outside the band pass's " + std::to_string(z.nbnds * z.nspin) + " rows and " +
                                  std::to_string(z.nkx) + " points."});
    if (band < z.iblow) return of_state(row);
    // States above the window sit behind the extra poles: with nspin = 2 and nbxtra = 1, row 9
    // reads state 11.
    if (band > z.ibtop) return of_state(row + z.nbxtra * z.nspin);
    if (p.band_shares.size() != p.share_count())
        engine::stop_in(routine, {"The lattice pass kept no band shares of its window states: the spectrum's " +
                                  std::to_string(z.nbd()) + " states cannot be carried to the " +
                                  std::to_string(z.nbnds * z.nspin) + " band rows."});
    const int j = (band - z.iblow) * z.nspin + spin, first = (z.iblow - 1) * z.nspin;
    double sum = 0.0;
    for (int x = 1; x <= z.order(); ++x) sum += p.band_shares[p.share_index(j, x, k)] * of_state(first + x);
    return sum;
}

}  // namespace dmft
