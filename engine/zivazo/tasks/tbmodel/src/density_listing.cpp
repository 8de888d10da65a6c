/*
 * Lists chosen elements of a density matrix, one line per key, either as stored or transformed to
 * cubic harmonics. Each key is checked against the matrix dimensions first, then its element is
 * looked up or summed, and the caller's line function turns it into text.
 */
#include "tbmodel/density_listing.h"

#include "kernels/specfun.h"

#include <ostream>
#include <vector>

namespace tbmodel {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The coefficient of Y(l, m) in cubic harmonic k (both counted from 0).
std::complex<double> to_cubic(int l, int k, int m) {
    // The table is filled on the first call and shared by all later ones.
    static const std::vector<kernels::Complex> table = [] {
        std::vector<kernels::Complex> v(kernels::trans_table_size);
        kernels::LIB_SPH2CUB(v);
        return v;
    }();
    // The table counts cubic harmonics from 1 and m from -l, hence the two shifts: for l = 1, k =
    // 0 and m = 0 it is asked for harmonic 1 and m = -1.
    return table[at(kernels::trans_index(k + 1, m - l, l))];
}

}  // namespace

void FTB_WRIDMAT(std::ostream& out, const scfsetup::DensityMatrix& dm, std::span<const DensityKey> keys, bool cubic,
                 const DensityElementLine& line) {
    out << " Calculated density matrix, irreducible terms are:\n";
    out << ' ' << std::string(5, ' ') << "<From>" << std::string(7, ' ') << "<To> the orbital via connection:"
        << std::string(14, ' ') << "<Value>\n";
    const int nspin = dm.nspin;
    for (const DensityKey& key : keys) {
        const int a = key[0], l1 = key[2], m1 = key[3], l2 = key[6], m2 = key[7];
        const int pair = key[8], spin = key[10], block = key[11];
        // A key beyond the matrix (an orbital outside its moments, a pair it
        // does not hold) has no element to list.
        if (a < 1 || a > dm.natom || pair < 0 || pair >= dm.npair || spin < 1 || spin > nspin || block < 1 ||
            block > dm.norbs || l1 < 0 || l2 < 0 || (l1 + 1) * (l1 + 1) > dm.nlm || (l2 + 1) * (l2 + 1) > dm.nlm)
            continue;
        // The spins are for display: 0 and 0 without polarisation, else block 1 pairs equal spins
        // and block 2 opposite ones. With nspin = 2 and spin = 1, block 2 gives 1 and 2.
        const int s1 = nspin == 1 ? 0 : spin, s2 = nspin == 1 ? 0 : (block == 1 ? spin : nspin - spin + 1);
        // Harmonics of all l are stored in sequence, so those of l start at l * l: l = 2 fills
        // places 4 to 8. This is why the check above needs (l + 1)^2 to fit in nlm.
        auto element = [&](int x1, int x2) { return dm.at(l1 * l1 + x1, l2 * l2 + x2, a - 1, pair, spin - 1, block - 1); };
        std::complex<double> value;
        // In the cubic case m1 + l1 and m2 + l2 number cubic harmonics, and the whole l1 by l2
        // block is summed for one value.
        if (cubic) {
            for (int x1 = 0; x1 <= 2 * l1; ++x1)
                for (int x2 = 0; x2 <= 2 * l2; ++x2)
                    value += std::conj(to_cubic(l1, m1 + l1, x1)) * element(x1, x2) * to_cubic(l2, m2 + l2, x2);
        } else {
            value = element(m1 + l1, m2 + l2);
        }
        out << ' ' << line(key, s1, s2, value) << '\n';
    }
    out.flush();
}

}  // namespace tbmodel
