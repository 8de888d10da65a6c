#include "scf/ftb_print_density.h"

#include "kernels/specfun.h"

#include <ostream>
#include <vector>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The coefficient of Y(l, m) in cubic harmonic k (both counted from 0).
cplx to_cubic(int l, int k, int m) {
    static const std::vector<kernels::Complex> table = [] {
        std::vector<kernels::Complex> v(kernels::trans_table_size);
        kernels::LIB_SPH2CUB(v);
        return v;
    }();
    return table[at(kernels::trans_index(k + 1, m - l, l))];
}

}  // namespace

void FTB_PRINTDEN(std::ostream& out, const FtbDensity& d, const OlderHopModel& hop, const zivazo::IniSettings& ini,
                  const lattice::ClusterTables& env, double btoa, double ctoa) {
    out << " Calculated density matrix, irreducible terms are:\n";
    out << ' ' << std::string(5, ' ') << "<From>" << std::string(7, ' ') << "<To> the orbital via connection:" << std::string(14, ' ')
        << "<Value>\n";
    const DensityMatrix& dm = d.dm;
    const int nspin = dm.nspin;
    for (const auto& key : hop.tb.hopkey) {
        const int a = key[0], n1 = key[1], l1 = key[2], m1 = key[3], b = key[4], n2 = key[5], l2 = key[6], m2 = key[7];
        const int pair = key[8], spin = key[10], block = key[11];
        if (a < 1 || a > dm.natom || pair < 0 || pair >= dm.npair || spin < 1 || spin > nspin || block < 1 || block > dm.norbs ||
            (l1 + 1) * (l1 + 1) > dm.nlm || (l2 + 1) * (l2 + 1) > dm.nlm)
            continue;
        const int s1 = nspin == 1 ? 0 : spin, s2 = nspin == 1 ? 0 : (block == 1 ? spin : nspin - spin + 1);
        auto element = [&](int x1, int x2) { return dm.at(l1 * l1 + x1, l2 * l2 + x2, a - 1, pair, spin - 1, block - 1); };
        cplx value;
        if (hop.yharm == 1) {
            // The block in the cubic harmonics; the key's magnetic numbers
            // count them from -l.
            for (int x1 = 0; x1 <= 2 * l1; ++x1)
                for (int x2 = 0; x2 <= 2 * l2; ++x2)
                    value += std::conj(to_cubic(l1, m1 + l1, x1)) * element(x1, x2) * to_cubic(l2, m2 + l2, x2);
        } else {
            value = element(m1 + l1, m2 + l2);
        }
        const cplx values[1] = {value};
        out << ' ' << WRIORB(ini, env, btoa, ctoa, hop.yharm, hop.format, values, a, s1, n1, l1, m1, b, s2, n2, l2, m2, pair) << '\n';
    }
    out.flush();
}

}  // namespace devuzu6
