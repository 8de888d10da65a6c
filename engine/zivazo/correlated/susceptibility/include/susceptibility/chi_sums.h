#pragma once
// The k-sums of the chi step for one q-point and one frequency:
// CHI_SAVCHI clears the sums (and stores the cleared chi0 and spfl as the
// frequency's records), CHI_LBLKSUM builds the band-resolved vertex of
// every channel between the window bands at k and at its partner k + q, and
// CHI_INTCHI adds one (star member, k-point) pair with its tetrahedron
// weights from the WGTFILE record.

#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"
#include "susceptibility/chi_record_files.h"

#include <span>
#include <vector>

namespace engine {
class MemoryBook;
}
namespace lrt_chi {
class WgtFileReader;
}
namespace chiq {
struct OverlapParameters;
}

namespace susceptibility {

// CHI_SAVCHI(iq, j): chi0q and spflq to zero, written as record j + 1 of
// their files; the exchange sums of frequency j (and of no other) to zero.
void CHI_SAVCHI(int iq, int j, ChiArrays& arrays, const ChiRecordFiles& files);

// The basis of the coefficient sets: the sort of every atom (from 1) and the
// basis flags per (l = 0..lmxb, atom, tail energy).
struct ChiBasis {
    std::vector<int> sort;
    std::vector<bool> flags;  // l fastest, then atom, then kappa
    int lmxb = 0;
    bool flag(int l, int atom, int kap) const;
};

// The per-sort overlaps of CHI_OVRPAR as the vertices read them: ovrb1 the
// head-head, ovrb2 the tail-head, ovrb3 the head-tail overlaps (l up to the
// basis l) and ovrt the tail-tail ones (l up to the wave-function l).
void take_overlaps(ChiArrays& arrays, const chiq::OverlapParameters& overlaps);

// CHI_LBLKSUM: chiband(c, p, p') from vecb2/vect2 (the partner, rows) and
// vecb1/vect1 (the point, columns) with the overlap parameters of the LMTO
// methods; `first` is the window's first band.
void CHI_LBLKSUM(ChiArrays& arrays, const ChiChannels& channels, const ChiBasis& basis, int first);

// CHI_FTBJEY (tight-binding bands): jeyband(p, p', s, s', mu, site, i), the
// magnetic vertex Dmag of every correlated atom between the window bands at
// the partner (vecb2, conjugated) and at the point (vecb1), summed over the
// shells l = 0..lmaxb of the atom whose tight-binding basis flag
// (tb_basis, tail 1) is set.  Without spin-orbit coupling only the band
// spins equal to the vertex spins contribute.  Nothing happens without the
// exchange task.
void CHI_FTBJEY(ChiArrays& arrays, const ChiChannels& channels, const ChiBasis& tb_basis, int first);

struct IntchiInput {
    const lrt_chi::WgtFileReader* wgt = nullptr;
    int nk = 0;                      // irreducible k-points of the panel
    std::span<const double> enekpt;  // ENEKPT(B, k), B = (n - 1) nspin + s fastest
    int first = 1;                   // first band of the window
    double omega = 0.0;              // wchi(j), Ry
    double broad = 0.0;              // Lorentzian width, Ry
    int intqmat = 0;                 // 1: intraband pairs only
    engine::MemoryBook* book = nullptr;
};

// CHI_INTCHI(k, m, j): adds the pair of irreducible point k (partner kp)
// and star member m to chi0q, spflq and the exchange sums of frequency j.
void CHI_INTCHI(ChiArrays& arrays, const ChiChannels& channels, int k, int kp, int m, int j, const IntchiInput& in);

}  // namespace susceptibility
