/*
 * Turns the energy-resolved blocks of a density-of-states file into orbital-projected densities
 * seen from each atom's own frame. VIZ_PDOSINFO converts an energy window into the mesh indices
 * ie1 and ie2 that VIZ_PDOS takes. Both read the control key, engine type, head and orbital tables
 * in the same order before the energy points. The file is read sequentially, so points outside the
 * window are read as well and then dropped.
 */
#include "readers/pdos_readers.h"

#include <algorithm>
#include <array>
#include <complex>
#include <numbers>
#include <vector>

#include "harmonics/lblock.h"
#include "readers/dos_readers.h"
#include "readers/harmonics_change.h"
#include "readers/rotations.h"
#include "readers/scf_structure.h"
#include "readers/task_file_layout.h"
#include "local_frames.h"

namespace nalbora::readers {

namespace {

using cplx = std::complex<double>;
// blocks[atom][spin][column]: l-blocked matrices for the highest moment.
using Blocks = std::vector<std::vector<std::vector<std::vector<cplx>>>>;

// Whether the records carry Green-function blocks: the control key
// "fatdata=" ("none" and "false" say no, and so does "atom": atom
// characters give no partial densities of states).  A file without a
// control block is refused.
int block_mode(ResultFile& file) {
    file.rewind();
    seek_section(file, "<section=ctrl");
    std::string value;
    int mode = 1;
    // A missing key leaves the mode at 1. Only the leading characters are compared, so a longer
    // value that starts with one of the three words also means no blocks.
    if (find_control_key(file, "fatdata=", value))
        mode = value.compare(0, 4, "none") == 0 || value.compare(0, 5, "false") == 0 || value.compare(0, 4, "atom") == 0 ? 0 : 1;
    file.rewind();
    return mode;
}

// atom counts from 0, while the sort numbers in the table count from 1.
int lmax_of(const DosHead& h, int atom) { return h.lmax_of_sort[static_cast<std::size_t>(h.sort_of_atom[static_cast<std::size_t>(atom)] - 1)]; }

// One point's Green-function blocks (into `blocks`, or skipped).  The
// older engine's matrices are the densities of states themselves, of the
// spin-diagonal blocks alone: they are stored as the blocks that give them,
// -i pi times the matrix, and the spin-flip blocks stay zero.
void read_blocks(ResultFile& file, const DosHead& h, Blocks* blocks) {
    // The factor is undone when the projected density is formed: a stored density of 2 becomes
    // -6.283i here, and its imaginary part divided by -pi is 2 again.
    const cplx scale = h.older ? cplx(0.0, -std::numbers::pi) : cplx(1.0);
    for (int c = 0; c < (h.older ? 1 : h.nspc); ++c)
        for (int s = 0; s < h.nspin; ++s)
            for (int a = 0; a < h.natom; ++a)
                for (int l = 0; l <= lmax_of(h, a); ++l) {
                    // A zero flag means that no record is read for this atom and l; opening a
                    // statement for it would consume the next block's record. The target entries
                    // then keep their initial zeros.
                    if (h.flags[static_cast<std::size_t>(a)][static_cast<std::size_t>(l)] == 0) continue;
                    Statement st(file);
                    const int n = 2 * l + 1;
                    for (int k = 0; k < n * n; ++k) {
                        // Read even when blocks is null, because this is what moves the file on to
                        // the next energy point.
                        const cplx z = scale * st.complex("the Green-function blocks");
                        if (blocks != nullptr)
                            (*blocks)[static_cast<std::size_t>(a)][static_cast<std::size_t>(s)][static_cast<std::size_t>(c)]
                                     [static_cast<std::size_t>(harmonics::lblock_offset(l) + k)] = z;
                    }
                }
}

}  // namespace

// The energies are expected in rising order. The window is widened to at least one point: if it
// falls between two mesh points, first is one above last, and both results become the point below
// the window. A window entirely above the mesh yields the last point twice.
void VIZ_PDOSINFO(double emin, double emax, int& ie1, int& ie2, int& error, const std::string& path, std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        const int mode = block_mode(file);
        const bool older = older_engine_file(file);
        DosHead h = read_dos_head(file);
        h.older = older;
        read_orbital_tables(file, h);
        int first = 0, last = h.nenrdos;
        bool above = false;
        for (int i = 0; i <= h.nenrdos; ++i) {
            double energy = 0;
            {
                Statement st(file);
                energy = st.real("the mesh energy");
                // Numbers of states and densities are present once per spin, hence twice nspin;
                // they are read only to be passed over.
                for (int k = 0; k < 2 * h.nspin; ++k) st.real("the densities");
            }
            if (mode == 1) read_blocks(file, h, nullptr);
            // Overwritten at each energy below emin, so it ends one past the last of them, while
            // last is fixed at the first energy above emax. For energies -2, -1, 0, 1, 2 and the
            // window -1.5 to 0.5 the indices are 1 and 2.
            if (energy < emin) first = i + 1;
            if (energy > emax && !above) {
                last = std::max(i - 1, 0);
                above = true;
            }
        }
        ie1 = std::min(first, last);
        ie2 = last;
    });
}

// ie1 and ie2 are inclusive mesh indices counted from 0. If the file has no blocks, the totals are
// still delivered and the projections are formed from blocks left at zero.
void VIZ_PDOS(const AtomFrames& frames, int& natom, std::span<double> energies, std::span<double> tos,
              std::span<double> dos, std::span<double> pdos, int ie1, int ie2, std::span<const int> selection,
              int lmax, int kind, int& error, const std::string& path, std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        if (lmax < 0) file.fail(0, "the moment limit " + std::to_string(lmax) + " is negative.");
        const int mode = block_mode(file);
        const bool older = older_engine_file(file);
        DosHead h = read_dos_head(file);
        h.older = older;
        read_orbital_tables(file, h);
        natom = h.natom;
        const auto na = static_cast<std::size_t>(h.natom), ns = static_cast<std::size_t>(h.nspin);
        if (ie1 < 0 || ie2 > h.nenrdos || ie1 > ie2)
            file.fail(0, "the window " + std::to_string(ie1) + " to " + std::to_string(ie2) + " is not on the mesh.");
        const auto nwin = static_cast<std::size_t>(ie2 - ie1 + 1);
        const std::size_t width = static_cast<std::size_t>((lmax + 1) * (lmax + 1));
        check_capacity(file, frames.directions.size(), 3 * na, "frame directions");
        check_capacity(file, frames.angles.size(), na, "frame angles");
        check_capacity(file, frames.inversions.size(), na, "inversion switches");
        // Must come before selected.count below, which reads the flags without a bounds check of
        // its own.
        check_capacity(file, selection.size(), width * na * ns, "orbital selections");
        check_capacity(file, energies.size(), nwin, "energies");
        check_capacity(file, tos.size(), ns * nwin, "numbers of states");
        check_capacity(file, dos.size(), ns * nwin, "densities of states");
        const OrbitalSelection selected{selection, lmax, na};
        check_capacity(file, pdos.size(), selected.count(ns) * nwin, "projected densities");

        // The block length follows the highest moment in the file, not the caller's lmax, because
        // read_blocks stores the blocks of every l it reads. The table of sorts must not be empty.
        const int lall = *std::max_element(h.lmax_of_sort.begin(), h.lmax_of_sort.end());
        const int ld = harmonics::lblock_length(lall);
        const auto nspc = static_cast<std::size_t>(h.nspc);
        Blocks blocks(na, std::vector<std::vector<std::vector<cplx>>>(ns, std::vector<std::vector<cplx>>(nspc, std::vector<cplx>(static_cast<std::size_t>(ld)))));
        // The local frames, built once.
        const LocalFrames local = build_local_frames(frames, h.sort_of_atom, h.lmax_of_sort, ld);
        // Room for two spins is reserved even with nspin = 1, since the spin-set layout has a
        // fixed spin dimension of two.
        std::vector<cplx> unrotated(static_cast<std::size_t>(ld) * 2 * nspc), rotated(unrotated.size());
        // Projected diagonals per atom: (lmax+1)^2 x nspin.
        std::vector<std::vector<cplx>> diagonal(na, std::vector<cplx>(width * ns));
        std::size_t j = 0;
        for (int i = 0; i <= h.nenrdos; ++i) {
            const bool inside = i >= ie1 && i <= ie2;
            {
                Statement st(file);
                const double energy = st.real("the mesh energy");
                std::array<double, 2> t{}, d{};
                // All numbers of states precede the densities in the record. In the output the
                // spin runs fastest: with two spins, s = 1 and j = 3 go to entry 7.
                for (std::size_t s = 0; s < ns; ++s) t[s] = st.real("the number of states");
                for (std::size_t s = 0; s < ns; ++s) d[s] = st.real("the density of states");
                if (inside) {
                    energies[j] = energy;
                    for (std::size_t s = 0; s < ns; ++s) {
                        tos[s + ns * j] = t[s];
                        dos[s + ns * j] = d[s];
                    }
                }
            }
            // Blocks are not cleared between points; the flags are the same for each energy, so
            // the same entries are overwritten every time.
            if (mode == 1) read_blocks(file, h, &blocks);
            if (!inside) continue;
            for (std::size_t a = 0; a < na; ++a)
                for (int l = 0; l <= std::min(lmax, lmax_of(h, static_cast<int>(a))); ++l) {
                    // One selected m in either spin is enough to process the block, because
                    // local_diagonal handles the spins together.
                    if (!selected.any(ns, a, l)) continue;
                    const int n = 2 * l + 1;
                    const std::size_t from = static_cast<std::size_t>(harmonics::lblock_offset(l));
                    for (std::size_t s = 0; s < ns; ++s)
                        for (std::size_t c = 0; c < nspc; ++c)
                            for (int k = 0; k < n * n; ++k)
                                unrotated[harmonics::spin_set_index(ld, static_cast<int>(from) + k, static_cast<int>(s + 1), static_cast<int>(c + 1))] =
                                    blocks[a][s][c][from + static_cast<std::size_t>(k)];
                    local_diagonal(unrotated, rotated, l, local.rotation[a], local.spin[a], ld, h.nspin, h.nspc,
                                   kind, width, diagonal[a]);
                }
            // Numbers the selected orbitals by spin, atom, l and m, the nesting used by
            // OrbitalSelection::count. It restarts for each energy, so an orbital keeps its column
            // throughout.
            std::size_t c = 0;
            for (std::size_t s = 0; s < ns; ++s)
                for (std::size_t a = 0; a < na; ++a)
                    for (int l = 0; l <= lmax; ++l)
                        for (int m = -l; m <= l; ++m) {
                            if (!selected(s, a, l, m)) continue;
                            // The density is minus the imaginary part of the diagonal over pi. A
                            // selected l above the atom's own limit gets an explicit zero, because
                            // skipping it would shift the columns that follow.
                            const double value =
                                l > lmax_of(h, static_cast<int>(a))
                                    ? 0.0
                                    : diagonal[a][static_cast<std::size_t>(l * (l + 1) + m) + width * s].imag() / -std::numbers::pi;
                            // Energies run fastest within an orbital's column: with nwin = 5, c =
                            // 2 and j = 1 the entry is 11.
                            pdos[c * nwin + j] = value;
                            ++c;
                        }
            // Advances only for points inside the window, so the output starts at 0 whatever ie1
            // is.
            ++j;
        }
    });
}

}  // namespace nalbora::readers
