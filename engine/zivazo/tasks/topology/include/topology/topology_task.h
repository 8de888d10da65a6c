#pragma once
// The data of one run of the topology task: the settings it works with, the
// band selection of the link bands, the step vectors of the links, the link
// fields of the surfaces or of the three-dimensional mesh, the overlap
// matrix of the current link and the state coefficients of its two ends.
// TOP_ALLOCATE makes and frees the arrays and keeps the run's memory book.

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace topology {

using cplx = std::complex<double>;
using Vec3 = std::array<double, 3>;

inline constexpr int SCHEME_CHERN = 1;
inline constexpr int SCHEME_Z2INV = 2;
inline constexpr int SCHEME_TRIMS = 3;
inline constexpr int SCHEME_WEYLS = 4;

inline constexpr int KGRID_GBAS = 0;
inline constexpr int KGRID_TORI = 4;
inline constexpr int KGRID_PLAQ = 5;
inline constexpr int KGRID_TRIM = 6;
inline constexpr int KGRID_AREA = 7;

inline constexpr int METHOD_ASA = 1;
inline constexpr int METHOD_PLW = 2;
inline constexpr int METHOD_FTB = 4;

// A torus or plaquette: vectors 1 and 2 span it, vector 3 is its offset.
struct Surface {
    std::string label;  // 80 characters
    std::array<Vec3, 3> v{};
};

// The coefficients of the states of one end of a link: (lm, atom, tail
// energy, spin component, state), all from 1, lm fastest.
class StateCoefficients {
public:
    void reset(int nlm, int natom, int nkap, int nspin, int nstates);
    cplx& operator()(int lm, int atom, int kap, int comp, int state) { return v_[index(lm, atom, kap, comp, state)]; }
    cplx operator()(int lm, int atom, int kap, int comp, int state) const { return v_[index(lm, atom, kap, comp, state)]; }
    std::size_t size() const { return v_.size(); }
    int nlm() const { return nlm_; }
    void clear() { v_.clear(); }

private:
    std::size_t index(int lm, int atom, int kap, int comp, int state) const {
        return static_cast<std::size_t>(lm - 1) +
               static_cast<std::size_t>(nlm_) *
                   (static_cast<std::size_t>(atom - 1) +
                    static_cast<std::size_t>(natom_) *
                        (static_cast<std::size_t>(kap - 1) +
                         static_cast<std::size_t>(nkap_) *
                             (static_cast<std::size_t>(comp - 1) + static_cast<std::size_t>(nspin_) * static_cast<std::size_t>(state - 1))));
    }
    int nlm_ = 0, natom_ = 0, nkap_ = 0, nspin_ = 0;
    std::vector<cplx> v_;
};

// The settings of TOPFILE the task works with (the reader's codes).  The
// drivers replace bndtop by the Fermi level when the window is empty; that
// value is what TOPFILE echoes.
struct TopologySettings {
    int scheme = SCHEME_Z2INV;
    int kgrid = KGRID_TORI;
    int trskey = 0;  // 0 auto, 1 lmto, 2 ftb
    double bndlow = -10000000.0;
    double bndtop = -10000000.0;
    int numlow = 0;
    int numtop = 0;
    int ndivtor = 0;
    int ndivpla = 0;
    std::array<int, 3> ndiv{};  // the three-dimensional mesh (weyls)
    std::array<int, 3> ndiw{};  // the weights mesh the reader keeps beside it
    std::vector<Surface> tori;
    std::vector<Surface> plaq;
    std::vector<Vec3> trim;
    std::array<Vec3, 4> area{};
};

struct TopologyTask {
    TopologySettings set;
    int method = METHOD_FTB;
    int nspin = 1;
    int norbs = 1;
    int natom = 0;
    int nbst = 0;   // states per spin at a k-point (NBND + NXTRA)
    int nlm1 = 1;   // harmonics of the coefficient arrays
    int nkap = 1;
    int nkpt = 0;
    int ngrp = 1;

    // The band selection of the link bands (bands, not states).
    int itbot = 1, ittop = 0, ntwin = 0;

    // The step vectors of the current links; the q-point list of the run
    // that the task sets aside while it works.
    std::vector<Vec3> qvec;
    std::vector<Vec3> qvec_save;
    bool qvec_saved = false;

    // Link fields: surfaces of N divisions (chern, z2inv), LINK1(b, c, t)
    // from (b, c) to (b + 1, c), LINK2(b, c, t) from (b, c) to (b, c + 1);
    // the mesh of the weyls scheme, LINK3D(i1, i2, i3, q).
    int n = 0, nsurf = 0;
    std::vector<cplx> link1, link2;
    std::array<int, 3> n3{};
    std::vector<cplx> link3d;

    // The overlaps of all states of the current link: row the state at the
    // second end, column the state at the first; and the coefficients of
    // the two ends.
    int ndimb() const { return nspin * nbst; }
    std::vector<cplx> ovlk;
    StateCoefficients coef1, coef2;

    // Per surface, when the drivers have the band energies at its points:
    // the smallest direct gap between the window's bands and the bands next
    // to it, and the largest change of those bands' energies along one
    // link (Ry).  A gap below that step is not resolved by the mesh.
    std::vector<double> surface_gap, surface_step;
    // The same smallest gap at the centres of the mesh's cells (infinite
    // where unknown).
    std::vector<double> surface_shifted_gap;
    // The k-points of the link being made (signed, as the mesh tables give
    // them) and where it lies, for the messages of the link routines.
    int link_k1 = 0, link_k2 = 0;
    std::string link_where;

    cplx& L1(int b, int c, int t) { return link1[static_cast<std::size_t>(b + n * (c + (n + 1) * (t - 1)))]; }
    cplx& L2(int b, int c, int t) { return link2[static_cast<std::size_t>(b + (n + 1) * (c + n * (t - 1)))]; }
    cplx& L3(int i1, int i2, int i3, int q) {
        return link3d[static_cast<std::size_t>(
            i1 + (n3[0] + 1) * (i2 + (n3[1] + 1) * (i3 + (n3[2] + 1) * (q - 1))))];
    }
    cplx& ovl(int row, int col) { return ovlk[static_cast<std::size_t>((row - 1) + ndimb() * (col - 1))]; }
    cplx ovl(int row, int col) const { return ovlk[static_cast<std::size_t>((row - 1) + ndimb() * (col - 1))]; }
    int nqpt() const { return static_cast<int>(qvec.size()); }

    engine::MemoryBook* memory = nullptr;
    double booked_mb = 0.0;
};

// TOP_ALLOCATE: "A" makes the arrays of the scheme and method (the q-point
// list of the run, `run_qvec`, is set aside and the task's own takes its
// place), "D" frees them and gives the list back; any other action does
// nothing.  The overlap matrix and the coefficient arrays are booked.
void TOP_ALLOCATE(TopologyTask& task, char action, std::vector<Vec3>& run_qvec);

}  // namespace topology
