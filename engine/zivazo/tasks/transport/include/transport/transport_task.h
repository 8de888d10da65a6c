#pragma once
// The data of one run of the transport task: the settings it works with,
// the correlated band window and the transport band selection, the complex
// bands of every k-point and frequency of the transport mesh, the pair and
// single resolvent weights, the velocity matrix elements between left and
// right eigenvectors, and the kernel accumulated per frequency pair.

#include "optics/optics_task.h"

#include <array>
#include <complex>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace transport {

using cplx = std::complex<double>;
using Vec3 = std::array<double, 3>;

inline constexpr int SCHEME_TRANSPORT = 0;
inline constexpr int SCHEME_OPTICAL = 1;
inline constexpr int SCHEME_MATRIX = 2;

struct TransportTask {
    bool requested = false;
    int scheme = SCHEME_TRANSPORT;
    int nomgtra = 0;
    std::vector<double> omgtra;  // 0..nomgtra (Ry)
    int nomgpair = 0;            // 0: each frequency with itself only
    double wintra = 0.1;
    int method = 4;
    int nspin = 1, norbs = 1;
    int nbnd = 0, nxtra = 0;
    int nkpt = 0, nkptw = 0;
    // The correlated window and the transport selection (bands).
    int ibbot = 1, ibtop = 0;
    int itbot = 1, ittop = 0;
    double chempot = 0.0;
    int hermit = 0;  // 1: the band problem at a frequency is Hermitian
    int keysum = 0;  // 1: plain corner sums instead of tetrahedron weights

    int nbwin() const { return ibtop - ibbot + 1; }
    int ntwin() const { return ittop - itbot + 1; }
    int ndimb() const { return nspin * (nbnd + nxtra); }
    int ndimw() const { return nspin * (nbwin() + nxtra); }
    int ndimt() const { return nspin * std::max(ntwin(), 0); }
    int ndimf() const { return nspin * nbnd; }
    int nfrq() const { return nomgpair == 0 ? 1 : 2; }

    // Complex band energies (state, k, frequency 0..nomgtra + 1).
    std::vector<cplx> ebndk, ebndw, sbndk, wbndk;
    std::vector<cplx> zbndk;  // (state, k)
    std::vector<cplx> hmat, omat;
    std::vector<cplx> traacc;  // (i, j, mu, nu, part)
    std::vector<cplx> wpairk;  // (p1, p2, kind1, kind2, k)
    std::vector<cplx> vlr, vll, vrl, vrr;  // (n, m, slot, mu)

    std::size_t eidx(int n, int k, int iw) const {
        return static_cast<std::size_t>(n - 1) +
               static_cast<std::size_t>(ndimb()) * (static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(nkpt) * static_cast<std::size_t>(iw));
    }
    cplx& E(std::vector<cplx>& a, int n, int k, int iw) const { return a[eidx(n, k, iw)]; }
    cplx E(const std::vector<cplx>& a, int n, int k, int iw) const { return a[eidx(n, k, iw)]; }
    cplx& ACC(int i, int j, int mu, int nu, int part) {
        const std::size_t ni = static_cast<std::size_t>(nomgtra + 1), nj = static_cast<std::size_t>(nomgpair + 1);
        return traacc[static_cast<std::size_t>(i) + ni * (static_cast<std::size_t>(j) + nj * (static_cast<std::size_t>((mu + 1) + 3 * (nu + 1)) + 9 * static_cast<std::size_t>(part - 1)))];
    }
    cplx& WP(int p1, int p2, int kind1, int kind2, int k) {
        const std::size_t nt = static_cast<std::size_t>(ndimt());
        return wpairk[static_cast<std::size_t>(p1 - 1) + nt * (static_cast<std::size_t>(p2 - 1) + nt * (static_cast<std::size_t>((kind1 - 1) + 2 * (kind2 - 1)) + 4 * static_cast<std::size_t>(k - 1)))];
    }
    cplx& M(std::vector<cplx>& a, int n, int m, int slot, int mu) const {
        const std::size_t nf = static_cast<std::size_t>(ndimf());
        return a[static_cast<std::size_t>(n - 1) + nf * (static_cast<std::size_t>(m - 1) + nf * (static_cast<std::size_t>(slot - 1) + static_cast<std::size_t>(nfrq()) * static_cast<std::size_t>(mu + 1)))];
    }

    engine::MemoryBook* memory = nullptr;
    double booked_mb = 0.0;
};

// TRA_ALLOCATE: "A" makes the arrays and clears the kernel, "D" frees them.
void TRA_ALLOCATE(TransportTask& task, char action);

}  // namespace transport
