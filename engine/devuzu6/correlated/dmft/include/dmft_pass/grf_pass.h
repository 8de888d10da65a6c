#pragma once
// The Green-function task on a real energy mesh: the GRFFILE (header, the
// channel records, then per energy point the densities of states and the
// symmetrised local spectral matrices of every atom), the orbital
// projections of every band of a k-point (held in memory, in the order the
// k loop writes them) and the closing of an energy point.
//
// With spin-orbit coupling a point-group operation rotates the spin with
// the orbitals, so the spin-diagonal local matrices are averaged together
// with the spin-flip ones: the projections then also carry the spin-flip
// blocks, which feed the rotation and are not written.

#include "dmft_pass/pass_layout.h"
#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"

#include <array>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace devuzu6 {

struct GrfSettings {
    int nsort = 1;
    std::vector<std::string> sort_name;  // per sort, up to 10 characters
    double efermi = 0.0;
    double emin = 0.0, emax = 0.0;       // Ry
    int nenrgrf = 1;
    std::array<int, 3> ndiv{}, ndiw{};
    std::function<int(int l, int tail, int sort)> mqn;  // main quantum-number offset
};

// mesh(i) = emin + i (emax - emin) / nenrgrf, i = 0..nenrgrf; emin alone when
// nenrgrf is 0.
double grf_mesh(const GrfSettings& g, int i);

// Per atom and l = 0..lmaxb of its sort: present (some tail has the
// channel) and the principal quantum number l + q + 1 of the last tail
// that has it (0 when none).
struct GrfChannels {
    std::vector<std::vector<int>> present, n;  // [atom - 1][l]
};
GrfChannels grf_channels(const PassSettings& p, const GrfSettings& g);

// The GRFFILE: written under a temporary name beside the target (a leftover
// of a killed run is replaced) and renamed over the target by finish(), so
// a run stopped half-way never leaves a partial GRFFILE.  An unfinished
// file is removed by the destructor.
class GrfFile {
public:
    // WRIGRF: creates the file and writes the header and channel records.
    GrfFile(std::filesystem::path target, const PassSettings& p, const GrfSettings& g);
    ~GrfFile();
    GrfFile(const GrfFile&) = delete;
    GrfFile& operator=(const GrfFile&) = delete;

    std::ostream& stream() { return out_; }
    const std::filesystem::path& temporary() const { return temp_; }
    void finish();

private:
    std::filesystem::path target_, temp_;
    std::ofstream out_;
    bool finished_ = false;
};

// The projection records of the energy point (slot 52), in write order:
// per k-point, block j = 1..norbs, atom, present l, one record of
// (2l+1)^2 x (nbas + nextra) x nspin values, (m1, m2) fastest.  Block j
// holds the spin-diagonal projections of spin j (norbs 2) or of the
// eigenvector's own spin (norbs 1).
//
// With spin_flips set and norbs 2, `flips` holds the spin-flip projections
// in the same order and layout, block j with row spin j and column spin
// 3 - j.  They are kept apart so that `records` reads the same for every
// user of the projections (the result-file writers read only those).
struct GrfProjections {
    std::vector<std::vector<std::complex<double>>> records;
    bool spin_flips = false;
    std::vector<std::vector<std::complex<double>>> flips;
    double booked_mb = 0.0;
};

// VUR_GRFOUT: the projection records of one k-point from the left vectors
// L and the right vectors X (M x M, column by column, eigenvector n =
// nspin (i - 1) + s in column n): P(m1, m2; i, s) = sum over the tails of
// L(row(l, m1), n) X(row(l, m2), n), no conjugation; the row spin of L is
// that of the block, and so is the column spin of X, except in the
// spin-flip records.  Moments above 3 get zero records.  The records are
// booked on `memory` when one is given.
void VUR_GRFOUT(const PassLayout& layout, const PassSettings& p, std::span<const std::complex<double>> L,
                std::span<const std::complex<double>> X, GrfProjections& proj, engine::MemoryBook* memory,
                const std::function<void()>& check_abort);

struct GrfPointInput {
    int nkp = 1;
    // WGRF(n, k) at the static energy index and BNORM(n, k), from 1.
    std::function<std::complex<double>(int n, int k)> wgrf, bnorm;
    const harmonics::RotationData* rot = nullptr;
    const numkernels::SpaceGroup* group = nullptr;
};

// VUR_GRFPOINT: appends energy point i (densities of states, then the local
// spectral matrices averaged over the point group) and prints mesh(i) and
// the total density of states to the listing.  The projections are read
// and released (their memory given back to `memory`).
//
// The local matrices are sums of L X^T, the transpose of the spectral
// density, so an element g acts on them as conj(W_g) A W_g^T.  Without
// spin-orbit coupling W_g is the orbital rotation alone and each spin block
// is averaged on its own; with it W_g = D_g (x) U_g, the group's own spin
// rotation, and the projections must carry their spin-flip blocks.  With
// norbs 2 both densities of states are half the total, the split between
// the spins of spin-orbit bands having no meaning.
void VUR_GRFPOINT(int i, const PassLayout& layout, const PassSettings& p, const GrfSettings& g,
                  const GrfPointInput& in, GrfProjections& proj, GrfFile& file, engine::MemoryBook* memory);

}  // namespace devuzu6
