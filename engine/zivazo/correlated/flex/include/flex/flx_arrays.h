#pragma once
// FLX_ALLOCATE / FLX_CLEARQ: the work arrays of the FLEX step, held by one
// state object for the step, with their share on the run's memory book
// ("<FLX_ALLOCATE> Subroutine" on a new peak).  The matrices the FLEX step
// shares with the chi step (chi0q, wintq and the eigenvector sets) stay in
// the chi step's arrays (susceptibility::ChiArrays): this object allocates,
// counts and frees only its own.

#include "flex/pairing_file.h"

#include <complex>
#include <cstddef>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace flex {

struct FlexDims {
    int nspin = 1, norbs = 1;
    int ncorb = 0;       // correlated orbitals of all sites
    int nomgchi = 0, nomgflx = 0;
    int lwave = 0;
    int nbs = 0;         // band rows of the weight arrays
    int nkpt = 0;        // k-points of the tetrahedron mesh
    int nfsh = 0;        // intervals of the joined (sum) mesh
    int tsigi = 0;       // 1 for sigmai: no weights with Fermi-surface harmonics
    int nlbkw() const { return (lwave + 1) * (2 * lwave + 1) * (2 * lwave + 3) / 3; }
};

class FlexArrays {
public:
    FlexArrays() = default;
    ~FlexArrays();
    FlexArrays(const FlexArrays&) = delete;
    FlexArrays& operator=(const FlexArrays&) = delete;

    // 'A' creates the arrays that do not exist (a second 'A' keeps them and
    // their contents, and counts nothing again); 'D' frees them and gives
    // back exactly what was booked; any other mode does nothing.
    void FLX_ALLOCATE(char mode, const FlexDims& dims, engine::MemoryBook* book);
    // FLX_CLEARQ: the per-q accumulators to zero (the self-energy and its
    // frequency term unless nomgflx < 0, the pairing sums unless nomgchi < 0).
    void FLX_CLEARQ(int iq);

    bool allocated() const { return allocated_; }
    const FlexDims& dims() const { return d_; }
    double booked() const { return booked_; }

    // sigflx (ncorb, ncorb, nspin, norbs, 0:nomgflx), first index fastest.
    std::vector<std::complex<double>> sigflx, sigflxw, sigqmat;
    std::complex<double>& sig(int i, int j, int s, int o, int n) {
        const std::size_t nc = std::size_t(d_.ncorb);
        return sigflx[std::size_t(i - 1) + nc * (std::size_t(j - 1) + nc * (std::size_t(s - 1) + std::size_t(d_.nspin) * (std::size_t(o - 1) + std::size_t(d_.norbs) * std::size_t(n))))];
    }
    // paiflx, paimat, paivec (with the norms the pairing file carries).
    PairingData pairing;
    // Tetrahedron weights: ttrwfsh (0:1, 0:nfsh, 2, nbs, nkpt) (sigmaq only),
    // ttrwflx (0:nomgflx, nbs, nkpt), ttrwchi (0:nomgchi, nbs, nkpt),
    // ttrwmom (nbs, nkpt, 0:12), ttrwlw (nbs, nkpt, 0:nlbkw).
    std::vector<double> ttrwfsh, ttrwflx, ttrwchi, ttrwmom, ttrwlw;

private:
    double held_megabytes() const;
    FlexDims d_;
    bool allocated_ = false;
    double booked_ = 0.0;
    engine::MemoryBook* book_ = nullptr;
};

}  // namespace flex
