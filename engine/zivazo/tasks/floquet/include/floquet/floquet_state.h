#pragma once
// The work and result arrays of the Floquet steps: 2 nfzone + 1 coupled
// copies (zones) of the static problem of panel 1, its band window, the
// quasi-energies of every k-point of both meshes and the static bands
// beside them.
//
// Index conventions (0-based here, the same order as the 1-based ones of
// the log and the files):
// - Floquet basis: spin-major, R(s, p, o) = (s-1)(2N+1)w + (p+N)w + o - 1
//   for spin s, zone p = -N..N and window band or orbital o = 1..w.
// - Floquet state j = 1..NFLO of spin block s: row nspin (j-1) + s - 1 of
//   the energy arrays and column of the eigenvectors (spin blocks
//   interleaved, as the eigensolver returns them).

#include <complex>
#include <string_view>
#include <vector>

namespace floquet {

using cplx = std::complex<double>;

inline constexpr int FORM_TIGHT_BINDING = 4;  // the method code of the model
inline constexpr int FORM_LMTO = 1;

struct FloquetSizes {
    int form = FORM_TIGHT_BINDING;
    int nfzone = 0;
    int nspin = 1;
    int norbs = 1;
    int nband = 0;       // bands (orbitals) of panel 1 per spin
    int nkpt = 0;        // irreducible k-points of the main mesh
    int nkpt_wgt = 0;    // ... and of the mesh for weights
    int natom = 0;
    int nnbmax = 0;      // largest neighbour index of the cluster environment
};

// The band window of panel 1: first and last band, their count, and the
// additional states after the window (the other zones).
struct BandWindow {
    int bndlow = 1, bndtop = 0, numbnd = 0, nextra = 0;
};

struct FloquetState {
    FloquetSizes sz;
    BandWindow window;

    // Result arrays, kept after "D".
    std::vector<double> flo_eband, flo_eband_wgt;     // (nspin NFLO, nkpt / nkpt_wgt)
    std::vector<double> flo_weight;                   // (nspin NFLO, nkpt)
    std::vector<double> flo_char;                     // (nspin NFLO, nkpt, 0:12)
    std::vector<double> eband, eband_wgt;             // static bands (n nspin, nkpt / nkpt_wgt)
    std::vector<double> eband_all, eband_all_wgt;     // ((n + x) nspin, ...)
    // Work arrays, column-major with the order of the problem they hold:
    // the Floquet matrices of the tight-binding form, the static
    // (tight-binding) or Floquet (LMTO) matrices of the window, and the
    // Peierls blocks of every bond.
    std::vector<cplx> hflo, oflo, hmat, omat;
    std::vector<cplx> peierls;  // (-N:N, -N:N, natom, 0:nnbmax)
    // LMTO form: the gradient between the window states of the k-point,
    // (w nspin, w nspin, mu = -1..1).
    std::vector<cplx> dwin;
    int hmat_order = 0;
    bool work_allocated = false;
    // The run's one report of the rotating-field approximation's repair.
    bool rotating_field_reported = false;

    int nflo() const { return window.numbnd + window.nextra; }
    int zones() const { return 2 * sz.nfzone + 1; }
    int order() const { return sz.nspin * nflo(); }
    bool meshes_equal() const { return sz.nkpt == sz.nkpt_wgt; }
    // Floquet basis index of spin s, zone p, orbital o (all as in the
    // conventions above; o from 1).
    int basis_index(int s, int p, int o) const {
        return (s - 1) * zones() * window.numbnd + (p + sz.nfzone) * window.numbnd + o - 1;
    }
    // Row of state j (from 1) of spin block s in the energy arrays.
    int state_row(int s, int j) const { return sz.nspin * (j - 1) + s - 1; }
    double& quasi_energy(int row, int k) { return at(flo_eband, order(), row, k); }
    double& quasi_energy_wgt(int row, int k) { return at(flo_eband_wgt, order(), row, k); }
    cplx& peierls_block(int p, int q, int atom, int j) {
        const int z = zones();
        return peierls[static_cast<std::size_t>(p + sz.nfzone) +
                       static_cast<std::size_t>(z) *
                           (static_cast<std::size_t>(q + sz.nfzone) +
                            static_cast<std::size_t>(z) * (static_cast<std::size_t>(atom - 1) +
                                                           static_cast<std::size_t>(sz.natom) * static_cast<std::size_t>(j)))];
    }

private:
    static double& at(std::vector<double>& a, int rows, int row, int k) {
        return a[static_cast<std::size_t>(row) + static_cast<std::size_t>(rows) * static_cast<std::size_t>(k - 1)];
    }
};

// FLO_ALLOCATE: the result arrays (made once, left as they are when they
// exist with the sizes of the window), then "A" the work arrays or "D"
// their release; any other first letter only ensures the result arrays.
// In the LMTO form the window matrices have the larger of the static order
// n nspin and the Floquet order nspin NFLO, since its Floquet problem is
// solved in them.  A second "A" reallocates.
void FLO_ALLOCATE(FloquetState& st, std::string_view mode);

// The filing of one fresh value of k-point k (from 1) into an array of the
// main mesh and its twin on the mesh for weights (rows per column given):
// mode 0 the main mesh and, with equal meshes, its twin; mode 1 the twin
// (a copy of the main mesh when the meshes are equal); any other mode
// copies the main mesh into the twin where the meshes are equal.
void file_by_mode(std::vector<double>& main, std::vector<double>& twin, int rows, int row, int k, double value, int mode,
                  bool equal);

// The window of the tight-binding form: every band, NFLO = (2N+1) n.
void tight_binding_window(FloquetState& st);

}  // namespace floquet
