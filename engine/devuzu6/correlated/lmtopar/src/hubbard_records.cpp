/*
 * Builds the matrices of a local potential between the heads and tails of each atom, one set of
 * four blocks per spin block, spin, atom and pair of tail energies. The HubbardRecords constructor
 * sizes and zeroes the sets, and the two at methods reach them through one checked index.
 * VUR_HUBPAR then refills them from the sphere overlaps times the potential, so the records must
 * have been built for the same site dimensions.
 */
#include "lmtopar/hubbard_records.h"

#include "engine/run_stop.h"

#include <string>

namespace devuzu6 {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;

}  // namespace

// In the block names the first letter is the row side and the second the column side, so tb is nt
// by nb and bt is nb by nt. assign discards old values even when the sizes stay the same, which
// lets a record be reused.
void HubbardBlocks::clear(int nb_, int nt_) {
    nb = nb_;
    nt = nt_;
    const auto n = [](int a, int b) { return static_cast<std::size_t>(a) * static_cast<std::size_t>(b); };
    bb.assign(n(nb, nb), cplx{});
    tb.assign(n(nt, nb), cplx{});
    bt.assign(n(nb, nt), cplx{});
    tt.assign(n(nt, nt), cplx{});
}

HubbardRecords::HubbardRecords(const LmtoSites& s)
    : norbs_(s.norbs), nspin_(s.nspin), natom_(s.natom), nkap_(s.nkap),
      records_(static_cast<std::size_t>(s.norbs * s.nspin * s.natom * s.nkap * s.nkap)) {
    for (int o = 1; o <= norbs_; ++o)
        for (int sigma = 1; sigma <= nspin_; ++sigma)
            for (int a = 1; a <= natom_; ++a)
                for (int kr = 1; kr <= nkap_; ++kr)
                    for (int kc = 1; kc <= nkap_; ++kc) at(o, sigma, a, kr, kc).clear(s.mb(a), s.mt(a));
}

// All arguments count from 1, and a value out of range stops the run instead of reaching a
// neighbouring record. The row tail kr runs fastest: with nspin 2, natom 3 and nkap 2, the record
// o = 1, sigma = 2, atom 1, kr = 2, kc = 1 is ((3 * 2 + 0) * 2) + 1 = 13 of 24.
std::size_t HubbardRecords::index(int o, int sigma, int atom, int kr, int kc) const {
    if (o < 1 || o > norbs_ || sigma < 1 || sigma > nspin_ || atom < 1 || atom > natom_ || kr < 1 || kr > nkap_ || kc < 1 ||
        kc > nkap_)
        engine::stop_in("VUR_HUBPAR", {" No Hubbard record of block " + std::to_string(o) + ", spin " + std::to_string(sigma) +
                                           ", atom " + std::to_string(atom) + ", tails " + std::to_string(kr) + " and " +
                                           std::to_string(kc) + "."});
    return static_cast<std::size_t>(((((o - 1) * nspin_ + sigma - 1) * natom_ + atom - 1) * nkap_ + kc - 1) * nkap_ + kr - 1);
}

HubbardBlocks& HubbardRecords::at(int o, int sigma, int atom, int kr, int kc) {
    return records_[index(o, sigma, atom, kr, kc)];
}

const HubbardBlocks& HubbardRecords::at(int o, int sigma, int atom, int kr, int kc) const {
    return records_[index(o, sigma, atom, kr, kc)];
}

void VUR_HUBPAR(const LmtoSites& s, const OverlapTable& overlaps, const LocalPotential& dv, HubbardRecords& out) {
    // One block works with any number of spins, but a second block needs exactly two, since its
    // column spin is the partner of the row spin.
    if (s.norbs != 1 && (s.norbs != 2 || s.nspin != 2))
        engine::stop_in("VUR_HUBPAR", {" Spin-orbit blocks (norbs " + std::to_string(s.norbs) + ") need two spins; the panel has nspin = " +
                                           std::to_string(s.nspin) + "."});
    for (int a = 1; a <= s.natom; ++a) {
        const int sort = s.atom_sort[static_cast<std::size_t>(a - 1)];
        for (int o = 1; o <= s.norbs; ++o)
            for (int j = 1; j <= s.nspin; ++j) {
                // Block o of spin j pairs the row spin j with the column spin
                // s2; the spin-flip blocks of the local tables carry +-sqrt 2.
                const int s2 = o == 1 ? j : s.nspin + 1 - j;
                const double divisor = o == 1 ? 1.0 : j == 1 ? kSqrt2 : -kSqrt2;
                for (int kr = 1; kr <= s.nkap; ++kr)
                    for (int kc = 1; kc <= s.nkap; ++kc) {
                        HubbardBlocks& b = out.at(o, j, a, kr, kc);
                        // The sums below use +=, so a record left from an earlier call has to be
                        // zeroed first.
                        b.clear(s.mb(a), s.mt(a));
                        for (int l = 0; l <= s.lmaxb(a); ++l) {
                            const bool fr = s.basis(l, a, kr), fc = s.basis(l, a, kc);
                            const SphereOverlaps ov = overlaps(kr, kc, l, sort, j, s2);
                            for (int mu = -l; mu <= l; ++mu)
                                for (int mv = -l; mv <= l; ++mv) {
                                    const cplx d = dv(a, j, o, l, mv, mu) / divisor;
                                    // Position of (l, m) in the combined list from 1: l = 2, mv =
                                    // -1 gives 4 + 2 - 1 + 1 = 6. Row and column share l, so
                                    // nothing couples different l.
                                    const int r = l * l + l + mv + 1, c = l * l + l + mu + 1;
                                    // The tail-tail part is added for every l, whereas a head side
                                    // needs its channel in the basis at that side's own tail
                                    // energy: fr tests kr for the row and fc tests kc for the
                                    // column.
                                    b.TT(r, c) += ov.jj * d;
                                    if (fc) b.TB(r, c) += ov.jh * d;
                                    if (fr) b.BT(r, c) += ov.hj * d;
                                    if (fr && fc) b.BB(r, c) += ov.hh * d;
                                }
                        }
                    }
            }
    }
}

}  // namespace devuzu6
