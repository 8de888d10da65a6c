/*
 * Reads a fat-band file k-point by k-point, either to find the bands that reach into an energy
 * window or to extract orbital weights of chosen bands in each atom's local frame. Both entry
 * points open the head first and then call read_energies and read_weights in that order for every
 * k-point, since both kinds of record have to be consumed to reach the next one. For the weights,
 * the orbital blocks land in one store that is refilled at each k-point; they are rotated shell by
 * shell and their diagonals go to the caller's arrays. Read faults come out as error = 1 through
 * guarded_read.
 */
#include "readers/band_readers.h"

#include <algorithm>
#include <array>
#include <complex>
#include <vector>

#include "harmonics/lblock.h"
#include "readers/fat_readers.h"
#include "readers/harmonics_change.h"
#include "readers/rotations.h"
#include "readers/scf_structure.h"
#include "local_frames.h"

namespace nalbora::readers {

namespace {

using cplx = std::complex<double>;

// Sort numbers count from 1, hence the - 1: an atom of sort 2 takes lmax_of_sort[1].
int lmax_of(const FatHead& h, std::size_t atom) {
    return h.lmax_of_sort[static_cast<std::size_t>(h.sort_of_atom[atom] - 1)];
}

// One k-point record: its coordinates and energies [spin][band].
struct KRecord {
    std::array<double, 3> k{};
    std::vector<std::vector<double>> e;
};

// The head tells which spin and band the e-th number belongs to, because the two engines nest
// these loops differently. With two spins and three bands, number 1 (counted from 0) is spin 0,
// band 1 when the band runs fastest, but spin 1, band 0 when the spin does. Storing by
// [spin][band] hides this from the callers.
KRecord read_energies(ResultFile& file, const FatHead& h) {
    Statement st(file);
    KRecord r;
    for (double& x : r.k) x = st.real("the k-point");
    r.e.assign(static_cast<std::size_t>(h.nspin), std::vector<double>(static_cast<std::size_t>(h.nbnd)));
    for (int e = 0; e < h.nspin * h.nbnd; ++e)
        r.e[static_cast<std::size_t>(h.spin_of_energy(e))][static_cast<std::size_t>(h.band_of_energy(e))] =
            st.real("the band energies");
    return r;
}

// blocks[atom][component][band][spin]: l-blocked for the highest moment, or
// skipped when null.
using Blocks = std::vector<std::vector<std::vector<std::vector<std::vector<cplx>>>>>;

// Consumes the weight records of one k-point so that the next read_energies starts at its own
// record. Mode 2 numbers are read and dropped, mode 1 blocks are kept when `blocks` is given, and
// other modes have nothing to consume.
void read_weights(ResultFile& file, const FatHead& h, int mode, Blocks* blocks) {
    if (mode == 2) {
        Statement st(file);
        const std::size_t n = static_cast<std::size_t>(h.natom) * static_cast<std::size_t>(h.nbnd) * static_cast<std::size_t>(h.nspin);
        for (std::size_t x = 0; x < n; ++x) st.real("the atom weights");
        return;
    }
    if (mode != 1) return;
    for (int r = 0; r < h.orbital_records(); ++r)
        for (std::size_t a = 0; a < static_cast<std::size_t>(h.natom); ++a)
            for (int l = 0; l <= lmax_of(h, a); ++l) {
                // A shell with flag 0 has no record, so no statement may be opened for it. The
                // store is not cleared between k-points, but the flags stay the same, so such a
                // shell keeps the zeros it was created with.
                if (h.flags[a][static_cast<std::size_t>(l)] == 0) continue;
                Statement st(file);
                // One statement carries the full square block for all spins and bands: a d shell
                // (n = 5) with 2 spins and 10 bands takes 2 * 10 * 25 = 500 complex numbers.
                const int n = 2 * l + 1;
                // The head maps the record to its spin component, as the older engine writes the
                // spin-diagonal blocks alone; a component without a record stays zero in the
                // store.
                const auto c = static_cast<std::size_t>(h.pair_of_record(r));
                for (int s = 0; s < h.nspin; ++s)
                    for (int b = 0; b < h.nbnd; ++b)
                        for (int k = 0; k < n * n; ++k) {
                            const cplx z = st.complex("the orbital blocks");
                            if (blocks != nullptr)
                                (*blocks)[a][c][static_cast<std::size_t>(b)][static_cast<std::size_t>(s)]
                                         [static_cast<std::size_t>(harmonics::lblock_offset(l) + k)] = z;
                        }
            }
}

}  // namespace

// ib1 is the first band with some energy above emin and ib2 the last with some energy below emax,
// taken over all k-points and spins. Three bands covering -5..-3, -1..1 and 2..4 with the window
// -2..1.5 give 2 and 2.
void VIZ_BNDINFO(double emin, double emax, int& ib1, int& ib2, int& error, const std::string& path, std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        const int mode = fat_mode(file);
        const FatHead h = open_fat_head(file);
        std::vector<KRecord> records;
        for (int k = 0; k < h.nkp; ++k) {
            records.push_back(read_energies(file, h));
            read_weights(file, h, mode, nullptr);
        }
        const auto all = [&](int band, auto test) {
            for (const KRecord& r : records)
                for (const auto& spin : r.e)
                    if (!test(spin[static_cast<std::size_t>(band - 1)])) return false;
            return true;
        };
        int x = h.nbnd + 1;
        for (int b = 1; b <= h.nbnd; ++b)
            if (!all(b, [&](double e) { return e <= emin; })) {
                x = b;
                break;
            }
        int last = 1;
        for (int b = h.nbnd; b >= 1; --b)
            if (!all(b, [&](double e) { return e >= emax; })) {
                last = b;
                break;
            }
        if (records.empty()) {
            x = h.nbnd + 1;
            last = 1;
        }
        // The limits keep the range from being empty. With 5 bands all at or below emin and below
        // emax, x stays 6 and last is 5, so the result is 5 to 5.
        ib1 = std::max(1, std::min({x, h.nbnd, last}));
        ib2 = last;
    });
}

// Works in one pass and writes each k-point's results as it goes, so a fault in a later record
// leaves the earlier k-points in the arrays together with error = 1.
void VIZ_BANDS(const AtomFrames& frames, int& natom, std::span<double> energies, std::span<double> weights,
               std::span<double> kpoints, int ib1, int ib2, std::span<const int> selection, int lmax, int kind,
               int& error, const std::string& path, std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        if (lmax < 0) file.fail(0, "the moment limit " + std::to_string(lmax) + " is negative.");
        const int mode = fat_mode(file);
        const FatHead h = open_fat_head(file);
        natom = h.natom;
        // From here on nspc = 2 implies two spin channels, which the component index s + 2 * col
        // below needs to reach all four components.
        if (h.nspin == 1 && h.nspc == 2) file.fail(0, "one spin channel cannot carry spin-matrix order 2.");
        if (ib1 < 1 || ib2 > h.nbnd || ib1 > ib2)
            file.fail(0, "the bands " + std::to_string(ib1) + " to " + std::to_string(ib2) + " are not in the file.");
        const auto na = static_cast<std::size_t>(h.natom), ns = static_cast<std::size_t>(h.nspin);
        const auto nb = static_cast<std::size_t>(ib2 - ib1 + 1), nk = static_cast<std::size_t>(h.nkp);
        // One slot for each (l, m) up to the caller's lmax, so 9 for lmax = 2. That limit may lie
        // above or below the file's own; the rotation arrays are sized by the file's highest
        // moment instead.
        const std::size_t width = static_cast<std::size_t>((lmax + 1) * (lmax + 1));
        check_capacity(file, frames.directions.size(), 3 * na, "frame directions");
        check_capacity(file, frames.angles.size(), na, "frame angles");
        check_capacity(file, frames.inversions.size(), na, "inversion switches");
        check_capacity(file, selection.size(), width * na * ns, "orbital selections");
        check_capacity(file, energies.size(), ns * nb * nk, "band energies");
        check_capacity(file, kpoints.size(), 3 * nk, "k-point coordinates");
        const OrbitalSelection selected{selection, lmax, na};
        // With nspc = 1 the spin of the selected orbital also fixes the spin of the band, so the
        // weights have no separate spin index. Two spins, 3 bands, 4 k-points and 5 selected
        // entries need 60 values then, and 120 with nspc = 2.
        check_capacity(file, weights.size(), (h.nspc == 1 ? 1 : ns) * nb * nk * selected.count(ns), "orbital weights");

        const int lall = *std::max_element(h.lmax_of_sort.begin(), h.lmax_of_sort.end());
        const int ld = harmonics::lblock_length(lall);
        const auto ncomp = static_cast<std::size_t>(h.nspc * h.nspc), nspc = static_cast<std::size_t>(h.nspc);
        Blocks blocks(na, std::vector<std::vector<std::vector<std::vector<cplx>>>>(
                              ncomp, std::vector<std::vector<std::vector<cplx>>>(
                                         static_cast<std::size_t>(h.nbnd),
                                         std::vector<std::vector<cplx>>(ns, std::vector<cplx>(static_cast<std::size_t>(ld))))));
        const LocalFrames local = build_local_frames(frames, h.sort_of_atom, h.lmax_of_sort, ld);
        std::vector<cplx> unrotated(static_cast<std::size_t>(ld) * 2 * nspc), rotated(unrotated.size());
        std::vector<std::vector<cplx>> diagonal(na, std::vector<cplx>(width * ns));
        for (std::size_t k = 0; k < nk; ++k) {
            const KRecord r = read_energies(file, h);
            for (std::size_t c = 0; c < 3; ++c) kpoints[3 * k + c] = r.k[c];
            read_weights(file, h, mode, &blocks);
            for (std::size_t sigma = 0; sigma < ns; ++sigma)
                for (int b = ib1; b <= ib2; ++b) {
                    const std::size_t bi = static_cast<std::size_t>(b - ib1);
                    energies[sigma + ns * (bi + nb * k)] = r.e[sigma][static_cast<std::size_t>(b - 1)];
                    for (std::size_t a = 0; a < na; ++a)
                        for (int l = 0; l <= std::min(lmax, lmax_of(h, a)); ++l) {
                            // Skipping a shell leaves old numbers in diagonal[a], which does no
                            // harm because the extraction below uses selected entries alone.
                            if (!selected.any(ns, a, l)) continue;
                            const int n = 2 * l + 1;
                            const int from = harmonics::lblock_offset(l);
                            const auto band = static_cast<std::size_t>(b - 1);
                            for (std::size_t s = 0; s < ns; ++s)
                                for (std::size_t col = 0; col < nspc; ++col) {
                                    // Collinear: each channel's own block; spinor
                                    // bands: the four spin components of the band.
                                    const std::vector<cplx>& source =
                                        nspc == 1 ? blocks[a][0][band][s] : blocks[a][s + 2 * col][band][sigma];
                                    for (int e = 0; e < n * n; ++e)
                                        unrotated[harmonics::spin_set_index(ld, from + e, static_cast<int>(s + 1), static_cast<int>(col + 1))] =
                                            source[static_cast<std::size_t>(from + e)];
                                }
                            local_diagonal(unrotated, rotated, l, local.rotation[a], local.spin[a], ld, h.nspin,
                                           h.nspc, kind, width, diagonal[a]);
                        }
                    std::size_t c = 0;
                    for (std::size_t tau = 0; tau < ns; ++tau)
                        for (std::size_t a = 0; a < na; ++a)
                            for (int l = 0; l <= lmax; ++l)
                                for (int m = -l; m <= l; ++m) {
                                    if (!selected(tau, a, l, m)) continue;
                                    // Counted before the spin test on the next line, so an orbital
                                    // keeps the same entry number for both values of sigma.
                                    const std::size_t entry = c++;
                                    if (h.nspc == 1 && tau != sigma) continue;
                                    // With ns = 2, nb = 3 and nk = 4, the place of bi = 2, k = 1,
                                    // entry = 1 is 2 + 3 + 12 = 17 for nspc = 1, and 1 + 2 * 5 +
                                    // 24 = 35 for nspc = 2 with sigma = 1.
                                    const std::size_t at = h.nspc == 1 ? bi + nb * k + nb * nk * entry
                                                                       : sigma + ns * (bi + nb * k) + ns * nb * nk * entry;
                                    // l * (l + 1) + m numbers the orbitals from 0, so l = 2, m =
                                    // -1 is 5, and width * tau steps to the second spin.
                                    const cplx z = diagonal[a][static_cast<std::size_t>(l * (l + 1) + m) + width * tau];
                                    weights[at] = l > lmax_of(h, a) ? 0.0 : std::abs(z);
                                }
                }
        }
    });
}

}  // namespace nalbora::readers
