/*
 * Sums per-site records over pairs k, kp to give the spin-orbit energy, split into four spin
 * blocks, and the occupation matrices of each atom. Both sums add the TT and HH products, subtract
 * HT and TH, and divide by the scale of block 2. ls_table supplies the angular factors of the
 * energy, which is printed and returned. The occupation matrices are instead written in place
 * through the accessor n. The two sums share no state of their own, only the state index
 * l(l+1)+m+1 and the block numbering.
 */
#include "bandmode/density_closing.h"

#include "kernels/fortran_format.h"

#include <cmath>
#include <ostream>
#include <string_view>

namespace bandmode {

// Gives the matrix elements of L.S for one l as four square blocks in the order up-up, dn-dn,
// up-dn, dn-up, with the row m1 running fastest. Entries not set stay zero, and the energy loop
// relies on that to skip them. For l = 1 the up-dn element between m = 0 and m = 1 is 0.5 * sqrt(1
// * 2) = 0.7071.
std::array<std::vector<cplx>, 4> ls_table(int l) {
    const int d = 2 * l + 1;
    std::array<std::vector<cplx>, 4> t;
    for (auto& b : t) b.assign(static_cast<std::size_t>(d * d), cplx{});
    auto at = [&](int block, int m1, int m2) -> cplx& {
        return t[static_cast<std::size_t>(block)][static_cast<std::size_t>((m1 + l) + (m2 + l) * d)];
    };
    for (int m = -l; m <= l; ++m) {
        at(0, m, m) = 0.5 * m;
        at(1, m, m) = -0.5 * m;
        // Rows are the bra: <m, up| L- S+ |m + 1, down> and <m, down| L+ S- |m - 1, up>.
        if (m < l) at(2, m, m + 1) = 0.5 * std::sqrt(double((l - m) * (l + m + 1)));
        // The test keeps the column m - 1 inside the block when m = -l.
        if (m > -l) at(3, m, m - 1) = 0.5 * std::sqrt(double((l + m) * (l - m + 1)));
    }
    return t;
}

void print_spin_orbit_energy(const std::array<cplx, 4>& b, std::ostream& log) {
    auto line = [&](std::string_view label, cplx v) {
        log << " " << label << kernels::format_F(v.real(), 14, 7) << "," << kernels::format_F(v.imag(), 14, 7) << ")\n";
    };
    line("SO-energy = (", b[0] + b[3] + b[2] + b[1]);
    line("up-up     = (", b[0]);
    line("dn-dn     = (", b[1]);
    line("up-dn     = (", b[2]);
    line("dn-up     = (", b[3]);
    log.flush();
}

std::array<cplx, 4> FULLRHO_AUX1(const SpinOrbitEnergyInputs& in, std::ostream& log) {
    if (in.check_abort) in.check_abort();
    std::array<cplx, 4> blocks{};
    // Without two orbital spin blocks the result is four zeros and nothing is printed.
    if (in.norbs != 2) return blocks;
    for (int p = 1; p <= static_cast<int>(in.nkap.size()); ++p) {
        const int nkap = in.nkap[static_cast<std::size_t>(p - 1)];
        for (int a = 1; a <= in.natom; ++a) {
            const int lmaxt = in.lmaxt_of_atom[static_cast<std::size_t>(a - 1)];
            const int lmaxb = in.lmaxb_of_atom[static_cast<std::size_t>(a - 1)];
            for (int c = 1; c <= in.norbs; ++c)
                for (int s = 1; s <= in.nspin; ++s) {
                    // Block 1 pairs a spin with itself, block 2 with the opposite one: for nspin =
                    // 2, s = 1 gives 2 and s = 2 gives 1. For nspin = 1 the partner stays 1.
                    const int partner = c == 1 ? s : in.nspin - s + 1;
                    // The L.S block of the record's spin pair, and the sum it
                    // feeds (with one spin every record feeds up-up).
                    const int table = c == 1 ? (s == 1 ? 0 : 1) : (s == 1 ? 2 : 3);
                    const int sum = in.nspin == 1 ? 0 : table;
                    // The records of block 2 carry the off-diagonal spin
                    // parts scaled by sqrt 2 (and its sign for spin 2).
                    const double f = c == 2 && in.nspin == 2 ? (s == 1 ? 1.4142135623730951 : -1.4142135623730951) : 1.0;
                    for (int k = 1; k <= nkap; ++k)
                        for (int kp = 1; kp <= nkap; ++kp) {
                            const SiteRecord r = in.record(p, c, s, a, k, kp);
                            // L.S vanishes for l = 0, so the sum starts at 1.
                            for (int l = 1; l <= lmaxt; ++l) {
                                const SpinOrbitIntegrals x = in.integrals(l, k, kp, a, s, partner, p);
                                // The bound on l comes first, so head_channel is not asked about
                                // an l above lmaxb.
                                const bool hk = l <= lmaxb && in.head_channel(l, k, a, p);
                                const bool hkp = l <= lmaxb && in.head_channel(l, kp, a, p);
                                const std::vector<cplx> ls = ls_table(l)[static_cast<std::size_t>(table)];
                                const int d = 2 * l + 1;
                                cplx e{};
                                for (int m2 = -l; m2 <= l; ++m2)
                                    for (int m1 = -l; m1 <= l; ++m1) {
                                        const cplx t = ls[static_cast<std::size_t>((m1 + l) + (m2 + l) * d)];
                                        if (t == cplx{}) continue;
                                        // States count from 1 in the order of l, then m: l = 1
                                        // takes 2 to 4, l = 2 takes 5 to 9.
                                        const int j1 = l * (l + 1) + m1 + 1, j2 = l * (l + 1) + m2 + 1;
                                        cplx v = r.TT(j1, j2) * x.tt;
                                        if (hk && hkp) v += r.HH(j1, j2) * x.hh;
                                        if (hk) v -= r.HT(j1, j2) * x.ht;
                                        if (hkp) v -= r.TH(j1, j2) * x.th;
                                        e += t * v;
                                    }
                                // Dividing by f takes out the sqrt 2 of block 2 and, for spin 2,
                                // its sign.
                                blocks[static_cast<std::size_t>(sum)] += e / f;
                            }
                        }
                }
        }
    }
    print_spin_orbit_energy(blocks, log);
    return blocks;
}

void FULLRHO_AUX2(const OccupationInputs& in, const OccupationMatrices& n) {
    if (in.hub_scheme != 1 && in.hub_scheme != 2) return;
    if (in.norbs < 1) return;
    for (int c = 1; c <= in.norbs; ++c)
        for (int s = 1; s <= in.nspin; ++s) {
            // The off-diagonal spin blocks are stored scaled by sqrt 2.
            double f = 1.0;
            if (c == 2 && in.nspin == 2) f = s == 1 ? 1.4142135623730951 : -1.4142135623730951;
            for (int a = 1; a <= in.natom; ++a) {
                const int lmaxb = in.lmaxb_of_atom[static_cast<std::size_t>(a - 1)];
                if (lmaxb < 0) continue;
                auto& m = n(c, s, a);
                // Sum of (2l+1)^2 for l = 0 to lmaxb, the room for all l blocks packed one after
                // another: lmaxb = 2 gives 3 * 5 * 7 / 3 = 35 = 1 + 9 + 25.
                const int size = (lmaxb + 1) * (2 * lmaxb + 1) * (2 * lmaxb + 3) / 3;
                if (static_cast<int>(m.size()) < size) m.resize(static_cast<std::size_t>(size));
                // The k, kp loop below only adds, so the blocks must be cleared first. A matrix
                // longer than size keeps its tail.
                std::fill(m.begin(), m.begin() + size, cplx{});
            }
            for (int k = 1; k <= in.nkap; ++k)
                for (int kp = 1; kp <= in.nkap; ++kp)
                    for (int a = 1; a <= in.natom; ++a) {
                        const int lmaxb = in.lmaxb_of_atom[static_cast<std::size_t>(a - 1)];
                        if (lmaxb < 0) continue;
                        const SiteRecord r = in.record(c, s, a, kp, k);
                        auto& m = n(c, s, a);
                        for (int l = 0; l <= lmaxb; ++l) {
                            const OverlapParameters o = in.overlap(l, k, kp, a, s, c);
                            // One factor switches HH, HT and TH together: they count only when
                            // both k and kp have a head channel for this l.
                            const double h = in.head_channel(l, k, a) && in.head_channel(l, kp, a) ? 1.0 : 0.0;
                            // Offset of block l, the summed sizes of the blocks below it: l = 1
                            // starts at 1 and l = 2 at 2 * 3 * 5 / 3 = 10.
                            const int start = l * (2 * l - 1) * (2 * l + 1) / 3;
                            for (int m1 = -l; m1 <= l; ++m1)
                                for (int m2 = -l; m2 <= l; ++m2) {
                                    const int j1 = l * (l + 1) + m1 + 1, j2 = l * (l + 1) + m2 + 1;
                                    const cplx v = (r.TT(j1, j2) * o.tt +
                                                    h * (r.HH(j1, j2) * o.hh - r.HT(j1, j2) * o.ht - r.TH(j1, j2) * o.th)) / f;
                                    m[static_cast<std::size_t>(start + (m1 + l) + (m2 + l) * (2 * l + 1))] += v;
                                }
                        }
                    }
        }
}

}  // namespace bandmode
