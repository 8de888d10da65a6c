/*
 * Turns the eigenvectors of one k-point into orbital characters and spin fields for the task
 * writers, and stores the characters in a record file with one record per k-point. BND_LMTFAT
 * contracts the CLMV and CLMB coefficients with the radial overlaps that kappa_overlaps selects;
 * BND_SPINFLD works from ZMAT and OMAT directly and fills SPNFLD. Both number a state as j = nspin
 * * (b - 1) + spin, so the spins of one band are neighbours, and both must run while the panel
 * arrays still hold that k-point. States are spread over threads, each writing its own entries
 * only.
 */
#include "bands/band_characters.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "potpar/record_file.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bands {

// One record length serves both kinds of record: the larger of the two, at 16 bytes per complex
// value and never zero. Five atom weights, for instance, take (5 + 1) / 2 = 3 complex slots, or 48
// bytes.
FatRecordFile::FatRecordFile(std::string path, int nfat, int norbs, int nband, int nspin, int natom, int nk)
    : natom_band_spin_(natom * nband * nspin) {
    const long long orbital = static_cast<long long>(nfat) * norbs * norbs * nband * nspin;
    const long long atom = (natom_band_spin_ + 1) / 2;  // two reals to a complex slot
    file_ = std::make_unique<potpar::RecordFile>(std::move(path), 16 * std::max({orbital, atom, 1LL}), nk);
}

FatRecordFile::~FatRecordFile() = default;

void FatRecordFile::write_orbital(int ik, std::span<const cplx> record) { file_->write(ik, record); }

// Two reals share one complex slot; with an odd count the last imaginary part stays zero as
// padding.
void FatRecordFile::write_atom(int ik, std::span<const double> record) {
    packed_.assign(static_cast<std::size_t>((record.size() + 1) / 2), cplx{});
    for (std::size_t i = 0; i < record.size(); ++i)
        reinterpret_cast<double*>(packed_.data())[i] = record[i];
    file_->write(ik, packed_);
}

void FatRecordFile::read_orbital(int ik, std::span<cplx> record) const { file_->read(ik, record); }

// The length of `record` decides how many slots are read, so it must match what write_atom was
// given. Although const, the call overwrites packed_, so two calls on one object must not overlap.
void FatRecordFile::read_atom(int ik, std::span<double> record) const {
    packed_.resize(static_cast<std::size_t>((record.size() + 1) / 2));
    file_->read(ik, packed_);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = reinterpret_cast<const double*>(packed_.data())[i];
}

// The vv term is present for every pair of tail energies. bb needs the orbital in the basis at
// both k1 and k2, vb only at k2 and bv only at k1; the others are zero and their tables are not
// consulted.
KappaOverlaps kappa_overlaps(const FatOverlaps& ovl, const PanelBasis& basis, int atom, int l, int k1, int k2, int s, int p) {
    const bool h1 = basis.in_basis(l, atom, k1), h2 = basis.in_basis(l, atom, k2);
    const int t = basis.sort(atom);
    return {ovl.vv(k1, k2, l, t, s, p), h1 && h2 ? ovl.bb(k1, k2, l, t, s, p) : cplx{}, h2 ? ovl.vb(k1, k2, l, t, s, p) : cplx{},
            h1 ? ovl.bv(k1, k2, l, t, s, p) : cplx{}};
}

// Spin pair held in a slot of the orbital record, the inverse of the q of BND_LMTFAT. With norbs =
// 1 the slot is ignored and the state's own spin is used twice; otherwise slot must be 1 to 4.
std::array<int, 2> character_slot_spins(int slot, int s, int norbs) {
    if (norbs == 1) return {s, s};
    static constexpr std::array<std::array<int, 2>, 4> pairs{{{1, 1}, {2, 2}, {1, 2}, {2, 1}}};
    return pairs[static_cast<std::size_t>(slot - 1)];
}

// Works for the first panel only, which is why nband[0] is the band count throughout.
void BND_LMTFAT(int ik, int ipan, int mode, const FatSettings& s, const BandPassArrays& a, const PanelBasis& basis,
                const WriterStructure& st, const FatOverlaps& ovl, FatRecordFile& out) {
    if (!s.task_on || s.fatdata == 0 || ipan > 1 || mode == 1) return;
    const int nspin = a.counts().nspin;
    const int nband = a.counts().nband[0];
    const int npair = s.norbs * s.norbs;
    const int nfat = fat_block_count(st);
    std::vector<cplx> packed(static_cast<std::size_t>(nfat) * npair * nband * nspin, cplx{});
    std::vector<double> totals(static_cast<std::size_t>(st.natom) * nband * nspin, 0.0);
    // The states are made on the k-point threads, each into its own part of
    // the record and of the totals, each thread with its own block.
    const int nstate = nspin * nband;
    const int threads = engine::threads_for_work(static_cast<double>(nstate) * npair * nfat * basis.nkapp * basis.nkapp, nstate);
    std::vector<std::vector<cplx>> blocks(static_cast<std::size_t>(threads));
    // States run over bands first, then spins: with nband = 10 and nspin = 2, state 12 is spin 2,
    // band 3, and its coefficients sit at j = 2 * 2 + 2 = 6.
    engine::parallel_points(nstate, threads, [&](int state, int thread) {
        const int s0 = 1 + state / nband, b = 1 + state % nband;
        const int j = nspin * (b - 1) + s0;
        std::vector<cplx>& block = blocks[static_cast<std::size_t>(thread)];
        for (int p = 1; p <= s.norbs; ++p)
            for (int sp = 1; sp <= nspin; ++sp) {
                const int sa = sp;
                // The second pass, p = 2, pairs each spin with the opposite one.
                const int sb = p == 1 ? sp : nspin + 1 - sp;
                // Without spin mixing a state has weight in its own spin only.
                if (s.norbs == 1 && sb != s0) continue;
                // Gives q = 1, 2 for the pairs (1,1), (2,2) and q = 3, 4 for (1,2), (2,1), the
                // order character_slot_spins reads back.
                const int q = s.norbs == 1 ? 1 : sp + 2 * p - 2;
                for (int at = 1; at <= st.natom; ++at) {
                    for (int l = 0; l <= st.lmaxb_of_atom(at); ++l) {
                        const int off = fat_block_offset(st, at, l);
                        if (off < 0) continue;
                        const int n = 2 * l + 1;
                        block.assign(static_cast<std::size_t>(n * n), cplx{});
                        if (l <= kFatLmax)  // higher moments are not formed: their blocks stay zero
                            for (int k1 = 1; k1 <= basis.nkapp; ++k1)
                                for (int k2 = 1; k2 <= basis.nkapp; ++k2) {
                                    const KappaOverlaps o = kappa_overlaps(ovl, basis, at, l, k1, k2, sp, p);
                                    for (int m2 = -l; m2 <= l; ++m2)
                                        for (int m1 = -l; m1 <= l; ++m1) {
                                            const int lm1 = l * (l + 1) + m1 + 1, lm2 = l * (l + 1) + m2 + 1;
                                            const cplx v1 = std::conj(a.CLMV(lm1, at, k1, sa, j));
                                            const cplx b1 = std::conj(a.CLMB(lm1, at, k1, sa, j));
                                            const cplx v2 = a.CLMV(lm2, at, k2, sb, j);
                                            const cplx b2 = a.CLMB(lm2, at, k2, sb, j);
                                            block[static_cast<std::size_t>((m1 + l) + n * (m2 + l))] += o.of(v1, b1, v2, b2);
                                        }
                                }
                        // Orbital values run fastest, then spin pair, band and spin. With nfat =
                        // 20, npair = 4, off = 4, q = 2, b = 3 and s0 = 1 the block starts at 4 +
                        // 20 * (1 + 4 * 2) = 184.
                        const std::size_t base = static_cast<std::size_t>(off) +
                                                 static_cast<std::size_t>(nfat) *
                                                     static_cast<std::size_t>((q - 1) + npair * ((b - 1) + nband * (s0 - 1)));
                        std::copy(block.begin(), block.end(), packed.begin() + static_cast<std::ptrdiff_t>(base));
                        // Only the spin-diagonal slots add to the atom weight, through the trace
                        // over m; the slots 3 and 4 of mixed spins are left out.
                        if (q <= s.norbs || s.norbs == 1)
                            for (int m = 0; m < n; ++m)
                                totals[static_cast<std::size_t>((at - 1) + st.natom * ((b - 1) + nband * (s0 - 1)))] +=
                                    block[static_cast<std::size_t>(m + n * m)].real();
                    }
                }
            }
    });
    if (s.fatdata == 1) out.write_orbital(ik, packed);
    else if (s.fatdata == 2) out.write_atom(ik, totals);
}

// Leaves SPNFLD untouched unless frsvec is 2, the one setting for which the band-pass arrays
// create it.
void BND_SPINFLD(int ik, int ipan, int mode, const SpinFieldSettings& s, BandPassArrays& a, const PanelBasis& basis) {
    if (!s.task_on || ipan >= 2 || mode == 1 || s.frsvec != 2) return;
    const int nspin = a.counts().nspin;
    const int nband = a.counts().nband[static_cast<std::size_t>(ipan - 1)];
    const double r2 = std::numbers::sqrt2;
    // Orbitals of the basis as (lm, atom, ikap).
    struct Orbital {
        int lm, atom, ikap;
    };
    std::vector<Orbital> orbitals;
    for (int k = 1; k <= basis.nkapp; ++k)
        for (int at = 1; at <= basis.natom; ++at)
            for (int l = 0; l <= basis.lmaxb_of(at); ++l)
                if (basis.in_basis(l, at, k))
                    for (int m = -l; m <= l; ++m) orbitals.push_back({l * (l + 1) + m + 1, at, k});
    // Each state's field on the k-point threads: a state writes its own
    // entries only.
    const int nstate = nspin * nband;
    const double pairs = static_cast<double>(orbitals.size()) * static_cast<double>(orbitals.size());
    const int threads = engine::threads_for_work(2.0 * nstate * s.norbs * nspin * pairs, nstate);
    engine::parallel_points(nstate, threads, [&](int state, int) {
        const int sp = 1 + state / nband, b = 1 + state % nband;
        const int j = nspin * (b - 1) + sp;
        cplx S[2][2] = {};
        double x = 0.0;
        for (int p = 1; p <= s.norbs; ++p)
            for (int u = 1; u <= nspin; ++u) {
                const int v = p == 1 ? u : nspin + 1 - u;
                cplx sum = 0.0;
                for (const Orbital& o1 : orbitals)
                    for (const Orbital& o2 : orbitals) {
                        // H and M carry the spins u and v of the coefficients; G and M2 are the
                        // same orbitals with the spins exchanged, needed for the overlap below.
                        const int H = basis.row(o1.lm, o1.atom, o1.ikap, u);
                        const int G = basis.row(o1.lm, o1.atom, o1.ikap, v);
                        const int M = basis.row(o2.lm, o2.atom, o2.ikap, v);
                        const int M2 = basis.row(o2.lm, o2.atom, o2.ikap, u);
                        const cplx zz = std::conj(a.ZMAT(H, j)) * a.ZMAT(M, j);
                        // For unlike spins the spatial overlap is the mean of the v-v and u-u
                        // blocks, not the u-v block. For u = v both terms are the same element,
                        // and the mean changes nothing.
                        sum += zz * (a.OMAT(G, M) + a.OMAT(H, M2)) / 2.0;
                        // x gathers the norm of the state over the spin pairs visited, using the
                        // true u-v element of OMAT.
                        x += (zz * a.OMAT(H, M)).real();
                    }
                S[u - 1][v - 1] = sum;
            }
        // A vanishing norm is replaced by 1 so that the divisions below stay finite.
        if (std::abs(x) <= 1e-10) x = 1.0;
        // T(-1) = sqrt2 at (1, 2); T(0) = diag(1, -1); T(1) = -sqrt2 at (2, 1); T(2) = 3.
        const cplx s22 = nspin == 2 ? S[1][1] : cplx{};
        // Dividing by x makes the result independent of the vector's normalisation. A pure spin-1
        // state with S[0][0] = 1 and x = 1 gives 0 in components -1 and 1, 1/2 in component 0 and
        // 3/4 in component 2.
        a.SPNFLD(-1, j, ik) = r2 * S[0][1] / (2.0 * x);
        a.SPNFLD(0, j, ik) = (S[0][0] - s22) / (2.0 * x);
        a.SPNFLD(1, j, ik) = -r2 * S[1][0] / (2.0 * x);
        a.SPNFLD(2, j, ik) = 3.0 * (S[0][0] + s22) / (4.0 * x);
    });
}

}  // namespace bands
