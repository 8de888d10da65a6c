/*
 * Finds the gap and the window of bands around the Fermi level by scanning a table of band
 * energies over all k-points. Both entry points first check the table's size, since the lookup
 * itself does no bounds check. EFERMI_GAP compares band edges from the electron count, while
 * BAND_COUNTS tests whole bands against two energy bounds.
 */
#include "densities/band_window.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace devuzu6 {

namespace {

// Checks that the table holds the rows and k-points it claims.
void check_table(const MainPanelBands& b, const char* routine) {
    if (b.nband < 0 || b.nspin < 1 || b.nkpt < 0 ||
        b.ebnd.size() != static_cast<std::size_t>(b.rows()) * static_cast<std::size_t>(b.nkpt))
        engine::stop_in(routine, {"The band table of the main panel holds " + std::to_string(b.ebnd.size()) +
                                  " energies, not " + std::to_string(b.nband) + " bands x " + std::to_string(b.nspin) +
                                  " spins x " + std::to_string(b.nkpt) + " k-points."});
}

// Whether `row` lies strictly below `bound` (below = true) or strictly above
// it at every k-point.
bool wholly(const MainPanelBands& b, int row, double bound, bool below) {
    for (int k = 1; k <= b.nkpt; ++k) {
        const double e = b.at(row, k);
        // The comparisons are negated so that a NaN energy, like one equal to the bound, makes the
        // answer false.
        if (below ? !(e < bound) : !(e > bound)) return false;
    }
    return true;
}

}  // namespace

double MainPanelBands::at(int row, int k) const {
    return ebnd[static_cast<std::size_t>(row - 1) + static_cast<std::size_t>(rows()) * static_cast<std::size_t>(k - 1)];
}

bool EFERMI_GAP(double& ef, double nel, const MainPanelBands& b) {
    check_table(b, "EFERMI_GAP");
    const double h = std::trunc(nel / 2.0);
    // Eight electrons give h = 4 and pass; seven give h = 3 with a remainder of 1 and are refused.
    // A NaN count is refused too.
    if (!(std::fabs(nel - 2.0 * h) < 1e-10)) return false;
    const int nfill = static_cast<int>(h);
    // Without k-points or bands there is no band edge to place the level at.
    if (b.nkpt < 1 || b.nband < 1) return false;
    const int ns = b.nspin, nb = b.nband;
    // The seeds settle the extreme fillings. With nothing filled, ec drops to the energy of row 1
    // or lower; with every band filled, ev rises to that of the top row or higher. Either way the
    // gap is not positive.
    double ev = b.at(1, 1), ec = b.at(nb * ns, 1);
    for (int k = 1; k <= b.nkpt; ++k)
        for (int row = nfill * ns + 1; row <= nb * ns; ++row) ec = std::min(ec, b.at(row, k));
    if (nfill > 0)
        for (int row = 1; row <= std::min(nfill, nb) * ns; ++row)
            for (int k = 1; k <= b.nkpt; ++k) ev = std::max(ev, b.at(row, k));
    const double gap = ec - ev;
    if (!(gap > 0.0)) return false;
    ef = ev + 1e-6;
    engine::write_line(" Semiconducting band structure discovered --------->");
    engine::write_line(" dielectric gap value is " + kernels::format_F(gap, 14, 7) + " Ry ; " +
                       kernels::format_F(gap * 13.6058, 14, 7) + " eV");
    return true;
}

BandCounts BAND_COUNTS(double ef, double window, const MainPanelBands& b) {
    check_table(b, "BAND_COUNTS");
    if (b.nkpt < 1)
        engine::stop_in("BAND_COUNTS", {"The main panel has no k-points: the bands filled and the bands crossing",
                                        "the Fermi level cannot be counted."});
    const double lower = ef - window, upper = ef + window;
    const int nb = b.nband, ns = b.nspin;
    int nff = 0, top = 0;
    if (b.norbs == 1) {
        int low_min = nb, high_max = 0;
        for (int s = 1; s <= ns; ++s) {
            int low = 0;
            // Counts upward from the lowest band and stops at the first that is not wholly below,
            // so the filled bands form an unbroken run.
            for (int band = 1; band <= nb && wholly(b, (band - 1) * ns + s, lower, true); ++band) low = band;
            int high = nb + 1;
            for (int band = nb; band >= 1 && wholly(b, (band - 1) * ns + s, upper, false); --band) high = band;
            // The window must serve both spins: with 3 and 4 filled bands and first empty bands 7
            // and 8, nff = 3 and top = 8, so bands 4 to 7 are in it.
            low_min = std::min(low_min, low);
            high_max = std::max(high_max, high);
        }
        nff = low_min;
        top = high_max;
    } else if (b.norbs == 2) {
        const int rows = b.rows();
        int rlow = 0;
        for (int row = 1; row <= rows && wholly(b, row, lower, true); ++row) rlow = row;
        int rhigh = rows + 1;
        for (int row = rows; row >= 1 && wholly(b, row, upper, false); --row) rhigh = row;
        // Rounding down keeps a half-filled pair in the window: 7 filled rows give 3 filled bands.
        nff = rlow / 2;
        top = (rhigh + 1) / 2;
    }
    engine::write_line(" LR information: # of fully filled bands (nff) =" + kernels::format_I(nff, 4));
    engine::write_line(" LR information: # of bands crossing  EF (nef) =" + kernels::format_I(top - nff - 1, 4));
    // If no band crosses, top is nff + 1, so the count is 0 and last is one less than first.
    return {top - 1, nff + 1, top - nff - 1};
}

}  // namespace devuzu6
